#pragma once
// "Рабочее место ЭКГ": the work place window of working mode 7. It works on
// the archive window's connection, loader and study number, and on the
// workstation state's records, container and flags; registerWindows is the
// work place's one line in the program.

#include <QWidget>

#include <functional>
#include <memory>

#include "archive/ui/KatalogWindow.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/WorkplacePrintUi.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::archive {
class TFKatalog;
}  // namespace talvesk::archive

namespace talvesk::workplace {

// Opens the alternans window modally over the work place's open study.
using AlternansWindow = std::function<void(twa::IAlternansWorkplace&, QWidget* parent)>;

class TFECGWork : public QWidget {
  Q_OBJECT
 public:
  // What the program gives the work place for recording (nothing: stored
  // probes are shown, nothing is recorded).
  using RecordingFactory = std::function<std::optional<RecordingHooks>(app::WorkstationState& state, QWidget* window)>;

  // `alternans`: the alternans window the program gives (btnHeart stays hidden without).
  TFECGWork(app::WorkstationState& state, archive::TFKatalog& katalog, QWidget* parent,
            reports::ThermalPrinter* thermal = nullptr, const RecordingFactory& recording = {},
            AlternansWindow alternans = {});
  ~TFECGWork() override;
  EcgWorkView* view() { return m_view; }
  WorkplaceModel& model() { return *m_model; }
  ReportsPrintPreview& printPreview() { return *m_preview; }
  WorkplacePrintCommands& printCommands() { return *m_print; }
  // The study whose expert's answer was just stored: when it is the one shown,
  // its "Закл. врача" tab shows the answer at once.
  int shownStudyId() const;
  void showArrivedAnswer(int studyId);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The hospital-system result of a showing, once its study is measured.
  void writeHospitalResult(archive::TFKatalog& katalog);
  bool m_hospitalResultDue = false;
  app::WorkstationState& m_state;
  std::unique_ptr<IComparisonChooser> m_chooser;
  std::unique_ptr<ICentreLink> m_centre;  // before the model, which uses it
  std::unique_ptr<WorkplaceModel> m_model;
  std::unique_ptr<platform::ProgramLauncher> m_launcher;
  std::unique_ptr<LongLeadModes> m_longLeads;
  EcgWorkView* m_view = nullptr;
  std::unique_ptr<ReportsPrintPreview> m_preview;
  WorkplacePrintCommands* m_print = nullptr;
};

// The archive list's print and workbook export, done by the work place
// window (made when missing): the program hands them to the archive.
archive::ListedStudyCommands listedStudyCommands(app::WindowRegistry& windows);

// `thermal`: the program's thermal printer, for direct prints with TermoPrinter 0.
// `recording`: the additional recordings with the cardiomodule.
// `alternans`: the alternans window that the work place's btnHeart opens.
void registerWindows(app::WindowRegistry& windows, reports::ThermalPrinter* thermal = nullptr,
                     TFECGWork::RecordingFactory recording = {}, AlternansWindow alternans = {});

}  // namespace talvesk::workplace
