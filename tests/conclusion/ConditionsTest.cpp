#include <gtest/gtest.h>

#include "ConclusionFixtures.h"

namespace talvesk::conclusion {
namespace {

using test::at;

class Conditions : public ::testing::Test {
 protected:
  void SetUp() override {
    wa = test::measuredWorkArea(tmp.path());
    engine.bind(*wa, inputs);
    engine.ClearConclusionTables();
  }
  // Only `leads` are analysed.
  void analyse(std::vector<int> leads, int channels) {
    wa->LeadCount = static_cast<std::uint8_t>(leads.size());
    wa->ChannelCount = static_cast<std::uint8_t>(channels);
    for (int k = 1; k <= 12; ++k) wa->LeadOrder[k] = k <= static_cast<int>(leads.size()) ? static_cast<std::int16_t>(leads[static_cast<std::size_t>(k - 1)]) : 0;
  }
  test::TempDir tmp;
  KnowledgeBase kb;
  ConclusionInputs inputs;
  ConclusionEngine engine{kb};
  std::unique_ptr<analysis::WorkArea> wa;
};

TEST_F(Conditions, CompareValueUsesASinglePrecisionThreshold) {
  struct Case {
    int op;
    double v;
    float base, addend;
    bool want;
  } cases[] = {
      {1, 1.0, 2, 0, true},   {1, 2.0, 2, 0, false}, {2, 2.0, 1.5f, 0.5f, true}, {3, 2.0, 2, 0, false},
      {3, 2.1, 2, 0, true},   {4, 2.0, 2, 0, true},  {5, 2.0, 2, 0, true},       {0, 5.0, 1, 0, false},
      {6, 5.0, 1, 0, false},
      // A measured Single 0.2 is not above the Single threshold 0.2.
      {3, static_cast<double>(0.2f), 0.2f, 0, false}, {3, static_cast<double>(0.21f), 0.2f, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine.CompareValue(c.op, c.v, c.base, c.addend), c.want) << c.op << " " << c.v << " " << c.base;
}

TEST_F(Conditions, TwoParameterForms) {
  struct Case {
    int form, op;
    float x, y, k, t;
    bool want;
  } cases[] = {
      {1, 1, 2, 5, 0, 1, true},    // y - x = 3 > 1
      {1, 2, 2, 5, 0, 3, true},    // y - x = 3 >= 3
      {1, 3, 2, 5, 0, 1, false},   // x - y = -3 > 1
      {1, 5, 2, 5, 1, 2, true},    // |x - y| = 3 >= 1 + 2
      {2, 3, 10, 20, 4, 4, true},  // 10 - 20/4 = 5 > 4
      {2, 3, 10, 20, 0, 0, false}, // no quotient by zero
      {3, 4, 20, 9, 0, 29, true},  // 20 + 9 >= 29
      {4, 4, 0.40f, 60, -0.00175f, 0.505f, true},  // 0.40 + 0.105 >= 0.505
      {4, 4, 0.40f, 60, -0.00175f, 0.51f, false},
      {7, 3, 5, 5, 0, -1, true},   // an unknown form compares 0
  };
  for (const auto& c : cases) {
    ParamRelation r;
    r.number = 1; r.scope = 1; r.p1 = 7; r.p2 = 10; r.form = static_cast<i16>(c.form); r.op = static_cast<i16>(c.op);
    r.k = c.k; r.t = c.t;
    wa->TC(3, 7) = c.x;
    wa->TC(3, 10) = c.y;
    EXPECT_EQ(engine.EvalParamRelation(r, 3), c.want) << "form " << c.form << " op " << c.op;
  }
}

TEST_F(Conditions, LeadRelationIgnoresASmallRAfterADeepQ) {
  LeadRelation r;
  r.number = 1; r.p1 = 5; r.p2 = 5; r.lead1 = 1; r.lead2 = 2; r.form = 1; r.op = 3; r.t = 1;
  wa->TC(1, 5) = 5;
  wa->TC(2, 5) = 2;
  EXPECT_TRUE(engine.EvalLeadRelation(r));  // 5 - 2 > 1
  wa->TC(1, 4) = 2;    // deep Q
  wa->TC(1, 6) = 0.5f; // small R'
  EXPECT_FALSE(engine.EvalLeadRelation(r));  // the first R counts as 0
}

TEST_F(Conditions, CodeConditions) {
  wa->SummaryCodes[6] = 9;
  wa->LeadComplexFlags(3, 5) = 1;
  struct Case {
    CodeCondition c;
    int match;
    int lead;
    bool want;
  } cases[] = {
      {test::codeCondition(1, 21, {}), 0, 0, false},       // no values: any-of is false
      {test::codeCondition(1, 21, {}), 2, 0, true},        // ... and none-of is true
      {test::codeCondition(1, 21, {12, 9}), 0, 0, true},
      {test::codeCondition(1, 21, {12, 9}), 2, 0, false},
      {test::codeCondition(1, 21, {12, 0, 9}), 0, 0, false},  // the list ends at 0
      {test::codeCondition(1, 5, {7}), 0, 3, true},          // flattened T also matches an absent T
      {test::codeCondition(1, 5, {7}), 0, 2, false},
      {test::codeCondition(1, 5, {1}), 0, 0, false},         // lead 0 reads lead I
  };
  for (auto& c : cases) {
    c.c.match = static_cast<i16>(c.match);
    EXPECT_EQ(engine.EvalCodeCondition(c.c, c.lead), c.want) << c.c.code << " lead " << c.lead;
  }
  // The referral codes match the record's category codes on the current side only.
  inputs.RecordCategoryCodes[2] = 12;
  auto category = test::codeCondition(1, 19, {12});
  EXPECT_TRUE(engine.EvalCodeCondition(category, 0));
  category.scope = 15;
  EXPECT_FALSE(engine.EvalCodeCondition(category, 0));
}

// Share mode over 8 listed leads of which 3 hold and 5 are not analysed.
TEST_F(Conditions, ShareModeScalesWithTheChannelCount) {
  kb.params.push_back(test::paramCondition(1, 7, 3, 5.0f, 6, {1, 2, 3, 4, 5, 6, 7, 8}, 8));
  for (int lead : {1, 2, 3}) wa->TC(lead, 7) = 10;
  const auto& p = kb.params[0];
  analyse({1, 2, 3}, 3);
  EXPECT_EQ(engine.EvalAnswerItem(2, 1, p.leadMode, p.leads, p.leadCount), 3);  // 3 >= 0.35 x 8
  EXPECT_EQ(engine.FoundLeadCount, 3);
  analyse({1, 2, 3}, 12);
  EXPECT_EQ(engine.EvalAnswerItem(2, 1, p.leadMode, p.leads, p.leadCount), 0);  // 3 < 0.49 x 8
  wa->TC(3, 7) = 0;
  for (int channels : {3, 12}) {
    analyse({1, 2, 3}, channels);
    EXPECT_EQ(engine.EvalAnswerItem(2, 1, p.leadMode, p.leads, p.leadCount), 0) << channels;
  }
}

TEST_F(Conditions, AllLeadsModeToleratesTwiceAsManyAbsentLeads) {
  kb.params.push_back(test::paramCondition(1, 7, 3, 5.0f, 3, {1, 2, 3, 4}));
  wa->TC(1, 7) = 10;
  wa->TC(2, 7) = 10;
  const auto& p = kb.params[0];
  struct Case {
    std::vector<int> analysed;
    int want;
  } cases[] = {
      {{1}, 0},        // one true, three absent
      {{1, 2}, 1},     // two true, two absent
      {{1, 2, 3}, 0},  // lead III analysed and false
  };
  for (const auto& c : cases) {
    analyse(c.analysed, 12);
    EXPECT_EQ(engine.EvalAnswerItem(2, 1, p.leadMode, p.leads, p.leadCount), c.want) << c.analysed.size();
  }
}

TEST_F(Conditions, FirstListedLeadMode) {
  kb.params.push_back(test::paramCondition(1, 7, 3, 5.0f, 2, {9}));
  const auto& p = kb.params[0];
  wa->TC(9, 7) = 10;
  EXPECT_EQ(engine.EvalAnswerItem(2, 1, 2, p.leads, 0), 1);
  EXPECT_EQ(engine.FoundLeads[0], 9);
  analyse({1, 2}, 2);
  EXPECT_EQ(engine.EvalAnswerItem(2, 1, 2, p.leads, 0), 0);  // V3 not analysed
  EXPECT_EQ(engine.FoundLeadCount, 0);
}

TEST_F(Conditions, ReciprocalLeadsOfTheCallersLead) {
  // Compound 1 (per lead): ST elevation here and, in compound 2 (reciprocal
  // mode), ST depression in a reciprocal lead.
  kb.params.push_back(test::paramCondition(1, 12, 4, 1.0f, 1));
  kb.params.push_back(test::paramCondition(2, 12, 2, -1.0f, 1));
  auto& c1 = at(kb.compounds, 1);
  c1.kinds = {2, 5, 0, 0, 0};
  c1.numbers = {1, 2, 0, 0, 0};
  c1.leadMode = 1;
  auto& c2 = at(kb.compounds, 2);
  c2.kinds = {2, 0, 0, 0, 0};
  c2.numbers = {2, 0, 0, 0, 0};
  c2.leadMode = 10;
  c2.leadCount = 1;
  wa->TC(1, 12) = 2.0f;   // lead I elevated
  wa->TC(2, 12) = 2.0f;   // lead II elevated (it has no reciprocal leads)
  wa->TC(6, 12) = -1.5f;  // aVF depressed, reciprocal to I
  EXPECT_TRUE(engine.EvalCompoundCondition(kb.compounds[0], 1, 0));
  EXPECT_FALSE(engine.EvalCompoundCondition(kb.compounds[0], 2, 0));
  wa->TC(6, 12) = 0;
  EXPECT_FALSE(engine.EvalCompoundCondition(kb.compounds[0], 1, 0));
  // The rule's own lead list is left as it was loaded.
  EXPECT_EQ(kb.compounds[1].leads, LeadList{});
}

TEST_F(Conditions, CompoundCombinations) {
  *engine.slot(2, 1) = 0;
  *engine.slot(2, 2) = 1;
  *engine.slot(2, 3) = 1;
  auto compound = [](int comb, std::array<i16, 5> numbers, std::array<i16, 5> negation = {}) {
    CompoundCondition c;
    c.number = 7;
    for (std::size_t i = 0; i < 5; ++i) c.kinds[i] = numbers[i] ? 2 : 0;
    c.numbers = numbers;
    c.negation = negation;
    c.combination = static_cast<i16>(comb);
    return c;
  };
  EXPECT_FALSE(engine.EvalCompoundCondition(compound(0, {2, 1, 3}), 0, 0));
  EXPECT_TRUE(engine.EvalCompoundCondition(compound(0, {2, 1, 3}, {0, 1, 0}), 0, 0));
  EXPECT_TRUE(engine.EvalCompoundCondition(compound(2, {1, 3, 2}), 0, 0));
  EXPECT_EQ(engine.CompoundDecidingTerm[7], 2);  // the first true term of an OR
  EXPECT_FALSE(engine.EvalCompoundCondition(compound(5, {1, 2}), 0, 0));  // the first term alone
  EXPECT_TRUE(engine.EvalCompoundCondition(compound(0, {1, 2}), 0, 2));   // forced term 2 alone
  // Kind 8 and unknown kinds are false; an answer term is true above state 1.
  CompoundCondition c = compound(4, {1});
  c.kinds[0] = 8;
  EXPECT_FALSE(engine.EvalCompoundCondition(c, 0, 0));
  c.kinds[0] = 7;
  c.numbers[0] = 3;
  engine.AnswerGrade(3) = 2;
  EXPECT_TRUE(engine.EvalCompoundCondition(c, 0, 0));
}

// A compound that contains itself stops at 16 levels with one line in the
// conclusion text; the outer levels go on.
TEST_F(Conditions, NestingBeyondSixteenLevelsIsReportedOnce) {
  auto& c = at(kb.compounds, 1);
  c.kinds = {5, 0, 0, 0, 0};
  c.numbers = {1, 0, 0, 0, 0};
  c.leadMode = 1;
  engine.CompoundDepth = 0;
  engine.EvalCompoundCondition(kb.compounds[0], 0, 0);
  EXPECT_EQ(engine.CompoundDepth, 0);
  wa->ZaklFile.close();
  EXPECT_EQ(test::zaklLines(tmp.path()), (std::vector<std::string>{"1", "     ***** зацикливание STEKa "}));
}

TEST_F(Conditions, SerialSetNeedsTheLeadInTheReferenceToo) {
  EXPECT_TRUE(engine.LeadAvailable(7));
  engine.RuleSetFlag = 1;
  EXPECT_FALSE(engine.LeadAvailable(7));
  inputs.RefLeadPresent[7] = 1;
  EXPECT_TRUE(engine.LeadAvailable(7));
  EXPECT_FALSE(engine.LeadAvailable(0));
  EXPECT_FALSE(engine.LeadAvailable(13));
}

TEST_F(Conditions, CountingAndTextItemConditions) {
  *engine.slot(1, 1) = 1;
  *engine.slot(2, 4) = 1;
  engine.AnswerGrade(5) = 4;
  CountingCondition n;
  n.number = 1;
  n.minimum = 3;
  n.kinds = {1, 9, 2, 7, 3};
  n.numbers = {1, 1, 4, 5, 1};
  EXPECT_TRUE(engine.EvalCountingCondition(n));  // code 1, param 4 and answer 5; kind 9 is not counted
  n.minimum = 4;
  EXPECT_FALSE(engine.EvalCountingCondition(n));

  TextItem t;
  t.number = 1;
  t.kinds[0] = {1, 2, 0};
  t.numbers[0] = {1, 3, 0};
  t.required[0] = {0, 1, 0};  // code 1 true and param 3 false
  EXPECT_TRUE(engine.EvalTextItemConditions(t, 1));
  *engine.slot(2, 3) = 1;
  EXPECT_FALSE(engine.EvalTextItemConditions(t, 1));
  t.kinds[1] = {8, 0, 0};  // kind 8 is never true
  EXPECT_FALSE(engine.EvalTextItemConditions(t, 2));
  t.required[1] = {1, 0, 0};
  EXPECT_TRUE(engine.EvalTextItemConditions(t, 2));
}

}  // namespace
}  // namespace talvesk::conclusion
