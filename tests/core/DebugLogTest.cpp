/*
 * Covers two separate outlets for debug text: DebugLog, which hands lines to one globally
 * installed sink, and DebugInfoFile, which writes its own file. Neither may let a failure escape
 * to the caller: a throwing sink is swallowed, and a failed write comes back as false. The sink is
 * shared state, so the tests set it before use.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/DebugLog.h"
#include "core/Paths.h"

using namespace talvesk;

namespace {

struct RecordingSink : TraceSink {
  std::vector<std::string> lines;
  void AddLine(std::string_view text) override { lines.emplace_back(text); }
};

struct ThrowingSink : TraceSink {
  void AddLine(std::string_view) override { throw std::runtime_error("memo gone"); }
};

logs::Clock fixedClock() {
  return [] { return logs::LocalDateTime{2024, 3, 5, 7, 8, 9, 0}; };
}

}  // namespace

TEST(DebugLog, WithoutASinkNothingIsWritten) {
  test::TempDir dir;
  // Points the program folder at an empty one, so any file written there would be noticed.
  paths::overrideProgramDir(dir.path());
  SetTraceSink(nullptr);
  EXPECT_NO_THROW(DebugLog("N=1 I  Прох=1"));
  paths::overrideProgramDir({});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DebugLog, LinesReachTheInstalledSinkAndItsFailuresStayThere) {
  RecordingSink sink;
  SetTraceSink(&sink);
  DebugLog("first");
  DebugLog("второй");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"first", "второй"}));

  ThrowingSink bad;
  SetTraceSink(&bad);
  EXPECT_NO_THROW(DebugLog("x"));
  // The sinks live on this test's stack, so the global pointer must be cleared before they are
  // destroyed.
  SetTraceSink(nullptr);
}

TEST(DebugInfoFile, CreateWritesTheHeaderAloneAndAppendAddsLines) {
  test::TempDir dir;
  test::writeFile(dir / "debuginfo.log", "stale\n");
  DebugInfoFile file(dir / "debuginfo.log", fixedClock());
  EXPECT_TRUE(file.create());
  EXPECT_EQ(test::readFile(dir / "debuginfo.log"), "--Log file created 05.03.2024 7:08:09--\n");
  EXPECT_TRUE(file.append("ЧСС=60"));
  // The hour has no leading zero, and the UTF-8 text is stored as Windows-1251, one byte per
  // Cyrillic letter.
  EXPECT_EQ(test::readFile(dir / "debuginfo.log"), "--Log file created 05.03.2024 7:08:09--\n\xD7\xD1\xD1=60\n");
}

TEST(DebugInfoFile, AWriteFailureIsRememberedUntilTheNextWrite) {
  test::TempDir dir;
  test::writeFile(dir / "plain", "x");
  DebugInfoFile bad(dir / "plain" / "debuginfo.log", fixedClock());
  EXPECT_FALSE(bad.append("x"));
  EXPECT_TRUE(bad.failed());
  EXPECT_FALSE(bad.create());

  DebugInfoFile good(dir / "debuginfo.log", fixedClock());
  // No create call came first: append also works when the file does not exist yet.
  EXPECT_TRUE(good.append("x"));
  EXPECT_FALSE(good.failed());
}
