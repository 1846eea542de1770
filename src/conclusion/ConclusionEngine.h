#pragma once
// The rule engine of the automatic conclusion: condition evaluation over the
// measurement tables, the rule program, the merging of answers, the answer
// text and the explanation lines. One engine belongs to one knowledge base and
// keeps the result tables of the last conclusion run (the work place and the
// comparison read them afterwards). Everything runs on the calling thread.
//
// Result tables are 1-based like the rule files: answers 1..115, regions
// 1..7, evidence items 1..8, leads 1..12 (13 in the lead tables of the answers).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/WorkArea.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::conclusion {

// Inputs the work place sets around a conclusion besides the work area.
struct ConclusionInputs {
  std::array<i16, 3> RecordCategoryCodes{};  // [1..2]; a code condition on index 19 or 20 matches them too
  std::array<u8, 14> RefLeadPresent{};       // [1..13]: 1 for each lead of the reference ECG
  int SerialMode = 1;      // 0..2; 1 after start-up
  int ShowNormaFlag = 0;   // 1 when [Options] NotShowNorma is false
  // The reference ECG of a comparison (ComparisonPass 2) beside TP: its stored
  // findings block (din2), its lead count, and the lead-set type of the
  // current record (type 6: lead 6 counts as entry 13 of the lead tables).
  std::array<u8, 1155> ReferenceDin2{};
  int RefLeadCount = 0;
  int CurrentEcgType = 0;
};

// Byte offsets of the result groups inside the 2,305-byte state record.
namespace state {
constexpr int kSize = 2305;
constexpr int Answers = 1915;
constexpr int TextFlags = 2030;
}  // namespace state

constexpr int kRegions = 7;
constexpr int kItems = 8;
constexpr int kDin2Size = 1155;
constexpr int kDynamicsSize = 117;

// The serial answers that carry a dynamics code, by slot 1..32 (0 empty); the
// dynamics record keeps slot s at byte 84 + s.
extern const std::array<int, 33> SerialAnswerList;
// The leads that show each localisation region [1..7] (0 = none).
extern const std::array<std::array<int, 3>, kRegions + 1> RegionLeads;

class ConclusionEngine {
 public:
  explicit ConclusionEngine(const KnowledgeBase& kb) : m_kb(kb) {}
  const KnowledgeBase& kb() const { return m_kb; }

  // ---- Result tables ---------------------------------------------------------
  std::array<u8, state::kSize> KBState{};
  // Result slot of condition `number` of `kind` (1..6, 9, 10); nullptr outside its table.
  u8* slot(int kind, int number);
  // The stored result of a condition (0 outside the tables), and an answer's state.
  int value(int kind, int number) const;
  u8& AnswerGrade(int answer) { return KBState[static_cast<std::size_t>(state::Answers + answer - 1)]; }
  int grade(int answer) const { return answer >= 1 && answer <= kAnswerCapacity ? KBState[static_cast<std::size_t>(state::Answers + answer - 1)] : 0; }
  u8& textFlag(int item, int text) { return KBState[static_cast<std::size_t>(state::TextFlags + 2 * (item - 1) + text - 1)]; }

  std::array<std::array<u8, kRegions + 1>, kAnswerCapacity + 1> AnswerRegions{};
  std::array<std::array<u8, kItems + 1>, kAnswerCapacity + 1> AnswerItemsFound{};
  std::array<i16, kCompoundCapacity + 1> CompoundDecidingTerm{};
  // Up to three leads per condition where it held (kinds 1, 2, 3, 5, 9).
  using Leads3 = std::array<u8, 3>;
  Leads3* conditionLeads(int kind, int number);
  std::array<u8, 3> FoundLeads{};
  int FoundLeadCount = 0;

  // Output list of the merges.
  std::array<u8, 11> OutputAnswers{};  // [1..10]
  int OutputCount = 0;
  std::array<std::array<i16, kRegions + 1>, 11> OutputItemKind{}, OutputItemNumber{};
  std::array<u8, kRegions + 1> CurrentFocalRegions{};
  std::array<std::array<u8, 14>, kAnswerCapacity + 1> AnswerLeadsRef{}, AnswerLeadsCur{};
  std::array<u8, kDin2Size> CurrentDin2{};

  // ---- Comparison with an earlier ECG (SerialComparison.cpp) -------------------
  // The result of the last comparison; kept until the next one.
  std::array<u8, kDynamicsSize> DynamicsRecord{};
  std::array<u8, 14> LeadPresent{};        // [1..13] leads of the current ECG
  int SameLeadSet = 0;
  std::array<u8, kRegions + 1> RegionComparable{};
  int ComparisonGrade = 0;                 // urgency the comparison adds; 7 Cito
  int ReRecordFlag = 0;                    // a serial answer asks for a new recording
  int AbnormalFound = 0;
  // Compares the current ECG (the work area after this run of the main set)
  // with the reference (TP and the inputs' reference block), writes the
  // comparison into the open t_zakl.txt and fills DynamicsRecord.
  // `urgencyGrade` is the conclusion's grade, raised or capped here;
  // `summaryCp1251` the record's summary text, extended with serial answers.
  void WriteSerialComparison(int& urgencyGrade, std::string& summaryCp1251);
  void WriteParameterChanges();
  void ClearDynamicsRecord() { DynamicsRecord.fill(0); }
  void EvalAnswerSetCondition(const SerialCondition& r);

  int RuleSetFlag = 0;   // 0 main set, 1 serial set
  int CompoundDepth = 0;

  // ---- Clearing ----------------------------------------------------------------
  void ClearConclusionTables();
  void ClearSerialConclusionTables();

  // ---- Condition evaluation (the work area and inputs of the run in progress) --
  void bind(analysis::WorkArea& wa, const ConclusionInputs& in) { m_wa = &wa; m_in = &in; }
  bool CompareValue(int op, double v, float base, float addend) const;
  bool EvalCodeCondition(const CodeCondition& c, int lead) const;
  bool EvalParamCondition(const ParamCondition& c, int lead) const;
  bool EvalParamRelation(const ParamRelation& c, int lead) const;
  bool EvalSerialRelation(const ParamRelation& c, int lead) const;
  bool EvalLeadRelation(const LeadRelation& c) const;
  bool EvalCountingCondition(const CountingCondition& c) const;
  bool EvalTextItemConditions(const TextItem& item, int text) const;
  bool LeadAvailable(int lead) const;
  int EvalAnswerItem(int kind, int number, int leadMode, const LeadList& list, int leadCount);
  bool EvalCompoundCondition(const CompoundCondition& c, int lead, int forcedTerm);
  // Lead-mode-1 conditions evaluated at a lead; false for kinds without a lead evaluator.
  bool evalAtLead(int kind, int number, int lead);

  // ---- Rule program and answers --------------------------------------------------
  void RunRuleProgram();
  void EvaluateAnswer(const AnswerRecord& a);
  void MergeAnswer(int a, int c, int grade);
  void clearOutputList();

  // ---- Text ------------------------------------------------------------------------
  // Driver flags the answer writer reads.
  int FocalFlag = 0;
  int PreInfarctFlag = 0;
  bool RecommendationSection = false;
  void WriteAnswerText(const AnswerRecord& a);
  void WriteTextItem(const TextItem& item);
  void ExplainCondition(int kind, int number);

  // Compound and counting records of the active set.
  const std::vector<CompoundCondition>& compounds() const { return RuleSetFlag ? m_kb.serialCompounds : m_kb.compounds; }
  const std::vector<CountingCondition>& countings() const { return RuleSetFlag ? m_kb.serialCountings : m_kb.countings; }
  const AnswerRecord* answer(int n) const;
  analysis::WorkArea& wa() const { return *m_wa; }
  const ConclusionInputs& inputs() const { return *m_in; }

 private:
  bool termValue(const CompoundCondition& c, int k, int lead, bool& stop);
  bool itemValue(int kind, int number) const;
  void evaluateProgramCompound(const CompoundCondition& c);
  void twoLeadRule(const CompoundCondition& c);
  void write(std::string_view utf8);
  void writeLine(std::string_view utf8);
  // Explanation helpers.
  bool takeForExplanation(int kind, int number, int leadMode);
  void explainCode(const CodeCondition& c);
  void explainParam(const ParamCondition& c);
  void explainRelation(const ParamRelation& c, int kind);
  void explainLeadRelation(const LeadRelation& c);
  void explainCompound(const CompoundCondition& c);
  void explainCounting(const CountingCondition& c);
  void explainSerialCondition(int number);
  bool explainMember(int kind, int number, int negation);
  void writeConditionLeads(int leadMode, const LeadList& printed);
  void writeParameterName(int p);
  void writeOperator(int p, int op);
  void writeParameterValue(int p, double x);
  void recordAnswerLead(int lead);

  const KnowledgeBase& m_kb;
  analysis::WorkArea* m_wa = nullptr;
  const ConclusionInputs* m_in = nullptr;
  // Conditions explained in this run: an explanation is written once, and the
  // stored results stay as evaluated for every later reader.
  std::array<u8, state::kSize> m_explained{};
  std::array<Leads3, kCodeCapacity + 1> m_leads1{};
  std::array<Leads3, kParamCapacity + 1> m_leads2{};
  std::array<Leads3, kRelationCapacity + 1> m_leads3{};
  std::array<Leads3, kCompoundCapacity + 1> m_leads5{};
  std::array<Leads3, kSerialRelationCapacity + 1> m_leads9{};
  std::array<u8, 3> m_compoundLeads{};
  int m_currentAnswer = 0;
  friend class ConclusionDriver;
};

// Byte offset of a condition's result inside KBState; -1 outside its table.
int stateOffset(int kind, int number);

}  // namespace talvesk::conclusion
