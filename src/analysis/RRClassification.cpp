/*
 * Averages a column's RR intervals and sorts them by rhythm, with interval j running from cycle j
 * to cycle j + 1. Classification first settles R_R as the reference interval, then judges each
 * interval against it, and last derives the range and the column mean from what is left. The steps
 * share state through WorkArea: the walk's new Eks 3 classes and Arit marks decide which intervals
 * the later steps accept. RR_ is read as an input before it is replaced, so it must already hold
 * the column's mean.
 */
#include "analysis/RRClassification.h"

#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

void ComputeColumnMeanRR(WorkArea& wa, int istl) {
  const int n = wa.Cikl[istl];
  const double m = wa.RR_[istl];
  // The second pass, which admits classes 1 and 2, runs only when the first counted no interval.
  // Both compare with the mean held on entry.
  for (int maxClass : {0, 2}) {
    wa.RRRunningTotal = 0;
    int count = 0;
    for (int j = 1; j <= n - 1;) {
      if (wa.Eks(istl, j) > maxClass || wa.Eks(istl, j + 1) > maxClass || wa.RR(istl, j) == 0) {
        ++j;
        continue;
      }
      const int f = wa.RR(istl, j), g = wa.RR(istl, j + 1);
      // With m = 200, the pair 150 and 250 is dropped whole: 150 is below 160 and 250 above 210.
      // Dropping only the short beat would leave its long pause in the mean.
      if ((f < 0.8 * m && (j + 1 == n || f + g < 1.25 * m || g > 1.05 * m)) || (f < 0.9 * m && g > 1.15 * m)) {
        j += 2;  // a premature beat and its compensatory pause
        continue;
      }
      // Both limits must be passed: with m = 100 an interval of 150 still counts, because it is
      // not above 200.
      if (!(f > 1.2 * m && f > 200)) {
        wa.RRRunningTotal = wrap16(wa.RRRunningTotal + f);
        ++count;
      }
      ++j;
    }
    if (count > 0) {
      wa.RR_[istl] = roundToSmallInt(static_cast<double>(wa.RRRunningTotal) / count);
      return;
    }
  }
}

namespace {

// The column's intervals and classes with the ratios of the classification.
class RRClassifier {
 public:
  RRClassifier(WorkArea& wa, int istl) : m_wa(wa), m_istl(istl), m_n(wa.Cikl[istl]) {}

  void run() {
    if (m_wa.R_R <= 0) return;
    sharpChange();
    regularMean();
    dominantInterval();
    longDominantInterval();
    if (m_wa.R_R <= 0) return;
    const int start = endMarks();
    walk(start);
    range();
    columnMean();
  }

 private:
  int rr(int j) const { return m_wa.RR(m_istl, j); }
  int eks(int j) const { return m_wa.Eks(m_istl, j); }
  double rrMean() const { return m_wa.R_R; }
  // A later mark replaces an earlier one; the walk relies on this when it raises a 1 to a 5.
  void mark(int j, int code) {
    if (j >= 1 && j <= kMaxCycles) m_wa.Arit(m_istl, j) = static_cast<std::uint8_t>(code);
  }
  int arit(int j) const { return m_wa.Arit(m_istl, j); }
  bool normalPair(int j) const { return eks(j) == 0 && eks(j + 1) == 0; }

  void sharpChange() {
    for (int g = 2; g <= m_n - 1; ++g) {
      if (eks(g - 1) != 0 || eks(g) != 0 || eks(g + 1) != 0) continue;
      const int a = rr(g - 1), b = rr(g);
      // The third test covers lengthening only: 100 to 150 passes (50 > 45, 150 > 140), 150 to 200
      // does not (200 < 210).
      if (b > a + 62 || a > b + 62 || (b > a + 45 && b > 1.4 * a)) m_wa.Ar_w = 1;
    }
  }

  // The band follows the current R_R, so the same interval may be regular in one step and not in
  // another.
  bool regular(int j) const { return rr(j) != 0 && rr(j) >= 0.8 * rrMean() && rr(j) <= 1.2 * rrMean(); }

  void regularMean() {
    long sum = 0;
    int count = 0;
    for (int j = 1; j <= m_n; ++j) {
      if (eks(j) > 2 || (j < m_n && eks(j + 1) > 2) || !regular(j)) continue;
      sum += rr(j);
      ++count;
    }
    if (count > 3.0 * m_wa.WindowCount) m_wa.R_R = roundToSmallInt(static_cast<double>(sum) / count);
  }

  // Each interval is scored by how many others match it within the ratio t, either way round; ties
  // go to the one nearest R_R. An interval does not count itself, so among 10 candidates the
  // winner needs 6 others.
  void dominantInterval() {
    const double t = m_wa.R_R > 299 ? 1.05 : (m_wa.R_R > 165 ? 1.1 : 1.15);
    int total = 0, best = 0, bestCount = 0;
    for (int j = 1; j <= m_n - 1; ++j) {
      if (rr(j) <= 0 || !normalPair(j)) continue;
      ++total;
      int agree = 0;
      for (int l = 1; l <= m_n - 1; ++l) {
        if (l == j || rr(l) <= 0 || !normalPair(l)) continue;
        const double q = static_cast<double>(rr(l)) / rr(j);
        if (q < t && 1.0 / q < t) ++agree;
      }
      if (agree > bestCount ||
          (agree == bestCount && std::abs(rr(j) - m_wa.R_R) < std::abs(rr(best) - m_wa.R_R))) {
        best = j;
        bestCount = agree;
      }
    }
    if (bestCount > total / 2.0) m_wa.R_R = static_cast<std::int16_t>(rr(best));
  }

  // Handles a reference well below the column mean. With R_R = 100 and RR_ = 120 (108 > 100),
  // intervals over 160 compete, ties going to the one nearest 200.
  void longDominantInterval() {
    if (!(0.9 * m_wa.RR_[m_istl] > m_wa.R_R && m_wa.R_R < 150)) return;
    int best = 0, bestCount = -1;
    for (int j = 1; j <= m_n - 1; ++j) {
      if (!(rr(j) > 1.6 * m_wa.R_R) || !normalPair(j)) continue;
      int agree = 0;
      for (int l = 1; l <= m_n - 1; ++l) {
        if (l == j || rr(l) <= 0 || !normalPair(l)) continue;
        const double q = static_cast<double>(rr(l)) / rr(j);
        if (q < 1.1 && 1.0 / q < 1.1) ++agree;
      }
      const double target = 2.0 * m_wa.R_R;
      if (agree > bestCount || (agree == bestCount && std::fabs(rr(j) - target) < std::fabs(rr(best) - target))) {
        best = j;
        bestCount = agree;
      }
    }
    if (best > 0 && bestCount >= 3.0 * m_wa.WindowCount) m_wa.R_R = static_cast<std::int16_t>(rr(best));
  }

  // Marks of the first and last intervals; the cycle the walk starts from.
  int endMarks() {
    if (rr(0) > 1.11 * rr(1) && rr(0) > rrMean()) mark(1, 8);
    // The walk may replace this mark, but it also catches what the walk leaves: with a mean of
    // 200, a last interval of 224 exceeds 222 yet is not more than 25 over the mean.
    if (m_n > 1 && rr(m_n - 1) > 1.11 * rrMean()) mark(m_n, 8);
    if (eks(1) == 3) {
      if (rr(1) > 1.11 * rr(2) && rr(1) > rrMean()) mark(2, 8);
      return 2;
    }
    return 1;
  }

  void walk(int j) {
    const double m = rrMean();
    for (; j < m_n; ++j) {
      if (rr(j) == 0) continue;
      const int a = rr(j), next = rr(j + 1), before = rr(j - 1);
      // A zero next interval gives neutral ratios, so it cannot make the current one look
      // premature.
      const double r1 = next > 0 ? static_cast<double>(a) / next : 1.0;
      const double r3 = next > 0 ? (a + next) / m : 2.0;
      const double r2 = a / m;
      // Interpolated cycle after an extrasystole candidate.
      if (eks(j) == 4 && eks(j + 1) == 0 && j > 1 && before > 0 && (before + a) / m < 0.9) {
        mark(j + 1, 7);
        if (j < m_n - 1 && (a + next) / m < 0.9) {
          mark(j + 2, 7);
          // Interval j + 1 has already been judged here, so the walk steps over it.
          ++j;
        }
        continue;
      }
      if (eks(j) != 0) continue;
      const bool laterPause = j >= m_n - 2 || next > 1.05 * rr(j + 2);
      if (eks(j + 1) == 0 && r2 < 0.89) {
        if (r3 < 0.7) {
          // With m = 200, intervals 60 and 70 sum to 0.65 of the mean. Class 3 makes the walk skip
          // cycle j + 1 and keeps the intervals at both cycles out of the range and mean.
          m_wa.Eks(m_istl, j) = 3;
          m_wa.Eks(m_istl, j + 1) = 3;
          continue;
        }
        if (r3 < 1.3) {
          mark(j + 1, 7);
          continue;
        }
        // For example 140 then 260 with m = 200: together two means, with the second interval
        // making up for the first.
        if (r3 < 2.3 && r1 < 0.8 && (next > 1.1 * m || (next > m && r2 < 0.8)) && laterPause &&
            (before == 0 || 0.89 * before > a)) {
          mark(j + 1, 5);
          continue;
        }
        if (m - a > 25) mark(j + 1, 1);
        if (m - a > 50 && r2 < 0.8 && (r1 < 0.89 || 0.89 * before > a)) {
          mark(j + 1, 5);
          continue;
        }
      }
      if (eks(j + 1) == 0 && r1 < 0.89 && r2 < 0.94 && (before == 0 || before > 1.05 * a)) {
        if (next - a > 25 || before - a > 25) mark(j + 1, 1);
        if (before - a > 30 && next > 1.09 * m && r3 < 2.15 && laterPause) mark(j + 1, 5);
        continue;
      }
      if (r2 <= 1.8) {
        // Cycle j already carries the mark of a premature or interpolated beat, so the interval
        // after it is marked only when it exceeds 1.8 means.
        if (arit(j) == 5 || arit(j) == 7) continue;
        if (r2 <= 1.5) {
          if (a - m > 25) mark(j + 1, 8);
          continue;
        }
      }
      mark(j + 1, 6);
    }
  }

  void range() {
    int longest = 0, shortest = 0;
    for (int j = 1; j <= m_n - 1; ++j) {
      if (eks(j) == 3 || eks(j + 1) == 3 || rr(j) == 0) continue;
      const bool both4 = eks(j) == 4 && eks(j + 1) == 4;
      // A long interval must start at a normal cycle and a short one must end at one, unless both
      // ends are class 4. The index stays 0 when this column does not widen the range, and then
      // nothing is marked for it.
      if ((eks(j) == 0 || both4) && rr(j) > m_wa.micss) {
        m_wa.micss = static_cast<std::int16_t>(rr(j));
        longest = j;
      }
      if ((eks(j + 1) == 0 || both4) && rr(j) < m_wa.macss) {
        m_wa.macss = static_cast<std::int16_t>(rr(j));
        shortest = j;
      }
    }
    if (m_wa.macss > 0 && static_cast<double>(m_wa.micss) / m_wa.macss > 1.2 && m_wa.micss - m_wa.macss > 35) {
      const double m = rrMean();
      auto plainCycle = [&](int j) { return eks(j) == 0 || eks(j) == 8; };
      if (longest > 0 && arit(longest + 1) == 0 && rr(longest) > 1.1 * m && plainCycle(longest)) mark(longest + 1, 8);
      if (shortest > 0 && arit(shortest + 1) == 0 && rr(shortest) < 0.9 * m && plainCycle(shortest))
        mark(shortest + 1, 1);
    }
    // Mostly extrasystoles: a normal-candidate-normal pattern stands for a
    // pair of intervals round one mean interval.
    int pairs = 0;
    for (int j = 1; j <= m_n - 1; ++j)
      if (normalPair(j)) ++pairs;
    if (pairs < (m_n - 1) / 2.0) {
      for (int f = 1; f <= m_n - 2; ++f) {
        if (eks(f) != 0 || eks(f + 1) != 4 || eks(f + 2) != 0) continue;
        if (!(rr(f) < m_wa.R_R && m_wa.R_R < rr(f + 1))) continue;
        // The short interval before a class 4 cycle cannot become the shortest above, nor the long
        // one after it the longest. Their average stands in: 120 and 260 give 190.
        const auto g = roundToSmallInt((rr(f) + rr(f + 1)) / 2.0);
        if (g > m_wa.micss) m_wa.micss = g;
        if (g < m_wa.macss) m_wa.macss = g;
      }
    }
  }

  void columnMean() {
    long sum = 0;
    int count = 0;
    for (int j = 1; j <= m_n - 1; ++j) {
      // The mark on cycle j belongs to the interval before it, so this drops the interval that
      // follows a 5 or 6, such as the compensatory pause.
      if (eks(j) > 2 || eks(j + 1) > 2 || arit(j) == 5 || arit(j) == 6 || !regular(j)) continue;
      sum += rr(j);
      ++count;
    }
    if (count > 3.0 * m_wa.WindowCount) m_wa.RR_[m_istl] = roundToSmallInt(static_cast<double>(sum) / count);
  }

  WorkArea& m_wa;
  int m_istl;
  int m_n;
};

}  // namespace

void ClassifyRRIntervals(WorkArea& wa, int istl) { RRClassifier(wa, istl).run(); }

}  // namespace talvesk::analysis
