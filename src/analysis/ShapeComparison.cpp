#include "analysis/ShapeComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Each larger grade refines the one below it: a lead reaches 2 or 3 only when
// it already differs by grade 1, so a small wave that merely doubles (an R of
// 0.3 against 0.1 mm, a duration against a reference shorter than 0.02 s)
// stays unmarked, as the thresholds of grade 1 intend. A smaller value
// overrides a larger one.
int refinedGrade(bool up1, bool up2, bool up3, bool down1, bool down2, bool down3) {
  int g = 0;
  if (up1) g = up2 ? (up3 ? 3 : 2) : 1;
  if (down1) g = down2 ? (down3 ? -3 : -2) : -1;
  return g;
}

}  // namespace

int AmplitudeGrade(double t, double o) {
  const double u = t - o, d = std::fabs(u);
  return refinedGrade(t > 1.3 * o && u > 4, (t > 1.6 * o && u > 8) || t > 2 * o, t > 2 * o && u > 12,
                      o / 1.4 > t && d > 4, (o / 2 > t && d > 8) || o / 3 > t, o / 3 > t && d > 12);
}

int DurationGrade(double d, double c) {
  const double e = d - c, a = std::fabs(e);
  return refinedGrade(d > 1.3 * c && e > 0.02 && c >= 0.02, (d > 1.6 * c && e > 0.04) || d > 2 * c, d > 2 * c && e > 0.06,
                      c / 1.4 > d && a > 0.02, (c / 2 > d && a > 0.04) || c / 3 > d, c / 3 > d && a > 0.06);
}

void MeasureTAmplitude(WorkArea& wa, int column, int lead, int c) {
  wa.CycleTAmp = 0;
  if (wa.isk(lead, c) > 3 || wa.ST(lead, c) == 0) return;
  const int sampleCount = std::min<int>(wa.AnalysisSampleCount, kSampleRows);
  int e = std::min(wa.S0(lead, c) + wa.QTNormSamples, sampleCount);
  if (c < wa.Cikl[column] && c < kMaxCycles && wa.Qn(lead, c + 1) > 0 && wa.Qn(lead, c + 1) < e) e = wa.Qn(lead, c + 1);
  const int s = wa.Qn(lead, c) > 0 ? wa.Qn(lead, c) : wa.ST(lead, c);
  if (e <= s || s < 1) return;
  const double g = wa.EcgSamples(lead, s);
  const double slope = (wa.EcgSamples(lead, e) - g) / static_cast<double>(e - s);
  long maxV = 0, minV = 0;
  // The loop reads samples j .. j + 2 <= e - 1 <= N of the row directly, the
  // three-sample sum (an integer, exact in any order) rolling along. Both
  // roundings take values far below 2^51 in size (sample differences, and
  // the baseline over at most a record), so the library call is not needed.
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry j - 1 is sample j
  const int first = std::max<int>(wa.ST(lead, c), 1);
  int sum3 = first < e - 2 ? row[first - 1] + row[first] : 0;  // samples j and j + 1
  for (int j = first; j < e - 2; ++j) {
    sum3 += row[j + 1];  // sample j + 2
    const double mean3 = sum3 / 3.0;
    const long v = roundHalfEvenSmall(mean3 - (static_cast<double>(roundHalfEvenSmall((j - s) * slope)) + g));
    if (v > maxV) maxV = v;
    if (v < minV) minV = v;
    sum3 -= row[j - 1];  // sample j leaves
  }
  long result;
  if (maxV > 0 && minV < 0) {
    const double a = static_cast<double>(maxV), b = static_cast<double>(-minV);
    if (a / b > 0.3 && b / a > 0.3) result = maxV - minV;
    else result = -minV < maxV ? maxV : minV;
  } else if (maxV > 0) {
    result = maxV;
  } else {
    result = minV;
  }
  if (result == 0) result = 1;
  wa.CycleTAmp = clampToSmallInt(result);
}

void SetReferenceTAmplitudes(WorkArea& wa, int column, int first, int second) {
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    MeasureTAmplitude(wa, column, lead, first);
    wa.RefTAmp[lead] = wa.CycleTAmp;
    if (second == 0) continue;
    MeasureTAmplitude(wa, column, lead, second);
    if (wa.CycleTAmp != 0) wa.RefTAmp[lead] = roundToSmallInt((wa.RefTAmp[lead] + wa.CycleTAmp) / 2.0);
  }
}

void CompareCycleShapes(WorkArea& wa, int column, int c, int d, std::int16_t& sumGrades, std::int16_t& differentLeads,
                        std::int16_t& similarLeads) {
  sumGrades = differentLeads = similarLeads = 0;
  const int leadCount = std::min<int>(wa.LeadCount, kLeads);
  for (int k = 1; k <= leadCount; ++k) {
    const int n = wa.LeadOrder[k];
    if (!isLead(n)) continue;
    wa.ShapeGrade7[n] = wa.ShapeGrade10[n] = wa.ShapeGradeT[n] = wa.ShapeGrade23[n] = 0;
  }
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int e = columnLead(wa, column, k);
    if (e == 0) continue;
    if (wa.LeadCycleClass(e, c) != 0 || (d > 0 && wa.LeadCycleClass(e, d) != 0)) continue;
    const double t7 = wa.C3(e, c, 7), t10 = wa.C3(e, c, 10), t23 = wa.C3(e, c, 23);
    const double o7 = d > 0 ? wa.C3(e, d, 7) : wa.TC(e, 7);
    const double o10 = d > 0 ? wa.C3(e, d, 10) : wa.TC(e, 10);
    const int g7 = AmplitudeGrade(t7, o7), g10 = AmplitudeGrade(t10, o10);
    const int g23 = d == 0 ? DurationGrade(t23, wa.TC(e, 23)) : 0;
    wa.ShapeGrade7[e] = static_cast<std::int16_t>(g7);
    wa.ShapeGrade10[e] = static_cast<std::int16_t>(g10);
    wa.ShapeGrade23[e] = static_cast<std::int16_t>(g23);
    MeasureTAmplitude(wa, column, e, c);
    const int amp = wa.CycleTAmp;
    if (amp == 0) continue;
    const int ref = d == 0 ? static_cast<int>(roundHalfEven((static_cast<double>(wa.TC(e, 13)) - wa.TC(e, 14)) * 10.0))
                           : wa.RefTAmp[e];
    if (d > 0 && ref == 0) continue;
    wa.TAmpScratch = wrap16(ref - amp);
    int gt = 0;
    const int diff = std::abs(ref - amp);
    if ((ref > 10 && amp < -30) || (ref < -10 && amp > 30))
      gt = diff > 110 ? -2 : -1;
    else if (diff > 60)
      gt = std::abs(amp) < std::abs(ref) ? -1 : 1;
    wa.ShapeGradeT[e] = static_cast<std::int16_t>(gt);
    const int a = std::abs(g7), b = std::abs(g10), t = std::abs(gt), f = std::abs(g23);
    const int sum = a + b + t + f;
    if (a > 1 || b > 1 || t > 1 || f > 1 || sum > 2) ++differentLeads;
    else if (sum < 2) ++similarLeads;
    sumGrades = wrap16(sumGrades + sum);
  }
}

}  // namespace talvesk::analysis
