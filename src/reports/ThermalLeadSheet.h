#pragma once
// Lead sheets of the thermal printer: one or two columns of ECG rows with lead
// labels, a header line, a seconds scale and a calibration pulse, drawn on a
// sheet 832 dots high (8 dots per millimetre across the paper) and copied into
// the thermal page. The sheet's own geometry is thermal (dx = speed x 80 / 2500
// dots per sample, 80 dots per millivolt at 10 mm/mV); the margins, as on the
// office pages, are taken in the system printer's millimetres.

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "reports/BeatLabels.h"

namespace talvesk::analysis {
struct WorkArea;
}

namespace talvesk::reports {

// The system printer's resolution and page height the margins are taken from
// (600 dpi and 297 mm when there is no printer).
struct PrinterGeometry {
  int dpiX = 600, dpiY = 600;
  double pageHeightMm = 297.0;
  static PrinterGeometry current();
};

inline constexpr int kProbeSamples = 1250;  // 5 s of a probe at 250 samples per second

enum class SheetSource { RecordLeads = 0, LongLead = 1, Probe = 2, LeadIIRows = 3 };

// A stored probe as its sheet draws it: the kind (6..25), the lead code of
// each row and the first 1250 samples of each row (shorter rows end in 0).
struct ThermalProbe {
  int kind = 0;
  std::array<int, 12> leadCodes{};
  std::array<std::vector<std::int16_t>, 12> rows;
};

// The beats of a measurement: per column table, each cycle's X6 and RR.
std::array<std::vector<SheetBeat>, 2> sheetBeats(const analysis::WorkArea& wa);

// A 56-byte record of the QRS list (bytes 0 and 4 the positions, 16 the RR,
// 18 to 21 kind, number, code and origin).
LongLeadBeat longLeadBeat(const std::array<std::uint8_t, 56>& record);

struct LeadSheetOptions {
  int pageKind = 2;      // 1 protocol page, 2 chosen-leads page
  int budget = 792;      // line down to which a column of three rows is stretched
  bool filter = true;    // working (filtered) samples, else the recorded ones
  bool album = false;    // leave the patient's name out
  bool header = true;
  int scale = 0;         // 0 10 mm/mV, 1 5 mm/mV, 2 20 mm/mV
  double speed = 25.0;   // mm/s
  bool grRight = false;  // [options] GrRight: limb leads left, chest leads right
  // The header's number: the global study number when GlobalNumeration is on
  // and it is positive; else the record number, marked ".L" when the study
  // came from the centre (CONNECTION or ViewServer above 0).
  bool globalNumeration = true;
  int globalStudyNumber = 0;
  bool fromCentre = false;
  PrinterGeometry printer;
  const ThermalProbe* probe = nullptr;  // the probe of a probe sheet
  // Heart-rate labels above the traces: 0 none, 1 RR in ms, 2 heart rate,
  // 3 both. The beats per table: [0] the first lead group (every lead of a
  // 12-channel record), [1] the second group.
  int heartRateMode = 0;
  std::array<std::vector<SheetBeat>, 2> beats;
  // The long lead's beats and whether their rhythm marks are printed.
  std::vector<LongLeadBeat> longLeadBeats;
  bool qrsMarks = true;
};

// Row lists of the sheet being drawn (lead numbers, or row numbers of lead II
// cut into rows), left and right column, and the rows that did not fit.
struct SheetColumns {
  std::array<std::vector<int>, 2> columns;
  std::array<std::vector<int>, 2> next;
};

// The heights the page builder reads to place the next sheet.
struct SheetHeights {
  int LastSheetHeight = 0, SheetHeight = 0, BlockHeight = 0, StripHeight = 0;
};

// What one drawing produced, for the page and for tests.
struct LeadSheetResult {
  int height = 0;
  int topMargin = 0;                         // TH, the height of the header font's line
  std::array<std::vector<int>, 2> baselines;  // per column, per drawn row
  std::array<int, 2> labelPosition{};         // sample positions of the lead labels
  std::vector<std::string> labels;            // the lead labels written, in order
  // The heart-rate, beat and rhythm labels written: text and top-left corner.
  struct Text {
    std::string text;
    int x = 0, y = 0;
    bool operator==(const Text&) const = default;
  };
  std::vector<Text> beatLabels;
  std::string headerText;
};

// Draws one sheet into `sheet` (sized here) from the rows in `cols.columns`;
// rows that do not fit go to `cols.next`.
LeadSheetResult DrawLeadSheet(QImage& sheet, SheetColumns& cols, SheetSource source, const LeadSheetOptions& o,
                              const TPacientInfo& record, SheetHeights& heights);

// The lead entry: the leads of the two masks (bit L = lead L; both empty =
// the two lead groups), or lead II cut into rows for a record longer than
// 10 s, drawn sheet after sheet while rows are left and copied into `page` at
// (x, y) (the lead II strip of a protocol page goes to the page's foot).
void PrintThermalLeads(QImage& page, std::uint16_t leftMask, std::uint16_t rightMask, const LeadSheetOptions& o,
                       const TPacientInfo& record, int x, int y, SheetHeights& heights);

// Every stored probe, one sheet each, laid side by side from (x, y): each
// sheet starts where the previous one ends, so the sheets never overlap.
// A stored probe as the probe sheets print it with the working samples: the
// first 1250 samples of its first three rows (six for kind 21) smoothed by
// the measurement's four-point average, the rest as stored.
ThermalProbe AveragedProbe(const ThermalProbe& probe, const TPacientInfo& record);

void PrintThermalProbes(QImage& page, const std::vector<ThermalProbe>& probes, const LeadSheetOptions& o,
                        const TPacientInfo& record, int x, int y, SheetHeights& heights);
// One probe's sheet at (x, y).
void PrintThermalProbe(QImage& page, const ThermalProbe& probe, const LeadSheetOptions& o, const TPacientInfo& record,
                       int x, int y, SheetHeights& heights);
// The long-lead recording: three rows (of 8 s, or 16 s for a one-minute
// recording) at (x, y).
void PrintThermalLongLead(QImage& page, const LeadSheetOptions& o, const TPacientInfo& record, int x, int y,
                          SheetHeights& heights);

// The printed label of a lead or probe channel code 1..21; empty outside.
std::string LeadNameTable(int code);
// The title of a probe kind 6..25; empty for the kinds without one.
std::string ProbeTitle(int kind);

// Rows of lead II for a record of that many seconds (2, 3, 4 or 3 for 20, 30,
// 40 and 60 s; other lengths as many 10-second rows as the samples fill).
int leadIIRowCount(int seconds);
int channelCount(const TPacientInfo& record);
int recordSeconds(const TPacientInfo& record);

}  // namespace talvesk::reports
