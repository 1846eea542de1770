#include "holter/FindingTree.h"

#include <array>

#include "journal/StatisticCounter.h"

namespace talvesk::holter {

QString FindingNode::caption() const {
  return isFinding() ? QString::number(answer) + QLatin1Char('.') + text : text;
}

QString sectionName(int section) {
  // The statistics report names the sections alike.
  return section >= 1 && section <= kSections
             ? QString::fromUtf8(journal::kSectionNames[static_cast<std::size_t>(section)])
             : QString();
}

namespace {

FindingNode node(int section, int group, int answer, int kind) {
  FindingNode n;
  n.section = section;
  n.group = group;
  n.answer = answer;
  n.kind = kind;
  return n;
}

}  // namespace

std::vector<FindingNode> BuildFindingTree(const archive::IFindingsKnowledge& kb) {
  std::vector<FindingNode> tree;
  // Once for the whole tree, so a group spanning sections stays under the first.
  std::array<bool, kGroups + 1> done{};
  for (int s = 1; s <= kSections; ++s) {
    const std::size_t sectionAt = tree.size();
    tree.push_back(node(s, 0, 0, 1));
    tree.back().text = sectionName(s);
    for (int j = 1; j <= kAnswers; ++j) {
      const int v = kb.orderCode(j);
      if (v < 1 || v > kAnswers) continue;
      const archive::IFindingsKnowledge::Answer a = kb.answer(v);
      if (a.part != s) continue;
      const bool dyn = a.kind == 2;
      const int g = a.group;
      if (g == 0) {
        FindingNode f = node(s, 0, v, a.kind);
        f.text = a.name;
        f.shortText = a.shortName;
        (dyn ? f.dynamics : f.single).set(static_cast<std::size_t>(v));
        (dyn ? tree[sectionAt].dynamics : tree[sectionAt].single).set(static_cast<std::size_t>(v));
        tree.push_back(std::move(f));
        continue;
      }
      if (g < 1 || g > kGroups || done[static_cast<std::size_t>(g)]) continue;
      done[static_cast<std::size_t>(g)] = true;
      const archive::IFindingsKnowledge::Group group = kb.group(g);
      const std::size_t groupAt = tree.size();
      tree.push_back(node(s, g, 0, a.kind));
      tree.back().text = group.name;
      for (int m : group.members) {
        if (m < 1 || m > kAnswers) continue;
        const auto bit = static_cast<std::size_t>(m);
        (dyn ? tree[sectionAt].dynamics : tree[sectionAt].single).set(bit);
        (dyn ? tree[groupAt].dynamics : tree[groupAt].single).set(bit);
        FindingNode f = node(s, g, m, a.kind);
        const archive::IFindingsKnowledge::Answer member = kb.answer(m);
        f.text = member.name;
        f.shortText = member.shortName;
        (dyn ? f.dynamics : f.single).set(bit);
        tree.push_back(std::move(f));
      }
    }
  }
  return tree;
}

std::vector<int> nodeCodes(const FindingNode& n, bool dynamics) {
  std::vector<int> codes;
  const CodeSet& set = dynamics ? n.dynamics : n.single;
  for (int c = 1; c <= kAnswers; ++c)
    if (set.test(static_cast<std::size_t>(c))) codes.push_back(c);
  return codes;
}

std::vector<journal::FindingNode> statisticNodes(const std::vector<FindingNode>& tree) {
  std::vector<journal::FindingNode> out;
  out.reserve(tree.size());
  for (const FindingNode& n : tree) {
    journal::FindingNode j;
    j.section = n.section;
    j.group = n.group;
    j.answer = n.answer;
    j.codes = nodeCodes(n, false);
    j.text = n.text.toStdString();
    j.text2 = n.shortText.toStdString();
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace talvesk::holter
