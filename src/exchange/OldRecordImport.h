#pragma once
// The workstation's imports of old studies: the old record archive of the
// folder dta (the "-L" start) and the patient file a long-recording program
// leaves there (Pacient.dta with tven.dta, the "-TV" start).
//
// Every file is read and checked before the first database statement: a
// missing or damaged file stops the import with its name in the message and
// nothing written. Each study is written in one transaction through the
// store's SaveRegistration (patient, study and ECG rows together). A study the
// database holds already is matched, not written again: an old-archive study
// by its patient, its day and its 12-lead samples; a long-recording study by
// its patient and its exact input time. Running an import twice therefore
// writes nothing the second time and ends on the same last study.

#include <QString>

#include <filesystem>
#include <functional>

#include "database/store/StoreContext.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::exchange {

struct ImportOutcome {
  bool ok = false;       // false: stopped, `message` says why (a file's name, a database error)
  QString message;
  int lastStudyId = 0;   // the study to open; 0 when there is none
  int pacientId = 0;     // the patient of the last study
  int written = 0;       // studies stored by this run
  int matched = 0;       // studies found already stored
  int skipped = 0;       // records left out (blank names, recording formats the program does not know)
};

// Imports every study of the old record archive in `folder`. `afterRecord`
// runs after each archive record (the window repaints there).
ImportOutcome ImportDtaStudies(db::Connection& connection, const std::filesystem::path& folder,
                               const store::StoreSettings& settings, const std::function<void()>& afterRecord = {});

// Imports the patient and recording of Pacient.dta and tven.dta in `folder`.
// Either file missing, or an empty name, writes nothing and gives ok with no
// study (there is nothing to import).
ImportOutcome ImportTvenStudy(db::Connection& connection, const std::filesystem::path& folder,
                              const store::StoreSettings& settings);

}  // namespace talvesk::exchange
