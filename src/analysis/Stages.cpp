#include "analysis/Stages.h"

#include "analysis/ColumnPrep.h"
#include "analysis/CycleDetection.h"
#include "analysis/CycleWaves.h"
#include "analysis/LeadComplexes.h"
#include "analysis/RhythmAnalysis.h"

namespace talvesk::analysis {

const AnalysisStages& defaultStages() {
  static const AnalysisStages stages = [] {
    AnalysisStages s;
    s.PrepareColumnSignals = PrepareColumnSignals;
    s.DetectCycles = DetectCycles;
    // Stage 2 measures the cycles that stage 1 finds, so it runs only behind it.
    s.MeasureCycleWaves = [](WorkArea& wa) { MeasureCycleWaves(wa); };
    s.ApproximateLeadComplexes = [](WorkArea& wa) { ApproximateLeadComplexes(wa); };
    s.AnalyseRhythm = AnalyseRhythm;
    return s;
  }();
  return stages;
}

}  // namespace talvesk::analysis
