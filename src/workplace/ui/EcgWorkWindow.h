#pragma once
// "Рабочее место ЭКГ": the work place window of working mode 7. It works on
// the archive window's connection, loader and study number, and on the
// workstation state's records, container and flags; registerWindows is the
// work place's one line in the program.

#include <QWidget>

#include <memory>

#include "archive/ui/KatalogWindow.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/WorkplacePrintUi.h"

namespace talvesk::archive {
class TFKatalog;
class ProgramLauncher;
}  // namespace talvesk::archive

namespace talvesk::workplace {

class TFECGWork : public QWidget {
  Q_OBJECT
 public:
  TFECGWork(app::WorkstationState& state, archive::TFKatalog& katalog, QWidget* parent,
            reports::ThermalPrinter* thermal = nullptr);
  ~TFECGWork() override;
  EcgWorkView* view() { return m_view; }
  WorkplaceModel& model() { return *m_model; }
  ReportsPrintPreview& printPreview() { return *m_preview; }
  WorkplacePrintCommands& printCommands() { return *m_print; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  app::WorkstationState& m_state;
  std::unique_ptr<IComparisonChooser> m_chooser;
  std::unique_ptr<WorkplaceModel> m_model;
  std::unique_ptr<archive::ProgramLauncher> m_launcher;
  std::unique_ptr<LongLeadModes> m_longLeads;
  EcgWorkView* m_view = nullptr;
  std::unique_ptr<ReportsPrintPreview> m_preview;
  WorkplacePrintCommands* m_print = nullptr;
};

// The archive list's print and workbook export, done by the work place
// window (made when missing): the program hands them to the archive.
archive::ListedStudyCommands listedStudyCommands(app::WindowRegistry& windows);

// `thermal`: the program's thermal printer, for direct prints with TermoPrinter 0.
void registerWindows(app::WindowRegistry& windows, reports::ThermalPrinter* thermal = nullptr);

}  // namespace talvesk::workplace
