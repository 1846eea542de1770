#include "analysis/CycleDetection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "analysis/CoreServices.h"
#include "analysis/CycleMarks.h"
#include "analysis/CycleMorphology.h"
#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"
#include "analysis/QrsMeasurement.h"
#include "analysis/RRClassification.h"
#include "analysis/RVertices.h"

namespace talvesk::analysis {

const char* const kFewNormalCyclesReason = "Мало нормальных кардиоциклов ";

namespace {

bool tracing(const WorkArea& wa) { return wa.StageTraceLevels[1] > 0; }

// The refusal of a column with too few complexes (message 1).
void refuseFewComplexes(WorkArea& wa) { RefuseAnalysis(wa, analysisMessage(1)); }

void resetStageTables(WorkArea& wa) {
  // Both columns' rows, and every lead's, are whole tables, but for the
  // marks isk, whose entry 0 of each lead stays.
  wa.RR.clear();
  wa.X6.clear();
  wa.X13.clear();
  wa.Eks.clear();
  wa.Arit.clear();
  wa.Porad.clear();
  for (int istl = 1; istl <= 2; ++istl) {
    wa.RR_[istl] = 0;
    wa.Cikl[istl] = 0;
  }
  for (LeadCycleTable* t : {&wa.izl, &wa.diz, &wa.R, &wa.S0, &wa.ST, &wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R2, &wa.S2})
    t->clear();
  wa.IsolineJump.clear();
  wa.uiz.fill(kNoDrift);
  for (int n = 1; n <= kLeads; ++n) wa.isk.clearRow(n, 1, kMaxCycles);
  wa.Css = 0;
  wa.micss = 0;
  wa.macss = 1000;
  wa.Ar_w = 0;
  wa.Ekstr = 0;
  wa.R_R = 0;
  wa.NormalRR = 0;
}

}  // namespace

namespace detail {

void OnsetDistanceSums::assign(const int* onsets, int n) {
  count = n;
  for (int k = 0; k < n; ++k) {
    const int v = onsets[k];
    int j = k;
    for (; j > 0 && sorted[static_cast<std::size_t>(j - 1)] > v; --j)
      sorted[static_cast<std::size_t>(j)] = sorted[static_cast<std::size_t>(j - 1)];
    sorted[static_cast<std::size_t>(j)] = v;
  }
  below[0] = 0;
  for (int c = 0; c < n; ++c) below[static_cast<std::size_t>(c + 1)] = below[static_cast<std::size_t>(c)] + sorted[static_cast<std::size_t>(c)];
}

}  // namespace detail

namespace {

// Position of each cycle of the column: with one channel the R (or S) of the
// reference lead, else the Q0 of the lead whose Q0 agrees best with the others.
int cyclePosition(const WorkArea& wa, int istl, int i) {
  const int channels = wa.ChannelCount;
  if (channels == 1) {
    const int ref = wa.VertexLeadOrder(istl, 1);
    if (wa.HR0[ref] > wa.HS0[ref]) return wa.R(ref, i) >= 1 ? wa.R(ref, i) : wa.Q0(ref, i);
    return wa.S0(ref, i) >= 1 ? wa.S0(ref, i) : wa.Q0(ref, i);
  }
  int best = 0;
  long bestSpread = 0;
  const int always = channels - wa.DetectionPresets.SparePositions;
  // The column's onsets, read once when the first lead needs them (nothing
  // here writes them); room for any channel count the byte can hold.
  std::array<int, 256> onset;
  detail::OnsetDistanceSums sums;
  bool onsetsRead = false;
  for (int t = 1; t <= channels; ++t) {
    if (t > always && best != 0) break;
    const int L = wa.VertexLeadOrder(istl, t);
    if (L < 1 || wa.Q0(L, i) <= 0) continue;
    if (!onsetsRead) {
      for (int k = 1; k <= channels; ++k) onset[static_cast<std::size_t>(k - 1)] = wa.Q0(columnLead(wa, istl, k), i);
      sums.assign(onset.data(), channels);
      onsetsRead = true;
    }
    const int own = wa.Q0(L, i);
    const long spread = sums.spread(own);
    if (best == 0 || spread < bestSpread) {
      best = L;
      bestSpread = spread;
    }
  }
  return best == 0 ? 0 : wa.Q0(best, i);
}

// RR of the column from the cycle positions, and its mean RR_. An interval
// chain broken by a cycle without position is not continued.
void measureIntervals(WorkArea& wa, int istl) {
  const int n = wa.Cikl[istl];
  int prev = WorkArea::StartMargin;
  wa.RRRunningTotal = 0;
  int count = 0, last = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = cyclePosition(wa, istl, i);
    last = p;
    if (p < 1 || prev < 1) {
      prev = 0;
      continue;
    }
    wa.RR(istl, i - 1) = static_cast<std::int16_t>(p - prev);
    if (i > 1) {
      wa.RRRunningTotal = wrap16(wa.RRRunningTotal + (p - prev));
      ++count;
    }
    prev = p;
  }
  if (count > 0) wa.RR_[istl] = roundToSmallInt(static_cast<double>(wa.RRRunningTotal) / count);
  if (last > 0) wa.RR(istl, n) = static_cast<std::int16_t>(wa.AnalysisSampleCount - WorkArea::StartMargin - last);
}

void dropFirstCycle(WorkArea& wa, int istl, int ref) {
  const int n = wa.Cikl[istl];
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    for (LeadCycleTable* t : {&wa.R, &wa.S0, &wa.ST, &wa.Q0, &wa.CycleDW, &wa.CycleQS, &wa.CycleHR, &wa.CycleHS, &wa.CycleVVo})
      std::copy(t->at(L, 2), t->at(L, n) + 1, t->at(L, 1));
    std::copy(wa.isk.at(L, 2), wa.isk.at(L, n) + 1, wa.isk.at(L, 1));
  }
  if (wa.ChannelCount == 1) std::copy(wa.CycleNoise.at(2), wa.CycleNoise.at(n) + 1, wa.CycleNoise.at(1));
  std::copy(wa.RR.at(istl, 2), wa.RR.at(istl, n) + 1, wa.RR.at(istl, 1));
  std::copy(wa.Eks.at(istl, 2), wa.Eks.at(istl, n) + 1, wa.Eks.at(istl, 1));
  wa.RR(istl, 0) = static_cast<std::int16_t>(wa.R(ref, 1) - WorkArea::StartMargin);
  if (0.93 * wa.RR_[istl] > wa.RR(istl, 0)) wa.RR(istl, 0) = 0;
  wa.Cikl[istl] = static_cast<std::uint8_t>(n - 1);
}

// Drops an incomplete or too early first cycle, as often as the next one is
// found incomplete again. False when the reference lead's swing is too small.
bool checkFirstCycle(WorkArea& wa, int istl, int ref) {
  for (;;) {
    MeasureQrsByRows(wa, istl);
    if (wa.DW0[ref] < 18) return false;
    const double rrMean = wa.RR_[istl];
    const int rr1 = wa.RR(istl, 1), rr2 = wa.RR(istl, 2);
    // The ratios are stored as Singles and compared in double: 176 / 200
    // is 0.87999999 and counts as below 0.88.
    const float q1 = static_cast<float>(rr1 / rrMean);
    const float q2 = rr2 < 1 ? 1.0f : static_cast<float>(static_cast<double>(rr1) / rr2);
    int incomplete = 0;
    if (q1 < 0.88 || q2 < 0.88) {
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int L = columnLead(wa, istl, k);
        const int r = wa.R(L, 1), qs = wa.CycleQS(L, 1);
        const double qs0 = wa.QS0[L];
        if (r < 42 || (r < 106 && qs > 1.25 * qs0 && qs > 19) || (r < 112 && qs > 1.25 * qs0 && qs > 38)) ++incomplete;
      }
    }
    const int rRef = wa.R(ref, 1);
    if ((incomplete >= 1 && wa.ChannelCount == 1) || incomplete >= 2 || rRef <= 20) wa.Eks(istl, 1) = 3;
    if (q1 < 1.06 && q2 < 1.06 && rRef <= 30) wa.Eks(istl, 1) = 3;
    if (!(wa.Eks(istl, 1) == 3 && q1 < 0.85 && rr1 < 130)) return true;
    if (wa.Cikl[istl] <= 1) return true;
    dropFirstCycle(wa, istl, ref);
  }
}

bool premature(const WorkArea& wa, int istl, int i, double mean) {
  const int before = wa.RR(istl, i - 1), after = wa.RR(istl, i);
  return before == 0 || after == 0 || (before + after) / mean < 1.2;
}

// Cycles whose swing is far above the lead's reference, or that carry a spike.
void excludeAmplitudeOutliers(WorkArea& wa, int istl) {
  const double mean = wa.RR_[istl];
  for (int i = 1; i <= wa.Cikl[istl]; ++i) {
    if (wa.Eks(istl, i) != 0) continue;
    int amplitude = 0, other = 0;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      const double dw0 = wa.DW0[L];
      if (dw0 <= 40) continue;
      const int dw = wa.CycleDW(L, i);
      if (wa.CycleSpike(L, i) > 0 || dw > 10 * dw0 || (dw > 8 * dw0 && premature(wa, istl, i, mean))) wa.isk(L, i) = 4;
      const int isk = wa.isk(L, i);
      if (isk >= 1 && isk <= 4) ++amplitude;
      if (isk > 4) ++other;
    }
    if (amplitude >= wa.DetectionPresets.ExclusionLimit || other >= wa.DetectionPresets.AnchorLeads) wa.Eks(istl, i) = 3;
  }
}

// An artefact cycle between two short intervals is merged into its
// neighbours (records of up to 5 channels).
bool mergeable(const WorkArea& wa, int istl, int i) {
  if (wa.Eks(istl, i) != 3) return false;
  const int sum = wa.RR(istl, i - 1) + wa.RR(istl, i);
  const int n = wa.Cikl[istl];
  return (i == n && sum < 0.95 * wa.R_R) || (i < n && sum < 1.2 * wa.R_R);
}

// R_R from the column means; false (and the record refused) when no interval
// could be measured.
bool updateRecordMeanRR(WorkArea& wa) {
  long sum = 0;
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) sum += wa.RR_[istl];
  wa.R_R = roundToSmallInt(static_cast<double>(sum) / wa.ColumnCount);
  if (wa.R_R > 0) return true;
  refuseFewComplexes(wa);
  return false;
}

// One classification pass over every column; false when the record was refused.
bool classifyColumns(WorkArea& wa, bool mergeArtefacts, const char* traceText) {
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    for (int i = 1; i <= wa.Cikl[istl];) {
      if (wa.Eks(istl, i) == 0) CompareCycleMorphology(wa, istl, i);
      if (mergeArtefacts && wa.ChannelCount < 6 && mergeable(wa, istl, i)) {
        DeleteCycle(wa, istl, i);
        continue;
      }
      ++i;
    }
    if (tracing(wa)) DebugLog(wa, traceText);
    ComputeColumnMeanRR(wa, istl);
    if (wa.AnalysisFailed) return false;
  }
  return updateRecordMeanRR(wa);
}

// Per-cycle marks, isoline and QRS of every column, then the outliers.
void measureCycles(WorkArea& wa) {
  MeasureIsolineDrift(wa);
  wa.DetectionPhase = 2;
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    for (int i = 1; i <= wa.Cikl[istl]; ++i) {
      SetColumnQrsMarks(wa, istl, i);
      FindLeadIsolineSegments(wa, 0, istl, i);
      MeasureCycleQrs(wa, istl, i);
    }
    MeasureQrsByRows(wa, istl);
    for (int i = 1; i <= wa.Cikl[istl]; ++i) {
      if (wa.Eks(istl, i) != 0) continue;
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int L = columnLead(wa, istl, k);
        const bool outlier = (wa.QS0[L] > 0 && wa.CycleQS(L, i) > 8.0 * wa.QS0[L]) ||
                             (wa.DW0[L] > 0 && wa.CycleDW(L, i) > 8.0 * wa.DW0[L]);
        if (outlier && premature(wa, istl, i, wa.R_R)) wa.Eks(istl, i) = 3;
      }
    }
    if (wa.ChannelCount >= 6) continue;
    bool deleted = false;
    for (int i = 2; i <= wa.Cikl[istl];) {
      if (mergeable(wa, istl, i)) {
        DeleteCycle(wa, istl, i);
        deleted = true;
        continue;
      }
      ++i;
    }
    if (deleted) {
      for (int i = 1; i <= wa.Cikl[istl]; ++i) FindLeadIsolineSegments(wa, 0, istl, i);
      MeasureQrsByRows(wa, istl);
    }
  }
}

}  // namespace

void DeleteCycle(WorkArea& wa, int istl, int i) {
  const int n = wa.Cikl[istl];
  if (i < 1 || i > n) return;
  if (i < n) {
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      for (LeadCycleTable* t : {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST, &wa.CycleDW,
                                &wa.CycleHR, &wa.CycleHS, &wa.CycleQS, &wa.CycleVVo})
        std::copy(t->at(L, i + 1), t->at(L, n) + 1, t->at(L, i));
      std::copy(wa.isk.at(L, i + 1), wa.isk.at(L, n) + 1, wa.isk.at(L, i));
    }
    std::copy(wa.RR.at(istl, i + 1), wa.RR.at(istl, n) + 1, wa.RR.at(istl, i));
    std::copy(wa.Eks.at(istl, i + 1), wa.Eks.at(istl, n) + 1, wa.Eks.at(istl, i));
    std::copy(wa.X6.at(istl, i + 1), wa.X6.at(istl, n) + 1, wa.X6.at(istl, i));
    std::copy(wa.X13.at(istl, i + 1), wa.X13.at(istl, n) + 1, wa.X13.at(istl, i));
    std::copy(wa.CycleNoise.at(i + 1), wa.CycleNoise.at(n) + 1, wa.CycleNoise.at(i));
  }
  // The interval before the removed cycle now runs to the one that followed
  // it; not measured when the reference lead lacks either cycle.
  const int ref = wa.VertexLeadOrder(istl, 1);
  const int r = wa.R(ref, i), rBefore = i >= 2 ? wa.R(ref, i - 1) : 0;
  if (r == 0 || (i >= 2 && rBefore == 0)) wa.RR(istl, i - 1) = 0;
  else wa.RR(istl, i - 1) = static_cast<std::int16_t>(r - rBefore);
  wa.Cikl[istl] = static_cast<std::uint8_t>(n - 1);
  wa.X6(istl, n) = 0;
}

void DetectCycles(WorkArea& wa) {
  resetStageTables(wa);
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    FindRVertices(wa, 1, istl);
    if (wa.AnalysisFailed) {
      // No lead with a measurable complex: say so instead of a bare refusal.
      ReportRVertexRefusal(wa);
      return;
    }
    const int ref = wa.VertexLeadOrder(istl, 1);
    if (wa.Cikl[istl] <= 2 || ref < 1) return refuseFewComplexes(wa);
    measureIntervals(wa, istl);
    // Without a measured interval no ratio to the mean RR is defined.
    if (wa.RR_[istl] <= 0) return refuseFewComplexes(wa);
    const int n = wa.Cikl[istl];
    if (0.93 * wa.RR_[istl] > wa.RR(istl, 0)) wa.RR(istl, 0) = 0;
    if (wa.RR(istl, n) < 86) wa.Eks(istl, n) = 3;
    if (0.93 * wa.RR_[istl] > wa.RR(istl, n)) wa.RR(istl, n) = 0;
    if (!checkFirstCycle(wa, istl, ref)) return refuseFewComplexes(wa);
    ComputeColumnMeanRR(wa, istl);
    excludeAmplitudeOutliers(wa, istl);
  }
  if (!updateRecordMeanRR(wa)) return;

  wa.DetectionPhase = 1;
  wa.SecondPassDone = 0;
  for (;;) {
    if (!classifyColumns(wa, true, "   1 проход без учета изол.")) return;
    if (wa.SecondPassDone || wa.Ekstr == 0) break;
    // Once more against references chosen without the candidates.
    for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
      MeasureQrsByRows(wa, istl);
      for (int i = 1; i <= wa.Cikl[istl]; ++i)
        if (wa.Eks(istl, i) == 4) wa.Eks(istl, i) = 0;
    }
    wa.SecondPassDone = 1;
  }

  measureCycles(wa);

  for (;;) {
    if (!classifyColumns(wa, false, "   2 проход c учетом изол.")) return;
    if (wa.SecondPassDone || wa.Ekstr == 0) break;
    wa.SecondPassDone = 1;
  }

  FinishCycleDetection(wa);
}

}  // namespace talvesk::analysis
