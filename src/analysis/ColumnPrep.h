#pragma once
// Preparation of the signals of one column of leads before the measurement.

#include <cstdint>
#include <initializer_list>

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
// (7 .. 983032) it is floor(M / 15) - 32768, the same floor as of
// (M + 0.5) / 15 = (2 M + 1) / 30, which lies at least 1/30 from an integer.
// 2 M + 1 is exact in a float, and the float product with 1/30 is within
// 0.008 of it (two roundings of 2^-24 at a value below 2^16), so its
// truncation is floor(M / 15). The result lies in the sample range, so no
// wrap is lost. LowTremorMeans does the same arithmetic in vector lanes.
inline std::int16_t LowTremorMean(int centre, int neighbourSum) {
  const int twiceMPlusOne = 22 * centre + 4 * neighbourSum + (2 * (7 + 15 * 32768) + 1);
  return static_cast<std::int16_t>(static_cast<int>(static_cast<float>(twiceMPlusOne) * (1.0f / 30.0f)) - 32768);
}

// The low-tremor smoothing of a row (entry i - 1 is sample i, n samples):
// out[i - 1] := LowTremorMean(sample i, sample i - 1 + sample i + 1) for
// i = 2 .. n - 1. `out` is another row.
void LowTremorMeans(const std::int16_t* row, std::int16_t* out, int n);

// The centred five-sample means of a row: out[i - 1] := roundedFifth of
// samples i - 2 .. i + 2 (roundToSmallInt(sum / 5.0)) for i = 3 .. n - 2.
// `out` is another row.
void FiveSampleMeans(const std::int16_t* row, std::int16_t* out, int n);

// Inside a complex, the raw samples minus the interference interpolated
// between the phase estimates before and after it: for i = from .. last,
// out[i - 1] := clampToSmallInt(raw[i - 1] - roundHalfEvenSmall((i - a) *
// before[r] / width + (b - i) * after[r] / width)) with width = b - a and
// phase r = (i - a - 1) mod 5 + 1 (entries 1 .. 5 of before and after are
// used). a < from, last < b, and every estimate lies within 65535 in size
// (a mean of residuals of two samples). `out` is another row than `raw`.
void SubtractPhaseWave(const std::int16_t* raw, std::int16_t* out, int from, int last, int a, int b, const int* before,
                       const int* after);

// The marks of the period-4 alternation test: bit k (k = 0 .. 15) set when
// sample at[6 + k] and the samples 4 before and 4 after it are each above both
// samples 2 away from them, or each below both. Reads at[0 .. 27].
std::uint32_t AlternationMarks16(const std::int16_t* at);

// The level raised by the phase estimates before and after a complex
// (entries 1 .. 5 of each, before[j] then after[j] for j = 1 .. 5), one value
// at a time in 16 bits: level := wrap16(max(level, v)). hi is the largest of
// 0 and the ten values. From a level of 0 or more, with no value past 32767,
// nothing wraps and the level ends as the largest of itself, 0 and the
// values, which is max(level, hi); only other levels take the values in turn.
inline std::int16_t RaisedEstimateLevel(std::int16_t level, const int* before, const int* after, int hi) {
  if (level >= 0 && hi <= 32767) return static_cast<std::int16_t>(level > hi ? level : hi);
  for (int j = 1; j <= 5; ++j)
    for (int v : {before[j], after[j]}) level = static_cast<std::int16_t>(level > v ? int{level} : v);
  return level;
}

}  // namespace talvesk::analysis
