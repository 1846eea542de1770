#pragma once
// The conclusion driver: turns the measurements of one ECG into the automatic
// conclusion. It evaluates the main rule set, runs its program, applies the
// fixed combination rules between answers, appends the conclusion paragraphs
// to the open t_zakl.txt and fills ConclusionResult (urgency grade and up to
// ten answer codes), the summary text of the record header, the per-section
// grades and the din2 snapshot.

#include <string>

#include "analysis/Stages.h"
#include "analysis/WorkArea.h"
#include "conclusion/ConclusionEngine.h"

namespace talvesk::conclusion {

// The line written instead of a conclusion when the knowledge base could not
// be read whole; the names of the damaged files follow it.
extern const char* const kIncompleteKnowledgeBaseLine;

void MakeConclusion(analysis::WorkArea& wa, ConclusionEngine& engine, const ConclusionInputs& inputs);

// The tactic text of a dynamics grade 0..7 (UTF-8; empty outside).
const char* tacticText(int grade);

// The summary text of the record header (UTF-8).
std::string summaryText(const analysis::WorkArea& wa);

// The program's measurement stages with the conclusion after them; `engine`
// and `inputs` must outlive the stages.
analysis::AnalysisStages stagesWithConclusion(ConclusionEngine& engine, const ConclusionInputs& inputs,
                                              const analysis::AnalysisStages& base = analysis::defaultStages());

}  // namespace talvesk::conclusion
