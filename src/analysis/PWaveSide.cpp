#include "analysis/PWaveSide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/ApproxGeometry.h"
#include "analysis/Numeric.h"
#include "analysis/PWaveSearch.h"
#include "analysis/PWaveSideImpl.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace pwave {

namespace {

int signOf(int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

}  // namespace

int LeftPWaveSearch::previousPoint(int n) const { return m_cycle > 1 ? m_wa.KeyPoints(m_lead, m_cycle - 1, n) : 0; }

Step LeftPWaveSearch::back(Step to) {
  if (++m_returns > m_maxReturns) return Step::Failed;
  return to;
}

void LeftPWaveSearch::run() { search(); }

// The steps are built into the search, as the parts of a revision are into
// revise: the dispatch asks each from one place, and the saves and restores of
// registers around a call cost about as much as the tests of a step that goes
// on at once.

[[gnu::always_inline]] inline void LeftPWaveSearch::search() {
  // The search reaches the lead-cycle's kept scans some thousand instructions on.
  KeptPScans::prefetch(m_kept);
  m_wa.SearchThresholds[1] = 8;
  m_wa.SearchThresholds[2] = 20;
  m_wa.SearchThresholds[3] = 5;
  m_wa.SearchThresholdNext = 14;
  m_ar.POnsetAnchored = 1;
  m_ar.OnsetCandidate = 0;
  m_ar.OnsetCandidateScore = 0;
  m_ar.CycleFlags[1] = 1;
  Step step = (k >= NC() || B(k + 1) < m_ar.D1) ? Step::ConfigEnd : Step::PEnd;  // no room for a P wave
  // The end of the search is two cases of the step's one dispatch, not two
  // tests before it at every step.
  for (;;) {
    switch (step) {
      case Step::PEnd: step = pEnd(); break;
      case Step::PEndNext: step = pEndNext(); break;
      case Step::ApexWalk: step = apexWalk(); break;
      case Step::OnsetWalk: step = onsetWalk(); break;
      case Step::OnsetTaken: step = onsetTaken(); break;
      case Step::SecondHump: step = secondHump(); break;
      case Step::SecondHumpWalk: step = secondHumpWalk(); break;
      case Step::SecondOnsetWalk: step = secondOnsetWalk(); break;
      case Step::IsolineFit: step = isolineFit(); break;
      case Step::ConfigEnd: step = configurationEnd(true); break;
      case Step::ConfigEndOnset: step = configurationEnd(false); break;
      case Step::Revise: step = revise(); break;
      case Step::Done:
        // A search that ends before its corrections (a P onset not before
        // the apex) leaves the heights of points 1..11 to the QRS and ST
        // measures all the same: over this lead-cycle's isoline, not the
        // heights an earlier lead-cycle of another lead left.
        if (!m_heightsMeasured) [[unlikely]] heightsAtEarlyEnd();
        return;
      case Step::Failed: fail(); return;
      // Every step, revise's too, gives one of the cases above: the dispatch
      // need not test the step's range before its table.
      default: __builtin_unreachable();
    }
  }
}

// ---- A. The P end (point 5) ---------------------------------------------------------

[[gnu::always_inline]] inline Step LeftPWaveSearch::pEnd() {
  const int t1 = 8, t2 = 20, t3 = 5;
  if (D(k) >= 4 && A(k) > 8) {
    setS(1);
    return Step::ApexWalk;
  }
  const int a = std::abs(A(k));
  const bool flat = (a < t2 && D(k) < 7) || (a < t1 && D(k) <= 12) || (a < t3 && D(k) <= 25) || a < 3;
  if (!flat) {
    setS(signOf(A(k)));
    if (A(k + 1) * S() <= 0) return Step::ApexWalk;  // the next segment turns back
  }
  return Step::PEndNext;
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::pEndNext() {
  for (;;) {
    ++k;
    if (k > NC()) return Step::ConfigEnd;
    const int a = std::abs(A(k));
    bool candidate = k >= NC() - 1 ||
                     (a >= 7 && (std::abs(H(k) - H(k + 1)) >= 3 || std::abs(LM(B(k)) - LM(B(k + 1))) >= 3 || D(k) >= 7));
    if (!candidate) {
      const bool skip = std::abs(A(k + 1)) > a || (k < NC() - 2 && std::abs(A(k + 2)) > a) || P(6) - B(k) == 10;
      if (skip) continue;
    }
    setBend(5, k);
    setS(signOf(A(k)));
    if (S() == 0) continue;
    if (nodeFollows()) return Step::ApexWalk;
    return apexBeyondLastNode();
  }
}

// The P apex lies beyond the last node.
Step LeftPWaveSearch::apexBeyondLastNode() {
  if (m_ar.RefPoint1 > 0 && pMarked() && P(5) - previousPoint(20) < 30) {
    P(4) = static_cast<std::int16_t>(nds(static_cast<int>(roundHalfEven((m_ar.RefPoint1 + P(5)) / 2.0))));
  } else {
    P(4) = P(5);
    P(5) = 0;
    setS(-S());
  }
  return Step::ConfigEnd;
}

// ---- B. The apex walk (point 4) -------------------------------------------------------

[[gnu::always_inline]] inline Step LeftPWaveSearch::apexWalk() {
  for (;;) {
    ++k;
    if (k > NC()) return Step::Failed;
    setApex(4, k);
    const int p4 = P(4), p6 = P(6);
    if ((D(k) >= 25 && std::abs(A(k)) < 5) || (D(k) >= 10 && std::abs(A(k)) < 4 && p6 - p4 <= 10))
      return flatApex(p4, p6);
    if (!nodeFollows()) return apexAtLastNode(p4);
    // Bends on the way up.
    if ((A(k - 1) - A(k)) * S() > 20) {
      if (m_bendNode == 0) {
        m_bendNode = k;
      } else if (B(m_bendNode) - B(k) >= 10 && p6 - p4 >= 15) {
        m_ar.CycleFlags[7] = 5;
      }
    }
    if (m_firstRise == 0) m_firstRise = k;
    if (A(k) * S() > 0) {  // still rising toward the apex
      if (A(k) * S() > A(k - 1) * S()) {
        if (k == m_firstRise) {
          const int b = B(k);
          if (b >= P(5) || std::fabs(static_cast<double>(LM(b) - LM(P(5))) / (P(5) - b)) <= 0.3) setBend(5, k);
        }
        continue;
      }
      if (k != m_firstRise) {
        if (A(k - 1) * S() < A(m_firstRise) * S() && p6 - p4 >= 15) m_ar.CycleFlags[7] = 5;
        continue;
      }
      if (D(k) >= 10 && std::abs(A(k)) < 3 && k < NC() && std::abs(A(k + 1)) > 13 && p6 - p4 >= 15) {
        m_ar.CycleFlags[7] = 5;
        continue;
      }
    }
    return Step::OnsetWalk;  // the apex is passed
  }
}

// The apex walk reached a flat node at the apex p4 (p6 the QRS onset).
Step LeftPWaveSearch::flatApex(int p4, int p6) {
  if (p4 >= p6) {
    P(4) = P(5) = 0;
    return Step::PEndNext;
  }
  if (p6 - p4 < 20 && std::abs(LM(p4) - LM(p6)) > 10) {
    // The hump belongs to the QRS: its start is the onset.
    if (LM(p4) > LM(p6) && P(7) == 0 && static_cast<double>(LM(p4) - LM(p6)) / (p6 - p4) >= 1.0 && P(9) > p6)
      P(7) = static_cast<std::int16_t>(p6);
    P(6) = static_cast<std::int16_t>(p4);
    P(4) = P(5) = 0;
    return Step::PEndNext;
  }
  if (P(5) != 0 && std::abs(LM(p4) - LM(P(5))) < 3) {
    P(4) = P(5) = 0;
    return Step::PEndNext;
  }
  if (p6 - p4 > 20 || (p6 - p4 > 10 && D(k) >= 25)) return Step::ConfigEnd;
  P(4) = P(5) = 0;
  return Step::PEndNext;
}

// The apex walk reached the last node at the apex p4.
Step LeftPWaveSearch::apexAtLastNode(int p4) {
  const bool keep = (pMarked() && p4 - previousPoint(20) < 30) || A(k) * S() < 0;
  if (!keep && P(5) > 0) {
    P(4) = P(5);
    P(5) = 0;
    setS(-S());
  }
  return Step::ConfigEnd;
}

// ---- C. The onset walk (point 1) -------------------------------------------------------

[[gnu::always_inline]] inline Step LeftPWaveSearch::onsetWalk() {
  for (;;) {
    ++k;
    if (k > NC()) return Step::Failed;
    takeOnset();
    if (P(1) != 0) return Step::OnsetTaken;
    if (k == NC() && P(4) - B(k) > 40) return Step::Failed;
    if (A(k) * S() > 0) return Step::SecondHump;  // the P rises again
    if (!nodeFollows()) return Step::ConfigEnd;
    if (P(4) - B(k) >= 10 && std::abs(A(k - 1)) < 3 && A(k) * S() < -13 && H(k) * S() > 3 && P(6) - P(4) >= 15)
      m_ar.CycleFlags[7] = 5;
  }
}

// The onset is set at node k: a wave further out may still be the P, or its
// other phase.
[[gnu::always_inline]] inline Step LeftPWaveSearch::onsetTaken() {
  for (;;) {
    m_onsetAngleChange = static_cast<float>(A(k) - A(k - 1));
    m_onsetOverApex = LM(P(1)) - LM(P(4));
    m_haveOnsetShape = true;
    while (std::abs(A(k)) < 10) {
      ++k;
      if (k >= NC()) return Step::ConfigEnd;
    }
    const int u = k, su = signOf(A(u));
    do {
      ++k;
      if (k > NC()) return Step::ConfigEnd;
    } while (A(k) * su >= 0);
    const int a = k;
    const int e = std::abs(A(k + 1)) <= 5 && k + 1 <= NC() ? k + 1 : 0;
    const double endLevel = e != 0 ? LM(B(e)) : LM(m_ar.D1);
    const double beyond = su * static_cast<double>(roundHalfEvenByMode(LM(B(a)) - (endLevel + LM(B(u))) / 2.0));
    const int pEnd = P(5) != 0 ? P(5) : P(6);
    const double own = std::fabs(static_cast<double>(roundHalfEvenByMode(LM(P(4)) - (LM(P(1)) + LM(pEnd)) / 2.0)));
    if (1.6 * own >= beyond && (1.4 * own >= beyond || P(6) - B(a) > 60)) return Step::ConfigEnd;
    if (P(4) - B(a) > 30) {  // the wave beyond is the P
      P(4) = static_cast<std::int16_t>(B(a));
      P(5) = static_cast<std::int16_t>(m_ar.Biz[u] != 0 ? m_ar.Biz[u] : B(u));
      setS(su);
      if (e != 0) {
        P(1) = static_cast<std::int16_t>(B(e));
        m_ar.OnsetCandidate = 0;
        k = e;
        continue;
      }
      P(1) = 0;
      return Step::OnsetWalk;
    }
    if (su == S()) {  // a second hump of the same polarity
      P(3) = P(1);
      P(2) = static_cast<std::int16_t>(B(a));
      if (e != 0) {
        P(1) = static_cast<std::int16_t>(B(e));
        m_ar.OnsetCandidate = 0;
        m_onsetRevised = true;
        k = e;
        return Step::IsolineFit;
      }
      P(1) = 0;
      return Step::SecondOnsetWalk;
    }
    P(3) = static_cast<std::int16_t>(B(a));  // the opposite phase
    if (e != 0) {
      P(1) = static_cast<std::int16_t>(B(e));
      return Step::ConfigEnd;
    }
    if (k < NC()) {
      P(2) = static_cast<std::int16_t>(B(k + 1));
      m_onsetRevised = false;
      P(1) = 0;
      return Step::SecondOnsetWalk;
    }
    return Step::ConfigEnd;
  }
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::secondHump() {
  setApex(3, k);
  m_onsetAngleChange = static_cast<float>(A(k) - A(k - 1));
  m_onsetOverApex = LM(P(3)) - LM(P(4));
  m_haveOnsetShape = true;
  if (!nodeFollows()) return Step::ConfigEnd;
  return Step::SecondHumpWalk;
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::secondHumpWalk() {
  for (;;) {
    ++k;
    if (k > NC()) return Step::ConfigEnd;
    if (takeOnset() && (S() > 0 || P(3) - P(1) > 5)) return Step::ConfigEnd;
    if (A(k) * S() <= -3) {  // the trough between two humps
      P(1) = 0;
      setApex(2, k);
      if (nodeFollows()) return Step::SecondOnsetWalk;
      P(1) = m_ar.D1;
      m_ar.OnsetCandidate = 0;
      m_onsetRevised = true;
      return Step::IsolineFit;
    }
    if (std::abs(A(k) * S()) < 3 && m_ar.OnsetCandidate == 0) {
      m_ar.OnsetCandidate = static_cast<std::int16_t>(B(k));
      m_ar.OnsetCandidateScore = static_cast<std::int16_t>(std::abs(A(k) - A(k - 1)));
    }
    if (!nodeFollows()) return Step::ConfigEnd;
  }
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::secondOnsetWalk() {
  for (;;) {
    ++k;
    if (k > NC()) {
      if (P(1) != 0) {
        m_onsetRevised = true;
        return Step::IsolineFit;
      }
      P(1) = std::abs(A(NC())) < 5 ? static_cast<std::int16_t>(B(NC())) : m_ar.D1;
      m_ar.OnsetCandidate = 0;
      if (P(1) >= P(2)) {
        P(2) = 0;
        return Step::ConfigEnd;
      }
      m_onsetRevised = true;
      return Step::IsolineFit;
    }
    if (takeOnset()) {
      m_onsetRevised = P(6) - P(1) > 45;
      return Step::IsolineFit;
    }
    if (A(k) * S() > 0) {
      P(1) = static_cast<std::int16_t>(B(k));
      m_onsetRevised = false;
      m_ar.OnsetCandidate = 0;
      return Step::IsolineFit;
    }
    if (!nodeFollows()) {
      P(1) = m_ar.D1;
      m_ar.OnsetCandidate = 0;
      m_onsetRevised = true;
      return Step::IsolineFit;
    }
  }
}

// ---- D. Isoline fit and the configuration choice -------------------------------------

[[gnu::always_inline]] inline Step LeftPWaveSearch::isolineFit() {
  const int left = P(1) > m_ar.D1 && m_onsetRevised ? P(1) : m_ar.D1;
  m_ar.BaseYD1 = static_cast<std::int16_t>(LM(left));
  if (P(8) == 0) P(8) = P(6);
  if (P(5) > 0) {
    m_ar.BaseX0 = P(5);
  } else if (P(6) > 0) {
    m_ar.BaseX0 = P(6);
  }
  m_ar.BaseY0 = static_cast<std::int16_t>(LM(m_ar.BaseX0));
  // A fit without length keeps the isoline level.
  m_ar.BaseSlope = m_ar.BaseX0 != left ? static_cast<float>(static_cast<double>(m_ar.BaseY0 - m_ar.BaseYD1) / (m_ar.BaseX0 - left)) : 0.0f;
  const Line line = isoline();
  for (int i = 1; i <= 4; ++i)
    PH(i) = P(i) == 0 ? 0 : wrap16(roundHalfEvenByMode(LM(P(i)) - line(P(i))) * S());
  const int ph1 = PH(1), ph2 = PH(2), ph3 = PH(3), ph4 = PH(4);
  m_ar.PDiff1 = wrap16(ph2 - ph1);
  if (ph2 > ph4) {
    m_ar.PDiff2 = wrap16(ph4 - ph3);
    m_ar.PDiff3 = wrap16(ph2 - ph3);
  } else {
    m_ar.PDiff2 = wrap16(ph2 - ph3);
    m_ar.PDiff3 = wrap16(ph4 - ph3);
  }
  m_ar.PDiff4 = wrap16(ph4);
  return chooseConfiguration();
}

// Two humps (points 2 and 4) with the trough between (3) and the onset (1):
// which hump is the P apex, whether the P is notched or two-phase, and where
// it begins. "re-walk" goes on from the second hump, "re-walk onset" takes
// the second onset walk.
[[gnu::always_inline]] inline Step LeftPWaveSearch::chooseConfiguration() {
  const double d1 = m_ar.PDiff1, d2 = m_ar.PDiff2, d3 = m_ar.PDiff3, d4 = m_ar.PDiff4;
  const int ph1 = PH(1), ph2 = PH(2), ph3 = PH(3), ph4 = PH(4);
  const bool revised = m_onsetRevised;
  const int p6 = P(6);
  auto exit = [] { return Step::ConfigEnd; };
  auto rewalk = [&] { return back(Step::SecondHumpWalk); };
  auto rewalkOnset = [&] { return back(Step::SecondOnsetWalk); };
  // P as the upright wave after an inverted one, or the onset at the trough.
  auto uprightAfterInverted = [&] {
    if (S() < 0 && P(5) == 0) {
      P(5) = P(4), P(4) = P(3), P(1) = P(2);
      P(2) = P(3) = 0;
      setS(1);
    } else {
      P(1) = P(3);
      P(2) = P(3) = 0;
    }
    return exit();
  };

  // D1
  if (p6 - P(3) >= 30 && P(4) - P(2) >= 25 && d4 > 0.7 * d1) {
    if (std::abs(ph2) <= std::abs(ph3) || (S() < 0 && ph2 - ph3 > 2)) {
      P(1) = P(2);
    } else {
      P(1) = P(3);
      P(3) = 0;
    }
    m_ar.OnsetCandidate = 0;
    P(2) = 0;
    return exit();
  }
  // D2
  if (S() < 0 && !revised && 1.5 * ph4 < -ph1 && ph4 < 3) {
    P(5) = P(4), P(4) = P(3), P(3) = P(2), P(2) = P(1), P(1) = 0;
    setS(-S());
    return rewalkOnset();
  }
  // D3
  if (2.5 * d2 <= d1 && 2.5 * d4 <= d1) {
    P(4) = P(2), P(5) = P(3), P(2) = 0, P(3) = 0;
    if (!revised && P(1) > 0) {
      P(3) = P(1), P(1) = 0;
      return rewalk();
    }
    return exit();
  }
  // D4
  if (2.5 * d2 <= d4 && 2.5 * d1 <= d4) {
    if (!revised) {
      if (P(4) - P(1) >= 20 && p6 - P(1) >= 40) {
        P(1) = P(3), P(3) = 0, P(2) = 0;
        return exit();
      }
      P(1) = 0, P(2) = 0;
      return rewalk();
    }
    if (d2 > 0.25 * d4) {
      P(1) = P(2), P(2) = 0;
    } else {
      P(1) = P(3), P(3) = 0, P(2) = 0;
    }
    return exit();
  }
  // D5
  if (2.5 * d1 <= d2 && 2.5 * d4 <= d2) {
    P(1) = P(2), P(2) = 0, P(5) = P(4), P(4) = P(3), P(3) = 0;
    setS(-S());
    if (revised) return exit();
    while (B(k) < P(4) - 2 && k > 1) --k;
    P(1) = 0;
    return back(Step::OnsetWalk);
  }
  // D6
  if (2.5 * d1 <= d3 && 2.5 * d4 <= d3) {
    if (d4 >= d1 && ph2 < ph4 && p6 - P(4) >= 8) {
      if (!revised && p6 - P(2) < 45) {
        P(1) = 0, P(2) = 0;
        return rewalk();
      }
      P(1) = P(2), P(2) = 0;
      return exit();
    }
    P(5) = P(4), P(4) = P(3);
    setS(-S());
    if (!revised) {
      P(3) = P(2), P(1) = 0, P(2) = 0;
      return rewalk();
    }
    P(3) = 0, P(1) = P(2), P(2) = 0;
    return exit();
  }
  // D7
  if (d2 <= 0.5 * d4 && d2 <= 0.5 * d1 && p6 - P(2) <= 30) {
    if (ph2 >= ph4) P(4) = P(2);
    P(2) = 0;
    if (revised && p6 - P(1) >= 67) {
      P(3) = 0;
      return exit();
    }
    P(3) = P(1), P(1) = 0;
    return rewalk();
  }
  // D8
  if (d2 < 0.3 * d4 && d2 < 0.3 * d1 && P(4) - P(2) <= 15) {
    if (ph2 > ph4) P(4) = P(2);
    P(2) = 0;
    if (!revised && P(1) > 0 && (m_ar.RefPoint1 == 0 || P(1) > m_ar.RefPoint1 + 2)) {
      P(3) = P(1), P(1) = 0;
      return rewalk();
    }
    P(3) = 0;
    return exit();
  }
  // D9
  if (ph2 < 1.8 * ph4 && ph2 > ph4 / 1.8 && std::abs(ph3) < ph4 &&
      (p6 - P(3) > 62 || (P(1) > 0 && p6 - P(1) > 55 && p6 - P(3) >= 30)))
    return uprightAfterInverted();
  // D10
  if (d1 <= d2 && d1 <= d4) {
    if (revised) {
      P(1) = P(2), P(2) = 0;
      return exit();
    }
    if (P(8) - P(2) > 38 &&
        (m_wa.Trem[m_lead] > 0 || 2 * std::abs(ph2 - ph1) < std::abs(ph3) || 2 * std::abs(ph2 - ph1) < std::abs(ph4))) {
      P(1) = P(2), P(2) = 0;
      return exit();
    }
    P(1) = 0, P(2) = 0;
    return rewalk();
  }
  // D11: one notched P.
  if ((P(4) - P(2) >= 30 && ph3 > -3 && ph3 < 3) ||
      (P(4) - P(2) >= 25 && 1.6 * (ph4 - ph3) > d1 && ph4 - ph3 < 1.6 * d1 && ph3 < 0)) {
    const bool earlierIsApex = (p6 - P(4) < 25 && p6 - P(2) <= 50 && ph2 >= ph4) ||
                               (p6 - P(4) < 30 && p6 - P(2) <= 60 && ph2 >= 1.4 * ph4) || ph2 >= 1.7 * ph4 ||
                               (!revised && p6 - P(4) < 20 && ph4 - ph3 <= 4);
    if (earlierIsApex) {
      P(4) = P(2), P(2) = 0, P(5) = P(3), P(3) = 0;
      if (!revised) {
        P(3) = P(1), P(1) = 0;
        return rewalk();
      }
      return exit();
    }
    P(1) = P(3), P(3) = 0, P(2) = 0;
    return exit();
  }
  const double t5 = m_wa.SearchThresholdNext;
  if (d4 >= d1 || d4 >= d2) {
    // D12
    if (d2 > t5 || P(4) - P(2) >= 30) return uprightAfterInverted();
    // D13: a notched P.
    if (p6 - P(4) >= 15) m_ar.CycleFlags[7] = 5;
    if (ph2 > ph4) P(4) = P(2);
    P(2) = 0;
    if (revised || (P(8) - P(1) > 38 && 2 * (ph2 - ph1) < ph4)) {
      if (ph4 > 1.4 * (ph2 - ph1)) P(1) = P(3);
      P(3) = 0;
      return exit();
    }
    if (ph1 >= 0) {
      P(3) = 0;
      return exit();
    }
    P(3) = P(1), P(1) = 0;
    return rewalk();
  }
  // D14
  if (d4 >= 4 && p6 - P(3) > 30 && p6 - P(1) > 50) return uprightAfterInverted();
  // D15
  P(5) = P(4), P(4) = P(3), P(3) = P(2);
  setS(-S());
  if (!revised) {
    P(2) = P(1), P(1) = 0;
    return rewalkOnset();
  }
  P(2) = 0;
  return exit();
}

// ---- E. The configuration end -----------------------------------------------------------

[[gnu::always_inline]] inline Step LeftPWaveSearch::configurationEnd(bool fromStart) {
  if (fromStart) {
    if (P(3) > 0 && P(4) - P(3) > 50 && P(1) == 0) P(3) = 0;  // E1
    // E2: a small inverted P right before the onset.
    if (S() < 0 && P(6) - P(4) < 20 && P(1) > 0 && P(6) - P(1) <= 35 && P(3) == 0) smallInvertedPAtOnset();
    // E3: a P hidden at the onset of a pre-excited complex.
    const bool preExcited = m_ar.CycleFlags[2] == 2 || (m_cycle == 0 && m_wa.LeadComplexFlags(m_lead, 2) == 2);
    if (P(1) == 0 && P(3) == 0 && !pMarked() && preExcited && P(4) > 0 && P(6) - P(4) < 40) pHiddenAtOnset();
  }
  // E4
  if (P(4) == 0) {
    for (int i = 1; i <= 5; ++i) P(i) = 0;
  } else if (P(1) >= P(4)) {
    P(4) = 0;
    return Step::Done;
  }
  // E5: the onset.
  m_ar.POnsetMadeUp = P(1) == 0 ? 1 : 0;
  if (P(4) != 0 && P(1) == 0) {
    const int candidate = m_ar.OnsetCandidate;
    if (candidate > 0 && candidate < P(4) && (P(3) == 0 || candidate <= P(3))) P(1) = static_cast<std::int16_t>(candidate);
  }
  if (P(4) != 0 && P(1) == 0) {
    if (!onsetWithoutNode()) return Step::Failed;
  } else if (P(1) != 0 && P(6) - P(1) > 20 && !pMarked()) {
    m_ar.D1 = P(1);
    m_ar.POnsetAnchored = 1;
  }
  // E6: the isoline from the window start to the QRS onset.
  m_slopeBeforeRefit = m_ar.BaseSlope;
  m_ar.BaseYD1 = static_cast<std::int16_t>(LM(m_ar.D1));
  if (P(6) > m_ar.D1) {
    m_ar.BaseX0 = P(6);
    m_ar.BaseY0 = static_cast<std::int16_t>(LM(P(6)));
  }
  if (m_ar.D1 >= m_ar.BaseX0) return Step::Failed;
  const int rise = m_ar.BaseY0 - m_ar.BaseYD1, run = m_ar.BaseX0 - m_ar.D1;
  m_ar.BaseSlope = IsolineSlope(rise, run);  // run > 0 here
  m_ar.B0 = static_cast<float>(LeftIsolineAngle(m_ar.BaseSlope));
  return Step::Revise;
}

// A small inverted P right before the onset: its onset is the lowest mean up
// to 20 samples before the old onset, which becomes its trough.
void LeftPWaveSearch::smallInvertedPAtOnset() {
  const int p1 = P(1);
  int low = p1, lowValue = LM(p1);
  for (int x = p1 - 1; x > m_ar.D1 && x > p1 - 20; --x) {
    const int v = LM(x);
    if (v == kNoSample) continue;
    if (v < lowValue || (v == lowValue && p1 - x <= 10)) {
      low = x, lowValue = v;
    } else if (v > lowValue) {
      break;
    }
  }
  if (lowValue < LM(p1) - 2) {
    P(3) = static_cast<std::int16_t>(p1);
    P(1) = static_cast<std::int16_t>(low);
  }
}

// A P hidden at the onset of a pre-excited complex: the apex becomes the
// onset and the P turns over.
void LeftPWaveSearch::pHiddenAtOnset() {
  P(1) = P(4);
  if (P(5) > 0) {
    P(4) = P(5);
  } else {
    P(4) = static_cast<std::int16_t>(nds(P(6) - 3));
    const int ref = m_ar.QrsOnsetRef;
    if (S() > 0 && ref > P(6) && P(7) == 0 && ref < P(9)) {
      P(6) = static_cast<std::int16_t>(nds(ref));
      P(8) = P(6);
    }
  }
  P(5) = 0;
  setS(-S());
}

// A P with an apex and no onset on a node or a fallback: the onset at the
// expected one or the window start. False for an inverted P far from the
// window start without an onset (the search fails).
bool LeftPWaveSearch::onsetWithoutNode() {
  P(1) = m_ar.D1;
  const int ref1 = m_ar.RefPoint1;
  auto clearOf = [&](int p) { return P(p) == 0 || P(p) >= ref1 + 10; };
  // The expected onset, on its nearest mean, as long as that stays before the apex.
  const int expected = ref1 > 0 ? nds(ref1) : 0;
  if (ref1 > 0 && P(4) > ref1 && clearOf(2) && clearOf(3) && expected < P(4)) {
    P(1) = static_cast<std::int16_t>(expected);
  } else if (P(4) - P(1) >= 30 && S() < 0) {
    return false;
  }
  if (P(6) - P(1) > 60 && !pMarked() && (P(5) == 0 || P(5) - P(1) > 50)) m_ar.POnsetAnchored = 0;
  return true;
}

}  // namespace pwave

void ApproximateLeftPart2(WorkArea& wa, int column, int lead, int cycle, int& k) {
  pwave::LeftPWaveSearch(wa, column, lead, cycle, k).search();
}

}  // namespace talvesk::analysis
