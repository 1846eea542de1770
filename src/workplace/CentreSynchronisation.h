#pragma once
// "8. Синхронизация с сервером": every unsent study of the work database
// goes to the consultation centre. Either in archives (command 28) of at
// least 31 studies each, the last one smaller, a patient's studies never
// split between two, each study with its patient's document, its own
// document, its signal file and its probes; or, in the consultation form,
// one study after the other through the ordinary consultation send, each
// given a bounded time to be delivered.
//
// A study whose patient's whole name is blank cannot be filed at the centre:
// it stays unsent and the closing message counts it. An archive the centre
// does not take stays unsent and the run goes on with the next; the closing
// message says how many studies went and how many did not.

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

#include "tele/ConsultationUpload.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::workplace {

inline constexpr const char* kSyncNothingUnsent = "В архиве нет неотправленных ЭКГ!";
inline constexpr const char* kSyncDone = "Копирование завершено";

struct SyncSettings {
  QString serverIp;               // empty: nothing is sent
  bool sendOnConsulting = false;  // the consultation form
  bool showSynchronyze = false;   // the closing message
};

struct SyncUi {
  std::function<bool()> centreAnswers;                 // the probe of the centre
  // Brings the dial-up links up; set only when the settings name a link the
  // program does not keep up itself.
  std::function<bool()> dialUp;
  std::function<void()> startAnswerPoll;               // one poll of the archive window
  std::function<bool(const QString&)> ask;             // Yes / No
  std::function<void(const QString&)> warn, inform;    // message boxes
  std::function<void(const QString&)> progress;        // the progress text; empty closes it
  std::function<void()> afterRun;                      // the main menu's count of unsent studies
};

// One archive to the centre: the marks of the studies it took.
using SyncArchiveUpload =
    std::function<std::vector<tele::StudyMark>(const std::filesystem::path& zip, const std::vector<int>& packedIds)>;
// The consultation form: sends study `studyId` (number `r` of `n`) and
// tells whether it was delivered in time.
using SyncConsultationSend = std::function<bool(int studyId, int r, int n)>;

struct SyncReport {
  int listed = 0;
  int archives = 0, failedArchives = 0;
  std::vector<int> sent;          // studies the centre took
  std::vector<int> notSent;       // studies of the failed archives
  std::vector<int> blankNames;    // left unsent: no name to file them under
  int stoppedAt = 0;              // the consultation form's study not delivered in time
};

// The unsent studies as listed: patients with a surname, by patient.
struct SyncRow {
  int studyId = 0, patientId = 0;
  bool blankName = false;
};
std::vector<SyncRow> UnsentStudies(db::Connection& work);

// The whole run; `programDir` holds Temp (Temp/arch, Temp/arch.zip).
// Database and file failures outside an upload end it with the exception.
SyncReport SynchroniseWithCentre(db::Connection& work, const std::filesystem::path& programDir,
                                 const SyncSettings& settings, const SyncUi& ui, const SyncArchiveUpload& upload,
                                 const SyncConsultationSend& consult = {});

}  // namespace talvesk::workplace
