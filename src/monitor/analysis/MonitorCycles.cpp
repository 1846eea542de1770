// Stage 1 of the live analysis: the reference lead and its cycle list, the
// lead means and cycle classes, the cycle baselines, the rhythm classes and
// the window cycles.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

// A ratio whose divisor is 0 (an interval or mean that is not there) is taken
// as 1, so no rule that compares it fires on a division by zero.
double ratio(double num, double den) { return den == 0 ? 1.0 : num / den; }

// The first vertex of lead L whose top lies strictly within MatchTolerance of
// `top`; 0 when there is none.
int matchingVertex(const MonitorWorkArea& a, int L, int top) {
  // The scan runs in vertex order and stops at the first hit, so of two vertices within tolerance
  // the lower-numbered one is returned, even if the other is nearer. Vertex numbers start at 1,
  // which leaves 0 free to mean none.
  for (int k = 1; k <= a.LeadVertexCount[L]; ++k)
    if (std::abs(a.VertexTop(L, k) - top) < a.MatchTolerance) return k;
  return 0;
}

// CycleList holds vertex numbers of the reference lead, not sample positions, so a position takes
// two lookups. The list loses its meaning when RefLead changes and has to be rebuilt.
int refTop(const MonitorWorkArea& a, int c) { return a.VertexTop(a.RefLead, a.CycleList[c]); }

// Shifts the list alone. It serves the filters that run before intervals and classes are filled;
// once those tables hold values, removeCycle has to be used so that they stay in step.
void removeListEntry(MonitorWorkArea& a, int c) {
  for (int k = c; k < a.CycleCount; ++k) a.CycleList[k] = a.CycleList[k + 1];
  --a.CycleCount;
}

// Takes cycle c out of the list: the later entries move one place left in
// every per-cycle table (with the R tops and troughs once they are set), and
// the cycle now at c is marked as following a removed one.
void removeCycle(MonitorWorkArea& a, int c, bool withPositions) {
  // CycleRR[c - 1], the interval that ends at the removed cycle, is not touched here, while the
  // interval after it drops out. A caller that wants the gap to span the removed cycle must add
  // the two first.
  for (int k = c; k <= a.CycleCount - 1; ++k) {
    a.CycleList[k] = a.CycleList[k + 1];
    a.CycleClass[k] = a.CycleClass[k + 1];
    a.CycleRR[k] = a.CycleRR[k + 1];
    a.CycleRRBefore[k] = a.CycleRRBefore[k + 1];
    a.CycleMark[k] = a.CycleMark[k + 1];
    if (withPositions) {
      a.CycleR[k] = a.CycleR[k + 1];
      a.CycleTrough[k] = a.CycleTrough[k + 1];
    }
    for (int L = 1; L <= 12; ++L) {
      a.CycleBaseStart(L, k) = a.CycleBaseStart(L, k + 1);
      a.CycleBaseSlope(L, k) = a.CycleBaseSlope(L, k + 1);
    }
  }
  --a.CycleCount;
  a.CycleMark[c] = -1;
}

// Used when the reference lead changes. EctopicFound, DeviationFound and the per-vertex
// measurements are left alone, so what the first lead turned up still influences the second
// attempt.
void clearPerCycleTables(MonitorWorkArea& a, int leads) {
  for (int k = 1; k <= 15; ++k) {
    a.CycleMark[k] = 0;
    a.CycleClass[k] = 0;
    for (int L = 1; L <= leads; ++L) {
      a.CycleBaseStart(L, k) = 0;
      a.CycleBaseSlope(L, k) = kNoSlope;
    }
  }
  a.CycleRR.clear();
  a.CycleRRBefore.clear();
  a.EctopicMark = 0;
  a.CycleList.clear();
}

}  // namespace

// A pass that ends with EctopicMark 4 is repeated once from cleared tables with SecondPass set,
// which changes the starting drops in FindMonitorCycles and eases one rule in
// ClassifyMonitorCycle. The second pass stands even if it ends with the mark again. On failure the
// function returns with the heart rate still 0 and no rhythm classes assigned.
void DetectMonitorCycles(MonitorWorkArea& a) {
  a.SecondPass = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    a.WindowCycleR.clear();
    a.WindowCycleTrough.clear();
    a.WindowCycleMark.clear();
    a.WindowCycleRRBefore.clear();
    a.WindowCycleRRAfter.clear();
    a.WindowCycleClass.clear();
    a.WindowCycleCount = 0;
    a.MeanRR = 0;
    for (int c = 1; c <= 3; ++c)
      for (int L = 1; L <= 12; ++L) {
        a.WindowCycleBaseStart(L, c) = 0;
        a.WindowCycleSlope(L, c) = kNoSlope;
      }
    a.NormalRR = a.HeartRate = 0;
    a.RRJumpFlag = a.EctopicFound = a.LongPauseFlag = 0;
    a.CycleR.clear();
    a.CycleTrough.clear();
    a.CycleMark.clear();
    a.CycleClass.clear();
    a.CycleRR.clear();
    a.CycleRRBefore.clear();
    a.EctopicMark = 0;
    for (int L = 1; L <= 12; ++L)
      for (int k = 1; k <= 15; ++k) {
        a.CycleBaseStart(L, k) = 0;
        a.CycleBaseSlope(L, k) = kNoSlope;
      }
    for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
      a.LeadVertexCount[L] = a.LeadTopDrop1[L] = a.LeadTopDrop2[L] = a.LeadTopDrop3[L] = 0;
      a.LeadMeanDrop[L] = a.LeadMeanRise[L] = a.LeadMeanRecovery[L] = a.LeadMeanWidth[L] = 0;
      for (int k = 1; k <= 15; ++k) {
        a.VertexTop(L, k) = a.VertexTrough(L, k) = a.VertexEnd(L, k) = a.VertexWidth(L, k) = 0;
        a.VertexDrop(L, k) = a.VertexRise(L, k) = a.VertexRecovery(L, k) = 0;
        a.VertexOffBaseline(L, k) = 0;
      }
    }
    a.CycleList.clear();
    a.ChosenCycles.clear();
    a.DeviationFound = 0;

    FindMonitorCycles(a);
    if (a.MonitorAnalysisFailed != 0) return;
    if (pass == 1 && a.EctopicMark == 4) {
      a.SecondPass = 1;
      continue;
    }
    break;
  }
  // NormalRR has to be in place before the rhythm classes are assigned, because they compare the
  // intervals with it.
  a.NormalRR = a.MeanRR;
  a.CycleCount = a.WindowCycleCount;
  AssignMonitorRhythmClasses(a);
  // A mean interval of 150 samples gives 12000 / 150 = 80. A mean of 0 yields rate 0 instead of a
  // division by zero.
  a.HeartRate = a.NormalRR > 0 ? round16(12000.0 / a.NormalRR) : 0;
  a.ReferenceLead = a.RefLead;
}

// Picks a reference lead and an alternative, then makes up to two attempts, one per lead. An
// attempt filters the reference vertices into a cycle list, measures intervals, classifies and
// removes cycles, refines the baselines and classifies again. At several points it can abandon the
// lead through giveUp; the attempt that gets through fills CycleR and CycleTrough and returns.
void FindMonitorCycles(MonitorWorkArea& a) {
  const int n = a.AnalysisLeadCount;
  auto& VC = a.LeadVertexCount;

  for (int L = 1; L <= n; ++L) {
    std::copy_n(a.AnalysisWindow.at(L, 1), 800, a.LeadSignal.data());
    VC[L] = static_cast<std::int16_t>(FindLeadVertices(a, L));
  }
  for (int L = 1; L <= n; ++L) {
    // LeadMeanDrop holds a provisional value here, one of the top drops, so that leads can be
    // ranked and weak vertices judged. ComputeLeadMeans replaces it with a real mean later.
    a.LeadMeanDrop[L] = a.LeadTopDrop3[L];
    if (a.SecondPass == 0 &&
        (VC[L] <= 4 || (a.WindowLength < a.FullWindowLength && a.LeadTopDrop3[L] < 150)))
      a.LeadMeanDrop[L] = a.LeadTopDrop2[L];
  }
  a.LeadRanking.clear();
  {
    Table<bool, 1, 12> ranked;
    for (int r = 1; r <= n; ++r) {
      int best = 0;
      // The >= lets a later lead win a tie: if leads 1 and 2 both have a drop of 200, lead 2 is
      // ranked ahead of lead 1.
      for (int L = 1; L <= n; ++L)
        if (!ranked[L] && (best == 0 || a.LeadMeanDrop[L] >= a.LeadMeanDrop[best])) best = L;
      a.LeadRanking[r] = static_cast<std::uint8_t>(best);
      ranked[best] = true;
    }
  }
  // Indexed by rank, not by lead number. It counts the vertices of the two top-ranked leads that
  // have a top less than 20 samples away in at least one other lead.
  int support[3] = {0, 0, 0};
  for (int r = 1; r <= std::min(2, n); ++r) {
    const int L = a.LeadRanking[r];
    for (int v = 1; v <= VC[L]; ++v) {
      bool confirmed = false;
      for (int M = 1; M <= n && !confirmed; ++M) {
        if (M == L) continue;
        for (int k = 1; k <= VC[M] && !confirmed; ++k)
          if (std::abs(a.VertexTop(M, k) - a.VertexTop(L, v)) < 20) confirmed = true;
      }
      if (confirmed) ++support[r];
    }
  }
  a.RefLead = a.LeadRanking[1];
  a.AltLead = n >= 2 ? a.LeadRanking[2] : a.LeadRanking[1];
  // The second lead takes over if more of its vertices are confirmed, or if the first has too many
  // that nobody else sees. With three leads, 9 vertices of which 6 are confirmed against 6 of 6 is
  // a tie on support, but 3 unconfirmed against 0 makes the leads swap.
  if (n >= 2) {
    const int unconfirmedRef = VC[a.RefLead] - support[1], unconfirmedAlt = VC[a.AltLead] - support[2];
    if (support[2] > support[1] ||
        (support[1] >= support[2] && n >= 3 && unconfirmedRef >= 2 && unconfirmedRef > unconfirmedAlt))
      std::swap(a.RefLead, a.AltLead);
  }
  // AltLead equal to RefLead is the code for having no alternative. Both giveUp and altAtLeast
  // test for it.
  if (n < 2 || a.LeadMeanDrop[a.AltLead] == 0) a.AltLead = a.RefLead;
  if (n < 1 || a.LeadMeanDrop[a.RefLead] == 0) {
    a.MonitorAnalysisFailed = 1;
    return;
  }

  // Gives the reference lead up: true when the alternative lead is tried
  // next, false when the stage has failed.
  auto giveUp = [&a, n]() {
    // Taking the alternative makes both lead numbers equal, so a later call fails the stage. This
    // limits the switch to one.
    if (a.RefLead != a.AltLead) {
      a.RefLead = a.AltLead;
      clearPerCycleTables(a, n);
      return true;
    }
    a.MonitorAnalysisFailed = 1;
    return false;
  };
  // False once the switch has been made, so the checks that would prefer the alternative are off
  // in the second attempt.
  auto altAtLeast = [&a, &VC]() { return a.RefLead != a.AltLead && VC[a.AltLead] >= VC[a.RefLead]; };
  auto shortList = [&a, &altAtLeast]() {
    // Two cycles are the minimum, since the mean interval divides by CycleCount - 1. A full-length
    // window asks for three as long as the alternative has at least as many vertices to offer.
    return a.CycleCount < 2 || (a.CycleCount < 3 && a.WindowLength == a.FullWindowLength && altAtLeast());
  };

  for (int attempt = 1; attempt <= 2; ++attempt) {
    const int R = a.RefLead;
    a.CycleCount = VC[R];
    if (shortList()) {
      if (giveUp()) continue;
      return;
    }
    for (int c = 1; c <= a.CycleCount; ++c) a.CycleList[c] = static_cast<std::uint8_t>(c);

    // Weak vertices.
    bool gaveUp = false;
    // c advances only when the entry is kept; after a removal the next entry has moved into place
    // c and must be looked at too.
    for (int c = 1; c <= a.CycleCount && !gaveUp;) {
      const int v = a.CycleList[c];
      const int d = a.VertexDrop(R, v);
      const double m = a.LeadMeanDrop[R];
      // Being weak takes a drop under 50 and under the lead's drop / 1.6, with three exemptions:
      // neighbours more than 380 samples apart, a wide vertex above half the lead's drop, or a
      // drop above 35 once an ectopic cycle was found. With a lead drop of 85 the limits are 50
      // and 53.1, so a drop of 45 is weak at width 8 but kept at width 12, because 45 exceeds
      // 42.5.
      const bool weak = d < 50 && d < m / 1.6 &&
                        !(1 < v && v < a.CycleCount && a.VertexTop(R, v + 1) - a.VertexTop(R, v - 1) > 380) &&
                        !(a.VertexWidth(R, v) > 10 && d > m / 2) && !(a.EctopicFound != 0 && d > 35);
      if (!weak) {
        ++c;
        continue;
      }
      // If the alternative lead shows a strong vertex at the same place, the complex is probably
      // real and merely small in this lead. The lead is then given up instead of the cycle being
      // deleted.
      if (altAtLeast()) {
        const int A = a.AltLead;
        for (int k = 1; k <= VC[A]; ++k)
          if (std::abs(a.VertexTop(A, k) - a.VertexTop(R, v)) < a.MatchTolerance &&
              a.VertexDrop(A, k) > a.LeadMeanDrop[A] / 1.6)
            gaveUp = true;
        if (gaveUp) break;
      }
      removeListEntry(a, c);
    }
    if (gaveUp || shortList()) {
      if (giveUp()) continue;
      return;
    }

    // Vertices no other lead confirms.
    if (n >= 3) {
      for (int c = 1; c <= a.CycleCount;) {
        const int top = refTop(a, c);
        int confirmations = 0;
        for (int L = 1; L <= n; ++L) {
          if (L == R) continue;
          for (int k = 1; k <= VC[L]; ++k)
            if (std::abs(a.VertexTop(L, k) - top) < a.MatchTolerance) ++confirmations;
        }
        // With three to five leads one confirmation keeps a cycle; from six leads on it takes two.
        if (confirmations <= 1 && (confirmations == 0 || n >= 6)) removeListEntry(a, c);
        else ++c;
      }
    }
    if (shortList()) {
      if (giveUp()) continue;
      return;
    }

    // RR intervals, lead-in and tail.
    {
      // CycleRR[c] is the interval from cycle c to c + 1. Place 0 holds the lead-in before the
      // first cycle and place CycleCount the tail after the last. The preceding shortList check
      // guarantees at least two cycles, so the divisor is not 0.
      long sum = 0;
      for (int c = 1; c <= a.CycleCount - 1; ++c) {
        a.CycleRR[c] = static_cast<std::int16_t>(refTop(a, c + 1) - refTop(a, c));
        sum += a.CycleRR[c];
      }
      a.MeanRR = round16(static_cast<double>(sum) / (a.CycleCount - 1));
      a.CycleRR[0] = static_cast<std::int16_t>(refTop(a, 1) - a.EdgeMargin);
      a.CycleRR[a.CycleCount] =
          static_cast<std::int16_t>(a.WindowLength - 2 * a.EdgeMargin - refTop(a, a.CycleCount));
      // A lead-in or tail shorter than the mean says nothing about the rhythm, as the window may
      // simply cut the interval off. It becomes 0, which later rules read as unknown: with a mean
      // of 160, a lead-in of 90 is cleared and one of 200 stays.
      if (a.CycleRR[0] < a.MeanRR) a.CycleRR[0] = 0;
      if (a.CycleRR[a.CycleCount] < a.MeanRR) a.CycleRR[a.CycleCount] = 0;
    }

    // The first cycle.
    {
      const double r1 = ratio(a.CycleRR[1], a.MeanRR);
      const double r2 = a.CycleRR[2] <= 0 ? 1.0 : static_cast<double>(a.CycleRR[1]) / a.CycleRR[2];
      const int t = refTop(a, 1), w = a.VertexWidth(R, a.CycleList[1]);
      const double W = a.LeadMeanWidth[R];
      const bool early = (r1 < 0.85 || r2 < 0.85) &&
                         (t < 44 || (t < 85 && w > 1.25 * W && w > 15) || (t < 90 && w > 1.25 * W && w > 30));
      if (early || a.VertexTop(R, 1) <= 12) {
        const int before = a.CycleCount;
        // When the first cycle is dropped, its interval to the second becomes the new lead-in. It
        // must be saved before the loop shifts the intervals left.
        a.CycleRR[0] = a.CycleRR[1];
        for (int c = 1; c <= before - 1; ++c) {
          a.CycleRR[c] = a.CycleRR[c + 1];
          a.CycleList[c] = a.CycleList[c + 1];
        }
        long sum = 0;
        int count = 0;
        for (int c = 1; c <= before - 2; ++c) {
          // A short interval that does not add up to two normal ones with its successor is left
          // out of the new mean. With an old mean of 200, 110 followed by 210 gives 320, below
          // 330, and is skipped; 110 followed by 230 gives 340 and counts.
          if (a.CycleRR[c] < 0.6 * a.MeanRR && c < before - 2 && a.CycleRR[c] + a.CycleRR[c + 1] < 1.65 * a.MeanRR)
            continue;
          sum += a.CycleRR[c];
          ++count;
        }
        if (count > 0) a.MeanRR = round16(static_cast<double>(sum) / count);
        a.CycleCount = static_cast<std::int16_t>(before - 1);
      }
    }
    // A copy taken after the first-cycle step. RemoveMarkedCycles may later join intervals in
    // CycleRR, but it merely shifts this table, so the values here stay as measured.
    for (int c = 1; c <= a.CycleCount; ++c) a.CycleRRBefore[c] = a.CycleRR[c - 1];

    ComputeLeadMeans(a);
    if (a.CycleCount < 4 && a.LeadMeanWidth[R] > 20 && altAtLeast()) {
      if (giveUp()) continue;
      return;
    }

    // First classification.
    a.MeasuredPass = 0;
    for (int c = 1; c <= a.CycleCount; ++c) {
      const int v = a.CycleList[c];
      MeasureCycleDeviation(a, c, v);
      const int ds = a.DropDeviation + a.ShapeDeviation;
      if (ds > 2 || (ds >= 1 && a.WidthDeviation + a.RRDeviation >= 1)) ClassifyMonitorCycle(a, c, v);
    }
    RemoveMarkedCycles(a);
    if (a.CycleCount < 1) {
      if (giveUp()) continue;
      return;
    }
    if (a.EctopicMark == 4) a.EctopicFound = 1;

    // The order matters: the baselines remeasure vertex widths, rises and recoveries and flag
    // vertices off the baseline, and the lead means must be taken again from those values before
    // the second classification.
    MeasureCycleBaselines(a);
    ComputeLeadMeans(a);

    // Second classification.
    if (a.LeadMeanWidth[R] != 0) {
      a.MeasuredPass = 1;
      for (int c = 1; c <= a.CycleCount; ++c) {
        const int v = a.CycleList[c];
        // A width or drop over eight times the mean is too extreme for the graded rules. It is
        // class 2 at once if a neighbouring interval is unknown or both together stay under 1.2
        // mean intervals: with a mean of 200, 90 + 130 = 220 is 1.1 and qualifies.
        if (a.VertexWidth(R, v) > 8 * a.LeadMeanWidth[R] || a.VertexDrop(R, v) > 8 * a.LeadMeanDrop[R]) {
          if (a.CycleRR[c - 1] == 0 || a.CycleRR[c] == 0 ||
              ratio(a.CycleRR[c - 1] + a.CycleRR[c], a.MeanRR) < 1.2)
            a.CycleClass[c] = 2;
        }
        if (a.CycleClass[c] == 0) {
          MeasureCycleDeviation(a, c, v);
          if (a.WidthDeviation > 1 || a.RRDeviation > 0 ||
              (a.WidthDeviation > 0 && a.DropDeviation + a.ShapeDeviation > 0))
            ClassifyMonitorCycle(a, c, v);
        }
      }
    }

    // Cycles deviate in this lead, yet none was called ectopic. An alternative with at least as
    // many vertices is then preferred over trusting this lead.
    if (a.EctopicMark != 4 && a.DeviationFound == 1 && altAtLeast()) {
      if (giveUp()) continue;
      return;
    }
    RemoveMarkedCycles(a);
    if (a.CycleCount < 1) {
      if (giveUp()) continue;
      return;
    }
    if (a.EctopicMark == 4) {
      a.EctopicFound = 1;
    } else if (altAtLeast() && a.LeadMeanRecovery[a.AltLead] > -32000 && a.LeadMeanRise[a.AltLead] > -32000 &&
               VC[a.AltLead] >= 2) {
      const int A = a.AltLead;
      bool unlike = false;
      // The reference lead found nothing ectopic, so the alternative is checked for uneven shapes.
      // A vertex 35 off the mean rise and 30 off the mean recovery totals 65, over 60, and sends
      // the analysis to that lead. The first vertex is not considered.
      for (int k = 2; k <= VC[A]; ++k)
        if (std::abs(a.VertexRise(A, k) - a.LeadMeanRise[A]) + std::abs(a.VertexRecovery(A, k) - a.LeadMeanRecovery[A]) >
            60)
          unlike = true;
      if (unlike) {
        if (giveUp()) continue;
        return;
      }
    }

    a.WindowCycleCount = static_cast<std::uint8_t>(a.CycleCount);
    // Positions are filled after the last removal of this stage, which is why RemoveMarkedCycles
    // calls removeCycle without them.
    for (int c = 1; c <= a.CycleCount; ++c) {
      a.CycleR[c] = a.VertexTop(R, a.CycleList[c]);
      a.CycleTrough[c] = a.VertexTrough(R, a.CycleList[c]);
    }
    return;
  }
  a.MonitorAnalysisFailed = 1;
}

// Computes trimmed means per lead. Up to three cycles, held in X1 to X3 as vertex numbers of the
// reference lead, are left out: those with outlying widths first, then those with premature timing
// in the free places. Cycles are matched between leads by the position of their tops.
void ComputeLeadMeans(MonitorWorkArea& a) {
  const int R = a.RefLead;
  for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
    a.LeadMeanDrop[L] = a.LeadMeanWidth[L] = a.LeadMeanRise[L] = a.LeadMeanRecovery[L] = 0;
    // W1 and W2 are the two largest widths so far, W3 the width last pushed out of second place,
    // N1 the smallest. The 800 marks the minimum as not yet set.
    int W1 = 0, W2 = 0, W3 = 0, N1 = 800, N2 = 800, X1 = 0, X2 = 0, X3 = 0;
    for (int c = 1; c <= a.CycleCount; ++c) {
      const int v = a.CycleList[c];
      const int k = matchingVertex(a, L, a.VertexTop(R, v));
      if (k == 0) continue;
      const int w = a.VertexWidth(L, k);
      if (w > W1) {
        W3 = W2;
        X2 = X1;
        W2 = W1;
        X1 = v;
        W1 = w;
      } else if (w > W2) {
        W3 = W2;
        X2 = v;
        W2 = w;
      }
      if (w < N1) {
        X3 = v;
        N2 = N1;
        N1 = w;
        if (N2 == 800) N2 = N1;
      }
    }
    // An extreme is left out only if it stands clear of the rest. Widths 12, 13, 14, 22 end with
    // W1 = 22, W2 = 14, W3 = 13: the gap of 9 excludes the 22, the gap of 1 keeps the 14, and the
    // mean becomes 13.
    if (W2 - W3 < 5 || a.CycleCount <= 3 || a.LeadVertexCount[L] <= 3) X2 = 0;
    if (W1 - W3 < 4) X1 = 0;
    if (N2 - N1 < 5 || a.CycleCount <= 3 || a.LeadVertexCount[L] <= 3) X3 = 0;

    for (int c = 1; c <= a.CycleCount; ++c) {
      if (a.CycleRR[c] == 0 || a.CycleRR[c - 1] == 0) continue;
      const double s = ratio(a.CycleRR[c - 1] + a.CycleRR[c], a.MeanRR);
      // Either both intervals together make about one mean interval, or a short one is followed by
      // a long one. With a mean of 200, 80 + 120 fits the first form and 160 then 240 the second.
      const bool premature = (0.85 < s && s < 1.13) ||
                             (ratio(a.CycleRR[c - 1], a.MeanRR) <= 0.85 && ratio(a.CycleRR[c], a.MeanRR) >= 1.13);
      if (!premature) continue;
      const int v = a.CycleList[c];
      if (matchingVertex(a, L, a.VertexTop(R, v)) == 0 || v == X1 || v == X2 || v == X3) continue;
      // Once X1 and X2 are taken, every further premature cycle takes X3 over, so no more than
      // three are left out.
      if (X1 == 0) X1 = v;
      else if (X2 == 0) X2 = v;
      else X3 = v;
    }

    long width = 0, drop = 0, rise = 0, recovery = 0;
    int count = 0;
    for (int c = 1; c <= a.CycleCount; ++c) {
      const int v = a.CycleList[c];
      if (v == X1 || v == X2 || v == X3) continue;
      const int top = a.VertexTop(R, v);
      for (int k = 1; k <= a.LeadVertexCount[L]; ++k) {
        if (std::abs(a.VertexTop(L, k) - top) >= a.MatchTolerance || a.VertexOffBaseline(L, k) != 0) continue;
        width += a.VertexWidth(L, k);
        drop += a.VertexDrop(L, k);
        rise += a.VertexRise(L, k);
        recovery += a.VertexRecovery(L, k);
        ++count;
      }
    }
    if (count > 0) {
      a.LeadMeanWidth[L] = round16(static_cast<double>(width) / count);
      a.LeadMeanDrop[L] = round16(static_cast<double>(drop) / count);
      a.LeadMeanRise[L] = round16(static_cast<double>(rise) / count);
      a.LeadMeanRecovery[L] = round16(static_cast<double>(recovery) / count);
    } else {
      // -32000 marks a rise or recovery without a mean, since 0 is a possible measured value.
      // Readers compare with > -32000 before using it. Width and drop stay 0 in this case.
      a.LeadMeanRise[L] = -32000;
      a.LeadMeanRecovery[L] = -32000;
    }
  }
}

namespace {

// Grade 0..3 of a value against its mean: 1 past (up x mean and mean + plus)
// or (mean / up and mean - minus), 2 past the factor f2, 3 past f3.
int deviationGrade(double x, double m, double up, double plus, double minus, double f2, double f3) {
  // Both the factor and the fixed distance must be exceeded, so small means do not raise false
  // grades. With factor 1.3 and distance 35, a value of 60 against 40 is 1.5 times as large but
  // gets 0; against a mean of 100, 150 gets 1, 170 gets 2 and 210 gets 3 with f2 = 1.6 and f3 = 2.
  if (!((x > up * m && x > m + plus) || (x < m / up && x < m - minus))) return 0;
  if (x > f3 * m || x < m / f3) return 3;
  if (x > f2 * m || x < m / f2) return 2;
  return 1;
}

// The same timing test ComputeLeadMeans uses to leave cycles out; an unknown interval on either
// side means not premature.
bool prematureRR(const MonitorWorkArea& a, int c) {
  if (a.CycleRR[c] == 0 || a.CycleRR[c - 1] == 0) return false;
  const double s = ratio(a.CycleRR[c - 1] + a.CycleRR[c], a.MeanRR);
  return (0.85 < s && s < 1.13) ||
         (ratio(a.CycleRR[c - 1], a.MeanRR) <= 0.85 && ratio(a.CycleRR[c], a.MeanRR) >= 1.13);
}

}  // namespace

// Leaves its four grades in shared fields that ClassifyMonitorCycle reads, so it has to run for
// the same cycle just before that call. DeviationFound is set but not cleared here: one cycle with
// a deviating drop or width marks the whole attempt.
void MeasureCycleDeviation(MonitorWorkArea& a, int c, int v) {
  const int R = a.RefLead;
  a.DropDeviation = a.ShapeDeviation = a.WidthDeviation = a.RRDeviation = 0;
  a.DropDeviation = static_cast<std::uint8_t>(deviationGrade(a.VertexDrop(R, v), a.LeadMeanDrop[R], 1.3, 35, 30, 1.6, 2));
  if (a.DropDeviation > 0) a.DeviationFound = 1;
  if (a.LeadMeanRise[R] > -32000) {
    a.ShapeDeviation = static_cast<std::uint8_t>(deviationGrade(a.VertexRise(R, v), a.LeadMeanRise[R], 1.4, 35, 30, 1.6, 2));
    if (a.LeadMeanRecovery[R] > -32000)
      a.ShapeDeviation = std::max<std::uint8_t>(
          a.ShapeDeviation,
          static_cast<std::uint8_t>(deviationGrade(a.VertexRecovery(R, v), a.LeadMeanRecovery[R], 1.4, 35, 30, 1.6, 2)));
  }
  const double w = a.VertexWidth(R, v), mw = a.LeadMeanWidth[R];
  // Only widening counts, a narrow complex gets no grade. Against a mean of 12 the width must
  // exceed 16; 17 is past 1.4 times the mean (16.8) and gets 2, 20 is past 1.6 times (19.2) and
  // gets 3.
  if (w > 1.25 * mw && w > mw + 4) {
    a.DeviationFound = 1;
    a.WidthDeviation = w > 1.6 * mw ? 3 : (w > 1.4 * mw ? 2 : 1);
  }
  if (prematureRR(a, c)) a.RRDeviation = 1;
}

// Class 2 and class 4 cycles are taken out by RemoveMarkedCycles, class 3 stays in the list until
// AssignMonitorRhythmClasses. Class 4 also sets EctopicMark, which leads DetectMonitorCycles to
// run its second pass.
void ClassifyMonitorCycle(MonitorWorkArea& a, int c, int v) {
  const int R = a.RefLead, n = a.AnalysisLeadCount;
  const auto setClass = [&a, c](int cls) {
    a.CycleClass[c] = static_cast<std::uint8_t>(cls);
    if (cls == 4) a.EctopicMark = 4;
  };
  if ((a.CycleRR[c - 1] > 0 && a.CycleRR[c - 1] < 56) || a.VertexTop(R, v) < 66) {
    setClass(2);
    return;
  }
  const bool pairShort = 1 < c && c < a.CycleCount && a.CycleRR[c - 1] > 0 && a.CycleRR[c] > 0 &&
                         ratio(a.CycleRR[c - 1] + a.CycleRR[c], a.MeanRR) < 1.2;
  // With a single lead there is nobody to vote, so the grades of the reference lead decide alone.
  if (n == 1) {
    if (a.WidthDeviation + a.RRDeviation > 0) setClass(4);
    else if (pairShort) setClass(2);
    return;
  }
  int dropVotes = 0, shapeVotes = 0, widthVotes = 0, votingLeads = 0;
  auto vote = [](double x, double m, double up, double minus) {
    if (!((x > up * m && x > m + 30) || (x < m / up && x < m - minus))) return 0;
    return (x > 2 * m || x < m / 2) ? 2 : 1;
  };
  for (int L = 1; L <= n; ++L) {
    if (L == R) continue;
    const int k = matchingVertex(a, L, a.VertexTop(R, v));
    if (k == 0) continue;
    int votes = 0;
    if (a.LeadMeanDrop[L] > 0) {
      const int d = vote(a.VertexDrop(L, k), a.LeadMeanDrop[L], 1.3, 30);
      dropVotes += d;
      votes += d;
    }
    if (a.LeadMeanRise[L] > -32000) {
      const int s = vote(a.VertexRise(L, k), a.LeadMeanRise[L], 1.4, 30);
      shapeVotes += s;
      votes += s;
    }
    if (a.LeadMeanRecovery[L] > -32000) {
      const int s = vote(a.VertexRecovery(L, k), a.LeadMeanRecovery[L], 1.4, 30);
      shapeVotes += s;
      votes += s;
    }
    const double w = a.VertexWidth(L, k), mw = a.LeadMeanWidth[L];
    if (w > 1.25 * mw && w > mw + 4) {
      widthVotes += w > 1.6 * mw ? 2 : 1;
      ++votes;
    }
    if (votes > 0) ++votingLeads;
  }
  // A quarter of the leads must show some deviation: three of twelve, or one of three.
  const bool quorum = votingLeads >= n / 4.0;
  if (a.MeasuredPass == 0) {
    if (a.WidthDeviation + widthVotes + a.RRDeviation > 0 && quorum) {
      if (dropVotes > 1 || shapeVotes > 1 || widthVotes > 1) setClass(4);
    } else if (dropVotes > 4 || shapeVotes > 4) {
      setClass(4);
    }
    return;
  }
  // The second rule set asks for a width vote together with a drop or shape vote, where the first
  // can do without width. Failing that, strong grades in the reference lead alone give class 2 or
  // 3, provided both neighbouring intervals are known.
  if (widthVotes > 0 && dropVotes + shapeVotes > 0 && quorum &&
      (dropVotes > 1 || shapeVotes > 1 || widthVotes > 1 || a.RRDeviation > 0 || a.SecondPass == 1 || n <= 2)) {
    setClass(4);
  } else if (a.WidthDeviation + a.DropDeviation + a.ShapeDeviation >= 3 && a.CycleRR[c - 1] != 0 && a.CycleRR[c] != 0) {
    setClass(pairShort ? 2 : 3);
  }
}

void RemoveMarkedCycles(MonitorWorkArea& a) {
  auto removed = [&a](int c) { return a.CycleClass[c] == 2 || a.CycleClass[c] == 4; };
  {
    // The mean is renewed before anything is removed, from intervals whose two cycles both stay
    // and that do not span an earlier removal. If none qualifies the old mean is kept.
    long sum = 0;
    int count = 0;
    for (int c = 1; c <= a.CycleCount - 1; ++c)
      if (!removed(c) && !removed(c + 1) && a.CycleMark[c + 1] >= 0 && a.CycleRR[c] != 0) {
        sum += a.CycleRR[c];
        ++count;
      }
    if (count > 0) a.MeanRR = round16(static_cast<double>(sum) / count);
  }
  for (int c = 1; c <= a.CycleCount;) {
    if (!removed(c)) {
      ++c;
      continue;
    }
    if (a.CycleRR[c - 1] > 300) a.LongPauseFlag = 1;
    if (a.CycleClass[c] == 2) {
      // t points to the neighbour that may belong to the same complex: the nearer one, or none if
      // the cycle lies about midway or both intervals exceed 0.7 of the mean. Intervals of 60
      // before and 140 after give q = 0.43 and t = -1, so the previous cycle becomes class 3 if it
      // had no class.
      int t = 0;
      if (c == 1) t = 1;
      else if (c == a.CycleCount) t = -1;
      else {
        const double q = ratio(a.CycleRR[c - 1], a.CycleRR[c]);
        t = (0.7 < q && q < 1.3) ? 0 : (a.CycleRR[c - 1] < a.CycleRR[c] ? -1 : 1);
      }
      if (a.CycleRR[c - 1] > 0.7 * a.MeanRR && a.CycleRR[c] > 0.7 * a.MeanRR) t = 0;
      if (t == 0) a.CycleClass[c] = 3;
      else if (c + t >= 1 && c + t <= 15 && a.CycleClass[c + t] == 0) a.CycleClass[c + t] = 3;
    }
    // The intervals are joined if the entry is still class 2: 60 and 140 become 200 between the
    // remaining cycles. For class 4, or class 2 turned into 3 just above, the interval stays
    // split, and the mark set by removeCycle tells later rules not to use it.
    if (a.CycleClass[c] == 2) a.CycleRR[c - 1] = analysis::clampToSmallInt(a.CycleRR[c - 1] + a.CycleRR[c]);
    removeCycle(a, c, false);
  }
}

// Looks in each lead for a level stretch ahead of every cycle, stores its position and slope, then
// measures the complex again against that baseline. Cycles without a matching vertex, or without
// room or a long enough stretch, keep their earlier vertex measurements.
void MeasureCycleBaselines(MonitorWorkArea& a) {
  const int R = a.RefLead;
  for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
    const std::int16_t* A = a.AnalysisWindow.at(L, 1);
    // Sample positions count from 1 while the pointer counts from 0. Clamping keeps computed
    // positions, such as a foot before the window start, inside the 800 samples.
    auto W = [A](int i) -> int { return A[std::clamp(i, 1, 800) - 1]; };
    // With a single cycle in the list no drift can be measured between two
    // complexes: the baseline is then looked for as a level stretch.
    double drift = 0;
    // Going backwards means both feet compared below still have their original measurements, and
    // cycle 1, which has no predecessor, inherits the drift found for a later cycle.
    for (int c = a.CycleCount; c >= 1; --c) {
      const int u = L == R ? a.CycleList[c] : matchingVertex(a, L, refTop(a, c));
      if (u == 0) continue;
      int start = 0;
      if (c >= 2) {
        const int w = L == R ? a.CycleList[c - 1] : matchingVertex(a, L, refTop(a, c - 1));
        if (w == 0 || w == u) continue;
        const int footU = a.VertexEnd(L, u) - a.VertexWidth(L, u), footW = a.VertexEnd(L, w) - a.VertexWidth(L, w);
        const int d1 = W(a.VertexTop(L, u)) - W(a.VertexTop(L, w));
        const int d2 = W(a.VertexTrough(L, u)) - W(a.VertexTrough(L, w));
        const int d3 = W(footU) - W(footW);
        auto between = [](int x, int y, int z) { return std::min(y, z) <= x && x <= std::max(y, z); };
        // The median of the height changes at top, trough and foot ignores one odd value. Changes
        // of 8, 10 and 40 give 10, which over 200 samples is a drift of 0.05 per sample.
        const int median = between(d1, d2, d3) ? d1 : (between(d2, d1, d3) ? d2 : d3);
        const int span = a.VertexTop(L, u) - a.VertexTop(L, w);
        drift = span != 0 ? static_cast<double>(median) / span : 0.0;
        // After a removed cycle the previous top is too far away to anchor the search, so it
        // starts half a mean interval before this top. Otherwise it starts 0.4 of a mean interval
        // after the previous top: with a mean of 200, 100 samples before or 80 after.
        start = a.CycleMark[c] < 0 ? refTop(a, c) - static_cast<int>(roundHalfEven(0.5 * a.MeanRR))
                                   : refTop(a, c - 1) + static_cast<int>(roundHalfEven(0.4 * a.MeanRR));
      } else {
        start = a.CycleList[1] == 1 ? 7 : a.VertexTop(R, a.CycleList[1] - 1) + 40;
      }
      const int top = a.VertexTop(L, u);
      if (top - 14 < start) continue;

      int bestSteps = 0;
      double bestSlope = 0;
      // The tolerance is widened from 1 to 4 until a run of three steps, 12 samples, is found.
      // Results are reset each time, so a shorter run from the last round is all that can remain;
      // two steps are still accepted below.
      for (int t = 1; t <= 4; ++t) {
        bestSteps = 0;
        bestSlope = 0;
        a.CycleBaseStart(L, c) = 0;
        a.CycleBaseSlope(L, c) = kNoSlope;
        int runSteps = 0, runStart = 0;
        auto closeRun = [&]() {
          if (runSteps == 0) return;
          const double slope = static_cast<double>(W(runStart) - W(runStart - 4 * runSteps)) / (4 * runSteps);
          // A run more than one step longer wins outright; among runs of about equal length the
          // slope closer to the drift wins. Since the search moves left, runStart is the right end
          // of the run.
          if (bestSteps == 0 || runSteps > bestSteps + 1 ||
              (bestSteps - 1 <= runSteps && runSteps <= bestSteps + 1 &&
               std::fabs(slope - drift) < std::fabs(bestSlope - drift))) {
            bestSteps = runSteps;
            bestSlope = slope;
            a.CycleBaseStart(L, c) = static_cast<std::int16_t>(runStart);
          }
          runSteps = 0;
        };
        for (int p = top - 10; p > start && p >= 5; p -= 4) {
          if (std::fabs(W(p) - W(p - 4) - 4 * drift) < t) {
            if (runSteps == 0) runStart = p;
            ++runSteps;
          } else {
            closeRun();
          }
        }
        closeRun();
        if (bestSteps >= 3) break;
      }
      if (bestSteps < 2) continue;
      // The flatter of the two slopes is kept, and it carries over as the drift for the next cycle
      // handled.
      if (std::fabs(bestSlope) <= std::fabs(drift)) drift = bestSlope;
      a.CycleBaseSlope(L, c) = static_cast<float>(drift);

      const int from = std::max(top - 30, 6);
      const int to = std::min(a.VertexTrough(L, u) + 22, a.WindowLength - 5);
      std::copy_n(A, 800, a.LeadSignal.data());
      ScanComplexExtrema(a, L, from, to, a.CycleBaseSlope(L, c), a.CycleBaseStart(L, c));
      if (a.ScanQn != 0 && a.ScanSt != 0) {
        const auto& S = a.LeadSignal;
        if (a.CycleBaseSlope(L, c) > kNoSlope) {
          // Extends the baseline to the start of the scan range. With slope 0.1, 20 samples after
          // the base start and a level of 5, it expects 7; a sample of 35 is 28 off, so the vertex
          // is flagged and ComputeLeadMeans leaves it out.
          const double base = (from - a.CycleBaseStart(L, c)) * static_cast<double>(a.CycleBaseSlope(L, c)) + a.ScanBaseLevel;
          if (std::fabs(S[from] - base) > 25) a.VertexOffBaseline(L, u) = 1;
        }
        a.VertexRise(L, u) = analysis::clampToSmallInt(std::max(0, S[a.ScanR0] - S[a.ScanQn]));
        a.VertexRecovery(L, u) = analysis::clampToSmallInt(std::max(0, S[a.ScanSt] - S[a.ScanS0]));
        a.VertexEnd(L, u) = a.ScanSt;
        a.VertexWidth(L, u) = static_cast<std::int16_t>(a.ScanSt - a.ScanQn);
      }
    }
  }
}

// Gives each remaining cycle a rhythm class from the interval that ends at it, drops the class 3
// cycles, and copies up to three cycles into the window tables. The classes must come first,
// because the choice of the window favours classed cycles.
void AssignMonitorRhythmClasses(MonitorWorkArea& a) {
  auto& RR = a.CycleRR;
  auto& cls = a.CycleClass;
  const int CC = a.CycleCount;
  const double normal = a.NormalRR;

  for (int k = 2; k <= CC - 1; ++k)
    if ((a.CycleMark[k - 1] == 0 && a.CycleMark[k + 1] == 0 && RR[k - 1] > RR[k] + 50) ||
        (a.CycleMark[k] == 0 && RR[k] > RR[k - 1] + 50))
      a.RRJumpFlag = 1;

  int normalMean = 0;
  // This second mean leaves out short and overlong intervals. It stays 0 if there are too few
  // cycles or an ectopic mark, and the rule that uses it checks for that.
  if (CC > 2 && a.EctopicMark == 0) {
    long sum = 0;
    int count = 0;
    for (int k = 2; k <= CC; ++k) {
      if (RR[k] <= 0) continue;
      if (RR[k] < 0.6 * normal && k < CC - 1 && RR[k] + RR[k + 1] < 1.65 * normal) continue;
      if (RR[k] <= 1.5 * normal || RR[k] <= 1.85 * RR[k - 1]) {
        sum += RR[k];
        ++count;
      }
    }
    if (count > 0) normalMean = static_cast<int>(roundHalfEven(static_cast<double>(sum) / count));
  }

  if (RR[0] > 1.11 * RR[1] && RR[0] > a.MeanRR) cls[1] = 8;

  if (CC >= 2) {
    {
      const int k = CC;
      if (RR[k] > 1.11 * RR[k - 1] && a.CycleMark[k] == 0 && RR[k] > a.MeanRR) {
        if (RR[k - 1] < normal / 1.15 && RR[k] > 1.15 * RR[k - 1] && (RR[k - 2] == 0 || RR[k - 1] < 0.89 * RR[k - 2]))
          cls[k] = 5;
        else
          cls[k] = 1;
      }
      if (a.CycleMark[k] == 0 && RR[k - 1] < a.MeanRR / 1.2) cls[k - 1] = 1;
    }
    // With a normal interval of 200: 90 then 120 total 1.05 and give class 7; 120 then 260, after
    // a 200, total 1.9 and give class 5; an interval of 340 is 1.7 and gives class 6; 240 is 1.2
    // and gives class 8, unless the cycle before is class 5 or 7, where a long interval is
    // expected.
    for (int c = 1; c <= CC - 1; ++c) {
      if (RR[c] == 0 || a.CycleMark[c + 1] < 0) continue;
      const double nRatio = ratio(RR[c], normal), m = ratio(RR[c], a.MeanRR);
      double r = 1, s = 1;
      if (RR[c + 1] > 0) {
        r = static_cast<double>(RR[c]) / RR[c + 1];
        s = ratio(RR[c] + RR[c + 1], normal);
      }
      if (nRatio < 0.89 && c < CC - 1 && a.CycleMark[c + 2] >= 0) {
        // Two very short intervals in a row, such as 60 and 70 against 200, get no class from this
        // rule.
        if (s < 0.7) {
        } else if (s < 1.15) {
          cls[c + 1] = 7;
        } else if (1.6 < s && s < 2.15 && r < 0.8 && RR[c + 1] > 1.1 * normal &&
                   (RR[c - 1] == 0 || RR[c] < 0.89 * RR[c - 1])) {
          cls[c + 1] = 5;
        } else if (r < 0.89 || m < 0.89) {
          cls[c + 1] = 1;
        }
      } else if (nRatio < 1.11 && m < 1.11) {
        if (r < 0.89 || m < 0.89) cls[c + 1] = 1;
      } else if (nRatio > 1.6 ||
                 (c > 2 && normalMean > 0 && RR[c - 1] > 0.8 * normal && RR[c - 1] < 1.2 * normal &&
                  RR[c - 2] > 0.8 * normal && RR[c - 2] < 1.2 * normal &&
                  static_cast<double>(RR[c]) / normalMean > 1.6)) {
        cls[c + 1] = 6;
      } else if (cls[c] != 5 && cls[c] != 7) {
        cls[c + 1] = 8;
      }
    }
    {
      // Catches gradual variation that passes every rule above. Three cycles with intervals 220
      // and 180 lie at 1.1 and 0.9 of the mean, but 220 / 180 = 1.22 exceeds 1.2, so the cycle
      // ending the shorter interval gets class 1.
      int minRR = 1000, maxRR = 0, minAt = 0;
      for (int c = 0; c <= CC - 1; ++c) {
        if (RR[c] == 0 || a.CycleMark[c + 1] < 0) continue;
        if (c >= 1 && RR[c] < minRR) {
          minRR = RR[c];
          minAt = c;
        }
        maxRR = std::max<int>(maxRR, RR[c]);
      }
      bool plain = true;
      for (int k = 1; k <= CC; ++k)
        if (cls[k] != 0 && cls[k] != 3) plain = false;
      if (plain && minAt > 0 && static_cast<double>(maxRR) / minRR > 1.2) cls[minAt + 1] = 1;
    }
  }

  if (a.CycleCount >= 3) {
    for (int c = 1; c <= a.CycleCount;) {
      if (cls[c] != 3) {
        ++c;
        continue;
      }
      // The positions are filled by now and must shift along. CC still holds the old count, so the
      // code below reads CycleCount again.
      removeCycle(a, c, true);
    }
  }

  int count = a.CycleCount;
  bool firstThree = count < 4;
  // The last cycle is passed over when it sits closer to the window end than the first does to the
  // start, and under 100 samples from it. A last trough at 750 leaves 50 samples; with the first
  // trough at 90 it is dropped.
  if (!firstThree && 800 - a.CycleTrough[count] < a.CycleTrough[1] && 800 - a.CycleTrough[count] < 100) {
    --count;
    firstThree = count < 4;
  }
  if (firstThree) {
    a.WindowCycleCount = static_cast<std::uint8_t>(count);
    for (int k = 1; k <= count; ++k) a.ChosenCycles[k] = static_cast<std::uint8_t>(k);
  } else {
    a.WindowCycleCount = 3;
    const int first = (count == 4 && a.WindowLength - a.CycleR[4] < a.CycleR[1]) ? 1 : 2;
    int bestStart = count - 2, bestScore = -1;
    // Scores every run of three consecutive cycles: 2 for a cycle after a longer than average
    // interval, 3 for one with a class. The loop runs backwards with >=, so the earliest of equal
    // runs is chosen.
    for (int s = count - 2; s >= first; --s) {
      int score = 0;
      for (int j = s; j <= s + 2; ++j) {
        if (a.CycleRRBefore[j] > a.MeanRR) score += 2;
        if (cls[j] > 0) score += 3;
      }
      if (score >= bestScore) {
        bestScore = score;
        bestStart = s;
      }
    }
    for (int k = 1; k <= 3; ++k) a.ChosenCycles[k] = static_cast<std::uint8_t>(bestStart + k - 1);
  }

  for (int c = 1; c <= a.WindowCycleCount; ++c) {
    const int k = a.ChosenCycles[c];
    a.WindowCycleR[c] = a.CycleR[k];
    a.WindowCycleTrough[c] = a.CycleTrough[k];
    a.WindowCycleMark[c] = a.CycleMark[k];
    a.WindowCycleClass[c] = cls[k];
    a.WindowCycleRRBefore[c] = a.CycleRRBefore[k];
    a.WindowCycleRRAfter[c] = RR[k];
    for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
      a.WindowCycleSlope(L, c) = a.CycleBaseSlope(L, k);
      a.WindowCycleBaseStart(L, c) = a.CycleBaseStart(L, k);
      // A base start of 0 means no baseline was found, so the slope is marked as absent too.
      if (a.WindowCycleBaseStart(L, c) == 0) a.WindowCycleSlope(L, c) = kNoSlope;
    }
  }
}

}  // namespace talvesk::monitor
