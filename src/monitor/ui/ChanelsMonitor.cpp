/*
 * Draws the channels' samples as a sweep that runs left to right and starts again at the left
 * edge, over a background built beforehand. DrawSelection adds one sample per shown channel, while
 * FullRedraw replays what the channel buffers hold; both place points through PointY, so replayed
 * and live traces meet. m_drawPosition and m_lastY carry the pen from one call to the next. A
 * change of size or settings goes through SetSize, which renews buffer capacity, row height,
 * background and traces in that order. TfmMonitor copies the finished image to the screen.
 */
#include "monitor/ui/ChanelsMonitor.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

namespace talvesk::monitor {
namespace {

QColor qcolor(MonitorColor c) { return QColor(c.r, c.g, c.b); }
// In the default rounding mode halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The lead names' font; Debian has no Tahoma, DejaVu Sans stands in for it.
// The family names are copied onto the heap: the application's font cache
// keeps them after this library is unloaded, and a literal's text would go
// with the library (the next recording's window would read unmapped memory).
QFont namesFont() {
  QFont f;
  f.setFamilies({QString::fromLatin1("Tahoma"), QString::fromLatin1("DejaVu Sans")});
  f.setPointSize(14);
  return f;
}

}  // namespace

TChanelsMonitor::TChanelsMonitor(TChanels& displayList)
    : m_list(displayList), m_image(10, 10, QImage::Format_RGB16) {
  BuildBackground();
  FullRedraw();
}

// Takes the list's lock itself, and DrawSelection and FullRedraw reach it through RowCentre while
// they hold that lock. The lock must therefore stay one that a thread can take again.
int TChanelsMonitor::ShownCount() const {
  std::lock_guard lock(m_list.Lock());
  int n = 0;
  for (int i = 0; i < m_list.Count(); ++i) n += m_list.Chanel(i).Shown ? 1 : 0;
  return n;
}

// Takes no lock: the caller holds it, and keeps it for as long as the returned indices are used.
// The position in the result is the `o` of the row arithmetic, the value is the channel's index in
// the list.
std::vector<int> TChanelsMonitor::ShownChannels() const {
  std::vector<int> shown;
  for (int i = 0; i < m_list.Count(); ++i)
    if (m_list.Chanel(i).Shown) shown.push_back(i);
  return shown;
}

int TChanelsMonitor::HalfRow() const { return roundEven(m_rowHeight / 2.0); }

// Without rowLayout the passes of one channel lie next to each other; with it, one pass of every
// shown channel forms a block. For two rows, three shown channels and o = 1, k = 1 the centre is 4
// row heights down in the first case and 5 in the second.
int TChanelsMonitor::RowCentre(int o, int k) const {
  const int R = std::max(m_setup.rows, 1);
  if (!m_setup.rowLayout) return m_rowHeight * (R * o + k + 1);
  return m_rowHeight * (o + ShownCount() * k + 1);
}

int TChanelsMonitor::ClampY(int y, int o, int k) const {
  if (m_setup.rows <= 1) return std::clamp(y, 0, m_image.height());
  const int half = HalfRow() - 1;
  const int centre = RowCentre(o, k);
  if (!m_setup.rowLayout) return std::clamp(y, centre - half + 1, centre + half);
  const int n = ShownCount();
  // With rowLayout a trace may cross its neighbours but not leave its pass's band. Row height 50,
  // three channels and k = 1 give 175..324, exactly the pixels BuildBackground fills for that
  // band.
  return std::clamp(y, m_rowHeight * n * k + half + 1, m_rowHeight * n * (k + 1) + half);
}

void TChanelsMonitor::RecomputeRowHeight() {
  const int s = ShownCount();
  // The one extra row in the divisor leaves space above the first centre and below the last. A
  // height of 700 with six channels in one row gives 100, so the centres lie at 100 to 600. With
  // nothing shown the former height stays, which also avoids a division by one meaningless row.
  if (s > 0) m_rowHeight = roundEven(static_cast<double>(m_image.height()) / (s * std::max(m_setup.rows, 1) + 1));
}

void TChanelsMonitor::Apply(const DisplaySetup& setup) {
  // A redraw request stays until the buffer it waits for is due.
  const bool pending = m_setup.recountRequested;
  m_setup = setup;
  m_setup.recountRequested = setup.recountRequested || pending;
  // The size is unchanged here, but the scale, rows or colours may not be, and SetSize derives
  // everything from them again.
  SetSize(m_image.width(), m_image.height());
}

void TChanelsMonitor::SetSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  {
    std::lock_guard lock(m_list.Lock());
    // One screen of samples plus one: 1000 pixels, 2 samples per pixel and 2 rows give 4001.
    // FullRedraw relies on this when it turns a buffer index straight into a column and pass.
    m_list.SetBufferCapacity(static_cast<int>(width * m_setup.samplesPerPixel * std::max(m_setup.rows, 1)) + 1);
  }
  if (m_image.width() != width || m_image.height() != height) m_image = QImage(width, height, QImage::Format_RGB16);
  // The order matters: the background is laid out by the row height, and the full redraw starts by
  // copying the background.
  RecomputeRowHeight();
  BuildBackground();
  FullRedraw();
}

void TChanelsMonitor::BuildBackground() {
  m_background = QImage(m_image.size(), m_image.format());
  QPainter p(&m_background);
  const int w = m_background.width(), h = m_background.height();
  const int H = m_rowHeight, half = HalfRow();
  p.fillRect(0, 0, w, h, qcolor(m_setup.background));
  p.fillRect(0, 0, w, half, qcolor(m_setup.background));
  std::lock_guard lock(m_list.Lock());
  const std::vector<int> shown = ShownChannels();
  const int n = static_cast<int>(shown.size());
  const int R = std::max(m_setup.rows, 1);
  // Bands: one per pass (each holding a row of every shown channel) or one
  // per row; each band's colour is the one before it brightened by the band step.
  const int bands = m_setup.rowLayout ? R : n * R;
  const int perBand = m_setup.rowLayout ? n : 1;
  for (int b = 0; b < bands; ++b) {
    // Counted from the base colour and clamped per component: a base of 240 with step 10 reaches
    // 255, not 260, in band 2.
    const auto channel = [&](std::uint8_t c) { return std::clamp(c + b * m_setup.bandStep, 0, 255); };
    const QColor band(channel(m_setup.background.r), channel(m_setup.background.g), channel(m_setup.background.b));
    // Bands start half a row down, so that a centre line runs through the middle of its row.
    p.fillRect(0, H * b * perBand + half, w, H * perBand, band);
  }
  // The dotted grid with ticks in the middle of each cell.
  const QColor grid = qcolor(m_setup.grid);
  // A step of 0 would never advance the grid loops below, hence the minimum of 1.
  const int sx = std::max(m_setup.gridStepX, 1), sy = std::max(m_setup.gridStepY, 1);
  for (int x = 0; x < w; x += sx)
    for (int y = 0; y < h; y += 3) m_background.setPixelColor(x, y, grid);
  for (int y = 0; y < h; y += sy)
    for (int x = 0; x < w; x += 3) m_background.setPixelColor(x, y, grid);
  p.setPen(grid);
  for (int x = 0; x < w; x += sx)
    for (int y = 0; y < h; y += sy) {
      const int mx = x + roundEven(sx / 2.0), my = y + roundEven(sy / 2.0);
      p.drawLine(mx, y - 1, mx, y + 2);
      p.drawLine(x - 1, my, x + 2, my);
    }
  // The names just above each row's centre line.
  p.setFont(namesFont());
  p.setPen(qcolor(m_setup.text));
  const int textHeight = QFontMetrics(p.font()).height();
  const int passes = m_setup.rowLayout ? R : 1;
  for (int k = 0; k < passes; ++k)
    for (int o = 0; o < n; ++o) {
      const int centre = m_setup.rowLayout ? H * (o + n * k + 1) : H * (R * o + 1);
      // drawText wants the baseline, so the ascent is added to the text's top; the bottom of the
      // text then touches the centre line.
      p.drawText(3, centre - textHeight + QFontMetrics(p.font()).ascent(),
                 QString::fromStdString(m_list.Chanel(shown[static_cast<std::size_t>(o)]).Name));
    }
}

// Copies the same rectangle from the background, so grid and names come back along with the
// colour. Near the right edge the part beyond the image is clipped, not wrapped to the left.
void TChanelsMonitor::EraseStrip(int x, int top, int bottom) {
  QPainter p(&m_image);
  const QRect r(x, top, 10, bottom - top);
  p.drawImage(r.topLeft(), m_background, r);
}

QColor TChanelsMonitor::TraceColor(int channel) const {
  if (channel >= 0 && channel < static_cast<int>(m_setup.channelColours.size()))
    return qcolor(m_setup.channelColours[static_cast<std::size_t>(channel)]);
  return qcolor(m_setup.trace);
}

int TChanelsMonitor::PointY(const TChanel& c, std::int16_t sample, int o, int k) const {
  const int y = RowCentre(o, k) - roundEven((sample - c.Offset) * m_setup.verticalScale);
  return ClampY(y, o, k);
}

// While frozen the position stands still. An uncounted selection draws nothing but still moves the
// position on, so the sweep keeps its time.
QRect TChanelsMonitor::DrawSelection(const TSelections& selection, bool counted) {
  if (m_setup.freeze) return {};
  const int width = m_image.width();
  const double spp = m_setup.samplesPerPixel > 0 ? m_setup.samplesPerPixel : 1.0;
  const int R = std::max(m_setup.rows, 1);
  QRect changed;
  if (counted) {
    std::lock_guard lock(m_list.Lock());
    const std::vector<int> shown = ShownChannels();
    // Ahead of the pen, the strip goes back to the background.
    const long c = static_cast<long>(m_drawPosition / spp) + 1;
    // Column and pass both come from the pixel after the pen. At width 1000, one sample per pixel
    // and two rows, position 999 erases column 0 of pass 1, before the pen gets there.
    const int cx = static_cast<int>(c % width);
    if (R == 1) {
      EraseStrip(cx, 0, m_image.height());
      changed |= QRect(cx, 0, 10, m_image.height());
    } else {
      const int k = static_cast<int>((c / width) % R);
      const int h = HalfRow();
      for (std::size_t o = 0; o < shown.size(); ++o) {
        const int centre = RowCentre(static_cast<int>(o), k);
        EraseStrip(cx, centre - h, centre + h + 1);
        changed |= QRect(cx, centre - h, 10, 2 * h + 1);
      }
    }
    if (m_setup.recountRequested && m_list.Count() > 0 && m_list.Chanel(0).Buffer.Count() == 2000) {
      // Cleared first, so the request is served once. FullRedraw also sets m_lastY, from which the
      // line below goes on.
      m_setup.recountRequested = false;
      FullRedraw();
      changed = m_image.rect();
    }
    const long p = m_drawPosition;
    const long xTotal = static_cast<long>(p / spp);
    const int k = static_cast<int>((xTotal / width) % R);
    const int x = static_cast<int>(xTotal % width);
    // Column 0 starts a pass; a line from the previous sample would cross the whole image. With
    // several samples per pixel xPrev can equal x, which gives a vertical line.
    const bool hasPrev = x > 0;
    const int xPrev = hasPrev ? static_cast<int>(static_cast<long>((p - 1) / spp) % width) : 0;
    m_lastY.resize(static_cast<std::size_t>(m_list.Count()), 0);
    // Opened only after the erasing and the possible full redraw, which use painters of their own:
    // Qt allows one active painter per image.
    QPainter painter(&m_image);
    for (std::size_t o = 0; o < shown.size(); ++o) {
      const int i = shown[o];
      if (i >= static_cast<int>(selection.size())) continue;
      const int y = PointY(m_list.Chanel(i), selection[static_cast<std::size_t>(i)], static_cast<int>(o), k);
      painter.setPen(TraceColor(i));
      int& last = m_lastY[static_cast<std::size_t>(i)];
      if (hasPrev) {
        painter.drawLine(xPrev, last, x, y);
        changed |= QRect(QPoint(std::min(xPrev, x), std::min(last, y)), QPoint(std::max(xPrev, x), std::max(last, y)));
      } else {
        painter.drawPoint(x, y);
        changed |= QRect(x, y, 1, 1);
      }
      last = y;
    }
  }
  ++m_drawPosition;
  return changed;
}

void TChanelsMonitor::FullRedraw() {
  std::lock_guard lock(m_list.Lock());
  {
    // This painter's block ends before the next one opens on the same image.
    QPainter p(&m_image);
    p.drawImage(0, 0, m_background);
  }
  if (m_list.Count() == 0) return;
  const int width = m_image.width();
  const double spp = m_setup.samplesPerPixel > 0 ? m_setup.samplesPerPixel : 1.0;
  const int R = std::max(m_setup.rows, 1);
  const std::vector<int> shown = ShownChannels();
  m_lastY.resize(static_cast<std::size_t>(m_list.Count()), 0);
  QPainter painter(&m_image);
  const TChanelCyclicBuffer& first = m_list.Chanel(0).Buffer;
  // WritePos and At count two per sample. A write position of 10 means sample 4 is the newest; 0
  // means the ring has just wrapped and the newest is its last one.
  const int newest = first.WritePos() == 0 ? first.Capacity() - 1 : first.WritePos() / 2 - 1;
  for (std::size_t o = 0; o < shown.size(); ++o) {
    const TChanel& c = m_list.Chanel(shown[o]);
    painter.setPen(TraceColor(shown[o]));
    const int valid = std::min(c.Buffer.Count(), c.Buffer.Capacity());
    int prevX = 0, prevY = 0;
    for (int i = 0; i < valid; ++i) {
      const long xTotal = static_cast<long>(i / spp);
      const int k = static_cast<int>((xTotal / width) % R);
      const int x = static_cast<int>(xTotal % width);
      const int y = PointY(c, c.Buffer.At(2 * i), static_cast<int>(o), k);
      if (x > 0 && i > 0)
        painter.drawLine(prevX, prevY, x, y);
      else
        painter.drawPoint(x, y);
      // Leaves the pen height where live drawing will look for it.
      if (i == newest) m_lastY[static_cast<std::size_t>(shown[o])] = y;
      prevX = x;
      prevY = y;
    }
  }
}

TfmMonitor::TfmMonitor(TChanels& displayList, QWidget* parent) : QWidget(parent), m_display(displayList) {
  setWindowTitle(QStringLiteral("Monitor"));
  // paintEvent covers its whole area from the image, so Qt need not clear the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

void TfmMonitor::ShowSelection(const TSelections& selection, bool counted) {
  const QRect changed = m_display.DrawSelection(selection, counted);
  // An empty rectangle, from a frozen or uncounted selection, causes no repaint.
  if (!changed.isEmpty()) update(changed.adjusted(-1, -1, 1, 1));
}

void TfmMonitor::Apply(const DisplaySetup& setup) {
  m_display.Apply(setup);
  update();
}

void TfmMonitor::resizeEvent(QResizeEvent*) {
  // Image and widget keep the same size, which lets paintEvent use one rectangle for source and
  // target.
  m_display.SetSize(width(), height());
  update();
}

void TfmMonitor::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.drawImage(e->rect(), m_display.Image(), e->rect());
}

void TfmMonitor::mousePressEvent(QMouseEvent*) { setFocus(); }

}  // namespace talvesk::monitor
