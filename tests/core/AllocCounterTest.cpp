/*
 * Drives the allocation counter through its life: construction on a folder, a program name and a
 * fixed clock, then optional events, then Finalize, which writes the closing summary line. The log
 * opens when a marker file named after the program exists, or when a counter is left above zero.
 * The fixed time makes whole lines and the year-month in the log name comparable as literals.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "TestSupport.h"
#include "core/AllocCounter.h"

using namespace talvesk;

namespace {

logs::Clock fixedClock() {
  return [] { return logs::LocalDateTime{2024, 3, 5, 7, 8, 9, 45}; };
}

const std::string kSummary =
    "05.03.2024,07:08:09.045(0000000000)\tSYS\tAPPLFREE\tGGLBINFN\t0000000000\t00000000h\t"
    "0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;\r\n";

}  // namespace

TEST(AllocCounter, WithoutTheMarkerTheTemporaryFolderIsLeftAlone) {
  test::TempDir dir;
  AllocCounter counter(dir.path(), "Talvesk12", fixedClock());
  // An arbitrary value no call is expected to set, so a change of errno inside Finalize would
  // show.
  errno = 1234;
  counter.Finalize();
  EXPECT_EQ(errno, 1234);
  EXPECT_FALSE(counter.LogEnabled());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AllocCounter, WithTheMarkerEachProgramEndAppendsOneSummaryLine) {
  test::TempDir dir;
  test::writeFile(dir / "Talvesk12.$s$", "");
  {
    AllocCounter counter(dir.path(), "Talvesk12", fixedClock());
    counter.Finalize();
    EXPECT_EQ(test::readFile(dir / "Talvesk12202403.log"), kSummary);
  }
  // The first counter has left its scope by now, so the two lines found below also prove that its
  // destructor adds none after Finalize.
  AllocCounter nextRun(dir.path(), "Talvesk12", fixedClock());
  nextRun.Finalize();
  EXPECT_EQ(test::readFile(dir / "Talvesk12202403.log"), kSummary + kSummary);
}

TEST(AllocCounter, AFolderNamedLikeTheMarkerDoesNotCount) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "Talvesk12.$s$");
  AllocCounter counter(dir.path(), "Talvesk12", fixedClock());
  EXPECT_FALSE(counter.LogEnabled());
  counter.Finalize();
  EXPECT_FALSE(std::filesystem::exists(dir / "Talvesk12202403.log"));
}

TEST(AllocCounter, CountedEventsAreLoggedAndALeakIsMarked) {
  test::TempDir dir;
  AllocCounter counter(dir.path(), "prog", fixedClock());
  // The name field is eight characters wide: BUF is padded with spaces and HANDLE12X below loses
  // its X.
  counter.LogEvent(1, false, "BUF", 100, 0xABCD, "record");
  counter.LogEvent(5, false, "HANDLE12X", 0, 7);
  // The release cancels the event before it, so the fifth pair returns to 0,0 while the first
  // stays at 1,100 and yields MEMLEAK.
  counter.LogEvent(5, true, "HANDLE12", 0, 7);
  counter.Finalize();  // no marker, but a counter is not zero
  const auto lines = logs::readLines(dir / "prog202403.log");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "05.03.2024,07:08:09.045(0000000000)\tSYS\tMEMRINIT\tBUF     \t0000000100\t0000ABCDh\trecord");
  EXPECT_EQ(lines[1], "05.03.2024,07:08:09.045(0000000000)\tSYS\tHNDLINIT\tHANDLE12\t0000000000\t00000007h");
  EXPECT_EQ(lines[2], "05.03.2024,07:08:09.045(0000000000)\tSYS\tHNDLFREE\tHANDLE12\t0000000000\t00000007h");
  EXPECT_EQ(lines[3],
            "05.03.2024,07:08:09.045(0000000000)\tSYS\tAPPLFREE\tGGLBINFN\t0000000000\t00000000h\t"
            "1,100;0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;MEMLEAK");
}

TEST(AllocCounter, BaseName) {
  EXPECT_EQ(AllocBaseName("/opt/talvesk/Talvesk12"), "Talvesk12");
  EXPECT_EQ(AllocBaseName("/opt/talvesk/ConvertW12.exe"), "ConvertW12");
  EXPECT_EQ(AllocBaseName(""), "$");
  EXPECT_FALSE(AllocTempDir().empty());
}
