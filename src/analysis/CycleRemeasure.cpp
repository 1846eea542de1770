/*
 * Appends each analysed lead's averaged complex to its row of EcgSamples, behind the record, and
 * measures it there as cycle 0 with the same kind of searches that serve ordinary cycles. The
 * complexes are copied first, then the expected positions are set once for the call, then the
 * leads are measured one by one. For a lead, block means and an extrema scan give the QRS, a base
 * line is laid to each side of it, and the boundary searches fill Approx.CycleParams. Mode 0 turns
 * those parameters into the lead's TC row; any other mode only refines P and PQ values already
 * there. A nonzero LeadCycleClass(lead, 0) stops a lead's measurement between steps.
 */
#include "analysis/CycleRemeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/ApproxRecord.h"
#include "analysis/CycleExtrema.h"
#include "analysis/CycleSupport.h"
#include "analysis/CycleWaves.h"
#include "analysis/LeadForms.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kTail = WorkArea::kAveragedLength;

// AnalysisSampleCount raised over the averaged complex for the call, restored
// on every way out.
class SampleCountGuard {
 public:
  SampleCountGuard(WorkArea& wa, int count) : m_wa(wa), m_saved(wa.AnalysisSampleCount) { wa.AnalysisSampleCount = count; }
  ~SampleCountGuard() { m_wa.AnalysisSampleCount = m_saved; }
  SampleCountGuard(const SampleCountGuard&) = delete;
  SampleCountGuard& operator=(const SampleCountGuard&) = delete;

 private:
  WorkArea& m_wa;
  std::int32_t m_saved;
};

// The `length` entries of a table from `first` on (of row `row` for a
// two-index table), as a pointer to the first: the run is looked up at both
// ends, so checked builds check every entry a copy of it touches.
template <class Table2D>
auto* checkedRun(Table2D& table, int row, int first, int length) {
  (void)table.at(row, first + length - 1);
  return table.at(row, first);
}
template <class Table1D>
auto* checkedRun(Table1D& table, int first, int length) {
  (void)table.at(first + length - 1);
  return table.at(first);
}

// Positions in LeadOrder count from 1: with 6 channels, 1..6 give column 1 and 7..12 column 2, and
// anything beyond stays in column 2. A ChannelCount of 0 is taken as 1 to avoid dividing by it.
int columnOfPosition(const WorkArea& wa, int k) {
  const int channels = wa.ChannelCount > 0 ? wa.ChannelCount : 1;
  return std::clamp((k - 1) / channels + 1, 1, 2);
}

class Remeasure {
 public:
  Remeasure(WorkArea& wa, int mode, const LeadCycleSearches& searches)
      : m_wa(wa), m_ar(wa.Approx), m_mode(mode), m_searches(searches), m_base(wa.SampleBufLen) {}

  void run() {
    const int leadCount = std::min<int>(m_wa.LeadCount, kLeads);
    for (int k = 1; k <= leadCount; ++k) {
      const int lead = m_wa.LeadOrder[k];
      if (!isLead(lead)) continue;
      std::copy_n(checkedRun(m_wa.AveragedComplex, lead, 1, kTail), kTail, checkedRun(m_wa.EcgSamples, lead, m_base + 1, kTail));
    }
    m_wa.AveragedComplexMode = 1;
    SampleCountGuard guard(m_wa, m_base + kTail);
    setExpectations();
    for (int k = 1; k <= leadCount; ++k) {
      const int lead = m_wa.LeadOrder[k];
      if (isLead(lead)) measureLead(columnOfPosition(m_wa, k), lead);
    }
    // Reset here because measureLead has several early returns that leave it at 1.
    m_ar.RemeasureMode = 0;
  }

 private:
  // The Op values count samples back from R, so a negative one lies after it: with R at m_base +
  // 80, an Op13 of -25 gives m_base + 105. An Op of 0 means no expectation and stays 0, except for
  // RefPoint13, which falls back to 40 samples after R. The cap keeps the later points inside the
  // copied complex.
  void setExpectations() {
    m_rPos = m_base + m_wa.AvgComplexRPos;
    m_ar.QrsOnsetRef = static_cast<std::int16_t>(m_rPos);
    const int cap = m_base + 197;
    auto expected = [&](std::int16_t op, bool clamp) -> std::int16_t {
      if (op == 0) return 0;
      const int x = m_rPos - op;
      return static_cast<std::int16_t>(clamp ? std::min(x, cap) : x);
    };
    m_ar.RefPoint1 = expected(m_wa.Op1, false);
    m_ar.RefPoint13 = static_cast<std::int16_t>(m_wa.Op13 != 0 ? expected(m_wa.Op13, true) : std::min(m_rPos + 40, cap));
    m_ar.RefPoint15 = expected(m_wa.Op15, true);
    m_ar.RefPoint18 = expected(m_wa.Op18, true);
    m_ar.RefPoint20 = expected(m_wa.Op20, true);
  }

  bool usable(int lead) const { return m_wa.LeadCycleClass(lead, 0) == 0; }

  // The block means of the averaged complex, as stage 2 takes them over the
  // record: the 39 whole blocks of five samples in m_base + 1..m_base + 199
  // (the last four samples make no block), each mean at its block's middle,
  // kNoSample at every other entry up to m_base + kTail.
  void fiveSampleMeans(int lead) {
    // 39 blocks cover 195 samples, with middles at m_base + 3, 8, ... 193. The base line walks in
    // measureLead step by five to move from one middle to the next.
    constexpr int kBlocks = 39;
    WriteBlockMeans(checkedRun(m_wa.EcgSamples, lead, m_base + 1, 5 * kBlocks),
                    checkedRun(m_wa.LeadsMean5, lead, m_base + 1, 5 * kBlocks), kBlocks);
    m_wa.LeadsMean5.fillRow(lead, m_base + 5 * kBlocks + 1, m_base + kTail, kNoSample);
  }

  void measureLead(int column, int lead) {
    if (!usable(lead)) {
      // Blanked so that no earlier means remain in this lead's tail.
      m_wa.LeadsMean5.fillRow(lead, m_base + 1, m_base + kTail, kNoSample);
      return;
    }
    m_ar.RemeasureMode = 1;
    fiveSampleMeans(lead);
    m_wa.uiz(lead, 0) = 0;
    m_wa.izl(lead, 0) = NearestDefinedSample(m_wa, lead, m_rPos);
    m_wa.diz(lead, 0) = 5;
    std::copy_n(checkedRun(m_wa.EcgSamples, lead, m_base + 1, kTail), kTail, checkedRun(m_wa.LeadWorkB, m_base + 1, kTail));

    const int start = m_rPos - 10;
    const bool slow = m_wa.R_R > 120;
    // With R at m_base + 80 and no Op13, RefPoint13 is m_base + 120, so the scan ends at m_base +
    // 130 when R_R is above 120 and at m_base + 122 otherwise.
    int end = m_ar.RefPoint13 > 0 ? m_ar.RefPoint13 + (slow ? 10 : 2) : start + (slow ? 40 : 30);
    end = std::min(end, m_base + 194);
    ScanCycleExtrema(m_wa, start, end, lead, 0);
    // Entry 5 is the one copied into R below. Without it the lead is refused before any of the
    // nine point tables is changed.
    if (m_wa.CycleExtrema[5] == 0) {
      m_wa.LeadCycleClass(lead, 0) = 1;
      return;
    }
    // The order must match CycleExtrema[1..9].
    LeadCycleTable* points[9] = {&m_wa.Qn, &m_wa.Q0, &m_wa.R1, &m_wa.S1, &m_wa.R, &m_wa.S0, &m_wa.R2, &m_wa.S2, &m_wa.ST};
    for (int i = 0; i < 9; ++i) (*points[i])(lead, 0) = m_wa.CycleExtrema[i + 1];
    // The QRS itself sample by sample, undefined just outside it.
    const int qn = std::max<int>(m_wa.Qn(lead, 0), m_base + 1), st = std::min<int>(m_wa.ST(lead, 0), m_base + kTail);
    for (int j = qn; j <= st; ++j) m_wa.LeadsMean5(lead, j) = m_wa.EcgSamples(lead, j);
    if (qn - 1 > m_base) m_wa.LeadsMean5(lead, qn - 1) = kNoSample;
    if (st + 1 <= m_base + kTail) m_wa.LeadsMean5(lead, st + 1) = kNoSample;
    // Looked up again because the QRS now has an entry at each sample, possibly nearer to R than
    // the block middle found before.
    m_wa.izl(lead, 0) = NearestDefinedSample(m_wa, lead, m_rPos);

    ClearLeadCycleResults(m_wa, lead, 0);
    m_ar.RemeasureMode = 1;
    const int x0 = NearestDefinedSample(m_wa, lead, m_rPos - 1);
    if (x0 == 0) {
      m_wa.LeadCycleClass(lead, 0) = 1;
      return;
    }
    const int level = m_wa.LeadsMean5(lead, x0);
    auto distance = [&](int x) { return std::abs(m_wa.LeadsMean5(lead, x) - level); };
    // Moves the left end of the base line towards R while the next mean is closer to the level at
    // x0 by more than 1. Distances 40, 30, 29 move it from m_base + 3 to m_base + 8 and stop
    // there.
    int s = NearestDefinedSample(m_wa, lead, m_base + 3);
    while (s < m_base + 15 && s < x0 - 5 && distance(s + 5) < distance(s) - 1) s += 5;
    // The right end starts from the first expected point that is set, in the order 20, 18, 13, and
    // moves outward on any gain.
    const int want = m_ar.RefPoint20 > 0 ? m_ar.RefPoint20 : (m_ar.RefPoint18 > 0 ? m_ar.RefPoint18 : m_ar.RefPoint13);
    int e = NearestDefinedSample(m_wa, lead, want);
    while (e > 0 && e < m_base + 192 && distance(e + 5) < distance(e)) e += 5;

    m_ar.BaseX0 = static_cast<std::int16_t>(x0);
    m_ar.BaseY0 = static_cast<std::int16_t>(level);
    m_ar.D1 = m_ar.D1Start = static_cast<std::int16_t>(s);
    m_ar.D2 = static_cast<std::int16_t>(e);
    m_ar.BaseYD1 = m_wa.LeadsMean5(lead, s);
    m_ar.BaseYD2 = m_wa.LeadsMean5(lead, e);
    const double leftSlope = x0 != s ? static_cast<double>(level - m_ar.BaseYD1) / (x0 - s) : 0.0;
    m_ar.BaseSlope = static_cast<float>(leftSlope);
    // Negated here but not on the right side, so that on both sides a base line falling away from
    // R gives a negative angle. A drop of 40 over 80 samples is a slope of 0.5 and a B0 of about
    // -14 degrees.
    m_ar.B0 = static_cast<float>(-std::atan2(0.5 * m_ar.BaseSlope, 1.0) * kDegreesPerRadian);

    // Carried from search to search, and on into the right side by reference.
    int k = 0;
    if (m_searches.CheckTremor) m_searches.CheckTremor(m_wa, lead, 0, -1);
    if (usable(lead) && m_searches.LeftPart1) m_searches.LeftPart1(m_wa, k, lead, 0);
    if (usable(lead) && m_searches.LeftPart2) m_searches.LeftPart2(m_wa, column, lead, 0, k);
    if (!usable(lead)) return;
    if (m_mode == 0) measureRightSide(column, lead, k, x0, level, e);
    else refinePWave(lead);
  }

  void measureRightSide(int column, int lead, int& k, int x0, int level, int e) {
    const double slope = e != x0 ? static_cast<double>(m_ar.BaseYD2 - level) / (e - x0) : 0.0;
    // Overwrites the left side's slope and angle, so the left searches must be finished by now.
    m_ar.BaseSlope = static_cast<float>(slope);
    m_ar.B0 = static_cast<float>(std::atan2(0.5 * m_ar.BaseSlope, 1.0) * kDegreesPerRadian);
    if (m_searches.CheckTremor) m_searches.CheckTremor(m_wa, lead, 0, +1);
    if (usable(lead) && m_searches.RightPart1) m_searches.RightPart1(m_wa, k, lead, 0);
    if (usable(lead) && m_searches.RightPart2) m_searches.RightPart2(m_wa, k, column, lead, 0);
    if (!usable(lead)) return;
    const auto& p = m_ar.CycleParams;
    if (p[4] == 0 && p[7] == 0 && p[10] == 0) {
      m_wa.LeadCycleClass(lead, 0) = 1;
      return;
    }
    for (int i = 1; i <= 30; ++i) {
      const double v = p[i];
      // Three scales by index: a p[1] of 15 becomes 1.5, entries 15..21 are kept as they are, and
      // a p[25] of 40 becomes 0.16.
      m_wa.TC(lead, i) = static_cast<float>(i <= 14 ? v / 10 : (i <= 21 ? v : v / 250));
    }
    for (int i = 1; i <= 15; ++i) m_wa.LeadComplexFlags(lead, i) = m_ar.CycleFlags[i];
  }

  // The P of the averaged complex replaces the stage-3 values only where the
  // new left side agrees with the P-energy amplitudes and the preliminary PQ.
  void refinePWave(int lead) {
    const auto& p = m_ar.CycleParams;
    // A p[25] of 40 is 0.16, which passes against a PQPrelim of 0.18 but not 0.20.
    if (m_wa.MigrationLeadGrade[lead] < 2 || !(p[25] > 0) || !(std::fabs(p[25] / 250.0 - m_wa.PQPrelim) < 0.03)) return;
    const double a1 = p[1] / 10.0, a2 = p[2] / 10.0;
    const double e1 = m_wa.PEnergyAmp1[lead], e2 = m_wa.PEnergyAmp2[lead];
    const double same = std::min(a1, e1) + std::min(a2, e2);
    const double apart = std::fabs(e1 - a1) + std::fabs(e2 - a2);
    // Amplitudes 1.0 and 0.5 against 1.2 and 0.3 share 1.3 and differ by 0.4, so they agree; 0.4
    // and 0.2 against 1.2 and 0.6 share 0.6 and differ by 1.2, so nothing is changed.
    if (!(same > apart)) return;
    if (a1 > e1) m_wa.TC(lead, 1) = static_cast<float>(a1);
    if (a2 > e2) m_wa.TC(lead, 2) = static_cast<float>(a2);
    m_wa.TC(lead, 3) = std::max(m_wa.TC(lead, 1), m_wa.TC(lead, 2));
    if (p[17] > m_wa.TC(lead, 17)) m_wa.TC(lead, 17) = p[17];
    SetLeadPForm(m_wa, lead);
    // Stored before the duration test, so a rejected P duration still leaves the new PQ in place.
    m_wa.TC(lead, 25) = static_cast<float>(p[25] / 250.0);
    const double pDur = p[24] / 250.0;
    if (!(pDur > 0.04 && pDur < m_wa.PQPrelim)) return;
    const double ref = m_wa.PDurRef[lead];
    // With a reference the nearer duration wins: for 0.10, a new 0.112 replaces 0.13. Without one,
    // the shorter wins.
    if (ref > 0) {
      if (std::fabs(ref - pDur) < std::fabs(ref - m_wa.TC(lead, 24))) m_wa.TC(lead, 24) = static_cast<float>(pDur);
    } else if (pDur < m_wa.TC(lead, 24)) {
      m_wa.TC(lead, 24) = static_cast<float>(pDur);
    }
  }

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int m_mode;
  const LeadCycleSearches& m_searches;
  int m_base;
  // Set by setExpectations, which must run before measureLead.
  int m_rPos = 0;
};

}  // namespace

void RemeasureCycles(WorkArea& wa, int mode, const LeadCycleSearches& searches) {
  Remeasure(wa, mode, searches).run();
}

void RemeasureCycles(WorkArea& wa, int mode) { RemeasureCycles(wa, mode, BuiltLeadCycleSearches()); }

}  // namespace talvesk::analysis
