#include "analysis/PQMeasure.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/CoreServices.h"
#include "analysis/Dumps.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

bool tracing(const WorkArea& wa) { return wa.StageTraceLevels[6] > 0; }

// Limb leads, V6, and every lead of a record with few channels: the leads
// whose PQ is trusted without a look at the preceding RR.
bool plainPLead(const WorkArea& wa, int n) { return n < 8 || n == 12 || wa.ChannelCount < 6; }

// A lead whose PQ may represent the cycle: a trusted lead, or a chest lead
// whose PQ leaves room for the previous cycle's T wave.
bool pqLeadAllowed(const WorkArea& wa, int col, int ci, int n) {
  if (plainPLead(wa, n)) return true;
  return ci > 1 && wa.C3(n, ci, 25) * 250.0 < wa.RR(col, ci - 1) - wa.QTNormSamples - 60;
}

// The lead's complex shows a P wave clearly above its tremor, with a PQ.
bool clearP(const WorkArea& wa, int ci, int n) {
  const double pmax = wa.C3(n, ci, 3);
  return wa.LeadCycleClass(n, ci) == 0 && pmax > 0.2 && pmax > wa.Trem[n] / 20.0 && wa.C3(n, ci, 25) > 0.05;
}

// The cycle's P of lead n matches the lead's characteristic P wave. A column
// without work cycles has no characteristic P to match.
bool matchesCharacteristicP(const WorkArea& wa, int col, int ci, int n) {
  const int sim = wa.PEnergySimCount[n];
  const int work = wa.WorkCycleCount[col];
  if (sim <= 0 || work <= 0 || !(sim > 0.3 * work)) return false;
  return std::fabs(wa.C3(n, ci, 1) - static_cast<double>(wa.PEnergyAmp1[n])) < 0.5 &&
         std::fabs(wa.C3(n, ci, 2) - static_cast<double>(wa.PEnergyAmp2[n])) < 0.5;
}

// The lead's own vote weight for the cycle: its P amplitude above the tremor,
// raised when the P matches the lead's characteristic P and when its PQ lies
// near the preliminary PQ of the record, cleared when the P is far from the
// characteristic one. `matches` is matchesCharacteristicP of the lead's P.
double ownWeight(const WorkArea& wa, int col, int ci, int n, bool matches) {
  const double ap1 = wa.C3(n, ci, 1), ap2 = wa.C3(n, ci, 2);
  double w = ap1 + ap2 / 2 - wa.Trem[n] / 20.0;
  if (wa.P3(n, ci, 9) == 2) w -= 0.3;
  if (wa.P3(n, ci, 9) == 3) w -= 0.7;
  if (w < 0) w = 0;
  const int sim = wa.PEnergySimCount[n];
  if (sim > 0) {
    const double d1 = std::fabs(ap1 - wa.PEnergyAmp1[n]), d2 = std::fabs(ap2 - wa.PEnergyAmp2[n]);
    if (matches)
      w *= (1.4 - d1) * (1.4 - d2) * (1 + static_cast<double>(sim) / wa.WorkCycleCount[col]);
    if (d1 > 2 || d2 > 2) w = 0;
  }
  if (wa.PQPrelimWeight > 0) {
    const double q = std::fabs(wa.C3(n, ci, 25) - static_cast<double>(wa.PQPrelim));
    if (q < 0.05) w *= (1 + static_cast<double>(wa.PQPrelimWeight)) * (1.1 - 10 * q);
  }
  return w;
}

// clearP, matchesCharacteristicP and ownWeight of the cycle's leads, each
// worked out the first time a vote asks for it. All read only the cycle's P
// measurements and values fixed before the PQ vote (tremor, P-energy,
// preliminary PQ), none of which a vote writes, so a kept value is the one a
// new call would give.
class CycleLeadWeights {
 public:
  CycleLeadWeights(const WorkArea& wa, int col, int ci) : m_wa(wa), m_col(col), m_ci(ci) {}

  bool clear(int n) {
    const auto i = static_cast<std::size_t>(n);
    if (m_clear[i] == 0) m_clear[i] = clearP(m_wa, m_ci, n) ? 1 : 2;
    return m_clear[i] == 1;
  }
  bool matches(int n) {
    const auto i = static_cast<std::size_t>(n);
    if (m_matches[i] == 0) m_matches[i] = matchesCharacteristicP(m_wa, m_col, m_ci, n) ? 1 : 2;
    return m_matches[i] == 1;
  }
  double weight(int n) {
    const auto i = static_cast<std::size_t>(n);
    if (!m_weightKnown[i]) {
      m_weight[i] = ownWeight(m_wa, m_col, m_ci, n, matches(n));
      m_weightKnown[i] = true;
    }
    return m_weight[i];
  }

 private:
  const WorkArea& m_wa;
  int m_col, m_ci;
  std::array<std::uint8_t, kLeads + 1> m_clear{};  // 0 not asked yet, 1 clear, 2 not clear
  std::array<std::uint8_t, kLeads + 1> m_matches{};  // 0 not asked yet, 1 matches, 2 does not
  std::array<bool, kLeads + 1> m_weightKnown{};
  std::array<double, kLeads + 1> m_weight{};
};

// Step 1 for one cycle: every allowed lead votes with its own weight plus the
// weights of the leads whose PQ agrees with its own; the best vote above the
// cycle's current weight sets Dpq. Returns the winning lead (0 when none).
int voteCycle(WorkArea& wa, int col, int ci) {
  int winner = 0;
  CycleLeadWeights leads(wa, col, ci);
  // The leads whose PQ may support a vote (limb leads and V6 with a clear P),
  // in position order, with their PQ: the same for every voting lead, so
  // listed once, when the first lead votes. clear() is a pure test whose
  // answer is kept, so asking it here for each position gives what the
  // per-vote test gave. columnLead names a lead at no more than kLeads
  // positions.
  struct Supporter {
    int lead;
    double pq;
  };
  const int positions = wa.ChannelCount;
  std::array<Supporter, kLeads> supporters;
  std::size_t supporterCount = 0;
  bool listed = false;
  for (int k = 1; k <= positions; ++k) {
    const int n = columnLead(wa, col, k);
    if (n == 0 || !pqLeadAllowed(wa, col, ci, n) || !leads.clear(n)) continue;
    if (!listed) {
      for (int j = 1; j <= positions; ++j) {
        const int m = columnLead(wa, col, j);
        if (m != 0 && (m < 8 || m == 12) && leads.clear(m)) supporters[supporterCount++] = {m, wa.C3(m, ci, 25)};
      }
      listed = true;
    }
    double w1 = leads.weight(n);
    const bool selfAgrees = wa.ChannelCount == 1 || leads.matches(n);
    const double pq = wa.C3(n, ci, 25);
    for (std::size_t j = 0; j < supporterCount; ++j) {
      const Supporter& s = supporters[j];
      if (s.lead == n && !selfAgrees) continue;
      const double q = std::fabs(pq - s.pq);
      if (q < 0.05) w1 += (1.1 - 10 * q) * leads.weight(s.lead);
    }
    if (w1 > wa.PQWeight(col, ci)) {
      wa.Dpq(col, ci) = static_cast<float>(pq);
      wa.PQWeight(col, ci) = static_cast<float>(w1);
      winner = n;
    }
  }
  return winner;
}

// A long-PQ candidate of weight W replaces a weakly supported vote.
bool tryLongPq(WorkArea& wa, int col, int ci, double q, double w) {
  const double weight = wa.PQWeight(col, ci), preset = wa.DetectionPresets.Preset10;
  if (!(q < 1.0 && q > wa.Dpq(col, ci))) return false;
  if (!((3 * weight < w && weight < 2 * preset) || (2 * weight < w && weight < preset))) return false;
  wa.PQWeight(col, ci) = static_cast<float>(w);
  wa.Dpq(col, ci) = static_cast<float>(q);
  wa.PQSource(col, ci) = 2;
  return true;
}

// Step 2 for one cycle: P waves found on the baseline or after the previous T
// support a long PQ, or replace a weak vote by a longer PQ.
void longPqCycle(WorkArea& wa, int col, int ci) {
  const int p6 = wa.ColumnPoints.Point6(col, ci);
  const double dpq = wa.Dpq(col, ci);
  if (dpq > 0.24) {
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0 || !pqLeadAllowed(wa, col, ci, n) || wa.LeadCycleClass(n, ci) != 0) continue;
      double add = 0;
      if (wa.PAmplitudeBL(n, ci) > 0 && std::fabs((p6 - wa.ExtraPPos(n, ci)) / 250.0 - dpq) < 0.05)
        add += wa.PAmplitudeBL(n, ci) / 10.0;
      if (ci > 1 && wa.PAmplitudeTP(n, ci - 1) > 0 && std::fabs((p6 - wa.POnsetTP(n, ci - 1)) / 250.0 - dpq) < 0.05)
        add += wa.PAmplitudeTP(n, ci - 1) / 10.0;
      wa.PQWeight(col, ci) = static_cast<float>(wa.PQWeight(col, ci) + add);
    }
  }
  if (wa.ColumnPBLPos(col, ci) > 0)
    tryLongPq(wa, col, ci, (p6 - wa.ColumnPBLPos(col, ci) - 10) / 250.0, wa.ColumnPBLAmp(col, ci));
  if (ci > 1 && wa.ColumnPPos(col, ci - 1) > 0 && wa.PQSource(col, ci) == 0) {
    const int onset = wa.ColumnPTPOnset(col, ci - 1);
    const double q = onset >= 1 ? (p6 - onset) / 250.0 : (p6 - wa.ColumnPPos(col, ci - 1) - 10) / 250.0;
    tryLongPq(wa, col, ci, q, wa.ColumnPTPAmp(col, ci - 1));
  }
}

struct CycleRef {
  int col = 0, ci = 0;
};

// The work cycles with a measured PQ, over all columns.
template <typename F>
void forWorkCycles(const WorkArea& wa, double minPq, F&& f) {
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int ci = 1; ci <= cycleCount(wa, col); ++ci)
      if (wa.WorkCycle(col, ci) > 0 && wa.Dpq(col, ci) > minPq) f(col, ci);
}

// Step 3: the work cycle whose PQ the most weight agrees with sets PQPrelim.
CycleRef recordPq(WorkArea& wa) {
  CycleRef best;
  double bestScore = 0;
  forWorkCycles(wa, 0.05, [&](int col, int ci) {
    const double own = wa.Dpq(col, ci);
    double s = 0;
    forWorkCycles(wa, 0.05, [&](int c2, int i2) {
      const double d = std::fabs(wa.Dpq(c2, i2) - own);
      if (d < 0.03) s += (1 - 20 * d) * wa.PQWeight(c2, i2);
    });
    if (s > bestScore) bestScore = s, best = {col, ci};
  });
  int work = 0;
  for (int col = 1; col <= columnCount(wa); ++col) work += wa.WorkCycleCount[col];
  if (best.col != 0) wa.PQPrelim = wa.Dpq(best.col, best.ci);
  wa.PQPrelimWeight = best.col != 0 && work > 0 ? static_cast<float>(bestScore / work) : 0.0f;
  return best;
}

// The two largest and two smallest values, 0 meaning empty.
void keepExtremes(WorkArea& wa, float v) {
  if (v > wa.PQMax) wa.PQMax2 = wa.PQMax, wa.PQMax = v;
  else if (v > wa.PQMax2) wa.PQMax2 = v;
  if (wa.PQMin == 0 || v < wa.PQMin) wa.PQMin2 = wa.PQMin, wa.PQMin = v;
  else if (wa.PQMin2 == 0 || v < wa.PQMin2) wa.PQMin2 = v;
}

// Step 4: the PQ range of the record, from the work cycles of narrow P.
void pqRange(WorkArea& wa) {
  if (wa.PQMax2 - static_cast<double>(wa.PQMin2) > 0.04 && wa.PQPrelimWeight > 1.125 * wa.ChannelCount) {
    wa.PQMax = wa.PQMax2 = wa.PQMin = wa.PQMin2 = 0;
    forWorkCycles(wa, 0.08, [&](int col, int ci) {
      const double dp = wa.Dp(col, ci);
      if (wa.NarrowPDuration == 0 || dp < wa.PMin2 + (static_cast<double>(wa.PMax2) - wa.PMin2) / 2)
        keepExtremes(wa, wa.Dpq(col, ci));
    });
    if (wa.PQMax2 - static_cast<double>(wa.PQMin2) > 0.04) {
      wa.TC(0, 37) = wa.PQMin2;
      wa.TC(0, 38) = wa.PQMax2;
    }
  }
  if (tracing(wa)) DebugLog(wa, "PQ= " + formatFixed(wa.PQMin2, 6, 3) + " - " + formatFixed(wa.PQMax2, 6, 3));
}

// Step 5: with weak support the vote is repeated with a wider window, counting
// the agreeing cycles; a PQ that still finds too little support is dropped, and
// a record of few leads whose cycles are mostly bad is refused.
// Returns false when the record was refused.
bool weakSupport(WorkArea& wa, CycleRef& winner) {
  if (!(wa.PQPrelimWeight < 3.0)) return true;
  double bestScore = 0;
  int bestCount = 0;
  forWorkCycles(wa, 0.05, [&](int col, int ci) {
    const double own = wa.Dpq(col, ci);
    double s = 0;
    int count = 0;
    forWorkCycles(wa, 0.05, [&](int c2, int i2) {
      if (c2 == col && i2 == ci) return;
      const double d = std::fabs(wa.Dpq(c2, i2) - own);
      if (d < 0.05) {
        s += (1 - 10 * d) * wa.PQWeight(c2, i2);
        ++count;
      }
    });
    if (s > bestScore || count > bestCount) {
      bestScore = s, bestCount = count;
      winner = {col, ci};
      wa.PQPrelim = wa.Dpq(col, ci);
    }
  });
  int others = 0;
  for (int col = 1; col <= columnCount(wa); ++col) others += wa.WorkCycleCount[col] - 1;
  wa.PQPrelimWeight = static_cast<float>(others > 0 ? bestScore / others : bestScore);
  const double weight = wa.PQPrelimWeight;
  if (wa.LeadCount == 12 &&
      ((weight < 3.0 && (bestCount < 2.0 * wa.WindowCount || wa.PQPrelim < 0.08)) || weight < 0.4))
    wa.PQPrelim = 0;
  if (wa.LeadCount < 5) {
    int bad = 0, good = 0;
    for (int ci = 1; ci <= cycleCount(wa, 1); ++ci) {
      if (wa.Eks(1, ci) == 3 || wa.isk(1, ci) != 0) ++bad;
      else if (wa.Eks(1, ci) == 0) ++good;
    }
    const bool fewAgree = bestCount < 2.0 * wa.WindowCount && bestCount < good / 4.0 && bestCount < 4;
    if ((weight < 0.3 * wa.ChannelCount && (fewAgree || wa.PQPrelim < 0.08)) || weight < 0.12 * wa.ChannelCount) {
      wa.PQPrelim = 0;
      if (bad > 0.5 * wa.Cikl[1]) {
        RefuseAnalysis(wa, analysisMessage(1));
        return false;
      }
    }
  }
  return true;
}

// Step 6: a PQ too long for the rhythm is dropped; without a PQ, a P wave
// regularly found after the T of column 1 gives a long PQ.
void plausiblePq(WorkArea& wa) {
  const double pq = wa.PQPrelim, rr = wa.R_R;
  if (pq * 250 > rr / 2 && pq > 0.24 && rr / 250 - pq < 0.25) {
    wa.PQPrelim = 0;
    return;
  }
  if (wa.PQPrelim != 0) return;
  int n1 = 0, n2 = 0;
  double w = 0;
  long a = 0, b = 0;
  for (int ci = 2; ci <= cycleCount(wa, 1); ++ci) {
    const int interval = wa.RR(1, ci - 1);
    if (!(wa.R_R - 50 < interval && interval < wa.R_R + 50 && wa.X6(1, ci) > 0 && wa.X6(1, ci - 1) > 0)) continue;
    ++n1;
    const int onset = wa.ColumnPTPOnset(1, ci - 1);
    if (onset <= 0) continue;
    ++n2;
    w += wa.ColumnPTPAmp(1, ci - 1);
    a += onset - wa.X6(1, ci - 1);
    b += wa.X6(1, ci) - onset;
  }
  if (n2 > 0 && n2 > 0.4 * wa.Cikl[1] && n2 > 0.6 * n1 && w / n2 > 0.5 && static_cast<double>(a) / n2 > 50) {
    wa.PQPrelim = static_cast<float>(static_cast<double>(b) / n2 / 250);
    wa.PQPrelimWeight = static_cast<float>(w / n2);
  }
}

}  // namespace

void MeasurePQ(WorkArea& wa) {
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int ci = 1; ci <= cycleCount(wa, col); ++ci) {
      if (wa.ColumnPoints.Point6(col, ci) <= 0 || wa.Eks(col, ci) == 3) continue;
      const int winner = voteCycle(wa, col, ci);
      longPqCycle(wa, col, ci);
      if (tracing(wa))
        DebugLog(wa, "ci=" + std::to_string(ci) + "  Pq=" + formatFixed(wa.Dpq(col, ci), 6, 3) +
                         " wes=" + formatFixed(wa.PQWeight(col, ci), 6, 2) +
                         (wa.PQSource(col, ci) == 2 ? std::string(" по P_T ") : " по " + std::to_string(winner)));
    }
  CycleRef winner = recordPq(wa);
  pqRange(wa);
  if (!weakSupport(wa, winner)) return;
  plausiblePq(wa);
  if (tracing(wa))
    DebugLog(wa, "DPQ0=" + formatFixed(wa.PQPrelim, 6, 3) + "  по istl=" + std::to_string(winner.col) +
                     "  ci=" + std::to_string(winner.ci) + " wespq=" + formatFixed(wa.PQPrelimWeight, 6, 2));
}

namespace {

// Steps 1 and 2 of the P-P measurement: the record's P duration, from the
// strongest lead with a well repeated characteristic P, else a weighted mean.
void recordPDuration(WorkArea& wa) {
  wa.RecordPDuration = 0;
  int chosen = 0;
  double best = 0;
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0 || !plainPLead(wa, n) || !(wa.PEnergySimCount[n] > 0.3 * wa.WorkCycleCount[col])) continue;
      if (!(wa.PEnergyAmp1[n] >= 0.8 || wa.PEnergyAmp2[n] >= 0.8 || wa.TC(n, 1) >= 0.8 || wa.TC(n, 2) >= 0.8)) continue;
      const double amp = wa.TC(n, 3);
      const bool quieter = chosen != 0 && wa.Trem[n] <= wa.Trem[chosen];
      if (chosen == 0 || (wa.RecordPDuration < wa.TC(n, 24) && amp > best / 1.3 && quieter) ||
          (amp > 1.3 * best && quieter)) {
        chosen = n;
        wa.RecordPDuration = wa.TC(n, 24);
        best = amp;
      }
    }
  int counted = 0;
  if (chosen == 0) {
    double sum = 0, weights = 0;
    for (int col = 1; col <= columnCount(wa); ++col)
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int n = columnLead(wa, col, k);
        if (n == 0 || !plainPLead(wa, n)) continue;
        const int sim = wa.PEnergySimCount[n];
        const double pd = wa.TC(n, 24);
        if (!(sim > 0.3 * wa.WorkCycleCount[col] && sim >= 2.0 * wa.WindowCount)) continue;
        if (!(wa.PEnergyAmp1[n] >= 0.4 || wa.PEnergyAmp2[n] >= 0.4) || !(pd > 0.05 && pd < 0.17)) continue;
        const double w = sim * static_cast<double>(wa.TC(n, 3));
        ++counted;
        sum += w * pd;
        weights += w;
        if (tracing(wa))
          DebugLog(wa, "n=" + std::to_string(n) + "  har=" + std::to_string(sim) + "  Ap1=" +
                           formatFixed(wa.PEnergyAmp1[n], 5, 2) + "  Ap2=" + formatFixed(wa.PEnergyAmp2[n], 5, 2) +
                           " Tc[n,3]" + formatFixed(wa.TC(n, 3), 5, 2) + " dre=" + formatFixed(w, 5, 2) +
                           "  P=" + formatFixed(pd, 5, 3));
      }
    // Leads without a P amplitude in their averaged complex weigh nothing: no mean then.
    if (weights > 0) wa.RecordPDuration = static_cast<float>(sum / weights);
  }
  if (tracing(wa))
    DebugLog(wa, "по " + std::to_string(counted) + " ci=" + std::to_string(chosen) + "  P=" +
                     formatFixed(wa.RecordPDuration, 5, 2));
}

// The positive P-P intervals of all columns, with their cycles.
template <typename F>
void forIntervals(const WorkArea& wa, F&& f) {
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int ci = 1; ci < cycleCount(wa, col); ++ci)
      if (wa.PPInterval(col, ci) > 0) f(col, ci, static_cast<int>(wa.PPInterval(col, ci)));
}

}  // namespace

void MeasurePP(WorkArea& wa) {
  recordPDuration(wa);
  const double markWeight = 6.0 * wa.DetectionPresets.Preset10;
  for (int col = 1; col <= columnCount(wa); ++col) {
    const int cycles = cycleCount(wa, col);
    for (int ci = 1; ci <= cycles; ++ci) {
      const int p6 = wa.ColumnPoints.Point6(col, ci), p1 = wa.ColumnPoints.Point1(col, ci);
      if (wa.PQWeight(col, ci) <= markWeight || p6 < 1) {
        if (p1 > 0) wa.PPMark(col, ci) = static_cast<std::int16_t>(p1 + 10);
      } else {
        wa.PPMark(col, ci) = wrap16(p6 - roundHalfEven(wa.Dpq(col, ci) * 250.0) + 10);
      }
    }
    for (int ci = 1; ci < cycles; ++ci) {
      const int a = wa.PPMark(col, ci), b = wa.PPMark(col, ci + 1);
      wa.PPInterval(col, ci) = a > 0 && b > 0 ? static_cast<std::int16_t>(b - a) : std::int16_t{0};
    }
  }
  // The medoid of the intervals: the one closest to all others in sum.
  wa.PPMean = 0;
  long bestSum = -1;
  forIntervals(wa, [&](int, int, int i) {
    long sum = 0;
    forIntervals(wa, [&](int, int, int j) { sum += std::abs(i - j); });
    if (bestSum < 0 || sum < bestSum) bestSum = sum, wa.PPMean = static_cast<std::int16_t>(i);
  });
  // The shortest interval that a second one confirms.
  wa.PPMin = wa.PPMean;
  forIntervals(wa, [&](int col, int ci, int i) {
    if (wa.Eks(col, ci) != 0 || !(i < wa.PPMin)) return;
    int bestDistance = 1000, confirm = 0;
    forIntervals(wa, [&](int c2, int i2, int j) {
      if ((c2 == col && i2 == ci) || wa.Eks(c2, i2) != 0) return;
      const int d = std::abs(i - j);
      if (d < 50 && d < bestDistance) bestDistance = d, confirm = j;
    });
    if (confirm > 0) wa.PPMin = static_cast<std::int16_t>(roundHalfEven((i + confirm) / 2.0));
  });
  if (tracing(wa)) DebugLog(wa, "P_Pср.=" + std::to_string(wa.PPMean) + "  P_P_min=" + std::to_string(wa.PPMin));
}

}  // namespace talvesk::analysis
