/*
 * Checks the older settings window through its presenter, and the address list, by what they leave
 * on disk and in the running settings. The usual path is to write ecg.ini or nast.nsi, build the
 * presenter on the fixture's context, call show() to fill the form, edit it, save(), and read the
 * file back through a new IniFile. The files have to be written before the presenter is built,
 * since its constructor already takes values from them.
 */
#include "settingsui/OlderSettingsPresenter.h"

#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::settingsui {
namespace {

using test::readFile;
using test::SettingsFixture;
using test::writeFile;

TEST(OlderSettings, FlagReadsNeedNoWindow) {
  SettingsFixture f;
  std::string record(settings::NastRecord::kSize, '\0');
  record[251] = 1;  // the insurance-policy flag
  writeFile(f.settingsDir / "nast.nsi", record);
  ASSERT_TRUE(f.record.load(f.settingsDir));
  EXPECT_TRUE(ReadSetupListKey(4, f.record, f.running, f.files));
  EXPECT_FALSE(ReadSetupListKey(3, f.record, f.running, f.files));
  // SendECGOnConsulting=1 is in the file, yet number 21 still reads false, so the range limit
  // decides and not the stored value. SerialAnalis=2 shows that flag 20 counts as set for a value
  // other than 1.
  writeFile(f.ini(), "[Options]\r\nSendECGOnConsulting=1\r\nSerialAnalis=2\r\n");
  EXPECT_FALSE(ReadSetupListKey(21, f.record, f.running, f.files)) << "the older window has flags 0..20";
  EXPECT_TRUE(ReadSetupListKey(20, f.record, f.running, f.files));
}

TEST(OlderSettings, SaveWritesItsKeysAndLeavesTheOthers) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nSerialAnalis=2\r\nTermoPrinter=0\r\nGridType=2\r\n");
  OlderSettingsPresenter w(f.ctx);
  w.show();
  auto& fm = w.form();
  EXPECT_TRUE(fm.thermalPrinter);
  EXPECT_TRUE(fm.flags[20]);
  fm.flags[20] = false;  // shown, never stored
  fm.flags[10] = true;   // the direct connection is a flag here
  fm.flags[12] = true;
  fm.flags[16] = false;
  fm.flags[1] = true;
  fm.thermalPrinter = false;
  fm.values.screen = true;
  fm.values.LocPort = 1081;
  fm.values.KolDay = 12;
  fm.values.MedKab = "Кабинет 5";
  fm.values.OnlyConsult = true;
  ASSERT_TRUE(w.save());
  IniFile ini(f.ini());
  EXPECT_EQ(ini.readInteger("Options", "SerialAnalis", 0), 2);
  EXPECT_EQ(ini.readInteger("Options", "GridType", 0), 2) << "a key only the settings window writes";
  EXPECT_EQ(ini.readInteger("Options", "TermoPrinter", -1), 1);
  // Flag 10 lands in CONNECTION and flag 16 in WorkPlace, while flag 1 goes to word 245 of the
  // binary record, which is why a record save is counted below.
  EXPECT_EQ(ini.readInteger("Options", "CONNECTION", -1), 1);
  EXPECT_EQ(ini.readInteger("Options", "WorkPlace", -1), 0);
  EXPECT_EQ(ini.readInteger("Options", "LocPort", 0), 1081);
  EXPECT_FALSE(ini.valueExists("Options", "SendECGOnConsulting"));
  EXPECT_FALSE(ini.valueExists("Options", "GlobPort"));
  EXPECT_EQ(f.record.word(245), 1);
  EXPECT_EQ(f.recordSaves, 1);
  // Running settings: the listed keys and flags 12, 14, 19 at once; the rest at the next start.
  EXPECT_TRUE(f.running.screen);
  EXPECT_TRUE(f.running.OnlyConsult);
  EXPECT_EQ(f.running.MedKab, "Кабинет 5");
  EXPECT_EQ(f.running.TermoPrinter, 1);
  EXPECT_EQ(f.running.ViewArchive, 1);
  // The form held LocPort 1081 and the file now has it, but the session goes on with 1080; KolDay
  // likewise stays at 30, not 12.
  EXPECT_EQ(f.running.KolDay, 30);
  EXPECT_EQ(f.running.LocPort, 1080);
  EXPECT_EQ(f.running.CONNECTION, 0);
  EXPECT_TRUE(f.running.WorkPlace);
}

// A checked box stores 0. A cleared one keeps a stored 2 and turns 0 or 1 into 1, so a save cannot
// silently replace the A3 printer (2) with the A4 one (1).
TEST(OlderSettings, ThermalPrinterBoxKeepsAnA3Printer) {
  struct Case {
    int stored;
    bool checked;
    int written;
  };
  const Case cases[] = {{0, false, 1}, {1, false, 1}, {2, false, 2}, {2, true, 0}, {1, true, 0}};
  for (const Case& c : cases) {
    SettingsFixture f;
    writeFile(f.ini(), "[Options]\r\nTermoPrinter=" + std::to_string(c.stored) + "\r\n");
    OlderSettingsPresenter w(f.ctx);
    w.show();
    EXPECT_EQ(w.form().thermalPrinter, c.stored == 0);
    w.form().thermalPrinter = c.checked;
    ASSERT_TRUE(w.save());
    EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "TermoPrinter", -1), c.written) << c.stored << c.checked;
  }
}

TEST(OlderSettings, CreatingTheWindowRefreshesTheRunningColours) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nBackgroundColor=255\r\n");
  OlderSettingsPresenter w(f.ctx);
  // Neither show() nor a load has run yet: the constructor alone carries 255 from the file into
  // the running settings.
  EXPECT_EQ(f.running.BackgroundColor, 255);
  w.show();
  w.setColourSet(settings::kAlternativeColours);
  ASSERT_TRUE(w.save());
  EXPECT_EQ(f.running.colours(), settings::kAlternativeColours);
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "ShadowColor", -1), 0xFFFFFF);
}

TEST(OlderSettings, DictionaryPagesUseColumnsOfTwenty) {
  SettingsFixture f;
  for (int i = 0; i < 25; ++i) f.dictionaries.rows[Dictionary::Doctors].push_back({"Врач " + std::to_string(100 + i), i + 1});
  OlderSettingsPresenter w(f.ctx);
  w.show();
  EXPECT_EQ(w.dictionaries()[2].columnCount(), 2);
  // Column 1, row 5, both counted from zero, is cell 1 * 20 + 5 + 1 = 26, one past the 25 doctors,
  // so it has a number and no name.
  EXPECT_EQ(w.dictionaries()[2].cellText(1, 5), " 26. ");
}

// A record is two strings of up to 20 bytes, each behind a length byte: 2 * (1 + 20) = 42 bytes.
// Rows count from 1, and the empty last row is not stored.
TEST(AddressList, RecordsOfTwoShortStrings) {
  test::TempDir dir;
  AddressList list(dir.path());
  list.load();
  EXPECT_EQ(list.rows(), std::vector<AddressEntry>{AddressEntry{}});
  EXPECT_EQ(list.currentRow(), 1);
  list.nameField = "Иванов Иван Иванович-Петров";  // 27 characters
  list.addressField = "192.168.100.200";
  ASSERT_TRUE(list.remember());
  const std::string bytes = readFile(dir / "doctorIP.dta");
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[0], 20);
  EXPECT_EQ(bytes.substr(1, 20), cp::utf8ToCp1251("Иванов Иван Иванович"));
  EXPECT_EQ(bytes[21], 15);
  EXPECT_EQ(bytes.substr(22, 15), "192.168.100.200");
  ASSERT_EQ(list.rows().size(), 2u);
  EXPECT_EQ(list.rows()[0].name, "Иванов Иван Иванович");
  // The empty last row appends; a row above it is rewritten in place.
  list.selectRow(2);
  list.nameField = "Б";
  list.addressField = "10.0.0.2";
  ASSERT_TRUE(list.remember());
  list.selectRow(1);
  EXPECT_EQ(list.addressField, "192.168.100.200");
  list.addressField = "10.0.0.1";
  ASSERT_TRUE(list.remember());
  // Still 2 * 42 bytes: the edit of row 1 replaced its record and did not add a third.
  EXPECT_EQ(readFile(dir / "doctorIP.dta").size(), 84u);
  AddressList again(dir.path());
  again.load();
  EXPECT_EQ(again.rows(), (std::vector<AddressEntry>{{"Иванов Иван Иванович", "10.0.0.1"}, {"Б", "10.0.0.2"}, {}}));
  EXPECT_EQ(again.nameField, "Иванов Иван Иванович");
}

}  // namespace
}  // namespace talvesk::settingsui
