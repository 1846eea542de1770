#include "analysis/RightBoundaryQrs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/ApproxGeometry.h"
#include "analysis/PacingCheck.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

constexpr int kT1 = 22, kT2 = 35, kT3 = 27;  // angle thresholds; T3 lies below T2 here

class QrsEndSearch {
 public:
  QrsEndSearch(WorkArea& wa, int lead, int cycle)
      : m_wa(wa), m_ar(wa.Approx), m_lead(lead), m_cycle(cycle),
        m_nodes(std::clamp<int>(wa.Approx.NodeCount, 0, ApproxRecord::kMaxNodes)) {}

  void run(int& k);

 private:
  enum class Step { Walk, Nadir, Rise, QrsEndNoS, QrsEndAfterS, SecondApex, Done, Fail };

  int lm(int x) const { return MeanAt(m_wa, m_lead, x); }
  bool defined(int x) const { return lm(x) != kNoSample; }
  int a(int n) const { return m_ar.A[n]; }
  int b(int n) const { return m_ar.B[n]; }
  int d(int n) const { return m_ar.D[n]; }
  int h(int n) const { return m_ar.H[n]; }
  int nodes() const { return m_nodes; }
  std::int16_t& p(int n) { return m_ar.Points[n]; }
  // The level of the QRS onset: its block mean, or the sample where the onset
  // carries no mean (the isoline is anchored the same way).
  int onsetLevel() const { return LevelAt(m_wa, m_lead, m_ar.Points[6]); }
  bool beyondQrs(int n, int margin) const { return n > nodes() || b(n) > m_ar.RefPoint13 + margin; }

  Step walk();
  Step nadir();
  Step rise();
  Step afterRise();
  Step qrsEndNoS();
  Step qrsEndAfterS();
  Step secondApex();
  // A handful of compares asked at two places of one step: in line there, without a call.
  [[gnu::always_inline]] inline bool waveAhead(int angle, int heightAtK) const;
  void finish();
  // Few complexes take the steps below: out of line and cold, they do not
  // spread the code every lead-cycle runs over more cache lines.
  [[gnu::cold]] [[gnu::noinline]] void dropFarSecondApex();
  [[gnu::cold]] [[gnu::noinline]] void takeColumnOnset(int onset);
  [[gnu::cold]] [[gnu::noinline]] bool checkJLevel(int end);

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int m_lead, m_cycle;
  // The broken line is drawn by the side walk before the search and stays as
  // it is while the search runs: its node count, clamped to the table, is
  // read once.
  const int m_nodes;
  int m_k = 2;
  bool m_split = false;
  bool m_failed = false;
};

void QrsEndSearch::run(int& k) {
  auto& thresholds = m_wa.SearchThresholds;
  thresholds[1] = kT1;
  thresholds[2] = kT2;
  thresholds[3] = kT3;
  m_split = false;
  m_ar.BaseX0 = p(6);
  m_ar.BaseY0 = static_cast<std::int16_t>(LevelAt(m_wa, m_lead, p(6)));
  m_k = 2;

  // Every step moves the cursor at least one node on (or ends), so the walk
  // ends within the node table; the budget only guards that promise.
  Step step = Step::Walk;
  for (int budget = 8 * (ApproxRecord::kMaxNodes + 3); budget > 0 && step != Step::Done && step != Step::Fail; --budget) {
    switch (step) {
      case Step::Walk: step = walk(); break;
      case Step::Nadir: step = nadir(); break;
      case Step::Rise: step = rise(); break;
      case Step::QrsEndNoS: step = qrsEndNoS(); break;
      case Step::QrsEndAfterS: step = qrsEndAfterS(); break;
      case Step::SecondApex: step = secondApex(); break;
      default: break;
    }
  }
  if (step == Step::Done) finish();
  else m_failed = true;
  if (m_failed) m_wa.LeadCycleClass(m_lead, m_cycle) = 1;
  k = m_k;
}

inline bool QrsEndSearch::waveAhead(int angle, int heightAtK) const {
  return std::abs(angle) > kT2 || (angle > kT3 && heightAtK < -10) || (angle > kT1 && heightAtK < -15) ||
         (angle < -kT3 && heightAtK > 30) || (angle < -kT1 && heightAtK > 40);
}

// One node of the walk down the falling limb of R.
QrsEndSearch::Step QrsEndSearch::walk() {
  const int k = ++m_k;
  if (k > nodes()) return Step::Fail;
  auto& flags = m_ar.CycleFlags;
  if (a(k) > kT2 && (h(k) < -5 || d(k) <= 10)) return Step::Nadir;
  if ((a(k) < -kT1 && d(k) <= 10) || (a(k) < -kT2 && h(k) > m_ar.MinWaveHeight)) {
    // Still falling steeply: only notch and repolarisation marks.
    if (d(k) > 2 && d(k) < 10 && m_ar.PointHeights[9] < 10 && h(k) < -15 && p(11) == 0 && p(12) == 0 && a(k) < a(k - 1) - 20)
      flags[2] = 2;
    if (h(k) > 40 && a(k) < a(k - 1) - 35 && d(k - 1) > 2 && a(k) < -45) flags[6] = 6;
    if (a(k) > a(k - 1) + 35 && d(k) >= 2 && a(k) > -45 && h(k) < 20) {
      flags[14] = 2;
      return Step::Walk;
    }
    if ((a(k) > a(k - 1) + 15 || a(k) > a(k - 2) + 25) && k + 2 <= nodes() && (a(k) > a(k + 1) + 15 || a(k) > a(k + 2) + 25) &&
        d(k) >= 3 && h(k) > 17)
      flags[6] = 6;
    return Step::Walk;
  }
  if (beyondQrs(k + 1, 7)) return Step::QrsEndNoS;
  if (a(k) > kT1 && (h(k) < -5 || d(k) <= 10)) return Step::Nadir;
  if (beyondQrs(k + 2, 7)) return Step::QrsEndNoS;
  const bool wave = waveAhead(a(k + 1), h(k)) || (!beyondQrs(k + 3, 7) && waveAhead(a(k + 2), h(k)));
  if (!wave) return Step::QrsEndNoS;
  if (a(k) > 0) return Step::Nadir;
  if (d(k - 1) > 2 && d(k) > 2 && a(k) > a(k - 1) && a(k + 1) < a(k)) {
    flags[6] = 6;
    if (m_ar.PointHeights[9] < 10 && p(11) == 0 && p(12) == 0) flags[2] = 2;
  }
  if (a(k) > a(k - 1) && a(k + 1) < a(k - 1) - 10 && h(k) > 30) flags[6] = 6;
  return Step::Walk;
}

// A nadir at node k: the deepest one so far becomes the S (point 12).
QrsEndSearch::Step QrsEndSearch::nadir() {
  const int k = m_k;
  if (p(12) == 0 || lm(b(k)) <= lm(p(12))) {
    SetPointFromBwer(m_ar, 12, k);
    m_ar.CycleFlags[4] = 3;
  }
  return Step::Rise;
}

// One node of the rising limb after the S.
QrsEndSearch::Step QrsEndSearch::rise() {
  const int k = ++m_k;
  if (k >= nodes()) return Step::Fail;
  const int css = m_wa.Css;
  const bool goesOn =
      (a(k) > 2 * kT3 && m_ar.EndAngle[k] > 2 * kT3 && css < 150) ||
      (a(k) > kT2 && m_ar.EndAngle[k] > kT2 && (h(k) < -30 || d(k) < 5)) ||
      (a(k) > 20 && 1.35 * a(k) > a(k - 1) - a(k) && std::abs(a(k + 1)) <= a(k) - 8 && b(k + 1) - p(6) < 50 && d(k) < 5);
  if (goesOn) {
    if (k + 1 <= nodes() && (b(k + 1) < m_ar.RefPoint13 + 15 || lm(b(k + 1)) < onsetLevel() + 50)) return Step::Rise;
    return Step::QrsEndAfterS;
  }
  if (a(k) < -kT2) return Step::SecondApex;
  if (beyondQrs(k + 1, 7)) return Step::QrsEndAfterS;
  if (a(k) < -kT1) return afterRise();
  if (beyondQrs(k + 2, 7)) return Step::QrsEndAfterS;
  if (std::abs(a(k + 1)) < kT2 && d(k) + d(k + 1) >= 15) return Step::QrsEndAfterS;
  if (beyondQrs(k + 3, 7)) {
    const bool flatEnd = (std::abs(a(k)) < kT1 && std::abs(h(k) - h(k + 1)) < 5 && h(k) > -10 && a(k + 1) > -kT1) ||
                         (std::abs(a(k)) < kT1 && std::abs(h(k)) < 15) ||
                         (a(k) < kT3 && a(k - 1) - a(k) > 15 && h(k) > -5 && h(k) < 15) ||
                         (a(k) < kT2 && a(k - 1) - a(k) > 30 && h(k) > -5 && h(k) < 15);
    if (flatEnd) return Step::QrsEndAfterS;
  }
  if (css >= 150 && a(k) < 65 && a(k - 1) - a(k) > 15 && h(k) > -20) return Step::QrsEndAfterS;
  if (a(k) > 0) return Step::Rise;
  return afterRise();
}

// The rise turned down: a new apex, a notch, or the end of the QRS.
QrsEndSearch::Step QrsEndSearch::afterRise() {
  const int k = m_k;
  if (d(k) <= 15 && h(k) > 5) return Step::SecondApex;
  if (h(k) < -10 && a(k + 1) > kT2) {
    m_ar.CycleFlags[6] = 6;
    return Step::Walk;
  }
  return Step::QrsEndAfterS;
}

// The QRS ends on the falling limb of R, without an S.
QrsEndSearch::Step QrsEndSearch::qrsEndNoS() {
  const int k = m_k;
  m_ar.CycleFlags[4] = 1;
  p(13) = static_cast<std::int16_t>(b(k));
  if (k + 2 < nodes()) {
    if ((a(k) > a(k - 1) + 20 && d(k) >= 3 && a(k) > -35 && a(k) < -7 && a(k + 1) > a(k) && d(k) <= 15) ||
        (a(k) > 5 && d(k) <= 5 && a(k + 1) < 0))
      m_ar.CycleFlags[14] = 2;
  }
  return Step::Done;
}

// The J point after an S.
QrsEndSearch::Step QrsEndSearch::qrsEndAfterS() {
  const int k = m_k;
  if (m_ar.ApproxPass == 2) {
    // In the second pass a steep segment still inside the column's QRS means
    // the complex goes on.
    for (int n = k + 1; n + 1 <= nodes() && b(n + 1) <= m_ar.RefPoint13 + 3; ++n) {
      if (std::abs(a(n)) <= 20) continue;
      if (a(k) < 0 && h(k) > 0) return Step::SecondApex;
      m_ar.CycleFlags[6] = 6;
      return Step::Rise;
    }
  }
  p(13) = static_cast<std::int16_t>(b(k));
  // A J placed low on a steep rise moves right while the rise goes on.
  for (;;) {
    const int j = p(13);
    if (!defined(j + 1) || lm(j + 1) <= lm(j) + 2) break;
    if (!(lm(j + 1) <= onsetLevel() || !defined(j + 2) || !defined(j + 3))) break;
    p(13) = static_cast<std::int16_t>(j + 1);
  }
  return Step::Done;
}

// A second apex R' at node k.
QrsEndSearch::Step QrsEndSearch::secondApex() {
  const int k = m_k;
  auto& flags = m_ar.CycleFlags;
  if (flags[3] != 5) {
    if (b(k) - p(9) < 4 && lm(b(k)) - lm(p(12)) < 10) {
      flags[6] = 6;
      p(12) = 0;
      return Step::Walk;
    }
    flags[3] = 5;
    p(10) = p(12);
    p(12) = 0;
    m_split = true;
    SetPointFromBwer(m_ar, 11, k);
    return Step::Walk;
  }
  if (m_ar.PointHeights[9] < 10 && lm(p(11)) < lm(p(9))) {
    flags[2] = 2;
  } else if (lm(b(k)) >= lm(p(11)) || lm(p(11)) <= lm(p(9))) {
    flags[6] = 6;
    SetPointFromBwer(m_ar, 11, k);
    m_split = true;
    if (!(lm(p(10)) < lm(p(12)))) p(10) = p(12);
    p(12) = 0;
  } else if (lm(p(12)) > -5) {
    if (lm(p(12)) < lm(p(10))) p(10) = p(12);
    p(12) = 0;
    m_split = true;
    flags[6] = 6;
  } else {
    flags[6] = 6;
  }
  return Step::Walk;
}

void QrsEndSearch::finish() {
  CheckPacingStimulus(m_wa, m_lead, m_cycle);

  // An R' far before J is no part of this QRS: the trough before it is the S,
  // and J is sought between that S and the dropped apex.
  if (m_split && (p(13) - p(9) > 60 || (p(13) - p(9) > 48 && m_wa.R_R < 140))) {
    dropFarSecondApex();
    return;
  }

  // A narrow lead complex of small range within a wider column QRS: the lead's
  // onset was placed too late and takes the column's.
  const int ref = m_ar.QrsOnsetRef, r13 = m_ar.RefPoint13;
  if (p(13) - p(6) <= 20 && ref != 0 && r13 != 0 && p(13) - p(6) <= (r13 - ref) - 15) {
    const int top = p(11) > 0 && lm(p(11)) > lm(p(9)) ? 11 : 9;
    int bottom = p(12) > 0 && lm(p(12)) < lm(p(13)) ? 12 : 13;
    if (p(10) > 0 && lm(p(10)) < lm(p(bottom))) bottom = 10;
    const int onset = NearestDefinedSample(m_wa, m_lead, ref);
    if (lm(p(top)) - lm(p(bottom)) <= 30 && p(6) > ref + 10 && onset > 0) takeColumnOnset(onset);
    return;
  }

  if (lm(p(13)) - onsetLevel() < 45.0 || p(12) == 0) return;
  if (!checkJLevel(p(13))) m_failed = true;
}

// The R' lies too far before J to be part of this QRS: the trough before it
// is the S, and J is sought between that S and the dropped apex.
void QrsEndSearch::dropFarSecondApex() {
  auto& flags = m_ar.CycleFlags;
  const int oldR2 = p(11);
  p(12) = p(10);
  p(10) = 0;
  p(11) = 0;
  flags[3] = 2;
  flags[4] = 3;
  if (!checkJLevel(oldR2)) m_failed = true;
}

// The lead's onset, placed too late in a narrow complex of small range, moves
// to the column's (`onset`, its nearest defined sample).
void QrsEndSearch::takeColumnOnset(int onset) {
  p(6) = static_cast<std::int16_t>(onset);
  p(8) = 0;
  if (p(6) < m_ar.BaseX0) {
    m_ar.BaseX0 = p(6);
    m_ar.BaseY0 = static_cast<std::int16_t>(lm(p(6)));
  }
  if (p(5) >= p(6)) p(5) = 0;
  for (int n = 1; n <= 4; ++n)
    if (p(n) >= p(6) - 10) p(n) = 0;
  m_ar.CycleParams[2] = 0;
}

// J must lie near the onset level somewhere between the S and `end`: the
// flattest node close to that level, else the sample closest to it.
bool QrsEndSearch::checkJLevel(int end) {
  const int s = p(12);
  const int level = onsetLevel();
  int flat = 0;
  double flatAngle = 100.0;
  for (int n = 1; n <= nodes(); ++n) {
    if (b(n) >= s && b(n) < end && std::abs(a(n)) < flatAngle) {
      flatAngle = std::abs(a(n));
      flat = n;
    }
  }
  int closest = 0;
  double distance = 100.0;
  for (int x = std::max(s, 1); x <= std::min(end, MeasuredSampleCount(m_wa)); ++x) {
    if (!defined(x)) continue;
    const double dx = std::abs(lm(x) - level);
    if (dx < distance) {
      distance = dx;
      closest = x;
    }
  }
  if (distance >= 45.0) return false;
  if (flat > 0 && flatAngle < 55.0 && std::abs(lm(b(flat)) - level) < 30) {
    m_k = flat;
    p(13) = static_cast<std::int16_t>(b(flat));
  } else {
    m_k = m_k - 1;
    p(13) = static_cast<std::int16_t>(closest);
  }
  if (p(13) == p(12)) {
    p(12) = 0;
    m_ar.CycleFlags[4] = 1;
  }
  return true;
}

}  // namespace

void ApproximateRightPart1(WorkArea& wa, int& k, int lead, int cycle) {
  QrsEndSearch(wa, lead, cycle).run(k);
}

}  // namespace talvesk::analysis
