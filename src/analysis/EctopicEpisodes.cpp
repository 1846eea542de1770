/*
 * Finds runs of ectopic cycles in each column, gives every accepted run a kind and rewrites its
 * cycle codes in Eks. The ventricular search collects runs of codes 4 and above, derives rate and
 * kind, and recodes the cycles; a second pass spreads the most frequent episode code to cycles of
 * like shape. The supraventricular search takes the longest run built on codes 1 and 5. The three
 * entry points share no state except the work area, where Eks is both input and output, so the
 * order in which they run changes the result.
 */
#include "analysis/EctopicEpisodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "analysis/CycleConduction.h"
#include "analysis/Numeric.h"
#include "analysis/ShapeComparison.h"

namespace talvesk::analysis {

namespace {

bool traceOn(const WorkArea& wa) { return wa.StageTraceLevels[6] > 0; }

// Stops at the first listed lead of the column that shows the block pattern in cycle c. With
// negativeT set, field 14 must also exceed field 13 in that same lead. A column holding none of
// the listed leads gives false, so the answer also depends on which leads were recorded together.
bool blockLead(const WorkArea& wa, int column, int c, std::initializer_list<int> leads, bool negativeT = false) {
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0 || std::find(leads.begin(), leads.end(), lead) == leads.end()) continue;
    if (BlockPattern(wa, lead, c) && (!negativeT || wa.C3(lead, c, 14) > wa.C3(lead, c, 13))) return true;
  }
  return false;
}

// At least ConductionLeadMin usable leads of the column show pre-excitation.
bool preExcited(const WorkArea& wa, int column, int c) {
  int count = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    // The threshold below is a number of leads, not a share, so leads with a non-zero class in
    // this cycle make it harder to reach.
    if (lead != 0 && wa.LeadCycleClass(lead, c) == 0 && wa.P3(lead, c, 2) == 2) ++count;
  }
  return count >= wa.DetectionPresets.Preset5;
}

// Decides whether cycle c may serve as a shape sample for the kind. Kinds 7 and 8 are tested here
// with the extra T condition that the vote in conductionKind leaves out, so an episode can get
// kind 7 and still have no reference cycle.
bool isReference(const WorkArea& wa, int column, int c, int kind) {
  switch (kind) {
    case 9: return preExcited(wa, column, c);
    case 7: return blockLead(wa, column, c, {7, 8}, true);
    case 8: return blockLead(wa, column, c, {1, 5, 11, 12}, true);
    default: return false;
  }
}

// Both limits must hold: at most ExclusionLimit differing leads, and a difference sum strictly
// below Preset9. The count of similar leads is filled in by the comparison but plays no part here.
bool sameShape(WorkArea& wa, int column, int c, int ref) {
  std::int16_t sum = 0, diff = 0, sim = 0;
  CompareCycleShapes(wa, column, c, ref, sum, diff, sim);
  return diff <= wa.DetectionPresets.ExclusionLimit && sum < wa.DetectionPresets.Preset9;
}

// A match with either reference is enough. A second reference of 0 means that just one was found.
bool matchesReferences(WorkArea& wa, int column, int c, int first, int second) {
  if (sameShape(wa, column, c, first)) return true;
  return second != 0 && sameShape(wa, column, c, second);
}

// Handles one column: run finds the runs, episode measures and classifies one, and the helpers
// below vote on conduction and recode cycles. It keeps a reference to the work area, which must
// outlive it.
class VentricularEpisodes {
 public:
  VentricularEpisodes(WorkArea& wa, int p) : m_wa(wa), m_p(p), m_cycles(cycleCount(wa, p)) {}

  // A run is closed by a code below 4 or by the last cycle, so one that reaches the end of the
  // column is kept. Codes 0 4 4 5 0 give s0 = 2 and n = 3, closed at cycle 5. The recoding in
  // episode writes values of 6 to 9 into cycles already passed or the current one, which does not
  // disturb the scan.
  void run() {
    int s0 = 0, n = 0;
    for (int c = 1; c <= m_cycles; ++c) {
      if (eks(c) >= 4) {
        if (n == 0) s0 = c;
        ++n;
      }
      if (eks(c) < 4 || c == m_cycles) {
        if (n >= 3) episode(s0, n);
        n = 0;
      }
    }
  }

 private:
  int eks(int c) const { return m_wa.Eks(m_p, c); }
  int rr(int k) const { return k >= 0 && k <= kMaxCycles ? m_wa.RR(m_p, k) : 0; }

  void episode(int s0, int n) {
    if (traceOn(m_wa))
      DebugLog(m_wa, " Жел. Эпизод   с " + std::to_string(s0) + " " + std::to_string(n) + " циклов ");
    const int last = s0 + n - 1;
    // Keeps the two smallest intervals inside the run and prefers the second, so one falsely short
    // interval does not set the rate. Intervals 90, 70, 80 leave min1 = 70 and min2 = 80, hence a
    // rate of 15000 / 80 = 187.5, rounded to 188. The value 1000 means none found.
    int min1 = 1000, min2 = 1000;
    for (int k = s0; k <= last - 1; ++k) {
      if (eks(k) == 3 || eks(k + 1) == 3 || rr(k) <= 0) continue;
      if (rr(k) < min1) {
        min2 = min1;
        min1 = rr(k);
      } else if (rr(k) < min2) {
        min2 = rr(k);
      }
    }
    const int episodeRR = min2 != 1000 ? min2 : min1;
    if (episodeRR == 1000) return;
    const float rate = static_cast<float>(roundHalfEven(15000.0 / episodeRR));
    // The highest rate over the episodes is kept.
    if (rate > m_wa.TC(0, 35)) m_wa.TC(0, 35) = rate;
    meanTAmplitudes(s0, last);
    int aberrant = 0, noP = 0;
    for (int c = s0; c <= last; ++c) {
      if (eks(c) == 5) ++aberrant;
      // Counts cycles without a convincing P: too little PQ weight, or a PQ above 0.3.
      if (1.2 * m_wa.DetectionPresets.Preset10 > m_wa.PQWeight(m_p, c) || m_wa.Dpq(m_p, c) > 0.3) ++noP;
    }
    // Kind 5 needs at least a third of the cycles coded 5: with n = 6, two such cycles give 5 and
    // one gives 6.
    int kind = n / 3.0 > aberrant ? 6 : 5;
    // A long interval after a normal cycle marks the run as starting after a pause. For a run that
    // starts at cycle 2 the limit rises from 1.2 to 1.7 times the mean interval.
    if (s0 > 1 && eks(s0 - 1) == 0 && rr(s0 - 1) > 1.2 * m_wa.R_R && (s0 > 2 || rr(s0 - 1) > 1.7 * m_wa.R_R)) {
      m_wa.SummaryCodes[7] = 2;
      std::int16_t unused = 0;
      CheckCycleConduction(m_wa, m_p, s0, 0, unused);
    }
    // Conduction kinds are considered just for episodes of about 181 per minute or slower, and
    // then only if at most half of the cycles lack a P; finding 9 lifts the P condition.
    if (episodeRR >= 83 && (m_wa.Ar[9] || noP <= n / 2.0)) kind = conductionKind(s0, last, n, kind);
    m_wa.Epiz[kind] = 1;
    if (kind == 5 || kind == 6) {
      for (int c = s0; c <= last; ++c) m_wa.Eks(m_p, c) = 6;
    } else {
      markMatching(s0, last, kind);
    }
    if (traceOn(m_wa)) {
      std::string line = "Epiz ";
      for (int i = 1; i <= 9; ++i) line += "   " + std::to_string(m_wa.Epiz[i]);
      DebugLog(m_wa, line);
    }
  }

  // The mean T amplitude of the episode per lead, for the shape comparisons.
  void meanTAmplitudes(int s0, int last) {
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, m_p, k);
      if (lead == 0) continue;
      long sum = 0;
      int count = 0;
      for (int c = s0; c <= last; ++c) {
        MeasureTAmplitude(m_wa, m_p, lead, c);
        // MeasureTAmplitude leaves its result in CycleTAmp; a zero is left out of the mean instead
        // of pulling it down.
        if (m_wa.CycleTAmp != 0) {
          sum += m_wa.CycleTAmp;
          ++count;
        }
      }
      m_wa.RefTAmp[lead] = count > 0 ? roundToSmallInt(static_cast<double>(sum) / count) : 0;
    }
  }

  // Returns the kind it was given unless some cycle follows a sufficiently long interval.
  // Pre-excitation is tested first and needs more than half of the cycles; the block kinds need
  // half, and kind 8 wins when both reach it. With n = 4, that is three cycles for kind 9 but two
  // for 7 or 8.
  int conductionKind(int s0, int last, int n, int kind) {
    int r = 0;
    for (int c = std::max(s0, 2); c <= last; ++c) {
      const int before = rr(c - 1);
      if (before > 0.95 * m_wa.R_R || (before > 160 && before > 0.95 * rr(c))) ++r;
    }
    if (r == 0) return kind;
    int r2 = 0, right = 0, left = 0, migrating = 0;
    for (int c = s0; c <= last; ++c) {
      if (preExcited(m_wa, m_p, c)) ++r2;
      if (blockLead(m_wa, m_p, c, {7, 8})) ++right;
      if (blockLead(m_wa, m_p, c, {1, 5, 11, 12})) ++left;
      if (m_wa.MigrationMark(m_p, c) > 0) ++migrating;
    }
    if (r2 > n / 2.0) return 9;
    if (m_wa.Ar[9] || migrating < n / 3.0) {
      if (right >= n / 2.0) kind = 7;
      if (left >= n / 2.0) kind = 8;
    }
    return kind;
  }

  // Takes up to two reference cycles from the run and recodes just the cycles that resemble one of
  // them. Without a reference the old codes stay, although Epiz already holds the kind.
  void markMatching(int s0, int last, int kind) {
    int first = 0, second = 0;
    for (int c = s0; c <= last && second == 0; ++c) {
      if (!isReference(m_wa, m_p, c, kind)) continue;
      if (first == 0) first = c;
      else second = c;
    }
    if (first == 0) return;
    SetReferenceTAmplitudes(m_wa, m_p, first, second);
    for (int c = s0; c <= last; ++c)
      if (matchesReferences(m_wa, m_p, c, first, second)) m_wa.Eks(m_p, c) = static_cast<std::uint8_t>(kind);
  }

  WorkArea& m_wa;
  int m_p, m_cycles;
};

}  // namespace

bool BlockPattern(const WorkArea& wa, int lead, int c) {
  if (wa.LeadCycleClass(lead, c) != 0) return false;
  const int form = wa.P3(lead, c, 6);
  const bool wide = form == 6 || (form == 5 && wa.C3(lead, c, 5) - 8 < wa.C3(lead, c, 6)) ||
                    (wa.TC(lead, 23) + 0.04 < wa.C3(lead, c, 23) && wa.C3(lead, c, 22) > 0.1);
  // Field 7 must be more than twice field 9: 1.0 against 0.4 passes, 1.0 against 0.5 does not.
  return wide && wa.C3(lead, c, 7) / 2.0 > wa.C3(lead, c, 9);
}

void FindVentricularEpisodes(WorkArea& wa) {
  for (int p = 1; p <= columnCount(wa); ++p) VentricularEpisodes(wa, p).run();
}

void UnifyEctopicKinds(WorkArea& wa) {
  std::array<int, 10> counts{};
  for (int p = 1; p <= columnCount(wa); ++p)
    for (int c = 1; c <= cycleCount(wa, p); ++c) {
      const int e = wa.Eks(p, c);
      // Codes above 9 are counted as 4, which keeps the index inside the ten entries.
      ++counts[static_cast<std::size_t>(e > 9 ? 4 : e)];
    }
  int dominant = 0;
  // The >= lets the higher code win a tie: three cycles of 6 and three of 8 make 8 dominant.
  for (int code = 6; code <= 9; ++code)
    if (counts[static_cast<std::size_t>(code)] > 0 &&
        (dominant == 0 || counts[static_cast<std::size_t>(code)] >= counts[static_cast<std::size_t>(dominant)]))
      dominant = code;
  if (dominant == 0 || counts[static_cast<std::size_t>(dominant)] < 2) return;
  const bool dominantVentricular = dominant >= 4 && dominant <= 6;
  for (int p = 1; p <= columnCount(wa); ++p) {
    const int cycles = cycleCount(wa, p);
    int first = 0, second = 0;
    for (int c = 1; c < cycles && second == 0; ++c) {
      // The first cycle may be a reference only with an interval of more than 60 before it, and
      // the loop bound leaves the last cycle out.
      if (wa.Eks(p, c) != dominant || !(c > 1 || wa.RR(p, 0) > 60)) continue;
      if (first == 0) first = c;
      else second = c;
    }
    if (first == 0) continue;
    SetReferenceTAmplitudes(wa, p, first, second);
    for (int c = 1; c <= cycles; ++c) {
      const int e = wa.Eks(p, c);
      // With 6 dominant, codes 4 and 5 stay as they are; with 7 to 9 dominant they are compared
      // and can be replaced.
      if (e < 4 || e == dominant || (dominantVentricular && e <= 6)) continue;
      if (matchesReferences(wa, p, c, first, second)) wa.Eks(p, c) = static_cast<std::uint8_t>(dominant);
    }
  }
}

void FindSupraventricularEpisodes(WorkArea& wa) {
  for (int i = 1; i <= columnCount(wa); ++i) {
    const int cycles = cycleCount(wa, i);
    auto eks = [&](int c) { return static_cast<int>(wa.Eks(i, c)); };
    auto rr = [&](int k) { return static_cast<int>(wa.RR(i, k)); };
    // The longest run from a first to a last cycle coded 1 or 5, with no 0 between.
    int start = 0, n = 0, runStart = 0, runLast = 0;
    // One step past the last cycle supplies a 0 that closes an open run. Codes other than 0, 1 and
    // 5 neither extend nor end it: 1 4 5 0 has length 3, while 1 1 4 0 has length 2.
    for (int c = 1; c <= cycles + 1; ++c) {
      const int e = c <= cycles ? eks(c) : 0;
      if (e == 1 || e == 5) {
        if (runStart == 0) runStart = c;
        runLast = c;
      } else if (e == 0 && runStart != 0) {
        if (runLast - runStart + 1 > n) {
          n = runLast - runStart + 1;
          start = runStart;
        }
        runStart = runLast = 0;
      }
    }
    if (n < 3) continue;
    if (traceOn(wa)) DebugLog(wa, " Надж Эпизод   с " + std::to_string(start) + " " + std::to_string(n) + " циклов ");
    const int last = start + n - 1;
    long sum = 0;
    int count = 0;
    for (int k = start; k <= last - 1; ++k)
      if (eks(k) != 3 && eks(k + 1) != 3) {
        sum += rr(k);
        ++count;
      }
    if (count < 2) continue;
    const long d = roundHalfEven(static_cast<double>(sum) / count);
    if (d <= 0) continue;
    wa.TC(0, 35) = static_cast<float>(roundHalfEven(15000.0 / static_cast<double>(d)));
    int g = 0, m = 0;
    for (int h = start; h <= last; ++h) {
      if (eks(h) == 5) ++g;
      double a = 0, b = 0;
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int u = columnLead(wa, i, k);
        if (u == 0 || wa.LeadCycleClass(u, h) != 0) continue;
        const int form = wa.P3(u, h, 9);
        (form == 1 || form == 2 || form == 3 || form == 5 ? a : b) += wa.C3(u, h, 3);
      }
      // With no usable lead both sums are 0 and the cycle is not counted.
      if (a > 0.5 * b) ++m;
    }
    // Irregularity against the episode's own mean interval.
    int h2 = 0;
    for (int k = start; k <= last - 1; ++k) {
      if (eks(k) == 3 || eks(k + 1) == 3) continue;
      const double ref = static_cast<double>(d);
      // With a mean of 100, intervals below 60 or above about 167 count as irregular.
      if (ref < 0.6 * rr(k) || 0.6 * ref > rr(k)) ++h2;
    }
    if (h2 >= n / 2.0 && m >= n / 2.0) wa.Epiz[4] = 1;
    else if (g > 0) wa.Epiz[5] = 1;
    else wa.Epiz[3] = 1;
    for (int c = start; c <= last; ++c) {
      if (eks(c) == 1) {
        wa.Eks(i, c) = 2;
        continue;
      }
      if (eks(c) != 4 && eks(c) != 10) continue;
      std::int16_t s = 0, diff = 0, sim = 0;
      CompareCycleShapes(wa, i, c, 0, s, diff, sim);
      wa.VeShapeSum(i, c) = s;
      wa.VeShapeDiffLeads(i, c) = diff;
      wa.VeShapeSimLeads(i, c) = sim;
      const bool close = 1.2 * wa.Span6To13SecMean > wa.Span6To13Sec(i, c) ||
                         (rr(c) < 1.2 * static_cast<double>(d) && c > 1 && rr(c - 1) > 0.8 * static_cast<double>(d));
      // A cycle coded 4 or 10 becomes 5 when it was already found normal-like, when more than two
      // leads agree and none differs, or when one lead differs but the sum is at most 6 and the
      // timing is close.
      if (wa.VeNormalLike(i, c) == 1 || (diff == 0 && sim > 2) || (diff < 2 && sim > 2 && s <= 6 && close))
        wa.Eks(i, c) = 5;
    }
  }
}

}  // namespace talvesk::analysis
