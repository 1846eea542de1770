#pragma once
// Saving the study's main ECG row: the ECG just recorded, downloaded,
// received or imported goes into table ecg of the work database, from the
// ECG container (cardiomodule, centre, imports) or from the record's packed
// cardiograph buffer. A long multi-channel recording is first passed through
// the outside long-lead filter, whose output is stored instead.
//
// A study keeps one main row: the cardiomodule's rest ECG (types 0 and 15)
// and the cardiograph's ECG (types 0 and 13) replace the main row the study
// already has, whichever of those types it was stored with; other rows are
// added. The statement runs in its own transaction, so a failure leaves no
// half row; a missing exchange file or filter output writes nothing.

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>

#include "archive/KatalogState.h"
#include "core/PacientInfo.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

class StudyLoader;

// Name of the outside long-lead filter for the launcher.
inline const QString kLongLeadFilterProgram = QStringLiteral("Lumivar");

// Length in seconds of a long recording whose exchange file has `bytes`
// bytes: 30 per whole block (30000/11250 bytes at 200 samples per second for
// 12/other lead counts, 45000/16875 at other rates).
int longRecordingSeconds(std::uintmax_t bytes, int rate, int leads);

struct SaveEcgRequest {
  int currentStudyId = 0;             // the study of the registration
  int cardiographSamples = 0;         // samples per lead of a cardiograph record
  QDateTime recordingStart;           // start of a long recording (hol.dta)
  bool reload = true;                 // load the study again afterwards (not in the archive or work place)
};

struct SaveEcgResult {
  int ecgId = 0;
  bool inserted = false;
  int studyId = 0;
};

class EcgSaver {
 public:
  EcgSaver(KatalogState& state, StudyLoader& loader, const platform::ProgramLauncher& launcher,
           std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });

  bool SaveECG(db::Connection& c, TPacientInfo& info, TW12ECGObj& ecg, const SaveEcgRequest& request,
               SaveEcgResult* result, QString* error);

 private:
  KatalogState& m_state;
  StudyLoader& m_loader;
  const platform::ProgramLauncher& m_launcher;
  std::function<QDateTime()> m_now;
};

}  // namespace talvesk::archive
