// The main QRS complex of a span and its points: onset, foot of the upstroke,
// top, trough, a small wave before the complex, a second wave after it, and
// the end, measured against a baseline line or against fixed limits.

#include <algorithm>
#include <cmath>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

// Level differences a walk must see before it takes a step or recognises a turn. The limit mostly
// grows with the distance compared, so that small ripple does not pass for a slope.
constexpr int A1 = 2, A2 = 4, A3 = 8;

// One pass over From..To with a single cursor, P. onsetWalk leaves P at the candidate foot and
// onsetDecision starts from there, so these two must run in that order; mainComplex and endSearch
// set P afresh. Positions count from 1, and 0 in a result field means that the point was not
// found.
struct Scan {
  MonitorWorkArea& a;
  int From, To;
  float Slope;
  int BaseStart;
  int P = 0;

  // A read outside 1..800 repeats the edge sample. This does not keep a walk inside From..To,
  // which the walks test themselves.
  int S(int i) const { return a.LeadSignal[std::clamp(i, 1, 800)]; }
  bool hasLine() const { return Slope > kNoSlope; }
  // The baseline at p, or the walk's fixed stand-in without one.
  double line(int p, double without) const {
    // With ScanBaseLevel 100, Slope 0.5 and BaseStart 200, position 220 gives 110. Callers pass
    // -32000 or 32000 to make a comparison practically drop out when there is no line.
    return hasLine() ? static_cast<double>(Slope) * (p - BaseStart) + a.ScanBaseLevel : without;
  }
  // The level stays the same over the whole range, so a sloping baseline is judged only at the
  // position the caller worked it out for.
  int nearLine(int first, int last, double level) const {
    int n = 0;
    for (int k = first; k <= last; ++k)
      if (std::fabs(S(k) - level) < 12) ++n;
    return n;
  }

  // Looks back from P for a peak and the valley after it; moves P.
  bool FindPrecedingPeak(int n) {
    int r3 = 0;
    for (int k = P - 2; k >= P - n; --k)
      if (k >= 1 && (r3 == 0 || S(k) > S(r3))) r3 = k;
    a.ScanR3 = static_cast<std::int16_t>(r3);
    a.ScanQ3 = 0;
    if (r3 > 0) {
      // P moves before the peak is judged and is not put back on a rejection, so the caller's
      // remaining tests work from the new place.
      P = r3 - 2;
      int q3 = 0;
      for (int k = r3 + 1; k <= a.ScanR0 - 1; ++k)
        if (S(k) < S(r3) && (q3 == 0 || S(k) < S(q3))) q3 = k;
      a.ScanQ3 = static_cast<std::int16_t>(q3);
    }
    // Peak and valley stand or fall together: a height of 15 keeps both, 14 clears both.
    if (a.ScanQ3 == 0 || S(a.ScanR3) - S(a.ScanQ3) < 15) a.ScanR3 = a.ScanQ3 = 0;
    return a.ScanR3 != 0;
  }

  // Takes the falls of the span one after another. Each is first narrowed to its steep core, then
  // widened to the outer top and trough, and then compared with the best fall so far.
  bool mainComplex() {
    int bestDrop = 0, bestWidth = 0;
    P = From;
    // The walk stops three samples before To because the search below looks three samples ahead.
    // kWalkLimit caps this and the other walks.
    for (int g = 0; P < To - 3 && g < kWalkLimit; ++g) {
      ++P;
      const int start = P;
      int i = 0;
      for (int k = P + 1; k <= P + 3; ++k)
        if (S(P) - S(k) > 5) {
          i = k;
          break;
        }
      if (i == 0) continue;
      // Equal samples count as progress here and in the next loop, which moves the top late and
      // the trough early on flat stretches and so shortens the fall.
      for (int w = 0; w < kWalkLimit; ++w) {
        if (P + 1 <= To && S(P + 1) >= S(P)) P += 1;
        else if (P + 2 <= i && S(P + 2) >= S(P)) P += 2;
        else break;
      }
      for (int w = 0; w < kWalkLimit; ++w) {
        if (i - 1 >= From && S(i - 1) <= S(i)) i -= 1;
        else if (i - 2 >= P && S(i - 2) <= S(i)) i -= 2;
        else break;
      }
      // Widening backwards needs a clear rise, for example more than 1 over one sample or more
      // than 4 over three, so noise does not drag the top away.
      for (int w = 0; w < kWalkLimit; ++w) {
        if (P - 4 < From) break;
        if (S(P - 1) > S(P) + 1) { P -= 1; continue; }
        if (S(P - 2) > S(P) + A1) { P -= 2; continue; }
        if (S(P - 2) < S(P) - A2 && S(P - 2) < S(P - 1)) break;
        if (S(P - 3) > S(P) + A2) { P -= 3; continue; }
        // Only a top more than 12 below the baseline may look four samples back. Without a line
        // this test practically always ends the walk.
        if (S(P) > line(P, -32000) - 12) break;
        if (S(P - 4) > S(P) + A2) { P -= 3; continue; }
        break;
      }
      for (int w = 0; w < kWalkLimit; ++w) {
        if (i + 4 > To) break;
        if (S(i + 1) < S(i) - 1) { i += 1; continue; }
        if (S(i + 2) < S(i) - A1) { i += 2; continue; }
        if (S(i + 2) > S(i) + A2 && S(i + 2) > S(i + 1)) break;
        if (S(i + 3) < S(i) - A3) { i += 3; continue; }
        // Mirror of the top's rule: a trough already below the baseline, or below 600 without one,
        // does not look four samples ahead.
        if (S(i) < line(i, 600)) break;
        if (S(i + 4) < S(i) - A2) { i += 3; continue; }
        break;
      }
      const int D = S(P) - S(i);
      // A clearly deeper fall wins, or a nearly equal one that is much narrower. Against a best of
      // 100 over 10 samples, 95 over 7 wins (above 90.9 and below 7.7), while 120 over 10 does
      // not.
      if (D > 1.3 * bestDrop || (D > bestDrop / 1.1 && i - P < bestWidth / 1.3)) {
        bestDrop = D;
        bestWidth = i - P;
        a.ScanR0 = static_cast<std::int16_t>(P);
        a.ScanS0 = static_cast<std::int16_t>(i);
      }
      // The trough can lie before this round's start, so the maximum guarantees that every round
      // moves forward by at least one sample.
      P = std::max(i + 2, start);
    }
    return bestDrop > 0;
  }

  // Goes downhill backwards from the top, trying short steps before long ones, and returns with P
  // at the candidate foot as soon as the signal is flat, lies near the baseline or runs out.
  void onsetWalk() {
    P = a.ScanR0 - 1 < From ? a.ScanR0 : a.ScanR0 - 1;
    for (int g = 0; g < kWalkLimit; ++g) {
      const double level = line(P, -32000);
      if (P - 3 < From) return;
      if (S(P - 1) < S(P)) { P -= 1; continue; }
      if (S(P - 2) < S(P) - 1) { P -= 2; continue; }
      if (S(P - 3) < S(P) - 2) { P -= 3; continue; }
      if (P - 4 < From || nearLine(P - 4, P, level) > 1) return;
      if (S(P - 4) < S(P) - 4) { P -= 4; continue; }
      if (P - 6 < From) return;
      if (S(P - 5) < S(P) - 10) { P -= 4; continue; }
      // A much lower sample further back means that the signal rises again towards P; a distinct
      // peak in between is recorded and the walk goes on from before it.
      if (S(P - 6) <= S(P) - 20 && FindPrecedingPeak(6)) continue;
      if (P - 12 < From) return;
      if (S(P - 12) <= S(P - 4) - 40 && FindPrecedingPeak(12)) continue;
      if (P - 16 < From) return;
      if (S(P - 16) <= S(P - 8) - 40 && FindPrecedingPeak(16)) continue;
      // The baseline is worked out again because FindPrecedingPeak may have moved P since the top
      // of the loop.
      if (nearLine(P - 12, P, line(P, -32000)) > 3) return;
      const int G = S(P - 12);
      if (G < S(P) - 15 && (G < S(P - 8) - 10 || G < S(P - 4) - 20)) { P -= 8; continue; }
      if (G >= S(P) - 5) return;
      if (G < S(P - 8) - 20) { P -= 8; continue; }
      if (G >= S(P - 4) - 12) return;
      P -= 8;
    }
  }

  void onsetDecision() {
    const int R0 = a.ScanR0;
    const double lineQ = line(P, -32000);
    const int d = S(R0) - S(P);
    const double steep = R0 != P ? static_cast<double>(d) / (R0 - P) : 0.0;
    // Without a usable upstroke both marks fall on the top itself. A climb of 6 over 5 samples is
    // 1.2 per sample and too flat, but this counts only if P lies less than 7 above the baseline.
    if ((d < 2 || (d < 7 && a.InterferenceFlag > 0) || steep < 1.3) && S(P) < lineQ + 7) {
      a.ScanQ = a.ScanQn = a.ScanR0;
      return;
    }
    a.ScanQ = static_cast<std::int16_t>(P);
    if (a.InterferenceFlag > 0) {
      a.ScanQn = a.ScanQ;
      return;
    }
    // Climbs backwards from the foot to a possible hump before it, asking for at least 2 units per
    // sample.
    for (int g = 0; g < kWalkLimit; ++g) {
      if (P - 2 < From) break;
      if (S(P - 1) >= S(P) + 2) { P -= 1; continue; }
      if (S(P - 2) >= S(P) + 4) { P -= 2; continue; }
      if (P - 4 < From) break;
      if (S(P - 3) >= S(P) + 6) { P -= 3; continue; }
      if (S(P - 4) >= S(P) + 8) { P -= 4; continue; }
      break;
    }
    const int Q = a.ScanQ;
    if ((S(P) - S(Q) < 4 || Q - P < 2) && S(P) < lineQ + 10) {
      a.ScanQn = a.ScanQ;
      return;
    }
    a.ScanQn = static_cast<std::int16_t>(P);
    if (P - 4 < From) return;
    if (S(P) <= lineQ + 20) {
      if (S(P - 1) < lineQ) return;
      bool below = false;
      for (int k = P - 4; k <= P - 1; ++k)
        if (S(k) < S(P) - 5) below = true;
      if (!below) return;
    }
    // Pairs of step and required fall, again 2 units per sample; the shortest step that fits is
    // taken, and a sample below the baseline ends the descent.
    static constexpr int kSteps[4][2] = {{1, 2}, {2, 4}, {3, 6}, {4, 8}};
    for (int g = 0; g < kWalkLimit; ++g) {
      const double level = line(P, -32000);
      bool moved = false, stop = false;
      for (const auto& [step, fall] : kSteps) {
        if (P - step < From || S(P - step) < level) {
          stop = true;
          break;
        }
        if (S(P - step) <= S(P) - fall) {
          P -= step;
          moved = true;
          break;
        }
      }
      if (stop) break;
      if (moved) continue;
      if (P - 8 < From || S(P - 6) < level) break;
      if (S(P - 8) <= S(P) - 20) {
        P -= 6;
        continue;
      }
      break;
    }
    const int Qn = a.ScanQn;
    const int rise = S(Qn) - S(P);
    // The hump counts as a wave of its own only if it is wide and steep enough: a rise of 7 over 4
    // samples gives exactly 1.75 and passes.
    if (Q - P > 4 && Qn - P > 1 && rise > 5 && static_cast<double>(rise) / (Qn - P) >= 1.75) {
      bool higher = false;
      if (Qn - P < 4) {
        // A hump under 4 samples wide must also stand alone. With its top at 40 and its start at
        // 20, any sample above 30 shortly before it rejects it.
        const long half = roundHalfEven(rise / 2.0);
        for (int k = std::max(Qn - 8, From); k <= P - 1; ++k)
          if (S(k) > S(Qn) - half) higher = true;
      }
      if (!higher) {
        // The marks change roles: the hump top becomes ScanR3, the old foot ScanQ3, and the
        // complex now starts at the hump's beginning.
        a.ScanR3 = a.ScanQn;
        a.ScanQ3 = a.ScanQ;
        a.ScanQ = 0;
        a.ScanQn = static_cast<std::int16_t>(P);
        return;
      }
    }
    // A start still more than 7 above the foot gives a compromise: Qn 300 and P 294 put the onset
    // at 297.
    a.ScanQn = S(P) > S(Q) + 7 ? round16((Qn + P) / 2.0) : a.ScanQ;
  }

  // The end of the complex and the waves after it.
  void endSearch() {
    const int S0 = a.ScanS0;
    P = S0;
    // Keeps the last baseline level of the first walk for the fall test further down; -32000
    // switches that test off without a line.
    double lastLine = hasLine() ? line(P, 32000) : -32000;
    for (int g = 0; g < kWalkLimit; ++g) {
      const double level = line(P, 32000);
      if (hasLine()) lastLine = level;
      if (P + 1 > To || S(P + 1) > level) break;
      if (S(P + 1) > S(P) + 2) { P += 1; continue; }
      if (P + 2 > To || S(P + 2) > level) break;
      if (S(P + 2) > S(P) + 5) { P += 2; continue; }
      if (S(P + 2) < S(P) - A2 && S(P + 2) < S(P + 1)) break;
      if (P + 4 > To || S(P + 4) > level) break;
      if (S(P + 3) > S(P) + 5) { P += 3; continue; }
      if (P + 5 > To || S(P + 4) > level) break;
      if (S(P + 4) > S(P) + 7) { P += 4; continue; }
      if (P + 9 > To || S(P + 8) > level) break;
      if (S(P + 8) > S(P) + 10 && S(P + 8) > S(P + 4) + 7) { P += 4; continue; }
      if (S(P + 6) > S(P + 3) + 5) { P += 3; continue; }
      break;
    }
    // A climb of less than 5 from the trough is no separate end, so the trough itself is used.
    a.ScanSt = S(P) - S(S0) < 5 ? a.ScanS0 : static_cast<std::int16_t>(P);

    // Rise after the trough.
    for (int g = 0;; ++g) {
      if (P + 2 > To || P > a.ScanSt + 10 || g >= kWalkLimit) return;
      if (S(P + 1) > S(P)) { P += 1; continue; }
      if (S(P + 2) > S(P) + 1) { P += 2; continue; }
      if (S(P + 2) < S(P) - A2 && S(P + 2) < S(P + 1)) break;
      if (P + 4 > To) break;
      if (S(P + 3) > S(P) + 2) { P += 3; continue; }
      if (S(P + 4) > S(P) + 3) { P += 4; continue; }
      break;
    }
    if (P == S0) return;
    // Positions from To onwards count as high, so a top too close to the end of the span is not
    // taken for a finished peak.
    auto high = [this](int k) { return k >= To || S(k) > S(P) - 5; };
    int K = 0;
    for (int k = P + 2; k <= P + 4; ++k)
      if (high(k)) K = k;
    if (K > 0)
      for (int k = K + 2; k <= K + 4; ++k)
        if (high(k)) return;
    a.ScanSt = static_cast<std::int16_t>(P);

    // Fall after the new end.
    for (int g = 0; g < kWalkLimit; ++g) {
      if (P + 2 > To) break;
      if (P > a.ScanSt + 12 && S(P) < lastLine) break;
      if (S(P + 1) <= S(P) - A1) { P += 1; continue; }
      if (S(P + 2) <= S(P) - A2) { P += 2; continue; }
      if (P + 4 > To) break;
      if (S(P + 3) <= S(P) - A3) { P += 3; continue; }
      break;
    }

    // A second wave.
    const int St = a.ScanSt;
    const int fall = S(St) - S(P);
    // The fall must exceed 4 in any case; above 11 it is enough alone, otherwise the distances
    // from trough and top must fit too.
    bool second = ((P - S0 > 3 && P - St > 1) || fall > 11) && fall > 4;
    if (second && P - St < 4 && fall < 20) {
      const long mid = roundHalfEven((S(St) + S(P)) / 2.0);
      for (int k = P + 1; k <= St + 8 && k < To; ++k)
        if (S(k) > mid) second = false;
    }
    if (second) {
      a.ScanR2 = a.ScanSt;
      a.ScanSt = static_cast<std::int16_t>(P);
      for (int g = 0; g < kWalkLimit; ++g) {
        const double level = line(P, 32000);
        if (P + 1 > To || S(P + 1) > level) break;
        if (S(P + 1) > S(P) + A1) { P += 1; continue; }
        if (P + 2 > To || S(P + 2) > level) break;
        if (S(P + 2) > S(P) + A2) { P += 2; continue; }
        if (S(P + 2) < S(P) - A2 && S(P + 2) < S(P + 1)) break;
        if (P + 3 > To || S(P + 3) > level) break;
        if (S(P + 3) > S(P) + A3) { P += 3; continue; }
        break;
      }
      // Only a climb of more than 10 out of the second trough makes it ScanS2 and moves the end
      // on.
      if (S(P) - S(a.ScanSt) > 10) {
        a.ScanS2 = a.ScanSt;
        a.ScanSt = static_cast<std::int16_t>(P);
      }
      return;
    }
    // With no second wave the end lies halfway down the fall, for example 422 between 420 and 424,
    // or at the trough if the signal has returned to within 5 of it.
    a.ScanSt = S(P) > S(S0) + 5 ? round16((a.ScanSt + P) / 2.0) : a.ScanS0;
  }
};

}  // namespace

void ScanComplexExtrema(MonitorWorkArea& a, int L, int From, int To, float Slope, int BaseStart) {
  (void)L;  // the samples are those of LeadSignal
  // The base level is the mean of four samples from BaseStart, the same position where the sloped
  // line begins.
  a.ScanBaseLevel = 0;
  if (Slope > kNoSlope) {
    long sum = 0;
    for (int k = BaseStart; k <= BaseStart + 3; ++k) sum += a.LeadSignal[std::clamp(k, 1, 800)];
    a.ScanBaseLevel = static_cast<float>(sum / 4.0);
  }
  // Cleared before the early returns, so an empty span or one without a fall leaves no marks of an
  // earlier call.
  a.ScanQn = a.ScanQ = a.ScanR3 = a.ScanQ3 = a.ScanR0 = a.ScanS0 = a.ScanR2 = a.ScanS2 = a.ScanSt = 0;
  From = std::max(From, 1);
  To = std::min(To, 800);
  if (From >= To) return;
  Scan scan{a, From, To, Slope, BaseStart};
  if (!scan.mainComplex()) {
    a.ScanR0 = a.ScanS0 = 0;
    return;
  }
  scan.onsetWalk();
  scan.onsetDecision();
  scan.endSearch();
}

}  // namespace talvesk::monitor
