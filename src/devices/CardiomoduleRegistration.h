#pragma once
// The registration of the recording window ("1. Работа с кардиомодулем"),
// without its widgets: one recording of all twelve leads or of the limb leads
// only, or two electrode groups joined into one twelve-lead ECG, then the
// patient, the study and the ECG row stored in one transaction, and the new
// study handed to the work place as an archive study is. The entry frame's
// check comes first, before any sample buffer is cleared.
//
// Only a completed recording is stored: a cancelled one, or one that could
// not start because the monitor library or its entry point is missing, stores
// nothing (the missing library is named to the user). A verification
// recording stores nothing either.

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>

#include "database/store/PatientStore.h"
#include "devices/MonitorBinding.h"

namespace talvesk {
class TPacientInfo;
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::devices {

inline constexpr const char* kElectrodesPrompt = "Наложите электроды!";
inline constexpr const char* kFirstGroupText = " (Группа 1: I, II, III, V1, V2, V3) ";
inline constexpr const char* kSecondGroupText = " (Группа 2: aVR, aVL, aVF, V4, V5, V6) ";
inline constexpr const char* kRegistrationFailed =
    "Произошла ошибка при регистрации ЭКГ! Рекомендуется перезапустить компьютер. ";

struct RegistrationSetup {
  int RegMethod = 1;                // 1 twelve leads at once, 2 two electrode groups, 3 limb leads only
  int workMode = 1;                 // 1 a new study, 2 a new ECG of the study open in the work place
  bool RepeatRegistration = false;  // working mode 2: a new study of the same patient
  bool ExtrMode = false;            // no electrode prompts
  bool BirthDatePartial = false;    // only the birth year was typed
  int existingStudyId = 0;          // working mode 2 without RepeatRegistration: the study that gets the ECG
};

struct RegistrationServices {
  MonitorServices monitor;
  std::function<void(const QString&)> message;         // an information box
  std::function<void(bool running)> queueTimer;        // the consultation queue's timer
  // The printer workstation waits (bounded) until its USB device is listed.
  std::function<void()> waitForDevice;
  std::function<void(bool busy)> recordingBusy;        // RecordingBusy
  // Working mode 1: the entry frame's fields into the record, the input
  // date being the time of storing; false with the reason.
  std::function<bool(TPacientInfo& record, QString* error)> storeEntry;
  std::function<db::Connection*()> work;               // the work database
  store::StoreSettings storeSettings;
  store::StudyNumbers* numbers = nullptr;
  // Opens the stored study in the work place (loads it into the record and
  // the container, working mode 7); false with the reason.
  std::function<bool(int studyId, QString* error)> openStudy;
  std::function<void(int mode)> setWorkMode;
  // The data folder: a stored registration advances its running number
  // (lastnum.dta; written as 1 when missing). Empty: not kept.
  std::filesystem::path dataPath;
};

struct RegistrationOutcome {
  enum class Kind { Stored, Verification, NotRecorded, Cancelled, Failed };
  Kind kind = Kind::Failed;
  int studyId = 0;
  QString message;  // what the user was told
};

// Records and stores. `record` and `ecg` are the current record and the
// container; `patientNumber` the record's number for the monitor.
RegistrationOutcome StartReg(RegistrationServices& services, const RegistrationSetup& setup,
                             RecordingGlobals& globals, TPacientInfo& record, TW12ECGObj& ecg);

// The recording length choice "10 сек" .. "60 сек": the item of a stored
// ECGDlitelnost (20, 30, 40, 60 are items 1..4, anything else item 0 = 10 s)
// and the seconds of an item.
int lengthItemOf(int seconds);
int secondsOfLengthItem(int item);

// The ECG rows of a registration: a new study gets the row; a study stored
// before has its main row (TYPE 0 or 15) replaced by it.
store::EcgRowWriter replaceMainRow(db::Connection& connection, const store::EcgRow& row);

}  // namespace talvesk::devices
