/*
 * Builds the measurement tables and the position line of the protocol. Values come through the
 * LeadParameter callable by lead and parameter number, are formatted into a ReportTable with style
 * and paragraph numbers, and AppendReportTable turns that table into a bordered item of the
 * document. In verification mode the protocol table also checks values against the windows of the
 * lead's group and marks those outside by style.
 */
#include "reports/ParamTables.h"

#include <cmath>
#include <cstdio>

#include "reports/BookProtocolPage.h"

namespace talvesk::reports {

namespace {

std::string printf1(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Windows of the protocol table's columns (P+, P-, Q, Q ms, R^, R', S, ST,
// T+, T-) per lead group.
constexpr Window kSet1[4][10] = {
    {{1.9, 2.7}, {}, {3.3, 4.53}, {19.79, 22.81}, {14.45, 17.7}, {9.6, 11.75}, {}, {0.99, 1.33}, {3.47, 4.7}, {}},
    {{1.99, 2.7}, {}, {}, {}, {3.3, 4.53}, {}, {14.45, 17.7}, {0.99, 1.33}, {3.47, 4.7}, {}},
    {{0.99, 1.351}, {}, {1.66, 2.26}, {19.79, 22.81}, {7.2, 8.83}, {4.8, 5.87}, {}, {0.49, 0.7}, {1.69, 2.35}, {}},
    {{}, {}, {1.1, 1.51}, {}, {4.8, 5.91}, {3.0, 4.1}, {}, {}, {1.16, 1.6}, {}},
};
// Same layout as kSet1, used when fewLeads is set: rows are groups 1 to 4, columns the ten
// parameters.
constexpr Window kSet2[4][10] = {
    {{1.9, 2.7}, {}, {3.3, 4.5}, {19.8, 22.8}, {14.5, 17.7}, {9.6, 11.7}, {}, {1.0, 1.3}, {3.5, 4.7}, {}},
    {{1.9, 2.7}, {}, {}, {19.8, 22.8}, {3.3, 4.5}, {}, {14.5, 17.7}, {1.0, 1.3}, {3.5, 4.7}, {}},
    {{1.9, 2.7}, {}, {1.7, 2.3}, {19.8, 22.8}, {7.2, 8.8}, {4.8, 5.8}, {}, {1.0, 1.3}, {3.5, 4.7}, {}},
    {{1.9, 2.7}, {}, {1.1, 1.5}, {19.8, 22.8}, {4.8, 5.9}, {3.0, 4.1}, {}, {1.0, 1.3}, {3.5, 4.7}, {}},
};

}  // namespace

// Parameters 4 and 26 share the caption Q; the tables tell them apart with their own headings in
// milliseconds. An unknown number gives an empty caption.
std::string ParameterCaption(int parameter) {
  switch (parameter) {
    case 1: return "P+";
    case 2: return "P-";
    case 4: return "Q";
    case 5: return "R^";
    case 6: return "R\"";
    case 10: return "S";
    case 12: return "ST";
    case 13: return "T+";
    case 14: return "T-";
    case 26: return "Q";
    default: return {};
  }
}

std::string LeadCaption(int lead) {
  static const char* const names[] = {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"};
  return lead >= 1 && lead <= 12 ? names[lead - 1] : std::string();
}

ReportTable AmplitudeTable(const LeadParameter& tc) {
  ReportTable t(14, 11);
  // Spans are row, column, rows, columns: the amplitude heading covers columns 1 to 9, and the
  // corner cell covers both heading rows.
  t.merged = {{0, 1, 1, 9}, {0, 0, 2, 1}};
  t.at(0, 1) = {"АМПЛИТУДЫ (мм 10 мм/мВ )", 0, 1};
  t.at(0, 10) = {"ДЛИТ(мс)", 0, 1};
  t.at(0, 0) = {"Отв.", 0, 1};
  for (int k = 1; k <= 10; ++k) t.at(1, k) = {ParameterCaption(kAmplitudeColumns[k - 1]), 0, 1};
  for (int n = 1; n <= 12; ++n) {
    t.at(n + 1, 0) = {LeadCaption(n), 0, 4};
    for (int k = 1; k <= 10; ++k) {
      const double v = tc(n, kAmplitudeColumns[k - 1]);
      // A value of exactly 0 leaves the cell blank.
      if (v == 0) continue;
      // The tenth column is a duration, turned from seconds into milliseconds: 0.04 is printed as
      // 40.
      t.at(n + 1, k) = {k < 10 ? printf1("%6.1f", v) : printf1("%6.0f", v * 1000), 0, 4};
    }
  }
  return t;
}

// Group 0 means no window: lead 3 and numbers outside 1 to 12 are not checked.
int VerificationGroup(int lead) {
  switch (lead) {
    case 1: case 2: return 1;
    case 4: return 2;
    case 5: case 6: return 3;
    case 3: return 0;
    default: return lead >= 7 && lead <= 12 ? 4 : 0;
  }
}

Window VerificationWindow(bool fewLeads, int group, int column) {
  // Group and column count from 1, so this test keeps both table indexes in range.
  if (group < 1 || group > 4 || column < 1 || column > 10) return {};
  return (fewLeads ? kSet2 : kSet1)[group - 1][column - 1];
}

ReportTable ProtocolParamTable(const LeadParameter& tc, bool verification, bool fewLeads, bool dashL) {
  // Two halves of 11 columns stand side by side, leads 1 to 6 on the left and 7 to 12 on the
  // right, under one heading row.
  ReportTable t(7, 22);
  t.merged = {{0, 3, 1, 2}, {0, 14, 1, 2}};
  for (int offset : {0, 11}) {
    t.at(0, offset) = {"Отв.", 4, 5};
    for (int k = 1; k <= 10; ++k) {
      // Column 4 lies under the merged heading that starts at column 3, so it gets no text of its
      // own.
      if (k == 4) continue;
      t.at(0, offset + k) = {k == 3 ? "Q  мс" : ParameterCaption(kProtocolColumns[k - 1]), 4, 5};
    }
  }
  for (int n = 1; n <= 12; ++n) {
    // Lead 8, for example, goes to row 2 with offset 11.
    const int row = n <= 6 ? n : n - 6, offset = n <= 6 ? 0 : 11;
    t.at(row, offset) = {LeadCaption(n), 6, 6};
    // In verification mode lead 3 shows its caption but no values.
    if (verification && n == 3) continue;
    for (int k = 1; k <= 10; ++k) {
      const int i = kProtocolColumns[k - 1];
      const double v = tc(n, i);
      if (v == 0) continue;
      const double shown = i == 26 ? v * 1000 : v;
      int style = 5;
      if (verification) {
        const Window w = VerificationWindow(fewLeads, VerificationGroup(n), k);
        // Measurements are single precision: the bounds are compared at the
        // same precision, so a value equal to a bound is inside.
        const float a = static_cast<float>(std::fabs(shown));
        // The magnitude is compared, so negative deflections use the same windows; a minimum of 0
        // turns the check off. In group 1 of kSet1 a third-column value of 3.0 is below 3.3 and
        // gets style 7.
        if (w.min != 0 && (a < static_cast<float>(w.min) || a > static_cast<float>(w.max))) style = 7;
      }
      t.at(row, offset + k) = {FixedDigits(shown, 6, i == 26 ? 1 : 2), style, 6};
    }
  }
  // Done after the filling loop, so it clears the first value of lead 4 that may have been written
  // there.
  if (dashL && verification) t.at(4, 1) = {};
  return t;
}

// Captions use style 0 and values style 1. Code 0 leaves out the position caption, and a code
// outside 0 to 6 gives an empty name.
std::vector<PositionRun> PositionLine(int positionCode, int transitionZone, bool verificationMode) {
  static const char* const names[] = {"", "промежут.", "вертикальн.", "полувертик.", "полугоризонт", "горизонт.",
                                      "неопред."};
  if (verificationMode) return {};
  std::vector<PositionRun> runs;
  if (positionCode > 0) runs.push_back({"Э.позиц:", 0});
  runs.push_back({positionCode >= 0 && positionCode <= 6 ? names[positionCode] : "", 1});
  runs.push_back({"        Перех.Зона:V", 0});
  runs.push_back({std::to_string(transitionZone), 1});
  return runs;
}

void AppendReportTable(ReportDocument& doc, const ReportTable& t) {
  ReportTableItem item(t.rows, t.columns);
  item.borders = true;
  item.borderColour = doc.sheet().style(0).colour;
  for (int r = 0; r < t.rows; ++r)
    for (int c = 0; c < t.columns; ++c) {
      const TableCell& cell = t.at(r, c);
      ReportItem para;
      para.runs.push_back({cell.text, cell.style});
      para.paraStyle = cell.paragraph;
      item.at(r, c).items.push_back(std::move(para));
    }
  // Merged only after each cell has received its paragraph, covered cells included.
  for (const CellSpan& m : t.merged) item.merge(m.row, m.column, m.rows, m.columns);
  doc.addTable(std::move(item));
}

}  // namespace talvesk::reports
