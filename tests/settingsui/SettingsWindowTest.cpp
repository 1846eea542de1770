#include "settingsui/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>

#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "core/IniFile.h"
#include "settingsui/SettingsPages.h"

namespace talvesk::settingsui {
namespace {

using test::SettingsFixture;

QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

QTreeWidgetItem* node(TFNewSetup& w, std::string_view caption) {
  auto found = w.TreeSetup->findItems(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                                      Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

QCheckBox* flagBox(TFNewSetup& w, const char* name) { return w.findChild<QCheckBox*>(QString("ch") + name); }

TEST(SettingsWindowWidget, TreeGuardAndSaveThroughTheControls) {
  app();
  SettingsFixture f;
  f.ctx.dictionaries = nullptr;
  {
    TFNewSetup w(f.ctx, 1280);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Талвеск-12: Настройки");
    EXPECT_EQ(w.TreeSetup->topLevelItemCount(), 15);
    EXPECT_EQ(w.PnlSetup->title(), "Данные исследования");
    // The lead mask: two leads, then another page: the page stays.
    w.TreeSetup->setCurrentItem(node(w, kRegistrationControlPage));
    EXPECT_EQ(w.PnlSetup->title(), "Регистрация ЭКГ (контроль ЭКГ)");
    w.presenter().form().leadMask = 0b110;
    w.TreeSetup->setCurrentItem(node(w, "Главное меню"));
    EXPECT_EQ(w.PageControlSetup->currentIndex(), pageIndex(kRegistrationControlPage));
    EXPECT_EQ(w.TreeSetup->currentItem(), node(w, kRegistrationControlPage));
    ASSERT_EQ(f.messages.entries.size(), 1u);
    w.presenter().form().leadMask = 0b1110;
    w.TreeSetup->setCurrentItem(node(w, "Работа в сети"));
    EXPECT_EQ(w.PnlSetup->title(), "Работа в сети");
    // A flag through its check box, then "ОК".
    QCheckBox* send = flagBox(w, "SendECGToServer");
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled()) << "no connection: sending to the archive is off";
    QCheckBox* english = flagBox(w, "ARTERIALPRESSURE");
    ASSERT_NE(english, nullptr);
    english->setChecked(true);
    w.BtnOk->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(f.record.word(245), 1);
  TFNewSetup again(f.ctx, 1280);
  again.show();
  EXPECT_TRUE(flagBox(again, "ARTERIALPRESSURE")->isChecked());
}

}  // namespace
}  // namespace talvesk::settingsui
