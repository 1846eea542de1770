#pragma once
// The device's profile for the consultation centre, below the program folder:
// "Profile/DWRServerDevice.ini" ([Start] ServerIP, [START] ServerPort) and the
// folders of "Profile/Devices", the first of which holds the device's
// DATA.XML (/ROOT/Name, /ROOT/Password, /ROOT/Zone). Folders are taken in name
// order, so "the first" is the same on every computer.

#include <filesystem>
#include <optional>
#include <string>

#include "settings/CentreProfileFolder.h"

namespace talvesk::app {

struct ServerProfile {
  std::string ServerIP;
  int ServerPort = 5001;
};
// In expert mode the address is the expert profile's (defaults without one).
ServerProfile readServerProfile(const std::filesystem::path& programDir, bool expertMode = false);

struct DeviceProfile {
  std::string DeviceFolder;  // name of the first entry of Profile/Devices
  std::string DeviceLogin;   // /ROOT/Name
  std::string DevicePassword;
  std::string DeviceZone;
};
// The first entry of Profile/Devices, whether or not its DATA.XML loads (the
// texts are then empty).
DeviceProfile ReadDeviceProfile(const std::filesystem::path& programDir);
// The same of the profile `mode` selects: in expert mode the first entry of
// the expert profile's folder, with the expert's password as the key. Nothing
// in expert mode without a Servers folder: the centre's features then end
// without a word.
std::optional<DeviceProfile> ReadDeviceProfile(const std::filesystem::path& programDir,
                                               const settings::CentreMode& mode);

// /ROOT/Name of the first entry of Profile/Devices that has a DATA.XML; the
// folder Profile/Devices is created when missing.
std::string readDeviceName(const std::filesystem::path& programDir);

// /ROOT/Zone of the first entry's DATA.XML, "" without one.
std::string readDeviceZone(const std::filesystem::path& programDir);

}  // namespace talvesk::app
