/*
 * Drives three lead selection dialogs through their own widgets and checks the masks, stored
 * values and dialog results that come out. The test lead dialog reads its ticks from the ini file
 * in prepare() and writes them back when the choice is accepted, so a second prepare() shows what
 * was kept. The chest lead dialog runs modally and is operated by a timer from inside its event
 * loop. In masks, bit n stands for lead n counted from 1, while the widget arrays count from 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "TestApplication.h"
#include "TestSupport.h"
#include "core/IniFile.h"
#include "devices/ui/LeadDialogs.h"

namespace talvesk::devices {
namespace {

constexpr std::uint16_t bit(int lead) { return static_cast<std::uint16_t>(1u << lead); }

TEST(LeadDialogsTest, TheTestLeadDialogOpensWithTheStoredLeadsAndRefusesFewerThanThree) {
  test::ensureApplication();
  test::TempDir dir;
  IniFile ini(dir.path() / "ecg.ini");
  int count = 3, probe = 0;
  TFSelectLeadsForTest dialog(ini, count, probe);
  std::vector<QString> told;
  // The message is collected in a list, so the refusal can be compared as text.
  dialog.inform = [&told](const QString& m) { told.push_back(m); };
  dialog.prepare(false);
  // The ini file is still empty, so these are the default leads I, II and III.
  EXPECT_EQ(dialog.mask(), bit(1) | bit(2) | bit(3));
  EXPECT_FALSE(dialog.V6Leads->isEnabled());
  EXPECT_EQ(dialog.BtnNeb->text(), QStringLiteral("F2. По Небу"));

  for (QCheckBox* b : dialog.leads) b->setChecked(false);
  dialog.leads[0]->setChecked(true);
  dialog.leads[1]->setChecked(true);
  dialog.BtnMaskedLeads->click();
  EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Вы должны выбрать не менее 3-х отведений!")});
  // A refused choice must leave the file untouched and the dialog open, with no result set.
  EXPECT_FALSE(ini.valueExists("options", "TestLeadsCount"));
  EXPECT_EQ(dialog.result(), 0);

  dialog.leads[1]->setChecked(false);
  for (int i : {5, 6, 8, 10}) dialog.leads[static_cast<std::size_t>(i)]->setChecked(true);  // aVF, V1, V3, V5
  dialog.leads[0]->setChecked(false);
  dialog.BtnMaskedLeads->click();
  EXPECT_EQ(dialog.result(), kTestLeadsMasked);
  EXPECT_EQ(count, 4);
  // A second IniFile on the same path shows that the values reached the disk. Check box 5 is
  // stored as lead 6 and check box 10 as lead 11.
  const IniFile stored(dir.path() / "ecg.ini");
  EXPECT_EQ(stored.readInteger("options", "TestLead1", 0), 6);
  EXPECT_EQ(stored.readInteger("options", "TestLead4", 0), 11);

  dialog.prepare(true);
  EXPECT_EQ(dialog.mask(), bit(6) | bit(7) | bit(9) | bit(11));
  EXPECT_TRUE(dialog.V6Leads->isEnabled());
  EXPECT_EQ(dialog.BtnNeb->text(), QStringLiteral("F2. I, II, aVF"));
}

TEST(LeadDialogsTest, TheChestLeadDialogStartsWithAllSixAndKeepsTheToggledOnes) {
  test::ensureApplication();
  TFPrikrovatLeads dialog;
  // exec() blocks until the dialog closes, so the clicks are queued beforehand and run once its
  // event loop starts.
  QTimer::singleShot(0, &dialog, [&dialog] {
    EXPECT_EQ(dialog.ChestMask, 0x7E);
    dialog.BtnDeselectAll->click();
    EXPECT_FALSE(dialog.grLeadsMask[0]->isChecked());
    dialog.grLeadsMask[1]->click();  // V2
    dialog.grLeadsMask[4]->click();  // V5
    dialog.BtnSelect->click();
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  // Boxes 1 and 4 give bits 2 and 5, so the mask is 0x24.
  EXPECT_EQ(dialog.ChestMask, bit(2) | bit(5));

  QTimer::singleShot(0, &dialog, [&dialog] { dialog.BtnCancel->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(dialog.ChestMask, 0x7E);  // a new show started from all six again
}

TEST(LeadDialogsTest, TheLongLeadDialogGivesTheChosenItem) {
  test::ensureApplication();
  TFSelectLongLead dialog;
  dialog.setItemIndex(1);
  EXPECT_EQ(dialog.items[1]->text(), QStringLiteral("2. II"));
  // The labels count 1 to 9 and go on with letters, so the twelfth item is c.
  EXPECT_EQ(dialog.items[11]->text(), QStringLiteral("c. V6"));
  // Ticking another item must replace the index set before, as the radio buttons exclude each
  // other.
  dialog.items[4]->setChecked(true);
  EXPECT_EQ(dialog.ItemIndex(), 4);
}

}  // namespace
}  // namespace talvesk::devices
