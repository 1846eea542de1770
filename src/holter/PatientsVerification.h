#pragma once
// "Поверка" of the patients window: a verification ECG recorded with the
// cardiomodule and shown in the work place.
//
// The monitor's scale coefficient (KVXScaleCoef of ecg.ini) is lowered for
// the recording and put back afterwards, however the recording ends (a guard
// restores it, also when the recording throws). This command takes the full
// scale 1.0 for firmware numbers 3 and 13 only, where the main menu's
// verification takes it for 3 and every number above 12; both rules are kept
// as they are. The coefficients are written with "." (IniFile accepts "," on
// reading), so no decimal separator of the process is changed.

#include <chrono>
#include <functional>

namespace talvesk {
class IniFile;
class TPacientInfo;
class TW12ECGObj;
}  // namespace talvesk

namespace talvesk::holter {

// Writes the lowered coefficient and returns the value to restore.
// `cardiomodule` is ecg.ini's setting (4 or more counts as 1).
double LowerPatientsVerificationCoef(IniFile& settings, int cardiomodule, int firmwareNumber);

struct VerificationFlags {
  int WorkEntryKind = 3;
  bool VerificationMode = false;
  bool RegFromPatients = false;
  bool RecordingActive = false;
};

struct VerificationSteps {
  // The recording through the monitor library: the window's modal result
  // (1 completed); the samples come back in the container.
  std::function<int()> record;
  std::function<void(bool running)> queueTimer;  // the main form's consultation timer
  std::function<void()> showWorkplace;           // the work place over the verification record
};

// The whole command. Returns the monitor's modal result.
int RunPatientsVerification(IniFile& settings, int cardiomodule, int firmwareNumber, VerificationFlags& flags,
                            TPacientInfo& record, const TW12ECGObj& ecg, const VerificationSteps& steps,
                            std::chrono::local_days today);

}  // namespace talvesk::holter
