#pragma once
// What the settings windows need of the workstation: the running settings and
// the files they come from, the configuration record of the database object,
// the program-wide values that are not ecg.ini keys, and the services of other
// subsystems the save touches (the thermal printer, the office printers, the
// ECG work place). A service that is not there is a null pointer; the step
// that needs it is then left out.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppMessages.h"
#include "settings/EcgSettings.h"
#include "settings/NastRecord.h"
#include "settings/SettingsFiles.h"

namespace talvesk::settingsui {

class IDictionaryStore;
class ICardiomoduleReader;

// Program-wide running values the settings windows set besides the ecg.ini
// settings.
struct RunningValues {
  std::string ServerIP;          // the centre's address
  bool AnalisDin = false;        // dynamics analysis
  int AnalysisDynamicsMode = 0;  // 2 series analysis, 0 otherwise
  std::string DeviceZone;        // the device's zones at the centre
};

// The thermal printer's print density (ESC 2 <density> over its USB link).
class IThermalPrinter {
 public:
  virtual ~IThermalPrinter() = default;
  virtual void SetPrintDensity(int density) = 0;
};

// The office printers of the computer and the current one.
class IOfficePrinters {
 public:
  virtual ~IOfficePrinters() = default;
  virtual int printerCount() = 0;
  // Makes the printer of that name current (the last of equal names), sets its
  // duplex mode and lets the user change both in the print dialog.
  virtual void choose(const std::string& name, int duplex) = 0;
  virtual std::string currentName() = 0;
  virtual int currentDuplex() = 0;
};

// The conclusion tabs and dynamics buttons of the ECG work place.
struct DynamicsLayout {
  std::string tab0, tab1, tab2, tab3, tab4;  // empty: caption unchanged
  std::string dynamicsButton;
  int dynamicsButtonWidth = 0;  // 0: unchanged
  bool otherDynamicsVisible = false;
  bool compareWithPreviousVisible = false;
  bool previousNextVisible = false;
  bool tabs4And5Visible = false;
};
// The layout for a SerialAnalis value; `officePrinter` is the running
// TermoPrinter before the save, not 0.
DynamicsLayout dynamicsLayout(int serialAnalis, bool officePrinter);

class IWorkplaceLayout {
 public:
  virtual ~IWorkplaceLayout() = default;
  virtual void applyDynamicsLayout(const DynamicsLayout& layout) = 0;
};

struct SettingsContext {
  SettingsContext(settings::EcgSettings& running, const settings::SettingsFiles& files, settings::NastRecord& record,
                  RunningValues& values, app::IMessages& messages, std::filesystem::path programDir,
                  std::filesystem::path dataDir)
      : running(running), files(files), record(record), values(values), messages(messages),
        programDir(std::move(programDir)), dataDir(std::move(dataDir)) {}

  settings::EcgSettings& running;
  const settings::SettingsFiles& files;
  settings::NastRecord& record;
  RunningValues& values;
  app::IMessages& messages;
  std::filesystem::path programDir;
  std::filesystem::path dataDir;
  bool expertMode = false;
  // The expert's password of the command line: an expert profile's clients log in with it.
  std::string expertPassword;
  int projectType = 1;
  std::string institutionName;
  // The centre's address the installation supplies; the profile's default.
  std::string centreAddress;
  // Writes the configuration record back (the database object's SaveNast).
  std::function<bool(std::string* error)> saveRecord;
  IDictionaryStore* dictionaries = nullptr;
  IThermalPrinter* thermalPrinter = nullptr;
  IOfficePrinters* printers = nullptr;
  IWorkplaceLayout* workplace = nullptr;
  ICardiomoduleReader* cardiomodule = nullptr;
};

// The centre's address of the installation: $TALVESK_CENTRE_ADDRESS, else empty.
std::string installationCentreAddress();

}  // namespace talvesk::settingsui
