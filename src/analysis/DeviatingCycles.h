#pragma once
// How far one lead's complex of a cycle lies from the lead's averaged complex
// (cycle 0 of C3), and the cycles of a short record that deviate so much that
// they are extrasystoles or artefacts.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Four grades 0 (none) .. 3 (large), each only ever raised: the R + S sum
// (parameters 7 + 10), R and S one by one, T+ − T− (13 − 14), and a longer QRS
// (parameter 28). The caller zeroes them for fresh grades.
struct CycleDeviationGrades {
  int sum = 0, each = 0, diff = 0, duration = 0;
};
void GradeCycleDeviation(const WorkArea& wa, int lead, int cycle, CycleDeviationGrades& grades);

// Column 1: cycles whose complexes deviate in enough leads become
// extrasystoles (Eks 4, Ekstr 1) or artefacts (Eks 3); strongly deviating
// lead-cycles are excluded (isk 3).
void MarkDeviatingCycles(WorkArea& wa);

}  // namespace talvesk::analysis
