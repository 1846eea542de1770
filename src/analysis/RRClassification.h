#pragma once
// The RR intervals of a column: their mean over normal cycles and the rhythm
// mark of every interval (Arit, on the cycle that ends it):
//   1 an arrhythmic interval shorter than the mean,
//   5 a premature beat with compensatory pause (two cycles in two mean RR),
//   6 a pause (interval longer than 1.5 mean RR),
//   7 an interpolated beat (two cycles in one mean RR),
//   8 an arrhythmic interval longer than the mean.
// 1, 5 and 7 stand on the cycle after the short interval, 6 and 8 on the cycle
// after the long one.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// RR_[istl]: the rounded mean of the intervals between two normal cycles
// (class 0; else classes up to 2), leaving out premature beats with their
// compensatory pause and intervals over 1.2 times the current mean and 200
// samples. Unchanged when no interval qualifies.
void ComputeColumnMeanRR(WorkArea& wa, int istl);

// Arit of every cycle of column istl; may also mark double-short cycles as
// artefacts (Eks 3), set Ar_w, replace R_R by the dominant interval, widen the
// longest/shortest interval range in micss/macss (samples until the heart
// rates are computed) and recompute RR_[istl]. Needs R_R > 0; with R_R of 0
// nothing is marked.
void ClassifyRRIntervals(WorkArea& wa, int istl);

}  // namespace talvesk::analysis
