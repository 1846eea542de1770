/*
 * Turns a TraceModel into a composed image and feeds mouse and scroll bar input back into that
 * model. A setter that changes the layout runs relayout (sizes, top reserve, bar ranges), then
 * invalidate (drop the paper tiles), then redraw, in that order, because each step reads what the
 * one before it left. A setter that touches just the overlays calls redraw alone and so keeps the
 * tiles. redraw does nothing while the view is inactive, and paintEvent merely copies the last
 * picture to the widget. Dragging goes through the scroll bars, so their valueChanged handlers are
 * the one place where user scrolling reaches the model and the signals.
 */
#include "workplace/trace/TraceView.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace talvesk::trace {

namespace {
constexpr int kScrollPanel = 15;  // height of the horizontal bar's panel
// Tiles are numbered from the start of the record, so tile k holds paper pixels k * 256 to k * 256
// + 255 whatever the scroll position.
constexpr int kTile = 256;        // width of a paper tile in pixels
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

TraceView::TraceView(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt reports moves only while a button is held, and neither the hot button nor
  // the ruler cursor would follow the pointer.
  setMouseTracking(true);
  m_hbar = new QScrollBar(Qt::Horizontal, this);
  m_vbar = new QScrollBar(Qt::Vertical, this);
  m_hbar->hide();
  m_vbar->hide();
  connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) {
    // A value the model already holds needs no drawing and no signal.
    if (v == m_model.scrollPosition()) return;
    m_model.setScrollPosition(v);
    redraw();
    if (m_active) emit scrollChanged(v);
  });
  // Unlike the horizontal handler this one drops the tiles: they are rendered for one vertical
  // position and cannot be shifted up or down.
  connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) {
    if (v == m_model.verticalPosition()) return;
    m_model.setVerticalPosition(v);
    invalidate();
    redraw();
    if (m_active) emit verticalScrollChanged(v);
  });
}

// The panel's height is taken off the top even when the horizontal bar is hidden, so the picture
// does not jump when the bar comes and goes. The height is held at zero in a widget lower than the
// panel.
QRect TraceView::pictureRect() const { return QRect(0, kScrollPanel, width(), std::max(0, height() - kScrollPanel)); }

QFont TraceView::viewFont() const { return traceFont(m_model); }

// Built afresh from the current members for each use, so that drawing, button hits and ruler hits
// work with the same margins and state.
TracePainter TraceView::painter() const {
  TracePainter p(m_model, m_colours);
  p.cycles = m_cycles;
  p.cycleColumn = m_cycleColumn;
  p.link = m_link;
  p.role = m_role;
  p.showScaleButtons = m_showButtons;
  p.hot = m_hot;
  p.findingSample = m_finding;
  p.leftMargin = m_model.traceLeftEdge();
  // The left half of a pair gives up no space for captions on its right side.
  p.rightMargin = m_model.ECGGraphMode() == TECGGraphMode::gmHalfLeft ? 0 : m_model.settings().LeadCaptionsBarWidth;
  return p;
}

// The metrics are taken against a small image because the picture is itself a QImage; text
// measured for the screen could have another size, and the hit areas would then miss the drawn
// buttons.
ButtonRects TraceView::buttonRects() const {
  QImage probe(1, 1, QImage::Format_RGB32);
  const QFontMetrics fm(viewFont(), &probe);
  return painter().buttonRects(fm);
}

// ---- state ----

void TraceView::setActive(bool on) {
  // Switching off leaves the last picture standing. Switching on lays out and renders everything
  // again, since setters called in between could not redraw.
  if (on == m_active) return;
  m_active = on;
  if (on) {
    relayout();
    invalidate();
    redraw();
  }
}

void TraceView::setSettings(const TraceSettings& s) {
  m_model.setSettings(s);
  relayout();
  invalidate();
  redraw();
}

void TraceView::setColours(const TraceColours& c) {
  m_colours = c;
  invalidate();
  redraw();
}

void TraceView::setPhysicalSize(bool on) {
  m_physical = on;
  relayout();
  invalidate();
  redraw();
}

void TraceView::loadPacientECG(const TPacientInfo& record, int kind, const LoadExtras& extras) {
  // The address of the record is kept, not a copy, because setFiltered loads from it again. The
  // record must therefore outlive its use here, until another one is loaded.
  m_record = &record, m_kind = kind, m_extras = extras;
  m_model.LoadPacientECG(record, kind, extras);
  relayout();
  invalidate();
  redraw();
}

void TraceView::showLeads(TLeadsMask mask) {
  m_model.ShowLeads(mask);
  relayout();
  invalidate();
  redraw();
}

void TraceView::setScale(TScale v) {
  // Layout and tiles are renewed only when the model reports a change, but the signal below goes
  // out for an unchanged value too. It is held back while inactive and for the long lead view.
  if (m_model.setScale(v)) {
    relayout();
    invalidate();
    redraw();
  }
  if (m_active && m_model.viewKind() != ViewKind::LongLeads) emit scaleChanged();
}

void TraceView::setScanning(TScanning v) {
  if (m_model.setScanning(v)) {
    relayout();
    invalidate();
    redraw();
  }
  if (m_active) emit scanningChanged();
}

void TraceView::scaleUp() {
  // The step is one enumerator, so the order of TScale matters; at hs100 nothing happens and no
  // signal is raised.
  if (m_model.Scale() != TScale::hs100) setScale(static_cast<TScale>(static_cast<int>(m_model.Scale()) + 1));
}
void TraceView::scaleDown() {
  // This stops at hs12_5, whereas the speed minus button in mouseReleaseEvent goes on down to
  // hs6_25.
  if (m_model.Scale() != TScale::hs12_5 && m_model.Scale() != TScale::hs6_25)
    setScale(static_cast<TScale>(static_cast<int>(m_model.Scale()) - 1));
}
void TraceView::scanningUp() {
  // A larger amplitude is the next enumerator, ending at vs025; scanningDown walks the other way
  // and ends at vs4.
  if (m_model.Scanning() != TScanning::vs025) setScanning(static_cast<TScanning>(static_cast<int>(m_model.Scanning()) + 1));
}
void TraceView::scanningDown() {
  if (m_model.Scanning() != TScanning::vs4) setScanning(static_cast<TScanning>(static_cast<int>(m_model.Scanning()) - 1));
}

void TraceView::setGraphMode(TECGGraphMode m) {
  m_model.setGraphMode(m);
  relayout();
  invalidate();
  redraw();
}

void TraceView::setFiltered(bool on) {
  // The flag is set before the reload so that the load runs under it. The shown leads are read
  // beforehand and put back afterwards, which keeps the user's choice across the reload. Without a
  // record only the flag changes.
  m_model.Filtered = on;
  if (m_record) {
    const TLeadsMask shown = m_model.ShownLeads();
    m_model.LoadPacientECG(*m_record, m_kind, m_extras);
    m_model.ShowLeads(shown);
  }
  relayout();
  invalidate();
  redraw();
}

void TraceView::setShowCSS_RR(TShowCSS_RR k) {
  m_model.ShowCSS_RR = k;
  redraw();
}
void TraceView::setShowComment(bool on) {
  m_model.ShowComment = on;
  redraw();
}
void TraceView::setShowScaleButtons(bool on) {
  m_showButtons = on;
  relayout();
  invalidate();
  redraw();
}
void TraceView::setCycleMarks(const CycleMarks* marks, int column) {
  m_cycles = marks, m_cycleColumn = column;
  redraw();
}
void TraceView::setComparisonLink(ComparisonLink* link, BaselineRole role) {
  m_link = link, m_role = role;
  invalidate();
  redraw();
}

void TraceView::setScrollPosition(int pos) {
  // Other kinds of view ignore the call. The tiles stay valid, since a horizontal move only shifts
  // where they are put.
  if (m_model.viewKind() != ViewKind::MainEcg) return;
  m_model.setScrollPosition(pos);
  syncScrollBars();
  redraw();
}

void TraceView::setVerticalScrollPosition(int pos) {
  // The early return on an equal position saves a full rendering, as a vertical move throws all
  // tiles away.
  if (!m_model.verticalBarShown() || pos == m_model.verticalPosition()) return;
  m_model.setVerticalPosition(pos);
  syncScrollBars();
  invalidate();
  redraw();
}

// ---- rulers ----

void TraceView::setMeterMode(int mode) {
  if (mode == m_meters.mode) return;
  m_meters.mode = mode;
  redraw();
}

void TraceView::resetMeters() {
  m_meters.reset();
  redraw();
}

void TraceView::setMeterPositions(std::array<int, 2> positions) {
  (m_meters.mode == 1 ? m_meters.y : m_meters.x) = positions;
  redraw();
}

// The distance is absolute, so it does not matter which ruler stands to the left or on top.
QString TraceView::meterText() const {
  const TracePainter p = painter();
  const auto pos = m_meters.positions(m_model, p.leftMargin, p.rightMargin);
  return meterLabelText(m_model, m_meters.mode, std::abs(pos[1] - pos[0]));
}

void TraceView::showFindingMarker(int sample) {
  // Samples per scroll position: with 2500 samples per screen and a speed of 25 mm this is 250 /
  // 25 = 10. If 2500 samples are drawn, half is 1250, and sample 1500 gives position (1500 - 1250)
  // / 10 = 25, which puts it in the middle. A sample in the first half screen gives position 0.
  const double perPosition = (m_model.samplesPerScreen() / 10.0) / speedMm(m_model.Scale());
  if (m_model.scrollMaximum() > 0) {
    const int half = m_model.drawnSamples() / 2;
    const int pos = sample >= half ? roundEven((sample - half) / perPosition) : 0;
    m_model.setScrollPosition(pos);
    syncScrollBars();
  }
  // The marker is set even when there is nothing to scroll; -1 stands for no marker.
  m_finding = sample;
  redraw();
}

void TraceView::hideFindingMarker() {
  m_finding = -1;
  redraw();
}

// ---- drawing ----

void TraceView::relayout() {
  // Changes the model's measures and the bars but draws nothing; callers follow it with invalidate
  // and redraw.
  const QRect r = pictureRect();
  double fixed = 0;
  if (m_physical) {
    const QScreen* s = screen();
    // Dots per inch become dots per centimetre: 96 / 2.54 is about 37.8. Zero is passed on when
    // true size is off or no screen is known.
    if (s) fixed = s->physicalDotsPerInchX() / 2.54;
  }
  m_model.setTextHeight(QFontMetrics(viewFont()).height());
  m_model.setPictureSize(r.width(), r.height(), fixed);
  // The leads start below the buttons, so the calibration pulse stands clear
  // of the first beat of the top lead.
  m_model.setTopReserve(m_showButtons ? buttonsBottom() : 0);
  syncScrollBars();
}

int TraceView::buttonsBottom() const {
  const ButtonRects b = buttonRects();
  return std::max({b.amplitudePlus.bottom(), b.amplitudeMinus.bottom(), b.pulse.bottom(), b.speedLabel.bottom()}) + 2;
}

void TraceView::syncScrollBars() {
  // Setting a range can clamp the value and raise valueChanged. The blockers keep that from
  // writing back into the model, drawing again or signalling a linked frame.
  const QSignalBlocker bh(m_hbar), bv(m_vbar);
  const int bar = m_model.settings().LeadCaptionsBarWidth;
  // The bar leaves the caption width free on both sides: a widget 800 wide with captions of 40
  // gets a bar of 720.
  m_hbar->setGeometry(bar, 0, std::max(0, width() - 2 * bar), kScrollPanel);
  // The range goes before the value, since a scroll bar clamps a new value to the range it has at
  // that moment.
  m_hbar->setRange(0, m_model.scrollMaximum());
  m_hbar->setPageStep(m_model.ECGGraphMode() == TECGGraphMode::gmFull ? 250 : 125);
  m_hbar->setValue(m_model.scrollPosition());
  m_hbar->setVisible(m_model.scrollMaximum() > 0);
  const QRect r = pictureRect();
  // QRect::right() is the last column inside, hence the + 1: in a width of 800 a bar of 16 starts
  // at 784.
  m_vbar->setGeometry(r.right() - TraceModel::kVerticalBarWidth + 1, r.top(), TraceModel::kVerticalBarWidth, r.height());
  m_vbar->setRange(0, m_model.verticalMaximum());
  m_vbar->setPageStep(r.height());
  m_vbar->setValue(m_model.verticalPosition());
  m_vbar->setVisible(m_model.verticalBarShown());
}

void TraceView::invalidate() { m_tiles.clear(); }

// Composes the picture: the paper tiles in view (rendering only those not yet
// kept), then the overlays.
void TraceView::redraw() {
  if (!m_active) return;
  const QRect r = pictureRect();
  if (r.width() <= 0 || r.height() <= 0) return;
  // The image is kept between draws and made anew only when the size differs.
  if (m_picture.size() != r.size()) m_picture = QImage(r.size(), QImage::Format_RGB32);
  m_picture.fill(m_colours.background);
  TracePainter tp = painter();
  QPainter p(&m_picture);
  p.setFont(viewFont());
  const int left = m_model.traceLeftEdge();
  const int origin = roundEven(tp.paperOrigin());
  const int traceWidth = static_cast<int>(std::ceil(m_model.drawnSamples() * m_model.pixelsPerSample()));
  // With an origin of 300 and a trace width of 1000 the tiles run from 300 / 256 = 1 to 1300 / 256
  // = 5. Tile 1 is then drawn at left + 256 - 300, 44 pixels left of the edge.
  const int k0 = std::max(0, origin / kTile), k1 = (origin + traceWidth) / kTile;
  p.save();
  // The first and last tiles usually reach beyond the trace; the clip keeps them off the caption
  // bars. It is lifted again before the overlays, which draw there too.
  p.setClipRect(QRect(left, 0, traceWidth, r.height()));
  for (int k = k0; k <= k1; ++k) {
    auto it = m_tiles.find(k);
    if (it == m_tiles.end()) {
      // A new QImage has undefined pixels, so paintPaper has to cover the whole tile.
      QImage tile(kTile, r.height(), QImage::Format_RGB32);
      QPainter tpnt(&tile);
      tp.paintPaper(tpnt, double(left + k * kTile), 0, kTile);
      it = m_tiles.emplace(k, std::move(tile)).first;
      ++m_tilesRendered;
    }
    p.drawImage(left + k * kTile - origin, 0, it->second);
  }
  // Eight tiles on either side are kept, so that scrolling back a little renders nothing, while a
  // long record cannot fill the memory.
  p.restore();
  // Tiles far from the view are let go.
  for (auto it = m_tiles.begin(); it != m_tiles.end();)
    it = (it->first < k0 - 8 || it->first > k1 + 8) ? m_tiles.erase(it) : std::next(it);
  tp.paintOverlays(p, &m_meters);
  p.end();
  update();
}

void TraceView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), kScrollPanel), m_colours.background);
  if (!m_picture.isNull()) p.drawImage(pictureRect().topLeft(), m_picture);
}

void TraceView::resizeEvent(QResizeEvent*) {
  relayout();
  invalidate();
  redraw();
}

// ---- mouse ----

Hot TraceView::hitButton(QPoint pt) const {
  // The rectangles are relative to the picture, so the scroll panel's height is taken off first.
  // The lead choice is tested apart from the others because it works with the buttons hidden as
  // well.
  const QPoint p = pt - pictureRect().topLeft();
  const ButtonRects r = buttonRects();
  if (m_showButtons) {
    if (r.amplitudePlus.contains(p)) return Hot::AmplitudePlus;
    if (r.amplitudeMinus.contains(p)) return Hot::AmplitudeMinus;
    if (r.pulse.contains(p)) return Hot::Pulse;
    if (r.speedMinus.contains(p)) return Hot::SpeedMinus;
    if (r.speedLabel.contains(p)) return Hot::SpeedLabel;
    if (r.speedPlus.contains(p)) return Hot::SpeedPlus;
  }
  if (m_model.ECGGraphMode() != TECGGraphMode::gmHalfRight && r.leadChoice.contains(p)) return Hot::LeadChoice;
  return Hot::None;
}

int TraceView::hitMeter(QPoint pt) const {
  // Mode 0 has no rulers. Otherwise a ruler is caught within one pixel either way, so one at 100
  // answers to 99, 100 and 101; when both are that near, the first wins.
  if (m_meters.mode == 0) return -1;
  const QPoint p = pt - pictureRect().topLeft();
  const TracePainter tp = painter();
  const auto pos = m_meters.positions(m_model, tp.leftMargin, tp.rightMargin);
  for (int i = 0; i < 2; ++i)
    if (std::abs((m_meters.mode == 1 ? p.y() : p.x()) - pos[static_cast<std::size_t>(i)]) <= 1) return i;
  return -1;
}

void TraceView::mousePressEvent(QMouseEvent* e) {
  // The starting point and both scroll positions are remembered because a drag is reckoned from
  // the press. A ruler takes precedence over a button beneath it, and only a left press on neither
  // begins a drag.
  m_down = e->pos();
  m_downH = m_model.scrollPosition();
  m_downV = m_model.verticalPosition();
  m_pressedMeter = hitMeter(e->pos());
  m_pressed = m_pressedMeter >= 0 ? Hot::None : hitButton(e->pos());
  m_dragging = e->button() == Qt::LeftButton && m_pressed == Hot::None && m_pressedMeter < 0;
}

void TraceView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->pos() - pictureRect().topLeft();
  if ((e->buttons() & Qt::LeftButton) && m_pressedMeter >= 0) {
    const TracePainter tp = painter();
    auto pos = m_meters.positions(m_model, tp.leftMargin, tp.rightMargin);
    const std::size_t i = static_cast<std::size_t>(m_pressedMeter);
    const int target = m_meters.mode == 1 ? p.y() : p.x();
    const int lo = m_meters.mode == 1 ? 0 : tp.leftMargin;
    const int hi = m_meters.mode == 1 ? m_model.pictureHeight() - 1 : m_model.pictureWidth() - tp.rightMargin - 1;
    // The target is held within the trace first. For linked rulers the shift is then limited so
    // that the other one stays inside too: with limits 40 and 759 and rulers at 100 and 700,
    // dragging the first to 200 asks for 100 but gets 759 - 700 = 59, giving 159 and 759.
    int delta = std::clamp(target, lo, hi) - pos[i];
    if (m_meters.linked) {
      const int other = pos[1 - i];
      delta = std::clamp(delta, lo - other, hi - other);
      pos[1 - i] += delta;
    }
    pos[i] += delta;
    (m_meters.mode == 1 ? m_meters.y : m_meters.x) = pos;
    redraw();
    return;
  }
  if ((e->buttons() & Qt::LeftButton) && m_dragging && m_meters.mode == 0) {
    const int bars = m_model.settings().LeadCaptionsBarWidth * (m_model.ECGGraphMode() == TECGGraphMode::gmFull ? 2 : 1);
    if (m_model.scrollMaximum() > 0) {
      // Pixels per scroll position: 800 usable pixels over a maximum of 400 make 2, so a drag of
      // 50 pixels moves 25 positions. Reckoning from the press keeps rounding errors from adding
      // up over many small moves.
      const double per = double(m_model.pictureWidth() - bars) / m_model.scrollMaximum();
      m_hbar->setValue(std::clamp(roundEven((e->pos().x() - m_down.x()) / per) + m_downH, 0, m_model.scrollMaximum()));
    }
    if (m_model.verticalMaximum() > 0) {
      const double per = double(m_model.pictureHeight()) / m_model.verticalMaximum();
      m_vbar->setValue(std::clamp(roundEven((e->pos().y() - m_down.y()) / per) + m_downV, 0, m_model.verticalMaximum()));
    }
    return;
  }
  const int meter = hitMeter(e->pos());
  setCursor(meter >= 0 ? (m_meters.mode == 2 ? Qt::SplitHCursor : Qt::SplitVCursor) : Qt::ArrowCursor);
  const Hot h = hitButton(e->pos());
  // Moves within the same button cost no drawing.
  if (h != m_hot) {
    m_hot = h;
    redraw();
  }
}

void TraceView::mouseReleaseEvent(QMouseEvent* e) {
  // The press state is cleared before anything else, so it is gone even when the release is
  // ignored or a menu opens. A button acts only if released over itself.
  const Hot pressed = m_pressed;
  m_pressed = Hot::None;
  m_pressedMeter = -1;
  m_dragging = false;
  if (pressed == Hot::None || hitButton(e->pos()) != pressed) return;
  switch (pressed) {
    case Hot::AmplitudePlus: scanningUp(); break;
    case Hot::AmplitudeMinus: scanningDown(); break;
    case Hot::SpeedPlus: scaleUp(); break;
    case Hot::SpeedMinus:
      if (m_model.Scale() != TScale::hs6_25) setScale(static_cast<TScale>(static_cast<int>(m_model.Scale()) - 1));
      break;
    case Hot::LeadChoice: popupLeads(e->globalPosition().toPoint()); return;
    default: return;
  }
  // Reached by the four stepping buttons, also when the value was already at its end; the lead
  // menu, pulse and speed label return earlier.
  emit displayChosen(m_model.Scale(), m_model.Scanning());
}

void TraceView::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

void TraceView::leaveEvent(QEvent*) {
  if (m_hot != Hot::None) {
    m_hot = Hot::None;
    redraw();
  }
}

void TraceView::popupLeads(QPoint global) {
  QMenu menu(this);
  // An action group is exclusive by default, so one lead is ticked at a time: the lowest of those
  // shown.
  auto* group = new QActionGroup(&menu);
  const int lowest = lowestLead(m_model.ShownLeads());
  for (int lead = 1; lead <= 12; ++lead) {
    QAction* a = menu.addAction(QString::fromUtf8(standardLeadName(lead).data(), static_cast<int>(standardLeadName(lead).size())));
    a->setCheckable(true);
    a->setChecked(lead == lowest);
    a->setData(lead);
    group->addAction(a);
  }
  menu.addSeparator();
  menu.addAction(QStringLiteral("Отмена"));
  // A dismissed menu returns null and the cancel entry carries no data; both leave the leads as
  // they are. A chosen lead replaces the whole mask.
  if (QAction* chosen = menu.exec(global); chosen && chosen->data().isValid()) showLeads(leadBit(chosen->data().toInt()));
}

}  // namespace talvesk::trace
