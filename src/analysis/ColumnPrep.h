#pragma once
// Preparation of the signals of one column of leads before the measurement.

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

}  // namespace talvesk::analysis
