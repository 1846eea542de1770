// The experts window offscreen: the off-line question, sending to all
// without a selection, and the chosen expert's identity.
#include "tele/ui/ExpertsStatusPanel.h"

#include <gtest/gtest.h>

#include "TeleUiTestSupport.h"

namespace talvesk::tele {
namespace {

// Row 0 is on line and row 1 off line, so a test picks whether the question comes up by the row it
// selects.
std::vector<ExpertRow> rows() {
  return {{"id1", "Борисов", "+7 1", "Север", true, 1, 2}, {"id2", "Яковлева", "+7 2", "Север", false, 0, 9}};
}

void app() { test::ensureWidgetApplication(); }

TEST(ExpertsStatusPanelTest, OfflineExpertNeedsAYes) {
  app();
  int asked = 0;
  bool answer = false;
  // The callback reads `answer` by reference, so setting it later changes the reply this same
  // panel gets.
  ExpertsStatusPanel w(rows(), 2, [&](const QString&) {
    ++asked;
    return answer;
  });
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Кардиологи"));
  ASSERT_EQ(w.lvExps->topLevelItemCount(), 2);
  w.show();
  w.btnRedirectProcessing->click();
  EXPECT_EQ(w.action(), ExpertsStatusPanel::None) << "no selection";
  w.lvExps->setCurrentItem(w.lvExps->topLevelItem(1));
  w.btnRedirectProcessing->click();
  // One question after two clicks: the first click, made without a selection, did not ask.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.action(), ExpertsStatusPanel::None);
  answer = true;
  w.btnRedirectProcessing->click();
  EXPECT_EQ(w.action(), ExpertsStatusPanel::ToChosen);
  const auto c = w.choice();
  EXPECT_EQ(c.id, "id2");
  EXPECT_EQ(c.name, "Яковлева");
  EXPECT_FALSE(c.online);
}

TEST(ExpertsStatusPanelTest, OnlineExpertGoesWithoutQuestionAndAllNeedsNoSelection) {
  app();
  int asked = 0;
  // The comma counts the call and still says yes, so a count of 0 proves that the question was
  // never put, not that it was declined.
  ExpertsStatusPanel w(rows(), 0, [&](const QString&) { return ++asked, true; });
  w.show();
  w.lvExps->setCurrentItem(w.lvExps->topLevelItem(0));
  w.btnRedirectProcessing->click();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(w.choice().id, "id1");
  EXPECT_TRUE(w.choice().online);

  // No question callback and no selected row: sending to all has to manage without either.
  ExpertsStatusPanel all(rows(), 0, {});
  all.show();
  all.btnAllRedirect->click();
  EXPECT_EQ(all.action(), ExpertsStatusPanel::ToAll);
  EXPECT_TRUE(all.choice().id.empty());
  EXPECT_TRUE(all.choice().name.empty());
}

}  // namespace
}  // namespace talvesk::tele
