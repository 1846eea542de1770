#pragma once
// Draws a trace view through QPainter onto any paint device: the screen, an
// image, or a printer page at its real resolution. The paper (grid, traces,
// second, inspiration and heart-rate labels) moves with scrolling; the
// overlays (caption bars and captions, the caption box, the speed and
// amplitude buttons with the calibration pulse, the rulers) stay in place.
// All sizes come from the TraceModel: the painter never asks the screen.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "tracedraw/TraceModel.h"

class QPainter;

namespace talvesk::settings {
class EcgSettings;
}

namespace talvesk::trace {

struct TraceColours {
  QColor background{0x00, 0x33, 0x66}, grid{0xC0, 0xC0, 0xC0}, graphic{0xFF, 0xFF, 0x80}, text{0xFF, 0xFF, 0xFF},
      meterLine{0x00, 0xFF, 0x00}, labels{0xFF, 0xFF, 0xFF};
  static TraceColours fromSettings(const settings::EcgSettings& s);
};
// A Windows colour value 0x00BBGGRR as a QColor.
QColor colourOfWindowsValue(std::int32_t bgr);

// The measuring rulers: mode 0 none, 1 amplitude (horizontal lines), 2
// duration (vertical lines); positions -1 until placed.
struct Meters {
  int mode = 0;
  std::array<int, 2> x{-1, -1}, y{-1, -1};
  bool linked = false;
  // The ruler coordinates (line positions) on a picture, defaults when not placed.
  std::array<int, 2> positions(const TraceModel& m, int leftMargin, int rightMargin) const;
  void reset() { *this = Meters{}; }
};

// "1.00 мв", "0.400 сек": the value of two rulers `d` pixels apart.
QString meterLabelText(const TraceModel& m, int mode, int d);
// The label above an R peak for an RR interval of `rr` samples (empty when rr <= 0).
QString heartRateLabel(int rr, TShowCSS_RR kind);
// The speed text of the speed button: "25 мм/сек".
QString speedText(TScale s);

// The button rectangles of a picture (for drawing and for hit tests).
struct ButtonRects {
  QRect amplitudePlus, amplitudeMinus, pulse, speedMinus, speedLabel, speedPlus, leadChoice;
};
enum class Hot : std::uint8_t { None, AmplitudePlus, AmplitudeMinus, Pulse, SpeedMinus, SpeedLabel, SpeedPlus, LeadChoice };

// Where a lead's samples lie on a picture: sample k at x = originX + k x
// pixelsPerSample, amplitude v (10 µV units) at y = baseline - v x pixelsPerUnit.
struct SamplePlacement {
  double originX = 0, baseline = 0, pixelsPerSample = 1, pixelsPerUnit = 1;
};
// The placement on paper: sample `first` at x = `left`, `mmPerSecond` and
// `mmPerMv` on a device of the given dots per millimetre (250 samples a second,
// 100 units a millivolt).
SamplePlacement paperPlacement(double left, int first, double baseline, double mmPerSecond, double mmPerMv,
                               double dotsPerMmX, double dotsPerMmY);
// Samples [from, to] of one lead as one line in the painter's pen; samples
// outside the lead count as 0. Where `stimulus(k)` holds, the line breaks at
// sample k with a stroke 100 pixels upward in `stimulusPen` (pacing marks).
// The screen's traces and the printed page's traces both come from here.
void drawSampleLine(QPainter& p, std::span<const std::int16_t> samples, int from, int to, const SamplePlacement& at,
                    const std::function<bool(int)>& stimulus = {}, const QPen* stimulusPen = nullptr);

class TracePainter {
 public:
  TracePainter(const TraceModel& model, const TraceColours& colours) : m_model(model), m_colours(colours) {}

  // Everything the view shows, at the model's scroll positions.
  void paintAll(QPainter& p, const Meters* meters = nullptr) const;
  // The moving paper: picture columns [x0, x0 + width) drawn as if the
  // picture's left edge showed paper pixel `paperLeft` (paper pixel 0 is
  // sample 0 of the record). Used by the screen's tile cache.
  void paintPaper(QPainter& p, double paperLeft, int x0, int width) const;
  void paintOverlays(QPainter& p, const Meters* meters = nullptr) const;

  ButtonRects buttonRects(const QFontMetrics& fm) const;
  // Paper pixel shown at the trace left edge at the current scroll position.
  double paperOrigin() const;

  // Inputs besides the model.
  const CycleMarks* cycles = nullptr;  // heart-rate labels
  int cycleColumn = 1;                 // 1 or 2
  ComparisonLink* link = nullptr;
  BaselineRole role = BaselineRole::None;
  bool showScaleButtons = true;
  Hot hot = Hot::None;
  int leftMargin = 0, rightMargin = 0;  // of the rulers
  int findingSample = -1;               // the marker of the current finding, -1 = none

 private:
  void paintGrid(QPainter& p, double paperLeft, int x0, int width) const;
  void paintTraces(QPainter& p, const std::vector<int>& baselines, double paperLeft, int x0, int width) const;
  void paintLabels(QPainter& p, double paperLeft, int x0, int width) const;
  void paintButtons(QPainter& p) const;
  void paintMeters(QPainter& p, const Meters& meters) const;
  double penWidth() const;

  const TraceModel& m_model;
  TraceColours m_colours;
};

// The font of captions, labels and buttons: a size that follows the resolution.
QFont traceFont(const TraceModel& m);

// The chamfered box of buttons and labels.
void chamferedRect(QPainter& p, const QRect& r);

}  // namespace talvesk::trace
