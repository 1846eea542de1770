#pragma once
// The monitor's live traces as a sweep: each new selection is drawn at the
// write position over a background with the grid and the lead names, and a
// strip ahead of the write position is erased to the background. The traces
// live in an image (16 bits a pixel) that the widget blits; one selection
// costs one line per shown lead and one 10-pixel strip.
//
// The display list (the controller's channel list on the converter) keeps one
// screen of samples, so a full redraw puts every point where it was drawn live.

#include <QImage>
#include <QWidget>
#include <vector>

#include "monitor/Chanels.h"
#include "monitor/MonitorController.h"

namespace talvesk::monitor {

class TChanelsMonitor {
 public:
  explicit TChanelsMonitor(TChanels& displayList);

  // The settings of a start or a key; a change of scale or rows redraws.
  void Apply(const DisplaySetup& setup);
  void SetSize(int width, int height);
  // One selection (`counted`: the converter has counted one since the start).
  // Returns the rectangle that changed.
  QRect DrawSelection(const TSelections& selection, bool counted);
  void FullRedraw();

  const QImage& Image() const { return m_image; }
  int RowHeight() const { return m_rowHeight; }
  long DrawPosition() const { return m_drawPosition; }
  // The centre line of shown channel `o` in sweep pass `k`.
  int RowCentre(int o, int k) const;
  // A point's y clamped to its row (or to the image with one row per lead).
  int ClampY(int y, int o, int k) const;
  const std::vector<int>& LastY() const { return m_lastY; }
  const DisplaySetup& Setup() const { return m_setup; }

 private:
  void RecomputeRowHeight();
  void BuildBackground();
  void EraseStrip(int x, int top, int bottom);
  int ShownCount() const;
  std::vector<int> ShownChannels() const;
  QColor TraceColor(int channel) const;
  int PointY(const TChanel& c, std::int16_t sample, int o, int k) const;
  int HalfRow() const;

  TChanels& m_list;
  DisplaySetup m_setup;
  QImage m_image;
  QImage m_background;
  int m_rowHeight = 50;
  std::vector<int> m_lastY;
  long m_drawPosition = 0;
};

// The borderless widget that shows the traces inside the monitor panel.
class TfmMonitor : public QWidget {
 public:
  TfmMonitor(TChanels& displayList, QWidget* parent);
  TChanelsMonitor& Display() { return m_display; }
  void ShowSelection(const TSelections& selection, bool counted);
  void Apply(const DisplaySetup& setup);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TChanelsMonitor m_display;
};

}  // namespace talvesk::monitor
