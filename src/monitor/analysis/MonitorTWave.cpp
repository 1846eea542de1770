// Stage 3, right side after the QRS end: the T wave (one part or two of
// opposite polarity), the T end with the right baseline re-based on it, the
// T measures and QT; then the final labelling and measures of the QRS and the
// ST segment.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorBoundaryTables.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

constexpr double kDegrees = 57.29577951308232;

double atanDeg(double x) { return std::atan(x) * kDegrees; }

// Working state for the right side of one lead complex, run as searchT, tEnd, measureQrs. Points,
// heights, codes and measures live in the shared work area; a point at 0 is absent. Sg is the
// polarity of the first T part, and multiplying by it lets upright and inverted waves go through
// the same comparisons.
struct RightSide {
  MonitorWorkArea& a;
  int L, C;
  // Built from a and L, so it has to stay declared after them: members are initialised in
  // declaration order.
  detail::PieceView t{a, L};
  int Sg = 0;

  RightSide(MonitorWorkArea& a, int L, int C) : a(a), L(L), C(C) {}

  int B(int n) const { return t.B(n); }
  double A(int n) const { return t.A(n); }
  int D(int n) const { return t.D(n); }
  int H(int n) const { return t.H(n); }
  int S(int i) const { return t.S(i); }
  std::int16_t& P(int m) { return a.ComplexPoints[m]; }
  std::int16_t& PH(int m) { return a.ComplexPointHeights[m]; }
  std::int16_t& Cd(int m) { return a.ComplexCodes[m]; }
  float& Par(int m) { return a.ComplexParams[m]; }
  // The baseline at sample i, drawn from its left anchor. All heights depend on it, so they go
  // stale when the slope changes.
  double line(int i) const { return a.BaselineValue + (i - a.BaselinePos) * static_cast<double>(a.BaselineSlope); }
  int ht(int i) const { return static_cast<int>(roundHalfEven(S(i) - line(i))); }
  int nearest(int x) const { return NearestDefinedMonitorSample(a, L, x); }
  // Angle of the chord between two samples, one sample taken as 2.5 units.
  double chord(int from, int to) const {
    if (to == from) return 0;
    return atanDeg((S(to) - S(from)) / ((to - from) * 2.5));
  }
  void movePoint(int to, int from) {
    P(to) = P(from);
    PH(to) = PH(from);
  }
  void clearPoint(int m) { P(m) = PH(m) = 0; }
  // Turns the baseline about its left anchor so that it meets SpanRight. The two positions must
  // differ or the division fails. A rise of 10 over 100 samples gives slope 0.1 and an angle of
  // about 2.3 degrees.
  void rebase() {
    a.BaselineSlope = static_cast<float>(static_cast<double>(a.SpanRightValue - a.BaselineValue) / (a.SpanRight - a.BaselinePos));
    a.BaseAngle = static_cast<float>(atanDeg(a.BaselineSlope / 2.5));
  }
  // Refreshes the heights of points 9 to 19 after a rebase; points 6 to 8 keep the heights they
  // were given earlier.
  void pointHeights() {
    for (int m = 9; m <= 19; ++m) PH(m) = static_cast<std::int16_t>(P(m) == 0 ? 0 : ht(P(m)));
  }

  void searchT(int& k);
  void tEnd();
  void limbAsymmetry(int from, int apex, int to);
  void shape() {
    limbAsymmetry(P(15) >= 1 ? 15 : 13, 16, 19);
    Par(18) = static_cast<float>(std::fabs(MeasureMonitorPeakAngle(a, L, P(16))));
  }
  // Point 15 takes over as ST point when there is none or when it lies at least as far from the
  // line. Has to run before point 15 is overwritten.
  void chooseStPoint() {
    if (P(15) != 0 && (P(14) < 1 || std::abs(PH(14)) <= std::abs(PH(15)))) movePoint(14, 15);
  }
  void measureQrs();
  void qrsWidths();
};

// Finds T candidates among the piece vertices after piece k, then walks to the apex and down to
// the end, setting points 14 to 17 and 19. Every early return leaves point 19 at 0 unless it was
// already set, which tEnd takes as no T end found. k is left where the walk stopped.
void RightSide::searchT(int& k) {
  a.SideFlag = 1;
  Cd(5) = 1;
  // Merging moves pieces to lower indexes, so it must be done before any candidate index is taken.
  MergeMonitorShortPieces(a, L, k);
  rebase();

  // Candidates from 40 percent of the normal QT after the QRS onset on.
  const int start = P(6) + static_cast<int>(roundHalfEven(a.QtNorm * 200 * 0.4));
  int maxPos = 0, maxPiece = 0, minNeg = 0, minPiece = 0;
  for (int j = k + 1; j <= a.ApproxCount; ++j) {
    if (B(j) <= start) continue;
    const int h = ht(B(j));
    // Just after the start, a vertex above the line at the end of a falling piece, or below it
    // after a rising one, is still a return to the line and no apex.
    if (B(j) <= start + 20 && ((h > 0 && A(j - 1) < 0) || (h < 0 && A(j - 1) > 0))) continue;
    // Of equal heights the later vertex wins above the line, but the earlier one below it.
    if (h > 0 && h >= maxPos) {
      maxPos = h;
      maxPiece = j;
    }
    if (h < 0 && h < minNeg) {
      minNeg = h;
      minPiece = j;
    }
  }
  if (maxPiece == 0 && minPiece == 0) return;

  int corr = 0, which = 0;
  if (maxPiece != 0 && minPiece != 0) {
    // When both polarities occur, the earlier candidate is measured from the height at point 13,
    // so that a shifted ST does not pass for a T part.
    corr = ht(P(13));
    bool sized = true;
    if (maxPiece < minPiece) {
      // A second candidate past the T end known from another complex is dropped outright, and the
      // size comparison is then skipped.
      if (a.RefTEnd > 0 && B(minPiece) > a.RefTEnd - 2) {
        minPiece = 0;
        sized = false;
      } else {
        maxPos -= corr;
        which = 1;
      }
    } else {
      if (a.RefTEnd > 0 && B(maxPiece) > a.RefTEnd - 2) {
        maxPiece = 0;
        sized = false;
      } else {
        minNeg -= corr;
        which = 2;
      }
    }
    if (sized) {
      // Drops the part that is small both in itself and against the other: with maxPos 10 and
      // minNeg -3, 10 exceeds 6 and -3 lies above -4, so the negative part goes. The next line
      // does the same for a small positive part.
      if ((maxPos > -2 * minNeg && minNeg > -4) || (maxPos > -minNeg && minNeg > -3)) minPiece = 0;
      if ((2 * maxPos < -minNeg && maxPos < 4) || (maxPos < -minNeg && maxPos < 2)) maxPiece = 0;
      // Undoes the correction, so that E4 and E6 below can be formed from true heights.
      if (which == 1)
        maxPos += corr;
      else
        minNeg += corr;
    }
  }

  int first = 0, second = 0;
  double E4 = 0, E6 = 0;
  if (maxPiece == 0) {
    first = minPiece;
  } else if (minPiece == 0) {
    first = maxPiece;
  } else {
    first = std::min(maxPiece, minPiece);
    second = std::max(maxPiece, minPiece);
    if (first == maxPiece) {
      E4 = maxPos - corr;
      E6 = -minNeg;
    } else {
      E4 = -(minNeg - corr);
      E6 = maxPos;
    }
  }
  // The first part in time sets the polarity, even if the second is larger.
  Sg = first == maxPiece ? 1 : -1;
  double prev = Sg * A(k);

  const double a1 = Sg * A(first - 1);
  // A long, nearly flat run into the first candidate is ST drift, not a wave, provided the piece
  // before it does not speak against that. The second candidate then becomes the only T part and
  // the polarity flips.
  if (second > 0 && D(first - 1) > 7 && a1 < 14 && (a1 < 5 || (a1 < 9 && D(first - 1) > 11) || (D(first - 1) > 11 && E4 < E6 / 1.3)) &&
      (B(first - 2) < P(13) || (Sg * A(first - 2) <= 25 && Sg * (A(first - 1) - A(first - 2)) <= 2))) {
    first = second;
    second = 0;
    Sg = -Sg;
  }

  // Approach
  for (;;) {
    ++k;
    // A vertex of 0 marks the end of the pieces. Returning here leaves the T end open.
    if (k > 17 || B(k) == 0) return;
    if (k == first) {
      if (P(15) == 0) P(15) = static_cast<std::int16_t>(B(k - 1));
      break;
    }
    if (k == first - 1) {
      // The last piece before the apex is the T onset if it is steeper than both pieces before it;
      // if it is flatter than both, it still belongs to the ST and its start becomes point 14.
      if (prev < Sg * A(k) && Sg * A(k - 1) < Sg * A(k))
        P(15) = static_cast<std::int16_t>(B(k));
      else if (P(15) == 0 && Sg * A(k) < prev && Sg * A(k) < Sg * A(k - 1))
        P(14) = static_cast<std::int16_t>(B(k));
      ++k;
      if (B(k) == 0) return;
      break;
    }
    // When the rise is already steeper than 40 degrees two pieces before the apex, the onset lies
    // here, and the walk jumps straight to the apex.
    if (k == first - 2 && Sg * A(k) > 40) {
      const double G1 = Sg * (A(k) - A(k - 1)), G2 = Sg * (A(k + 1) - A(k));
      if (G2 < G1 || G1 > 10) {
        P(15) = static_cast<std::int16_t>(B(k));
        k += 2;
        if (B(k) == 0) return;
        break;
      }
    }
    if (Sg * A(k) > 0) {
      // Each steeper piece moves the onset on, so the last one before the apex counts.
      if (std::fabs(A(k - 1)) < std::fabs(A(k)) && Sg * A(k) > 6) P(15) = static_cast<std::int16_t>(B(k));
    } else {
      TakeMonitorSegmentPeak(a, 14, k);
    }
    prev = Sg * A(k);
  }

  // Apex
  TakeMonitorSegmentPeak(a, 16, k);
  if (second == 0) {
    // Descent
    for (;;) {
      ++k;
      if (k > 17 || B(k) == 0) return;
      // A sharp flattening after a drop of more than 40, seen over one or two pieces, ends the
      // descent at once. Otherwise it goes on while the fall exceeds 6 degrees, or 3 degrees on a
      // piece shorter than 17 samples.
      if (Sg * A(k) > -20 && ((Sg * (A(k) - A(k - 1)) > 35 && (H(k - 1) - H(k)) * Sg > 40) ||
                              (Sg * (A(k) - A(k - 2)) > 35 && (H(k - 2) - H(k)) * Sg > 40)))
        break;
      if (!(Sg * A(k) < -6 || (Sg * A(k) < -3 && D(k) < 17))) break;
    }
    TakeMonitorSegmentBend(a, 19, k);
    return;
  }
  k = second;
  // After an upright first part, a second one no deeper than 3 below the line is not a wave of its
  // own, and its vertex is taken as the T end.
  if (Sg < 1 || H(k) < -3) {
    TakeMonitorSegmentPeak(a, 17, k);
    // Past the second part
    do {
      // The second part returns to the line in the direction of Sg, so the walk goes on while that
      // return is steeper than 6 degrees.
      ++k;
      if (k > 17 || B(k) == 0) return;
    } while (Sg * A(k) > 6);
    TakeMonitorSegmentBend(a, 19, k);
  } else {
    TakeMonitorSegmentBend(a, 19, k);
  }
}

// Fixes the T end, draws the baseline to it and settles which points are the T parts before
// measuring them. Relabelling must keep its order: point 16 is copied to 17 before 15 is copied to
// 16.
void RightSide::tEnd() {
  if (P(19) < 1) {
    // Without a found end the span's right edge stands in, and the cleared SideFlag keeps this
    // complex from becoming the T reference below.
    P(19) = static_cast<std::int16_t>(nearest(a.SpanRight));
    a.SideFlag = 0;
  } else {
    a.SpanRight = P(19);
    a.SpanRightValue = static_cast<std::int16_t>(S(P(19)));
  }
  a.LeadTEnd[L] = P(19);
  // Keeps point 8 between point 6 and point 7, so that no duration starts before the onset or
  // after the Q.
  if (P(8) < P(6)) P(8) = P(6);
  if (P(7) > 0 && P(7) < P(8)) P(8) = P(7);
  if (a.SpanRight != a.BaselinePos) rebase();
  pointHeights();
  if (P(16) == 0) return;

  // A marked deflection at the T onset, opposite to the apex and over 30 samples past point 13, is
  // really the first T part. With Sg 1 and height -12 there, it becomes point 16 and Sg turns to
  // -1.
  if (P(17) == 0 && PH(15) * Sg < 0 && P(15) - P(13) > 30 && (std::abs(PH(15)) > 10 || std::abs(PH(16)) < 3 * std::abs(PH(15)))) {
    movePoint(17, 16);
    movePoint(16, 15);
    clearPoint(15);
    Sg = -Sg;
  }
  if (P(17) == 0 || (std::abs(PH(16)) < 10 && std::abs(PH(17)) < 10)) {
    if (std::abs(PH(16)) < 6 && P(17) == 0 && P(15) > 0 && P(15) > P(13) + 12 && PH(15) * Sg < -20) {
      movePoint(17, 16);
      movePoint(16, 15);
      Sg = -Sg;
      if (P(14) >= 1) {
        movePoint(15, 14);
        clearPoint(14);
      } else {
        clearPoint(15);
      }
    }
    shape();
  } else if (-PH(17) * Sg <= PH(16) * Sg) {
    // A second part lower than 4 is given up and its position becomes the T end, so baseline and
    // heights have to be computed once more.
    if (-PH(17) * Sg < 4) {
      movePoint(19, 17);
      clearPoint(17);
      a.SpanRight = P(19);
      a.SpanRightValue = static_cast<std::int16_t>(S(P(19)));
      if (a.SpanRight != a.BaselinePos) rebase();
      pointHeights();
      shape();
    } else {
      limbAsymmetry(P(15) >= 1 ? 15 : 13, 16, 17);
      Par(18) = static_cast<float>(std::fabs(MeasureMonitorPeakAngle(a, L, P(16))));
    }
  } else if (PH(16) * Sg < 5 || (std::abs(PH(17)) > std::fabs(2.5 * PH(16)) && P(16) - P(13) < 40)) {
    // The first part is too small, or early and less than two fifths of the second: it is reduced
    // to the T onset, and the second becomes the apex.
    chooseStPoint();
    movePoint(15, 16);
    movePoint(16, 17);
    clearPoint(17);
    Sg = -Sg;
    shape();
  } else {
    limbAsymmetry(16, 17, 19);
    Par(18) = static_cast<float>(std::fabs(MeasureMonitorPeakAngle(a, L, P(17))));
  }

  // Par(13) holds the positive part and Par(14) the depth of the negative one as a positive
  // number. With Sg -1, PH(16) -15 and PH(17) 6, they become 6 and 15.
  if (Sg < 1) {
    Par(14) = static_cast<float>(-PH(16));
    Par(13) = PH(17);
  } else {
    Par(13) = PH(16);
    Par(14) = static_cast<float>(-PH(17));
  }

  // QT: to where the T comes back within 7 units of the line, plus 4.
  int E = 0;
  // With a first part more than twice the second, the QT ends at the second apex; otherwise the
  // samples are searched back from the T end.
  if (P(17) < 1 || std::abs(PH(16)) <= 2 * std::abs(PH(17))) {
    for (int u = P(19) - 1; u >= P(16) && u >= 1; --u)
      if (S(u) != kMissingSample && std::fabs(S(u) - line(u)) > 7) {
        E = u + 4;
        break;
      }
  } else {
    E = P(17);
  }
  if (E == 0) return;
  if (P(8) == 0) P(8) = P(6);
  Par(29) = static_cast<float>(E - P(8));

  // A second part whose apex lies beyond the normal QT is no longer trusted as T, so the lead's T
  // end is drawn back to it.
  if (P(17) >= 1 && Sg >= 1 && P(17) - P(8) > roundHalfEven(a.QtNorm * 200)) {
    a.LeadTEnd[L] = P(17);
  } else if (a.SideFlag != 0 && Par(13) >= 20 && a.RefTAmplitude <= Par(13)) {
    // The tallest upright T with a found end sets the reference that later searches use to reject
    // late candidates and to place a missing T onset.
    a.RefTAmplitude = Par(13);
    a.RefTEnd = P(19);
    if (P(15) != 0) a.RefTOnset = P(15);
  }
}

// The arguments are point numbers, not samples. Unless the three points lie in rising order,
// Par(21) is left untouched.
void RightSide::limbAsymmetry(int from, int apex, int to) {
  if (from == apex || apex == to) return;
  const int pF = P(from), pA = P(apex), pT = P(to);
  if (pF >= pA || pA >= pT) return;
  int R = nearest(pT - 4);
  if (R <= pA) R = pT;
  const int Lsh = nearest(pA - 4), Rsh = nearest(pA + 4);
  int rise = pA, fall = pA;
  // Compares the samples about 4 to each side of the apex, so that a blunt top does not flatten
  // the limb angles. With 98 on the left, 100 at the apex and 90 on the right, the right limb
  // starts at the apex itself.
  if (S(Rsh) < S(Lsh)) {
    rise = Lsh;
    fall = S(pA) - S(Lsh) <= S(Lsh) - S(Rsh) ? pA : Rsh;
  } else if (S(Lsh) < S(Rsh)) {
    rise = Lsh;
    fall = S(pA) - S(Rsh) <= S(Rsh) - S(Lsh) ? pA : Rsh;
  }
  if (rise <= pF) rise = pA;
  if (fall >= R) fall = pA;
  int left = pF;
  // Brings both limbs to a similar foot level: the lower foot moves towards the apex until the
  // next sample would exceed the other, staying at least 8 samples from the limb's top.
  if (S(left) < S(R)) {
    for (int i = left + 1; i <= rise - 8; ++i) {
      if (S(i) == kMissingSample) continue;
      if (S(i) > S(R)) break;
      left = i;
    }
  } else {
    for (int i = R - 1; i >= fall + 8; --i) {
      if (S(i) == kMissingSample) continue;
      if (S(i) > S(left)) break;
      R = i;
    }
  }
  // Falling angle less rising angle. A rise of 20 over 20 samples is 26.6 degrees, a fall of 20
  // over 10 is 45, giving 18.4.
  const double out = R != fall ? atanDeg((S(fall) - S(R)) / ((R - fall) * 2.0)) : 0.0;
  const double in = rise != left ? atanDeg((S(rise) - S(left)) / ((rise - left) * 2.0)) : 0.0;
  Par(21) = static_cast<float>(out - in);
}

// Widths at half height, taken from AnalysisWindow, while the prepared row only tells which
// samples are defined. With 20 at point 6 and a top of 100 the level is 60, and the walk goes out
// to each side until it is reached or the window ends.
void RightSide::qrsWidths() {
  auto w = [&](int i) -> int { return a.AnalysisWindow(L, std::clamp(i, 1, kMonitorWindowLength)); };
  const int N = a.WindowLength;
  auto width = [&](int top, double half, bool above) {
    const int level = static_cast<int>(w(P(6)) + (above ? 1 : -1) * roundHalfEven(half));
    auto reached = [&](int i) { return S(i) != kMissingSample && (above ? w(i) <= level : w(i) >= level); };
    int i = top, j = top;
    while (i > 2 && !reached(i)) --i;
    while (j < N && !reached(j)) ++j;
    return static_cast<float>(j - i);
  };
  Par(23) = 0;
  if (P(9) != 0 || P(11) != 0) {
    int top = P(9) != 0 ? P(9) : P(11);
    if (P(9) != 0 && P(11) != 0 && w(P(11)) > w(P(9))) top = P(11);
    Par(23) = width(top, (w(top) - w(P(6))) * 0.5, true);
  }
  Par(22) = 0;
  if (P(10) != 0 || P(12) != 0) {
    int bottom = P(10) != 0 ? P(10) : P(12);
    if (P(10) != 0 && P(12) != 0 && w(P(12)) < w(P(10))) bottom = P(12);
    Par(22) = width(bottom, (w(P(6)) - w(bottom)) * 0.5, false);
  }
}

// Runs after tEnd, because the QRS heights must refer to the final baseline. The steps depend on
// each other: relabelling decides which points exist, and the widths, S and ST measures read what
// is left.
void RightSide::measureQrs() {
  // 1. A low first R.
  if (PH(9) < 6 && P(9) - P(8) < 4 && PH(9) - a.LeadTremorAmplitude[L] < 2) {
    // The low R is only part of the onset: point 10 becomes the Q and point 11 the R. Point 6 must
    // take point 9 before point 8 copies it.
    if (PH(10) < PH(7) && PH(11) > 10) {
      movePoint(7, 10);
      clearPoint(10);
      movePoint(6, 9);
      movePoint(8, 6);
      movePoint(9, 11);
      clearPoint(11);
    } else if (PH(11) < 11 || PH(11) <= -PH(10) || PH(11) <= -PH(7)) {
      if (PH(9) < PH(6) - 8) Cd(2) = 2;
      movePoint(7, 10);
      clearPoint(10);
      clearPoint(9);
      movePoint(8, 6);
    } else {
      // Noted before the next line can create a Q, since the onset moves only if there was none
      // before.
      const bool hadQ = P(7) != 0;
      if (PH(10) < PH(7)) movePoint(7, 10);
      if (!hadQ) {
        movePoint(6, 9);
        movePoint(8, 9);
      }
      movePoint(9, 11);
      clearPoint(10);
      clearPoint(11);
    }
  }
  // 2. Q wave.
  if (P(7) > 0 && P(6) > 0) {
    Par(4) = static_cast<float>(-PH(7));
    // A Q shallower than 3 counts as none and gets no duration.
    if (Par(4) < 3) Par(4) = 0;
    if (Par(4) > 0) {
      int qStart = 0, lastDefined = 0;
      for (int i = P(6); i <= P(7); ++i) {
        if (S(i) == kMissingSample) continue;
        if (std::fabs(S(i) - line(i)) > 4) {
          // The Q starts at the last defined sample before the signal leaves the line by more than
          // 4.
          qStart = lastDefined != 0 ? lastDefined : P(6);
          break;
        }
        lastDefined = i;
      }
      if (qStart == 0) qStart = P(7);
      int qEnd;
      if (P(9) >= 1)
        qEnd = FindMonitorBaselineCrossing(a, L, 7, 9);
      else if (P(11) >= 1)
        qEnd = FindMonitorBaselineCrossing(a, L, 7, 11);
      else
        qEnd = P(13);
      Par(26) = static_cast<float>(qEnd - qStart);
    }
  }
  // 3. The last QRS point; with none of them the QRS ends at its own end.
  int last = P(13);
  // The points are visited in time order, so the last one present wins.
  for (int m : {9, 10, 11, 12})
    if (P(m) > 0) last = P(m);

  // 4. R waves.
  if (P(11) == 0) {
    if (PH(9) > 0) Par(5) = Par(7) = PH(9);
    Cd(3) = Par(7) <= 0 ? 1 : 2;
  } else if (P(9) == 0) {
    if (PH(11) > 0) Par(6) = Par(7) = PH(11);
    Cd(3) = Par(7) <= 0 ? 1 : 2;
  } else {
    int drop, span;
    if (P(12) >= 1) {
      drop = PH(11) - PH(12);
      span = P(12) - P(11);
    } else {
      drop = PH(11) - PH(13);
      span = P(13) - P(11);
    }
    // The second R is a mere notch: with heights 8 and 4 the drop is 4. It is removed, and a flat
    // stretch behind it is handed to the ST by moving the QRS end back.
    if (drop < 6 || (PH(11) <= PH(9) - 30 && drop < 21 && span < 11 && PH(12) >= 0)) {  // a
      if (P(13) - P(11) > 5 && drop < 11) {
        if (P(14) == 0) P(14) = P(13);
        P(13) = P(11);
      }
      Cd(3) = 2;
      Cd(4) = 3;
      if (L != 7 && L != 8) Cd(14) = 2;
      if ((drop > 10 && span > 2) || (drop > 20 && span > 1)) Cd(6) = 6;
      clearPoint(11);
      Par(5) = Par(7) = PH(9);
      movePoint(12, 10);
      clearPoint(10);
    } else if (PH(11) < 5) {  // b
      if (PH(9) < PH(6) - 8) Cd(2) = 2;
      if (Cd(3) == 5)
        Cd(3) = 2;
      else
        Cd(4) = 3;
      // Only a notch with enough width and height on both flanks sets the code; a slight ripple
      // does not.
      if (P(11) - P(10) > 1 && P(12) - P(11) > 1 && PH(11) - PH(10) > 4 && PH(11) - PH(12) > 4 &&
          (P(11) - P(10) > 3 || PH(11) - PH(10) > 7) && (P(12) - P(11) > 3 || PH(11) - PH(12) > 7))
        Cd(6) = 6;
      clearPoint(11);
      Par(5) = Par(7) = PH(9);
      if (PH(10) < PH(12)) movePoint(12, 10);
      clearPoint(10);
    } else if (PH(10) < -4 || drop > 39 || (PH(10) < 16 && PH(9) - PH(10) > 19 && PH(11) - PH(10) > 19)) {  // c
      // Two separate R waves. The code 5 set below is only a marker for step 7, which turns it
      // into 2 and decides whether the split is large enough to report.
      if (PH(10) > 0) PH(10) = 0;
      Cd(3) = 5;
      Par(6) = PH(11);
      if (PH(9) > 0) Par(5) = PH(9);
      Par(7) = std::max(PH(9), PH(11));
    } else {  // d
      if (Cd(3) == 5)
        Cd(3) = 2;
      else
        Cd(4) = 3;
      if (PH(9) < PH(11) - 15 && PH(9) - PH(10) < 20) Cd(2) = 2;
      if (P(11) - P(10) >= 2 && P(10) - P(9) >= 2 && (P(11) - P(10) >= 4 || PH(11) - PH(10) >= 3) &&
          (P(10) - P(9) >= 4 || PH(9) - PH(10) >= 3))
        Cd(6) = 6;
      clearPoint(10);
      // The two peaks count as one R, and the higher is kept.
      if (PH(9) < PH(11)) movePoint(9, 11);
      clearPoint(11);
      Par(5) = Par(7) = PH(9);
    }
  }
  qrsWidths();  // 5

  // 6. S.
  if (P(10) == 0) {
    if (PH(12) < 0) Par(9) = Par(10) = static_cast<float>(-PH(12));
  } else {
    Par(8) = static_cast<float>(-PH(10));
    if (PH(12) < 0) Par(9) = static_cast<float>(-PH(12));
    // The deeper S is taken, except that the second is used when only the second R has a height.
    Par(10) = Par(8) <= Par(9) || (Par(5) <= 0 && Par(6) >= 4) ? Par(9) : Par(8);
  }
  // 7.
  if (Cd(3) == 5) {
    Cd(3) = 2;
    if (Par(5) > 3 && (Par(6) > 10 || (Par(6) > Par(5) / 2 && Par(6) > 5))) Cd(6) = 5;
  } else if (Par(9) > 3) {
    Cd(6) = 6;
  }
  // 8. QRS duration, the end drawn back over a flat tail.
  int end = P(13);
  if (last < P(13)) {
    // The end can move back over at most 70 percent of the way to the last QRS point: from 120
    // with the last point at 100, no further than 106. It moves while the slope stays under 3
    // units per sample.
    const int limit = P(13) - static_cast<int>(roundHalfEven((P(13) - last) * 0.7));
    for (int i = P(13) - 1; i >= limit; --i) {
      if (S(i) == kMissingSample) continue;
      if (std::abs(S(i) - S(end)) / static_cast<double>(end - i) < 3.0)
        end = i;
      else
        break;
    }
  }
  Par(28) = static_cast<float>(end - P(8));
  // 9. S duration.
  if ((P(10) != 0 || P(12) != 0) && (P(12) != 0 || PH(10) < 0)) {
    if (PH(9) < 1 && PH(11) < 1) {
      // With no R above the line the whole complex is the S.
      Par(27) = Par(28);
    } else {
      int from = 0;
      if (P(12) == 0) {
        from = FindMonitorBaselineCrossing(a, L, 10, 9);
        if (PH(11) > 0) end = FindMonitorBaselineCrossing(a, L, 10, 11);
      } else {
        from = PH(11) > 0 ? FindMonitorBaselineCrossing(a, L, 12, 11) : FindMonitorBaselineCrossing(a, L, 12, 9);
      }
      Par(27) = static_cast<float>(end - from);
    }
  }
  // 10. ST with a known ST point.
  bool stDone = false;
  if (P(14) > 0 && P(14) - P(13) > 11) {
    // A known ST point too close to the T onset or apex is dropped, and step 11 then measures the
    // ST without it.
    if ((P(15) < 1 && P(16) > 0 && P(16) - P(14) < 8) || (P(15) >= 1 && P(15) - P(14) < 12)) {
      P(14) = 0;
    } else {
      Cd(12) = 1;
      if (P(16) > 0) Par(11) = static_cast<float>(PH(16) - PH(14));
      Par(12) = PH(14);
      const int X = P(15) >= 1 ? P(15) : P(14) + 12;
      const double after = chord(P(14), X), before = chord(P(13), P(14));
      // If both halves run the same way, or one is nearly level, the flattest of three slopes is
      // kept, so a steep end does not pass for ST slope. Clearly opposed halves give 0 and a code
      // for the bend.
      if (before * after >= 0 || std::fabs(before) <= 6 || std::fabs(after) <= 6) {
        double v = chord(P(13), X);
        if (std::fabs(before) < std::fabs(v)) v = before;
        if (std::fabs(after) < std::fabs(v)) v = after;
        Par(19) = static_cast<float>(v);
      } else {
        Par(19) = 0;
        Cd(12) = before <= 0 ? 5 : 4;
      }
      Par(20) = static_cast<float>(before - after);
      stDone = true;
    }
  } else if (P(14) > 0) {
    P(14) = 0;
  }
  // 11. ST without a known ST point.
  if (!stDone) {
    Cd(12) = 1;
    Par(12) = PH(13);
    Par(11) = static_cast<float>((P(16) >= 1 ? PH(16) : PH(19)) - (P(15) >= 1 ? PH(15) : PH(13)));
    if (P(16) != 0) {
      // A missing or too early T onset is taken from the reference if that fits between the QRS
      // end and the apex, else placed at 35 percent of the way: from 100 to 160 it is 121.
      if (P(15) == 0 || P(15) - P(13) < 6) {
        if (a.RefTOnset > 0 && a.RefTOnset < P(16) - 6 && a.RefTOnset > P(13) + 8)
          P(15) = static_cast<std::int16_t>(nearest(a.RefTOnset));
        else
          P(15) = static_cast<std::int16_t>(nearest(P(13) + static_cast<int>(roundHalfEven((P(16) - P(13)) * 0.35))));
      }
      if (P(13) < P(15)) {
        const int X = P(15) - P(13) < 25 ? P(15) : nearest(P(15) - 8);
        Par(19) = static_cast<float>(chord(P(13), X));
      }
      if (P(15) - P(13) > 11) {
        // With more than 11 samples of ST, its midpoint serves as ST point, so the bend and level
        // can be measured as with a known one.
        P(14) = static_cast<std::int16_t>(nearest(static_cast<int>(roundHalfEven((P(13) + P(15)) / 2.0))));
        if (P(14) != P(13) && P(14) != P(15)) {
          PH(14) = static_cast<std::int16_t>(ht(P(14)));
          const double after = chord(P(14), P(15)), before = chord(P(13), P(14));
          Par(20) = static_cast<float>(before - after);
          if (std::fabs(before) < std::fabs(Par(19))) Par(19) = static_cast<float>(before);
          if (std::fabs(after) < std::fabs(Par(19))) Par(19) = static_cast<float>(after);
          const bool smallBend = std::abs(PH(14)) <= std::fabs(Par(12)) && std::fabs(before) <= 10;
          if ((PH(15) * Sg >= 0 && PH(14) * Sg >= 0) || (PH(13) * Sg <= PH(15) * Sg && PH(13) * Sg <= PH(14) * Sg) ||
              smallBend) {
            if (Sg * Par(20) <= 1 || smallBend) {
              // Takes the level nearer the line: 6 and 3 give 3, while 6 and -2 lie on both sides
              // of it and give 0.
              const int h13 = PH(13), h14 = PH(14);
              if ((h13 >= 0) == (h14 >= 0) || h13 == 0 || h14 == 0)
                Par(12) = static_cast<float>(std::abs(h13) < std::abs(h14) ? h13 : h14);
              else
                Par(12) = 0;
            } else {
              Par(12) = PH(14);
            }
          } else {
            Par(12) = PH(14);
          }
        }
      }
    }
  }
  // 12.
  if (Par(9) + Par(12) < 5) {
    // Par(12) is negative for a lowered ST, so an S of 7 with ST at -4 stands out by only 3 and is
    // dropped. Par(10) is compared before Par(9) is cleared.
    if (Par(10) == Par(9)) Par(10) = 0;
    Par(9) = 0;
  }
}

}  // namespace

void MergeMonitorShortPieces(MonitorWorkArea& a, int L, int k) {
  detail::PieceView t{a, L};
  auto S = [&](int i) { return t.S(i); };
  auto chordAngle = [&](int from, int to) {
    if (to == from) return 0.0;
    return atanDeg((S(to) - S(from)) / ((to - from) * 2.5)) - a.BaseAngle;
  };
  // Each pass either moves i on or shortens the list by one, so the loop ends.
  int i = std::max(k, 1), last = 0;
  while (i < a.ApproxCount) {
    if (a.ApproxLength[i] != 4) {
      ++i;
      continue;
    }
    const int sg = MonitorAngleSign(a.ApproxAngle[i]);
    // Merges to the right at the start of the range, right after another merge, or when the next
    // piece runs the same way; otherwise into the piece on the left. That keeps pieces before k
    // untouched.
    if (i == k || i == last || sg * a.ApproxAngle[i + 1] > 0) {
      if (t.B(i + 2) < 1)
        a.ApproxAngle[i] = static_cast<float>(roundHalfEven((a.ApproxAngle[i] + a.ApproxAngle[i + 1]) / 2.0));
      else
        a.ApproxAngle[i] = static_cast<float>(chordAngle(a.ApproxVertex[i], t.B(i + 2)));
      a.ApproxLength[i] = static_cast<std::int16_t>(a.ApproxLength[i] + a.ApproxLength[i + 1]);
      last = i + 1;
    } else {
      a.ApproxAngle[i - 1] = static_cast<float>(chordAngle(t.B(i - 1), t.B(i + 1)));
      a.ApproxLength[i - 1] = static_cast<std::int16_t>(t.B(i + 1) - t.B(i - 1));
      last = i;
    }
    // Closes the gap at the absorbed piece in all parallel arrays; leaving one out would pair
    // vertices with the wrong angles.
    for (int j = last; j <= a.ApproxCount - 1; ++j) {
      a.ApproxVertex[j] = a.ApproxVertex[j + 1];
      a.ApproxBend[j] = a.ApproxBend[j + 1];
      a.ApproxPeak[j] = a.ApproxPeak[j + 1];
      a.ApproxAngle[j] = a.ApproxAngle[j + 1];
      a.ApproxLength[j] = a.ApproxLength[j + 1];
      a.ApproxHeight[j] = a.ApproxHeight[j + 1];
    }
    const int n = a.ApproxCount;
    // The zero vertex behind the last piece is what ends the walks in searchT.
    a.ApproxVertex[n] = 0;
    a.ApproxAngle[n] = 0;
    a.ApproxLength[n] = 0;
    a.ApproxCount = static_cast<std::int16_t>(n - 1);
    i = last;
  }
}

namespace detail {

// k comes in on the piece where the QRS end search stopped and goes out where the T search did.
// The order is fixed: tEnd needs the points of searchT, and measureQrs needs the rebased heights
// and the final Sg.
void FindMonitorTWave(MonitorWorkArea& a, int& k, int L, int C) {
  RightSide r(a, L, C);
  r.searchT(k);
  r.tEnd();
  r.measureQrs();
  // The polarity of the T as the search left it.
  a.TurnSign = static_cast<std::int16_t>(r.Sg);
}

}  // namespace detail

}  // namespace talvesk::monitor
