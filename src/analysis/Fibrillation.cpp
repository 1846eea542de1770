#include "analysis/Fibrillation.h"

namespace talvesk::analysis {

void AnalyseFibrillation(WorkArea&) {}
void CountSteadyPLeads(WorkArea&) {}

}  // namespace talvesk::analysis
