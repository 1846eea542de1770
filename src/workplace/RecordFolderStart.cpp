/*
 * Brings the recording folder named in the configuration into the work database and makes its last
 * study the current one. Control runs from the import through the load into the shared workstation
 * state to the work place flags. Each failure is shown through the form's messages and ends the
 * start before those flags are touched.
 */
#include "workplace/RecordFolderStart.h"

#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "exchange/OldRecordImport.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/MainForm.h"

namespace talvesk::workplace {

bool OpenRecordFolderStudy(app::TFBase& base) {
  for (app::WorkWindow w : {app::WorkWindow::Katalog, app::WorkWindow::ECGWork})
    if (!base.windowExists(w)) base.createWindow(w);
  app::WorkstationState& state = base.state();
  QString error;
  db::Connection* connection = app::workConnection(state, &error);
  if (connection == nullptr) {
    base.messages().error(error.toStdString());
    return false;
  }
  store::StoreSettings settings;
  settings.SerialAnalis = base.Settings().SerialAnalis;
  const exchange::ImportOutcome outcome =
      exchange::ImportDtaStudies(*connection, base.config().RecordFolderParam, settings);
  if (!outcome.ok) {
    base.messages().error(outcome.message.toStdString());
    return false;
  }
  // An import can succeed and still yield no study, so its success alone does not prove that there
  // is an id to load.
  if (outcome.lastStudyId <= 0) {
    base.messages().error("В папке записи нет ЭКГ");
    return false;
  }
  TPacientInfo& record = state.Talv_DB().Pacient();
  archive::KatalogState katalog;
  katalog.KatalogReady = true;  // the work connection above is open
  archive::StudyLoader loader(katalog, record, base.config().DataPath);
  record.PacientNum = static_cast<std::uint32_t>(outcome.lastStudyId);
  if (!loader.LoadStudy(*connection, record, outcome.lastStudyId, state.CurrentECG(), &error)) {
    base.messages().error(error.toStdString());
    return false;
  }
  base.prepareKatalog(outcome.lastStudyId);
  // Set only after the load has succeeded, so a failed start leaves the flags as they were.
  app::WorkplaceFlags& w = state.workplace();
  w.EntryKind = 3;
  w.OpenedFromArchive = false;
  w.NewRegistration = false;
  w.OpenStudyID = outcome.lastStudyId;
  return true;
}

}  // namespace talvesk::workplace
