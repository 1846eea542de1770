// The workstation program. "--version" prints the version text and ends;
// everything else is the start-up of the workstation.
//
// This is where the subsystems meet: the frame (shell/) knows no archive, work
// place, report or conclusion; each subsystem's windows are registered with the
// frame's window registry here, one line per subsystem, and the conclusion's
// knowledge base is read through a loader handed to the frame. A mode whose
// subsystem is not registered shows a placeholder frame.

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CardiographWindows.h"
#include "CardiomoduleRecording.h"
#include "PatientsServices.h"
#include "archive/ui/KatalogWindow.h"
#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/ConclusionWindows.h"
#include "core/AllocCounter.h"
#include "core/ErrorLog.h"
#include "core/SystemHelpers.h"
#include "exchange/HospitalStart.h"
#include "exchange/OldRecordStarts.h"
#include "holter/ui/PatientsWindow.h"
#include "journal/JournalWindows.h"
#include "reports/PrintPreview.h"
#include "reports/ThermalPrinterLinks.h"
#include "settingsui/SettingsWindow.h"
#include "shell/MainForm.h"
#include "shell/ProgramMain.h"
#include "shell/WindowRegistry.h"
#include "workplace/RecordFolderStart.h"
#include "workplace/ReportMode.h"
#include "workplace/SerialAnalysis.h"
#include "workplace/StatisticAnalysis.h"
#include "workplace/ui/EcgWorkWindow.h"
#include "twa/ui/AlternansWindow.h"

namespace {

// The settings window's density link onto the thermal printer's writer.
class DensityLink final : public talvesk::settingsui::IThermalPrinter {
 public:
  explicit DensityLink(talvesk::reports::ThermalDensityWriter& writer) : m_writer(writer) {}
  void SetPrintDensity(int density) override { m_writer.SetPrintDensity(density); }

 private:
  talvesk::reports::ThermalDensityWriter& m_writer;
};

// One line per subsystem, e.g. `talvesk::archive::registerWindows(windows);`.
void registerSubsystemWindows(talvesk::app::WindowRegistry& windows, DensityLink& density,
                              talvesk::reports::ThermalPrinter& thermal, talvesk::app::TFBase*& mainForm,
                              talvesk::twa::AlternansSession& alternans) {
  // The list's batch processing is the work place's serial analysis.
  // So are its print and workbook export of the listed studies.
  talvesk::archive::registerWindows(windows, talvesk::workplace::ProcessListedStudy,
                                    talvesk::workplace::listedStudyCommands(windows));
  talvesk::conclusionui::registerWindows(windows);
  // The statistics rebuild measures every study again as the work place does;
  // its findings table counts the nodes of the patients window's findings tree.
  talvesk::journal::registerWindows(windows, talvesk::workplace::statisticAnalyser,
                                    talvesk::holter::statisticTreeNodes);
  // The patients window's modes come from the settings; its fragment import,
  // batch processing, verification and settings window from the subsystems above.
  talvesk::holter::registerWindows(windows, std::nullopt, talvesk::patients::patientsServices(mainForm, windows));
  talvesk::settingsui::registerWindows(windows, &density);
  // The work place's alternans button opens the alternans window; its
  // thresholds and grades hold for the whole run.
  talvesk::workplace::registerWindows(windows, &thermal, talvesk::recording::workplaceRecording(mainForm),
                                      [&alternans](talvesk::twa::IAlternansWorkplace& w, QWidget* parent) {
                                        talvesk::twa::showAlternansWindow(w, alternans, parent);
                                      });
  // The cardiographs' download windows store through the work place.
  talvesk::cardiographs::registerWindows(windows);
  // "1. Работа с кардиомодулем" records through the monitor library of CommDll/.
  talvesk::recording::registerWindows(windows, mainForm, &thermal);
}

}  // namespace

int main(int argc, char** argv) {
  talvesk::AllocCounterFinalizer allocSummary;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Talvesk12 %s\n", talvesk::GetVersionText().c_str());
    return 0;
  }
  QApplication app(argc, argv);
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  // The one thermal printer: the main menu's battery poll and the settings
  // window's density reach it through links that never wait out a page.
  talvesk::reports::ProgramThermalPrinter thermal;
  DensityLink density(thermal.density());
  talvesk::twa::AlternansSession alternans;
  talvesk::app::WindowRegistry windows;
  talvesk::app::TFBase* mainForm = nullptr;
  registerSubsystemWindows(windows, density, thermal.printer(), mainForm, alternans);
  talvesk::app::StartupOptions options;
  options.windows = &windows;
  options.menuServices.thermalPrinter = &thermal.menuLink();
  // "Перезапуск устройств" restarts the converters as the printer's recovery does.
  options.menuServices.resetUsbDevices = talvesk::reports::RestartUsbConverters;
  // The frame holds the conclusion's rule files for the windows without knowing them.
  options.knowledgeBase = [](const std::filesystem::path& usDir) {
    return talvesk::app::KnowledgeBaseHandle::of(talvesk::conclusion::LoadKnowledgeBase(usDir));
  };
  options.baseCreated = [&thermal, &mainForm](talvesk::app::TFBase& base) {
    thermal.bind(base);
    mainForm = &base;
  };
  talvesk::recording::bindMenuServices(options.menuServices, mainForm, windows);
  options.menuServices.prepareReferrals = [&mainForm](int copies) {
    if (!mainForm) return;
    talvesk::app::WorkstationState& s = mainForm->state();
    talvesk::reports::PrepareReferrals(copies, s.Talv_DB().OwnerOrganization(), s.config().ProgramDir, s.messages());
  };
  // "-L" and "-TV" import from the old record archive; "-PARUS" and
  // "-STARTXML" hand the hospital system's patient to the registration.
  options.commandLineImport = [&mainForm](const talvesk::app::CommandLine& cl) {
    if (!mainForm) return false;
    if (cl.firstSwitch == "-L" || cl.firstSwitch == "-TV") return talvesk::exchange::RunOldRecordStart(*mainForm, cl);
    talvesk::app::WorkstationState& s = mainForm->state();
    const std::filesystem::path file = cl.CmdLineStartFile;
    const talvesk::exchange::HospitalStart start =
        talvesk::exchange::readHospitalStart(cl.firstSwitch, file, QString::fromStdString(s.Settings().ParusOrgNumber));
    if (!start.handled) return false;
    if (!start.error.empty()) talvesk::MyExceptionLog().Add("(commandline) " + start.error);
    talvesk::app::HospitalHandoff& h = s.hospital();
    h.PatientPreset = true;
    h.ParusXMLFileName = file;
    if (start.referral)
      h.ParusObject = start.parus;
    else
      h.StartXmlObject = start.start;
    return true;
  };
  // The "-S" start: the record folder's study, stored and shown in the work place.
  options.openRecordFolder = talvesk::workplace::OpenRecordFolderStudy;
  // The report modes end the program with the study number as exit code.
  int exitCode = 0;
  options.exitCode = &exitCode;
  if (talvesk::workplace::isPrintRtfStart(args)) {
    options.runMessageLoop = false;
    options.started = [&windows, &exitCode](talvesk::app::TFBase& base) {
      auto* w = dynamic_cast<talvesk::workplace::TFECGWork*>(
          windows.create(talvesk::app::WorkWindow::ECGWork, base.state(), nullptr));
      exitCode = w ? w->runPrintRtfReport() : 0;
    };
  }
  try {
    talvesk::app::ProgramMain(args, options);
  } catch (const std::exception&) {
    // The stage guards have written the failure to Errors.log.
    return 1;
  }
  return exitCode;
}
