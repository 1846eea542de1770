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

#include "archive/ui/KatalogWindow.h"
#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/ConclusionWindows.h"
#include "core/AllocCounter.h"
#include "core/ErrorLog.h"
#include "core/SystemHelpers.h"
#include "exchange/OldRecordStarts.h"
#include "journal/JournalWindows.h"
#include "reports/PrintPreview.h"
#include "reports/ThermalPrinterLinks.h"
#include "settingsui/SettingsWindow.h"
#include "shell/MainForm.h"
#include "shell/ProgramMain.h"
#include "shell/WindowRegistry.h"
#include "workplace/RecordFolderStart.h"
#include "workplace/SerialAnalysis.h"
#include "workplace/StatisticAnalysis.h"
#include "workplace/ui/EcgWorkWindow.h"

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
                              talvesk::reports::ThermalPrinter& thermal) {
  // The list's batch processing is the work place's serial analysis.
  // So are its print and workbook export of the listed studies.
  talvesk::archive::registerWindows(windows, talvesk::workplace::ProcessListedStudy,
                                    talvesk::workplace::listedStudyCommands(windows));
  talvesk::conclusionui::registerWindows(windows);
  // The statistics rebuild measures every study again as the work place does.
  talvesk::journal::registerWindows(windows, talvesk::workplace::statisticAnalyser);
  talvesk::settingsui::registerWindows(windows, &density);
  talvesk::workplace::registerWindows(windows, &thermal);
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
  talvesk::app::WindowRegistry windows;
  registerSubsystemWindows(windows, density, thermal.printer());
  talvesk::app::StartupOptions options;
  options.windows = &windows;
  options.menuServices.thermalPrinter = &thermal.menuLink();
  // "Перезапуск устройств" restarts the converters as the printer's recovery does.
  options.menuServices.resetUsbDevices = talvesk::reports::RestartUsbConverters;
  // The frame holds the conclusion's rule files for the windows without knowing them.
  options.knowledgeBase = [](const std::filesystem::path& usDir) {
    return talvesk::app::KnowledgeBaseHandle::of(talvesk::conclusion::LoadKnowledgeBase(usDir));
  };
  talvesk::app::TFBase* mainForm = nullptr;
  options.baseCreated = [&thermal, &mainForm](talvesk::app::TFBase& base) {
    thermal.bind(base);
    mainForm = &base;
  };
  options.menuServices.prepareReferrals = [&mainForm](int copies) {
    if (!mainForm) return;
    talvesk::app::WorkstationState& s = mainForm->state();
    talvesk::reports::PrepareReferrals(copies, s.Talv_DB().OwnerOrganization(), s.config().ProgramDir, s.messages());
  };
  // The old studies' imports of "-L" and "-TV".
  options.commandLineImport = [&mainForm](const talvesk::app::CommandLine& cl) {
    return mainForm != nullptr && talvesk::exchange::RunOldRecordStart(*mainForm, cl);
  };
  // The "-S" start: the record folder's study, stored and shown in the work place.
  options.openRecordFolder = talvesk::workplace::OpenRecordFolderStudy;
  try {
    talvesk::app::ProgramMain(args, options);
  } catch (const std::exception&) {
    // The stage guards have written the failure to Errors.log.
    return 1;
  }
  return 0;
}
