/*
 * Reads the centre's address and this workstation's device identity from the profile folders under
 * the program folder. The INI file gives the server, and the DATA.XML of a device entry gives
 * login, password and zone. Nothing is cached, so each call sees the files as they are at that
 * moment.
 */
#include "shell/DeviceProfile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Xml1251.h"

namespace talvesk::app {
namespace {

std::filesystem::path devicesDir(const std::filesystem::path& programDir) {
  return programDir / "Profile" / "Devices";
}

// Directory iteration has no guaranteed order, so the sort is what makes "the first device" the
// same on each run. A missing or unreadable folder gives an empty list instead of an exception.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::filesystem::path> deviceEntries(const std::filesystem::path& programDir) {
  return entriesOf(devicesDir(programDir));
}

std::optional<std::filesystem::path> dataXmlOf(const std::filesystem::path& entry) {
  return paths::findNoCase(entry, "DATA.XML");
}

// Texts of the document are UTF-8 whatever the file's encoding.
std::string nodeText(const pugi::xml_document& doc, const char* xpath) {
  pugi::xpath_node n = doc.select_node(xpath);
  return n ? xmlText(n.node()) : std::string();
}

// The centre writes its documents in Windows-1251 with a declaration saying so.
bool loadXml(XmlDocument& doc, const std::filesystem::path& file) {
  return readXmlFile(doc, file) == XmlFileState::Read;
}

}  // namespace

ServerProfile readServerProfile(const std::filesystem::path& programDir, bool expertMode) {
  ServerProfile p;
  const auto folder = settings::centreProfileFolder(programDir, expertMode);
  if (!folder) return p;
  const IniFile ini(folder->settingsFile);
  p.ServerIP = ini.readString("Start", "ServerIP", "");
  p.ServerPort = ini.readInteger("START", "ServerPort", 5001);
  return p;
}

DeviceProfile ReadDeviceProfile(const std::filesystem::path& programDir) {
  return *ReadDeviceProfile(programDir, settings::CentreMode{});
}

// Nothing is returned only when there is no profile folder for the mode. A folder without entries
// gives a default profile, and an entry whose DATA.XML cannot be read still gives its
// DeviceFolder.
std::optional<DeviceProfile> ReadDeviceProfile(const std::filesystem::path& programDir,
                                               const settings::CentreMode& mode) {
  const auto folder = settings::centreProfileFolder(programDir, mode.expert);
  if (!folder) return std::nullopt;
  DeviceProfile p;
  const auto entries = entriesOf(folder->devicesDir);
  if (entries.empty()) return p;
  p.DeviceFolder = entries.front().filename().string();
  XmlDocument doc;
  if (auto xml = dataXmlOf(entries.front()); xml && loadXml(doc, *xml)) {
    p.DeviceLogin = nodeText(doc.tree(), "/ROOT/Name");
    if (!mode.expert) p.DevicePassword = nodeText(doc.tree(), "/ROOT/Password");
    p.DeviceZone = nodeText(doc.tree(), "/ROOT/Zone");
  }
  // Set outside the XML branch, so the expert password applies even when DATA.XML was not read.
  if (mode.expert) p.DevicePassword = mode.expertPassword;
  return p;
}

// Entries without DATA.XML are skipped, and the first one that has it decides, even if it fails to
// load. With "A" lacking the file and "B" having it, the name comes from "B", while
// ReadDeviceProfile looks only at the first entry.
std::string readDeviceName(const std::filesystem::path& programDir) {
  std::error_code ec;
  std::filesystem::create_directories(devicesDir(programDir), ec);
  for (const auto& entry : deviceEntries(programDir)) {
    auto xml = dataXmlOf(entry);
    if (!xml) continue;
    XmlDocument doc;
    return loadXml(doc, *xml) ? nodeText(doc.tree(), "/ROOT/Name") : std::string();
  }
  return {};
}

std::string readDeviceZone(const std::filesystem::path& programDir) { return ReadDeviceProfile(programDir).DeviceZone; }

}  // namespace talvesk::app
