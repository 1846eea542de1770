#include "analysis/Stages.h"

namespace talvesk::analysis {

const AnalysisStages& defaultStages() {
  static const AnalysisStages stages = [] {
    AnalysisStages s;
    // Wire each stage here as it is built, e.g. s.DetectCycles = DetectCycles;
    return s;
  }();
  return stages;
}

}  // namespace talvesk::analysis
