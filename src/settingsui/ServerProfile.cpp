/*
 * Reads and writes the START section of the profile's settings file, which holds the centre
 * address and the proxy. Writing checks the fields before it touches the disk and reports the
 * reason for a failure through an optional error text.
 */
#include "settingsui/ServerProfile.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/IniFile.h"
#include "settings/CentreProfileFolder.h"

namespace talvesk::settingsui {
namespace {

constexpr const char* kSection = "START";

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::optional<ProfileLocation> profileLocation(const std::filesystem::path& programDir, bool expertMode) {
  return settings::centreProfileFolder(programDir, expertMode);
}

// Absent keys fall back to the given address, proxy off, port 1080 and the initial values of
// ProfileFields. The port becomes text, as the field is edited, so it has to be parsed again on
// writing.
ProfileFields readProfile(const ProfileLocation& where, const std::string& defaultAddress) {
  ProfileFields f;
  const IniFile ini(where.settingsFile);
  f.serverAddress = ini.readString(kSection, "ServerIP", defaultAddress);
  f.proxy = ini.readBool(kSection, "Proxy", false);
  f.host = ini.readString(kSection, "Host", f.host);
  f.port = std::to_string(ini.readInteger(kSection, "Port", 1080));
  f.name = ini.readString(kSection, "Name", f.name);
  f.password = ini.readString(kSection, "Password", f.password);
  return f;
}

// The port matters only while the proxy is on; with it off, any text passes. An empty result means
// the fields can be written.
std::string profileFieldsError(const ProfileFields& fields) {
  if (fields.proxy && !IniFile::parseInteger(fields.port)) return "'" + fields.port + "' is not a valid integer value";
  return {};
}

bool writeProfile(const ProfileLocation& where, const ProfileFields& fields, std::string* error) {
  if (std::string why = profileFieldsError(fields); !why.empty()) {
    setError(error, why);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(where.settingsFile.parent_path(), ec);
  IniFile ini(where.settingsFile);
  if (!ini.loaded()) {
    setError(error, ini.lastError());
    return false;
  }
  // The keys are gathered and reach the file through the one save() below.
  ini.setAutoSave(false);
  ini.writeString(kSection, "ServerIP", fields.serverAddress);
  ini.writeBool(kSection, "Proxy", fields.proxy);
  // With the proxy off, the stored host, port, name and password are left untouched, so they are
  // there when it is switched on again. Dereferencing the parsed port relies on the check at the
  // top, which has already refused text that is no integer.
  if (fields.proxy) {
    ini.writeString(kSection, "Host", fields.host);
    ini.writeInteger(kSection, "Port", *IniFile::parseInteger(fields.port));
    ini.writeString(kSection, "Name", fields.name);
    ini.writeString(kSection, "Password", fields.password);
  }
  if (!ini.save()) {
    setError(error, "Unable to write to " + where.settingsFile.string());
    return false;
  }
  // The file can hold the proxy password, so other users lose access to it. The outcome in ec is
  // not looked at: the profile counts as written either way.
  std::filesystem::permissions(where.settingsFile, std::filesystem::perms::others_all,
                               std::filesystem::perm_options::remove, ec);
  return true;
}

}  // namespace talvesk::settingsui
