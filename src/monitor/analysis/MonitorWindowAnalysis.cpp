// The window analysis: the checking pass, the second run of the stages and
// the references the tracking follows every beat against.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::monitor {

namespace {

// The window samples of lead l; the walks may run past the window's ends, and
// a cursor outside 1..800 reads the nearest end sample (so the walk stops
// there, the signal being flat beyond it).
struct WindowRow {
  // Points at sample 1 of the lead inside the work area and owns nothing; indices count from 1,
  // hence the - 1 in the operator.
  const std::int16_t* row;
  int operator()(int i) const { return row[std::clamp(i, 1, kMonitorWindowLength) - 1]; }
};

WindowRow windowRow(const MonitorWorkArea& a, int l) { return {a.AnalysisWindow.at(l, 1)}; }

// Only 1, 3 and 12 leads have a list. For another count the quorums keep their values, so with two
// leads the first three stay as MeasureMonitorWindow set them. A list may hold at most five
// values, one per target.
void setQuorums(MonitorWorkArea& a, int n, std::initializer_list<int> one, std::initializer_list<int> three,
                std::initializer_list<int> twelve) {
  const std::initializer_list<int>* q = n == 1 ? &one : n == 3 ? &three : n == 12 ? &twelve : nullptr;
  if (q == nullptr) return;
  std::int16_t* t[] = {&a.LeadQuorum1, &a.LeadQuorum2, &a.LeadQuorum3, &a.LeadQuorum4, &a.LeadQuorum5};
  int i = 0;
  for (int v : *q) *t[i++] = static_cast<std::int16_t>(v);
}

// The ST stretch in samples grows with the square root of the RR interval and stops at 16: an rr
// of 100 gives 14, an rr of 200 would give 20 and is cut to 16. rr must not be negative.
std::int16_t stSpanOf(int rr) {
  return static_cast<std::int16_t>(std::min<long>(16, roundHalfEven(std::sqrt(rr / 200.0) * 20)));
}

// Start, baseline point and baseline slope of the mean complex in window
// cycle c (false when the complex does not lie inside the window).
struct CycleBase {
  int s = 0, b = 0;
  int base = 0;
  double slope = 0;
};

bool cycleBase(const MonitorWorkArea& a, int l, int c, int L, CycleBase& out) {
  const auto& M = a.ComplexMarks;
  const int Rc = a.CycleR0(a.ReferenceLead, c);
  // The marks are offsets from R, and s lies one sample before the first mark, so that sample k =
  // 1 of the complex falls on it.
  out.s = Rc + M[0] - 1;
  if (out.s <= 0 || out.s + L > a.FullWindowLength) return false;
  // With 24 samples or more from P onset to QRS start, the baseline is read 2 samples before the
  // QRS, otherwise just before the P onset. Marks -40 and -10 give R - 12; marks -30 and -10 give
  // R - 31.
  const bool longPQ = M[1] - M[0] >= 24;
  auto pointOf = [&](int R) { return longPQ ? R + M[1] - 2 : R + M[0] - 1; };
  out.b = pointOf(Rc);
  const WindowRow W = windowRow(a, l);
  out.base = W(out.b);
  out.slope = 0;
  // The slope comes from the same point in the next cycle. The last cycle, or one followed by a
  // cycle without R, keeps a level baseline.
  if (c < a.WindowCycleCount) {
    const int Rn = a.CycleR0(a.ReferenceLead, c + 1);
    const int b2 = pointOf(Rn);
    // A next baseline point outside the window gives no slope.
    if (Rn > 0 && b2 != out.b && b2 >= 1 && b2 <= kMonitorWindowLength)
      out.slope = static_cast<double>(W(b2) - out.base) / (b2 - out.b);
  }
  return true;
}

// Takes the sloping baseline off the sample. With base 20 and slope 0.1, a reading of 60 that lies
// 50 samples after b gives 60 - 20 - 5 = 35.
int complexSample(const MonitorWorkArea& a, int l, const CycleBase& cb, int k) {
  const WindowRow W = windowRow(a, l);
  return W(cb.s + k) - cb.base - static_cast<int>(roundHalfEven((cb.s + k - cb.b) * cb.slope));
}

// RefComplex of every lead over the window cycles with an R in the reference
// lead; counts[l] the cycles summed.
void buildMeanComplex(MonitorWorkArea& a, int L, Table<int, 1, 12>& counts) {
  const int n = a.AnalysisLeadCount;
  // Holds 180 samples per lead, so L must not exceed 180; both callers limit it first.
  Table2<long, 1, 12, 1, 180> sum;
  counts.clear();
  for (int c = 1; c <= a.WindowCycleCount; ++c) {
    if (a.CycleR0(a.ReferenceLead, c) <= 0) continue;
    for (int l = 1; l <= n; ++l) {
      CycleBase cb;
      if (!cycleBase(a, l, c, L, cb)) continue;
      for (int k = 1; k <= L; ++k) sum(l, k) += complexSample(a, l, cb, k);
      ++counts[l];
    }
  }
  for (int l = 1; l <= n; ++l) {
    // Clearing the whole row leaves zeros after sample L, and a lead without a usable cycle gets
    // an all-zero complex.
    for (int k = 1; k <= 180; ++k) a.RefComplex(l, k) = 0;
    if (counts[l] > 0)
      for (int k = 1; k <= L; ++k)
        a.RefComplex(l, k) = analysis::clampToSmallInt(roundHalfEven(static_cast<double>(sum(l, k)) / counts[l]));
  }
}

// Widens a mean complex shorter than 180 samples: up to 4 samples before the
// P onset, up to 20 past the end mark, within one RR from its start.
int widenComplex(MonitorWorkArea& a, int L, int rr) {
  // M[0] is moved here while M[4] stays, so the returned length can exceed M[4] - M[0], and
  // offsets into the complex must be taken after this call. Marks -40 and 110 with an rr of 160
  // give M[0] = -44 and 154 samples, then 6 more up to the RR limit, 160 in all.
  auto& M = a.ComplexMarks;
  const int e = std::min(180 - L, 4);
  L += e;
  M[0] = static_cast<std::int16_t>(M[0] - e);
  const int f = std::min({180 - L, 20, std::max(0, rr - (M[4] - M[0]))});
  return L + f;
}

// Zero stands for a missing mark. Mark 1 is left out because zero is a possible offset there: a
// QRS that begins on R.
bool anyMarkMissing(const Table<std::int16_t, 0, 5>& m) {
  return m[0] == 0 || m[2] == 0 || m[3] == 0 || m[4] == 0 || m[5] == 0;
}

}  // namespace

// The first condition that does not hold sets the failure flag and mostly ends the pass at once,
// so later steps can rely on earlier ones. Cycles without both R and S lose their R here, which
// also takes them out of the mean complex and the ST check.
void MeasureMonitorWindow(MonitorWorkArea& a) {
  const int n = a.AnalysisLeadCount;
  // LeadQuorum1 is also the number of unstable lead cycles tolerated at the end of this function:
  // none for 1 to 3 leads, one for 12.
  if (n == 1) a.LeadQuorum1 = 0, a.LeadQuorum2 = 1, a.LeadQuorum3 = 1;
  if (n == 2) a.LeadQuorum1 = 0, a.LeadQuorum2 = 0, a.LeadQuorum3 = 1;
  if (n == 3) a.LeadQuorum1 = 0, a.LeadQuorum2 = 1, a.LeadQuorum3 = 2;
  if (n == 12) a.LeadQuorum1 = 1, a.LeadQuorum2 = 3, a.LeadQuorum3 = 7;

  a.WindowLength = kMonitorWindowLength;
  MonitorStageDriver(a);
  if (anyMarkMissing(a.CycleMarksMean)) a.MonitorAnalysisFailed = 1;
  if (a.MonitorAnalysisFailed != 0) return;

  auto& M = a.ComplexMarks;
  for (int i = 0; i <= 5; ++i) M[i] = a.CycleMarksMean[i];
  // The interval is in seconds, at 200 samples a second, and replaces the P onset only if it is
  // between 20 and 60 samples, both excluded. With 0.16 s and M[1] = -10 the onset becomes -42.
  if (a.LeadParams(0, 25) > 0) {
    const long m = -roundHalfEven(a.LeadParams(0, 25) * 200.0);
    if (m > -60 && m < -20) M[0] = static_cast<std::int16_t>(M[1] + m);
  }
  if (M[0] > 0 || M[1] > 0) {
    a.MonitorAnalysisFailed = 1;
    return;
  }
  // Fallback QRS width in samples for leads that have no width of their own; a lead with complexes
  // and a width of zero fails the window.
  const long qw = a.LeadParams(0, 28) > 0 ? roundHalfEven(a.LeadParams(0, 28) * 200.0) : M[2] - M[1];
  if (a.HeartRate <= 0) {
    a.MonitorAnalysisFailed = 1;
    return;
  }
  // RR in samples, for example 160 at a rate of 75. The rate check above has to come first because
  // of the division.
  const int rr = static_cast<int>(roundHalfEven(12000.0 / a.HeartRate));
  a.STSpan = stSpanOf(rr);

  int empty = 0;
  for (int l = 1; l <= n; ++l) {
    bool complete = false;
    for (int c = 1; c <= a.WindowCycleCount; ++c) {
      // Clearing R when S is missing makes the later loops, which test R alone, skip the cycle.
      if (a.CycleR0(l, c) > 0 && a.CycleS0(l, c) > 0)
        complete = true;
      else
        a.CycleR0(l, c) = 0;
    }
    if (!complete) {
      ++empty;
      continue;
    }
    const long width = a.LeadParams(l, 28) > 0 ? roundHalfEven(a.LeadParams(l, 28) * 200.0) : qw;
    if (width == 0) {
      a.MonitorAnalysisFailed = 1;
      return;
    }
  }
  if (empty >= n) {
    a.MonitorAnalysisFailed = 1;
    return;
  }

  // The mean complex holds 180 samples. The excess is taken from the stretch before the QRS first:
  // marks -60, -10 and 140 span 200, so M[0] becomes -40. If that stretch is too short it is
  // dropped entirely and the end is cut instead.
  if (M[4] - M[0] > 180) {
    const int x = M[4] - M[0] - 180;
    if (M[1] - M[0] > x)
      M[0] = static_cast<std::int16_t>(M[0] + x);
    else
      M[0] = M[1];
    if (M[4] - M[0] > 180) M[4] = static_cast<std::int16_t>(M[0] + 180);
  }
  int L = M[4] - M[0];
  if (L < 180) L = widenComplex(a, L, rr);
  Table<int, 1, 12> counts;
  buildMeanComplex(a, L, counts);

  // Index of the QRS end within the complex, taken after M[0] has reached its final value.
  const int e = M[2] - M[0];
  int unstable = 0;
  for (int c = 1; c <= a.WindowCycleCount; ++c) {
    if (a.CycleR0(a.ReferenceLead, c) <= 0) continue;
    for (int l = 1; l <= n; ++l) {
      CycleBase cb;
      if (!cycleBase(a, l, c, L, cb)) continue;
      int off = 0;
      // Compares the ST stretch of this cycle with the mean; a sample counts as off when it
      // differs by more than 30 units. With an STSpan of 14 the limit is 4.2, so five such samples
      // make the lead cycle unstable.
      for (int k = e + 4; k <= e + a.STSpan && k <= L; ++k)
        if (k >= 1 && std::abs(a.RefComplex(l, k) - complexSample(a, l, cb, k)) > 30) ++off;
      if (off > 0.3 * a.STSpan) ++unstable;
    }
  }
  if (unstable > a.LeadQuorum1) a.MonitorAnalysisFailed = 1;
}

// Fills the references from a second run of the stages, made only if the checking pass held. A
// failure can come after some references are already written, so they are valid only while
// MonitorAnalysisFailed is 0.
void AnalyzeMonitorWindow(MonitorWorkArea& a) {
  MeasureMonitorWindow(a);
  if (a.MonitorAnalysisFailed != 0) return;
  const int n = a.AnalysisLeadCount;
  setQuorums(a, n, {0, 0, 0, 0, 0}, {0, 1, 2, 1, 1}, {1, 2, 4, 2, 2});

  // The driver receives nothing but the work area, so the mode and quorums for this run must be in
  // place before the call.
  a.AnalysisMode = 3;
  MonitorStageDriver(a);
  auto& M = a.ComplexMarks;
  // The marks come fresh from the second run, which discards the trimming and widening done by the
  // checking pass.
  for (int i = 0; i <= 5; ++i) M[i] = a.CycleMarksMean[i];
  if (anyMarkMissing(M)) a.MonitorAnalysisFailed = 1;
  if (a.MonitorAnalysisFailed != 0) return;

  // Used only when no P stretch was found. Unlike in the checking pass, the limits of -60 and -20
  // apply here to the onset's position relative to R and not to the interval.
  if (M[0] == M[1] && a.LeadParams(0, 25) > 0) {
    const long d = M[1] - roundHalfEven(a.LeadParams(0, 25) * 200.0);
    if (d > -60 && d < -20) M[0] = static_cast<std::int16_t>(d);
  }

  for (int l = 1; l <= n; ++l) {
    const WindowRow W = windowRow(a, l);
    // Starting at 25 also caps the result: RefRSWidth becomes the narrowest R to S distance, but
    // never more than 25.
    int minWidth = 25, count = 0;
    float sum1 = 0, sum2 = 0, sum3 = 0, sum4 = 0;
    for (int c = 1; c <= a.WindowCycleCount; ++c) {
      const int R = a.CycleR0(l, c), S = a.CycleS0(l, c);
      if (R <= 0 || S <= 0) continue;
      ++count;
      minWidth = std::min(minWidth, S - R);
      sum1 += static_cast<float>(W(R) - W(S));
      // The walk leaves its results in shared fields of the work area, so they are added up before
      // the next cycle overwrites them.
      WalkQrsBounds(a, l, c);
      sum2 += static_cast<float>(W(R) - W(a.QrsWalkLeft));
      sum3 += static_cast<float>(a.QrsWalkEnd - a.QrsWalkStart);
      sum4 += static_cast<float>(W(a.QrsWalkRight) - W(S));
    }
    if (count > 0) {
      a.RefRSWidth[l] = static_cast<std::int16_t>(minWidth);
      a.RefQrsSpan[l] = round16(static_cast<double>(sum3) / count);
      a.RefRSAmplitude[l] = round16(static_cast<double>(sum1) / count);
      a.RefRAmplitude[l] = round16(static_cast<double>(sum2) / count);
      a.RefSAmplitude[l] = round16(static_cast<double>(sum4) / count);
    } else if (n == 12 && (l == 3 || l == 5)) {
      // In a 12-lead window leads 3 and 5 may lack complexes and get zero references; a lead
      // without them in other cases fails the window.
      a.RefRSWidth[l] = a.RefQrsSpan[l] = a.RefRSAmplitude[l] = a.RefRAmplitude[l] = a.RefSAmplitude[l] = 0;
    } else {
      a.MonitorAnalysisFailed = 1;
      return;
    }
    for (int k = 1; k <= 33; ++k) a.RefLeadParams(l, k) = a.LeadParams(l, k);
    a.RefTPositive[l] = round16(a.LeadParams(l, 13) * 10.0);
    for (int k = 1; k <= 15; ++k) a.RefLeadCodes(l, k) = a.LeadCodes(l, k);
  }
  for (int k = 1; k <= 17; ++k) a.RefSummaryCodes[k] = a.MonitorSummaryCodes[k];

  a.Code2LeadCount = 0;
  a.PAmplitudeSum = a.PAmplitudeMax = 0;
  for (int l = 1; l <= n; ++l) {
    if (a.LeadCodes(l, 2) == 2) ++a.Code2LeadCount;
    a.PAmplitudeSum += a.LeadParams(l, 3);
    if (a.LeadParams(l, 3) > a.PAmplitudeMax) a.PAmplitudeMax = a.LeadParams(l, 3);
  }

  a.RefHeartRate = a.HeartRate;
  // Checked again because the rate may have changed in the second run, and the RR below divides by
  // it.
  if (a.RefHeartRate <= 0) {
    a.MonitorAnalysisFailed = 1;
    return;
  }
  a.RefRR = round16(12000.0 / a.RefHeartRate);
  a.STSpan = stSpanOf(a.RefRR);

  for (int l = 1; l <= n; ++l) {
    long sum = 0;
    int count = 0;
    for (int c = 1; c <= a.WindowCycleCount; ++c)
      if (a.CycleR0(a.ReferenceLead, c) > 0 && a.CycleR0(l, c) > 0) {
        // Positive when this lead's R comes before that of the reference lead: R at 202 against
        // 205 adds 3. Adding the mean offset to a lead's R leads to the reference R.
        sum += a.CycleR0(a.ReferenceLead, c) - a.CycleR0(l, c);
        ++count;
      }
    a.LeadROffset[l] = count > 0 ? round16(static_cast<double>(sum) / count) : 0;
  }

  // Widening moves M[0], so the length, the mean complex and the QRS end index all follow it. A
  // complex over 180 samples is just cut at its end, with the marks left alone.
  int L = M[4] - M[0];
  if (L > 180)
    L = 180;
  else
    L = widenComplex(a, L, a.RefRR);
  a.RefComplexLength = static_cast<std::int16_t>(L);
  Table<int, 1, 12> counts;
  buildMeanComplex(a, L, counts);
  // The count is stored in one byte, hence the limit of 255.
  for (int l = 1; l <= n; ++l) a.RefComplexCount[l] = static_cast<std::uint8_t>(std::min(counts[l], 255));

  const int e = M[2] - M[0];
  // The ST values are kept in millimetres (ten sample units), the unit the
  // tracking follows them in and the statements compare them in; the window's
  // ST and the mean complex are in sample units. With a mean complex of two
  // cycles or more the reference is measured as the tracking measures every
  // beat (the sample of smallest magnitude after the QRS end, against the
  // same baseline): the window's own ST stands on another baseline, and
  // taking the smaller of the two would put a steady offset between the
  // reference and the tracked value and report it as an ST change.
  for (int l = 1; l <= n; ++l) {
    a.RefST[l] = a.LeadParams(l, 12) / 10.0f;
    if (a.RefComplexCount[l] > 1 && a.STSpan >= 3) {
      // The start value gives way to any sample of smaller magnitude. The strict comparison keeps
      // the earlier of two equals: -8, 5, -5 yields 5, which is 0.5 mm.
      long st = -200;
      for (int k = e + 3; k <= e + a.STSpan && k <= L; ++k)
        if (k >= 1 && std::labs(a.RefComplex(l, k)) < std::labs(st)) st = a.RefComplex(l, k);
      a.RefST[l] = static_cast<float>(st) / 10.0f;
    }
    // Tracking begins at the reference, so no ST change exists before the first beat is measured.
    a.TrackST[l] = a.TrackST2[l] = a.RefST[l];
  }
}

// Works in three phases: A1 walks left from R, B walks right from S, and C compares the levels of
// both ends and may send the walk back. Cycle c must have both R and S.
void WalkQrsBounds(MonitorWorkArea& a, int l, int c) {
  const WindowRow W = windowRow(a, l);
  const int R = a.CycleR0(l, c), S = a.CycleS0(l, c);
  // Lo = 0 means that no left level point has been chosen yet.
  int Lt = R - 1, Rt = S + 1, Lo = 0, Hi = S;
  bool leftRecheck = false, rightRecheck = false;
  auto keepIn = [](int& p) { p = std::clamp(p, 1, kMonitorWindowLength); };
  keepIn(Lt);
  keepIn(Rt);
  enum { A1, B, C, Done } phase = A1;
  for (int budget = 0; phase != Done && budget < kWalkLimit; ++budget) {
    if (phase == A1) {
      while (W(Lt - 1) < W(Lt) - 8 && Lt > 1) --Lt;
      if (W(Lt - 2) < W(Lt) - 12 && Lt > 1) {
        Lt -= 2;
        keepIn(Lt);
        continue;
      }
      // More than 15 samples (75 ms) left of R, only the direct steps above may extend the QRS,
      // not the longer looks that bridge notches.
      if (R - Lt > 15) {
        phase = B;
        continue;
      }
      if (W(Lt - 3) < W(S) - 50) {
        if (Lo == 0) Lo = Lt;
        phase = B;
        continue;
      }
      if (Lt > 1 && W(Lt - 3) < W(Lt - 1) - 12 && W(Lt - 3) < W(Lt) - 8) {
        Lt -= 3;
        keepIn(Lt);
        continue;
      }
      if (Lt > 1 && W(Lt - 4) < W(Lt - 2) - 12 && W(Lt - 4) < W(Lt) - 8) {
        Lt -= 4;
        keepIn(Lt);
        continue;
      }
      // A later return to this phase moves the level point only if the new left end lies more than
      // 50 lower, so an added outer wave does not by itself shift the QRS start.
      if (Lo == 0)
        Lo = Lt;
      else if (W(Lt) < W(Lo) - 50)
        Lo = Lt;
      phase = B;
      // Looks for another wave further left: m climbs while the signal rises towards the left,
      // within 15 samples of R. If it ends more than 50 above Lt, that wave belongs to the QRS and
      // A1 is run again from its far side.
      if (W(R) - W(Lt) >= 50) {
        int m = Lt - 1;
        while (R - m < 16 && m > 1) {
          if (W(m) + 8 < W(m - 1))
            m -= 1;
          else if (W(m) + 12 < W(m - 2))
            m -= 2;
          else if (W(m - 1) + 12 < W(m - 3) && W(m) + 8 < W(m - 3))
            m -= 3;
          else if (W(m - 4) <= W(m - 2) + 12 || W(m - 4) <= W(m) + 8) {
            if (W(m) - W(Lt) > 50) {
              Lt = m - 1;
              keepIn(Lt);
              phase = A1;
            }
            break;
          } else
            m -= 4;
        }
      }
      continue;
    }
    if (phase == B) {
      // Set in advance, because every way out of the walk below leads to the level match.
      phase = C;
      // The right end climbs from S but stops before a sample higher than R.
      while (W(Rt + 1) <= W(R) && Rt < kMonitorWindowLength) {
        if (W(Rt) + 8 < W(Rt + 1)) {
          Rt += 1;
          continue;
        }
        if (W(Rt) + 12 < W(Rt + 2)) {
          Rt = std::min(Rt + 2, kMonitorWindowLength);
          continue;
        }
        if (Rt - S >= 16 || W(Rt + 3) > W(R)) break;
        if (W(Rt + 1) + 12 < W(Rt + 3) && W(Rt) + 8 < W(Rt + 3)) {
          Rt = std::min(Rt + 3, kMonitorWindowLength);
          continue;
        }
        if (W(Rt + 4) > W(Rt + 2) + 12 && W(Rt + 4) > W(Rt) + 8) {
          Rt = std::min(Rt + 4, kMonitorWindowLength);
          continue;
        }
        bool again = false;
        // Mirror of the search on the left: after a climb of at least 50, a further fall of more
        // than 50 within 15 samples of S is taken in and the climb starts again behind it.
        if (W(Rt) - W(S) >= 50) {
          int m = Rt + 1;
          while (m - S < 16 && m < kMonitorWindowLength) {
            if (W(m + 1) < W(m) - 8)
              m += 1;
            else if (W(m + 2) < W(m) - 12)
              m += 2;
            else if (W(m + 3) < W(m + 1) - 12 && W(m + 3) < W(m) - 8)
              m += 3;
            else if (W(m + 4) >= W(m + 2) - 12 || W(m + 4) >= W(m) - 8) {
              if (W(Rt) - W(m) > 50) {
                Rt = std::min(m + 1, kMonitorWindowLength);
                again = true;
              }
              break;
            } else
              m += 4;
          }
        }
        if (!again) break;
      }
      continue;
    }
    // Phase C: the level match of the two ends. Without a level point left of
    // R the left end stands for it.
    if (Lo == 0) Lo = Lt;
    // Finds the first sample from S on that is back at the level of Lo; if there is none up to Rt,
    // Hi ends one past Rt.
    Hi = S;
    while (Hi <= Rt && W(Hi) < W(Lo)) ++Hi;
    const int D = W(Lt) - W(Rt);
    // Pulls the left end in to the level point when that point matches the right end better.
    // Levels of 150 at Lt, 120 at Lo and 60 at Rt give D = 90, then 60 after the move, which ends
    // the walk. It cannot repeat, since Lo - Lt is then 0.
    if (D >= 81 && Lo - Lt >= 2 && std::abs(W(Lo) - W(Rt)) <= 79) {
      Lt = Lo;
      continue;
    }
    if (D <= 80) {
      phase = Done;
      continue;
    }
    phase = Done;
    // Each side is rechecked at most once, which keeps the phases from sending each other back
    // without end. A fall of more than 30 within 2, 4 or 6 samples further out restarts the left
    // walk there; the right side has its turn only when the left finds nothing or was already
    // checked.
    if (!leftRecheck) {
      leftRecheck = true;
      for (int p = Lt; R - p < 16 && p > 1; --p)
        if (W(p - 2) + 30 < W(p) || W(p - 4) + 30 < W(p) || W(p - 6) + 30 < W(p)) {
          Lt = p;
          phase = A1;
          break;
        }
      if (phase == A1) continue;
    }
    if (!rightRecheck) {
      rightRecheck = true;
      for (int p = Rt; p - S < 16 && p < kMonitorWindowLength; ++p)
        if (W(p) < W(p + 2) - 30 || W(p) < W(p + 4) - 30 || W(p) < W(p + 6) - 30) {
          Rt = p;
          phase = B;
          break;
        }
    }
  }
  a.QrsWalkLeft = Lt;
  a.QrsWalkRight = Rt;
  a.QrsWalkStart = Lo;
  a.QrsWalkEnd = Hi;
}

}  // namespace talvesk::monitor
