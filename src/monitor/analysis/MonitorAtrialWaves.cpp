// Stage 3, left of a measured P wave: up to four more waves of atrial size,
// their heights above the neighbouring troughs and base widths, and what they
// make of the complex's form code 9 (a blocked P wave, or a train of small,
// large, irregular or regular waves).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "monitor/analysis/MonitorBoundaryTables.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

// Pieces are numbered from R leftwards, so a higher index lies earlier in time, and wave 1 is the
// P wave already measured. Code 9 is written only when further waves are accepted; each early
// return leaves it as it was.
void FindMonitorAtrialWaves(MonitorWorkArea& a, int L) {
  const detail::PieceView t{a, L};
  const int count = a.ApproxCount;
  const int Sg = a.TurnSign;
  auto P = [&](int m) -> int { return a.ComplexPoints[m]; };
  auto S = [&](int i) {
    // A sample stage 2 left out reads as the nearest one it kept.
    if (t.S(i) != kMissingSample) return t.S(i);
    const int j = NearestDefinedMonitorSample(a, L, i);
    return j > 0 ? t.S(j) : 0;
  };
  // Height above the sloping baseline: with value 10 at position 100 and slope 0.1, the baseline
  // at 60 is 6, so a sample of 20 there has height 14.
  auto h = [&](int i) {
    return static_cast<int>(roundHalfEven(S(i) - (a.BaselineValue + (i - a.BaselinePos) * static_cast<double>(a.BaselineSlope))));
  };
  auto& C9 = a.ComplexCodes[9];

  int Wave[6] = {}, Amp[6] = {}, Width[6] = {};
  Width[1] = P(6) - P(1);
  int ref = 0;
  const int roundedPar1 = static_cast<int>(roundHalfEven(a.ComplexParams[1]));
  if (Sg > 0) {
    Amp[1] = roundedPar1;
    ref = P(4);
  } else if (P(5) > 0 && P(6) - P(5) >= 12 && S(P(5)) - S(P(6)) > 2) {
    Amp[1] = roundedPar1;
    ref = P(5);
    Width[1] = P(6) - P(5);
  } else if (P(3) > 0) {
    Amp[1] = roundedPar1;
    ref = P(3);
    Width[1] = P(4) - P(1);
  } else {
    Amp[1] = S(P(1)) - S(P(4));
    ref = P(1);
  }
  int j = 2;
  while ((t.Bwer(j) > ref || t.Bwer(j) == 0) && t.B(j) > ref && j <= count) ++j;
  if (j > count) return;
  Wave[1] = j;

  // Collect the waves further left.
  int n = 1;
  for (int guard = 0; guard < 4 * kMonitorWindowLength; ++guard) {
    // Looks for the highest candidate within 40 samples left of the last wave and widens the range
    // by 12 until one turns up or the pieces run out. From a wave at 100 that means pieces beyond
    // 60, then beyond 48.
    int W = 40, best = -32000, bestPiece = 0;
    j = Wave[n] + 1;
    bool done = false;
    for (;;) {
      while (j <= count && t.B(j) > t.B(Wave[n]) - W) {
        if (t.Bwer(j) > 0 || t.Biz(j) > 0) {
          const int x = t.Bwer(j) > 0 ? t.Bwer(j) : t.Biz(j);
          const int hx = h(x);
          if (hx > best && (t.B(Wave[n]) - t.B(j) >= 20 || hx > Amp[1])) {
            bestPiece = j;
            best = hx;
          }
        }
        ++j;
      }
      if (bestPiece != 0) break;
      W += 12;
      if (j > count || W > 2 * kMonitorWindowLength) {
        done = true;
        break;
      }
    }
    if (done || (bestPiece == count && t.A(count) > 0)) break;
    ++n;
    Wave[n] = bestPiece;
    Amp[n] = best;
    // Two finds less than 20 samples apart count as one wave, so the new one replaces its
    // neighbour, even wave 1.
    if (t.B(Wave[n - 1]) - t.B(bestPiece) < 20) {
      Wave[n - 1] = bestPiece;
      Amp[n - 1] = best;
      --n;
    }
    if (n >= 5 || j > count) break;
  }
  if (n < 2) return;

  // Measure each wave between its troughs and accept those of atrial size.
  std::vector<int> acc = {1};
  int sumAmp = Amp[1], sumWidth = Width[1];
  auto pieceX = [&](int p) { return t.Bwer(p) > 0 ? t.Bwer(p) : t.B(p); };
  for (int m = 2; m <= n; ++m) {
    int troughR = 0, lowR = 32000;
    for (int p = Wave[m - 1] + 1; p < Wave[m]; ++p)
      if (h(pieceX(p)) < lowR) {
        lowR = h(pieceX(p));
        troughR = pieceX(p);
      }
    int lowL = 32000, troughL = t.B(Wave[m]);
    if (m == n && t.B(Wave[m]) - a.SpanLeftStart < 30) {
      troughL = a.SpanLeftStart;
      lowL = h(a.SpanLeftStart);
    }
    const int limit = m < n ? Wave[m + 1] : count + 1;
    if (!(m == n && Wave[m] == count))
      for (int p = Wave[m] + 1; p < limit && t.B(Wave[m]) - t.B(p) < 40; ++p)
        if (h(pieceX(p)) < lowL) {
          lowL = h(pieceX(p));
          troughL = pieceX(p);
        }
    if (lowL == 500) lowL = Amp[m];
    // Height is counted from the mean of both troughs: 25 with troughs at 4 and 7 loses 6 and
    // becomes 19.
    Amp[m] -= static_cast<int>(roundHalfEven((static_cast<double>(lowR) + lowL) / 2));
    Width[m] = troughR - troughL;
    // The second test matters for small waves. With Amp[1] = 9 the first needs more than 6, while
    // the second lets a height of 6 pass, being above 5.625 and above 5.
    if (Width[m] > 12 && (Amp[m] > Amp[1] / 1.5 || (Amp[m] > Amp[1] / 1.6 && Amp[m] > 5))) {
      acc.push_back(m);
      // sumWidth can be set outright because up to this point it holds only Width[1].
      if (acc.size() == 2 && Width[m] < Width[1] - 4 && Sg > 0 && P(5) > 0) {
        Width[1] = P(5) - P(1);
        sumWidth = P(5) - P(1);
      }
      sumAmp += Amp[m];
      sumWidth += Width[m];
    }
  }
  if (acc.size() == 1) return;

  const int K = static_cast<int>(acc.size());
  const int meanAmp = static_cast<int>(roundHalfEven(static_cast<double>(sumAmp) / K));
  const int meanWidth = static_cast<int>(roundHalfEven(static_cast<double>(sumWidth) / K));
  if (K == 2) {
    const int V = acc[1];
    const int gap = t.B(Wave[1]) - t.B(Wave[V]);
    if (gap > 40 && t.B(Wave[V]) - a.SpanLeftStart < 25) return;
    // Two waves this far apart are never a train; they give code 1 or nothing. With NormalRR 200
    // and QtNorm 0.36, X is 128, so the gap must lie above 64 and below about 111.
    if (gap > 60) {
      if (t.B(Wave[V]) - a.SpanLeftStart <= 30) return;
      const double X = roundHalfEven(a.NormalRR - a.QtNorm * 200.0);
      if (gap > 0.5 * X && gap < a.NormalRR / 1.8 && Amp[V] >= 6) C9 = 1;
      return;
    }
  }
  // Later tests overwrite earlier ones, so their order ranks the codes. Above a mean height of 15,
  // one wave that strays by more than 10 in width or half the mean in height settles on 4 and
  // skips the test for regular waves.
  if (meanAmp > 2) C9 = 2;
  if (meanAmp >= 10 && (K > 2 || Sg < 0)) C9 = 3;
  if (meanAmp > 15) {
    C9 = 3;
    for (int v : acc)
      if (std::abs(meanWidth - Width[v]) > 10 || std::fabs(static_cast<double>(meanAmp - Amp[v])) / meanAmp > 0.5) {
        C9 = 4;
        return;
      }
  }
  if ((meanAmp > 15 && meanWidth > 20) || (meanAmp > 20 && Width[acc[1]] >= 28)) {
    // Every accepted wave has to fit: with mean height 20 and mean width 24, heights of 14 to 26
    // and widths of 17 to 31 pass.
    bool regular = true;
    for (int v : acc)
      if (std::abs(meanWidth - Width[v]) > 7 || std::fabs(static_cast<double>(meanAmp - Amp[v])) / meanAmp > 0.35)
        regular = false;
    if (regular) C9 = 5;
  }
}

}  // namespace talvesk::monitor
