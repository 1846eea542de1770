/*
 * Narrows a set of answer numbers in three steps: choosing a section rebuilds the groups, choosing
 * a group rebuilds the findings, and choosing a finding changes only the filter. The lists hold
 * indices into the shared entries, with -1 for the "<все>" line, which falls back to the set of
 * the level above. Switching between dynamics and single-ECG findings starts again from the chosen
 * section.
 */
#include "conclusion/ui/FindingFilter.h"

namespace talvesk::conclusionui {
namespace {

// setOf returns a reference, so the empty set for an absent entry must outlive the call.
const AnswerSet kNoAnswers;
const QString kAllEntries = QStringLiteral("<все>");

}  // namespace

FindingFilterChain::FindingFilterChain(const std::vector<FindingEntry>& entries, bool dynamics)
    : m_entries(entries), m_dynamics(dynamics) {}

int FindingFilterChain::sectionEntry(int section) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const FindingEntry& e = m_entries[i];
    if (e.section == section && e.group == 0 && e.answer == 0) return static_cast<int>(i);
  }
  return -1;
}

std::vector<QString> FindingFilterChain::sections() const {
  std::vector<QString> list{QStringLiteral("все")};
  for (const FindingEntry& e : m_entries)
    if (e.group == 0 && e.answer == 0) list.push_back(e.caption);
  return list;
}

const AnswerSet& FindingFilterChain::setOf(int entry) const {
  if (entry < 0 || entry >= static_cast<int>(m_entries.size())) return kNoAnswers;
  const FindingEntry& e = m_entries[static_cast<std::size_t>(entry)];
  return m_dynamics ? e.dynamics : e.single;
}

std::vector<QString> FindingFilterChain::captions(const std::vector<int>& list) const {
  std::vector<QString> out;
  for (int i : list) out.push_back(i < 0 ? kAllEntries : m_entries[static_cast<std::size_t>(i)].caption);
  return out;
}

void FindingFilterChain::setDynamics(bool dynamics) {
  m_dynamics = dynamics;
  chooseSection(m_section);
}

void FindingFilterChain::chooseSection(int index) {
  m_section = index;
  m_groups.clear();
  m_groupIndex = -1;
  if (index > 0) {
    m_groups.push_back(-1);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      const FindingEntry& e = m_entries[i];
      const bool groupOrLoneAnswer = (e.group != 0 && e.answer == 0) || (e.group == 0 && e.answer != 0);
      // Kind 2 is kept for dynamics, the other kinds for single-ECG. A lone answer (group 0,
      // answer not 0) is listed beside the groups because no group leads to it.
      if (e.section == index && groupOrLoneAnswer && (e.kind == 2) == m_dynamics)
        m_groups.push_back(static_cast<int>(i));
    }
  }
  chooseGroup(0);
  m_filter = index > 0 ? setOf(sectionEntry(index)) : AnswerSet{};
}

void FindingFilterChain::chooseGroup(int index) {
  m_findings.clear();
  m_findingIndex = -1;
  if (index < 0 || index >= static_cast<int>(m_groups.size())) {
    m_groupIndex = -1;
    m_filter.clear();
    return;
  }
  m_groupIndex = index;
  // With m_groups {-1, 12, 15}, index 2 gives entry 15. If that entry is a lone answer, the
  // finding list stays empty and the entry's own set becomes the filter.
  const int chosen = m_groups[static_cast<std::size_t>(index)];
  if (chosen >= 0 && m_entries[static_cast<std::size_t>(chosen)].group != 0) {
    const FindingEntry& g = m_entries[static_cast<std::size_t>(chosen)];
    m_findings.push_back(-1);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      const FindingEntry& e = m_entries[i];
      if (e.section == g.section && e.group == g.group && e.answer != 0) m_findings.push_back(static_cast<int>(i));
    }
    m_findingIndex = 0;
  }
  m_filter = setOf(chosen >= 0 ? chosen : sectionEntry(m_section));
}

void FindingFilterChain::chooseFinding(int index) {
  if (index < 0 || index >= static_cast<int>(m_findings.size()) || m_groupIndex < 0) return;
  m_findingIndex = index;
  const int chosen = m_findings[static_cast<std::size_t>(index)];
  m_filter = setOf(chosen >= 0 ? chosen : m_groups[static_cast<std::size_t>(m_groupIndex)]);
}

}  // namespace talvesk::conclusionui
