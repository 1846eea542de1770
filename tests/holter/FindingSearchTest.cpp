// The findings tree from a small knowledge base and what the search lists
// make of it: the nodes in order, the cascading lists and the search state.

#include <gtest/gtest.h>

#include "SyntheticKnowledge.h"
#include "holter/FindingSearch.h"

namespace talvesk::holter {
namespace {

std::vector<int> bits(const CodeSet& s) {
  std::vector<int> out;
  for (int i = 0; i < 256; ++i)
    if (s.test(static_cast<std::size_t>(i))) out.push_back(i);
  return out;
}

TEST(FindingTree, SectionsGroupsAndAnswersInTheKnowledgeBasesOrder) {
  const test::SyntheticKnowledge kb = test::sampleKnowledge();
  const std::vector<FindingNode> tree = BuildFindingTree(kb);
  struct Expected {
    int section, group, answer, kind;
    std::vector<int> single, dynamics;
  };
  const std::vector<Expected> expected = {
      {1, 0, 0, 1, {3, 5, 7, 9}, {40}},
      {1, 0, 3, 0, {3}, {}},
      {1, 2, 0, 0, {5, 7, 9}, {}},  // answer 9 of section 2 stays with its group under section 1
      {1, 2, 5, 0, {5}, {}},
      {1, 2, 7, 0, {7}, {}},
      {1, 2, 9, 0, {9}, {}},
      {1, 0, 40, 2, {}, {40}},
      {2, 0, 0, 1, {}, {}},
      {2, 4, 0, 0, {}, {}},  // a group without members; group 60 and answer 120 are skipped
      {3, 0, 0, 1, {}, {}},
      {4, 0, 0, 1, {}, {50, 51}},
      {4, 6, 0, 2, {}, {50, 51}},
      {4, 6, 50, 2, {}, {50}},
      {4, 6, 51, 2, {}, {51}},
      {5, 0, 0, 1, {}, {}},
      {6, 0, 0, 1, {}, {}},
      {7, 0, 0, 1, {}, {}},
  };
  ASSERT_EQ(tree.size(), expected.size());
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const FindingNode& n = tree[i];
    const Expected& e = expected[i];
    EXPECT_EQ((std::vector<int>{n.section, n.group, n.answer, n.kind}),
              (std::vector<int>{e.section, e.group, e.answer, e.kind}))
        << "node " << i;
    EXPECT_EQ(bits(n.single), e.single) << "node " << i;
    EXPECT_EQ(bits(n.dynamics), e.dynamics) << "node " << i;
  }
  EXPECT_EQ(tree[0].caption(), "Нарушения ритма");
  EXPECT_EQ(tree[2].caption(), "Экстрасистолы");
  EXPECT_EQ(tree[4].caption(), "7.Ответ 7");
}

TEST(FindingTree, TheStatisticsTakeTheSingleEcgSetsAndTexts) {
  const std::vector<journal::FindingNode> nodes = statisticNodes(BuildFindingTree(test::sampleKnowledge()));
  ASSERT_EQ(nodes.size(), 17u);
  EXPECT_EQ(nodes[0].codes, (std::vector<int>{3, 5, 7, 9}));
  EXPECT_TRUE(nodes[0].isSection());
  EXPECT_TRUE(nodes[2].isGroup());
  EXPECT_EQ(nodes[2].text, "Экстрасистолы");
  EXPECT_EQ(nodes[4].text, "Ответ 7");
  EXPECT_EQ(nodes[4].text2, "к7");
  EXPECT_TRUE(nodes[6].codes.empty());  // a dynamics answer counts nothing in the statistics
}

// Each step of one panel and the state after it.
TEST(FindingSearch, EachChoiceGivesItsListsCodesAndPositions) {
  const std::vector<FindingNode> tree = BuildFindingTree(test::sampleKnowledge());
  FindingSearch s(tree);
  s.setChoice(SearchChoice::SingleEcg);
  enum Op { Section, Group, Finding, Choice };
  struct Step {
    Op op;
    int value;
    std::vector<QString> groups, findings;
    std::vector<int> codes;
    int finding, level;
  };
  const std::vector<Step> steps = {
      {Section, 1, {"<все>", "3.Ответ 3", "Экстрасистолы"}, {}, {3, 5, 7, 9}, 0, 1},
      {Group, 2, {"<все>", "3.Ответ 3", "Экстрасистолы"}, {"<все>", "5.Ответ 5", "7.Ответ 7", "9.Ответ 9"}, {5, 7, 9}, 0, 1},
      {Finding, 2, {"<все>", "3.Ответ 3", "Экстрасистолы"}, {"<все>", "5.Ответ 5", "7.Ответ 7", "9.Ответ 9"}, {7}, 2, 2},
      // An ungrouped finding in the group list: no finding list, its own code.
      {Group, 1, {"<все>", "3.Ответ 3", "Экстрасистолы"}, {}, {3}, 2, 1},
      // The dynamics findings of the section only.
      {Choice, 0, {"<все>", "40.Ответ 40"}, {}, {40}, 2, 1},
      // A section without a matching node keeps "<все>" and the section's set.
      {Section, 2, {"<все>"}, {}, {}, 2, 2},
      {Choice, 1, {"<все>", "Пустая"}, {}, {}, 2, 2},
      // The empty group: an empty code list.
      {Group, 1, {"<все>", "Пустая"}, {"<все>"}, {}, 0, 2},
      {Section, 4, {"<все>"}, {}, {}, 0, 4},
      // "все": no codes and no filter, whatever finding was chosen before.
      {Section, 0, {}, {}, {}, 0, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& st = steps[i];
    switch (st.op) {
      case Section: s.chooseSection(st.value); break;
      case Group: s.chooseGroup(st.value); break;
      case Finding: s.chooseFinding(st.value); break;
      case Choice: s.setChoice(static_cast<SearchChoice>(st.value)); break;
    }
    EXPECT_EQ(s.groupList(), st.groups) << "step " << i;
    EXPECT_EQ(s.findingList(), st.findings) << "step " << i;
    EXPECT_EQ(s.codes(), st.codes) << "step " << i;
    EXPECT_EQ(s.findingValue(), st.finding) << "step " << i;
    EXPECT_EQ(s.levelValue(), st.level) << "step " << i;
  }
  EXPECT_FALSE(s.filtered());
}

TEST(FindingSearch, TheSameChoiceAgainRebuildsNothing) {
  const std::vector<FindingNode> tree = BuildFindingTree(test::sampleKnowledge());
  FindingSearch s(tree);
  s.setChoice(SearchChoice::SingleEcg);
  s.chooseSection(1);
  s.chooseGroup(2);
  EXPECT_FALSE(s.setChoice(SearchChoice::SingleEcg));
  EXPECT_EQ(s.groupPosition(), 2);
  EXPECT_TRUE(s.setChoice(SearchChoice::Dynamics));
  EXPECT_EQ(s.groupPosition(), 0);
}

TEST(CodeCondition, OneParameterPerCodeOverTheTenColumns) {
  std::map<QString, QVariant> params;
  EXPECT_TRUE(codeCondition({}, "s.z", params).isEmpty());
  const QString c = codeCondition({5, 7}, "s.z_d", params);
  EXPECT_TRUE(c.startsWith(" AND ((s.z_d1 = :code0) OR (s.z_d2 = :code0)"));
  EXPECT_TRUE(c.contains("(s.z_d10 = :code0) OR (s.z_d1 = :code1)"));
  EXPECT_TRUE(c.endsWith("(s.z_d10 = :code1)) "));
  EXPECT_EQ(params, (std::map<QString, QVariant>{{"code0", 5}, {"code1", 7}}));
}

}  // namespace
}  // namespace talvesk::holter
