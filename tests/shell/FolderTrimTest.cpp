/*
 * Checks that a folder is cut down to a given number of subfolders, the oldest going first. The
 * trees are real ones in a temporary directory, but where age matters the tests mostly pass in a
 * function that supplies each folder's time; the last test relies on the times of the file system.
 */
#include "shell/FolderTrim.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "TestSupport.h"

namespace talvesk::app {
namespace {

using Clock = std::chrono::system_clock;

TEST(FolderTrim, KeepsTheNewestThousandWithTheirContents) {
  test::TempDir dir;
  const auto list = dir.path() / "List";
  std::map<std::filesystem::path, Clock::time_point> times;
  const auto base = Clock::now() - std::chrono::hours(5000);
  // Created in a shuffled order so the listing order says nothing about age.
  for (int i = 0; i < 1003; ++i) {
    // 7919 and 1003 share no factor, so each age comes up exactly once: i = 1 gives 898, i = 2
    // gives 793.
    const int age = (i * 7919) % 1003;  // a permutation of 0..1002
    const auto p = list / ("study" + std::to_string(age));
    std::filesystem::create_directories(p);
    test::writeFile(p / "data.zip", "x");
    times[p] = base + std::chrono::hours(age);
  }
  std::filesystem::create_directories(list / "WithOutAnswer" / "q1");
  test::writeFile(list / "loose.txt", "keep me");

  auto timeOf = [&](const std::filesystem::path& p) -> std::optional<Clock::time_point> {
    auto it = times.find(p);
    // WithOutAnswer has no entry here. A folder without a time counts as oldest, so its survival
    // shows that it is left out of the trimming altogether.
    if (it == times.end()) return std::nullopt;
    return it->second;
  };
  // 1003 folders less the 1000 to keep leaves 3 to remove, those with ages 0, 1 and 2.
  EXPECT_EQ(TrimFolder(list, kListFolderKeep, timeOf), 3);
  for (int age = 0; age < 3; ++age) EXPECT_FALSE(std::filesystem::exists(list / ("study" + std::to_string(age))));
  for (int age = 3; age < 1003; ++age)
    ASSERT_TRUE(std::filesystem::exists(list / ("study" + std::to_string(age)) / "data.zip")) << age;
  EXPECT_TRUE(std::filesystem::exists(list / "WithOutAnswer" / "q1"));
  EXPECT_TRUE(std::filesystem::exists(list / "loose.txt"));
  EXPECT_EQ(ListSubFolders(list).size(), 1000u);
}

TEST(FolderTrim, UnreadableTimeCountsAsOldest) {
  test::TempDir dir;
  for (const char* n : {"a", "b", "c"}) std::filesystem::create_directories(dir / n);
  auto timeOf = [&](const std::filesystem::path& p) -> std::optional<Clock::time_point> {
    if (p.filename() == "c") return std::nullopt;
    return Clock::now();
  };
  EXPECT_EQ(TrimFolder(dir.path(), 2, timeOf), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

TEST(FolderTrim, AtOrBelowTheLimitNothingIsRemoved) {
  test::TempDir dir;
  for (const char* n : {"a", "b"}) std::filesystem::create_directories(dir / n);
  EXPECT_EQ(TrimFolder(dir.path(), 2), 0);
  // A folder that does not exist counts as empty, even with a limit of 0.
  EXPECT_EQ(TrimFolder(dir / "missing", 0), 0);
}

TEST(FolderTrim, RealFolderTimesOrderTheRemoval) {
  test::TempDir dir;
  for (const char* n : {"first", "second", "third"}) {
    std::filesystem::create_directories(dir / "List" / n);
    // The pause keeps the folder times apart, so that the order of removal is certain.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  TrimListFolders(dir.path());  // nothing over the limit
  EXPECT_EQ(ListSubFolders(dir / "List").size(), 3u);
  EXPECT_EQ(TrimFolder(dir / "List", 1), 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "List" / "third"));
}

}  // namespace
}  // namespace talvesk::app
