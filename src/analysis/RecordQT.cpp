/*
 * Reduces the per-lead and per-cycle measurements to record values, in three steps that
 * communicate only through the work area. The QT step writes RecordQT, which SummarizeRecord reads
 * for the systolic index. The wave correction in turn reads the levels in TC(n, 43) and TC(n, 44)
 * that SummarizeRecord stores, and the rate class reads the rate it puts in TC(0, 31). The
 * correction overwrites the amplitudes in place, so a second run would subtract the level twice.
 */
#include "analysis/RecordQT.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/LeadForms.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Indexed by age minus 1, for ages 1 to 15. A rate equal to the low limit is still normal, one
// equal to the high limit is already fast: at age 3, 95 gives class 1 and 125 gives class 3.
constexpr std::array<std::int16_t, 15> AgeRateLow = {100, 100, 95, 85, 85, 80, 75, 70, 70, 68, 68, 65, 62, 62, 60};
constexpr std::array<std::int16_t, 15> AgeRateHigh = {145, 135, 125, 120, 110, 105, 100, 95, 95, 95, 94, 92, 90, 90, 90};
constexpr std::array<int, 3> kWaveReducedParams = {4, 12, 14};

}  // namespace

void MeasureRecordQT(WorkArea& wa) {
  double a = 0, w = 0;
  wa.RecordQT = 0;
  const double enough = 2.0 * wa.WindowCount;
  for (int col = 1; col <= columnCount(wa); ++col) {
    const int cycles = cycleCount(wa, col);
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0 || !(wa.TC(n, 13) > 0.5 || wa.TC(n, 14) > 0.5)) continue;
      std::array<long, kMaxCycles + 1> v{};
      long sum = 0;
      int count = 0;
      for (int c = 1; c <= cycles; ++c) {
        // Moves the T end from the lead's own point 6 to the column's, in samples at 250 per
        // second: lead point 1010, QT 0.36 s and column point 1005 give 1010 + 90 - 1005 = 95, or
        // 0.38 s. Skipped cycles stay 0 and drop out below.
        if (wa.Eks(col, c) == 0 && wa.C3(n, c, 29) > 0)
          v[static_cast<std::size_t>(c)] = wa.KeyPoints(n, c, 6) + roundHalfEven(250.0 * wa.C3(n, c, 29)) -
                                           wa.ColumnPoints.Point6(col, c);
        if (v[static_cast<std::size_t>(c)] > 0) {
          sum += v[static_cast<std::size_t>(c)];
          ++count;
        }
      }
      // The zero test protects the division when WindowCount is 0.
      if (count == 0 || count < enough) continue;
      const long mean = roundHalfEven(static_cast<double>(sum) / count);
      int close = 0;
      for (int c = 1; c <= cycles; ++c) {
        const long x = v[static_cast<std::size_t>(c)];
        if (x > 0 && std::labs(x - mean) <= 10) ++close;
      }
      if (close < enough || close < 0.3 * count) continue;
      const double weight = static_cast<double>(wa.TC(n, 13)) + wa.TC(n, 14);
      for (int c = 1; c <= cycles; ++c) {
        const long x = v[static_cast<std::size_t>(c)];
        if (x > 0 && std::labs(x - mean) <= 10) {
          // The weight counts once per clustered cycle, so a lead with more of them also pulls
          // harder.
          a += weight * static_cast<double>(x);
          w += weight;
        }
      }
    }
  }
  if (w > 0) wa.RecordQT = static_cast<float>(roundHalfEven(1000.0 * a / (250.0 * w)) / 1000.0);
  wa.TC(0, 29) = wa.RecordQT;
}

void CorrectForAtrialWaves(WorkArea& wa) {
  const double stage2Level = wa.FlutterAmplitudeMax / 50.0;
  const int leadCount = std::min<int>(wa.LeadCount, kLeads);
  for (int k = 1; k <= leadCount; ++k) {
    const int n = wa.LeadOrder[k];
    if (!isLead(n)) continue;
    double d = 0;
    if (wa.Ar[9] || wa.Ar[12] || wa.Ar[13] || wa.Ar[14]) {
      d = wa.TC(n, 43);
      if (!wa.Ar[12] && !wa.Ar[13]) d /= 2;
      d = std::max(d, wa.FlutterAmplitude[n] / 10.0);
      if (stage2Level > 0.5) d = std::max(d, static_cast<double>(wa.TC(n, 3)));
    }
    d = std::max(d, wa.TC(n, 44) / 2.0);
    if (d <= 0.1) {
      if (wa.LeadComplexFlags(n, 5) == 4 && wa.TC(n, 14) < 1 && stage2Level > 0.5) {
        wa.TC(n, 14) = static_cast<float>(std::max(0.0, wa.TC(n, 14) - stage2Level));
        wa.LeadComplexFlags(n, 5) = wa.TC(n, 13) > 0.8 ? 2 : 7;
      }
      continue;
    }
    // Shrinks towards zero without changing sign. With d = 0.4, 0.3 becomes 0, -1.0 becomes -0.6,
    // and 1.0 becomes 0.6, or 0.8 for parameter 4.
    for (const int p : kWaveReducedParams) {
      const double t = wa.TC(n, p);
      double reduced;
      if (std::fabs(t) <= d) reduced = 0;
      else if (t > 0) reduced = p == 4 ? t - d / 2 : t - d;
      else reduced = t + d;
      wa.TC(n, p) = static_cast<float>(reduced);
    }
    // Only a T at least as tall as R is lowered, and never below half of R.
    if (wa.TC(n, 13) >= wa.TC(n, 7))
      wa.TC(n, 13) = static_cast<float>(std::max(wa.TC(n, 13) - d, wa.TC(n, 7) / 2.0));
    const double p = wa.TC(n, 13), q = wa.TC(n, 14);
    int code = 7;
    // Tested first, so a two-part T is not taken for a single one: p = 2, q = 0.7 gives 4, but p =
    // 4, q = 0.7 falls through to 2.
    if ((p >= 0.6 && q >= 0.6 && q > p / 4) || (p >= 0.9 && q >= 0.9))
      code = 4;
    else if (p > 0.8)
      code = 2;
    else if (q > 1 || (q >= 0.8 && q + wa.TC(n, 12) > 0.6) || (q >= 0.7 && p == 0 && wa.TC(n, 11) <= -1))
      code = 3;
    else if (q > p && q > 0.3)
      code = 10;
    wa.LeadComplexFlags(n, 5) = static_cast<std::int16_t>(AdjustPositiveTForm(wa, n, code, p, q));
  }
}

void RateClass(WorkArea& wa) {
  const double rate = wa.TC(0, 31);
  std::int16_t cls = 1;
  if (wa.PatientAge > 15) {
    if (rate < 60) cls = 2;
    else if (rate >= 90) cls = 3;
  } else {
    const int age = wa.PatientAge <= 0 ? 1 : wa.PatientAge;
    const auto i = static_cast<std::size_t>(age - 1);
    if (AgeRateLow[i] > rate) cls = 2;
    else if (AgeRateHigh[i] <= rate) cls = 3;
  }
  wa.SummaryCodes[32] = cls;
}

}  // namespace talvesk::analysis
