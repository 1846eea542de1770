/*
 * Checks the chain of section, group and finding lists that narrows a set of answers for the
 * reports. A choice at one level rebuilds the lists below it and sets the filter; an empty filter
 * with section "все" means no restriction. The tests run on the sample entries of ReportFiles.h,
 * and the side, single ECG or dynamics, decides which of those entries are offered.
 */
#include <gtest/gtest.h>

#include "ReportFiles.h"
#include "conclusion/ui/FindingFilter.h"

namespace talvesk::conclusionui {
namespace {

using Captions = std::vector<QString>;

TEST(FindingFilterTest, SectionsListAllThenEverySectionEntry) {
  const auto entries = test::sampleFindingEntries();
  FindingFilterChain chain(entries, false);
  // "все" takes index 0, so the sections start at 1: "Ритм" is 1 and "Проводимость" 2 in the tests
  // below.
  EXPECT_EQ(chain.sections(), (Captions{"все", "Ритм", "Проводимость"}));
  chain.reset();
  EXPECT_TRUE(chain.groupList().empty());
  EXPECT_TRUE(chain.findingList().empty());
  EXPECT_TRUE(chain.filter().empty());
}

// Each step of the chain, on the single-ECG and on the dynamics side: the
// lists it leaves and the answers the filter then stands for.
TEST(FindingFilterTest, EachChoiceRebuildsTheListsBelowAndSetsTheFilter) {
  enum Step { Section, Group, Finding };
  struct Case {
    const char* name;
    bool dynamics;
    std::vector<std::pair<Step, int>> steps;
    Captions groups, findings;
    AnswerSet filter;
  };
  // What "Ритм" offers on the single-ECG side: the group's heading and the lone answer 1. Answers
  // 2 and 3 appear a level lower, and the dynamics answer 60 is left out.
  const Captions rhythmGroups{"<все>", "Экстрасистолия", "1.Синусовый ритм"};
  const Captions extrasystoles{"<все>", "2.Желудочковая экстрасистолия", "3.Наджелудочковая экстрасистолия"};
  const Case cases[] = {
      {"a section: its own set", false, {{Section, 1}}, rhythmGroups, {}, {1, 2, 3}},
      {"a group: its members", false, {{Section, 1}, {Group, 1}}, rhythmGroups, extrasystoles, {2, 3}},
      {"an answer of the group", false, {{Section, 1}, {Group, 1}, {Finding, 2}}, rhythmGroups, extrasystoles, {3}},
      {"<все> of the findings: the group", false, {{Section, 1}, {Group, 1}, {Finding, 2}, {Finding, 0}},
       rhythmGroups, extrasystoles, {2, 3}},
      {"a lone answer has no finding list", false, {{Section, 1}, {Group, 2}}, rhythmGroups, {}, {1}},
      {"<все> of the groups: the section", false, {{Section, 1}, {Group, 1}, {Group, 0}}, rhythmGroups, {}, {1, 2, 3}},
      {"back to все: no filter", false, {{Section, 1}, {Group, 1}, {Section, 0}}, {}, {}, {}},
      {"another section", false, {{Section, 2}}, {"<все>", "20.Блокада"}, {}, {20}},
      {"dynamics: only dynamics entries", true, {{Section, 1}}, {"<все>", "60.Учащение ритма"}, {}, {60}},
      {"dynamics: an answer", true, {{Section, 1}, {Group, 1}}, {"<все>", "60.Учащение ритма"}, {}, {60}},
      {"dynamics: a section without them", true, {{Section, 2}}, {"<все>"}, {}, {}},
  };
  const auto entries = test::sampleFindingEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindingFilterChain chain(entries, c.dynamics);
    chain.reset();
    // The steps run on one chain, so later ones build on earlier ones. Section 1, group 1, finding
    // 2 goes from {1, 2, 3} to {2, 3} to {3}, since finding 0 is "<все>" and 1 is answer 2.
    for (const auto& [step, index] : c.steps) {
      if (step == Section) chain.chooseSection(index);
      if (step == Group) chain.chooseGroup(index);
      if (step == Finding) chain.chooseFinding(index);
    }
    EXPECT_EQ(chain.groupList(), c.groups);
    EXPECT_EQ(chain.findingList(), c.findings);
    EXPECT_EQ(chain.filter(), c.filter);
  }
}

TEST(FindingFilterTest, SwitchingTheKindRebuildsFromTheFirstGroupEntry) {
  const auto entries = test::sampleFindingEntries();
  FindingFilterChain chain(entries, true);
  chain.reset();
  chain.chooseSection(1);
  chain.chooseGroup(1);
  EXPECT_EQ(chain.filter(), AnswerSet{60});
  // The section survives the switch but the group goes back to "<все>". Index 1 meant answer 60 in
  // the dynamics list and would mean "Экстрасистолия" in the new one, so keeping it would select
  // something the user never chose.
  chain.setDynamics(false);
  EXPECT_EQ(chain.section(), 1);
  EXPECT_EQ(chain.groupIndex(), 0);
  EXPECT_EQ(chain.groupList(), (Captions{"<все>", "Экстрасистолия", "1.Синусовый ритм"}));
  EXPECT_EQ(chain.filter(), (AnswerSet{1, 2, 3}));
}

}  // namespace
}  // namespace talvesk::conclusionui
