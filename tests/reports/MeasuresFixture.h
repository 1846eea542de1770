#pragma once
// The whole-ECG measurements the footer and the book protocol tests print:
// rates 60..90, axis 45°, PQ 0.16 s, P 0.1 s, QRS 0.09 s, QT 0.38 s against
// an expected 0.37 s.

#include "reports/BookFooter.h"

namespace talvesk::reports::fixture {

inline FooterMeasures SampleMeasures(double rate, int axisClass) {
  FooterMeasures m;
  m.rate = rate;
  m.rateLow = 60;
  m.rateHigh = 90;
  m.axisClass = axisClass;
  m.axisAngle = 45;
  m.sokolov = 2.44;
  m.pq = 0.16;
  m.p = 0.1;
  m.qrs = 0.09;
  m.qt = 0.38;
  m.expectedQT = 0.37;
  m.qtDeviation = 2.7;
  return m;
}

// A landscape book page at 600 dpi: x0 and T 3 mm, W 280 mm, a footer of
// three lines (533 dots) ending at H.
inline FooterGeometry SampleFooterGeometry(int H, int B = 0) {
  FooterGeometry g;
  g.x0 = 71;
  g.T = 71;
  g.W = 6614;
  g.H = H;
  g.B = B;
  g.footerHeight = 533;
  return g;
}

}  // namespace talvesk::reports::fixture
