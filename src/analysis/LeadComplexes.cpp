#include "analysis/LeadComplexes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/ApproxGeometry.h"
#include "analysis/ApproxRecord.h"
#include "analysis/ColumnPWaves.h"
#include "analysis/ColumnVotes.h"
#include "analysis/ConductionChange.h"
#include "analysis/HeldMeans.h"
#include "analysis/Numeric.h"
#include "analysis/PWaveSide.h"
#include "analysis/PointHelpers.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/ReferenceLead.h"
#include "analysis/RightBoundaryQrs.h"
#include "analysis/RightBoundaryT.h"
#include "analysis/TremorCheck.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

namespace {

bool leadTrace(const WorkArea& wa) { return wa.StageTraceLevels[4] > 0; }
bool cycleTrace(const WorkArea& wa) { return wa.StageTraceLevels[5] > 0; }
bool firstPass(const WorkArea& wa) { return wa.Approx.ApproxPass <= 1; }

int angleFactor(const WorkArea& wa, int lead) { return wa.AngleFactor[lead] == 0 ? 1 : wa.AngleFactor[lead]; }

bool failLeadCycle(WorkArea& wa, int lead, int cycle) {
  wa.LeadCycleClass(lead, cycle) = 1;
  return false;
}

int poradLead(const WorkArea& wa, int column, int k) {
  const int lead = k <= wa.ChannelCount ? wa.Porad(column, k) : 0;
  return isLead(lead) ? lead : 0;
}

// The R level: the defined mean before the column's onset, or in the first
// look the lead's own onset Qn when that lies nearer the cycle's isoline line.
int rLevelSample(WorkArea& wa, const HeldMeans& mean, int lead, int cycle, bool firstLook) {
  const ApproxRecord& ar = wa.Approx;
  int x0 = mean.nearest(ar.QrsOnsetRef - 1);
  const int qn = wa.Qn(lead, cycle), izl = wa.izl(lead, cycle);
  const float uiz = wa.uiz(lead, cycle);
  if (x0 > 0 && firstLook && qn > 0 && wa.diz(lead, cycle) > 0 && uiz > kNoDrift) {
    const int atIzl = mean(izl), atQn = mean(qn), atX0 = mean(x0);
    if (atIzl != kNoSample && atQn != kNoSample) {
      auto distance = [&](int x, int value) { return std::fabs(atIzl + (x - izl) * static_cast<double>(uiz) - value); };
      if (distance(qn, atQn) < distance(x0, atX0)) x0 = qn;
    }
  }
  if (qn == 0) wa.Qn(lead, cycle) = static_cast<std::int16_t>(x0);
  return x0;
}

// The left window end from the previous T end and the previous cycle's points.
int windowStart(const WorkArea& wa, const HeldMeans& mean, int column, int lead, int cycle, int x0) {
  const ApproxRecord& ar = wa.Approx;
  auto L = [&](int x) { return mean(x); };
  auto nds = [&](int x) { return mean.nearest(x); };
  int s = nds(wa.Xt(column, cycle - 1));
  if (cycle <= 1) return s;
  const int prev = cycle - 1;
  const int cp18 = wa.ColumnPoints.Point18(column, prev), cp20 = wa.ColumnPoints.Point20(column, prev);
  const int kp16 = wa.KeyPoints(lead, prev, 16), kp17 = wa.KeyPoints(lead, prev, 17);
  const int kp18 = wa.KeyPoints(lead, prev, 18), kp20 = wa.KeyPoints(lead, prev, 20);
  const bool prevUsable = wa.LeadCycleClass(lead, prev) == 0;
  if (s < cp20) {
    if (ar.RefPoint1 == 0 || ar.RefPoint1 >= cp20) {
      s = nds(cp20);
    } else {
      if (wa.RR(column, prev) > wa.R_R - wa.Op1) s = nds(ar.RefPoint1 - 5);
      if (s < cp18) s = nds(cp18);
    }
  } else if (s < cp18) {
    s = nds(cp18);
  } else if (prevUsable) {
    if (kp20 >= 1 && kp20 >= cp18) s = nds(kp20);
    else if (kp18 > 0 && kp18 >= cp18) s = nds(kp18);
  }
  // A previous T that ends on a slope: a few samples on may sit nearer the R level.
  if (kp18 > 0 && kp20 == kp18 && kp18 >= s) {
    const int q = kp17 >= 1 ? kp17 : (kp16 >= 1 ? kp16 : 0);
    const int h = q > 0 ? L(q) - L(kp18) : 0;
    if (std::abs(h) > 5) {
      // Written out twice: the loop's own exit guessed wrong at most starts.
#pragma GCC unroll 2
      for (int attempt = 0; attempt < 2; ++attempt) {
        const int y = nds(attempt == 0 ? kp18 + 5 : s + 5);
        const int drop = L(s) - L(y);
        // The drop along the slope first: it mostly fails, and the means at
        // x0 are then not read (both tests are plain reads and compares).
        if (((h > 0 && drop > 2) || (h < 0 && drop < -2)) && std::abs(L(x0) - L(y)) <= std::abs(L(x0) - L(s))) s = y;
      }
    }
  }
  if (prevUsable && kp20 > 0 && kp20 < s - 5) s = kp20;
  return s;
}

// A window start close before the onset is moved to the sample nearest the
// line from the previous R to the onset when the signal bends there.
// Returns 0 when no start before the onset exists.
int refineAgainstPreviousR(WorkArea& wa, const HeldMeans& mean, int column, int lead, int cycle, int x0, int s) {
  ApproxRecord& ar = wa.Approx;
  const int xp = cycle > 1 ? wa.X6(column, cycle - 1) : 0;
  if (cycle <= 1 || x0 - s >= 30 || xp <= 0 || xp >= x0) return s;
  auto L = [&](int x) { return mean(x); };
  auto E = [&](int x) { return static_cast<int>(SampleAt(wa, lead, x)); };
  if (x0 <= s) {
    s = mean.nearest(x0 - 5);
    if (x0 <= s) return 0;
  }
  const double slope1 = static_cast<double>(L(x0) - L(s)) / (x0 - s);
  const int base = E(xp);
  const double slope0 = static_cast<double>(L(x0) - base) / (x0 - xp);
  if (!(std::fabs(slope0) < 0.8 * std::fabs(slope1))) return s;
  int a = s - 5, b = s + 5;
  int da = E(a) - E(s), db = E(b) - E(s);
  if (da > 0)
    while (a > s - 10 && (E(a) < E(a - 1) || E(a) < E(a - 2))) --a;
  if (db > 0)
    while (b < s + 10 && (E(b) < E(b + 1) || E(b) < E(b + 2)) && b < x0) ++b;
  if (da < 0)
    while (a > s - 10 && (E(a - 1) < E(a) || E(a - 2) < E(a))) --a;
  if (db < 0)
    while (b < s + 10 && (E(b + 1) < E(b) || E(b + 2) < E(b)) && b < x0) ++b;
  da = E(a) - E(s);
  db = E(b) - E(s);
  ar.PDiff1 = wrap16(da);
  ar.PDiff2 = wrap16(db);
  if ((da > 3 && db > 3) || (da < -3 && db < -3) || std::abs(da) > 5 || std::abs(db) > 5) {
    if (static_cast<long>(da) * db > 0) b = s;
    auto distance = [&](int x) { return std::fabs(E(x) - (base + (x - xp) * slope0)); };
    int best = s;
    double bestDistance = distance(s);
    for (int x = a; x <= b; ++x) {
      if (distance(x) < bestDistance) {
        bestDistance = distance(x);
        best = x;
      }
    }
    s = mean.nearest(best);
  }
  return s;
}

}  // namespace

const LeadCycleSearches& BuiltLeadCycleSearches() {
  static const LeadCycleSearches searches = [] {
    LeadCycleSearches s;
    s.CheckTremor = static_cast<void (*)(WorkArea&, int, int, int)>(CheckTremor);
    s.LeftPart1 = ApproximateLeftPart1;
    s.LeftPart2 = ApproximateLeftPart2;
    s.RightPart1 = ApproximateRightPart1;
    s.RightPart2 = ApproximateRightPart2;
    return s;
  }();
  return searches;
}

void BeginLeadCycle(WorkArea& wa, int column, int lead, int cycle, int subPass) {
  // The first three characters, copied into the name's own buffer (no
  // temporary string per lead-cycle). The length mostly stays three, so the
  // resize does nothing and the copy is three bytes.
  const std::string& name = wa.LeadNames[lead];
  const std::size_t length = std::min<std::size_t>(name.size(), 3);
  wa.CurrentLeadName.resize(length);
  std::memcpy(wa.CurrentLeadName.data(), name.data(), length);
  if (leadTrace(wa))
    DebugLog(wa, "N=" + std::to_string(lead) + " " + wa.CurrentLeadName + "  Прох=" + std::to_string(subPass) +
                     "  istl=" + std::to_string(column) + " ci= " + std::to_string(cycle));
}

void SetCycleExpectations(WorkArea& wa, int column, int cycle) {
  ApproxRecord& ar = wa.Approx;
  const int cap = MeasuredSampleCount(wa) - 3;
  auto capped = [cap](int x) { return static_cast<std::int16_t>(std::min(x, cap)); };
  ar.RefPoint1 = ar.RefPoint15 = ar.RefPoint18 = ar.RefPoint20 = 0;
  ar.RefPoint13 = static_cast<std::int16_t>(ar.QrsOnsetRef + 40);
  if (firstPass(wa) || wa.Eks(column, cycle) != 0) return;
  const int prevEnd = cycle > 1 ? wa.Xt(column, cycle - 1) : 0;
  int p1 = 0;
  if (cycle > 1 && wa.ColumnPMark(column, cycle) != 0 && prevEnd > 0) p1 = prevEnd;
  if (wa.Op1 != 0) p1 = ar.QrsOnsetRef - wa.Op1;
  // Without an interval or a merged P the point stays unknown.
  if (p1 != 0) {
    p1 = std::max(p1, 5);
    if (p1 <= prevEnd) p1 = prevEnd;
  }
  ar.RefPoint1 = static_cast<std::int16_t>(p1);
  auto expected = [&](std::int16_t op, std::int16_t& point) {
    if (op != 0) point = capped(ar.QrsOnsetRef - op);
  };
  expected(wa.Op13, ar.RefPoint13);
  expected(wa.Op15, ar.RefPoint15);
  expected(wa.Op18, ar.RefPoint18);
  expected(wa.Op20, ar.RefPoint20);
}

bool PrepareLeadCycle(WorkArea& wa, int column, int lead, int cycle, bool firstLook) {
  ApproxRecord& ar = wa.Approx;
  ClearLeadCycleResults(wa, lead, cycle);
  ar.RemeasureMode = 0;
  if (wa.R(lead, cycle) == 0 || wa.isk(lead, cycle) >= 4) {
    wa.LeadCycleClass(lead, cycle) = 2;
    return false;
  }
  const HeldMeans mean(wa, lead);
  const int x0 = rLevelSample(wa, mean, lead, cycle, firstLook);
  if (x0 == 0) return failLeadCycle(wa, lead, cycle);  // a lead without one defined mean
  int s = windowStart(wa, mean, column, lead, cycle, x0);
  s = refineAgainstPreviousR(wa, mean, column, lead, cycle, x0, s);
  if (s == 0) return failLeadCycle(wa, lead, cycle);
  if (x0 <= s) {
    s = mean.nearest(x0 - 5);
    if (s >= x0) return failLeadCycle(wa, lead, cycle);
  }
  ar.BaseX0 = static_cast<std::int16_t>(x0);
  ar.D1 = ar.D1Start = static_cast<std::int16_t>(s);
  ar.D2 = static_cast<std::int16_t>(mean.nearest(wa.Xt(column, cycle)));
  ar.BaseY0 = mean(x0);
  ar.BaseYD1 = mean(s);
  ar.BaseYD2 = mean(ar.D2);
  double slope = static_cast<double>(ar.BaseY0 - ar.BaseYD1) / (x0 - s);
  const bool raised = ar.BaseY0 - ar.BaseYD1 >= 13 && ar.BaseY0 - ar.BaseYD2 >= 13;
  ar.PqElevation = raised ? static_cast<std::int16_t>(ar.BaseY0 - ar.BaseYD1) : 0;
  // A P merged steeply into the previous T: the slope from the previous R.
  const int prevR = cycle > 1 ? wa.ColumnPoints.Point6(column, cycle - 1) : 0;
  if (cycle > 1 && wa.PrevTMergedSteep(column, cycle) != 0 && prevR > 0 && prevR < x0)
    slope = static_cast<double>(ar.BaseY0 - SampleAt(wa, lead, prevR)) / (x0 - prevR);
  ar.BaseSlope = static_cast<float>(slope);
  ar.B0 = static_cast<float>(LeftIsolineAngle(ar.BaseSlope));
  if (std::fabs(ar.B0) > 15 * angleFactor(wa, lead) && x0 - s >= 15) return failLeadCycle(wa, lead, cycle);
  return true;
}

namespace {

// The bodies of PrepareRightSide and StoreLeadCycleResults, always in line in
// the lead-cycle step that runs them once a lead-cycle (the public names keep
// an out-of-line copy for other callers).
[[gnu::always_inline]] inline bool prepareRightSide(WorkArea& wa, int lead, int cycle) {
  ApproxRecord& ar = wa.Approx;
  const LeadRow mean(wa, wa.LeadsMean5, lead);  // MeanAt of the lead
  ar.BaseY0 = mean(ar.BaseX0);
  ar.BaseYD1 = mean(ar.D1);
  ar.BaseYD2 = mean(ar.D2);
  double slope = 0;
  if (ar.D2 > ar.BaseX0) slope = static_cast<double>(ar.BaseYD2 - ar.BaseY0) / (ar.D2 - ar.BaseX0);
  else if (ar.D1 < ar.BaseX0) slope = static_cast<double>(ar.BaseY0 - ar.BaseYD1) / (ar.BaseX0 - ar.D1);
  // The cycle's drift replaces a clearly steeper line (kNoDrift: the cycle has none).
  const float uiz = wa.uiz(lead, cycle);
  if (uiz > kNoDrift && std::fabs(uiz) < std::fabs(slope) - 0.1) slope = uiz;
  ar.BaseSlope = static_cast<float>(slope);
  ar.B0 = static_cast<float>(RightIsolineAngle(ar.BaseSlope));
  if (std::fabs(ar.B0) > 14 * angleFactor(wa, lead)) return failLeadCycle(wa, lead, cycle);
  return true;
}

[[gnu::always_inline]] inline void storeLeadCycleResults(WorkArea& wa, int column, int lead, int cycle) {
  const ApproxRecord& ar = wa.Approx;
  // Parameters 1..14 are kept in tenths, 15..21 as they are, 22..30 in
  // 250ths. The row is worked out in a local array and then copied: the loops
  // cannot overlap the work area's tables then, and run over a multiple of
  // four entries, so they convert four entries at a time (parameters 15, 16
  // are taken with the tenths and 19..21 with the 250ths, and then all of
  // 15..21 are set as they are).
  const float* params = ar.CycleParams.data();
  std::array<float, 30> c3;
  for (std::size_t i = 0; i < 16; ++i) c3[i] = static_cast<float>(static_cast<double>(params[i]) / 10);
  for (std::size_t i = 18; i < 30; ++i) c3[i] = static_cast<float>(static_cast<double>(params[i]) / 250);
  for (std::size_t i = 14; i < 21; ++i) c3[i] = static_cast<float>(static_cast<double>(params[i]));
  std::copy(c3.begin(), c3.end(), wa.C3.at(lead, cycle, 1));
  if (cycle < 1) return;
  // Copies of a size the compiler sees, so they are a few plain moves and
  // not a library call each.
  static_assert(sizeof ar.Points == 20 * sizeof(std::int16_t) && sizeof ar.CycleFlags == 15 * sizeof(std::int16_t));
  std::memcpy(wa.KeyPoints.at(lead, cycle, 1), ar.Points.data(), sizeof ar.Points);
  // The flags' low bytes, over a 16th entry that is not stored.
  std::array<std::int16_t, 16> flags{};
  std::memcpy(flags.data(), ar.CycleFlags.data(), sizeof ar.CycleFlags);
  std::array<std::uint8_t, 16> p3;
  for (std::size_t i = 0; i < p3.size(); ++i) p3[i] = static_cast<std::uint8_t>(flags[i] & 0xFF);
  std::copy_n(p3.begin(), 15, wa.P3.at(lead, cycle, 1));
  wa.PonTAmplitude(lead, cycle) = ar.Point19Height;
  wa.PPositionTP(lead, cycle) = ar.TWavePPos;
  wa.POnsetTP(lead, cycle) = ar.TWavePOnset;
  wa.PAmplitudeTP(lead, cycle) = ar.TWavePAmp == -32768 ? 0 : static_cast<std::int16_t>(std::abs(ar.TWavePAmp));
  wa.PSpikeTP(lead, cycle) = ar.TWavePSpike;
  wa.TPolarity(lead, cycle) = ar.TPolarityMark;
  wa.PAmplitudeBL(lead, cycle) = ar.ExtraPAmp;
  wa.ExtraPPos(lead, cycle) = ar.ExtraPPos;
  wa.ExtraPMeanAmp(lead, cycle) = ar.ExtraPMeanAmp;
  if (column >= 1 && column <= 2) wa.POnsetCurvature(column, cycle) = ar.POnsetCurvature;
}

}  // namespace

bool PrepareRightSide(WorkArea& wa, int column, int lead, int cycle) {
  (void)column;
  return prepareRightSide(wa, lead, cycle);
}

void StoreLeadCycleResults(WorkArea& wa, int column, int lead, int cycle) { storeLeadCycleResults(wa, column, lead, cycle); }

namespace {

// The routines of a lead-cycle as given: each through its std::function, a
// routine not given skipped.
struct GivenSearches {
  const LeadCycleSearches& s;
  bool hasTremor() const { return static_cast<bool>(s.CheckTremor); }
  bool hasLeft1() const { return static_cast<bool>(s.LeftPart1); }
  bool hasLeft2() const { return static_cast<bool>(s.LeftPart2); }
  bool hasRight1() const { return static_cast<bool>(s.RightPart1); }
  bool hasRight2() const { return static_cast<bool>(s.RightPart2); }
  void tremor(WorkArea& wa, int lead, int cycle, int dir) const { s.CheckTremor(wa, lead, cycle, dir); }
  void left1(WorkArea& wa, int& k, int lead, int cycle) const { s.LeftPart1(wa, k, lead, cycle); }
  void left2(WorkArea& wa, int column, int lead, int cycle, int& k) const { s.LeftPart2(wa, column, lead, cycle, k); }
  void right1(WorkArea& wa, int& k, int lead, int cycle) const { s.RightPart1(wa, k, lead, cycle); }
  void right2(WorkArea& wa, int& k, int column, int lead, int cycle) const { s.RightPart2(wa, k, column, lead, cycle); }
};

// The program's own routines, called directly, the tremor check with the
// stage's walk memo: what BuiltLeadCycleSearches() with that memo does,
// without an indirect call per routine.
struct BuiltSearches {
  TremorWalkMemo& memo;
  static bool hasTremor() { return true; }
  static bool hasLeft1() { return true; }
  static bool hasLeft2() { return true; }
  static bool hasRight1() { return true; }
  static bool hasRight2() { return true; }
  void tremor(WorkArea& wa, int lead, int cycle, int dir) const { CheckTremor(wa, lead, cycle, dir, memo); }
  static void left1(WorkArea& wa, int& k, int lead, int cycle) { ApproximateLeftPart1(wa, k, lead, cycle); }
  static void left2(WorkArea& wa, int column, int lead, int cycle, int& k) { ApproximateLeftPart2(wa, column, lead, cycle, k); }
  static void right1(WorkArea& wa, int& k, int lead, int cycle) { ApproximateRightPart1(wa, k, lead, cycle); }
  static void right2(WorkArea& wa, int& k, int column, int lead, int cycle) { ApproximateRightPart2(wa, k, column, lead, cycle); }
};

template <class Searches>
void approximateLeadCycle(WorkArea& wa, int column, int lead, int cycle, const Searches& searches, bool firstLook) {
  ApproxRecord& ar = wa.Approx;
  auto usable = [&] { return wa.LeadCycleClass(lead, cycle) == 0; };
  auto sideFailed = [&](const char* side) {
    // "aппроксимация" begins with a Latin a, as the system has always written it.
    if (leadTrace(wa)) DebugLog(wa, std::string("Невозможна aппроксимация ") + side + "  в отв." + wa.CurrentLeadName);
  };
  int k = 0;
  if (PrepareLeadCycle(wa, column, lead, cycle, firstLook)) {
    if (searches.hasTremor()) {
      searches.tremor(wa, lead, cycle, -1);
      if (!usable()) sideFailed("слева");
    }
    if (searches.hasLeft1() && usable()) searches.left1(wa, k, lead, cycle);
    if (searches.hasLeft2() && usable()) searches.left2(wa, column, lead, cycle, k);
    if (usable() && prepareRightSide(wa, lead, cycle)) {
      if (searches.hasTremor()) {
        searches.tremor(wa, lead, cycle, +1);
        if (!usable()) sideFailed("справа");
      }
      if (searches.hasRight1() && usable()) searches.right1(wa, k, lead, cycle);
      if (searches.hasRight2() && usable()) {
        searches.right2(wa, k, column, lead, cycle);
        if (usable()) {
          if (ar.CycleParams[4] == 0 && ar.CycleParams[7] == 0 && ar.CycleParams[10] == 0) wa.LeadCycleClass(lead, cycle) = 1;
          else if (wa.Trem[lead] >= 5) ar.CycleFlags[2] = 0;
        }
      }
    }
  }
  storeLeadCycleResults(wa, column, lead, cycle);
}

}  // namespace

void ApproximateLeadCycle(WorkArea& wa, int column, int lead, int cycle, const LeadCycleSearches& searches,
                          bool firstLook) {
  approximateLeadCycle(wa, column, lead, cycle, GivenSearches{searches}, firstLook);
}

namespace {

// The shared scratch words the searches set and read.
struct ScratchWords {
  std::array<std::int16_t, 6> words;
  static ScratchWords of(const WorkArea& wa) {
    return {{wa.StepSign, wa.WorkDelta, wa.SearchThresholds[1], wa.SearchThresholds[2], wa.SearchThresholds[3],
             wa.SearchThresholdNext}};
  }
  void into(WorkArea& wa) const {
    wa.StepSign = words[0], wa.WorkDelta = words[1];
    wa.SearchThresholds[1] = words[2], wa.SearchThresholds[2] = words[3], wa.SearchThresholds[3] = words[4];
    wa.SearchThresholdNext = words[5];
  }
  bool operator==(const ScratchWords&) const = default;
};

// What a lead-cycle of a sub-pass of the first pass starts from that the
// sub-pass before may have left otherwise, for the program's own searches:
// the working record (the column's onset and expected points among it), the
// shared scratch words, and of each lead of the column the cycle's QRS onset
// Qn and T polarity, the only results of the cycle's lead-cycles that a
// lead-cycle reads before it sets them (the searches read the rows of the
// cycles before and after it, where the lead-cycles of this cycle write only
// the previous cycle's P on T, which no search reads; and the cycle's class
// only after PrepareLeadCycle has cleared it). Of the record, what every
// lead-cycle clears before it reads it is left out: the results
// ClearLeadCycleResults clears and the onset marks, which only the votes
// read, after each lead has set its own; without `window`, also the window
// and isoline a successful PrepareLeadCycle sets (a failed one runs no
// search).
class LeadCycleStart {
 public:
  void take(const WorkArea& wa, int column, int cycle, bool window) {
    takeRecord(wa, window);
    takeLeads(wa, column, cycle);
  }
  // The record and the scratch words only.
  void takeRecord(const WorkArea& wa, bool window) {
    static_assert(std::is_trivially_copyable_v<ApproxRecord>);
    std::memcpy(&m_record, &wa.Approx, sizeof m_record);
    ApproxRecord& r = m_record;
    ClearLeadCycleRecord(r, wa.PacedMode == 1);
    r.RemeasureMode = 0;  // PrepareLeadCycle sets it with the clear
    r.OnsetAdjusted.fill(0);
    if (!window) {
      r.BaseX0 = r.D1 = r.D1Start = r.D2 = r.BaseY0 = r.BaseYD1 = r.BaseYD2 = r.PqElevation = 0;
      r.BaseSlope = r.B0 = 0;
    }
    m_scratch = ScratchWords::of(wa);
  }
  // The column's leads' onsets and T polarities only.
  void takeLeads(const WorkArea& wa, int column, int cycle) {
    m_leads.fill(0);
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      if (const int lead = poradLead(wa, column, k)) {
        m_leads[static_cast<std::size_t>(2 * (k - 1))] = wa.Qn(lead, cycle);
        m_leads[static_cast<std::size_t>(2 * (k - 1) + 1)] = wa.TPolarity(lead, cycle);
      }
    }
  }
  // Equal bytes: equal values (a record whose padding differs only counts as
  // changed).
  bool operator==(const LeadCycleStart& other) const { return sameRecord(other) && m_leads == other.m_leads; }
  bool sameRecord(const LeadCycleStart& other) const {
    return std::memcmp(&m_record, &other.m_record, sizeof m_record) == 0 && m_scratch == other.m_scratch;
  }
  // Whether the leads are those of `after` at positions before k and those
  // of `before` from k on.
  bool sameLeads(const LeadCycleStart& after, const LeadCycleStart& before, int k) const {
    const auto split = static_cast<std::size_t>(2 * (k - 1));
    return std::equal(m_leads.begin(), m_leads.begin() + split, after.m_leads.begin()) &&
           std::equal(m_leads.begin() + split, m_leads.end(), before.m_leads.begin() + split);
  }

 private:
  ApproxRecord m_record;
  ScratchWords m_scratch;
  std::array<std::int16_t, 2 * kLeads> m_leads;
};

thread_local RepeatedSubPassCheck* t_repeatCheck = nullptr;

// The work area's bytes, for the repeated sub-pass check. The work area is
// not copyable (it owns the trace file); of its members that own memory
// elsewhere, only the current lead's name changes while a cycle is worked,
// and it stays within its own buffer (three characters at most).
class WorkAreaBytes {
 public:
  explicit WorkAreaBytes(const WorkArea& wa) : m_bytes(sizeof(WorkArea)), m_name(wa.CurrentLeadName) {
    std::memcpy(m_bytes.data(), static_cast<const void*>(&wa), sizeof(WorkArea));
  }
  void into(WorkArea& wa) const {
    std::memcpy(static_cast<void*>(&wa), m_bytes.data(), sizeof(WorkArea));
    wa.CurrentLeadName = m_name;
  }
  // The same bytes but for the name's, which may keep stale characters past
  // its end: the names are compared as text.
  bool sameAs(const WorkArea& wa) const {
    const auto* now = static_cast<const unsigned char*>(static_cast<const void*>(&wa));
    const auto name = static_cast<std::size_t>(
        static_cast<const unsigned char*>(static_cast<const void*>(&wa.CurrentLeadName)) - now);
    const std::size_t nameEnd = name + sizeof(std::string);
    return std::memcmp(now, m_bytes.data(), name) == 0 &&
           std::memcmp(now + nameEnd, m_bytes.data() + nameEnd, sizeof(WorkArea) - nameEnd) == 0 &&
           wa.CurrentLeadName == m_name;
  }

 private:
  std::vector<unsigned char> m_bytes;
  std::string m_name;
};

void compareRepeated(long& count, long& differing, const WorkAreaBytes& expected, const WorkArea& wa) {
  ++count;
  if (!expected.sameAs(wa)) ++differing;
}

// What sub-pass 2 of a cycle started from and left, for sub-pass 3.
// A third sub-pass that starts from what the second started from (see
// LeadCycleStart) repeats it, and is not run. One whose k-th lead-cycle
// starts from what the second's k-th started from repeats the second from
// there on: those lead-cycles would read, and so write, what they did in the
// second, and the tables hold what they wrote there still, but for what was
// written over since: the working record and the scratch words, put back as
// the second's last lead-cycle left them (each field those lead-cycles do
// not set was the same when the k-th started, the results being cleared by
// every lead-cycle and the window compared, but for the onset marks of the
// leads before, which keep what this sub-pass set), and those lead-cycles'
// classes, which the votes may have set to 1 since.
class RepeatedSubPass {
 public:
  void startSecond(const WorkArea& wa, int column, int cycle) { m_start.take(wa, column, cycle, false); }
  bool thirdRepeatsSecond(const WorkArea& wa, int column, int cycle) const {
    LeadCycleStart now;
    now.take(wa, column, cycle, false);
    return now == m_start;
  }
  // The k-th lead-cycle's start but for the leads' onsets and polarities:
  // in a column of distinct leads (the only one taken up) each lead-cycle
  // writes its own lead's only, so at the k-th start the leads before k
  // hold what they hold when the sub-pass ends and those from k on what
  // they held when it started; the two ends are taken instead of twelve
  // copies.
  void beforeSecondsRun(const WorkArea& wa, int k) { m_run[at(k)].takeRecord(wa, true); }
  void afterSecondsRun(const WorkArea& wa, int lead, int cycle, int k) { m_class[at(k)] = wa.LeadCycleClass(lead, cycle); }
  void afterSecondsRuns(const WorkArea& wa, int column, int cycle) {
    std::memcpy(&m_record, &wa.Approx, sizeof m_record);
    m_scratch = ScratchWords::of(wa);
    m_end.takeLeads(wa, column, cycle);
  }
  bool thirdsRunRepeats(const WorkArea& wa, int column, int cycle, int k) const {
    LeadCycleStart now;
    now.take(wa, column, cycle, true);
    return now.sameRecord(m_run[at(k)]) && now.sameLeads(m_end, m_start, k);
  }
  // The state the third's lead-cycles k.. would leave.
  void finishThird(WorkArea& wa, int column, int cycle, int k) const {
    ApproxRecord& ar = wa.Approx;
    std::array<std::uint8_t, kLeads + 1> done{};  // the leads this sub-pass has run
    std::array<std::int16_t, kLeads + 1> adjusted{};
    for (int before = 1; before < k; ++before) {
      if (const int lead = poradLead(wa, column, before)) {
        done[static_cast<std::size_t>(lead)] = 1;
        adjusted[static_cast<std::size_t>(lead)] = ar.OnsetAdjusted[lead];
      }
    }
    std::memcpy(&ar, &m_record, sizeof ar);
    for (int lead = 1; lead <= kLeads; ++lead)
      if (done[static_cast<std::size_t>(lead)]) ar.OnsetAdjusted[lead] = adjusted[static_cast<std::size_t>(lead)];
    m_scratch.into(wa);
    int last = 0;
    for (int after = k; after <= wa.ChannelCount; ++after) {
      if (const int lead = poradLead(wa, column, after)) {
        wa.LeadCycleClass(lead, cycle) = m_class[at(after)];
        last = lead;
      }
    }
    BeginLeadCycle(wa, column, last, cycle, 3);  // the name of the last lead-cycle's lead
    // Every lead-cycle stores its P onset's curvature as the column-cycle's:
    // the last one's, which the record put back holds, stays.
    if (column >= 1 && column <= 2) wa.POnsetCurvature(column, cycle) = m_record.POnsetCurvature;
  }

 private:
  static std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }
  LeadCycleStart m_start;
  LeadCycleStart m_end;  // its leads only: as the second's lead-cycles left them
  std::array<LeadCycleStart, kLeads> m_run;
  std::array<std::uint8_t, kLeads> m_class;
  ApproxRecord m_record;
  ScratchWords m_scratch;
};

class StageThree {
 public:
  StageThree(WorkArea& wa, const LeadCycleSearches& searches) : m_wa(wa), m_searches(searches) {
    // The passes and sub-passes approximate most lead-cycles with the same
    // window and isoline again; the mean rows stay as they are for the whole
    // stage, so an identical side walk is replayed from the memo. A test's
    // own tremor routine is left as it is.
    using Plain = void (*)(WorkArea&, int, int, int);
    const bool builtTremor = is<Plain>(searches.CheckTremor, &CheckTremor);
    if (builtTremor)
      m_searches.CheckTremor = [this](WorkArea& w, int lead, int cycle, int dir) { CheckTremor(w, lead, cycle, dir, m_memo); };
    // The program's own routines throughout are called directly.
    m_built = builtTremor && is<void (*)(WorkArea&, int&, int, int)>(searches.LeftPart1, &ApproximateLeftPart1) &&
              is<void (*)(WorkArea&, int, int, int, int&)>(searches.LeftPart2, &ApproximateLeftPart2) &&
              is<void (*)(WorkArea&, int&, int, int)>(searches.RightPart1, &ApproximateRightPart1) &&
              is<void (*)(WorkArea&, int&, int, int, int)>(searches.RightPart2, &ApproximateRightPart2);
  }
  StageThree(const StageThree&) = delete;
  StageThree& operator=(const StageThree&) = delete;

  void run() {
    start();
    for (int pass = 1; pass <= 2; ++pass) {
      m_wa.Approx.ApproxPass = static_cast<std::uint8_t>(pass);
      clearPass(pass == 1 ? kMaxCycles : longestColumn());
      for (int column = 1; column <= columnCount(m_wa); ++column)
        for (int ci = 1; ci <= cycleCount(m_wa, column); ++ci)
          if (m_wa.Eks(column, ci) != 3) approximateCycle(column, ci);
      if (!ChooseReferenceLeads(m_wa)) return;
      CheckConductionChange(m_wa);
      BuildAveragedParameters(m_wa, m_averaged);
      ResolveColumnPWaves(m_wa);
      SetReferenceIntervals(m_wa);
      if (pass == 1) widenAngles();
    }
    FinishLeadComplexes(m_wa);
  }

 private:
  void start() {
    WorkArea& wa = m_wa;
    wa.AnalysisFailed = 0;
    wa.AveragedComplexMode = 0;
    wa.Op1 = wa.Op13 = wa.Op15 = wa.Op18 = wa.Op20 = 0;
    wa.AngleFactor.fill(1);
    for (int p : {1, 5, 6, 13, 15, 18, 20}) wa.ColumnPoints.of(p)->fill(0);
    wa.ColumnPoint6Found.fill(0);
    wa.LikeReferenceCycle.fill(0);
    // Aligned cycles choose the cycles of the averaged complexes; a mark of
    // an earlier record would choose this record's cycles by that record.
    wa.AlignedCycleMark.fill(0);
    wa.AvgCycleMark.fill(0);
    wa.ColumnPMark.fill(0);
    wa.PrevTMergedSteep.fill(0);
    wa.KeyPoints.clear();
    wa.ReferencePointOffset = 0;
    wa.AvgComplexRPos = 0;
    for (int lead = 1; lead <= kLeads; ++lead) {
      for (int p = 1; p <= 30; ++p) wa.C3(lead, 0, p) = 0;
      wa.LeadCycleClass(lead, 0) = 0;
    }
    // The conduction class is this record's: the first choice of the
    // reference lead reads it before the first classification.
    wa.ConductionClass = 0;
    wa.Pre.fill(0);
    wa.ColumnQrsWidth.fill(0);
    wa.ColumnOnsetRef.fill(0);
  }

  // The lead-cycle results of cycle rows 1..rows; row 0 of C3 (the averaged
  // parameters) and of LeadCycleClass stays. The first pass clears every row:
  // the work area may hold an earlier record's cycles. Everything stage 3
  // writes into these tables lies in a row of a cycle it measures (the
  // lead-cycle in work or the one before it, or a cycle of a column's loop),
  // so after the first pass the rows beyond the longest column are still
  // zero and the second pass clears only the rows up to it.
  void clearPass(int rows) {
    WorkArea& wa = m_wa;
    for (int lead = 1; lead <= kLeads; ++lead) {
      // A lead's rows 1..rows lie one after the other: one clear each.
      wa.C3.clearRows(lead, 1, rows);
      wa.P3.clearRows(lead, 1, rows);
      wa.LeadCycleClass.fillRow(lead, 1, rows, 0);
      wa.PonTAmplitude.fillRow(lead, 1, rows, 0);
      wa.PPositionTP.fillRow(lead, 1, rows, 0);
      wa.PAmplitudeTP.fillRow(lead, 1, rows, 0);
      wa.POnsetTP.fillRow(lead, 1, rows, 0);
      wa.ExtraPPos.fillRow(lead, 1, rows, 0);
      wa.TPolarity.fillRow(lead, 1, rows, 0);
    }
    wa.ColumnPPos.fill(0);
  }
  int longestColumn() const {
    int rows = 0;
    for (int column = 1; column <= columnCount(m_wa); ++column) rows = std::max(rows, cycleCount(m_wa, column));
    return rows;
  }

  void dropCycle(int column, int ci) {
    if (m_wa.Eks(column, ci) < 4) m_wa.Eks(column, ci) = 3;
    for (int k = 1; k <= m_wa.ChannelCount; ++k)
      if (const int lead = poradLead(m_wa, column, k)) m_wa.LeadCycleClass(lead, ci) = 2;
  }

  void approximateCycle(int column, int ci) {
    WorkArea& wa = m_wa;
    ApproxRecord& ar = wa.Approx;
    const bool first = firstPass(wa);
    if (cycleTrace(wa)) DebugLog(wa, "istl=" + std::to_string(column) + " ci= " + std::to_string(ci));
    if (ci >= 2 && wa.Xt(column, ci - 1) == 0) return dropCycle(column, ci);
    const int r = first ? wa.X6(column, ci) : wa.ColumnPoints.Point6(column, ci);
    // A cycle the first pass left without a column R (an extrasystole it
    // dropped) has nothing to measure around in the second.
    if (r <= 0) return dropCycle(column, ci);
    ar.QrsOnsetRef = static_cast<std::int16_t>(r);
    SetCycleExpectations(wa, column, ci);
    // Sub-pass 3 of the first pass runs whenever the onset lies two or more
    // from the column's point 6, which is still 0 there. What of it repeats
    // sub-pass 2 is not run again (see RepeatedSubPass): not with a test's
    // own searches, whose reads are unknown, nor while a trace is on, which
    // writes the lines of every lead-cycle.
    const bool mayRepeat = first && m_built && !anyTrace();
    // Taking up a third sub-pass's later lead-cycles from the second's needs
    // each lead once in the column (the tables then hold only its own
    // lead-cycle's writes).
    const bool mayTakeUp = mayRepeat && distinctLeads(column);
    // A test's check runs the repeated work all the same and compares.
    RepeatedSubPassCheck* const check = t_repeatCheck;
    // The program's own searches read the current lead's name only for their
    // trace lines: without a trace it is set once a sub-pass, to the last
    // lead-cycle's lead, which is what naming every lead-cycle leaves.
    const bool nameOnce = m_built && !anyTrace();
    std::optional<WorkAreaBytes> whole, takenUp;
    for (int sub = 1; sub <= 3; ++sub) {
      const bool second = mayRepeat && sub == 2, third = mayRepeat && sub == 3;
      if (second) m_repeated.startSecond(wa, column, ci);
      // The votes after a repeated sub-pass choose what they chose.
      if (third && m_repeated.thirdRepeatsSecond(wa, column, ci)) {
        if (!check) break;
        whole.emplace(wa);
      }
      bool ran = false;
      int named = 0;  // the lead of the sub-pass's last lead-cycle, when named once
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int lead = poradLead(wa, column, k);
        if (lead == 0) continue;
        if (second) m_repeated.beforeSecondsRun(wa, k);
        if (third && ran && mayTakeUp && !whole && !takenUp && m_repeated.thirdsRunRepeats(wa, column, ci, k)) {
          if (!check) {
            m_repeated.finishThird(wa, column, ci, k);  // names the last lead-cycle's lead
            named = 0;
            break;
          }
          const WorkAreaBytes before(wa);
          m_repeated.finishThird(wa, column, ci, k);
          takenUp.emplace(wa);
          before.into(wa);
        }
        if (nameOnce) named = lead;
        else BeginLeadCycle(wa, column, lead, ci, sub);
        if (m_built) approximateLeadCycle(wa, column, lead, ci, BuiltSearches{m_memo}, first && sub == 1);
        else ApproximateLeadCycle(wa, column, lead, ci, m_searches, first && sub == 1);
        if (second) m_repeated.afterSecondsRun(wa, lead, ci, k);
        ran = true;
      }
      if (named != 0) BeginLeadCycle(wa, column, named, ci, sub);
      if (second) m_repeated.afterSecondsRuns(wa, column, ci);
      if (takenUp) compareRepeated(check->takenUp, check->differing, *takenUp, wa);
      gatherColumnPoints(column, ci);
      if (whole) {
        compareRepeated(check->skipped, check->differing, *whole, wa);
        break;
      }
      const bool again = first && (sub == 1 || (sub < 3 && std::abs(ar.QrsOnsetRef - wa.ColumnPoints.Point6(column, ci)) >= 2));
      if (!again) break;
    }
    if (wa.ChannelCount == 1) {
      if (const int lead = poradLead(wa, column, 1)) {
        ar.RefPoint1 = wa.KeyPoints(lead, ci, 1);
        ar.RefPoint13 = wa.KeyPoints(lead, ci, 13);
      }
    }
    ColumnPointTables& cp = wa.ColumnPoints;
    cp.Point6(column, ci) = ar.QrsOnsetRef;
    cp.Point1(column, ci) = ar.RefPoint1;
    cp.Point5(column, ci) = ar.RefPoint5;
    cp.Point13(column, ci) = ar.RefPoint13;
    cp.Point15(column, ci) = ar.RefPoint15;
    cp.Point18(column, ci) = ar.RefPoint18;
    cp.Point20(column, ci) = ar.RefPoint20;
    wa.ColumnOnsetRef(column, ci) = ar.QrsOnsetRef;
    const int end = ar.RefPoint13;
    wa.ColumnQrsWidth(column, ci) = static_cast<std::int16_t>(ar.QrsOnsetRef > 0 && end > ar.QrsOnsetRef ? end - ar.QrsOnsetRef : 0);
  }

  // The column's points of the cycle after a sub-pass: the onset the most
  // leads agree on (or the second earliest of the main leads just before it),
  // and the other points of the best supported leads.
  void gatherColumnPoints(int column, int ci) {
    WorkArea& wa = m_wa;
    ApproxRecord& ar = wa.Approx;
    const int prevEnd = wa.Xt(column, ci - 1);
    int g = 0;
    m_votes.gather(wa, column, ci, 0, std::array{6}, &g);
    if (g > 0 && wa.KeyPoints(g, ci, 6) > prevEnd + 4) {
      ar.QrsOnsetRef = wa.KeyPoints(g, ci, 6);
      wa.ColumnPoint6Found(column, ci) = ar.QrsOnsetRef;
    }
    if (wa.ChannelCount > 4) {
      const int n = MeasuredSampleCount(wa);
      int m1 = n, m2 = n;
      const int leads = std::min<int>(wa.DetectionPresets.AnchorLeads + wa.DetectionPresets.Preset2, wa.ChannelCount);
      for (int k = 1; k <= leads; ++k) {
        const int lead = poradLead(wa, column, k);
        if (lead == 0 || wa.isk(lead, ci) >= 4 || ar.OnsetAdjusted[lead] != 0) continue;
        const int p6 = wa.KeyPoints(lead, ci, 6);
        if (p6 <= ar.QrsOnsetRef - 12) continue;
        if (p6 < m1) {
          m2 = m1;
          m1 = p6;
        } else if (p6 < m2) {
          m2 = p6;
        }
      }
      if (m2 < n && m2 > prevEnd + 4 && ar.QrsOnsetRef - m2 <= 5) ar.QrsOnsetRef = static_cast<std::int16_t>(m2);
    }
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, column, k);
      if (lead == 0 || wa.LeadCycleClass(lead, ci) != 0) continue;
      const int p7 = wa.KeyPoints(lead, ci, 7), p9 = wa.KeyPoints(lead, ci, 9);
      // A point 7 or 9 well before the onset: the class, 0 here, becomes 1.
      // Stored either way, without a branch on the points, which the leads
      // decide one way or the other.
      const int early = ar.QrsOnsetRef - 10;
      const bool before = (static_cast<int>(p7 > 0) & static_cast<int>(p7 < early)) |
                          (static_cast<int>(p9 > 0) & static_cast<int>(p9 < early));
      wa.LeadCycleClass(lead, ci) = static_cast<std::uint8_t>(before);
    }
    static constexpr std::array kPoints = {1, 5, 13, 15, 18, 20};
    std::array<int, kPoints.size()> chosen;
    m_votes.gather(wa, column, ci, 1, kPoints, chosen.data());
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
      const int p = kPoints[i], lead = chosen[i];
      const std::int16_t x = lead > 0 ? wa.KeyPoints(lead, ci, p) : std::int16_t{0};
      (p == 1 ? ar.RefPoint1 : p == 5 ? ar.RefPoint5 : p == 13 ? ar.RefPoint13 : p == 15 ? ar.RefPoint15 : p == 18 ? ar.RefPoint18 : ar.RefPoint20) = x;
    }
  }

  bool distinctLeads(int column) const {
    unsigned seen = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = poradLead(m_wa, column, k);
      if (lead == 0) continue;
      if (seen & (1u << lead)) return false;
      seen |= 1u << lead;
    }
    return true;
  }

  bool anyTrace() const {
    for (int i = 1; i <= 6; ++i)
      if (m_wa.StageTraceLevels[i] != 0) return true;
    return false;
  }

  // Leads that kept few usable cycles get doubled side-angle limits in the second pass.
  void widenAngles() {
    for (int column = 1; column <= columnCount(m_wa); ++column) {
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int lead = poradLead(m_wa, column, k);
        if (lead == 0) continue;
        int usable = 0;
        for (int ci = 1; ci <= cycleCount(m_wa, column); ++ci) usable += m_wa.LeadCycleClass(lead, ci) == 0;
        if (usable < 5 * m_wa.WindowCount) m_wa.AngleFactor[lead] = 2;
      }
    }
  }

  // Whether `function` holds the plain function `routine`.
  template <class Plain, class Function>
  static bool is(const Function& function, Plain routine) {
    const Plain* plain = function.template target<Plain>();
    return plain && *plain == routine;
  }

  WorkArea& m_wa;
  LeadCycleSearches m_searches;
  bool m_built = false;  // every routine the program's own (BuiltSearches)
  TremorWalkMemo m_memo;
  AveragedParameterMemo m_averaged;
  ColumnPointMemo m_votes;
  RepeatedSubPass m_repeated;  // of the cycle in work
};

}  // namespace

void ApproximateLeadComplexes(WorkArea& wa, const LeadCycleSearches& searches) { StageThree(wa, searches).run(); }

void ApproximateLeadComplexes(WorkArea& wa) { ApproximateLeadComplexes(wa, BuiltLeadCycleSearches()); }

void SetRepeatedSubPassCheck(RepeatedSubPassCheck* check) { t_repeatCheck = check; }

}  // namespace talvesk::analysis
