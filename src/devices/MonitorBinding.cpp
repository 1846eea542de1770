#include "devices/MonitorBinding.h"

#include <dlfcn.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "devices/LastNumFile.h"

namespace talvesk::devices {

namespace {

// Unloads the library when the recording ends, however it ends.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::filesystem::path& file) : m_handle(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (m_handle) ::dlclose(m_handle);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  bool loaded() const { return m_handle != nullptr; }
  void* symbol(const char* name) const { return ::dlsym(m_handle, name); }

 private:
  void* m_handle;
};

std::tm localTm(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}


std::string nowText() {
  const std::tm tm = localTm(std::chrono::system_clock::now());
  std::ostringstream out;
  out << std::put_time(&tm, "%d.%m.%Y %H:%M:%S");
  return out.str();
}

}  // namespace

std::string missingLibraryMessage(const std::filesystem::path& library) {
  return "Не найдена библиотека кардиомодуля " + library.string() + ". ЭКГ не записана.";
}

std::string missingEntryMessage(const std::filesystem::path& library) {
  return "Библиотека кардиомодуля " + library.string() + " не содержит " + kMonitorCreateName +
         ". ЭКГ не записана.";
}

int ReadFirmwareWithRetry(const MonitorServices& s) {
  if (!s.readFirmwareNumber) return -1;
  int firmware = s.readFirmwareNumber();
  if (firmware != -1) return firmware;
  if (s.wait) s.wait(3000);
  if (s.readCardiomoduleNumber) s.readCardiomoduleNumber();  // the read wakes the cardiomodule
  if (s.operationsLog) s.operationsLog("GetNum", nowText());
  if (s.wait) s.wait(100);
  return s.readFirmwareNumber();
}

MonitorRun RunKVXMonitor(const MonitorServices& s, const RecordingRequest& request, RecordingGlobals& globals,
                         TW12ECGObj& ecg, const char* patientNumber) {
  MonitorRun run;
  run.RegMode = request.mode;
  run.firmware = globals.CardiomoduleFirmware;

  // The device code and, for the USB cardiomodule, its scale from the firmware known so far.
  int code = 2;
  if (s.settings) code = ChooseDeviceCode(*s.settings, s.detect ? s.detect() : 0, globals.CardiomoduleFirmware);
  else if (s.detect && s.detect() != 0) code = s.detect();
  run.deviceCode = code;
  const std::filesystem::path library = std::filesystem::path(kMonitorLibraryFolder) / MonitorLibraryFile(code);

  const auto regLeads = PrepareRecording(ecg, request, globals);
  run.RegLeads = regLeads.value_or(request.leadMask);
  run.RecordStart = LocalDateTimeNow();

  LoadedLibrary module(s.programDir / library);
  if (!module.loaded()) {
    run.outcome = MonitorRun::Outcome::NoLibrary;
    run.message = missingLibraryMessage(library);
    return run;
  }
  const auto create = reinterpret_cast<MonitorCreateEntry>(module.symbol(kMonitorCreateName));
  if (!create) {
    run.outcome = MonitorRun::Outcome::NoEntry;
    run.message = missingEntryMessage(library);
    return run;
  }
  ecg.PatientNumRef = patientNumber;
  run.firmware = ReadFirmwareWithRetry(s);
  globals.CardiomoduleFirmware = run.firmware;
  ecg.FirmwareNumber = run.firmware;
  ecg.MonitorMode = globals.VerificationMode ? 1 : 0;

  QDialog* window = s.runWindow ? create(s.appWindow, &ecg, s.modelFlag) : nullptr;
  if (!window) {
    run.outcome = MonitorRun::Outcome::NoWindow;
    run.message = kNoMonitorWindow;
    return run;
  }
  run.MonitorResult = s.runWindow(window);  // the window is gone before the library
  run.outcome = run.MonitorResult == kMonitorCompleted ? MonitorRun::Outcome::Completed : MonitorRun::Outcome::Cancelled;
  return run;
}

}  // namespace talvesk::devices
