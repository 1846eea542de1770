#pragma once
// The stages of a measurement as replaceable routines. defaultStages() holds
// the routines the program uses; a stage that is not built yet is empty and is
// skipped. Tests pass their own AnalysisStages to exercise the driver.

#include <functional>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

using StageRoutine = std::function<void(WorkArea&)>;

struct AnalysisStages {
  // Preparation of the signals of one column (1 or 2), run by the loader.
  std::function<void(WorkArea&, int column)> PrepareColumnSignals;
  StageRoutine DetectCycles;              // stage 1
  StageRoutine MeasureCycleWaves;         // stage 2
  StageRoutine ApproximateLeadComplexes;  // stage 3
  StageRoutine AnalyseRhythm;             // stage 4
  // The conclusion, run after a measurement that nothing refused; it appends
  // to the open t_zakl.txt.
  StageRoutine MakeConclusion;
};

// The program's own stages. Each stage, once built, is wired in here.
const AnalysisStages& defaultStages();

}  // namespace talvesk::analysis
