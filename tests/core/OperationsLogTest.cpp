/*
 * Runs the journal writer and the log readers against real files, with a temporary folder for each
 * test. Time comes from a scripted clock, so whole lines, file names and byte counts can be
 * compared exactly. Text goes in as UTF-8 and is expected on disk in Windows-1251, one byte per
 * Cyrillic letter, hence the hex escapes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/OperationsLog.h"

using namespace talvesk;

namespace {

// A clock that hands out the given moments one after another, then stays at the last.
logs::Clock steppingClock(std::vector<logs::LocalDateTime> moments) {
  // The list and the position sit behind a shared pointer, so copies of the returned lambda
  // advance one common position. The list needs at least one moment, because size() - 1 wraps
  // round on an empty one.
  auto state = std::make_shared<std::pair<std::vector<logs::LocalDateTime>, std::size_t>>(std::move(moments), 0);
  return [state] {
    auto& [list, i] = *state;
    return list[std::min(i++, list.size() - 1)];
  };
}

const logs::LocalDateTime kNoon{2024, 3, 5, 12, 0, 1, 0};

ino_t inodeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

}  // namespace

TEST(OperationsLog, LinesAreAppendedAndReadBackNewestFirst) {
  test::TempDir dir;
  OperationsJournal journal(dir.path(), steppingClock({kNoon}));
  EXPECT_TRUE(journal.WriteOperationsLog("wakeup", "после сна"));
  EXPECT_TRUE(journal.WriteOperationsLog("PrintECG", "2 стр."));
  EXPECT_EQ(test::readFile(dir / "Operations.log"),
            "05/03/2024 12:00:01: wakeup, \xEF\xEE\xF1\xEB\xE5 \xF1\xED\xE0\n"
            "05/03/2024 12:00:01: PrintECG, 2 \xF1\xF2\xF0.\n");
  const auto newest = ReadLogNewestFirst(dir / "Operations.log");
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0], "05/03/2024 12:00:01: PrintECG, 2 \xF1\xF2\xF0.");
}

TEST(OperationsLog, AWriteAppendsWithoutRewritingTheFile) {
  test::TempDir dir;
  // A journal left by an older installation, newest line first.
  const std::string before = "02/01/2024 10:00:00: sleep, b\r\n01/01/2024 10:00:00: wakeup, a\r\n";
  test::writeFile(dir / "Operations.log", before);
  const ino_t inode = inodeOf(dir / "Operations.log");

  OperationsJournal journal(dir.path(), steppingClock({kNoon}));
  ASSERT_TRUE(journal.WriteOperationsLog("BtnPrintClick", "x"));
  const std::string after = test::readFile(dir / "Operations.log");
  // Writing a temporary file and renaming it over the journal would give a new inode even with
  // identical text.
  EXPECT_EQ(inodeOf(dir / "Operations.log"), inode) << "the file was replaced, not appended to";
  EXPECT_EQ(after, before + "05/03/2024 12:00:01: BtnPrintClick, x\n");
}

TEST(OperationsLog, ALargeJournalMovesAsideAndANewOneBegins) {
  test::TempDir dir;
  OperationsJournal journal(dir.path(), steppingClock({kNoon}), 50);
  journal.WriteOperationsLog("a", "1");  // 26 bytes
  journal.WriteOperationsLog("a", "2");  // 52 bytes: at the limit for the next line
  // The second write found 26 bytes, below the limit of 50, and was appended. This one finds 52,
  // so the two old lines move to Operations.log.1 first.
  journal.WriteOperationsLog("a", "3");
  EXPECT_EQ(logs::readLines(dir / "Operations.log.1").size(), 2u);
  EXPECT_EQ(test::readFile(dir / "Operations.log"), "05/03/2024 12:00:01: a, 3\n");
}

TEST(OperationsLog, MidnightStartsANewDailyOpenLog) {
  test::TempDir dir;
  // There is one moment per write, so a write may read the clock only once: a second reading would
  // date the first line in 2025.
  OperationsJournal journal(dir.path(),
                            steppingClock({{2024, 12, 31, 23, 59, 59, 0}, {2025, 1, 1, 0, 0, 1, 0}}));
  EXPECT_TRUE(journal.WriteOpenLog("PrintDecision", "Иванов"));
  EXPECT_TRUE(journal.WriteOpenLog("PrintDecision", "Петров"));
  EXPECT_EQ(test::readFile(dir / "Open31_12_2024.log"),
            "31/12/2024 23:59:59: PrintDecision, \xC8\xE2\xE0\xED\xEE\xE2\n");
  EXPECT_EQ(test::readFile(dir / "Open01_01_2025.log"),
            "01/01/2025 00:00:01: PrintDecision, \xCF\xE5\xF2\xF0\xEE\xE2\n");
}

TEST(OperationsLog, AnUnwritableFolderIsReportedNotThrown) {
  test::TempDir dir;
  test::writeFile(dir / "plain", "x");
  // The folder path names a regular file, so nothing can be created below it, whatever rights the
  // test runs with.
  OperationsJournal journal(dir / "plain", steppingClock({kNoon}));
  bool ok = true;
  EXPECT_NO_THROW(ok = journal.WriteOperationsLog("sleep", "x"));
  EXPECT_FALSE(ok);
  EXPECT_NO_THROW(ok = journal.WriteOpenLog("sleep", "x"));
  EXPECT_FALSE(ok);
}
