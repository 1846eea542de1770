// Stage 4 of the live analysis: the P waves of the window cycles compared,
// the weighted PQ and P duration of the window, one row of parameters and
// form codes per lead, and the rhythm code of the window.

#include <algorithm>
#include <cmath>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

// Turns the measurements of up to three cycles in up to twelve leads into one parameter row per
// lead, a window PQ and P duration in row 0, and a rhythm code. AnalyseMonitorRhythm resets the
// results and calls ClassifyMonitorRhythm, which runs the other stages in a fixed order.
// Implausible P values are zeroed first, then the P waves are compared, because the PChangeMark
// entries decide which cycles the PQ measurement and the lead rows may use. ChosenCycle1,
// ChosenCycle2 and ChosenCycleCount are shared scratch fields: a selection step fills them and
// StoreLeadParam reads them right after, so the order of these calls matters.
int cycles(const MonitorWorkArea& a) { return std::clamp<int>(a.WindowCycleCount, 0, 3); }
int leads(const MonitorWorkArea& a) { return std::clamp<int>(a.AnalysisLeadCount, 0, 12); }
// The row of lead position j: its lead number, the position itself when the
// order was never set.
int leadRow(const MonitorWorkArea& a, int j) {
  const int n = a.MonitorLeadOrder[j];
  return n >= 1 && n <= 12 ? n : j;
}
// The cycle comes before the lead here and in code, but after it in the three usable helpers and
// in PChangeMark.
float par(const MonitorWorkArea& a, int c, int j, int p) { return a.CycleParams(c, j, p); }
int code(const MonitorWorkArea& a, int c, int j, int k) { return a.CycleCodes(c, j, k); }
bool leftUsable(const MonitorWorkArea& a, int j, int c) { return a.ApproxFailed(j, 1, c) == 0; }
bool rightUsable(const MonitorWorkArea& a, int j, int c) { return a.ApproxFailed(j, 2, c) == 0; }
// A PQ takes part if parameter 3 is above 0.3, the PQ itself is above zero, the P wave carries no
// change mark and code 9 is below 2.
bool pqUsable(const MonitorWorkArea& a, int j, int c) {
  return par(a, c, j, 3) > 0.3f && par(a, c, j, 25) > 0 && a.PChangeMark(j, c) == 0 && code(a, c, j, 9) < 2;
}
float rnd(double x) { return static_cast<float>(roundHalfEven(x)); }

// The pair of the three cycles with the smallest of the three distances:
// (1, 2) first, then (2, 3), then (1, 3).
void closestPair(MonitorWorkArea& a, double d12, double d23, double d13) {
  // Equal distances go to the earlier branch. ChosenCycleCount is not touched, so after three
  // usable cycles it stays 3 and StoreLeadParam still averages the pair.
  if (d12 <= d23 && d12 <= d13) {
    a.ChosenCycle1 = 1;
    a.ChosenCycle2 = 2;
  } else if (d23 <= d12 && d23 <= d13) {
    a.ChosenCycle1 = 2;
    a.ChosenCycle2 = 3;
  } else {
    a.ChosenCycle1 = 1;
    a.ChosenCycle2 = 3;
  }
}

}  // namespace

void AnalyseMonitorRhythm(MonitorWorkArea& a) {
  a.PSmallLimit = 0.3f;
  a.PLargeLimit = 0.6f;
  a.RSLargeLimit = 1.2f;
  // Leads or halves that cannot be measured are skipped later, so their entries keep the value set
  // by this clearing.
  a.LeadParams.clear();
  a.LeadCodes.clear();
  for (int i = 1; i <= 33; ++i) a.MonitorSummaryCodes[i] = i <= 6 ? 0 : 1;
  a.MonitorSummaryCodes[10] = a.MonitorSummaryCodes[15] = a.MonitorSummaryCodes[16] = 0;
  a.PQPattern = a.ExtrasystoleFlag = a.PQuality = a.PChangeCount = 0;
  a.RhythmFlags.clear();
  a.PChangeMark.clear();
  ClassifyMonitorRhythm(a);
}

// Fills PChangeMark per lead and cycle: 0 for no change found, -1 for a difference without a
// definite kind, 1 to 3 for a definite kind. Pass 1 sets the marks, pass 2 rates the clearest
// lead, and pass 3 lets the other leads confirm or reduce the positive marks.
void CompareMonitorPWaves(MonitorWorkArea& a) {
  const int NL = leads(a), NC = cycles(a);
  auto A = [&](int j, int c) { return static_cast<double>(par(a, c, j, 1)); };
  auto Bn = [&](int j, int c) { return static_cast<double>(par(a, c, j, 2)); };

  // Pass 1.
  for (int j = 1; j <= NL; ++j) {
    // Under stronger tremor the small P differences mean little, so the lead keeps mark 0.
    if (a.LeadTremorAmplitude[j] > 4) continue;
    for (int c = 1; c <= NC; ++c) {
      if (!leftUsable(a, j, c)) continue;
      bool alike = false;
      int different = 0;
      for (int e = 1; e <= NC && !alike; ++e) {
        if (e == c || !leftUsable(a, j, e)) continue;
        const double d1 = std::fabs(A(j, c) - A(j, e)), d2 = std::fabs(Bn(j, c) - Bn(j, e));
        // Resembling one other cycle is enough. Larger waves get a wider tolerance: A values of
        // 1.0 and 1.5 with Bn values 0.2 apart pass the second test, because both A values are
        // above 0.5.
        alike = (d1 < 0.4 && d2 < 0.4) || (d1 < 0.6 && d2 < 0.3 && A(j, c) > 0.5 && A(j, e) > 0.5) ||
                (d2 < 0.6 && d1 < 0.3 && Bn(j, c) > 0.5 && Bn(j, e) > 0.5) ||
                (d1 < 1.0 && d2 < 0.3 && A(j, c) > 2.0 && A(j, e) > 2.0);
        if (!alike && (d1 > 0.6 || d2 > 0.6 || (d1 > 0.3 && A(j, c) < 0.4) || A(j, e) < 0.4 ||
                       (d2 > 0.3 && Bn(j, c) < 0.4) || Bn(j, e) < 0.4))
          ++different;
      }
      if (alike) continue;
      // With three cycles a cycle must differ from both others to be marked. With fewer cycles it
      // moves on to the form tests, still at mark 0.
      if (different > 1) {
        a.PChangeMark(j, c) = -1;
      } else if (NC == 3) {
        continue;
      }
      auto& mark = a.PChangeMark(j, c);
      const int form = code(a, c, j, 1);
      if (form == 1 || form == 2 || form == 3) {
        for (int e = 1; e <= NC; ++e) {
          if (!leftUsable(a, j, e)) continue;
          const double ac = A(j, c), ae = A(j, e), bc = Bn(j, c), be = Bn(j, e);
          if (form == 1) {
            // The other wave must be larger by at least 0.5 and more than double: 0.3 against 0.9
            // qualifies, 1.0 against 1.6 does not. The pass over the cycle itself changes nothing,
            // as its differences are zero.
            if (ae - ac >= 0.5 && ae / 2 > ac) mark = 1;
            if (be - bc >= 0.5 && be / 2 > bc) mark = 2;
          } else if (form == 2) {
            if (ac - ae >= 0.5 && ac / 2 > ae && mark < 1) mark = 1;
            if (be - bc >= 0.5 && be / 2 > bc) mark = 2;
          } else if (bc - be >= 0.5 && bc / 2 > be && code(a, e, j, 1) != form) {
            mark = 2;
          }
        }
      } else {
        int count = 0;
        for (int e = 1; e <= NC; ++e)
          if (leftUsable(a, j, e) && a.PChangeMark(j, e) == 0 && A(j, c) - Bn(j, c) > A(j, e) - Bn(j, e) + 0.6) ++count;
        // Mark 3 needs A minus Bn to exceed that of two unmarked cycles by more than 0.6.
        if (count > 1) mark = 3;
      }
    }
  }

  // Pass 2.
  for (int j = 1; j <= NL; ++j) {
    bool clear = true, strong = true;
    for (int c = 1; c <= NC; ++c) {
      if (a.PChangeMark(j, c) != 0 || A(j, c) < 0.7) clear = false;
      if (A(j, c) < 1.0) strong = false;
    }
    if (clear) {
      // Level 1 needs one lead with no marks and A of at least 0.7 in its cycles, level 2 the same
      // with 1.0. Taking the maximum keeps a weaker lead from lowering a 2.
      a.PQuality = std::max<std::uint8_t>(a.PQuality, 1);
      if (strong) a.PQuality = 2;
    }
  }

  // Pass 3.
  for (int j = 1; j <= NL; ++j) {
    for (int c = 1; c <= NC; ++c) {
      if (a.PChangeMark(j, c) <= 0) continue;
      // Where one lead shows clear, steady P waves, a change seen in another lead is not believed
      // and is reduced to -1.
      if (a.PQuality == 2) {
        a.PChangeMark(j, c) = -1;
        continue;
      }
      int votes = 0;
      for (int m = 1; m <= NL; ++m) {
        // Another lead votes 1 with mark -1 and 2 with a positive mark. A single analysed lead
        // votes for itself, which gives 2 and confirms its own mark.
        if (m == j && NL != 1) continue;
        if (a.PChangeMark(m, c) == -1) votes += 1;
        if (a.PChangeMark(m, c) > 0) votes += 2;
      }
      if (votes > 1)
        for (int e = 1; e <= NC; ++e)
          if (leftUsable(a, j, e) && std::fabs(A(j, e) - A(j, c)) + std::fabs(Bn(j, e) - Bn(j, c)) >= 1.0)
            ++a.PChangeCount;
      // One vote keeps the mark but adds nothing to PChangeCount, which takes two. Without a vote
      // the mark is reduced to -1, and later leads then see it as a single vote.
      if (votes > 0) break;
      a.PChangeMark(j, c) = -1;
    }
  }
}

// Estimates the PQ and P duration first across the leads of each cycle, then across the cycles,
// and at the end lets a single lead take over if it agrees with itself better. A disagreement
// between cycles can set PQPattern and leave the window value at zero.
void MeasureMonitorPQ(MonitorWorkArea& a) {
  const int NL = leads(a), NC = cycles(a);
  auto PQ = [&](int j, int c) { return par(a, c, j, 25); };
  auto P = [&](int j, int c) { return par(a, c, j, 3); };
  auto PD = [&](int j, int c) { return par(a, c, j, 24); };

  // A: P strength of cycles with an unstable PQ.
  float s = 0;
  for (int j = 1; j <= NL; ++j)
    for (int c = 1; c <= NC; ++c) {
      if (PQ(j, c) <= 0) continue;
      bool compared = false, near = false;
      for (int e = 1; e <= NC && !near; ++e) {
        if (e == c || a.PChangeMark(j, e) != 0 || PQ(j, e) <= 0) continue;
        compared = true;
        if (std::fabs(PQ(j, c) - PQ(j, e)) < 0.041f) near = true;
      }
      // A cycle whose PQ is 0.041 or more from that of each cycle it could be compared with adds
      // its P size. A cycle with nothing to compare adds nothing.
      if (compared && !near) s += P(j, c);
    }
  const float limit = NL == 1 ? 1.0f : (NL == 3 ? 3.0f : 9.0f);
  if (s >= limit) a.MonitorSummaryCodes[14] = 2;

  // B: per cycle.
  a.ChosenCycleCount = a.ChosenCycle1 = a.ChosenCycle2 = 0;
  a.WindowPQ = a.WindowPDuration = a.WindowPQWeight = a.WindowPDurationWeight = 0;
  for (int c = 1; c <= NC; ++c) {
    float& cpq = a.CyclePQ[c];
    float& cpd = a.CyclePDuration[c];
    float& wpq = a.CyclePQWeight[c];
    float& wpd = a.CyclePDurationWeight[c];
    cpq = cpd = wpq = wpd = 0;
    for (int j = 1; j <= NL; ++j) {
      if (!pqUsable(a, j, c)) continue;
      float w = 0.5f;
      for (int m = 1; m <= NL; ++m) {
        if ((m == j && NL != 1) || !pqUsable(a, m, c)) continue;
        const float d = 10 * std::fabs(PQ(j, c) - PQ(m, c));
        // Leads whose PQ lies within 0.08 strengthen each other, more so with larger P waves. Two
        // P values of 0.8 with PQs 0.02 apart give 0.5 + 1.0 * 1.0 * 0.8 = 1.3.
        if (d < 0.8f) w += (0.2f + P(j, c)) * (0.2f + P(m, c)) * (1 - d);
      }
      cpq += PQ(j, c) * w;
      wpq += w;
      // The duration weight is scaled by the P size once more, so small P waves, whose ends are
      // harder to see, count less.
      w = (0.2f + P(j, c)) * w;
      if (PD(j, c) > 0) {
        cpd += PD(j, c) * w;
        wpd += w;
      }
    }
    if (wpq > 0) {
      cpq /= wpq;
      if (wpd > 0) cpd /= wpd;
      ++a.ChosenCycleCount;
      // The first cycle with a PQ goes to ChosenCycle1 and the latest to ChosenCycle2, so three of
      // them leave 1 and 3 here.
      if (a.ChosenCycle1 == 0)
        a.ChosenCycle1 = static_cast<std::int16_t>(c);
      else
        a.ChosenCycle2 = static_cast<std::int16_t>(c);
    }
  }

  // C: the window from the cycles.
  auto take = [&](int x) {
    a.WindowPQ = a.CyclePQ[x];
    a.WindowPQWeight = a.CyclePQWeight[x];
    a.WindowPDuration = a.CyclePDuration[x];
    a.WindowPDurationWeight = a.CyclePDurationWeight[x];
  };
  auto weighted = [&](std::initializer_list<int> cs) {
    float wq = 0, q = 0, wd = 0, d = 0;
    for (int x : cs) {
      wq += a.CyclePQWeight[x];
      q += a.CyclePQ[x] * a.CyclePQWeight[x];
      wd += a.CyclePDurationWeight[x];
      d += a.CyclePDuration[x] * a.CyclePDurationWeight[x];
    }
    a.WindowPQWeight = wq;
    a.WindowPQ = wq > 0 ? q / wq : 0;
    a.WindowPDurationWeight = wd;
    a.WindowPDuration = wd > 0 ? d / wd : 0;
  };
  const int n = a.ChosenCycleCount;
  int f = a.ChosenCycle1, l = a.ChosenCycle2;
  bool pair = n == 2;
  // If just one cycle of three gave a PQ, the window stays at zero. Part D cannot fill it either,
  // as it needs two usable cycles in one lead.
  if (n == 1 && NC != 3) {
    a.WindowPQ = a.CyclePQ[f];
    a.WindowPQWeight = a.CyclePQWeight[f];
    if (a.CyclePDurationWeight[f] > 0) {
      a.WindowPDuration = a.CyclePDuration[f];
      a.WindowPDurationWeight = a.CyclePDurationWeight[f];
    }
  } else if (n == 3) {
    const float* q = &a.CyclePQ[1];
    const float d12 = std::fabs(q[0] - q[1]), d23 = std::fabs(q[1] - q[2]), d13 = std::fabs(q[0] - q[2]);
    if (d12 < 0.05f && d23 < 0.05f && d13 < 0.05f) {
      weighted({1, 2, 3});
    } else {
      const bool heavy = a.CyclePQWeight[1] > 0.6f && a.CyclePQWeight[2] > 0.6f && a.CyclePQWeight[3] > 0.6f;
      // Pattern 2 is a PQ that grows by more than 0.04 twice in a row, such as 0.16, 0.21, 0.27.
      // The closest pair is still evaluated afterwards.
      if (heavy && q[0] + 0.04f < q[1] && q[1] + 0.04f < q[2] && a.PQPattern < 2) a.PQPattern = 2;
      const bool heavier = a.CyclePQWeight[1] > 5 && a.CyclePQWeight[2] > 5 && a.CyclePQWeight[3] > 5;
      // Strongly weighted cycles more than 0.4 apart have no meaningful average, so no pair is
      // chosen here.
      if (heavier && (d12 > 0.4f || d23 > 0.4f || d13 > 0.4f)) {
        a.PQPattern = 3;
      } else {
        closestPair(a, d12, d23, d13);
        f = a.ChosenCycle1;
        l = a.ChosenCycle2;
        pair = true;
      }
    }
  }
  if (pair) {
    const float d = std::fabs(a.CyclePQ[f] - a.CyclePQ[l]);
    // Close values are averaged, and clearly different ones with good weights set pattern 1
    // without a value. In between, the one nearer 0.15 is used: 0.14 and 0.20 are 0.06 apart and
    // give 0.14.
    if (d < 0.05f) {
      weighted({f, l});
    } else if (d > 0.07f && a.CyclePQWeight[f] > 2 && a.CyclePQWeight[l] > 2) {
      if (a.PQPattern == 0) a.PQPattern = 1;
    } else {
      take(std::fabs(a.CyclePQ[f] - 0.15f) < std::fabs(a.CyclePQ[l] - 0.15f) ? f : l);
    }
  }

  // D: the best single lead.
  for (int j = 1; j <= NL; ++j) {
    float A = 0, W = 0, AD = 0, WD = 0;
    for (int c = 1; c <= NC; ++c) {
      if (!pqUsable(a, j, c)) continue;
      float w = 0;
      for (int e = 1; e <= NC; ++e) {
        if (e == c || !pqUsable(a, j, e)) continue;
        const float dq = std::fabs(PQ(j, c) - PQ(j, e)), dp = std::fabs(P(j, c) - P(j, e));
        if (dq < 0.04f && dp < 0.8f) w += (0.2f + P(j, c)) * (0.2f + P(j, e)) * (1 - 10 * dq) * (1 - dp);
      }
      A += PQ(j, c) * w;
      W += w;
      if (PD(j, c) > 0) {
        AD += PD(j, c) * w;
        WD += w;
      }
    }
    if (W > a.WindowPQWeight) {
      a.WindowPQ = A / W;
      a.WindowPQWeight = W;
      if (WD > a.WindowPDurationWeight) {
        a.WindowPDuration = AD / WD;
        a.WindowPDurationWeight = WD;
      }
    }
  }
}

void ChooseClosestCyclePair(MonitorWorkArea& a, int j, int p1, int p2, int p3, int p4) {
  double d12 = 0, d23 = 0, d13 = 0;
  // The list ends at the first 0. The scale brings unlike parameters to a similar size: a
  // difference of 0.02 in parameter 25 and one of 20 in parameter 17 both count as 2.
  for (int p : {p1, p2, p3, p4}) {
    if (p == 0) break;
    const double s = p >= 22 ? 100.0 : (p >= 17 ? 0.1 : 1.0);
    d12 += s * std::fabs(par(a, 1, j, p) - par(a, 2, j, p));
    d23 += s * std::fabs(par(a, 2, j, p) - par(a, 3, j, p));
    d13 += s * std::fabs(par(a, 1, j, p) - par(a, 3, j, p));
  }
  closestPair(a, d12, d23, d13);
}

// Writes one parameter from the chosen cycle or pair into the row of the lead. Rounding depends on
// the index: tenths up to 14, whole numbers up to 21, thousandths from 22 on.
void StoreLeadParam(MonitorWorkArea& a, int j, int p) {
  const int n = leadRow(a, j);
  const double x = a.ChosenCycle1 >= 1 ? par(a, a.ChosenCycle1, j, p) : 0.0;
  const double y = a.ChosenCycle2 >= 1 ? par(a, a.ChosenCycle2, j, p) : 0.0;
  float& v = a.LeadParams(n, p);
  if (a.ChosenCycleCount == 1) {
    v = p <= 21 ? static_cast<float>(x) : rnd(x * 1000) / 1000;
  } else if (p <= 14) {
    v = rnd((x + y) * 10 / 2) / 10;
  } else if (p <= 21) {
    v = rnd((x + y) / 2);
  } else if (p == 22) {
    // The added 0.1 settles exact halves upward. 0.080 and 0.085 give 82.5, which rounds to 83
    // with the addition and to 82 under half-to-even without it.
    v = rnd((x + y) * 1000 / 2 + 0.1) / 1000;
  } else if (x == 0) {
    // From parameter 23 on, zero means not measured, so the other cycle counts alone instead of
    // being averaged with it.
    v = rnd(y * 1000) / 1000;
  } else if (y == 0) {
    v = rnd(x * 1000) / 1000;
  } else {
    v = rnd((x + y) * 1000 / 2 + 0.1) / 1000;
  }
}

void BuildMonitorLeadParams(MonitorWorkArea& a) {
  const int NL = leads(a), NC = cycles(a);
  for (int j = 1; j <= NL; ++j) {
    const int n = leadRow(a, j);
    const int t = a.LeadTremorAmplitude[j];
    auto col = [&](int p) -> float& { return a.LeadParams(n, p); };
    auto lc = [&](int k) -> std::int16_t& { return a.LeadCodes(n, k); };
    // Counts the usable cycles and keeps the first and the last. Three usable cycles therefore
    // leave 1 and 3 until a closer pair is chosen.
    auto countCycles = [&](auto usable) {
      a.ChosenCycleCount = a.ChosenCycle1 = a.ChosenCycle2 = 0;
      for (int c = 1; c <= NC; ++c)
        if (usable(c)) {
          ++a.ChosenCycleCount;
          if (a.ChosenCycle1 == 0) a.ChosenCycle1 = static_cast<std::int16_t>(c);
          a.ChosenCycle2 = static_cast<std::int16_t>(c);
        }
      if (a.ChosenCycleCount < 2) a.ChosenCycle2 = 0;
    };

    // Left part.
    countCycles([&](int c) { return leftUsable(a, j, c) && a.PChangeMark(j, c) == 0; });
    // If each usable cycle is marked as changed, measuring from those is preferred to leaving the
    // lead empty.
    if (a.ChosenCycleCount == 0 && NC > 0) countCycles([&](int c) { return leftUsable(a, j, c); });
    if (a.ChosenCycleCount > 0) {
      const int f = a.ChosenCycle1, l = a.ChosenCycle2;
      if (a.ChosenCycleCount == 1) {
        lc(7) = static_cast<std::int16_t>(code(a, f, j, 7));
        lc(1) = static_cast<std::int16_t>(code(a, f, j, 1));
      } else if (a.ChosenCycleCount == 2) {
        const int u = code(a, f, j, 1), v = code(a, l, j, 1);
        if (u == 3 && v == 3) {
          lc(1) = 3;
        } else if (u == 4 || v == 4 || (u == 3 && v == 2) || (u == 2 && v == 3)) {
          // Two cycles that disagree between forms 2 and 3 are stored as form 4, the same as when
          // either of them has form 4.
          lc(1) = 4;
        } else {
          if (code(a, f, j, 7) == 5 || code(a, l, j, 7) == 5) lc(7) = 5;
          if (u == 2 || v == 2) lc(1) = 2;
        }
      } else {
        int form3 = 0, notched = 0;
        for (int c = 1; c <= 3; ++c) {
          if (code(a, c, j, 1) == 3) ++form3;
          if (code(a, c, j, 7) == 5) ++notched;
        }
        // With three cycles a form or a notch needs a majority of two.
        if (form3 > 1) lc(1) = 3;
        if (notched > 1) lc(7) = 5;
        ChooseClosestCyclePair(a, j, 1, 2, 24, 25);
      }
      for (int p : {1, 2, 17, 24, 25}) StoreLeadParam(a, j, p);
      col(3) = col(1) > col(2) ? col(1) : col(2);
      // Tremor raises the size limits: a tremor of 3 adds 0.1, so parameter 3 must reach 0.4 to
      // escape code 1. These tests work on the averaged values and can replace the form taken from
      // the cycles above.
      const float g = t / 30.0f;
      if (g + a.PSmallLimit > col(3))
        lc(1) = 1;
      else if (g + 0.4f < col(1) && g + 0.4f < col(2) && lc(1) != 3)
        lc(1) = 4;
      else if (g + a.PLargeLimit < col(1))
        lc(1) = 2;
      lc(10) = col(17) >= 90 ? 1 : 2;
    }

    // Right part.
    countCycles([&](int c) { return rightUsable(a, j, c); });
    if (a.ChosenCycleCount == 0) {
      bool failed = false;
      for (int c = 1; c <= NC; ++c)
        if (a.ApproxFailed(j, 2, c) != 0) failed = true;
      if (NL == 12 && (n == 3 || n == 5) && failed) lc(8) = 7;
      continue;
    }
    const int usable = a.ChosenCycleCount;
    // Both limits grow with tremor in three steps, so that noise is not read as a small wave.
    a.SmallWaveLimit = t == 0 ? 0.2f : (t > 1 ? 0.4f : 0.3f);
    a.LargeWaveLimit = t == 0 ? 0.8f : (t > 1 ? 1.0f : 0.9f);
    int nA = 0, nB = 0, nQ = 0, b = 0;
    for (int c = 1; c <= NC; ++c) {
      if (!rightUsable(a, j, c)) continue;
      if (code(a, c, j, 2) > 0) ++nA;
      if (code(a, c, j, 14) == 2) ++nB;
      if (par(a, c, j, 5) <= 0 &&
          (par(a, c, j, 4) > a.LargeWaveLimit || par(a, c, j, 8) > a.LargeWaveLimit ||
           (par(a, c, j, 6) <= a.SmallWaveLimit && par(a, c, j, 9) > a.LargeWaveLimit))) {
        ++nQ;
        // Votes for or against a parameter 6 above the small limit. Code 8 needs the cycles
        // without it to be the majority.
        b += par(a, c, j, 6) > a.SmallWaveLimit ? -1 : 1;
      }
    }
    // Two cycles settle a finding, or a single one where fewer than three are usable.
    auto suffices = [&](int count) { return count > 1 || (count >= 1 && usable < 3); };
    if (suffices(nA)) lc(2) = 2;
    if (suffices(nB)) lc(14) = 2;
    if (suffices(nQ) && b > 0) lc(8) = 8;

    auto pairForm = [&]() {
      // Code 5 in one cycle is enough, while 6 has to be present in both.
      const int c1 = code(a, a.ChosenCycle1, j, 6), c2 = code(a, a.ChosenCycle2, j, 6);
      lc(6) = c1 == 5 || c2 == 5 ? 5 : (c1 == 6 && c2 == 6 ? 6 : 0);
    };
    if (usable == 1) {
      lc(6) = static_cast<std::int16_t>(code(a, a.ChosenCycle1, j, 6));
      lc(3) = static_cast<std::int16_t>(code(a, a.ChosenCycle1, j, 3));
    } else if (usable == 2) {
      pairForm();
    } else if (nQ == 1 || nQ == 2) {
      for (int c = 1; c <= 3; ++c)
        if (nQ == 1 ? par(a, c, j, 5) > 0 : par(a, c, j, 5) <= 0) a.ChosenCycle2 = static_cast<std::int16_t>(c);
      pairForm();
    } else {
      int m6 = 0, m5 = 0;
      for (int c = 1; c <= 3; ++c) {
        if (code(a, c, j, 6) == 6) ++m6;
        if (code(a, c, j, 6) == 5) ++m5;
      }
      // Two cycles with 5, or a 5 beside a 6, give 5; a lone 5 without a 6 is dropped.
      lc(6) = m5 > 1 || (m5 > 0 && m6 > 0) ? 5 : (m6 > 1 ? 6 : 0);
      // The cycles agree on whether code 6 is 5, so similarity decides the pair. Otherwise the
      // pair is taken from the two that agree.
      if (m5 == 0 || m5 == 3) {
        ChooseClosestCyclePair(a, j, m5 == 0 ? 4 : 5, m5 == 0 ? 5 : 6, 10, 26);
      } else {
        // The two cycles whose code 6 is (m5 = 2) or is not (m5 = 1) 5.
        int chosen[2] = {0, 0}, k = 0;
        for (int c = 1; c <= 3 && k < 2; ++c)
          if ((code(a, c, j, 6) == 5) == (m5 == 2)) chosen[k++] = c;
        a.ChosenCycle1 = static_cast<std::int16_t>(chosen[0]);
        a.ChosenCycle2 = static_cast<std::int16_t>(chosen[1]);
      }
    }
    // The ST tests below read both chosen cycles, so with a single one the second must point to
    // the same cycle.
    if (a.ChosenCycle2 == 0) a.ChosenCycle2 = a.ChosenCycle1;
    for (int p : {4, 5, 6, 7, 8, 9, 10, 22, 23, 26, 28}) StoreLeadParam(a, j, p);
    if (lc(6) == 5) {
      // The averaged waves have to confirm form 5, or the lead falls back to 6.
      lc(6) = 6;
      if ((col(5) > a.RSLargeLimit && col(6) > a.RSLargeLimit) ||
          (col(5) > a.SmallWaveLimit && col(6) > a.SmallWaveLimit && col(8) > a.LargeWaveLimit))
        lc(6) = 5;
    }
    if (col(7) <= a.SmallWaveLimit)
      lc(3) = 1;
    else if (col(7) > a.LargeWaveLimit)
      lc(3) = 2;
    if (col(10) <= a.SmallWaveLimit)
      lc(4) = 1;
    else if (col(7) > a.LargeWaveLimit)
      lc(4) = 3;
    // With no tremor the large limit is 0.8, so both sums must stay within 1.12 and 1.2. A low
    // lead overrides the 8 set above.
    if (col(7) + col(10) <= 1.4f * a.LargeWaveLimit && col(7) + col(4) <= 1.5f * a.LargeWaveLimit)
      lc(8) = 7;
    else if (lc(8) != 8)
      lc(8) = 9;

    // ST.
    const int f = a.ChosenCycle1, l = a.ChosenCycle2;
    if (usable == 1) {
      lc(12) = static_cast<std::int16_t>(code(a, f, j, 12));
    } else if (usable == 2) {
      lc(12) = static_cast<std::int16_t>(code(a, f, j, 12) != code(a, l, j, 12) ? 1 : code(a, f, j, 12));
    } else {
      // Parameter 12 is passed twice so that it counts double in the choice. Each group of
      // parameters picks its own pair, so the values in one row can come from different cycles.
      ChooseClosestCyclePair(a, j, 12, 12, 11, 19);
    }
    // Cycles that differ by 3.0 or more in parameter 12 are not averaged, and 11 and 12 then stay
    // empty.
    if (usable == 1 || std::fabs(par(a, a.ChosenCycle1, j, 12) - par(a, a.ChosenCycle2, j, 12)) < 3.0f) {
      StoreLeadParam(a, j, 11);
      StoreLeadParam(a, j, 12);
    }
    StoreLeadParam(a, j, 19);
    StoreLeadParam(a, j, 20);
    if (usable == 3) ChooseClosestCyclePair(a, j, 27, 27);
    StoreLeadParam(a, j, 27);
    // A code of 4 or more taken from the cycles is kept; lower ones are replaced by the sign and
    // size of parameter 19.
    if (lc(12) < 4) lc(12) = std::fabs(col(19)) < 8 ? 1 : (col(19) > 0 ? 2 : 3);
    lc(13) = std::fabs(col(20)) < 5 ? 1 : (col(20) < 0 ? 2 : 3);

    // T.
    if (usable == 3) ChooseClosestCyclePair(a, j, 13, 14);
    for (int p : {13, 14, 29, 18, 21}) StoreLeadParam(a, j, p);
    const float tp = col(13), tn = col(14);
    int tc;
    // The order matters: the two-sided form is tested first, or its positive part alone would give
    // 2.
    if ((tp >= 0.6f && tn >= 0.6f && tn > tp / 4) || (tp >= 0.9f && tn >= 0.9f))
      tc = 4;
    else if (tp > 0.8f)
      tc = 2;
    else if (tn > 1.1f)
      tc = 3;
    else if (tp < tn && tn > 0.3f)
      tc = 10;
    else
      tc = 1;
    // A modest positive T is measured against parameter 7. With col(7) 12, q 10 and tp 0.9, 1.2
    // exceeds 1.1 and gives 7; a tp of 1.1 gives 2.
    if ((tc == 1 && tp > 0.4f) || (tc == 2 && tp < 1.4f)) {
      const float q = n == 1 || n == 5 || n == 11 || n == 12 ? 11.0f : 10.0f;
      tc = col(7) / q > tp + 0.2f ? 7 : 2;
    }
    lc(5) = static_cast<std::int16_t>(tc);
    lc(11) = col(18) > 115 ? 1 : 2;
    lc(15) = std::fabs(col(21)) < 13 ? 1 : 2;
  }
}

void StoreMonitorWindowPQ(MonitorWorkArea& a) {
  float w = 0, q = 0, d = 0, wd = 0;
  // The weight grows with the P waves' size and with how well the cycles
  // agree (above 0.7 the P waves count as reliable), so it is a weight of at
  // least one half that lets the window's PQ stand; a weight below it is
  // too slight a P wave to measure from. (Taken the other way round, every
  // window with clear P waves would lose its PQ.)
  if (a.WindowPQWeight >= 0.5f) {
    q = a.WindowPQ * a.WindowPQWeight;
    w = a.WindowPQWeight;
    if (a.WindowPDurationWeight > 0) {
      d = a.WindowPDuration;
      wd = a.WindowPDurationWeight;
    }
  }
  if (w > 0) a.LeadParams(0, 25) = rnd(static_cast<double>(q) * 1000 / w) / 1000;
  // The duration is stored 0.01 shorter than measured and is then limited to the PQ, so it cannot
  // outlast it.
  if (wd > 0) a.LeadParams(0, 24) = rnd(static_cast<double>(d) * 1000) / 1000 - 0.01f;
  if (a.LeadParams(0, 24) > a.LeadParams(0, 25)) a.LeadParams(0, 24) = a.LeadParams(0, 25);
}

void ClassifyMonitorRhythm(MonitorWorkArea& a) {
  const int NL = leads(a), NC = cycles(a);
  // 1. P values that cannot be a P wave.
  for (int c = 1; c <= NC; ++c)
    for (int j = 1; j <= NL; ++j) {
      if (!leftUsable(a, j, c)) continue;
      const float pd = par(a, c, j, 24), pq = par(a, c, j, 25);
      // These values are zeroed before the comparison, since a false P wave would otherwise count
      // as a changed one. A PQ above 0.4 stands if parameters 1 and 2 together reach 1.0.
      if (pd > 0.25f || pq <= 0 || (pq > 0.4f && par(a, c, j, 1) + par(a, c, j, 2) < 1.0f))
        for (int p : {24, 25, 1, 2}) a.CycleParams(c, j, p) = 0;
    }
  CompareMonitorPWaves(a);
  MeasureMonitorPQ(a);
  BuildMonitorLeadParams(a);

  // 3. Left parts.
  a.LeftPartsFound = 0;
  // A cycle counts if 1 of up to 2 leads, 2 of 3, or 7 of a larger set have a usable left part.
  // Two such cycles are needed.
  const int needed = NL <= 2 ? 1 : (NL == 3 ? 2 : 7);
  int withLeft = 0;
  for (int c = 1; c <= NC; ++c) {
    int n = 0;
    for (int j = 1; j <= NL; ++j)
      if (leftUsable(a, j, c)) ++n;
    if (n >= needed) ++withLeft;
  }
  if (withLeft > 1) a.LeftPartsFound = 1;

  // 4. Cycle by cycle.
  auto& F = a.RhythmFlags;
  int longChanged = 0, slow = 0;
  for (int c = 1; c <= NC; ++c) {
    const int k = a.WindowCycleClass[c];
    if (k > 0) {
      a.MonitorSummaryCodes[9] = 2;
      F[1] = 1;
    }
    if (k == 6) {
      int n = 0;
      for (int j = 1; j <= NL; ++j)
        if (code(a, c, j, 9) == 1 || (par(a, c, j, 24) > 0 && par(a, c, j, 25) > 0.6f)) ++n;
      // A lead with code 9 equal to 1 or a PQ above 0.6 supports flag 8. It takes two such leads,
      // or the one lead there is; failing that, flag 7 is set.
      if (n > 1 || (n == 1 && NL == 1))
        F[8] = 1;
      else
        F[7] = 1;
    } else if (k == 7 || k == 5) {
      a.ExtrasystoleFlag = 1;
    } else if (k == 1) {
      const double before = a.WindowCycleRRBefore[c], after = a.WindowCycleRRAfter[c];
      // Testing c against NC first keeps the look at the following cycle inside the window.
      const bool pause = c < NC && (a.WindowCycleClass[c + 1] == 6 || a.WindowCycleClass[c + 1] == 8);
      bool marked = false;
      for (int j = 1; j <= NL; ++j)
        if (a.PChangeMark(j, c) >= 1 && a.PChangeMark(j, c) <= 3) marked = true;
      if ((pause && before > 0 && after > 0 && before / after < 0.8) || marked)
        a.ExtrasystoleFlag = 1;
      else
        F[1] = 1;
    } else if (k == 8) {
      bool marked = false;
      for (int j = 1; j <= NL; ++j)
        if (leadRow(a, j) != 4 && (a.PChangeMark(j, c) == 2 || a.PChangeMark(j, c) == 3)) marked = true;
      // One cycle adds at most one to longChanged, so flag 4 needs three cycles of this kind.
      if (a.PQPattern == 1 && a.PChangeCount > 0)
        ++longChanged;
      else if (a.PQPattern == 2)
        F[10] = 1;
      else if (marked)
        ++longChanged;
      else
        F[1] = 1;
    } else if (a.HeartRate < 46) {
      for (int j = 1; j <= NL; ++j)
        if (code(a, c, j, 9) == 1 || (par(a, c, j, 24) > 0 && par(a, c, j, 25) > 0.4f)) ++slow;
    }
  }
  // 5. Slow rhythm.
  if ((NL == 1 && slow < 3) || slow < 2) {
    slow = 0;
  } else if (a.PQPattern == 0) {
    F[8] = 1;
  }
  if (a.PQPattern == 3) slow = 2;
  F[6] = static_cast<std::uint8_t>(std::min(slow, 255));

  // 6-8. Reliability, the window PQ and P duration.
  a.PReliable = a.WindowPQWeight > 0.7f ? 1 : 0;
  if (a.RRJumpFlag > 0) a.MonitorSummaryCodes[9] = 3;
  StoreMonitorWindowPQ(a);

  // 9-11.
  if (F[1] == 1 && a.PReliable == 0) F[9] = 1;
  F[4] = longChanged >= 3 ? 1 : 0;
  // A long pause turns an uncertain rhythm into flag 7, unless flag 8 or 10 already explains it.
  if (a.LongPauseFlag > 0 && F[10] == 0 && F[8] == 0) {
    F[9] = 0;
    F[7] = 1;
  }
  // Must come before the next test: flag 7 cancels the extrasystole finding, which would otherwise
  // set flag 1.
  if (F[7] > 0) a.ExtrasystoleFlag = 0;
  if (a.ExtrasystoleFlag > 0) F[1] = 1;

  // 12-13. Rhythm code and summary codes.
  for (int i = 0; i <= 13; ++i)
    if (F[i] > 0) a.MonitorSummaryCodes[6] = static_cast<std::int16_t>(i);
  if (a.ExtrasystoleFlag > 0) a.MonitorSummaryCodes[17] = 2;
  if (a.EctopicFound == 1) a.MonitorSummaryCodes[21] = 2;
  // An extrasystole or ectopic finding needs a rhythm code to go with it, so codes below 3 become
  // 1 while higher ones stay.
  if ((a.MonitorSummaryCodes[17] > 1 || a.MonitorSummaryCodes[21] > 1) && a.MonitorSummaryCodes[6] < 3)
    a.MonitorSummaryCodes[6] = 1;
  const int rc = a.MonitorSummaryCodes[6];
  // These rhythms have no meaningful PQ, so the window values stored just before are removed
  // again; the rows of the single leads keep theirs.
  if (rc == 4 || rc == 6 || rc == 9 || rc == 10) a.LeadParams(0, 25) = a.LeadParams(0, 24) = 0;
}

}  // namespace talvesk::monitor
