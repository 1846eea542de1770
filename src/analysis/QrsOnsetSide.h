#pragma once
// The first boundary search of a lead's complex: on the left broken line it
// places the R apex (point 9), the Q (7), the start of the R upstroke (8) and
// the QRS onset (6), and for a double-humped left side the trough (10) and the
// first apex (11). It sets the thresholds and the smallest wave height that
// the later searches of the same lead-cycle use.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Runs after CheckTremor(lead, cycle, -1). k is the node cursor handed from
// search to search: set to 1 here and left at the node where the search
// stopped, where the P-wave side continues. Writes SearchThresholds 1..3
// (17, 30, 43), MinWaveHeight, Points 6..11, PointHeights[9], CycleFlags 2, 3
// and 6, OnsetAdjusted[lead]. LeadCycleClass[lead, cycle] := 1 when the
// broken line gives no R apex, runs out of nodes where a look-ahead needs
// them, or the falling limb or the Q walk needs more than 20 nodes.
void ApproximateLeftPart1(WorkArea& wa, int& k, int lead, int cycle);

}  // namespace talvesk::analysis
