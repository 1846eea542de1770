// The last steps of stage 1: normal-cycle check, lead references and order,
// repair of misplaced lead marks, RR classes, complexes missed in pauses,
// heart rate and isoline exclusion.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/CoreServices.h"
#include "analysis/CycleDetection.h"
#include "analysis/CycleExtrema.h"
#include "analysis/CycleMarks.h"
#include "analysis/CycleSupport.h"
#include "analysis/MissedQrs.h"
#include "analysis/Numeric.h"
#include "analysis/QrsMeasurement.h"
#include "analysis/RRClassification.h"

namespace talvesk::analysis {

namespace {

// Swing (max - min) of a lead round sample x: 250 samples either side, within
// the record (the last 4 samples of the record are not read).
int swingAround(const WorkArea& wa, const LeadSignal& w, int x) {
  const int first = std::max(3, x - 250);
  const int end = std::min(x + 250, wa.AnalysisSampleCount - 4 - 5);
  int lo = w[x], hi = w[x];
  for (int k = first; k < end; ++k) {
    lo = std::min(lo, w[k]);
    hi = std::max(hi, w[k]);
  }
  return hi - lo;
}

// |W[a] - W[b]| / (b - a), 0 when the span is not positive or a point is missing.
double baselineSlope(const LeadSignal& w, int a, int b) {
  if (a <= 0 || b <= 0 || b - a <= 0) return 0;
  return std::abs(w[a] - w[b]) / static_cast<double>(b - a);
}

// One-channel extrasystole candidates standing on a steep baseline in a large
// swing are artefacts; with more channels the lead exclusions of non-normal
// cycles are lifted.
void reviewNonNormalCycles(WorkArea& wa, int istl) {
  const int n = wa.Cikl[istl];
  for (int i = 1; i <= n; ++i) {
    if (wa.Eks(istl, i) == 0) continue;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      if (wa.ChannelCount > 1) {
        wa.isk(L, i) = 0;
        continue;
      }
      if (wa.Eks(istl, i) <= 3) continue;
      const LeadSignal w = leadSamples(wa, L);
      const int swing = swingAround(wa, w, wa.R(L, i));
      const double s1 = i > 1 ? baselineSlope(w, wa.Qn(L, i - 1), wa.Qn(L, i)) : 0;
      const double s2 = i < n ? baselineSlope(w, wa.Qn(L, i), wa.Qn(L, i + 1)) : 0;
      if (swing > 3.0 * wa.DW0[L] && swing > 250 && (s1 > 0.8 || s2 > 0.8)) {
        wa.Eks(istl, i) = 3;
        wa.isk(L, i) = 5;
      }
    }
  }
}

// Reference amplitudes: the mean R height and S depth over the normal cycles.
void meanAmplitudes(WorkArea& wa, int istl) {
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    long hr = 0, hs = 0;
    int count = 0;
    for (int i = 1; i <= wa.Cikl[istl]; ++i) {
      if (wa.Eks(istl, i) != 0 || wa.R(L, i) <= 0) continue;
      hr += wa.CycleHR(L, i);
      hs += wa.CycleHS(L, i);
      ++count;
    }
    wa.HR0[L] = count > 0 ? static_cast<std::int32_t>(roundHalfEven(static_cast<double>(hr) / count)) : 0;
    wa.HS0[L] = count > 0 ? static_cast<std::int32_t>(roundHalfEven(static_cast<double>(hs) / count)) : 0;
  }
}

// Porad: the column's leads by decreasing R height or S depth (a later lead wins a tie).
void orderLeads(WorkArea& wa, int istl) {
  const int channels = wa.ChannelCount;
  wa.Porad.fillRow(istl, 1, kLeads, 0);
  for (int t = 1; t <= channels; ++t) {
    int best = 0;
    long bestValue = kNoSample;
    for (int k = 1; k <= channels; ++k) {
      const int L = columnLead(wa, istl, k);
      bool placed = false;
      for (int u = 1; u < t; ++u) placed = placed || wa.Porad(istl, u) == L;
      if (placed) continue;
      for (const long v : {static_cast<long>(wa.HR0[L]), static_cast<long>(wa.HS0[L])})
        if (v >= bestValue) {
          bestValue = v;
          best = L;
        }
    }
    wa.Porad(istl, t) = static_cast<std::uint8_t>(best);
  }
  if (wa.StageTraceLevels[1] > 0) {
    DebugLog(wa, "Порядок обработки строк ");
    std::string line;
    for (int t = 1; t <= channels; ++t) line += std::to_string(wa.Porad(istl, t)) + "  ";
    DebugLog(wa, line);
  }
}

// A lead whose R lies outside the complex of the two leading leads is
// measured again inside that complex.
void repairLeadMarks(WorkArea& wa, int istl) {
  if (wa.ChannelCount < 2) return;
  const int a = wa.Porad(istl, 1), b = wa.Porad(istl, 2);
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    if (L == a || L == b) continue;
    for (int i = 1; i <= wa.Cikl[istl]; ++i) {
      if (wa.Eks(istl, i) != 0 || wa.R(L, i) <= 0 || wa.Qn(a, i) <= 0 || wa.ST(a, i) <= 0) continue;
      const int r = wa.R(L, i);
      const bool before = r < wa.Qn(a, i) - 5 && r < wa.Qn(b, i) - 5;
      const bool after = r > wa.ST(a, i) && r > wa.ST(b, i);
      if (!before && !after) continue;
      ScanCycleExtrema(wa, leadSamples(wa, L), wa.Qn(a, i), std::min<int>(wa.ST(a, i), wa.AnalysisSampleCount - 5), L, i);
      LeadCycleTable* tables[9] = {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST};
      for (int p = 0; p < 9; ++p) (*tables[p])(L, i) = wa.CycleExtrema[p + 1];
    }
  }
}

// One channel: a rhythm mark standing in a large swing is noise, not rhythm.
void clearNoisyRhythmMarks(WorkArea& wa, int istl) {
  if (wa.ChannelCount != 1) return;
  const int L = columnLead(wa, istl, 1);
  const LeadSignal w = leadSamples(wa, L);
  for (int i = 1; i <= wa.Cikl[istl]; ++i) {
    if (wa.Arit(istl, i) == 0) continue;
    const int swing = swingAround(wa, w, wa.R(L, i));
    if (swing > 3.0 * wa.DW0[L] && swing > 250) {
      wa.Arit(istl, i) = 0;
      wa.isk(L, i) = 5;
    }
  }
}

void clearMissedRows(WorkArea& wa, int L) {
  for (int r = 0; r <= 8; ++r) wa.MissedQrsPoints(r, L) = 0;
}

int missedTop(const WorkArea& wa, int L) { return wa.MissedQrsPoints(kMissedTop, L); }

// Makes room for a cycle at i: cycles i.. move one place up (the last one
// falls off a full table).
void openCycle(WorkArea& wa, int istl, int i) {
  const int n = std::min<int>(wa.Cikl[istl] + 1, kMaxCycles);
  wa.Cikl[istl] = static_cast<std::uint8_t>(n);
  wa.Arit(istl, i) = 0;
  if (i >= n) return;
  auto shift = [&](auto& table, int row) { std::copy_backward(table.at(row, i), table.at(row, n - 1) + 1, table.at(row, n) + 1); };
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    for (LeadCycleTable* t : {&wa.Qn, &wa.R1, &wa.R2, &wa.S1, &wa.S2, &wa.R, &wa.S0, &wa.ST, &wa.Q0, &wa.CycleDW,
                              &wa.CycleQS, &wa.CycleHR, &wa.CycleHS, &wa.CycleVVo, &wa.diz, &wa.izl})
      shift(*t, L);
    shift(wa.isk, L);
    shift(wa.uiz, L);
  }
  shift(wa.RR, istl);
  shift(wa.Eks, istl);
  shift(wa.Arit, istl);
  shift(wa.X6, istl);
  shift(wa.X13, istl);
}

// Searches the pause before cycle i for a complex the R-vertex search missed
// and inserts it as cycle i (class 4) when leads agree on it.
void insertMissedComplex(WorkArea& wa, int istl, int i) {
  const int channels = wa.ChannelCount;
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    clearMissedRows(wa, L);
    wa.SearchStart = static_cast<std::int16_t>(wa.X13(istl, i - 1) + 55);
    wa.SearchEnd = std::min<int>(wa.SearchStart + wa.R_R, wa.X6(istl, i) - 35);
    copyLeadToWork(wa, L);
    wa.MissedQrsRef = static_cast<std::int16_t>(wa.DW0[L]);
    FindMissedQrs(wa, 0, L, i);
  }
  int best = 0, agreeing = 0;
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    if (missedTop(wa, L) < 1) continue;
    int count = 0;
    for (int m = 1; m <= channels; ++m) {
      const int K = columnLead(wa, istl, m);
      if (K != L && std::abs(missedTop(wa, K) - missedTop(wa, L)) < WorkArea::LeadAgreement) ++count;
    }
    if (count > agreeing || (count == agreeing && count > 0 &&
                             wa.MissedQrsPoints(kMissedSwing, L) > wa.MissedQrsPoints(kMissedSwing, best))) {
      best = L;
      agreeing = count;
    }
  }
  if (!(agreeing > 1 || (agreeing > 0 && channels <= 6))) return;

  openCycle(wa, istl, i);
  const int top = missedTop(wa, best);
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    if (std::abs(top - missedTop(wa, L)) >= WorkArea::LeadAgreement) {
      clearMissedRows(wa, L);
      int start = std::max(7, top - 40);
      if (i > 1) start = std::max(start, wa.X13(istl, i - 1) + 35);
      int end = std::min(top + 40, wa.AnalysisSampleCount - 4);
      if (i < kMaxCycles && wa.R(L, i + 1) > 0) end = std::min(end, wa.X6(istl, i + 1) - WorkArea::LeadAgreement);
      if (start < end) {
        wa.SearchStart = static_cast<std::int16_t>(start);
        wa.SearchEnd = end;
        copyLeadToWork(wa, L);
        wa.MissedQrsRef = static_cast<std::int16_t>(wa.DW0[L]);
        FindMissedQrs(wa, 2, L, i);
      }
      if (std::abs(top - missedTop(wa, L)) >= WorkArea::LeadAgreement) {
        // The lead has no complex here; its entry holds nothing of the neighbour's.
        for (LeadCycleTable* t : {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST, &wa.CycleDW,
                                  &wa.CycleQS, &wa.CycleHR, &wa.CycleHS, &wa.CycleVVo, &wa.diz, &wa.izl})
          (*t)(L, i) = 0;
        continue;
      }
    }
    auto row = [&](int r) { return wa.MissedQrsPoints(r, L); };
    wa.Qn(L, i) = wa.Q0(L, i) = row(kMissedOnset);
    wa.R(L, i) = row(kMissedTop);
    wa.S0(L, i) = row(kMissedBottom);
    wa.ST(L, i) = row(kMissedEnd);
    wa.CycleDW(L, i) = row(kMissedSwing);
    wa.CycleQS(L, i) = row(kMissedDuration);
    wa.CycleHR(L, i) = row(kMissedHeight);
    wa.CycleHS(L, i) = row(kMissedRise);
    wa.CycleVVo(L, i) = row(kMissedWidth);
    wa.R1(L, i) = wa.R2(L, i) = wa.S1(L, i) = wa.S2(L, i) = 0;
    wa.isk(L, i) = 0;
    wa.diz(L, i) = wa.izl(L, i) = 0;
    wa.uiz(L, i) = 0.0f;
  }
  wa.X6(istl, i) = 0;
  wa.X13(istl, i) = 0;
  wa.Eks(istl, i) = 4;
  SetColumnQrsMarks(wa, istl, i);
  FindLeadIsolineSegments(wa, 0, istl, i);
  MeasureCycleQrs(wa, istl, i);
  if (wa.X6(istl, i) > 0) {
    const int pause = wa.RR(istl, i - 1);
    wa.RR(istl, i - 1) = static_cast<std::int16_t>(wa.X6(istl, i) - wa.X6(istl, i - 1));
    wa.RR(istl, i) = static_cast<std::int16_t>(pause - wa.RR(istl, i - 1));
  }
}

void searchMissedComplexes(WorkArea& wa, int istl) {
  for (int i = 2; i <= wa.Cikl[istl]; ++i) {
    if (wa.Eks(istl, i - 1) >= 4 || wa.Arit(istl, i) != 6) continue;
    const int x6 = wa.X6(istl, i), x13 = wa.X13(istl, i - 1);
    if (x6 > 0 && x13 > 0 && x6 - x13 > 1.5 * wa.R_R) insertMissedComplex(wa, istl, i);
  }
}

// Leads whose baseline drifts too fast between cycles are left out there.
void excludeDriftingIsoline(WorkArea& wa) {
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    const int n = wa.Cikl[istl];
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      auto count = [&](double limit) {
        int c = 0;
        for (int i = 1; i <= n - 1; ++i)
          if (wa.Eks(istl, i) == 0 && wa.isk(L, i) <= 3 && wa.uiz(L, i) > kNoDrift && std::fabs(wa.uiz(L, i)) < limit) ++c;
        return c;
      };
      double limit = 0.3;
      if (count(0.16) > 3.0 * wa.WindowCount) limit = 0.16;
      else if (count(0.2) > 3.0 * wa.WindowCount) limit = 0.2;
      if (wa.RecordKind > 2) limit = 0.3;
      for (int i = 1; i <= n - 1; ++i) {
        if (wa.uiz(L, i) <= kNoDrift || std::fabs(wa.uiz(L, i)) < limit) continue;
        wa.isk(L, i) = 5;
        if (i == n - 1) wa.isk(L, n) = 5;
      }
    }
  }
}

}  // namespace

void FinishCycleDetection(WorkArea& wa) {
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    reviewNonNormalCycles(wa, istl);
    int normal = 0;
    for (int i = 1; i <= wa.Cikl[istl]; ++i)
      if (wa.Eks(istl, i) == 0) ++normal;
    if (normal < 2.0 * wa.WindowCount) return RefuseAnalysis(wa, kFewNormalCyclesReason);
    meanAmplitudes(wa, istl);
    orderLeads(wa, istl);
    repairLeadMarks(wa, istl);
    ClassifyRRIntervals(wa, istl);
    clearNoisyRhythmMarks(wa, istl);
    searchMissedComplexes(wa, istl);
  }

  long sum = 0;
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) sum += wa.RR_[istl];
  wa.R_R = roundToSmallInt(static_cast<double>(sum) / wa.ColumnCount);
  // No heart rate without a mean interval.
  if (wa.R_R <= 0) return RefuseAnalysis(wa, analysisMessage(1));
  wa.Css = roundToSmallInt(15000.0 / wa.R_R);
  if (wa.micss > 0) wa.micss = roundToSmallInt(15000.0 / wa.micss);
  if (wa.macss > 0) wa.macss = roundToSmallInt(15000.0 / wa.macss);

  long normalSum = 0;
  int normalCount = 0;
  for (int istl = 1; istl <= wa.ColumnCount; ++istl)
    for (int i = 1; i <= wa.Cikl[istl] - 1; ++i)
      if (wa.Eks(istl, i) == 0 && wa.Eks(istl, i + 1) == 0) {
        normalSum += wa.RR(istl, i);
        ++normalCount;
      }
  wa.NormalRR = normalCount > 0 ? roundToSmallInt(static_cast<double>(normalSum) / normalCount) : 0;

  excludeDriftingIsoline(wa);
}

}  // namespace talvesk::analysis
