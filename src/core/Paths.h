#pragma once
// Where the program keeps its files. The program folder is $TALVESK_HOME when
// set, else the folder of the executable; everything kept "beside the program"
// (DTAFB, dta_clear, US, CommDll, the logs) lives there. The "Windows folder",
// which only receives the detected cardiomodule code, is $TALVESK_SYSCONF
// (default /etc/talvesk).

#include <filesystem>
#include <optional>
#include <string_view>

namespace talvesk::paths {

std::filesystem::path programDir();
std::filesystem::path windowsDir();
// <program folder>/DTAFB: the folder of the settings file ecg.ini.
std::filesystem::path settingsDir();

// Tests and tools may point the program folder elsewhere; an empty path
// returns to the environment's choice.
void overrideProgramDir(const std::filesystem::path& dir);
void overrideWindowsDir(const std::filesystem::path& dir);

// Files that come from users, devices or old archives are found without regard
// to the letter case of their name. Returns the existing entry of `dir` whose
// name equals `name` ignoring case (an exact match preferred).
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& dir, std::string_view name);

}  // namespace talvesk::paths
