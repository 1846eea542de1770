#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "settings/EcgSettings.h"
#include "settings/SettingsFiles.h"

using namespace talvesk::settings;
using talvesk::IniFile;
using namespace talvesk::test;

TEST(SettingsFiles, RoleOfEachKey) {
  struct Case { const char* key; IniRole role; };
  const Case cases[] = {
      {"cardiomodule", IniRole::Detection}, {"CardioModule", IniRole::Detection}, {"UseSTMKVX", IniRole::Detection},
      {"Port", IniRole::Detection},         {"LastBackUp", IniRole::Backup},      {"lastbackup", IniRole::Backup},
      {"lastECG", IniRole::Backup},         {"KolDay", IniRole::Backup},          {"KOLECG", IniRole::Backup},
      {"BackUpCopy", IniRole::Backup},      {"TermoPrinter", IniRole::Settings},  {"LocPort", IniRole::Settings},
      {"ViewArchive", IniRole::Settings},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsFiles::roleOf(c.key), c.role) << c.key;
}

TEST(SettingsFiles, StandardFilesFollowTheProgramFolders) {
  TempDir dir;
  talvesk::paths::overrideProgramDir(dir / "prog");
  talvesk::paths::overrideWindowsDir(dir / "etc");
  SettingsFiles files = SettingsFiles::standard();
  talvesk::paths::overrideProgramDir({});
  talvesk::paths::overrideWindowsDir({});
  EXPECT_EQ(files.settingsFile(), dir / "prog/DTAFB/ecg.ini");
  EXPECT_EQ(files.dataFile(), files.settingsFile());
  EXPECT_EQ(files.fileFor("KolDay"), files.settingsFile());
  EXPECT_EQ(files.fileFor("cardiomodule"), files.settingsFile());  // no Windows-folder file
}

TEST(SettingsFiles, DetectedCardiomoduleGoesToTheSettingsFileWithoutAWindowsFile) {
  TempDir dir;
  SettingsFiles files(dir / "DTAFB", dir / "etc", dir / "data");
  std::filesystem::create_directories(dir / "etc");
  EcgSettings s;
  s.cardiomodule = 4;
  s.Port = 5;
  ASSERT_TRUE(s.write(files, {"cardiomodule", "Port"}));
  IniFile ini(files.settingsFile());
  EXPECT_EQ(ini.readInteger("options", "cardiomodule", 0), 4);
  EXPECT_EQ(ini.readInteger("options", "Port", 0), 5);
  EXPECT_FALSE(std::filesystem::exists(dir / "etc/ecg.ini"));
}

TEST(SettingsFiles, DetectedCardiomoduleGoesToTheWindowsFileWhenItExists) {
  TempDir dir;
  SettingsFiles files(dir / "DTAFB", dir / "etc", dir / "data");
  writeFile(dir / "etc/ECG.INI", "[Options]\r\ncardiomodule=2\r\n");  // named in another letter case
  const std::string settingsBefore = "[options]\r\ncardiomodule=2\r\nTermoPrinter=0\r\n";
  writeFile(files.settingsFile(), settingsBefore);

  EcgSettings s;
  s.cardiomodule = 4;
  s.UseSTMKVX = true;
  s.TermoPrinter = 0;
  ASSERT_TRUE(s.write(files, {"cardiomodule", "UseSTMKVX"}));
  EXPECT_EQ(readFile(files.settingsFile()), settingsBefore);
  IniFile win(dir / "etc/ECG.INI");
  EXPECT_EQ(win.readInteger("options", "cardiomodule", 0), 4);
  EXPECT_TRUE(win.readBool("options", "UseSTMKVX", false));

  // The detected code is read back from where it was written.
  EcgSettings again;
  ASSERT_TRUE(again.load(files));
  EXPECT_EQ(again.cardiomodule, 4);
  EXPECT_EQ(again.TermoPrinter, 0);
}

TEST(SettingsFiles, BackupKeysLiveInTheDataFolder) {
  TempDir dir;
  SettingsFiles files(dir / "DTAFB", dir / "etc", dir / "data");
  writeFile(files.settingsFile(), "[Options]\r\nKolDay=7\r\nKolECG=8\r\n");
  writeFile(files.dataFile(), "[options]\r\nkolday=40\r\nlastecg=123\r\n");
  EcgSettings s;
  ASSERT_TRUE(s.load(files));
  EXPECT_EQ(s.KolDay, 40);
  EXPECT_EQ(s.KolECG, 1000);  // not in the data folder's file: the default
  EXPECT_EQ(s.lastECG, 123);
  EXPECT_EQ(s.BackUpCopy, 2);

  s.lastECG = 200;
  s.KolECG = 500;
  s.ShowRR = true;
  ASSERT_TRUE(s.write(files, {"lastECG", "KolECG", "ShowRR"}));
  IniFile data(files.dataFile());
  EXPECT_EQ(data.readInteger("options", "lastECG", 0), 200);
  EXPECT_EQ(data.readInteger("options", "KolECG", 0), 500);
  EXPECT_FALSE(data.valueExists("options", "ShowRR"));
  IniFile settings(files.settingsFile());
  EXPECT_EQ(settings.readInteger("options", "KolECG", 0), 8);
  EXPECT_TRUE(settings.readBool("options", "ShowRR", false));

  files.setDataDir({});
  EXPECT_EQ(files.fileFor("lastECG"), files.settingsFile());
}
