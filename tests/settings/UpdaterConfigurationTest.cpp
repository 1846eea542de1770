// The updater's settings file and the auto-update choices.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "settings/UpdaterConfiguration.h"

namespace talvesk::settings {
namespace {

TEST(UpdaterConfiguration, DefaultsDependOnWhetherTheFileExists) {
  test::TempDir dir;
  const auto file = UpdaterConfiguration::FileIn(dir.path());
  EXPECT_EQ(file.filename(), "Updater.exe.cfg");
  EXPECT_EQ(UpdaterConfiguration(file).AutoUpdateInterval, -1);
  test::writeFile(file, "[SERVER]\r\nURL=http://updates.example/\r\n[SCHEDULE]\r\nLastTimestamp=46000.25\r\n");
  const UpdaterConfiguration read(file);
  EXPECT_EQ(read.URL, "http://updates.example/");
  EXPECT_EQ(read.LastTimestamp, 46000.25);
  EXPECT_EQ(read.AutoUpdateInterval, 0);
}

TEST(UpdaterConfiguration, TheIntervalIsWrittenAtOnceWithAPoint) {
  test::TempDir dir;
  const auto file = UpdaterConfiguration::FileIn(dir.path());
  test::writeFile(file, "[SERVER]\r\nURL=x\r\n");
  UpdaterConfiguration c(file);
  c.SetAutoUpdateInterval(0.5);
  EXPECT_NE(test::readFile(file).find("AutoUpdateInterval=0.5"), std::string::npos) << test::readFile(file);
  EXPECT_NE(test::readFile(file).find("URL=x"), std::string::npos);
  EXPECT_EQ(UpdaterConfiguration(file).AutoUpdateInterval, 0.5);
}

TEST(AutoUpdateChoice, IntervalsAndChoicesMapBothWays) {
  struct Case {
    double days;
    int choice;
  } cases[] = {{-1, 0}, {-7, 0}, {1, 1}, {7, 2}, {30, 3}, {90, 4}, {180, 5}, {2, -1}, {0, -1}, {0.5, -1}};
  for (const auto& c : cases) EXPECT_EQ(AutoUpdateChoiceOf(c.days), c.choice) << c.days;
  EXPECT_STREQ(kAutoUpdateChoices[2].text, "Обновлять раз в неделю");
  EXPECT_STREQ(kAutoUpdateChoices[0].text, "Отключено");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(AutoUpdateChoiceOf(AutoUpdateDaysOf(i)), i);
  EXPECT_EQ(AutoUpdateDaysOf(6), -1);
  EXPECT_EQ(AutoUpdateDaysOf(-1), -1);
}

}  // namespace
}  // namespace talvesk::settings
