#include "analysis/RightBoundaryT.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/ApproxGeometry.h"
#include "analysis/PointHelpers.h"
#include "analysis/QrsStMeasures.h"
#include "analysis/StretchMemo.h"
#include "analysis/TWaveRefinement.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

namespace {

// RoundClamped of a height whose rare paths (beyond a SmallInt, NaN) are out
// of line: the T side rounds a dozen heights a lead-cycle, nearly all of them
// small, and those paths written out at each one would spread the code every
// lead-cycle runs over more cache lines.
[[gnu::cold]] [[gnu::noinline]] int RoundClampedFar(double v) { return RoundClamped(v); }
[[gnu::always_inline]] inline int RoundHeight(double v) {
  if (std::fabs(v) <= 32767.0) [[likely]]
    return RoundClamped(v);
  return RoundClampedFar(v);
}

// The T side's scans on the raw samples that stage 3 asks again in its later
// passes and sub-passes with the same points over the same samples, kept for
// the thread by lead-cycle.
struct TScans {
  KeptApexTurns apexTurn;
  // 64 samples: more than nearly every T's far flank; a longer one is walked
  // each time (the fewer lines, the less to bring toward the cache).
  KeptScan<5, int, 64> endByTurn;
};
using KeptTScans = LeadCycleScans<TScans>;

// TEndByTurn with the lead-cycle's kept scans at hand.
int TEndByTurnKept(const WorkArea& wa, int lead, TScans& kept, int from, int last);

// The slope of a right isoline and its angle B0, which depend on the whole
// rise and run alone: later passes refit the same ends, and the thread keeps
// the fits it worked out.
struct IsolineFit {
  float slope, angle;
};

IsolineFit FitOf(int rise, int run) {
  thread_local BasicPairMemo<IsolineFit, 9> fits;  // zeroed thread storage
  return fits(rise, run, [](int r, int n) {
    const float slope = IsolineSlope(r, n);
    return IsolineFit{slope, static_cast<float>(RightIsolineAngle(slope))};
  });
}

// FitRightIsoline with `level` reading the lead's LevelAt.
template <class Level>
[[gnu::always_inline]] inline bool FitIsoline(ApproxRecord& ar, const Level& level) {
  ar.BaseY0 = static_cast<std::int16_t>(level(ar.BaseX0));
  ar.BaseYD2 = static_cast<std::int16_t>(level(ar.D2));
  const int rise = ar.BaseYD2 - ar.BaseY0, run = ar.D2 - ar.BaseX0;
  const IsolineFit fit = FitOf(rise, run);
  ar.BaseSlope = fit.slope;
  ar.B0 = fit.angle;
  return std::fabs(ar.BaseSlope) <= 1.5;
}

}  // namespace

bool FitRightIsoline(WorkArea& wa, int lead) {
  return FitIsoline(wa.Approx, [&wa, lead](int x) { return LevelAt(wa, lead, x); });
}

namespace {

// SetRightPointHeights with the lead's row of means at hand: the T side has
// it from its start (the lead and N do not change while it runs).
[[gnu::always_inline]] inline void SetHeights(ApproxRecord& ar, const LeadRow& means, int first, int last) {
  // The isoline, read once: the loop writes nothing else than the heights.
  const double slope = ar.BaseSlope;
  const int x0 = ar.BaseX0;
  const double y0 = ar.BaseY0;  // added as a double, as it is converted in the sum
  // Points from 13 on that lie below a rising isoline take half its slope;
  // 0.5 * slope * run is (0.5 * slope) * run.
  const int halfFrom = slope > 0.05 ? std::max(first, 13) : last + 1;
  const double half = 0.5 * slope;
  // The points before halfFrom, then those from it on: each loop knows
  // whether its points may take the half slope.
  auto heights = [&](int from, int to, bool halfBelow) __attribute__((always_inline)) {
    for (int n = from; n <= to; ++n) {
      const int x = ar.Points[n];
      int h = 0;
      if (x != 0) {
        const int m = means(x);
        const int run = x - x0;
        h = RoundHeight(m - (slope * run + y0));  // HeightAt, with the isoline read once
        if (halfBelow && h < 0) h = RoundHeight(m - (half * run + y0));
      }
      ar.PointHeights[n] = static_cast<std::int16_t>(h);
    }
  };
  heights(first, std::min(halfFrom, last + 1) - 1, false);
  heights(halfFrom, last, true);
}

}  // namespace

void SetRightPointHeights(WorkArea& wa, int lead, int first, int last) {
  SetHeights(wa.Approx, LeadRow(wa, wa.LeadsMean5, lead), first, last);
}

namespace {

class TSideSearch {
 public:
  TSideSearch(WorkArea& wa, int column, int lead, int cycle)
      : m_wa(wa), m_ar(wa.Approx), m_column(column), m_lead(lead), m_cycle(cycle), m_means(wa, wa.LeadsMean5, lead),
        m_samples(wa, wa.EcgSamples, lead), m_angles(WholeAngles::ofThread()),
        m_kept(KeptTScans::ofThread().of(lead, cycle)),
        m_nodes(std::clamp<int>(wa.Approx.NodeCount, 0, ApproxRecord::kMaxNodes)) {}

  void run(int& k);

 private:
  enum class Step { Finish, SingleT, TwoPartT, AfterEnd, AfterWave, WaveBelow, Fail };

  int lm(int x) const { return m_means(x); }
  int e(int x) const { return m_samples(x); }
  int height(int x) const { return RoundHeight(m_means(x) - IsolineAt(m_ar, x)); }  // HeightAt
  int nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  // FitRightIsoline in line, with the lead's rows at hand: they read what
  // MeanAt and SampleAt read, so the level is LevelAt's.
  bool fitIsoline() {
    return FitIsoline(m_ar, [this](int x) { return LevelAt(m_means, m_samples, x); });
  }
  int nodes() const { return m_nodes; }
  // Node tables read past the last node hold zeros; an index off the table reads 0.
  int a(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.A[n] : 0; }
  int b(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.B[n] : 0; }
  int d(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.D[n] : 0; }
  int h(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.H[n] : 0; }
  int biz(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.Biz[n] : 0; }
  bool endOfNodes(int n) const { return n > nodes() || b(n) == 0; }
  std::int16_t& p(int n) { return m_ar.Points[n]; }
  std::int16_t& ph(int n) { return m_ar.PointHeights[n]; }
  int S() const { return m_wa.StepSign; }
  void apex(int point, int node) { SetPointFromBwer(m_ar, point, node); }
  void bend(int point, int node) { SetPointFromBiz(m_ar, point, node); }
  void setPoint(int n, int x) { p(n) = static_cast<std::int16_t>(x); }

  int stStart() const;
  // Runs from run() alone: in line there, without the call's saves and restores.
  [[gnu::always_inline]] inline bool findTWaves(int k, int s0);
  void chooseTWave();
  // Few complexes take the paths below: out of line and apart from the code
  // every lead-cycle runs, which they would otherwise spread out.
  [[gnu::cold]] [[gnu::noinline]] void secondWaveMayLead();
  Step walkToApex(int& k);
  Step singleT(int& k);
  [[gnu::cold]] [[gnu::noinline]] Step twoPartT(int& k);
  Step afterEnd(int& k);
  [[gnu::cold]] [[gnu::noinline]] Step afterWave(int& k);
  [[gnu::cold]] [[gnu::noinline]] Step waveBelow(int& k);
  bool finish();
  [[gnu::cold]] [[gnu::noinline]] void closeAtNearerLevel();
  bool shapeChecks();
  [[gnu::cold]] [[gnu::noinline]] bool twoPartShape(int& s);
  void measureT();
  void moveOrMirror(int from, int to);
  float apexTurn(int sample) const {
    return KeptApexTurnAngle(m_wa, m_lead, sample, m_kept.apexTurn);
  }
  void sideAngles(int a, int b, int c) { MeasureSideAngles(m_wa, m_lead, a, b, c); }

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int m_column, m_lead, m_cycle;
  int m_firstSize = 0, m_secondSize = 0;
  LeadRow m_means, m_samples;  // MeanAt and SampleAt of the lead
  WholeAngles& m_angles;
  // The lead-cycle's kept scans, found once: the lead and cycle stay.
  TScans& m_kept;
  // The broken line is drawn by the side walk before the search and stays as
  // it is while the search runs: its node count, clamped to the table, is
  // read once.
  const int m_nodes;
};

void TSideSearch::run(int& k) {
  // The T's measures reach the lead-cycle's kept scans some thousand instructions on.
  KeptTScans::prefetch(m_kept);
  m_wa.SearchThresholds[1] = 10;
  m_wa.SearchThresholds[2] = 20;
  m_ar.CycleFlags[5] = 0;
  fitIsoline();

  Step step = Step::Finish;
  if (findTWaves(k, stStart())) {
    chooseTWave();
    step = walkToApex(k);
  }
  // Each step moves the node cursor on; the budget only guards that promise.
  int budget = 8 * (ApproxRecord::kMaxNodes + 3);
  for (; budget > 0 && step != Step::Finish && step != Step::Fail; --budget) {
    switch (step) {
      case Step::SingleT: step = singleT(k); break;
      case Step::TwoPartT: step = twoPartT(k); break;
      case Step::AfterEnd: step = afterEnd(k); break;
      case Step::AfterWave: step = afterWave(k); break;
      case Step::WaveBelow: step = waveBelow(k); break;
      default: step = Step::Finish; break;
    }
  }
  if (step != Step::Finish || !finish() || !shapeChecks()) {
    m_wa.LeadCycleClass(m_lead, m_cycle) = 1;
    return;
  }
  if (p(16) != 0) {
    RefineTWave(m_wa, m_column, m_lead, m_cycle);
    if (m_wa.LeadCycleClass(m_lead, m_cycle) != 0) return;
    SetHeights(m_ar, m_means, 14, 17);
    measureT();
  }
  MeasureQrsAndSt(m_wa, m_lead);
}

// 2. Where the ST segment is taken to end at the earliest.
int TSideSearch::stStart() const {
  const int p13 = m_ar.Points[13], p6 = m_ar.Points[6];
  const int rr = m_wa.R_R;
  if (rr < 100 || p13 - p6 >= 40) return p13 + 10;
  int s0 = rr < 180 ? p13 + 13 : p13 + 17;
  if (m_cycle > 0 && std::abs(m_wa.CycleQT(m_column, m_cycle) - m_wa.TypicalQT) <= 10) {
    const int q = static_cast<int>(roundHalfEvenByMode((m_wa.Xt(m_column, m_cycle) - p13) / 4.0));
    const int r13 = m_ar.RefPoint13;
    s0 = 0 < r13 && r13 < p13 ? std::max(s0, r13 + q) : std::max(s0, p13 + q);
  }
  return s0;
}

// 3 and 4. The highest and the lowest node after the ST start; of two waves of
// opposite sign a small one is dropped. False when no wave is left.
inline bool TSideSearch::findTWaves(int k, int s0) {
  auto& ar = m_ar;
  {
    // The scan writes only the four results, kept here and stored after it;
    // the isoline is read once (HeightAt's expression). Node n lies at most
    // at kMaxNodes, where b() and a() read the tables as they are.
    const IsolineLine line(ar);
    const int count = nodes();
    int high = 0, low = 0, highNode = 0, lowNode = 0;
    // Node n at position bn, the angle of the segment before it `before`.
    auto take = [&](int n, int bn, int before) {
      if (bn <= s0) return;
      const int hn = RoundHeight(m_means(bn) - line(bn));
      // Just after the ST start a node whose height and whose segment's angle
      // have opposite signs is passed over: both are 16-bit, so their product
      // is below 0 exactly then. The tests are taken without a branch each.
      const bool counts = !((bn <= s0 + 15) & (hn * before < 0));
      // RoundHeight keeps a height within a SmallInt: stored, it stays the same.
      const bool higher = counts & (hn >= high), lower = counts & (hn <= low);
      high = higher ? hn : high;
      highNode = higher ? n : highNode;
      low = lower ? hn : low;
      lowNode = lower ? n : lowNode;
    };
    // Off the table's start a node reads position 0 and angle 0; from node 2
    // on both lie in the table.
    int n = k + 1;
    for (; n <= std::min(count, 1); ++n) take(n, n >= 1 ? ar.B[n] : 0, 0);
    for (; n <= count; ++n) take(n, ar.B[n], ar.A[n - 1]);
    ar.THeightHigh = static_cast<std::int16_t>(high);
    ar.TNodeHigh = static_cast<std::int16_t>(highNode);
    ar.THeightLow = static_cast<std::int16_t>(low);
    ar.TNodeLow = static_cast<std::int16_t>(lowNode);
  }
  int high = ar.TNodeHigh, low = ar.TNodeLow;
  if (high == low) low = 0;  // one node level with the isoline is no second wave
  if (high == 0 && low == 0) return false;
  m_firstSize = high ? ar.THeightHigh : -ar.THeightLow;
  m_secondSize = 0;
  if (high && low) {
    const bool highFirst = high < low;
    const int first = highFirst ? high : low, later = highFirst ? low : high;
    int firstSize = highFirst ? ar.THeightHigh : -ar.THeightLow;
    const int secondSize = highFirst ? -ar.THeightLow : ar.THeightHigh;
    bool dropFirst = false, dropSecond = false;
    if (ar.RefPoint18 > 0 && b(later) > ar.RefPoint18 + 10) {
      dropSecond = true;
    } else {
      // A first wave that still runs on, or barely rises above the ST, counts
      // from the ST level instead of the isoline.
      const int p13 = p(13);
      const int q = nds(p13 + static_cast<int>(roundHalfEvenByMode(0.4 * (b(first) - p13))));
      const int hq = height(q);
      const int sign = highFirst ? 1 : -1;
      if (sign * (lm(b(first)) - lm(b(first) - 5)) < 0 || sign * ((highFirst ? ar.THeightHigh : ar.THeightLow) - hq) < 3)
        firstSize = sign * ((highFirst ? ar.THeightHigh : ar.THeightLow) - hq);
      if ((firstSize > 2 * secondSize && secondSize < 4) || (firstSize > secondSize && secondSize < 3)) dropSecond = true;
      else if ((2 * firstSize < secondSize && firstSize < 3) || (firstSize < secondSize && firstSize < 2)) dropFirst = true;
    }
    if (dropSecond) (highFirst ? low : high) = 0;
    if (dropFirst) (highFirst ? high : low) = 0;
    m_firstSize = std::abs(firstSize);
    if (!dropFirst && !dropSecond) m_secondSize = std::abs(secondSize);
    else if (dropFirst) m_firstSize = std::abs(secondSize);
  }
  const bool two = high && low;
  const bool highFirst = two ? high < low : high != 0;
  ar.TFirstNode = static_cast<std::int16_t>(two ? std::min(high, low) : (high ? high : low));
  ar.TSecondNode = static_cast<std::int16_t>(two ? std::max(high, low) : 0);
  ar.PDiff1 = static_cast<std::int16_t>(m_firstSize);
  ar.PDiff2 = static_cast<std::int16_t>(m_secondSize);
  m_wa.StepSign = highFirst ? 1 : -1;
  return true;
}

// 5 and 6. Which of two waves is the T: an early first wave that rises too
// gently, or lies too close to a larger second one, gives way to it.
inline void TSideSearch::chooseTWave() {
  if (m_ar.TSecondNode == 0 || b(m_ar.TFirstNode) - p(13) > 35) return;
  secondWaveMayLead();
}

// chooseTWave once a second wave follows an early first one.
void TSideSearch::secondWaveMayLead() {
  auto& ar = m_ar;
  const int f = ar.TFirstNode, g = ar.TSecondNode;
  const int s = S();
  const int p13 = p(13);
  const int angleToApex = static_cast<int>(roundHalfEvenByMode(m_angles(lm(b(f)) - lm(p13), 2 * (b(f) - p13))));
  const int af1 = a(f - 1) * s;
  const int gap = b(g) - b(f), lead = b(f) - p13;
  const bool stays = af1 >= 5 && (af1 >= 9 || (d(f - 1) < 15 && gap <= lead)) &&
                     (af1 >= 14 || d(f - 1) < 15 || ar.PDiff2 / 1.3 <= ar.PDiff1) && 0.4 * gap <= lead &&
                     (s * angleToApex >= 5 || gap < 35 || g - f <= 3);
  const bool staysSteep = b(f - 2) >= p13 && gap < lead && (a(f - 2) * s > 25 || (a(f - 1) - a(f - 2)) * s > 2) && af1 >= 5;
  if (stays || staysSteep) return;
  ar.TFirstNode = static_cast<std::int16_t>(g);
  ar.TSecondNode = 0;
  m_wa.StepSign = static_cast<std::int16_t>(-s);
}

// 7 and 8. Walk from J to the T apex, placing the ST end and the T onset.
TSideSearch::Step TSideSearch::walkToApex(int& k) {
  const int s = S();
  const int f = m_ar.TFirstNode;
  // `before` is a(k - 1) once k has moved on: the walk writes points only,
  // never the node table.
  int before = a(k);
  // The angle of the node before, toward the T. A 16-bit angle times the
  // 16-bit sign is a whole number well within an int, and as a double it is
  // the same number exactly: compared as ints, the tests below decide alike.
  int ref = before * s;
  for (;;) {
    ++k;
    // b() reads 0 off the table's start: the walk goes on at nodes 1..17.
    if (k > 17 || k < 1 || m_ar.B[k] == 0) return Step::Finish;
    const int here = m_ar.A[k];
    if (k == f) {
      if (p(15) == 0) setPoint(15, b(k - 1));
      break;
    }
    if (k == f - 1) {
      if (here * s > ref && here * s > before * s) setPoint(15, b(k));
      if (p(15) == 0 && here * s < ref && here * s < before * s) setPoint(14, b(k));
      ++k;
      if (b(k) == 0) return Step::Finish;
      break;
    }
    if (k == f - 2 && here * s > 40) {
      const int d1 = (here - before) * s, d2 = (a(k + 1) - here) * s;
      if (d1 > d2 || d1 > 10) {
        setPoint(15, b(k));
        k += 2;
        if (b(k) == 0) return Step::Finish;
        break;
      }
      before = here;
      continue;
    }
    if (here * s <= 0) apex(14, k);
    else if (std::abs(here) > std::abs(before) && here * s > 6) setPoint(15, b(k));
    ref = here * s;
    before = here;
  }
  apex(16, k);
  return m_ar.TSecondNode != 0 ? Step::TwoPartT : Step::SingleT;
}

// 9a. A single T: walk down its far flank to the T end.
TSideSearch::Step TSideSearch::singleT(int& k) {
  const int s = S();
  for (;;) {
    ++k;
    if (endOfNodes(k)) {
      setPoint(18, m_ar.D2);
      return Step::Finish;
    }
    const bool steepReturn =
        a(k) * s > -20 && (std::abs(h(k)) < 10 || (k < nodes() && std::abs(h(k + 1)) < 20 && d(k) > 20)) &&
        (((a(k) - a(k - 1)) * s > 35 && (h(k - 1) - h(k)) * s > 40) || ((a(k) - a(k - 2)) * s > 35 && (h(k - 2) - h(k)) * s > 40));
    if (!steepReturn && (a(k) * s < -6 || (a(k) * s < -3 && d(k) <= 20))) continue;
    if (k + 1 <= nodes() && a(k + 1) * s < -11 && (h(k) > 7 || h(k + 1) > 7)) {
      k += 2;
      continue;
    }
    bend(18, k);
    return Step::AfterEnd;
  }
}

// 9b. A two-part T: its second part, unless it lies on the way to the next QRS.
TSideSearch::Step TSideSearch::twoPartT(int& k) {
  const int s = S();
  k = m_ar.TSecondNode;
  if (s > 0 && h(k) > -2) {
    bend(18, k);
    return Step::AfterEnd;
  }
  if (m_cycle > 0 && cycleCount(m_wa, m_column) > m_cycle && m_wa.RR(m_column, m_cycle) < 180) {
    // At a fast rate the second part may be the baseline rising to the next
    // cycle's onset.
    int next = m_wa.KeyPoints(m_lead, m_cycle + 1, 6);
    if (next <= m_ar.BaseX0) next = nds(m_wa.X6(m_column, m_cycle + 1));
    if (next > m_ar.BaseX0) {
      const int y0 = LevelAt(m_wa, m_lead, m_ar.BaseX0);
      const double slope = static_cast<double>(LevelAt(m_wa, m_lead, next) - y0) / (next - m_ar.BaseX0);
      if (std::fabs(slope) > 1.5) return Step::Fail;
      if (s > 0 && RoundClamped(lm(b(k)) - (y0 + slope * (b(k) - m_ar.BaseX0))) > -2) {
        bend(18, k);
        return Step::AfterEnd;
      }
    }
  }
  apex(17, k);
  for (;;) {
    ++k;
    if (endOfNodes(k)) {
      setPoint(18, biz(k - 1) > p(17) && std::abs(a(k - 1)) < 10 ? biz(k - 1) : m_ar.D2);
      return Step::Finish;
    }
    if (a(k) * s >= -5) continue;
    if (s > 0) {
      apex(19, k);
      return Step::WaveBelow;
    }
    bend(18, k);
    return Step::AfterWave;
  }
}

// 9c. After the T end: a wave that follows it.
TSideSearch::Step TSideSearch::afterEnd(int& k) {
  const int s = S();
  if (!(a(k) * s > 3)) {
    if (k + 1 <= nodes() && b(k + 1) - p(18) <= 20 && a(k + 1) * s >= 3) ++k;
    else return Step::Finish;
  }
  if (s < 0) {
    apex(19, k);
    return Step::WaveBelow;
  }
  return Step::AfterWave;
}

// 9e. Walk on to a wave below the line after the T end.
TSideSearch::Step TSideSearch::afterWave(int& k) {
  for (;;) {
    ++k;
    if (endOfNodes(k)) {
      setPoint(20, biz(k - 1) > p(18) && a(k - 1) < 10 ? biz(k - 1) : nds(m_ar.D2));
      return Step::Finish;
    }
    if (a(k) > 3) continue;
    if (b(k) > p(18) + 30) return Step::Finish;
    if (a(k) > -3) {
      bend(19, k);
      if (k < nodes() && a(k + 1) <= -3) return Step::WaveBelow;
      return Step::Finish;
    }
    apex(19, k);
    return Step::WaveBelow;
  }
}

// 9d. From the wave after the T to the end of the complex.
TSideSearch::Step TSideSearch::waveBelow(int& k) {
  for (;;) {
    ++k;
    if (endOfNodes(k)) {
      setPoint(20, biz(k - 1) > p(19) && a(k - 1) > -10 ? biz(k - 1) : nds(m_ar.D2));
      return Step::Finish;
    }
    if (b(k) > p(19) + 30) {
      bend(20, k);
      return Step::Finish;
    }
    if (a(k) < -3) continue;
    bend(20, k);
    return Step::Finish;
  }
}

// 10. Order the points, close the complex and refit the isoline to its end.
bool TSideSearch::finish() {
  auto& ar = m_ar;
  if (p(18) == 0) setPoint(18, nds(ar.D2));
  if (p(18) < p(17)) p(18) = p(17);
  if (p(20) == 0) p(20) = p(19) > 0 ? p(19) : p(18);
  p(20) = std::max({p(20), p(18), p(19)});
  if (p(19) < p(18) + 3 || p(19) > p(20) - 3) p(19) = 0;
  if (p(15) <= p(13)) p(15) = 0;

  if (p(19) == 0 && p(20) > p(18) && std::abs(lm(p(20)) - lm(p(18))) < 20) closeAtNearerLevel();

  ar.D2 = static_cast<std::int16_t>(nds(p(20)));
  if (p(8) < p(6)) p(8) = p(6);
  if (p(7) > 0 && p(8) > p(7)) p(8) = p(7);
  if (!fitIsoline()) return false;
  SetHeights(m_ar, m_means, 9, 20);
  return true;
}

// The T end and the end of the complex lie apart at nearly one level, with no
// wave between: both are taken at the one nearer the level the complex
// returns to.
void TSideSearch::closeAtNearerLevel() {
  const int next = m_cycle + 1;
  const bool nextOnsetNear = m_cycle >= 1 && next <= cycleCount(m_wa, m_column) && m_wa.Eks(m_column, next) == 0 &&
                             m_wa.Qn(m_lead, next) - 70 < p(20);
  const int l18 = lm(p(18)), l20 = lm(p(20));
  if (nextOnsetNear) p(20) = p(18);
  else if (p(15) > 0 && std::abs(lm(p(15)) - l18) < std::abs(lm(p(15)) - l20)) p(20) = p(18);
  else if (std::abs(LevelAt(m_wa, m_lead, p(6)) - l18) < std::abs(LevelAt(m_wa, m_lead, p(6)) - l20)) p(20) = p(18);
  else p(18) = p(20);
}

// Moves point `from` (with its height) to `to` and clears `from`.
void TSideSearch::moveOrMirror(int from, int to) {
  p(to) = p(from);
  ph(to) = ph(from);
  p(from) = 0;
  ph(from) = 0;
}

// 11. Shape checks of the T; false when a refit of the isoline fails.
bool TSideSearch::shapeChecks() {
  if (p(16) == 0) return true;
  auto& flags = m_ar.CycleFlags;
  int s = S();
  if (s > 0 && p(14) == 0 && p(15) - p(13) > 0 && p(15) - p(13) <= 10 && ph(13) > ph(15) + 3 && ph(16) > ph(13) + 30)
    flags[14] = 2;

  // A deep wave at the T onset is the first part of a two-part T.
  if (p(17) == 0 && ph(15) * s < 0 && p(15) - p(13) > 30 && (std::abs(ph(15)) > 10 || 3 * std::abs(ph(15)) > std::abs(ph(16))) &&
      std::abs(ph(15) - ph(13)) > 10 && (p(14) == 0 || std::abs(ph(15) - ph(14)) > 10)) {
    moveOrMirror(16, 17);
    moveOrMirror(15, 16);
    s = -s;
  }

  if (p(17) == 0 || (std::abs(ph(16)) < 10 && std::abs(ph(17)) < 10)) {
    if (std::abs(ph(16)) < 6 && p(17) == 0 && p(15) > p(13) + 15 && ph(15) * s < -20) {
      // A flat T after a deep wave is the second part of a two-part T.
      moveOrMirror(16, 17);
      moveOrMirror(15, 16);
      moveOrMirror(14, 15);
      s = -s;
    }
  } else if (!twoPartShape(s)) {
    return false;
  }
  m_wa.StepSign = static_cast<std::int16_t>(s);
  return true;
}

// shapeChecks for a T of two parts that are not both small: which part is
// the T, or where a late tail ends it. s is the polarity, turned when the
// parts change places; false when a refit of the isoline fails, StepSign
// then holding s.
bool TSideSearch::twoPartShape(int& s) {
  if (ph(16) * s < -ph(17) * s) {
    const int first = ph(16) * s;
    const bool small = s > 0 ? first < 4 || (first < 5 && 3 * std::abs(ph(16)) < std::abs(ph(17)) && p(16) - p(13) < 40)
                             : first < 5 || (first < 6 && std::abs(ph(17)) > 2.5 * std::abs(ph(16)) && p(16) - p(13) < 40);
    if (small) {
      if (p(15) > 0 && std::abs(ph(14)) < std::abs(ph(15))) {
        p(14) = p(15);
        ph(14) = ph(15);
      }
      moveOrMirror(16, 15);
      moveOrMirror(17, 16);
      s = -s;
    }
  } else {
    // The turn at the second apex decides only an upright T's late tail: it
    // is taken when one of those tests reads it.
    auto turn = [this] { return std::fabs(apexTurn(p(17))); };
    const bool late = p(17) - p(6) > m_wa.QTNormSamples - 5;
    if (s < 0 && (-ph(16) / 5.0 > ph(17) || ph(17) < 3) && late) {
      // A small positive tail after an inverted T: the T ends at its crossing.
      setPoint(18, PointIsolineCrossing(m_wa, m_lead, 16, 17));
      p(19) = p(17);
      p(17) = 0;
    } else if (s > 0 && late && ((0.2 * ph(16) > -ph(17) && turn() < 80) || 0.1 * ph(16) > -ph(17) || -ph(17) < 4)) {
      // A small late negative tail after an upright T is where the T ends.
      if (p(19) == 0) p(19) = p(18);
      p(18) = p(17);
      p(17) = 0;
      m_ar.D2 = p(18);
      if (!fitIsoline()) {
        m_wa.StepSign = static_cast<std::int16_t>(s);
        return false;
      }
      SetHeights(m_ar, m_means, 9, 20);
    } else if (s > 0 && 0.3 * ph(16) > -ph(17) && late && turn() < 80 && e(p(18)) > e(p(6))) {
      // The signal still rises after the T end: the second part was no wave.
      const int next = m_cycle + 1;
      int stop = MeasuredSampleCount(m_wa) - 2;
      if (m_cycle >= 1 && next <= cycleCount(m_wa, m_column)) stop = std::min(stop, m_wa.Qn(m_lead, next) - 10);
      int x = p(18);
      while (x < stop && (e(x + 1) > e(x) || e(x + 2) > e(x))) ++x;
      if (x - p(17) >= 15 && ph(17) > -20) p(17) = 0;
    }
  }
  return true;
}

// 13 and 14. Amplitudes, angles and the QRS-onset-to-T-end interval.
void TSideSearch::measureT() {
  auto& params = m_ar.CycleParams;
  const int s = S();
  if (ph(16) * s >= -ph(17) * s) sideAngles(p(15) ? 15 : 13, 16, p(17) ? 17 : 18);
  else sideAngles(16, 17, 18);
  params[18] = std::fabs(apexTurn(p(16)));
  if (p(17) > 0) params[18] = std::max(params[18], std::fabs(apexTurn(p(17))));
  if (s > 0) {
    params[13] = ph(16);
    params[14] = static_cast<float>(-ph(17));
  } else {
    params[14] = static_cast<float>(-ph(16));
    params[13] = ph(17);
  }
  if (0 < p(19) && p(19) < p(20)) m_ar.Point19Height = ph(19);

  int te = 0;
  if (p(17) > 0 && std::abs(ph(16)) > 3 * std::abs(ph(17)) && std::abs(ph(17)) < 10) te = p(17);
  else te = TEndByTurnKept(m_wa, m_lead, m_kept, p(18), std::max(p(16) + 5, 1));
  if (te != 0) params[29] = static_cast<float>(te - p(6));
  if (p(17) > 0) m_ar.TPolarityMark = ph(16) > 0 ? 1 : -1;
}

// The sharpest change of slope on the way back from `from` to `last` while the
// signal stays near the isoline; 0 when there is none. `e` reads the lead's
// samples. The isoline is read once: the walk writes nothing.
template <class Samples>
int SharpestTurnBack(const ApproxRecord& ar, const Samples& e, int from, int last) {
  const IsolineLine line(ar);
  WholeAngles& angles = WholeAngles::ofThread();
  int te = 0;
  double best = -1;
  for (int x = from; x >= last; --x) {
    const int here = e(x);
    if (!(std::fabs(here - line(x)) < 5)) break;
    const double change = std::fabs(angles(here - e(x - 5), 10) - angles(e(x + 5) - here, 10));
    if (change > best) {
      best = change;
      te = x;
    }
  }
  return te;
}

int TEndByTurnKept(const WorkArea& wa, int lead, TScans& kept, int from, int last) {
  // The walk reads x - 5 .. x + 5 for x from `from` down to `last`. When all
  // of them lie on the record they are what SampleAt reads, so the walk takes
  // them straight from the lead's row; elsewhere SampleAt gives kNoSample as it
  // may. Those samples and the isoline are all the walk reads: on the record,
  // its answer is kept with them (the isoline's slope by its bits).
  const ApproxRecord& ar = wa.Approx;
  auto walk = [&] {
    int te = 0;
    WithLeadSamples(wa, lead, last - 5, from + 5, [&](const auto& e) { te = SharpestTurnBack(ar, e, from, last); });
    return te;
  };
  const std::int16_t* stretch = LeadStretch(wa, lead, last - 5, from + 5);
  if (!stretch) return walk();
  const int slopeBits = std::bit_cast<int>(ar.BaseSlope);
  return kept.endByTurn({from, last, slopeBits, ar.BaseX0, ar.BaseY0}, stretch, from - last + 11, walk);
}

}  // namespace

int TEndByTurn(const WorkArea& wa, int lead, int cycle, int from, int last) {
  return TEndByTurnKept(wa, lead, KeptTScans::ofThread().of(lead, cycle), from, last);
}

void ApproximateRightPart2(WorkArea& wa, int& k, int column, int lead, int cycle) {
  TSideSearch(wa, column, lead, cycle).run(k);
}

}  // namespace talvesk::analysis
