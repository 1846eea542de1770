#pragma once
// Preparation of the signals of one column of leads before the measurement.

#include <cfloat>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Cleans the leads of column `istl` (1 or 2) in place: keeps the raw leads in
// EcgSamplesRaw, smooths them (5 samples, and 4 more when a fast period-4
// alternation is strong), finds the R vertices (FindRVertices mode 0), puts
// the raw signal minus the estimated 50 Hz interference back inside every QRS
// so that the complexes keep their sharpness, marks one-sample steps near the
// complexes (CycleSpike), grades tremor per lead from the T-P segments
// (TPSegmentLength, TPSegmentExtrema, Trem, Asin), smooths again as strongly
// as the tremor asks, and removes isolated spikes from leads 1..12.
// Paced records (referral code 21 or PacedMode, no recording device flag)
// instead get the raw leads minus the paced interference estimate after the
// R-vertex search. AnalysisFailed is 0 on entry; the R-vertex search sets it
// when the column has no complexes, and then only the spike removal follows.
// A lead number outside 1..12 in the column ends the preparation at once.
void PrepareColumnSignals(WorkArea& wa, int istl);

namespace detail {

// roundHalfEven for a value of at most a few times 2^15 in size (the
// preparation's per-sample means and interference estimates): adding and
// taking away 1.5 * 2^52 rounds it to an integer, half to even, as nearbyint
// does in the default rounding mode, without a library call per sample. (The
// sum lies in [2^52, 2^53), where doubles are the integers; the constant is
// even, so a tie goes to the same even integer.)
// Doubles must be evaluated as doubles: with wider intermediates the sum
// would not be rounded to an integer.
static_assert(FLT_EVAL_METHOD == 0, "the rounding below needs double evaluation");
inline long nearestEvenSmall(double v) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return static_cast<long>((v + kShift) - kShift);
}

}  // namespace detail

}  // namespace talvesk::analysis
