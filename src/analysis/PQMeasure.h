#pragma once
// PQ of each cycle and of the record, and the P-P intervals.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void MeasurePQ(WorkArea& wa);
void MeasurePP(WorkArea& wa);

}  // namespace talvesk::analysis
