#pragma once
// QRS and ST measures of one lead-cycle, the second half of the ST and T search.
//
// With all 20 points placed and the final isoline fitted, it re-reads a QRS
// whose R is lost in noise (a QS, or an R that only continues the onset),
// sorts out R' (real, terminal notch, small, or a notch of one R), and measures
// into wa.Approx.CycleParams: 4 Q depth, 5 R, 6 R', 7 the larger R, 8 S, 9 S',
// 10 the larger S, 11 T over the ST, 12 ST level, 19 ST angle, 20 ST bend,
// 22 R width minus S width, 23 apex half width, 26 Q duration, 27 S duration,
// 28 QRS duration, 30 S width at half depth (amplitude units, degrees,
// samples); and the flags 2, 3, 4, 6, 12 and 14 of CycleFlags.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Reads the T polarity from StepSign as the T search leaves it, the tremor and
// asymmetry grades of the lead, the four group words (the header's referral
// diagnoses and AnalysisGroup1/2) and VerificationMode.
void MeasureQrsAndSt(WorkArea& wa, int lead);

}  // namespace talvesk::analysis
