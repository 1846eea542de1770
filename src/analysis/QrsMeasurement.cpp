#include "analysis/QrsMeasurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/CycleExtrema.h"
#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

bool tracing(const WorkArea& wa) { return wa.StageTraceLevels[1] > 0; }

// The nine points of a lead's cycle while they are being refined.
struct QrsPoints {
  int Qn, Q0, R1, S1, R, S0, R2, S2, ST;
};

class CycleQrs {
 public:
  CycleQrs(WorkArea& wa, int istl, int i, int lead)
      : m_wa(wa), m_istl(istl), m_i(i), m_L(lead), m_w(leadSamples(wa, lead)) {}

  void run() {
    const int a = windowStart();
    const int b = windowEnd(a);
    if (b < 0) return;
    ScanCycleExtrema(m_wa, m_w, a, b, m_L, m_i);
    const auto& ex = m_wa.CycleExtrema;
    p = {ex[kExQn], ex[kExQ0], ex[kExR1], ex[kExS1], ex[kExR], ex[kExS0], ex[kExR2], ex[kExS2], ex[kExST]};
    if (p.Qn == 0 || p.ST == 0) return;
    isolineJump(a);
    if (fewChannels()) refine();
    store();
    measures();
    if (fewChannels()) ends();
    endLevel();
    if (fewChannels()) baselineSlope();
    if (m_wa.ChannelCount == 1) oneChannelRules();
  }

 private:
  int W(int x) const { return m_w[x]; }
  bool fewChannels() const { return m_wa.ChannelCount <= 4; }
  std::uint8_t& eks() { return m_wa.Eks(m_istl, m_i); }
  std::int16_t& noise(int i) { return m_wa.CycleNoise[i]; }
  void raiseNoise(int i, int v) { noise(i) = static_cast<std::int16_t>(std::max<int>(noise(i), std::min(v, 120))); }
  void extrasystoleToNormal() {
    if (eks() == 4) eks() = 0;
  }
  bool wide() const {
    const int qs = m_wa.CycleQS(m_L, m_i);
    const double qs0 = m_wa.QS0[m_L];
    return qs > 1.25 * qs0 && qs > qs0 + 6;
  }

  int windowStart() const {
    const int x6 = m_wa.X6(m_istl, m_i);
    return std::max(x6 > 0 ? x6 - 10 : m_wa.R(m_L, m_i) - 38, 7);
  }

  // -1 when the lead has no point to end its window at.
  int windowEnd(int a) const {
    const bool shortCycle = m_wa.RR(m_istl, m_i) < 121;
    const int r = m_wa.R(m_L, m_i), s0 = m_wa.S0(m_L, m_i), x13 = m_wa.X13(m_istl, m_i);
    int b;
    if (r < s0 && 2 * (W(r) - W(a)) < W(r) - W(s0)) {
      b = s0 + (shortCycle ? 23 : 33);
    } else if (x13 > 0) {
      b = x13 + (shortCycle ? 2 : 13);
    } else {
      if (s0 == 0) return -1;
      b = s0 + (shortCycle ? 23 : 33);
    }
    return std::min(b, m_wa.AnalysisSampleCount - 6);
  }

  void isolineJump(int a) {
    if (m_wa.diz(m_L, m_i) <= 0 || m_wa.uiz(m_L, m_i) <= kNoDrift) return;
    // Computed in double from the stored Singles, not in float.
    const double expected =
        static_cast<double>(m_wa.IsolineLevel) + static_cast<double>(m_wa.uiz(m_L, m_i)) * (a - m_wa.izl(m_L, m_i));
    if (std::fabs(W(a) - expected) > 25) m_wa.IsolineJump(m_L, m_i) = 1;
  }

  // Against the cycle's previous points: a weak r or R' is dropped, an onset
  // on a drifting baseline moves to the Q, and small deflections at either
  // side of a too wide complex are trimmed.
  void refine() {
    const int oldQ0 = m_wa.Q0(m_L, m_i), oldST = m_wa.ST(m_L, m_i);
    const int cycleNoise = noise(m_i);
    if (p.R1 > 0 && p.R1 < oldQ0 && oldQ0 - p.Qn > 0) {
      const int rise = W(p.R1) - W(oldQ0);
      const double s = static_cast<double>(rise) / (oldQ0 - p.Qn);
      if (s < 1.2 || (s < 2.2 && 4 * rise < cycleNoise)) {
        p.R1 = p.S1 = 0;
        p.Qn = oldQ0;
        p.Q0 = 0;
        if (p.R < oldQ0) p.R = m_wa.R(m_L, m_i);
      }
    }
    if (p.R2 > 0 && p.R2 >= oldST) {
      const int e = p.S2 > 0 ? p.S2 : p.ST;
      if (e - p.S0 > 0) {
        const int drop = W(p.R2) - W(e);
        const double s = static_cast<double>(drop) / (e - p.S0);
        if (s < 1.2 || (s < 2.2 && 4 * drop < cycleNoise)) {
          p.R2 = p.S2 = 0;
          p.ST = std::max(oldST, p.S0);
        }
      }
    }
    if (p.Qn < p.Q0) {
      const int prevQn = m_i > 1 ? m_wa.Qn(m_L, m_i - 1) : 0;
      if (m_i > 1 && prevQn > 0) {
        const int prevR = m_wa.R(m_L, m_i - 1);
        const double d1 = ratioOr(W(prevQn) - W(p.Qn), p.Qn - prevQn, 0);
        const double d2 = ratioOr(W(prevR) - W(p.R), p.R - prevR, 0);
        if ((d1 > 0.3 && d2 > 0.3) || (d1 < -0.3 && d2 < -0.3)) p.Qn = p.Q0;
      } else if (m_i == 1 && W(p.Qn) - W(p.ST) > 30) {
        p.Qn = p.Q0;
      }
    }
    trim();
  }

  void trim() {
    const double qs0 = m_wa.QS0[m_L];
    const int storedQS = m_wa.CycleQS(m_L, m_i);
    bool trimmed = false;
    while (p.ST - p.Qn > 1.25 * qs0 && storedQS > qs0 + 6) {
      int left = 0, right = 0;
      const bool leftIsQ = p.Qn < p.Q0;
      if (leftIsQ) left = W(p.Qn) - W(p.Q0);
      else if (p.R1 > 0 && p.S1 > 0) left = W(p.R1) - W(p.Qn);
      const bool rightIsS = p.S2 > 0;
      if (rightIsS) right = W(p.ST) - W(p.S2);
      else if (p.R2 > 0) right = W(p.R2) - W(p.ST);
      if (left >= 1 && left <= 19 && (left < right || right == 0)) {
        if (leftIsQ) {
          p.Qn = p.Q0;
          p.Q0 = 0;
        } else {
          p.Qn = p.S1;
          p.R1 = p.S1 = 0;
        }
      } else if (right >= 1 && right <= 19 && (right <= left || left == 0)) {
        if (rightIsS) {
          p.ST = p.S2;
          p.S2 = 0;
        } else {
          p.ST = p.R2;
          p.R2 = 0;
        }
      } else {
        break;
      }
      trimmed = true;
    }
    if (trimmed && eks() == 4 && std::abs(storedQS - (p.ST - p.Qn)) > 1) eks() = 0;
  }

  void store() {
    auto put = [this](LeadCycleTable& table, int value) { table(m_L, m_i) = static_cast<std::int16_t>(value); };
    put(m_wa.Qn, p.Qn), put(m_wa.Q0, p.Q0), put(m_wa.R1, p.R1), put(m_wa.S1, p.S1), put(m_wa.R, p.R);
    put(m_wa.S0, p.S0), put(m_wa.R2, p.R2), put(m_wa.S2, p.S2), put(m_wa.ST, p.ST);
  }

  void measures() {
    m_peak = p.R1 > 0 && W(p.R1) > W(p.R) ? p.R1 : p.R;
    if (p.R2 > p.R && W(p.R2) > W(m_peak)) m_peak = p.R2;
    m_trough = p.Q0 > 0 && W(p.Q0) < W(p.S0) ? p.Q0 : p.S0;
    if (p.S1 > 0 && W(p.S1) < W(m_trough)) m_trough = p.S1;
    if (p.S2 > 0 && W(p.S2) < W(m_trough)) m_trough = p.S2;
    m_hr = std::max(W(m_peak) - W(p.Qn), 0);
    m_hs = std::max(W(p.Qn) - W(m_trough), 0);
    m_wa.CycleHR(m_L, m_i) = static_cast<std::int16_t>(m_hr);
    m_wa.CycleHS(m_L, m_i) = static_cast<std::int16_t>(m_hs);
    m_wa.CycleDW(m_L, m_i) = static_cast<std::int16_t>(m_hr + m_hs);
    m_wa.CycleQS(m_L, m_i) = static_cast<std::int16_t>(p.ST - p.Qn);
  }

  // The onset and end once more over flat samples, the duration from them and
  // the width of the dominant wave at half its height.
  void ends() {
    int e = p.ST;
    if (p.S2 == 0) {
      if (p.R2 > 0 && W(p.R2) - W(p.ST) < 6) e = p.R2;
    } else if (W(p.ST) - W(p.R2) < 6) {
      e = p.S2;
    }
    const double qs0 = m_wa.QS0[m_L];
    if (qs0 > 0 && e - p.Qn > 1.25 * qs0 && p.Qn < p.Q0) {
      const int g = W(p.Qn) - W(p.Q0);
      if (g < 6 || (g < 10 && static_cast<double>(g) / (p.Q0 - p.Qn) < 1.7)) p.Qn = p.Q0;
    }
    while (p.Qn < p.R - 1 && !(std::abs(W(p.Qn) - W(p.Qn + 1)) > 1 && std::abs(W(p.Qn) - W(p.Qn + 2)) > 3)) ++p.Qn;
    while (p.S0 + 1 < e && !(std::abs(W(e) - W(e - 1)) > 1 && std::abs(W(e) - W(e - 2)) > 3)) --e;
    m_wa.Qn(m_L, m_i) = static_cast<std::int16_t>(p.Qn);
    m_wa.ST(m_L, m_i) = static_cast<std::int16_t>(p.ST);
    m_wa.CycleQS(m_L, m_i) = static_cast<std::int16_t>(e - p.Qn);
    int width = 0;
    const int base = W(p.Qn);
    if (m_hr > 0.5 * m_hs) {
      const double level = base + 0.5 * m_hr;
      int left = m_peak - 1, right = m_peak + 1;
      while (left > p.Qn + 1 && W(left) > level) --left;
      while (right < p.ST && W(right) > level) ++right;
      width = right - left;
    }
    if (m_hs > 0.5 * m_hr) {
      const double level = base - 0.5 * m_hs;
      int left = m_trough - 1, right = m_trough + 1;
      while (left > p.Qn + 1 && W(left) < level) --left;
      while (right < e && W(right) < level) ++right;
      width = std::max(width, right - left);
    }
    m_wa.CycleVVo(m_L, m_i) = static_cast<std::int16_t>(width);
  }

  // The QRS end far below or above the onset level: the lead's cycle is not
  // used for the column marks.
  void endLevel() {
    m_y = W(p.Qn) - W(p.ST);
    const double dw = m_wa.CycleDW(m_L, m_i), y = m_y;
    int c = 0;
    if (y < -100 || (y < -75 && y < -0.7 * dw) || (y < -40 && y < -0.8 * dw)) c = 2;
    else if (dw < 1.25 * y || (y > 80 && (2 * y > dw || m_hr < y))) c = 1;
    std::uint8_t& isk = m_wa.isk(m_L, m_i);
    if (c == 0) {
      if (isk == 5) isk = 0;
    } else {
      if (isk == 0) isk = 5;
      extrasystoleToNormal();
    }
  }

  void baselineSlope() {
    const int qn = m_wa.Qn(m_L, m_i);
    const int prevQn = m_i > 1 ? m_wa.Qn(m_L, m_i - 1) : 0;
    const int nextQ0 = m_i < m_wa.Cikl[m_istl] ? m_wa.Q0(m_L, m_i + 1) : 0;
    double s1 = 0, s2 = 0;
    if (prevQn > 0 && qn - m_wa.ST(m_L, m_i - 1) > 90 && qn != prevQn)
      s1 = static_cast<double>(W(prevQn) - W(qn)) / (qn - prevQn);
    if (nextQ0 > 0 && nextQ0 - m_wa.ST(m_L, m_i) > 90 && nextQ0 != qn)
      s2 = static_cast<double>(W(qn) - W(nextQ0)) / (nextQ0 - qn);
    const bool isWide = wide();
    const bool oneChannel = m_wa.ChannelCount == 1;
    const double d = std::fabs(s1 - s2);
    if (std::fabs(s1) <= 0.6 && (std::fabs(s1) <= 0.4 || !isWide)) {
      if (d <= 0.6 && (d <= 0.4 || !isWide)) {
        if (oneChannel) {
          if (std::fabs(s1) > 0.3 || std::fabs(s2) > 0.3 || d > 0.4) m_wa.isk(m_L, m_i) = 5;
          if (prevQn > 0 && nextQ0 > 0) raiseNoise(m_i, std::abs(W(nextQ0) + W(prevQn) - 2 * W(qn)));
        }
      } else if (oneChannel) {
        eks() = 3;
        raiseNoise(m_i, std::abs(W(nextQ0) - W(qn)));
      } else {
        m_wa.isk(m_L, m_i) = 5;
        extrasystoleToNormal();
      }
    } else if (oneChannel) {
      m_wa.Eks(m_istl, m_i - 1) = 3;
      eks() = 3;
      const int v = std::abs(W(prevQn) - W(qn));
      raiseNoise(m_i - 1, v);
      raiseNoise(m_i, v);
    } else {
      m_wa.isk(m_L, m_i) = 5;
      extrasystoleToNormal();
    }
  }

  void oneChannelRules() {
    const int dw = m_wa.CycleDW(m_L, m_i), qs = m_wa.CycleQS(m_L, m_i);
    const double dw0 = m_wa.DW0[m_L], rrMean = m_wa.R_R;
    const int cn = noise(m_i);
    const int before = m_wa.RR(m_istl, m_i - 1), after = m_wa.RR(m_istl, m_i);
    if (3 * dw < cn) eks() = 3;
    if (m_i > 1 && before + after < 1.2 * rrMean && dw < 50 && dw < dw0) {
      if (qs < 18 || 2 * dw < cn || (dw < cn && dw < 0.3 * dw0) || before < 90 || after < 90) eks() = 3;
    }
    if (m_y < -20 && wide() && cn >= 61 && after > 0.9 * rrMean) eks() = 3;
  }

  WorkArea& m_wa;
  int m_istl, m_i, m_L;
  LeadSignal m_w;
  QrsPoints p{};
  int m_peak = 0, m_trough = 0, m_hr = 0, m_hs = 0, m_y = 0;
};

}  // namespace

void MeasureCycleQrs(WorkArea& wa, int istl, int i) {
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    if (wa.R(L, i) == 0) continue;
    CycleQrs(wa, istl, i, L).run();
  }
}

namespace {

// Lead L's normal cycles by decreasing QRS duration (the first wins ties).
int listByDuration(WorkArea& wa, int istl, int L) {
  // Picking the longest remaining QRS again and again (the earliest cycle of
  // equal ones) lists the eligible cycles by duration, longest first and in
  // cycle order among equals: one sort on (duration, cycle) gives that list.
  const int n = wa.Cikl[istl];
  std::array<int, 256> order;  // Cikl is a Byte; entries 0 .. count - 1 are used
  int count = 0;
  for (int i = 1; i <= n; ++i)
    if (wa.R(L, i) > 0 && wa.Eks(istl, i) == 0 && wa.CycleQS(L, i) > 0) order[static_cast<std::size_t>(count++)] = i;
  std::sort(order.begin(), order.begin() + count, [&](int a, int b) {
    const int qa = wa.CycleQS(L, a), qb = wa.CycleQS(L, b);
    return qa != qb ? qa > qb : a < b;
  });
  for (int e = 1; e <= count; ++e) wa.QsList(L, e) = static_cast<std::uint8_t>(order[static_cast<std::size_t>(e - 1)]);
  return count;
}

// A candidate cycle that is neither premature nor followed by a pause (or
// whose intervals are not known).
bool regularCycle(const WorkArea& wa, int istl, int k) {
  const int before = wa.RR(istl, k - 1), after = wa.RR(istl, k);
  if (after < 1 || before < 1) return true;
  const double m = wa.RR_[istl];
  if (m <= 0) return true;
  const double sum = (before + after) / m, pr = before / m, fr = after / m;
  return (sum <= 0.85 || sum >= 1.13) && pr >= 0.8 && (pr >= 0.94 || fr <= 1.06);
}

void chooseReference(WorkArea& wa, int istl, int L) {
  int count = wa.QsListCount[L];
  const bool oneChannel = wa.ChannelCount == 1;
  double fraction = 0.6;
  if (oneChannel) {
    count = static_cast<int>(roundHalfEven(0.9 * count));
    wa.QsListCount[L] = static_cast<std::int16_t>(count);
    fraction = 0.5;
  }
  // The narrower part of the list keeps wide extrasystoles from standing for
  // the lead. In a paced record the wide paced complexes are the lead's own,
  // and the few native beats would be the narrower part: there the reference
  // is the most central of all the lead's cycles, the majority's form.
  if (wa.PacedMode == 1) fraction = 0;
  const int start = static_cast<int>(roundHalfEven(count * fraction));
  const auto previous = std::array<std::int32_t, 4>{wa.QS0[L], wa.VVo0[L], wa.HR0[L], wa.HS0[L]};
  wa.DW0[L] = wa.QS0[L] = wa.HR0[L] = wa.HS0[L] = 0;
  std::array<int, kMaxCycles + 1> usable;  // entries 0 .. nUsable - 1 are used
  int nUsable = 0;
  for (int e = std::max(start, 1); e <= count; ++e) {
    const int k = wa.QsList(L, e);
    if (regularCycle(wa, istl, k) && wa.IsolineJump(L, k) == 0) usable[static_cast<std::size_t>(nUsable++)] = k;
  }
  // Each usable cycle's distance to all of them: the four measures side by
  // side, read once, and each pair's distance, the same both ways, worked out
  // once for both cycles (whole numbers add up the same in any order).
  const auto used = static_cast<std::size_t>(nUsable);
  std::array<int, kMaxCycles + 1> qs, vvo, hr, hs;
  std::array<long, kMaxCycles + 1> cost;
  for (std::size_t a = 0; a < used; ++a) {
    const int k = usable[a];
    qs[a] = wa.CycleQS(L, k), vvo[a] = wa.CycleVVo(L, k), hr[a] = wa.CycleHR(L, k), hs[a] = wa.CycleHS(L, k);
    cost[a] = 0;
  }
  for (std::size_t a = 0; a < used; ++a)
    for (std::size_t b = a + 1; b < used; ++b) {
      const long d = 10L * std::abs(qs[a] - qs[b]) + 10L * std::abs(vvo[a] - vvo[b]) + std::abs(hr[a] - hr[b]) +
                     std::abs(hs[a] - hs[b]);
      cost[a] += d;
      cost[b] += d;
    }
  int best = 0;
  long bestCost = 0;
  for (std::size_t a = 0; a < used; ++a)
    if (best == 0 || cost[a] < bestCost) {
      best = usable[a];
      bestCost = cost[a];
    }
  if (best == 0) {
    wa.HR0[L] = wa.HS0[L] = kNoSample;
    return;
  }
  // A one-channel reference that moved from the previous round's: the
  // extrasystole candidates were judged against another reference, so they
  // are judged again.
  if (oneChannel && (std::abs(wa.CycleQS(L, best) - previous[0]) > 2 || std::abs(wa.CycleVVo(L, best) - previous[1]) > 2 ||
                     std::abs(wa.CycleHR(L, best) - previous[2]) > 20 || std::abs(wa.CycleHS(L, best) - previous[3]) > 20)) {
    for (int i = 1; i <= wa.Cikl[istl]; ++i)
      if (wa.Eks(istl, i) == 4) wa.Eks(istl, i) = 0;
  }
  wa.QS0[L] = wa.CycleQS(L, best);
  wa.VVo0[L] = wa.CycleVVo(L, best);
  wa.DW0[L] = wa.CycleDW(L, best);
  wa.HR0[L] = wa.CycleHR(L, best);
  wa.HS0[L] = wa.CycleHS(L, best);
}

// The column's representative QRS duration: the lead values' most central
// QS0, leaving out the narrowest one or two leads of larger columns.
void chooseColumnDuration(WorkArea& wa, int istl) {
  const int channels = wa.ChannelCount;
  int x = 0, y = 0;
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    const int q = wa.QS0[L];
    if (q <= 0 || q >= 100) continue;
    if (x == 0 || q < wa.QS0[x]) {
      y = x;
      x = L;
    } else if (y == 0 || q < wa.QS0[y]) {
      y = L;
    }
  }
  auto excluded = [&](int L) { return (channels >= 3 && L == x) || (channels >= 6 && L == y); };
  int best = 0;
  long bestSum = 0;
  for (int k = 1; k <= channels; ++k) {
    const int L = columnLead(wa, istl, k);
    if (wa.QS0[L] <= 0 || excluded(L)) continue;
    long sum = 0;
    for (int m = 1; m <= channels; ++m) {
      const int K = columnLead(wa, istl, m);
      if (K == L || wa.QS0[K] <= 0 || excluded(K)) continue;
      sum += std::abs(wa.QS0[L] - wa.QS0[K]);
    }
    if (best == 0 || sum < bestSum) {
      best = L;
      bestSum = sum;
    }
  }
  wa.Qs00 = static_cast<std::int16_t>(best == 0 ? 0 : wa.QS0[best]);
}

}  // namespace

void MeasureQrsByRows(WorkArea& wa, int istl) {
  const bool trace = tracing(wa);
  if (trace) DebugLog(wa, "Длительность QRS (ci:QS1)");
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    const int count = listByDuration(wa, istl, L);
    wa.QsListCount[L] = static_cast<std::int16_t>(count);
    if (trace) {
      std::string line = "n=" + std::to_string(L);
      for (int e = 1; e <= count; ++e)
        line += "\t" + std::to_string(e) + "=" + std::to_string(wa.QsList(L, e)) + ":" +
                std::to_string(wa.CycleQS(L, wa.QsList(L, e)));
      DebugLog(wa, line);
    }
    if (count > 2) chooseReference(wa, istl, L);
    else wa.HR0[L] = wa.HS0[L] = kNoSample;
  }
  chooseColumnDuration(wa, istl);
  if (trace) {
    DebugLog(wa, "Qs00=" + std::to_string(wa.Qs00) + "    ср.DW-QS-HR-HS-VVo по стр");
    std::string line;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      line += std::to_string(L) + "=" + std::to_string(wa.DW0[L]) + "-" + std::to_string(wa.QS0[L]) + "-" +
              std::to_string(wa.HR0[L]) + "-" + std::to_string(wa.HS0[L]) + "-" + std::to_string(wa.VVo0[L]) + "    ";
    }
    DebugLog(wa, line);
  }
}

}  // namespace talvesk::analysis
