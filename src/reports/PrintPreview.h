#pragma once
// The print preview "Предварительный просмотр": every printout of a study goes
// through one request, PreparePrint(kind, speed, leads, doctor), which builds
// the kind's document from the page plan and the page routines. The logic
// lives in PrintPreviewModel (no widgets: tests drive it and read the parts it
// built); TFPrintPreview shows the model's document in Qt's print preview and
// forwards its buttons and option groups.
//
// Office printing goes to the printer the workstation chose by PrinterName and
// PrinterDuplex; when no printer is installed the document is saved as PDF
// instead, so a print is never lost silently.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/EcgPageDrawing.h"
#include "reports/EcgPagePlanner.h"
#include "reports/ParamTables.h"
#include "reports/PrintRequest.h"
#include "reports/BookProtocolPages.h"
#include "reports/ProbePages.h"
#include "reports/ProtocolText.h"
#include "reports/ThermalPageBuilder.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPrintPreviewWidget;
class QPushButton;
class QTextEdit;

namespace talvesk {
class TPacientInfo;
namespace app {
class IMessages;
}
}  // namespace talvesk

namespace talvesk::reports {

// What the book protocol prints of a study: its left half's lines, the
// layout files and the title's tag values.
struct BookProtocolStudy {
  BookLinesInput lines;  // the request's doctor and conclusion-off flags are set by the preview
  settings::MaketLine conclusionStyle;
  std::vector<settings::MaketLine> title;
  TitleTagValues tags;
  bool placeOnTitul = false;  // PlaceProbesOnTitul
};

// What the preview prints of a study besides the record.
struct PreviewStudy {
  const TPacientInfo* record = nullptr;  // must outlive the document
  ProtocolFacts protocol;
  ProtocolTextSettings text;
  PrintFacts facts;
  LeadParameter tc;        // the amplitude table's values; none: no table
  std::string titleLine;   // the report header's title
  // LogotypeFilename: shown under the title built at start-up (left empty
  // for the long-recording and book-protocol titles).
  std::filesystem::path logotype;
  bool podpis = false;     // print the signature line under the protocol
  std::string signingDoctor;
  // Numbering and grid of the ECG pages, and the printer's resolution in
  // `page.metrics`; their page height and orientation are the preview's (the
  // sheet's printable height in the chosen orientation).
  EcgPageOptions page;
  ReportSheet sheet;
  bool hasDoctorConclusion = false;
  int labelMode = 0;  // the work place's heart-rate labels (0 none, 1 RR, 2 rate, 3 both)
  std::vector<ThermalProbe> probes;  // the record's stored probes
  int currentProbe = 0;              // the probe a probe print (kind 5) shows
  BookProtocolStudy book;
  // The thermal page's inputs of the study (protocol block, amplitude table,
  // beats); its probes are `probes` and `currentProbe` above, and the request
  // and the options fill in the rest.
  ThermalPageInput thermal;
  // The protocol the doctor edited and stored with the study (RTF; empty
  // when none), and the data folder its copy 1.rtf is written to at every
  // preparation (none: no copy).
  std::string storedProtocol;
  std::filesystem::path dataFolder;
};

// One thing PreparePrint put into the document, in order.
struct PreviewPart {
  enum Type { ReportHeader, Step, BookProtocol, Signature, StoredProtocol };
  Type type = Step;
  BuildStep step;  // Step only
};

// The line on top of the pages after the first: name, birth data, the input
// date (with its time of day when there is one) and the record number.
std::string PreviewPageHeader(const TPacientInfo& r);

class PrintPreviewModel {
 public:
  explicit PrintPreviewModel(std::filesystem::path ecgIni);

  void setStudy(PreviewStudy study) { m_study = std::move(study); }
  const PreviewStudy& study() const { return m_study; }

  // Builds the document of the kind. Speed is the index (0 12.5, 1 25, 2 50
  // mm/s), `leads` the mask of kind 2, `doctor` prints the doctor's
  // conclusion in place of the computer's.
  void PreparePrint(int kind, int speed, std::uint16_t leads, bool doctor, bool speedFixed = false);
  // The same request again after an option changed.
  void RefreshPreview();

  const ReportDocument& document() const { return m_doc; }
  const std::vector<PreviewPart>& parts() const { return m_parts; }
  const PrintRequest& request() const { return m_request; }
  // The planner's verdict of the last protocol print, when it was planned.
  const std::optional<EcgPagePlan>& plan() const { return m_plan; }
  // The thermal path's page of the last build (TermoPrinter 0), else none.
  const std::optional<ThermalPage>& thermalPage() const { return m_thermalPage; }
  bool landscape() const { return m_landscape; }
  // The page the drawn pages and the plan are laid out for: the printer's
  // resolution, the orientation and the height the sheet leaves in it (less
  // the room of the later pages' patient line when there is one).
  PageMetrics pageMetrics(bool landscape) const;
  // Empty with the book protocol, which prints no page header.
  std::string laterPagesHeader() const;
  // Book protocol 2: the footer every record page ends with (the patient
  // line, the measurement box, the conclusion box of the request's choice),
  // `height` dots tall; null for the other protocol forms.
  std::shared_ptr<const EcgPageFooter> bookFooter(int height) const;
  ReportFileFacts fileFacts() const;

  PreviewOptions& options() { return m_options; }
  PreviewOptionsModel& optionsModel() { return *m_optionsModel; }
  // "Печатать": the doctor's conclusion (item 1) or the computer's (0).
  void setDoctorConclusion(bool on);

  // "Сохраненный протокол": a study with a stored protocol prints it in
  // place of a newly built document when the box is checked, the kind is not
  // the 12-lead page and the office printer is in use. A stored protocol
  // that does not read is left aside and the document built.
  bool usesStoredProtocol() const;
  // Why the last preparation left the stored protocol aside (empty: it did
  // not, or there was none).
  const std::string& storedProtocolError() const { return m_storedError; }
  // The edited document becomes the study's stored protocol: written as RTF
  // and handed to `storeProtocol`; on success it is what the preview shows
  // and prints. False with the reason (nothing changes).
  bool storeEditedProtocol(const ReportDocument& edited, std::string* error);
  std::function<bool(const std::string& rtf, std::string* error)> storeProtocol;

  // Open from the window's show to its close: while open the user's choices
  // stand; before, every preparation switches the filter on.
  bool open = false;
  // Called after every rebuild (the window refreshes its pages).
  std::function<void()> rebuilt;

 private:
  void runStep(const BuildStep& s);
  void addProbePage(const BuildStep& s);
  void planPage(const BuildStep& s);
  void addBookProtocol();
  int footerLines() const;
  ProbePageOptions probeOptions() const;
  std::filesystem::path m_ini;
  PreviewStudy m_study;
  PrintRequest m_request;
  PreviewOptions m_options;
  std::unique_ptr<IniFile> m_iniFile;
  std::unique_ptr<PreviewOptionsModel> m_optionsModel;
  ReportDocument m_doc;
  std::optional<ThermalPage> m_thermalPage;
  std::vector<PreviewPart> m_parts;
  bool m_landscape = false;
  std::optional<EcgPagePlan> m_plan;  // of this request only
  bool m_planTaken = false;           // the planned page is drawn
  std::string m_storedError;
};

// Office printing. `pointAtPrinter` points a printer at the workstation's
// chosen one (false when there is none); the document then goes to the PDF
// folder of `programFolder` under its report name. With `manualDuplex` the
// pages go one by one and the user turns the sheet between them.
struct OfficePrintJob {
  std::string title = "Талвеск-12. ЭКГ";
  int copies = 1;
  bool manualDuplex = false;
  std::filesystem::path programFolder;
  std::function<bool(QPrinter&)> pointAtPrinter;  // default: the current office printer
};
struct OfficePrintOutcome {
  enum Result { Printed, SavedAsPdf, Failed } result = Failed;
  std::filesystem::path pdf;  // SavedAsPdf
  int pages = 0;
  bool cancelled = false;  // the manual duplex stopped before the last page
};
OfficePrintOutcome PrintOnOffice(const PrintPreviewModel& preview, const OfficePrintJob& job,
                                 app::IMessages& messages);

// Opens a saved file with the desktop's program for it; the error text, empty
// when it opened.
std::string OpenWithDesktop(const std::filesystem::path& file);

// The referral forms: four to a page, each headed by the owner organisation,
// separated by a line of 69 "-". With a line pitch (millimetres) every line
// takes exactly that much of the page.
inline constexpr int kReferralLines = 4 * 14 + 3;
ReportDocument ReferralForms(const std::string& ownerOrganization, double linePitchMm = 0);
// Prints `copies` copies of the forms, portrait, as "Талвеск-12. Направления"
// (as PDF when no printer is installed).
OfficePrintOutcome PrepareReferrals(int copies, const std::string& ownerOrganization,
                                    const std::filesystem::path& programFolder, app::IMessages& messages,
                                    std::function<bool(QPrinter&)> pointAtPrinter = {});

// The window: Qt's print preview of the model's document with the print,
// printer, file and option controls.
class TFPrintPreview : public QDialog {
  Q_OBJECT
 public:
  TFPrintPreview(PrintPreviewModel& model, app::IMessages& messages, std::filesystem::path programFolder,
                 QWidget* parent = nullptr);
  ~TFPrintPreview() override;

  QPrintPreviewWidget* RVPrintPreview;
  QPushButton *BtnPrint, *BtnClose, *RzButton4, *BtnSaveDecision, *BtnSaveToPDF, *BtnPrevPage, *BtnNextPage;
  QLabel* LblPageNum;
  QButtonGroup *GrPageOrientation, *GrSpeed, *GrScale, *GrDecisionPos, *GrSelectDecision;
  QCheckBox *chTwoColumns, *cbAlbum, *chPrintProbes;
  // The stored protocol: "Сохраненный протокол" prints it; "Редактировать"
  // opens the document in the editor RV4Print with the style buttons of
  // pnl1, and "Сохранить" stores the edited text with the study.
  QCheckBox* chSavedProtocol;
  QPushButton* btnEditDec;
  QWidget* pnl1;
  QButtonGroup* BtnTextStyle;  // styles 0..3
  QTextEdit* RV4Print;
  bool editing() const { return m_editing; }

  void UpdatePageCounter();
  // Prints the document as "Печать" does; the outcome for the caller.
  OfficePrintOutcome print();
  // [Common] ExportCatalog: a saved RTF is copied there as well.
  std::filesystem::path ExportCatalog;
  // [options] PagePrint: "Печать" goes page by page (manual duplex).
  bool PagePrint = false;
  // "Печать" on the thermal path: prints the model's thermal page; true when
  // it printed (the preview then closes).
  std::function<bool(const ThermalPage&)> printThermal;
  // Where "Принтер" stores the chosen printer (ecg.ini of the settings).
  std::function<void(const std::string& name, int duplex)> printerChosen;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

 private:
  void pagesChanged();
  void syncControls();
  void btnEditDecClick();
  void applyTextStyle(int style);
  bool m_editing = false;
  StyleSheet m_editSheet = StyleSheet::print();
  PrintPreviewModel& m_model;
  app::IMessages& m_messages;
  std::filesystem::path m_programFolder;
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace talvesk::reports
