#pragma once
// The workstation's side of updating: the releases kept in the Backup folder
// and their reinstall, where a new update comes from, the start of the
// separate updater program for it, and the interval of automatic updates.
// Every start of the updater or of a release's install script ends the
// workstation at once; what those programs do next is theirs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProgramLauncher.h"
#include "settings/UpdaterConfiguration.h"
#include "tele/CentreProtocol.h"

namespace talvesk::tele {

inline constexpr const char* kUpdaterProgram = "Updater.exe";
inline constexpr const char* kUpdaterCaption = "Обновление программ";
inline constexpr const char* kNoFileChosen = "Обновление невозможно.\r\nФайл не выбран.";
inline constexpr const char* kReinstallQuestion = "Установить выбранную версию ?";
inline constexpr const char* kInstallScript = "Install.cmd";
inline constexpr const char* kUpdatePackage = "UpdatePackage.zip";

// A kept release: a folder of Backup named by a kind letter and the release
// date DDMMYY.
struct ReleaseRow {
  std::string id;    // the date as YYMMDD, so the text sorts by date
  std::string name;  // the folder name
  std::string kind;  // "НОВАЯ ВЕРСИЯ" for kind R, else "Обновление"
  std::string date;  // DD/MM/YY
};
// The release folders of `backupFolder` (names of exactly seven characters),
// sorted by id.
std::vector<ReleaseRow> ListReleases(const std::filesystem::path& backupFolder);

// Writes the installed release's level into the ReleaseInfo file (/ROOT/Level,
// with /ROOT/Version 1). Gives the warning to show, empty when written.
std::string WriteReleaseLevel(const std::filesystem::path& releaseInfo, const std::string& level);

// The centre as the city archive's update source: the device profile's
// server, device and proxy.
struct UpdateServer {
  std::string host;
  int port = kDeviceServerPort;
  TDeviceDescriptor device;
  std::optional<TProxyServerParams> proxy;
};
// The device profile below the program folder: Profile/DWRServerDevice.ini
// ([Start] ServerIP, [START] ServerPort, the proxy of [START] when Proxy is
// set) and the first folder of Profile/Devices with its DATA.XML.
UpdateServer ReadUpdateServer(const std::filesystem::path& programFolder);

enum class UpdateSource { MakerServer, File, CityArchive };

class UpdaterPanelModel {
 public:
  struct Hooks {
    // Ends the workstation process at once (default: without closing anything).
    std::function<void(int exitCode)> exitProcess;
    // Fetches file 1 of the city archive's centre into `target` (default: the
    // device client's download, command 45); throws on failure.
    std::function<void(const UpdateServer&, const std::filesystem::path& target)> download;
    std::function<UpdateServer()> server;  // default: ReadUpdateServer of the program folder
  };
  UpdaterPanelModel(std::filesystem::path programFolder, const platform::ProgramLauncher& launcher, Hooks hooks);
  UpdaterPanelModel(std::filesystem::path programFolder, const platform::ProgramLauncher& launcher)
      : UpdaterPanelModel(std::move(programFolder), launcher, Hooks()) {}

  const std::filesystem::path& backupFolder() const { return m_backup; }
  const std::vector<ReleaseRow>& releases() const { return m_releases; }
  void refreshReleases();

  // The auto-update choice the stored interval shows (-1: none).
  int autoUpdateChoice() const { return settings::AutoUpdateChoiceOf(m_config.AutoUpdateInterval); }
  // Writes the chosen entry's interval at once (-1 for an entry outside the list).
  void chooseAutoUpdate(int index);
  static bool fileFieldEnabled(UpdateSource source) { return source == UpdateSource::File; }

  // What an action came to: a warning to show, or the error that stopped it.
  // When the updater or the script started, the process has been ended.
  struct Outcome {
    bool started = false;
    std::string warning;
    std::string error;
  };
  Outcome StartUpdating(UpdateSource source, const std::string& file);
  // Reinstalls the release of that folder (the question already answered).
  // A folder without its install script does nothing.
  Outcome Reinstall(const std::string& folderName);

 private:
  Outcome startUpdater(const QStringList& arguments);

  std::filesystem::path m_program;
  std::filesystem::path m_backup;
  const platform::ProgramLauncher& m_launcher;
  Hooks m_hooks;
  settings::UpdaterConfiguration m_config;
  std::vector<ReleaseRow> m_releases;
};

}  // namespace talvesk::tele
