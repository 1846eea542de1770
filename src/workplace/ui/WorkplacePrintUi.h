#pragma once
// The work place's print buttons and the print preview behind them: the
// protocol button "Протокол" with its menu, "Напечатать ЭКГ" and "Напечатать
// заключение/таблицу" forward to WorkplacePrinting; ReportsPrintPreview hands
// its requests to the reports' print preview with the study's record,
// conclusion lines and doctor's conclusion.

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "reports/PrintPreview.h"
#include "workplace/WorkplacePrint.h"

class QMenu;
class QPushButton;
class QWidget;

namespace talvesk::reports {
class ThermalPrinter;
}
namespace talvesk::app {
class IMessages;
class WorkstationState;
struct WorkplaceFlags;
}  // namespace talvesk::app

namespace talvesk::workplace {

class EcgWorkView;
class WorkplaceModel;

// What printing needs of the workstation.
struct PrintEnvironment {
  std::filesystem::path settingsDir, programDir;  // ecg.ini; Decision/ and PDF/
  std::filesystem::path dataDir;                  // maket.dta and zakl.dta of the book protocol
  std::string firstArgument;                      // the command line's first switch ("-L": the long-recording title)
  app::IMessages* messages = nullptr;
  app::WorkplaceFlags* flags = nullptr;
  std::function<std::string()> ownerOrganization, signingDoctor;
  std::function<int()> workMode;
  std::function<int()> labelMode;  // the main trace view's heart-rate labels
  reports::ThermalPrinter* thermal = nullptr;  // none: thermal prints show the preview
};
PrintEnvironment printEnvironment(app::WorkstationState& state);

class ReportsPrintPreview final : public IPrintPreview {
 public:
  ReportsPrintPreview(PrintEnvironment env, WorkplaceModel& model, QWidget* parent);
  ~ReportsPrintPreview() override;

  void PreparePrint(const reports::PrintRequest& request) override;
  void showModal() override;
  void printOffice() override;
  bool printThermal(const std::string& logKind, int study) override;
  void saveRtf() override;
  void useDoctorConclusion() override;
  std::optional<LoadedStudy> loadStudyForPrint(int study) override;
  // Read from the study's row; a failed read leaves no stored protocol (the
  // protocol is built) and is told.
  void readStoredProtocol(int study) override;

  reports::PrintPreviewModel& preview() { return m_preview; }
  // The work place's study as the hospital system gets it: the protocol (print
  // kind 1, 25 mm/s, lead II, the computer's conclusion) as RTF, and the texts
  // of the protocol's measurement line that the exchange files carry.
  struct HospitalDocuments {
    std::string protocolRtf;
    reports::MeasurementTexts texts;
  };
  HospitalDocuments hospitalDocuments();
  // Where office prints go; by default the workstation's chosen printer.
  std::function<bool(QPrinter&)> pointAtPrinter;
  reports::OfficePrintOutcome lastOutcome;

 private:
  reports::PreviewStudy studyOf(const TPacientInfo& r, bool current) const;
  PrintEnvironment m_env;
  WorkplaceModel& m_model;
  QWidget* m_parent;
  reports::PrintPreviewModel m_preview;
  // A study printed by its number is loaded here, apart from the work place's.
  std::unique_ptr<TPacientInfo> m_other;
  std::unique_ptr<TW12ECGObj> m_otherEcg;
  bool m_printingOther = false;
  // The stored protocol read by the last protocol command and the study it
  // belongs to: it is printed for that study only, never for another one.
  struct StoredProtocol {
    int study = 0;
    std::string rtf;
  } m_stored;
};

// The buttons in the work place's tool bars and their forwarding.
class WorkplacePrintCommands : public QObject {
  Q_OBJECT
 public:
  WorkplacePrintCommands(const PrintEnvironment& env, WorkplaceModel& model, EcgWorkView& view,
                         IPrintPreview& preview, QObject* parent = nullptr);
  WorkplacePrinting& printing() { return *m_printing; }
  QPushButton *BtnProtokol, *BtnPrintECG, *BtnPrintDecision;
  QMenu* pmProtocol;

 private:
  EcgWorkView& m_view;
  std::unique_ptr<WorkplacePrinting> m_printing;
};

}  // namespace talvesk::workplace
