// Per-beat measures of the live tracking: the QRS walk and shape checks of a
// lead's candidate, the notch count and shape comparison of an accepted
// beat, and the template ring that follows the lead's ST value.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::monitor {

// Turns a lead's samples into beat measures, with positions counted from the start of recording
// and clamped to what the ring still holds. WalkBeatBounds starts at the peak and trough in
// LeadRPos and LeadREnd and fills the Cand fields. CheckBeatShape reads the span from there, and
// CountBeatNotches the onset, so the walk must come first. CompareBeatShape and UpdateBeatTemplate
// work on leads whose AcceptedState is 5 or more. UpdateBeatTemplate also moves the reference
// amplitudes, so a comparison made after it measures against the moved values.
std::int16_t MonitorTrackSample(const MonitorWorkArea& a, int l, long p) {
  // Only the last 22,500 selections stand in the ring: a position before the
  // oldest or after the newest reads the nearest one that does.
  const long newest = std::max<long>(1, a.RingWriteCount);
  const long oldest = std::max<long>(1, newest - kMonitorRingLength + 1);
  p = std::clamp(p, oldest, newest);
  // Positions and ring slots both start at 1, hence the shift before and after the remainder:
  // position 22,500 maps to slot 22,500 and 22,501 to slot 1.
  long r = (p - 1) % kMonitorRingLength + 1;
  return a.LeadRing(l, static_cast<int>(r));
}

namespace {

// Holds a reference to the work area, so it must not outlive it. A look-ahead past the newest
// sample repeats that sample, which the walks see as no change.
struct LeadSignal {
  const MonitorWorkArea& a;
  int l;
  int operator()(long p) const { return MonitorTrackSample(a, l, p); }
};

double slopeOf(const LeadSignal& x, long p, long q) {
  if (p == q) return 0;
  return static_cast<double>(x(q) - x(p)) / static_cast<double>(q - p);
}

// A steep fall of more than 30 within 1 to 3 samples at p: the position it
// reaches, or 0.
long steepFall(const LeadSignal& x, long p) {
  // The nearest fall wins, and the result lies beyond p, so a caller that continues from it moves
  // forward.
  for (int d = 1; d <= 3; ++d)
    if (x(p + d) < x(p) - 30) return p + d;
  return 0;
}

// The order of the two values does not matter: with f = 1.6, 100 and 150 pass, 100 and 170 do not.
// A zero or negative value passes only against an equal one.
bool withinFactor(double b, double r, double f) {
  if (b <= 0 || r <= 0) return b == r;
  return std::max(b, r) <= f * std::min(b, r);
}

}  // namespace

// Walks down from the peak to a left foot A and up from the trough to a right end E, then compares
// their levels. If they differ too much, each side gets one attempt to extend further. B is the
// onset and can differ from A. All walks draw on one budget, so the total number of steps is
// bounded even on a ragged signal.
void WalkBeatBounds(MonitorWorkArea& a, int l) {
  const LeadSignal x{a, l};
  const long t = a.LeadRPos[l], s = a.LeadREnd[l];
  const double D = a.LeadRAmp[l];
  long A = t - 1, E = s + 1, B = 0, stored = 0;
  bool hasB = false, hasStored = false, leftDone = false, rightDone = false;
  long d = 0;
  long span = 0, rAmp = 0, sAmp = 0;
  int budget = 0;

  auto leftWalk = [&] {
    while (A >= 5 && ++budget < kWalkLimit) {
      if (x(A - 1) < x(A) - 8)
        A -= 1;
      else if (x(A - 2) < x(A) - 12)
        A -= 2;
      else if (x(A - 3) < x(A - 1) - 12 && x(A - 3) < x(A) - 8)
        A -= 3;
      else if (x(A - 4) < x(A - 2) - 12 && x(A - 4) < x(A) - 8)
        A -= 4;
      else {
        // The first foot becomes the onset. A foot further left replaces it only when it is more
        // than 50 lower, so a small wave ahead of the QRS does not stretch the span.
        if (!hasB || x(A) < x(B) - 50) B = A, hasB = true;
        // Once the foot is at least 30 below the peak, K climbs on to the left. A climb of more
        // than 30 is another wave, and the walk resumes on its far side.
        if (x(t) - x(A) >= 30) {
          long K = A - 1;
          while (!(K <= s - 18 && K < t - 12) && ++budget < kWalkLimit) {
            if (x(K - 1) > x(K) + 8)
              K -= 1;
            else if (x(K - 2) > x(K) + 12)
              K -= 2;
            else if (x(K - 3) > x(K - 1) + 12 && x(K - 3) > x(K) + 8)
              K -= 3;
            else if (x(K - 4) > x(K - 2) + 12 && x(K - 4) > x(K) + 8)
              K -= 4;
            else
              break;
          }
          if (x(K) - x(A) > 30) {
            A = K - 1;
            continue;
          }
        }
        break;
      }
    }
    if (!hasB) B = A, hasB = true;
  };
  auto rightWalk = [&] {
    bool overTop = true;
    while (x(E + 1) <= x(t) && ++budget < kWalkLimit) {
      if (x(E + 1) > x(E) + 8)
        E += 1;
      else if (x(E + 2) > x(E) + 12)
        E += 2;
      else if (x(E + 3) > x(t)) {
        overTop = false;
        break;
      } else if (x(E + 3) > x(E + 1) + 12 && x(E + 3) > x(E) + 8)
        E += 3;
      else if (x(E + 4) > x(E + 2) + 12 && x(E + 4) > x(E) + 8)
        E += 4;
      else {
        if (x(E) - x(s) >= 40) {
          long K = E + 1;
          while (!(K >= t + 18 && K > s + 12) && ++budget < kWalkLimit) {
            if (x(K + 1) < x(K) - 8)
              K += 1;
            else if (x(K + 2) < x(K) - 12)
              K += 2;
            else if (x(K + 3) < x(K + 1) - 12 && x(K + 3) < x(K) - 8)
              K += 3;
            else if (x(K + 4) < x(K + 2) - 12 && x(K + 4) < x(K) - 8)
              K += 4;
            else
              break;
          }
          if (x(E) - x(K) > 40) {
            E = K + 1;
            continue;
          }
        }
        overTop = false;
        break;
      }
    }
    // overTop is still true when the climb ended because the next sample exceeds the peak or the
    // budget ran out. The last measured end is then restored; before the first measurement there
    // is none and E stays.
    if (overTop && hasStored) E = stored;
  };
  auto measure = [&] {
    for (int pass = 0; pass < 2; ++pass) {
      long i = s;
      while (i <= E && x(i) < x(B)) ++i;
      // The span runs from the onset to the first sample from the trough on that is back at onset
      // level, or to one past E if none is.
      span = i - B;
      rAmp = x(t) - x(A);
      sAmp = x(E) - x(s);
      stored = E;
      hasStored = true;
      d = x(A) - x(E);
      const long d2 = x(B) - x(E);
      // The left foot moves right to the onset when that brings it closer to the level of E. The
      // second pass then measures again with A equal to B, so this happens at most once per call.
      if (A <= B - 2 && std::labs(d2) < std::labs(d) && ((A <= B - 4 && x(A) > x(B)) || d > 60)) {
        A = B;
        continue;
      }
      break;
    }
  };

  leftWalk();
  rightWalk();
  measure();
  bool finished = false;
  for (int round = 0; round < 4 && !finished; ++round) {
    // With D = 300, a difference of 90 passes if the reference R is at least 45: 90 is below 210
    // and three times 90 is below 300. The difference is signed, so a right end far above the left
    // foot passes here and is caught by the next line.
    if (d <= 0.7 * D && (d <= 80 || (3 * d <= D && d <= 2 * a.RefRAmplitude[l]))) {
      if (d < -100) a.LeadState[l] = 2;
      finished = true;
      break;
    }
    // The jump needed to extend a side is 40% of the amplitude, held between 30 and 60: D = 100
    // gives 40, D = 300 gives 60.
    const long T = std::clamp<long>(roundHalfEven(0.4 * D), 30, 60);
    if (leftDone && rightDone) break;
    // The right side goes first when its amplitude is the smaller one. An attempt that finds
    // nothing still counts as done, so the next round turns to the other side.
    const bool right = leftDone || (sAmp < rAmp && !rightDone);
    bool found = false;
    if (right) {
      rightDone = true;
      for (; E < s + 16; ++E) {
        if (x(E + 2) > x(E) + T) { E += 2; found = true; break; }
        if (x(E + 4) > x(E) + T) { E += 3; found = true; break; }
        if (x(E + 6) > x(E) + T) { E += 4; found = true; break; }
      }
      if (found) {
        rightWalk();
        measure();
      }
    } else {
      leftDone = true;
      for (; A > t - 16; --A) {
        if (x(A - 2) < x(A) - T) { A -= 2; found = true; break; }
        if (x(A - 4) < x(A) - T) { A -= 3; found = true; break; }
        if (x(A - 6) < x(A) - T) { A -= 4; found = true; break; }
      }
      if (found) {
        leftWalk();
        rightWalk();
        measure();
      }
    }
  }
  if (!finished) {
    const int refR = a.RefRAmplitude[l];
    const bool keep = (d <= 100 && d <= 0.7 * D) ||
                      (d <= 200 && t - B >= 5 && (refR <= 1.3 * rAmp || rAmp >= refR - 40));
    if (!keep) a.LeadState[l] = 2;
  }
  a.CandOnset[l] = static_cast<std::int32_t>(B);
  a.CandEnd[l] = static_cast<std::int32_t>(E);
  a.CandSpan[l] = static_cast<std::int32_t>(span);
  a.CandRAmp[l] = static_cast<std::int32_t>(rAmp);
  a.CandSAmp[l] = static_cast<std::int32_t>(sAmp);
}

// Counts steep falls around the complex, then tests size. The state is only lowered: to 1 for too
// many falls, from 5 to 4 for a sloping baseline, and from 4 or 5 to 3 for excessive size. A peak
// within the first 20 positions leaves it unchanged.
void CheckBeatShape(MonitorWorkArea& a, int l) {
  const LeadSignal x{a, l};
  long p = a.LeadRPos[l] - 20;
  if (p < 1) return;
  const long end = std::min<long>(a.LeadREnd[l] + 20, a.ScanEnd - 3);
  int all = 0, before = 0, after = 0;
  while (p < end) {
    const long q = steepFall(x, p);
    if (q == 0) {
      ++p;
      continue;
    }
    // Counting resumes at the bottom of the fall, so one long descent counts once.
    p = q;
    ++all;
    if (p < a.LeadREnd[l])
      ++before;
    else
      ++after;
    while (p < end && x(p + 1) < x(p)) ++p;
  }
  if (all > 3 || before > 2 || after > 1) {
    a.LeadState[l] = 1;
    return;
  }
  const auto& M = a.ComplexMarks;
  if (a.LeadState[l] == 5 && a.LastR > 0 &&
      std::fabs(slopeOf(x, a.LastR + M[1] - 8, a.LeadRPos[l] + M[1] - 8)) > 3)
    a.LeadState[l] = 4;
  if (a.LeadState[l] == 4 || a.LeadState[l] == 5) {
    const double span = a.CandSpan[l], drop = a.LeadRAmp[l];
    // With a reference span of 12, a span of 70 exceeds both 66 and 65 and gives state 3. The
    // fixed minimum of 65 keeps a very small reference from rejecting ordinary spans.
    if ((span > 5.5 * a.RefQrsSpan[l] && span > 65) || drop > 5.0 * a.RefRSAmplitude[l] ||
        (drop > 3.0 * a.RefRSAmplitude[l] && drop >= 601))
      a.LeadState[l] = 3;
  }
}

void CountBeatNotches(MonitorWorkArea& a, int l) {
  const LeadSignal x{a, l};
  long end = a.NextSearch + a.ScanSpan;
  // The stretch stops at the onset of the next candidate, so that the falls of its QRS are not
  // counted as notches of the accepted beat.
  if (a.LeadState[l] > 1 && a.CandOnset[l] > a.NextSearch && a.CandOnset[l] < end) end = a.CandOnset[l];
  int count = 0;
  for (long p = a.NextSearch; p < end;) {
    const long q = steepFall(x, p);
    if (q == 0) {
      ++p;
      continue;
    }
    ++count;
    // The skip ends only at a rise of 10 or more in one sample, so ripples at the bottom still
    // belong to the same fall.
    p = q;
    while (p < end && x(p + 1) < x(p) + 10) ++p;
  }
  if (count > 2) a.AcceptedState[l] = 1;
}

void CompareBeatShape(MonitorWorkArea& a) {
  a.DiffLeads = a.SameLeads = 0;
  a.DiffScore = 0;
  const auto& M = a.ComplexMarks;
  for (int l = 1; l <= a.AnalysisLeadCount; ++l) {
    if (a.AcceptedState[l] <= 4 || a.AcceptedState2[l] <= 4 || a.LeadState[l] <= 4) continue;
    const LeadSignal x{a, l};
    // Both the ratio and the absolute margin must be met, so small waves do not score on ratio
    // alone. 250 against 100 gives grade 3; 25 against 10 gives 0.
    auto rises = [](double b, double r, int grade) {
      if (b > 2 * r && b - r > 120) return 3;
      if (b > 1.6 * r && b - r > 80) return std::max(grade, 2);
      if (b > 1.3 * r && b - r > 40) return std::max(grade, 1);
      return grade;
    };
    double b = a.AccDrop[l], r = a.RefRSAmplitude[l];
    int drop = 0;
    if (b > 2 * r && b > r + 140)
      drop = 3;
    else if (b > 1.6 * r && b > r + 100)
      drop = 2;
    else if (b > 1.4 * r && b > r + 50)
      drop = 1;

    // Falls below the reference raise a grade below 2 to 1 or 2.
    auto falls = [](double b, double r, int grade, double twoBeyond) {
      if (grade >= 2) return grade;
      if (b < 0.5 * r && std::fabs(b - r) > twoBeyond) return 2;
      if (b < r / 1.4 && std::fabs(b - r) > 40) return std::max(grade, 1);
      return grade;
    };
    b = a.AccRAmp[l];
    r = a.RefRAmplitude[l];
    const int rg = falls(b, r, rises(b, r, 0), 100);

    b = a.AccSAmp[l];
    r = a.RefSAmplitude[l];
    const int sg = b < r / 3 && std::fabs(b - r) > 120 ? std::max(rises(b, r, 0), 3) : falls(b, r, rises(b, r, 0), 80);

    b = a.AccSpan[l];
    r = a.RefQrsSpan[l];
    int spg = 0;
    if (b > 1.6 * r && b > r + 10)
      spg = 2;
    else if (b > 1.4 * r && b > r + 7)
      spg = 1;

    const long p = a.LastR + M[2] + 4, q = a.LeadRPos[l] + M[1];
    const long at = a.LastR + a.BlankSpan;
    // The height at this point is taken over a chord between the two beats, so baseline drift does
    // not count as a change of the T reference.
    const long lineAt = x(p) + roundHalfEven(slopeOf(x, p, q) * static_cast<double>(at - p));
    const int tg = std::labs(x(at) - lineAt - a.RefTPositive[l]) > 80 ? 1 : 0;

    double weight = 0;
    // A much wider span scores 0.5 and replaces the sum of the others. Otherwise drop 2, R 1 and S
    // 1 give 1.0. A lone grade elsewhere can leave the lead counted neither as different nor as
    // same.
    if (spg == 2)
      weight = 0.5;
    else if (rg + sg + tg > 1 && (drop != 0 || sg != 0))
      weight = (drop + rg + sg) * 0.25;
    if (weight > 0) {
      ++a.DiffLeads;
      a.DiffScore += static_cast<float>(weight);
    }
    if (drop == 0 && rg == 0 && sg == 0 && spg == 0 && tg == 0) ++a.SameLeads;
  }
}

void UpdateBeatTemplate(MonitorWorkArea& a) {
  const auto& M = a.ComplexMarks;
  // Slots 1 to 5 are used in turn and slot 0 holds the average. The new slot is cleared for every
  // lead first, so a lead skipped below leaves an empty slot, not an old beat.
  a.TemplateSlot = a.TemplateSlot % 5 + 1;
  const int slot = a.TemplateSlot;
  for (int l = 1; l <= a.AnalysisLeadCount; ++l) {
    a.TemplateSlotFlags(slot, l) = 0;
    for (int k = 1; k <= 180; ++k) a.TemplateSlots(slot, l, k) = 0;
  }
  // The ST stretch shrinks with the square root of the interval: a RefRR of 50 gives 10 samples,
  // and from 128 upwards it stays at 16.
  a.STSpan = static_cast<std::int16_t>(std::min<long>(16, roundHalfEven(20 * std::sqrt(a.RefRR / 200.0))));
  const long N = a.LeadRPos[a.ReferenceLead];
  const int L = std::clamp<int>(a.RefComplexLength, 0, 180);
  const int e = M[2] - M[0];

  for (int l = 1; l <= a.AnalysisLeadCount; ++l) {
    if (a.AcceptedState[l] < 5) continue;
    const LeadSignal x{a, l};
    auto within30 = [&](long r, long p, long q) {
      const double v = x(p) + slopeOf(x, p, q) * static_cast<double>(r - p);
      return std::labs(roundHalfEven(x(r) - v)) <= 30;
    };
    if (std::fabs(slopeOf(x, a.PrevR + M[2] + a.STSpan, a.LastR + M[2] + a.STSpan)) > 0.7) continue;
    if (a.ScanSpan + 14 < a.RR1) {
      const long p = a.PrevR + a.ScanSpan + 4, q = a.LastR + a.ScanSpan + 4;
      if (std::fabs(slopeOf(x, p, q)) > 0.7 || !within30(a.LastR + M[1], p, q)) continue;
    }
    long bp = a.LastR + M[1] - 2, bq = N + M[1] - 2;
    if (std::fabs(slopeOf(x, bp, bq)) > 0.7) continue;
    if (a.ScanSpan + 14 < a.RR0 && !within30(a.LastR + a.ScanSpan + 4, bp, bq)) continue;

    const bool firstRule = withinFactor(a.AccSpan[l], a.RefQrsSpan[l], 1.6) &&
                           withinFactor(a.AccDrop[l], a.RefRSAmplitude[l], 1.6) &&
                           (withinFactor(a.AccRAmp[l], a.RefRAmplitude[l], 1.6) ||
                            std::abs(a.AccRAmp[l] - a.RefRAmplitude[l]) <= 50);
    bool secondRule = false;
    // A beat unlike the reference may still move it when it resembles both the beat before and the
    // candidate after it. A lasting change of shape is thus followed, while a single odd beat is
    // not.
    if (!firstRule) {
      auto near = [](double v, double rr1) { return v > 0.9 * rr1 && v < 1.1 * rr1; };
      const bool steady = near(a.RR0, a.RR1) && near(a.RR2, a.RR1) && near(a.RR3, a.RR1);
      auto alike = [&](int span, int drop, int ramp) {
        return withinFactor(a.AccSpan[l], span, 1.4) && withinFactor(a.AccDrop[l], drop, 1.4) &&
               (withinFactor(a.AccRAmp[l], ramp, 1.4) || std::abs(a.AccRAmp[l] - ramp) <= 50);
      };
      secondRule = (steady || a.AccSpan[l] < 1.5 * a.RefQrsSpan[l]) &&
                   alike(a.CandSpan[l], a.LeadRAmp[l], a.CandRAmp[l]) &&
                   alike(a.PrevSpan[l], a.PrevDrop[l], a.PrevRAmp[l]);
    }
    if (firstRule || secondRule) {
      // The old reference weighs five sixths: 600 and a beat of 660 give 610.
      a.RefRSAmplitude[l] = round16((5.0 * a.RefRSAmplitude[l] + a.AccDrop[l]) / 6);
      a.RefRAmplitude[l] = round16((5.0 * a.RefRAmplitude[l] + a.AccRAmp[l]) / 6);
      a.RefSAmplitude[l] = round16((5.0 * a.RefSAmplitude[l] + a.AccSAmp[l]) / 6);
    }

    if (M[1] - M[0] < 24) {
      bp = a.LastR + M[0] - 1;
      bq = N + M[0] - 1;
    }
    const double slope = slopeOf(x, bp, bq);
    for (int j = 1; j <= L; ++j) {
      const long r = a.LastR + M[0] + j - 1;
      a.TemplateSlots(slot, l, j) = x(r) - x(bp) - static_cast<std::int32_t>(roundHalfEven((r - bp) * slope));
    }
    a.TemplateSlotFlags(slot, l) = 1;

    int matching = 0;
    Table<std::int32_t, 1, 180> sum;
    for (int m = 1; m <= 5; ++m) {
      if (m == slot || a.TemplateSlotFlags(m, l) == 0) continue;
      bool match = true;
      // Only the ST part decides whether two slots match, and a single sample beyond the tolerance
      // is enough to reject.
      for (int k = e + 4; k <= e + a.STSpan && match; ++k)
        if (k >= 1 && k <= 180 && std::abs(a.TemplateSlots(slot, l, k) - a.TemplateSlots(m, l, k)) > a.TemplateTolerance)
          match = false;
      if (!match) continue;
      ++matching;
      // The new beat selects the slots but is not summed itself; the average consists of earlier
      // beats that match it.
      for (int k = 1; k <= L; ++k) sum[k] += a.TemplateSlots(m, l, k);
    }
    a.RefComplexCount[l] = static_cast<std::uint8_t>(matching);
    if (matching < a.MinSTComplexes || matching == 0) continue;
    // The averaged complex of the matching slots.
    for (int k = 1; k <= L; ++k)
      a.TemplateSlots(0, l, k) = static_cast<std::int32_t>(roundHalfEven(static_cast<double>(sum[k]) / matching));
    // Picks the value nearest to zero, with its sign: 12, -7 and 9 give -7.
    long st = -200;
    for (int k = e + 3; k <= e + a.STSpan; ++k)
      if (k >= 1 && k <= L && std::labs(a.TemplateSlots(0, l, k)) < std::labs(st)) st = a.TemplateSlots(0, l, k);
    const float s = static_cast<float>(st) / 10.0f;
    // A reference into TrackST, so the steps below change the stored value. It moves by at most
    // 0.2 per beat: from 1.0 towards 1.5 it reaches 1.2.
    float& track = a.TrackST[l];
    if (s > track + 0.2f)
      track += 0.2f;
    else if (s > track)
      track += 0.1f;
    else if (s < track - 0.2f)
      track -= 0.2f;
    else if (s < track)
      track -= 0.1f;
    // The value moves in whole tenths of a millimetre; kept on that grid, a
    // level the ST sample holds compares equal instead of swinging by 0.1.
    track = static_cast<float>(roundHalfEven(track * 10.0)) / 10.0f;
    const int beat = a.BeatCount - 1;
    if (beat >= 1) {
      a.BeatStart[beat] = a.LastR + M[2];
      a.BeatEnd[beat] = a.BeatStart[beat] + a.STSpan;
      a.BeatSTValues(beat, l) = static_cast<std::int8_t>(std::clamp<long>(roundHalfEven(track * 10.0), -128, 127));
    }
  }
}

}  // namespace talvesk::monitor
