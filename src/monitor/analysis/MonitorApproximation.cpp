// Stage 3 of the live analysis: every lead complex of every window cycle cut
// into straight pieces on both sides of R and searched for its boundaries;
// the leads of a cycle then agree on one QRS onset and end, and the cycles on
// the characteristic points of the window.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

constexpr double kDegrees = 57.29577951308232;

// Working tables kept between the leads and cycles of one call. LeadMarks holds window positions
// and is emptied for each cycle; CycleMarkValues holds offsets from R, which may be negative. In
// both, 0 means not found.
struct StageState {
  Table<std::uint8_t, 1, 12> LeadAngleFactor;
  Table2<std::int16_t, 1, 12, 0, 5> LeadMarks;
  Table2<std::int16_t, 1, 3, 0, 5> CycleMarkValues;
};

// Of three non-zero values, the one outside the closest pair is set to 0.
template <class Get>
void dropOutlier(Get v) {
  // For 100, 104 and 130 the closest pair is the first two, so the third becomes 0. On equal
  // distances the earlier test wins: 100, 104, 108 also loses the third.
  const int d12 = std::abs(v(1) - v(2)), d13 = std::abs(v(1) - v(3)), d23 = std::abs(v(2) - v(3));
  if (d12 <= d13 && d12 <= d23)
    v(3) = 0;
  else if (d13 <= d12 && d13 <= d23)
    v(2) = 0;
  else
    v(1) = 0;
}

// The lead whose value the others of the cycle agree with: candidates are
// taken from the first (lowest for the onset, highest for the end) on, and
// one is accepted when more than half the other leads lie within `near`.
// Returns the accepted lead row, 0 when none.
template <class Get>
int agreeingLead(int N, Get value, bool fromBelow, int near) {
  // A rejected candidate becomes the new bound, so the next pass looks strictly beyond it. With
  // three leads at 40, 52 and 54 and near 5, 40 has no neighbour and is rejected; 52 has one,
  // which exceeds 3 * 0.5 - 1, and its row is returned. Twelve leads need six neighbours.
  int bound = fromBelow ? 0 : 800;
  for (int pass = 0; pass < N * 0.5 || pass == 0; ++pass) {
    int cand = 0;
    for (int L = 1; L <= N; ++L) {
      const int v = value(L);
      const bool inside = fromBelow ? (v > bound && v < 800) : (v > 0 && v < bound);
      if (!inside) continue;
      if (cand == 0 || (fromBelow ? v < value(cand) : v > value(cand))) cand = L;
    }
    if (cand == 0) return 0;
    int others = 0;
    for (int L = 1; L <= N; ++L)
      if (L != cand && std::abs(value(L) - value(cand)) < near) ++others;
    if (others > N * 0.5 - 1) return cand;
    bound = value(cand);
  }
  return 0;
}

// Side 1 is the part left of R, side 2 the part right of it. Without `both`, side 1 keeps its
// state, so a lead that fails only on the right still counts as measured on the left.
void giveUp(MonitorWorkArea& a, int L, int c, bool both) {
  if (both) a.ApproxFailed(L, 1, c) = 1;
  a.ApproxFailed(L, 2, c) = 1;
}

// Steps 4.3 to 4.15 for lead L in cycle c; the caller stores what was found.
void measureLead(MonitorWorkArea& a, StageState& st, int L, int c) {
  auto PW = [&](int i) { return a.PreparedWindow(L, std::clamp(i, 1, kMonitorWindowLength)); };
  auto& P = a.ComplexPoints;

  // The offsets come from the lead measured last, also across cycles, and move its reference
  // points to the present onset; 0 means none yet. A T end at 240 with onset 100 gives offset
  // -140, so with onset 300 it is expected at 440.
  a.RefPOnset = a.RefTOnset = a.RefTEnd = 0;
  if (a.RefPOnsetOffset != 0) a.RefPOnset = static_cast<std::int16_t>(std::max(4, a.QrsOnset - a.RefPOnsetOffset));
  if (a.RefTOnsetOffset != 0) a.RefTOnset = static_cast<std::int16_t>(a.QrsOnset - a.RefTOnsetOffset);
  if (a.RefTEndOffset != 0) a.RefTEnd = static_cast<std::int16_t>(a.QrsOnset - a.RefTEndOffset);
  a.RefTOnset = static_cast<std::int16_t>(std::min<int>(a.RefTOnset, a.WindowLength - 3));
  a.RefTEnd = static_cast<std::int16_t>(std::min<int>(a.RefTEnd, a.WindowLength - 3));

  a.SpanLeft = a.CycleSpanLeft[c];
  // When the same lead was measured on the right in the previous cycle, its T end replaces the
  // stage 2 span start, which keeps the left search out of that T wave.
  if (c > 1 && a.ApproxFailed(L, 2, c - 1) == 0 && a.WindowCycleMark[c] >= 0 && a.LeadTEnd[L] > 0)
    a.SpanLeft = a.LeadTEnd[L];
  a.SpanRight = a.CycleSpanRight[c];
  a.SpanLeft = static_cast<std::int16_t>(std::clamp<int>(a.SpanLeft, 1, kMonitorWindowLength));
  a.SpanRight = static_cast<std::int16_t>(std::clamp<int>(a.SpanRight, 1, kMonitorWindowLength));
  // A span without a defined sample between its ends holds no complex.
  while (a.SpanLeft < a.SpanRight && PW(a.SpanLeft) == kMissingSample) ++a.SpanLeft;
  while (a.SpanRight > a.SpanLeft && PW(a.SpanRight) == kMissingSample) --a.SpanRight;
  if (a.SpanLeft >= a.SpanRight || PW(a.SpanLeft) == kMissingSample) {
    giveUp(a, L, c, true);
    return;
  }
  // FindMonitorAtrialWaves measures its distances to the left edge from this copy.
  a.SpanLeftStart = a.SpanLeft;

  a.BaselinePos = static_cast<std::int16_t>(NearestDefinedMonitorSample(a, L, a.QrsOnset - 1));
  // The isoline through PW(I) decides between two baseline points; the one nearer to it vertically
  // wins. With I = 80, value 10 and slope 0.5, a sample of 30 at 100 is 10 off and a sample of 20
  // at Qn = 96 is 2 off, so the baseline moves to 96.
  if (a.IsolineSlope(L, c) > kNoSlope && a.CycleQn(L, c) > 0) {
    const double s = a.IsolineSlope(L, c);
    const int I = a.IsolinePos(L, c), Qn = a.CycleQn(L, c);
    const double d1 = (a.BaselinePos - I) * s + PW(I) - PW(a.BaselinePos);
    const double d2 = (Qn - I) * s + PW(I) - PW(Qn);
    if (std::fabs(d2) < std::fabs(d1)) a.BaselinePos = static_cast<std::int16_t>(Qn);
  }
  // The baseline point must lie right of the span start, as the slope below divides by their
  // distance. One more try is made near SpanLeft + 6 before the lead is given up.
  if (a.BaselinePos <= a.SpanLeft) {
    a.BaselinePos = static_cast<std::int16_t>(NearestDefinedMonitorSample(a, L, a.SpanLeft + 6));
    if (a.BaselinePos <= a.SpanLeft) {
      giveUp(a, L, c, true);
      return;
    }
  }
  a.BaselineValue = PW(a.BaselinePos);
  a.SpanLeftValue = PW(a.SpanLeft);
  a.SpanRightValue = PW(a.SpanRight);
  a.QrsEnd = static_cast<std::int16_t>(a.QrsOnset + 38);

  a.BaselineSlope = static_cast<float>(static_cast<double>(a.BaselineValue - a.SpanLeftValue) / (a.BaselinePos - a.SpanLeft));
  // The sign makes a rise away from the QRS positive on this side, as it is on the right without
  // the minus. The limit of 15 degrees is a slope of about 0.67 per sample; with factor 2 it is 30
  // degrees, about 1.44.
  a.BaseAngle = static_cast<float>(-std::atan(a.BaselineSlope / 2.5) * kDegrees);
  if (std::fabs(a.BaseAngle) > 15 * st.LeadAngleFactor[L]) {
    giveUp(a, L, c, true);
    return;
  }

  int k = 0;
  SegmentMonitorSide(a, L, c, -1);
  if (a.ApproxFailed(L, 1, c) != 0) return giveUp(a, L, c, false);
  FindMonitorQrsOnset(a, k, L, c);
  if (a.ApproxFailed(L, 1, c) != 0) return giveUp(a, L, c, false);
  FindMonitorPWave(a, k, L, c);
  if (a.ApproxFailed(L, 1, c) != 0) return giveUp(a, L, c, false);
  // Guards the division below. The left-hand searches must be finished by now, because slope and
  // angle are overwritten for the line to the right end of the span.
  if (a.SpanRight <= a.BaselinePos) return giveUp(a, L, c, false);

  a.BaselineSlope = static_cast<float>(static_cast<double>(a.SpanRightValue - a.BaselineValue) / (a.SpanRight - a.BaselinePos));
  a.BaseAngle = static_cast<float>(std::atan(a.BaselineSlope / 2.5) * kDegrees);
  if (std::fabs(a.BaseAngle) > 14 * st.LeadAngleFactor[L]) return giveUp(a, L, c, false);

  SegmentMonitorSide(a, L, c, +1);
  if (a.ApproxFailed(L, 2, c) != 0) return;
  FindMonitorQrsEndAndT(a, k, L, c);
  if (a.ApproxFailed(L, 2, c) != 0) return;
  if (a.ComplexParams[4] == 0 && a.ComplexParams[7] == 0 && a.ComplexParams[10] == 0) return giveUp(a, L, c, false);

  // Only a lead that passed both sides gets here; the others leave their marks at 0 and so stay
  // out of the means in markCycle.
  if (P[1] > 0) st.LeadMarks(L, 0) = P[1];
  if (P[6] > 0) st.LeadMarks(L, 1) = P[6];
  st.LeadMarks(L, 2) = P[13];
  if (P[14] > 0)
    st.LeadMarks(L, 3) = P[14];
  else if (P[15] > 0)
    st.LeadMarks(L, 3) = static_cast<std::int16_t>(roundHalfEven((P[13] + P[15]) / 2.0));
  st.LeadMarks(L, 4) = a.RefTEnd > 0 ? a.RefTEnd : a.SpanRight;
  if (P[16] > 0) st.LeadMarks(L, 5) = P[16];
  if (a.RefTOnset > 0) a.RefTOnsetOffset = static_cast<std::int16_t>(a.QrsOnset - a.RefTOnset);
  if (a.RefTEnd > 0) a.RefTEndOffset = static_cast<std::int16_t>(a.QrsOnset - a.RefTEnd);
  if (a.RefPOnset > 0) a.RefPOnsetOffset = static_cast<std::int16_t>(a.QrsOnset - a.RefPOnset);
}

void storeLead(MonitorWorkArea& a, int L, int c) {
  const auto& P = a.ComplexPoints;
  a.LeadPoint4[L] = P[4];
  a.LeadPoint6[L] = P[6];
  a.LeadPoint7[L] = P[7];
  a.LeadPoint9[L] = P[9];
  a.LeadPoint13[L] = P[13];
  // Entries 1 to 14 are stored as tenths, 15 to 21 unchanged, 22 to 30 divided by 200: 25 in entry
  // 14 becomes 2.5, 100 in entry 22 becomes 0.5.
  for (int j = 1; j <= 30; ++j) {
    const float v = a.ComplexParams[j];
    a.CycleParams(c, L, j) = j <= 14 ? v / 10 : (j <= 21 ? v : v / 200);
  }
  for (int j = 1; j <= 15; ++j) a.CycleCodes(c, L, j) = static_cast<std::uint8_t>(a.ComplexCodes[j] & 0xff);
}

}  // namespace

// Needs the LeadPoint tables of all leads of the cycle. Without an agreed onset QrsOnset stays as
// it was and QrsEnd is left at 0, which makes markCycle average the end over the leads.
void AgreeMonitorQrsBounds(MonitorWorkArea& a, int c) {
  const int N = a.AnalysisLeadCount;
  a.QrsEnd = 0;
  const int onsetLead = agreeingLead(N, [&](int L) { return static_cast<int>(a.LeadPoint6[L]); }, true, 5);
  if (onsetLead == 0) return;
  a.QrsOnset = a.LeadPoint6[onsetLead];
  // Leads that contradict the agreed onset are failed afterwards. With onset 100, point 4 at 101
  // fails the left side; point 7 at 95 or point 9 at 97 fails the right.
  for (int L = 1; L <= N; ++L) {
    if (a.LeadPoint4[L] > a.QrsOnset) a.ApproxFailed(L, 1, c) = 1;
    if ((a.LeadPoint7[L] > 0 && a.LeadPoint7[L] < a.QrsOnset - 4) || (a.LeadPoint9[L] > 0 && a.LeadPoint9[L] < a.QrsOnset - 2))
      a.ApproxFailed(L, 2, c) = 1;
  }
  const int endLead = agreeingLead(N, [&](int L) { return static_cast<int>(a.LeadPoint13[L]); }, false, 6);
  if (endLead != 0) a.QrsEnd = a.LeadPoint13[endLead];
}

namespace {

void markCycle(MonitorWorkArea& a, StageState& st, int c) {
  const int N = a.AnalysisLeadCount;
  const int Ref = a.ReferenceLead;
  if (Ref < 1 || Ref > 12 || a.CycleR0(Ref, c) <= 0) return;
  const int R = a.CycleR0(Ref, c);
  for (int m = 0; m <= 5; ++m) {
    if (m == 1) {
      st.CycleMarkValues(c, 1) = static_cast<std::int16_t>(a.QrsOnset - R);
      continue;
    }
    if (m == 2 && a.QrsEnd > 0) {
      st.CycleMarkValues(c, 2) = static_cast<std::int16_t>(a.QrsEnd - R);
      continue;
    }
    if (N == 3 && st.LeadMarks(1, m) != 0 && st.LeadMarks(2, m) != 0 && st.LeadMarks(3, m) != 0)
      dropOutlier([&](int L) -> std::int16_t& { return st.LeadMarks(L, m); });
    // Marks become offsets from the reference lead's R, so that cycles can be averaged. Positions
    // 60 and 63 with R at 100 give -40 and -37, mean -38.5, rounded to -38.
    long sum = 0;
    int n = 0;
    for (int L = 1; L <= N; ++L)
      if (st.LeadMarks(L, m) > 0) {
        sum += st.LeadMarks(L, m) - R;
        ++n;
      }
    st.CycleMarkValues(c, m) = n > 0 ? static_cast<std::int16_t>(roundHalfEven(static_cast<double>(sum) / n)) : 0;
  }
  if (st.CycleMarkValues(c, 3) <= st.CycleMarkValues(c, 2))
    st.CycleMarkValues(c, 3) = static_cast<std::int16_t>(st.CycleMarkValues(c, 2) + 4);
}

void markWindow(MonitorWorkArea& a, StageState& st) {
  for (int m = 0; m <= 5; ++m) {
    if (st.CycleMarkValues(1, m) != 0 && st.CycleMarkValues(2, m) != 0 && st.CycleMarkValues(3, m) != 0)
      dropOutlier([&](int c) -> std::int16_t& { return st.CycleMarkValues(c, m); });
    long sum = 0;
    int n = 0;
    for (int c = 1; c <= 3; ++c)
      if (st.CycleMarkValues(c, m) != 0) {
        sum += st.CycleMarkValues(c, m);
        ++n;
      }
    a.CycleMarksMean[m] = n > 0 ? static_cast<std::int16_t>(roundHalfEven(static_cast<double>(sum) / n)) : 0;
  }
  // A missing first mark is set 20 before the onset, and mark 3 is kept at least 8 behind mark 2.
  // A window without a measured cycle therefore ends with -20 and 8 here.
  if (a.CycleMarksMean[0] == 0) a.CycleMarksMean[0] = static_cast<std::int16_t>(a.CycleMarksMean[1] - 20);
  if (a.CycleMarksMean[3] < a.CycleMarksMean[2] + 8) a.CycleMarksMean[3] = static_cast<std::int16_t>(a.CycleMarksMean[2] + 8);
}

void measureCycle(MonitorWorkArea& a, StageState& st, int c) {
  const int N = a.AnalysisLeadCount;
  for (int L = 1; L <= 12; ++L)
    for (int m = 0; m <= 5; ++m) st.LeadMarks(L, m) = 0;
  // Stage 2 leaves a place of the amplitude order 0 when it ranked no lead
  // there; such places are passed over, and without a first ranked lead the
  // cycle has no complex to measure.
  int Ref1 = 0;
  for (int i = 1; i <= N && Ref1 == 0; ++i) Ref1 = a.AmplitudeLeadOrder[i];
  if (Ref1 == 0 || a.CycleR0(Ref1, c) == 0) {
    // The value 2 tells a lead that was not tried from one that failed, which gets 1.
    for (int L = 1; L <= 12; ++L) a.ApproxFailed(L, 1, c) = a.ApproxFailed(L, 2, c) = 2;
    return;
  }
  for (int L = 1; L <= 12; ++L) a.LeadPoint4[L] = a.LeadPoint6[L] = a.LeadPoint7[L] = a.LeadPoint9[L] = a.LeadPoint13[L] = 0;
  a.RPeakPos = a.CycleR0(Ref1, c);

  // Starts from the first ranked lead and averages in the leads within 25 samples of it; that lead
  // counts again in the loop. Q1 = 100 with 104 and 106 gives 410 / 4 = 102.5, rounded to 102. The
  // onset is kept at least 4 samples before R.
  const int Q1 = a.CycleQn(Ref1, c);
  long sum = Q1;
  int n = 1;
  for (int L = 1; L <= N; ++L)
    if (a.CycleR0(L, c) > 0 && std::abs(a.CycleQn(L, c) - Q1) < 25) {
      sum += a.CycleQn(L, c);
      ++n;
    }
  a.QrsOnset = static_cast<std::int16_t>(std::min<long>(roundHalfEven(static_cast<double>(sum) / n), a.RPeakPos - 4));

  // Amplitude order matters, because the reference offsets found in one lead guide the next. The
  // complex tables are cleared first, since storeLead also runs for a failed lead and would
  // otherwise store its predecessor's values.
  for (int i = 1; i <= N; ++i) {
    const int L = a.AmplitudeLeadOrder[i];
    if (L < 1 || L > N) continue;
    a.ComplexParams.clear();
    a.ComplexCodes.clear();
    a.ComplexPoints.clear();
    a.ComplexPointHeights.clear();
    if (a.CycleR0(L, c) == 0) {
      a.ApproxFailed(L, 1, c) = a.ApproxFailed(L, 2, c) = 2;
    } else {
      measureLead(a, st, L, c);
    }
    storeLead(a, L, c);
  }
  AgreeMonitorQrsBounds(a, c);
  markCycle(a, st, c);
}

}  // namespace

void ApproximateMonitorComplexes(MonitorWorkArea& a) {
  a.MonitorAnalysisFailed = 0;
  a.RefPAmplitude = a.RefTAmplitude = 0;
  a.RefPOnsetOffset = a.RefTOnsetOffset = a.RefTEndOffset = 0;
  StageState st;
  st.LeadAngleFactor.fill(1);
  int repeat = 1;
  const int cycles = std::clamp<int>(a.WindowCycleCount, 0, 3);
  // Runs at most twice. A lead with fewer than two cycles measured on the right gets the doubled
  // angle limit, and then all leads are measured again from cleared tables; the reference offsets
  // of the first pass are kept. A window with fewer than two cycles always takes the second pass.
  for (;;) {
    a.PHumpLimit = 15;
    st.CycleMarkValues.clear();
    a.CycleMarksMean.clear();
    a.LeadParams.clear();
    a.LeadCodes.clear();
    a.CycleParams.clear();
    a.CycleCodes.clear();
    a.ApproxFailed.clear();

    for (int c = 1; c <= cycles; ++c) measureCycle(a, st, c);

    if (repeat == 2) break;
    for (int L = 1; L <= a.AnalysisLeadCount; ++L) {
      int measured = 0;
      for (int c = 1; c <= cycles; ++c)
        if (a.ApproxFailed(L, 2, c) == 0) ++measured;
      if (measured < 2) {
        st.LeadAngleFactor[L] = 2;
        repeat = 2;
      }
    }
    if (repeat != 2) break;
  }
  markWindow(a, st);
}

}  // namespace talvesk::monitor
