#pragma once
// RunKVXMonitor: the one way the workstation records with the cardiomodule.
// It prepares the ECG container for the recording mode, chooses the monitor
// library by the device code, loads it from CommDll/ of the program folder
// with dlopen, binds TfmCGKVXMonitor_Create with dlsym, has the window it
// creates shown modally, keeps the window's result and unloads the library.
// The recorded samples come back in the container.
//
// A missing library, entry point or window ends the recording with a message
// for the user: nothing was recorded, and the callers store nothing then.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "devices/RecordingModes.h"
#include "platform/MonitorExports.h"

class QDialog;
class QWidget;

namespace talvesk {
class IniFile;
class TW12ECGObj;
}  // namespace talvesk

namespace talvesk::devices {

// The creating entry point of a monitor library, as both libraries export it.
using MonitorCreateEntry = TfmCGKVXMonitor_Create_t;
inline constexpr const char* kMonitorCreateName = "TfmCGKVXMonitor_Create";
inline constexpr const char* kMonitorLibraryFolder = "CommDll";

// The modal results of the monitor window.
inline constexpr int kMonitorCompleted = 1;
inline constexpr int kMonitorCancelled = 2;

// What a recording needs of the rest of the program.
struct MonitorServices {
  std::filesystem::path programDir;  // CommDll/ below it
  IniFile* settings = nullptr;       // ecg.ini of the settings folder; nullptr: none
  // Cardiomodule detection: the device code found, 0 none (nullptr: none).
  std::function<int()> detect;
  // The cardiomodule's reads; -1 when the firmware number cannot be read.
  std::function<int()> readFirmwareNumber;
  std::function<void()> readCardiomoduleNumber;
  std::function<void(int milliseconds)> wait;
  std::function<void(const std::string& kind, const std::string& text)> operationsLog;
  // Shows the window modally, deletes it (also when showing throws) and gives
  // its result.
  std::function<int(QDialog* window)> runWindow;
  QWidget* appWindow = nullptr;
  // The third argument of the entry point: nonzero prefers the "TALVESK-12"
  // cardiomodule of the printer workstation, 0 the "TALVESK-12D" one.
  std::int32_t modelFlag = 1;
};

struct MonitorRun {
  enum class Outcome { Completed, Cancelled, NoLibrary, NoEntry, NoWindow };
  Outcome outcome = Outcome::NoLibrary;
  int MonitorResult = kMonitorCancelled;
  std::uint16_t RegLeads = 0;
  int RegMode = 0;
  int deviceCode = 2;
  int firmware = -1;
  double RecordStart = 0.0;  // local time of the start, days since 30.12.1899
  std::string message;       // for the user when nothing could be recorded

  bool recorded() const { return outcome == Outcome::Completed; }
};

// The message shown when the library or its entry point is missing.
std::string missingLibraryMessage(const std::filesystem::path& library);
std::string missingEntryMessage(const std::filesystem::path& library);
inline constexpr const char* kNoMonitorWindow =
    "Библиотека кардиомодуля не создала окно монитора. ЭКГ не записана.";

// Runs one recording in `request.mode` into `ecg`. The container's patient
// number reference and verification flag are set from `patientNumber` and
// the globals. An exception of the monitor window passes to the caller after
// the window is gone and the library unloaded.
MonitorRun RunKVXMonitor(const MonitorServices& services, const RecordingRequest& request, RecordingGlobals& globals,
                         TW12ECGObj& ecg, const char* patientNumber);

// The firmware number, read once more after waking the cardiomodule when the
// first read fails: 3 s, the number read, a "GetNum" line, 100 ms.
int ReadFirmwareWithRetry(const MonitorServices& services);

}  // namespace talvesk::devices
