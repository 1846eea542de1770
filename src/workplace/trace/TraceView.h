#pragma once
// The trace view the work place embeds (three of them: the main ECG, the
// comparison or probe half, the long lead). It shows a TraceModel through the
// TracePainter and answers the mouse: dragging scrolls, the speed and
// amplitude buttons step, the caption bar offers the lead choice, and the two
// rulers measure duration or amplitude.
//
// Scrolling redraws only what moved: the paper (grid and traces) is kept in
// tiles of fixed width, so a scroll renders only the tiles that come into view
// and puts the others where they now belong.

#include <QWidget>

#include <map>

#include "tracedraw/TraceModel.h"
#include "tracedraw/TracePainter.h"

class QScrollBar;
class QMenu;

namespace talvesk::trace {

class TraceView : public QWidget {
  Q_OBJECT
 public:
  explicit TraceView(QWidget* parent = nullptr);

  TraceModel& model() { return m_model; }
  const TraceModel& model() const { return m_model; }

  // The owner loads and sets while inactive and activates once to draw.
  void setActive(bool on);
  bool isActive() const { return m_active; }

  void setSettings(const TraceSettings& s);
  void setColours(const TraceColours& c);
  // True size: the grid at the screen's real dots per centimetre instead of
  // 25 cm of paper fitted into the width.
  void setPhysicalSize(bool on);

  void loadPacientECG(const TPacientInfo& record, int kind, const LoadExtras& extras = {});
  void showLeads(TLeadsMask mask);
  void setScale(TScale v);
  void setScanning(TScanning v);
  void scaleUp();
  void scaleDown();
  void scanningUp();
  void scanningDown();
  void setGraphMode(TECGGraphMode m);
  void setFiltered(bool on);
  void setShowCSS_RR(TShowCSS_RR k);
  void setShowComment(bool on);
  void setShowScaleButtons(bool on);
  void setCycleMarks(const CycleMarks* marks, int column = 1);
  void setComparisonLink(ComparisonLink* link, BaselineRole role);
  // Moves without raising scrollChanged (the other frame of a linked pair).
  void setScrollPosition(int pos);
  int scrollPosition() const { return m_model.scrollPosition(); }
  // The vertical position of a linked frame, when this one shows its vertical
  // bar too; raises no verticalScrollChanged.
  void setVerticalScrollPosition(int pos);

  void setMeterMode(int mode);
  int meterMode() const { return m_meters.mode; }
  void setLinkedMeters(bool on) { m_meters.linked = on; redraw(); }
  void resetMeters();
  const Meters& meters() const { return m_meters; }
  void setMeterPositions(std::array<int, 2> positions);
  QString meterText() const;

  // Scrolls so that `sample` is in view and marks it.
  void showFindingMarker(int sample);
  void hideFindingMarker();

  // Geometry of the picture (the widget's client area).
  QRect pictureRect() const;
  ButtonRects buttonRects() const;
  // Paper tiles rendered since the view was made (tests).
  int tilesRendered() const { return m_tilesRendered; }
  // The composed picture as last drawn.
  const QImage& picture() const { return m_picture; }

 signals:
  void scaleChanged();
  void scanningChanged();
  void scrollChanged(int position);
  void verticalScrollChanged(int position);
  // A speed or amplitude button was released over itself: the owner keeps the
  // values in the settings, as chosen.
  void displayChosen(TScale scale, TScanning scanning);
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void relayout();  // sizes and ranges after a size or layout change
  int buttonsBottom() const;  // the picture rows the buttons take from the top
  void redraw();    // compose the picture (only while active)
  void invalidate();
  void syncScrollBars();
  QFont viewFont() const;
  Hot hitButton(QPoint p) const;
  int hitMeter(QPoint p) const;
  void popupLeads(QPoint global);
  TracePainter painter() const;

  TraceModel m_model;
  TraceColours m_colours;
  Meters m_meters;
  const CycleMarks* m_cycles = nullptr;
  int m_cycleColumn = 1;
  ComparisonLink* m_link = nullptr;
  BaselineRole m_role = BaselineRole::None;
  const TPacientInfo* m_record = nullptr;
  int m_kind = 1;
  LoadExtras m_extras;
  bool m_active = false, m_physical = false, m_showButtons = true;
  int m_finding = -1;
  Hot m_hot = Hot::None;
  QScrollBar* m_hbar = nullptr;
  QScrollBar* m_vbar = nullptr;
  QImage m_picture;
  std::map<int, QImage> m_tiles;
  int m_tilesRendered = 0;
  // Mouse.
  QPoint m_down;
  int m_downH = 0, m_downV = 0;
  Hot m_pressed = Hot::None;
  int m_pressedMeter = -1;
  bool m_dragging = false;
};

}  // namespace talvesk::trace
