#pragma once
// The per-lead wave amplitudes and Q duration of the analysed ECG as report
// tables: the 14 x 11 amplitude table of the parameter-table print and the
// compact 7 x 22 protocol table of the work place, which can mark values
// outside the verification windows; each is followed by the line with the
// electrical position and the transition zone. The tables are built as grids
// of cells (text, text style, paragraph style) with their merged spans.

#include <functional>
#include <string>
#include <vector>

#include "reports/ReportDocument.h"

namespace talvesk::reports {

struct TableCell {
  std::string text;
  int style = 0;      // text style
  int paragraph = 0;  // paragraph style
  bool operator==(const TableCell&) const = default;
};

struct CellSpan {
  int row, column, rows, columns;
  bool operator==(const CellSpan&) const = default;
};

struct ReportTable {
  int rows = 0, columns = 0;
  std::vector<std::vector<TableCell>> cells;  // [row][column]
  std::vector<CellSpan> merged;
  ReportTable(int r, int c) : rows(r), columns(c), cells(static_cast<std::size_t>(r), std::vector<TableCell>(static_cast<std::size_t>(c))) {}
  TableCell& at(int r, int c) { return cells.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(c)); }
  const TableCell& at(int r, int c) const { return cells.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(c)); }
};

// TC[n, i] (or TP): parameter i (1..46) of lead n (1..12); 0 not measured.
using LeadParameter = std::function<double(int lead, int parameter)>;

// The parameters of the amplitude table's columns 1..10 and their captions.
inline constexpr int kAmplitudeColumns[10] = {1, 2, 4, 5, 6, 10, 12, 13, 14, 26};
inline constexpr int kProtocolColumns[10] = {1, 2, 4, 26, 5, 6, 10, 12, 13, 14};
std::string ParameterCaption(int parameter);
std::string LeadCaption(int lead);  // "I" .. "V6"

// The amplitude table: amplitudes "%6.1f", the Q duration "%6.0f" of ms.
ReportTable AmplitudeTable(const LeadParameter& tc);

// The protocol table. With `verification`, values outside their window are
// in text style 7 and lead III stays empty; `fewLeads` (LeadSetKind 5)
// chooses the second set of windows; `dashL` (the "-L" command line)
// empties aVR's P+ under verification.
ReportTable ProtocolParamTable(const LeadParameter& tc, bool verification, bool fewLeads, bool dashL);

// The window of lead group K (1..4) and protocol column k (1..10); a minimum
// of 0 is not checked.
struct Window {
  double min = 0, max = 0;
};
Window VerificationWindow(bool fewLeads, int group, int column);
int VerificationGroup(int lead);  // 0 for lead III

// The line after the tables: (text, text style) runs; empty under
// verification mode. Position code 0 leaves out "Э.позиц:".
struct PositionRun {
  std::string text;
  int style = 0;
  bool operator==(const PositionRun&) const = default;
};
std::vector<PositionRun> PositionLine(int positionCode, int transitionZone, bool verificationMode);

// Appends the table to a report as a table item: every cell one paragraph,
// the merged spans, 1-pixel borders in the colour of text style 0,
// neighbouring borders overlapping.
void AppendReportTable(ReportDocument& doc, const ReportTable& table);

}  // namespace talvesk::reports
