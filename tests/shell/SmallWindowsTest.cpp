/*
 * Exercises the small dialogs, the value grid and the device profile readers on their own, without
 * the program start. Dialogs need test::qtApp() before they are built, while the plain ValueGrid
 * runs without it. Profile tests lay out a folder tree in a temporary folder and read it back,
 * including the results for files that are absent.
 */
#include "shell/SmallWindows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>

#include "QtTestApp.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "shell/DeviceProfile.h"

namespace talvesk::app {
namespace {

TEST(TFFTCountMessage, ClosesItselfTwoSecondsAfterItIsShown) {
  test::qtApp();
  TFFTCountMessage message;
  // The countdown must not run from construction, or a message shown late would close too early.
  EXPECT_FALSE(message.FTCountTimer->isActive());
  QElapsedTimer clock;
  clock.start();
  const int result = message.exec();
  EXPECT_EQ(result, QDialog::Accepted);
  // The lower bound leaves 100 ms of the two seconds for timer inaccuracy; the wide upper bound
  // keeps a busy machine from failing the test.
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(message.windowTitle().toStdString(), "Талвеск-12");
}

TEST(TFPrintAppointmentCards, PageCountMustLieWithinOneToFifty) {
  test::qtApp();
  std::vector<int> prepared;
  std::vector<std::string> warnings;
  TFPrintAppointmentCards dialog([&](int n) { prepared.push_back(n); },
                                 [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(dialog.EditPagesCount->value(), 1);
  EXPECT_EQ(dialog.EditPagesCount->minimum(), 1);
  EXPECT_EQ(dialog.EditPagesCount->maximum(), 50);
  // The bad counts are passed straight to the handler, because a spin box limited to 1 to 50 would
  // clamp 0 and 51 before they got there. Each must bring one warning and prepare nothing.
  for (int bad : {0, 51}) dialog.BtnPrintClick(bad);
  EXPECT_TRUE(prepared.empty());
  EXPECT_EQ(warnings, (std::vector<std::string>(2, "Ошибка при вводе количества страниц!")));
  dialog.EditPagesCount->setValue(50);
  dialog.BtnPrintClick();
  EXPECT_EQ(prepared, std::vector<int>{50});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The first window is made before ecg.ini exists, which gives Russian; the second is made after
// language=1 is written. The window title stays Russian even then.
TEST(TFAbout, LanguageOfTheSettingsChoosesTheText) {
  test::qtApp();
  test::TempDir dir;
  TFAbout russian(dir / "ecg.ini");
  EXPECT_FALSE(russian.english());
  EXPECT_TRUE(russian.viewer->toPlainText().contains(QStringLiteral("рабочая станция")));
  test::writeFile(dir / "ecg.ini", "[options]\r\nlanguage=1\r\n");
  TFAbout english(dir / "ecg.ini");
  EXPECT_TRUE(english.english());
  EXPECT_EQ(english.windowTitle().toStdString(), "Информация о предприятии");
}

// The grid works on the caller's vector, not on a copy: SetValue writes into it and a later
// push_back shows up in the cells, so the vector must outlive its use by the grid. cellText and
// SelectCell take the column first.
TEST(ValueGrid, NumbersItemsColumnByColumn) {
  std::vector<std::string> items = {"а", "б", "в", "г", "д"};
  ValueGrid g;
  g.SetList(&items);
  EXPECT_EQ(g.value(), "а");
  EXPECT_EQ(g.cellText(0, 0), " 1. а");
  EXPECT_EQ(g.cellText(0, 4), " 5. д");
  EXPECT_EQ(g.cellText(0, 5), "");
  EXPECT_EQ(g.cellText(1, 0), "");
  EXPECT_FALSE(g.SelectCell(0, 5));  // the sixth row of the first column holds nothing
  // A refused choice leaves the selection where it was.
  EXPECT_EQ(g.selected(), 0);
  EXPECT_TRUE(g.SelectCell(0, 3));
  EXPECT_EQ(g.value(), "г");
  g.SetValue("гг");
  EXPECT_EQ(items[3], "гг");

  // A long list flows into the second column: row 0 of column 1 is item 21.
  std::vector<std::string> many(25, "x");
  g.SetList(&many);
  EXPECT_EQ(g.cellText(1, 0), " 21. x");
  // Items added after binding are shown without a number and cannot be chosen.
  many.push_back("new");
  // With 20 rows to a column, cell (1, 5) is index 20 + 5 = 25, the item just added behind the 25
  // bound ones.
  EXPECT_EQ(g.cellText(1, 5), "new");
  EXPECT_FALSE(g.SelectCell(1, 5));
}

// With no item to write to, SetValue keeps the text in the grid and must not add it to the list.
TEST(ValueGrid, ValueWithoutAnItemOnlyChangesTheValue) {
  std::vector<std::string> empty;
  ValueGrid g;
  g.SetList(&empty);
  g.SetValue("текст");
  EXPECT_EQ(g.value(), "текст");
  EXPECT_TRUE(empty.empty());
}

TEST(TFrGrid, HasTheGridShape) {
  test::qtApp();
  TFrGrid grid;
  EXPECT_EQ(grid.columnCount(), 3);
  EXPECT_EQ(grid.rowCount(), 20);
  EXPECT_EQ(grid.columnWidth(0), 200);
  std::vector<std::string> items = {"one"};
  grid.SetList(&items);
  grid.SetValue("two");
  EXPECT_EQ(items[0], "two");
}

TEST(DeviceProfile, ReadsTheFirstDeviceFolder) {
  test::TempDir dir;
  EXPECT_EQ(readDeviceName(dir.path()), "");
  // Reading from an empty folder creates the Profile/Devices tree as a side effect.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Profile" / "Devices"));
  test::writeFile(dir / "Profile" / "Devices" / "b-second" / "DATA.XML",
                  "<ROOT><Name>second</Name></ROOT>");
  // Made after b-second yet expected as the first folder, so the order goes by name and not by
  // creation.
  std::filesystem::create_directories(dir / "Profile" / "Devices" / "a-empty");
  test::writeFile(dir / "Profile" / "Devices" / "c-third" / "data.xml", "<ROOT><Name>third</Name></ROOT>");
  // The name comes from the first folder that has the file, the profile from the first folder.
  EXPECT_EQ(readDeviceName(dir.path()), "second");
  const DeviceProfile p = ReadDeviceProfile(dir.path());
  EXPECT_EQ(p.DeviceFolder, "a-empty");
  EXPECT_EQ(p.DeviceLogin, "");
}

TEST(DeviceProfile, Windows1251DocumentsAreRead) {
  test::TempDir dir;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>Кардиограф 7</Name>"
                          "<Password>p&amp;w</Password><Zone>Зона Север</Zone></ROOT>";
  // The literal is UTF-8, so it is converted to make the bytes match the declared encoding. The
  // fields come back as UTF-8, with &amp; resolved to a plain ampersand.
  test::writeFile(dir / "Profile" / "Devices" / "17" / "DATA.XML", cp::utf8ToCp1251(xml));
  const DeviceProfile p = ReadDeviceProfile(dir.path());
  EXPECT_EQ(p.DeviceFolder, "17");
  EXPECT_EQ(p.DeviceLogin, "Кардиограф 7");
  EXPECT_EQ(p.DevicePassword, "p&w");
  EXPECT_EQ(p.DeviceZone, "Зона Север");
  EXPECT_EQ(readDeviceZone(dir.path()), "Зона Север");
}

TEST(DeviceProfile, ServerProfile) {
  test::TempDir dir;
  // Without the file the port falls back to 5001.
  EXPECT_EQ(readServerProfile(dir.path()).ServerPort, 5001);
  test::writeFile(dir / "Profile" / "DWRServerDevice.ini", "[START]\r\nServerIP=10.1.2.3\r\nServerPort=6000\r\n");
  const ServerProfile s = readServerProfile(dir.path());
  EXPECT_EQ(s.ServerIP, "10.1.2.3");
  EXPECT_EQ(s.ServerPort, 6000);
}

}  // namespace
}  // namespace talvesk::app
