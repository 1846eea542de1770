/*
 * Finds out whether the P wave changes its form from cycle to cycle, and turns that into record
 * findings and episodes. SelectMigrationCycles picks the two most alike cycles of each column and
 * rebuilds the reference P (Har) and the averaged complex from them. AnalyseMigration compares the
 * P of each lead and cycle with that reference, codes the difference, and weighs the codes of a
 * cycle's leads into one mark through MigrationLadder. FindMigrationEpisodes counts the marks and
 * looks for the longest marked run. The three share their results only through the WorkArea, so
 * they have to run in this order.
 */
#include "analysis/Migration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Dumps.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

bool traceOn(const WorkArea& wa) { return wa.StageTraceLevels[6] > 0; }

// The P parameters of a lead in a cycle (seconds for durations).
struct PWave {
  // The order of the fields matters: pWave fills them by position from parameters 1, 2, 3, 24 and
  // 25.
  double ap1 = 0, ap2 = 0, pmax = 0, pd = 0, pq = 0;
};

PWave pWave(const WorkArea& wa, int lead, int c) {
  return {wa.C3(lead, c, 1), wa.C3(lead, c, 2), wa.C3(lead, c, 3), wa.C3(lead, c, 24), wa.C3(lead, c, 25)};
}

// The interval before cycle c is stored at index c - 1, so entry 0 belongs to the time before the
// first cycle. A cycle number out of range gives 0.
int rrBefore(const WorkArea& wa, int column, int c) { return c >= 1 && c <= kMaxCycles ? wa.RR(column, c - 1) : 0; }
int point6(const WorkArea& wa, int column, int c) { return c >= 1 && c <= kMaxCycles ? wa.ColumnPoints.Point6(column, c) : 0; }

// Slope of the lead's samples from position a to position b (a < b); flat
// when either position lies outside the sample row. Always in line: a few
// reads, asked hundreds of times from the migration tests.
[[gnu::always_inline]] inline double slope(const WorkArea& wa, int lead, int a, int b) {
  if (a < 1 || b > kSampleRows || b <= a) return 0;
  return static_cast<double>(wa.EcgSamples(lead, b) - wa.EcgSamples(lead, a)) / (b - a);
}

// (a[j] + b[j]) / 2 rounded half to even into mean[j], j = 0 .. kLength - 1:
// the floor half, (a & b) + ((a ^ b) >> 1), raised by one when the sum is odd
// (a ^ b odd) and that floor half is odd. Every term stays a SmallInt, so the
// compiler can take the entries eight at a time in 16-bit lanes.
template <int kLength>
void meansOfTwo(const std::int16_t* __restrict a, const std::int16_t* __restrict b, std::int16_t* __restrict mean) {
  for (int j = 0; j < kLength; ++j) {
    // For 3 and 4 the floor half is 3 and odd, so it is raised to 4; for 2 and 3 it is 2 and even,
    // so 2.5 becomes 2.
    const std::int16_t odd = static_cast<std::int16_t>(a[j] ^ b[j]);
    const std::int16_t floorHalf = static_cast<std::int16_t>((a[j] & b[j]) + (odd >> 1));
    mean[j] = static_cast<std::int16_t>(floorHalf + (odd & floorHalf & 1));
  }
}

// The cycle's P and PQ end well before the next T can reach them.
bool clearOfT(const WorkArea& wa, int column, int c, double seconds) {
  // With 250 samples before the cycle and a QTNormSamples of 100, the given time must stay under
  // 90 samples.
  return seconds * kSamplesPerSecond < rrBefore(wa, column, c) - wa.QTNormSamples - 60;
}

std::string fixed2(double x) { return formatFixed(x, 6, 2); }
std::string fixed1(double x) { return formatFixed(x, 4, 1); }

// ---------------------------------------------------------------------------
// Two cycles per column whose P waves agree best, for a clean reference P.

class SimilarCycles {
 public:
  SimilarCycles(WorkArea& wa, int column) : m_wa(wa), m_col(column), m_cycles(cycleCount(wa, column)) {}

  void run() {
    // With fewer work cycles than three per window no pair is sought; m_first and m_second stay 0,
    // and rebuildLead then only resets the grade of each lead.
    if (m_wa.WorkCycleCount[m_col] >= 3.0 * m_wa.WindowCount) choosePair();
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (n != 0) rebuildLead(n);
    }
  }

 private:
  double dpq(int c) const { return m_wa.Dpq(m_col, c); }
  bool work(int c) const { return m_wa.WorkCycle(m_col, c) == 1; }

  // What betweenCycles reads of one lead of a cycle.
  struct LeadP {
    bool usable;  // a lead at the position, and its cycle measured
    double ap1, ap2, pq;
  };
  // What betweenCycles reads of one cycle: whether its P and PQ end clear of
  // the previous T, its Dpq, and its leads in position order.
  struct CycleP {
    bool clear;
    double dpq;
    std::array<LeadP, kLeads> leads;
  };

  void choosePair() {
    double best = -1000;
    const double prelim = m_wa.PQPrelim;
    // withinColumn of a cycle is asked for once per pair it belongs to, and
    // nothing it reads changes while the pairs are weighed: each cycle's value
    // is worked out the first time and kept.
    std::vector<double> within(static_cast<std::size_t>(std::max(m_cycles, 0) + 1));
    std::vector<bool> known(within.size(), false);
    auto withinOf = [&](int c) {
      const auto i = static_cast<std::size_t>(c);
      if (!known[i]) {
        within[i] = withinColumn(c);
        known[i] = true;
      }
      return within[i];
    };
    // Likewise the values betweenCycles reads of each work cycle, gathered
    // once: the column's leads are the nonzero ones of its positions (at most
    // kLeads), each with whether it passes the lead filter whatever the cycles.
    std::size_t leadCount = 0;
    std::array<int, kLeads> leads{};
    std::array<bool, kLeads> plain{};
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (n == 0) continue;
      // Leads that are not plain take part in a pair only when both cycles are clear of the T
      // wave, which betweenCycles tests for each pair.
      plain[leadCount] = n < 8 || n == 12 || m_wa.ChannelCount < 6;
      leads[leadCount++] = n;
    }
    // Left unset for the cycles out of work, which no pair reads.
    const std::unique_ptr<CycleP[]> cycles(new CycleP[within.size()]);
    for (int c = 1; c <= m_cycles; ++c) {
      if (!work(c)) continue;
      CycleP& x = cycles[static_cast<std::size_t>(c)];
      x.clear = clearOfT(m_wa, m_col, c, dpq(c));
      x.dpq = dpq(c);
      for (std::size_t k = 0; k < leadCount; ++k) {
        const int n = leads[k];
        x.leads[k] = {m_wa.LeadCycleClass(n, c) == 0, m_wa.C3(n, c, 1), m_wa.C3(n, c, 2), m_wa.C3(n, c, 25)};
      }
    }
    for (int w = 1; w <= m_cycles; ++w) {
      // The earlier cycle of a pair must lie closer to the preliminary PQ than the later one has
      // to. With a preliminary value of 0.16, cycles at 0.17 and then 0.22 are weighed; in the
      // reverse order the pair is passed over.
      if (!work(w) || !(std::fabs(dpq(w) - prelim) <= 0.02)) continue;
      for (int l = w + 1; l <= m_cycles; ++l) {
        if (!work(l) || !(std::fabs(dpq(l) - prelim) <= 0.07) || !(std::fabs(dpq(l) - dpq(w)) <= 0.07)) continue;
        double wesci = 0, rasci = 0;
        betweenCycles(w > 1, cycles[static_cast<std::size_t>(w)], cycles[static_cast<std::size_t>(l)], plain, leadCount,
                      wesci, rasci);
        const double re2 = (withinOf(w) + withinOf(l)) / m_wa.ChannelCount;
        // Two cycle sums of 12 together over 6 channels give re2 = 2; with wesci = 3 and rasci = 1
        // the score is 1 + 3 - 1 = 3.
        const double wes0 = 0.5 * re2 + wesci - rasci;
        // The strict comparison keeps the earlier pair on a tie. A pair whose agreement is not
        // above 1.5 times its disagreement is never taken, so a column may end without a pair.
        if (wes0 > best && wesci > 1.5 * rasci) {
          best = wes0;
          m_first = w;
          m_second = l;
          if (traceOn(m_wa))
            DebugLog(m_wa, std::to_string(w) + " и " + std::to_string(l) + "   Интегр.сх wes0= " + fixed2(wes0) +
                               "   сх меж ними wesci= " + fixed2(wesci) + "   расх меж ними rasci= " + fixed2(rasci) +
                               "   сх внутри столбцов re2= " + fixed2(re2));
        }
      }
    }
  }

  // The agreement (wesci) and disagreement (rasci) of the P waves of cycles w
  // and l over the column's leads; afterFirst: w is not the column's first.
  static void betweenCycles(bool afterFirst, const CycleP& w, const CycleP& l, const std::array<bool, kLeads>& plain,
                            std::size_t leadCount, double& wesci, double& rasci) {
    // l comes after w in its column, so only w has to be checked for being the first cycle.
    const bool bothClear = afterFirst && w.clear && l.clear;
    for (std::size_t k = 0; k < leadCount; ++k) {
      if (!(plain[k] || bothClear)) continue;
      const LeadP& a = w.leads[k];
      const LeadP& b = l.leads[k];
      if (!a.usable || !b.usable) continue;
      double d = std::fabs(a.ap1 - b.ap1) + std::fabs(a.ap2 - b.ap2);
      double s = std::min(a.ap1, b.ap1) + std::min(a.ap2, b.ap2);
      // Without a PQ in both cycles the amplitudes prove little: agreement counts a tenth and
      // disagreement double.
      if (!(a.pq > 0) || !(b.pq > 0)) {
        s *= 0.1;
        d *= 2;
      } else {
        // PQ values 0.16 and 0.18 with both Dpq at 0.16 give u = 0.04, which adds 0.2 to d and
        // takes 4 percent off s. The cap of 0.6 comes after d has used the full u, so the
        // agreement never loses more than 60 percent.
        double u = std::fabs(a.pq - b.pq) + std::fabs(a.pq - w.dpq) + std::fabs(b.pq - l.dpq);
        d += 5 * u;
        u = std::min(u, 0.6);
        s *= 1 - u;
      }
      wesci += s;
      rasci += d;
    }
  }

  // A baseline that runs steeply from the previous R to this one spoils the P.
  bool steepBaseline(int n, int c) const {
    if (c <= 1) return false;
    const int p0 = point6(m_wa, m_col, c - 1), p1 = point6(m_wa, m_col, c);
    // Points that are not set, or not in rising order, count as no steep baseline.
    return p0 > 0 && p0 < p1 && std::fabs(slope(m_wa, n, p0, p1)) > 0.35;
  }

  // Agreement of the clear, large P waves of the column's leads in cycle c.
  double withinColumn(int c) const {
    const bool clear = c > 1 && clearOfT(m_wa, m_col, c, dpq(c));
    // The partners m of the inner loop depend on m and c only: each position's
    // test and P size are worked out once instead of once per lead n, and the
    // partners that count are listed in position order. The sum takes the
    // same terms in the same order.
    struct Partner {
      double pq, size;  // size: 2 * ap1 + ap2 - tremor, as the sum uses it
    };
    std::array<Partner, kLeads> partners;
    std::size_t partnerCount = 0;
    // steepBaseline of a lead in cycle c, asked by both loops: worked out the
    // first time (0 not asked yet, 1 steep, 2 not steep).
    std::array<std::uint8_t, kLeads + 1> steep{};
    auto steepOf = [&](int n) {
      auto& known = steep[static_cast<std::size_t>(n)];
      if (known == 0) known = steepBaseline(n, c) ? 1 : 2;
      return known == 1;
    };
    const int positions = std::min<int>(m_wa.ChannelCount, kLeads);
    for (int j = 1; j <= positions; ++j) {
      const int m = columnLead(m_wa, m_col, j);
      if (m == 0 || !(m < 8 || m == 12 || clear) || m_wa.LeadCycleClass(m, c) != 0) continue;
      const PWave pm = pWave(m_wa, m, c);
      const double tm = m_wa.Trem[m] / 20.0;
      if (!(pm.pq > 0.05) || !(pm.pmax > 0.3) || !(pm.pmax > tm) || !(pm.pd > 0.04) || steepOf(m)) continue;
      partners[partnerCount++] = {pm.pq, 2 * pm.ap1 + pm.ap2 - tm};
    }
    double re2 = 0;
    for (int i = 1; i <= m_wa.ChannelCount; ++i) {
      const int n = columnLead(m_wa, m_col, i);
      if (n == 0 || !(n < 8 || n == 12 || m_wa.ChannelCount < 6 || clear) || m_wa.LeadCycleClass(n, c) != 0) continue;
      const PWave pn = pWave(m_wa, n, c);
      const double tn = m_wa.Trem[n] / 20.0;
      if (!(pn.pmax > 0.3 + tn) || !(pn.pq > 0.05) || !(pn.pd > 0.04) || steepOf(n)) continue;
      for (std::size_t j = 0; j < partnerCount; ++j) {
        const Partner& pm = partners[j];
        const double q = std::fabs(pn.pq - pm.pq);
        // The weight falls with the PQ difference: 1 at 0, 0.8 at 0.02 and 0.6 at 0.04, and
        // nothing beyond that. A lead that is in the partner list also meets itself, with weight
        // 1, so a single clear lead already scores.
        if (q <= 0.04) re2 += (1 - 10 * q) * pm.size * (2 * pn.ap1 + pn.ap2 - tn);
      }
    }
    return re2;
  }

  void rebuildLead(int n) {
    constexpr int kLength = WorkArea::kAveragedLength;
    // The grade counts the sample windows found for the lead, 0 to 2, and also serves as the index
    // of the next window below.
    m_wa.MigrationLeadGrade[n] = 0;
    if (m_first == 0 || m_second == 0) return;  // the stage-3 averaged complex stays as it is
    const std::int16_t* windows[2] = {};  // the sample windows found, at their first sample
    double ap1 = 0, ap2 = 0;
    int usable = 0;
    for (const int c : {m_first, m_second}) {
      // The amplitudes and the sample windows are collected independently: a cycle can add to Har
      // without giving a window, and the other way round.
      if (m_wa.LeadCycleClass(n, c) == 0) {
        ap1 += m_wa.C3(n, c, 1);
        ap2 += m_wa.C3(n, c, 2);
        ++usable;
      }
      const int refLead = m_wa.ReferenceLead[m_col], kind = m_wa.ReferencePointKind[m_col];
      if (!isLead(refLead) || kind < 1 || kind > 20) continue;
      // start is the position just before the window, which covers start + 1 to start + kLength. A
      // window that would leave the analysed samples is dropped.
      const int start = m_wa.KeyPoints(refLead, c, kind) - m_wa.ReferencePointOffset - m_wa.AvgComplexRPos;
      if (start <= 0 || start + kLength > m_wa.AnalysisSampleCount) continue;
      (void)m_wa.EcgSamples.at(n, start + kLength);  // the window's end, checked in checked builds
      windows[m_wa.MigrationLeadGrade[n]++] = m_wa.EcgSamples.at(n, start + 1);
    }
    // When neither cycle is measured in this lead, Har keeps its earlier values.
    if (usable > 0) {
      m_wa.Har(1, n) = static_cast<float>(ap1 / usable);
      m_wa.Har(2, n) = static_cast<float>(ap2 / usable);
    }
    // With fewer than two sample windows the lead keeps its stage-3 averaged
    // complex; the grade below 2 keeps the re-measurement from refining it.
    if (m_wa.MigrationLeadGrade[n] < 2) return;
    // The mean of the pair's two windows, sample by sample: the mean of two
    // SmallInts, clampToSmallInt(roundHalfEvenSmall(sum / 2.0)), is their sum
    // halved with its halves going to the even neighbour, always a SmallInt.
    meansOfTwo<kLength>(windows[0], windows[1], m_wa.AveragedComplex.at(n, 1));
  }

  WorkArea& m_wa;
  int m_col;
  int m_cycles;
  int m_first = 0, m_second = 0;
};

}  // namespace

void SelectMigrationCycles(WorkArea& wa) {
  if (traceOn(wa)) DebugLog(wa, "Выбор схожих циклов для анализа мигр    sci[1],sci[2]:");
  // Each column gets a fresh object, so a pair chosen in one column cannot carry over into the
  // next.
  for (int col = 1; col <= columnCount(wa); ++col) SimilarCycles(wa, col).run();
}

// ---------------------------------------------------------------------------
// P change codes, migration marks, stable leads and the PQ behaviour.

namespace {

class MigrationAnalysis {
 public:
  explicit MigrationAnalysis(WorkArea& wa) : m_wa(wa), m_wc(wa.WindowCount) {}

  void run() {
    // These totals and tables are cleared once for the record, because the columns add to them one
    // after another.
    m_wa.Amig = m_wa.Amig2 = m_wa.MigrationMarkMax = m_wa.ConductionState = 0;
    // Plain stores (see zeroBytes): all-zero bytes are the 0 and 0.0 of a fill.
    m_wa.MigrationMark.clear();
    m_wa.wes_m.clear();
    m_wa.wes_a.clear();
    m_wa.MigrationCode.clear();
    const double pqQt = kSamplesPerSecond * (m_wa.RecordQT + static_cast<double>(m_wa.PQPrelim));
    // True when the normal interval leaves fewer than 40 samples beside PQ and QT; 180 samples
    // against 150 leave 30. A value that is missing or zero makes it false.
    m_tpShort = m_wa.RecordQT > 0 && m_wa.NormalRR > 0 && m_wa.PQPrelim > 0 &&
                m_wa.NormalRR - roundHalfEven(pqQt) < 40;
    for (int k = 1; k <= std::min<int>(m_wa.LeadCount, kLeads); ++k) {
      const int n = m_wa.LeadOrder[k];
      if (!isLead(n)) continue;
      m_tSum[n] = static_cast<double>(m_wa.TC(n, 13)) + m_wa.TC(n, 14);
      // Where HarValid is 0, the averaged amplitudes in TC replace Har, so the comparisons below
      // have a reference for these leads as well.
      if (m_wa.HarValid[n] == 0) {
        m_wa.Har(1, n) = m_wa.TC(n, 1);
        m_wa.Har(2, n) = m_wa.TC(n, 2);
      }
    }
    for (int col = 1; col <= columnCount(m_wa); ++col) column(col);
  }

 private:
  struct Ctx {
    int col = 0, c = 0, n = 0;
    PWave p;
    double d = 0;  // Dpq of the cycle
    int rp = 0;
  };

  int eks(int col, int c) const { return c >= 1 && c <= kMaxCycles ? m_wa.Eks(col, c) : 0; }
  double h1(int n) const { return m_wa.Har(1, n); }
  double h2(int n) const { return m_wa.Har(2, n); }
  double t(int n, int p) const { return m_wa.TC(n, p); }
  int minority() const { return m_wa.DetectionPresets.Preset2; }
  int third() const { return m_wa.DetectionPresets.MorphVoteLimit; }
  double pAmp() const { return m_wa.DetectionPresets.Preset10; }

  bool pFilter(double pd) const {
    // With PMin2 = 0.08 and PMax2 = 0.12 a P must be shorter than 0.10. When NarrowPDuration is 0
    // every duration passes.
    return m_wa.NarrowPDuration == 0 || pd < (static_cast<double>(m_wa.PMin2) + m_wa.PMax2) / 2;
  }
  bool leadFilter(const Ctx& x) const {
    // The remaining leads count only if the PQ of the cycle and the PQ of the lead itself both
    // stay clear of the previous T.
    return x.n <= 8 || x.n == 12 || m_wa.ChannelCount < 6 ||
           (clearOfT(m_wa, x.col, x.c, x.d) && clearOfT(m_wa, x.col, x.c, x.p.pq));
  }
  Ctx ctx(int col, int c, int n) const {
    return {col, c, n, pWave(m_wa, n, c), m_wa.Dpq(col, c), rrBefore(m_wa, col, c)};
  }
  // The first cycle has no measured predecessor, so it takes part only when more than 160 samples
  // precede it.
  bool openCycle(int col, int c) const { return c > 1 || m_wa.RR(col, 0) > 160; }

  // The order matters: codeLead writes the codes that stableLeads reads, and marks may then change
  // some of them to -1. progressivePq goes before pqSpread, which does nothing once a conduction
  // state is set. Leads with a Trem of 5 or more are not coded and keep code 0.
  void column(int col) {
    const int cycles = cycleCount(m_wa, col);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, col, k);
      if (n != 0 && m_wa.Trem[n] < 5) codeLead(col, n, cycles);
    }
    stableLeads(col, cycles);
    marks(col, cycles);
    if (traceOn(m_wa)) traceColumn(col, cycles);
    for (int c = 2; c <= cycles; ++c) {
      // A cycle raises the maximum only when it is normal and the one before it is normal too, or
      // when it follows a long enough interval.
      if (eks(col, c) != 0 || !(eks(col, c - 1) == 0 || rrBefore(m_wa, col, c) > 0.8 * m_wa.R_R)) continue;
      if (m_wa.MigrationMark(col, c) > m_wa.MigrationMarkMax)
        m_wa.MigrationMarkMax = static_cast<std::uint8_t>(m_wa.MigrationMark(col, c));
    }
    for (int c = 1; c <= cycles; ++c)
      if (eks(col, c) > 3) ectopicMark(col, c);
    progressivePq(col, cycles);
    pqSpread(col, cycles);
    if (traceOn(m_wa)) DebugLog(m_wa, "IzmPq=" + std::to_string(m_wa.ConductionState));
  }

  // The second largest Ap1 over the lead's clean cycles (0 with fewer than two).
  double secondLargestAp1(int col, int n, int cycles) const {
    // Taking the second largest value keeps one outlying cycle from setting the level. For 0.9,
    // 1.2 and 0.5 the pair moves from (0.9, 0) to (1.2, 0.9) and stays there, so 0.9 is returned.
    double first = 0, second = 0;
    int count = 0;
    for (int c = 1; c <= cycles; ++c) {
      if (!openCycle(col, c) || eks(col, c) == 3 || m_wa.LeadCycleClass(n, c) != 0 || point6(m_wa, col, c) <= 0) continue;
      const PWave p = pWave(m_wa, n, c);
      if (!(p.pq > 0) || !(p.pd > 0) || !(std::fabs(m_wa.Dpq(col, c) - p.pq) < 0.08) || !pFilter(p.pd)) continue;
      if (count == 0 || p.ap1 > first) {
        second = first;
        first = p.ap1;
      } else if (p.ap1 > second || count == 1) {
        second = p.ap1;
      }
      ++count;
    }
    return count >= 2 ? second : 0;
  }

  void codeLead(int col, int n, int cycles) {
    const double a1sec = secondLargestAp1(col, n, cycles);
    for (int c = 1; c <= cycles; ++c) {
      // Cycles passed over here keep the code 0 from the clearing in run().
      if (!openCycle(col, c) || m_wa.LeadCycleClass(n, c) != 0 || point6(m_wa, col, c) <= 0 || eks(col, c) == 3) continue;
      m_wa.MigrationCode(n, c) = cycleCode(ctx(col, c, n), a1sec);
    }
  }

  // Codes 1 to 4 are kinds of change, 0 means no change or nothing to judge, -1 a deviation that
  // is put down to something else, and 5 a P whose timing does not fit, which marks leaves out.
  int cycleCode(const Ctx& x, double a1sec) const {
    const PWave& p = x.p;
    const int col = x.col, c = x.c, n = x.n;
    if ((p.pq == 0 || p.pd == 0) && p.pmax > 0.55) return 5;
    const double pqQt = kSamplesPerSecond * (static_cast<double>(m_wa.PQPrelim) + m_wa.RecordQT);
    const int p6 = point6(m_wa, col, c);
    // With pqQt = 140, lead 9 needs at least 185 samples before the cycle to be judged at all;
    // leads up to 7 skip this test but still have to pass afterT.
    const bool roomy = n <= 7 || c == 1 || x.rp - 45 >= pqQt;
    const bool afterT = c == 1 || m_wa.Xt(col, c - 1) - 10 <= point6(m_wa, col, c - 1) + kSamplesPerSecond * m_wa.RecordQT ||
                        x.rp - 20 >= pqQt;
    if (!roomy || !afterT) return 0;
    int code = 0;
    double a = 0, b = 0;
    const int k1 = m_wa.KeyPoints(n, c, 1), k4 = m_wa.KeyPoints(n, c, 4), k6 = m_wa.KeyPoints(n, c, 6);
    const int k18 = c > 1 ? m_wa.KeyPoints(n, c - 1, 18) : 0;
    const bool nearT = p.pq > 0 && c > 1 && k18 > 0 && k1 - k18 < 40;
    const double prelim = m_wa.PQPrelim;
    if (p.pq > 0) {
      // With both references at 0.16, a PQ of 0.14 only starts the search for an earlier P, 0.10
      // also sets code 5, 0.22 gives 5 without a search, and 0.26 with a large P returns -1.
      if (p.pq - x.d <= 0.04 || p.pq - prelim <= 0.04) {
        if ((x.d - p.pq > 0 && prelim - p.pq > 0.015) || x.d - p.pq > 0.015) {
          if (x.d - p.pq > 0.04 && prelim - p.pq > 0.04) code = 5;
          earlierP(n, x, p6, k6, a, b);
        }
      } else {
        code = 5;
        if (p.pq - x.d > 0.08 && p.pq - prelim > 0.08 && p.pmax > 0.55) return -1;
      }
    }
    if (eks(col, c) == 0 && slopingBaseline(x, p6, k1, k4, k18)) return -1;
    // The amplitudes of the search count only when they exceed the measured ones, so a P found
    // earlier in the samples can prevent a code for a lost amplitude.
    a = std::max(a, p.ap1);
    b = std::max(b, p.ap2);
    code = changeRules(x, a1sec, a, b, code);
    // The form code of the lead's P overrides the kind of change found by the rules, but code 5 is
    // left alone.
    if (code > 0 && code < 5) {
      if (m_wa.P3(n, c, 1) == 1) code = 2;
      else if (m_wa.P3(n, c, 1) == 3) code = 4;
    }
    if (eks(col, c) == 0) {
      // In a normal cycle an overly wide P, a merged steep T, or an amplitude more than 3.5 above
      // the reference is not accepted as a change and gives -1.
      const bool wide = p.pd > 1.5 * m_wa.RecordPDuration && p.pd > 0.14 && (code == 0 || code == 5 || p.pmax > t(n, 3));
      if (wide || (code == 2 && c > 1 && m_wa.PrevTMergedSteep(col, c) != 0) || p.ap1 - h1(n) > 3.5 || p.ap2 - h2(n) > 3.5)
        code = -1;
    }
    // A T that may overlap the P withdraws codes below 4, and also turns -1 into 0. The limit for
    // the T sum is lower when this cycle's P follows the previous wave end closely.
    if (code < 4 && ((m_tSum[n] > 1.0 && m_tpShort) || (m_tSum[n] > 0.7 && nearT))) code = 0;
    return code;
  }

  // A short lead PQ may hide an earlier P: the largest rise and dip of the
  // samples against the straight line towards the R, in tenths.
  void earlierP(int n, const Ctx& x, int p6, int k6, double& a, double& b) const {
    const double span = std::max({static_cast<double>(m_wa.PQPrelim), x.d, static_cast<double>(t(n, 25))});
    // The search starts at the longest of the three PQ estimates before the R and ends 5 samples
    // past the P onset of the lead. The lower bound of 1 keeps it inside the sample row.
    const int j1 = std::max<int>(1, p6 - roundHalfEvenByMode(kSamplesPerSecond * span));
    const int j2 = std::min<int>(p6, k6 - roundHalfEvenByMode(kSamplesPerSecond * x.p.pq) + 5);
    if (j1 < p6) {
      const double s = slope(m_wa, n, j1, p6);
      // On a steeper baseline nothing is searched, and a and b stay 0.
      if (std::fabs(s) < 0.075) {
        // A sample's distance from a line under 0.075 in slope is far below
        // 2^51 in size: rounded without the library call.
        for (int j = j1 + 1; j <= std::min(j2, kSampleRows); ++j) {
          const double dev = roundHalfEvenSmall(m_wa.EcgSamples(n, j) - (m_wa.EcgSamples(n, j1) + s * (j - j1)));
          a = std::max(a, dev);
          b = std::min(b, dev);
        }
      }
    }
    a = a / 10;
    // The dip was kept as a negative number, so its sign is turned here. Samples 8 above and 3
    // below the line give a = 0.8 and b = 0.3.
    b = -b / 10;
  }

  bool slopingBaseline(const Ctx& x, int p6, int k1, int k4, int k18) const {
    // Without a measured onset, the position is estimated from the PQ of the cycle.
    const int onset = k1 > 0 ? k1 : p6 - static_cast<int>(roundHalfEvenByMode(kSamplesPerSecond * x.d));
    // Stretches of 15 samples or fewer are not judged by this slope. From the end of the previous
    // wave the limits below are stricter, 0.2 instead of 0.35.
    if (onset > 0 && onset + 15 < p6 && std::fabs(slope(m_wa, x.n, onset, p6)) > 0.35) return true;
    if (x.c > 1 && k18 > 0) {
      if (k18 + 15 < p6 && std::fabs(slope(m_wa, x.n, k18, p6)) > 0.2) return true;
      if (k18 < k1 && std::fabs(slope(m_wa, x.n, k18, k1)) > 0.2) return true;
    }
    return k1 > 0 && k4 - k1 > 35 && x.p.pmax > 0.55;
  }

  int changeRules(const Ctx& x, double a1sec, double a, double b, int code) const {
    const PWave& p = x.p;
    // The rules overwrite each other, so their order is a ranking: a loss of amplitude gives 1, a
    // larger second component 4, a shifted balance 1 again, and a larger first component 3 at the
    // end. When none applies, the code passed in is returned.
    const double hh1 = h1(x.n), hh2 = h2(x.n);
    const bool filter = pFilter(p.pd);
    // A second component of 1.2 against a reference of 0.2 passes: it grew by 1.0, and 0.2 is
    // below 0.72.
    const bool secondLarger = p.ap2 - hh2 > 0.6 && hh2 < 0.6 * p.ap2 && (p.ap2 - hh2 > 0.8 || hh1 - p.ap1 < 0.29);
    const bool notRaised = b - p.ap2 < 0.29 && a - p.ap1 < 0.29;
    // The shift is the change in the difference of the components: a reference of 1.0 and 0.2
    // against a P of 0.3 and 0.6 gives |0.8 + 0.3| = 1.1. In lead 2 the limit is then 0.9, because
    // one reference component is small.
    const double shift = std::fabs((hh1 - hh2) - (p.ap1 - p.ap2));
    if (x.n == 2 || x.n == 6) {
      if (a1sec > 0.8 && a1sec - a > 0.47 && a < 0.65 * a1sec) code = 1;
      if (hh1 - a > 0.4 && a < 0.65 * hh1) code = 1;
      if (hh2 - b > 0.7 && b < 0.65 * hh2) code = 1;
      if (secondLarger) code = 4;
      const double lim = hh1 <= 0.3 || hh2 <= 0.3 ? 0.9 : 1.4;
      if ((hh1 > 0.4 || hh2 > 0.4 || p.pmax > 0.4) && shift > lim && filter && notRaised) code = 1;
    } else {
      if (a1sec >= 0.7 && a1sec - a >= 0.4 && a < 0.65 * a1sec) code = 1;
      if (hh1 - a > 0.5 && a < 0.65 * hh1) code = 1;
      if (hh2 - b > 0.8 && b < 0.65 * hh2) code = 1;
      if (secondLarger) code = 4;
      const double lim = (hh1 > 0.3 && hh2 > 0.3) || (p.ap1 > 0.3 && p.ap2 > 0.3) ? 1.4 : 0.7;
      if ((hh1 >= 0.4 || hh2 >= 0.4 || p.pmax >= 0.4) && shift > lim && filter && notRaised) code = 1;
    }
    // A first component of 0.9 against a reference of 0.5 gives 3: it is 0.4 larger, and 0.5 is
    // below 0.54.
    if (p.ap1 - hh1 > 0.29 && hh1 < 0.6 * p.ap1 && filter) code = 3;
    return code;
  }

  void stableLeads(int col, int cycles) {
    const int work = m_wa.WorkCycleCount[col];
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, col, k);
      // Only leads with a clear averaged P that is alike in at least half of the work cycles can
      // count as stable.
      if (n == 0 || !(t(n, 1) > 0.4) || !(m_wa.PEnergySimCount[n] >= 0.5 * work)) continue;
      int changed = 0, small = 0;
      for (int c = 2; c <= cycles; ++c) {
        const Ctx x = ctx(col, c, n);
        const double rp = x.rp, rr = m_wa.R_R;
        if (eks(col, c) != 0 || m_wa.LeadCycleClass(n, c) != 0) continue;
        if (!(rp > 0.8 * rr || (rp > 0.6 * rr && rp > 180)) || !leadFilter(x)) continue;
        if (!(eks(col, c - 1) == 0 || rp > 0.8 * rr)) continue;
        const int code = m_wa.MigrationCode(n, c);
        // A cycle also counts as changed without a change code, when its first component is below
        // 0.4 or its PQ is more than 0.04 away from the averaged one.
        if ((code > 0 && code < 5) || x.p.ap1 < 0.4 || (x.p.ap1 <= 0.4 && x.p.pq == 0) ||
            (x.p.pq > 0 && std::fabs(x.p.pq - t(n, 25)) > 0.04))
          ++changed;
        if (x.p.ap1 < 0.7) ++small;
      }
      // With a WindowCount of 2, up to two changed cycles are allowed, and up to four when the
      // column has more than ten cycles. As soon as one is changed, the P must be alike in as many
      // cycles as there are work cycles.
      if (changed <= 2 * m_wc && (changed <= m_wc || cycles > 10) &&
          (changed == 0 || m_wa.PEnergySimCount[n] >= work)) {
        ++m_wa.Amig;
        if (small < 2 * m_wc && t(n, 3) >= 1.2) ++m_wa.Amig2;
      }
    }
  }

  void marks(int col, int cycles) {
    for (int c = 1; c <= cycles; ++c) {
      if (eks(col, c) == 3) continue;
      // m collects the evidence for a change, w the evidence for the usual P, and count the leads
      // that differ by more than 0.5. MigrationLadder weighs the three against each other.
      double m = 0, w = 0;
      int count = 0;
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = columnLead(m_wa, col, k);
        if (n == 0) continue;
        const Ctx x = ctx(col, c, n);
        // This is a reference into the table: setting it to -1 below changes the stored code that
        // the episode search reads later.
        int& code = m_wa.MigrationCode(n, c);
        if (!leadFilter(x) || m_wa.LeadCycleClass(n, c) != 0 || code == 5) continue;
        const PWave& p = x.p;
        const double trem = m_wa.Trem[n] / 5.0;
        const double fromAveraged = std::fabs(p.ap1 - t(n, 1)) + std::fabs(p.ap2 - t(n, 2)) - trem;
        if (code == 0 || code == -1) {
          // Unchanged leads speak for the usual P only when their PQ lies within 0.04 of the
          // cycle's; what they still differ from the averaged P is added to m.
          if (p.pmax > 0.4 && p.pq > 0 && x.d > 0 && 10 * std::fabs(p.pq - x.d) < 0.4) {
            w += std::min<double>(t(n, 1), p.ap1) + std::min<double>(t(n, 2), p.ap2);
            if (fromAveraged > 0) m += fromAveraged;
          }
        } else {
          // The larger deviation counts, from Har or from the averaged P. With Trem = 1,
          // deviations of 0.6 and 0.5 become 0.4 and 0.3, so 0.4 is added to m, but the lead is
          // not counted.
          const double d = std::max(std::fabs(p.ap1 - h1(n)) + std::fabs(p.ap2 - h2(n)) - trem, fromAveraged);
          if (d <= 0) {
            code = -1;
          } else {
            if (d > 0.5) ++count;
            m += d;
          }
        }
      }
      m_wa.wes_m(col, c) = m;
      m_wa.wes_a(col, c) = w;
      m_wa.MigrationMark(col, c) = static_cast<std::int16_t>(MigrationLadder(m_wa, m, w, count));
    }
  }

  void ectopicMark(int col, int c) {
    const double m = m_wa.wes_m(col, c), w = m_wa.wes_a(col, c);
    // Cycles with Eks above 3 end with mark 0 or 1 only. A 1 needs a mark of at least 2 and a
    // weight of change well above a third of P_energ and the weight of the usual P.
    const bool none = m <= m_wa.P_energ / 3.0 || m_wa.MigrationMark(col, c) < 2 ||
                      (m <= w + 0.5 && (m <= 0.6 * minority() + 0.6 + w || third() + 0.5 <= w));
    m_wa.MigrationMark(col, c) = none ? 0 : 1;
  }

  void progressivePq(int col, int cycles) {
    for (int c = 1; c <= cycles - 2; ++c) {
      if (eks(col, c) != 0 || m_wa.ConductionState == 2) continue;
      bool strong = true;
      // All three cycles need a strong PQ, while only the first has to be normal.
      for (int i = c; i <= c + 2; ++i) strong = strong && m_wa.PQWeight(col, i) > 3 * pAmp();
      const double p0 = m_wa.Dpq(col, c), p1 = m_wa.Dpq(col, c + 1), p2 = m_wa.Dpq(col, c + 2);
      if (!strong || !(p1 > 0.2)) continue;
      // One of the two steps must be above 0.04 and the other above 0.007. PQ values of 0.18, 0.23
      // and 0.24 pass with steps of 0.05 and 0.01.
      if (!((p0 + 0.04 < p1 && p1 + 0.007 < p2) || (p0 + 0.007 < p1 && p1 + 0.04 < p2))) continue;
      m_wa.ConductionState = 2;
      m_wa.TC(0, 37) = m_wa.PQMin;
      m_wa.TC(0, 38) = m_wa.PQMax;
      // The PQ before the lengthening replaces the record value only when it lies within the
      // measured range.
      if (m_wa.PQMin <= p0 && p0 <= m_wa.PQMax) m_wa.TC(0, 25) = static_cast<float>(p0);
    }
  }

  void pqSpread(int col, int cycles) {
    if (m_wa.ConductionState != 0 || !(m_wa.PQPrelim > 0)) return;
    int small = 0, moderate = 0, large = 0;
    for (int c = 1; c <= cycles; ++c) {
      if (eks(col, c) >= 2 || !(m_wa.PQWeight(col, c) > 3 * pAmp())) continue;
      const double d = std::fabs(m_wa.Dpq(col, c) - static_cast<double>(m_wa.PQPrelim));
      // Differences from 0.022 to 0.04 are counted in no group.
      if (d < 0.022) ++small;
      else if (d > 0.1) ++large;
      else if (d > 0.04) ++moderate;
    }
    // With a WindowCount of 2, three large differences give state 3 if no more than three are
    // small; otherwise six moderate or large ones give state 1.
    if (large > m_wc && large >= small) m_wa.ConductionState = 3;
    else if (moderate + large >= 3 * m_wc) m_wa.ConductionState = 1;
  }

  void traceColumn(int col, int cycles) const {
    DebugLog(m_wa, "Amig=" + std::to_string(m_wa.Amig) + "  Amig2=" + std::to_string(m_wa.Amig2) +
                       "   P_energ=" + formatFixed(m_wa.P_energ, 6, 1));
    std::string line = "n";
    for (int c = 1; c <= cycles; ++c) line += "\t" + std::to_string(c);
    DebugLog(m_wa, line);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, col, k);
      if (n == 0) continue;
      line = std::to_string(n);
      for (int c = 1; c <= cycles; ++c) line += "\t" + std::to_string(m_wa.MigrationCode(n, c));
      DebugLog(m_wa, line);
    }
    line = "Mig10";
    for (int c = 1; c <= cycles; ++c) line += "\t" + std::to_string(m_wa.MigrationMark(col, c));
    DebugLog(m_wa, line);
    line = "wes_m";
    for (int c = 1; c <= cycles; ++c) line += "\t" + fixed1(m_wa.wes_m(col, c));
    DebugLog(m_wa, line);
    line = "wes_a";
    for (int c = 1; c <= cycles; ++c) line += "\t" + fixed1(m_wa.wes_a(col, c));
    DebugLog(m_wa, line);
  }

  WorkArea& m_wa;
  double m_wc;
  bool m_tpShort = false;
  double m_tSum[kLeads + 1] = {};
};

}  // namespace

// Each test names the excuses for a lower mark, and the higher mark is returned only when none of
// them holds. For example m = 10, w = 1, c = 4 with P_energ = 6, both vote presets at 1 and an
// ExclusionLimit of 2 beats the limits 5, 5, 4 and 2 and gives 3.
int MigrationLadder(const WorkArea& wa, double m, double w, int c) {
  const auto& pr = wa.DetectionPresets;
  const double e = wa.P_energ, clm = pr.Preset5;
  const int minority = pr.Preset2, third = pr.MorphVoteLimit;
  if (!(m <= e / 1.2 || m <= 5 * w || m <= minority + third + w + 1 || c <= pr.ExclusionLimit)) return 3;
  if (!(m <= clm || m <= 2 || m <= e / 5 || m <= 0.8 * w || c <= pr.SparePositions)) return 2;
  if (!((m <= e / 3 && m <= 0.7 * clm) || m <= 1.75 * w || m <= 0.3 * clm + w || c <= minority)) return 2;
  if (!((m <= w + 0.4 && m <= 1.2 * w) || m <= 0.42 * clm || c == 0)) return 1;
  if (!(((m <= w - 0.4 || m <= 0.6 + 0.4 * clm) && (m <= w - 0.5 - 0.2 * third || m <= 0.8 + 0.5 * clm)) ||
        c <= minority))
    return 1;
  // What is left is 0 when the change is small or no lead counts, and -1 when it stays undecided.
  if (m <= e / 6 || c == 0 || (m <= w + 0.2 && m <= minority + 0.5)) return 0;
  return -1;
}

void AnalyseMigration(WorkArea& wa) { MigrationAnalysis(wa).run(); }

// ---------------------------------------------------------------------------
// Record findings and episodes of migration.

namespace {

class MigrationEpisodes {
 public:
  explicit MigrationEpisodes(WorkArea& wa) : m_wa(wa), m_wc(wa.WindowCount) {}

  void run() {
    m_wa.w_m.fill(0);
    m_wa.w_a.fill(0);
    m_wa.n_m.fill(0);
    if (m_wa.Ar_ == 1) changingLeads();
    // afterEctopic runs before the count because it turns marks into -1, which then no longer
    // count as positive.
    for (int col = 1; col <= columnCount(m_wa); ++col) afterEctopic(col);
    countMarks();
    if (m_wa.MigrationMarkMax != 0 && m_m3 > 0) m_wa.Ar[2] = 1;
    // The findings and episodes are skipped when a stable lead with a large P exists, when no mark
    // is left, or when too many leads are stable.
    if (!(m_wa.Amig2 == 0 && m_wa.MigrationMarkMax != 0 && m_wa.Amig <= m_wa.DetectionPresets.AnchorLeads)) return;
    findings();
    for (int col = 1; col <= columnCount(m_wa); ++col) episode(col);
  }

 private:
  int eks(int col, int c) const { return c >= 1 && c <= kMaxCycles ? m_wa.Eks(col, c) : 0; }
  int mark(int col, int c) const { return m_wa.MigrationMark(col, c); }
  int minority() const { return m_wa.DetectionPresets.Preset2; }
  double t(int n, int p) const { return m_wa.TC(n, p); }
  double pAmp() const { return m_wa.DetectionPresets.Preset10; }

  bool leadFilter(int col, int c, int n) const {
    if (n <= 8 || n == 12 || m_wa.ChannelCount < 6) return true;
    // Unlike in the migration analysis, the first cycle is never accepted for these leads.
    return c > 1 && clearOfT(m_wa, col, c, m_wa.Dpq(col, c)) && clearOfT(m_wa, col, c, m_wa.C3(n, c, 25));
  }

  void changingLeads() {
    // The count runs on over the columns, so changing leads of different columns add up towards
    // the limit.
    int changed = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      const int cycles = cycleCount(m_wa, col);
      std::vector<std::string> trace{"n\tn_m\tw_m\tw_a"};
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = columnLead(m_wa, col, k);
        if (n == 0 || !(n == 1 || n == 2 || n == 3 || n == 6 || n == 7 || m_wa.ChannelCount < 5)) continue;
        for (int c = 1; c <= cycles; ++c) {
          const int code = m_wa.MigrationCode(n, c);
          if (eks(col, c) != 0 || m_wa.LeadCycleClass(n, c) != 0 || !(c == 1 || eks(col, c - 1) == 0)) continue;
          // Codes -1 and 5 are left out completely; code 0 adds to the weights but not to n_m.
          if (code < 0 || code > 4) continue;
          const PWave p = pWave(m_wa, n, c);
          m_wa.w_m[n] += std::fabs(p.ap1 - t(n, 1)) + std::fabs(p.ap2 - t(n, 2));
          m_wa.w_a[n] += std::min(t(n, 1), p.ap1) + std::min(t(n, 2), p.ap2);
          if (code > 0) ++m_wa.n_m[n];
        }
        const int nm = m_wa.n_m[n];
        // With a WindowCount of 2 and 20 cycles, five changed cycles are enough if their weight is
        // above 10 and above the weight of the usual P.
        if (nm >= 2 * m_wc && nm > cycles / 7.0 && m_wa.w_m[n] > 2.0 * nm && m_wa.w_a[n] < m_wa.w_m[n]) ++changed;
        trace.push_back(std::to_string(n) + "\t" + std::to_string(nm) + "\t" + fixed1(m_wa.w_m[n]) + "\t" +
                        fixed1(m_wa.w_a[n]));
      }
      if (changed > minority()) m_wa.Ar[2] = 1;
      if (traceOn(m_wa))
        for (const auto& line : trace) DebugLog(m_wa, line);
    }
  }

  void afterEctopic(int col) {
    const double minorityLimit = 0.5 * minority() + m_wa.DetectionPresets.MorphVoteLimit + 1;
    for (int c = 2; c <= cycleCount(m_wa, col); ++c) {
      const int before = eks(col, c - 1);
      const int rp = rrBefore(m_wa, col, c);
      if (eks(col, c) != 0 || !(before == 1 || before == 2 || before == 4 || before == 5 || before == 6)) continue;
      if (!(rp > 0.8 * m_wa.R_R || rp > 180)) continue;
      if (!(mark(col, c) > 1 || (mark(col, c) > 0 && m_wa.wes_m(col, c) > minorityLimit))) continue;
      // Each matching cycle overwrites the code, so the last one in the record decides.
      m_wa.SummaryCodes[20] = rp <= 1.7 * m_wa.RR_[col] ? 2 : 4;
      m_wa.MigrationMark(col, c) = -1;
    }
  }

  void countMarks() {
    m_wa.MigrationMarkMax = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 1; c <= cycleCount(m_wa, col); ++c) {
        if (eks(col, c) != 0) continue;
        // Every normal cycle enters the total, including those whose mark is not counted below;
        // the shares in findings() refer to this total.
        ++m_total;
        const int before = eks(col, c - 1);
        const bool counted = c == 1 || before == 0 ||
                             (before == 1 && rrBefore(m_wa, col, c) > 0.7 * m_wa.R_R && m_wa.Ar_ == 1);
        if (!counted) continue;
        const int v = mark(col, c);
        if (v == 3) ++m_m3;
        if (v == 2) ++m_m2;
        if (v > 0) ++m_mp;
        // This counter also takes the undecided marks of -1, unlike the one for positive marks.
        if (v != 0) ++m_mz;
        if (v > m_wa.MigrationMarkMax) m_wa.MigrationMarkMax = static_cast<std::uint8_t>(v);
      }
    // From here on m_m2 means marks of 2 or more. It is added after the loop so that m_m3 is
    // complete.
    m_m2 += m_m3;
  }

  void findings() {
    const double wc = m_wc, total = m_total;
    const int m2 = m_m2, mp = m_mp, mz = m_mz;
    auto& ar = m_wa.Ar;
    if (m_wa.Ar_ == 1) {
      if (m2 >= wc) ar[2] = 1;
      if (m_wa.Amig == 0) {
        // The more leads are stable, the more marks are needed. With no stable lead, a WindowCount
        // of 2 and 30 cycles, four positive marks are enough if one of them is at least 2.
        if (mp > wc && mp > 0.1 * total && m2 > 0) ar[4] = 1;
      } else if (m_wa.Amig < m_wa.DetectionPresets.ExclusionLimit) {
        if (m2 > wc || (m2 > 0 && mz > wc && mz > 0.1 * total) || mp > 2 * wc) ar[4] = 1;
      } else if (m2 > wc && ((mz > 3 * wc && mz > 0.2 * total) || (mp > 3 * wc && mp > 0.2 * total))) {
        ar[4] = 1;
      }
    } else if (m_wa.Amig == 0 && m_wa.R_R > 130) {
      if (m2 > 2 * wc || (m2 > wc && mz > 2 * wc && mz > 0.2 * total) || (m2 >= wc && mz > 3 * wc && mz > 0.2 * total))
        ar[4] = 1;
      if (mp > 2 * wc && mp > 0.2 * total && m_wa.ConductionState == 1) ar[4] = 1;
      if (m2 >= wc && mz >= 2 * wc && mz > 0.2 * total) ar[2] = 1;
    }
    if (m_wa.R_R > 130) {
      const bool weakP = m_wa.Ar_ == 1 && (m_wa.P_energ < 1.9 || m_wa.ConductionState == 1);
      if (m2 > wc || (m2 >= wc && mp > wc && mp > 0.1 * total) || (mp > 2 * wc && mp > 0.2 * total) ||
          (weakP && mp > wc && mp > 0.1 * total))
        ar[2] = 1;
    }
    // A steady rate with large P waves: only strong marks keep the finding.
    if (m_wa.macss - m_wa.micss < 0.05 * m_wa.micss && m_wa.P_energ > 1.9) {
      // The order matters: Ar[2] may be cleared first, and is then set again when Ar[4] is lowered
      // to it.
      if (m_m3 == 0 && m2 <= wc) ar[2] = 0;
      if (ar[4] != 0) {
        ar[4] = 0;
        ar[2] = 1;
      }
    }
    // This comes last, so more than WindowCount marks of 3 set Ar[4] even after the steady-rate
    // rule has cleared it.
    if (m_m3 > wc) ar[4] = 1;
  }

  // The longest run of normal cycles with a migration mark; cycles with
  // Eks >= 3, and cycles neither normal-marked nor closing, interrupt nothing.
  struct Run {
    int first = 0, last = 0, len = 0;
  };
  Run longestRun(int col) const {
    Run best, cur;
    for (int c = 1; c <= cycleCount(m_wa, col); ++c) {
      const int e = eks(col, c), v = mark(col, c);
      // Such cycles are stepped over without closing the run, so len can be smaller than last -
      // first + 1. Marks 1 and 2, a cycle with Eks 4 and then a mark 1 give first 1, last 4 and
      // len 3.
      if (e >= 3) continue;
      if (e == 0 && v >= 1 && v <= 4) {
        if (cur.len == 0) cur.first = c;
        cur.last = c;
        ++cur.len;
      } else if (v == 0 || e == 1) {
        // The strict comparison keeps the earlier of two equally long runs.
        if (cur.len > best.len) best = cur;
        cur = Run{};
      }
    }
    // A run that reaches the last cycle is not closed in the loop and is compared here.
    if (cur.len > best.len) best = cur;
    return best;
  }

  void episode(int col) {
    const Run run = longestRun(col);
    if (run.len < 3) return;
    // The helper methods below read the episode from these members, so they are set before the
    // first call.
    m_first = run.first;
    m_last = run.last;
    m_len = run.len;
    m_col = col;
    if (traceOn(m_wa))
      DebugLog(m_wa, " Эпизод мигр  с " + std::to_string(m_first) + " " + std::to_string(m_len) + " циклов ");
    int weak = 0;
    for (int c = m_first; c <= m_last; ++c)
      if (eks(col, c) != 3 && m_wa.PQWeight(col, c) < 1.2 * pAmp()) ++weak;
    if (weak > m_len / 2.0) m_wa.Epiz[2] = 1;
    // leadVote has to run before the tests of Epiz below, since it sets the entries they examine;
    // its result also decides which cycles the later checks look at.
    bool flagB = leadVote();
    if (m_wa.Epiz[2] == 0 && m_wa.Epiz[3] == 0 && m_wa.ConductionState == 0 && outsideForm()) {
      m_wa.Epiz[2] = 1;
      flagB = true;
    }
    // The veto is skipped when flagB is set, so an episode found through outsideForm cannot be
    // taken back here.
    if (m_wa.Epiz[2] != 0 && !flagB && vetoSmallP()) m_wa.Epiz[2] = 0;
    if (m_wa.Epiz[3] != 0 && m_wa.ChannelCount > 2 && vetoLowSecond(flagB)) m_wa.Epiz[3] = 0;
    if (m_wa.Epiz[2] != 0 || m_wa.Epiz[4] != 0) episodeRate(flagB);
  }

  bool inEpisode(int c) const { return c >= m_first && c <= m_last; }
  int outsideCount() const { return cycleCount(m_wa, m_col) - (m_last - m_first + 1); }

  // Returns flagB: the episode's P waves have the second component raised.
  bool leadVote() {
    int l2 = 0, l3 = 0, l4 = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (n == 0 || n == 4 || n == 7 || n == 8) continue;
      int c2 = 0, c3 = 0, c4 = 0;
      for (int c = m_first; c <= m_last; ++c) {
        if (eks(m_col, c) == 3 || !leadFilter(m_col, c, n)) continue;
        const int code = m_wa.MigrationCode(n, c);
        c2 += code == 2;
        c3 += code == 3;
        c4 += code == 4;
      }
      const double half = m_len / 2.0;
      // A lead votes only when one code fills more than half of the episode and the other two do
      // not occur. In an episode of 5, three cycles with code 2 and one with code 3 give no vote.
      if (c2 > half && c3 == 0 && c4 == 0) ++l2;
      if (c3 > half && c2 == 0 && c4 == 0) ++l3;
      if (c4 > half && c2 == 0 && c3 == 0) ++l4;
    }
    if (l2 > minority() && l3 == 0 && l4 == 0) {
      m_wa.Epiz[2] = 1;
    } else if (l3 > minority() && l4 < l3) {
      // Codes 3 and 4 both lead to Epiz[3]; only the return value tells them apart.
      m_wa.Epiz[3] = 1;
    } else if (l4 > minority() && l3 < l4) {
      m_wa.Epiz[3] = 1;
      return true;
    } else {
      m_wa.Ar[2] = 1;
    }
    return false;
  }

  // Outside the episode the leads show mostly the usual P form.
  bool outsideForm() const {
    const double rest = outsideCount();
    int a = 0, b = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (n == 0) continue;
      int o1 = 0, o2 = 0;
      for (int c = 1; c <= cycleCount(m_wa, m_col); ++c) {
        if (inEpisode(c) || eks(m_col, c) == 3 || !leadFilter(m_col, c, n)) continue;
        if (m_wa.P3(n, c, 1) == 1) ++o1;
        else ++o2;
      }
      if (o1 > rest / 2) ++a;
      else if (o2 > rest / 4) ++b;
    }
    // Nine leads with the usual form allow at most two others, as 4 * 2 is below 9. With no cycles
    // outside the episode both counts are 0 and the result is false.
    return b <= minority() && 4 * b < a;
  }

  bool vetoSmallP() const {
    int votes = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (n == 0 || !(t(n, 3) >= 0.5)) continue;
      int clear = 0;
      for (int c = m_first; c <= m_last; ++c) {
        if (eks(m_col, c) == 3) continue;
        const PWave p = pWave(m_wa, n, c);
        // The value of the previous cycle serves as a second sign of a P wave, so a lead can be
        // clear even when the measured P is small.
        const int tp = c > 1 ? m_wa.PAmplitudeTP(n, c - 1) : 0;
        const bool filter = n <= 8 || n == 12 || m_wa.ChannelCount < 6 ||
                            (c > 1 && p.pq > 0 && clearOfT(m_wa, m_col, c, m_wa.Dpq(m_col, c)) &&
                             clearOfT(m_wa, m_col, c, p.pq)) ||
                            (c > 1 && tp > 4);
        if (filter && (p.pmax - m_wa.Trem[n] / 10.0 > 0.3 || (c > 1 && tp - m_wa.Trem[n] > 4))) ++clear;
      }
      if (clear > m_len / 2.0) ++votes;
    }
    // A P that stays visible in enough leads contradicts Epiz[2], and the caller then clears it.
    return votes > minority();
  }

  bool vetoLowSecond(bool flagB) const {
    int votes = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = columnLead(m_wa, m_col, k);
      if (!(n == 2 || n == 3 || n == 6)) continue;
      int count = 0;
      for (int c = 1; c <= cycleCount(m_wa, m_col); ++c) {
        // With flagB the cycles outside the episode are examined, without it those inside.
        if (inEpisode(c) == flagB || eks(m_col, c) == 3 || m_wa.LeadCycleClass(n, c) != 0) continue;
        const PWave p = pWave(m_wa, n, c);
        if (p.ap2 < p.ap1 && (!flagB || p.ap1 > 0.4)) ++count;
      }
      if (count > m_len / 2.0) ++votes;
    }
    // Two of the three leads must agree; one is enough when fewer than five channels were
    // recorded.
    return votes >= 2 || (votes >= 1 && m_wa.ChannelCount < 5);
  }

  void episodeRate(bool flagB) {
    const int col = m_col;
    auto rr = [&](int c) { return m_wa.RR(col, c); };
    long sum = 0;
    int count = 0;
    // The rate comes from intervals inside the episode, or from those outside when flagB is set.
    // Intervals next to a cycle with Eks 3 or more are left out.
    if (!flagB) {
      for (int c = m_first; c < m_last; ++c)
        if (eks(col, c) < 3 && eks(col, c + 1) < 3) sum += rr(c), ++count;
    } else {
      for (int c = 1; c <= cycleCount(m_wa, col) && c < kMaxCycles; ++c)
        if (!inEpisode(c) && eks(col, c) < 3 && eks(col, c + 1) < 3 && rr(c) > 0) sum += rr(c), ++count;
    }
    if (count == 0) return;
    const long mean = roundHalfEven(static_cast<double>(sum) / count);
    if (mean <= 0) return;
    for (int c = m_first; c < m_last; ++c) {
      if (eks(col, c) >= 3 || eks(col, c + 1) >= 3) continue;
      // One uneven interval ends the method before anything is written. With a mean of 200, an
      // interval of 223 fails because 0.9 * 223 is 200.7, and one of 179 because it is below 180.
      if (mean < 0.9 * rr(c) || rr(c) < 0.9 * mean) return;
    }
    // A mean interval of 200 gives 75.
    m_wa.TC(0, 35) = static_cast<float>(roundHalfEven(15000.0 / mean));
    for (int c = m_first; c <= m_last; ++c)
      if (eks(col, c) < 3) m_wa.Eks(col, c) = 2;
    if (traceOn(m_wa)) {
      std::string line = "Ep ";
      for (int i = 1; i <= 9; ++i) line += "   " + std::to_string(m_wa.Epiz[i]);
      DebugLog(m_wa, line);
    }
  }

  WorkArea& m_wa;
  double m_wc;
  int m_total = 0, m_m3 = 0, m_m2 = 0, m_mp = 0, m_mz = 0;
  int m_col = 0, m_first = 0, m_last = 0, m_len = 0;
};

}  // namespace

void FindMigrationEpisodes(WorkArea& wa) { MigrationEpisodes(wa).run(); }

}  // namespace talvesk::analysis
