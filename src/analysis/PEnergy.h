#pragma once
// The P waves of the work cycles: energy, duration, preliminary PQ and the
// characteristic P wave of each lead.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void MeasurePEnergy(WorkArea& wa);

}  // namespace talvesk::analysis
