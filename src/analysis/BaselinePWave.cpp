#include "analysis/BaselinePWave.h"

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// A P-shaped peak is looked for in the raw samples of one lead between the
// previous T end and a point well before the QRS; its feet are where the
// flanks flatten out, and it is taken when it is narrow and low enough to be
// a P wave and clearly taller than the lead's tremor.
class BaselineSearch {
 public:
  BaselineSearch(WorkArea& wa, int column, int c, int lead) : m_wa(wa), m_column(column), m_c(c), m_lead(lead) {}

  void run() {
    if (!isLead(m_lead) || m_column < 1 || m_column > 2 || m_c < 1 || m_c > kMaxCycles) return;
    // Without the previous T end there is no segment: the search would
    // otherwise start at the record's first samples and read before them.
    const int prevT = m_wa.Xt(m_column, m_c - 1);
    if (prevT <= 0) return;
    const int s = prevT + 5;
    int e = m_wa.ColumnPoints.Point1(m_column, m_c);
    if (e <= 0) e = m_wa.ColumnPoints.Point6(m_column, m_c);
    if (e <= 0) return;
    e -= 140;
    m_n = m_wa.AnalysisSampleCount < kSampleRows ? m_wa.AnalysisSampleCount : kSampleRows;
    // The peak tests look 10 samples to either side.
    if (e > m_n - 10) e = m_n - 10;
    for (int i = s; i < e;) {
      const int dir = peakDirection(i, prevT);
      if (dir == 0) {
        ++i;
        continue;
      }
      const int p = extreme(i, dir);
      if (accept(p, dir)) return;
      i = p + 6;
    }
  }

 private:
  int x(int i) const { return m_wa.EcgSamples(m_lead, i); }

  bool peakOf(int i, int dir, int span, int side, int sum) const {
    const int a = dir * (x(i) - x(i - span)), b = dir * (x(i) - x(i + span));
    return a > side && b > side && a + b > sum;
  }

  int peakDirection(int i, int prevT) const {
    for (int dir : {1, -1})
      if (peakOf(i, dir, 5, 3, 10) || (i > prevT + 50 && peakOf(i, dir, 10, 4, 10))) return dir;
    return 0;
  }

  // The most extreme sample around i in the direction of the peak, the first
  // on ties.
  int extreme(int i, int dir) const {
    int p = i - 4;
    for (int k = i - 3; k <= i + 4; ++k)
      if (dir * x(k) > dir * x(p)) p = k;
    return p;
  }

  // The foot of the peak on one side (step -1 left, +1 right): past the flat
  // top, then the first sample where the flank turns back or levels off.
  // 0 when none lies within 25 samples.
  int foot(int p, int dir, int step) const {
    auto slope = [&](int k, int span) { return dir * (x(k) - x(k + step * span)); };
    auto topWalk = [&](int k) { return step < 0 ? k > p - 25 && k - 1 >= 1 : k < p + 25 && k < m_n; };
    auto flankWalk = [&](int k) { return step < 0 ? k > p - 25 && k - 2 >= 1 : k < p + 25 && k < m_n - 2; };
    int k = p;
    while (topWalk(k) && slope(k, 1) <= 3) k += step;
    for (; flankWalk(k); k += step)
      if (slope(k, 1) < -1 || (slope(k, 1) <= 0 && slope(k, 2) <= 1)) return k;
    return 0;
  }

  bool accept(int p, int dir) {
    const int onset = foot(p, dir, -1);
    if (onset == 0) return false;
    const int offset = foot(p, dir, 1);
    if (offset == 0) return false;
    if (!(dir * (x(p) - x(onset)) < 35 && dir * (x(p) - x(offset)) < 35 && offset - onset < 40)) return false;
    const long base = roundHalfEven((x(onset) + x(offset)) / 2.0);
    // The wave's size in its own direction, less the lead's tremor grade. A
    // wave smaller than the tremor gives a negative value: that is noise, not
    // a P, however far below zero it lies.
    const long a = dir * (x(p) - base) - m_wa.Trem[m_lead];
    if (a <= 8) return false;
    m_wa.ExtraPPos(m_lead, m_c) = static_cast<std::int16_t>(p);
    m_wa.PAmplitudeBL(m_lead, m_c) = wrap16(a);
    return true;
  }

  WorkArea& m_wa;
  int m_column, m_c, m_lead;
  int m_n = 0;
};

}  // namespace

void FindBaselinePWave(WorkArea& wa, int column, int c, int lead) { BaselineSearch(wa, column, c, lead).run(); }

}  // namespace talvesk::analysis
