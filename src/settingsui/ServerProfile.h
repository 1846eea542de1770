#pragma once
// The consultation-server profile: the settings file with the centre's address
// and the SOCKS proxy ([START] of DWRServerDevice.ini, or DWRServerExpert.ini
// in expert mode), and the folder of the registered devices.
//
// Device profile: <program>/Profile/DWRServerDevice.ini and Profile/Devices.
// Expert profile: <program>/Servers/<server>/Profile/DWRServerExpert.ini and
// .../Profile/Experts, where <server> is the last sub-folder of Servers in
// name order. Without a Servers folder the expert profile does not exist.

#include <filesystem>
#include <optional>
#include <string>

#include "settings/CentreProfileFolder.h"

namespace talvesk::settingsui {

using ProfileLocation = settings::CentreProfileFolder;
std::optional<ProfileLocation> profileLocation(const std::filesystem::path& programDir, bool expertMode);

// The fields of the profile as the settings windows show them. The port is
// kept as typed; it must be an integer only when the proxy is used.
struct ProfileFields {
  std::string serverAddress;
  bool proxy = false;
  std::string host = "127.0.0.1";
  std::string port = "1080";
  std::string name = "SocketUser";
  std::string password = "zj";
};

// Reads the profile; missing keys give the defaults above and
// `defaultAddress` for the server address.
ProfileFields readProfile(const ProfileLocation& where, const std::string& defaultAddress);

// The message of a proxy port that is not an integer; empty when the fields
// can be written.
std::string profileFieldsError(const ProfileFields& fields);

// Writes ServerIP and Proxy and, only while the proxy is used, Host, Port, Name
// and Password; the other keys stay as stored. Nothing is written when the
// fields are not valid (profileFieldsError) or the file cannot be replaced;
// false with the message then. The file holds a password, so it is kept from
// other users of the computer.
bool writeProfile(const ProfileLocation& where, const ProfileFields& fields, std::string* error);

}  // namespace talvesk::settingsui
