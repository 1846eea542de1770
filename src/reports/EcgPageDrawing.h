#pragma once
// The office-printed 12-lead ECG page: a vector picture in printer dots with
// the header line and record number, the millimetre grid, the lead traces at
// the paper speed and amplitude scale, lead labels, heart-rate labels, the
// seconds scale and the 1 mV calibration pulse. Leads that do not fit stay
// for the next page. The page is drawn through QPainter onto whatever device
// the caller gives: the printer at its own resolution, or an image for the
// preview.

#include <QPainter>
#include <QPolygon>
#include <QPrinter>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "reports/BeatLabels.h"
#include "reports/BookFooter.h"
#include "reports/EcgPageLayout.h"
#include "reports/ReportDocument.h"

namespace talvesk::reports {

// The seam through which a lead's samples become a line on paper. The page
// hands over its geometry; the default draws with the trace view's line code
// (the screen's) at x = x0 + (offset + i) x kx, y = baseline - sample x ky, in
// the device's own dots, so a printer page is drawn at its real resolution.
class EcgTraceDrawer {
 public:
  virtual ~EcgTraceDrawer() = default;
  // Samples [first, first + count) of `trace` (0-based), the first of them at
  // picture x = x0 + Round(offset x kx).
  virtual void drawTrace(QPainter& p, LeadTrace trace, int first, int count, int x0, int offset, double kx,
                         int baseline, double ky) const;
};

// The footer of book protocol 2 under the traces of a record page: its
// height (the planner's BookFooterHeight) and what it says.
struct EcgPageFooter {
  int height = 0;
  std::string patientLine, dateAndNumber;
  std::vector<FooterLine> measures;
  FooterConclusion conclusion;
};

struct EcgPageOptions {
  int scale = 0;       // 0 10 mm/mV, 1 5 mm/mV, 2 20 mm/mV
  double speed = 25;   // mm/s: 12.5, 25, 50 or 5
  int cssRR = 0;       // 0 none, 1 RR ms, 2 heart rate, 3 both
  bool withHeader = true;
  bool fromEnd = false;
  bool album = false;  // leave the patient's name out
  bool filter = true;  // the display-filtered samples
  bool grRight = true;
  bool printGrid = true;
  bool globalNumeration = true;
  int globalStudyNumber = 0;
  bool fromCentre = false;  // CONNECTION or ViewServer above 0
  PageMetrics metrics;
  // The planner's verdict for the protocol's page: each column's last row
  // moves up by its shift (down when negative) and the picture shrinks by the
  // larger one, so the text (the book protocol: the lead II strip and the
  // footer) fits under the traces. Taken on pages with two columns or the
  // twelve leads in one (the book protocol: also six in one).
  std::array<int, 2> columnShift{0, 0};
  // The long-lead recording: when set, the page's rows are these (row 1..n,
  // each ten seconds at `longLeadRate` samples per second) instead of the
  // record's leads, drawn without lead labels, and the header ends with
  // `pageTitle`.
  std::function<LeadTrace(int row)> longLeadRows;
  int longLeadRate = 250;
  // Heart-rate labels (`cssRR` above 0) over these beats: [0] the left
  // electrode group's (every lead of a twelve-channel record), [1] the right
  // group's; the long lead's beats on long-lead pages (RR at `longLeadRate`).
  std::array<std::vector<SheetBeat>, 2> beats;
  std::vector<LongLeadBeat> longLeadBeats;
  bool qrsMarks = false;  // the long lead's rhythm labels at their marks
  std::string pageTitle;
  // A probe page: rows 1..n are the probe's leads (five seconds each at 250
  // samples per second) labelled by `rowLabel`, drawn at the page's speed
  // and scale from the window's start.
  std::function<LeadTrace(int row)> probeRows;
  std::function<std::string(int row)> rowLabel;
  // The protocol form (0 standard, 1 and 2 book). Book pages stand 3 mm in
  // from the left under the product's title line and keep every lead on the
  // page; a book probe page's header names the probe instead of the patient.
  int bookProtocol = 0;
  std::string productTitle;  // the title line of book pages (empty: none drawn)
  // The planner's lead II strip of a book record page, in dots: its top below
  // the block, its row's baseline from that top and its height with the 5 mm
  // above it. A height of 0: the page was not planned and has no strip.
  struct LeadIIStrip {
    int top = 0, baseline = 0, height = 0;
  } leadIIStrip;
  // Book protocol 2: the footer ends every record page (its height joins the
  // picture's); null on every other page.
  std::shared_ptr<const EcgPageFooter> bookFooter;
};

struct EcgPageColumns {
  std::array<LeadList, 2> leads;  // left and right column, top to bottom
  std::array<LeadList, 2> next;   // what did not fit
};

struct EcgPageResult {
  QSize size;           // of the picture, in dots
  int blockTop = 0, blockHeight = 0;
  std::array<std::vector<int>, 2> baselines;
  std::string header;   // the header line as drawn
  int pulseHeight = 0;  // dots of 1 mV
  int x0 = 0;           // the left offset of a book page
  int stripBaseline = -1;  // the lead II strip's baseline; -1: no strip
  std::vector<BeatLabelLine> beatLabels;  // the heart-rate labels drawn (when painted)
};

// The calibration pulse at (x0, top): 1 mm flat at the base, up 1 mV, 1 mm,
// down, 1 mm; `oneMv` = Round(100 x ky) dots.
QPolygon CalibrationPulse(int x0, int top, int oneMv, double dpmmX);

// "д.р.DD.MM.YYYY", or "г.р.YYYY" when the birth day or month is below 2.
std::string BirthText(const TPacientInfo& r);
// The input date "DD.MM.YYYY", with "  HH:MM" when it has a time of day.
std::string InputDateText(const TPacientInfo& r);
// The header line: "1mV/см 25мм/с", the name (unless album) and the birth
// data, date and time of the study; `secondLine` receives the birth data and
// dates when the name is longer than `nameLimit` characters (DrawEcgPage
// also moves them there when the line would run into the record number).
std::string EcgPageHeader(const TPacientInfo& r, const EcgPageOptions& o, int nameLimit, std::string* secondLine);
// "№ 12  " or the global number, or "№ 12.L  " for a study of the centre.
std::string EcgPageNumber(const TPacientInfo& r, const EcgPageOptions& o);

// Lays the page out and, when `p` is given, draws it; the leads that did not
// fit go to cols.next.
EcgPageResult DrawEcgPage(QPainter* p, EcgPageColumns& cols, const TPacientInfo& r, const EcgPageOptions& o,
                          const EcgTraceDrawer& traces);

// The 12-lead (or chosen-leads) entry: the column lists from the masks (both
// 0: the default groups), one picture per page appended to `doc`. The pages
// paint from `r` when shown or printed, so it must outlive `doc`; a null
// drawer draws with the default one.
void PrintEcgPages(ReportDocument& doc, const TPacientInfo& r, MaskPair masks, const EcgPageOptions& o,
                   std::shared_ptr<const EcgTraceDrawer> traces = nullptr);

// Pages of rows 1..`rows` in one column from the options' row source (the
// long-lead or the probe rows) until every row is placed.
void PrintRowPages(ReportDocument& doc, const TPacientInfo& r, int rows, const EcgPageOptions& o);

// The long-lead recording's title: " Длит. " and the lead's name (at most
// ten characters together), then " 1 мин", " 3 мин" or " 30 сек" by the
// long-lead type 1, 2 or other.
std::string LongLeadTitle(int type, const std::string& leadName);
// The long-lead page: 3 rows (type 0), 9 (type 2) or 6 (type 1) of ten
// seconds each, taken one after the other from the record's long-lead
// samples (the filtered copy when `o.filter`), at 25 mm/s on a landscape
// page; `leadName` names the lead code.
void PrintLongLeadPages(ReportDocument& doc, const TPacientInfo& r, EcgPageOptions o,
                        const std::function<std::string(int code)>& leadName);

// How a document goes onto the printer: the line printed at the top of every
// page after the first (empty: none) and the pages printed (1-based, 0: from
// the first / to the last).
struct ReportPrintOptions {
  std::string laterPagesHeader;
  int fromPage = 0, toPage = 0;
};

// The sheet the office report is laid out on: the paper (its portrait width
// and height) and the margin all round, in millimetres. The page plan and the
// drawn pages take their page height from it, the printer its margins, so
// what the plan fits on a sheet is what the printer puts on one.
struct ReportSheet {
  double widthMm = 210, heightMm = 297, marginMm = 5;
  double printableHeightMm(bool landscape) const;
  double printableWidthMm(bool landscape) const;
};
// The room on top of every page of a report with a patient line for the
// pages after the first.
inline constexpr double kLaterPagesHeaderMm = 3;
// The printer's orientation and the sheet's margins.
void PrepareReportPrinter(QPrinter& printer, bool landscape, const ReportSheet& sheet = {});

// Prints a document as one flow: text, tables and the drawn pages at their
// true size, each drawn at the printer's resolution, going onto the same page
// as long as they fit.
bool PrintReport(const ReportDocument& doc, QPrinter& printer, const ReportPrintOptions& options = {});
// The number of pages PrintReport gives on this printer.
int ReportPageCount(const ReportDocument& doc, QPrinter& printer, const ReportPrintOptions& options = {});
// The same to a PDF file of A4 pages with the sheet's margins through
// QPrinter at `dpi`.
bool SaveReportPdf(const ReportDocument& doc, const QString& path, bool landscape, int dpi = 600,
                   const ReportPrintOptions& options = {});
// The printer SaveReportPdf writes with.
void PreparePdfPrinter(QPrinter& printer, const QString& path, bool landscape, int dpi = 600);

// Where the drawn pages of the document stand when PrintReport prints it on
// this printer, in document order: the page (from 1) and the rectangle on it,
// in the printer's dots from the top-left of its paint area.
struct ReportPicturePlace {
  int page = 0;
  QRect rect;
};
std::vector<ReportPicturePlace> ReportPicturePlaces(const ReportDocument& doc, QPrinter& printer,
                                                    const ReportPrintOptions& options = {});

}  // namespace talvesk::reports
