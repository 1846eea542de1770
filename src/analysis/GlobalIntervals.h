#pragma once
// The record's global intervals: P, PR, QRS and QT of the whole record as the
// doctor means them, from the earliest onset over the leads to the latest end.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Sets the record values TC[0, 24] (P), TC[0, 25] (PR), TC[0, 28] (QRS) and
// TC[0, 29] (QT), in seconds, to the medians over the normal cycles (Eks and
// Pre 0, with a column point 6) of every column of the stage-3 column points,
// which already are the second earliest onset and second latest end over the
// column's leads: P from point 1 to point 5, PR from point 1 to point 6, QRS
// from point 6 to point 13 and QT from point 6 to the T end Xt.
//
// The typical-lead values the rhythm analysis leaves there run short of the
// global intervals, by their definition (one lead's QRS ends before the
// latest one, a weighted T end before the latest), so a wide QRS or a long QT
// would not be stated from them; every reader of the record values (the
// protocol, the conclusion, the serial comparison, the statistics, the
// exchange files) reads the global ones instead. The per-lead values TC[n, …]
// stay as they are. A P or PR the rhythm analysis left empty (no P:
// fibrillation, flutter, complete block) stays empty; a value without any
// measurable cycle keeps what the rhythm analysis found.
void SetGlobalIntervals(WorkArea& wa);

}  // namespace talvesk::analysis
