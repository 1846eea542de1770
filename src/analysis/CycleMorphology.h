#pragma once
// Whether a normal cycle looks different from its leads' reference cycles.
// Each voting lead grades the deviation of its swing (DW), R height (HR),
// S depth (HS), QRS duration (QS) and half-amplitude width (VVo) from the
// lead's reference values; depending on how many leads and which measures
// deviate and whether the cycle comes early, the cycle becomes a ventricular
// extrasystole candidate (Eks 4, Ekstr 1), single leads' complexes are marked
// as deviating (isk 3), or the cycle becomes an artefact (Eks 3).

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Compares cycle i of column istl (class 0) with the reference values of its leads.
void CompareCycleMorphology(WorkArea& wa, int istl, int i);

// For the four-lead layout aVL, aVF, V2, V5: makes cycle i an artefact (Eks 3)
// when its complex shows only in the limb leads in a way electrodes, not the
// heart, produce.
void CheckLimbLeadCycle(WorkArea& wa, int istl, int i);

}  // namespace talvesk::analysis
