#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/SystemHelpers.h"
#include "settings/NastRecord.h"
#include "settings/OptionFlags.h"

namespace {
std::vector<std::int16_t> textToInt16Array(std::string_view bytes, std::size_t words) {
  std::vector<std::int16_t> out(words);
  talvesk::TextToInt16Array(bytes, out);
  return out;
}
std::string int16ArrayToText(const std::vector<std::int16_t>& words) { return talvesk::Int16ArrayToText(words); }
}  // namespace

using namespace talvesk::settings;
using talvesk::IniFile;
using namespace talvesk::test;
namespace cp = talvesk::cp;

namespace {

struct Fixture {
  TempDir dir;
  SettingsFiles files{dir / "DTAFB", dir / "etc", dir / "DTAFB"};
  NastRecord record;
  EcgSettings running;
  OptionFlags flags{record, running, files};
};

// A 415-byte record whose owner organisation is `name` (UTF-8) coded as the
// program keeps it.
std::vector<std::uint8_t> recordWithOwner(const std::string& name) {
  std::vector<std::uint8_t> bytes(NastRecord::kSize, 0xEE);
  auto words = textToInt16Array(cp::utf8ToCp866(name), NastRecord::kOwnerWords);
  for (std::size_t i = 0; i < words.size(); ++i) {
    bytes[NastRecord::kOwnerOffset + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    bytes[NastRecord::kOwnerOffset + 2 * i + 1] = static_cast<std::uint8_t>((words[i] >> 8) & 0xFF);
  }
  return bytes;
}

std::string asString(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST(OptionFlags, RecordFlagsAreWordsAtTheirOffsets) {
  Fixture f;
  const int offsets[9] = {283, 245, 289, 249, 251, 257, 259, 303, 235};
  for (int n = 0; n <= 8; ++n) {
    EXPECT_FALSE(f.flags.read(n, SetupWindow::Settings)) << n;
    ASSERT_TRUE(f.flags.write(n, true, SetupWindow::Settings));
    EXPECT_EQ(f.record.word(offsets[n]), 1) << n;
    EXPECT_TRUE(f.flags.read(n, SetupWindow::OlderSettings)) << n;
    f.record.setWord(offsets[n], 7);  // any word other than 0 reads as set
    EXPECT_TRUE(f.flags.read(n, SetupWindow::Settings));
    ASSERT_TRUE(f.flags.write(n, false, SetupWindow::OlderSettings));
    EXPECT_EQ(f.record.word(offsets[n]), 0);
  }
  // Record flags change the record in memory only.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "DTAFB/nast.nsi"));
  EXPECT_FALSE(std::filesystem::exists(f.files.settingsFile()));
}

TEST(OptionFlags, FileFlagsReadTheirKeysWithTheirDefaults) {
  Fixture f;
  struct Case { int n; bool def; };
  const Case cases[] = {{9, false}, {11, true}, {12, false}, {14, false}, {15, true}, {16, true},
                        {17, false}, {18, false}, {19, true}, {21, false}};
  for (const Case& c : cases) EXPECT_EQ(f.flags.read(c.n, SetupWindow::Settings), c.def) << c.n;
  EXPECT_FALSE(f.flags.read(10, SetupWindow::OlderSettings));
  EXPECT_FALSE(f.flags.read(13, SetupWindow::OlderSettings));
  EXPECT_FALSE(f.flags.read(20, SetupWindow::OlderSettings));

  writeFile(f.files.settingsFile(),
            "[OPTIONS]\r\nCONNECTION=1\r\nViewServer=1\r\nSerialAnalis=2\r\nSendECGOnConsulting=1\r\nCard=1\r\n");
  EXPECT_TRUE(f.flags.read(18, SetupWindow::Settings));
  // The settings window keeps 10, 13 and 20 in its own choices and reads them as clear.
  EXPECT_FALSE(f.flags.read(10, SetupWindow::Settings));
  EXPECT_FALSE(f.flags.read(13, SetupWindow::Settings));
  EXPECT_FALSE(f.flags.read(20, SetupWindow::Settings));
  EXPECT_TRUE(f.flags.read(10, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.flags.read(13, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.flags.read(20, SetupWindow::OlderSettings));
  // The older window has flags 0..20 only.
  EXPECT_TRUE(f.flags.read(21, SetupWindow::Settings));
  EXPECT_FALSE(f.flags.read(21, SetupWindow::OlderSettings));
  EXPECT_FALSE(f.flags.read(22, SetupWindow::Settings));
  EXPECT_FALSE(f.flags.read(-1, SetupWindow::Settings));
}

TEST(OptionFlags, WritingAFileFlagWritesItsKey) {
  Fixture f;
  ASSERT_TRUE(f.flags.write(12, true, SetupWindow::Settings));
  ASSERT_TRUE(f.flags.write(11, false, SetupWindow::OlderSettings));
  ASSERT_TRUE(f.flags.write(14, true, SetupWindow::OlderSettings));
  ASSERT_TRUE(f.flags.write(21, true, SetupWindow::Settings));
  IniFile ini(f.files.settingsFile());
  EXPECT_EQ(ini.readString("options", "ViewArchive"), "1");
  EXPECT_EQ(ini.readString("options", "PacientSelect"), "0");
  EXPECT_EQ(ini.readString("options", "SetConnect"), "1");
  EXPECT_EQ(ini.readString("options", "SendECGOnConsulting"), "1");
}

// Flag x window -> whether writing the flag (to the opposite of its running
// value) changes the running setting of its key. Only 12, 14 and 19 in both
// windows and 9 and 21 in the settings window do; the other keys are read
// from the file where they are used.
TEST(OptionFlags, WhichWrittenFlagsChangeTheirRunningSetting) {
  struct Case {
    int n;
    SetupWindow window;
    bool changes;
  };
  const auto N = SetupWindow::Settings;
  const auto O = SetupWindow::OlderSettings;
  const Case cases[] = {
      {9, N, true},   {9, O, false},  {10, N, false}, {10, O, false}, {11, N, false}, {11, O, false},
      {12, N, true},  {12, O, true},  {13, N, false}, {13, O, false}, {14, N, true},  {14, O, true},
      {15, N, false}, {15, O, false}, {16, N, false}, {16, O, false}, {17, N, false}, {17, O, false},
      {18, N, false}, {18, O, false}, {19, N, true},  {19, O, true},  {20, N, false}, {20, O, false},
      {21, N, true},  {21, O, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    const OptionFlagSpec& spec = optionFlagTable()[c.n];
    const KeySpec* key = EcgSettings::findKey(spec.key);
    ASSERT_NE(key, nullptr) << c.n;
    auto runningValue = [&] {
      if (auto b = std::get_if<bool EcgSettings::*>(&key->member)) return (f.running.**b) ? 1 : 0;
      return f.running.*std::get<int EcgSettings::*>(key->member);
    };
    const int before = runningValue();
    ASSERT_TRUE(f.flags.write(c.n, before == 0, c.window));
    EXPECT_EQ(runningValue() != before, c.changes) << "flag " << c.n << (c.window == N ? " N" : " O");
    EXPECT_EQ(updatesRunning(c.n, c.window), c.changes) << c.n;
  }
  // Record flags change the record only.
  Fixture f;
  EcgSettings untouched = f.running;
  ASSERT_TRUE(f.flags.write(4, true, SetupWindow::Settings));
  EXPECT_EQ(f.running.colours(), untouched.colours());
  EXPECT_FALSE(updatesRunning(4, SetupWindow::Settings));
}

TEST(OptionFlags, FlagsAWindowDoesNotWriteAreIgnored) {
  Fixture f;
  EXPECT_TRUE(f.flags.write(10, true, SetupWindow::Settings));
  EXPECT_TRUE(f.flags.write(13, true, SetupWindow::Settings));
  EXPECT_TRUE(f.flags.write(20, true, SetupWindow::Settings));
  EXPECT_TRUE(f.flags.write(20, true, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.flags.write(21, true, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.flags.write(40, true, SetupWindow::Settings));
  EXPECT_FALSE(std::filesystem::exists(f.files.settingsFile()));
  ASSERT_TRUE(f.flags.write(10, true, SetupWindow::OlderSettings));
  EXPECT_EQ(IniFile(f.files.settingsFile()).readString("options", "CONNECTION"), "1");
}

TEST(OptionFlags, NormaFlagDrivesThePrintedWord) {
  Fixture f;
  f.running.ShowNorma = true;
  EXPECT_TRUE(f.flags.read(15, SetupWindow::Settings));  // absent key: set
  EXPECT_FALSE(f.running.ShowNorma);
  ASSERT_TRUE(f.flags.write(15, false, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.running.ShowNorma);
  f.running.ShowNorma = false;
  EXPECT_FALSE(f.flags.read(15, SetupWindow::OlderSettings));
  EXPECT_TRUE(f.running.ShowNorma);
}

TEST(OptionFlags, RefusedWriteKeepsTheRunningSetting) {
  Fixture f;
  std::filesystem::create_directories(f.files.settingsFile());
  std::string error;
  EXPECT_FALSE(f.flags.write(19, false, SetupWindow::Settings, &error));
  EXPECT_EQ(error, "Unable to write to " + f.files.settingsFile().string());
  EXPECT_TRUE(f.running.SendECGToServer);
}

TEST(CodedText, DecodesUntilTheFirstWordThatIsNotPositive) {
  EXPECT_EQ(int16ArrayToText(std::vector<std::int16_t>{0, 500, 600}), "");
  auto words = textToInt16Array("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 30);
  for (std::int16_t w : words) EXPECT_GT(w, 0);
  EXPECT_EQ(int16ArrayToText(words), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
  words[3] = -5;
  EXPECT_EQ(int16ArrayToText(words), "ABC");
  // Equal letters do not give equal words, and the text is not readable in the array.
  auto same = textToInt16Array("AAAA", 4);
  EXPECT_NE(same[0], same[2]);
  std::string high(30, '\xFF');
  EXPECT_EQ(int16ArrayToText(textToInt16Array(high, 30)), high);
}

TEST(NastRecord, OwnerOrganisationIsDecodedFromDosText) {
  NastRecord r;
  ASSERT_TRUE(r.setBytes(recordWithOwner("ГКБ №1 Ёлкино")));
  EXPECT_EQ(r.ownerOrganization(), "ГКБ №1 Ёлкино");
  EXPECT_FALSE(r.setBytes(std::vector<std::uint8_t>(414, 0)));
  EXPECT_EQ(r.ownerOrganization(), "ГКБ №1 Ёлкино");
}

TEST(NastRecord, LoadSaveAndDamagedFiles) {
  TempDir dir;
  NastRecord r;
  r.setWord(245, 1);
  std::string error;
  EXPECT_TRUE(r.load(dir.path(), &error));  // missing: no error, record unchanged
  EXPECT_EQ(r.word(245), 1);

  writeFile(dir / "nast.nsi", std::string(300, '\0'));
  EXPECT_FALSE(r.load(dir.path(), &error));  // short: reported, record unchanged
  EXPECT_NE(error.find("shorter"), std::string::npos);
  EXPECT_EQ(r.word(245), 1);

  auto bytes = recordWithOwner("Поликлиника");
  writeFile(dir / "NAST.NSI", asString(bytes) + "trailing bytes of a second record");
  std::filesystem::remove(dir / "nast.nsi");
  ASSERT_TRUE(r.load(dir.path(), &error)) << error;
  EXPECT_EQ(r.ownerOrganization(), "Поликлиника");
  EXPECT_EQ(r.word(245), static_cast<std::int16_t>(0xEEEE));
  r.setWord(235, 1);
  ASSERT_TRUE(r.save(dir.path(), &error)) << error;
  auto saved = readFile(dir / "NAST.NSI");  // the existing file is replaced, not joined by a second
  ASSERT_EQ(saved.size(), NastRecord::kSize);
  EXPECT_EQ(saved[235], 1);
  EXPECT_EQ(saved[236], 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "nast.nsi"));
}

TEST(NastRecord, InstitutionNamePrefersTheNewRecord) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(readInstitutionName(dir.path(), &error), "");
  EXPECT_EQ(error, "");
  writeFile(dir / "nast.nsi", asString(recordWithOwner("Старое имя")));
  EXPECT_EQ(readInstitutionName(dir.path()), "Старое имя");

  auto words = textToInt16Array(cp::utf8ToCp866("Новое имя учреждения"), 100);
  std::string newRecord;
  for (std::int16_t w : words) {
    newRecord += static_cast<char>(w & 0xFF);
    newRecord += static_cast<char>((w >> 8) & 0xFF);
  }
  writeFile(dir / "nast_new.nsi", newRecord);
  EXPECT_EQ(readInstitutionName(dir.path()), "Новое имя учреждения");

  // A damaged file counts as absent and says why; start-up goes on.
  writeFile(dir / "nast_new.nsi", "short");
  EXPECT_EQ(readInstitutionName(dir.path(), &error), "Старое имя");
  EXPECT_NE(error.find("nast_new.nsi"), std::string::npos);
}
