#include "analysis/SpikeRemoval.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/Numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvesk::analysis {

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// The residual ring of one lead: 5 rows of 5 phases, filled from a read head
// that jumps over the QRS complexes in steps of 5 (so the phase is kept).
class PacedResidualReader {
 public:
  PacedResidualReader(WorkArea& wa, int istl, int lead) : m_wa(wa), m_istl(istl), m_lead(lead) {
    m_n = wa.AnalysisSampleCount;
  }

  int head() const { return m_i; }

  // Moves the head over a complex that begins at or before it. A cycle the lead
  // lacks (no onset and no end) is passed over, so the complexes after it are
  // still left out of the estimate.
  void skipComplex() {
    while (m_cycle <= kMaxCycles && m_cycle <= m_wa.Cikl[m_istl] && m_wa.Q0(m_lead, m_cycle) == 0 &&
           m_wa.ST(m_lead, m_cycle) == 0)
      ++m_cycle;
    if (m_cycle > kMaxCycles) return;
    if (m_wa.Q0(m_lead, m_cycle) <= m_i && m_wa.ST(m_lead, m_cycle) > 0) {
      while (m_wa.ST(m_lead, m_cycle) >= m_i && m_i < m_n - 5) m_i += 5;
      ++m_cycle;
    }
  }

  // The next residual raw - smoothed after the head has passed over a complex;
  // `inside` tells whether the head was still before N - 2.
  int next(bool* inside = nullptr) {
    skipComplex();
    if (inside) *inside = m_i < m_n - 2;
    const int i = std::clamp(m_i, 1, kSampleRows);
    ++m_i;
    return m_wa.EcgSamplesRaw(m_lead, i) - m_wa.EcgSamples(m_lead, i);
  }

 private:
  WorkArea& m_wa;
  int m_istl, m_lead;
  int m_n = 0;
  int m_i = 3;
  int m_cycle = 1;
};

}  // namespace

void SubtractPacedInterference(WorkArea& wa, int istl) {
  const int n = wa.AnalysisSampleCount;
  if (istl < 1 || istl > 2) return;
  if (wa.AnalysisFailed > 0) {
    // No complexes are known: the walk below meets none.
    wa.Cikl[istl] = 1;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, istl, k);
      if (lead == 0) break;
      wa.Q0(lead, 2) = static_cast<std::int16_t>(std::min(n, 32767));
    }
  }
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, istl, k);
    if (lead == 0) break;

    PacedResidualReader reader(wa, istl, lead);
    int ring[6][6] = {};  // [row 1..5][phase 1..5]
    for (int row = 1; row <= 5; ++row)
      for (int q = 1; q <= 5; ++q) ring[row][q] = reader.next();

    int estimate[6] = {};
    bool renew = true;
    int w = 3, phase = 1, nextRow = 1;
    while (reader.head() < n - 2) {
      if (w > reader.head() - 12) {
        for (int q = 1; q <= 5; ++q) {
          bool inside = false;
          const int r = reader.next(&inside);
          if (inside) ring[nextRow][q] = r;
        }
        nextRow = nextRow % 5 + 1;
        renew = true;
      }
      if (renew) {
        // Per phase the mean of the three rows nearest the mean of all five:
        // a pacing spike or an artefact in one row does not move it.
        for (int q = 1; q <= 5; ++q) {
          long sum = 0;
          for (int row = 1; row <= 5; ++row) sum += ring[row][q];
          const long mean = roundHalfEven(sum / 5.0);
          int far1 = 0, far2 = 0;
          long dist1 = -1, dist2 = -1;
          for (int row = 1; row <= 5; ++row) {
            const long d = std::labs(ring[row][q] - mean);
            if (d >= dist1) {
              far2 = far1, dist2 = dist1;
              far1 = row, dist1 = d;
            } else if (d >= dist2) {
              far2 = row, dist2 = d;
            }
          }
          long kept = 0;
          for (int row = 1; row <= 5; ++row)
            if (row != far1 && row != far2) kept += ring[row][q];
          estimate[q] = static_cast<int>(roundHalfEven(kept / 3.0));
        }
        renew = false;
      }
      wa.EcgSamples(lead, w) = clampToSmallInt(long{wa.EcgSamplesRaw(lead, w)} - estimate[phase]);
      ++w;
      phase = phase % 5 + 1;
    }
  }
}

namespace {

// Whether every sample in [first, last) lies in -32000..32000.
bool withinSpikeClamp(const std::int16_t* first, const std::int16_t* last) {
#if defined(__SSE2__)
  // The lowest and the highest of each lane over blocks of 8 samples.
  __m128i lowest = _mm_setzero_si128(), highest = lowest;
  // Two blocks a round: the lowest and highest do not depend on the order.
  for (; last - first >= 16; first += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8));
    lowest = _mm_min_epi16(lowest, _mm_min_epi16(v, w));
    highest = _mm_max_epi16(highest, _mm_max_epi16(v, w));
  }
  for (; last - first >= 8; first += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    lowest = _mm_min_epi16(lowest, v);
    highest = _mm_max_epi16(highest, v);
  }
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(lowest, _mm_set1_epi16(-32000)),
                                       _mm_cmpgt_epi16(highest, _mm_set1_epi16(32000)));
  if (_mm_movemask_epi8(outside) != 0) return false;
#endif
  for (; first < last; ++first)
    if (*first < -32000 || *first > 32000) return false;
  return true;
}

// Whether sample i is a spike to be repaired, from the four steps round it:
// d0 = x(i-1) - x(i-2), d1 = x(i) - x(i-1), d2 = x(i+1) - x(i), d3 = x(i+2) - x(i+1).
bool isSpike(int d0, int d1, int d2, int d3) {
  // Small steps, which most are, first: the three tests have no side effects.
  if (std::abs(d2) < 20 || std::abs(d1) < 20 || sign(d1) * sign(d2) >= 0) return false;
  // Each side of a spike is much steeper than the step before or after it.
  if (sign(d0) == sign(d1) && std::abs(d0) > 2 && static_cast<double>(d1) / d0 < 6.0) return false;
  if (sign(d3) == sign(d2) && std::abs(d3) > 2 && static_cast<double>(d2) / d3 < 6.0) return false;
  return true;
}

// One lead's row (entry i - 1 is sample i); the walk reads 3 .. count - 4 and
// repairs a spike at i with the rounded mean of its neighbours. Each sample is brought into -32000..32000 as the walk reaches it; with
// kClamp false the caller has found them all inside already.
template <bool kClamp>
void removeRowSpikes(std::int16_t* row, int count) {
  auto x = [row](int i) -> int { return row[i - 1]; };
  auto repair = [&](int i) { row[i - 1] = roundToSmallInt((x(i - 1) + x(i + 1)) / 2.0); };
  if constexpr (!kClamp) {
    // Only a repair writes, and only x(i), whose two steps are taken again
    // after it: the steps tested at any i are those of the row as it stands.
    // So they are read from the row. A sample whose step to the next is small
    // is no spike; in a block of 16 samples only those with a large step
    // are visited, marked when the walk reaches the block: a repair at x(i)
    // changes no step of a later sample.
    auto largeSteps = [row](int i) { return LargeSteps16(row + i - 1, 19); };
    VisitMarked(5, count - 5, largeSteps, [&](int i) {
      if (std::abs(x(i + 1) - x(i)) < 20) return;
      if (isSpike(x(i - 1) - x(i - 2), x(i) - x(i - 1), x(i + 1) - x(i), x(i + 2) - x(i + 1))) repair(i);
    });
  } else {
    // The steps at x(i) were taken before its clamp: they roll along as read.
    int d0 = 0, d1 = x(4) - x(3), d2 = x(5) - x(4), d3 = x(6) - x(5);
    for (int i = 5; i < count - 5; ++i) {
      row[i - 1] = static_cast<std::int16_t>(std::clamp<int>(row[i - 1], -32000, 32000));
      d0 = d1;
      d1 = d2;
      d2 = d3;
      d3 = x(i + 2) - x(i + 1);
      if (!isSpike(d0, d1, d2, d3)) continue;
      repair(i);
      d1 = x(i) - x(i - 1);
      d2 = x(i + 1) - x(i);
    }
  }
}

}  // namespace

void RemoveSpikes(WorkArea& wa, int n) {
  const int count = wa.AnalysisSampleCount;
  n = std::clamp(n, 0, kLeads);
  if (count < 11) return;
  for (int lead = 1; lead <= n; ++lead) {
    std::int16_t* row = wa.EcgSamples.at(lead, 1);
    (void)wa.EcgSamples.at(lead, count - 4);  // the checked index of the walk's last read, x(count - 4)
    // The clamp meets each sample 5 .. count - 6 before the walk can change
    // it (a repair writes only the sample the walk stands on), so when all
    // of them lie inside already the clamp changes nothing and is left out.
    if (withinSpikeClamp(row + 4, row + count - 6))
      removeRowSpikes<false>(row, count);
    else
      removeRowSpikes<true>(row, count);
  }
}

}  // namespace talvesk::analysis
