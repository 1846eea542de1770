#pragma once
// The findings tree of the patients window: per section a section node, then
// its answers without a group and its groups, each group followed by its
// member answers, built once from the knowledge base. Every finding list of
// the program draws from it: the window's two searches, the statistics
// report's findings table and the comparison reports' filters.

#include <QString>

#include <bitset>
#include <vector>

#include "archive/FindingsFilter.h"
#include "journal/StatisticCounter.h"

namespace talvesk::holter {

inline constexpr int kSections = 7;
inline constexpr int kAnswers = 115;
inline constexpr int kGroups = 45;

using CodeSet = std::bitset<256>;

struct FindingNode {
  int section = 0;   // 1..7
  int group = 0;     // 1..45, 0 none
  int answer = 0;    // 0 for a section or group node
  CodeSet single;    // answers of the single-ECG conclusion it stands for
  CodeSet dynamics;  // answers of the comparison with the reference ECG
  int kind = 0;      // 1 a section node, else the creating answer's kind (2 a dynamics answer)
  QString text;      // a section's or group's name, the answer's phrase
  QString shortText; // the answer's short name
  bool isSection() const { return group == 0 && answer == 0; }
  bool isGroup() const { return group != 0 && answer == 0; }
  bool isFinding() const { return answer != 0; }
  // As a list shows it: "n.phrase" for a finding, else the name.
  QString caption() const;
};

// Section names 1..7.
QString sectionName(int section);

// The tree in list order. A group is placed under the first section in the
// answer order that holds one of its answers; answers and groups outside
// 1..115 and 1..45 are skipped.
std::vector<FindingNode> BuildFindingTree(const archive::IFindingsKnowledge& kb);

// The answers 1..115 of a node's set for the choice, ascending.
std::vector<int> nodeCodes(const FindingNode& n, bool dynamics);
// A node belongs to the choice's lists: kind 2 for the dynamics, any other for the single ECG.
inline bool matchesChoice(const FindingNode& n, bool dynamics) { return (n.kind == 2) == dynamics; }

// The statistics report's node list: the single-ECG sets with the texts.
std::vector<journal::FindingNode> statisticNodes(const std::vector<FindingNode>& tree);

}  // namespace talvesk::holter
