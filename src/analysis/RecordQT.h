#pragma once
// Whole-record steps of stage 4 over the lead table TC: the record's QT, the
// removal of atrial-wave levels from the lead amplitudes, and the rate class.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// RecordQT and TC[0, 29]: the QT of the normal cycles of the leads with a clear
// T, from the QT ends that cluster within 10 samples of their lead's mean,
// weighted by the lead's T amplitude; 0 when no lead has enough such cycles.
void MeasureRecordQT(WorkArea& wa);

// Subtracts the level of fibrillation or flutter waves (or of a wave level
// measured earlier) from each lead's Q, ST, T amplitudes and derives the T form
// code (form code 5) again.
void CorrectForAtrialWaves(WorkArea& wa);

// SummaryCodes[32]: 1 normal, 2 slow, 3 fast heart rate (TC[0, 31]) for the
// patient's age; children up to 15 years have their own limits. An age of 0
// or less is taken as 1 without changing PatientAge.
void RateClass(WorkArea& wa);

}  // namespace talvesk::analysis
