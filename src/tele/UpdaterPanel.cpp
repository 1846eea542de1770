#include "tele/UpdaterPanel.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Xml1251.h"
#include "tele/CentreProfile.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::tele {

namespace fs = std::filesystem;

std::vector<ReleaseRow> ListReleases(const fs::path& backupFolder) {
  std::vector<ReleaseRow> rows;
  std::error_code ec;
  for (fs::directory_iterator it(backupFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() != 7) continue;
    const std::string dd = name.substr(1, 2), mm = name.substr(3, 2), yy = name.substr(5, 2);
    rows.push_back({yy + mm + dd, name, name[0] == 'R' ? "НОВАЯ ВЕРСИЯ" : "Обновление", dd + "/" + mm + "/" + yy});
  }
  std::sort(rows.begin(), rows.end(), [](const ReleaseRow& a, const ReleaseRow& b) { return a.id < b.id; });
  return rows;
}

std::string WriteReleaseLevel(const fs::path& releaseInfo, const std::string& level) {
  std::error_code ec;
  if (!fs::exists(releaseInfo, ec)) return "Release info file does not exist";
  try {
    XmlDocument doc;
    std::string error;
    if (readXmlFile(doc, releaseInfo, &error) != XmlFileState::Read) throw std::runtime_error(error);
    pugi::xml_node root = doc.tree().child("ROOT");
    const std::string version = xmlText(root.child("Version"));
    const auto number = IniFile::parseFloat(version);
    if (!root || !number || *number != 1) throw std::runtime_error("unknown release file version");
    pugi::xml_node levelNode = root.child("Level");
    if (!levelNode) levelNode = root.append_child("Level");
    setXmlText(levelNode, level);
    const std::string bytes = doc.bytes();
    std::ofstream out(releaseInfo, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + releaseInfo.string());
  } catch (const std::exception& e) {
    return std::string("Cannot get release information, error: ") + e.what();
  }
  return {};
}

UpdateServer ReadUpdateServer(const fs::path& programFolder) {
  UpdateServer s;
  const IniFile profile(programFolder / "Profile" / "DWRServerDevice.ini");
  s.host = profile.readString("Start", "ServerIP", "");
  s.port = profile.readInteger("START", "ServerPort", kDeviceServerPort);
  s.proxy = ReadProfileProxy(programFolder);
  // The first device folder in name order, as the rest of the program takes it.
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(programFolder / "Profile" / "Devices", ec), end; !ec && it != end; it.increment(ec))
    folders.push_back(it->path());
  std::sort(folders.begin(), folders.end());
  if (!folders.empty()) {
    // The centre takes the device's texts in Windows-1251.
    s.device.deviceId = cp::utf8ToCp1251(folders.front().filename().string());
    XmlDocument doc;
    if (readXmlFile(doc, folders.front() / "DATA.XML") == XmlFileState::Read) {
      s.device.name = cp::utf8ToCp1251(xmlText(doc.tree().child("ROOT").child("Name")));
      s.device.password = cp::utf8ToCp1251(xmlText(doc.tree().child("ROOT").child("Password")));
    }
  }
  return s;
}

UpdaterPanelModel::UpdaterPanelModel(fs::path programFolder, const platform::ProgramLauncher& launcher, Hooks hooks)
    : m_program(std::move(programFolder)),
      m_backup(m_program / "Backup"),
      m_launcher(launcher),
      m_hooks(std::move(hooks)),
      m_config(settings::UpdaterConfiguration::FileIn(m_program)) {
  if (!m_hooks.exitProcess) m_hooks.exitProcess = [](int code) { std::_Exit(code); };
  if (!m_hooks.server) m_hooks.server = [folder = m_program] { return ReadUpdateServer(folder); };
  if (!m_hooks.download)
    m_hooks.download = [](const UpdateServer& s, const fs::path& target) {
      DeviceServerClient client(QString::fromStdString(s.host), s.port, s.proxy ? &*s.proxy : nullptr, s.device);
      client.DownloadFile(1, target);
    };
  refreshReleases();
}

void UpdaterPanelModel::refreshReleases() { m_releases = ListReleases(m_backup); }

void UpdaterPanelModel::chooseAutoUpdate(int index) { m_config.SetAutoUpdateInterval(settings::AutoUpdateDaysOf(index)); }

UpdaterPanelModel::Outcome UpdaterPanelModel::startUpdater(const QStringList& arguments) {
  Outcome o;
  QString error;
  const QString program = QString::fromStdString((m_program / kUpdaterProgram).string());
  if (!m_launcher.startDetached(program, arguments, QString::fromStdString(m_program.string()), error)) {
    o.error = error.toStdString();
    return o;
  }
  o.started = true;
  m_hooks.exitProcess(0);
  return o;
}

UpdaterPanelModel::Outcome UpdaterPanelModel::StartUpdating(UpdateSource source, const std::string& file) {
  std::error_code ec;
  fs::create_directories(m_program / "BackUp", ec);
  switch (source) {
    case UpdateSource::MakerServer: return startUpdater({});
    case UpdateSource::File:
      if (file.empty()) return {false, kNoFileChosen, {}};
      // The file goes as an argument of its own: no quoting needed, none added.
      return startUpdater({QStringLiteral("/P"), QString::fromStdString(file)});
    case UpdateSource::CityArchive: {
      const fs::path package = m_program / kUpdatePackage;
      try {
        m_hooks.download(m_hooks.server(), package);
      } catch (const std::exception& e) {
        return {false, {}, e.what()};
      }
      return startUpdater({QStringLiteral("/P"), QString::fromStdString(package.string())});
    }
  }
  return {};
}

UpdaterPanelModel::Outcome UpdaterPanelModel::Reinstall(const std::string& folderName) {
  Outcome o;
  if (folderName.empty()) return o;
  const fs::path folder = m_backup / folderName;
  const fs::path script = folder / kInstallScript;
  std::error_code ec;
  if (!fs::exists(script, ec)) return o;
  // A failure to note the level is shown, and the reinstall goes on.
  o.warning = WriteReleaseLevel(m_program / "ReleaseInfo", folderName.substr(1));
  QString error;
  if (!m_launcher.startDetached(QString::fromStdString(script.string()), {}, QString::fromStdString(folder.string()),
                                error)) {
    o.error = error.toStdString();
    return o;
  }
  o.started = true;
  m_hooks.exitProcess(0);
  return o;
}

}  // namespace talvesk::tele
