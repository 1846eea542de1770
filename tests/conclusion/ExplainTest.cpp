/*
 * Runs MakeConclusion on a small hand-built rule base and compares the explanation lines it writes
 * to the conclusion file. A test fills condition tables, sets the measured values they read, ties
 * an answer to them with answer(), then calls explain(). That call runs a new engine, strips the
 * answer frame from the output and keeps copies of the engine's lead marks and state for later
 * checks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConclusionFixtures.h"
#include "conclusion/Conclusion.h"

namespace talvesk::conclusion {
namespace {

using Lines = std::vector<std::string>;

// One answer (number 4) whose only item is the condition under test; its
// explanation lines follow the answer line and "0".
class Explanation : public ::testing::Test {
 protected:
  // Two tests also call this in mid-body to start over. It replaces the work area and resets the
  // program, but leaves conditions, compounds and answers in kb, so a test that wants other
  // conditions must clear them itself.
  void SetUp() override {
    wa = test::measuredWorkArea(tmp.path());
    test::padTable(kb.changeRecords, 4);
    kb.mainProgram = {-7, 4, 5};
    kb.order.order[0] = 4;
    kb.order.order[1] = 5;
  }
  // `kind` selects the table that `number` points into: 1 for codes, 2 for params, 5 for
  // compounds. Numbers count from 1, hence the n - 1 below.
  void answer(int n, int kind, int number) {
    test::at(kb.answers, n) = test::answerRecord(n, "Ответ", 2, kind, number);
    kb.answers[static_cast<std::size_t>(n - 1)].explain = 1;
  }
  // The lines written under the answers, without the driver's frame.
  Lines explain() {
    ConclusionEngine engine(kb);
    engine.CurrentFocalRegions.fill(0);
    MakeConclusion(*wa, engine, inputs);
    // The engine is local, so whatever a test checks afterwards is copied out here. Pass 1 fills
    // the reference marks; other passes are read from the current ones.
    answerLeads = wa->ComparisonPass == 1 ? engine.AnswerLeadsRef : engine.AnswerLeadsCur;
    stateAfter = engine.KBState;
    Lines lines = test::zaklLines(tmp.path());
    // The comparison with the reference (ComparisonPass 2) follows from its "8" marker on.
    lines.erase(std::find(lines.begin(), lines.end(), "8"), lines.end());
    Lines out;
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned size. From "-Ответ",
    // "0", "x", "3" only "x" is kept.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "0")
        for (std::size_t j = i + 1; j < lines.size() && lines[j] != "1" && lines[j] != "3"; ++j) out.push_back(lines[j]);
    return out;
  }
  test::TempDir tmp;
  KnowledgeBase kb;
  ConclusionInputs inputs;
  std::unique_ptr<analysis::WorkArea> wa;
  std::array<std::array<u8, 14>, kAnswerCapacity + 1> answerLeads{};
  std::array<u8, state::kSize> stateAfter{};
};

TEST_F(Explanation, StDepressionReadsBelow) {
  // Operation 1 is "less than" and lead 11 is V5: -1.0 < -0.5 holds. The line prints the
  // threshold, not the measured value.
  kb.params.push_back(test::paramCondition(1, 12, 1, -0.5f, 2, {11}));
  wa->TC(11, 12) = -1.0f;
  answer(4, 2, 1);
  EXPECT_EQ(explain(), (Lines{" ST ниже -0.5 мм  в отв V5 "}));
}

TEST_F(Explanation, ParametersCarryTheirUnits) {
  kb.params.push_back(test::paramCondition(1, 25, 3, 0.2f));
  kb.params.push_back(test::paramCondition(2, 16, 2, -30.0f));
  kb.params.push_back(test::paramCondition(3, 31, 4, 100.0f));
  // Row 0 holds the whole-ECG values. All three conditions hold: 0.24 > 0.2, -45 <= -30 and 120 >=
  // 100.
  wa->TC(0, 25) = 0.24f;
  wa->TC(0, 16) = -45;
  wa->TC(0, 31) = 120;
  answer(4, 2, 1);
  kb.answers[3].itemKinds[1] = 2;
  kb.answers[3].itemNumbers[1] = 2;
  kb.answers[3].itemKinds[2] = 2;
  kb.answers[3].itemNumbers[2] = 3;
  EXPECT_EQ(explain(), (Lines{" длит. PQ >  0.200 сек ", " Элект.Ось <=  -30 град ", " ЧСС >= 100 "}));
}

TEST_F(Explanation, RhythmCodeFoundAtTwoLeadsNamesTheWholeEcgValueTwice) {
  // A code index lies 15 above its SummaryCodes slot: 21 reads slot 6, and the tests below use 49
  // for slot 34 and 46 for slot 31.
  wa->SummaryCodes[6] = 9;
  kb.codes.push_back(test::codeCondition(1, 21, {9}, 6, {1, 2}, 2));
  answer(4, 1, 1);
  EXPECT_EQ(explain(), (Lines{" Ритм: Мерц.аритм., Мерц.аритм. в отв "}));
}

TEST_F(Explanation, RatioCode) {
  wa->SummaryCodes[34] = 3;
  kb.codes.push_back(test::codeCondition(1, 49, {3}, 6, {1}, 1));
  kb.codes.push_back(test::codeCondition(2, 49, {3}));
  answer(4, 1, 1);
  answer(5, 1, 2);
  EXPECT_EQ(explain(), (Lines{" N:13:1 в отв ", " N:1 3,4:1"}));
}

// Each condition is explained once per conclusion; a second answer that rests
// on it gets an empty line.
TEST_F(Explanation, ConditionIsExplainedOnce) {
  kb.params.push_back(test::paramCondition(1, 31, 3, 100.0f));
  wa->TC(0, 31) = 120;
  answer(4, 2, 1);
  answer(5, 2, 1);
  EXPECT_EQ(explain(), (Lines{" ЧСС > 100 ", ""}));
  // Explaining leaves the stored result as evaluated for later readers.
  EXPECT_EQ(stateAfter[static_cast<std::size_t>(stateOffset(2, 1))], 1);
}

TEST_F(Explanation, LeadModesDecideWhichLeadsAreRecorded) {
  for (int l = 1; l <= 12; ++l) wa->TC(l, 7) = 20;
  wa->ComparisonPass = 2;
  struct Case {
    int mode, count;
    const char* line;
    bool recorded;
  } cases[] = {
      {3, 0, " R > 10.0 мм  во всех отв V1 V2 ", true},
      {5, 0, " R > 10.0 мм  во всех, кроме указ. отв V1 V2 ", false},
      {6, 2, " R > 10.0 мм  в отв V1 V2 ", true},
      {8, 2, " R > 10.0 мм  в отв V1 V2 ", false},
  };
  for (const auto& c : cases) {
    SetUp();
    // This has to follow SetUp, which has just replaced the work area. With pass 2, explain()
    // returns the current lead marks.
    wa->ComparisonPass = 2;
    for (int l = 1; l <= 12; ++l) wa->TC(l, 7) = 20;
    // SetUp keeps kb.params, so without this the first case's condition would stay at the front of
    // the table.
    kb.params.clear();
    kb.params.push_back(test::paramCondition(1, 7, 3, 10.0f, c.mode, {7, 8}, c.count));
    answer(4, 2, 1);
    EXPECT_EQ(explain(), (Lines{c.line})) << c.mode;
    // Modes 6 and 8 print the same line, but only 6 records V1 and V2 (leads 7 and 8); the marks
    // tell them apart.
    EXPECT_EQ(answerLeads[4][7], c.recorded ? 1 : 0) << c.mode;
    EXPECT_EQ(answerLeads[4][8], c.recorded ? 1 : 0) << c.mode;
  }
}

// A compound explains its terms; a note replaces them.
TEST_F(Explanation, CompoundExplainsItsTermsOrItsNote) {
  kb.params.push_back(test::paramCondition(1, 28, 4, 0.12f));
  kb.codes.push_back(test::codeCondition(1, 46, {2}));
  auto& c = test::at(kb.compounds, 1);
  c.kinds = {2, 1, 0, 0, 0};
  c.numbers = {1, 1, 0, 0, 0};
  // Section -5 evaluates the compound and stands before the answers in section -7, which rest on
  // its result.
  kb.mainProgram = {-5, 1, -7, 4};
  wa->TC(0, 28) = 0.14f;
  wa->SummaryCodes[31] = 2;
  answer(4, 5, 1);
  EXPECT_EQ(explain(), (Lines{" длит. QRS >=  0.120 сек ", " Прех. БПН"}));
  SetUp();
  kb.mainProgram = {-5, 1, -7, 4};
  wa->TC(0, 28) = 0.14f;
  wa->SummaryCodes[31] = 2;
  kb.notes = {"по данным кода проведения"};
  // Note numbers count from 1, so this is kb.notes[0]. The answer and both conditions are still
  // those of the first half.
  kb.compounds[0].note = 1;
  EXPECT_EQ(explain(), (Lines{"по данным кода проведения"}));
}

}  // namespace
}  // namespace talvesk::conclusion
