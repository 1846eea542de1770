/*
 * Tests the backup rules as plain functions, without a window or a running program: when a copy is
 * due, how its folder is named, which old copy goes and what is copied. Times are built by at()
 * and passed in, so no result depends on the clock. FakeEngine takes the place of the database
 * engine, while files and folders are real ones in a temporary directory.
 */
#include "shell/ExitBackup.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace talvesk::app {
namespace {

using namespace std::chrono;

// Takes the calendar fields as local time directly, with no time zone conversion, so the results
// are the same on every machine.
LocalTime at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
  return LocalTime(sys_days(year{y} / mo / d).time_since_epoch()) + hours(h) + minutes(mi);
}

// Copies the file as it is and remembers what it was asked to copy.
class FakeEngine : public platform::IDatabaseBackup {
 public:
  bool copyDatabase(const std::filesystem::path& s, const std::filesystem::path& t, std::string& error) override {
    // Noted before the failure check, so refused files are listed too.
    asked.push_back(s.filename().string());
    if (fail) {
      error = "engine refused";
      return false;
    }
    std::error_code ec;
    return std::filesystem::copy_file(s, t, std::filesystem::copy_options::overwrite_existing, ec);
  }
  std::vector<std::string> asked;
  bool fail = false;
};

TEST(ExitBackup, BothThresholdsMustBeExceeded) {
  struct Case {
    int days;
    long long growth;
    int viewArchive;
    bool due;
  };
  // A growth of 1001 is enough and 1000 is not. A viewArchive of 1 blocks the copy whatever the
  // other values, while 2 does not.
  const Case cases[] = {
      {31, 1001, 0, true}, {31, 1000, 0, false}, {30, 5000, 0, false}, {400, 1001, 1, false}, {31, 1001, 2, true},
  };
  const LocalTime now = at(2024, 5, 20, 12, 0);
  for (const Case& c : cases) {
    BackupState s;
    // The extra minute shows that whole days are counted: 30 days and one minute is still 30,
    // which is not over the limit.
    s.LastBackUp = now - days(c.days) - minutes(1);
    s.lastECG = 500;
    EXPECT_EQ(backupDue(s, 500 + c.growth, now, c.viewArchive), c.due) << c.days << " " << c.growth;
  }
  BackupState never;
  // Without an earlier copy the date is no obstacle, and the growth is counted from 1: 1002 - 1 =
  // 1001 is due, 1001 - 1 = 1000 is not.
  EXPECT_TRUE(backupDue(never, 1002, now, 0));
  EXPECT_FALSE(backupDue(never, 1001, now, 0));
  // Here the limits come from the state itself, 2 days and 10 records, and 3 days with 11 records
  // pass both.
  BackupState custom{now - days(3), 0, 2, 10, 2};
  EXPECT_TRUE(backupDue(custom, 11, now, 0));
}

TEST(ExitBackup, FolderNamesAreTheMinuteOfTheCopy) {
  // Seconds are cut off, not rounded: 09:05:59 still gives 0905.
  EXPECT_EQ(copyFolderName(at(2024, 3, 7, 9, 5) + seconds(59)), "2403070905");
  EXPECT_EQ(copyFolderTime("2403070905"), at(2024, 3, 7, 9, 5));
  // Refused in turn for nine digits instead of ten, for month 13 and for a letter among the
  // digits.
  EXPECT_FALSE(copyFolderTime("240307090"));
  EXPECT_FALSE(copyFolderTime("2413070905"));
  EXPECT_FALSE(copyFolderTime("24030709x5"));
  EXPECT_EQ(copyRootOf("/opt/t/DTAFB"), std::filesystem::path("/opt/t/copy"));
  // With a trailing slash, parent_path() alone would give the data folder itself, so the slash
  // needs its own case.
  EXPECT_EQ(copyRootOf("/opt/t/DTAFB/"), std::filesystem::path("/opt/t/copy"));
}

TEST(ExitBackup, RotationRemovesOnlyTheOldestCompleteCopy) {
  test::TempDir dir;
  const auto root = dir / "copy";
  for (const char* n : {"2401010800", "2312311700", "2402150930"}) test::writeFile(root / n / "W12.fdb", "db");
  test::writeFile(root / "2301010000" / "other.txt", "no database here");  // not a copy
  test::writeFile(root / "manual" / "W12.fdb", "kept by hand");            // not a time
  test::writeFile(root / "2405200900" / "W12.fdb", "the new one");         // excluded
  // Three complete copies remain once the new one is excluded, one more than the two to keep, so
  // 2312311700 goes as the earliest time.
  const auto removed = rotateCopies(root, 2, root / "2405200900");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->filename(), "2312311700");
  for (const char* n : {"2401010800", "2402150930", "2301010000", "manual", "2405200900"})
    EXPECT_TRUE(std::filesystem::exists(root / n)) << n;
  // Two left: nothing more goes.
  EXPECT_FALSE(rotateCopies(root, 2, root / "2405200900"));
  EXPECT_EQ(completeCopies(root, root / "2405200900").size(), 2u);
}

TEST(ExitBackup, CopiesEveryFdFileDatabasesThroughTheEngine) {
  test::TempDir dir;
  const auto data = dir / "DTAFB";
  test::writeFile(data / "W12.fdb", "database");
  test::writeFile(data / "Arch.FDB", "second database");
  test::writeFile(data / "W12.fdd", "not a database");
  test::writeFile(data / "ecg.ini", "[options]\r\n");
  test::writeFile(data / "pos.dta", "0123456789");
  FakeEngine engine;
  const LocalTime now = at(2024, 5, 20, 12, 30);
  BackupResult r = copyDataFiles(data, now, engine);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.folder, dir / "copy" / "2405201230");
  // Directory iteration has no fixed order, so the names are sorted before comparing. W12.fdd is
  // not among them: it is copied without the engine.
  std::sort(engine.asked.begin(), engine.asked.end());
  EXPECT_EQ(engine.asked, (std::vector<std::string>{"Arch.FDB", "W12.fdb"}));
  EXPECT_EQ(test::readFile(r.folder / "W12.fdd"), "not a database");
  EXPECT_TRUE(std::filesystem::exists(r.folder / "W12.fdb"));
  EXPECT_FALSE(std::filesystem::exists(r.folder / "ecg.ini"));
  EXPECT_FALSE(std::filesystem::exists(r.folder / "pos.dta"));

  // A second exit within the minute writes into the same folder.
  test::writeFile(data / "W12.fdd", "changed");
  // 12:30:20 falls in the same minute, so the folder name repeats and the files already there must
  // be overwritten.
  r = copyDataFiles(data, now + seconds(20), engine);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(test::readFile(r.folder / "W12.fdd"), "changed");
}

TEST(ExitBackup, AFailedDatabaseCopyIsReported) {
  test::TempDir dir;
  test::writeFile(dir / "DTAFB" / "W12.fdb", "database");
  FakeEngine engine;
  engine.fail = true;
  const BackupResult r = copyDataFiles(dir / "DTAFB", at(2024, 1, 1), engine);
  EXPECT_FALSE(r.ok);
  // The engine's text gets the file name in front, so the user can tell which database failed.
  EXPECT_EQ(r.error, "W12.fdb: engine refused");
}

}  // namespace
}  // namespace talvesk::app
