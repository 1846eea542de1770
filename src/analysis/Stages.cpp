#include "analysis/Stages.h"

#include "analysis/ColumnPrep.h"
#include "analysis/CycleDetection.h"

namespace talvesk::analysis {

const AnalysisStages& defaultStages() {
  static const AnalysisStages stages = [] {
    AnalysisStages s;
    s.PrepareColumnSignals = PrepareColumnSignals;
    s.DetectCycles = DetectCycles;
    // Wire each stage here as it is built, e.g. s.DetectCycles = DetectCycles;
    return s;
  }();
  return stages;
}

}  // namespace talvesk::analysis
