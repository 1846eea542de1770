#pragma once
// Number rules of the measurement.
// - "Rounded" always means to the nearest integer with halves to the even
//   neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2); std::round is never used.
// - Truncation (toward zero) is a plain integer conversion or integer division.
// - SmallInt tables hold 16-bit values; where 16-bit arithmetic wraps, wrap16
//   makes that explicit instead of relying on implementation-defined narrowing.
// - Single values are stored as float; compute in double and compare against
//   double constants, so a Single 0.11 is not above 0.11.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvesk::analysis {

// Rounded to the nearest integer, halves to even. Uses the default
// floating-point rounding mode (round to nearest), which the measurement runs
// under: the one upward rounding of the work place gives the mode back at
// once, on the GUI thread.
inline long roundHalfEven(double x) { return static_cast<long>(std::nearbyint(x)); }

// roundHalfEven for a value of at most 2^51 in size, without a library call:
// adding and taking away 1.5 * 2^52 rounds it to an integer, half to even, as
// nearbyint does in the default rounding mode (the sum lies in [2^52, 2^53),
// where doubles are the integers; the constant is even, so a tie goes to the
// same even integer). For per-sample loops; doubles must be evaluated as
// doubles, or the sum would not be rounded to an integer.
static_assert(FLT_EVAL_METHOD == 0, "roundHalfEvenSmall needs double evaluation");
inline long roundHalfEvenSmall(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return static_cast<long>((x + kShift) - kShift);
}

// roundHalfEven in one conversion, without the library call: the conversion
// rounds by the rounding mode, the default one (to nearest, halves to even)
// that roundHalfEven relies on too, so a value whose rounding is a long
// converts to it. (Beyond that range, and for NaN, both forms give the same
// out-of-range integer of the machine.)
inline long roundHalfEvenByMode(double x) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(x));
#else
  return roundHalfEven(x);
#endif
}

// The low 16 bits of v as a signed SmallInt (two's-complement wrap).
inline std::int16_t wrap16(long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// A rounded value stored in a SmallInt (wrapping as 16-bit storage does).
inline std::int16_t roundToSmallInt(double x) { return wrap16(roundHalfEven(x)); }

// Value brought into a 16-bit range without wrapping, for sums of samples that
// are stored back into a sample table.
inline std::int16_t clampToSmallInt(long v) {
  return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Calls visit(i) for i = first .. end - 1 in order, but in each whole block of
// 16 samples i .. i + 15 only at the bits k of marks(i) (for sample i + k),
// which must be set wherever visit could do something; marks(i) is taken when
// the walk reaches the block. Sample walks whose work is rare pass over the
// rest without testing each sample again.
template <class Marks, class Visit>
void VisitMarked(int first, int end, Marks marks, Visit visit) {
  int i = first;
  for (; end - i >= 16; i += 16)
    for (std::uint32_t m = marks(i); m != 0; m &= m - 1) visit(i + std::countr_zero(m));
  for (; i < end; ++i) visit(i);
}

// Bit k (k = 0 .. 15) set when the step at[k + 1] - at[k] is larger than
// `limit` (0 .. 32766) in size. In 16-bit lanes a step saturates beyond
// -32768..32767, which lies beyond the limit either way, so no bit changes.
inline std::uint32_t LargeSteps16(const std::int16_t* at, int limit) {
#if defined(__SSE2__)
  const __m128i above = _mm_set1_epi16(static_cast<short>(limit)), below = _mm_set1_epi16(static_cast<short>(-limit));
  auto large = [&](const std::int16_t* from) {
    const __m128i step = _mm_subs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    return _mm_or_si128(_mm_cmpgt_epi16(step, above), _mm_cmplt_epi16(step, below));
  };
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(large(at), large(at + 8))));
#else
  std::uint32_t marks = 0;
  for (int k = 0; k < 16; ++k)
    if (std::abs(at[k + 1] - at[k]) > limit) marks |= 1u << k;
  return marks;
#endif
}

// roundHalfEven(v / 2.0) of a whole number, in integers: half of an even v is
// whole; half of an odd one lies midway between h = floor(v / 2) and h + 1,
// and goes to the even one of them.
inline int halfToEven(int v) {
  const int h = v >> 1;
  return h + (v & h & 1);
}

// roundHalfEven(v / 3.0) of a whole number below 2^30 in size, in integers:
// v = 3k + r (r = 0, 1, 2) lies a third or more from any half, so the nearest
// whole number is k, k and k + 1, which is floor((v + 1) / 3).
inline int thirdRounded(int v) {
  const int a = v + 1;
  return a >= 0 ? a / 3 : -((2 - a) / 3);
}

// A number with a fixed count of decimals, as the trace lines print it.
inline std::string fixedDecimals(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The index of the first of `n` values whose sum of distances to all of them,
// |v_i - v_j| added in order of j, is the least; -1 when there are none. A
// value equal to the one before has that one's sum (the same terms, +0 and -0
// alike), which the best already lies at or below, so it is passed over; and
// terms of zero or more never lower a sum, so one that reaches the best stops.
// The first value's sum is the first best and is taken whole, so the loop
// over the later values tests the stop alone.
inline int NearestToOthers(const double* values, int n) {
  if (n <= 0) return -1;
  double best = 0;
  for (int j = 0; j < n; ++j) best += std::fabs(values[0] - values[j]);
  int bestAt = 0;
  for (int i = 1; i < n; ++i) {
    if (values[i] == values[i - 1]) continue;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      sum += std::fabs(values[i] - values[j]);
      if (sum >= best) break;
    }
    if (sum < best) {
      best = sum;
      bestAt = i;
    }
  }
  return bestAt;
}

}  // namespace talvesk::analysis
