#pragma once
// Runs of ectopic cycles: ventricular (and transient conduction) episodes of
// three or more cycles coded 4 or above, the spreading of the dominant episode
// code to ectopic cycles of the same shape, and the longest supraventricular
// run of each column. Episode kinds go to Epiz, the episode rate to TC[0, 35].

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The block pattern of lead L in cycle c: a usable complex whose R is wide
// (a notched or a late R, or a QRS clearly wider than the averaged one) and
// whose S is small beside it.
bool BlockPattern(const WorkArea& wa, int lead, int c);

void FindVentricularEpisodes(WorkArea& wa);
void UnifyEctopicKinds(WorkArea& wa);
void FindSupraventricularEpisodes(WorkArea& wa);

}  // namespace talvesk::analysis
