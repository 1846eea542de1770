/*
 * Prepares and paints the footer of an ECG page in three stages. The first functions turn
 * measurements, conclusion and patient data into texts; LayoutBookFooter() gives those texts and
 * the two boxes their places in dots; PaintBookFooter() draws the result. Layout knows no font
 * widths, so the pieces of a measurement line share one starting x, and the painter moves each on
 * by the width of those before it.
 */
#include "reports/BookFooter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talvesk::reports {

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The value of the rate item (or of its RR form): the range writes each
// neighbour only when it differs from the one before it.
std::string rangeText(const FooterMeasures& m, int decimals, double (*of)(double)) {
  const std::string rate = fixed(of(m.rate), decimals);
  if (!m.rateRange) return rate;
  const std::string low = fixed(of(m.rateLow), decimals), high = fixed(of(m.rateHigh), decimals);
  // The rounded texts are compared, not the numbers, so values that print alike appear once. Rates
  // 58, 62 and 70 give "58-62-70"; 60, 60 and 70 give "60-70". In the RR form the same order runs
  // from the longest interval to the shortest: "1.034-0.968-0.857".
  std::string s = low;
  if (rate != low) s += "-" + rate;
  if (high != rate) s += "-" + high;
  return s;
}

double identity(double v) { return v; }
// Seconds between beats for a rate per minute; a rate of 0 gives 0 instead of a division by zero.
double rrOf(double rate) { return rate > 0 ? 60.0 / rate : 0.0; }

// The value is bold, label and unit are plain; an empty unit adds no piece.
FooterLine item(const std::string& label, const std::string& value, const std::string& unit) {
  FooterLine l{{label, false}, {value, true}};
  if (!unit.empty()) l.push_back({unit, false});
  return l;
}

// Style 1 is bold, 2 bold italic, 3 italic, anything else plain. The size is set in pixels from
// the page's own resolution, 9 points at 200 dpi being 25, and is kept at 1 or more because Qt
// refuses a pixel size of 0.
QFont footerFont(const char* family, double points, int style, int dpi) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(std::max(1, static_cast<int>(std::lrint(points * dpi / 72.0))));
  f.setBold(style == 1 || style == 2);
  f.setItalic(style == 2 || style == 3);
  return f;
}

}  // namespace

std::vector<FooterLine> FooterMeasurementLines(const FooterMeasures& m, const FooterMeasureOptions& o) {
  std::vector<FooterLine> lines;
  lines.push_back(item("ЧСС ", rangeText(m, 0, identity), "уд/мин"));
  if (o.showRR) lines.push_back(item("RR= ", rangeText(m, 3, rrOf), "с"));
  auto className = [&]() -> std::string {
    // A class past the end of the names gives an empty text rather than a read outside the list.
    const auto k = static_cast<std::size_t>(m.axisClass);
    return k < o.axisNames.size() ? o.axisNames[k] : std::string();
  };
  // Classes below 8 print the angle, with the name added on request; from 8 up there is no angle,
  // and the line appears only when the name is wanted.
  if (m.axisClass < 8) {
    FooterLine l = item("Эл.ось ", fixed(m.axisAngle, 0), o.printElOsDirect ? "°-" : "°");
    if (o.printElOsDirect && m.axisClass > 0) l.push_back({className(), false});
    lines.push_back(std::move(l));
  } else if (o.printElOsDirect) {
    lines.push_back({{"Эл.ось ", false}, {className(), false}});
  }
  lines.push_back(item("Инд.Сок.= ", fixed(m.sokolov, 1), ""));
  if (m.pq > 0) lines.push_back(item("PQ=", fixed(m.pq, 3), "с "));
  if (m.p > 0) lines.push_back(item("P=", fixed(m.p, 3), "с "));
  lines.push_back(item("QRS=", fixed(m.qrs, 3), "с "));
  lines.push_back(item("QT=", fixed(m.qt, 3), "с "));
  if (m.rate > 0) lines.push_back(item("QTд=", fixed(m.expectedQT, 3), "с "));
  // The sign comes from comparing QT with its expected value, so the deviation is printed without
  // its own; equal values get no sign.
  const std::string sign = m.qt > m.expectedQT ? "+" : m.qt < m.expectedQT ? "-" : "";
  lines.push_back(item("СП=", sign + fixed(std::fabs(m.qtDeviation), 0), "%"));
  // Both corrections divide by a root of the RR interval, so they need a rate above 0. At 75 beats
  // RR is 0.8 s, and a QT of 0.360 gives 0.402 with the square root and 0.388 with the cube root;
  // at 60 beats both equal QT.
  if (m.rate > 0) {
    const double rr = 60.0 / m.rate;
    lines.push_back(item("QTc(B)=", fixed(m.qt / std::sqrt(rr), 3), "с "));
    lines.push_back(item("QTc(F)=", fixed(m.qt / std::cbrt(rr), 3), "с "));
  }
  return lines;
}

FooterConclusion BookFooterConclusion(const FooterConclusionInput& in) {
  FooterConclusion c;
  if (in.decisionPos == 2) return c;
  // With zaklPrint 0 either conclusion is printed, with 1 only the doctor's, with other values
  // neither.
  if (in.zaklPrint != 0 && !(in.doctor && in.zaklPrint == 1)) return c;
  c.shown = true;
  c.title = in.doctor ? in.doctorCaption : in.compCaption;
  if (in.doctor) {
    for (const FooterText& t : in.doctorItems)
      if (t.text.find_first_not_of(" \t\r\n") != std::string::npos) c.lines.push_back(t);
    // The doctor's conclusion ends here: the serial comparison and the signature below belong to
    // the computed one.
    return c;
  }
  for (const std::string& s : in.lines.zakl) c.lines.push_back({s, 0});
  if (in.lines.printDinamika)
    for (const std::string& s : in.lines.serialAnalis < 2 ? in.lines.din : in.lines.taktDin) c.lines.push_back({s, 0});
  if (in.podpis) c.signature = in.doctorPodpis + kSignatureRule;
  return c;
}

std::string FooterPatientLine(const std::string& name, int birthYear, const std::string& sex,
                              const std::string& card) {
  std::string s = name + ", г.р." + std::to_string(birthYear) + ", " + sex;
  if (!card.empty()) s += ", КАРТА: " + card;
  return s;
}

std::string FooterDateAndNumber(const std::string& date, int hour, int minute, const std::string& number) {
  std::string s = date;
  // Hour and minute both 0 count as no time given, so 00:00 is not printed.
  if (hour != 0 || minute != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "   %02d:%02d", hour, minute);
    s += buf;
  }
  return s + " " + number;
}

BookFooterLayout LayoutBookFooter(const FooterGeometry& g, std::string patientLine, std::string dateAndNumber,
                                  const std::vector<FooterLine>& measures,
                                  const FooterConclusion& conclusion) {
  const PageMetrics& M = g.metrics;
  BookFooterLayout l;
  l.patientLine = std::move(patientLine);
  l.dateAndNumber = std::move(dateAndNumber);
  const int boxTop = g.H - g.footerHeight + M.dotsY(5);
  const int pitch = M.dotsY(2) + M.dotsY(2.2);
  // Lines count from 1: the first stands 1 mm under the box top, each further one a pitch of about
  // 4.2 mm lower.
  auto lineY = [&](int i) { return g.T + boxTop + M.dotsY(1) + pitch * (i - 1); };
  l.measureBox = QRect(QPoint(g.x0, g.T + boxTop), QPoint(g.x0 + M.dotsX(50), g.H - M.dotsY(1)));
  l.conclusionBox = QRect(QPoint(g.x0 + M.dotsX(52), g.T + boxTop), QPoint(g.W, g.H - M.dotsY(1)));
  for (std::size_t i = 0; i < measures.size(); ++i) {
    std::vector<PlacedText> pieces;
    for (const FooterPiece& piece : measures[i])
      pieces.push_back({g.x0 + M.dotsX(1), lineY(static_cast<int>(i) + 1), piece.text, piece.bold ? 1 : 0, false});
    l.measureLines.push_back(std::move(pieces));
  }
  if (conclusion.shown) {
    l.texts.push_back({g.x0 + M.dotsX(100), lineY(1), conclusion.title, 0, false});
    int line = 2;
    for (const FooterText& t : conclusion.lines) l.texts.push_back({g.x0 + M.dotsX(53), lineY(line++), t.text, t.style, false});
    if (!conclusion.signature.empty())
      l.texts.push_back({g.W - M.dotsX(10), lineY(line), conclusion.signature, 0, true});
  }
  return l;
}

void PaintBookFooter(QPainter& p, const FooterGeometry& g, const BookFooterLayout& l, double patientPoints) {
  const int dpi = g.metrics.dpiX;
  p.save();
  // The patient line: its top a line of its own height under T + B + 5 mm,
  // where the block ends on a page with a header, so it stands under the
  // seconds scale rather than on it.
  const QFont courier = footerFont("Courier New", patientPoints, 1, dpi);
  p.setFont(courier);
  // Measured for the device painted on, so that widths and heights match what is drawn there.
  const QFontMetrics cm(courier, p.device());
  const int baseline = g.T + g.B + g.metrics.dotsY(5) + cm.height() + cm.ascent();
  p.setPen(Qt::black);
  p.drawText(g.x0, baseline, QString::fromStdString(l.patientLine));
  const QString tail = QString::fromStdString(l.dateAndNumber);
  // The tail is placed by its right edge, which falls at W + 2 * x0 whatever its length.
  p.drawText(g.W + 2 * g.x0 - cm.horizontalAdvance(tail), baseline, tail);

  QPen pen(Qt::black);
  // At least one dot wide, also where 0.25 mm rounds to nothing.
  pen.setWidth(std::max(1, g.metrics.dotsX(0.25)));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(l.measureBox);
  p.drawRect(l.conclusionBox);

  p.setPen(Qt::black);
  // Layout gives the top of a text while Qt draws from the baseline, hence the added ascent. `x`
  // comes back as the right end of the text, where the next piece begins; a right-aligned text
  // ignores it and ends at its own x.
  auto draw = [&](const PlacedText& t, int& x) {
    const QFont f = footerFont("Arial", 9, t.style, dpi);
    p.setFont(f);
    const QFontMetrics fm(f, p.device());
    const QString s = QString::fromStdString(t.text);
    const int left = t.rightAligned ? t.x - fm.horizontalAdvance(s) : x;
    p.drawText(left, t.y + fm.ascent(), s);
    x = left + fm.horizontalAdvance(s);
  };
  for (const auto& line : l.measureLines) {
    // Only the first piece's x is used; the rest follow from the widths drawn.
    int x = line.empty() ? 0 : line.front().x;
    for (const PlacedText& t : line) draw(t, x);
  }
  for (const PlacedText& t : l.texts) {
    // Each of these texts stands alone, so the advanced x is thrown away.
    int x = t.x;
    draw(t, x);
  }
  p.restore();
}

}  // namespace talvesk::reports
