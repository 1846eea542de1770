/*
 * Turns the P waves found lead by lead into one decision for each column cycle, in passes that
 * feed one another through the WorkArea. First spacing corrects the lead positions and counts the
 * leads that show P waves often enough. Then typicalSpan takes a usual T end from the cycles
 * without reliable P waves, and typicalParameters a usual P size for each lead. With these placeP
 * either sets the column position or shortens the T, and mergeFlags compares each cycle with the T
 * end that results.
 */
#include "analysis/ColumnPWaves.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

class ColumnPWaves {
 public:
  explicit ColumnPWaves(WorkArea& wa) : m_wa(wa) {}

  void run() {
    // All columns go through spacing before typicalSpan, which asks counted() about the leads of
    // every column.
    for (int column = 1; column <= columnCount(m_wa); ++column) spacing(column);
    typicalSpan();
    for (int column = 1; column <= columnCount(m_wa); ++column) {
      typicalParameters(column);
      for (int ci = 1; ci <= cycleCount(m_wa, column); ++ci)
        if (m_wa.Eks(column, ci) == 0 && cp6(column, ci) > 0) placeP(column, ci);
      // A separate loop, after all of the column's placeP calls, because mergeFlags reads point 20
      // of the previous cycle and cutTEnd may move it. It starts at 2 since cycle 1 has no
      // predecessor.
      for (int ci = 2; ci <= cycleCount(m_wa, column); ++ci)
        if (m_wa.Eks(column, ci) == 0 && cp6(column, ci) > 0) mergeFlags(column, ci);
    }
  }

 private:
  int cp6(int column, int ci) const { return m_wa.ColumnPoints.Point6(column, ci); }
  int kp(int lead, int ci, int p) const { return m_wa.KeyPoints(lead, ci, p); }
  int pos(int lead, int ci) const { return m_wa.PPositionTP(lead, ci); }
  int amp(int lead, int ci) const { return m_wa.PAmplitudeTP(lead, ci); }
  double c3(int lead, int ci, int p) const { return m_wa.C3(lead, ci, p); }
  // The count stored by spacing is 0 unless the lead passed this same threshold.
  bool counted(int lead) const { return m_pCount[lead] > m_wa.WindowCount; }
  int poradLead(int column, int k) const {
    const int lead = k <= m_wa.ChannelCount ? m_wa.Porad(column, k) : 0;
    return isLead(lead) ? lead : 0;
  }

  // A P close after the previous one while the next lies far: the true P is
  // the lead's point 16 when the two spacings become alike there.
  void spacing(int column) {
    const int cycles = cycleCount(m_wa, column);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = poradLead(column, k);
      if (lead == 0) continue;
      int count = 0;
      for (int ci = 1; ci <= cycles; ++ci) {
        if (m_wa.LeadCycleClass(lead, ci) != 0 || pos(lead, ci) <= 0 || amp(lead, ci) <= 3) continue;
        ++count;
        const int p = pos(lead, ci);
        int left = 0, right = 0;
        // With component 3 above 0.3 the spacing is measured from the cycle's own point 4,
        // otherwise from the previous cycle's P after the T. That P may already have been moved
        // earlier in this loop, while the next cycle's has not. A spacing left at 0 rules out the
        // move below.
        if (c3(lead, ci, 3) <= 0.3) {
          if (ci >= 3 && pos(lead, ci - 1) >= 1 && amp(lead, ci - 1) >= 4) left = p - pos(lead, ci - 1);
        } else {
          left = p - kp(lead, ci, 4);
        }
        if (ci < cycles && c3(lead, ci + 1, 3) > 0.3) right = kp(lead, ci + 1, 4) - p;
        else if (ci < cycles && pos(lead, ci + 1) > 0 && amp(lead, ci + 1) > 3) right = pos(lead, ci + 1) - p;
        const int K = kp(lead, ci, 16), d = K - p;
        // With left 100 and right 200, a point 16 lying 40 samples after the P is taken: 160 - 25
        // = 135 is below 140. At 30 samples it is not, 145 against 130.
        if (left > 0 && right > 0 && left < right - 25 && p < K &&
            std::abs(MeanAt(m_wa, lead, K) - MeanAt(m_wa, lead, p)) < 15 && (right - d) - 25 < left + d)
          m_wa.PPositionTP(lead, ci) = static_cast<std::int16_t>(K);
      }
      m_pCount[lead] = 0;
      if (count > m_wa.WindowCount) {
        ++m_pLeads;
        m_pCount[lead] = count;
      }
    }
  }

  // The span from R to the T end over the cycles without reliable P waves.
  void typicalSpan() {
    long sum = 0;
    int n = 0;
    for (int column = 1; column <= columnCount(m_wa); ++column) {
      for (int ci = 1; ci <= cycleCount(m_wa, column); ++ci) {
        const int cp18 = m_wa.ColumnPoints.Point18(column, ci);
        if (m_wa.Eks(column, ci) != 0 || cp6(column, ci) <= 0 || cp18 <= 0) continue;
        int withP = 0, withCountedP = 0;
        for (int k = 1; k <= m_wa.ChannelCount; ++k) {
          const int lead = columnLead(m_wa, column, k);
          if (lead == 0 || pos(lead, ci) <= 0) continue;
          ++withP;
          withCountedP += counted(lead);
        }
        if (withP <= m_wa.DetectionPresets.Preset2 && withCountedP == 0) {
          sum += cp18 - cp6(column, ci);
          ++n;
        }
      }
    }
    // A span of 0 sends placeP to its QT limits instead. With a WindowCount of 3 at least seven
    // cycles are needed for a mean.
    m_tSpan = n > 2 * m_wa.WindowCount ? static_cast<int>(roundHalfEven(static_cast<double>(sum) / n)) : 0;
  }

  // Per lead the P components 1 and 2 of its most typical cycle.
  void typicalParameters(int column) {
    const int cycles = cycleCount(m_wa, column);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      if (lead == 0) continue;
      auto eligible = [&](int ci) {
        return m_wa.Eks(column, ci) == 0 && cp6(column, ci) > 0 && m_wa.LeadCycleClass(lead, ci) == 0 && c3(lead, ci, 3) > 0.4;
      };
      // The eligible cycles, listed once: the distances below run over them
      // for every candidate, in the same cycle order.
      std::array<int, kMaxCycles> cycleOf;
      int n = 0;
      for (int ci = 1; ci <= cycles; ++ci)
        if (eligible(ci)) cycleOf[static_cast<std::size_t>(n++)] = ci;
      // Each component chooses its own winner, so the two values may come from different cycles.
      for (int j = 1; j <= 2; ++j) {
        std::array<double, kMaxCycles> value;
        for (int i = 0; i < n; ++i) value[static_cast<std::size_t>(i)] = c3(lead, cycleOf[static_cast<std::size_t>(i)], j);
        const int at = NearestToOthers(value.data(), n);
        const int winner = at >= 0 ? cycleOf[static_cast<std::size_t>(at)] : 0;
        (j == 1 ? m_t1 : m_t2)[lead] = winner ? static_cast<int>(roundHalfEven(10 * c3(lead, winner, j))) : 0;
      }
    }
  }

  // Sorts the leads' P waves of one cycle into usable (n), late (nLate) and of usual size (nFit),
  // then chooses between the mean position and a T end cut at the earliest late onset.
  void placeP(int column, int ci) {
    const int none = m_wa.SampleBufLen + 200;
    const int cycles = cycleCount(m_wa, column);
    const auto& presets = m_wa.DetectionPresets;
    const int minority = presets.Preset2;
    int n = 0, nLate = 0, nFit = 0, largest = -1, largestPos = 0, onset = none;
    long sum = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      if (lead == 0 || pos(lead, ci) <= 0 || amp(lead, ci) <= 3) continue;
      const int p = pos(lead, ci);
      // V3 and V4 of a full recording take part only with a low T or a P far after the T end.
      if (m_wa.ChannelCount >= 6 && (lead == 9 || lead == 10) &&
          !((c3(lead, ci, 13) < 5.0 && c3(lead, ci, 14) < 5.0) || m_wa.Xt(column, ci) - p < 16))
        continue;
      ++n;
      sum += p;
      // The strict comparison keeps the first lead in column order when amplitudes are equal.
      if (amp(lead, ci) > largest) {
        largest = amp(lead, ci);
        largestPos = p;
      }
      if (m_wa.POnsetTP(lead, ci) > m_wa.ColumnPoints.Point13(column, ci) && p > cp6(column, ci) + 75) {
        ++nLate;
        onset = std::min(onset, static_cast<int>(m_wa.POnsetTP(lead, ci)));
      }
      const int t1 = m_t1[lead], t2 = m_t2[lead], a = amp(lead, ci);
      // With t1 = 20 and t2 = 8, amplitudes 9 to 29 fit. A lead without a typical cycle has t1 = 0
      // and cannot fit, as a would have to be below 0.
      if (counted(lead) && a >= 1 && t1 >= 2 * t2 && 0.4 * t1 < a && a < 1.5 * t1) ++nFit;
    }
    // n is 0 only when no lead shows a P: then there is no position to take.
    auto mean = [&] { return static_cast<std::int16_t>(roundHalfEven(static_cast<double>(sum) / n)); };
    const bool few = n < presets.ExclusionLimit && (n <= minority || nFit < 1) && (n < 1 || m_pLeads <= minority);
    if (few || nLate < minority) {
      // On this weaker evidence a single lead does not set the position; the branches below accept
      // one.
      if (n > 1) m_wa.ColumnPPos(column, ci) = mean();
    } else {
      const int r = cp6(column, ci);
      bool early;
      // The onset may end the T only if it does not come too soon after R. With r = 100 and a span
      // of 90 it must be at 185 or later. The test against none rejects the case where no lead was
      // late, which gets this far when Preset2 is 0.
      if (m_tSpan < 1) {
        const int limit = r + m_wa.TypicalQT;
        early = onset < none && onset >= m_wa.ColumnPoints.Point18(column, ci) - 30 && onset > r + m_wa.QTNormSamples - 5 &&
                onset >= limit - 30;
      } else {
        early = onset < none && onset >= r + m_tSpan - 5;
      }
      if (!early) {
        if (n > 0) m_wa.ColumnPPos(column, ci) = mean();
      } else if (contradicting(column, ci, onset) > minority) {
        if (n > 0) m_wa.ColumnPPos(column, ci) = mean();
      } else {
        cutTEnd(column, ci, onset);
      }
    }
    // The column position is not left before the P of the tallest lead. A position of 0 stays 0,
    // so this does not create one.
    const int p = m_wa.ColumnPPos(column, ci);
    if (p > 0 && p < largestPos) m_wa.ColumnPPos(column, ci) = static_cast<std::int16_t>(largestPos);
    (void)cycles;
  }

  // Leads whose signal falls from the P onset to the next R clearly more
  // steeply than from their own T end: their T does reach beyond the onset.
  int contradicting(int column, int ci, int onset) const {
    // Without a following R there is no slope to compare, and the 0 returned does not hold back
    // the cut.
    if (ci >= cycleCount(m_wa, column)) return 0;
    const int next = cp6(column, ci + 1);
    if (next <= 0) return 0;
    int count = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      if (lead == 0) continue;
      const int p20 = kp(lead, ci, 20), p18 = kp(lead, ci, 18);
      if (!(onset < p20 || onset < p18)) continue;
      const int s = onset < p20 ? p20 : p18;
      if (s >= next || onset == next) continue;
      auto E = [&](int x) { return static_cast<double>(SampleAt(m_wa, lead, x)); };
      const double fromOnset = std::fabs((E(next) - E(onset)) / (next - onset));
      const double fromEnd = std::fabs((E(next) - E(s)) / (next - s));
      // A change of 60 over 100 samples from the onset gives 0.6, and one of 20 over 80 from the T
      // end 0.25; 0.6 exceeds 0.45, so the lead counts.
      if (fromOnset > 0.2 + fromEnd) ++count;
    }
    return count;
  }

  void cutTEnd(int column, int ci, int onset) {
    const auto o = static_cast<std::int16_t>(onset);
    m_wa.Xt(column, ci) = o;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      // Leads whose T already ends by the onset keep their points. In the others points 18 and 20
      // coincide, and 19, which would lie between them, is cleared.
      if (lead == 0 || !(kp(lead, ci, 20) > onset || kp(lead, ci, 18) > onset)) continue;
      m_wa.KeyPoints(lead, ci, 20) = o;
      m_wa.KeyPoints(lead, ci, 19) = 0;
      m_wa.KeyPoints(lead, ci, 18) = o;
    }
  }

  // Does the cycle's onset sit on the previous T (its P merged into that T)?
  void mergeFlags(int column, int ci) {
    int separate = 0, merged = 0, steep = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      if (lead == 0 || m_wa.LeadCycleClass(lead, ci) != 0) continue;
      const int prevEnd = kp(lead, ci - 1, 20), k1 = kp(lead, ci, 1);
      if (prevEnd <= 0 || k1 <= 0) continue;
      const int k5 = kp(lead, ci, 5), k6 = kp(lead, ci, 6);
      auto E = [&](int x) { return static_cast<int>(SampleAt(m_wa, lead, x)); };
      const int h = k5 >= 1 ? E(k1) - E(k5) : E(k1) - E(k6);
      const int w = k5 >= 1 ? k5 - k1 : k6 - k1;
      // A width below 1 gives 0, which counts as apart and avoids the division. Component 3 of 0.5
      // gives 0.25 over 20 samples, but about 0.17 over 30, which is apart.
      const double r = w < 1 ? 0 : 10 * c3(lead, ci, 3) / w;
      if (!((c3(lead, ci - 1, 13) > 1.4 || c3(lead, ci - 1, 14) > 1.4) && (c3(lead, ci, 3) >= 0.5 || std::abs(h) > 4))) continue;
      // A T end at 300 and an onset at 325 are apart whatever the height; at 315 the height must
      // also be below 5.
      const bool apart = (prevEnd < k1 - 10 && (prevEnd < k1 - 20 || std::abs(h) < 5)) ||
                         (w > 40 && kp(lead, ci, 4) - k1 > 20 && kp(lead, ci, 3) - k1 > 20) || r <= 0.2;
      if (apart) {
        ++separate;
      } else {
        ++merged;
        if ((k5 > 0 && std::abs(h) > 3) || std::abs(h) > 6) ++steep;
      }
    }
    const auto& presets = m_wa.DetectionPresets;
    // Many merged leads decide alone; a smaller group needs at least twice as many merged as
    // separate leads. The marks are only set here, not cleared.
    if (merged > presets.AnchorLeads || (merged > presets.Preset2 && separate <= 0.5 * merged)) {
      m_wa.ColumnPMark(column, ci) = 1;
      if (steep > 0.5 * merged) m_wa.PrevTMergedSteep(column, ci) = 1;
    }
  }

  WorkArea& m_wa;
  Table<int, 1, kLeads> m_pCount{}, m_t1{}, m_t2{};
  // m_pLeads adds up over the columns without a reset, so an object serves one run.
  int m_pLeads = 0, m_tSpan = 0;
};

}  // namespace

void ResolveColumnPWaves(WorkArea& wa) { ColumnPWaves(wa).run(); }

}  // namespace talvesk::analysis
