// The updater window on the screen: what it shows from the updater settings
// and the Backup folder, and its buttons with a fake updater.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "TestSupport.h"
#include "settingsui/UpdaterPanelWindow.h"
#include "shell/AppMessages.h"

namespace talvesk::settingsui {
namespace {

namespace fs = std::filesystem;

// Never destroyed: see the settings window's tests.
void ensureApplication() {
  // QApplication keeps referring to argc and argv for as long as it exists, so they are static and
  // not locals of this function.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// Holds what a window needs around it: a program folder, recorded messages and the exit codes
// asked for. The constructor creates the application first, because no Qt widget may be built
// without one.
struct Panel {
  Panel() { ensureApplication(); }
  test::TempDir program;
  app::RecordingMessages messages;
  std::vector<int> exits;
  std::unique_ptr<TfmUpdaterPanel> open() {
    tele::UpdaterPanelModel::Hooks hooks;
    // The hook records the code where the real program would end, which would take the test run
    // with it. It captures this object, so the Panel has to outlive the windows it opens; the
    // tests declare it first.
    hooks.exitProcess = [this](int code) { exits.push_back(code); };
    return std::make_unique<TfmUpdaterPanel>(program.path(), messages, hooks);
  }
};

TEST(UpdaterPanelWindow, ShowsTheIntervalChoiceAndTheKeptReleases) {
  Panel p;
  EXPECT_EQ(p.open()->cbAutoUpdate->currentText(), "Отключено");  // no Updater.exe.cfg
  test::writeFile(p.program / "Updater.exe.cfg", "[SCHEDULE]\r\nAutoUpdateInterval=7\r\n");
  // The digits read as three pairs: R150307 becomes 15/03/07. R15037 is one digit short, so two of
  // the three folders are listed.
  for (const char* name : {"U010208", "R150307", "R15037"}) fs::create_directories(p.program / "Backup" / name);
  auto w = p.open();
  EXPECT_EQ(w->windowTitle(), "Обновление программ");
  EXPECT_EQ(w->cbAutoUpdate->currentText(), "Обновлять раз в неделю");
  EXPECT_TRUE(w->lvReleases->isColumnHidden(0));
  EXPECT_TRUE(w->lvReleases->isColumnHidden(1));
  ASSERT_EQ(w->lvReleases->topLevelItemCount(), 2);
  EXPECT_EQ(w->lvReleases->topLevelItem(0)->text(2), "НОВАЯ ВЕРСИЯ");
  EXPECT_EQ(w->lvReleases->topLevelItem(0)->text(3), "15/03/07");
  EXPECT_EQ(w->lvReleases->topLevelItem(1)->text(2), "Обновление");
  EXPECT_EQ(w->lvReleases->topLevelItem(1)->text(3), "01/02/08");
  // No entry of the list stands for an interval of 2, so nothing is selected, which Qt reports as
  // index -1.
  test::writeFile(p.program / "Updater.exe.cfg", "[SCHEDULE]\r\nAutoUpdateInterval=2\r\n");
  EXPECT_EQ(p.open()->cbAutoUpdate->currentIndex(), -1);
}

TEST(UpdaterPanelWindow, TheFileFieldFollowsTheSourceAndAnEmptyOneWarns) {
  Panel p;
  auto w = p.open();
  EXPECT_TRUE(w->rbZVNServer->isChecked());
  EXPECT_FALSE(w->edLocalFile->isEnabled());
  w->rbLocal->click();
  EXPECT_TRUE(w->edLocalFile->isEnabled());
  EXPECT_TRUE(w->btnSelectLocalFile->isEnabled());
  // The local source is chosen and the field is still empty, so the click must end in a warning
  // and no exit.
  w->btnStartUpdating->click();
  ASSERT_EQ(p.messages.entries.size(), 1u);
  EXPECT_EQ(p.messages.entries[0].kind, "warning");
  EXPECT_EQ(p.messages.entries[0].text, "Обновление невозможно.\r\nФайл не выбран.");
  EXPECT_TRUE(p.exits.empty());
  w->rbCityArchive->click();
  EXPECT_FALSE(w->edLocalFile->isEnabled());
}

TEST(UpdaterPanelWindow, AReinstallAsksFirstAndWritesTheChoiceAtOnce) {
  Panel p;
  fs::create_directories(p.program / "Backup" / "U010208");
  // A recording script takes the place of the release's installer; the file it writes proves that
  // it was started.
  test::writeArgumentRecorder(p.program / "Backup" / "U010208" / "Install.cmd", p.program / "installed");
  auto w = p.open();
  w->lvReleases->setCurrentItem(w->lvReleases->topLevelItem(0));
  // The recorded messages answer with the index of a button: 1 declines and 0 agrees.
  p.messages.nextChoice = 1;  // "Нет"
  w->N1Click();
  EXPECT_TRUE(p.exits.empty());
  p.messages.nextChoice = 0;  // "Да"
  w->N1Click();
  EXPECT_EQ(p.exits, std::vector<int>{0});
  // Waits for the output, because the script may still be running when the click returns.
  EXPECT_TRUE(test::waitForLines(p.program / "installed"));
  // No ReleaseInfo beside the program: the warning, and the reinstall went on.
  EXPECT_EQ(p.messages.entries.back().text, "Release info file does not exist");
  // Position 3 stands for 30 days. The value must be in the file straight after the change,
  // without the start button.
  w->cbAutoUpdateChange(3);
  EXPECT_NE(test::readFile(p.program / "Updater.exe.cfg").find("AutoUpdateInterval=30"), std::string::npos);
}

}  // namespace
}  // namespace talvesk::settingsui
