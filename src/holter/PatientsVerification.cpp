#include "holter/PatientsVerification.h"

#include "core/IniFile.h"
#include "shell/MainMenuModel.h"

namespace talvesk::holter {

double LowerPatientsVerificationCoef(IniFile& ini, int cardiomodule, int firmwareNumber) {
  if (cardiomodule == 2)
    ini.writeFloat("Options", "KVXScaleCoef", firmwareNumber == 3 || firmwareNumber == 13 ? 1.0 : 0.51);
  const double saved = ini.readFloat("Options", "KVXScaleCoef", 0.51);
  const int kind = cardiomodule >= 4 ? 1 : cardiomodule;
  ini.writeFloat("Options", "KVXScaleCoef", kind == 3 ? saved - 0.01 : saved - 0.03);
  return saved;
}

namespace {

// Puts the coefficient and the verification flag back at the end of the command.
class VerificationScope {
 public:
  VerificationScope(IniFile& ini, double saved, VerificationFlags& flags) : m_ini(ini), m_saved(saved), m_flags(flags) {}
  ~VerificationScope() {
    m_flags.VerificationMode = false;
    app::restoreScaleCoef(m_ini, m_saved);
  }
  VerificationScope(const VerificationScope&) = delete;
  VerificationScope& operator=(const VerificationScope&) = delete;

 private:
  IniFile& m_ini;
  double m_saved;
  VerificationFlags& m_flags;
};

class TimerPause {
 public:
  explicit TimerPause(const std::function<void(bool)>& timer) : m_timer(timer) {
    if (m_timer) m_timer(false);
  }
  ~TimerPause() {
    if (m_timer) m_timer(true);
  }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;

 private:
  const std::function<void(bool)>& m_timer;
};

}  // namespace

int RunPatientsVerification(IniFile& ini, int cardiomodule, int firmwareNumber, VerificationFlags& flags,
                            TPacientInfo& record, const TW12ECGObj& ecg, const VerificationSteps& steps,
                            std::chrono::local_days today) {
  flags.WorkEntryKind = 1;
  flags.VerificationMode = true;
  flags.RegFromPatients = false;
  const double saved = LowerPatientsVerificationCoef(ini, cardiomodule, firmwareNumber);
  VerificationScope scope(ini, saved, flags);
  int result = 0;
  {
    TimerPause pause(steps.queueTimer);
    flags.RecordingActive = true;
    result = steps.record ? steps.record() : 0;
  }
  if (result == 1) {
    app::fillVerificationRecord(record, ecg, today);
    if (steps.showWorkplace) steps.showWorkplace();
  }
  return result;
}

}  // namespace talvesk::holter
