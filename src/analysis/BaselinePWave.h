#pragma once
// The P wave of a cycle searched against the baseline before its QRS.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Fills PSearchAux[lead, c] and PAmplitudeBL[lead, c] when a P-like peak lies
// between the previous cycle's T end and the cycle's QRS onset.
void FindBaselinePWave(WorkArea& wa, int column, int c, int lead);

}  // namespace talvesk::analysis
