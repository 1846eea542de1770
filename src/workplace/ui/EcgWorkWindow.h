#pragma once
// "Рабочее место ЭКГ": the work place window of working mode 7. It works on
// the archive window's connection, loader and study number, and on the
// workstation state's records, container and flags; registerWindows is the
// work place's one line in the program.

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/ui/KatalogWindow.h"
#include "shell/WindowRegistry.h"
#include "exchange/CdaResult.h"
#include "shell/WorkstationState.h"
#include "workplace/ReportMode.h"
#include "workplace/WorkplaceModel.h"
#include "tele/ui/ProgressWindow.h"
#include "workplace/CentreComparisons.h"
#include "workplace/ui/CentreStudyWindows.h"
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

  // The protocol of `study` as the report modes write it: the study selected
  // without interaction, printed as kind 1 at 25 mm/s with lead II, with the
  // doctor's conclusion when it has one; RTF. Nothing with the reason when
  // the study cannot be selected.
  std::optional<std::string> studyProtocolRtf(int study, std::string* error);
  // The same protocol and the study's facts for the hospital system's result
  // document after a doctor's conclusion arrived; the study that was open
  // before is selected again afterwards.
  std::optional<exchange::CdaDecisionInput> doctorsProtocol(int study, std::string* error);
  // The synchronisation's consultation form: `study` (number `r` of `n`)
  // selected and sent as the consult button sends unattended; true when the
  // centre took it within `limit`.
  bool sendForSynchronisation(int study, int r, int n, std::chrono::milliseconds limit);
  // "-PRINTRTF": writes the report; returns the program's exit code.
  int runPrintRtfReport();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The hospital-system result of a showing, once its study is measured.
  void writeHospitalResult(archive::TFKatalog& katalog);
  bool m_hospitalResultDue = false;
  ReportModeServices reportServices();
  app::WorkstationState& m_state;
  std::unique_ptr<IComparisonChooser> m_chooser;
  std::unique_ptr<ICentreLink> m_centre;  // before the model, which uses it
  std::unique_ptr<WorkplaceModel> m_model;
  std::unique_ptr<platform::ProgramLauncher> m_launcher;
  std::unique_ptr<LongLeadModes> m_longLeads;
  std::unique_ptr<CentreStudyList> m_centreStudies;  // before the model, whose hooks use it
  std::unique_ptr<WorkplaceCentreStudies> m_centreCommands;
  tele::ProgressHolder m_centreProgress;
  EcgWorkView* m_view = nullptr;
  CentreStudyButtons* m_centreButtons = nullptr;
  std::unique_ptr<ReportsPrintPreview> m_preview;
  WorkplacePrintCommands* m_print = nullptr;
  std::unique_ptr<class WorkplaceConsultation> m_consultation;  // over the view, the model and the preview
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
