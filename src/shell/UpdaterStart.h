#pragma once
// The scheduled run of the separate updater: at start, when Updater.exe.cfg
// sets an automatic interval, Updater.exe of the program folder is started
// with "/A" and the workstation goes on starting.

#include <filesystem>

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::app {

// True when the updater was started.
bool StartScheduledUpdater(const std::filesystem::path& programDir, const platform::ProgramLauncher& launcher);

}  // namespace talvesk::app
