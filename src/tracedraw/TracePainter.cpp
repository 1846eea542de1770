/*
 * Draws one trace view in two layers whose geometry comes from a shared TraceModel. The paper
 * layer fills the background, lays the grid and then the traces, for a strip of columns at a given
 * paper offset. The overlay layer follows and covers the paper's edges with caption bars, so it
 * has to run second. paintOverlays sets the font once, and the label, button and ruler methods
 * read it back from the painter. The free functions turn pixels, sample counts and colour values
 * into text, placements and QColors; drawSampleLine does the actual plotting of samples.
 */
#include "tracedraw/TracePainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "settings/EcgSettings.h"

namespace talvesk::trace {

namespace {

// Under the default rounding mode, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}
// Clamping keeps each channel in 0..255, and the alpha is fixed at 128 whatever the input had, so
// what lies underneath shows through. With delta -128 the channels (0, 51, 102) all end at 0; with
// +128 they become (128, 179, 230).
QColor shade(const QColor& c, int delta) {
  return QColor(std::clamp(c.red() + delta, 0, 255), std::clamp(c.green() + delta, 0, 255),
                std::clamp(c.blue() + delta, 0, 255), 128);
}

}  // namespace

// The masks drop the top byte, so a negative value is harmless. 0x00663300 gives red 0x00, green
// 0x33, blue 0x66.
QColor colourOfWindowsValue(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

TraceColours TraceColours::fromSettings(const settings::EcgSettings& s) {
  TraceColours c;
  c.background = colourOfWindowsValue(s.BackgroundColor);
  c.grid = colourOfWindowsValue(s.ECGGridColor);
  c.graphic = colourOfWindowsValue(s.ECGGraphicColor);
  c.text = colourOfWindowsValue(s.ECGTextColor);
  c.meterLine = colourOfWindowsValue(s.ECGMeterLineColor);
  // This colour serves all the labels of paintLabels, seconds and inspiration included, not just
  // the heart-rate ones.
  c.labels = colourOfWindowsValue(s.CSS_RRLabelColorOnECG);
  return c;
}

QFont traceFont(const TraceModel& m) {
  QFont f(QStringLiteral("DejaVu Sans"));
  // A third of a centimetre, but at least 11 pixels: 40 dots per centimetre give 13 pixels, while
  // 20 would give 7 and are raised to 11.
  f.setPixelSize(std::max(11, roundEven(m.DotsPerCentimeter() * 0.33)));
  return f;
}

void chamferedRect(QPainter& p, const QRect& r) {
  // x2 and y2 lie one past the rectangle, so the vertices use x2 - 1 and y2 - 1 to keep the
  // outline inside it. The current pen and brush of the painter are used.
  const int x1 = r.left(), y1 = r.top(), x2 = r.left() + r.width(), y2 = r.top() + r.height();
  const QPoint pts[] = {{x1, y1 + 2}, {x1 + 2, y1}, {x2 - 3, y1}, {x2 - 1, y1 + 2},
                        {x2 - 1, y2 - 3}, {x2 - 3, y2 - 1}, {x1 + 2, y2 - 1}, {x1, y2 - 3}};
  p.drawPolygon(pts, 8);
}

// Mode 1 reads y, any other mode reads x. A negative coordinate means not placed and falls to one
// or two thirds of the usable span: with width 960 and margins of 30 the span is 900 and the
// rulers stand at 330 and 630.
std::array<int, 2> Meters::positions(const TraceModel& m, int leftMargin, int rightMargin) const {
  const int w = m.pictureWidth(), h = m.pictureHeight();
  if (mode == 1) {
    std::array<int, 2> r{y[0] >= 0 ? y[0] : h / 3, y[1] >= 0 ? y[1] : 2 * h / 3};
    for (int& v : r) v = std::clamp(v, 0, std::max(0, h - 1));
    return r;
  }
  const int span = w - leftMargin - rightMargin;
  std::array<int, 2> r{x[0] >= 0 ? x[0] : leftMargin + span / 3, x[1] >= 0 ? x[1] : leftMargin + 2 * span / 3};
  // The upper bound is raised to at least the lower one, because std::clamp is undefined when the
  // bounds are reversed, as they would be on a picture narrower than its margins.
  for (int& v : r) v = std::clamp(v, leftMargin, std::max(leftMargin, w - rightMargin - 1));
  return r;
}

QString meterLabelText(const TraceModel& m, int mode, int d) {
  if (mode == 1) {
    const double mv = mvPerCm(m.Scanning());
    const double value = mv * d / m.DotsPerCentimeter();
    return QString::number(value, 'f', mv >= 1 ? 2 : 3) + QStringLiteral(" мв");
  }
  // d / DotsPerCentimeter is centimetres, times 10 millimetres, divided by mm/s gives seconds. At
  // 40 dots per centimetre and 25 mm/s, 40 pixels are 400 / 1000 = 0.40. Faster speeds resolve
  // finer times and get a third decimal.
  const double seconds = d * 10.0 / (speedMm(m.Scale()) * m.DotsPerCentimeter());
  return QString::number(seconds, 'f', m.Scale() <= TScale::hs25 ? 2 : 3) + QStringLiteral(" сек");
}

QString heartRateLabel(int rr, TShowCSS_RR kind) {
  if (rr <= 0 || kind == TShowCSS_RR::sNone) return {};
  // The constants assume 250 samples a second: 60 x 250 = 15000 samples a minute and 4 ms a
  // sample. An rr of 200 gives a rate of 75 and an interval of 800, joined as "75/800" for sAll.
  const QString css = QString::number(roundEven(15000.0 / rr));
  const QString ms = QString::number(roundEven(rr * 4.0));
  if (kind == TShowCSS_RR::sCSS) return css;
  if (kind == TShowCSS_RR::sRR) return ms;
  return css + QStringLiteral("/") + ms;
}

// QString::number drops trailing zeros, so 25.0 reads "25" while 6.25 keeps its decimals.
QString speedText(TScale s) { return QString::number(speedMm(s)) + QStringLiteral(" мм/сек"); }

// One-pixel lines on a screen (the fast path of the raster engine); on a
// printer's page lines keep about 0.15 mm.
double TracePainter::penWidth() const {
  const double dpc = m_model.DotsPerCentimeter();
  return dpc < 80 ? 1.0 : dpc / 60.0;
}

// Passed as paperLeft, this cancels the scroll offset, so the first drawn sample lands exactly on
// the trace left edge.
double TracePainter::paperOrigin() const { return m_model.firstDrawnSample() * m_model.pixelsPerSample(); }

void TracePainter::paintAll(QPainter& p, const Meters* meters) const {
  const int w = m_model.pictureWidth();
  p.save();
  p.fillRect(QRect(0, 0, w, m_model.pictureHeight()), m_colours.background);
  paintPaper(p, paperOrigin(), 0, w);
  p.restore();
  paintOverlays(p, meters);
}

// ---- paper ----

void TracePainter::paintPaper(QPainter& p, double paperLeft, int x0, int width) const {
  p.save();
  // Intersecting keeps a clip the caller has already set. The clip is also what trims grid lines
  // and trace segments that start or end outside the strip.
  p.setClipRect(QRect(x0, 0, width, m_model.pictureHeight()), Qt::IntersectClip);
  p.fillRect(QRect(x0, 0, width, m_model.pictureHeight()), m_colours.background);
  paintGrid(p, paperLeft, x0, width);
  paintTraces(p, m_model.pixelBaselines(link, role), paperLeft, x0, width);
  p.restore();
}

// The grid lies on the paper in true millimetres: major lines every 10 mm
// (25 mm for grid type 2), medium every 5 mm. Rows start at the picture's top.
void TracePainter::paintGrid(QPainter& p, double paperLeft, int x0, int width) const {
  const double h = m_model.pixelsPerMm();
  // Below half a pixel per millimetre no grid is drawn. The negated test also stops a NaN, and a
  // zero would make the divisions below meaningless and the row loops endless.
  if (!(h > 0.5)) return;
  const int type = m_model.settings().GridType;
  const int major = type == 2 ? 25 : 10;
  const double left = m_model.traceLeftEdge() - paperLeft;  // picture x of paper x 0
  const int height = m_model.pictureHeight();
  // j0 and j1 are the millimetre indices that enclose the strip. With x0 = 0, width 400, left =
  // -100 and 4 pixels a millimetre they are 25 and 125.
  const int j0 = static_cast<int>(std::floor((x0 - left) / h)), j1 = static_cast<int>(std::ceil((x0 + width - left) / h));
  p.setRenderHint(QPainter::Antialiasing, false);
  // The alpha doubles as the line's rank: the passes below map 20 to pass 0, 60 to pass 1 and the
  // major values 100 or 120 to pass 2. A new alpha value here must be added to both of those
  // tests.
  auto alphaOf = [&](int index) {
    if (index % major == 0) return type == 2 ? 120 : 100;
    return index % 5 == 0 ? 60 : 20;
  };
  if (type == 0) {
    // Dots every millimetre along the centimetre lines, ticks at 5 mm.
    p.setPen(QPen(Qt::white, 0));
    for (int k = 0; k * 10 * h < height; ++k) {
      const int y = roundEven(k * 10 * h);
      for (int j = j0; j <= j1; ++j) {
        const int x = roundEven(left + j * h);
        if (j % 5 == 0) p.drawLine(x, y - 1, x, y + 2);
        else p.drawPoint(x, y);
      }
    }
    // The remainder takes the sign of j0, so this rounds towards zero to a multiple of ten: 27
    // starts at 20, outside the strip and clipped, and -13 starts at -10, the first centimetre
    // line inside it.
    for (int j = j0 - j0 % 10; j <= j1; j += 10) {
      const int x = roundEven(left + j * h);
      for (int k = 0; k * h < height; ++k) {
        const int y = roundEven(k * h);
        if (k % 5 == 0) p.drawLine(x - 1, y, x + 2, y);
        else p.drawPoint(x, y);
      }
    }
    return;
  }
  const double pw = penWidth();
  // Faint lines first so that stronger ones lie on top where they cross.
  for (int pass = 0; pass < 3; ++pass) {
    // Vertical lines begin at paper x 0, the first sample; the horizontal ones still run across
    // the full strip.
    for (int j = std::max(j0, 0); j <= j1; ++j) {
      const int a = alphaOf(j);
      if ((a == 20 ? 0 : a == 60 ? 1 : 2) != pass) continue;
      p.setPen(QPen(withAlpha(m_colours.grid, a), pw));
      const double x = std::round(left + j * h);
      p.drawLine(QPointF(x, 0), QPointF(x, height));
    }
    for (int k = 0; k * h < height; ++k) {
      const int a = alphaOf(k);
      if ((a == 20 ? 0 : a == 60 ? 1 : 2) != pass) continue;
      p.setPen(QPen(withAlpha(m_colours.grid, a), pw));
      const double y = std::round(k * h);
      p.drawLine(QPointF(x0, y), QPointF(x0 + width, y));
    }
  }
}

void TracePainter::paintTraces(QPainter& p, const std::vector<int>& baselines, double paperLeft, int x0,
                               int width) const {
  const double pps = m_model.pixelsPerSample();
  if (!(pps > 0)) return;
  const double left = m_model.traceLeftEdge() - paperLeft;
  const int total = m_model.samplesPerChannel();
  // One spare sample on each side lets the segments that cross the strip's edges be drawn and then
  // clipped, so neighbouring strips join without gaps. Both ends are held inside the record.
  const int s0 = std::max(0, static_cast<int>(std::floor((x0 - left) / pps)) - 1);
  const int s1 = std::min(total - 1, static_cast<int>(std::ceil((x0 + width - left) / pps)) + 1);
  if (s1 <= s0) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPen tracePen(m_colours.graphic, penWidth());
  const QPen pacePen(QColor(0xFF, 0, 0), penWidth());
  const int n = m_model.VisibleLeadsCount();
  const bool longRows = m_model.viewKind() == ViewKind::LongLeads;
  std::function<bool(int)> stimulus;
  // Long rows leave the function empty, which turns pacing marks off. Sample s0 is excluded
  // because there the line would consist of a single point.
  if (!longRows) stimulus = [this, s0](int s) { return s > s0 && m_model.pacemakerMark(s); };
  for (int i = 0; i < n; ++i) {
    // The row index i selects the baseline, but the channel goes through visibleOrder; the two
    // indices are not interchangeable. The baselines need an entry for each visible lead.
    const auto samples = m_model.channel(m_model.visibleOrder()[static_cast<std::size_t>(i)]);
    const int base = baselines[static_cast<std::size_t>(i)];
    p.setPen(tracePen);
    const SamplePlacement at{left, m_model.levelOf(base, 0), pps, m_model.pixelsPerUnit()};
    drawSampleLine(p, samples, s0, s1, at, stimulus, &pacePen);
  }
}

SamplePlacement paperPlacement(double left, int first, double baseline, double mmPerSecond, double mmPerMv,
                               double dotsPerMmX, double dotsPerMmY) {
  // At 25 mm/s and 10 dots per millimetre a sample is 25 x 10 / 250 = 1 pixel wide. With first =
  // 500 and left = 50 the origin becomes -450, which puts sample 500 at x = 50.
  const double pps = mmPerSecond * dotsPerMmX / 250.0;
  return SamplePlacement{left - first * pps, baseline, pps, mmPerMv * dotsPerMmY / 100.0};
}

void drawSampleLine(QPainter& p, std::span<const std::int16_t> samples, int from, int to, const SamplePlacement& at,
                    const std::function<bool(int)>& stimulus, const QPen* stimulusPen) {
  if (to < from) return;
  const int size = static_cast<int>(samples.size());
  QPolygonF line;
  line.reserve(to - from + 1);
  for (int s = from; s <= to; ++s) {
    const int v = s >= 0 && s < size ? samples[static_cast<std::size_t>(s)] : 0;
    // Picture y grows downwards, so a positive amplitude is subtracted from the baseline.
    const QPointF pt(at.originX + s * at.pixelsPerSample, at.baseline - v * at.pixelsPerUnit);
    if (stimulus && stimulusPen && stimulus(s)) {
      // The piece so far is closed at this point and drawn before the stroke. The point is then
      // added again below as the start of the next piece, so the trace stays connected through the
      // mark.
      line << pt;
      p.drawPolyline(line);
      // The trace pen is taken from the painter, so it has to be put back for the remaining
      // pieces.
      const QPen pen = p.pen();
      p.setPen(*stimulusPen);
      p.drawLine(pt, pt - QPointF(0, 100));
      p.setPen(pen);
      line.clear();
    }
    line << pt;
  }
  p.drawPolyline(line);
}

// ---- overlays ----

void TracePainter::paintOverlays(QPainter& p, const Meters* meters) const {
  const int w = m_model.pictureWidth(), h = m_model.pictureHeight();
  const int bar = m_model.settings().LeadCaptionsBarWidth;
  const TECGGraphMode mode = m_model.ECGGraphMode();
  const int vbar = m_model.verticalBarShown() ? TraceModel::kVerticalBarWidth : 0;
  p.save();
  const QFont font = traceFont(m_model);
  // paintLabels, paintButtons and paintMeters measure and draw with the painter's current font.
  // For that reason the captions and the caption box, which change it, set it back afterwards.
  p.setFont(font);
  const QFontMetrics fm(font, p.device());
  // Labels of the paper, clipped to the traces.
  const int left = m_model.traceLeftEdge();
  const double pps = m_model.pixelsPerSample();
  // The inner save and restore limit the clip to the labels; the bars and captions drawn next lie
  // outside the trace area.
  p.save();
  p.setClipRect(QRectF(left, 0, m_model.drawnSamples() * pps, h));
  paintLabels(p, paperOrigin(), 0, w);
  p.restore();

  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor frame = withAlpha(m_colours.grid, 128);
  // A left half has no right bar and a right half has no left bar, while a full view has both. The
  // right bar is widened by the vertical bar's width when that is shown.
  if (mode != TECGGraphMode::gmHalfLeft) {
    const QRect r(w - bar - vbar, 0, bar + vbar, h);
    p.fillRect(r, m_colours.background);
    p.setPen(frame);
    // A one-pixel pen paints drawRect one pixel past the given width and height, so the rectangle
    // is shrunk to keep the frame inside the bar.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (mode != TECGGraphMode::gmHalfRight) {
    const QRect r(0, 0, bar, h);
    p.fillRect(r, m_colours.background);
    p.setPen(frame);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  // Captions, centred on the level of the trace where it meets the bar.
  const auto baselines = m_model.pixelBaselines(link, role);
  p.setPen(m_colours.text);
  // Captions take a size at which the widest ("III", "V6") fits the bar.
  QFont captionFont = font;
  // Shrinking stops at 8 pixels even if the text is still too wide, which also ends the loop for a
  // very narrow bar.
  while (captionFont.pixelSize() > 8 &&
         QFontMetrics(captionFont, p.device()).horizontalAdvance(QStringLiteral("III")) > bar - 2)
    captionFont.setPixelSize(captionFont.pixelSize() - 1);
  p.setFont(captionFont);
  const QFontMetrics cfm(captionFont, p.device());
  const int n = m_model.VisibleLeadsCount();
  const int first = m_model.firstDrawnSample();
  // The last drawn sample is held inside the record: with first = 1000, 500 samples drawn and 1200
  // in the record it is 1199, not 1499.
  const int last = std::min(m_model.samplesPerChannel() - 1, first + std::max(m_model.drawnSamples() - 1, 0));
  for (int i = 0; i < n; ++i) {
    if (m_model.viewKind() == ViewKind::LongLeads && i > 0) break;
    const QString name = QString::fromStdString(m_model.captionOf(i));
    const int c = m_model.visibleOrder()[static_cast<std::size_t>(i)];
    const auto samples = m_model.channel(c);
    const int tx = std::max(0, (bar - cfm.horizontalAdvance(name)) / 2);
    auto at = [&](int x, double level) {
      // drawText takes the text baseline. With ascent 12 and descent 4 it goes 4 pixels below the
      // level, so the glyph box spans 8 above to 8 below.
      p.drawText(QPointF(x, level + (cfm.ascent() - cfm.descent()) / 2.0), name);
    };
    const int base = baselines[static_cast<std::size_t>(i)];
    // The branches below index samples directly, so an empty channel has to be skipped first.
    if (samples.empty()) continue;
    if (mode == TECGGraphMode::gmFull) {
      at(tx, m_model.levelOf(base, samples[static_cast<std::size_t>(first)]));
      at(tx + w - bar - vbar, m_model.levelOf(base, samples[static_cast<std::size_t>(last)]));
    } else if (mode == TECGGraphMode::gmHalfLeft) {
      at(tx, m_model.levelOf(base, samples[static_cast<std::size_t>(first)]));
    } else {
      // The right half uses the channel's mean for the level instead of the sample at the edge.
      at(tx + w - bar - vbar, m_model.levelOf(base, m_model.channelMean(c)));
    }
  }
  p.setFont(font);
  // The caption box.
  if (m_model.ShowComment) {
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics bfm(bold, p.device());
    const QString text = QStringLiteral(" ") + QString::fromStdString(m_model.ViewCaption()) + QStringLiteral(" ");
    // The box keeps clear of the right bar; a left half has none, so one pixel is enough there.
    const int margin = (mode == TECGGraphMode::gmHalfLeft ? 1 : bar + 1) + vbar;
    const int tw = bfm.horizontalAdvance(text);
    const QRect box(w - tw - margin, 0, tw, bfm.height());
    p.setBrush(QColor(0, 0, 0, 64));
    p.setPen(QColor(255, 255, 255, 128));
    chamferedRect(p, box);
    p.setPen(m_colours.meterLine);
    p.drawText(box, Qt::AlignCenter, text);
    p.setFont(font);
  }
  if (findingSample >= 0) {
    p.setPen(QPen(m_colours.meterLine, 1));
    const int x = roundEven((findingSample - first) * pps) + left;
    p.drawLine(x, 0, x, h);
  }
  // Buttons and rulers come last so that they lie over the bars, captions and finding marker; the
  // rulers are on top of everything.
  if (showScaleButtons) paintButtons(p);
  if (meters && meters->mode != 0) paintMeters(p, *meters);
  p.restore();
}

// Positions come from the model's current scroll state, and the parameters are ignored, so the
// labels match the paper only when that is drawn at paperOrigin().
void TracePainter::paintLabels(QPainter& p, double /*paperLeft*/, int /*x0*/, int /*width*/) const {
  const QFontMetrics fm(p.font(), p.device());
  const int h = m_model.pictureHeight();
  const int freq = m_model.Frequency();
  const int first = m_model.firstDrawnSample(), drawn = m_model.drawnSamples();
  const double pps = m_model.pixelsPerSample();
  const int left = m_model.traceLeftEdge();
  p.setPen(m_colours.labels);
  auto label = [&](const QString& text, int x, int top) {
    const QRect r(x, top, fm.horizontalAdvance(text) + 6, fm.height() + 1);
    p.drawText(r, Qt::AlignCenter, text);
  };
  // Whole seconds along the bottom.
  const int lh = fm.height() + 1;
  // Seconds on the very edge are left out. With 250 Hz, first = 500 and 1000 samples drawn, from
  // is 3 and to drops from 6 to 5; with first = 600 the labels run from 3 to 6.
  const int from = std::max(1, first / freq + 1);
  int to = (first + drawn) / freq;
  if (first % freq == 0) --to;
  for (int s = from; s <= to; ++s)
    label(QString::number(s), roundEven((s * freq - first) * pps) + left, h - 2 * lh);
  const int breath = m_model.breathPosition();
  if (first < breath && breath < first + drawn)
    label(QStringLiteral("ВДОХ"), roundEven((breath - first) * pps) + left, h - 3 * lh);
  // Heart rate or RR above the R peaks, ending just right of the peak.
  if (cycles && m_model.ShowCSS_RR != TShowCSS_RR::sNone && m_model.viewKind() == ViewKind::MainEcg) {
    const std::size_t col = cycleColumn == 2 ? 1 : 0;
    const auto& x6 = cycles->X6[col];
    const auto& rr = cycles->RR[col];
    for (std::size_t k = 0; k < x6.size() && k < rr.size(); ++k) {
      const QString text = heartRateLabel(rr[k], m_model.ShowCSS_RR);
      if (text.isEmpty()) continue;
      const int tw = fm.horizontalAdvance(text);
      // A label that would start at or before the first drawn sample is dropped whole instead of
      // being cut. At one pixel a sample, first = 1000 and a text 40 wide, a peak at 1040 is
      // skipped and one at 1041 is labelled.
      if (first >= x6[k] - tw / pps || x6[k] > first + drawn) continue;
      label(text, roundEven((x6[k] - first) * pps + left) - tw + 2, fm.height() + 1);
    }
  }
}

// Hit tests agree with the drawn buttons only if fm has the font that paintButtons finds in the
// painter, which paintOverlays sets from traceFont.
ButtonRects TracePainter::buttonRects(const QFontMetrics& fm) const {
  ButtonRects r;
  const int bar = m_model.settings().LeadCaptionsBarWidth;
  const int x0 = m_model.ECGGraphMode() == TECGGraphMode::gmHalfRight ? 1 : bar + 1;
  const int p = fm.height() + 1;
  const double mm = m_model.pixelsPerMm();
  const double pulse = m_model.pixelsPerMillivolt();
  r.amplitudePlus = QRect(x0, 1, p, p);
  r.amplitudeMinus = QRect(x0, 1 + p, p, p);
  // The box never gets smaller than one button wide and two high, and otherwise grows with the
  // amplitude. The extra pixel holds the last row and column of the pulse.
  r.pulse = QRect(x0 + p, 1, std::max(p, roundEven(3 * mm) + 1), std::max(2 * p, roundEven(pulse) + 1));
  // The speed group starts about 1 mm right of the pulse box: with p = 16 and 4 pixels a
  // millimetre the box ends at x0 + 32 and the group starts at x0 + 36.
  const int sx = x0 + roundEven(mm) + p + std::max(p, roundEven(3 * mm));
  r.speedMinus = QRect(sx, 1, p, p);
  // The width of a long speed text is the minimum, so the plus button does not shift when the
  // speed changes to a short one such as 25.
  const int lw = std::max(fm.horizontalAdvance(speedText(m_model.Scale())), fm.horizontalAdvance(QStringLiteral("12.5 мм/сек"))) + 6;
  r.speedLabel = QRect(sx + p, 1, lw, p);
  r.speedPlus = QRect(sx + p + lw, 1, p, p);
  r.leadChoice = QRect(0, 0, bar, m_model.pictureHeight());
  return r;
}

void TracePainter::paintButtons(QPainter& p) const {
  const QFontMetrics fm(p.font(), p.device());
  const ButtonRects r = buttonRects(fm);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Besides drawing the frame, this leaves the pen ready for the sign or pulse that follows, so it
  // must be called first for each button.
  auto box = [&](const QRect& rect, bool isHot) {
    p.setBrush(shade(m_colours.background, isHot ? 128 : -128));
    p.setPen(withAlpha(m_colours.text, isHot ? 255 : 200));
    chamferedRect(p, rect);
    p.setPen(QPen(withAlpha(m_colours.text, isHot ? 255 : 200), 1));
  };
  // The width serves as the side in both directions, so the rectangle has to be square. Without
  // the vertical stroke the sign is a minus.
  auto plus = [&](const QRect& rect, bool vertical) {
    const int s = rect.width();
    p.drawLine(rect.left() + 4, rect.top() + s / 2, rect.left() + s - 5, rect.top() + s / 2);
    if (vertical) p.drawLine(rect.left() + s / 2, rect.top() + 4, rect.left() + s / 2, rect.top() + s - 5);
  };
  box(r.amplitudePlus, hot == Hot::AmplitudePlus), plus(r.amplitudePlus, true);
  box(r.amplitudeMinus, hot == Hot::AmplitudeMinus), plus(r.amplitudeMinus, false);
  // The calibration pulse: 1 mV high at the shown amplitude, 1 mm wide steps.
  box(r.pulse, hot == Hot::Pulse);
  const double mm = m_model.pixelsPerMm(), H = std::round(m_model.pixelsPerMillivolt());
  const QPointF o = r.pulse.topLeft();
  const QPointF pts[] = {o + QPointF(0, H), o + QPointF(std::round(mm), H), o + QPointF(std::round(mm), 0),
                         o + QPointF(std::round(2 * mm), 0), o + QPointF(std::round(2 * mm), H), o + QPointF(std::round(3 * mm), H)};
  p.drawPolyline(pts, 6);
  box(r.speedMinus, hot == Hot::SpeedMinus), plus(r.speedMinus, false);
  box(r.speedLabel, hot == Hot::SpeedLabel);
  p.setPen(m_colours.text);
  p.drawText(r.speedLabel, Qt::AlignCenter, speedText(m_model.Scale()));
  box(r.speedPlus, hot == Hot::SpeedPlus), plus(r.speedPlus, true);
  // The fill is half transparent, so the captions already drawn in the bar remain readable under
  // the highlight.
  if (hot == Hot::LeadChoice) p.fillRect(r.leadChoice, shade(m_colours.background, 128));
}

void TracePainter::paintMeters(QPainter& p, const Meters& meters) const {
  const int w = m_model.pictureWidth(), h = m_model.pictureHeight();
  const auto pos = meters.positions(m_model, leftMargin, rightMargin);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(m_colours.meterLine, 1));
  const QFontMetrics fm(p.font(), p.device());
  // The rulers may have been dragged past each other, so the distance is absolute and lo and hi
  // are sorted for placing the label and arrow.
  const int d = std::abs(pos[1] - pos[0]);
  const QString text = meterLabelText(m_model, meters.mode, d);
  const int lw = fm.horizontalAdvance(text) + 10, lh = fm.height() + 2;
  const int lo = std::min(pos[0], pos[1]), hi = std::max(pos[0], pos[1]);
  QRect label;
  if (meters.mode == 1) {
    for (int y : pos) p.drawLine(0, y, w, y);
    const int cx = w / 2;
    int top = (lo + hi) / 2 - lh / 2;
    // When the lines are too close to hold the label, it goes above them, or below if there is no
    // room above. With lh = 18 the limit is 38: rulers at 100 and 120 put the top at 72, rulers at
    // 20 and 40 put it at 50.
    if (d < lh + 20) top = lo < lh + 20 ? hi + 10 : lo - 10 - lh;
    label = QRect(cx - lw / 2, top, lw, lh);
    const int ax = label.right() + 6;
    p.drawLine(ax, lo, ax, hi);
    p.drawLine(ax - 3, lo + 4, ax, lo), p.drawLine(ax + 3, lo + 4, ax, lo);
    p.drawLine(ax - 3, hi - 4, ax, hi), p.drawLine(ax + 3, hi - 4, ax, hi);
  } else {
    for (int x : pos) p.drawLine(x, 0, x, h);
    const int cy = h / 2;
    int left = (lo + hi) / 2 - lw / 2;
    // Here the right side is preferred and the left is the fallback: with w = 900, lw = 80 and
    // rulers at 840 and 860 only 40 pixels remain, so the label starts at 840 - 10 - 80 = 750.
    if (d < lw + 20) left = w - hi < lw + 20 ? lo - 10 - lw : hi + 10;
    label = QRect(left, cy - lh / 2, lw, lh);
    const int ay = label.bottom() + 6;
    p.drawLine(lo, ay, hi, ay);
    p.drawLine(lo + 4, ay - 3, lo, ay), p.drawLine(lo + 4, ay + 3, lo, ay);
    p.drawLine(hi - 4, ay - 3, hi, ay), p.drawLine(hi - 4, ay + 3, hi, ay);
  }
  p.fillRect(label, shade(m_colours.background, -128));
  // The frame still uses the ruler colour, so it has to come before the pen changes for the text.
  p.drawRect(label.adjusted(0, 0, -1, -1));
  p.setPen(m_colours.text);
  p.drawText(label.adjusted(5, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace talvesk::trace
