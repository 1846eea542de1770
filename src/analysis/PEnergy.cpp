#include "analysis/PEnergy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/CoreServices.h"
#include "analysis/Dumps.h"
#include "analysis/LeadForms.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

std::string num(double v, int precision, int decimals) { return formatFixed(v, precision, decimals); }
std::string num(int v) { return std::to_string(v); }

// The two largest and two smallest values of a series; 0 is "empty".
struct Extremes {
  float& max;
  float& max2;
  float& min;
  float& min2;

  void clear() { max = max2 = min = min2 = 0; }
  void add(float v) {
    if (v > max) {
      max2 = max;
      max = v;
    } else if (v > max2) {
      max2 = v;
    }
    if (min == 0 || v < min) {
      min2 = min;
      min = v;
    } else if (min2 == 0 || v < min2) {
      min2 = v;
    }
  }
};

class PEnergy {
 public:
  explicit PEnergy(WorkArea& wa) : m_wa(wa) {}

  void run() {
    if (m_wa.Ar_w != 0) dropPLockedToPreviousT();
    clearResults();
    for (int col = 1; col <= columnCount(m_wa); ++col)
      if (!chooseWorkCycles(col)) return;
    measureCyclePq();
    findNarrowP();
    for (int col = 1; col <= columnCount(m_wa); ++col) findMostSimilarPair(col);
    votePreliminaryPq();
    if (tracing()) DebugLog(m_wa, " Характерные Р без синхронизации по ci");
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = columnLead(m_wa, col, k);
        if (n == 0) continue;
        characteristicP(col, n);
        SetLeadPForm(m_wa, n);
      }
  }

 private:
  bool tracing() const { return m_wa.StageTraceLevels[6] > 0; }
  int cycles(int col) const { return cycleCount(m_wa, col); }
  int lead(int col, int k) const { return columnLead(m_wa, col, k); }
  bool usable(int n, int ci) const { return m_wa.LeadCycleClass(n, ci) == 0; }
  double ap1(int n, int ci) const { return m_wa.C3(n, ci, 1); }
  double ap2(int n, int ci) const { return m_wa.C3(n, ci, 2); }
  double pd(int n, int ci) const { return m_wa.C3(n, ci, 24); }
  double pq(int n, int ci) const { return m_wa.C3(n, ci, 25); }
  int point1(int col, int ci) const { return m_wa.ColumnPoints.Point1(col, ci); }
  int point5(int col, int ci) const { return m_wa.ColumnPoints.Point5(col, ci); }
  int point6(int col, int ci) const { return m_wa.ColumnPoints.Point6(col, ci); }
  double dpq(int col, int ci) const { return m_wa.Dpq(col, ci); }
  bool work(int col, int ci) const { return m_wa.WorkCycle(col, ci) != 0; }

  // A P duration short enough for the narrow P waves when the record has both.
  bool pFilter(double p) const {
    return m_wa.NarrowPDuration == 0 || p < m_wa.PMin2 + (static_cast<double>(m_wa.PMax2) - m_wa.PMin2) / 2;
  }

  // ---- P waves that keep their distance to the previous T end ----------------

  // Offsets of the lead's P onset and of its point 4 from the previous T end,
  // for a normal cycle whose P begins right behind that T. A missing point
  // leaves the cycle out.
  bool nearPreviousT(int col, int n, int ci, int& d1, int& d4) const {
    if (m_wa.Eks(col, ci) != 0 || !usable(n, ci)) return false;
    const int t = m_wa.Xt(col, ci - 1), p1 = m_wa.KeyPoints(n, ci, 1), p4 = m_wa.KeyPoints(n, ci, 4);
    if (t <= 0 || p1 <= 0 || p4 <= 0) return false;
    d1 = p1 - t;
    d4 = p4 - t;
    return d1 < 30;
  }

  // A wave that stays locked to the T end while the RR changes is part of the
  // T, not a P: when such pairs are common, the P parameters of those cycles
  // are dropped.
  void dropPLockedToPreviousT() {
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = lead(col, k);
        if (n == 0) continue;
        for (int pass = 1; pass <= 2; ++pass) {
          int pairs = 0;
          for (int w = 2; w <= cycles(col); ++w) {
            int d1w = 0, d4w = 0;
            if (!(m_wa.Eks(col, w - 1) == 0 || m_wa.RR(col, w - 1) > 0.8 * m_wa.R_R)) continue;
            if (!nearPreviousT(col, n, w, d1w, d4w)) continue;
            for (int l = w + 1; l <= cycles(col); ++l) {
              int d1l = 0, d4l = 0;
              if (std::abs(m_wa.RR(col, w - 1) - m_wa.RR(col, l - 1)) <= 35) continue;
              if (!nearPreviousT(col, n, l, d1l, d4l)) continue;
              if (std::abs(d1w - d1l) >= 20 || std::abs(d4w - d4l) >= 20) continue;
              ++pairs;
              if (pass == 2)
                for (int ci : {w, l})
                  for (int p : {1, 2, 3, 25}) m_wa.C3(n, ci, p) = 0;
            }
          }
          if (!(pairs > 5 * m_wa.WindowCount)) break;
        }
      }
  }

  void clearResults() {
    m_wa.PQPrelim = 0;
    m_wa.RecordPDuration = 0;
    m_wa.NarrowPDuration = 0;
    m_wa.PPMean = 0;
    m_wa.PPMin = 0;
    m_wa.Dpq.fill(0);
    m_wa.Dp.fill(0);
    m_wa.PQWeight.fill(0);
    m_wa.PPInterval.fill(0);
    m_wa.PPMark.fill(0);
    m_wa.WorkCycle.fill(0);
    m_wa.PQSource.fill(0);
    m_wa.WorkCycleCount.fill(0);
    m_wa.PEnergyAmp1.fill(0);
    m_wa.PEnergyAmp2.fill(0);
    m_wa.PDurRef.fill(0);
    m_wa.PEnergyParam17.fill(0);
    m_wa.PEnergySimCount.fill(0);
    m_wa.Har.fill(0);
    m_wa.HarValid.fill(0);
  }

  // ---- Work cycles ------------------------------------------------------------

  // Whether lead n's P of cycle ci counts for the cycle's energy: the middle
  // chest leads only when their PQ ends well after the previous T.
  bool leadCounts(int col, int n, int ci) const {
    if (!usable(n, ci)) return false;
    if (m_wa.LeadCountCopy >= 6 && m_wa.ChannelCount >= 6 && n >= 8 && n <= 11)
      return ci > 1 && pq(n, ci) * 250 < m_wa.RR(col, ci - 1) - m_wa.QTNormSamples - 60;
    return true;
  }

  bool enoughLeads(int col, int ci) const {
    return m_cnt[ci] >= m_wa.DetectionPresets.AnchorLeads || (col == 2 && m_cnt[ci] >= 2);
  }

  void measureEnergy(int col, bool withArit) {
    m_cnt.fill(0);
    m_esum.fill(0);
    m_wa.WorkCycleCount[col] = 0;
    for (int ci = 1; ci <= cycles(col); ++ci) {
      if (m_wa.Eks(col, ci) != 0 || point6(col, ci) <= 0 || m_wa.LikeReferenceCycle(col, ci) == 0) continue;
      if (withArit && (m_wa.Arit(col, ci) == 5 || m_wa.Arit(col, ci) == 7)) continue;
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = lead(col, k);
        if (n == 0 || !leadCounts(col, n, ci)) continue;
        ++m_cnt[ci];
        m_esum[ci] += ap1(n, ci) + ap2(n, ci);
      }
      if (enoughLeads(col, ci)) ++m_wa.WorkCycleCount[col];
    }
  }

  bool tooFewWorkCycles(int col) const {
    const int count = m_wa.WorkCycleCount[col];
    return count == 0 || (count < 2 && m_wa.PacedMode == 0 && m_wa.ConductionClass == 0);
  }

  void refuse() { RefuseAnalysis(m_wa, analysisMessage(1)); }

  // The mean P energy of the counted cycles, leaving out one cycle far above
  // all others in a long enough column.
  double meanEnergy(int col) const {
    const int count = m_wa.WorkCycleCount[col];
    auto counted = [&](int ci) { return m_wa.Eks(col, ci) != 3 && enoughLeads(col, ci); };
    int outlier = 0;
    if (cycles(col) > 8) {
      for (int ci = 1; ci <= cycles(col); ++ci)
        if (counted(ci) && (outlier == 0 || m_esum[ci] > m_esum[outlier])) outlier = ci;
      for (int ci = 1; ci <= cycles(col) && outlier != 0; ++ci)
        if (ci != outlier && counted(ci) && m_esum[ci] > 0.8 * m_esum[outlier]) outlier = 0;
    }
    if (count <= 1) return 0;
    double sum = 0;
    for (int ci = 1; ci <= cycles(col); ++ci)
      if (ci != outlier && counted(ci)) sum += m_esum[ci];
    return sum / (outlier != 0 ? count - 1 : count);
  }

  bool previousCycleAllows(int col, int ci) const {
    if (ci == 1) return m_wa.X6(col, 1) > 50;
    const int rr = m_wa.RR(col, ci - 1);
    return m_wa.Eks(col, ci - 1) == 0 || rr > 200 || rr > 0.8 * m_wa.R_R;
  }

  bool chooseWorkCycles(int col) {
    for (int ci = 1; ci <= kMaxCycles; ++ci) m_wa.WorkCycle(col, ci) = 0;
    if (m_wa.ColumnPoints.Point6(col, 1) < 60) m_wa.ColumnPoints.Point6(col, 1) = 0;
    measureEnergy(col, true);
    if (m_wa.WorkCycleCount[col] < 5 * m_wa.WindowCount) measureEnergy(col, false);
    if (tooFewWorkCycles(col)) {
      refuse();
      return false;
    }
    const double en0 = meanEnergy(col);
    // A paced record whose every complex is paced shows no P at all: its
    // cycles are no less fit for the later steps for that, and none of them
    // lies below a mean energy of 0.
    const bool noPAnywhere =
        m_wa.PacedMode != 0 && std::none_of(m_esum.begin(), m_esum.end(), [](double e) { return e > 0; });
    for (double share : {0.7, 0.5, 0.25}) {
      m_wa.WorkCycleCount[col] = 0;
      for (int ci = 1; ci <= cycles(col); ++ci) {
        if (m_wa.Eks(col, ci) == 3 || !previousCycleAllows(col, ci)) continue;
        if (m_cnt[ci] > m_wa.DetectionPresets.Preset2 && (m_esum[ci] > share * en0 || noPAnywhere)) {
          m_wa.WorkCycle(col, ci) = 1;
          ++m_wa.WorkCycleCount[col];
        }
      }
      if (!(m_wa.WorkCycleCount[col] < 5 * m_wa.WindowCount)) break;
    }
    if (tracing()) {
      DebugLog(m_wa, "средняя энергия En_0=" + num(en0, 4, 1));
      std::string line = num(m_wa.WorkCycleCount[col]) + " циклов в работу  En:";
      for (int ci = 1; ci <= cycles(col); ++ci)
        if (work(col, ci)) line += num(ci) + "=" + num(m_esum[ci], 4, 1) + "  ";
      DebugLog(m_wa, line);
    }
    if (m_wa.WorkCycleCount[col] < 1) {
      refuse();
      return false;
    }
    return true;
  }

  // ---- Cycle PQ and P duration ------------------------------------------------

  void measureCyclePq() {
    Extremes pqRange{m_wa.PQMax, m_wa.PQMax2, m_wa.PQMin, m_wa.PQMin2};
    Extremes pRange{m_wa.PMax, m_wa.PMax2, m_wa.PMin, m_wa.PMin2};
    pqRange.clear();
    pRange.clear();
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int ci = 1; ci <= cycles(col); ++ci) {
        const int p1 = point1(col, ci), p5 = point5(col, ci), p6 = point6(col, ci);
        if (p6 <= 0 || p1 <= 0) continue;
        if (m_wa.ChannelCount == 1) {
          const int n = lead(col, 1);
          m_wa.Dpq(col, ci) = n != 0 ? m_wa.C3(n, ci, 25) : 0.0f;
        } else {
          m_wa.Dpq(col, ci) = static_cast<float>((p6 - p1) / 250.0);
        }
        if (p5 > 0) m_wa.Dp(col, ci) = static_cast<float>((p5 - p1) / 250.0);
        if (tracing())
          DebugLog(m_wa, "ci=" + num(ci) + "  Dpq=" + num(dpq(col, ci), 6, 3) + "  Dp=" + num(m_wa.Dp(col, ci), 6, 3));
        if (!work(col, ci) || m_wa.Eks(col, ci) != 0 || !(dpq(col, ci) > 0.06)) continue;
        pqRange.add(m_wa.Dpq(col, ci));
        if (p5 > 0) pRange.add(m_wa.Dp(col, ci));
      }
    if (tracing())
      DebugLog(m_wa, "Предварит PQ= " + num(m_wa.PQMin2, 6, 3) + " - " + num(m_wa.PQMax2, 6, 3) +
                         "     Предварит P= " + num(m_wa.PMin2, 6, 3) + " - " + num(m_wa.PMax2, 6, 3));
  }

  // ---- Narrow and wide P ----------------------------------------------------------

  // Narrow P waves that begin right behind the previous T while the wide ones
  // keep a distance from it are T-P fusions: the narrow duration is noted so
  // that the later steps can keep to the narrow waves.
  void findNarrowP() {
    const double pSpan = static_cast<double>(m_wa.PMax2) - m_wa.PMin2;
    if (!(pSpan > 0.03)) return;
    const double dP = 0.35 * pSpan, dPQ = 0.35 * (static_cast<double>(m_wa.PQMax2) - m_wa.PQMin2);
    int narrow = 0, wide = 0;
    double narrowTP = 0, wideTP = 0, narrowDp = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int ci = 2; ci <= cycles(col); ++ci) {
        if (m_wa.Eks(col, ci) == 3 || point6(col, ci) <= 0 || point1(col, ci) <= 0 || point5(col, ci) <= 0) continue;
        const double dp = m_wa.Dp(col, ci);
        const int prevT = m_wa.ColumnPoints.Point18(col, ci - 1);
        if (!(dp > 0) || prevT <= 0) continue;
        const int tp = point1(col, ci) - prevT;
        if (dp < m_wa.PMin2 + dP && dpq(col, ci) < m_wa.PQMin2 + dPQ) {
          ++narrow;
          narrowTP += tp;
          narrowDp += dp;
        } else if (dp > m_wa.PMax2 - dP && dpq(col, ci) > m_wa.PQMax2 - dPQ) {
          ++wide;
          wideTP += tp;
        }
      }
    if (!(narrow > m_wa.WindowCount && wide > m_wa.WindowCount)) return;
    const double tpn = narrowTP / narrow, tpw = wideTP / wide;
    if (tracing()) DebugLog(m_wa, "Интервал T_P для узких и широких Р = " + num(tpn, 6, 3) + " - " + num(tpw, 6, 3));
    if (tpn < 50 && ((tpw < 15 && tpn - tpw > 7) || (tpw <= 20 && tpn - tpw > 15)))
      m_wa.NarrowPDuration = static_cast<float>(narrowDp / narrow);
  }

  // ---- The two most similar cycles of a column ----------------------------------

  // The P values of one lead of a cycle, as pairSimilarity reads them.
  struct LeadP {
    bool usable;
    double ap1, ap2, pq;
  };
  // A cycle of the pair search: its Dpq and the P values of the column's
  // leads, in position order.
  struct PairCycle {
    int ci;
    double dpq;
    std::array<LeadP, kLeads> leads;
  };

  double pairSimilarity(const PairCycle& w, const PairCycle& l, std::size_t leadCount) const {
    double g = 0;
    for (std::size_t k = 0; k < leadCount; ++k) {
      const LeadP& a = w.leads[k];
      const LeadP& b = l.leads[k];
      if (!a.usable || !b.usable) continue;
      double e = std::min(a.ap1, b.ap1) - std::fabs(a.ap1 - b.ap1) + std::min(a.ap2, b.ap2) - std::fabs(a.ap2 - b.ap2);
      if (a.pq > 0 && b.pq > 0) {
        const double u = std::min(0.9, std::fabs(a.pq - b.pq) + std::fabs(a.pq - w.dpq) + std::fabs(b.pq - l.dpq));
        if (e > 0) e *= 1 - u;
      } else if (e > 0) {
        e *= 0.1;
      }
      g += e;
    }
    const double v = std::min(0.4, std::fabs(w.dpq - l.dpq));
    if (g > 0) g *= 1 - 2 * v;
    return g;
  }

  void findMostSimilarPair(int col) {
    // The cycles that may pair, with their P values gathered once in cycle
    // order (the column's leads in position order, as each pair reads them):
    // nothing is written while the pairs are weighed.
    std::size_t leadCount = 0;
    std::array<int, kLeads> columnLeads{};
    for (int k = 1; k <= m_wa.ChannelCount; ++k)
      if (const int n = lead(col, k); n != 0) columnLeads[leadCount++] = n;
    m_pairCycles.clear();
    m_pairCycles.reserve(static_cast<std::size_t>(std::max(cycles(col), 0)));
    for (int ci = 1; ci <= cycles(col); ++ci) {
      if (!work(col, ci) || point6(col, ci) >= 2500) continue;
      PairCycle& c = m_pairCycles.emplace_back();
      c.ci = ci;
      c.dpq = dpq(col, ci);
      for (std::size_t k = 0; k < leadCount; ++k) {
        const int n = columnLeads[k];
        c.leads[k] = {usable(n, ci), ap1(n, ci), ap2(n, ci), pq(n, ci)};
      }
    }
    int ci10 = 0, ci20 = 0;
    double best = 0;
    for (std::size_t a = 0; a < m_pairCycles.size(); ++a)
      for (std::size_t b = a + 1; b < m_pairCycles.size(); ++b) {
        const double g = pairSimilarity(m_pairCycles[a], m_pairCycles[b], leadCount);
        if (g > best) {
          best = g;
          ci10 = m_pairCycles[a].ci;
          ci20 = m_pairCycles[b].ci;
        }
      }
    if (ci10 != 0 && ci20 != 0)
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int n = lead(col, k);
        if (n == 0) continue;
        double a1 = 0, a2 = 0;
        int parts = 0;
        for (int ci : {ci10, ci20}) {
          if (!usable(n, ci)) continue;
          if (pq(n, ci) != 0 && dpq(col, ci) != 0 && !(std::fabs(pq(n, ci) - dpq(col, ci)) < 0.08)) continue;
          a1 += ap1(n, ci);
          a2 += ap2(n, ci);
          ++parts;
        }
        if (parts == 0) continue;
        m_wa.Har(1, n) = static_cast<float>(a1 / parts);
        m_wa.Har(2, n) = static_cast<float>(a2 / parts);
        m_wa.HarValid[n] = 1.0f;
      }
    if (tracing()) traceSimilarPair(col, ci10, ci20);
  }

  void traceSimilarPair(int col, int ci10, int ci20) const {
    DebugLog(m_wa, " два схожих цикла ci10=" + num(ci10) + "  ci20=" + num(ci20));
    std::string leads = "Отведен", amp1 = "Ap1_har", amp2 = "Ap2_har";
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int n = lead(col, k);
      if (n == 0) continue;
      leads += "\t" + num(n);
      const bool valid = m_wa.HarValid[n] != 0;
      amp1 += "\t" + (valid ? num(m_wa.Har(1, n), 6, 2) : std::string("     "));
      amp2 += "\t" + (valid ? num(m_wa.Har(2, n), 6, 2) : std::string("     "));
    }
    DebugLog(m_wa, leads);
    DebugLog(m_wa, amp1);
    DebugLog(m_wa, amp2);
  }

  // ---- Preliminary PQ ---------------------------------------------------------------

  void votePreliminaryPq() {
    m_wa.PQPrelimWeight = 0;
    struct Voter {
      int col, ci;
      double dpq;
    };
    std::vector<Voter> voters;
    int workCycles = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      workCycles += m_wa.WorkCycleCount[col];
      for (int ci = 1; ci <= cycles(col); ++ci)
        if (work(col, ci) && dpq(col, ci) > 0.05 && pFilter(m_wa.Dp(col, ci))) voters.push_back({col, ci, dpq(col, ci)});
    }
    const Voter* winner = nullptr;
    int bestS = 0;
    double bestD = 0;
    for (const Voter& a : voters) {
      int s = 0;
      double d = 0;
      for (const Voter& b : voters) {
        const double diff = std::fabs(a.dpq - b.dpq);
        if (diff < 0.05) {
          ++s;
          d += diff;
        }
      }
      if (winner == nullptr || s > bestS || (s == bestS && d < bestD)) {
        winner = &a;
        bestS = s;
        bestD = d;
      }
    }
    if (winner != nullptr && bestS > 2 * m_wa.WindowCount) {
      m_wa.PQPrelim = m_wa.Dpq(winner->col, winner->ci);
      m_wa.PQPrelimWeight = workCycles > 0 ? static_cast<float>(static_cast<double>(bestS) / workCycles) : 0.0f;
    } else {
      winner = nullptr;
    }
    if (tracing())
      DebugLog(m_wa, "DPQ0=" + num(m_wa.PQPrelim, 6, 3) + "  по istl=" + num(winner ? winner->col : 0) +
                         "  ci=" + num(winner ? winner->ci : 0) + " wespq=" + num(m_wa.PQPrelimWeight, 6, 2));
  }

  // ---- Characteristic P of a lead ---------------------------------------------------

  bool pCandidate(int col, int n, int ci) const {
    return work(col, ci) && usable(n, ci) && pd(n, ci) > 0 && pFilter(pd(n, ci));
  }

  // The P values of one candidate cycle of a lead, as characteristicP reads them.
  struct PCandidate {
    int ci;
    double ap1, ap2, pd, pq, dpq;
  };

  void characteristicP(int col, int n) {
    // The candidates and their values, gathered once in cycle order: the pair
    // loop below reads them for every pair, and nothing it writes (the lead's
    // characteristic P) is among them.
    std::array<PCandidate, kMaxCycles> candidates;
    std::size_t candidateCount = 0;
    for (int ci = 1; ci <= cycles(col); ++ci)
      if (pCandidate(col, n, ci)) candidates[candidateCount++] = {ci, ap1(n, ci), ap2(n, ci), pd(n, ci), pq(n, ci), dpq(col, ci)};
    // The weight of each alike pair, worked out once for both of its cycles:
    // the weight of l for w is bit for bit that of w for l (each difference
    // is the exact negation of the other, min and the sums are symmetric; a
    // zero of either sign adds nothing to a sum that starts at +0). A cycle's
    // sum then takes its pairs in the same order as before.
    const std::size_t m = candidateCount;
    m_alike.assign(m * m, 0);
    m_pairWeight.resize(m * m);
    for (std::size_t a = 0; a < m; ++a) {
      const PCandidate& w = candidates[a];
      for (std::size_t b = a + 1; b < m; ++b) {
        const PCandidate& l = candidates[b];
        const double dA1 = w.ap1 - l.ap1, dA2 = w.ap2 - l.ap2, dP = std::fabs(w.pd - l.pd);
        if (!(std::fabs(dA1) < 0.6 && std::fabs(dA2) < 0.6 && dP < 0.06)) continue;
        double e = (std::min(w.ap1, l.ap1) + std::min(w.ap2, l.ap2)) * (1 - 10 * dP);
        if (w.pq > 0 && l.pq > 0) {
          const double u = std::min(0.2, std::fabs(w.pq - w.dpq) + std::fabs(l.pq - l.dpq));
          if (e > 0) e *= 1 - 2 * u;
        } else if (e > 0) {
          e *= 0.1;
        }
        m_alike[a * m + b] = m_alike[b * m + a] = 1;
        m_pairWeight[a * m + b] = m_pairWeight[b * m + a] = e;
      }
    }
    int ci0 = 0;
    double best = 0;
    for (std::size_t a = 0; a < m; ++a) {
      const PCandidate& w = candidates[a];
      double g = 0;
      int similar = 0;
      for (std::size_t b = 0; b < m; ++b) {
        if (!m_alike[a * m + b]) continue;
        g += m_pairWeight[a * m + b];
        ++similar;
      }
      const int count = m_wa.PEnergySimCount[n];
      if ((g > best && similar >= 0.83 * count) || (g > 1.5 * best && similar >= count / 2.0) || similar > 2 * count) {
        ci0 = w.ci;
        best = g;
        m_wa.PEnergySimCount[n] = static_cast<std::int16_t>(similar);
        m_wa.PEnergyAmp1[n] = m_wa.C3(n, w.ci, 1);
        m_wa.PEnergyAmp2[n] = m_wa.C3(n, w.ci, 2);
        m_wa.PDurRef[n] = m_wa.C3(n, w.ci, 24);
      }
    }
    if (tracing())
      DebugLog(m_wa, "Отв." + num(n) + "  ci0=" + num(ci0) + "  вес схожести dre0=" + num(best, 6, 3) +
                         " число сх.циклов har=" + num(m_wa.PEnergySimCount[n]) + "  Ap1=" + num(m_wa.PEnergyAmp1[n], 4, 1) +
                         "  Ap2=" + num(m_wa.PEnergyAmp2[n], 4, 1) + "  дл.P=" + num(m_wa.PDurRef[n], 6, 3));
    if (ci0 != 0 && m_wa.PEnergySimCount[n] >= m_wa.WindowCount)
      averageCharacteristicP(col, n, ci0);
    else
      keepPlainMeans(col, n);
  }

  void raiseP(int n) {
    if (m_wa.PEnergyAmp1[n] > m_wa.TC(n, 1)) m_wa.TC(n, 1) = m_wa.PEnergyAmp1[n];
    const double a2 = m_wa.PEnergyAmp2[n] - m_wa.Trem[n] / 20.0;
    if (a2 > m_wa.TC(n, 2)) m_wa.TC(n, 2) = static_cast<float>(a2);
  }

  void averageCharacteristicP(int col, int n, int ci0) {
    int count = 0, count17 = 0, form5 = 0;
    double a1 = 0, a2 = 0, p = 0, p17 = 0;
    for (int l = 1; l <= cycles(col); ++l) {
      if (!work(col, l) || !usable(n, l) || !(pd(n, l) > 0)) continue;
      if (!(std::fabs(ap1(n, ci0) - ap1(n, l)) < 0.5 && std::fabs(ap2(n, ci0) - ap2(n, l)) < 0.5 &&
            std::fabs(pd(n, ci0) - pd(n, l)) < 0.05))
        continue;
      ++count;
      a1 += ap1(n, l);
      a2 += ap2(n, l);
      p += pd(n, l);
      if (m_wa.C3(n, l, 17) > 0) {
        ++count17;
        p17 += m_wa.C3(n, l, 17);
      }
      if (m_wa.P3(n, l, 7) == 5) ++form5;
    }
    if (count == 0) return;  // ci0 itself always counts
    m_wa.PEnergyAmp1[n] = static_cast<float>(a1 / count);
    m_wa.PEnergyAmp2[n] = static_cast<float>(a2 / count);
    const double mean = p / count;
    if (mean < m_wa.PDurRef[n]) m_wa.PDurRef[n] = static_cast<float>((mean + m_wa.PDurRef[n]) / 2);
    if (count17 > 0) m_wa.PEnergyParam17[n] = static_cast<float>(roundHalfEven(p17 / count17));
    raiseP(n);
    m_wa.TC(n, 24) = m_wa.PDurRef[n];
    if (m_wa.PEnergyParam17[n] > m_wa.TC(n, 17)) m_wa.TC(n, 17) = m_wa.PEnergyParam17[n];
    m_wa.LeadComplexFlags(n, 7) =
        (form5 > 0.4 * count && m_wa.Trem[n] < 3 && m_wa.FlutterAmplitude[n] == 0) ? std::int16_t{5} : std::int16_t{0};
    if (tracing())
      DebugLog(m_wa, "усреднено  Ap1=" + num(m_wa.PEnergyAmp1[n], 4, 1) + "  Ap2=" + num(m_wa.PEnergyAmp2[n], 4, 1) +
                         "  P=" + num(m_wa.PDurRef[n], 6, 3));
  }

  // Too few alike P waves: the lead keeps the plain means of its small ones.
  void keepPlainMeans(int col, int n) {
    if (tracing()) DebugLog(m_wa, "мало характерных Р");
    m_wa.LeadComplexFlags(n, 7) = 0;
    int count = 0;
    double a1 = 0, a2 = 0;
    for (int l = 1; l <= cycles(col); ++l) {
      if (!work(col, l) || !usable(n, l) || !(ap1(n, l) < 4 && ap2(n, l) < 4)) continue;
      ++count;
      a1 += ap1(n, l);
      a2 += ap2(n, l);
    }
    if (count > 0) {
      a1 /= count;
      a2 /= count;
      m_wa.PEnergyAmp1[n] = a1 < 0.151 ? 0.0f : static_cast<float>(a1);
      m_wa.PEnergyAmp2[n] = a2 < 0.151 ? 0.0f : static_cast<float>(a2);
    }
    raiseP(n);
  }

  WorkArea& m_wa;
  // Lead count and P energy of each cycle of the column in work.
  std::array<int, kMaxCycles + 1> m_cnt{};
  std::array<double, kMaxCycles + 1> m_esum{};
  // characteristicP's pairs of candidate cycles (row-major, one row per
  // candidate): whether the two are alike, and their weight if so.
  std::vector<std::uint8_t> m_alike;
  std::vector<double> m_pairWeight;
  // findMostSimilarPair's cycles of the column in work.
  std::vector<PairCycle> m_pairCycles;
};

}  // namespace

void MeasurePEnergy(WorkArea& wa) { PEnergy(wa).run(); }

}  // namespace talvesk::analysis
