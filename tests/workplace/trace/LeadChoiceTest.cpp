// The lead choice and the parameter table chooser, without a screen.
#include <gtest/gtest.h>

#include "shell/AppMessages.h"
#include "workplace/trace/LeadsMask.h"
#include "workplace/trace/ParamTable.h"

using namespace talvesk;
using namespace talvesk::trace;

TEST(LeadsMask, KeysNameTheirLeads) {
  const std::pair<char, int> cases[] = {{'1', 1}, {'7', 7}, {'9', 9}, {'A', 10}, {'b', 11}, {'C', 12}};
  for (const auto& [key, lead] : cases) EXPECT_EQ(LeadsMaskModel::leadOfKey(key), lead) << key;
  EXPECT_FALSE(LeadsMaskModel::leadOfKey('0'));
  EXPECT_FALSE(LeadsMaskModel::leadOfKey('D'));
}

TEST(LeadsMask, SeveralLeadsToggleOneLeadChooses) {
  LeadsMaskModel m;
  int chosen = 0;
  m.SetOnChoose([&] { ++chosen; });
  m.SetMask(leadBit(2));
  m.leadAction(*LeadsMaskModel::leadOfKey('B'));  // V5 on
  EXPECT_EQ(m.Mask(), leadBit(2) | leadBit(11));
  m.leadAction(11);  // and off again
  EXPECT_EQ(m.Mask(), leadBit(2));
  m.checkClicked(6, true);
  EXPECT_EQ(m.Mask(), leadBit(2) | leadBit(7));
  EXPECT_EQ(chosen, 0);  // several-lead mode chooses only through "Выбрать"
  m.selectAll();
  EXPECT_EQ(m.Mask(), 8190);
  m.deselectAll();
  EXPECT_EQ(m.Mask(), 0);

  // One-lead mode keeps the lowest lead, disables the two buttons, and a key chooses.
  m.SetMask(leadBit(2) | leadBit(8) | leadBit(11));
  m.SetSingleLead(true);
  EXPECT_EQ(m.Mask(), leadBit(2));
  EXPECT_FALSE(m.selectButtonsEnabled());
  m.leadAction(7);
  EXPECT_EQ(m.Mask(), leadBit(7));
  EXPECT_EQ(chosen, 1);
  m.SetMask(0);
  m.SetSingleLead(true);
  EXPECT_EQ(m.Mask(), 0);  // an empty mask stays empty
  // A Nehb bit stays in the mask beside the standard leads.
  m.SetSingleLead(false);
  m.SetMask(leadBit(13) | leadBit(3));
  m.leadAction(4);
  EXPECT_EQ(m.Mask(), leadBit(13) | leadBit(3) | leadBit(4));
}

TEST(LeadsMask, EmptyChoiceAsksAndCountsAsCancel) {
  app::RecordingMessages messages;
  EXPECT_EQ(endOfChoice(leadBit(1), messages), LeadsDialogEnd::Ok);
  EXPECT_TRUE(messages.entries.empty());
  messages.nextChoice = 0;  // OK
  EXPECT_EQ(endOfChoice(0, messages), LeadsDialogEnd::Cancel);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, kNoLeadQuestion);
  messages.nextChoice = 1;  // Отмена: back to the choice
  EXPECT_EQ(endOfChoice(0, messages), LeadsDialogEnd::StayOpen);
  messages.nextChoice.reset();
  EXPECT_EQ(endOfChoice(0, messages), LeadsDialogEnd::StayOpen);
}

namespace {
// Each table is one line naming what was asked for.
ParamTableSource source(std::array<int, 2> cikl, int columns) {
  ParamTableSource s;
  s.Cikl = cikl;
  s.ColumnCount = columns;
  s.LeadOrder = {1, 2, 7, 12};
  s.FillParamTable = [](int kind, int lead, int cycle) {
    return std::vector<std::string>{std::to_string(kind) + "/" + std::to_string(lead) + "/" + std::to_string(cycle)};
  };
  return s;
}
}  // namespace

TEST(ParamTable, ChooserAcceptsCyclesInRangeAndRefusesTheRest) {
  ParamTableModel m;
  m.setSource(source({35, 0}, 1));
  EXPECT_EQ(m.prepareChooser(), "Цикл (35)");
  struct Case {
    const char* text;
    const char* refusal;
  } const cases[] = {{"35", ""}, {" 0 ", ""}, {"36", " диапазон "}, {"-1", " диапазон "},
                     {"1a", " не число 1a"}, {"", " не число "}, {"99999", " диапазон "}};
  for (const auto& c : cases) {
    m.ParamTableCycle = 7;
    EXPECT_EQ(m.acceptChoice(1, 4, c.text), c.refusal) << c.text;
    // Kind and lead are taken even when the number is refused.
    EXPECT_EQ(m.ParamTableKind, 1);
    EXPECT_EQ(m.ParamTableLead, 5);
    if (*c.refusal) {
      EXPECT_EQ(m.ParamTableCycle, 7) << c.text;
    }
  }
  m.acceptChoice(0, 0, "35");
  EXPECT_EQ(m.text(), std::vector<std::string>{"0/1/35"});
}

TEST(ParamTable, CycleCountTakesTheSecondColumnOnlyWithTwoColumns) {
  ParamTableModel m;
  m.setSource(source({20, 24}, 2));
  EXPECT_EQ(m.cycleCount(), 24);
  m.setSource(source({20, 24}, 1));
  EXPECT_EQ(m.cycleCount(), 20);
  m.byCycles();
  EXPECT_EQ(m.text().size(), 20u);
  EXPECT_EQ(m.text().back(), "0/1/20");
  m.setSource(source({0, 0}, 1));
  m.byCycles();
  EXPECT_TRUE(m.text().empty());
  EXPECT_FALSE(m.next());  // by cycle with no cycles: only the beep
}

TEST(ParamTable, ByLeadsThenNext) {
  ParamTableModel m;
  m.setSource(source({10, 0}, 1));
  m.ParamTableLead = 3;
  m.byLeads();
  EXPECT_EQ(m.text(), (std::vector<std::string>{"1/1/0", "1/2/0", "1/7/0", "1/12/0"}));
  EXPECT_TRUE(m.next());
  EXPECT_EQ(m.text(), std::vector<std::string>{"1/4/0"});
  m.ParamTableLead = 12;
  EXPECT_FALSE(m.next());  // beeps and shows lead 12 again
  EXPECT_EQ(m.text(), std::vector<std::string>{"1/12/0"});
  m.averaged();
  EXPECT_EQ(m.text(), std::vector<std::string>{"0/1/0"});
}
