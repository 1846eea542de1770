// The older settings window on screen (offscreen): what a showing puts into
// its controls, a save made through them, and "Закрыть", which saves nothing.

#include "settingsui/OlderSettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::settingsui {
namespace {

using test::SettingsFixture;
using test::writeFile;

// The binary's other tests may have made the application already.
void olderApp() {
  // QApplication keeps a reference to argc and needs argv for its whole life, so these are static
  // and not locals that end with the call.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object at a time; it is left alive for the tests that run later.
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Looks a control up by its object name. ASSERT_NE works only in a void function, so a missing
// name is recorded with EXPECT_NE and the null pointer is still returned.
template <class T>
T* control(TFSetup& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST(OlderSettingsWindow, ShowingFillsThePagesFromTheFiles) {
  olderApp();
  SettingsFixture f;
  std::string record(settings::NastRecord::kSize, '\0');
  record[251] = 1;  // the insurance-policy flag, item 4
  writeFile(f.settingsDir / "nast.nsi", record);
  ASSERT_TRUE(f.record.load(f.settingsDir));
  writeFile(f.ini(), cp::utf8ToCp1251("[Options]\r\nTermoPrinter=0\r\nKolDay=12\r\nLocPort=1090\r\nVvPalata=1\r\n"
                                       "[Common]\r\nMedKab=Кабинет 7\r\n"));
  // The fixture exists before the file is written, so the running settings are loaded here to
  // agree with it before the window is built.
  f.running.load(f.files);
  TFSetup w(f.ctx);
  w.show();
  EXPECT_EQ(w.PageControl->count(), 7);
  EXPECT_EQ(w.PageControl->currentIndex(), 0);
  EXPECT_EQ(w.PageControl->tabText(1), "Палаты");
  EXPECT_EQ(w.PageControl->tabText(5), "Регистрация");
  EXPECT_TRUE(w.ChTermoPrinter->isChecked());
  EXPECT_EQ(control<QSpinBox>(w, "KolDay")->value(), 12);
  EXPECT_EQ(control<QSpinBox>(w, "LocPort")->value(), 1090);
  EXPECT_EQ(control<QLineEdit>(w, "MedKab")->text(), "Кабинет 7");
  // Flags 0 to 20 give 21 items, and the item index is the flag number.
  ASSERT_EQ(w.ListKeys->count(), 21);
  EXPECT_EQ(w.ListKeys->item(4)->checkState(), Qt::Checked);
  EXPECT_EQ(w.ListKeys->item(3)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(w.ListKeys->item(0)->flags() & Qt::ItemIsEnabled) << "the English flag is reserved";
  // The proxy fields follow "Прокси-соединение".
  QCheckBox* proxy = control<QCheckBox>(w, "chProxy");
  QLineEdit* host = control<QLineEdit>(w, "edProxyHost");
  // Both states are set in turn. If the box is already clear, Qt sends no toggle signal, so the
  // field must have been disabled by the showing itself.
  proxy->setChecked(false);
  EXPECT_FALSE(host->isEnabled());
  proxy->setChecked(true);
  EXPECT_TRUE(host->isEnabled());
}

TEST(OlderSettingsWindow, SavingThroughTheControlsWritesTheFilesAndClosingWritesNothing) {
  olderApp();
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nTermoPrinter=0\r\nSerialAnalis=2\r\n");
  f.running.load(f.files);
  {
    // The block ends the first window's life before the files are examined and a second window is
    // built.
    TFSetup w(f.ctx);
    w.show();
    w.ChTermoPrinter->setChecked(false);
    control<QSpinBox>(w, "KolECG")->setValue(77);
    control<QCheckBox>(w, "OnlyConsult")->setChecked(true);
    w.ListKeys->item(1)->setCheckState(Qt::Checked);   // "Арт.Давл. вводить"
    w.ListKeys->item(20)->setCheckState(Qt::Unchecked);  // shown, never stored
    w.BtnSaveConfig->click();
    EXPECT_TRUE(f.messages.entries.empty());
  }
  IniFile ini(f.ini());
  EXPECT_EQ(ini.readInteger("Options", "TermoPrinter", -1), 1) << "a cleared box is the office printer";
  EXPECT_EQ(ini.readInteger("Options", "KolECG", 0), 77);
  EXPECT_EQ(ini.readInteger("Options", "SerialAnalis", 0), 2);
  EXPECT_TRUE(f.running.OnlyConsult);
  // Item 1 is kept in word 245 of the record file and not in the ini, so one click on save has to
  // write both.
  EXPECT_EQ(f.record.word(245), 1);
  EXPECT_EQ(f.recordSaves, 1);

  TFSetup again(f.ctx);
  again.show();
  EXPECT_EQ(control<QSpinBox>(again, "KolECG")->value(), 77) << "a new showing reads the file again";
  control<QSpinBox>(again, "KolECG")->setValue(5);
  // The 5 is discarded: the file keeps 77 and the record counter stays at 1. The window still ends
  // with result 1, so that value does not mean that something was saved.
  again.BtnClose->click();
  EXPECT_EQ(again.result(), 1);
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "KolECG", 0), 77);
  EXPECT_EQ(f.recordSaves, 1);
}

}  // namespace
}  // namespace talvesk::settingsui
