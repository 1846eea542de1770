#include "holter/FindingSearch.h"

#include <QStringList>

namespace talvesk::holter {

std::vector<QString> FindingSearch::sectionList() {
  std::vector<QString> list{QStringLiteral("все")};
  for (int s = 1; s <= kSections; ++s) list.push_back(sectionName(s));
  return list;
}

std::vector<QString> FindingSearch::captions(const std::vector<int>& items) const {
  std::vector<QString> out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out.push_back(i == 0 ? QStringLiteral("<все>") : m_tree[static_cast<std::size_t>(items[i])].caption());
  return out;
}

int FindingSearch::sectionNode(int section) const {
  for (std::size_t i = 0; i < m_tree.size(); ++i)
    if (m_tree[i].isSection() && m_tree[i].section == section) return static_cast<int>(i);
  return -1;
}

const FindingNode* FindingSearch::groupNode() const {
  if (m_groupPos < 0 || m_groupPos >= static_cast<int>(m_groups.size())) return nullptr;
  return &m_tree[static_cast<std::size_t>(m_groups[static_cast<std::size_t>(m_groupPos)])];
}

const FindingNode* FindingSearch::findingNode() const {
  if (m_findingPos < 0 || m_findingPos >= static_cast<int>(m_findings.size())) return nullptr;
  return &m_tree[static_cast<std::size_t>(m_findings[static_cast<std::size_t>(m_findingPos)])];
}

void FindingSearch::listGroups() {
  m_groups.clear();
  m_groupPos = -1;
  const int s = sectionNode(m_section);
  if (m_section < 1 || s < 0) return;
  m_groups.push_back(s);
  for (std::size_t i = 0; i < m_tree.size(); ++i) {
    const FindingNode& n = m_tree[i];
    if (n.section != m_section || !matchesChoice(n, dynamics())) continue;
    if (n.isGroup() || (n.group == 0 && n.answer != 0)) m_groups.push_back(static_cast<int>(i));
  }
  m_groupPos = 0;
}

void FindingSearch::listFindings() {
  m_findings.clear();
  m_findingPos = -1;
  const FindingNode* g = groupNode();
  if (m_groupPos <= 0 || !g || !g->isGroup()) return;
  m_findings.push_back(m_groups[static_cast<std::size_t>(m_groupPos)]);
  for (std::size_t i = 0; i < m_tree.size(); ++i) {
    const FindingNode& n = m_tree[i];
    if (n.isFinding() && n.group == g->group && n.section == g->section) m_findings.push_back(static_cast<int>(i));
  }
  m_findingPos = 0;
}

void FindingSearch::chooseGroup(int position) {
  m_groupPos = (position >= 0 && position < static_cast<int>(m_groups.size())) ? position : -1;
  listFindings();
  if (m_groupPos <= 0 && m_section > 0) {
    if (const int s = sectionNode(m_section); s >= 0) m_codes = nodeCodes(m_tree[static_cast<std::size_t>(s)], dynamics());
  } else if (const FindingNode* g = groupNode(); m_groupPos > 0 && g) {
    m_codes = nodeCodes(*g, dynamics());
  }
  if (m_findingPos >= 0) m_findingValue = m_findingPos;
  m_levelValue = m_section > 0 ? m_section : std::max(m_groupPos, 0);
}

void FindingSearch::chooseSection(int position) {
  m_section = (position >= 1 && position <= kSections) ? position : 0;
  listGroups();
  chooseGroup(m_groupPos);
  if (m_section < 1) {
    m_codes.clear();
    // "все" takes the whole search back: a finding chosen before no longer
    // keeps the lists filtered by an empty code list.
    m_findingValue = 0;
    m_levelValue = 0;
    return;
  }
  m_codes = nodeCodes(m_tree[static_cast<std::size_t>(sectionNode(m_section))], dynamics());
  if (m_findingPos >= 0) m_findingValue = m_findingPos;
  m_levelValue = m_section;
}

void FindingSearch::chooseFinding(int position) {
  m_findingPos = (position >= 0 && position < static_cast<int>(m_findings.size())) ? position : -1;
  if (m_findingPos >= 1) {
    m_codes = nodeCodes(*findingNode(), dynamics());
  } else if (const FindingNode* g = groupNode(); m_groupPos > 0 && g) {
    m_codes = nodeCodes(*g, dynamics());
  }
  if (m_findingPos >= 0) m_findingValue = m_findingPos;
  m_levelValue = std::max(m_groupPos, 0);
}

bool FindingSearch::setChoice(SearchChoice choice) {
  if (choice == m_choice) return false;
  m_choice = choice;
  chooseSection(m_section);
  return true;
}

QString codeCondition(const std::vector<int>& codes, const QString& columnPrefix, std::map<QString, QVariant>& params) {
  if (codes.empty()) return {};
  QStringList parts;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const QString p = QStringLiteral("code%1").arg(k);
    params[p] = codes[k];
    for (int z = 1; z <= 10; ++z) parts << QStringLiteral("(%1%2 = :%3)").arg(columnPrefix).arg(z).arg(p);
  }
  return QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(") ");
}

}  // namespace talvesk::holter
