/*
 * Keeps a workstation's registration in a device folder with its DATA.xml and exchanges data with
 * the managers server. fill() loads the shared `fields` from that folder or starts a new set,
 * chooseZones() may replace the zone in them, and registerWorkstation() checks them, builds the
 * XML, uploads it zipped and then stores the same bytes on disk. Both server operations go through
 * writeProfileFields() first, because it puts the address into the context from which server()
 * takes it. A CentreError raised while talking to the server becomes a shown message and a false
 * result.
 */
#include "settingsui/Registration.h"

#include <sys/random.h>

#include <QUuid>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"
#include "core/SystemHelpers.h"
#include "core/Xml1251.h"
#include "core/ZipStream.h"

namespace talvesk::settingsui {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kPasswordLength = 64;
constexpr std::size_t kKeyRecordSize = 200;

std::string childText(const pugi::xml_document& doc, const char* name) {
  return xmlText(doc.child("ROOT").child(name));
}

// The registered device: the first folder of the profile's devices in name order.
std::optional<std::filesystem::path> registeredDevice(const std::filesystem::path& devicesDir) {
  // An absent or unreadable folder sets ec and ends the loop at once, so it counts as no device.
  // The iterator gives entries in no fixed order, hence the minimum below: folders B2 and A7 give
  // A7 on every run.
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(devicesDir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) folders.push_back(it->path());
  if (folders.empty()) return std::nullopt;
  return *std::min_element(folders.begin(), folders.end());
}

// Spaces and tabs go from both ends only. For "  ab " b is 2 and the last kept index is 3, so the
// length is 3 - 2 + 1 = 2. Text of blanks alone gives an empty string.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::string makeDevicePassword() {
  std::string out;
  // Bytes of 248 and above are dropped, so each of the 62 characters is equally likely.
  while (out.size() < kPasswordLength) {
    // 248 is 4 * 62, so byte 247 still maps to index 61, while 248 would begin a fifth, incomplete
    // round. On average 3 of 96 bytes are dropped, so one call normally yields the 64 characters.
    // A failed call returns -1: the for loop is skipped and the while loop asks again.
    unsigned char buf[96];
    const ssize_t n = getrandom(buf, sizeof buf, 0);
    for (ssize_t i = 0; i < n && out.size() < kPasswordLength; ++i)
      if (buf[i] < 248) out += kAlphabet[buf[i] % kAlphabet.size()];
  }
  return out;
}

std::string makeDeviceIdentifier() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string deviceDataXml(const RegistrationFields& f, const std::string& institutionName) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  const std::pair<const char*, std::string> children[] = {
      {"Name", f.name},   {"Password", f.password}, {"TextDescription", institutionName}, {"Zone", f.zone},
      {"PhoneNumber", f.phone}, {"Role", "0"},      {"CryptoContainer", ""},
  };
  for (const auto& [name, text] : children) root.append_child(name).text().set(text.c_str());
  return indentedXml1251Bytes(doc);
}

std::string readManagersKey(const std::filesystem::path& dataDir) {
  auto file = paths::findNoCase(dataDir, "password.nsi");
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  // Filled with zeros so that a file shorter than 200 bytes gives zero words for the part that was
  // not read.
  std::vector<std::uint8_t> record(kKeyRecordSize, 0);
  in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
  std::vector<std::int16_t> words(kKeyRecordSize / 2);
  // Each word is built low byte first, whatever the byte order of the machine: the bytes 0x41 0x01
  // become 0x0141.
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::int16_t>(record[2 * i] | (record[2 * i + 1] << 8));
  return cp::OemToAnsiStr(Int16ArrayToText(words));
}

// Blanks are dropped inside a piece too, not just around it: "A 1, B,,C" gives "A1", "B", "C". The
// last piece has no comma after it, so it needs the flush() after the loop.
std::vector<std::string> splitZoneList(const std::string& list) {
  std::vector<std::string> rows;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) rows.push_back(piece);
    piece.clear();
  };
  for (char c : list) {
    if (c == ',')
      flush();
    else if (c != ' ')
      piece += c;
  }
  flush();
  return rows;
}

// Takes the rows by value because it sorts them. Duplicates stay, and no rows give an empty
// string, which registerWorkstation() treats as no zone chosen.
std::string joinZoneList(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& r : rows) out += (out.empty() ? "" : ",") + r;
  return out;
}

namespace {
// Recurses through Items to any depth. A missing element acts as an empty pugi node, so it gives a
// zone without name or children; text and comment nodes are skipped.
Zone zoneOf(const pugi::xml_node& element) {
  Zone z{xmlText(element.child("Name")), {}};
  for (const pugi::xml_node& child : element.child("Items").children())
    if (child.type() == pugi::node_element) z.children.push_back(zoneOf(child));
  return z;
}
}  // namespace

// Data that does not parse, or has no ROOT, is reported as a wrong password. An absent Version
// reads as 0 and is refused like any other number but 1.
Zone parseZoneTree(const std::vector<std::uint8_t>& releaseData) {
  XmlDocument doc;
  if (!doc.read(std::string_view(reinterpret_cast<const char*>(releaseData.data()), releaseData.size())) ||
      !doc.tree().child("ROOT"))
    throw tele::CentreError("неверный пароль");
  const pugi::xml_node root = doc.tree().child("ROOT");
  if (root.child("Version").text().as_int(0) != 1) throw tele::CentreError("unknown release file version");
  return zoneOf(root.child("Domain"));
}

WorkstationRegistration::WorkstationRegistration(SettingsContext& context, ServerFactory factory)
    : m_ctx(context), m_factory(std::move(factory)) {}

std::optional<RegisteredDevice> readRegisteredDevice(const ProfileLocation& where, bool expertMode,
                                                     const std::string& expertPassword) {
  const auto device = registeredDevice(where.devicesDir);
  if (!device) return std::nullopt;
  XmlDocument doc;
  // Without DATA.XML the document stays empty: the device still counts as registered, with its
  // folder name as the id and empty texts for what the file would give.
  if (auto xml = paths::findNoCase(*device, "DATA.XML")) readXmlFile(doc, *xml);
  RegisteredDevice d;
  d.descriptor.deviceId = device->filename().string();
  d.descriptor.name = childText(doc.tree(), "Name");
  d.descriptor.password = expertMode ? expertPassword : childText(doc.tree(), "Password");
  d.zone = childText(doc.tree(), "Zone");
  return d;
}

// An existing device folder wins over new values, so registering again keeps the identifier and
// password. Without a profile location `fields` stay as they were.
void WorkstationRegistration::fill() {
  auto where = profileLocation(m_ctx.programDir, m_ctx.expertMode);
  if (!where) return;
  if (auto device = registeredDevice(where->devicesDir)) {
    XmlDocument doc;
    if (auto xml = paths::findNoCase(*device, "DATA.XML")) readXmlFile(doc, *xml);
    fields.identifier = device->filename().string();
    fields.name = childText(doc.tree(), "Name");
    fields.password = childText(doc.tree(), "Password");
    fields.zone = childText(doc.tree(), "Zone");
    fields.phone = childText(doc.tree(), "PhoneNumber");
    return;
  }
  // Clears what an earlier call left, so zone and phone start empty, and so does the name if no
  // number above 0 can be read.
  fields = {};
  if (m_ctx.cardiomodule) {
    const int number = m_ctx.cardiomodule->readNumber();
    if (number > 0) fields.name = std::to_string(number);
  }
  fields.identifier = makeDeviceIdentifier();
  fields.password = makeDevicePassword();
}

// On success `where` holds the profile location for the caller. ServerIP changes only after the
// file is written, so a failed write leaves the running address alone.
bool WorkstationRegistration::writeProfileFields(const ProfileFields& profile, ProfileLocation& where) {
  auto found = profileLocation(m_ctx.programDir, m_ctx.expertMode);
  if (!found) {
    m_ctx.messages.warning(kNoServersFolder);
    return false;
  }
  where = *found;
  std::string error;
  if (!writeProfile(where, profile, &error)) {
    m_ctx.messages.error(error);
    return false;
  }
  m_ctx.values.ServerIP = profile.serverAddress;
  return true;
}

std::unique_ptr<tele::IManagersServer> WorkstationRegistration::server(const std::string& key) {
  if (m_factory) return m_factory(m_ctx.values.ServerIP, key);
  return std::make_unique<tele::ManagersServerClient>(QString::fromStdString(m_ctx.values.ServerIP),
                                                      tele::kManagersPort, tele::kManagersName, key);
}

// The profile is saved before the checks, so the entered address and proxy are kept even when the
// registration stops at a missing name, zone or key.
bool WorkstationRegistration::registerWorkstation(const ProfileFields& profile) {
  ProfileLocation where;
  if (!writeProfileFields(profile, where)) return false;
  if (trimmed(profile.serverAddress).empty()) {
    m_ctx.messages.information(kNoServerAddress);
    return false;
  }
  // A second chance to read the number, for a cardiomodule connected after fill() ran.
  if (fields.name.empty() && m_ctx.cardiomodule) {
    const int number = m_ctx.cardiomodule->readNumber();
    if (number > 0) fields.name = std::to_string(number);
  }
  if (fields.name.empty()) {
    m_ctx.messages.information(kNoCardiomodule);
    return false;
  }
  if (fields.zone.empty()) {
    m_ctx.messages.information(kNoZone);
    return false;
  }
  const std::string key = readManagersKey(m_ctx.dataDir);
  if (key.empty()) {
    m_ctx.messages.error(kNoManagersKey);
    return false;
  }
  const std::string xml = deviceDataXml(fields, m_ctx.institutionName);
  // Filled by the zip stream; the inner block ends the stream's life before the bytes are sent.
  std::vector<std::uint8_t> archive;
  {
    TZipStream zip(archive);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
    if (!zip.AddFromBytes(fields.identifier + "/DATA.xml", data) || !zip.Save()) {
      m_ctx.messages.error(zip.ErrorString());
      return false;
    }
  }
  try {
    server(key)->PutBlob(archive);
  } catch (const tele::CentreError& e) {
    m_ctx.messages.error(e.what());
    return false;
  }
  // fill() and readRegisteredDevice() take the mere presence of a folder here as a registration,
  // so it must not be created before PutBlob() has returned. An error from create_directories() is
  // not checked itself; it shows when the file cannot be written.
  const auto folder = where.devicesDir / fields.identifier;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!logs::replaceFile(folder / "DATA.xml", xml)) {
    m_ctx.messages.error("Unable to write to " + (folder / "DATA.xml").string());
    return false;
  }
  // The file holds the device password.
  std::filesystem::permissions(folder / "DATA.xml", std::filesystem::perms::others_all,
                               std::filesystem::perm_options::remove, ec);
  m_ctx.messages.information(kRegistered);
  return true;
}

// Changes nothing in `fields` but the zone, and that only after the user confirms. The profile is
// already written by then, so cancelling does not undo it.
bool WorkstationRegistration::chooseZones(const ProfileFields& profile, const ZoneChooser& chooser) {
  ProfileLocation where;
  if (!writeProfileFields(profile, where)) return false;
  Zone tree;
  try {
    tree = parseZoneTree(server(readManagersKey(m_ctx.dataDir))->GetBlob());
  } catch (const tele::CentreError& e) {
    m_ctx.messages.error(e.what());
    return false;
  }
  // The current zone text is split for the chooser and its answer joined again: "B,A" goes in as
  // two rows and, if unchanged, comes back as "A,B".
  auto rows = chooser(tree, splitZoneList(fields.zone));
  if (!rows) return false;
  fields.zone = joinZoneList(*rows);
  return true;
}

}  // namespace talvesk::settingsui
