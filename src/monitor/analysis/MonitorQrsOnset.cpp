// Stage 3, left side: the R peak or peaks, an optional Q wave and the QRS
// onset, read from the pieces of the left side walked leftwards from R0.

#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorBoundaryTables.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

// Walks the pieces of one lead and cycle as a state machine over k and writes the QRS points into
// ComplexPoints and the form codes into ComplexCodes. The A phases climb to the peak and settle
// point 9, then B follows the far side down. From B the walk ends in Foot or, once point 7 is
// taken, passes to C, which either ends it or hands over to SecondR, and SecondR returns to B for
// another peak. k is the caller's variable and stays where the walk stopped. A failed walk sets
// ApproxFailed(L, 1, C) and returns before the closing corrections, with codes and points already
// written left in place.
void FindMonitorQrsOnset(MonitorWorkArea& a, int& k, int L, int C) {
  detail::PieceView t{a, L};
  auto B = [&](int n) { return t.B(n); };
  auto A = [&](int n) { return t.A(n); };
  auto D = [&](int n) { return t.D(n); };
  auto H = [&](int n) { return t.H(n); };
  auto PH = [&](int m) { return t.PH(m); };
  auto S = [&](int i) { return t.S(i); };
  auto& P = a.ComplexPoints;
  auto& Cd = a.ComplexCodes;
  auto Nearest = [&](int x) { return static_cast<std::int16_t>(NearestDefinedMonitorSample(a, L, x)); };
  // H(x) must lie above 8 and below both 60 and PH(9) - 20. With PH(9) at 70 the upper bound is
  // 50, with PH(9) at 100 it is 60.
  auto notch = [&](int x) {
    if (H(x) > 8 && H(x) < PH(9) - 20 && H(x) < 60) Cd[2] = 2;
  };
  // Captures k by reference, so it judges the piece k points to at the moment of the call. The
  // product of the two A values is negative just for opposite signs; a zero does not count as a
  // turn.
  auto slopeBreak = [&]() {
    if ((std::abs(H(k + 1) - H(k)) > 7 && A(k - 1) * A(k) < 0) || D(k) > 1) Cd[6] = 6;
  };
  // Six below the known onset: QrsOnset 200 gives 194, and a piece whose B is under 194 is treated
  // as lying beyond the complex.
  const int onsetLimit = a.QrsOnset - 6;
  const int count = a.ApproxCount;

  a.AngleLimit1 = 17;
  a.AngleLimit2 = 30;
  a.AngleLimit3 = 43;
  // The tests below read these local values and not the three fields, so both sets have to be
  // changed together.
  const double L1 = 17, L2 = 30, L3 = 43;
  a.SideFlag = 1;
  k = 1;

  enum class Phase { A1, A2, A4, A5, B, Foot, C, SecondR, Finish, Fail };
  Phase ph = Phase::A1;
  // Every phase advances k or ends; the budget only guards against a
  // sequence of jumps back that the piece table cannot end.
  for (int budget = 0; ph != Phase::Finish && ph != Phase::Fail; ++budget) {
    if (budget > kWalkLimit) {
      ph = Phase::Fail;
      break;
    }
    // A case that breaks without setting ph is entered again on the next pass with the k it left
    // behind. Phases B and C rely on this to go on walking.
    switch (ph) {
      case Phase::A1:  // A.1
        // k is raised before the first look, so the walk starts at piece 2. Point 9 is rewritten
        // at each step and ends on the first piece whose A is 30 or less. The break leaves just
        // the inner loop, which is why k is tested again after it.
        do {
          ++k;
          if (k > 19) break;
          TakeMonitorSegmentPeak(a, 9, k);
          a.ComplexPointHeights[9] = static_cast<std::int16_t>(H(k));
        } while (A(k) > L2);
        if (k > 19) {
          ph = Phase::Fail;
          break;
        }
        ph = Phase::A2;
        break;

      case Phase::A2:  // A.2 and A.3
        if (A(k) < -L2) {
          Cd[3] = 2;
          ph = Phase::B;
          break;
        }
        if (B(k + 1) < onsetLimit || D(k) > 12) {
          ph = Phase::A4;
          break;
        }
        if (A(k) < -L1 && H(k) - H(k + 1) > 5) {
          Cd[3] = 2;
          ph = Phase::B;
          break;
        }
        if (k > 19) {
          ph = Phase::Fail;
          break;
        }
        if (B(k + 2) < onsetLimit) {
          ph = Phase::A4;
          break;
        }
        // The next piece does not fall steeply, so the one after it must, with A at -33 or less,
        // or the far-wave check decides. slopeBreak has to run before ++k because it judges the
        // piece being left.
        if (A(k + 1) >= -L2) {
          if (k > 15) {
            ph = Phase::Fail;
            break;
          }
          if (B(k + 3) < onsetLimit || A(k + 2) > -33) {
            ph = Phase::A4;
            break;
          }
          slopeBreak();
          notch(k + 2);
          ++k;
          if (k > 20) {
            ph = Phase::Fail;
            break;
          }
        }
        ph = Phase::A5;
        break;

      // Looks for pieces 25 to 70 below B(k), both ends excluded: for B(k) = 300 that is 231 to
      // 274. One of them higher than H(k) - 15 makes this the main peak, and so does finding none;
      // otherwise the climb goes on in A5.
      case Phase::A4: {  // A.4 far-wave check
        bool found = false, large = false;
        for (int j = k + 1; j <= count; ++j)
          if (B(k) - 70 < B(j) && B(j) < B(k) - 25) {
            found = true;
            if (H(j) > H(k) - 15) large = true;
          }
        if (!found) large = true;
        if (large || k >= count - 1) {
          // A nearly level piece here means no fall worth following, so the onset is set 2 or 4
          // below B(k) and the walk ends. For B(k) = 300, A(k) = -6 aims at 298 and A(k) = -12 at
          // 296.
          if (A(k) >= -15) {
            if (B(k + 1) <= onsetLimit || A(k + 1) >= -L1 || A(k) >= -5) {
              Cd[3] = 1;
              P[8] = P[9];
              P[6] = A(k) >= -8 ? Nearest(B(k) - 2) : Nearest(B(k) - 4);
              ph = Phase::Finish;
              break;
            }
            ++k;
          }
          Cd[3] = 2;
          ph = Phase::B;
          break;
        }
        ++k;
        ph = Phase::A5;
        break;
      }

      case Phase::A5:  // A.5
        slopeBreak();
        if (k > 2) notch(k + 1);
        // Still rising, so A1 moves to the next piece and takes point 9 anew.
        if (H(k) < H(k + 1)) {
          ph = Phase::A1;
        } else {
          Cd[3] = 2;
          ph = Phase::B;
        }
        break;

      case Phase::B: {  // B.1
        ++k;
        if (k > 20) {
          ph = Phase::Fail;
          break;
        }
        if (k > count) {
          // The pieces have run out before a foot was found, so the onset falls back to the left
          // end of the span.
          P[6] = Nearest(a.SpanLeft + 1);
          ph = Phase::Finish;
          break;
        }
        // B.2
        if (A(k) < -L2 && A(k - 1) + 15 < A(k)) {
          if (D(k) > 1) {
            notch(k);
            if (A(k + 1) < A(k)) Cd[6] = 6;
          }
          if (D(k) > 1 && D(k + 1) > 1 && H(k) < PH(9) - 20 && H(k) < 60 &&
              ((k + 2 <= count && A(k + 1) < -L1 && H(k + 1) > 8) || (k + 3 <= count && A(k + 2) < -L2 && H(k + 2) > 8)))
            Cd[2] = 2;
        }
        // Step B.2 above merely sets codes; a steep fall stays in B whatever it marked.
        if (A(k) < -L2) break;  // B.3
        if (A(k) > L2 && H(k) < H(k + 1) - 10) {  // B.4
          TakeMonitorSegmentPeak(a, 7, k);
          ph = Phase::C;
          break;
        }
        // B.3 has already taken A(k) below -30, so this is a shoulder between -30 and -17 that is
        // flatter than the piece before it.
        if (A(k) < -L1 && A(k - 1) < A(k) && 1 < D(k) && D(k) < 16) {  // B.5
          if (H(k) < 9 || H(k) >= PH(9) - 20 || H(k) > 59) {
            if (A(k - 1) + 20 < A(k) && A(k + 1) + 20 < A(k)) Cd[6] = 6;
          } else {
            Cd[2] = 2;
          }
          break;
        }
        if (A(k) < -10 && D(k) <= 3 && A(k + 1) > A(k)) {  // B.6
          ++k;
          if (A(k) <= L2) {
            ph = Phase::Foot;
          } else {
            TakeMonitorSegmentPeak(a, 7, k);
            ph = Phase::C;
          }
          break;
        }
        if (-7 < H(k) && H(k) < 5 && D(k) > 3) {  // B.7
          ph = Phase::Foot;
          break;
        }
        // A flat piece between two steeper ones. The ++k here and the one at the top of B together
        // skip the steep piece after it as well.
        if (k + 2 <= count && B(k + 2) > onsetLimit && D(k) > 1 && A(k - 1) < A(k) && A(k + 1) < A(k) &&
            ((A(k + 1) < -L2 && D(k) < 9) || (A(k + 1) < -L1 && D(k) < 5))) {  // B.8
          notch(k + 1);
          Cd[6] = 6;
          ++k;
          break;
        }
        bool again = false;  // B.9
        for (int j = k + 1; j <= k + 3; ++j)
          if (j < count && A(j) < -L3 && ((B(j) > B(k) - 20 && H(j) > 40) || (B(j) > B(k) - 12 && H(j) > 20))) {
            if (H(j) < PH(9) - 20 && H(j) < 60) Cd[2] = 2;
            Cd[6] = 6;
            // One short of j, because B raises k first: with j = 7, k becomes 6 and the next pass
            // examines 7.
            k = j - 1;
            again = true;
            break;
          }
        if (again) break;
        if (B(k + 1) < onsetLimit || D(k) > 14) {  // B.10
          ph = Phase::Foot;
          break;
        }
        // When this fails the curve is clearly turning upward, and point 7 is taken at once
        // without the checks inside.
        if ((A(k) <= L1 || A(k) <= A(k + 1)) && (D(k) > 3 || A(k + 1) <= L2) && (D(k) != 4 || A(k + 1) <= L3)) {  // B.11
          if (k > 19) {
            ph = Phase::Fail;
            break;
          }
          if (B(k + 2) < onsetLimit || std::fabs(A(k + 1)) < L2 || (A(k + 1) > 0 && A(k + 2) > -L2) ||
              (A(k + 1) < 0 && A(k + 2) > L2)) {
            ph = Phase::Foot;
            break;
          }
          notch(k);
          if ((std::abs(H(k + 1) - H(k)) > 7 && A(k - 1) * A(k) < 0) || D(k) > 1 || (A(k + 1) < A(k) && A(k + 1) < A(k - 1)))
            Cd[6] = 6;
          if (A(k) < 0) break;
          if (H(k + 1) <= H(k)) {
            ++k;
            if (k > 20) {
              ph = Phase::Fail;
              break;
            }
          }
        }
        TakeMonitorSegmentPeak(a, 7, k);  // B.12
        ph = Phase::C;
        break;
      }

      // Steps back towards the peak while the earlier piece is closer to zero height and not
      // steep, so the foot does not land on a later deflection.
      case Phase::Foot:
        while (std::abs(H(k)) > 10 && k > 1 && std::abs(H(k - 1)) < std::abs(H(k)) && std::fabs(A(k - 1)) < L2) --k;
        P[8] = static_cast<std::int16_t>(B(k));
        // A small dip just before the foot counts as a Q point. P[6] must end up below P[7], or
        // the last statement of the function clears P[7] again.
        if (A(k) > 6 && D(k) < 8 && H(k) < -1) {
          P[7] = static_cast<std::int16_t>(B(k));
          P[6] = Nearest(B(k) - 2);
          ++k;
        } else {
          P[6] = static_cast<std::int16_t>(B(k));
        }
        ph = Phase::Finish;
        break;

      case Phase::C: {
        ++k;  // C.1
        if (k > 20) {
          ph = Phase::Fail;
          break;
        }
        if (k > count) {
          P[6] = Nearest(a.SpanLeft + 1);
          ph = Phase::Finish;
          break;
        }
        if (A(k) > L3 ||
            (A(k) > L2 && D(k) < 9 &&
             (std::abs(H(k)) > 10 || (std::abs(H(k + 1)) < std::abs(H(k)) && std::fabs(A(k + 1)) < A(k)) || PH(k + 1) < -2)) ||
            (A(k) > L1 && A(k - 1) - A(k) < 30 && H(k + 1) < 2))  // C.2
          break;
        // Falling again after point 7 means there is another peak. k goes back one so that SecondR
        // starts from the piece before the fall.
        if (A(k) < -L3 || (A(k) < -25 && 1 < D(k) && D(k) < 16 && H(k) > 3) ||
            (A(k) < -L1 && 1 < D(k) && D(k) < 9 && H(k) > 3)) {  // C.3
          --k;
          ph = Phase::SecondR;
          break;
        }
        if (k < 16 && D(k) < 5 && D(k + 1) < 16 && ((A(k + 1) < -L1 && D(k + 1) > 1 && H(k) > 4) || A(k + 1) < -L2)) {  // C.4
          ph = Phase::SecondR;
          break;
        }
        if (k < 16 && D(k) < 4 && D(k + 1) < 16 && H(k) < -4 && ((A(k + 1) > L2 && D(k + 1) > 1) || A(k + 1) > L3))  // C.5
          break;
        if (k + 2 < count && H(k) > 20 && D(k) + D(k + 1) < 7 && A(k + 2) < -L2 && B(k + 2) > onsetLimit)  // C.6
          break;
        TakeMonitorSegmentBend(a, 6, k);  // C.7
        // Point 6 is never left below B(k), the value point 8 receives.
        if (P[6] < B(k)) P[6] = static_cast<std::int16_t>(B(k));
        P[8] = static_cast<std::int16_t>(B(k));
        ph = Phase::Finish;
        break;
      }

      case Phase::SecondR:
        // A further peak is already set aside in points 10 and 11. The one with the higher sample
        // stays in 11; if the current peak is lower, its point 7 still replaces point 10 when it
        // is at least as deep.
        if (Cd[3] == 5) {
          if (S(P[9]) < S(P[11])) {
            if (S(P[7]) <= S(P[10])) P[10] = P[7];
          } else {
            P[11] = P[9];
            P[10] = P[7];
          }
        } else {
          Cd[3] = 5;
          P[10] = P[7];
          P[11] = P[9];
        }
        if (A(k) <= 0) {
          TakeMonitorSegmentPeak(a, 9, k);
          ++k;
        } else {
          ++k;
          TakeMonitorSegmentPeak(a, 9, k);
        }
        // The old point 7 now lives in point 10, so B starts the new peak without one.
        P[7] = 0;
        ph = Phase::B;
        break;

      case Phase::Finish:
      case Phase::Fail:
        break;
    }
  }
  if (ph == Phase::Fail) {
    a.ApproxFailed(L, 1, C) = 1;
    return;
  }
  // Finish
  if (P[6] == P[8] && P[6] > 0 && S(P[6] + 1) == kMissingSample) {
    // The onset borders a gap of missing samples. Point 8 crosses the gap if the mean change is
    // under 1.0 per sample: a difference of 5 over 10 samples gives 0.5 and moves it.
    int j = P[6] + 1;
    while (j <= 800 && S(j) == kMissingSample) ++j;
    if (j <= 800 && std::abs(S(j) - S(P[6])) / static_cast<double>(j - P[6]) < 1.0) P[8] = static_cast<std::int16_t>(j);
  }
  if (P[7] <= P[6]) P[7] = 0;
}

}  // namespace talvesk::monitor
