// Stage 3, right side: the S wave, a second R and the QRS end, read from the
// pieces of the right side walked rightwards from R0; then the T wave and the
// measures of the complex (MonitorTWave.cpp).

#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorBoundaryTables.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace detail {
// The T search, the T end and the QRS and ST measures that end the right
// side; false when the side failed.
void FindMonitorTWave(MonitorWorkArea& a, int& k, int L, int C);
}  // namespace detail

namespace {

// False when the right side failed.
bool findQrsEnd(MonitorWorkArea& a, int& k, int L, int C) {
  // P[9] is the R, P[12] the S, P[13] the QRS end; with a second R, P[11] holds it and P[10] the S
  // between the two. Positive angles fall to the right, so a steep positive piece leads into an S
  // wave.
  detail::PieceView t{a, L};
  auto B = [&](int n) { return t.B(n); };
  auto A = [&](int n) { return t.A(n); };
  auto A2 = [&](int n) { return t.A2(n); };
  auto D = [&](int n) { return t.D(n); };
  auto H = [&](int n) { return t.H(n); };
  auto PH = [&](int m) { return t.PH(m); };
  auto S = [&](int i) { return t.S(i); };
  auto& P = a.ComplexPoints;
  auto& Cd = a.ComplexCodes;
  const int count = a.ApproxCount;
  const int qrsEnd = a.QrsEnd;
  auto fail = [&]() {
    a.ApproxFailed(L, 2, C) = 1;
    return false;
  };

  a.AngleLimit1 = 22;
  a.AngleLimit2 = 35;
  a.AngleLimit3 = 27;
  const double L1 = 22, L2 = 35, L3 = 27;
  int secondR = 0;
  a.BaselinePos = P[6];
  a.BaselineValue = static_cast<std::int16_t>(S(P[6]));
  // Walk advances before it reads, so the first piece tested is 3 and the look back to k - 2 stays
  // at 1 or above.
  k = 2;

  enum class Step { Walk, End, Fall, Rise, Rise2, Low, Here, SecondR, Check };
  Step st = Step::Walk;
  for (int budget = 0; st != Step::Check; ++budget) {
    if (budget > kWalkLimit) return fail();
    switch (st) {
      case Step::Walk:
        ++k;
        if (k > 20 || k > count) return fail();
        // More than 35 degrees downwards, with a real drop or a short piece, starts an S wave.
        if (A(k) > L2 && (H(k) < -5 || D(k) <= 8)) {
          st = Step::Rise;
          break;
        }
        if ((A(k) < -L1 && D(k) < 9) || (A(k) < -L2 && H(k) > 10)) {
          st = Step::Fall;
          break;
        }
        if (B(k + 1) <= qrsEnd && k + 1 <= count) {
          if (A(k) > L1 && (H(k) < -5 || D(k) < 9)) {
            st = Step::Rise;
            break;
          }
          // The index is checked before each look further ahead. The end is accepted here only if
          // the following pieces are gentle or already lie beyond the expected QRS.
          if (k + 1 > 17) return fail();
          if (B(k + 2) <= qrsEnd && k + 2 <= count && std::fabs(A(k + 1)) <= L2 && (A(k + 1) <= L3 || H(k) > -11) &&
              (A(k + 1) <= L1 || H(k) > -16)) {
            if (k + 2 > 17) return fail();
            if (B(k + 3) > qrsEnd || k + 3 > count || std::fabs(A(k + 2)) <= L2) {
              st = Step::End;
              break;
            }
          }
          // The next vertex still lies inside the expected QRS.
          if (A(k) > 0) {
            st = Step::Rise;
            break;
          }
          if (D(k) > 1) Cd[6] = 6;
          if (PH(9) < 10 && P[11] == 0 && P[12] == 0) Cd[2] = 2;
          // Leaves the switch with the step unchanged, so the next piece is read.
          break;  // Walk again
        }
        st = Step::End;
        break;

      case Step::End:
        Cd[4] = 1;
        P[13] = static_cast<std::int16_t>(B(k));
        if (k + 2 < count && A(k) > 5 && D(k) < 5 && A(k + 1) < 0) Cd[14] = 2;
        st = Step::Check;
        break;

      case Step::Fall:
        if (D(k) < 8 && PH(9) < 10 && P[11] == 0 && P[12] == 0 && A(k + 1) < A(k)) Cd[2] = 2;
        if ((A(k - 1) + 20 < A(k) || A(k - 2) + 25 < A(k)) && (A(k + 1) + 20 < A(k) || A(k + 2) + 25 < A(k)) && D(k) > 2 &&
            H(k) > 20)
          Cd[6] = 6;
        if (A(k - 1) + 35 < A(k) && D(k) > 1 && A(k) > -45) Cd[14] = 2;
        st = Step::Walk;
        break;

      case Step::Rise:
        // An S already found gives way only to a point as low or lower.
        if (P[12] < 1 || S(B(k)) <= S(P[12])) {
          TakeMonitorSegmentPeak(a, 12, k);
          Cd[4] = 3;
        }
        st = Step::Rise2;
        break;

      case Step::Rise2:
        ++k;
        if (k > 20 || k > count) return fail();
        if ((A(k) > 2 * L3 && A2(k) > 2 * L3) || (A(k) > L2 && A2(k) > L2 && H(k) < -30)) {
          if (k + 1 > count || (B(k + 1) >= qrsEnd + 8 && S(B(k + 1)) >= S(P[6]) + 50)) st = Step::Here;
          break;
        }
        // A steep climb after the S means another R, so the end is not yet reached.
        if (A(k) < -L2) {
          st = Step::SecondR;
          break;
        }
        if (B(k + 1) > qrsEnd || k + 1 > count) {
          st = Step::Here;
          break;
        }
        if (A(k) < -L1) {
          st = Step::Low;
          break;
        }
        if (A(k) > 20 && A(k - 1) - A(k) < A(k) && D(k + 1) > 8 && std::fabs(A(k + 1)) < A(k) - 10) break;
        if (k + 1 > 17) return fail();
        if (B(k + 2) > qrsEnd || k + 2 > count || (std::fabs(A(k + 1)) < L2 && D(k) + D(k + 1) >= 12)) {
          st = Step::Here;
          break;
        }
        if (B(k + 3) > qrsEnd || k + 3 > count) {
          if ((std::fabs(A(k)) < L1 && std::abs(H(k)) < 15) || (A(k) < L3 && A(k - 1) - A(k) > 15 && H(k) > -5) ||
              (A(k) < L2 && A(k - 1) - A(k) > 30 && H(k) > -5)) {
            st = Step::Here;
            break;
          }
        }
        if (A(k) <= 0) st = Step::Low;
        break;

      case Step::Low:
        // A moderate climb counts as a second R only when it is short and rises more than 5;
        // otherwise the QRS ends at this vertex.
        st = D(k) <= 12 && H(k) > 5 ? Step::SecondR : Step::Here;
        break;

      case Step::Here:
        P[13] = static_cast<std::int16_t>(B(k));
        st = Step::Check;
        break;

      case Step::SecondR:
        if (Cd[3] != 5) {
          Cd[3] = 5;
          // The S found so far now lies between the two R waves, which frees P[12] for an S after
          // the second one.
          P[10] = P[12];
          P[12] = 0;
          secondR = 1;
          TakeMonitorSegmentPeak(a, 11, k);
        } else {
          if (PH(9) < 10 && S(P[11]) < S(P[9])) Cd[2] = 2;
          // Of several later peaks the highest stays as second R, and the lower of the two S
          // points is kept between them.
          if (S(B(k)) >= S(P[11])) {
            TakeMonitorSegmentPeak(a, 11, k);
            secondR = 1;
            if (S(P[12]) <= S(P[10])) P[10] = P[12];
            P[12] = 0;
          }
        }
        st = Step::Walk;
        break;

      case Step::Check:
        break;
    }
  }

  // Check: is the QRS end plausible?
  int limit = 0;
  // A second R is believed only if the QRS stays short. From R to end 35 samples pass with a
  // NormalRR of 150, where the bound is 38, but not with 120, where it is 32.
  if (secondR == 0 || P[13] - P[9] < 32 || (P[13] - P[9] < 38 && a.NormalRR > 140)) {
    if (S(P[13]) - S(P[6]) >= 50 && P[12] != 0)
      limit = P[13];
    else
      return true;
  } else {
    // The second R is rejected: the S before it becomes the S again, and the end must lie between
    // that S and the rejected peak.
    P[12] = P[10];
    P[10] = 0;
    limit = P[11];
    P[11] = 0;
    Cd[3] = 2;
    Cd[4] = 3;
  }
  int flat = 0;
  double flatAngle = 90;
  // Looks for the flattest piece between the S and the limit, the preferred place for the end.
  for (int j = 1; j <= 23 && B(j) < limit; ++j) {
    if (B(j) < P[12]) continue;
    if (std::fabs(A(j)) < flatAngle) {
      flatAngle = std::fabs(A(j));
      flat = j;
    }
  }
  int nearPos = 0;
  double nearDiff = 90;
  // As a second choice, finds the defined sample closest to the level of the QRS onset; if even
  // that is 50 or more away, the side fails.
  for (int u = P[12]; u <= limit; ++u) {
    if (S(u) == kMissingSample) continue;
    const double d = std::abs(S(u) - S(P[6]));
    if (d < nearDiff) {
      nearDiff = d;
      nearPos = u;
    }
  }
  if (nearDiff >= 50 || nearPos == 0) return fail();
  // The flat piece wins if it is below 55 degrees and its vertex lies within 29 of the onset
  // level. k is moved along with the end, because the T search continues from it.
  if (flat == 0 || flatAngle >= 55 || std::abs(S(B(flat)) - S(P[6])) > 29) {
    --k;
    P[13] = static_cast<std::int16_t>(nearPos);
  } else {
    k = flat;
    P[13] = static_cast<std::int16_t>(B(flat));
  }
  // An end that coincides with the S leaves no S wave, so the code returns to 1.
  if (P[13] == P[12]) {
    P[12] = 0;
    Cd[4] = 1;
  }
  return true;
}

}  // namespace

void FindMonitorQrsEndAndT(MonitorWorkArea& a, int& k, int L, int C) {
  // The T search relies on the QRS end and on k, so it is skipped when the end was not found.
  if (!findQrsEnd(a, k, L, C)) return;
  detail::FindMonitorTWave(a, k, L, C);
}

}  // namespace talvesk::monitor
