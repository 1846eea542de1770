#include "analysis/CycleChoice.h"

#include <cmath>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

class LeadCycleChoice {
 public:
  LeadCycleChoice(WorkArea& wa, int column, int lead)
      : m_wa(wa), m_column(column), m_lead(lead), m_cycles(cycleCount(wa, column)), m_minimum(3.0 * wa.WindowCount) {}

  void run();

 private:
  int chooseCandidates();
  void screenAmplitudes(int candidates);
  void screenOnsetAndEnd(int candidates);
  int average();

  bool excluded(int c) const { return m_wa.CycleExcluded(m_lead, c) != 0; }
  int kept() const {
    int n = 0;
    for (int c = 1; c <= m_cycles; ++c) n += excluded(c) ? 0 : 1;
    return n;
  }
  // The column's reference point of cycle c, shifted as the driver asks; false
  // when the driver's reference is no lead or point.
  bool reference(int c, int& x) const {
    const int refLead = m_wa.AverageRefLead[m_column], refPoint = m_wa.AverageRefPoint[m_column];
    if (!isLead(refLead) || refPoint < 1 || refPoint > 20) return false;
    x = m_wa.KeyPoints(refLead, c, refPoint) - m_wa.AverageShift;
    return true;
  }

  WorkArea& m_wa;
  int m_column, m_lead, m_cycles;
  double m_minimum;  // three cycles per 10 seconds of record
};

void LeadCycleChoice::run() {
  m_wa.CurrentLeadName = m_wa.LeadNames[m_lead].substr(0, 3);
  m_wa.TraceLine.clear();
  const int n = chooseCandidates();
  if (n >= m_minimum || (n > 0 && m_wa.ConductionClass != 0)) screenAmplitudes(n);
  screenOnsetAndEnd(n);
  const int averaged = average();
  if (m_wa.StageTraceLevels[5] > 0) DebugLog(m_wa, m_wa.TraceLine + "   " + std::to_string(averaged) + " циклов");
}

// Aligned normal cycles first; with too few of them any measured cycle without
// a conduction change; then, as a last resort, any measured cycle (with a
// conduction class also the cycles whose search stopped short).
int LeadCycleChoice::chooseCandidates() {
  auto& wa = m_wa;
  int n = 0;
  for (int c = 1; c <= m_cycles; ++c) {
    const bool candidate = wa.AlignedCycleMark(m_column, c) == 1 && wa.LeadCycleClass(m_lead, c) == 0 && wa.Pre(m_column, c) == 0;
    wa.CycleExcluded(m_lead, c) = candidate ? 0 : 1;
    n += candidate ? 1 : 0;
  }
  if (n < m_minimum) {
    n = 0;
    for (int c = 1; c <= m_cycles; ++c) {
      if (wa.LeadCycleClass(m_lead, c) != 0 || wa.Pre(m_column, c) != 0) continue;
      wa.CycleExcluded(m_lead, c) = 0;
      ++n;
    }
  }
  if (n < m_minimum) {
    n = 0;
    for (int c = 1; c <= m_cycles; ++c) {
      const int mark = wa.LeadCycleClass(m_lead, c);
      if (wa.ConductionClass == 0 ? mark != 0 : mark == 1) continue;
      wa.CycleExcluded(m_lead, c) = 0;
      ++n;
    }
  }
  return n;
}

// Leaves out the cycles whose amplitudes lie farthest from the averaged
// complex, widening the tolerance until enough cycles stay. One round removes
// at most one cycle per parameter and starts again from the lead's marks.
void LeadCycleChoice::screenAmplitudes(int n) {
  auto& wa = m_wa;
  for (int c = 1; c <= m_cycles; ++c) wa.CycleTrial[c] = wa.CycleExcluded(m_lead, c);
  double r = 0.5;
  int k = 0;
  while ((k < m_minimum || k < 0.75 * n) && r < 5) {
    r += 0.5;
    for (int c = 1; c <= m_cycles; ++c) wa.CycleTrial[c] = wa.CycleExcluded(m_lead, c);
    for (int p : {4, 5, 6, 10, 11, 12, 13, 14}) {
      const FarthestCycleResult far = FarthestCycle(wa, m_column, m_lead, p);
      if (far.cycle == 0) continue;
      const double d = far.distance;
      bool mark = false;
      if (p == 12) {
        mark = 2 * d > r;
      } else if (p == 5 || p == 6 || p == 10) {
        // The R and S waves may differ by the tolerance only when that is also
        // a large part of the wave itself (two thirds of its averaged size).
        mark = (d > r && 1.5 * d > std::fabs(wa.C3(m_lead, 0, p))) || d > 5 * r;
      } else {
        mark = d > r;
      }
      if (mark) wa.CycleTrial[far.cycle] = 1;
    }
    k = 0;
    for (int c = 1; c <= m_cycles; ++c) k += wa.CycleTrial[c] == 0 ? 1 : 0;
  }
  for (int c = 1; c <= m_cycles; ++c)
    if (wa.CycleTrial[c] == 1) wa.CycleExcluded(m_lead, c) = 1;
}

// Leaves out the cycles whose J point or QRS onset disagree with the column's.
void LeadCycleChoice::screenOnsetAndEnd(int candidates) {
  auto& wa = m_wa;
  const int m = kept();
  if (!(m > m_minimum && candidates / 1.8 < m - 1)) return;
  auto distances = [&](int c, int& d1, int& d2) {
    int ref = 0;
    if (!reference(c, ref)) return false;
    d1 = std::abs(wa.ColumnPoints.Point13(m_column, c) - wa.KeyPoints(m_lead, c, 13));
    d2 = std::abs(ref - wa.KeyPoints(m_lead, c, 6));
    return true;
  };
  int r = 5, k = 0;
  while ((k < 3 || k < 0.75 * m) && r < 20) {
    ++r;
    k = 0;
    for (int c = 1; c <= m_cycles; ++c) {
      int d1 = 0, d2 = 0;
      if (!excluded(c) && distances(c, d1, d2) && d1 < r && d2 < r) ++k;
    }
  }
  for (int c = 1; c <= m_cycles; ++c) {
    int d1 = 0, d2 = 0;
    if (!excluded(c) && distances(c, d1, d2) && (d1 >= 1.5 * r || d2 >= r)) wa.CycleExcluded(m_lead, c) = 1;
  }
}

// sums[j] += a[j] + b[j], j = 0 .. kLength - 1, in whole numbers. With SSE2
// each pair of samples a[j], b[j] is interleaved and summed into 32 bits by
// one multiply-add against ones, so two windows cost what one took as
// sign-extended 16-bit lanes; integer sums do not depend on the order.
template <int kLength>
void addTwoWindows(std::int32_t* __restrict sums, const std::int16_t* a, const std::int16_t* b) {
#if defined(__SSE2__)
  static_assert(kLength % 8 == 0);
  const __m128i ones = _mm_set1_epi16(1);
  for (int j = 0; j < kLength; j += 8) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
    auto* lo = reinterpret_cast<__m128i*>(sums + j);
    auto* hi = reinterpret_cast<__m128i*>(sums + j + 4);
    _mm_storeu_si128(lo, _mm_add_epi32(_mm_loadu_si128(lo), _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), ones)));
    _mm_storeu_si128(hi, _mm_add_epi32(_mm_loadu_si128(hi), _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), ones)));
  }
#else
  for (int j = 0; j < kLength; ++j) sums[j] += a[j] + b[j];
#endif
}

// mean[j] = wrap16(roundHalfEven(sums[j] / (double)count)), j = 0 .. kLength - 1,
// for sums of `count` SmallInts. Each quotient is at most 32768 in size, so
// roundHalfEvenSmall rounds it as nearbyint does; with SSE2 that sum and
// difference are taken two doubles at a time, which rounds each lane as the
// scalar form does. A mean of SmallInts rounds to a SmallInt between their
// least and greatest, so the saturating pack to 16 bits keeps it unchanged,
// as the wrap does.
template <int kLength>
void roundedMeans(const std::int32_t* sums, int count, std::int16_t* mean) {
#if defined(__SSE2__)
  static_assert(kLength % 8 == 0);
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52, as roundHalfEvenSmall adds it
  const __m128d divisor = _mm_set1_pd(static_cast<double>(count)), shift = _mm_set1_pd(kShift);
  // The low two 32-bit lanes of v, divided and rounded, in the low two lanes.
  auto roundTwo = [&](__m128i v) {
    const __m128d q = _mm_div_pd(_mm_cvtepi32_pd(v), divisor);
    return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(q, shift), shift));
  };
  auto roundFour = [&](__m128i v) { return _mm_unpacklo_epi64(roundTwo(v), roundTwo(_mm_srli_si128(v, 8))); };
  for (int j = 0; j < kLength; j += 8) {
    const __m128i lo = roundFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j)));
    const __m128i hi = roundFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mean + j), _mm_packs_epi32(lo, hi));
  }
#else
  for (int j = 0; j < kLength; ++j) mean[j] = wrap16(roundHalfEvenSmall(static_cast<double>(sums[j]) / count));
#endif
}

// The rounded mean of the kept cycles' windows; returns how many were averaged.
int LeadCycleChoice::average() {
  auto& wa = m_wa;
  constexpr int kLength = WorkArea::kAveragedLength;
  // At most kMaxCycles 16-bit samples per sum: 32-bit sums hold them exactly
  // and take half the work of 64-bit ones.
  static_assert(static_cast<long>(kMaxCycles) * 32768 < (1L << 31));
  alignas(16) std::int32_t sums[kLength] = {};
  // The kept windows, at their first sample, summed two at a time (entries
  // 0 .. count - 1 are used).
  const std::int16_t* windows[kMaxCycles];
  int count = 0;
  const int n = MeasuredSampleCount(wa);
  for (int c = 1; c <= m_cycles; ++c) {
    int ref = 0;
    if (excluded(c) || !reference(c, ref)) continue;
    const int start = ref - wa.AveragePreSamples;
    if (start <= 0 || start + kLength > n) continue;
    (void)wa.EcgSamples.at(m_lead, start + kLength);  // the window's end, checked in checked builds
    windows[count++] = wa.EcgSamples.at(m_lead, start + 1);
  }
  if (count < 1) {
    wa.AveragedComplex.fillRow(m_lead, 1, kLength, 0);
    wa.LeadCycleClass(m_lead, 0) = 1;
    return 0;
  }
  static const std::int16_t kZeros[kLength] = {};
  for (int w = 0; w < count; w += 2) addTwoWindows<kLength>(sums, windows[w], w + 1 < count ? windows[w + 1] : kZeros);
  std::int16_t* mean = wa.AveragedComplex.at(m_lead, 1);
  (void)wa.AveragedComplex.at(m_lead, kLength);  // the row's end, checked in checked builds
  roundedMeans<kLength>(sums, count, mean);
  return count;
}

}  // namespace

FarthestCycleResult FarthestCycle(const WorkArea& wa, int column, int lead, int p) {
  FarthestCycleResult far;
  double best = -1;
  for (int c = 1; c <= cycleCount(wa, column); ++c) {
    if (wa.CycleTrial[c] != 0) continue;
    const double d = std::fabs(static_cast<double>(wa.C3(lead, c, p)) - wa.C3(lead, 0, p));
    if (d > best) {
      best = d;
      far = {c, d};
    }
  }
  return far;
}

void ChooseLeadCycles(WorkArea& wa) {
  for (int column = 1; column <= columnCount(wa); ++column)
    for (int k = 1; k <= wa.ChannelCount; ++k)
      if (const int lead = columnLead(wa, column, k); lead != 0) LeadCycleChoice(wa, column, lead).run();
}

}  // namespace talvesk::analysis
