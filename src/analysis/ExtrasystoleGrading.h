#pragma once
// Grades of the ectopic beats of each column: single beats (2), a
// trigeminy-like (3) or bigeminy-like (4) pattern, pairs (5) and frequent
// single beats (6); escapes after a pause, the constancy of the coupling
// interval, polymorphic shapes, parasystole and early or interpolated beats.
// The results are whole-record summary codes; the grade variables (Ekstr,
// AberrantGrade, SvGrade) keep the last column's grade.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Ventricular-marked cycles (4, 10): SummaryCodes 21 to 25.
void GradeVentricularExtrasystoles(WorkArea& wa);
// Aberrant cycles (5, in patterns together with 1): SummaryCodes 26 to 30.
void GradeAberrantCycles(WorkArea& wa);
// Supraventricular extrasystoles (1): SummaryCodes 17 to 19.
void GradeSupraventricularExtrasystoles(WorkArea& wa);

// Whether every interval between successive cycles coded 4, 7 or 10 of the
// column is close to 1, 2 or 3 times the shortest such interval (parasystole);
// false with fewer than three intervals.
bool IntervalsFitParasystole(const WorkArea& wa, int column);

}  // namespace talvesk::analysis
