#pragma once
// Review of the cycles stage 1 marked ventricular (Eks 4): whether such a
// cycle is close to the normal complex, whether a late or P-preceded one is a
// transient bundle-branch block or WPW complex (7, 8, 9), a parasystolic one
// (10) or normal, and which ventricular-marked cycles are aberrant
// supraventricular ones (5).

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// 1 when the complexes of cycle s do not deviate enough from the column's
// averaged complexes to call the cycle ventricular, else 0.
int VentricularLikeNormal(const WorkArea& wa, int column, int s);

// Cycles coded 4 with a regular timing: escapes (SummaryCodes[25]),
// pre-excited (9), bundle-branch block forms (7, 8), parasystolic (10), normal
// (0) or ventricular without a fitting class (11); one transient code wins
// over the record. Ekstr := 2 when a cycle coded 4 or 10 remains.
void ReclassifyVentricularCycles(WorkArea& wa);

// Ventricular-marked cycles with a deformed previous T or a P wave of their
// own become aberrant (5); the first pass returns aberrant cycles shaped like
// the first clear ventricular cycle to 4 (AberrantReverted).
void FindAberrantCycles(WorkArea& wa, int secondPass);

}  // namespace talvesk::analysis
