#include "analysis/RhythmAnalysis.h"

namespace talvesk::analysis {

void AnalyseRhythm(WorkArea&) {}

}  // namespace talvesk::analysis
