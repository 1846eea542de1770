#pragma once
// Work on the approximation working record (WorkArea::Approx) that belongs to
// the record itself rather than to one search.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The clearing that starts the approximation of one lead-cycle: the cycle's
// LeadCycleClass, the lead's OnsetAdjusted mark, CycleParams, CycleFlags,
// Points and the further results of the lead-cycle (Point19Height, the extra
// and on-T P waves, POnsetCurvature, TPolarityMark, and the stimulus fields
// only for a paced record). PointHeights, ApproxPass, MinWaveHeight, the
// broken line and the window keep their values.
void ClearLeadCycleResults(WorkArea& wa, int lead, int cycle);
// Its part in the working record: the results every lead-cycle clears before
// it reads them (the stimulus fields only when `paced`).
void ClearLeadCycleRecord(ApproxRecord& ar, bool paced);

}  // namespace talvesk::analysis
