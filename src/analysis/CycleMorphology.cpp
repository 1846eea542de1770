/*
 * Turns the departure of a cycle's complexes from the leads' reference values into a verdict in
 * Eks. CompareCycleMorphology derives prematurity from the neighbouring intervals, fills one
 * LeadGrades per voting lead, sums the grades into counts, and applies one rule set for up to five
 * channels and another for more. For one four-lead layout CheckLimbLeadCycle runs before those
 * rules, because its artefact verdict ends the comparison. Ekstr outlives the call: while it is 1,
 * a doubtful cycle lying between close neighbours becomes 4 instead of 3, so the order in which
 * cycles are compared matters.
 */
#include "analysis/CycleMorphology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Zero means no deviation or not graded. dw, hr and hs run from 0 to 3 and ignore direction; qs is
// signed, -1 for a narrower QRS and 1 to 3 for a wider one; vvo is only 0 or 1.
struct LeadGrades {
  int dw = 0, hr = 0, hs = 0, qs = 0, vvo = 0;
  bool amplitude() const { return dw != 0 || hr != 0 || hs != 0; }
  bool any() const { return amplitude() || qs != 0 || vvo != 0; }
  // A grade 3 in DW, HR or QS.
  bool strongest() const { return dw == 3 || hr == 3 || qs == 3; }
  bool above1() const { return dw > 1 || hr > 1 || qs > 1; }
};

// Grade 0..3 of a swing-like measure against its reference; `extra` adds the
// grade-1 alternatives of heights.
int gradeAmplitude(double x, double x0, bool heights, bool premature) {
  // Each pair of tests is pure, so the difference is tested before the ratio
  // (whose division is the dearer test) with the same answer.
  const bool g1 = heights ? (x >= x0 + 30 && x > 1.4 * x0) || (x <= x0 - 30 && x < x0 / 1.4) ||
                                (x >= x0 + 26 && x > 2 * x0) || (x <= x0 - 26 && x < x0 / 2) ||
                                (premature && ((x > x0 + 22 && x > 3 * x0) || (x < x0 - 22 && x < x0 / 3)))
                          : (x > x0 + 35 && x > 1.3 * x0) || (x < x0 - 35 && x < x0 / 1.3);
  if (!g1) return 0;
  int grade = 1;
  // Ratio and distance must both hold, so small references do not reach high grades by ratio
  // alone. With x0 = 100, x = 170 gives grade 2 (over 160, 70 away) and x = 210 gives grade 3
  // (over 200, 110 away).
  if ((x > 1.6 * x0 || x < x0 / 1.6) && std::fabs(x - x0) > 50) grade = 2;
  if (grade == 2 && (x > 2 * x0 || x < x0 / 2) && std::fabs(x - x0) > 70) grade = 3;
  return grade;
}

// A lead with no complex here still counts as having the cycle when both neighbouring cycles are
// empty too; only a gap beside a found complex counts as missing.
bool hasCycle(const WorkArea& wa, int lead, int i) {
  if (wa.R(lead, i) != 0) return true;
  const bool before = i - 1 >= 0 && wa.R(lead, i - 1) != 0;
  const bool after = i + 1 <= kMaxCycles && wa.R(lead, i + 1) != 0;
  return !before && !after;
}

// The second test widens the limit for large references: a swing of 45 is weak against 180 (below
// 60) but not against 120.
bool isWeak(const WorkArea& wa, int lead, int i) {
  const int dw = wa.CycleDW(lead, i);
  const double dw0 = wa.DW0[lead];
  return (dw < 40 && dw < dw0 / 1.4) || (dw < 50 && dw < dw0 / 3);
}

constexpr int kAVL = 5, kAVF = 6, kV2 = 8, kV5 = 11;

// The largest step of a combined trace of two leads over the span of their
// complexes; nullopt-like -1 when the span lies outside the aVF complex.
struct TraceStep {
  int step = -1;
  int length = 0;
};

TraceStep traceStep(const WorkArea& wa, int i, int leadA, int leadB, double wa1, double wb1, bool roundB) {
  const int start = std::min(wa.Q0(leadA, i), wa.Q0(leadB, i)) - 2;
  int end = std::max(wa.ST(leadA, i), wa.ST(leadB, i)) + 2;
  const int rAvf = wa.R(kAVF, i);
  if (start < rAvf - 80 || end < rAvf) return {};
  // Caps the window at 100 samples, the size of t.
  end = std::min(end, start + 99);
  std::array<int, 100> t{};
  const LeadSignal a = leadSamples(wa, leadA), b = leadSamples(wa, leadB);
  int len = 0;
  // The weights are at most 1 in size, so vb is a SmallInt's size: rounded
  // without the library call.
  for (int x = start; x <= end; ++x) {
    const double vb = wb1 * b[x];
    // The cast truncates towards zero, so a fractional weight on b needs roundB to make its term
    // whole first.
    t[static_cast<std::size_t>(len++)] = static_cast<int>(wa1 * a[x] + (roundB ? roundHalfEvenSmall(vb) : vb));
  }
  int step = 0;
  // Compares samples 1 to 4 apart, so a steep ramp counts as well as a jump: 15 per sample gives a
  // step of 60. Starting at 4 keeps k - d inside the trace.
  for (int k = 4; k < len; ++k)
    for (int d = 1; d <= 4; ++d) step = std::max(step, std::abs(t[static_cast<std::size_t>(k)] - t[static_cast<std::size_t>(k - d)]));
  return {step, len};
}

}  // namespace

void CheckLimbLeadCycle(WorkArea& wa, int istl, int i) {
  auto artefact = [&] { wa.Eks(istl, i) = 3; };
  // Swing per sample of QRS duration. A duration under 31 yields 10, which passes the steepness
  // test below whatever the reference is.
  const double q5 = wa.ST(kV5, i) - wa.Q0(kV5, i) < 31
                        ? 10.0
                        : static_cast<double>(wa.CycleDW(kV5, i)) / (wa.ST(kV5, i) - wa.Q0(kV5, i));
  const double r5 = wa.QS0[kV5] < 1 ? 10.0 : static_cast<double>(wa.DW0[kV5]) / wa.QS0[kV5];
  const bool v5Plain = hasCycle(wa, kV5, i) && !isWeak(wa, kV5, i) && (q5 >= 3.0 || q5 >= 0.5 * r5);
  const int dw6 = wa.CycleDW(kAVF, i);
  // Verdict from the step of a combined trace: below 40 an artefact, above 49
  // none; between, an artefact only for a long window over a large aVF complex.
  auto judge = [&](const TraceStep& s) {
    if (s.step < 0) return;
    if (s.step < 40) return artefact();
    if (s.step > 49 || s.length < 51 || dw6 < 201) return;
    artefact();
  };
  if (v5Plain || wa.R(kAVF, i) == 0 || wa.R(kV2, i) == 0) {
    // A sound V2 complex clears the cycle here; otherwise aVF and V5 must both be present to be
    // combined.
    if (hasCycle(wa, kV2, i) && !isWeak(wa, kV2, i)) return;
    if (wa.R(kAVF, i) == 0 || wa.R(kV5, i) == 0) return;
    const bool avlMissing = wa.R(kAVL, i) == 0 && !hasCycle(wa, kAVL, i);
    if (avlMissing || isWeak(wa, kAVL, i)) judge(traceStep(wa, i, kAVF, kV5, 1.0, -1.0, false));
    else judge(traceStep(wa, i, kAVF, kV5, 1.0, 0.75, true));
    return;
  }
  // When V5 still shows a noticeable swing, the sum of aVL and aVF must also have a small step, or
  // the cycle is left alone.
  if (wa.CycleDW(kV5, i) > 39 || wa.CycleDW(kV5, i) > wa.DW0[kV5] / 3.0) {
    const TraceStep s = traceStep(wa, i, kAVL, kAVF, 1.0, 1.0, false);
    if (s.step < 0) return;
    if (s.step > 49) return;
    if (s.step >= 40 && (s.length < 51 || dw6 < 201)) return;
  }
  // Heights of 200 and 230 are close: 30 is below 18% of both (36 and 41.4). If either height is
  // zero or negative, only the limit of 10 can apply.
  auto close = [](int d, int a, int b) { return std::abs(d) < 10 || (std::abs(d) < 0.18 * a && std::abs(d) < 0.18 * b); };
  const int dH = wa.CycleHR(kV2, i) - wa.CycleHR(kAVF, i), dS = wa.CycleHS(kV2, i) - wa.CycleHS(kAVF, i);
  if (close(dH, wa.CycleHR(kV2, i), wa.CycleHR(kAVF, i)) && close(dS, wa.CycleHS(kV2, i), wa.CycleHS(kAVF, i)))
    return artefact();
  judge(traceStep(wa, i, kV2, kAVF, 1.0, -1.0, false));
}

void CompareCycleMorphology(WorkArea& wa, int istl, int i) {
  const double rrMean = wa.R_R;
  if (rrMean <= 0) return;
  const int p = wa.RR(istl, i - 1), f = wa.RR(istl, i);
  bool premature = false;
  if (p != 0) {
    const double sum = (p + f) / rrMean, pr = p / rrMean, fr = f / rrMean;
    // Catches a beat squeezed between two others even if the interval before it is nearly normal:
    // with a mean of 200, p = 180 and f = 60 sum to 1.2 means.
    if (f > 0 && sum > 0.85 && sum < 1.3) premature = true;
    if (pr < 0.8 || (pr < 0.85 && fr > 1.05) || (pr < 0.9 && fr > 1.1)) premature = true;
  }
  const int channels = wa.ChannelCount;
  std::array<LeadGrades, kLeads + 1> grades{};
  int cDW = 0, cHR = 0, cHS = 0, cQSw = 0, cQSn = 0, cVVo = 0;
  int l = 0, s = 0, s7 = 0;
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    if (wa.R(L, i) == 0 || wa.isk(L, i) >= 4) continue;
    LeadGrades& g = grades[static_cast<std::size_t>(L)];
    if (wa.DW0[L] > 0) g.dw = gradeAmplitude(wa.CycleDW(L, i), wa.DW0[L], false, premature);
    if (wa.HR0[L] > kNoSample) g.hr = gradeAmplitude(wa.CycleHR(L, i), wa.HR0[L], true, premature);
    if (wa.HS0[L] > kNoSample) g.hs = gradeAmplitude(wa.CycleHS(L, i), wa.HS0[L], true, premature);
    // Grade 3 adds two, so these counts are weights and can exceed the number of leads.
    cDW += (g.dw >= 1) + (g.dw == 3);
    cHR += (g.hr >= 1) + (g.hr == 3);
    cHS += (g.hs >= 1) + (g.hs == 3);
    const double vvo = wa.CycleVVo(L, i), vvo0 = wa.VVo0[L];
    if (vvo0 > 0 && vvo > 0 && vvo > 1.25 * vvo0 && vvo > vvo0 + 3) {
      g.vvo = 1;
      ++cVVo;
    }
    const double qs = wa.CycleQS(L, i), qs0 = wa.QS0[L], qs00 = wa.Qs00;
    if (qs0 > 0 && qs > 0) {
      if ((qs > 1.25 * qs0 && qs > qs0 + 7 && qs > qs00 + 7) ||
          (channels == 1 && g.dw + g.hr + g.hs > 1 && qs > 1.15 * qs0 && qs > qs0 + 2 && qs > qs00 + 2)) {
        g.qs = 1;
        // Without a wider vvo the QRS grade stays at 1, so duration alone never makes a lead count
        // in m3 or above1.
        if (g.vvo) {
          if (qs > 1.4 * qs0) g.qs = 2;
          if (qs > 1.6 * qs0) g.qs = 3;
        }
      } else if (1.25 * qs < qs0 && qs < qs0 - 7) {
        g.qs = -1;
      }
      if (g.qs > 0) ++cQSw;
      if (g.qs < 0) ++cQSn;
    }
    // A narrower QRS votes only in a premature cycle. A lead barred here has already entered the
    // deviation counts and keeps its grades for m3; it only misses s and l.
    const bool mayVote =
        (premature || g.qs >= 0) && (channels > 1 || wa.CycleNoise[i] < 101 || premature || g.hr + g.hs > 1);
    if (!mayVote) continue;
    const int a = g.dw + g.hr + g.hs;
    // The smaller the summed amplitude grade, the more support it needs: 3 stands alone, 2 needs
    // one other sign, and 1 needs a wider QRS, or prematurity together with a narrower QRS or a
    // wider vvo.
    if (a > 2 || (a > 1 && (g.qs != 0 || g.vvo || premature)) ||
        (a > 0 && (g.qs > 0 || ((g.qs < 0 || g.vvo) && premature)))) {
      ++s;
      if (L >= 7) ++s7;
    }
    if ((premature && g.any()) || (g.amplitude() && (g.qs != 0 || g.vvo)) || (g.hr && g.hs) || (g.qs > 0 && g.vvo)) ++l;
  }

  const int voteLimit = wa.DetectionPresets.MorphVoteLimit;
  const int anchors = wa.DetectionPresets.AnchorLeads;
  const int allDeviations = cDW + cHR + cHS + cQSw + cQSn;
  auto extrasystole = [&] {
    wa.Eks(istl, i) = 4;
    wa.Ekstr = 1;
  };
  int m3 = 0;
  for (int k = 1; k <= channels; ++k)
    if (grades[static_cast<std::size_t>(columnLead(wa, istl, k))].strongest()) ++m3;
  auto markDeviatingLeads = [&] {
    for (int k = 1; k <= channels; ++k) {
      const int L = columnLead(wa, istl, k);
      // A lead marked 3 still passes the isk < 4 test, so it is graded again if the cycle is
      // compared once more.
      if (grades[static_cast<std::size_t>(L)].above1()) wa.isk(L, i) = 3;
    }
  };
  const bool between = p != 0 && f != 0 && i > 1 && i < wa.Cikl[istl] && (p + f) / rrMean < 1.2;

  if (channels == 4 && columnLead(wa, istl, 2) == kAVF && columnLead(wa, istl, 3) == kV2 &&
      columnLead(wa, istl, 4) == kV5 && p + f < 1.5 * rrMean && p < 0.9 * rrMean && (s > 0 || l > 1) &&
      (cDW > voteLimit || cHR + cHS > voteLimit || cQSw > 0)) {
    CheckLimbLeadCycle(wa, istl, i);
    // Leaving here keeps the extrasystole rules from overwriting the artefact verdict.
    if (wa.Eks(istl, i) == 3) return;
  }

  if (channels <= 5) {
    if ((s > 0 || l > 1) && (cDW > voteLimit || cHR + cHS > voteLimit || (cQSw > 0 && premature) ||
                             (wa.SecondPassDone && allDeviations > anchors)))
      extrasystole();
    if (channels == 1) {
      const LeadGrades& g = grades[static_cast<std::size_t>(columnLead(wa, istl, 1))];
      if (l > 0 && ((premature && cVVo > 0) || cHR + cHS + cQSw + cQSn > 1 || g.above1())) extrasystole();
    }
    if (wa.Eks(istl, i) == 4) return;
    // In phase 1 only the extrasystole verdict is given; the weaker marks below are withheld.
    if (m3 == 0 || wa.DetectionPhase == 1) return;
    if (channels > 1) markDeviatingLeads();
    if (between) {
      if (wa.Ekstr == 1) wa.Eks(istl, i) = 4;
      else if (channels > 1) wa.Eks(istl, i) = 3;
    }
    return;
  }

  // With more than five channels one lead is not enough: s must reach 2 and l 3, with at least one
  // vote from lead 7 or higher. For 12 channels, s > 0.6 * channels means 8 leads.
  if ((premature || s7 > 1 || channels == 6) && s7 > 0 && s > 1 && l > 2 &&
      (cQSw > 1 || premature || s > 0.6 * channels) &&
      (cDW > 3 || cHR + cHS > 3 || (wa.SecondPassDone && allDeviations > 5))) {
    extrasystole();
    return;
  }
  if (m3 == 0 || wa.DetectionPhase == 1) return;
  markDeviatingLeads();
  // Here a doubtful cycle also needs three leads with a grade 3, where the smaller layouts need
  // one.
  if (between && m3 > 2) wa.Eks(istl, i) = wa.Ekstr == 1 ? 4 : 3;
}

}  // namespace talvesk::analysis
