// Stage 3, left side after the QRS onset: the P wave (onset, one or two
// humps, apex, end and polarity), the left baseline re-based on the P onset,
// the relabelling of an early R or a Q wave that is really the P wave, and
// the P measures with the PQ, and then the atrial waves left of the P wave.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorBoundaryTables.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

constexpr double kDegrees = 57.29577951308232;

// Finish may relabel and run again; each relabelling moves a point of the
// QRS or the P wave, and no sequence that comes to rest needs more repeats
// than there are points to move.
constexpr int kFinishRepeats = 12;

// Working state of one search. k refers to the caller's piece number, so the caller sees how far
// the walk went. Pieces are walked leftwards from the QRS, so a larger k means an earlier
// position. P(4) is the apex next to the QRS, P(3) the trough before it, P(2) an earlier hump,
// P(1) the onset, P(5) the bend towards the end and P(6) the QRS onset; 0 means not found. Sg is 1
// for an upright wave and -1 for an inverted one.
struct PSearch {
  MonitorWorkArea& a;
  int L, C;
  int& k;
  detail::PieceView t{a, L};
  int Sg = 0;
  double dA = 0;
  int dV = 0, firstRise = 0, notchPiece = 0, farOnset = 0, E1 = 0, E2 = 0, E3 = 0;

  PSearch(MonitorWorkArea& a, int L, int C, int& k) : a(a), L(L), C(C), k(k) {}

  int B(int n) const { return t.B(n); }
  int Biz(int n) const { return t.Biz(n); }
  double A(int n) const { return t.A(n); }
  int D(int n) const { return t.D(n); }
  int H(int n) const { return t.H(n); }
  int S(int i) const { return t.S(i); }
  std::int16_t& P(int m) { return a.ComplexPoints[m]; }
  std::int16_t& PH(int m) { return a.ComplexPointHeights[m]; }
  std::int16_t& Cd(int m) { return a.ComplexCodes[m]; }
  float& Par(int m) { return a.ComplexParams[m]; }
  // The baseline runs through BaselinePos with the current slope. With position 300, value 10 and
  // slope 0.1 it lies at 8 for sample 280, so a sample of 20 there has height 12 in ht(). Heights
  // go stale as soon as the baseline is moved.
  double line(int i) const { return a.BaselineValue + (i - a.BaselinePos) * static_cast<double>(a.BaselineSlope); }
  int ht(int i) const { return static_cast<int>(roundHalfEven(S(i) - line(i))); }
  void setP(int m, int v) { P(m) = static_cast<std::int16_t>(v); }
  void leftSlope() {
    a.BaselineSlope = a.BaselinePos != a.SpanLeft
                          ? static_cast<float>(static_cast<double>(a.BaselineValue - a.SpanLeftValue) / (a.BaselinePos - a.SpanLeft))
                          : 0.0f;
  }
  // The sign is turned so that a curve falling to the right has a positive angle; a slope of 2.5
  // per sample gives -45 degrees.
  void leftAngle() { a.BaseAngle = static_cast<float>(-std::atan(a.BaselineSlope / 2.5) * kDegrees); }
  void fail() { a.ApproxFailed(L, 1, C) = 1; }

  void setPOnset(int n);
  bool run();      // false when the side failed
  int finish();    // 0 measure, 1 run again
  bool measure();  // false when the side failed
};

// Tests whether vertex n can be the P onset and leaves P(1) unchanged if not. Callers therefore
// look at P(1) afterwards instead of at a return value. An accepted onset also re-bases the
// baseline and refreshes the heights.
void PSearch::setPOnset(int n) {
  const int count = a.ApproxCount;
  if (n < count && B(n + 1) > 0) {
    // Close to the QRS a nearly flat piece must also have a suitable neighbour; further out length
    // and angle suffice. With P(6) at 300, a vertex at 250 takes the strict tests, while vertices
    // at 230 and 220 take the wider one, which allows 8 + 2 = 10 degrees.
    if (P(6) - B(n) < 60 || P(6) - B(n + 1) < 70) {
      if (std::fabs(A(n)) <= 5 && D(n) > 8 && (std::fabs(A(n + 1)) < 5 || P(6) - B(n + 1) > 50))
        setP(1, B(n));
      else if (std::fabs(A(n)) <= 5 && std::abs(H(n)) < 3 && std::fabs(A(n) - A(n - 1)) > 15 && std::fabs(A(n + 1)) < 15)
        setP(1, B(n));
    } else if (std::fabs(A(n)) <= a.AngleLimit1 + 2 && D(n) > 8) {
      setP(1, B(n));
    }
  } else if (std::fabs(A(n)) <= 5 || (std::fabs(A(n)) <= 7 && D(n) > 12)) {
    setP(1, B(n));
  }
  if (P(1) <= 0) return;
  if (a.SpanLeft < P(6)) {
    a.BaselinePos = P(6);
    a.BaselineValue = static_cast<std::int16_t>(S(P(6)));
  }
  leftSlope();
  leftAngle();
  for (int m = 1; m <= 6; ++m) PH(m) = static_cast<std::int16_t>(P(m) == 0 ? 0 : ht(P(m)));
  // With no earlier hump, an apex and trough that stand less than 2 above the onset's height are
  // no wave, so the onset is withdrawn and the walk goes on.
  if (P(2) == 0 && std::abs(PH(4)) < PH(1) + 2 && std::abs(PH(3)) < PH(1) + 2)
    P(1) = 0;
  else if (D(n - 1) > 35)
    a.SideFlag = 0;
}

// Runs the walk as a state machine, then repeats finish() until no point is relabelled, and
// measures last, since the measures need settled points and a settled baseline.
bool PSearch::run() {
  const int count = a.ApproxCount;
  a.AngleLimit1 = 8;
  a.AngleLimit2 = 20;
  a.AngleLimit3 = 5;
  const double L2 = 20, L3 = 5;
  Cd(1) = 1;

  enum class Ph { Entry, Rise, Apex, Earlier, Second, Third, Humps, Trough, Finish };
  Ph ph = Ph::Entry;
  auto overrun = [&](int limit) { return k > limit; };
  // Humps can send the walk back to Second or Third, so the number of passes is bounded as well as
  // k.
  for (int budget = 0; ph != Ph::Finish; ++budget) {
    if (budget > kWalkLimit) {
      fail();
      return false;
    }
    switch (ph) {
      case Ph::Entry:
        if (B(k + 1) < a.SpanLeft) {
          ph = Ph::Finish;
          break;
        }
        // A piece at least 4 long that exceeds 8 degrees starts an upright wave at once; the tests
        // below also admit inverted waves but ask for more.
        if (D(k) >= 4 && A(k) > 8) {
          Sg = 1;
          ph = Ph::Rise;
          break;
        }
        // Either steepness or length qualifies a piece: 12 degrees over 6 samples passes, 12
        // degrees over 5 does not. The wave starts here only if the next piece does not continue
        // in the same direction.
        if ((std::fabs(A(k)) >= L2 || D(k) > 5) && (std::fabs(A(k)) >= L3 || D(k) > 20)) {
          Sg = MonitorAngleSign(A(k));
          if (Sg * A(k + 1) <= 0) {
            ph = Ph::Rise;
            break;
          }
        }
        // Nearly flat pieces next to the QRS are skipped while a steeper one lies two pieces on;
        // the limit on k keeps k + 2 within the count.
        while (std::fabs(A(k)) < L3 && k < count - 1 && std::fabs(A(k + 2)) > std::fabs(A(k))) {
          ++k;
          if (overrun(20)) {
            fail();
            return false;
          }
        }
        TakeMonitorSegmentBend(a, 5, k);
        Sg = MonitorAngleSign(A(k));
        if (B(k + 1) > 0) {
          ph = Ph::Rise;
        } else {
          // No vertex is left to climb to, so the bend itself becomes the apex and the polarity
          // turns over.
          P(4) = P(5);
          P(5) = 0;
          Sg = -Sg;
          ph = Ph::Finish;
        }
        break;

      case Ph::Rise:
        ++k;
        if (overrun(20)) {
          fail();
          return false;
        }
        // The apex is taken again on each piece of the climb, so it moves left until the angle
        // changes sign.
        TakeMonitorSegmentPeak(a, 4, k);
        if (B(k + 1) <= 0) {
          if (Sg * A(k) >= 0) {
            P(4) = P(5);
            P(5) = 0;
            Sg = -Sg;
          }
          ph = Ph::Finish;
          break;
        }
        // A loss of more than 20 degrees during the climb is a notch. The first is remembered, and
        // a later one more than 7 samples to its left sets the code: notches at 280 and 270 do, at
        // 280 and 275 do not.
        if (Sg * (A(k - 1) - A(k)) > 20) {
          if (notchPiece == 0)
            notchPiece = k;
          else if (B(notchPiece) - B(k) > 7)
            Cd(7) = 5;
        }
        if (firstRise == 0) firstRise = k;
        if (Sg * A(k) <= 0) {
          ph = Ph::Apex;
          break;
        }
        if (Sg * A(k) > Sg * A(k - 1)) {
          if (k == firstRise)
            TakeMonitorSegmentBend(a, 5, k);
          else if (Sg * A(k - 1) < Sg * A(firstRise))
            Cd(7) = 5;
        } else if (B(k) >= 8 && std::fabs(A(k)) < 3 && std::fabs(A(k + 1)) > 7) {
          Cd(7) = 5;
        }
        break;

      case Ph::Apex:
        ++k;
        if (overrun(20)) {
          fail();
          return false;
        }
        // Past the apex the far flank is followed until it flattens into an onset. If the curve
        // climbs again first, the turning point becomes the trough P(3) and an earlier hump is
        // sought.
        setPOnset(k);
        if (P(1) > 0) {
          // The bend at the onset and the level of the onset against the apex are kept for
          // finish(), where they decide whether an early R or a Q wave may be relabelled.
          dA = A(k) - A(k - 1);
          dV = S(P(1)) - S(P(4));
          ph = Ph::Earlier;
          break;
        }
        if (k >= count) {
          ph = Ph::Finish;
          break;
        }
        if (Sg * A(k) > 0) {
          TakeMonitorSegmentPeak(a, 3, k);
          dA = A(k) - A(k - 1);
          dV = S(P(3)) - S(P(4));
          ph = B(k + 1) != 0 ? Ph::Second : Ph::Finish;
          break;
        }
        if (B(k + 1) < 1) {
          ph = Ph::Finish;
          break;
        }
        if (P(4) - B(k) > 7 && std::fabs(A(k - 1)) < 3 && Sg * A(k) < -7) Cd(7) = 5;
        break;

      case Ph::Earlier: {
        // Set beforehand so that each early break below ends the walk with the P wave already
        // found. The breaks inside the two inner loops leave just those loops, which is why k is
        // tested again after each.
        ph = Ph::Finish;
        do {
          ++k;
          if (k >= count) break;
        } while (A(k) < L2);
        if (k >= count) break;
        const int up = k;
        int down = k;
        do {
          ++k;
          down = k;
          if (k >= count) break;
        } while (A(k) >= 0);
        if (k >= count) break;
        const int next = k + 1 <= count && A(k + 1) > -5 ? k + 1 : 0;
        // PH(1) and PH(2) serve as scratch here, for the earlier hump and the present one;
        // finish() computes both afresh.
        PH(1) = static_cast<std::int16_t>(next == 0 ? roundHalfEven(S(B(down)) - (S(B(up)) + S(a.SpanLeft)) / 2.0)
                                                    : roundHalfEven(S(B(down)) - (S(B(next)) + S(B(up))) / 2.0));
        PH(2) = static_cast<std::int16_t>(std::labs(roundHalfEven(S(P(4)) - (S(P(1)) + S(P(6))) / 2.0)));
        // The earlier hump replaces the present wave only when it is more than half as high again:
        // against a height of 6 it needs 10, since 9 is not above 6 * 1.5.
        if (PH(2) * 1.5 < PH(1)) {
          setP(4, B(down));
          setP(5, Biz(up) >= 1 ? Biz(up) : B(up));
          Sg = 1;
          setP(1, next == 0 ? a.SpanLeft : B(next));
        }
        break;
      }

      case Ph::Second:
        ++k;
        if (overrun(20)) {
          fail();
          return false;
        }
        setPOnset(k);
        // An inverted wave needs its trough more than 4 samples right of the onset; otherwise the
        // walk looks for a further hump.
        if (P(1) > 0 && (Sg > 0 || P(3) - P(1) > 4)) {
          ph = Ph::Finish;
          break;
        }
        if (Sg * A(k) < 0) {
          TakeMonitorSegmentPeak(a, 2, k);
          if (B(k + 1) > 0) {
            ph = Ph::Third;
          } else {
            setP(1, a.SpanLeft);
            farOnset = 1;
            ph = Ph::Humps;
          }
          break;
        }
        if (B(k + 1) <= 0) ph = Ph::Finish;
        break;

      case Ph::Third:
        ++k;
        if (overrun(20)) {
          fail();
          return false;
        }
        setPOnset(k);
        if (P(1) > 0) {
          farOnset = P(6) - P(1) >= 31 ? 1 : 0;
          ph = Ph::Humps;
          break;
        }
        // The curve climbs once more before any onset appeared, so this vertex closes the earlier
        // hump as a near foot.
        if (Sg * A(k) > 0) {
          setP(1, B(k));
          farOnset = 0;
          ph = Ph::Humps;
          break;
        }
        if (overrun(19)) {
          fail();
          return false;
        }
        if (B(k + 1) <= 0) {
          setP(1, a.SpanLeft);
          farOnset = 1;
          ph = Ph::Humps;
        }
        break;

      case Ph::Humps: {
        if (farOnset == 1) {
          a.SpanLeft = P(1);
          a.SpanLeftValue = static_cast<std::int16_t>(S(P(1)));
          if (P(6) > 0) {
            a.BaselinePos = P(6);
            a.BaselineValue = static_cast<std::int16_t>(S(P(6)));
          }
          leftSlope();
        }
        // Heights are multiplied by Sg so that the comparisons below read alike for upright and
        // inverted waves.
        for (int m = 1; m <= 4; ++m) PH(m) = static_cast<std::int16_t>(P(m) == 0 ? 0 : Sg * ht(P(m)));
        // Three swings compete: the earlier hump above its foot, the dip between the humps, and
        // the later hump above the baseline. The smallest is removed. Heights of 1, 8, 3 and 10
        // give 7, 5 and 10, so the dip goes and the humps merge, unless one of the special cases
        // below applies first.
        E1 = PH(2) - PH(1);
        E2 = std::min(PH(4), PH(2)) - PH(3);
        E3 = PH(4);
        // Two humps of similar height that reach far to the left are taken as separate waves; the
        // one next to the QRS stays, with the trough as its onset.
        if (PH(2) < 1.6 * PH(4) && PH(2) > PH(4) / 1.6 && std::abs(PH(3)) < PH(4) &&
            (P(6) - P(3) > 50 || (P(1) > 0 && P(6) - P(1) > 52))) {
          P(1) = P(3);
          P(2) = P(3) = 0;
          ph = Ph::Finish;
          break;
        }
        // The earlier hump is the smallest swing. Its peak becomes the onset when the search has
        // gone far enough; otherwise it is erased and the walk resumes from the trough.
        if (E1 <= E2 && E1 <= E3) {
          if (farOnset == 1) {
            P(1) = P(2);
            P(2) = 0;
            ph = Ph::Finish;
          } else if (P(8) - P(2) > 30 && (a.LeadTremorAmplitude[L] > 0 || 2 * std::abs(PH(2) - PH(1)) < std::abs(PH(3)) ||
                                          2 * std::abs(PH(2) - PH(1)) < std::abs(PH(4)))) {
            P(1) = P(2);
            P(2) = 0;
            ph = Ph::Finish;
          } else {
            P(2) = P(1) = 0;
            ph = Ph::Second;
          }
          break;
        }
        // Humps more than 27 samples apart with the trough near the baseline are separate waves.
        // Against a later hump of 10 the earlier one is kept from a height of 17.
        if (P(4) - P(2) > 27 && -2 < PH(3) && PH(3) < 3) {
          if (PH(2) >= 1.7 * PH(4)) {
            P(4) = P(2);
            P(2) = P(3) = 0;
          } else {
            P(1) = P(3);
            P(3) = P(2) = 0;
          }
          ph = Ph::Finish;
          break;
        }
        // The smallest earlier swing was dealt with above, so this condition holds exactly when
        // the dip is the smallest; past it the later hump is.
        if (E1 <= E3 || E2 <= E3) {
          ph = Ph::Trough;
          break;
        }
        if (E3 > a.PHumpLimit) {
          fail();
          return false;
        }
        // Dropping the later hump makes the trough the apex, hence the change of sign. The points
        // shift from the QRS side leftwards, so each is read before it is overwritten.
        P(5) = P(4);
        P(4) = P(3);
        P(3) = P(2);
        Sg = -Sg;
        if (farOnset == 1) {
          P(2) = 0;
          ph = Ph::Finish;
        } else {
          P(2) = P(1);
          P(1) = 0;
          ph = Ph::Third;
        }
        break;
      }

      case Ph::Trough:
        if (E2 > a.PHumpLimit) {
          fail();
          return false;
        }
        Cd(7) = 5;
        // The merged wave takes the higher hump as its apex.
        if (PH(4) < PH(2)) P(4) = P(2);
        P(2) = 0;
        if (farOnset == 1 ||
            (P(8) - P(1) > 30 && (a.LeadTremorAmplitude[L] > 0 || 2 * (PH(2) - PH(1)) < PH(4)))) {
          // The trough becomes the onset when the earlier hump is minor: with PH(4) at 10 a rise
          // of 7 gives 9.8 and moves the onset, a rise of 8 gives 11.2 and does not.
          if (1.4 * (PH(2) - PH(1)) < PH(4)) P(1) = P(3);
          P(3) = 0;
          ph = Ph::Finish;
        } else {
          P(3) = P(1);
          P(1) = 0;
          ph = Ph::Second;
        }
        break;

      case Ph::Finish:
        break;
    }
  }

  // Finish runs again after every relabelling, up to a bound; a sequence
  // that does not come to rest by then gives the side up.
  for (int repeat = 0;; ++repeat) {
    if (repeat >= kFinishRepeats) {
      fail();
      return false;
    }
    if (finish() == 0) break;
  }
  return measure();
}

// Settles the span and baseline, then tries the relabellings in turn. The first that applies
// returns 1 at once, because the heights and the span no longer match the moved points and must be
// recomputed before another test.
int PSearch::finish() {
  // 1-5: the P onset, the span and the re-based baseline.
  if (P(1) == 0 && P(3) == 0 && Cd(2) == 2 && P(4) > 0) {
    P(1) = P(4);
    setP(4, P(5) >= 1 ? P(5) : NearestDefinedMonitorSample(a, L, P(6) - 5));
    P(5) = 0;
  }
  if (P(1) < 1) {
    P(1) = a.SpanLeft;
    if (P(6) - P(1) > 40) a.SideFlag = 0;
  } else {
    a.SpanLeft = P(1);
    a.SpanLeftValue = static_cast<std::int16_t>(S(P(1)));
    a.SideFlag = 1;
  }
  // Clearing P(4) tells measure() that there is no P wave. More than 69 samples before the QRS is
  // too far without a real onset, and more than 200 in either case.
  if ((P(6) - P(1) > 69 && a.SideFlag == 0) || P(6) - P(1) > 200) P(2) = P(3) = P(4) = P(5) = 0;
  if (a.SpanLeft < P(6)) {
    a.BaselinePos = P(6);
    a.BaselineValue = static_cast<std::int16_t>(S(P(6)));
  }
  if (a.SpanLeft < a.BaselinePos)
    leftSlope();
  else
    a.BaselineSlope = 0;
  leftAngle();
  // The heights up to the second R are refreshed, since the relabelling tests below read those of
  // the QRS too.
  for (int m = 1; m <= 11; ++m) PH(m) = static_cast<std::int16_t>(P(m) == 0 ? 0 : ht(P(m)));

  // 6: an early R that is a P wave.
  if (P(11) != 0) {
    const int X = P(7) >= 1 ? P(7) : std::max(P(6), P(8));
    if ((a.RefPOnset < 1 || X <= a.RefPOnset + 10) && P(10) - X > 11 && P(10) - P(9) > 3 && P(9) - X > 3) {
      // Y is the first defined sample after the R that is back at the level of X, or P(10) if
      // there is none; it becomes the new QRS onset in the common part below.
      int Y = P(9);
      while (Y < P(10) && (S(Y) == kMissingSample || S(Y) > S(X))) ++Y;
      // Height over width separates a blunt P wave from an R: 30 over 20 samples gives 1.5 and
      // passes, 30 over 10 gives 3 and stays an R.
      const double slope = Y != X ? static_cast<double>(S(P(9)) - S(X)) / (Y - X) : 0.0;
      if (slope <= 2.0 && PH(3) < 9 && PH(4) < 9 && (P(4) < 1 || S(P(4)) - S(X) < 9)) {
        Cd(2) = 2;
        if (P(4) < 1 || S(P(4)) <= S(P(6)) + 5) {
          P(1) = P(6);
          P(3) = 0;
        } else if (S(P(4)) > S(P(9)) - 4) {
          if (dA > 25 || dV < -4) {
            P(3) = P(4);
          } else {
            P(1) = P(4);
            P(3) = 0;
          }
          Sg = -1;
          // The labels move one wave to the left. P(10) and P(11) are cleared last because the
          // lines before still read them.
          P(4) = P(6);
          P(5) = 0;
          P(6) = P(9);
          P(7) = P(10);
          P(8) = P(10);
          P(9) = P(11);
          P(10) = P(11) = 0;
          Cd(3) = 2;
          dA = 0;
          dV = 0;
          return 1;
        } else {
          P(1) = P(4);
          P(3) = P(6);
        }
        Sg = 1;
        P(4) = P(9);
        P(5) = 0;
        setP(6, Y);
        P(7) = Y < P(10) ? P(10) : 0;
        P(8) = P(10);
        P(9) = P(11);
        P(10) = P(11) = 0;
        Cd(3) = 2;
        dA = 0;
        dV = 0;
        return 1;
      }
    }
  }

  // 7: a Q wave that is a P wave.
  if (PH(7) < -1) {
    if (PH(4) < 0 && PH(3) < 1 && dV < 5 && (P(1) < 1 || P(4) < 1 || S(P(1)) <= S(P(4)) + 3) &&
        (a.RefPOnset < 1 || P(1) <= a.RefPOnset - 3)) {
      // The steepness of the descent decides: a fall of 20 over 8 samples is 45 degrees and may be
      // a P wave, over 6 samples it is about 53 and remains a Q.
      const double QA = P(7) != P(6) ? std::atan((S(P(6)) - S(P(7))) / ((P(7) - P(6)) * 2.5)) * kDegrees : 90.0;
      if (!(QA > 50 || P(7) - P(6) < 4)) {
        if (P(4) == 0) {
          Sg = 1;
          P(4) = P(6);
          P(6) = P(7);
          P(7) = 0;
          P(8) = P(6);
        } else {
          // The baseline has to be re-based on the old apex first, because the search for the new
          // QRS onset measures its distance to that line.
          a.BaselinePos = P(4);
          a.BaselineValue = static_cast<std::int16_t>(S(P(4)));
          leftSlope();
          Sg = 1;
          P(1) = P(4);
          P(3) = 0;
          P(4) = P(6);
          P(5) = 0;
          int best = 0;
          double bestDiff = 0;
          // Running from the right with a strict comparison keeps the rightmost of equally close
          // samples.
          for (int i = P(7); i >= P(6) + 1; --i) {
            if (S(i) == kMissingSample) continue;
            const double d = std::fabs(S(i) - roundHalfEven(line(i)));
            if (best == 0 || d < bestDiff) {
              best = i;
              bestDiff = d;
            }
          }
          if (best != 0) setP(6, best);
          P(8) = P(7);
          if (P(7) == P(6)) P(7) = 0;
          dA = 0;
          dV = 0;
        }
        return 1;
      }
    }
    if (PH(7) < -9 && P(7) - P(6) > 3 && P(4) != 0 && P(5) < 1 && Sg >= 0 && (P(3) >= 1 || P(1) >= 1)) {
      const int level = P(3) >= 1 ? S(P(3)) : S(P(1));
      if (level <= S(P(6)) - 5) {
        // Slides the QRS onset down the Q to the last defined sample not below the foot of the P
        // wave. If that is the Q point itself, no Q remains.
        for (int i = P(7); i > P(6); --i) {
          if (S(i) == kMissingSample || S(i) < level) continue;
          const bool atQ = P(7) == i;
          setP(6, i);
          if (atQ) {
            P(8) = P(7);
            P(7) = 0;
          }
          return 1;
        }
      }
    }
    if (std::abs(PH(4)) < 6 && std::abs(PH(3)) < 6 && (a.RefPOnset < 1 || P(6) <= a.RefPOnset + 6) && P(9) > 0) {
      const int cr = NearestDefinedMonitorSample(a, L, FindMonitorBaselineCrossing(a, L, 7, 9));
      if (cr != P(7) && cr != 0) {
        const double QA = std::atan((S(P(7)) - S(cr)) / ((cr - P(7)) * 2.5)) * kDegrees;
        const double F = P(9) != P(7) ? static_cast<double>(S(P(9)) - S(P(7))) / (P(9) - P(7)) : 0.0;
        if (QA >= -60 && F > a.BaselineSlope) {
          // X is where the line from the Q to the R meets the baseline. With a flat baseline at 0,
          // a Q of -20 at 300 and a slope of 2, (-20 - 600) / -2 gives 310. F above the baseline's
          // slope keeps the divisor from being zero.
          int X = static_cast<int>(roundHalfEven((S(P(7)) - a.BaselineValue - F * P(7) + a.BaselineSlope * a.BaselinePos) /
                                                 (a.BaselineSlope - F)));
          X = std::max(X, a.QrsOnset - 4);
          if (X - P(6) > 8 && -PH(7) / static_cast<double>(X - P(6)) <= 2.0 && X >= 1 && X <= 800) {
            Sg = -1;
            P(1) = P(6);
            P(2) = P(3) = 0;
            P(4) = P(7);
            if (P(11) < 1 || PH(9) - PH(10) > 19 || PH(9) > 29) {
              P(5) = 0;
              setP(6, X);
              setP(8, X);
              P(7) = 0;
              // X is computed and need not fall on a sample at the baseline, so the window is
              // given that level there.
              a.PreparedWindow(L, X) = static_cast<std::int16_t>(roundHalfEven(line(X)));
            } else {
              // A second R exists and the first deflection is small, so the whole first R belongs
              // to the P wave and the second takes its place.
              Cd(3) = 0;
              P(5) = P(9);
              P(6) = P(10);
              P(8) = P(10);
              P(9) = P(11);
              P(7) = P(10) = P(11) = 0;
            }
            Cd(2) = 0;
            return 1;
          }
        }
      }
    }
  }

  // 8: a small P next to the QRS.
  const bool keep = PH(4) < 4 || dA > 25 || dV < -4 || (a.RefPOnset > 0 && P(1) > a.RefPOnset - 3) ||
                    (PH(4) < 7 && P(4) - P(1) > 7) || P(7) > 0 || P(6) - P(4) > 16 || (P(5) > 0 && P(6) - P(5) > 7) ||
                    (P(1) > 0 && S(P(4)) > S(P(1)) + 3);
  if (!keep && P(4) > 0) {
    a.BaselinePos = P(4);
    a.BaselineValue = static_cast<std::int16_t>(S(P(4)));
    leftSlope();
    const double F = P(9) != P(6) ? static_cast<double>(S(P(9)) - S(P(6))) / (P(9) - P(6)) : 0.0;
    if (P(6) != P(9) && F > a.BaselineSlope) {
      const int X = static_cast<int>(roundHalfEven((S(P(6)) - a.BaselineValue - F * P(6) + a.BaselineSlope * a.BaselinePos) /
                                                   (a.BaselineSlope - F)));
      if (X >= 1 && X <= 800) {
        Sg = -1;
        P(1) = P(4);
        P(2) = P(3) = 0;
        P(4) = P(6);
        P(5) = 0;
        setP(6, X);
        setP(8, X);
        P(7) = 0;
        a.PreparedWindow(L, X) = static_cast<std::int16_t>(roundHalfEven(line(X)));
        return 1;
      }
    }
  }
  return 0;
}

bool PSearch::measure() {
  // Having no P wave is a valid outcome, not a failure of the side.
  if (P(4) == 0) return true;
  bool twoPhase = false;
  if (P(3) != 0) {
    if (PH(3) > 6 && std::abs(PH(4)) > 6 && Sg > 0) {
      fail();
      return false;
    }
    // Tells one phase from two. For an inverted main wave, heights of 5 and -4 are two phases; 9
    // and -2 are one, as the ratio of 4.5 reaches 4.
    if ((PH(3) < 7 || std::abs(PH(4)) < 7) &&
        (PH(3) < 2 || std::abs(PH(4)) < 2 || Sg >= 0 || (PH(4) != 0 && std::abs(PH(3) / static_cast<double>(PH(4))) >= 4) ||
         (PH(3) != 0 && std::abs(PH(4) / static_cast<double>(PH(3))) >= 4))) {
      if (-PH(3) * Sg <= PH(4) * Sg && (Sg != -1 || PH(3) + 2 <= PH(4) * Sg)) {
        if (a.RPeakPos - P(3) < 25) {
          P(3) = 0;
        } else {
          P(1) = P(3);
          P(3) = 0;
        }
      } else {
        // The earlier phase is the larger one, so it becomes the apex, the polarity turns, and the
        // old apex marks the end.
        PH(4) = PH(3);
        Sg = -Sg;
        P(5) = P(4);
        P(4) = P(3);
        P(3) = 0;
      }
    } else {
      twoPhase = true;
      Cd(1) = 4;
      Par(1) = PH(3);
      Par(2) = static_cast<float>(-PH(4));
    }
  }
  if (!twoPhase) {
    if (Sg < 1) {
      Par(2) = static_cast<float>(-PH(4));
      // An opposite swing at the bend is added when smaller than the wave: an apex of -8 with a
      // bend of 2 gives 10.
      if (PH(5) > 0 && std::abs(PH(5)) < std::abs(PH(4))) Par(2) += PH(5);
      if (Par(2) > 3) Cd(1) = 3;
    } else {
      Par(1) = PH(4);
      if (PH(5) < 0 && std::abs(PH(5)) < std::abs(PH(4))) Par(1) -= PH(5);
      Par(17) = static_cast<float>(MeasureMonitorPeakAngle(a, L, P(4)));
      if (Par(1) > 3) Cd(1) = 2;
    }
  }
  Par(3) = std::max(Par(1), Par(2));

  // Used where the search returns without a complete duration: a single wave below 7 then falls
  // back to code 1. With start and end both found, code 2 or 3 stands.
  auto smallClass = [&]() {
    if (Cd(1) == 2 && Par(1) < 7) Cd(1) = 1;
    if (Cd(1) == 3 && Par(2) < 7) Cd(1) = 1;
  };
  if (P(1) == 0 || a.SideFlag == 0) {
    smallClass();
    return true;
  }

  // 6: the P start, refined by curvature unless it is the span's start.
  int start = P(1);
  if (P(3) >= 1 && PH(3) <= 2 && std::abs(PH(4)) > std::abs(PH(3))) start = P(3);
  auto definedDown = [&](int from, int floor) {
    for (int i = from; i >= floor; --i)
      if (S(i) != kMissingSample) return i;
    return 0;
  };
  auto definedUp = [&](int from, int ceiling) {
    for (int i = from; i <= ceiling; ++i)
      if (S(i) != kMissingSample) return i;
    return 0;
  };
  if (P(1) != a.SpanLeftStart) {
    int A0 = definedDown(start - 4, a.SpanLeftStart);
    int B0 = definedUp(start + 4, P(4));
    if (A0 == 0 || B0 == 0) {
      smallClass();
      return true;
    }
    long prevCv = -1;
    bool accepted = false;
    for (int guard = 0; guard < kWalkLimit && !accepted; ++guard) {
      // Curvature at the candidate start, from samples about 4 to each side: levels 10, 10 and 14
      // give |10 + 14 - 20| = 4, a clear bend.
      const long cv = std::labs(static_cast<long>(S(A0)) + S(B0) - 2L * S(start));
      if (cv >= 3 || (cv >= 2 && Par(3) < 10)) {
        accepted = true;
        break;
      }
      if (B0 == P(4)) {
        if (cv > 1) {
          accepted = true;
        } else if (prevCv > 1) {
          // The apex is reached without a bend here, but the previous candidate had a curvature of
          // 2; A0 still holds that position.
          start = A0;
          accepted = true;
        }
        break;
      }
      prevCv = cv;
      // The three points slide right, the old centre becoming the left arm.
      A0 = start;
      start = B0;
      B0 = definedUp(start + 4, P(4));
      if (B0 == 0) break;
    }
    if (!accepted) {
      smallClass();
      return true;
    }
  }

  // 7: PQ.
  const int end = P(7) == 0 && P(6) < P(8) ? static_cast<int>(roundHalfEven((P(6) + P(8)) / 2.0)) : P(6);
  Par(25) = static_cast<float>(end - start);
  // The highest single wave so far becomes the reference that limits relabelling in later runs; an
  // equal one replaces it.
  if (P(3) < 1 && Par(3) >= 6 && a.RefPAmplitude <= Par(3)) {
    a.RefPAmplitude = Par(3);
    a.RefPOnset = P(1);
  }

  // 8: P duration.
  int pEnd = 0;
  if (P(5) >= 1) {
    const int A0 = definedDown(std::max(P(5) - 4, static_cast<int>(P(4))), P(4));
    const int B0 = definedUp(std::min(P(5) + 4, static_cast<int>(P(6))), P(6));
    if (A0 != 0 && B0 != 0) {
      const long cv = std::labs(static_cast<long>(S(A0)) + S(B0) - 2L * S(P(5)));
      if (cv >= 3 || (cv >= 2 && Par(3) < 7)) pEnd = P(5);
    }
  }
  if (pEnd == 0) {
    const int from = P(5) != 0 ? P(5) : P(6);
    // Without a clear bend the end is sought leftwards as the first sample standing more than 1
    // off the baseline on the wave's side. With P(5) at 290 a hit at 285 gives 289; without P(5)
    // it gives 287.
    for (int i = from; i >= P(4) && i >= 1; --i)
      if (S(i) != kMissingSample && Sg * ht(i) > 1) {
        pEnd = i < P(5) ? i + 4 : i + 2;
        break;
      }
    if (pEnd == 0 && P(3) > 0)
      for (int i = P(4) - 1; i >= P(3) && i >= 1; --i)
        if (S(i) != kMissingSample && -Sg * (S(i) - line(i)) >= 3) {
          pEnd = i + 4;
          break;
        }
    if (pEnd == 0) {
      pEnd = P(5);
      if (P(5) == 0) {
        smallClass();
        return true;
      }
    }
  }
  Par(24) = static_cast<float>(pEnd - start);
  // A zero duration marks one not to be relied on: with a tremor of 2, an amplitude of 5 is below
  // 6 and drops it.
  if ((Par(24) > 20 && P(5) == 0 && Cd(1) == 4) || Par(3) < 5 || Par(3) < 3 * a.LeadTremorAmplitude[L]) Par(24) = 0;
  return true;
}

}  // namespace

// The polarity is handed back even when the side failed; the atrial search needs a P apex and a
// side not marked as failed.
void FindMonitorPWave(MonitorWorkArea& a, int& k, int L, int C) {
  PSearch s(a, L, C, k);
  const bool measured = s.run();
  a.TurnSign = static_cast<std::int16_t>(s.Sg);
  if (measured && a.ApproxFailed(L, 1, C) == 0 && a.ComplexPoints[4] > 0) FindMonitorAtrialWaves(a, L);
}

}  // namespace talvesk::monitor
