#include "shell/WorkstationConfig.h"

#include <system_error>

#include "core/ErrorLog.h"
#include "core/Paths.h"
#include "database/HostServices.h"
#include "platform/ProgramLauncher.h"
#include "settings/NastRecord.h"
#include "shell/FolderTrim.h"
#include "shell/UpdaterStart.h"
#include "shell/OfficePrinter.h"

namespace talvesk::app {

std::optional<std::filesystem::path> studyDatabaseIn(const std::filesystem::path& dataDir) {
  auto found = paths::findNoCase(dataDir, "W12.fdb");
  std::error_code ec;
  if (found && std::filesystem::is_regular_file(*found, ec)) return found;
  return std::nullopt;
}

namespace {

std::string joinW12(const std::string& folder) {
  if (folder.empty()) return "W12.fdb";
  const char last = folder.back();
  return folder + ((last == '/' || last == '\\') ? "" : "/") + "W12.fdb";
}

}  // namespace

std::string workDatabaseName(const WorkstationConfig& config) {
  return joinW12(config.Settings.WorkBase.empty() ? config.DataPath.string() : config.Settings.WorkBase);
}

std::string cityArchiveName(const WorkstationConfig& config) { return joinW12(config.Settings.Address); }

HostIdentity readHostIdentity() { return {localIPv4Address().toStdString(), macAddress().toStdString()}; }

std::unique_ptr<WorkstationConfig> configureWorkstation(const CommandLine& commandLine,
                                                        const ConfigureOptions& options, IMessages& messages) {
  const std::filesystem::path prog = options.programDir;
  const DataFolderChoice data = chooseDataFolder(commandLine, prog, options.isDebugBuild);
  auto cfg = std::make_unique<WorkstationConfig>(
      settings::SettingsFiles(prog / "DTAFB", paths::windowsDir(), data.DataPath));
  cfg->commandLine = commandLine;
  cfg->CmdLineStartFile = commandLine.CmdLineStartFile;

  if (auto history = paths::findNoCase(prog, "Termoprinter.dta")) {
    cfg->thermal = ReadThermalPrinterHistory(*history);
    if (cfg->thermal.ignoredTailBytes != 0)
      MyExceptionLog().Add("(Termoprinter.dta) " + std::to_string(cfg->thermal.ignoredTailBytes) +
                           " bytes at the end make no whole record and were ignored");
  }

  cfg->server = readServerProfile(prog);
  if (options.launcher) StartScheduledUpdater(prog, *options.launcher);
  else StartScheduledUpdater(prog, platform::ProgramLauncher(prog));
  cfg->DeviceName = readDeviceName(prog);

  const HostIdentity host = options.hostIdentity ? options.hostIdentity() : readHostIdentity();
  cfg->LocalIP = host.LocalIP;
  cfg->MACAddress = host.MACAddress;

  TrimListFolders(prog);
  std::error_code ec;
  std::filesystem::create_directories(prog / "List", ec);
  std::filesystem::create_directories(prog / "KPK", ec);

  cfg->ProgramDir = prog;
  cfg->USDir = prog / "US";
  cfg->SettingsDir = prog / "DTAFB";
  cfg->DataPath = data.DataPath;
  cfg->SingleRecordMode = commandLine.SingleRecordMode;
  cfg->RecordFolderParam = commandLine.RecordFolderParam;

  if (!studyDatabaseIn(cfg->DataPath)) {
    messages.information("SettingsDir " + cfg->SettingsDir.string());
    messages.error(cfg->DataPath.string() + kDatabaseMissing);
    return cfg;
  }
  cfg->databaseFound = true;

  std::string error;
  settings::LoadOptions load;
  load.screenWidth = options.screenWidth;
  load.dataFolderGiven = !data.readWorkBaseKeys;
  if (!cfg->Settings.load(cfg->files, load, &error)) MyExceptionLog().Add("(ecg.ini) " + error);
  SelectOfficePrinter(cfg->Settings.PrinterName, cfg->Settings.PrinterDuplex, options.installedPrinters);
  error.clear();
  cfg->InstitutionName = settings::readInstitutionName(cfg->DataPath, &error);
  if (!error.empty()) MyExceptionLog().Add("(nast.nsi) " + error);

  // The expert profile is known only once ecg.ini says the mode. An expert's
  // workstation opens the archive on the first study after every save and
  // never copies to the city archive, whatever ecg.ini says (ecg.ini is not
  // changed).
  if (cfg->Settings.ExpertMode) {
    cfg->server = readServerProfile(prog, true);
    cfg->Settings.ViewServer = 1;
  }
  if (auto device = ReadDeviceProfile(prog, cfg->centreMode())) cfg->device = std::move(*device);
  cfg->CurrentZone = cfg->device.DeviceZone;
  return cfg;
}

}  // namespace talvesk::app
