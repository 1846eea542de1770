#pragma once
// The two finding searches of the patients window: a choice (the dynamics or
// the single-ECG findings) and three cascading lists — section, group and
// finding — over the findings tree, and what each change makes of the search
// state the list queries read: the answer codes searched for and the two
// positions that say whether a filter is on.

#include <QString>
#include <QVariant>

#include <map>
#include <vector>

#include "holter/FindingTree.h"

namespace talvesk::holter {

enum class SearchChoice { Dynamics = 0, SingleEcg = 1 };

class FindingSearch {
 public:
  // `tree` outlives the search.
  explicit FindingSearch(const std::vector<FindingNode>& tree) : m_tree(tree) {}

  // The section list: "все" then the seven sections.
  static std::vector<QString> sectionList();
  // The captions of the group and finding lists ("<все>" first); an empty list is disabled.
  std::vector<QString> groupList() const { return captions(m_groups); }
  std::vector<QString> findingList() const { return captions(m_findings); }

  void chooseSection(int position);
  void chooseGroup(int position);
  void chooseFinding(int position);
  // A real change of the choice rebuilds the lists from the group list's
  // "<все>"; true when it did (the callers refresh the lists either way).
  bool setChoice(SearchChoice choice);

  SearchChoice choice() const { return m_choice; }
  bool dynamics() const { return m_choice == SearchChoice::Dynamics; }
  int sectionPosition() const { return m_section; }
  int groupPosition() const { return m_groupPos; }      // -1 with an empty list
  int findingPosition() const { return m_findingPos; }  // -1 with an empty list

  // The search state: the codes searched for, the finding position last
  // taken, and the group (or section) position last taken.
  const std::vector<int>& codes() const { return m_codes; }
  int findingValue() const { return m_findingValue; }
  int levelValue() const { return m_levelValue; }
  bool filtered() const { return m_findingValue > 0 || m_levelValue > 0; }

 private:
  std::vector<QString> captions(const std::vector<int>& items) const;
  int sectionNode(int section) const;
  void listGroups();
  void listFindings();
  const FindingNode* groupNode() const;
  const FindingNode* findingNode() const;

  const std::vector<FindingNode>& m_tree;
  SearchChoice m_choice = SearchChoice::Dynamics;
  int m_section = 0;
  std::vector<int> m_groups, m_findings;  // tree indices; item 0 the level above
  int m_groupPos = -1, m_findingPos = -1;
  std::vector<int> m_codes;
  int m_findingValue = 0, m_levelValue = 0;
};

// The condition that some of the ten code columns `<prefix>1`..`<prefix>10`
// (prefix "z" or "z_d", with the table alias) holds one of the codes: the
// text " AND (...)" with one parameter per code, added to `params`; empty for
// no codes.
QString codeCondition(const std::vector<int>& codes, const QString& columnPrefix, std::map<QString, QVariant>& params);

}  // namespace talvesk::holter
