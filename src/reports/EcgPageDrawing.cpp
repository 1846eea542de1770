#include "reports/EcgPageDrawing.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "reports/BeatLabels.h"
#include "reports/ProbeBlocks.h"
#include "reports/ReportStyles.h"
#include "tracedraw/TracePainter.h"

namespace talvesk::reports {

namespace {

constexpr const char* kLeadNames[] = {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"};

int rnd(double v) { return static_cast<int>(std::lrint(v)); }

// The system's default float format: no trailing zeros.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

QFont pageFont(const char* family, double points, bool bold, int dpi) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(std::max(1, rnd(points * dpi / 72.0)));
  f.setBold(bold);
  return f;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

int channels(const TPacientInfo& r) { return r.LeadList[0] > 0 ? r.LeadList[0] : 12; }
int modeCode(const TPacientInfo& r) { return r.LeadList[15]; }

}  // namespace

// Paper and screen draw traces through the same line code of the trace view.
void EcgTraceDrawer::drawTrace(QPainter& p, LeadTrace trace, int first, int count, int x0, int offset, double kx,
                               int baseline, double ky) const {
  const trace::SamplePlacement at{x0 + (offset - first) * kx, static_cast<double>(baseline), kx, ky};
  trace::drawSampleLine(p, trace, first, first + count - 1, at);
}

QPolygon CalibrationPulse(int x0, int top, int oneMv, double dpmmX) {
  const int mm = rnd(dpmmX);
  const int base = top + oneMv;
  return QPolygon({QPoint(x0, base), QPoint(x0 + mm, base), QPoint(x0 + mm, top), QPoint(x0 + 2 * mm, top),
                   QPoint(x0 + 2 * mm, base), QPoint(x0 + 3 * mm, base)});
}

std::string EcgPageNumber(const TPacientInfo& r, const EcgPageOptions& o) {
  if (o.globalStudyNumber > 0 && o.globalNumeration) return "№ " + std::to_string(o.globalStudyNumber) + "  ";
  if (o.fromCentre && o.globalNumeration) return "№ " + std::to_string(r.PacientNum) + ".L  ";
  return "№ " + std::to_string(r.PacientNum) + "  ";
}

std::string BirthText(const TPacientInfo& r) {
  const auto birth = r.Birthday();
  const unsigned day = static_cast<unsigned>(birth.day()), month = static_cast<unsigned>(birth.month());
  char buf[64];
  if (day < 2 || month < 2) return "г.р." + std::to_string(static_cast<int>(birth.year()));
  std::snprintf(buf, sizeof buf, "д.р.%02u.%02u.%04d", day, month, static_cast<int>(birth.year()));
  return buf;
}

std::string InputDateText(const TPacientInfo& r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", r.InputDay(), r.InputMonth(), r.InputYear());
  std::string s = buf;
  const int h = r.InputTime().value(InputTimeBlock::Hour), m = r.InputTime().value(InputTimeBlock::Minute);
  if (h != 0 || m != 0) {
    std::snprintf(buf, sizeof buf, "  %02d:%02d", h, m);
    s += buf;
  }
  return s;
}

std::string EcgPageHeader(const TPacientInfo& r, const EcgPageOptions& o, int nameLimit, std::string* secondLine) {
  std::string s = number(AmplitudeDivisor(o.scale)) + "mV/см " + number(o.speed) + "мм/с";
  if (o.probeRows && o.bookProtocol > 0) {
    if (secondLine) secondLine->clear();
    return s + ", " + o.pageTitle;
  }
  const std::string name = r.FIO();
  if (!o.album) s += "   " + name;
  const std::string birthText = BirthText(r);
  const std::string dates = " " + InputDateText(r);
  const bool longName = static_cast<int>(QString::fromStdString(name).size()) > nameLimit;
  if (longName && secondLine) {
    *secondLine = " " + birthText + dates + o.pageTitle;
  } else {
    s += ", " + birthText + dates + o.pageTitle;
    if (secondLine) secondLine->clear();
  }
  return s;
}

EcgPageResult DrawEcgPage(QPainter* p, EcgPageColumns& cols, const TPacientInfo& r, const EcgPageOptions& o,
                          const EcgTraceDrawer& traces) {
  EcgPageResult res;
  const PageMetrics& M = o.metrics;
  const bool twoColumns = !cols.leads[1].empty();
  cols.next = {};
  const LeadSamples& samples = o.filter ? r.WorkSamples() : r.MainSamples();
  const bool longLead = static_cast<bool>(o.longLeadRows);
  const bool probe = !longLead && static_cast<bool>(o.probeRows);
  const int rate = longLead ? std::max(1, o.longLeadRate) : 250;
  const int length = longLead ? rate * 10 : probe ? kProbeBlockSamples : r.SamplesPerLead();
  auto traceOf = [&](int lead) -> LeadTrace {
    if (longLead) return o.longLeadRows(lead);
    if (probe) return o.probeRows(lead);
    return samples.lead(lead).first(static_cast<std::size_t>(length));
  };

  // Geometry.
  int spr = longLead ? rate * 10 : SamplesPerRow(o.speed, twoColumns, M.landscape);
  if (o.speed == 12.5) spr = std::min(spr, length);
  const int start = o.fromEnd && !longLead && !probe ? std::max(0, length - spr) : 0;
  const double kx = M.dpmmX() * o.speed / rate;
  const double ky = M.dpmmY() / (AmplitudeDivisor(o.scale) * 10.0);
  const int nameLimit = M.landscape ? 35 : 23;
  int W = twoColumns ? (M.landscape ? 280 : 196) : (M.landscape ? 250 : 196);
  if (M.landscape && o.speed == 50) W = 280;
  if (o.speed == 5) W = 285;
  const int bottomLimit = M.dotsY(M.pageHeightMm - (o.withHeader ? 8.5 : 4.5) - 30);
  // Book pages: the record's pages stand 3 mm in; every page but the long
  // lead's has the title line above it all.
  const bool book = o.bookProtocol > 0 && !longLead;
  const bool bookRecord = book && !probe;
  const int x0 = bookRecord ? M.dotsX(3) : 0;
  const int T = book ? M.dotsX(3) : 0;
  const int dpi = M.dpiX;
  const QFont courier = pageFont("Courier New", 12, true, dpi);
  std::string second;
  res.header = o.withHeader ? EcgPageHeader(r, o, nameLimit, &second) : std::string();
  const QFont numberFont = pageFont("Arial", 14, true, dpi);
  const QString numberText = qs(EcgPageNumber(r, o));
  if (o.withHeader && second.empty() && !(probe && book)) {
    // A line that would run into the record number (a long page title, a
    // name just under the limit) takes the second line as a long name does.
    const int room = M.dotsX(W) + x0 - QFontMetrics(numberFont).horizontalAdvance(numberText);
    if (QFontMetrics(courier).horizontalAdvance(qs(res.header)) > room) res.header = EcgPageHeader(r, o, -1, &second);
  }
  int topPad = M.dotsX(o.withHeader ? 5 : 1);
  // The second line is one line of the header's font (its full height, not
  // the ink of a digit) under the first, so the two never overlap.
  const int secondHeight = second.empty() ? 0 : QFontMetrics(courier).height();
  topPad += secondHeight;
  const int blockTop = T + topPad;
  const int labelLift = rnd(4.5 * M.dpmmY());
  const int rowGap = M.dotsY(channels(r) < 6 ? 6 : 4);

  // Label positions: after the steepest early downstroke of lead II (and
  // of lead 6 for a record that does not have twelve channels).
  // A probe has no label positions: its labels stand at the first sample.
  std::array<int, 2> labelPos{0, 0};
  if (!longLead && !probe) {
    const int passes = channels(r) < 6 ? 1 : channels(r) == 12 ? 1 : 2;
    for (int k = 0; k < passes; ++k) {
      const int lead = k == 0 ? (channels(r) < 6 && !cols.leads[0].empty() ? cols.leads[0][0] : 2) : 6;
      const LeadTrace t = traceOf(lead);
      int best = 0;
      for (int i = start + 50; i <= start + 400 && i < length; ++i) {
        if (i - 4 < 0 || t[static_cast<std::size_t>(i - 1)] <= -900) continue;
        const int d = t[static_cast<std::size_t>(i - 5)] - t[static_cast<std::size_t>(i - 1)];
        if (d > best) {
          best = d;
          labelPos[static_cast<std::size_t>(k)] = i - 4;
        }
      }
    }
    labelPos[0] += 10;
    if (labelPos[0] < 50) labelPos[0] = 150;
    if (labelPos[1] < 50) labelPos[1] = labelPos[0];
  }

  // Rows.
  std::array<ColumnLayout, 2> layout;
  for (int c = 0; c < (twoColumns ? 2 : 1); ++c) {
    layout[static_cast<std::size_t>(c)] =
        LayoutColumn(cols.leads[static_cast<std::size_t>(c)], traceOf, start, spr, ky, rowGap, bottomLimit, !book);
    cols.next[static_cast<std::size_t>(c)] = layout[static_cast<std::size_t>(c)].next;
    res.baselines[static_cast<std::size_t>(c)] = layout[static_cast<std::size_t>(c)].baselines;
  }
  int blockHeight = twoColumns ? std::max(layout[0].height, layout[1].height) : layout[0].height;
  const int oneMv = rnd(100 * ky);
  if (blockHeight < oneMv) blockHeight = oneMv + 20;
  // The planner's shifts: the rows re-spaced, the block shorter by the larger.
  const bool twelveInOne = !twoColumns && cols.leads[0].size() == 12;
  const std::size_t leftCount = cols.leads[0].size();
  auto firstDots = [&](int c) {
    std::vector<int> d;
    for (std::size_t n = 0; n < res.baselines[static_cast<std::size_t>(c)].size(); ++n)
      d.push_back(rnd(traceOf(cols.leads[static_cast<std::size_t>(c)][n])[static_cast<std::size_t>(std::min(start + 1, length - 1))] * ky));
    return d;
  };
  const int largerShift = std::max(o.columnShift[0], o.columnShift[1]);
  if (bookRecord) {
    // The left column when there is a right one or it holds six or twelve
    // leads; the right one when it has leads. A shift is taken when positive
    // or when both are negative (the right column then the larger).
    const bool bothNegative = o.columnShift[0] < 0 && o.columnShift[1] < 0;
    for (int c = 0; c < 2 && length > 1; ++c) {
      auto& base = res.baselines[static_cast<std::size_t>(c)];
      const bool taken = c == 0 ? (twoColumns || leftCount == 6 || leftCount == 12) : twoColumns;
      int shift = o.columnShift[static_cast<std::size_t>(c)];
      if (c == 1 && bothNegative) shift = largerShift;
      if (!taken || base.size() < 2 || !(shift > 0 || bothNegative)) continue;
      base = ShiftColumnRows(base, firstDots(c), shift);
    }
    // Room under the block for the lead II strip.
    if (twelveInOne || twoColumns) blockHeight += o.leadIIStrip.height - M.dotsX(5);
  } else if ((o.columnShift[0] != 0 || o.columnShift[1] != 0) && length > 1 &&
             ((twoColumns && !cols.leads[0].empty()) || twelveInOne)) {
    for (int c = 0; c < (twoColumns ? 2 : 1); ++c) {
      auto& base = res.baselines[static_cast<std::size_t>(c)];
      const int shift = o.columnShift[static_cast<std::size_t>(c)];
      if (base.size() < 2 || shift == 0) continue;
      const auto& other = res.baselines[1];
      if (c == 0 && twoColumns && base.size() == other.size() && shift > 0 && !other.empty() &&
          other.back() - base.back() > shift)
        continue;
      base = ShiftColumnRows(base, firstDots(c), shift);
    }
    blockHeight = std::max(1, blockHeight - largerShift);
  }
  res.pulseHeight = oneMv;
  res.blockTop = blockTop;
  const int headerReserve = M.dotsX(o.withHeader ? 8.5 : 4.5);
  res.size = QSize(M.dotsX(book ? W + 3 : W), headerReserve + blockHeight + secondHeight);
  const int footerHeight = o.bookFooter ? o.bookFooter->height : 0;
  const bool singleOfMode4 = leftCount == 1 && modeCode(r) == 4;
  if (bookRecord && (twoColumns || leftCount == 4 || leftCount == 6 || leftCount == 12 || singleOfMode4)) {
    // The book page ends with the footer under the strip; the rows moved up
    // by the planner's shift.
    res.size.rheight() += -largerShift + footerHeight + (o.bookProtocol == 1 ? M.dotsX(3) : 0);
    blockHeight = std::max(1, blockHeight - largerShift);
  } else {
    res.size.rheight() += footerHeight;
  }
  res.blockHeight = blockHeight;
  res.x0 = x0;
  // The book record page's lead II strip, where the planner put it.
  const bool strip = bookRecord && o.leadIIStrip.height > 0 && channels(r) > 4 && o.speed != 5;
  if (strip) res.stripBaseline = T + M.dotsX(5) + o.leadIIStrip.top + o.leadIIStrip.baseline;
  if (!p) return res;

  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  // The product's title line of book pages.
  if (book && !o.productTitle.empty()) {
    const QFont small = pageFont("Arial", 6, false, dpi);
    p->setFont(small);
    p->setPen(Qt::black);
    const QFontMetrics fs(small);
    const QString t = qs(o.productTitle);
    p->drawText(M.dotsX(W) + 2 * x0 - fs.horizontalAdvance(t), fs.ascent(), t);
  }
  // Header and record number.
  if (o.withHeader) {
    p->setFont(courier);
    p->setPen(Qt::black);
    const QFontMetrics fm(courier);
    if (!res.header.empty()) p->drawText(x0, T + M.dotsX(1) + fm.ascent(), qs(res.header));
    if (!second.empty()) p->drawText(0, T + M.dotsX(1) + secondHeight + fm.ascent(), qs(second));
    p->setFont(numberFont);
    const QFontMetrics fa(numberFont);
    p->drawText(M.dotsX(W) - fa.horizontalAdvance(numberText) + 2 * x0, T + M.dotsX(0.2) + fa.ascent(), numberText);
  }
  // Grid: 1 mm lines, every fifth darker, whole seconds black.
  if (o.printGrid) {
    const int gridPen = M.dpiY <= 300 ? 2 : M.dpiY <= 600 ? 4 : 6;
    const QColor silver(0xC0, 0xC0, 0xC0), gray(0x80, 0x80, 0x80);
    auto penFor = [&](int count, bool vertical) {
      QColor c = count % 5 == 0 ? gray : silver;
      if (vertical && count % rnd(o.speed) == 0) c = Qt::black;
      return QPen(c, gridPen);
    };
    const int rowsN = rnd((blockHeight - 1) / M.dpmmY());
    for (int i = 0; i <= rowsN; ++i) {
      p->setPen(penFor(i, false));
      const int y = blockTop + rnd(i * M.dpmmY());
      p->drawLine(x0, y, x0 + rnd(M.dotsX(W) - 1), y);
    }
    const int colsN = rnd((M.dotsX(W) - 1) / M.dpmmX());
    const int boundary = twoColumns ? x0 + rnd(spr * kx) : -1;
    int count = 0;
    for (int k = 0; k <= colsN; ++k, ++count) {
      const int x = x0 + rnd(k * M.dpmmX());
      p->setPen(penFor(count, true));
      p->drawLine(x, blockTop, x, blockTop + blockHeight - 1);
      if (twoColumns && x <= boundary && x0 + rnd((k + 1) * M.dpmmX()) > boundary) count = 0;
    }
  }
  // Heart-rate labels: Arial 8, right-aligned to end 2 dots after their beat.
  const QFont beatFont = pageFont("Arial", 8, false, dpi);
  const QFontMetrics fb(beatFont);
  auto beatWidth = [&fb](const std::string& t) { return fb.horizontalAdvance(qs(t)); };
  auto putBeatLabel = [&](const BeatLabelText& text, int right, int top, bool twoLines) {
    p->setFont(beatFont);
    p->setPen(Qt::black);
    for (BeatLabelLine& l : beatLabelLines(text, o.cssRR, right, top, beatWidth, fb.height(), twoLines)) {
      p->drawText(l.x, l.y + fb.ascent(), qs(l.text));
      res.beatLabels.push_back(std::move(l));
    }
  };
  // The book page's lead II strip over the whole record (at most 5.6 s at
  // 50 mm/s, 11.2 s at 25), with its label and calibration pulse.
  if (strip) {
    const int gridPen = M.dpiY <= 300 ? 2 : M.dpiY <= 600 ? 4 : 6;
    const QPen stripPen(Qt::black, o.printGrid ? gridPen : std::max(2, M.dotsX(0.125)));
    const LeadTrace t = traceOf(2);
    const int N = std::min({o.speed == 50 ? 1400 : o.speed == 25 ? 2800 : 5600, length, static_cast<int>(t.size())});
    const int S = o.fromEnd ? std::max(0, length - N) : 0;
    p->setPen(stripPen);
    if (N > 0) traces.drawTrace(*p, t, S, N, x0, 0, kx, res.stripBaseline, ky);
    const QString label = QStringLiteral("II");
    const int pos = std::max(1, labelPos[0]);
    const int widthSamples = std::max(1, rnd(QFontMetrics(courier).horizontalAdvance(label) / kx));
    int m = 0;
    for (int i = pos; i < std::min({pos + widthSamples, 2500, static_cast<int>(t.size())}); ++i)
      m = std::max<int>(m, t[static_cast<std::size_t>(i)]);
    p->setFont(courier);
    p->setPen(Qt::black);
    // The label's top stands the lift above the highest sample under it.
    p->drawText(x0 + rnd(pos * kx),
                blockTop + o.leadIIStrip.top + o.leadIIStrip.baseline - labelLift - rnd(m * ky) +
                    QFontMetrics(courier).ascent(),
                label);
    // Heart-rate labels over the strip from the left group's beats, within
    // the strip's samples.
    if (o.cssRR != 0) {
      for (const SheetBeat& b : o.beats[0]) {
        if (b.rr < 1) continue;  // a cycle without an interval has no label on paper
        const BeatLabelText text = beatLabelText(o.cssRR, b.rr);
        if (b.position >= S + N || b.position - beatWidth(text.text) / kx < S) continue;
        putBeatLabel(text, x0 + rnd((b.position - S) * kx) + 2, blockTop + o.leadIIStrip.top, true);
      }
    }
    const int mm5 = 5 * M.dotsX(1);
    const int pulseTop = T + (topPad + o.leadIIStrip.top) / mm5 * mm5;
    p->setPen(stripPen);
    p->drawPolyline(CalibrationPulse(x0, pulseTop, oneMv, M.dpmmX()));
  }
  // Column separator.
  if (twoColumns) {
    p->setPen(QPen(Qt::black, M.dotsX(0.5)));
    const int x = x0 + rnd(spr * kx);
    p->drawLine(x, blockTop, x, blockTop + blockHeight);
  }
  // Traces and lead labels.
  p->setPen(QPen(Qt::black, M.dotsX(0.25)));
  const QFontMetrics fc(courier);
  for (int c = 0; c < (twoColumns ? 2 : 1); ++c) {
    const auto& leads = cols.leads[static_cast<std::size_t>(c)];
    const auto& base = res.baselines[static_cast<std::size_t>(c)];
    const int offset = c == 0 ? -1 : spr;
    for (std::size_t n = 0; n < base.size(); ++n) {
      const int lead = leads[n];
      const LeadTrace t = traceOf(lead);
      p->setPen(QPen(Qt::black, M.dotsX(0.25)));
      traces.drawTrace(*p, t, start, std::min<int>(spr + 1, static_cast<int>(t.size()) - start), x0, offset, kx,
                       blockTop + base[n], ky);
      if (longLead) continue;  // the rows of one lead carry no labels
      QString label = QString::fromLatin1(lead >= 1 && lead <= 12 ? kLeadNames[lead - 1] : "");
      if (probe) label = o.rowLabel ? qs(o.rowLabel(lead)) : QString();
      else if (modeCode(r) == 6 && lead == 6) label = QStringLiteral("AVF");
      const int pos = probe ? 1
                            : std::max(1, channels(r) == 12 ? labelPos[static_cast<std::size_t>(c)]
                                                            : (lead <= 6 || !o.grRight ? labelPos[0] : labelPos[1]));
      const int widthSamples = std::max(1, rnd(fc.horizontalAdvance(label) / kx));
      int m = 0;
      for (int i = start + pos; i < start + pos + widthSamples && i <= length; ++i)
        m = std::max<int>(m, t[static_cast<std::size_t>(std::max(0, i - 1))]);
      p->setFont(courier);
      // The label's top (not its baseline) stands the lift above the highest
      // sample under it, so the label sits between its trace and the one above.
      p->drawText(x0 + rnd((offset + pos) * kx), blockTop + base[n] - labelLift - rnd(m * ky) + fc.ascent(), label);
    }
  }
  // Heart-rate labels on the block's top edge over each column in turn (the
  // right column shows the same time window), from the column's table of
  // beats; only the labels that fit inside the column's window.
  if (o.cssRR != 0 && !longLead && !probe) {
    for (int c = 0; c < (twoColumns ? 2 : 1); ++c) {
      const auto& leads = cols.leads[static_cast<std::size_t>(c)];
      const int table = beatTableOfColumn(channels(r) == 12, o.grRight, leads);
      if (table < 0 || leads.empty()) continue;
      const int offset = c == 0 ? -1 : spr;
      for (const SheetBeat& b : o.beats[static_cast<std::size_t>(table)]) {
        if (b.rr < 1) continue;  // a cycle without an interval has no label on paper
        const BeatLabelText text = beatLabelText(o.cssRR, b.rr);
        if (b.position >= start + spr || b.position - beatWidth(text.text) / kx < start) continue;
        putBeatLabel(text, x0 + rnd((offset + b.position - start) * kx) + 2, blockTop, true);
      }
    }
  }
  // The long lead's labels over the row each beat falls in (positions from 1,
  // RR at the long lead's rate): on the first row on the block's top edge,
  // on later rows just above the row's highest sample under the label. With
  // the QRS marks on, a beat with a rhythm flag also gets its rhythm label at
  // its mark (a flag of 7 right after the interval text at the beat itself),
  // on later rows half a top pad higher.
  if (longLead) {
    const auto& base = res.baselines[0];
    const auto& rows = cols.leads[0];
    const auto rowsEnd = rows.begin() + static_cast<std::ptrdiff_t>(base.size());
    // The label's top over the row holding `position`, or nothing when this
    // page does not hold that row.
    auto labelTop = [&](int position, int width, int lift) -> std::optional<std::pair<int, int>> {
      if (position < 1) return std::nullopt;
      // The rows are numbered from 1 and a page holds some of them.
      const long long row = (static_cast<long long>(position) + spr - 1) / spr;
      const auto at = std::find(rows.begin(), rowsEnd, row);
      if (at == rowsEnd) return std::nullopt;
      const std::size_t n = static_cast<std::size_t>(at - rows.begin());
      const int place = (position - 1) % spr;  // 0-based within the row
      if (n == 0) return std::make_pair(place, blockTop);
      const LeadTrace t = traceOf(*at);
      int m = 0;
      for (int j = std::max(0, place - rnd(width / kx)); j <= place && j < static_cast<int>(t.size()); ++j)
        m = std::max<int>(m, t[static_cast<std::size_t>(j)]);
      return std::make_pair(place, blockTop + base[n] - rnd(m * ky) - fb.height() - lift);
    };
    // The first record of the list only opens it: it has no interval before it.
    for (std::size_t k = 1; k < o.longLeadBeats.size(); ++k) {
      const LongLeadBeat& b = o.longLeadBeats[k];
      const BeatLabelText text = beatLabelText(o.cssRR, b.rr, rate);
      if (!text.text.empty())
        if (const auto at = labelTop(b.position, beatWidth(text.text), 0))
          putBeatLabel(text, x0 + rnd((at->first - 1) * kx) + 2, at->second, false);
      if (!o.qrsMarks || b.kind == 0) continue;
      std::string rhythm;
      RhythmLabel(b.kind, b.code, b.origin, b.number, rhythm);
      if (rhythm.empty()) continue;
      const int position = b.kind == 7 ? b.position : b.rhythmPosition;
      if (const auto at = labelTop(position, beatWidth(rhythm), topPad / 2)) {
        // Left-aligned 2 dots after its place, so a label at the beat starts
        // where the beat's right-aligned interval text ends.
        const int x = x0 + rnd((at->first - 1) * kx) + 2;
        p->setFont(beatFont);
        p->setPen(Qt::black);
        p->drawText(x, at->second + fb.ascent(), qs(rhythm));
        res.beatLabels.push_back({rhythm, x, at->second});
      }
    }
  }
  // Seconds scale under the block.
  if (o.speed != 5) {
    const QFont small = pageFont("Courier New", 10, false, dpi);
    p->setFont(small);
    p->setPen(Qt::black);
    const QFontMetrics fs(small);
    const int y = blockTop + blockHeight + fs.ascent();
    p->drawText(x0 + 1, y, QStringLiteral("сек"));
    const int D = o.speed == 50 ? (twoColumns ? 100 : 50) : (twoColumns ? 50 : 25);
    int n = W / D;
    if (W % D == 0) --n;
    if (o.speed == 12.5) n *= 2;
    int first = o.fromEnd ? length / 250 - 1 - n : 0;
    if (o.fromEnd && n == 8) n = 7;
    if (first == 3) first = 2;
    first = std::max(first, 0);
    // Book pages count ten seconds from the record's start, once.
    if (book) first = 0, n = 10;
    for (int rep = 0; rep < (twoColumns && !book ? 2 : 1); ++rep)
      for (int s = first + 1; s <= first + n; ++s) {
        const QString t = QString::number(s);
        const int x = x0 + rnd((s - first) * rate * kx + rep * spr * kx) - 1;
        if (rep == 1 && x > M.dotsX(W)) break;
        p->drawText(x - fs.horizontalAdvance(t), y, t);
      }
  }
  // Calibration pulse at the block's top-left corner.
  p->setPen(QPen(Qt::black, M.dotsX(0.25)));
  p->drawPolyline(CalibrationPulse(x0, blockTop, oneMv, M.dpmmX()));
  // Book protocol 2: the footer is the page's last step, below the block and
  // the seconds scale, at the foot line of the picture.
  if (const auto& f = o.bookFooter) {
    const FooterGeometry g{x0, T, M.dotsX(W), res.size.height(), blockHeight, f->height, M};
    PaintBookFooter(*p, g, LayoutBookFooter(g, f->patientLine, f->dateAndNumber, f->measures, f->conclusion));
  }
  p->restore();
  return res;
}

void PrintEcgPages(ReportDocument& doc, const TPacientInfo& r, MaskPair masks, const EcgPageOptions& o,
                   std::shared_ptr<const EcgTraceDrawer> traces) {
  if (!traces) traces = std::make_shared<EcgTraceDrawer>();
  const bool sixLead = channels(r) == 6 && r.LeadList[7] == 0;
  if (masks.left == 0 && masks.right == 0) masks = DefaultMasks(o.grRight, sixLead);
  EcgPageColumns cols;
  cols.leads = {LeadsOfMask(masks.left), LeadsOfMask(masks.right)};
  // A page of one lead always fits, so every pass places at least one.
  for (int guard = 0; guard < 24 && (!cols.leads[0].empty() || !cols.leads[1].empty()); ++guard) {
    EcgPageColumns page = cols;
    const EcgPageResult res = DrawEcgPage(nullptr, page, r, o, *traces);
    auto paint = [cols, &r, o, traces](QPainter& p) mutable { DrawEcgPage(&p, cols, r, o, *traces); };
    doc.addPicture(paint, res.size, o.metrics.dpiX);
    cols.leads = page.next;
  }
}

std::string LongLeadTitle(int type, const std::string& leadName) {
  QString t = QStringLiteral(" Длит. ") + QString::fromStdString(leadName);
  t.truncate(10);
  return t.toStdString() + (type == 1 ? " 1 мин" : type == 2 ? " 3 мин" : " 30 сек");
}

void PrintLongLeadPages(ReportDocument& doc, const TPacientInfo& r, EcgPageOptions o,
                        const std::function<std::string(int code)>& leadName) {
  const int type = r.LongLeadType();
  const int rows = type == 1 ? 6 : type == 2 ? 9 : 3;
  const int rate = r.LongLeadUnits > 0 ? r.LongLeadUnits : 250;
  const LongLeadArea& area = r.LongLeads(type == 1 ? 0 : 1);
  const std::vector<std::int16_t>& src = o.filter ? area.Processed : area.Recorded;
  o.speed = 25;
  o.fromEnd = false;
  o.metrics.landscape = true;
  o.longLeadRate = rate;
  o.pageTitle = LongLeadTitle(type, leadName ? leadName(type == 1 ? r.LongLeadReg60 : r.LongLeadReg()) : "");
  // Rows past the recorded samples are empty (flat).
  const std::size_t perRow = static_cast<std::size_t>(rate) * 10;
  auto data = std::make_shared<std::vector<std::int16_t>>(perRow * static_cast<std::size_t>(rows), 0);
  std::copy_n(src.begin(), std::min(src.size(), data->size()), data->begin());
  o.longLeadRows = [data, perRow](int row) -> LeadTrace {
    return LeadTrace(*data).subspan(static_cast<std::size_t>(row - 1) * perRow, perRow);
  };
  PrintRowPages(doc, r, rows, o);
}

void PrintRowPages(ReportDocument& doc, const TPacientInfo& r, int rows, const EcgPageOptions& o) {
  LeadList all;
  for (int i = 1; i <= rows; ++i) all.push_back(i);
  EcgPageColumns cols;
  cols.leads = {all, {}};
  const EcgTraceDrawer traces;
  // A page of one row always fits, so every pass places at least one.
  for (int guard = 0; guard < rows && !cols.leads[0].empty(); ++guard) {
    EcgPageColumns page = cols;
    const EcgPageResult res = DrawEcgPage(nullptr, page, r, o, traces);
    doc.addPicture([cols, &r, o](QPainter& p) mutable { DrawEcgPage(&p, cols, r, o, EcgTraceDrawer()); }, res.size,
                   o.metrics.dpiX);
    cols.leads = page.next;
  }
}

double ReportSheet::printableHeightMm(bool landscape) const { return (landscape ? widthMm : heightMm) - 2 * marginMm; }
double ReportSheet::printableWidthMm(bool landscape) const { return (landscape ? heightMm : widthMm) - 2 * marginMm; }

void PrepareReportPrinter(QPrinter& printer, bool landscape, const ReportSheet& sheet) {
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  const double m = sheet.marginMm;
  printer.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

namespace {

// The whole document as one flow laid out for the printer: text, tables and
// the drawn pages at their true size, cut into pages of the printer's paint
// area. With a patient line for the later pages every page keeps room for it
// on top, so it never runs into what the page holds.
struct ReportLayout {
  std::shared_ptr<QTextDocument> text;
  QRect area;
  int headerDots = 0;
  int pages() const { return text->pageCount(); }
};

ReportLayout layoutReport(const ReportDocument& doc, QPrinter& printer, const ReportPrintOptions& options) {
  ReportLayout l;
  l.area = printer.pageLayout().paintRectPixels(printer.resolution());
  l.text = std::make_shared<QTextDocument>();
  // Laid out for the printer itself, so point sizes and millimetres come out
  // at their true size at its resolution, not in screen pixels.
  l.text->documentLayout()->setPaintDevice(&printer);
  doc.fill(*l.text);
  l.text->setDocumentMargin(0);
  if (!options.laterPagesHeader.empty()) {
    l.headerDots = static_cast<int>(std::lrint(kLaterPagesHeaderMm * printer.resolution() / 25.4));
    QTextFrameFormat root = l.text->rootFrame()->frameFormat();
    root.setTopMargin(kLaterPagesHeaderMm * 96 / 25.4);  // frame margins count 96 to the inch
    l.text->rootFrame()->setFrameFormat(root);
  }
  l.text->setPageSize(l.area.size());
  return l;
}

}  // namespace

int ReportPageCount(const ReportDocument& doc, QPrinter& printer, const ReportPrintOptions& options) {
  return layoutReport(doc, printer, options).pages();
}

bool PrintReport(const ReportDocument& doc, QPrinter& printer, const ReportPrintOptions& options) {
  const ReportLayout l = layoutReport(doc, printer, options);
  QPainter p;
  if (!p.begin(&printer)) return false;
  const int w = l.area.width(), h = l.area.height();
  bool first = true;
  for (int n = 1; n <= l.pages(); ++n) {
    if ((options.fromPage > 0 && n < options.fromPage) || (options.toPage > 0 && n > options.toPage)) continue;
    if (!first) printer.newPage();
    first = false;
    p.save();
    p.translate(0, -(n - 1) * h);
    l.text->drawContents(&p, QRectF(0, (n - 1) * h, w, h));
    p.restore();
    if (n > 1 && !options.laterPagesHeader.empty()) {
      // The patient line on every page after the first, small, centred in the
      // room kept for it at the top of the page area.
      p.save();
      p.setFont(pageFont("Arial", 6, false, printer.resolution()));
      p.setPen(Qt::black);
      p.setBackgroundMode(Qt::TransparentMode);
      p.drawText(QRect(0, 0, w, l.headerDots), Qt::AlignHCenter | Qt::AlignTop, qs(options.laterPagesHeader));
      p.restore();
    }
  }
  return p.end();
}

void PreparePdfPrinter(QPrinter& printer, const QString& path, bool landscape, int dpi) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setResolution(dpi);
  const ReportSheet sheet;
  printer.setPageSize(QPageSize(QSizeF(sheet.widthMm, sheet.heightMm), QPageSize::Millimeter));
  PrepareReportPrinter(printer, landscape, sheet);
}

bool SaveReportPdf(const ReportDocument& doc, const QString& path, bool landscape, int dpi,
                   const ReportPrintOptions& options) {
  QPrinter printer(QPrinter::HighResolution);
  PreparePdfPrinter(printer, path, landscape, dpi);
  return PrintReport(doc, printer, options);
}

std::vector<ReportPicturePlace> ReportPicturePlaces(const ReportDocument& doc, QPrinter& printer,
                                                    const ReportPrintOptions& options) {
  const ReportLayout l = layoutReport(doc, printer, options);
  const int h = std::max(1, l.area.height());
  std::vector<ReportPicturePlace> out;
  for (const QRectF& r : PictureRects(*l.text)) {
    const int page = static_cast<int>(r.y()) / h;
    out.push_back({page + 1, QRectF(r.x(), r.y() - page * h, r.width(), r.height()).toRect()});
  }
  return out;
}

}  // namespace talvesk::reports
