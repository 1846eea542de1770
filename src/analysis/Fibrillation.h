#pragma once
// Atrial fibrillation and flutter, pauses and the rhythm kind of the record.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void AnalyseFibrillation(WorkArea& wa);
void CountSteadyPLeads(WorkArea& wa);

}  // namespace talvesk::analysis
