/*
 * Checks how the engine turns true and false conditions into the state of an answer, and how one
 * answer's state is merged into another. The rule tables are built by hand in the fixture, so the
 * cases do not depend on the authored rule set. A test sets conditions or answer states, shapes an
 * answer record, evaluates it alone or through a rule program, and reads back states, region
 * marks, found items and the output list. Where a test clears the tables between runs, it sets its
 * conditions again afterwards.
 */
#include <gtest/gtest.h>

#include "ConclusionFixtures.h"

namespace talvesk::conclusion {
namespace {

using test::at;

// Conditions 1..4 of kind 2 are set directly; answers are evaluated over them.
class Answers : public ::testing::Test {
 protected:
  void SetUp() override {
    wa = test::measuredWorkArea(tmp.path());
    test::padTable(kb.params, 4);
    engine.bind(*wa, inputs);
    engine.ClearConclusionTables();
  }
  void condition(int n, bool v) { *engine.slot(2, n) = v ? 1 : 0; }
  // Answer n is stored at index n - 1. The returned reference points into the table, so a later
  // call that enlarges the table invalidates it.
  AnswerRecord& answer(int n, int itemCondition, int region = 0) {
    at(kb.answers, n) = test::answerRecord(n, "Ответ " + std::to_string(n), 3, 2, itemCondition, region);
    return kb.answers[static_cast<std::size_t>(n - 1)];
  }
  // Evaluates this one answer. Another answer named in its vetoes or exclusions must already have
  // its state, set by hand or by an earlier run.
  int run(int n) {
    engine.EvaluateAnswer(kb.answers[static_cast<std::size_t>(n - 1)]);
    return engine.grade(n);
  }
  int region(int n, int m) { return engine.AnswerRegions[static_cast<std::size_t>(n)][static_cast<std::size_t>(m)]; }

  test::TempDir tmp;
  KnowledgeBase kb;
  ConclusionInputs inputs;
  // Built from kb, which therefore has to be declared above it; the tests go on editing kb
  // afterwards and the engine works on the edited tables.
  ConclusionEngine engine{kb};
  std::unique_ptr<analysis::WorkArea> wa;
};

// The expected states read as 0 nothing found, 1 found but cancelled, 2 ruled out, 4 found; a
// region turns 2 into 3 and 4 into 5.
TEST_F(Answers, StatesFromItemsVetoesAndExclusions) {
  condition(1, true);
  condition(2, true);
  condition(3, false);
  struct Case {
    const char* what;
    std::function<void(AnswerRecord&)> shape;
    int state;
  } cases[] = {
      {"no true item", [](AnswerRecord& a) { a.itemNumbers[0] = 3; }, 0},
      {"one item without a region", [](AnswerRecord&) {}, 4},
      {"one item in region 2", [](AnswerRecord& a) { a.itemRegions[0] = 2; }, 5},
      {"always to be ruled out", [](AnswerRecord& a) { a.setMark = 1; }, 2},
      {"ruled out, with a region", [](AnswerRecord& a) { a.setMark = 1; a.itemRegions[0] = 4; }, 3},
      {"rule-out item", [](AnswerRecord& a) { a.itemRuleOut[0] = 1; }, 2},
      {"true veto cancels the item",
       [](AnswerRecord& a) { a.vetoKinds[0][0] = 2; a.vetoNumbers[0][0] = 2; }, 1},
      {"false veto keeps it", [](AnswerRecord& a) { a.vetoKinds[0][0] = 2; a.vetoNumbers[0][0] = 3; }, 4},
      {"rule-out veto",
       [](AnswerRecord& a) { a.vetoKinds[0][0] = 2; a.vetoNumbers[0][0] = 2; a.vetoRuleOut[0][0] = 1; }, 2},
      {"a vetoed item leaves another",
       [](AnswerRecord& a) {
         // Condition 2 is true, so it cancels the first item; the second item rests on condition 2
         // itself and has no veto, which keeps the state at 4.
         a.vetoKinds[0][0] = 2; a.vetoNumbers[0][0] = 2;
         a.itemKinds[1] = 2; a.itemNumbers[1] = 2;
       },
       4},
      {"true exclusion cancels", [](AnswerRecord& a) { a.exclKinds[0] = 2; a.exclNumbers[0] = 2; }, 1},
      {"rule-out exclusion",
       [](AnswerRecord& a) { a.exclKinds[0] = 2; a.exclNumbers[0] = 2; a.exclRuleOut[0] = 1; }, 2},
      {"exclusions end at kind 0",
       [](AnswerRecord& a) { a.exclKinds[1] = 2; a.exclNumbers[1] = 2; }, 4},
      {"an answer is never an item", [](AnswerRecord& a) { a.itemKinds[0] = 7; a.itemNumbers[0] = 9; }, 0},
      {"an item beyond its table is false", [](AnswerRecord& a) { a.itemKinds[0] = 1; a.itemNumbers[0] = 300; }, 0},
  };
  // The record is rebuilt for each case with condition 1 as its single item, so one shape does not
  // leak into the next.
  for (const auto& c : cases) {
    engine.ClearConclusionTables();
    condition(1, true);
    condition(2, true);
    // Answer 9 counts as found, so the case that names it as an item would give 4 if answers were
    // accepted as items.
    engine.AnswerGrade(9) = 4;
    AnswerRecord& a = answer(1, 1);
    c.shape(a);
    EXPECT_EQ(run(1), c.state) << c.what;
  }
}

TEST_F(Answers, CancelledAnswerKeepsNoItemsAndRegions) {
  condition(1, true);
  condition(2, true);
  AnswerRecord& a = answer(1, 1, 2);
  a.exclKinds[0] = 2;
  a.exclNumbers[0] = 2;
  EXPECT_EQ(run(1), 1);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(engine.AnswerItemsFound[1][static_cast<std::size_t>(k)], 0);
  // The mark 2 tells a cancelled region from one that was not found, which stays 0.
  EXPECT_EQ(region(1, 2), 2);
}

// Answer 44 as a veto or an exclusion counts only when found, not when ruled out.
TEST_F(Answers, Answer44MustBeFoundToVeto) {
  condition(1, true);
  AnswerRecord& a = answer(1, 1);
  a.vetoKinds[0][0] = 7;
  a.vetoNumbers[0][0] = 44;
  // State 3 is ruled out in a region, so the veto does not apply and the item stands.
  engine.AnswerGrade(44) = 3;
  EXPECT_EQ(run(1), 4);
  engine.AnswerGrade(44) = 4;
  EXPECT_EQ(run(1), 1);
}

// A regional answer excluded by another regional answer loses only the regions they share.
TEST_F(Answers, RegionalExclusionRemovesOnlySharedRegions) {
  condition(1, true);
  condition(2, true);
  answer(2, 2, 2);  // found in region 2
  AnswerRecord& a = answer(1, 1, 2);
  a.itemKinds[1] = 2;
  a.itemNumbers[1] = 1;
  a.itemRegions[1] = 5;
  a.exclKinds[0] = 7;
  a.exclNumbers[0] = 2;
  // Answer 2 has to run first, because the exclusion reads its state and regions. Answer 1 then
  // loses region 2 and keeps state 5 through region 5.
  EXPECT_EQ(run(2), 5);
  EXPECT_EQ(run(1), 5);
  EXPECT_EQ(region(1, 2), 2);  // taken by answer 2: its item is cleared
  EXPECT_EQ(region(1, 5), 1);
  EXPECT_EQ(engine.AnswerItemsFound[1][1], 0);
  EXPECT_EQ(engine.AnswerItemsFound[1][2], 1);
}

TEST_F(Answers, ProgramRunsSectionsInOrderAndIgnoresEntriesBeyondItsTables) {
  condition(1, true);
  answer(1, 1);
  answer(2, 1).exclKinds[0] = 7;
  kb.answers[1].exclNumbers[0] = 1;
  // A negative entry opens a section and the numbers after it belong to that section: -7 evaluates
  // answers 1 and 2 in that order, and 900 has no record to evaluate.
  kb.mainProgram = {-7, 1, 2, 900, -6, 5, -9, 1, -5, 700};
  engine.RunRuleProgram();
  EXPECT_EQ(engine.grade(1), 4);
  EXPECT_EQ(engine.grade(2), 1);  // excluded by answer 1, evaluated before it

  engine.ClearConclusionTables();
  condition(1, true);
  kb.mainProgram = {0, -7, 1};
  engine.RunRuleProgram();
  EXPECT_EQ(engine.grade(1), 0);  // a program whose first entry is 0 evaluates nothing
}

TEST_F(Answers, TwoLeadRule) {
  // Term 1: R > 10 at the lead; term 2: S > 10 at the lead.
  kb.params[0] = test::paramCondition(1, 7, 3, 10.0f, 1);
  kb.params[1] = test::paramCondition(2, 10, 3, 10.0f, 1);
  auto& c = at(kb.compounds, 1);
  c.kinds = {2, 2, 0, 0, 0};
  c.numbers = {1, 2, 0, 0, 0};
  c.leadMode = 9;
  c.leads = test::leadList({7, 8, 9});
  // With no section number in front, the entry 1 runs compound condition 1, whose result is read
  // as value(5, 1).
  kb.mainProgram = {1};
  struct Case {
    std::vector<int> rLeads, sLeads;
    int want;
  } cases[] = {
      {{}, {8}, 0},       // term 1 nowhere
      {{7, 8}, {}, 1},    // term 1 in two leads
      {{7}, {8}, 1},      // term 1 in one lead, term 2 in another
      {{7}, {7}, 0},      // term 2 only in the same lead
  };
  // The engine stays bound to the same work area, so refilling TC and clearing the tables is
  // enough to start the next case.
  for (const auto& cs : cases) {
    wa->TC.fill(0);
    for (int l : cs.rLeads) wa->TC(l, 7) = 20;
    for (int l : cs.sLeads) wa->TC(l, 10) = 20;
    engine.ClearConclusionTables();
    engine.RunRuleProgram();
    EXPECT_EQ(engine.value(5, 1), cs.want) << cs.rLeads.size() << "/" << cs.sLeads.size();
  }
}

TEST_F(Answers, MergeMovesStatesAndCarriesRegionsIntoTheOutputList) {
  answer(1, 1, 2);
  answer(2, 1);
  engine.clearOutputList();
  engine.AnswerGrade(1) = 5;
  engine.AnswerRegions[1][2] = 1;
  engine.AnswerItemsFound[1][1] = 1;
  engine.MergeAnswer(1, 2, 0);
  EXPECT_EQ(engine.grade(2), 5);
  EXPECT_EQ(engine.grade(1), 1);
  ASSERT_EQ(engine.OutputCount, 1);
  EXPECT_EQ(engine.OutputAnswers[1], 2);
  EXPECT_EQ(engine.OutputItemKind[1][2], 2);  // answer 1's item, condition 2.1
  EXPECT_EQ(engine.OutputItemNumber[1][2], 1);
  EXPECT_EQ(region(2, 2), 1);
  EXPECT_EQ(region(1, 2), 2);
  EXPECT_EQ(engine.AnswerItemsFound[1][1], 0);

  engine.AnswerGrade(1) = 5;
  engine.AnswerGrade(2) = 0;
  // A third argument other than 0 replaces the state being moved: answer 2 gets 3, not the 5 that
  // answer 1 held.
  engine.MergeAnswer(1, 2, 3);
  EXPECT_EQ(engine.grade(2), 3);
  EXPECT_EQ(engine.grade(1), 1);
}

TEST_F(Answers, MergeStopsGrowingTheOutputListAtTen) {
  engine.clearOutputList();
  // Eleven merges pair answer n with n + 11, so the tenth adds answer 21 and the eleventh, into
  // answer 22, finds the list full.
  for (int n = 1; n <= 22; ++n) answer(n, 1);
  for (int n = 1; n <= 11; ++n) {
    engine.AnswerGrade(n) = 5;
    engine.AnswerRegions[static_cast<std::size_t>(n)][1] = 1;
    engine.MergeAnswer(n, n + 11, 0);
    EXPECT_EQ(engine.grade(n + 11), 5) << n;  // states still move
  }
  EXPECT_EQ(engine.OutputCount, 10);
  EXPECT_EQ(engine.OutputAnswers[10], 21);
  EXPECT_EQ(region(22, 1), 0);  // the eleventh merge changed no regions
}

}  // namespace
}  // namespace talvesk::conclusion
