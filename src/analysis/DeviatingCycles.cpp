/*
 * Grades how far single complexes lie from the lead's averaged complex, then lets the leads vote
 * on the cycle. MarkDeviatingCycles walks column 1, has GradeCycleDeviation grade the leads still
 * in use and sums the grades into counters, which are weighed against two neighbouring RR values.
 * Cycle 0 of C3 must be filled beforehand, and the rising cycle order matters because Ekstr, once
 * set, affects later cycles.
 */
#include "analysis/DeviatingCycles.h"

#include <algorithm>
#include <cmath>

namespace talvesk::analysis {

namespace {

// c lies k times and e units away from a, upward or downward.
bool above(double c, double a, double k, double e) { return c > k * a && c > a + e; }
// Ratio and distance must both be exceeded, so a small amplitude does not deviate by ratio alone.
// With a at 0 or less the ratio follows from the distance, which then decides.
bool below(double c, double a, double k, double e) { return c < a / k && c < a - e; }
bool apart(double c, double a, double k, double e) { return above(c, a, k, e) || below(c, a, k, e); }

// 3, 2 or 0 by how many times and how far c lies from a.
int size(double c, double a, double far) {
  // With far 7 and a 10, c 21 gives 3 (11 away) and c 17 gives 2 (7 away, limit 5). With a 4, c 9
  // gives 0, as 5 away is not more than 5.
  if ((c > 2 * a || c < a / 2) && std::fabs(c - a) > far) return 3;
  if ((c > 1.6 * a || c < a / 1.6) && std::fabs(c - a) > far - 2) return 2;
  return 0;
}

}  // namespace

void GradeCycleDeviation(const WorkArea& wa, int lead, int cycle, CycleDeviationGrades& g) {
  auto c3 = [&](int c, int p) { return static_cast<double>(wa.C3(lead, c, p)); };
  {
    // The sums are Single values.
    const double a = static_cast<float>(wa.C3(lead, 0, 7) + wa.C3(lead, 0, 10));
    const double c = static_cast<float>(wa.C3(lead, cycle, 7) + wa.C3(lead, cycle, 10));
    if (a > 0 && (above(c, a, 1.3, 3.5) || below(c, a, 1.3, 3))) {
      g.sum = std::max(g.sum, 1);
      g.sum = std::max(g.sum, size(c, a, 7));
    }
  }
  for (const int p : {7, 10}) {
    const double a = c3(0, p), c = c3(cycle, p);
    const bool deviates = above(c, a, 1.4, 3.5) || below(c, a, 1.4, 3) || apart(c, a, 1.6, 2.5) || apart(c, a, 3, 1.5);
    if (!deviates) continue;
    g.each = std::max(g.each, 1);
    const int s = size(c, a, 7);
    if (p == 7 || g.each != 3) {
      if (s == 3) g.each = 3;
      else if (s == 2 && g.each < 2) g.each = 2;
    }
  }
  {
    const double a = c3(0, 13) - c3(0, 14), c = c3(cycle, 13) - c3(cycle, 14);
    if (apart(c, a, 1.4, 3) || apart(c, a, 1.6, 2)) {
      g.diff = std::max(g.diff, 1);
      g.diff = std::max(g.diff, size(c, a, 6));
    }
  }
  {
    const double a = c3(0, 28), c = c3(cycle, 28);
    // Only lengthening counts. With a 0.08, c 0.12 and Qs00 at 24 or less the grade is 2: c is
    // above 0.112 but not above 0.128.
    if (c > 1.25 * a && c > a + 0.024 && 250 * c > wa.Qs00 + 5) {
      g.duration = std::max(g.duration, 1);
      if (c > 1.6 * a) g.duration = std::max(g.duration, 3);
      else if (c > 1.4 * a) g.duration = std::max(g.duration, 2);
    }
  }
}

void MarkDeviatingCycles(WorkArea& wa) {
  const int cycles = cycleCount(wa, 1);
  const double rr = wa.R_R;
  for (int ci = 1; ci <= cycles; ++ci) {
    if (wa.Eks(1, ci) != 0) continue;
    const int now = wa.RR(1, ci), before = wa.RR(1, ci - 1);
    bool q = false;
    if (now != 0 && before != 0 && rr != 0) {
      const double r2 = (now + before) / rr, r1 = before / rr, r0 = now / rr;
      q = (r2 > 0.85 && r2 < 1.3) || r1 < 0.8 || (r1 < 0.85 && r0 > 1.05) || (r1 < 0.9 && r0 > 1.1);
    }
    int A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
    Table<CycleDeviationGrades, 1, kLeads> grades;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, 1, k);
      if (lead == 0) continue;
      CycleDeviationGrades& g = grades[lead];
      // Reset ahead of the skip, so a lead left out counts as grade 0 below and its isk of 4 or
      // more is not overwritten with 3.
      g = {};
      if (wa.R(lead, ci) == 0 || wa.isk(lead, ci) >= 4 || wa.LeadCycleClass(lead, ci) != 0) continue;
      GradeCycleDeviation(wa, lead, ci, g);
      A += (g.sum > 0) + (g.sum > 2);
      B += (g.each > 0) + (g.each > 2);
      C += (g.diff > 0) + (g.diff > 2);
      D += g.duration > 0;
      E += g.sum + g.each > 2 || (g.sum + g.each > 0 && g.duration + g.diff > 0);
      F += g.sum > 0 || g.each > 0 || g.duration > 0;
    }
    // q lowers the bar: among several channels, one lead with sum 3 and nothing else gives A 2, E
    // 1, F 1, enough with q but not without it.
    const bool extrasystole = (wa.ChannelCount == 1 && E > 0) ||
                              (q && (E > 0 || F >= 2) && (A > 1 || B > 1 || (D > 0 && C > 0) || A + B + C + D > 3)) ||
                              (!q && (E > 1 || F > 2) && (A > 2 || B > 2 || C + D > 2 || A + B + C + D > 4));
    if (extrasystole) {
      wa.Eks(1, ci) = 4;
      wa.Ekstr = 1;
      continue;
    }
    int large = 0;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, 1, k);
      if (lead == 0) continue;
      const CycleDeviationGrades& g = grades[lead];
      large += g.sum == 3 || g.each == 3 || g.duration == 3;
    }
    if (large == 0) continue;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, 1, k);
      if (lead == 0) continue;
      const CycleDeviationGrades& g = grades[lead];
      if (g.sum > 1 || g.each > 1 || g.duration > 1) wa.isk(lead, ci) = 3;
    }
    // Ekstr may come from an earlier cycle of this loop, so the same deviation can end as 4 or as
    // 3. The isk marks above stay either way.
    if (now != 0 && before != 0 && ci > 1 && ci < wa.Cikl[1] && rr != 0 && (now + before) / rr < 1.2)
      wa.Eks(1, ci) = wa.Ekstr == 1 ? 4 : 3;
  }
}

}  // namespace talvesk::analysis
