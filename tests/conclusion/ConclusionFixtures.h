#pragma once
// Work areas whose measurement tables are set to known values, and small rule
// sets built in code, for the conclusion engine's tests.

#include <memory>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/WorkArea.h"
#include "conclusion/ConclusionEngine.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::test {

// A measured 12-lead work area: leads I..V6 in order, every table at the
// values a measurement starts from (summary codes 7..34 at 1), t_zakl.txt in
// `dataDir` rewritten and started with "1" as the measurement driver leaves it.
std::unique_ptr<analysis::WorkArea> measuredWorkArea(const std::filesystem::path& dataDir);
// The lead layout of such a work area with the given leads (numbers 1..12) in order.
void setMeasuredLeads(analysis::WorkArea& wa, const std::vector<int>& leads);

// The lines of t_zakl.txt in `dataDir` (UTF-8, without line ends).
std::vector<std::string> zaklLines(const std::filesystem::path& dataDir);

// A normal adult ECG as the measurement describes it: sinus P in I, II and V1..V6,
// negative in aVR, heart rate 70, PQ 0.16 s, QRS 0.09 s, QT 0.38 s, normal axis
// +60 (class 4), male, 45 years, no medication, modest voltages, upright T.
void setNormalEcg(analysis::WorkArea& wa);

// The knowledge base compiled from the authored source (src/conclusion/kb).
const conclusion::KnowledgeBase& authoredKnowledgeBase();

// Records built in code.
conclusion::CodeCondition codeCondition(int number, int code, std::vector<int> values, int leadMode = 0,
                                        std::vector<int> leads = {}, int leadCount = 0);
conclusion::ParamCondition paramCondition(int number, int param, int op, float threshold, int leadMode = 0,
                                          std::vector<int> leads = {}, int leadCount = 0);
conclusion::LeadList leadList(std::vector<int> leads);
conclusion::AnswerRecord answerRecord(int number, std::string phrase, int grade, int itemKind, int itemNumber,
                                      int region = 0);
// Blank records up to `count`, numbered by position.
template <class R>
void padTable(std::vector<R>& table, int count) {
  while (static_cast<int>(table.size()) < count) {
    R r{};
    r.number = static_cast<conclusion::i16>(table.size() + 1);
    table.push_back(r);
  }
}
// The record of `number` in its table, the table grown as needed.
template <class R>
R& at(std::vector<R>& table, int number) {
  padTable(table, number);
  return table[static_cast<std::size_t>(number - 1)];
}

}  // namespace talvesk::test
