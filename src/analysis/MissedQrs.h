#pragma once
// Search for a QRS complex that the R-vertex search missed inside a pause.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Rows of MissedQrsPoints (per lead).
enum MissedQrsRow : int {
  kMissedSwing = 0,   // largest drop over 5..10 samples inside the down-stroke
  kMissedTop = 1,     // taken as R; 0 = nothing found
  kMissedBottom = 2,  // taken as S
  kMissedEnd = 3,     // taken as the QRS end
  kMissedOnset = 4,   // taken as QRS onset and Q
  kMissedDuration = 5,
  kMissedHeight = 6,  // W[top] - W[onset]
  kMissedRise = 7,    // W[end] - W[bottom]
  kMissedWidth = 8,   // width at half amplitude of the R (or of the S)
};

// Walks lead n's samples in LeadWorkB from SearchStart to SearchEnd for steep
// down-strokes inside the pause before column cycle i, measures each like a
// QRS, rejects shapes that look like T waves, noise or the neighbouring
// cycles (against the reference swing MissedQrsRef and QS0[n]), and keeps the
// largest accepted candidate in the lead's rows of MissedQrsPoints (which the
// caller clears). mode 0 is the search over the whole pause, mode 2 the narrow
// second search round the best lead's R, which skips two rejection rules.
// SearchStart is left past the last candidate.
void FindMissedQrs(WorkArea& wa, int mode, int n, int i);

}  // namespace talvesk::analysis
