#pragma once
// The device's profile for the consultation centre, below the program folder:
// "Profile/DWRServerDevice.ini" ([Start] ServerIP, [START] ServerPort) and the
// folders of "Profile/Devices", the first of which holds the device's
// DATA.XML (/ROOT/Name, /ROOT/Password, /ROOT/Zone). Folders are taken in name
// order, so "the first" is the same on every computer.

#include <filesystem>
#include <string>

namespace talvesk::app {

struct ServerProfile {
  std::string ServerIP;
  int ServerPort = 5001;
};
ServerProfile readServerProfile(const std::filesystem::path& programDir);

struct DeviceProfile {
  std::string DeviceFolder;  // name of the first entry of Profile/Devices
  std::string DeviceLogin;   // /ROOT/Name
  std::string DevicePassword;
  std::string DeviceZone;
};
// The first entry of Profile/Devices, whether or not its DATA.XML loads (the
// texts are then empty).
DeviceProfile ReadDeviceProfile(const std::filesystem::path& programDir);

// /ROOT/Name of the first entry of Profile/Devices that has a DATA.XML; the
// folder Profile/Devices is created when missing.
std::string readDeviceName(const std::filesystem::path& programDir);

// /ROOT/Zone of the first entry's DATA.XML, "" without one.
std::string readDeviceZone(const std::filesystem::path& programDir);

}  // namespace talvesk::app
