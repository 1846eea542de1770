#pragma once
// Stage 4: the rhythm and conduction analysis of the whole record.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Runs after stage 3 while nothing refused the record; may refuse it.
void AnalyseRhythm(WorkArea& wa);

}  // namespace talvesk::analysis
