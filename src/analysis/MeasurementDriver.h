#pragma once
// The one entry point of the automatic measurement, and the order in which a
// study with an optional comparison ECG is measured.

#include "analysis/RecordLoading.h"
#include "analysis/Stages.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Reason line of a record whose channel count or lead numbers are outside
// 1..12, or whose lead order names a lead twice.
extern const char* const kInvalidLeadSetReason;

// Measures the record that LoadAnalysisRecord put into the work area.
// Rewrites t_zakl.txt (first line "1") and t_dom.txt in wa.DataPath, clears the
// result tables, and runs the four stages in order while AnalysisFailed is 0.
// On success both files stay open for the conclusion. On a refusal t_zakl.txt
// ends with the stage's reason line, "2" and "Отказ", and both files are closed.
// When t_zakl.txt or t_dom.txt cannot be created the record is refused and the
// failure is written to Errors.log.
void RunMeasurement(WorkArea& wa, const AnalysisStages& stages = defaultStages());

// Measures a study: first its comparison record when one is given (its results
// are kept in TP when nothing refused it), then the current record; each
// measurement that nothing refused is followed by the conclusion. Nothing
// thrown by the preparation, a stage or the conclusion leaves: it is logged
// and the record is refused.
void AnalyseStudy(WorkArea& wa, AnalysisRecord& current, AnalysisRecord* comparison,
                  const AnalysisStages& stages = defaultStages());

}  // namespace talvesk::analysis
