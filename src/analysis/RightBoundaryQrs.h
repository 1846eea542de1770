#pragma once
// The QRS end side of a lead's complex: the third boundary search of the lead
// complexes.
//
// It runs on the right broken line that the tremor check laid from the R apex
// outward (wa.Approx node tables), after the left searches have placed the QRS
// onset (point 6) and the R apex (point 9). It walks the falling limb of R to
// the S nadir, finds a second apex R' with the trough between, places the J
// point (point 13) and re-anchors the isoline at the QRS onset. Then it runs
// the pacing stimulus check, undoes an R' that lies too far before J, gives a
// narrow flat complex the column's onset, and checks that J lies near the onset
// level, failing the lead-cycle when no sample there does.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// k is the node cursor shared by the searches: set to 2 at entry and left at
// the node of the J point. LeadCycleClass[lead, cycle] is 1 afterwards when
// the side could not be measured (the walk ran out of nodes, or no sample
// between the S and the end of the QRS lies within 45 units of the onset level).
void ApproximateRightPart1(WorkArea& wa, int& k, int lead, int cycle);

}  // namespace talvesk::analysis
