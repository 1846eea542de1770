#include "analysis/QtEnd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "core/CodePage.h"

namespace talvesk::analysis {

int QtNormHundredths(bool male, int css, int micss, int age) {
  if (css <= 0) return 0;
  int norm = static_cast<int>(roundHalfEvenByMode((male ? 37 : 40) * std::sqrt(60.0 / css)));
  if (css > 195) norm = male ? 22 : 23;
  else if (css > 185) norm = male ? 23 : 24;
  else if (css > 175) norm = male ? 24 : 25;
  else if (css > 165) norm = male ? 25 : 26;
  else if (css > 135) norm = male ? 25 : 27;
  if (micss > 0 && micss < 0.9 * css) ++norm;
  const int cap = age <= 1 ? 40 : age <= 3 ? 43 : age <= 7 ? 46 : age <= 15 ? 48 : 50;
  return std::min(norm, cap);
}

int HeaderSexCode(const RecordHeaderBlock& h) {
  const std::string letter = headerString(h, header::SexLetter, 1);
  const std::string dos = cp::cp866ToUtf8(letter);
  if (dos == "м" || dos == "М" || letter == cp::utf8ToCp1251("М")) return 1;
  if (dos == "ж" || dos == "Ж" || letter == cp::utf8ToCp1251("Ж")) return 2;
  return 0;
}

bool HeaderSexIsMale(const RecordHeaderBlock& h) { return HeaderSexCode(h) == 1; }

bool RecordCountsAsMale(const WorkArea& wa) { return HeaderSexCode(wa.RecordHeader) != 2 || wa.PatientAge < 15; }

bool ComputeQTNorm(WorkArea& wa) {
  if (wa.Css <= 0) return false;
  const int norm = QtNormHundredths(RecordCountsAsMale(wa), wa.Css, wa.micss, wa.PatientAge);
  wa.QTNorm = static_cast<float>(norm / 100.0);
  // The product is taken on the stored Single: 0.37 s gives 92.5000012 -> 93.
  wa.QTNormSamples = roundToSmallInt(static_cast<double>(wa.QTNorm) * kSamplesPerSecond);
  return true;
}

namespace {

// The first j in from..end - 1 whose mean is defined, else `end` (entry j - 1
// of `means` is position j, all inside the row). Outside the complexes only
// every fifth mean is defined, so the scans pass over most positions.
// Inline: the scan asks once per defined mean, and a call costs about as much
// as a step.
[[gnu::always_inline]] inline int nextDefinedMean(const std::int16_t* means, int from, int end) {
  int j = from;
#if defined(__SSE2__)
  // Eight positions a step; a set pair of mask bits marks a blank mean.
  const __m128i blank = _mm_set1_epi16(kNoSample);
  for (; j + 8 <= end; j += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means + j - 1));
    const unsigned defined = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, blank))) & 0xFFFFu;
    if (defined != 0) return j + std::countr_zero(defined) / 2;
  }
#endif
  while (j < end && means[j - 1] == kNoSample) ++j;
  return j;
}

// The search limits of one cycle.
struct CycleWindow {
  int column = 0, cycle = 0;
  int n = 0;           // samples of the record
  int onset = 0;       // X6 of the cycle
  int q12 = 0;         // 1.2 x norm, samples
  int qtNormEnd = 0;   // qt_: onset + norm
  int nextQ = 0;       // next onset - 5, or N - 5 for the last cycle
  int nextOnset = 0;   // X6 of the next cycle, 0 for the last
  bool last = false;
  int x22 = 0;         // window limit
  int x11 = 0;         // end of the extremum scan
  int j0 = 0;          // start of the extremum scan
};

// What one lead finds within one call.
struct LeadFinding {
  int lead = 0;
  int jpol = 0, hpol = 0, jotr = 0, hotr = 0;
  int jw = 0, hw = 0, dir = 0;
  int jt = 0, jt2 = 0, hs = 0, drop = 0;
  // Baseline through the means before this onset and before the next one.
  int x0 = 0, y0 = 0;
  double slope = 0;
  // MeanAt of the lead: none for a number that is no lead.
  LeadRow means;
};

class TEndSearch {
 public:
  TEndSearch(WorkArea& wa, const CycleWindow& w) : m_wa(wa), m_w(w), m_n(MeasuredSampleCount(wa)) {}

  // The finding of `lead`, its row of means found once.
  void start(LeadFinding& f, int lead) const {
    f.lead = lead;
    f.means = LeadRow(m_wa, m_wa.LeadsMean5, lead);
  }

  // Heights are taken above the lead's baseline line.
  int height(const LeadFinding& f, int j) const { return heightOf(f, j, lm(f, j)); }
  // The same for the mean at j already read.
  static int heightOf(const LeadFinding& f, int j, int mean) {
    return mean - f.y0 - static_cast<int>(roundHalfEvenByMode(f.slope * (j - f.x0)));
  }
  // MeanAt of the finding's lead, with N looked up once (the search changes
  // no sample count).
  static int lm(const LeadFinding& f, int j) { return f.means(j); }
  static bool defined(const LeadFinding& f, int j) { return lm(f, j) != kNoSample; }

  bool setBaseline(LeadFinding& f) const {
    f.x0 = NearestDefinedSample(m_wa, f.lead, m_w.onset - 3);
    if (f.x0 == 0) return false;
    f.y0 = lm(f, f.x0);
    f.slope = 0;
    if (!m_w.last && m_w.nextOnset > 0) {
      const int x1 = NearestDefinedSample(m_wa, f.lead, m_w.nextOnset - 3);
      if (x1 != 0 && x1 != f.x0) f.slope = static_cast<double>(lm(f, x1) - f.y0) / (x1 - f.x0);
    }
    return true;
  }

  // The T extrema between j0 and x11 (jpol/hpol, jotr/hotr).
  void scanExtrema(LeadFinding& f) const {
    const int lead = f.lead;
    // Positions outside 1..N (and every position of a non-lead) have no mean
    // and are passed over: the scan runs over the positions inside and tests
    // their means straight from the row (entry j - 1 is position j).
    if (!isLead(lead)) return;
    const std::int16_t* means = m_wa.LeadsMean5.at(lead, 1);
    const int end = std::min(m_w.x11, m_n + 1);
    int dir = 0;
    int j = nextDefinedMean(means, std::max(m_w.j0, 1), end);
    // Until the first clear rise or fall the scan only looks for it; once
    // found, the direction only changes sign, so the scan after it needs no
    // test for it.
    for (; j < end && dir == 0; j = nextDefinedMean(means, j + 1, end)) {
      const int before = f.means(j - 10);
      if (before == kNoSample) continue;
      const int d = means[j - 1] - before;
      if (d > 2) dir = 1;
      else if (d < -2) dir = -1;
    }
    for (; j < end; j = nextDefinedMean(means, j + 1, end)) {
      const int here = means[j - 1];
      const int after = f.means(j + 5);
      if (after == kNoSample) continue;
      const int d = after - here;
      if (dir * d >= 0) {
        if (flatAfterWave(f, j, here, after)) break;
        continue;
      }
      const int h = height(f, j);
      const bool accepted = (f.jpol == 0 && f.jotr == 0) || j <= m_w.qtNormEnd + 14 || m_w.last ||
                            m_w.nextOnset <= 0 || j <= m_w.nextOnset - 55 ||
                            (dir > 0 ? std::abs(h) > std::abs(f.hotr) : std::abs(h) > std::abs(f.hpol));
      if (!accepted) break;
      if (dir < 0) {
        if (f.jotr == 0 || h < f.hotr) {
          f.jotr = j;
          f.hotr = h;
        }
      } else if (f.jpol == 0 || h > f.hpol || (h > 12 && f.jpol < f.jotr && d < -2)) {
        f.jpol = j;
        f.hpol = h;
      }
      dir = -dir;
    }
  }

  // The end of the T wave from the peak (jw, hw, dir). Returns false when the
  // steepest descent from the peak could not be found ("no end" by its bound).
  bool findLeadTEnd(LeadFinding& f) const {
    const int dir = f.dir;
    f.jt = 0;
    f.jt2 = 0;
    f.drop = 0;

    // 1. Steepest descent: the first step that is less steep than the one before.
    // `here` is the mean at j, carried on as the step's far mean.
    int j = f.jw, prevD = 0;
    bool turned = false;
    for (int here = lm(f, j);;) {
      const int ahead = lm(f, j + 5);
      if (!(j <= m_w.x22 - 5 && ahead != kNoSample && here != kNoSample)) break;
      const int d = ahead - here;
      if (dir * prevD < dir * d) {
        turned = true;
        break;
      }
      prevD = d;
      j += 5;
      here = ahead;
    }
    if (!turned) return false;
    const int m = prevD;

    // 2. Flattening: go on while the descent stays steep, then look for the end.
    // `next` is the mean at j, carried on as the step's far mean.
    int lastD = 0;
    for (int next = lm(f, j);; j += 5) {
      const int here = next, ahead = lm(f, j + 5);
      if (!(j <= m_w.x22 + 5 && here != kNoSample && ahead != kNoSample)) break;
      next = ahead;
      const int d = ahead - here;
      lastD = d;
      if (dir * d < 0 && dir * (d - m) <= recoveryLimit(d, m)) continue;
      const int h = heightOf(f, j, here);
      const int dh = dir * h, dH = dir * f.hw;
      if (std::abs(h) < std::abs(f.hw) && !((dh >= 25 || dh >= 0.2 * dH) && dh > 9 && dir * d <= -3)) f.jt = j;
      if (dh < 5 || (dh < 10 && dh < 0.2 * dH) || (dir * d > -3 && dh < 0.5 * dH)) break;
    }
    if (f.jt == 0) return true;

    // 3. A fall that goes on right after the end moves the end 15 samples on.
    // Such an end is a guess past the flat step, so the lead keeps no height
    // and takes no part in the column's vote on the end.
    if (m_w.nextQ - f.jt > 30 && stillFalling(f)) {
      f.jt += 15;
      f.jt2 = f.jt;
      return true;
    }
    f.hs = lm(f, f.jw) - lm(f, f.jt);
    if (f.jt <= m_w.qtNormEnd || dir * lastD <= 0) {
      if (f.jt < m_w.x22 && f.jt + 15 < m_w.nextQ && defined(f, f.jt + 15))
        f.drop = std::max(0, lm(f, f.jt) - lm(f, f.jt + 15));
      f.jt2 = endOfAlikeSteps(f, lastD);
      if (f.jt2 == 0) f.jt2 = f.jt;
      if (f.jt2 < f.jt) std::swap(f.jt, f.jt2);
    } else {
      f.jt2 = f.jt;
      f.drop = 0;
    }
    return true;
  }

  // Both extrema found: which one is the peak, and where the wave ends.
  void resolveTwoExtrema(LeadFinding& f, int& lateEnd) const {
    const bool laterIsMax = f.jpol > f.jotr;
    takePeak(f, laterIsMax ? 1 : -1);
    const bool turned = findLeadTEnd(f);
    if (f.jt == 0) {
      if (laterIsMax) {
        if (std::abs(f.hpol) < std::abs(f.hotr)) {
          f.jt = f.jpol;
          takePeak(f, -1);
        } else if (f.jotr > m_w.qtNormEnd - 10) {
          f.jt = f.jotr;
          seekEarlierExtremum(f, 1);
          takePeak(f, 1);
        }
      } else {
        if (std::abs(f.hotr) < std::abs(f.hpol)) {
          f.jt = f.jotr;
          takePeak(f, 1);
        } else if (f.jpol > m_w.qtNormEnd - 10) {
          f.jt = f.jpol;
          seekEarlierExtremum(f, -1);
          takePeak(f, -1);
        }
      }
      if (f.jt != 0) {
        f.jt2 = f.jt;
        f.hs = lm(f, f.jw) - lm(f, f.jt);
      }
    } else if (laterIsMax) {
      const bool nearNext = m_w.last || m_w.nextOnset - f.jpol <= 65;
      if (f.hs < 21 && f.hpol <= -f.hotr / 2.0 && (nearNext || f.hs < 5)) takePeak(f, -1);
    } else {
      if (f.jw < f.jt) f.slope = static_cast<double>(-f.hs) / (f.jt - f.jw);
      const int r = -f.drop - f.hs;
      if (-f.hs / 2.0 < f.drop || (r < 10 && (r < 0.2 * f.hpol || f.slope < 0.4)) || (r < 5 && r < 0.5 * f.hpol))
        takePeak(f, 1);
      else
        lateEnd = std::max(lateEnd, f.jt);
    }
    // The first descent ran into its bound: search once more from the peak chosen now.
    if (!turned) findLeadTEnd(f);
  }

  void takePeak(LeadFinding& f, int dir) const {
    f.dir = dir;
    f.jw = dir > 0 ? f.jpol : f.jotr;
    f.hw = dir > 0 ? f.hpol : f.hotr;
  }

 private:
  static double recoveryLimit(int d, int m) {
    const int ad = std::abs(d);
    const double am = std::abs(m);
    if (ad < 3) return am / 1.6;
    if (ad < 4) return am / 1.5;
    if (ad < 5) return am / 1.4;
    if (ad < 6) return am / 1.3;
    return 1e9;
  }

  // The extremum scan ends on three small steps after the wave, near the end
  // of the window or once a clear T has been seen.
  // `here` and `after` are the defined means at j and j + 5 the scan has
  // read; the steps are taken from the four means, each read once.
  bool flatAfterWave(const LeadFinding& f, int j, int here, int after) const {
    if (!(m_w.x11 - j < 50 && j < m_w.n - 15)) return false;
    const int at10 = lm(f, j + 10);
    if (at10 == kNoSample) return false;
    const int at15 = lm(f, j + 15);
    if (at15 == kNoSample) return false;
    if (std::abs(after - here) >= 3 || std::abs(at10 - after) >= 3 || std::abs(at15 - at10) >= 3) return false;
    return f.hotr > 20 || f.hpol > 20 || m_w.x11 - j < 25;
  }

  // After a first end jt: the signal still falls over 10 or 15 samples and is
  // flat over the 15 after that. The fall is a plain fall of the values,
  // whichever way the T points.
  bool stillFalling(const LeadFinding& f) const {
    const int jt = f.jt;
    auto fallThenFlat = [&](int span, int minFall) {
      if (!defined(f, jt) || !defined(f, jt + span) || !defined(f, jt + span + 15)) return false;
      const int fall = lm(f, jt) - lm(f, jt + span);
      return fall > minFall && std::abs(lm(f, jt + span + 15) - lm(f, jt + span)) < 5;
    };
    return fallThenFlat(10, 8) || fallThenFlat(15, 10);
  }

  // The first position after jt where the 5-sample steps stop being alike;
  // 0 when they stay alike to the window's end.
  int endOfAlikeSteps(const LeadFinding& f, int lastD) const {
    const int m = lastD;
    int prev = lastD;
    // `here` is the mean at k, carried on as the step's far mean.
    for (int k = f.jt + 5, here = lm(f, k); k <= m_w.x22 + 5; k += 5) {
      const int ahead = lm(f, k + 5);
      if (here == kNoSample || ahead == kNoSample) return 0;
      const int d = ahead - here;
      here = ahead;
      const bool alike = (std::abs(d - prev) < 3 && std::abs(d) <= std::abs(m) + 2) ||
                         (prev > 2 && d > -2 && std::abs(d) < std::abs(prev)) ||
                         (prev < -2 && d < 2 && std::abs(d) < std::abs(prev));
      if (!alike) return k;
      prev = d;
    }
    return 0;
  }

  // From jt - 10 backwards in steps of 5, while after j0 and still moving
  // toward the extremum of sign `dir`: that extremum becomes jpol (hpol) or
  // jotr (hotr).
  void seekEarlierExtremum(LeadFinding& f, int dir) const {
    const int lead = f.lead;
    int best = f.jt - 10;
    if (!defined(f, best)) best = NearestDefinedSample(m_wa, lead, best);
    if (best <= m_w.j0 || !defined(f, best)) return;
    for (int j = best - 5; j > m_w.j0 && defined(f, j); j -= 5) {
      if (dir * (lm(f, j) - lm(f, best)) <= 0) break;
      best = j;
    }
    if (dir > 0) {
      f.jpol = best;
      f.hpol = height(f, best);
    } else {
      f.jotr = best;
      f.hotr = height(f, best);
    }
  }

  WorkArea& m_wa;
  const CycleWindow& m_w;
  int m_n;  // MeasuredSampleCount
};

void markUnusable(WorkArea& wa, int column, int cycle) {
  if (wa.Eks(column, cycle) < 4) wa.Eks(column, cycle) = 3;
}

// The T wave lies inside the next (premature) complex: its end is where each
// lead comes back to its level at this cycle's onset.
void hiddenTEnd(WorkArea& wa, const CycleWindow& w) {
  long sum = 0;
  int leads = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, w.column, k);
    if (lead == 0) continue;
    ++leads;
    const int y0 = SampleAt(wa, lead, w.onset);
    int bestPos = w.nextOnset, bestDiff = 1 << 30;
    for (int j = w.nextOnset; j <= std::min(w.qtNormEnd, w.n); ++j) {
      const int diff = std::abs(SampleAt(wa, lead, j) - y0);
      if (diff < bestDiff) {
        bestDiff = diff;
        bestPos = j;
      }
    }
    sum += bestPos - w.onset;
  }
  if (leads == 0) return;
  const int xt = w.onset + static_cast<int>(roundHalfEvenByMode(static_cast<double>(sum) / leads));
  wa.Xt(w.column, w.cycle) = static_cast<std::int16_t>(xt);
  wa.X6(w.column, w.cycle + 1) = static_cast<std::int16_t>(xt);
  wa.CycleQT(w.column, w.cycle) = static_cast<std::int16_t>(xt - w.onset);
}

bool agree(const LeadFinding& a, const LeadFinding& b) {
  return (b.jt >= a.jt - 5 && b.jt <= a.jt2) || (a.jt >= b.jt - 5 && a.jt <= b.jt2);
}

// The column's T end from the leads' candidates: the end most leads agree on,
// at the highest T height that gives a clear majority.
int decideColumnEnd(const std::array<LeadFinding, kLeads>& leads, int count, const CycleWindow& w, int lateEnd) {
  int voters = 0;
  for (int a = 0; a < count; ++a)
    if (leads[a].jt > 0) ++voters;
  int xt = 0, t = 40;
  for (; t >= 5; t -= 5) {
    // The leads with an end and a T higher than t, in lead order: each of
    // them is weighed by how many of the others agree with it.
    std::array<int, kLeads> voting;
    int votingCount = 0;
    for (int a = 0; a < std::min(count, kLeads); ++a)
      if (leads[a].jt > 0 && std::abs(leads[a].hs) > t) voting[votingCount++] = a;
    int best = 0;
    for (int ia = 0; ia < votingCount; ++ia) {
      const LeadFinding& fa = leads[voting[ia]];
      int partners = 0;
      for (int ib = 0; ib < votingCount; ++ib)
        if (ib != ia && agree(fa, leads[voting[ib]])) ++partners;
      if (partners == 0) {
        if (best == 0 && xt <= fa.jt) xt = fa.jt;
      } else if (partners > best) {
        best = partners;
        xt = fa.jt;
      } else if (partners == best) {
        xt = std::max(xt, fa.jt);
      } else if (partners >= best / 1.5) {
        if (!w.last && fa.jt < w.nextOnset - 55 && fa.jt > xt) {
          xt = fa.jt;
          best = partners;
        }
      }
    }
    if (best > 0 && best > voters / 3.0) break;
    if (t == 5) break;
  }
  // The latest end inside the interval that all leads near it share.
  int lo = 0, hi = w.n;
  for (int a = 0; a < count; ++a) {
    const LeadFinding& f = leads[a];
    if (f.jt > 0 && std::abs(f.hs) > t && f.jt >= xt - 5 && f.jt2 >= xt) {
      hi = std::min(hi, f.jt2);
      lo = std::max(lo, f.jt);
    }
  }
  if (lo < hi) {
    int latest = lo;
    for (int a = 0; a < count; ++a) {
      const LeadFinding& f = leads[a];
      if (f.jt > 0 && std::abs(f.hs) > 5 && f.jt > lo && f.jt <= hi) latest = std::max(latest, f.jt);
    }
    xt = latest;
  }
  return std::max(xt, lateEnd);
}

void traceLead(const WorkArea& wa, const LeadFinding& f, bool afterEnd) {
  if (!afterEnd)
    DebugLog(wa, std::to_string(f.lead) + "  " + std::to_string(f.jpol) + "=" + std::to_string(f.hpol) + "    " +
                     std::to_string(f.jotr) + "=" + std::to_string(f.hotr));
  else
    DebugLog(wa, "      " + std::to_string(f.jw) + "=" + std::to_string(f.hw) + "     " + std::to_string(f.hs) +
                     "     " + std::to_string(f.jt) + "-" + std::to_string(f.jt2));
}

}  // namespace

void FindCycleTEnd(WorkArea& wa, int column, int cycle) {
  const int cycles = std::min<int>(wa.Cikl[column], kMaxCycles);
  CycleWindow w;
  w.column = column;
  w.cycle = cycle;
  w.n = MeasuredSampleCount(wa);
  w.onset = wa.X6(column, cycle);
  if (w.onset <= 0 || w.onset > w.n) return;
  const double normSamples = static_cast<double>(wa.QTNorm) * kSamplesPerSecond;
  const int q = static_cast<int>(roundHalfEvenByMode(normSamples));
  w.q12 = static_cast<int>(roundHalfEvenByMode(1.2 * normSamples));
  w.last = cycle >= cycles;
  w.nextOnset = w.last ? 0 : wa.X6(column, cycle + 1);
  w.qtNormEnd = w.onset + q;
  w.nextQ = w.last ? w.n - 5 : w.nextOnset - 5;
  w.x22 = std::min(w.onset + w.q12 + 35, w.n - 5);
  const bool trace = wa.StageTraceLevels[3] > 0;

  if (!w.last && w.nextOnset > 0 && w.nextOnset - 5 < w.x22) {
    const bool premature = wa.Eks(column, cycle + 1) == 4 || wa.Arit(column, cycle + 1) == 7;
    if (premature && w.qtNormEnd > w.nextOnset && wa.RR(column, cycle) <= 119) {
      hiddenTEnd(wa, w);
      return;
    }
    w.x22 = w.nextOnset - 5;
  }
  w.x11 = w.onset + w.q12 + 20;
  if (w.x11 > w.n - 5 && wa.Eks(column, cycle) < 4) {
    wa.Eks(column, cycle) = 3;
    return;
  }
  w.x11 = std::min(w.x11, w.x22 - 10);
  const int qrsEnd = wa.X13(column, cycle);
  w.j0 = qrsEnd > 0 ? qrsEnd + 10 : w.onset + static_cast<int>(roundHalfEvenByMode(0.4 * normSamples));

  if (trace) {
    DebugLog(wa, "j0=" + std::to_string(w.j0) + "   qt_=" + std::to_string(w.qtNormEnd) +
                     "   x11=" + std::to_string(w.x11) + "  x22=" + std::to_string(w.x22));
    DebugLog(wa, "jpol=hpol    jotr=hotr     jw=hw     hs    jt-jt2  ");
  }

  TEndSearch search(wa, w);
  std::array<LeadFinding, kLeads> leads{};
  int count = 0, lateEnd = 0, lastLead = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0 || count >= kLeads) continue;
    lastLead = lead;
    LeadFinding& f = leads[count++];
    search.start(f, lead);
    if (!search.setBaseline(f)) continue;  // no defined mean: the lead has no end
    search.scanExtrema(f);
    if (trace) traceLead(wa, f, false);
    if (f.jpol != 0 && f.jotr != 0) {
      search.resolveTwoExtrema(f, lateEnd);
    } else if (f.jpol != 0 || f.jotr != 0) {
      search.takePeak(f, f.jpol != 0 ? 1 : -1);
      search.findLeadTEnd(f);
    }
    if (trace) traceLead(wa, f, true);
  }

  int xt = decideColumnEnd(leads, count, w, lateEnd);
  int qt = 0;
  if (xt == 0) {
    xt = NearestDefinedSample(wa, lastLead, std::min(w.onset + w.q12, w.x22));
    if (xt == 0) markUnusable(wa, column, cycle);  // no lead has a defined mean
  } else {
    qt = xt - w.onset;
  }
  wa.Xt(column, cycle) = static_cast<std::int16_t>(xt);
  wa.CycleQT(column, cycle) = static_cast<std::int16_t>(qt);
  if (trace) DebugLog(wa, " конец Т " + std::to_string(xt) + "  qt=" + std::to_string(qt));
}

}  // namespace talvesk::analysis
