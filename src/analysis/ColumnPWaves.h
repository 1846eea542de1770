#pragma once
// The P waves that the right-side search of every lead-cycle found after the
// T, agreed over the column: each column cycle gets the column P position, or,
// when enough leads see a P that begins early inside the T, the cycle's T is
// ended at that P onset (Xt and the leads' points 18 to 20). The cycles whose
// P merges into the previous T are marked (ColumnPMark, PrevTMergedSteep) for
// the second pass of stage 3.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void ResolveColumnPWaves(WorkArea& wa);

}  // namespace talvesk::analysis
