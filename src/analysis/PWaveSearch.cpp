#include "analysis/PWaveSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "analysis/ApproxGeometry.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvesk::analysis {

namespace {

double degreesOf(double slope) { return std::atan(slope) * kDegreesPerRadian; }

}  // namespace

// ---- The P onset on a node ------------------------------------------------------

// The walks ask NodeMayBePOnset (PWaveSearch.h) first: it turns away the
// nodes that none of the rules below can take or keep, so a change to these
// rules goes with one to it (its test compares the two).
bool TakePOnsetNode(WorkArea& wa, int k, int lead) {
  ApproxRecord& ar = wa.Approx;
  auto& P = ar.Points;
  const auto& A = ar.A;
  const auto& B = ar.B;
  const auto& D = ar.D;
  const auto& H = ar.H;
  const int nc = ar.NodeCount;
  const int p6 = P[6];
  auto absA = [&](int n) { return std::abs(A[n]); };

  int limit = 5;
  if (ar.RefPoint1 > 0 && B[k] - ar.RefPoint1 >= 15 && k < 30 &&
      ((B[k + 1] > 0 && ar.RefPoint1 - B[k + 1] <= 10) || ar.RefPoint1 - ar.D1 <= 10))
    limit = 3;

  bool take = false;
  if (k < nc && B[k + 1] > 0) {
    const int next = B[k + 1];
    if (p6 - B[k] >= 75 && p6 - next >= 87) {
      limit += 2;  // far from the QRS a node may slope a little more
      take = absA(k) <= limit && D[k] > 10;
    } else if (absA(k) <= limit && D[k] > 10 &&
               (absA(k + 1) < limit || p6 - next > 62 || P[4] - next > 20 || P[3] - next > 20 || P[2] - next > 20)) {
      take = true;
    } else if (absA(k) <= limit && (std::abs(H[k]) < 3 || (D[k] == 10 && p6 - next > 52)) &&
               std::abs(A[k] - A[k - 1]) > 13 &&
               (absA(k + 1) < 7 || (absA(k + 1) < 15 && (p6 - next > 52 || P[4] - next > 20) && D[k] >= 10))) {
      take = true;
    } else if (EasedByOnePointSix(absA(k), absA(k - 1)) && D[k] > 12 && p6 - B[k] >= 60 && absA(k) <= limit + 5) {
      take = true;
    }
  } else {
    const bool far = p6 - B[k] > 47 || p6 - ar.D1 > 57;
    take = (absA(k) <= limit && (D[k] > 10 || far)) || (absA(k) <= limit + 2 && D[k] > 12 && far) ||
           (EasedByOnePointSix(absA(k), absA(k - 1)) && D[k] > 12 && far);
  }
  if (take) P[1] = B[k];

  if (P[1] == 0) {  // a fallback onset: the node where the slope eases most
    const int d = std::abs(A[k] - A[k - 1]);
    const bool steeperNext = k < nc && D[k] <= 10 && absA(k + 1) < absA(k) && std::abs(A[k + 1] - A[k]) >= d;
    if (absA(k) < absA(k - 1) && d > 10 && P[4] - B[k] >= 10 && !steeperNext && d > ar.OnsetCandidateScore) {
      ar.OnsetCandidate = B[k];
      ar.OnsetCandidateScore = static_cast<std::int16_t>(d);
    }
    return false;
  }
  if (!take || ar.D1 >= p6) return take;

  // A new isoline through the QRS onset with the slope of the window's line.
  const LeadRow means(wa, wa.LeadsMean5, lead);  // MeanAt of the lead, checked once
  const int at6 = means(p6);
  const int rise = ar.BaseY0 - ar.BaseYD1, run = ar.BaseX0 - ar.D1;
  auto slope = [](int y, int x) { return x != 0 ? static_cast<double>(y) / x : 0.0; };
  const double s = slope(rise, run);
  // The line's angle is worked out from its whole rise and run alone, so the
  // thread's memo of it gives the arctangent's value to the bit.
  thread_local PairMemo lineAngles;  // thread storage starts zeroed
  ar.B0 = static_cast<float>(lineAngles(rise, run, [&](int y, int x) { return -degreesOf(slope(y, x) / 2); }));
  // The line passes through point 6 itself: its height there is the mean
  // less s * 0 + at6 with at6 that mean, exactly 0 for any finite slope.
  // The slope is a quotient of 16-bit words and the distances lie within the
  // record, so every height is far inside the 64-bit range, where the
  // one-conversion rounding gives what nearbyint gives.
  for (int i = 1; i <= 5; ++i)
    ar.PointHeights[i] = P[i] == 0 ? 0 : wrap16(roundHalfEvenByMode(means(P[i]) - (s * (P[i] - p6) + at6)));
  ar.PointHeights[6] = 0;
  const int ph1 = ar.PointHeights[1], ph3 = ar.PointHeights[3], ph4 = ar.PointHeights[4];
  const bool refitted = std::abs(ph1) <= std::abs(H[k]);
  if (refitted) {
    ar.BaseX0 = static_cast<std::int16_t>(p6);
    ar.BaseY0 = static_cast<std::int16_t>(at6);
    ar.BaseSlope = static_cast<float>(s);
  }
  if (P[2] == 0 && std::abs(ph4) < std::abs(ph1) + 2 && std::abs(ph3) < std::abs(ph1) + 2) {
    const int ref = ar.QrsOnsetRef;
    const int nearRef = NearestDefinedSample(wa, lead, ref);
    if ((ar.RefPoint1 > 0 && P[1] < ar.RefPoint1 - 10) || (std::abs(ph4) + 2 < ph1 && std::abs(ph3) + 2 < ph1)) {
      P[1] = 0;  // the onset stands above the P apex: not an onset
      return false;
    }
    if (std::abs(H[k]) < std::abs(ph1) && std::abs(ref - p6) >= 2 && nearRef > P[4] && (P[9] > ref || P[11] > ref)) {
      // The lead's QRS onset was placed off the column's: move it there.
      P[6] = static_cast<std::int16_t>(nearRef);
      if (P[5] >= P[6]) P[5] = 0;
      if (P[7] <= P[6]) P[7] = 0;
      if (P[8] < P[6]) P[8] = P[6];
      if (P[9] < P[6]) {
        P[9] = P[11];
        P[10] = P[11] = 0;
        ar.CycleFlags[3] = 0;
      }
    }
  } else if (refitted && D[k - 1] > 44) {
    ar.POnsetAnchored = 0;
  }
  return true;
}

// ---- Further atrial waves ---------------------------------------------------------

// The searches for further atrial waves look for a node before a position
// from the first node on, over a dozen nodes or more at each ask: eight
// nodes are compared at a time. The node table has room for three entries
// past kMaxNodes, so a block of eight from any node up to kMaxNodes - 4
// stays in it; a block's nodes past the last one are not looked at.
namespace {

// FirstNodeBefore, inline in the searches of this file.
inline int firstNodeBefore(const ApproxRecord& ar, int from, int x) {
  const int nc = ar.NodeCount;
  if (from > nc) return from;
  if (x > std::numeric_limits<std::int16_t>::max()) return from;  // every node lies before
  if (x <= std::numeric_limits<std::int16_t>::min()) return nc + 1;  // none does
  int n = from;
#if defined(__SSE2__)
  constexpr int kLastBlockStart = ApproxRecord::kMaxNodes + 3 - 7;
  const __m128i limit = _mm_set1_epi16(static_cast<std::int16_t>(x));
  for (; n <= nc && n <= kLastBlockStart; n += 8) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ar.B.at(n)));
    const auto before = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(b, limit)));
    if (before != 0) return std::min(n + std::countr_zero(before) / 2, nc + 1);
  }
#endif
  // Node by node: the nodes after the blocks, or all of them without lanes.
  while (n <= nc && ar.B[n] >= x) ++n;
  return std::min(n, nc + 1);
}

}  // namespace

int FirstNodeBefore(const ApproxRecord& ar, int from, int x) { return firstNodeBefore(ar, from, x); }

namespace {

// An atrial wave: apex, feet, amplitude and duration (right foot - left foot).
// Plain data with no defaults: every wave is written whole where it is made.
struct Wave {
  int apex, left, right;
  double amp;
  int duration;
  double ratio() const { return duration > 0 ? amp / duration : 0.0; }
};

// The numbers of the chosen candidates, in order: at most the ten candidates
// there are, so a fixed array holds them (a vector cost an allocation per search).
class Selection {
 public:
  void push_back(int c) { m_at[m_n++] = c; }
  void eraseAt(std::size_t i) {
    std::copy(m_at.data() + i + 1, m_at.data() + m_n, m_at.data() + i);
    --m_n;
  }
  std::size_t size() const { return m_n; }
  bool empty() const { return m_n == 0; }
  int operator[](std::size_t i) const { return m_at[i]; }
  int front() const { return m_at[0]; }
  int back() const { return m_at[m_n - 1]; }
  const int* begin() const { return m_at.data(); }
  const int* end() const { return m_at.data() + m_n; }

 private:
  std::array<int, 10> m_at{};
  std::size_t m_n = 0;
};

class AtrialWaves {
 public:
  AtrialWaves(WorkArea& wa, int column, int lead, int cycle)
      : m_wa(wa), m_ar(wa.Approx), m_column(column), m_lead(lead), m_cycle(cycle), m_sign(wa.StepSign),
        m_means(wa, wa.LeadsMean5, lead) {}
  void run();

 private:
  int LM(int x) const { return m_means(x); }   // MeanAt of the lead
  std::int16_t& P(int n) { return m_ar.Points[n]; }
  int nc() const { return m_ar.NodeCount; }
  // Node n stands at or before position x, by its B or its extremum point.
  bool atOrBefore(int n, int x) const { return m_ar.B[n] <= x || (m_ar.Bwer[n] > 0 && m_ar.Bwer[n] <= x); }

  bool skipped() const;
  double previousT() const;
  bool mainWave();
  void collect();
  void storeCandidate(int apex, int left);
  void select();
  void becomeP(const Wave& w, int rightEnd, int duration);
  bool twoWaves(double meanAmp);
  void grade(double meanAmp, int meanDuration);
  // The trace of the chosen waves: its text is built out of line, where no
  // search that is not traced reaches it.
  void trace() const {
    if (m_wa.StageTraceLevels[5] > 0) [[unlikely]] traceSelected();
  }
  [[gnu::cold, gnu::noinline]] void traceSelected() const;

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  const int m_column, m_lead, m_cycle;
  int m_sign;
  const LeadRow m_means;
  Wave m_main;
  // Where the walk further out may start its node scan from the main wave's
  // left foot: the first node beyond the foot's starting point (1 when the
  // foot moved past that point).
  int m_firstNodeOut = 1;
  double m_mainAmp = 0, m_mainRatio = 0, m_margin = 0;
  double m_tp = 0;
  bool m_mainCounted = true;
  // Candidates 1..m_count, each written whole before it is read; 0 holds only
  // the left foot before the first when the main wave does not count. The
  // rest stays unwritten (and unread): a search fills a handful of the ten.
  std::array<Wave, 11> m_cand;
  int m_count = 0;
  Selection m_selected;  // candidate numbers
};

bool AtrialWaves::skipped() const {
  if (m_cycle == 1 && m_ar.Points[6] < 100) return true;
  if (m_cycle > 1 && m_wa.LeadCycleClass(m_lead, m_cycle - 1) != 0) {
    const int rr = m_wa.RR(m_column, m_cycle - 1);
    if (rr < 1.1 * m_wa.R_R && rr < 250) return true;
  }
  return false;
}

// The previous T amplitude, signed by its polarity; 0 without a usable previous cycle.
double AtrialWaves::previousT() const {
  if (m_cycle <= 1 || m_wa.LeadCycleClass(m_lead, m_cycle - 1) != 0) return 0;
  const double up = m_wa.C3(m_lead, m_cycle - 1, 13), down = m_wa.C3(m_lead, m_cycle - 1, 14);
  const int polarity = m_wa.TPolarity(m_lead, m_cycle);
  if (polarity > 0) return -down;
  if (polarity < 0) return up;
  return up > down ? up : -down;
}

// The P wave the left search placed, with its feet moved onto the broken line.
bool AtrialWaves::mainWave() {
  const int p1 = P(1), p3 = P(3), p4 = P(4), p5 = P(5), p6 = P(6);
  int apex = 0, right = 0, left = 0;
  const int lastNode = m_ar.B[nc()];
  if (m_sign >= 1) {
    apex = p4;
    right = p5 != 0 ? p5 : p6;
    left = p3 != 0 ? p3 : p1;
  } else if (p5 > p4 && p6 - p5 >= 10 && p6 - p4 >= 25 && LM(p5) - LM(p6) >= 3 &&
             LM(p5) - LM(p6) > 0.5 * (LM(p3 != 0 ? p3 : p1) - LM(p4))) {
    apex = p5, right = p6, left = p4;
  } else if (p3 > 0) {
    apex = p3, right = p4, left = p1;
  } else {
    apex = p1;
    for (int x = p1; x >= std::max(p1 - 20, lastNode); --x)
      if (LM(x) != kNoSample && LM(x) > LM(apex)) apex = x;
    right = p4;
    left = 0;
    for (int x = apex - 1; x >= std::max(apex - 20, lastNode); --x)
      if (LM(x) != kNoSample && (left == 0 || LM(x) < LM(left))) left = x;
    if (left == 0) left = apex;
  }
  // Right foot: the lowest node between the apex and the QRS onset.
  if (p6 - apex > 40) {
    int n = 1;
    while (n <= nc() && !atOrBefore(n, p6)) ++n;
    for (; n <= nc() && m_ar.B[n] > apex; ++n)
      if (LM(m_ar.B[n]) <= LM(right)) right = m_ar.B[n];
  }
  // Left foot: the lowest node within 30 samples further out.
  int n = firstNodeBefore(m_ar, 1, left);
  if (n > nc()) return false;
  const int footFrom = left, firstNodeOut = n;
  const int outer = left - 30;
  // The foot's mean is kept beside it: it is the mean just read whenever the
  // foot moves, and no mean is written while the nodes are walked.
  int leftLevel = LM(left);
  for (; n <= nc() && m_ar.B[n] >= outer; ++n) {
    const int v = LM(m_ar.B[n]);
    if (v < leftLevel) {
      left = m_ar.B[n];
      leftLevel = v;
    } else if (v > leftLevel + 1) {
      break;
    }
  }
  // The nodes before firstNodeOut all stand at or after footFrom, so at or
  // after a foot that moved further out: a scan from node 1 passes them.
  m_firstNodeOut = left <= footFrom ? firstNodeOut : 1;
  const int wholeL = LM(apex) - LM(left), wholeR = LM(apex) - LM(right);
  const double aL = wholeL, aR = wholeR;
  m_mainAmp = m_sign < 0 || p6 - apex < 10 ? std::max(aL, aR) : static_cast<double>(HalfSumRoundedUp(wholeL, wholeR));
  m_main = {apex, left, right, m_mainAmp, right - left};
  m_mainRatio = m_main.ratio();
  m_margin = std::max(m_main.duration + 15, 35);
  if (m_margin > 55) m_margin = m_main.duration + 5;
  return true;
}

// Walks the broken line further out, wave by wave: an apex at the highest
// bend or extremum point, a foot at a lower point at least 5 samples before it.
void AtrialWaves::collect() {
  m_mainCounted = !(m_sign > 0 && P(6) - m_main.apex > 40);
  int start = m_main.left;
  if (m_mainCounted) {
    m_cand[1] = m_main;
    m_count = 1;
  } else {
    m_cand[0].left = P(6);
    m_count = 0;
    start = P(6);
  }
  // The first node before start, which is the main wave's left foot when it
  // counts.
  int k = firstNodeBefore(m_ar, m_mainCounted ? m_firstNodeOut : 1, start);
  if (k > nc()) return;
  while (m_count < 10 && k <= nc()) {
    int apex = 0, apexH = 0, apexAngle = 0, foot = 0, footH = 0, footNode = 0;
    bool reachedLast = false;
    const int previousLeft = m_cand[static_cast<std::size_t>(m_count)].left;
    for (;;) {
      if (m_ar.Biz[k] != 0 || m_ar.Bwer[k] != 0) {
        const int point = m_ar.Bwer[k] > 0 ? m_ar.Bwer[k] : m_ar.Biz[k];
        const int h = LM(point) - m_ar.BaseY0;
        if (apex == 0 || (h > apexH && (apex - point < 16 || foot == 0))) {
          apex = point, apexH = h, apexAngle = m_ar.A[k];
          foot = 0;
        } else if (apex - point > 4 && h < apexH && m_ar.A[k] >= 0 && (foot == 0 || h < footH)) {
          foot = point, footH = h, footNode = k;
        }
      }
      if (k >= nc()) {
        reachedLast = true;
        break;
      }
      if (foot != 0 && m_ar.B[k + 1] < previousLeft - m_margin) break;
      ++k;
    }
    if (apex == 0) return;
    if (foot == 0) {
      if (apexAngle >= 0 || !reachedLast) return;
      // The walk ran out before a foot: the lowest mean up to 37 samples out.
      if (apex - m_ar.D1Start < 38) {
        foot = m_ar.D1Start;
      } else {
        foot = apex - 5;
        for (int x = apex - 5; x >= apex - 37 && x > 0; --x)
          if (LM(x) != kNoSample && (LM(foot) == kNoSample || LM(x) < LM(foot))) foot = x;
      }
    } else {
      k = footNode;
    }
    storeCandidate(apex, foot);
    if (reachedLast) return;
    ++k;
  }
}

void AtrialWaves::storeCandidate(int apex, int left) {
  const Wave& previous = m_cand[static_cast<std::size_t>(m_count)];
  int right = 0;
  if (previous.left - apex <= 20) {
    right = previous.left;
  } else {
    // The last node at or after apex + 5 from the first on.
    int j = firstNodeBefore(m_ar, 1, apex + 5) - 1;
    if (j == 0) j = 1;
    while (j > 1 && m_ar.A[j] > 3 && m_ar.B[j - 1] - apex <= 25) --j;
    right = m_ar.B[j];
  }
  const int wholeL = LM(apex) - LM(left), wholeR = LM(apex) - LM(right);
  const bool first = m_count == 0;
  const double amp = m_sign > 0 || !first ? static_cast<double>(HalfSumRoundedUp(wholeL, wholeR))
                                          : std::min<double>(wholeL, wholeR);
  if (m_count >= 1 && previous.apex - apex < 25 && amp > previous.amp + 2) {
    // The earlier wave is the higher part of the same one.
    Wave& w = m_cand[static_cast<std::size_t>(m_count)];
    w.apex = apex, w.left = left, w.amp = amp;
    w.duration = w.right - w.left;
    return;
  }
  ++m_count;
  m_cand[static_cast<std::size_t>(m_count)] = {apex, left, right, amp, right - left};
}

void AtrialWaves::traceSelected() const {
  std::string line = "Зубцы Р ";
  for (int c : m_selected) line += std::to_string(m_cand[static_cast<std::size_t>(c)].apex) + "    ";
  DebugLog(m_wa, line);
}

void AtrialWaves::select() {
  // The earliest wave, at the start of the window, may be the previous T.
  Wave& last = m_cand[static_cast<std::size_t>(m_count)];
  if (last.left - m_ar.D1Start < 15 && m_cycle > 1) {
    const int l5 = LM(last.left - 5), l10 = LM(last.left - 10);
    const bool rising = l5 != kNoSample && l10 != kNoSample && LM(last.left) - l5 > 1 && l5 - l10 > 1;
    if (m_tp < -1 && last.left >= 11 && rising) {
      last.amp = 0;
    } else if (m_tp > 1 && 10 * m_tp > 3 * last.amp && LM(last.left) > LM(last.right) + 2) {
      last.amp = LM(last.apex) - LM(last.right);
    } else if (LM(last.apex) - LM(last.left) < 3) {
      last.amp = 0;
    }
  } else if (LM(last.left) < LM(last.right)) {
    last.amp = LM(last.apex) - LM(last.right);
  }
  for (int c = 1; c <= m_count; ++c) {
    Wave& w = m_cand[static_cast<std::size_t>(c)];
    if (w.amp > 30 && w.amp > 4 * m_mainAmp) w.amp = 0;
    bool take = false;
    if (w.apex >= P(1) && w.apex <= P(4) && m_sign >= 1) {
      take = true;
    } else {
      const double r = w.ratio();
      take = w.duration > 10 && (r >= 0.1 || (c == 1 && r > 0.45 * m_mainRatio)) &&
             (w.amp > m_mainAmp / 1.5 || (w.amp > m_mainAmp / 2 && w.amp > 5 && r > m_mainRatio / 2));
    }
    if (take) m_selected.push_back(c);
  }
}

// The wave replaces the P wave the left search chose.
void AtrialWaves::becomeP(const Wave& w, int rightEnd, int duration) {
  P(1) = static_cast<std::int16_t>(w.left);
  P(2) = P(3) = 0;
  P(5) = static_cast<std::int16_t>(rightEnd);
  P(4) = static_cast<std::int16_t>(w.apex);
  m_wa.StepSign = 1;
  m_sign = 1;
  auto& C = m_ar.CycleParams;
  C[1] = static_cast<float>(w.amp);
  C[2] = 0;
  C[3] = C[1];
  C[24] = static_cast<float>(duration);
  C[25] = static_cast<float>(P(6) - P(1));
}

void AtrialWaves::run() {
  if (skipped()) return;
  m_tp = previousT();
  if (!mainWave()) return;
  collect();
  if (m_count < 2) return;
  select();

  double largest = 0;
  for (;;) {
    if (m_selected.size() < 2) return;
    trace();
    std::size_t largestAt = 0;
    largest = -1e9;
    for (std::size_t i = 0; i + 1 < m_selected.size(); ++i) {
      const double a = m_cand[static_cast<std::size_t>(m_selected[i])].amp;
      if (a > largest) largest = a, largestAt = i;
    }
    const Wave& lastSelected = m_cand[static_cast<std::size_t>(m_selected.back())];
    if (m_cycle > 1 && lastSelected.apex - m_wa.Xt(m_column, m_cycle - 1) > 40 && lastSelected.amp > largest)
      largest = lastSelected.amp, largestAt = m_selected.size() - 1;
    if (m_cycle == 1 && largest > 35 && largestAt != 0) {
      m_selected.eraseAt(largestAt);
      continue;
    }
    break;
  }
  if (largest > 3 * m_mainAmp) m_mainAmp = static_cast<double>(roundHalfEven(largest));

  Selection kept;
  for (int c : m_selected) {
    const Wave& w = m_cand[static_cast<std::size_t>(c)];
    const double r = w.ratio();
    if (w.amp > 5 || w.amp > largest / 1.5 || (w.amp >= m_mainAmp && r >= m_mainRatio) ||
        (w.amp > 2 && r > 0.12 && w.amp > largest / 3))
      kept.push_back(c);
  }
  m_selected = kept;

  if (!m_selected.empty() && m_selected.front() != 1) {
    const Wave& w = m_cand[static_cast<std::size_t>(m_selected.front())];
    const double pAmp = m_ar.CycleParams[3];
    if (P(4) - w.apex > 25 && pAmp < 4 && w.amp > 3 * pAmp) becomeP(w, 0, w.duration);
  }
  if (m_selected.size() < 2) return;
  double sumAmp = 0, sumDuration = 0;
  for (int c : m_selected) {
    sumAmp += m_cand[static_cast<std::size_t>(c)].amp;
    sumDuration += m_cand[static_cast<std::size_t>(c)].duration;
  }
  const double meanAmp = sumAmp / static_cast<double>(m_selected.size());
  const int meanDuration = static_cast<int>(roundHalfEven(sumDuration / static_cast<double>(m_selected.size())));
  if (m_selected.size() == 2 && twoWaves(meanAmp)) return;
  grade(meanAmp, meanDuration);
}

// Two waves: the earlier one measured between the edges of its hump on the
// broken line, then taken as a P on the previous T, a blocked P, or graded.
// True when the routine ends here.
bool AtrialWaves::twoWaves(double meanAmp) {
  const auto& A = m_ar.A;
  const auto& B = m_ar.B;
  const auto& D = m_ar.D;
  const Wave c1 = m_cand[static_cast<std::size_t>(m_selected[0])];
  const Wave c2 = m_cand[static_cast<std::size_t>(m_selected[1])];
  int k = 1;
  while (k < nc() && !atOrBefore(k, c2.apex)) ++k;

  int leftEdge = 0;
  for (int j = k;;) {
    if (j >= nc()) {
      leftEdge = (B[j] - m_ar.D1Start < 16 && A[j] < 0) || A[j] < -4 ? m_ar.D1Start : B[j];
      break;
    }
    ++j;
    const bool on = A[j] < A[j - 1] || (j < nc() && D[j] < 11 && A[j + 1] < A[j - 1]) ||
                    (c2.apex - B[j] < 20 && A[j] < 0 && D[j] < 16) ||
                    (A[j] < -4 && (A[j] < -6 || (D[j] < 11 && A[j] - A[j - 1] < 16)));
    if (!on) {
      leftEdge = B[j];
      break;
    }
  }
  int rightEdge = 0;
  for (int j = k - 1;;) {
    if (j < 1) {
      rightEdge = B[1];
      break;
    }
    if (B[j] >= c1.apex - 1) {
      rightEdge = B[j + 1];
      break;
    }
    --j;
    if (j < 1) {
      rightEdge = B[1];
      break;
    }
    const bool on = A[j + 1] < A[j] || (B[j] > c1.apex - 1 && D[j] < 11 && j >= 2 && A[j + 1] < A[j - 1]) ||
                    (A[j] > 3 && (A[j] > 6 || D[j] < 11 || A[j + 1] - A[j] < 16));
    if (!on) {
      rightEdge = B[j + 1];
      break;
    }
  }

  // Only the two waves are measured on the raw samples.
  const LeadRow samples(m_wa, m_wa.EcgSamples, m_lead);
  auto E = [&samples](int x) { return static_cast<int>(samples(x)); };  // SampleAt of the lead
  double amp2 = 0;
  if (leftEdge - m_ar.D1Start < 15 && E(leftEdge) > E(rightEdge))
    amp2 = E(c2.apex) - E(rightEdge);
  else
    amp2 = E(c2.apex) - static_cast<double>(roundHalfEven((E(leftEdge) + E(rightEdge) + 0.1) / 2));
  if (rightEdge <= leftEdge) return true;
  const int width = rightEdge - leftEdge;
  const double r = amp2 / width;
  const int gap = c1.apex - c2.apex;
  if ((gap > 110 && r < 0.15) || r < 0.07) return true;

  // A flat wave right after the previous T end is a P wave on that T.
  const int prev = m_cycle - 1;
  if (m_cycle > 1) {
    const int kp18 = m_wa.KeyPoints(m_lead, prev, 18), kp19 = m_wa.KeyPoints(m_lead, prev, 19);
    const int kp20 = m_wa.KeyPoints(m_lead, prev, 20);
    const int te = kp18 > 0 ? kp18 : (kp20 > 0 ? kp20 : m_ar.D1Start);
    if ((kp19 == 0 || leftEdge <= kp19) && leftEdge <= te + 20) {
      auto storeOnT = [&] {
        m_wa.PonTAmplitude(m_lead, prev) = roundToSmallInt(amp2);
        return true;
      };
      if (r < 0.2 && r < m_mainRatio / 2) return storeOnT();
      const int fromT = leftEdge - te;
      const bool tSuits = (m_tp > 2 && amp2 < 10 * m_tp && fromT < 21) || (m_tp < -1 && 2 * amp2 < -10 * m_tp && fromT < 6) ||
                          m_wa.LeadCycleClass(m_lead, prev) != 0;
      const bool nearT = (fromT < 15 && r < 0.5) || (fromT < 21 && r < 0.25 && width > 45);
      if (tSuits && (r < 0.2 || nearT)) {
        if (r < 0.2 || r < 0.6 * m_mainRatio) return storeOnT();
        bool blocked = false;
        if (nearT) {
          if (width > 45 || (width > 40 && width > 1.3 * m_cand[1].duration)) return storeOnT();
          if (gap > 59 && width > 39 && fromT < 11 && r < 0.25) return storeOnT();
          amp2 = (E(c2.apex) - E(rightEdge)) - m_wa.Trem[m_lead];
          if (LM(rightEdge) + 5 < LM(leftEdge)) {
            blocked = true;
          } else {
            const int fromTEnd = c2.apex - te;
            if (fromTEnd < 26 || (gap > 60 && fromTEnd < 31) || (gap > 75 && fromTEnd < 36)) return storeOnT();
          }
        }
        // The last comparison passes unless the two amplitudes are equal, as the
        // program has always compared them.
        if (!blocked && m_cand[1].duration > 20 && m_cand[1].amp > 10 && r < 0.6 && width > 1.4 * m_cand[1].duration &&
            (width >= 60 || r < 0.35 || m_cand[2].amp != 1.5 * m_cand[1].amp))
          return storeOnT();
      }
    }
  }

  // A second P wave far before the QRS: a blocked P, or atrial waves.
  const int trem = m_wa.Trem[m_lead];
  const bool tall = amp2 > 5 || (amp2 > 3 && m_wa.ChannelCount == 1 && c2.duration > 19);
  if (!(tall && gap > 42 && amp2 > 2 * trem)) return false;
  if ((c1.amp < 4 || (3 * c1.amp < amp2 && c1.duration > 20)) && width > 9 && width < 42 && c2.apex + 25 < P(4)) {
    Wave w = c2;
    w.amp = amp2;
    becomeP(w, rightEdge, width);
  } else if (gap < 61) {
    m_ar.CycleFlags[9] = 5;
    m_ar.ExtraPMeanAmp = static_cast<float>(meanAmp);
  } else {
    m_ar.ExtraPPos = static_cast<std::int16_t>(c2.apex);
    m_ar.ExtraPAmp = roundToSmallInt(amp2);
    m_ar.CycleFlags[9] = 1;
  }
  return true;
}

void AtrialWaves::grade(double meanAmp, int meanDuration) {
  auto& grade = m_ar.CycleFlags[9];
  const auto n = m_selected.size();
  if (meanAmp >= 4 || (meanAmp > 3 && n > 2) || (meanAmp > 2 && n > 3)) {
    grade = 2;
    m_ar.ExtraPMeanAmp = static_cast<float>(meanAmp);
  }
  if (meanAmp >= 7 && (n > 2 || m_sign < 0)) grade = 3;
  auto like = [&](const Wave& w, int durationTolerance, double ampTolerance) {
    return std::abs(w.duration - meanDuration) <= durationTolerance && std::fabs(w.amp - meanAmp) <= ampTolerance;
  };
  if (meanAmp > 15) {
    grade = 3;
    for (int c : m_selected) {
      if (!like(m_cand[static_cast<std::size_t>(c)], 19, meanAmp / 2)) {
        grade = 4;
        return;
      }
    }
  }
  const int secondDuration = m_cand[static_cast<std::size_t>(m_selected[1])].duration;
  if ((meanAmp > 15 && meanDuration > 25) || (meanAmp > 20 && secondDuration > 34)) {
    bool even = true;
    for (int c : m_selected) even = even && like(m_cand[static_cast<std::size_t>(c)], 9, 0.35 * meanAmp);
    if (even) grade = 5;
  }
}

}  // namespace

void FindPWaves(WorkArea& wa, int column, int lead, int cycle) { AtrialWaves(wa, column, lead, cycle).run(); }

// ---- Two-humped P -----------------------------------------------------------------

void CheckBifidP(WorkArea& wa, int lead, int cycle) {
  pwave::CheckBifidP(wa, lead, pwave::KeptPScans::ofThread().of(lead, cycle).bifid);
}

void pwave::CheckBifidP(WorkArea& wa, int lead, KeptScan<4, bool, kLongestPScan>& kept) {
  ApproxRecord& ar = wa.Approx;
  const int a = ar.Points[1], b = ar.Points[5], p4 = ar.Points[4];
  if (a <= 0 || !(a < b)) return;
  const float amplitude = ar.CycleParams[1];
  const double half = amplitude / 2.0;
  int first = 0, second = 0;
  auto scan = [&](auto E) {
    const int ea = E(a), eb = E(b);
    auto height = [&](int x) { return E(x) - roundHalfEvenByMode(ea + (eb - ea) * static_cast<double>(x - a) / (b - a)); };
    // The scans ask again and again about the same highest sample m; its height
    // over the chord depends on m alone, so it is computed once per m.
    int heightOf = 0;
    long heightAt = 0;
    auto tall = [&](int m, int least) {
      if (m != heightOf) heightOf = m, heightAt = height(m);
      return heightAt > least && heightAt > half;
    };

    int m = 0, top = 0, since = 0;
    // The shoulder test reads around m alone: once it has failed for an m, it
    // fails again while m stays, so it is made once per m.
    int shoulderTried = 0;
    for (int x = a + 3; x < b - 3 && first == 0; ++x) {
      if (m == 0 || E(x) > top) {
        m = x, top = E(x), since = 0;
      } else {
        ++since;
      }
      // The sample tests come before the chord height, which costs a division:
      // all of them only read, so the order does not change the outcome.
      if (since > 2) {
        if ((E(x) < top || E(x - 1) < top || (since > 3 && E(x + 4) - E(x) > 3)) && tall(m, 5)) first = m;
      } else if (m - a >= 5 && m != shoulderTried) {
        shoulderTried = m;
        // A shoulder: the rise into m eases off and picks up again before the apex.
        const int after = E(m + 4) - E(m);
        if (after <= 1 && E(m) - E(m - 5) >= after + 4 && tall(m, 5)) {
          for (int y = m + 1; y + 4 <= p4; ++y) {
            if (E(y + 4) - E(y) >= after + 3) {
              first = m;
              break;
            }
          }
        }
      }
    }
    if (first == 0) return;
    m = 0, top = 0, since = 0;
    for (int x = b - 3; x > first + 3 && second == 0; --x) {
      if (m == 0 || E(x) > top) {
        m = x, top = E(x), since = 0;
      } else {
        ++since;
      }
      if (since > 2 && (E(x) < top || E(x + 2) < top || since > 3) && tall(m, 9)) second = m;
    }
  };
  // Every read lies between the onset and the later of the end and the apex:
  // the scans stay within a..b, the shoulder test reads back to m - 5 >= a,
  // and the look for the renewed rise reads up to the apex.
  const int to = std::max(b, p4);
  auto twoHumps = [&] {
    WithLeadSamples(wa, lead, a, to, scan);
    return second != 0 && second - first > 8;
  };
  // Those samples, the points and the amplitude are all the scans read: on
  // the record, the answer for them is kept.
  bool humped = false;
  if (const std::int16_t* stretch = LeadStretch(wa, lead, a, to)) {
    humped = kept({a, b, p4, std::bit_cast<int>(amplitude)}, stretch, to - a + 1, twoHumps);
  } else {
    humped = twoHumps();
  }
  if (humped) ar.CycleFlags[7] = 5;
}

}  // namespace talvesk::analysis
