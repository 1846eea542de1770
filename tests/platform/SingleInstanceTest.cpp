/*
 * Checks the program's single-instance lock within one process, across a fork and after release,
 * and the reading of a folder's creation time. Each lock test uses a folder of its own, so a lock
 * held by a running program or another test does not disturb it.
 */
#include "platform/SingleInstance.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FileTimes.h"

namespace talvesk::platform {
namespace {

TEST(SingleInstanceLock, SecondHolderSeesTheFirst) {
  test::TempDir dir;
  SingleInstanceLock first("Talvesk12", dir.path());
  EXPECT_FALSE(first.anotherInstanceRuns());
  // Both locks live in one process, so a lock owned by the process, such as an fcntl record lock,
  // would not tell them apart.
  SingleInstanceLock second("Talvesk12", dir.path());
  EXPECT_TRUE(second.anotherInstanceRuns());
  // Another process sees it too.
  const pid_t pid = ::fork();
  // The child leaves by _exit, which skips destructors and exit handlers; the folder and the test
  // output stay the parent's.
  if (pid == 0) {
    SingleInstanceLock child("Talvesk12", dir.path());
    ::_exit(child.anotherInstanceRuns() ? 0 : 1);
  }
  // If waitpid fails, -1 remains, which does not count as a normal exit.
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SingleInstanceLock, ReleasedWhenTheHolderEnds) {
  test::TempDir dir;
  {
    SingleInstanceLock first("Talvesk12", dir.path());
    EXPECT_FALSE(first.anotherInstanceRuns());
  }
  SingleInstanceLock next("Talvesk12", dir.path());
  EXPECT_FALSE(next.anotherInstanceRuns());
  EXPECT_TRUE(std::filesystem::exists(next.lockPath()));
}

TEST(SingleInstanceLock, UnwritableFolderDoesNotStopTheProgram) {
  SingleInstanceLock lock("Talvesk12", "/nonexistent-folder/for/lock");
  // A lock that cannot be made counts as no other instance; only lastError() tells the difference.
  EXPECT_FALSE(lock.anotherInstanceRuns());
  EXPECT_FALSE(lock.lastError().empty());
}

TEST(FileTimes, CreationTimeOfAFreshFolderIsNow) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "a");
  auto t = creationTime(dir / "a");
  ASSERT_TRUE(t.has_value());
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *t), std::chrono::minutes(1));
  EXPECT_FALSE(creationTime(dir / "missing").has_value());
}

}  // namespace
}  // namespace talvesk::platform
