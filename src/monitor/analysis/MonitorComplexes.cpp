// Stage 2 of the live analysis: the normal QT, the 4-sample interference of
// every lead, the prepared window with the QRS points of every lead and
// window cycle, the span of every cycle, the thinned points with their
// tremor smoothing, and the isoline of every lead and cycle.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

// Turns the analysis window into a sparse prepared row per lead: detail inside the QRS, one mean
// per four samples outside. For each lead and cycle the signal is first freed of interference or
// smoothed, then scanned for its QRS points. The lead with the largest first complex then fixes
// the span of each cycle, and the points are thinned within it. The steps hand over through single
// work-area fields such as WorkRangeFrom, WorkLeftLimit and InterferenceFlag, which the next cycle
// overwrites, so their order matters and results are copied to per-cycle tables at once.
constexpr double kDegrees = 57.29577951308232;

// Row views that keep every access inside the window: reads outside see the
// nearest sample, writes outside are dropped. Only a hostile signal drives
// the walks there.
struct Row {
  // Borrowed pointer to sample 1 of a row of 800; index i maps to data[i - 1].
  std::int16_t* data;
  int operator()(int i) const { return data[std::clamp(i, 1, 800) - 1]; }
  void set(int i, long v) const {
    if (i >= 1 && i <= 800) data[i - 1] = analysis::clampToSmallInt(v);
  }
};

Row windowRow(MonitorWorkArea& a, int L) { return Row{a.AnalysisWindow.at(L, 1)}; }
Row preparedRow(MonitorWorkArea& a, int L) { return Row{a.PreparedWindow.at(L, 1)}; }

// The next scan overwrites the Scan fields, so this must directly follow each scan. The onset goes
// into two tables because later steps move QrsQn and CycleQn separately.
void storeScan(MonitorWorkArea& a, int L, int c) {
  a.QrsQn(L, c) = a.ScanQn;
  a.QrsQ(L, c) = a.ScanQ;
  a.QrsR3(L, c) = a.ScanR3;
  a.QrsQ3(L, c) = a.ScanQ3;
  a.QrsR2(L, c) = a.ScanR2;
  a.QrsS2(L, c) = a.ScanS2;
  a.QrsSt(L, c) = a.ScanSt;
  a.CycleQn(L, c) = a.ScanQn;
  a.CycleR0(L, c) = a.ScanR0;
  a.CycleS0(L, c) = a.ScanS0;
}

}  // namespace

// If no span can be found for a cycle, it returns early with MonitorAnalysisFailed set and does
// not fill the isoline tables.
void PrepareMonitorComplexes(MonitorWorkArea& a) {
  const int N = a.AnalysisLeadCount;
  const int WCC = a.WindowCycleCount;

  {
    // Worked in hundredths and capped at 40: a rate of 100 gives 29, so 0.29. An unknown rate also
    // gets 40. Above 135 fixed steps replace the root, tested from the highest rate down so that
    // the first match is the right one.
    double q = a.HeartRate > 0 ? std::min<long>(roundHalfEven(std::sqrt(60.0 / a.HeartRate) * 37), 40) : 40;
    if (a.HeartRate > 195) q = 22;
    else if (a.HeartRate > 185) q = 23;
    else if (a.HeartRate > 175) q = 24;
    else if (a.HeartRate > 135) q = 25;
    a.QtNorm = static_cast<float>(q / 100.0);
  }
  for (int c = 1; c <= 3; ++c) a.CycleSpanLeft[c] = a.CycleSpanRight[c] = 0;
  for (int i = 1; i <= 4; ++i) a.AmplitudeLeadOrder[i] = 0;

  Table2<long, 1, 12, 1, 3> amplitude;
  Table<bool, 1, 12> picked;
  for (int L = 1; L <= N; ++L) {
    a.LeadTremorAmplitude[L] = 0;
    a.PreparedWindow.fillRow(L, 1, a.WindowLength, kMissingSample);
    for (int c = 1; c <= 3; ++c) a.CycleQn(L, c) = a.CycleR0(L, c) = a.CycleS0(L, c) = 0;
  }
  for (int L = 1; L <= N; ++L)
    for (int c = 1; c <= 3; ++c) {
      a.QrsR2(L, c) = a.QrsS2(L, c) = a.QrsR3(L, c) = 0;
      a.CycleInterference(L, c) = 0;
    }

  for (int L = 1; L <= N; ++L) {
    const Row W = windowRow(a, L);
    // A 4-sample interference: how often a local maximum recurs 3 to 4
    // samples after the last one between the first two complexes.
    a.InterferenceAmplitude[L] = 0;
    a.InterferenceRatio[L] = 0;
    int P = a.WindowCycleTrough[1] + 8;
    int E = 0;
    if (a.WindowCycleMark[2] == 0) {
      E = a.WindowCycleR[2] - 25;
    } else {
      E = a.WindowCycleRRAfter[1] > 0 ? a.WindowCycleR[1] + a.WindowCycleRRAfter[1] - 35
                                      : a.WindowCycleR[1] + a.NormalRR - 35;
      E = std::min(E, a.WindowLength - 5);
    }
    E = std::min(E, 797);
    while (P < E && !(W(P) > W(P - 1) && W(P) > W(P + 1))) ++P;
    if (P < E) {
      const int first = P;
      int last = P, count = 0;
      long sum = 0;
      P += 3;
      while (P < E) {
        if (W(P) > W(P - 1) && (W(P) > W(P + 1) || W(P) > W(P + 2))) {
          // The rise is measured from the lower of the two preceding samples.
          sum += W(P) - std::min(W(P - 2), W(P - 1));
          ++count;
          last = P;
          P += 3;
        } else {
          ++P;
        }
      }
      if (count > 0 && last > first) {
        // One maximum per four samples gives a ratio of 1: ten recurrences over 40 samples. If
        // their rises add up to 120, the amplitude is 120 / 20 = 6, half the mean rise.
        a.InterferenceRatio[L] = static_cast<float>(count / ((last - first) / 4.0));
        a.InterferenceAmplitude[L] = round16(sum / (2.0 * count));
      }
    }
    for (int c = 1; c <= WCC; ++c) {
      PrepareMonitorCycleSignal(a, L, c);
      // The flag is reset for each cycle, so it is kept here; the repeated scan below puts it back
      // before scanning.
      a.CycleInterference(L, c) = static_cast<std::uint8_t>(a.InterferenceFlag);
      std::copy_n(a.PreparedWindow.at(L, 1), 800, a.LeadSignal.data());
      ScanComplexExtrema(a, L, a.WorkRangeFrom, a.WorkRangeTo, a.WindowCycleSlope(L, c), a.WindowCycleBaseStart(L, c));
      storeScan(a, L, c);
      if (a.ScanR0 > 0 && a.ScanQ > 0)
        amplitude(L, c) = static_cast<long>(a.PreparedWindow(L, a.ScanR0)) - a.PreparedWindow(L, a.ScanQ);
    }
  }

  // Ranks the leads by falling amplitude in the first cycle; equal leads keep their number order.
  // The first entry is the reference lead of FindMonitorCycleSpan.
  for (int i = 1; i <= N; ++i) {
    int best = 0;
    long bestValue = -32000;
    for (int L = 1; L <= N; ++L)
      if (!picked[L] && amplitude(L, 1) > bestValue) {
        best = L;
        bestValue = amplitude(L, 1);
      }
    a.AmplitudeLeadOrder[i] = static_cast<std::uint8_t>(best);
    if (best > 0) picked[best] = true;
  }
  const int ref1 = a.AmplitudeLeadOrder[1], ref2 = N >= 2 ? a.AmplitudeLeadOrder[2] : 0;

  // Complexes of other leads that start before both reference leads are
  // scanned again from the reference onset.
  if (ref1 > 0 && ref2 > 0) {
    for (int L = 1; L <= N; ++L) {
      if (L == ref1 || L == ref2) continue;
      for (int c = 1; c <= WCC; ++c) {
        // A lead without a found R has CycleR0 = 0 and also meets this test, so it gets a second
        // scan too.
        if (!(a.CycleR0(L, c) < a.QrsQn(ref1, c) && a.CycleR0(L, c) < a.QrsQn(ref2, c))) continue;
        a.InterferenceFlag = a.CycleInterference(L, c);
        std::copy_n(a.PreparedWindow.at(L, 1), 800, a.LeadSignal.data());
        const int from = a.QrsQn(ref1, c);
        const int to = std::min(a.QrsSt(ref1, c) != 0 ? a.QrsSt(ref1, c) : from + 30, 796);
        ScanComplexExtrema(a, L, from, to, a.WindowCycleSlope(L, c), a.WindowCycleBaseStart(L, c));
        storeScan(a, L, c);
        if (a.ScanR0 > 0 && a.ScanQ > 0)
          amplitude(L, c) = static_cast<long>(a.PreparedWindow(L, a.ScanR0)) - a.PreparedWindow(L, a.ScanQ);
      }
    }
  }

  // Runs backwards because a cycle takes its right limit from the left limit of the next one,
  // which must already be set.
  for (int c = WCC; c >= 1; --c) {
    int isoMin = 800, isoMax = 0;
    for (int L = 1; L <= N; ++L) {
      if (!(a.WindowCycleSlope(L, c) > kNoSlope)) continue;
      const int B = a.WindowCycleBaseStart(L, c);
      if (B > 70 && B < isoMin) isoMin = B;
      if (B > isoMax) isoMax = B;
    }
    FindMonitorCycleSpan(a, c, isoMin, isoMax);
    if (a.MonitorAnalysisFailed != 0) return;
    // Thinning must follow within the same round: it reads WorkLeftLimit and WorkRightLimit, which
    // the span search has just set for this cycle.
    for (int L = 1; L <= N; ++L)
      if (a.CycleR0(L, c) > 0) ThinMonitorCyclePoints(a, L, c);
  }

  for (int L = 1; L <= N; ++L) {
    // The tremor amplitude is the largest over all cycles of the lead and is known only once each
    // has been thinned, hence this later pass. The range of the cycle is restored first because
    // MergeMonitorQrsDetail works on it.
    if (a.LeadTremorAmplitude[L] >= 2)
      for (int c = 1; c <= WCC; ++c)
        if (a.CycleR0(L, c) > 0) {
          a.WorkRangeFrom = a.PointRangeFrom(L, c);
          a.WorkRangeTo = a.PointRangeTo(L, c);
          MergeMonitorQrsDetail(a, L, c);
        }
    // Isoline check: the baseline start moves to the nearest prepared point
    // on the baseline within the cycle's span, or the cycle loses its
    // baseline.
    const Row W = windowRow(a, L);
    for (int c = 1; c <= WCC; ++c) {
      int B = a.WindowCycleBaseStart(L, c);
      float s = a.WindowCycleSlope(L, c);
      if (a.CycleR0(L, c) <= 0 || !(s > kNoSlope) || B >= a.CycleR0(L, c)) {
        s = kNoSlope;
      } else if (a.CycleSpanLeft[c] > B) {
        // The baseline level at B is the mean of four samples. The line is extended from there:
        // with slope 0.1 and base 50 it stands at 54 after 40 samples, and a prepared point at 57
        // is 3 away. The nearest point must be closer than 10.
        const double base = (W(B - 2) + W(B - 1) + W(B) + W(B + 1)) / 4.0;
        const int end = std::max(a.WindowCycleR[c] - 20, a.CycleSpanLeft[c] + 4);
        int found = 0;
        double best = 32000;
        for (int P = a.CycleSpanLeft[c]; P < end && P <= 800; ++P) {
          if (P < 1 || a.PreparedWindow(L, P) <= kMissingSample) continue;
          const double dist = std::fabs((P - B) * static_cast<double>(s) + base - a.PreparedWindow(L, P));
          if (dist < best) {
            best = dist;
            found = P;
          }
        }
        if (found > 0 && found < a.WindowCycleR[c] && best < 10) B = found;
        else s = kNoSlope;
      } else {
        // Thinned points stand four samples apart, so the search starts three before B and takes
        // the first position that holds a value.
        int P = std::max(B - 3, 1);
        while (P < 800 && a.PreparedWindow(L, P) == kMissingSample) ++P;
        B = P;
        if (P >= 800) s = kNoSlope;
      }
      a.WindowCycleBaseStart(L, c) = static_cast<std::int16_t>(B);
      a.WindowCycleSlope(L, c) = s;
    }
  }

  for (int L = 1; L <= 12; ++L)
    for (int c = 1; c <= 3; ++c) {
      a.IsolineSlope(L, c) = a.WindowCycleSlope(L, c);
      a.IsolinePos(L, c) = a.WindowCycleBaseStart(L, c);
    }
}

// Either subtracts a steady four-sample pattern or copies the samples, smoothed if interference is
// present. InterferenceFlag stays 0 after a subtraction or an undisturbed copy; 1 tells the later
// steps that the samples are only smoothed.
void PrepareMonitorCycleSignal(MonitorWorkArea& a, int L, int c) {
  const Row W = windowRow(a, L);
  const Row PW = preparedRow(a, L);
  a.InterferenceFlag = 0;
  const double ratio = a.InterferenceRatio[L];
  const int amp = a.InterferenceAmplitude[L];
  const int R = a.WindowCycleR[c], trough = a.WindowCycleTrough[c];

  // Reads InterferenceFlag when called, so the flag must be set before the call. With it set, 20
  // between two tens becomes 46 / 3.3, rounded to 14.
  auto plainCopy = [&]() {
    a.WorkRangeFrom = static_cast<std::int16_t>(std::max(R - 30, 6));
    a.WorkRangeTo = static_cast<std::int16_t>(std::min(trough + 22, a.WindowLength - 5));
    for (int i = a.WorkRangeFrom; i <= a.WorkRangeTo; ++i)
      PW.set(i, a.InterferenceFlag == 0 ? W(i) : roundHalfEven((1.3 * W(i) + W(i - 1) + W(i + 1)) / 3.3));
  };

  if (ratio < 0.9 || ratio > 1.2) {
    if (ratio > 0.6 && amp > 4) a.InterferenceFlag = 1;
    plainCopy();
    return;
  }
  const int A = std::max(amp, 5);

  // A stable stretch on each side: 6 four-sample rises in a row that agree
  // within the tolerance, tried with growing tolerances up to A.
  int Q1 = 0, Q2 = 0, slopeLeft = 0, slopeRight = 0;
  int tolLeft = 0, tolRight = 0;
  for (int side = 0; side < 2; ++side) {
    int tolA = 4, tolB = 3, n = 0;
    while (tolB <= A && n < 6) {
      int P = side == 0 ? R - 9 : trough + 8;
      const int stop = side == 0 ? std::max(P - 25, 5) : std::min(P + 25, a.WindowLength - 4);
      n = 0;
      double ref = 0;
      for (int g = 0; (side == 0 ? P > stop : P < stop) && n < 6 && g < kWalkLimit; ++g) {
        P += side == 0 ? -1 : 1;
        // A pattern that repeats every four samples cancels in this difference, leaving the slope
        // of the signal underneath.
        const int d = side == 0 ? W(P) - W(P - 4) : W(P + 4) - W(P);
        if (n == 0) {
          if (std::abs(d) <= tolA) {
            ref = d;
            n = 1;
          }
        } else if (std::fabs(ref - d) <= tolB) {
          ++n;
          ref = (ref + d) / 2;
          if (n == 6) {
            if (side == 0) {
              Q1 = P;
              slopeLeft = W(P + 4) - W(P);
            } else {
              Q2 = P - 4;
              slopeRight = W(P + 4) - W(P);
            }
          }
        } else {
          // After a broken run of more than three, the search steps back so that the next run can
          // start inside the old one.
          if (n > 3) P += side == 0 ? (n - 3) : -(n - 3);
          n = 0;
        }
      }
      // The tolerances are raised even after a success. A side therefore ends at A + 1 both when
      // it needed the last tolerance and when it found nothing.
      tolA += 4;
      tolB += 1;
    }
    (side == 0 ? tolLeft : tolRight) = tolB;
  }

  if (tolLeft == tolRight && tolLeft > A) {
    if (amp > 4) a.InterferenceFlag = 1;
    plainCopy();
    return;
  }
  long pat[4] = {0, 0, 0, 0};
  int P = 0;
  if (Q1 > 0 && Q2 > Q1) {
    for (int k = 1; k <= 3; ++k) pat[k] = W(Q1 + k) - W(Q1) - roundHalfEven(k * slopeLeft / 4.0);
    // Moves from the left anchor in whole periods to keep the phase: 100 and 143 are 43 apart, 11
    // periods, giving 144.
    P = static_cast<int>(roundHalfEven((Q2 - Q1) / 4.0)) * 4 + Q1;
    for (int k = 1; k <= 3; ++k) {
      const long v = W(P + k) - W(P) - roundHalfEven(k * slopeRight / 4.0);
      const long diff = std::labs(v - pat[k]);
      // Patterns that differ on the two sides by more than 4 and more than the amplitude are not
      // one steady interference; subtracting their mean would add a disturbance.
      if (diff > 4 && diff > amp) {
        a.InterferenceFlag = 1;
        plainCopy();
        return;
      }
      // Each pattern is weighted with the other side's tolerance, so the steadier side counts
      // more: with 4 on the left and 6 on the right, the left gets 6 tenths.
      pat[k] = roundHalfEven(static_cast<double>(pat[k] * tolRight + v * tolLeft) / (tolLeft + tolRight));
    }
  } else {
    const bool right = tolRight <= tolLeft;
    P = right ? Q2 : Q1;
    const int slope = right ? slopeRight : slopeLeft;
    for (int k = 1; k <= 3; ++k) pat[k] = W(P + k) - W(P) - roundHalfEven(k * slope / 4.0);
  }
  // The fourth phase is pat[0] = 0, hence the division by 4. Adding the mean back keeps the level:
  // a pattern of 0, 8, 8, 0 shifts the samples by 4, -4, -4 and 4.
  const long mean = roundHalfEven((pat[1] + pat[2] + pat[3]) / 4.0);
  const int start = std::max(R - 30, 4);
  const int end = std::min(trough + 22, a.WindowLength - 3);
  // Moves in steps of four to keep the phase of the pattern and ends at most three samples before
  // start.
  if (P > start) {
    while (P > start) P -= 4;
  } else {
    while (P + 4 <= start) P += 4;
  }
  a.WorkRangeFrom = static_cast<std::int16_t>(P);
  for (; P < end; P += 4) {
    PW.set(P, W(P) + mean);
    for (int k = 1; k <= 3; ++k) PW.set(P + k, W(P + k) + mean - pat[k]);
  }
  a.WorkRangeTo = static_cast<std::int16_t>(P - 1);
}

namespace {

// The end of a wave between Lo and Hi: the extreme sample in the direction
// turnSign, confirmed by a run of at least 11 samples moving away from it.
int waveEnd(MonitorWorkArea& a, const Row& W, int lo, int hi, int turnSign, float slope, int B, int Qn) {
  int I = lo;
  int P = 0, run = 0;
  for (int g = 0; g < kWalkLimit; ++g) {
    long best = 32000;
    P = 0;
    int n = 0;
    run = 0;
    while (I < hi && (n <= 20 || run < 6) && run <= 16) {
      // With turnSign 1 the smallest product is a minimum of the signal, with -1 a maximum.
      const long t = static_cast<long>(W(I)) * turnSign;
      if (t < best) {
        P = I;
        best = t;
        ++n;
        run = 0;
      } else {
        ++run;
      }
      ++I;
    }
    // Without a confirmed turn the search ends, and the last extreme, if there is one, is still
    // returned by the last line.
    if (P < 1 || run < 11 || static_cast<long>(W(P + run) - W(P)) * turnSign <= 10) break;
    const double level = slope > kNoSlope ? (P - B) * static_cast<double>(slope) +
                                                (W(B - 2) + W(B - 1) + W(B) + W(B + 1)) / 4.0
                                          : W(Qn);
    // If the signal moves away from the baseline after P, P is the end of the wave. If it moves
    // towards it, P was the top of a wave, and the search goes on for the opposite extreme.
    if (std::fabs(W(P + run) - level) > std::fabs(W(P) - level)) return P + 1;
    turnSign = -turnSign;
    I = P + run - 4;
  }
  a.TurnSign = static_cast<std::int16_t>(turnSign);
  return P > 0 ? P + 1 : 0;
}

// A rise of 2.5 per sample gives -45 degrees; rising chords are negative. An empty or reversed
// chord counts as flat.
double chordAngle(const Row& W, int from, int to) {
  const double slope = to > from ? static_cast<double>(W(to) - W(from)) / (to - from) : 0.0;
  return -std::atan(slope / 2.5) * kDegrees;
}

}  // namespace

// Places the limits in the quiet stretch before the QRS and after the T wave. The reference lead
// alone decides, and without its onset and end the analysis fails. The next cycle must have been
// handled already.
void FindMonitorCycleSpan(MonitorWorkArea& a, int c, int IsoMin, int IsoMax) {
  const int ref = a.AmplitudeLeadOrder[1];
  const int Qn = ref > 0 ? a.QrsQn(ref, c) : 0, St = ref > 0 ? a.QrsSt(ref, c) : 0;
  if (St == 0 || Qn == 0) {
    a.MonitorAnalysisFailed = 1;
    return;
  }
  const Row W = windowRow(a, ref);
  const int WL = a.WindowLength, WCC = a.WindowCycleCount;
  // QtNorm becomes a number of samples: 0.37 gives 74. With a normal interval of 170, G is 84; a
  // QRS from 300 to 320 puts TEnd at 310 + 74 + 4 = 388.
  const double normal = a.NormalRR, qt = static_cast<double>(a.QtNorm) * 200;
  const int before = a.WindowCycleRRBefore[c];
  a.InterQrsInterval = round16(normal - (St - Qn));
  const int G = std::max<int>(static_cast<int>(roundHalfEven(normal - qt - 12)), 0);
  const int TEnd = static_cast<int>(roundHalfEven((Qn + St) / 2.0 + qt + 4));
  const int prevTEnd = TEnd - before;

  int Left = 0, Lo = 0, Hi = 0, Prev = 0;
  bool adjust = true;  // false: straight to the flatness test
  const bool firstShort = c <= 1 && 0.9 * normal >= before;
  // Here the expected T end of the beat before gives no starting point, and the search window is
  // taken from fractions of the interval between complexes instead.
  const bool isShort = before <= 0 || a.WindowCycleMark[c] < 0 || firstShort;
  if (!isShort) {
    Prev = prevTEnd;
    Lo = G < 30 ? Qn - 20 : Qn - 24;
    if (Prev <= Lo) {
      if (G >= 30) {
        Lo = Prev - 6;
        Hi = Prev + 24;
      } else {
        Lo = static_cast<int>(roundHalfEven(Prev - G / 3.0));
        Hi = static_cast<int>(roundHalfEven(Prev + 2.0 * G / 3.0));
      }
    } else {
      // The preceding T wave is expected to end close to the onset, so there is no room for the
      // usual window and the samples just before the QRS are followed directly.
      adjust = false;
      Hi = Qn - 4;
      int I = Hi - 8;
      const int D = W(I) - W(Hi);
      if (std::abs(D) < 2) {
        Left = Prev < Qn - 12 ? Prev : I;
      } else {
        const int sign = D > 0 ? 1 : -1;
        a.TurnSign = static_cast<std::int16_t>(sign);
        while (I < WL && (W(I + 1) - W(I)) * sign >= 0) ++I;
        while (I > 1 && (W(I - 1) - W(I)) * sign >= 0) --I;
        if (I < Lo) {
          Left = Prev < Qn - 12 ? Prev : Hi - 8;
        } else {
          // From the extreme the walk goes down the far side to the foot, so that this wave stays
          // within the cycle.
          Hi = I;
          while (I > 1 && (W(I) - W(I - 1)) * sign >= 0) --I;
          Left = I < Lo - 12 ? Hi : I;
        }
      }
    }
  } else {
    const bool shifted = !(before <= 0 || firstShort);
    // An early beat has less room before it: 120 instead of 170 gives a shift of -25, which moves
    // the window 25 samples towards the QRS.
    const double shift = shifted ? static_cast<double>(roundHalfEven((before - normal) * 0.5)) : 0.0;
    Lo = static_cast<int>(roundHalfEven(Qn - a.InterQrsInterval * 0.5 - shift));
    Hi = static_cast<int>(roundHalfEven(Qn - a.InterQrsInterval * 0.25 - shift));
    if (shifted && Lo < prevTEnd) Lo = Hi = prevTEnd;
    Prev = 0;
  }

  if (adjust) {
    bool done = false;
    if (G > 15) {
      if (IsoMin > 0 && Qn - 32 > IsoMin && Lo > IsoMin - 4) Lo = IsoMin - 4;
      if (IsoMax > 0 && Qn - 20 > IsoMax && Hi < IsoMax + 4) Hi = IsoMax + 4;
      Lo = std::min(Lo, Qn - 32);
      Hi = std::min(Hi, Qn - 20);
    } else {
      Lo = std::min(Lo, Qn - 20);
      Hi = std::min(Hi, Qn - 8);
    }
    Lo = std::max(Lo, 5);
    if (Hi < 5) {
      Left = 5;
      done = true;
    } else if (Hi <= Lo) {
      Left = Hi;
      done = true;
    } else {
      // The window is held to 30 samples, so the search for the wave end stays near the expected
      // place.
      Hi = std::min(Hi, Lo + 30);
    }
    if (!done) {
      int I = static_cast<int>(roundHalfEven((Lo + Hi) / 2.0));
      int D = W(I) - W(Lo);
      // Middle and start at nearly equal height may lie on either side of a wave, so a second,
      // shorter comparison around Lo decides whether there is a direction to follow.
      if (std::abs(D) < 2) {
        I = Hi > Lo + 4 ? Lo + 4 : Hi;
        const int M = Lo - 4 > 0 ? Lo - 4 : Lo;
        D = W(I) - W(M);
      }
      if (std::abs(D) >= 2) {
        const int found = waveEnd(a, W, Lo, Hi, D > 0 ? -1 : 1, a.WindowCycleSlope(ref, c), a.WindowCycleBaseStart(ref, c), Qn);
        Left = found > 0 ? found : Hi;
      } else if (G > 20 && IsoMin > 0) {
        Left = (Lo <= IsoMin && IsoMin <= Hi) ? IsoMin : (IsoMin < Lo ? Lo : Hi);
      } else {
        Left = (Prev > 0 && Prev < Qn - 38) ? Prev : static_cast<int>(roundHalfEven((Lo + Hi) / 2.0));
      }
    }
  }

  // Flatness towards the QRS: a steep chord from the limit to the onset moves
  // the limit to the flattest chord in reach.
  {
    const int Z = Qn - 4;
    const double angle = chordAngle(W, Left, Z);
    auto flattest = [&](int from, int to) {
      double best = std::fabs(chordAngle(W, Left, Z));
      int chosen = 0;
      for (int I = std::max(from, 1); I <= to && I < Z; ++I) {
        const double x = std::fabs(chordAngle(W, I, Z));
        if (x < best) {
          best = x;
          chosen = I;
        }
      }
      if (chosen > 0) Left = chosen;
    };
    // angle keeps its first value, so the search to the right depends on the original steepness,
    // even if the move to the left has already flattened the chord.
    if (std::fabs(angle) > 15) {
      flattest(Lo, Left);
      if (std::fabs(angle) > 30) {
        Hi = std::min(Hi, Z - 1);
        flattest(Left, Hi);
      }
    }
  }

  int Right = 0;
  // Neighbouring cycles share this limit, so no sample between them is left over.
  if (c < WCC && a.WindowCycleMark[c + 1] >= 0) {
    Right = a.CycleSpanLeft[c + 1];
  } else {
    if (G >= 30) {
      Lo = TEnd - 6;
      Hi = TEnd + 20;
    } else {
      Lo = static_cast<int>(roundHalfEven(TEnd - G / 3.0));
      Hi = static_cast<int>(roundHalfEven(TEnd + 2.0 * G / 3.0));
    }
    const int after = a.WindowCycleRRAfter[c];
    if (after > 0) {
      int lim = a.CycleR0(ref, c) + after - 8;
      if (c < WCC || (after < 0.8 * normal && lim < 780)) lim -= 12;
      Hi = std::min(Hi, lim);
    }
    if (Lo > WL - 5) {
      Right = WL - 5;
    } else {
      Hi = std::min({Hi, WL - 5, Lo + 30, Lo + G});
      if (Hi <= Lo) {
        Right = Lo;
      } else {
        int I = static_cast<int>(roundHalfEven((Lo + Hi) / 2.0));
        int D = W(I) - W(Lo);
        if (std::abs(D) < 2) {
          I = Hi > Lo + 4 ? Lo + 4 : Hi;
          D = W(I) - W(Lo - 4);
        }
        if (std::abs(D) >= 2) {
          // The last cycle has no following baseline; waveEnd then uses the sample at the onset as
          // its level.
          const bool next = c < WCC;
          const int found = waveEnd(a, W, Lo, Hi, D > 0 ? -1 : 1, next ? a.WindowCycleSlope(ref, c + 1) : kNoSlope,
                                    next ? a.WindowCycleBaseStart(ref, c + 1) : 0, Qn);
          Right = found > 0 ? found : Lo;
        } else {
          Right = TEnd > 0 ? TEnd : static_cast<int>(roundHalfEven((Lo + Hi) / 2.0));
        }
      }
    }
    if (c < WCC && a.CycleSpanLeft[c + 1] < Right) Right = a.CycleSpanLeft[c + 1];
  }
  Left = std::clamp(Left, 1, 800);
  Right = std::clamp(Right, 1, 800);
  a.CycleSpanLeft[c] = static_cast<std::int16_t>(Left);
  a.CycleSpanRight[c] = static_cast<std::int16_t>(Right);

  // An onset at or before the limit moves to just after it. If the R itself lies there, the limit
  // gives way instead, also for the leads that follow. This goes into WorkLeftLimit, while
  // CycleSpanLeft keeps the value stored above.
  for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
    if (!(a.CycleR0(L, c) > 0 && a.QrsQn(L, c) <= Left)) continue;
    if (a.CycleR0(L, c) <= Left) Left = a.CycleR0(L, c) - 1;
    a.QrsQn(L, c) = static_cast<std::int16_t>(Left + 1);
    // An R3 less than two samples from the moved onset is merged into it: with the onset at 101
    // and R3 at 102, the onset becomes 102 and R3 is cleared.
    if (a.QrsR3(L, c) < a.QrsQn(L, c) + 2) {
      if (a.QrsR3(L, c) > a.QrsQn(L, c)) a.QrsQn(L, c) = a.QrsR3(L, c);
      a.QrsR3(L, c) = 0;
    }
    if (a.QrsQ(L, c) < a.QrsQn(L, c) + 2 && a.QrsQ(L, c) > a.QrsQn(L, c)) a.QrsQn(L, c) = a.QrsQ(L, c);
  }
  a.WorkLeftLimit = static_cast<std::int16_t>(Left);
  a.WorkRightLimit = static_cast<std::int16_t>(Right);
}

void ThinMonitorCyclePoints(MonitorWorkArea& a, int L, int c) {
  const Row P = preparedRow(a, L);
  const Row W = windowRow(a, L);
  Row S{a.SmoothBuffer.data()};
  const int Qn = a.QrsQn(L, c), Q = a.QrsQ(L, c), R3 = a.QrsR3(L, c), Q3 = a.QrsQ3(L, c);
  const int R2 = a.QrsR2(L, c), S2 = a.QrsS2(L, c), St = a.QrsSt(L, c);
  const int R0 = a.CycleR0(L, c), S0 = a.CycleS0(L, c);
  const bool interference = a.CycleInterference(L, c) != 0;
  const int WLL = a.WorkLeftLimit, WRL = a.WorkRightLimit, WL = a.WindowLength;

  // The QRS is saved before the span is blanked, since the steps below put selected samples back
  // from this copy.
  for (int i = Qn - 1; i <= St + 2; ++i) S.set(i, P(i));
  for (int i = WLL; i <= WRL; ++i) P.set(i, kMissingSample);

  // The detailed range runs from the QRS onset to its end, unless the rules
  // below narrow or widen it by a sample.
  a.WorkRangeFrom = static_cast<std::int16_t>(Qn);
  a.WorkRangeTo = static_cast<std::int16_t>(St);
  // anchor is the wave point put back on the onset side, 0 if there is none; E is the last one,
  // after which the detail up to St is filled in.
  int anchor = 0, E = R0;
  P.set(R0, S(R0));
  if (Q < R0) {
    anchor = R0;
    if (!interference) {
      if (R0 - 1 - Qn >= 1)
        for (int i = Qn; i <= R0 - 1; ++i) P.set(i, S(i));
      a.WorkRangeFrom = static_cast<std::int16_t>(Qn - 1);
    } else {
      a.WorkRangeFrom = static_cast<std::int16_t>(Qn + 1);
    }
  }
  if (St > S0 || anchor == 0) {
    P.set(S0, S(S0));
    E = S0;
  }
  if (R2 > 0) {
    P.set(R2, S(R2));
    E = R2;
  }
  if (S2 > 0) {
    P.set(S2, S(S2));
    E = S2;
  }
  if (Qn < Q) {
    P.set(Q, S(Q));
    anchor = Q;
  }
  if (R3 > 0) {
    P.set(R3, S(R3));
    anchor = R3;
    if (Q3 > 0) P.set(Q3, S(Q3));
  }
  if (!interference) {
    if (St - E >= 2)
      for (int i = E + 1; i <= St; ++i) P.set(i, S(i));
    a.WorkRangeTo = static_cast<std::int16_t>(St + 1);
  } else if (anchor > 0) {
    // Under interference the final rise is kept only if it ends more than 30 above the anchor; its
    // samples are smoothed, and those below the anchor stay missing.
    if (S(St) > S(anchor) + 30) {
      if (St - E >= 2)
        for (int i = E + 1; i <= St; ++i)
          if (S(i) > S(anchor)) P.set(i, roundHalfEven((0.25 * S(i - 1) + S(i) + 0.25 * S(i + 1)) / 1.5));
      a.WorkRangeTo = static_cast<std::int16_t>(St + 1);
    } else {
      a.WorkRangeTo = static_cast<std::int16_t>(St);
    }
  }
  // No wave precedes S0. Onset and R move to Qn - 1, where the first mean on the left is stored,
  // so they refer to a position that holds a value.
  if (anchor == 0) {
    P.set(Qn, kMissingSample);
    a.WorkRangeFrom = static_cast<std::int16_t>(Qn);
    a.CycleQn(L, c) = static_cast<std::int16_t>(Qn - 1);
    a.CycleR0(L, c) = static_cast<std::int16_t>(Qn - 1);
  }

  // One point per 4 samples outside the detailed range: their mean.
  for (int i = a.WorkRangeFrom; i > WLL && i > 1; i -= 4)
    P.set(i - 1, roundHalfEven((W(i) + W(i - 1) + W(i - 2) + W(i - 3)) / 4.0));
  // With the range ending at 210, the mean of 210 to 213 is stored at 211 and the next at 215. The
  // tremor walks rely on this spacing of four.
  for (int i = a.WorkRangeTo; i < WRL && i < WL - 3; i += 4)
    P.set(i + 1, roundHalfEven((W(i) + W(i + 1) + W(i + 2) + W(i + 3)) / 4.0));

  // Tremor: swings of the thinned points' direction on each side.
  struct Swings {
    int count = 0;
    long amplitude = 0;
  };
  auto countSwings = [&](int i, int step, int limit, double threshold, long& amplitude) {
    int count = 0;
    long lastTurn = 0, sum = 0;
    int prev = P(i), T = i;
    double refAngle = std::atan((prev - P(i - step)) / 10.0) * kDegrees;
    for (int g = 0; (step > 0 ? i < limit : i > limit) && g < kWalkLimit; ++g) {
      i += step;
      const double angle = std::atan((P(i) - prev) / 10.0) * kDegrees;
      const double d = angle - refAngle;
      prev = P(i);
      // A swing counts when the direction turns by at least the threshold against the last turn.
      // Turning further the same way only moves the reference direction, so a long bend counts
      // once.
      if (std::fabs(d) >= threshold && (count == 0 || lastTurn * d <= 0)) {
        ++count;
        lastTurn = roundHalfEven(d);
        refAngle = angle;
        sum += std::abs(W(i) - W(T));
        T = i;
      }
      if (lastTurn * d > 0) refAngle = angle;
    }
    if (count > 6) {
      amplitude = roundHalfEven(static_cast<double>(sum) / count);
      a.LeadTremorAmplitude[L] = std::max<std::int16_t>(a.LeadTremorAmplitude[L], analysis::clampToSmallInt(amplitude));
    }
    return count;
  };
  // The second pass counts again on the smoothed points and smooths once more if seven or more
  // swings remain.
  for (int pass = 1; pass <= 2; ++pass) {
    long amplitude = 0;
    Swings left, right;
    int i = a.WorkRangeFrom - 5;
    if (i >= 10) {
      left.count = countSwings(i, -4, WLL + 7, 18, amplitude);
      left.amplitude = amplitude;
    }
    i = a.WorkRangeTo + 5;
    if (i > WL - 10) break;
    right.count = countSwings(i, 4, WRL - 8, 16, amplitude);
    right.amplitude = amplitude;
    if (left.count < 7 && right.count < 7) break;
    if (pass == 1 && ((left.count > 6 && left.amplitude > 1) || (right.count > 6 && right.amplitude > 1)))
      MergeMonitorQrsDetail(a, L, c);
    long amp = right.amplitude;
    if (left.count > 6 && left.amplitude > amp) amp = left.amplitude;
    // Stronger tremor lowers the weight of the centre point, from 1.9 of 3.9 to 1.5 of 3.5.
    const double w = amp < 7 ? 1.9 : (amp < 15 ? 1.7 : 1.5);
    int prev = P(a.WorkRangeFrom - 1);
    for (int k = a.WorkRangeFrom - 5; k >= WLL + 4; k -= 4) {
      // Keeps the unsmoothed value of the neighbour just overwritten; without it each result would
      // feed into the next.
      const int old = prev;
      prev = P(k);
      P.set(k, roundHalfEven((w * P(k) + old + P(k - 4)) / (2 + w)));
    }
    prev = P(a.WorkRangeTo + 1);
    for (int k = a.WorkRangeTo + 5; k <= WRL - 4; k += 4) {
      const int old = prev;
      prev = P(k);
      P.set(k, roundHalfEven((w * P(k) + old + P(k + 4)) / (2 + w)));
    }
  }
  a.PointRangeFrom(L, c) = a.WorkRangeFrom;
  a.PointRangeTo(L, c) = a.WorkRangeTo;
}

// Removes small waves at either end of the QRS that do not stand out from tremor or interference,
// and replaces the freed detail by four-sample means. WorkRangeFrom and WorkRangeTo must hold the
// range of this cycle on entry and are narrowed here.
void MergeMonitorQrsDetail(MonitorWorkArea& a, int L, int c) {
  const Row P = preparedRow(a, L);
  const Row W = windowRow(a, L);
  const long noise = a.LeadTremorAmplitude[L], intf = a.InterferenceAmplitude[L];
  const bool flagged = a.CycleInterference(L, c) != 0;
  // With a tremor of 5, up to 10 counts as small; with a flagged interference of 4, up to 12 does.
  auto small = [&](long x) { return 2 * noise >= x || (3 * intf >= x && flagged); };
  auto& Qn = a.QrsQn(L, c);
  auto& Q = a.QrsQ(L, c);
  auto& R3 = a.QrsR3(L, c);
  auto& Q3 = a.QrsQ3(L, c);
  auto& R2 = a.QrsR2(L, c);
  auto& S2 = a.QrsS2(L, c);
  auto& St = a.QrsSt(L, c);

  if (Qn != Q && Q != 0 && 2 * noise >= P(Qn) - P(Q)) {
    if (R3 < 1 || (small(P(R3) - P(Q3)) && small(P(R3) - P(Q)) && small(P(R3) - P(Qn)))) {
      if (R3 > 0) {
        P.set(Q3, kMissingSample);
        P.set(R3, kMissingSample);
        if (a.WorkRangeFrom < Qn) P.set(Qn, kMissingSample);
        // The onset takes over the position of Q3, so this must come before Q3 is cleared.
        Qn = Q3;
        a.CycleQn(L, c) = Q3;
      }
      R3 = Q3 = Q = 0;
      for (int g = 0; a.CycleR0(L, c) > a.WorkRangeFrom + 4 && g < kWalkLimit; ++g) {
        // Steps of four, with the mean one before the new start, continue the spacing of the
        // thinned points. The loop condition keeps R0 itself out of the blanked samples.
        a.WorkRangeFrom = static_cast<std::int16_t>(a.WorkRangeFrom + 4);
        const int to = a.WorkRangeFrom;
        const long mean = roundHalfEven((W(to - 3) + W(to - 2) + W(to - 1) + W(to)) / 4.0);
        for (int k = to - 3; k <= to; ++k) P.set(k, kMissingSample);
        P.set(to - 1, mean);
      }
    }
  }

  if (St == a.CycleS0(L, c) || St == 0) return;
  // The height of the last wave is measured from S2 if present, else from R2 down to the end, else
  // from S0 up to it. Above twice the tremor it stays.
  const long diff = S2 > 0 ? P(St) - P(S2) : (R2 > 0 ? P(R2) - P(St) : P(St) - P(a.CycleS0(L, c)));
  if (2 * noise < diff) return;
  if (St < a.WorkRangeTo) P.set(St, kMissingSample);
  if (R2 > 0) P.set(R2, kMissingSample);
  if (S2 > 0) P.set(S2, kMissingSample);
  // Without an R2 the end keeps its position, although its detail is thinned below.
  if (R2 > 0) St = R2;
  R2 = S2 = 0;
  for (int g = 0; a.CycleS0(L, c) < a.WorkRangeTo - 4 && g < kWalkLimit; ++g) {
    a.WorkRangeTo = static_cast<std::int16_t>(a.WorkRangeTo - 4);
    const int from = a.WorkRangeTo;
    const long mean = roundHalfEven((W(from) + W(from + 1) + W(from + 2) + W(from + 3)) / 4.0);
    for (int k = from; k <= from + 3; ++k) P.set(k, kMissingSample);
    P.set(from + 1, mean);
  }
}

}  // namespace talvesk::monitor
