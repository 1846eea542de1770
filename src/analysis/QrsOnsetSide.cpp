#include "analysis/QrsOnsetSide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

// The stages of the search. Every stage moves the node cursor outward before
// it looks again (the one step back of a second apex is followed by two
// forward), and stages B and Q give up beyond node 20, so the walk ends.
// LimbOn goes on along the falling limb after a second apex, without marking
// the complex anew.
enum class Stage { Apex, Limb, LimbOn, Flat, Q, SecondApex, Finish, Failed };

class QrsOnsetSearch {
 public:
  QrsOnsetSearch(WorkArea& wa, int& k, int lead, int cycle)
      : m_wa(wa), m_ar(wa.Approx), k(k), m_lead(lead), m_cycle(cycle), m_nodeCount(wa.Approx.NodeCount),
        minH(std::min(wa.Asin[lead] > 8 ? int{wa.Asin[lead]} : 8, 15)), ref(wa.Approx.QrsOnsetRef) {}

  void run();

 private:
  // Node tables and points, 1-based as in the record.
  int A(int n) const { return m_ar.A[n]; }
  int B(int n) const { return m_ar.B[n]; }
  int D(int n) const { return m_ar.D[n]; }
  int H(int n) const { return m_ar.H[n]; }
  int NC() const { return m_nodeCount; }
  std::int16_t& P(int n) { return m_ar.Points[n]; }
  int LM(int x) const { return MeanAt(m_wa, m_lead, x); }
  std::int16_t nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  void flag(int i, int value) { m_ar.CycleFlags[i] = static_cast<std::int16_t>(value); }

  // A height clearly below the apex: a secondary wave of the QRS.
  bool secondary(int x) const {
    const int h9 = m_ar.PointHeights[9];
    return x < h9 - 20 && (x < 60 || x < 0.6 * h9);
  }
  // A notch at node n; marks the QRS notched when it holds.
  bool notch(int n) {
    const bool holds = (std::abs(H(n + 1) - H(n)) > 7 && A(n - 1) * A(n) < 0) || D(n) > 2;
    if (holds) flag(6, 6);
    return holds;
  }

  // One node further along the falling limb or the Q walk. The walk gives up
  // beyond node 20; past the last node the onset goes to the window start.
  // Inline: the limb and the Q walk take it at every node.
  std::optional<Stage> stepOut() {
    ++k;
    if (k > 20) return Stage::Failed;
    if (k > NC()) {
      P(6) = nds(m_ar.D1 + 1);
      return Stage::Finish;
    }
    return std::nullopt;
  }
  Stage apex();
  Stage limb(bool fresh);
  Stage flat();
  Stage qWave();
  Stage secondApex();
  void finish();

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int& k;
  const int m_lead, m_cycle;
  // The broken line is drawn by the side walk before the search and stays as
  // it is while the search runs: its node count is read once.
  const int m_nodeCount;
  // The thresholds of the node angles: constants, so that the tests fold them in.
  static constexpr int T1 = 17, T2 = 30, T3 = 43;
  // The smallest wave height of the lead, and the column's QRS onset: the
  // search writes neither (its stores go to points, flags and thresholds).
  const int minH;
  const int ref;
};

void QrsOnsetSearch::run() {
  m_wa.SearchThresholds[1] = static_cast<std::int16_t>(T1);
  m_wa.SearchThresholds[2] = static_cast<std::int16_t>(T2);
  m_wa.SearchThresholds[3] = static_cast<std::int16_t>(T3);
  m_ar.MinWaveHeight = static_cast<std::int16_t>(minH);
  k = 1;
  Stage stage = Stage::Apex;
  // The end of the search is two cases of the one dispatch, not a test
  // before it at every stage; the two entries of the limb share one copy.
  for (;;) {
    switch (stage) {
      case Stage::Apex: stage = apex(); break;
      case Stage::Limb:
      case Stage::LimbOn: stage = limb(stage == Stage::Limb); break;
      case Stage::Flat: stage = flat(); break;
      case Stage::Q: stage = qWave(); break;
      case Stage::SecondApex: stage = secondApex(); break;
      case Stage::Finish: finish(); return;
      case Stage::Failed: m_wa.LeadCycleClass(m_lead, m_cycle) = 1; return;
    }
  }
}

// Stage A: the R apex (point 9), then where its falling limb begins.
Stage QrsOnsetSearch::apex() {
  for (;;) {
    ++k;  // A1
    if (k > NC()) return Stage::Failed;
    SetPointFromBwer(m_ar, 9, k);  // A2
    m_ar.PointHeights[9] = static_cast<std::int16_t>(H(k));
    if (A(k) > T2) continue;                                             // A3
    if (A(k) > 10 && k < NC() && B(k + 1) > ref - 7 && D(k) <= 10) continue;  // A4
    if (A(k) < -T2) return Stage::Limb;                                  // A5
    bool rivalScan = false, nextApex = false;
    if (k == NC()) {  // A6
      if (std::abs(A(k)) >= T1) return Stage::Failed;
      rivalScan = true;
    } else if (B(k + 1) >= ref - 7 && D(k) <= 15) {  // A7
      if (A(k) < -T1 && H(k) - H(k + 1) > 5) return Stage::Limb;
      if (k > NC() - 2) return Stage::Failed;
      if (B(k + 2) >= ref - 7) {
        if (A(k + 1) < -T2) {
          nextApex = true;
        } else if (k <= NC() - 3 && B(k + 3) < ref - 7) {
          rivalScan = true;
        } else if (A(k + 2) > T2) {
          flag(6, 6);
          continue;
        } else if (A(k + 2) <= -33) {
          notch(k);
          if (H(k + 2) > minH && secondary(H(k + 2)) && H(k + 2) < H(k) + 15) flag(2, 2);
          ++k;
          if (k > NC() - 1) return Stage::Failed;
          nextApex = true;
        } else {
          rivalScan = true;
        }
      } else {
        rivalScan = true;
      }
    } else {
      rivalScan = true;
    }
    if (rivalScan) {  // A8: a higher wave 31 to 87 samples further out?
      bool none = true, tall = false;
      for (int n = k + 1; n <= NC(); ++n) {
        if (B(n) > B(k) - 87 && B(n) < B(k) - 31) {
          none = false;
          if (H(n) > H(k) - 15) tall = true;
        }
      }
      if (none || tall || k >= NC() - 1) {  // A10: no falling limb
        if (A(k) < -T1) return Stage::Limb;
        if (k < NC() && B(k + 1) > ref - 7 && A(k + 1) < -T1 && A(k) < -5) {
          ++k;
          return Stage::Limb;
        }
        flag(3, 1);
        P(8) = P(9);
        if (A(k) < -8) {
          P(6) = nds(B(k) - 4);
          m_ar.OnsetAdjusted[m_lead] = 1;
        } else {
          P(6) = nds(B(k) - 2);
        }
        return Stage::Finish;
      }
      ++k;
      nextApex = true;
    }
    if (nextApex) {  // A9
      notch(k);
      if (k > 2 && H(k + 1) > minH && secondary(H(k + 1)) && H(k + 1) < H(k) + 15) flag(2, 2);
      if (H(k + 1) > H(k)) continue;
      return Stage::Limb;
    }
  }
}

// Stage B: the falling limb left of the apex.
Stage QrsOnsetSearch::limb(bool fresh) {
  if (fresh) flag(3, 2);
  for (;;) {
    if (const auto end = stepOut()) return *end;  // B1
    if (A(k) < -T2 && A(k) > A(k - 1) + 17) {  // B2: secondary waves on a bending limb
      const bool shortStep = D(k) <= 5 && !(k + 1 <= NC() && A(k + 1) < -T2 && H(k + 1) > minH && D(k) + D(k + 1) > 5);
      if (!shortStep) {
        if ((H(k) > 20 || (H(k) > minH && (A(k) > A(k - 1) + 30 || A(k + 1) > A(k - 1) + 30))) && secondary(H(k)))
          flag(2, 2);
        if (A(k + 1) < A(k)) flag(6, 6);
      }
      const int steepest = std::max({A(k), A(k + 1), A(k + 2)});
      if (k + 2 <= NC() && A(k + 2) < -T2 && H(k) > minH && D(k) + D(k + 1) + D(k + 2) > 5 &&
          (H(k) > 20 || steepest > A(k - 1) + 30) && secondary(H(k)))
        flag(2, 2);
      if (D(k) > 1 && D(k + 1) > 1 && D(k) + D(k + 1) > 5 && secondary(H(k)) &&
          ((k + 2 <= NC() && A(k + 1) < -T1 && H(k + 1) > minH) || (k + 3 <= NC() && A(k + 2) < -20 && H(k + 2) > minH)))
        flag(2, 2);
    }
    if (A(k) < -T2) continue;                                                  // B3
    if (A(k) > T2 && (k == NC() || H(k) < H(k + 1) - 5)) return Stage::Q;       // B4
    if (A(k) < -T1 && A(k) > A(k - 1) &&                                       // B5
        ((D(k) > 3 && D(k) < 20) || (A(k + 1) < -T1 && A(k + 1) > A(k - 1) + 25 && D(k + 1) < 15))) {
      if (H(k) > minH && secondary(H(k))) flag(2, 2);
      continue;
    }
    if (k == NC()) {  // B6
      if (std::abs(A(k)) < T1) return Stage::Flat;
      if (A(k) > 0) return Stage::Q;
      P(6) = nds(m_ar.D1 + 1);
      return Stage::Finish;
    }
    if (A(k + 1) > A(k) && ((A(k) < -22 && D(k) < 5) || (A(k) < -T2 && D(k) < 7))) continue;  // B7
    if (m_ar.PqElevation > 0 && ((A(k + 1) < -20 && D(k) <= 10) || (A(k + 1) < -T1 && D(k) <= 5))) {  // B8
      flag(2, 2);
      flag(6, 6);
      ++k;
      continue;
    }
    if (H(k) > -7 && H(k) < 5 && D(k) >= 5) return Stage::Flat;  // B9
    if (k + 2 <= NC() && (B(k + 2) > ref - 6 || (B(k + 2) > ref - 9 && H(k + 1) > 20)) && D(k) > 2 &&  // B10
        A(k) > A(k - 1) && A(k + 1) < A(k) && ((A(k + 1) < -T2 && D(k) <= 10) || (A(k + 1) < -T1 && D(k) <= 5))) {
      if (H(k + 1) > minH && secondary(H(k + 1)) && H(k + 1) < H(k) + 15) flag(2, 2);
      if (H(k + 1) - H(k) > 3 || std::abs(H(k)) > 5) flag(6, 6);
      ++k;
      continue;
    }
    int steepAhead = 0;  // B11
    for (int n = k + 1; n <= k + 3 && n < NC(); ++n) {
      if (A(n) < -T3 && H(n) < H(k) + 15 &&
          ((B(n) > B(k) - 25 && H(n) > 40) || (B(n) > B(k) - 15 && H(n) > minH))) {
        steepAhead = n;
        break;
      }
    }
    if (steepAhead > 0) {
      if (secondary(H(steepAhead))) flag(2, 2);
      flag(6, 6);
      k = steepAhead - 1;
      continue;
    }
    if (B(k + 1) < ref - 7 || D(k) >= 18) return Stage::Flat;  // B12
    if (A(k) > T1 && (A(k + 1) < A(k) || (D(k) + D(k + 1) <= 10 && A(k + 2) < A(k + 1) && A(k + 2) < A(k))))
      return Stage::Q;
    if (LM(P(9)) - LM(B(k)) < 15 && A(k) < T1 && B(k + 2) <= ref) return Stage::Flat;
    if ((D(k) < 5 && A(k + 1) > T2) || (D(k) == 5 && A(k + 1) > T3)) return Stage::Q;
    if (k > NC() - 1) return Stage::Failed;
    if (k < NC() - 1) {
      bool steepNear = false;
      for (int n = k + 1; n < NC() && B(n) > ref - 3; ++n) {
        if (std::abs(A(n)) > T3) {
          steepNear = true;
          break;
        }
      }
      if (steepNear) {
        if (H(k) < 0 && A(k) > 0) return Stage::Q;
        flag(6, 6);
        continue;
      }
      if (B(k + 2) < ref - 7 || std::abs(A(k + 1)) < T2 || (A(k + 1) > 0 && A(k + 2) > -T2) ||
          (A(k + 1) < 0 && A(k + 2) > T2))
        return Stage::Flat;
    }
    if (H(k) > minH && secondary(H(k))) flag(2, 2);
    if (notch(k) || (A(k + 1) < A(k) && A(k + 1) < A(k - 1))) flag(6, 6);
    if (A(k) < 0) continue;
    if (H(k + 1) > H(k)) return Stage::Q;
    ++k;
    if (k > NC()) return Stage::Failed;
    return Stage::Q;
  }
}

// Stage C: the onset on a flat stretch.
Stage QrsOnsetSearch::flat() {
  while (std::abs(H(k)) > 10 && k > 1 && std::abs(H(k - 1)) < std::abs(H(k)) && std::abs(A(k - 1)) < T2) --k;  // C1
  P(8) = static_cast<std::int16_t>(B(k));  // C2
  if (A(k) > 6 && D(k) < 10 && P(9) - P(8) == 1 && LM(P(9)) - LM(P(8)) <= 5) {  // C3
    P(8) = P(9);
    P(6) = P(9);
    return Stage::Finish;
  }
  if (A(k) > 6 && D(k) < 10 && H(k) < -1) {  // C4: a small Q just before the bend
    P(7) = static_cast<std::int16_t>(B(k));
    P(6) = nds(B(k) - 2);
    m_ar.OnsetAdjusted[m_lead] = 1;
    if (LM(P(6)) - LM(P(7)) < 2) {
      P(6) = static_cast<std::int16_t>(B(k));
      P(7) = 0;
    }
    ++k;
    return Stage::Finish;
  }
  P(6) = static_cast<std::int16_t>(B(k));  // C5
  return Stage::Finish;
}

// Stage Q: the Q wave at node k and the onset beyond it.
Stage QrsOnsetSearch::qWave() {
  SetPointFromBwer(m_ar, 7, k);
  for (;;) {
    if (const auto end = stepOut()) return *end;  // Q1
    if (A(k) > T2) continue;  // Q2
    if (A(k) > T1 && A(k - 1) - A(k) < 30 && H(k + 1) < 2) continue;
    if (A(k) < -T3 || (A(k) < -30 && D(k) > 2 && D(k) < 10) || (A(k) < -25 && D(k) > 2 && D(k) < 20 && H(k) > 2) ||  // Q3
        (A(k) < -10 && D(k) < 15 && H(k) > 2)) {
      --k;
      return Stage::SecondApex;
    }
    if (k < NC() - 1 && D(k) <= 5 && D(k + 1) < 20 &&  // Q4
        ((A(k + 1) < -T1 && D(k + 1) > 2 && H(k) > 3) || A(k + 1) < -T2))
      return Stage::SecondApex;
    if (k < NC() - 1 && D(k) < 5 && D(k + 1) < 20 && H(k) < -4 &&  // Q5
        ((A(k + 1) > T2 && D(k + 1) > 2) || A(k + 1) > T3))
      continue;
    if (ref > 0 && ((k + 1 < NC() && A(k + 1) < -T1 && B(k + 1) > ref) ||  // Q6
                    (k + 2 < NC() && A(k + 2) < -T1 && B(k + 2) > ref)))
      continue;
    SetPointFromBiz(m_ar, 6, k);  // Q7
    if (B(k) > P(6)) P(6) = static_cast<std::int16_t>(B(k));
    if (P(7) == 0) P(8) = P(6);
    return Stage::Finish;
  }
}

// Stage R: a second apex further left. The apex found first becomes point 11
// and the trough between the two point 10.
Stage QrsOnsetSearch::secondApex() {
  if (m_ar.CycleFlags[3] != 5) {
    flag(3, 5);
    P(10) = P(7);
    P(7) = 0;
    P(11) = P(9);
  } else {
    if (LM(P(11)) <= LM(P(9))) {
      P(11) = P(9);
      P(10) = P(7);
    } else if (LM(P(10)) >= LM(P(7))) {
      P(10) = P(7);
    }
    P(7) = 0;
  }
  if (A(k) > 0) {
    ++k;
    SetPointFromBwer(m_ar, 9, k);
  } else {
    SetPointFromBwer(m_ar, 9, k);
    ++k;
  }
  return Stage::LimbOn;
}

void QrsOnsetSearch::finish() {
  if (P(6) == 0) P(6) = P(7) > 0 ? P(7) : (P(8) > 0 ? P(8) : P(9));  // F1
  if (P(6) == P(8) && LM(P(6) + 1) == kNoSample) {  // F2
    const int n = MeasuredSampleCount(m_wa);
    int p = P(6) + 1;
    while (p <= n && LM(p) == kNoSample) ++p;
    if (p <= n && std::abs(LM(p) - LM(P(6))) / static_cast<double>(p - P(6)) < 1.0) P(8) = static_cast<std::int16_t>(p);
  }
  if (P(6) >= P(7)) P(7) = 0;  // F3
}

}  // namespace

void ApproximateLeftPart1(WorkArea& wa, int& k, int lead, int cycle) { QrsOnsetSearch(wa, k, lead, cycle).run(); }

}  // namespace talvesk::analysis
