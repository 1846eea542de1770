#pragma once
// Two closing steps of stage 4: the nominal bands of a verification recording
// and the display marks of the cycles.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Verification recordings only: measured values of TC that lie near a nominal
// band of the calibration signal are pulled onto the band; values far outside
// stay as measured, so a real fault of the device still shows.
void ApplyVerificationLimits(WorkArea& wa);

// CycleMarks and CycleConductionMarks of every column and cycle from the cycle
// classes (Eks) and, for a normal cycle after a normal or ventricular one, from
// its rhythm mark (Arit).
void BuildCycleMarks(WorkArea& wa);

}  // namespace talvesk::analysis
