#include "analysis/Stages.h"

#include "analysis/ColumnPrep.h"
#include "analysis/CycleWaves.h"

namespace talvesk::analysis {

const AnalysisStages& defaultStages() {
  static const AnalysisStages stages = [] {
    AnalysisStages s;
    s.PrepareColumnSignals = PrepareColumnSignals;
    // Wire each stage here as it is built, e.g. s.DetectCycles = DetectCycles;
    // Stage 2 measures the cycles that stage 1 finds, so it runs only behind it.
    if (s.DetectCycles) s.MeasureCycleWaves = [](WorkArea& wa) { MeasureCycleWaves(wa); };
    return s;
  }();
  return stages;
}

}  // namespace talvesk::analysis
