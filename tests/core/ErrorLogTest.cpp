/*
 * Exercises the error log and the two things that feed it: TMyException, which logs itself when
 * constructed, and StageGuard, which turns a failure inside a stage into a TMyException carrying
 * the stage name. Lines are kept newest first, up to 500 after an addition, and saved in
 * Windows-1251. Exceptions write to the shared log returned by MyExceptionLog, so a test that
 * reads their lines first opens that log in its own folder. A log that cannot be written must
 * never raise a second error.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/ErrorLog.h"

using namespace talvesk;

namespace {

logs::Clock fixedClock() {
  return [] { return logs::LocalDateTime{2024, 3, 5, 7, 8, 9, 45}; };
}

std::string oldLine(int i) { return "01/01/2020 00:00:00: (old) " + std::to_string(i); }

// A path that no one can write, not even root: its parent is a regular file.
std::filesystem::path unwritable(const test::TempDir& dir) {
  test::writeFile(dir / "plain", "x");
  return dir / "plain" / "Errors.log";
}

}  // namespace

TEST(ErrorLog, LineFormatNewestFirstInWindows1251) {
  test::TempDir dir;
  TMyExceptionLog log(dir / "Errors.log", fixedClock());
  EXPECT_TRUE(log.Add("(first) a"));
  EXPECT_TRUE(log.Add("(второй) б"));
  EXPECT_EQ(test::readFile(dir / "Errors.log"),
            "05/03/2024 07:08:09: (\xE2\xF2\xEE\xF0\xEE\xE9) \xE1\n"
            "05/03/2024 07:08:09: (first) a\n");
}

TEST(ErrorLog, TheLineAfterTheLimitDropsTheOldest) {
  test::TempDir dir;
  TMyExceptionLog log(dir / "Errors.log", fixedClock());
  for (int i = 0; i <= 500; ++i) log.Add(std::to_string(i));
  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "05/03/2024 07:08:09: 500");
  EXPECT_EQ(lines.back(), "05/03/2024 07:08:09: 1");
}

TEST(ErrorLog, AnOversizedFileIsKeptUntilTheNextLine) {
  test::TempDir dir;
  std::string content;
  for (int i = 0; i < 600; ++i) content += oldLine(i) + "\r\n";
  test::writeFile(dir / "Errors.log", content);

  TMyExceptionLog log(dir / "Errors.log", fixedClock());
  // Loading neither trims nor rewrites the file; the limit is applied by the next Add.
  EXPECT_EQ(log.Lines().size(), 600u);
  EXPECT_EQ(test::readFile(dir / "Errors.log"), content);

  log.Add("(new) x");
  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines[0], "05/03/2024 07:08:09: (new) x");
  EXPECT_EQ(lines[1], oldLine(0));
  // With the new line in front there is room for 499 old ones, numbers 0 to 498, so the cut falls
  // at the end of the file.
  EXPECT_EQ(lines[499], oldLine(498));
}

TEST(ErrorLog, ConcurrentWritersLeaveOnlyWholeLines) {
  test::TempDir dir;
  TMyExceptionLog log(dir / "Errors.log");
  // Eight threads with 50 lines each make 400, which stays under the limit of 500, so a missing
  // line means a lost write and not trimming.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int k = 0; k < kPerThread; ++k) log.Add("(thread " + std::to_string(t) + ") line " + std::to_string(k));
    });
  for (auto& th : threads) th.join();

  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
  const std::regex whole(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: \(thread (\d)\) line (\d+))");
  std::set<std::string> seen;
  // Starts one above the highest line number, 49, so the first line met for a thread passes the
  // check. From there the numbers must fall, as the file runs from newest to oldest.
  std::vector<int> lastSeen(kThreads, kPerThread);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    const int t = std::stoi(m[1]);
    const int k = std::stoi(m[2]);
    EXPECT_LT(k, lastSeen[static_cast<std::size_t>(t)]) << "each thread's lines newest first";
    lastSeen[static_cast<std::size_t>(t)] = k;
    seen.insert(m[1].str() + "/" + m[2].str());
  }
  // The set holds thread and line number pairs, so a line written twice would make it smaller than
  // the file.
  EXPECT_EQ(seen.size(), lines.size());
}

TEST(ErrorLog, AnUnwritableLogReportsInsteadOfThrowing) {
  test::TempDir dir;
  TMyExceptionLog log(unwritable(dir), fixedClock());
  // Starts as true so that the false expected below has to come from Add.
  bool stored = true;
  EXPECT_NO_THROW(stored = log.Add("(x) y"));
  EXPECT_FALSE(stored);
  EXPECT_EQ(log.Lines().size(), 1u) << "the line stays in memory for the next save";
}

TEST(ErrorLog, AThrowingClockDoesNotEscape) {
  test::TempDir dir;
  // The return type is spelled out because a lambda that just throws would deduce void and not
  // convert to a clock.
  TMyExceptionLog log(dir / "Errors.log", []() -> logs::LocalDateTime { throw std::runtime_error("clock"); });
  EXPECT_FALSE(log.Add("x"));
}

TEST(TMyException, MessageIsTheTextAndTheLogLineNamesIt) {
  test::TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  // Construction alone writes the log line; nothing is thrown here.
  TMyException e("Start run", "x");
  EXPECT_STREQ(e.what(), "x");
  EXPECT_EQ(e.Name(), "Start run");
  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: \(Start run\) x)")))
      << lines[0];
}

TEST(TMyException, CreatingOneWithAnUnwritableLogDoesNotThrow) {
  test::TempDir dir;
  MyExceptionLog().Open(unwritable(dir));
  EXPECT_NO_THROW({ TMyException e("voltage", "no answer"); });
  // The shared log outlives this test, so it is moved off the unwritable path.
  MyExceptionLog().Open(dir / "Errors.log");
}

TEST(StageGuard, PassesTheResultThrough) {
  EXPECT_EQ(StageGuard("Start run", [] { return 42; }), 42);
}

TEST(StageGuard, RenamesAnyFailureAfterTheStage) {
  test::TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  try {
    StageGuard("Start before createform", [] { throw std::out_of_range("boom"); });
    FAIL() << "the guard must rethrow";
  } catch (const TMyException& e) {
    EXPECT_EQ(e.Name(), "Start before createform");
    EXPECT_STREQ(e.what(), "boom");
  }
  try {
    // An int carries no message, so the guard supplies a fixed text (unknown error) in place of
    // what().
    StageGuard("showecgwork", [] { throw 5; });
    FAIL();
  } catch (const TMyException& e) {
    EXPECT_STREQ(e.what(), "Неизвестная ошибка");
  }
  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), 2u);
  // The newest line comes first, so the earlier failure is at index 1.
  EXPECT_NE(lines[1].find("(Start before createform) boom"), std::string::npos);
}

TEST(StageGuard, NestedStagesLogInnermostFirst) {
  test::TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  // The inner guard logs and throws first; the outer one catches that exception, logs the same
  // text under its own name and throws again. One fault thus leaves two lines, with the outer
  // stage on top.
  EXPECT_THROW(StageGuard("Start create forms",
                          [] { StageGuard("Start create fbase forms", [] { throw std::runtime_error("db"); }); }),
               TMyException);
  const auto lines = logs::readLines(dir / "Errors.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("(Start create forms) db"), std::string::npos);
  EXPECT_NE(lines[1].find("(Start create fbase forms) db"), std::string::npos);
}

// The expected value is chosen at compile time by NDEBUG, the macro that also disables assert.
TEST(IsDebugBuild, FollowsTheBuildType) {
#ifdef NDEBUG
  EXPECT_FALSE(IsDebugBuild());
#else
  EXPECT_TRUE(IsDebugBuild());
#endif
}
