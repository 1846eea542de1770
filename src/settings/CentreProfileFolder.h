#pragma once
// Where the workstation's consultation-centre profile lies. The device profile
// is <program>/Profile/DWRServerDevice.ini with the registrations in
// Profile/Devices. In expert mode the workstation works as an expert of a
// centre instead: <program>/Servers/<server>/Profile/DWRServerExpert.ini with
// the registrations in .../Profile/Experts, where <server> is the last
// sub-folder of Servers in name order (so it is the same on every computer).
// Without a Servers folder (or without a server in it) there is no expert
// profile, and the centre's features then do nothing.

#include <filesystem>
#include <optional>
#include <string>

namespace talvesk::settings {

// The mode the centre's features connect in: ecg.ini's [Options] ExpertMode,
// and the expert's password given with the start switch -A, which in expert
// mode is the key of the centre's clients instead of the registration's own.
struct CentreMode {
  bool expert = false;
  std::string expertPassword;
};

struct CentreProfileFolder {
  std::filesystem::path settingsFile;  // DWRServerDevice.ini or DWRServerExpert.ini
  std::filesystem::path devicesDir;    // Profile/Devices or .../Profile/Experts
};
std::optional<CentreProfileFolder> centreProfileFolder(const std::filesystem::path& programDir, bool expertMode);

}  // namespace talvesk::settings
