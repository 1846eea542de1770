#include "analysis/PEnergy.h"

namespace talvesk::analysis {

void MeasurePEnergy(WorkArea&) {}

}  // namespace talvesk::analysis
