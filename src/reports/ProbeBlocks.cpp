/*
 * Turns a probe's sample rows into dot positions and paints them. LayoutProbeRows stacks the rows
 * by their peaks and troughs; measuring a block and DrawProbeBlock both rely on it, with different
 * position counts. The measured heights feed PlanProbePage, whose placements give the corners
 * where blocks are drawn. Nothing is kept between calls, so the same input gives the same layout.
 */
#include "reports/ProbeBlocks.h"

#include <QFontMetrics>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <string>

namespace talvesk::reports {

namespace {
int rnd(double v) { return static_cast<int>(std::lrint(v)); }
}  // namespace

// Walks down the block with y as the current baseline, looking at positions 5 to N - 5 of each
// row. Results are in dots, and a smaller sample value lies lower on the page.
ProbeRowsLayout LayoutProbeRows(std::span<const std::vector<std::int16_t>> rows, int rowCount, int N,
                                const PageMetrics& m) {
  ProbeRowsLayout out;
  // Dots per sample unit: 100 units are 1 mV and take 10 mm.
  const double ky = m.dpmmY() / 10;
  const double gap = 4 * m.dpmmY();
  const int topOffset = m.dotsY(5);
  const int pageLimit = m.dotsY(m.pageHeightMm - 8.5 - 30);
  // S(L, j): sample j (1-based) of row L; 0 past the printed samples.
  auto S = [&](int L, int j) -> int {
    if (L < 1 || L > static_cast<int>(rows.size()) || j < 1 || j > kProbeBlockSamples) return 0;
    const auto& r = rows[static_cast<std::size_t>(L - 1)];
    return j <= static_cast<int>(r.size()) ? r[static_cast<std::size_t>(j - 1)] : 0;
  };
  double y = 0;
  double lastLow = 0;
  for (int L = 1; L <= rowCount; ++L) {
    int lowest = S(L, 5);
    if (L == 1) {
      int high = S(L, 5);
      for (int j = 6; j <= N - 5; ++j) {
        high = std::max(high, S(L, j));
        lowest = std::min(lowest, S(L, j));
      }
      // Puts the first row's peak 4 mm below the top: a peak of 60 gives a baseline at 6 + 4 = 10
      // mm. A peak of -20 would give 2 mm, so the 5 mm minimum applies.
      y += rnd(high * ky + gap);
      y = std::max<double>(y, topOffset);
    } else {
      const int prev = L - 1;
      int d = S(L, 5) - S(prev, 5);
      int high = S(L, 5), low = S(prev, 5), count = 0;
      for (int j = 6; j <= N - 5; ++j) {
        high = std::max(high, S(L, j));
        low = std::min(low, S(prev, j));
        lowest = std::min(lowest, S(L, j));
        // Peak and trough are compared within 20 samples, so a peak here and a trough far along
        // the row above do not push the rows apart. With N = 1250, samples 6 to 1245 make 62 whole
        // groups.
        if (++count == 20) {
          d = std::max(d, high - low);
          high = S(L, j);
          low = S(prev, j);
          count = 0;
        }
      }
      // The worst group sets the distance: a peak of 80 under a trough of -50 gives d = 130, so 13
      // mm plus the 4 mm gap.
      y += rnd(d * ky + gap);
    }
    const double lowPoint = y - lowest * ky;
    // The first row is exempt, so a block with rows has at least one baseline. Leaving before
    // lastLow is updated keeps the height that of the rows placed.
    if (L > 1 && lowPoint > pageLimit + 100) {
      for (int k = L; k <= rowCount; ++k) out.next.push_back(k);
      break;
    }
    out.baselines.push_back(static_cast<int>(y));
    lastLow = lowPoint;
  }
  out.height = rnd(lastLow);
  // Leaves room for the 10 mm calibration pulse, also when there are no rows or the traces are
  // flat.
  if (out.height < rnd(100 * ky)) out.height = rnd(100 * ky) + 20;
  return out;
}

// Positions past 1250 read as 0, so a measured row has a peak of at least 0 and a trough of at
// most 0, and may come out taller than when drawn.
int ProbeMeasureSamples(bool landscape) { return landscape ? 2500 : 2000; }

int ProbeBlockHeight(int titleHeight, const ProbeRowsLayout& rows, int secondsHeight) {
  return titleHeight + rows.height + secondsHeight;
}

int ProbeBlockWidthMm(bool landscape, int bookProtocol) {
  const int w = landscape ? 250 : 196;
  return bookProtocol >= 1 ? w / 2 : w;
}

// Whole seconds only: 250 mm gives 10 marks, 196 mm gives 7, a halved 125 mm gives 5.
int ProbeSecondMarks(int widthMm) { return widthMm / 25; }

int ProbeLabelIndex(int probeKind, int testNeb, int leadCode, int row) {
  return probeKind == 7 || testNeb >= 1 ? 16 + row : leadCode;
}

std::string ProbeBlockTitle(const std::string& probeTitle) { return "1mV/см 25мм/с,  " + probeTitle; }

// Keeps the probes in order: once a block has moved to the right column, later ones never go back
// to the left, even if they would fit. With P = 700 and three blocks of 300, two stand at y = 40
// and 340 and the third at the top right.
ProbePage PlanProbePage(std::span<const int> heights, int first, int W, int P) {
  ProbePage page;
  page.next = first;
  const int count = static_cast<int>(heights.size());
  int y = 40;
  bool right = false;
  for (int i = first; i < count; ++i) {
    const int h = heights[static_cast<std::size_t>(i)];
    if (!right) {
      if (y + h <= P) {
        page.blocks.push_back({i, 0, y});
        y += h;
        page.next = i + 1;
        continue;
      }
      right = true;
      y = 40;
    }
    if (y + h > P) break;
    page.blocks.push_back({i, W / 2, y});
    y += h;
    page.next = i + 1;
  }
  // Without this, next would stay at first and a caller adding pages until all probes are placed
  // would never finish.
  if (page.blocks.empty() && first < count) {
    page.blocks.push_back({first, 0, 40});
    page.next = first + 1;
  }
  return page;
}

namespace {

// Sized in pixels from the given dpi, so text scales with the page metrics: 12 points at 300 dpi
// are 50 pixels. Qt needs a pixel size above zero, hence the minimum of 1.
QFont probeFont(double points, bool bold, int dpi) {
  QFont f(QStringLiteral("Courier New"));
  f.setPixelSize(std::max(1, rnd(points * dpi / 72.0)));
  f.setBold(bold);
  return f;
}

}  // namespace

ProbeRowsLayout DrawProbeBlock(QPainter& p, const ProbeBlockInput& in, int x, int y) {
  const PageMetrics& M = in.metrics;
  const ProbeRowsLayout rows = LayoutProbeRows(in.rows, in.rowCount, kProbeBlockSamples, M);
  const double dpmmX = M.dpmmX(), dpmmY = M.dpmmY();
  // One sample is 0.1 mm wide, 250 samples to a second at 25 mm/s, so the 1250 samples span 125 mm
  // whatever the grid width.
  const double dx = dpmmX * 25 / 250, ky = dpmmY / 10;
  const int top = y + M.dotsY(5);
  const int H = rows.height;
  const int widthMm = ProbeBlockWidthMm(M.landscape, in.bookProtocol);
  const int width = M.dotsX(widthMm);
  auto S = [&](int L, int j) -> int {
    if (L < 1 || L > static_cast<int>(in.rows.size()) || j < 1 || j > kProbeBlockSamples) return 0;
    const auto& r = in.rows[static_cast<std::size_t>(L - 1)];
    return j <= static_cast<int>(r.size()) ? r[static_cast<std::size_t>(j - 1)] : 0;
  };
  p.save();
  p.setBackgroundMode(Qt::TransparentMode);

  // Title.
  const QFont bold12 = probeFont(12, true, M.dpiX);
  p.setFont(bold12);
  p.setPen(Qt::black);
  const QFontMetrics fm12(bold12, p.device());
  p.drawText(x, y + M.dotsY(1) + fm12.ascent(), QString::fromStdString(ProbeBlockTitle(in.title)));

  // Grid.
  QPen grid;
  grid.setWidth(M.dpiY <= 300 ? 2 : M.dpiY <= 600 ? 4 : 6);
  const QColor grey(128, 128, 128), silver(192, 192, 192);
  for (int k = 0; k <= rnd((H - 1) / dpmmY); ++k) {
    grid.setColor(k % 5 == 0 ? grey : silver);
    p.setPen(grid);
    const int gy = top + rnd(k * dpmmY);
    p.drawLine(x, gy, x + rnd(width - 1.0), gy);
  }
  // Black lines every 25 mm mark the seconds. The grid is painted before the traces so that they
  // lie on top of it.
  for (int k = 0; k <= rnd((width - 1) / dpmmX); ++k) {
    grid.setColor(k % 25 == 0 ? QColor(Qt::black) : k % 5 == 0 ? grey : silver);
    p.setPen(grid);
    const int gx = x + rnd(k * dpmmX);
    p.drawLine(gx, top, gx, top + rnd(H - 1.0));
  }

  // Traces and labels.
  QPen trace(Qt::black);
  trace.setWidth(std::max(1, M.dotsX(0.25)));
  const int labelGap = rnd(4.5 * dpmmY);
  for (std::size_t i = 0; i < rows.baselines.size(); ++i) {
    // Baseline i belongs to row i + 1 because the layout drops rows only from the end.
    const int L = static_cast<int>(i) + 1;
    const int base = rows.baselines[i];
    QPolygon line;
    for (int j = 1; j <= kProbeBlockSamples; ++j) line << QPoint(x + rnd((j - 1) * dx), top + base - rnd(S(L, j) * ky));
    p.setPen(trace);
    p.drawPolyline(line);
    const int code = i < in.leadCodes.size() ? in.leadCodes[i] : L;
    const QString name =
        QString::fromStdString(in.leadName ? in.leadName(ProbeLabelIndex(in.kind, in.testNeb, code, static_cast<int>(i))) : std::string());
    // The name's width in samples, 50 for a name 5 mm wide. The highest sample in that stretch
    // decides how far up the name goes, so it clears the trace beneath it.
    int w = rnd(fm12.horizontalAdvance(name) * 250 / (dpmmX * 25));
    w = std::min(w, 2499);
    int m = S(L, 1);
    for (int j = 1; j <= 1 + w; ++j) m = std::max(m, S(L, j));
    p.setFont(bold12);
    p.setPen(Qt::black);
    p.drawText(x, top + base - rnd(m * ky) - labelGap + fm12.ascent(), name);
  }

  // Seconds scale.
  const QFont f10 = probeFont(10, false, M.dpiX);
  p.setFont(f10);
  const QFontMetrics fm10(f10, p.device());
  p.drawText(x + 1, y + H + M.dotsY(5) + fm10.ascent(), QStringLiteral("сек"));
  for (int s = 1; s <= ProbeSecondMarks(widthMm); ++s) {
    const QString t = QString::number(s);
    // Right-aligned, each number ending one dot before its second's grid line.
    p.drawText(x + rnd(s * 250 * dx) - fm10.horizontalAdvance(t) - 1, y + H + M.dotsY(5) + fm10.ascent(), t);
  }

  // The 1 mV pulse, one millimetre wide.
  const int mv = rnd(100 * ky);
  p.setPen(trace);
  p.drawPolyline(QPolygon({QPoint(x, top + mv), QPoint(x + rnd(dpmmX), top + mv), QPoint(x + rnd(dpmmX), top),
                           QPoint(x + rnd(2 * dpmmX), top), QPoint(x + rnd(2 * dpmmX), top + mv),
                           QPoint(x + rnd(3 * dpmmX), top + mv)}));
  p.restore();
  return rows;
}

}  // namespace talvesk::reports
