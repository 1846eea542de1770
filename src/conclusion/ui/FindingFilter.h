#pragma once
// The finding filter of the comparison reports: a chain of three lists
// (section, group, finding) over the finding entries the patients window
// builds from the knowledge base, and the set of answer numbers the chosen
// entries stand for. A chain looks either at the dynamics findings or at the
// single-ECG findings; every set it hands out is the entry's set of that kind.

#include <QString>

#include <set>
#include <vector>

namespace talvesk::conclusionui {

using AnswerSet = std::set<int>;  // empty: no filter

// One entry of the list; a section entry (group and answer 0) for each of
// the sections 1..7, group entries (answer 0) and answer entries.
struct FindingEntry {
  int section = 0;              // 1..7
  int group = 0;                // 0: not a group
  int answer = 0;               // 1..115; 0: a section or group entry
  AnswerSet single, dynamics;   // the answers it stands for among each kind
  int kind = 0;                 // 2: a dynamics finding
  QString caption;              // a section's or group's name, "n.phrase" for an answer
};

class FindingFilterChain {
 public:
  // `entries` outlives the chain.
  FindingFilterChain(const std::vector<FindingEntry>& entries, bool dynamics);

  // "все" and the captions of the section entries, in list order.
  std::vector<QString> sections() const;
  // The showing: the section list set to "все".
  void reset() { chooseSection(0); }
  // Switches between the dynamics and the single-ECG findings; the lists are
  // rebuilt from the first group entry of the chosen section.
  void setDynamics(bool dynamics);
  bool dynamics() const { return m_dynamics; }

  // Choosing entry `index` of each list (the section list's 0 is "все", the
  // other lists' 0 is "<все>").
  void chooseSection(int index);
  void chooseGroup(int index);
  void chooseFinding(int index);

  int section() const { return m_section; }
  int groupIndex() const { return m_groupIndex; }
  int findingIndex() const { return m_findingIndex; }
  // The captions of the group and finding lists; empty lists are disabled.
  std::vector<QString> groupList() const { return captions(m_groups); }
  std::vector<QString> findingList() const { return captions(m_findings); }
  const AnswerSet& filter() const { return m_filter; }

 private:
  std::vector<QString> captions(const std::vector<int>& list) const;
  const AnswerSet& setOf(int entry) const;
  int sectionEntry(int section) const;

  const std::vector<FindingEntry>& m_entries;
  bool m_dynamics;
  int m_section = 0;
  // Indices into m_entries; -1 stands for "<все>".
  std::vector<int> m_groups, m_findings;
  int m_groupIndex = -1, m_findingIndex = -1;
  AnswerSet m_filter;
};

}  // namespace talvesk::conclusionui
