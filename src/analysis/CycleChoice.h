#pragma once
// Which cardiocycles form each lead's averaged complex, and the averaging.
//
// A cycle is left out (CycleExcluded 1) when the lead or the column marked it,
// when it carries an intermittent conduction change (Pre), when its wave
// amplitudes lie far from the lead's current averaged complex (cycle 0 of C3),
// or when its QRS onset or end disagree with the column's. The kept cycles'
// EcgSamples are averaged over a 200-sample window, placed by the driver's
// AverageRefLead, AverageRefPoint, AverageShift and AveragePreSamples, into
// AveragedComplex; a lead without any averaged cycle gets an all-zero complex
// and LeadCycleClass[lead, 0] = 1.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void ChooseLeadCycles(WorkArea& wa);

// Among the cycles of the column with CycleTrial 0, the one whose parameter p
// of C3 lies farthest from the lead's averaged complex (the first of equals);
// cycle 0 and distance 0 when there is none.
struct FarthestCycleResult {
  int cycle = 0;
  double distance = 0;
};
FarthestCycleResult FarthestCycle(const WorkArea& wa, int column, int lead, int p);

}  // namespace talvesk::analysis
