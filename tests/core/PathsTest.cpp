/*
 * Checks how the program's folders follow environment variables and an in-process override, and
 * how file names are found regardless of case.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "core/Paths.h"

using namespace talvesk;

TEST(Paths, ProgramDirFollowsEnvironmentAndOverride) {
  test::TempDir dir;
  setenv("TALVESK_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(paths::programDir(), dir.path());
  EXPECT_EQ(paths::settingsDir(), dir.path() / "DTAFB");
  paths::overrideProgramDir("/x/y");
  // The override outranks TALVESK_HOME, which is still set at this point.
  EXPECT_EQ(paths::programDir(), std::filesystem::path("/x/y"));
  paths::overrideProgramDir({});
  unsetenv("TALVESK_HOME");
  EXPECT_NE(paths::programDir(), dir.path());
}

TEST(Paths, WindowsDirDefault) {
  unsetenv("TALVESK_SYSCONF");
  EXPECT_EQ(paths::windowsDir(), std::filesystem::path("/etc/talvesk"));
}

TEST(Paths, FindNoCase) {
  test::TempDir dir;
  test::writeFile(dir / "DAN.DTA", "x");
  test::writeFile(dir / "Ёлка.txt", "y");
  EXPECT_EQ(paths::findNoCase(dir.path(), "dan.dta"), dir / "DAN.DTA");
  // Case folding has to cover Cyrillic too, and the path returned carries the spelling on disk,
  // not the one asked for.
  EXPECT_EQ(paths::findNoCase(dir.path(), "ёЛКА.TXT"), dir / "Ёлка.txt");
  EXPECT_FALSE(paths::findNoCase(dir.path(), "pos.dta").has_value());
  EXPECT_FALSE(paths::findNoCase(dir.path() / "missing", "x").has_value());
}
