#pragma once
// TFRegCM, the window of "1. Работа с кардиомодулем": the patient entry frame
// the caller hands in, the recording length, the three recording methods,
// the bedside-monitor start and "Отмена". A method's button (or "1"/"2" and
// Enter in the mode field) checks the entry and runs the registration of
// CardiomoduleRegistration; the recording itself is the monitor library's.

#include <QWidget>

#include <functional>
#include <memory>

#include "devices/CardiomoduleRegistration.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvesk {
class IniFile;
}

namespace talvesk::devices {

// The patient entry frame as the window uses it.
class IRegistrationEntry {
 public:
  virtual ~IRegistrationEntry() = default;
  virtual QWidget* widget() = 0;
  // Cleared for a new study (number, today's date and time, empty fields).
  virtual void prepareNewStudy() = 0;
  // The required fields, with the frame's own messages; `onlyBirthYear`
  // tells whether only the birth year was typed.
  virtual bool check(bool* onlyBirthYear) = 0;
  // The fields into the record; false with the reason.
  virtual bool store(TPacientInfo& record, QString* error) = 0;
  // The quick registration's names (built from the time), birth year 0, male.
  virtual void showQuickNames(const QString& surname, const QString& name, const QString& patronymic) = 0;
};

struct RegCMOptions {
  bool RegWithOutChest = false;
  bool ExtrMode = false;
  int RepeatRegistration = 0;
  bool bedside = false;  // PrikrovatRezhim with a PrikrovatPath
};

class TFRegCM : public QWidget {
  Q_OBJECT
 public:
  TFRegCM(IRegistrationEntry& entry, RegistrationServices services, RecordingGlobals& globals, TPacientInfo& record,
          TW12ECGObj& ecg, IniFile& settings, QWidget* parent = nullptr);
  ~TFRegCM() override;

  // Prepares the window for working mode 1 (a new study) or 2 (a new ECG of
  // the study open in the work place, `openStudyId`).
  void prepare(int workMode, const RegCMOptions& options, int openStudyId = 0);
  // Checks the entry and runs the registration with RegMethod 1, 2 or 3.
  RegistrationOutcome StartReg(int regMethod);
  // The main menu's quick registration (F1): the names into the entry, then
  // twelve leads at once.
  RegistrationOutcome quickRegistration(const QString& surname, const QString& name, const QString& patronymic);

  std::function<void()> bedsideStart;  // "Прикроватный монитор"
  std::function<void()> cancel;        // "Отмена"
  std::function<void()> aboutToShow;   // each show prepares the window (prepare)

  QLabel* LblCaption = nullptr;
  QLineEdit* eSelectedRegMode = nullptr;
  QButtonGroup* rgECGDlitelnost = nullptr;
  QPushButton* RzBitBtn1 = nullptr;
  QPushButton* RzBitBtn2 = nullptr;
  QPushButton* RzBitBtn5 = nullptr;
  QPushButton* BtnPrikrovat = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rgECGDlitelnostChanging(int item);

  IRegistrationEntry& m_entry;
  RegistrationServices m_services;
  RecordingGlobals& m_globals;
  TPacientInfo& m_record;
  TW12ECGObj& m_ecg;
  IniFile& m_settings;
  RegCMOptions m_options;
  int m_workMode = 1;
  int m_openStudyId = 0;
  bool m_running = false;
};

}  // namespace talvesk::devices
