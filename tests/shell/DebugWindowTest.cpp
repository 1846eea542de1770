/*
 * Builds the debug trace window and two debug forms directly as Qt objects, calling qtApp() first
 * because a widget needs a running application object. The trace tests compare two outputs of
 * AddLine, the mmo box and a log file in a temporary folder, with tracing off and on. The later
 * tests check where the window sits, how it registers as the target of DebugLog, and which texts
 * the forms start with.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "QtTestApp.h"
#include "TestSupport.h"
#include "core/Paths.h"
#include "shell/DebugForms.h"
#include "shell/DebugWindow.h"

using namespace talvesk;

TEST(TFDebug, WithTracingOffNeitherTheMemoNorTheFileChanges) {
  test::qtApp();
  test::TempDir dir;
  TFDebug window(false, dir / "debuginfo.log");
  EXPECT_EQ(window.windowTitle(), "Debug");
  EXPECT_FALSE(window.tracing());
  window.AddLine("N=1 I");
  // The box still shows the text it was created with, so the line was dropped; with tracing on it
  // starts out empty.
  EXPECT_EQ(window.mmo->toPlainText(), "mmo");
  EXPECT_FALSE(std::filesystem::exists(dir / "debuginfo.log"));
}

TEST(TFDebug, WithTracingOnTheFormStartsANewLog) {
  test::qtApp();
  test::TempDir dir;
  test::writeFile(dir / "debuginfo.log", "old trace\n");
  TFDebug window(true, dir / "debuginfo.log");
  auto lines = logs::readLines(dir / "debuginfo.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("--Log file created ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("--"));
  EXPECT_EQ(window.mmo->toPlainText(), "");

  window.AddLine("Прох=1");
  EXPECT_EQ(window.mmo->toPlainText(), "Прох=1");
  lines = logs::readLines(dir / "debuginfo.log");
  ASSERT_EQ(lines.size(), 2u);
  // The log holds Windows-1251, one byte per Cyrillic letter, while the box keeps the same line as
  // Unicode.
  EXPECT_EQ(lines[1], "\xCF\xF0\xEE\xF5=1");
}

TEST(TFDebug, SitsInTheBottomRightCorner) {
  test::qtApp();
  TFDebug window;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window.height(), screen.height() / 2);
  // Dividing first matters for widths that 3 does not divide: 1280 gives 426 * 2 = 852, while 1280
  // * 2 / 3 would give 853.
  EXPECT_EQ(window.width(), screen.width() / 3 * 2);
  // QRect::right() is left + width - 1, so the edge of the window lies one past it; bottom() works
  // the same way.
  EXPECT_EQ(window.x() + window.width(), screen.right() + 1);
  EXPECT_EQ(window.y() + window.height(), screen.bottom() + 1);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(TFDebug, TheProgramWindowBecomesTheTraceSink) {
  test::qtApp();
  test::TempDir dir;
  paths::overrideProgramDir(dir.path());
  EXPECT_EQ(FDebug(), nullptr);
  DebugLog("before the window");
  TFDebug& window = CreateDebugWindow();
  EXPECT_EQ(FDebug(), &window);
  EXPECT_EQ(&CreateDebugWindow(), &window);
  EXPECT_EQ(CurrentTraceSink(), &window);
  DebugLog("tracing is off");
  EXPECT_EQ(window.mmo->toPlainText(), "mmo");
  // Deleting the window must clear both global pointers, or a later DebugLog would write through a
  // dangling one.
  delete &window;
  EXPECT_EQ(FDebug(), nullptr);
  EXPECT_EQ(CurrentTraceSink(), nullptr);
  paths::overrideProgramDir({});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DebugForms, CaptionsAndChoices) {
  test::qtApp();
  TForm2 data;
  EXPECT_EQ(data.windowTitle(), "Отладочные данные");
  EXPECT_TRUE(data.mm2->isReadOnly());
  EXPECT_TRUE(data.windowState() & Qt::WindowMaximized);

  Tform_vibor choice;
  EXPECT_EQ(choice.windowTitle(), "ЭКГ по точкам");
  ASSERT_EQ(choice.Comb_otv->count(), 12);
  EXPECT_EQ(choice.Comb_otv->currentText(), " 1. I");
  // The captions are spaced unevenly (" 1. I", "10.V4", "12. V6"), so they are compared character
  // for character.
  EXPECT_EQ(choice.Comb_otv->itemText(9), "10.V4");
  EXPECT_EQ(choice.Comb_otv->itemText(11), "12. V6");
  EXPECT_EQ(choice.Edit_m->text(), "1");
  EXPECT_EQ(choice.Edit_sdv->text(), "0");
  EXPECT_EQ(choice.ComboBox1->count(), 3);
  EXPECT_EQ(choice.ComboBox1->currentText(), "вырезанная");
  EXPECT_EQ(choice.Button_enter->text(), "Продолжить");
  choice.Button_enter->click();
  EXPECT_EQ(choice.result(), QDialog::Accepted);
}
