/*
 * Revises the class codes in wa.Eks for cycles coded 4, using votes of the leads, RR intervals and
 * deviations from averaged values. VentricularLikeNormal changes nothing and only returns a
 * verdict, while ReclassifyVentricularCycles reads its normal-likeness verdict from the
 * VeNormalLike table, which must therefore be filled beforehand. FindAberrantCycles works from the
 * codes as they stand, including the 10 that reclassification writes. Columns, cycles and channels
 * count from 1, and rrAt with s - 1 gives the interval before cycle s.
 */
#include "analysis/VentricularReview.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/CycleConduction.h"
#include "analysis/DeviatingCycles.h"
#include "analysis/EctopicEpisodes.h"
#include "analysis/Numeric.h"
#include "analysis/ShapeComparison.h"

namespace talvesk::analysis {

namespace {

// Outside 0..kMaxCycles the result is 0, so callers can ask for s + 1 at the last cycle without
// their own bounds check.
int rrAt(const WorkArea& wa, int column, int k) { return k >= 0 && k <= kMaxCycles ? wa.RR(column, k) : 0; }

struct LeadCounts {
  int preExcited = 0, right = 0, left = 0;
};

// One lead can add to preExcited and to a block count at once. The same BlockPattern test serves
// both sides: V1 and V2 vote right, I, aVL, V5 and V6 vote left.
LeadCounts countLeads(const WorkArea& wa, int column, int s) {
  LeadCounts counts;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0 || wa.LeadCycleClass(lead, s) != 0) continue;
    if (wa.P3(lead, s, 2) == 2) ++counts.preExcited;
    if ((lead == 7 || lead == 8) && BlockPattern(wa, lead, s)) ++counts.right;
    if ((lead == 1 || lead == 5 || lead == 11 || lead == 12) && BlockPattern(wa, lead, s)) ++counts.left;
  }
  return counts;
}

// A regular timing: not premature, not followed by a compensatory pause.
bool regularTiming(const WorkArea& wa, int q, int s) {
  const double mean = wa.R_R;
  const int cycles = cycleCount(wa, q);
  const int r0 = rrAt(wa, q, s - 1), r1 = rrAt(wa, q, s), r2 = rrAt(wa, q, s + 1);
  // With a mean of 200, a preceding interval of 170 is tolerated (at least 160) if the next is at
  // most 216, while 150 fails at once. A next interval below 184 must also be followed by one of
  // at most 210, except near the end of the column.
  if (s > 1 && r0 < 0.9 * mean) {
    if (!(r1 <= 1.08 * mean && r0 >= 0.8 * mean)) return false;
    if (s < cycles - 1 && r1 < 0.92 * mean && !(r2 <= 1.05 * mean)) return false;
  }
  // The last cycle skips this lower bound, and a following interval of 0 also passes both ratio
  // tests below.
  if (s < cycles && !(r1 >= 0.8 * mean)) return false;
  if (!(r1 <= 1.15 * mean) || !(r0 >= 0.85 * r1)) return false;
  const int mark = wa.MigrationMark(q, s);
  return mark <= 1 && (wa.ChannelCount <= 4 || mark == 0);
}

bool previousTDeformed(const WorkArea& wa, int p, int q) {
  if (!(wa.X6(p, q) > 0 && wa.X6(p, q) - wa.Xt(p, q - 1) < 26 && rrAt(wa, p, q - 1) < 0.9 * wa.R_R &&
        (wa.Eks(p, q - 1) == 0 || wa.Eks(p, q - 1) == 1)))
    return false;
  int n = 0;
  double w = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int c = columnLead(wa, p, k);
    if (c == 0 || wa.isk(c, q - 1) != 0) continue;
    const double t13 = wa.TC(c, 13), t14 = wa.TC(c, 14);
    // Averages of 2 and 1 against 3 and 0.25 in the previous cycle give d1 = 1 and d2 = 0.75; the
    // sum 1.75 exceeds both 1.2 and half of s (1.5), so the lead counts and adds 1.75 to w. Alone
    // that is not enough; two such leads reach 3.5 and pass the 2.3 limit.
    const double d1 = wa.C3(c, q - 1, 13) - t13, d2 = t14 - wa.C3(c, q - 1, 14), s = t13 + t14;
    const double p18 = wa.C3(c, q - 1, 18);
    const bool counts = d1 > 2 || (d1 > 0.5 && d1 + d2 > 1.2 && d1 + d2 > 0.5 * s) ||
                        (d1 > 0.7 && d2 < 0.4 && d1 > 0.8 * s) || (d1 > 0.7 && d1 + d2 > 2 * s) ||
                        (d1 > 0.7 && ((p18 > 2 * wa.TC(c, 18) && p18 > 90) || wa.PPositionTP(c, q - 1) > 0)) ||
                        d2 < -2 || (d2 < -1.1 && d1 + d2 < -0.5 * s);
    if (counts) {
      ++n;
      w += std::fabs(d1 + d2);
    }
  }
  return (n > 1 && w > 2.3) || (wa.ChannelCount <= 4 && n > 0 && w > 1.8);
}

bool pAmplitudeFits(const WorkArea& wa, int lead, int q, double maxDuration) {
  return wa.C3(lead, q, 3) > 0.4 && wa.C3(lead, q, 25) > 0.08 &&
         (wa.C3(lead, q, 24) <= maxDuration || wa.C3(lead, q, 17) > 0);
}

// A P wave of its own in front of the cycle, agreed by the limb and early chest leads.
bool ownPWave(WorkArea& wa, int p, int q) {
  if (rrAt(wa, p, q - 1) < wa.QTNormSamples + 20) return false;
  const auto& pts = wa.ColumnPoints;
  if (pts.Point1(p, q - 1) > 0 && pts.Point1(p, q) > 0 && pts.Point1(p, q) - pts.Point1(p, q - 1) >= 1.05 * wa.R_R)
    return false;
  // A t of 0 means that neither point is known; the gap test then only asks for Point6 of at least
  // 20, and the Qn test in the loop is waived.
  const int t = pts.Point20(p, q - 1) > 0 ? pts.Point20(p, q - 1) : (pts.Point18(p, q - 1) > 0 ? pts.Point18(p, q - 1) : 0);
  if (pts.Point6(p, q) - t < 20) return false;
  int best = 0;
  double bestSum = 0, bestPq = 0;
  for (int i = 1; i <= wa.ChannelCount; ++i) {
    const int c = columnLead(wa, p, i);
    if (c == 0 || !limbOrEarlyChestLead(wa, c)) continue;
    const int qn = wa.Qn(c, q);
    if (!((wa.Eks(p, q - 1) == 3 || t <= 0 || qn <= 0 || qn >= t + 25) && pAmplitudeFits(wa, c, q, 0.12))) continue;
    // Each candidate lead is scored by its amplitude times that of every agreeing lead: 1.0 with
    // partners of 0.8 and 0.5 scores 1.3. A single-channel record has no partner, so the lead is
    // paired with itself.
    double sum = 0;
    for (int j = 1; j <= wa.ChannelCount; ++j) {
      const int o = columnLead(wa, p, j);
      if (o == 0 || !limbOrEarlyChestLead(wa, o) || (o == c && wa.ChannelCount > 1)) continue;
      if (pAmplitudeFits(wa, o, q, 0.1) && std::fabs(wa.C3(c, q, 25) - wa.C3(o, q, 25)) <= 0.04)
        sum += static_cast<double>(wa.C3(c, q, 3)) * wa.C3(o, q, 3);
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = c;
      bestPq = wa.C3(c, q, 25);
    }
  }
  if (!(best > 0 && bestSum > 0.2 * wa.DetectionPresets.MorphVoteLimit + 0.6 && bestPq < 0.28)) return false;
  if (wa.StageTraceLevels[6] > 0)
    DebugLog(wa, " Aберантный ci=" + std::to_string(q) + "  по " + std::to_string(best) + "  Pq=" + fixedDecimals(bestPq, 2) +
                     " wes=" + fixedDecimals(bestSum, 2));
  return true;
}

}  // namespace

int VentricularLikeNormal(const WorkArea& wa, int column, int s) {
  int a = 0, b = 0, d = 0, missing = 0, chest = 0, deviating = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    // An unusable lead counts as missing, which lowers the bars below, and a chest lead among them
    // still counts towards chestShows.
    if (wa.R(lead, s) == 0 || wa.isk(lead, s) == 4) {
      ++missing;
      if (lead > 6) ++chest;
      continue;
    }
    CycleDeviationGrades g;
    GradeCycleDeviation(wa, lead, s, g);
    a += (g.sum > 0) + (g.sum > 2);
    b += (g.each > 0) + (g.each > 2);
    // The shape-difference grade counts only through `deviating` below.
    d += g.duration > 0;
    if (g.sum + g.each > 2 || (g.sum + g.each > 0 && g.diff + g.duration > 0) || g.diff + g.duration > 3) {
      ++deviating;
      if (lead > 6) ++chest;
    }
  }
  const int channels = wa.ChannelCount;
  if (channels >= 6) {
    const bool chestShows = chest > 1 || (chest > 0 && channels == 6);
    // With 12 channels, two deviating leads suffice only from 6 missing leads on: 7.2 - 6 = 1.2 is
    // below 2, but 7.2 - 5 = 2.2 is not.
    const bool enough = deviating > 2 || (deviating == 2 && 2 > 0.6 * channels - missing);
    const bool wide = d > 1 || deviating > 0.4 * channels - missing;
    const bool large = a > 4 || b > 4 || a + b + d > 6 || (a + b + d > 3 && missing > 4);
    return chestShows && enough && wide && large ? 0 : 1;
  }
  if (deviating == 0) return 1;
  const int half = wa.DetectionPresets.AnchorLeads, minLeads = wa.DetectionPresets.Preset5;
  // With fewer than 6 channels any one of these signs is enough, whereas the branch above needs
  // all four conditions together.
  if (deviating >= half || a > minLeads || b > minLeads || a + b + d > half || (a + b + d > 0 && missing > 0)) return 0;
  return 1;
}

// Three passes in a fixed order: single cycles get a code, the vote unifies codes 7 to 10, and the
// last pass uses the winner and sets Ekstr from the final codes.
void ReclassifyVentricularCycles(WorkArea& wa) {
  const int minority = wa.DetectionPresets.Preset2;
  const double pq = wa.PQPrelim;
  for (int q = 1; q <= columnCount(wa); ++q) {
    const int cycles = cycleCount(wa, q);
    for (int s = 1; s <= cycles; ++s) {
      if (wa.Eks(q, s) != 4 || !regularTiming(wa, q, s)) continue;
      const int r0 = rrAt(wa, q, s - 1), r1 = rrAt(wa, q, s);
      // An escape keeps code 4. Cycle 2 needs a longer pause than later ones: with R_R at 200,
      // more than 340 instead of 240. A later escape overwrites the summary code of an earlier
      // one.
      if (s > 1 && wa.Eks(q, s - 1) != 3 && r0 > 1.2 * wa.R_R && (s > 2 || r0 > 1.7 * wa.R_R)) {
        wa.SummaryCodes[25] = r0 > 1.85 * wa.RR_[q] ? 4 : 2;
        continue;
      }
      const LeadCounts counts = countLeads(wa, q, s);
      const double dpq = wa.Dpq(q, s);
      if (counts.preExcited >= wa.DetectionPresets.Preset5 || (counts.preExcited > minority && pq - 0.07 > dpq)) {
        wa.Eks(q, s) = 9;
        continue;
      }
      // A cycle that still comes early relative to the next interval stays 4, for example 180
      // before and 200 after, since 186 > 180.
      if (0.93 * r1 > r0 || (r0 < 1.03 * wa.R_R && r1 > 1.1 * r0)) continue;
      // Right is tested first and needs more than the minority of leads; for left a single lead is
      // enough.
      if (counts.right > minority) wa.Eks(q, s) = 7;
      else if (counts.left > 0) wa.Eks(q, s) = 8;
      const int e = wa.Eks(q, s);
      if (e == 7 || e == 8) {
        // A PQ shorter than the preliminary one by more than 0.025 overrides the block form.
        if (pq - 0.025 > dpq) wa.Eks(q, s) = 10;
      } else if (wa.VeNormalLike(q, s) == 1) {
        wa.Eks(q, s) = 0;
      } else {
        wa.Eks(q, s) = pq - 0.025 > dpq ? 10 : 11;
      }
    }
  }
  std::array<int, 11> count{};
  for (int q = 1; q <= columnCount(wa); ++q)
    for (int s = 1; s <= cycleCount(wa, q); ++s)
      if (wa.Eks(q, s) >= 7 && wa.Eks(q, s) <= 10) ++count[wa.Eks(q, s)];
  int kinds = 0;
  for (int code = 7; code <= 10; ++code) kinds += count[static_cast<std::size_t>(code)] > 0;
  int winner = 0;
  // Codes 7 and 8 win only with a strict majority over each other kind; otherwise a single 9 is
  // enough. Counts of 3, 3 and 1 for 7, 8 and 9 give 9. Without a winner, 7 and 8 return to 4 and
  // 10 stays.
  if (kinds > 1) {
    if (count[7] > count[8] && count[7] > count[9] && count[7] > count[10]) winner = 7;
    else if (count[8] > count[7] && count[8] > count[9] && count[8] > count[10]) winner = 8;
    else if (count[9] > 0) winner = 9;
    for (int q = 1; q <= columnCount(wa); ++q)
      for (int s = 1; s <= cycleCount(wa, q); ++s) {
        const int e = wa.Eks(q, s);
        if (e < 7 || e > 10) continue;
        if (winner != 0) wa.Eks(q, s) = static_cast<std::uint8_t>(winner);
        else if (e != 10) wa.Eks(q, s) = 4;
      }
  } else if (kinds == 1 && count[9] > 0) {
    winner = 9;
  }
  bool ventricular = false;
  for (int q = 1; q <= columnCount(wa); ++q)
    for (int s = 1; s <= cycleCount(wa, q); ++s) {
      // Once 9 has won, cycles still coded 4 get a second chance after a long interval: with R_R
      // at 200 and pq at 0.16, above 240.
      if (winner == 9 && s > 1 && wa.Eks(q, s) == 4 && rrAt(wa, q, s - 1) > wa.R_R + 250.0 * pq &&
          countLeads(wa, q, s).preExcited > minority)
        wa.Eks(q, s) = 9;
      if (wa.Eks(q, s) == 4 || wa.Eks(q, s) == 10) ventricular = true;
    }
  wa.Ekstr = ventricular ? 2 : 0;
}

void FindAberrantCycles(WorkArea& wa, int secondPass) {
  wa.AberrantGrade = 0;
  wa.AberrantReverted = 0;
  for (int p = 1; p <= columnCount(wa); ++p) {
    const int cycles = cycleCount(wa, p);
    for (int q = 2; q <= cycles; ++q) {
      const int e = wa.Eks(p, q);
      // Code 10 is examined only when the cycle comes early, such as 160 before and 200 after
      // (limit 170).
      if (!(e == 4 || (e == 10 && rrAt(wa, p, q - 1) < 0.85 * rrAt(wa, p, q)))) continue;
      if (previousTDeformed(wa, p, q)) {
        wa.Eks(p, q) = 5;
        wa.AberrantGrade = 2;
        wa.SummaryCodes[29] = 3;
        continue;
      }
      if (ownPWave(wa, p, q)) {
        wa.Eks(p, q) = 5;
        wa.AberrantGrade = 2;
      }
    }
    if (secondPass != 0 || wa.AberrantGrade == 0) continue;
    int ref = 0;
    // The reference is the first cycle still coded 4 after the tests above, so this search must
    // follow them; without one, the cycles coded 5 stay as they are.
    for (int q = 1; q < cycles && ref == 0; ++q)
      if (wa.Eks(p, q) == 4 && rrAt(wa, p, q - 1) > 80) ref = q;
    if (ref == 0) continue;
    SetReferenceTAmplitudes(wa, p, ref);
    for (int q = 2; q <= cycles; ++q) {
      if (wa.Eks(p, q) != 5) continue;
      std::int16_t sum = 0, diff = 0, sim = 0;
      CompareCycleShapes(wa, p, q, ref, sum, diff, sim);
      // Closeness in either measure is enough to return the cycle to 4.
      if (diff < wa.DetectionPresets.ExclusionLimit || sum < wa.DetectionPresets.Preset9) {
        wa.Eks(p, q) = 4;
        wa.AberrantReverted = 1;
      }
    }
  }
}

}  // namespace talvesk::analysis
