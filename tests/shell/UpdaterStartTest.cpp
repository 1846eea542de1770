// The scheduled updater run at start, with a fake updater that notes how it
// was started.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/ProgramLauncher.h"
#include "shell/UpdaterStart.h"

namespace talvesk::app {
namespace {

TEST(ScheduledUpdater, StartsWithSlashAOnlyForAPositiveInterval) {
  struct Case {
    const char* config;  // nullptr: no Updater.exe.cfg
    bool started;
  } cases[] = {
      {nullptr, false},
      {"[SCHEDULE]\r\nAutoUpdateInterval=0.5\r\n", true},
      {"[SCHEDULE]\r\nAutoUpdateInterval=0\r\n", false},
      {"[SCHEDULE]\r\nAutoUpdateInterval=-1\r\n", false},
      {"[SERVER]\r\nURL=x\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config ? c.config : "(no file)");
    test::TempDir program;
    test::writeArgumentRecorder(program / "Updater.exe", program / "started");
    if (c.config) test::writeFile(program / "Updater.exe.cfg", c.config);
    EXPECT_EQ(StartScheduledUpdater(program.path(), platform::ProgramLauncher(program.path())), c.started);
    if (c.started) {
      const auto lines = test::waitForLines(program / "started");
      ASSERT_TRUE(lines);
      EXPECT_EQ(*lines, (std::vector<std::string>{program.path().string(), "/A"}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(program / "started"));
    }
  }
}

TEST(ScheduledUpdater, AMissingUpdaterOnlyFailsItsStart) {
  test::TempDir program;
  test::writeFile(program / "Updater.exe.cfg", "[SCHEDULE]\r\nAutoUpdateInterval=7\r\n");
  EXPECT_FALSE(StartScheduledUpdater(program.path(), platform::ProgramLauncher(program.path())));
}

}  // namespace
}  // namespace talvesk::app
