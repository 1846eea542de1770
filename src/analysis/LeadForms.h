#pragma once
// Form codes of each lead's averaged complex (LeadComplexFlags, the lead form
// codes the conclusion reads).

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// P form of lead n from its two P amplitude components: 1 small, 2 the first
// component large, 3 the second, 4 both (or both moderate and balanced, in TC
// or in the P-energy amplitudes). Also TC[n, 3] := max(TC[n, 1], TC[n, 2]), and
// the code of parameter 17 (form code 10).
void SetLeadPForm(WorkArea& wa, int n);

// The age and diagnosis adjustment of a T form 2 (positive T) of lead n with
// positive amplitude p and negative amplitude q: a low T beside a tall R is
// reported as flattened (7), except in children's chest leads.
int AdjustPositiveTForm(const WorkArea& wa, int n, int code, double p, double q);

// T form code of lead n from TC at the lead-form step (2 positive, 3 negative,
// 4 biphasic, 7 low, 10 negative larger than positive), after the
// age and diagnosis adjustment. Clears a tiny T component of a clear one-sided
// averaged T in TC first.
int LeadTForm(WorkArea& wa, int n);

}  // namespace talvesk::analysis

namespace talvesk::analysis {

// Settles each lead's TC from the re-measured and the stage-3 averaged
// parameters and derives its form codes by votes over the lead's usable
// cycles: pre-excitation (2), R and S classes (3, 4), T form (5), block forms
// (6), QRS polarity class (8), P form (9), ST classes (11 to 15). Refuses the
// record (message 3 and the lead name) when a lead other than I, III and aVL
// has no averaged complex at all, except in verification recordings and
// records of lead layout 4.
void ClassifyLeadForms(WorkArea& wa);

}  // namespace talvesk::analysis
