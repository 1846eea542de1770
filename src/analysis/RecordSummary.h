#pragma once
// The whole-record summary: levels, QRS, axis, transition zone, voltage,
// systolic index, rates and the header codes.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void SummarizeRecord(WorkArea& wa);

}  // namespace talvesk::analysis
