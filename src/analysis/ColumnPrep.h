#pragma once
// Preparation of the signals of one column of leads before the measurement.

#include <cstdint>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Cleans the leads of column `istl` (1 or 2) in place: keeps the raw leads in
// EcgSamplesRaw, smooths them (5 samples, and 4 more when a fast period-4
// alternation is strong), finds the R vertices (FindRVertices mode 0), puts
// the raw signal minus the estimated 50 Hz interference back inside every QRS
// so that the complexes keep their sharpness, marks one-sample steps near the
// complexes (CycleSpike), grades tremor per lead from the T-P segments
// (TPSegmentLength, TPSegmentExtrema, Trem, Asin), smooths again as strongly
// as the tremor asks, and removes isolated spikes from leads 1..12.
// Paced records (referral code 21 or PacedMode, no recording device flag)
// instead get the raw leads minus the paced interference estimate after the
// R-vertex search. AnalysisFailed is 0 on entry; the R-vertex search sets it
// when the column has no complexes, and then only the spike removal follows.
// A lead number outside 1..12 in the column ends the preparation at once.
void PrepareColumnSignals(WorkArea& wa, int istl);

// The low-tremor smoothing's sample, wrap16(roundHalfEven((5.5 * centre + a + b)
// / (2.0 + 5.5))) for samples centre, a and b with a + b = neighbourSum, in
// integers. The double numerator, N / 2 with N = 11 centre + 2 (a + b), is
// exact, so the quotient is N / 15 correctly rounded. N / 15 lies at least
// 1/30 from any half, far beyond that rounding, so the result is the integer
// nearest to N / 15: floor((N + 7) / 15), and with M = N + 7 + 15 * 32768
// (0 .. 983039) it is floor(M / 15) - 32768. (M + 0.5) / 15 is at least 1/30
// from an integer; M + 0.5 is exact in a float, and the float product with
// 1/15 is within 0.008 of it (two roundings of 2^-24 at a value below 2^16),
// so its truncation is floor(M / 15). The result lies in the sample range, so
// no wrap is lost. Floats let the compiler compute four or eight at a time.
inline std::int16_t LowTremorMean(int centre, int neighbourSum) {
  const int m = 11 * centre + 2 * neighbourSum + (7 + 15 * 32768);
  return static_cast<std::int16_t>(static_cast<int>((static_cast<float>(m) + 0.5f) * (1.0f / 15.0f)) - 32768);
}

}  // namespace talvesk::analysis
