#include "analysis/ColumnPrep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"
#include "analysis/RVertices.h"
#include "analysis/SegmentExtrema.h"
#include "analysis/SpikeRemoval.h"

namespace talvesk::analysis {

namespace {

bool referralPaced(const WorkArea& wa) {
  return headerWord(wa.RecordHeader, header::DiagnosCode1) == kPacingDiagnosisCode ||
         headerWord(wa.RecordHeader, header::DiagnosCode2) == kPacingDiagnosisCode;
}

// out[i - 1] := value(i) for i = first..last. The values of a block of eight
// are all worked out before any is stored, which lets the compiler work them
// out together; value must not read out.
template <class Value>
void StoreInBlocksOfEight(int first, int last, std::int16_t* out, Value value) {
  int i = first;
  for (; i + 7 <= last; i += 8) {
    std::int16_t block[8];
    for (int k = 0; k < 8; ++k) block[k] = static_cast<std::int16_t>(value(i + k));
    for (int k = 0; k < 8; ++k) out[i + k - 1] = block[k];
  }
  for (; i <= last; ++i) out[i - 1] = static_cast<std::int16_t>(value(i));
}

// The moving means of samples 3 .. n - 2 of row x (entry i - 1 is sample i)
// into out over the four samples i - 2 .. i + 1, rounded as
// roundToSmallInt(0.25 * sum) would.
void fourSampleMeans(const std::int16_t* x, std::int16_t* out, int n) {
  // The window's samples are added term by term (no inner loop), which lets
  // the compiler add whole blocks of windows at once.
  StoreInBlocksOfEight(3, n - 2, out, [x](int i) -> std::int16_t {
    const std::int16_t* w = x + i - 3;  // sample i - 2
    return roundedQuarter(w[0] + w[1] + w[2] + w[3]);
  });
}

// A moving mean of `width` samples (5 centred, or 4 from i-2 to i+1) through
// LeadWorkA; the two samples at either end copy the nearest mean.
void smoothLead(WorkArea& wa, int lead, int width) {
  const int n = wa.AnalysisSampleCount;
  if (n < 5) return;
  if (width == 5)
    FiveSampleMeans(wa.EcgSamples.at(lead, 1), wa.LeadWorkA.data(), n);
  else
    fourSampleMeans(wa.EcgSamples.at(lead, 1), wa.LeadWorkA.data(), n);
  wa.LeadWorkA[1] = wa.LeadWorkA[2] = wa.LeadWorkA[3];
  wa.LeadWorkA[n - 1] = wa.LeadWorkA[n] = wa.LeadWorkA[n - 2];
  std::copy_n(wa.LeadWorkA.at(1), n, wa.EcgSamples.at(lead, 1));
}

// Bit k set when sample at[6 + k] (k = 0 .. 15) is a peak or a trough that
// repeats every 4 samples: above (below) the samples 2 before and 2 after it,
// and the samples 4 before and 4 after it above (below) theirs. Only samples
// are compared, so 16-bit lanes hold every test.
[[gnu::always_inline]] inline std::uint32_t alternationMarks16(const std::int16_t* at) {
#if defined(__SSE2__)
  // Sample j is a peak (trough) of its neighbours 2 away when above (below)
  // both; sample 6 + k is marked when it and the samples 4 before and after
  // it all are. The 16 marks need the peaks and troughs of samples 2 .. 25,
  // five blocks of eight 4 apart: 2, 6, 10 give marks 0 .. 7, and 10, 14, 18
  // marks 8 .. 15.
  auto s = [at](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)); };
  const __m128i s0 = s(0), s2 = s(2), s4 = s(4), s6 = s(6), s8 = s(8), s10 = s(10), s12 = s(12), s14 = s(14),
                s16 = s(16), s18 = s(18), s20 = s(20);
  // Above both neighbours is above the larger of them, below both below the
  // smaller: one compare a test instead of two and their and.
  auto peaks = [](__m128i before, __m128i x, __m128i after) {
    return _mm_cmpgt_epi16(x, _mm_max_epi16(before, after));
  };
  auto troughs = [](__m128i before, __m128i x, __m128i after) {
    return _mm_cmplt_epi16(x, _mm_min_epi16(before, after));
  };
  auto all = [](__m128i a, __m128i b, __m128i c) { return _mm_and_si128(_mm_and_si128(a, b), c); };
  const __m128i p2 = peaks(s0, s2, s4), p6 = peaks(s4, s6, s8), p10 = peaks(s8, s10, s12), p14 = peaks(s12, s14, s16),
                p18 = peaks(s16, s18, s20);
  const __m128i t2 = troughs(s0, s2, s4), t6 = troughs(s4, s6, s8), t10 = troughs(s8, s10, s12),
                t14 = troughs(s12, s14, s16), t18 = troughs(s16, s18, s20);
  const __m128i low = _mm_or_si128(all(p2, p6, p10), all(t2, t6, t10));
  const __m128i high = _mm_or_si128(all(p10, p14, p18), all(t10, t14, t18));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  std::uint32_t marks = 0;
  for (int k = 0; k < 16; ++k) {
    const std::int16_t* s = at + k;  // s[6] is the sample tested
    const bool peak = s[6] > s[4] && s[6] > s[8] && s[2] > s[0] && s[2] > s[4] && s[10] > s[8] && s[10] > s[12];
    const bool trough = s[6] < s[4] && s[6] < s[8] && s[2] < s[0] && s[2] < s[4] && s[10] < s[8] && s[10] < s[12];
    if (peak || trough) marks |= 1u << k;
  }
  return marks;
#endif
}

// Sum of the depths of peaks and troughs that repeat every 4 samples (each
// counted by the smallest of its six flank differences).
double alternationMeasure(const WorkArea& wa, int lead) {
  const int n = wa.AnalysisSampleCount;
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry i - 1 is sample i
  auto x = [row](int i) -> int { return row[i - 1]; };
  double sum = 0;
  // Only a peak or a trough adds something: in a block of 16 samples only
  // those are visited (the marks read x(i - 6) .. x(i + 21), inside what the
  // walk reads).
  auto alternations = [row](int i) { return alternationMarks16(row + i - 7); };
  // The visit runs for each marked sample: inlined into the walk over the blocks.
  VisitMarked(7, n - 6, alternations, [&](int i) __attribute__((always_inline)) {
    int a = x(i) - x(i - 2), b = x(i) - x(i + 2);
    int m;
    bool peak;
    if (a > 0 && b > 0)
      m = std::min(a, b), peak = true;
    else if (a < 0 && b < 0)
      m = std::max(a, b), peak = false;
    else
      return;
    auto sameKind = [&](int c, int d) {
      if (peak ? !(c > 0 && d > 0) : !(c < 0 && d < 0)) return false;
      m = peak ? std::min({m, c, d}) : std::max({m, c, d});
      return true;
    };
    if (!sameKind(x(i - 4) - x(i - 6), x(i - 4) - x(i - 2))) return;
    if (!sameKind(x(i + 4) - x(i + 2), x(i + 4) - x(i + 6))) return;
    sum += std::abs(m);
  });
  return sum;
}

// Mean residual raw - smoothed at phases 1..5 of four 5-sample blocks and its
// spread over the three blocks farther from the complex.
struct PhaseEstimate {
  int value[6] = {};
  long spread = 0;
};

// The estimate over the blocks t = 0..3 of samples base + 5 t + 1 .. base +
// 5 t + 5 (phase j is base + 5 t + j); the spread leaves out the block next
// to the complex, the first (t = 0) when `nearFirst`, else the last. The sums
// and the spread are of whole numbers, so their order does not matter;
// nothing here writes the rows.
// Inlined into restoreComplexes(), its only user, for the block before and
// the block after each complex.
[[gnu::always_inline]] inline PhaseEstimate phaseEstimate(const WorkArea& wa, int lead, int base, bool nearFirst) {
  PhaseEstimate est;
  const std::int16_t* raw = wa.EcgSamplesRaw.at(lead, 1);  // entry i - 1 is sample i
  const std::int16_t* now = wa.EcgSamples.at(lead, 1);
  int res[20];  // sample base + 1 + k
  const bool inside = base >= 0 && base + 20 <= kSampleRows;
#if defined(__SSE2__)
  // Residuals in 32-bit lanes: eight, eight and four samples; each sample's
  // 16 bits sign-extended by a doubling and a shift.
  auto residuals = [&](__m128i r, __m128i m, int k, bool both) {
    auto widened = [](__m128i v, bool high) {
      return _mm_srai_epi32(high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v), 16);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(res + k), _mm_sub_epi32(widened(r, false), widened(m, false)));
    if (both) _mm_storeu_si128(reinterpret_cast<__m128i*>(res + k + 4), _mm_sub_epi32(widened(r, true), widened(m, true)));
  };
  if (inside) {
    auto load = [&](const std::int16_t* row, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + k)); };
    auto load4 = [&](const std::int16_t* row, int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + base + k)); };
    residuals(load(raw, 0), load(now, 0), 0, true);
    residuals(load(raw, 8), load(now, 8), 8, true);
    residuals(load4(raw, 16), load4(now, 16), 16, false);
  }
#else
  if (inside)
    for (int k = 0; k < 20; ++k) res[k] = raw[base + k] - now[base + k];
#endif
  if (!inside) {
    for (int k = 0; k < 20; ++k) {
      const int i = std::clamp(base + 1 + k, 1, kSampleRows);
      res[k] = raw[i - 1] - now[i - 1];
    }
  }
  const int far = nearFirst ? 5 : 0;  // the first of the three blocks of the spread
  int j = 0;
#if defined(__SSE2__)
  // Phases 1..4 in four 32-bit lanes (phase 5 below). A sum of four
  // residuals and a spread of twelve differences stay far inside 32 bits.
  {
    auto block = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(res + 5 * t)); };
    const __m128i one = _mm_set1_epi32(1);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(block(0), block(1)), _mm_add_epi32(block(2), block(3)));
    // quarterRounded in lanes: arithmetic shifts floor as >> does.
    const __m128i value =
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(sum, one), _mm_and_si128(_mm_srai_epi32(sum, 2), one)), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(est.value + 1), value);
    auto distance = [&](int t) {
      const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(res + far + 5 * t)), value);
      const __m128i sign = _mm_srai_epi32(d, 31);
      return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
    };
    __m128i spread = _mm_add_epi32(_mm_add_epi32(distance(0), distance(1)), distance(2));
    spread = _mm_add_epi32(spread, _mm_shuffle_epi32(spread, 0x4E));
    spread = _mm_add_epi32(spread, _mm_shuffle_epi32(spread, 0xB1));
    est.spread = _mm_cvtsi128_si32(spread);
    j = 4;
  }
#endif
  for (; j < 5; ++j) {
    const long sum = long{res[j]} + res[5 + j] + res[10 + j] + res[15 + j];
    const long value = quarterRounded(sum);
    est.value[j + 1] = static_cast<int>(value);
    for (int t = 0; t < 3; ++t) est.spread += std::labs(res[far + 5 * t + j] - value);
  }
  return est;
}

// Inside each complex the raw signal minus the interference interpolated
// between estimates before and after it; cycles whose estimates disagree keep
// the smoothed signal. Then the one-sample steps near the complex.
void restoreComplexes(WorkArea& wa, int istl, int lead) {
  const int n = wa.AnalysisSampleCount;
  const int cycles = wa.Cikl[istl];
  for (int ci = 1; ci <= cycles; ++ci) {
    if (wa.R(lead, ci) <= 0 || wa.Q0(lead, ci) <= 0 || wa.ST(lead, ci) <= 0) continue;
    int q = wa.Q0(lead, ci), e = wa.ST(lead, ci);

    PhaseEstimate pre, post;
    long spread = 0, spreadBefore = 0;
    if (q > 25) {
      // Samples q - 24 .. q - 5, the last block next to the complex.
      pre = phaseEstimate(wa, lead, q - 25, false);
      spread = spreadBefore = pre.spread;
    }
    const int a = q - 10;
    int b = e + 5;
    while ((b - a) % 5 != 0) ++b;
    if (b < n - 25) {
      // Samples b + 6 .. b + 25, the first block next to the complex.
      post = phaseEstimate(wa, lead, b + 5, true);
      spread += post.spread;
    } else {
      std::copy(std::begin(pre.value), std::end(pre.value), post.value);
      spread *= 2;
    }
    if (q <= 25) {
      std::copy(std::begin(post.value), std::end(post.value), pre.value);
      spread *= 2;
    }

    int hi = 0, lo = 0;
    for (int j = 1; j <= 5; ++j) {
      for (int v : {pre.value[j], post.value[j]}) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
      }
    }
    wa.Asin[lead] = RaisedEstimateLevel(wa.Asin[lead], pre.value, post.value, hi);
    const int swing = hi - lo;
    int grade = swing > 30 ? 1 : 0;
    if (spread > 90 || spreadBefore > 24 || swing > 100 || (spread > 60 && swing > 60)) grade = 2;
    if (grade == 2) continue;  // no reliable estimate: the smoothed complex stays
    if (grade == 1) {
      // Strong interference: the complex edges are left to the smoothed signal.
      q += 5;
      e -= 5;
      wa.Q0(lead, ci) = static_cast<std::int16_t>(q);
      wa.ST(lead, ci) = static_cast<std::int16_t>(e);
    }

    // The estimate before the complex weighs by the distance from a, the one
    // after it by the distance to b: the weights are crossed on purpose.
    // i - a is positive (i >= q - 3 > a) and b - i too (b > e).
    const int from = std::max(1, wa.VerificationMode == 1 ? q - 3 : q - 1);
    if (from <= e)
      SubtractPhaseWave(wa.EcgSamplesRaw.at(lead, 1), wa.EcgSamples.at(lead, 1), from, e, a, b, pre.value, post.value);

    int end = e + 70;
    if (ci < cycles) end = std::min(end, wa.Q0(lead, ci + 1) - 20);
    end = std::min(end, n - 3);
    const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry i - 1 is sample i
    auto x = [row](int i) -> int { return row[i - 1]; };
    // Only steps above 25 count, and nothing here writes the row: in a block
    // of 16 samples only those steps are visited.
    auto largeSteps = [row](int i) { return LargeSteps16(row + i - 1, 25); };
    // The visit runs for each marked sample: inlined into the walk over the blocks.
    VisitMarked(std::max(3, q - 40), end, largeSteps, [&](int i) __attribute__((always_inline)) {
      const int s = std::abs(x(i + 1) - x(i));
      if (s <= 25) return;
      const double flat = 0.05 * s;
      if (std::abs(x(i) - x(i - 1)) < flat && std::abs(x(i + 2) - x(i + 1)) < flat &&
          std::abs(x(i) - x(i - 2)) < flat && std::abs(x(i + 3) - x(i + 1)) < flat)
        wa.CycleSpike(lead, ci) = static_cast<std::int16_t>(std::max<int>(wa.CycleSpike(lead, ci), s));
    });
  }
}

// Tremor grade of a lead: the mean swing of its long T-P segments, when there
// are enough of them.
void gradeTremor(WorkArea& wa, int istl, int lead) {
  const int cycles = wa.Cikl[istl];
  int longSegments = 0;
  for (int ci = 2; ci <= cycles; ++ci) {
    if (wa.R(lead, ci) <= 0 || wa.Q0(lead, ci) <= 0 || wa.R(lead, ci - 1) <= 0 || wa.ST(lead, ci - 1) <= 0) continue;
    const int first = wa.ST(lead, ci - 1) + 50, last = wa.Q0(lead, ci) - 20;
    wa.TPSegmentLength(lead, ci) = static_cast<std::int16_t>(last - first);
    if (last - first >= 30) ++longSegments;
    CountSegmentExtrema(wa, first, last, lead, 0);
    wa.TPSegmentExtrema(lead, ci) = wa.SegmentSwingMean;
  }
  const int limit = longSegments > 0.5 * cycles ? 30 : 20;
  int counted = 0;
  long total = 0;
  for (int ci = 2; ci <= cycles; ++ci) {
    if (wa.TPSegmentLength(lead, ci) < limit) continue;
    ++counted;
    total += wa.TPSegmentExtrema(lead, ci);
  }
  wa.Trem[lead] = counted > 2.0 * wa.WindowCount ? roundToSmallInt(static_cast<double>(total) / counted) : std::int16_t{0};
}

// wrap16(roundHalfEvenSmall(x)) for a mean of samples (any x of less than
// 2^31 in size): the same rounded double, converted to int rather than long,
// has the same low 16 bits. The int conversion lets the compiler round and
// convert a block of doubles together.
std::int16_t roundedSample(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52, as in roundHalfEvenSmall
  return static_cast<std::int16_t>(static_cast<int>((x + kShift) - kShift));
}

// Three-point smoothing whose centre weight falls as the tremor grade rises.
void smoothByTremor(WorkArea& wa, int lead) {
  const int n = wa.AnalysisSampleCount;
  if (n < 3) return;
  const int trem = wa.Trem[lead];
  wa.SmoothWeight = trem < 4 ? 5.5f : (trem < 6 ? 1.8f : (trem < 12 ? 1.6f : 1.4f));
  const double w = wa.SmoothWeight;
  std::copy_n(wa.EcgSamples.at(lead, 1), n, wa.LeadWorkA.at(1));
  const std::int16_t* a = wa.LeadWorkA.data();  // entry i - 1 is sample i
  std::int16_t* out = wa.EcgSamples.at(lead, 1);
  // The weight of most records has an integer form (LowTremorMeans).
  if (wa.SmoothWeight == 5.5f) {
    LowTremorMeans(a, out, n);
    return;
  }
  // The copy is not written below, so the means may be worked out in blocks.
  StoreInBlocksOfEight(2, n - 1, out, [a, w](int i) { return roundedSample((w * a[i - 1] + a[i - 2] + a[i]) / (2.0 + w)); });
}

}  // namespace

#if defined(__SSE2__)
namespace {

__m128i load8(const std::int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The 32-bit lanes wa * a[k] + wb * b[k] for k = 0..3 (low) or 4..7 (high)
// of 16-bit lanes a and b: one multiply-add of the interleaved lanes, exact
// for factors that keep the sums inside 32 bits.
__m128i weightedLow(__m128i a, __m128i b, __m128i weights) { return _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights); }
__m128i weightedHigh(__m128i a, __m128i b, __m128i weights) { return _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights); }

// Eight 32-bit lanes (two halves) v with floor(v * scale) - 32768 inside the
// sample range, packed into eight samples. The caller's floats are exact up
// to the product, whose truncation is the floor it names.
__m128i floorsMinusOffset(__m128i low, __m128i high, __m128 bias, __m128 scale) {
  const __m128i offset = _mm_set1_epi32(32768);
  auto floors = [&](__m128i v) {
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(v), bias), scale)), offset);
  };
  return _mm_packs_epi32(floors(low), floors(high));
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// Whether every lane of lowest and highest lies within -limit .. limit.
bool within(__m128i lowest, __m128i highest, int limit) {
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(lowest, _mm_set1_epi16(static_cast<std::int16_t>(-limit))),
                                       _mm_cmpgt_epi16(highest, _mm_set1_epi16(static_cast<std::int16_t>(limit))));
  return _mm_movemask_epi8(outside) == 0;
}

// The samples whose five-sample sums fit in 16 bits with room for the
// offset below: -kNarrowSample .. kNarrowSample.
constexpr int kNarrowSample = 6552;

// FiveSampleMeans's blocks from i = 3 on in 16-bit lanes, when every sample
// the blocks read lies within kNarrowSample: then a sum s of five lies in
// -32760 .. 32760, and s + 2 + 5 * 6554 in 12 .. 65532, a 16-bit unsigned
// lane whose floor fifth is the high half of its product with 52429 (the
// fifth of 2^18 rounded up, off by 1 / 5 of a unit in 2^18, too little to
// reach the next integer below 2^16) shifted by 2. So floor((s + 2) / 5) is
// that floor less 6554, and that is roundedFifth(s). The return is the first
// sample not done, or 0 when a sample lies outside (the blocks written then
// are written again).
int narrowFiveSampleMeans(const std::int16_t* x, std::int16_t* out, int n) {
  const __m128i offset = _mm_set1_epi16(static_cast<std::int16_t>(2 + 5 * 6554));
  const __m128i fifth = _mm_set1_epi16(static_cast<std::int16_t>(52429)), back = _mm_set1_epi16(6554);
  __m128i lowest = _mm_setzero_si128(), highest = lowest;
  int i = 3;
  for (; i + 7 <= n - 2; i += 8) {
    const std::int16_t* w = x + i - 3;  // sample i - 2
    const __m128i s0 = load8(w), s1 = load8(w + 1), s2 = load8(w + 2), s3 = load8(w + 3), s4 = load8(w + 4);
    // The blocks' s0 hold every sample they read but the last block's last
    // four, which its s4 holds (taken after the loop).
    lowest = _mm_min_epi16(lowest, s0);
    highest = _mm_max_epi16(highest, s0);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(s0, s1), _mm_add_epi16(s2, s3)), s4);
    const __m128i floors = _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, offset), fifth), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i - 1), _mm_sub_epi16(floors, back));
  }
  if (i > 3) {
    const __m128i s4 = load8(x + i - 8 - 3 + 4);  // the last block's
    lowest = _mm_min_epi16(lowest, s4);
    highest = _mm_max_epi16(highest, s4);
  }
  return within(lowest, highest, kNarrowSample) ? i : 0;
}

// The samples whose low-tremor numerators fit in 16 bits with room for the
// offset below: -kNarrowTremorSample .. kNarrowTremorSample.
constexpr int kNarrowTremorSample = 2184;

// LowTremorMeans's blocks from i = 2 on in 16-bit lanes, when every sample
// the blocks read lies within kNarrowTremorSample: LowTremorMean is
// floor((N + 7) / 15) with N = 11 c + 2 (a + b) (see there), N lies in
// -32760 .. 32760, and N + 7 + 15 * 2184 in 7 .. 65527, a 16-bit unsigned
// lane whose floor fifteenth is the high half of its product with 34953 (the
// fifteenth of 2^19 rounded up, off by 7 / 15 of a unit in 2^19, too little
// to reach the next integer below 2^16) shifted by 3; less 2184 it is the
// mean. The lanes wrap, but only the last value, which lies in range, is
// kept. Returns as narrowFiveSampleMeans does.
int narrowLowTremorMeans(const std::int16_t* a, std::int16_t* out, int n) {
  const __m128i eleven = _mm_set1_epi16(11), offset = _mm_set1_epi16(static_cast<std::int16_t>(7 + 15 * 2184));
  const __m128i fifteenth = _mm_set1_epi16(static_cast<std::int16_t>(34953)), back = _mm_set1_epi16(2184);
  __m128i lowest = _mm_setzero_si128(), highest = lowest;
  int i = 2;
  for (; i + 7 <= n - 1; i += 8) {
    const __m128i left = load8(a + i - 2), centre = load8(a + i - 1), right = load8(a + i);
    // The blocks' left hold every sample they read but the last block's last
    // two, which its right holds (taken after the loop).
    lowest = _mm_min_epi16(lowest, left);
    highest = _mm_max_epi16(highest, left);
    const __m128i neighbours = _mm_add_epi16(left, right);
    const __m128i numerator = _mm_add_epi16(_mm_mullo_epi16(centre, eleven), _mm_add_epi16(neighbours, neighbours));
    const __m128i floors = _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(numerator, offset), fifteenth), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i - 1), _mm_sub_epi16(floors, back));
  }
  if (i > 2) {
    const __m128i right = load8(a + i - 8);  // the last block's
    lowest = _mm_min_epi16(lowest, right);
    highest = _mm_max_epi16(highest, right);
  }
  return within(lowest, highest, kNarrowTremorSample) ? i : 0;
}

}  // namespace
#endif

std::uint32_t AlternationMarks16(const std::int16_t* at) { return alternationMarks16(at); }

void FiveSampleMeans(const std::int16_t* x, std::int16_t* out, int n) {
  int i = 3;
#if defined(__SSE2__)
  if (const int done = narrowFiveSampleMeans(x, out, n); done != 0) i = done;
  // The sums of five samples, rounded as roundedFifth rounds them.
  const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
  for (; i + 7 <= n - 2; i += 8) {
    const std::int16_t* w = x + i - 3;  // sample i - 2
    const __m128i s0 = load8(w), s1 = load8(w + 1), s2 = load8(w + 2), s3 = load8(w + 3), s4 = load8(w + 4);
    const __m128i low = _mm_add_epi32(_mm_add_epi32(weightedLow(s0, s1, ones), weightedLow(s2, s3, ones)),
                                      weightedLow(s4, zero, ones));
    const __m128i high = _mm_add_epi32(_mm_add_epi32(weightedHigh(s0, s1, ones), weightedHigh(s2, s3, ones)),
                                       weightedHigh(s4, zero, ones));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i - 1), _mm_packs_epi32(roundedFifths(low), roundedFifths(high)));
  }
#endif
  for (; i <= n - 2; ++i) {
    const std::int16_t* w = x + i - 3;  // sample i - 2
    out[i - 1] = roundedFifth(w[0] + w[1] + w[2] + w[3] + w[4]);
  }
}

void LowTremorMeans(const std::int16_t* a, std::int16_t* out, int n) {
  int i = 2;
#if defined(__SSE2__)
  if (const int done = narrowLowTremorMeans(a, out, n); done != 0) i = done;
  // LowTremorMean's arithmetic, four lanes at a time: 22 c + 4 (a + b) by
  // multiply-adds of the 16-bit samples, the rest as there.
  const __m128i centreAndLeft = _mm_set_epi16(4, 22, 4, 22, 4, 22, 4, 22), right = _mm_set1_epi16(4);
  const __m128i zero = _mm_setzero_si128();
  const __m128 bias = _mm_set1_ps(2 * (7 + 15 * 32768) + 1), thirtieth = _mm_set1_ps(1.0f / 30.0f);
  for (; i + 7 <= n - 1; i += 8) {
    const __m128i left = load8(a + i - 2), centre = load8(a + i - 1), rightSamples = load8(a + i);
    const __m128i low = _mm_add_epi32(weightedLow(centre, left, centreAndLeft), weightedLow(rightSamples, zero, right));
    const __m128i high =
        _mm_add_epi32(weightedHigh(centre, left, centreAndLeft), weightedHigh(rightSamples, zero, right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i - 1), floorsMinusOffset(low, high, bias, thirtieth));
  }
#endif
  for (; i <= n - 1; ++i) out[i - 1] = LowTremorMean(a[i - 1], a[i - 2] + a[i]);
}

void SubtractPhaseWave(const std::int16_t* raw, std::int16_t* out, int from, int last, int a, int b, const int* before,
                       const int* after) {
  const double width = b - a;
  int i = from;
  // The phase r = (i - a) mod 5 in 1..5 (i - a is positive) steps along with i.
  int r = (from - a - 1) % 5 + 1;
#if defined(__SSE2__)
  // Two samples at a time in double lanes, with the plain loop's operations
  // in its order: each product of a weight (below the row length) and an
  // estimate lies far below 2^31 in size, an int without overflow and exact
  // in a double, so the lanes multiply the converted factors; the
  // quotients, the sum and the rounding are the same double operations. The
  // wave is a weighted mean of two estimates (the weights i - a and b - i are
  // positive and add up to width), so its rounded value and the difference
  // from a raw sample lie far inside 32 bits, and the saturating pack is
  // clampToSmallInt. Entry k of the phase tables is phase k mod 5 + 1, so
  // entries r - 1 and r are the phases of samples i and i + 1.
  double beforeAt[10], afterAt[10];
  for (int k = 0; k < 5; ++k) {
    beforeAt[k] = beforeAt[k + 5] = before[k + 1];
    afterAt[k] = afterAt[k + 5] = after[k + 1];
  }
  const __m128d widths = _mm_set1_pd(width), shift = _mm_set1_pd(6755399441055744.0);  // as roundHalfEvenSmall
  const __m128d two = _mm_set1_pd(2.0);
  __m128d fromA = _mm_setr_pd(i - a, i + 1 - a), toB = _mm_setr_pd(b - i, b - i - 1);
  for (; i + 1 <= last; i += 2) {
    const __m128d wave = _mm_add_pd(_mm_div_pd(_mm_mul_pd(fromA, _mm_loadu_pd(beforeAt + r - 1)), widths),
                                    _mm_div_pd(_mm_mul_pd(toB, _mm_loadu_pd(afterAt + r - 1)), widths));
    const __m128i rounded = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(wave, shift), shift));
    std::int32_t pair;
    std::memcpy(&pair, raw + i - 1, sizeof pair);
    const __m128i pairIn = _mm_cvtsi32_si128(pair);
    const __m128i samples = _mm_srai_epi32(_mm_unpacklo_epi16(pairIn, pairIn), 16);
    pair = _mm_cvtsi128_si32(_mm_packs_epi32(_mm_sub_epi32(samples, rounded), _mm_setzero_si128()));
    std::memcpy(out + i - 1, &pair, sizeof pair);
    fromA = _mm_add_pd(fromA, two);
    toB = _mm_sub_pd(toB, two);
    r = r >= 4 ? r - 3 : r + 2;
  }
#endif
  for (; i <= last; ++i, r = r == 5 ? 1 : r + 1) {
    const double wave = (i - a) * before[r] / width + (b - i) * after[r] / width;
    out[i - 1] = clampToSmallInt(raw[i - 1] - roundHalfEvenSmall(wave));
  }
}

void PrepareColumnSignals(WorkArea& wa, int istl) {
  wa.AnalysisFailed = 0;
  if (istl < 1 || istl > 2) return;
  const int n = std::min<int>(wa.AnalysisSampleCount, kMaxSamples);
  wa.AnalysisSampleCount = n;

  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, istl, k);
    if (lead == 0) return;  // a broken layout: nothing more is prepared
    wa.Asin[lead] = 0;
    wa.TPSegmentExtrema.fillRow(lead, 1, kMaxCycles, 0);
    wa.TPSegmentLength.fillRow(lead, 1, kMaxCycles, 0);
    wa.CycleSpike.fillRow(lead, 1, kMaxCycles, 0);
    if (n > 0) std::copy_n(wa.EcgSamples.at(lead, 1), n, wa.EcgSamplesRaw.at(lead, 1));
    smoothLead(wa, lead, 5);
    if (alternationMeasure(wa, lead) > 1000.0 * wa.WindowCount) smoothLead(wa, lead, 4);
  }

  FindRVertices(wa, 0, istl);

  const bool paced = referralPaced(wa) || wa.PacedMode > 0;
  if (paced && wa.ApmRecord == 0) {
    SubtractPacedInterference(wa, istl);
    return;
  }

  if (wa.AnalysisFailed == 0) {
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, istl, k);
      if (lead == 0) break;
      restoreComplexes(wa, istl, lead);
      gradeTremor(wa, istl, lead);
      if (wa.VerificationMode != 1) smoothByTremor(wa, lead);
    }
  }

  if (!referralPaced(wa) && wa.VerificationMode == 0) RemoveSpikes(wa, kLeads);
}

}  // namespace talvesk::analysis
