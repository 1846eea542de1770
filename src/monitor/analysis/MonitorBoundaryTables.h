#pragma once
// Read access to the piece and point tables for the boundary searches: the
// searches look ahead of and behind the piece they stand on, and a row past
// either end of a table reads as 0.

#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::monitor::detail {

struct PieceView {
  MonitorWorkArea& a;
  int lead;

  int B(int n) const { return n >= 1 && n <= 23 ? a.ApproxVertex[n] : 0; }
  int Biz(int n) const { return n >= 1 && n <= 23 ? a.ApproxBend[n] : 0; }
  int Bwer(int n) const { return n >= 1 && n <= 23 ? a.ApproxPeak[n] : 0; }
  double A(int n) const { return n >= 1 && n <= 23 ? a.ApproxAngle[n] : 0.0; }
  double A2(int n) const { return n >= 1 && n <= 23 ? a.ApproxEndAngle[n] : 0.0; }
  int D(int n) const { return n >= 1 && n <= 23 ? a.ApproxLength[n] : 0; }
  int H(int n) const { return n >= 1 && n <= 23 ? a.ApproxHeight[n] : 0; }
  int PH(int m) const { return m >= 1 && m <= 21 ? a.ComplexPointHeights[m] : 0; }
  // A sample of the prepared row; outside the window it is missing.
  int S(int i) const { return i >= 1 && i <= 800 ? a.PreparedWindow(lead, i) : kMissingSample; }
  std::int16_t& P(int m) { return a.ComplexPoints[m]; }
  std::int16_t& C(int m) { return a.ComplexCodes[m]; }
  float& Par(int m) { return a.ComplexParams[m]; }
  std::int16_t& setPH(int m) { return a.ComplexPointHeights[m]; }
};

}  // namespace talvesk::monitor::detail
