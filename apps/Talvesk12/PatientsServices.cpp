/*
 * Fills a table of callbacks through which the patients window reaches import, serial analysis,
 * recording, settings and the archive. Each entry does its work only when called. The main form
 * and window registry are captured by reference, so both must outlive the table.
 */
#include "PatientsServices.h"

#include "CardiomoduleRecording.h"
#include "archive/ui/KatalogWindow.h"
#include "database/store/StoreContext.h"
#include "exchange/OldRecordImport.h"
#include "settingsui/SettingsWindow.h"
#include "shell/MainForm.h"
#include "shell/MainMenuWindow.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"
#include "shell/FirebirdWorkDatabase.h"
#include "workplace/SerialAnalysis.h"

namespace talvesk::patients {

holter::PatientsWindowServices patientsServices(app::TFBase*& mainForm, app::WindowRegistry& windows) {
  holter::PatientsWindowServices s;
  s.importTven = [](app::WorkstationState& state, const std::filesystem::path& folder, int* studyId, QString* error) {
    db::Connection* work = app::workConnection(state, error);
    if (!work) return false;
    store::StoreSettings settings;
    settings.SerialAnalis = state.Settings().SerialAnalis;
    const exchange::ImportOutcome outcome = exchange::ImportTvenStudy(*work, folder, settings);
    if (!outcome.ok && error) *error = outcome.message;
    // Written on failure too; without a work connection the caller's value stays untouched.
    if (studyId) *studyId = outcome.lastStudyId;
    return outcome.ok;
  };
  s.processStudy = [](app::WorkstationState& state, db::Connection& work, int studyId, QString* error) {
    return workplace::ProcessListedStudy(state, work, studyId, error);
  };
  // The recording of the main menu's verification, with the consultation
  // timer held while the monitor window is open.
  auto menu = std::make_shared<app::MainMenuServices>();
  // Bound before the lambdas below copy the pointer; their copies keep these services alive after
  // this function returns.
  recording::bindMenuServices(*menu, mainForm, windows);
  s.verificationRecording = [menu, &mainForm](app::WorkstationState&) {
    // The form pointer is still null at registration and set later, so it is tested per call; 0
    // means nothing was recorded.
    if (!mainForm || !menu->verificationRecording) return 0;
    mainForm->ECGTimer->stop();
    const int result = menu->verificationRecording();
    mainForm->ECGTimer->start();
    return result;
  };
  s.firmwareNumber = [menu](app::WorkstationState&) {
    // -1 when no reader is bound.
    return menu->readFirmwareNumber ? menu->readFirmwareNumber() : -1;
  };
  s.showSettings = settingsui::showOlderSettingsWindow;
  s.comparisonChoice = [&windows] {
    // Looked up on each call; a missing or different window yields null and so false.
    auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.window(app::WorkWindow::Katalog));
    return katalog && katalog->model().controller().DinMode();
  };
  return s;
}

}  // namespace talvesk::patients
