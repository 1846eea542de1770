#include "analysis/CycleMarks.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

bool votes(const WorkArea& wa, int lead, int i) { return lead >= 1 && wa.R(lead, i) > 0 && wa.isk(lead, i) < 4; }

// Smallest and second smallest of the values offered; a value equal to the
// smallest pushes the smallest into second place.
struct TwoSmallest {
  int first, second, count = 0;
  explicit TwoSmallest(int start) : first(start), second(start) {}
  void offer(int v) {
    ++count;
    if (v <= first) {
      second = first;
      first = v;
    } else if (v < second) {
      second = v;
    }
  }
  // The mark: the second value unless it lies within 5 of the first, or there
  // are too few voters to drop one.
  int mark(bool useFirst) const { return useFirst || second - first <= 5 ? first : second; }
};

struct TwoLargest {
  int first = 0, second = 0, count = 0;
  void offer(int v) {
    ++count;
    if (v >= first) {
      second = first;
      first = v;
    } else if (v > second) {
      second = v;
    }
  }
};

// Reads of a row whose span the caller checked: entry x - 1 is sample x.
struct RowRead {
  const std::int16_t* first;
  int operator[](int x) const { return first[x - 1]; }
};

}  // namespace

void SetColumnQrsMarks(WorkArea& wa, int istl, int i) {
  const int n = wa.AnalysisSampleCount;
  const int anchors = wa.DetectionPresets.AnchorLeads;
  int d = 0;
  for (int k = 1; k <= anchors && k <= kLeads; ++k) {
    const int L = wa.VertexLeadOrder(istl, k);
    if (!votes(wa, L, i)) continue;
    const int q0 = wa.Q0(L, i);
    if (wa.R(L, i) - 30 < q0 && (i == 1 || wa.X13(istl, i - 1) + 20 < q0)) {
      d = q0;
      break;
    }
  }
  if (d == 0) return;
  TwoSmallest onset(n);
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = wa.VertexLeadOrder(istl, k);
    if (votes(wa, L, i) && wa.Q0(L, i) > 0 && wa.Q0(L, i) > d - 20) onset.offer(wa.Q0(L, i));
  }
  const bool fewOnsets = wa.ChannelCount == 1 || onset.count < 4;
  if ((fewOnsets ? onset.first : onset.second) < n) wa.X6(istl, i) = static_cast<std::int16_t>(onset.mark(fewOnsets));

  int g = 0;
  for (int k = 1; k <= anchors && k <= kLeads; ++k) {
    const int L = wa.VertexLeadOrder(istl, k);
    if (!votes(wa, L, i)) continue;
    const int st = wa.ST(L, i);
    if (st > 0 && st < wa.R(L, i) + 50) {
      g = st;
      break;
    }
  }
  if (g == 0) return;
  TwoLargest end;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = wa.VertexLeadOrder(istl, k);
    if (votes(wa, L, i) && wa.ST(L, i) > 0 && wa.ST(L, i) < g + 20) end.offer(wa.ST(L, i));
  }
  if (wa.ChannelCount == 1 || end.count < 4) end.second = end.first;
  if (end.second >= 1) wa.X13(istl, i) = static_cast<std::int16_t>(end.first - end.second <= 5 ? end.first : end.second);
}

void SetColumnCycleMark(WorkArea& wa, int istl, int i) {
  const int n = wa.AnalysisSampleCount;
  const bool oneChannel = wa.ChannelCount == 1;
  auto voter = [&](int L) { return L >= 1 && wa.R(L, i) > 0 && (oneChannel || wa.isk(L, i) < 4); };
  int d = 0;
  bool found = false;
  for (int k = 1; k <= wa.DetectionPresets.AnchorLeads - 1 && k <= kLeads; ++k) {
    const int L = wa.Porad(istl, k);
    if (!voter(L)) continue;
    const int qn = wa.Qn(L, i);
    if (wa.R(L, i) - 30 < qn && (i == 1 || wa.X13(istl, i - 1) + 20 < qn)) {
      d = qn;
      found = true;
      break;
    }
  }
  for (int k = 1; !found && k <= wa.ChannelCount; ++k) {
    const int L = wa.Porad(istl, k);
    if (!voter(L)) continue;
    if (i == 1 || wa.Qn(L, i) > wa.X13(istl, i - 1)) {
      d = wa.Qn(L, i);
      found = true;
    }
  }
  if (!found) return;
  TwoSmallest onset(n);
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = wa.Porad(istl, k);
    if (!voter(L) || wa.Qn(L, i) <= d - 12) continue;
    const int qn = wa.Qn(L, i);
    double dev = 0;
    if (wa.diz(L, i) > 0 && wa.uiz(L, i) > kNoDrift) {
      const int iz = wa.izl(L, i);
      // The Single drift enters a double expression: a float product would
      // round 0.1 x 150 down to 15 and throw out a lead 14.9999998 off.
      const double drift = wa.uiz(L, i);
      dev = wa.EcgSamples(L, std::max(qn, 1)) - (wa.EcgSamples(L, std::max(iz, 1)) + drift * (qn - iz));
    }
    if (std::fabs(dev) >= 15) continue;
    onset.offer(qn);
  }
  const bool fewOnsets = oneChannel || onset.count < 4;
  const int mark = onset.mark(fewOnsets);
  if (mark < n) wa.X6(istl, i) = static_cast<std::int16_t>(mark);
}

void FindLeadIsolineSegments(WorkArea& wa, int flag, int istl, int i) {
  const int x6 = wa.X6(istl, i);
  if (x6 < 1) return;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int L = columnLead(wa, istl, k);
    const LeadSignal w = flag == 0 ? leadSamples(wa, L) : LeadSignal(wa.LeadsMean5.at(L, 1), kSampleRows);
    wa.diz(L, i) = 0;
    if (i <= 1 || wa.Eks(istl, i) == 3 || wa.uiz(L, i - 1) <= kNoDrift || wa.R(L, i) <= 0) continue;
    const double slope = wa.uiz(L, i - 1);
    int b = 0;
    if (flag == 1) {
      b = wa.Xt(istl, i - 1);
    } else {
      if (wa.R(L, i - 1) == 0) continue;
      b = std::min<int>(wa.R(L, i - 1) + roundHalfEven(0.4 * wa.R_R), wa.R(L, i) - roundHalfEven(0.25 * wa.R_R));
    }
    if (b <= 0 || b > wa.R(L, i) - 18) continue;

    // Every read of the search lies inside the row when b - 4 and x6 - 2 do:
    // the first upper sample is x6 - 2 or, on the means, the nearest defined
    // one below it (not below sample 1), each lower sample is at least b - 4
    // (the walk stops at b), and a run's ends are samples the walk read. Such a
    // row is read without the edge clamp, with the values the clamp gives.
    auto search = [&](const auto& w) {
      int best = 0;
      for (int tolerance = 1; tolerance <= 2; ++tolerance) {
        best = 0;
        double bestSlope = 0;
        wa.izl(L, i) = 0;
        auto judge = [&](int u, int v) {
          const double f = (w[u] - w[u - 5 * v]) / (5.0 * v);
          if (v < best - 1) return;
          if (best == 0 || v > best + 1 || std::fabs(slope - f) < std::fabs(slope - bestSlope)) {
            best = v;
            wa.izl(L, i) = static_cast<std::int16_t>(u);
            bestSlope = f;
          }
        };
        int kk = x6 - 2;
        if (flag == 1)
          while (kk > 1 && w[kk] == kNoSample) --kk;
        int u = 0, v = 0;
        const double fiveSlope = 5 * slope, within = tolerance;
        // w[kk] rolls along: each step's lower sample is the next step's upper one.
        for (int upper = w[kk]; kk > b;) {
          const int lower = w[kk - 5];
          if (!(lower > kNoSample)) break;
          const double step = std::fabs(upper - lower - fiveSlope);
          if (step < within) {
            if (v == 0) u = kk;
            ++v;
          } else if (v > 0) {
            judge(u, v);
            v = 0;
          }
          kk -= 5;
          upper = lower;
        }
        if (v > 0) judge(u, v);
        if (best >= 3) break;
      }
      return best;
    };
    const int best = w.covers(std::min(b - 4, x6 - 2), x6 - 2) ? search(RowRead{w.data()}) : search(w);
    wa.diz(L, i) = static_cast<std::int16_t>(best >= 2 ? 5 * best : 0);
  }
}

void MeasureIsolineDrift(WorkArea& wa) {
  constexpr double kUndefined = kNoDrift;
  for (int istl = 1; istl <= wa.ColumnCount; ++istl) {
    const int n = wa.Cikl[istl];
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int L = columnLead(wa, istl, k);
      // Series 0 at R, 1 at S, 2 at the QRS onset.
      std::array<std::array<double, kMaxCycles + 1>, 3> s;
      std::array<std::array<int, kMaxCycles + 1>, 3> score{};
      for (auto& row : s) row.fill(kUndefined);
      const LeadCycleTable* points[3] = {&wa.R, &wa.S0, &wa.Q0};
      for (int r = 1; r <= n - 1; ++r) {
        const int rr = wa.RR(istl, r);
        if (rr <= 0) continue;
        const bool normalPair = wa.Eks(istl, r) == 0 && wa.Eks(istl, r + 1) == 0;
        for (int series = 0; series < 3; ++series) {
          if (series < 2 && !normalPair) continue;
          const int a = (*points[series])(L, r), b = (*points[series])(L, r + 1);
          if (a > 0 && b > 0) s[series][r] = static_cast<double>(wa.EcgSamples(L, b) - wa.EcgSamples(L, a)) / rr;
        }
      }
      auto defined = [&](int series, int r) { return s[series][r] > kUndefined; };
      // Agreement with the neighbouring defined value of the same series.
      for (int series = 0; series < 3; ++series) {
        int prev = 0;
        for (int r = 1; r <= n - 1; ++r) {
          if (!defined(series, r)) continue;
          if (prev > 0 && r - prev <= 2 && std::fabs(s[series][r] - s[series][prev]) < 0.1) {
            ++score[series][prev];
            score[series][r] = 1;
          }
          prev = r;
        }
      }
      // Agreement between the series at the same cycle.
      for (int r = 1; r <= n - 1; ++r) {
        const double a = s[0][r], b = s[1][r], c = s[2][r];
        if (defined(0, r) && std::fabs(a - b) < 0.1) ++score[0][r], ++score[1][r];
        if (defined(0, r) && std::fabs(a - c) < 0.1) ++score[0][r], ++score[2][r];
        if (defined(1, r) && std::fabs(b - c) < 0.1) ++score[1][r], ++score[2][r];
        const int sa = score[0][r], sb = score[1][r], sc = score[2][r];
        double chosen;
        if (sc >= sa && sc >= sb) chosen = c;
        else if (sa >= sc && sa >= sb) chosen = a;
        else chosen = b;
        wa.uiz(L, r) = static_cast<float>(chosen);
      }
    }
  }
}

}  // namespace talvesk::analysis
