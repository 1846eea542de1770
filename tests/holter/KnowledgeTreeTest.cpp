// The findings tree of the program's knowledge base: every section once and
// in order, each finding standing for its own answer, each section and group
// for exactly the answers listed under it, and no answer listed twice.

#include <gtest/gtest.h>

#include <map>

#include "archive/KnowledgeBaseFindings.h"
#include "conclusion/KnowledgeBase.h"
#include "holter/FindingTree.h"

namespace talvesk::holter {
namespace {

TEST(KnowledgeTree, TheProgramsKnowledgeBaseGivesAConsistentTree) {
  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  const archive::KnowledgeBaseFindings findings(kb);
  const std::vector<FindingNode> tree = BuildFindingTree(findings);
  std::vector<int> sections;
  std::map<int, int> listed;  // answer -> finding nodes
  int groups = 0, dynamics = 0;
  CodeSet sectionSingle, sectionDyn, childSingle, childDyn;
  const auto closeSection = [&] {
    EXPECT_EQ(sectionSingle, childSingle) << "section " << sections.back();
    EXPECT_EQ(sectionDyn, childDyn) << "section " << sections.back();
  };
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const FindingNode& n = tree[i];
    if (n.isSection()) {
      if (!sections.empty()) closeSection();
      sections.push_back(n.section);
      EXPECT_EQ(n.kind, 1);
      EXPECT_EQ(n.text, sectionName(n.section));
      sectionSingle = n.single;
      sectionDyn = n.dynamics;
      childSingle.reset();
      childDyn.reset();
      continue;
    }
    EXPECT_EQ(n.section, sections.back()) << "node " << i;
    if (n.isGroup()) {
      ++groups;
      // A group stands for the members listed right after it.
      CodeSet members;
      for (std::size_t k = i + 1; k < tree.size() && tree[k].isFinding() && tree[k].group == n.group; ++k)
        members |= tree[k].single | tree[k].dynamics;
      EXPECT_EQ(n.single | n.dynamics, members) << "group " << n.group;
      continue;
    }
    ++listed[n.answer];
    if (n.kind == 2) ++dynamics;
    CodeSet own;
    own.set(static_cast<std::size_t>(n.answer));
    EXPECT_EQ(n.kind == 2 ? n.dynamics : n.single, own) << "answer " << n.answer;
    EXPECT_TRUE((n.kind == 2 ? n.single : n.dynamics).none()) << "answer " << n.answer;
    EXPECT_TRUE(n.caption().startsWith(QString::number(n.answer) + QLatin1Char('.'))) << "answer " << n.answer;
    childSingle |= n.single;
    childDyn |= n.dynamics;
  }
  closeSection();
  EXPECT_EQ(sections, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  for (const auto& [answer, times] : listed) EXPECT_EQ(times, 1) << "answer " << answer;
  EXPECT_GT(listed.size(), 20u);
  // The program's rule files give no answer groups, and their serial-set
  // answers name no finding section: the tree holds single-ECG findings only.
  EXPECT_EQ(groups, 0);
  EXPECT_EQ(dynamics, 0);
  // The statistics count the single-ECG answers of the same nodes.
  const std::vector<journal::FindingNode> nodes = statisticNodes(tree);
  ASSERT_EQ(nodes.size(), tree.size());
  for (std::size_t i = 0; i < tree.size(); ++i) EXPECT_EQ(nodes[i].codes, nodeCodes(tree[i], false)) << i;
}

}  // namespace
}  // namespace talvesk::holter
