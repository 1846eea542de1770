#pragma once
// The configuration step of the workstation, run when the main form is made:
// the thermal printer's history, the consultation profile, the workstation's
// network identity, the list folders, the data folder, the check that the
// study database exists, the settings of ecg.ini, the office printer and the
// owner institution. Every window reads its settings from the object this
// returns.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/EcgSettings.h"
#include "settings/SettingsFiles.h"
#include "shell/AppMessages.h"
#include "shell/CommandLine.h"
#include "shell/DeviceProfile.h"
#include "shell/ThermalPrinterHistory.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::app {

struct WorkstationConfig {
  explicit WorkstationConfig(settings::SettingsFiles f) : files(std::move(f)) {}

  CommandLine commandLine;
  std::filesystem::path ProgramDir;   // the program folder
  std::filesystem::path DataPath;     // holds W12.fdb, pos.dta, nast.nsi, list.ini ...
  std::filesystem::path SettingsDir;  // <program>/DTAFB, the folder of ecg.ini
  std::filesystem::path USDir;        // <program>/US, the knowledge base
  bool SingleRecordMode = false;
  std::string RecordFolderParam;
  std::string CmdLineStartFile;

  settings::SettingsFiles files;
  settings::EcgSettings Settings;
  ThermalPrinterEstimates thermal;
  ServerProfile server;
  std::string DeviceName;
  DeviceProfile device;
  // The consultation centre's zone of this device: DeviceZone as last read.
  std::string CurrentZone;
  // The workstation as the centre and the hospital system see it: the local
  // IPv4 address as dotted text and the network adapter's address as
  // "AA-BB-CC-DD-EE-FF"; each empty when the computer has none.
  std::string LocalIP;
  std::string MACAddress;
  std::string InstitutionName;
  // W12.fdb lies in DataPath; without it the program ends after its message.
  bool databaseFound = false;

  // The profile the centre's features connect with.
  settings::CentreMode centreMode() const { return {Settings.ExpertMode, commandLine.ExpertPassword}; }
};

struct HostIdentity {
  std::string LocalIP;
  std::string MACAddress;
};
// This computer's address and adapter address.
HostIdentity readHostIdentity();

struct ConfigureOptions {
  std::filesystem::path programDir;
  bool isDebugBuild = false;
  int screenWidth = 1280;
  // Where the network identity and the installed printers come from; empty
  // functions ask the system.
  std::function<HostIdentity()> hostIdentity;
  std::function<std::vector<std::string>()> installedPrinters;
  // Starts the scheduled updater run; nullptr: a launcher of the program folder.
  const platform::ProgramLauncher* launcher = nullptr;
};

inline constexpr const char* kDatabaseMissing = " База данных не найдена! Программа будет закрыта";

// The study database of a data folder (W12.fdb, found whatever its letter case).
std::optional<std::filesystem::path> studyDatabaseIn(const std::filesystem::path& dataDir);

// The work database: WorkBase's W12.fdb, or the data folder's when WorkBase is
// empty; and the city archive's, in the folder `Address` names.
std::string workDatabaseName(const WorkstationConfig& config);
std::string cityArchiveName(const WorkstationConfig& config);

// Runs the configuration. A missing database shows "SettingsDir <folder>" and
// then the error "<data folder> База данных не найдена! Программа будет
// закрыта", and returns with databaseFound false and nothing further read.
// With the settings read, the printer named by PrinterName (the default one
// when it is not installed) becomes the current office printer with the
// duplex mode of PrinterDuplex.
std::unique_ptr<WorkstationConfig> configureWorkstation(const CommandLine& commandLine,
                                                        const ConfigureOptions& options, IMessages& messages);

}  // namespace talvesk::app
