#pragma once
// Small helpers shared by the routines of cycle detection: a read-only view of
// one lead's samples, the lead at a column position, and guarded ratios.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// One lead's samples, 1-based. Reads outside the row give its edge sample, so
// the walks of the searches, which look a few samples beyond their window,
// never leave the row.
class LeadSignal {
 public:
  LeadSignal(const std::int16_t* first, int length) : m_first(first), m_length(length) {}
  // One unsigned compare for a read inside the row (all but every read); only
  // one outside it looks for the edge. The same as m_first[clamp(i, 1, length) - 1].
  int operator[](int i) const {
    if (static_cast<unsigned>(i) - 1u < static_cast<unsigned>(m_length)) [[likely]]
      return m_first[i - 1];
    return m_first[i < 1 ? 0 : m_length - 1];
  }
  int length() const { return m_length; }
  // Whether samples first..last all lie inside the row (for scans that check
  // their span once).
  bool covers(int first, int last) const { return first >= 1 && last <= m_length; }
  // The row itself, entry i - 1 being sample i, for scans that checked their span with covers.
  const std::int16_t* data() const { return m_first; }

 private:
  const std::int16_t* m_first;
  int m_length;
};

// The prepared samples of a lead (what the searches copy into LeadWorkB).
inline LeadSignal leadSamples(const WorkArea& wa, int lead) { return {wa.EcgSamples.at(lead, 1), kSampleRows}; }
// The one-lead work row as the caller filled it.
inline LeadSignal workRow(const WorkArea& wa) { return {wa.LeadWorkB.data(), kWorkRowLength}; }

// Copies the prepared samples of a lead into LeadWorkB, as far as the searches read.
inline void copyLeadToWork(WorkArea& wa, int lead) {
  const int n = std::clamp(wa.SampleBufLen + 200, 1, kSampleRows);
  std::copy_n(wa.EcgSamples.at(lead, 1), n, wa.LeadWorkB.data());
}

// The rounded mean of 5 or 4 SmallInt samples from their integer sum, as
// roundToSmallInt(sum / 5.0) or roundToSmallInt(0.2 * sum) and
// roundToSmallInt(0.25 * sum) give it, without a floating-point rounding call.
// A fifth of an integer is never a half, and either double form lies within
// 1e-11 of it, so both round to the nearest integer: shifted to a sum of
// nonnegative samples (+32768 each), that is (s + 2) / 5. A quarter is exact in
// double and its halves go to the even neighbour: adding 1, and 1 more when
// the floor quarter is odd, then flooring gives that. The result fits a
// SmallInt, so no wrap is lost.
inline std::int16_t roundedFifth(long sumOfFive) {
  const auto shifted = static_cast<unsigned>(sumOfFive + 5L * 32768);
  return static_cast<std::int16_t>(static_cast<int>((shifted + 2u) / 5u) - 32768);
}
#if defined(__SSE2__)
// roundedFifth of four 32-bit sums of five samples, in the sums' lanes, in
// floats. The sum s (|s| < 2^18) is exact in a float, and so is
// s + 5 * 32768 + 2.5 (at most 20 significant bits). roundedFifth(s) is
// floor((s + 5 * 32768 + 2) / 5) - 32768, the same floor as of
// (s + 5 * 32768 + 2.5) / 5, which lies at least 0.1 from an integer; the
// float product with 0.2f is within 0.005 of it (two roundings of 2^-24 at a
// value below 2^16), so its truncation is that floor.
inline __m128i roundedFifths(__m128i sums) {
  const __m128 bias = _mm_set1_ps(5 * 32768 + 2.5f), fifth = _mm_set1_ps(0.2f);
  return _mm_sub_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sums), bias), fifth)),
                       _mm_set1_epi32(32768));
}
#endif
// The quarter as above, of any whole-number sum, as roundHalfEven(sum / 4.0).
inline long quarterRounded(long sum) { return (sum + 1 + ((sum >> 2) & 1)) >> 2; }
inline std::int16_t roundedQuarter(long sumOfFour) { return static_cast<std::int16_t>(quarterRounded(sumOfFour)); }

// a / b in floating point; `otherwise` when b is 0 (a span or interval that
// could not be measured).
inline double ratioOr(double a, double b, double otherwise) { return b != 0 ? a / b : otherwise; }

}  // namespace talvesk::analysis
