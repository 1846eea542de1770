#pragma once
// The coloured marks of the short-study list: a small square in the empty
// cells "Конс.", "Прогр." and "по 1 ЭКГ" (and in the research layout "Врач"
// and "Пред.") for the consultation state, the dynamics' tactic, the urgency
// grade, the doctors' codes and the previous run's tactic. The colours are
// the work place's text styles 9 to 14, the colours of the legends.

#include <QColor>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

namespace talvesk::holter {

// What a row of the short-study list keeps beside its texts.
struct StudyRowInfo {
  std::int16_t base = 0;
  std::int16_t takt = 0;
  std::int16_t cito = 0;
  std::int16_t doctorCode = 0;
  std::int32_t doctorCode2 = 0;
  std::int16_t previousResult = -1;  // the previous run's tactic; -1 none
  std::int16_t consulting = 0;
  double inputDateTime = 0;          // days since 30 December 1899
};

// The colour of style 9..14; none for any other number.
std::optional<QColor> styleColor(int style);

enum class MarkShape { Square, Dash };
struct CellMark {
  QColor color;
  MarkShape shape = MarkShape::Square;
  int slot = 0;  // 1: the second doctor's square, 13 pixels right of the first
};

// The marks of column `column` (0 is " № ") of a row; values that have no
// colour of their own draw nothing.
std::vector<CellMark> cellMarks(const StudyRowInfo& row, int column, bool researchLayout);

// Where a mark stands in its cell: 10 x 10 pixels centred across the cell
// (a dash 2 pixels high), in the middle of the row's height.
QRect markRect(const QRect& cell, const CellMark& mark);

// The brush the cell's text is drawn on after a mark: the list colour plus one.
inline QColor afterMarkBrush(const QColor& list) {
  return QColor(std::min(list.red() + 1, 255), std::min(list.green() + 1, 255), std::min(list.blue() + 1, 255));
}

}  // namespace talvesk::holter
