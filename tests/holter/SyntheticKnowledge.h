#pragma once
// A small knowledge base for the findings tree: answers with their section,
// group and kind in a given writing order, and the groups' members.

#include <map>
#include <vector>

#include "archive/FindingsFilter.h"

namespace talvesk::holter::test {

struct SyntheticKnowledge final : archive::IFindingsKnowledge {
  std::vector<int> order;  // answer at order position 1..
  std::map<int, Answer> answers;
  std::map<int, Group> groups;

  void add(int code, int section, int group = 0, int kind = 0) {
    answers[code] = {QStringLiteral("Ответ %1").arg(code), QStringLiteral("к%1").arg(code), kind, section, group};
    order.push_back(code);
  }
  int orderCode(int position) const override {
    return position >= 1 && position <= static_cast<int>(order.size()) ? order[static_cast<std::size_t>(position - 1)]
                                                                       : 0;
  }
  Answer answer(int code) const override {
    const auto it = answers.find(code);
    return it == answers.end() ? Answer{} : it->second;
  }
  Group group(int number) const override {
    const auto it = groups.find(number);
    return it == groups.end() ? Group{} : it->second;
  }
};

// Section 1: answers 3 (ungrouped), 5 and 7 in group 2 ("Экстрасистолы"),
// dynamics answer 40 (ungrouped); section 2: answer 9 of group 2 (listed
// under section 1 already), group 4 with no members (created by answer 11);
// section 4: dynamics group 6 with members 50, 51; an answer 120 and a group
// 60 out of range.
inline SyntheticKnowledge sampleKnowledge() {
  SyntheticKnowledge kb;
  kb.add(3, 1);
  kb.add(5, 1, 2);
  kb.add(40, 1, 0, 2);
  kb.add(9, 2, 2);
  kb.add(11, 2, 4);
  kb.add(7, 1, 2);
  kb.add(50, 4, 6, 2);
  kb.add(51, 4, 6, 2);
  kb.add(12, 2, 60);
  kb.order.push_back(120);
  kb.groups[2] = {QStringLiteral("Экстрасистолы"), {5, 7, 9, 0, 0, 0, 0, 0}};
  kb.groups[4] = {QStringLiteral("Пустая"), {0, 0, 0, 0, 0, 0, 0, 0}};
  kb.groups[6] = {QStringLiteral("Динамика ST"), {50, 51, 0, 0, 0, 0, 0, 0}};
  return kb;
}

}  // namespace talvesk::holter::test
