/*
 * Runs the import of old studies that the first command-line switch asks for, then turns the
 * program to its result. Control goes one way: create the windows, get the work database
 * connection, pick the folder, import, show. A failure on that way is reported through
 * base.messages() and leaves the work mode as it was.
 */
#include "exchange/OldRecordStarts.h"

#include <QCoreApplication>

#include "core/Paths.h"
#include "exchange/OldRecordImport.h"
#include "shell/CommandLine.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/MainForm.h"

namespace talvesk::exchange {

namespace {

std::filesystem::path dtaFolder(const std::filesystem::path& programDir) {
  // Finds the folder whatever the case of its name; with none there the plain path goes on, and
  // the import deals with the absence.
  if (const auto found = paths::findNoCase(programDir, "dta")) return *found;
  return programDir / "dta";
}

// The work place opens `studyId` as a stored study, the archive standing on it.
void openStudy(app::TFBase& base, int studyId) {
  base.prepareKatalog(studyId);
  app::WorkplaceFlags& w = base.state().workplace();
  // Set before the mode switch, so code the switch runs already finds the study number.
  w.EntryKind = 3;
  w.OpenedFromArchive = false;
  w.NewRegistration = false;
  w.OpenStudyID = studyId;
  base.setTalveskWorkMode(app::TTalveskWorkMode::twmECGWork);
}

}  // namespace

bool RunOldRecordStart(app::TFBase& base, const app::CommandLine& cl) {
  const bool dta = cl.firstSwitch == "-L";
  if (!dta && cl.firstSwitch != "-TV") return false;
  for (app::WorkWindow w : {app::WorkWindow::Katalog, app::WorkWindow::RegCM, app::WorkWindow::ECGWork})
    if (!base.windowExists(w)) base.createWindow(w);

  QString error;
  db::Connection* connection = app::workConnection(base.state(), &error);
  if (connection == nullptr) {
    base.messages().error(error.toStdString());
    return false;
  }
  store::StoreSettings settings;
  settings.SerialAnalis = base.Settings().SerialAnalis;
  const std::filesystem::path programDir = base.config().ProgramDir;
  const bool folderGiven = !dta && cl.params.size() >= 2;
  ImportOutcome outcome;
  if (dta) {
    outcome = ImportDtaStudies(*connection, dtaFolder(programDir), settings, [] { QCoreApplication::processEvents(); });
  } else {
    const std::filesystem::path folder =
        folderGiven ? std::filesystem::path(app::trimBlanks(cl.params[1])) : dtaFolder(programDir);
    outcome = ImportTvenStudy(*connection, folder, settings);
  }
  // Tested before the study number: a stopped import opens nothing, even when earlier studies of
  // the same run are already stored.
  if (!outcome.ok) {
    base.messages().error(outcome.message.toStdString());
    return false;
  }
  if (outcome.lastStudyId <= 0) return true;  // nothing to open
  if (!dta && !folderGiven) {
    base.setTalveskWorkMode(app::TTalveskWorkMode::twmPatients);
    return true;
  }
  openStudy(base, outcome.lastStudyId);
  return true;
}

}  // namespace talvesk::exchange
