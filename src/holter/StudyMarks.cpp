#include "holter/StudyMarks.h"

#include <cmath>

namespace talvesk::holter {

std::optional<QColor> styleColor(int style) {
  switch (style) {
    case 9: return QColor(0, 128, 192);
    case 10: return QColor(63, 153, 2);
    case 11: return QColor(116, 116, 58);
    case 12: return QColor(128, 64, 0);
    case 13: return QColor(255, 0, 0);
    case 14: return QColor(120, 120, 120);
    default: return std::nullopt;
  }
}

namespace {

enum class Cell { None, Consultation, Tactic, Urgency, Doctor, Previous };

Cell cellAt(int column, bool research) {
  if (research) {
    switch (column) {
      case 4: return Cell::Consultation;
      case 5: return Cell::Doctor;
      case 6: return Cell::Tactic;
      case 7: return Cell::Previous;
      case 10: return Cell::Urgency;
      default: return Cell::None;
    }
  }
  switch (column) {
    case 2: return Cell::Consultation;
    case 3: return Cell::Tactic;
    case 5: return Cell::Urgency;
    default: return Cell::None;
  }
}

void addStyle(std::vector<CellMark>& out, int style, int slot = 0) {
  if (const auto c = styleColor(style)) out.push_back({*c, MarkShape::Square, slot});
}

int urgencyStyle(int cito) {
  switch (cito) {
    case 2: return 9;
    case 3: return 10;
    case 4: return 12;
    case 5:
    case 6:
    case 7: return 13;
    default: return 0;
  }
}

}  // namespace

std::vector<CellMark> cellMarks(const StudyRowInfo& row, int column, bool researchLayout) {
  std::vector<CellMark> out;
  switch (cellAt(column, researchLayout)) {
    case Cell::None: break;
    case Cell::Consultation:
      if (row.consulting == 1)
        out.push_back({Qt::white, MarkShape::Square, 0});
      else if (row.consulting >= 2)
        addStyle(out, row.consulting + 7);
      break;
    case Cell::Tactic:
      if (row.takt > 2) addStyle(out, row.takt - 2);
      break;
    case Cell::Urgency: addStyle(out, urgencyStyle(row.cito)); break;
    case Cell::Doctor:
      if (row.doctorCode > 2) addStyle(out, row.doctorCode - 2, 0);
      if (row.doctorCode2 > 2) addStyle(out, row.doctorCode2 - 2, 1);
      break;
    case Cell::Previous:
      if (row.previousResult == -1)
        out.push_back({Qt::white, MarkShape::Dash, 0});
      else if (row.previousResult > 2)
        addStyle(out, row.previousResult - 2);
      break;
  }
  return out;
}

QRect markRect(const QRect& cell, const CellMark& mark) {
  const int left = cell.left() + static_cast<int>(std::lround((cell.width() - 10) / 2.0)) + 13 * mark.slot;
  const int top = cell.top() + (cell.height() - 10) / 2;
  if (mark.shape == MarkShape::Dash) return QRect(left, top + 4, 10, 2);
  return QRect(left, top, 10, 10);
}

}  // namespace talvesk::holter
