/*
 * Paints an amplitude table onto a page image, from top to bottom, at fixed dot positions. The
 * title and the patient line come first, and their font heights give T, the offset from which the
 * grid, the cells and the position line are measured. Most cell texts come from AmplitudeTable, so
 * this code mainly decides where they go. The offsets and the lines of text it used go back to the
 * caller in the result.
 */
#include "reports/ThermalAmplitudeTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace talvesk::reports {

namespace {

// Turns points into pixels at 600 dots per inch, whatever resolution the image reports: 4 points
// give 33 pixels and 2 points give 17.
QFont courier(double points) {
  QFont f(QStringLiteral("Courier New"));
  f.setPixelSize(static_cast<int>(std::lrint(points * 600.0 / 72.0)));
  f.setBold(true);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// The nine value columns fill their space exactly: 112 + 9 x 144 = 1408, which is kDurationX. A
// change to one of these must be carried into the others.
constexpr int kRowHeight = 40, kLeadColumn = 112, kValueColumn = 144, kDurationX = 1408, kRight = 1592;

}  // namespace

ThermalAmplitudeResult DrawAmplitudeTable(QImage& page, const TPacientInfo& record, const ThermalAmplitudeInput& in) {
  ThermalAmplitudeResult res;
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
  auto text = [&p](int x, int y, const std::string& t) {
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), QString::fromStdString(t));
  };
  auto width = [&p](const std::string& t) { return p.fontMetrics().horizontalAdvance(QString::fromStdString(t)); };
  auto centred = [&](int x0, int w, int y, const std::string& t) { text(x0 + (w - width(t)) / 2, y, t); };

  p.setFont(courier(2));
  const std::string& title = in.numbering.titleLine;
  text(page.width() - width(title) - 80, 10, title);
  // Measured while the 2-point font is still set; the next setFont changes the height.
  int y = p.fontMetrics().height() + 10;

  p.setFont(courier(4));
  res.patientLine = thermalPatientNameLine(record, in.numbering) + "   " + thermalStudyDateTime(record);
  text(0, y, res.patientLine);
  y += p.fontMetrics().height();
  const int T = y;
  res.tableTop = T;

  // The grid: row 1's line starts right of the lead caption's merged cell,
  // the value columns' lines start below the merged caption of row 0.
  for (int i = 0; i <= 14; ++i) p.drawLine(i == 1 ? kLeadColumn : 0, T + 4 + kRowHeight * i, kRight, T + 4 + kRowHeight * i);
  p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::FlatCap));
  // T + 564 is the lowest horizontal line, 4 + 14 x 40 below T.
  for (int x : {0, kLeadColumn, kDurationX, kRight}) p.drawLine(x, T + 4, x, T + 564);
  for (int i = 2; i <= 9; ++i) p.drawLine(kValueColumn * i - 32, T + 44, kValueColumn * i - 32, T + 564);
  p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));

  // The office table's cells: its captions, and the values in the same
  // padded form; the bitmap's caption has no blank before its parenthesis.
  const ReportTable t = AmplitudeTable(in.tc ? in.tc : LeadParameter([](int, int) { return 0.0; }));
  centred(0, kLeadColumn, T + 6, t.at(0, 0).text);
  centred(kLeadColumn, 9 * kValueColumn, T + 6, "АМПЛИТУДЫ (мм 10 мм/мВ)");
  centred(kDurationX, 207, T + 6, t.at(0, 10).text);
  for (int k = 1; k <= 9; ++k) centred(kLeadColumn + kValueColumn * (k - 1), kValueColumn, T + 46, t.at(1, k).text);
  centred(kDurationX, 207, T + 46, t.at(1, 10).text);
  // Table rows 0 and 1 hold the captions, so lead n is in row n + 1.
  for (int n = 1; n <= 12; ++n) {
    const int rowY = T + 6 + kRowHeight * (n + 1);
    text(96 - width(t.at(n + 1, 0).text), rowY, t.at(n + 1, 0).text);
    for (int k = 1; k <= 10; ++k) {
      const std::string& v = t.at(n + 1, k).text;
      if (v.empty()) continue;
      if (k < 10) centred(kLeadColumn + kValueColumn * (k - 1), kValueColumn, rowY, v);
      else text(1576 - width(v), rowY, v);
    }
  }

  // Set before the early return, so verification mode reports it too.
  res.positionLineY = T + 568;
  if (in.verificationMode) return res;
  for (const PositionRun& run : PositionLine(in.positionCode, in.transitionZone, false)) res.positionLine += run.text;
  text(0, res.positionLineY, res.positionLine);
  return res;
}

}  // namespace talvesk::reports
