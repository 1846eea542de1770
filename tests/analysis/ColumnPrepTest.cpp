// Column signal preparation: smoothing, the 50 Hz restore inside the QRS,
// one-sample steps, tremor grades, the paced road.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PreparationFixtures.h"
#include "analysis/ColumnPrep.h"
#include "analysis/CycleSupport.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {
namespace {

using test::preparedArea;
using test::rhythmAt;

TEST(ColumnPrep, FlatLeadsStayFlatAndAreRefused) {
  auto record = test::flatRecord(12, 10, 37);
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  EXPECT_EQ(wa->AnalysisFailed, 1);  // no complexes
  EXPECT_EQ(wa->Cikl[1], 0);
  for (int lead = 1; lead <= 12; ++lead) {
    EXPECT_EQ(wa->Trem[lead], 0);
    for (int i = 1; i <= 2500; ++i) {
      ASSERT_EQ(wa->EcgSamples(lead, i), 37) << "lead " << lead << " sample " << i;
      ASSERT_EQ(wa->EcgSamplesRaw(lead, i), 37);
    }
    for (int ci = 1; ci <= kMaxCycles; ++ci) ASSERT_EQ(wa->CycleSpike(lead, ci), 0);
  }
}

// A flat one-channel record with a period-4 alternation of the given
// amplitude over samples first..last.
std::unique_ptr<WorkArea> alternation(int first, int last, int amplitude = 10) {
  auto record = test::flatRecord(1, 10, 0);
  const int pattern[4] = {0, amplitude, 0, -amplitude};
  for (int i = first; i <= last; ++i) record.sample(1, i) = static_cast<std::int16_t>(pattern[i % 4]);
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  return wa;
}

int largestAbs(const WorkArea& wa, int lead, int first, int last) {
  int m = 0;
  for (int i = first; i <= last; ++i) m = std::max(m, std::abs(int{wa.EcgSamples(lead, i)}));
  return m;
}

TEST(ColumnPrep, StrongPeriodFourAlternationIsSmoothedAway) {
  // Over the whole record the alternation sum is far above 1000 per 10 s:
  // the four-sample mean removes it.
  auto whole = alternation(1, 2500);
  EXPECT_EQ(largestAbs(*whole, 1, 5, 2495), 0);
  // A burst of 200 samples stays below the limit: only the five-sample mean
  // runs, which leaves a fifth of it.
  auto burst = alternation(1000, 1200);
  EXPECT_EQ(largestAbs(*burst, 1, 1010, 1190), 2);
  EXPECT_EQ(largestAbs(*burst, 1, 1300, 2400), 0);
}

// The four-sample mean follows when the alternation sum of the five-sample
// means passes 1000 per 10 s. Bursts round that length, at every place
// against blocks of 16 samples, decide as the sum by hand does (the depths of
// 3 make some sums pass the limit by less than one depth).
TEST(ColumnPrep, AlternationSumByHandDecidesTheFourSampleMean) {
  constexpr int kPattern[4] = {0, 15, 0, -15};
  constexpr int kN = 2500;
  int below = 0, above = 0;
  for (int first = 1000; first < 1016; ++first)
    for (int length = 320; length <= 350; ++length) {
      const int last = first + length - 1;
      std::vector<int> raw(kN + 1, 0), x(kN + 1, 0);
      for (int i = first; i <= last; ++i) raw[static_cast<std::size_t>(i)] = kPattern[i % 4];
      auto r = [&](int i) { return raw[static_cast<std::size_t>(i)]; };
      auto at = [&](int i) -> int& { return x[static_cast<std::size_t>(i)]; };
      for (int i = 3; i <= kN - 2; ++i) at(i) = roundToSmallInt((r(i - 2) + r(i - 1) + r(i) + r(i + 1) + r(i + 2)) / 5.0);
      at(1) = at(2) = at(3);
      at(kN - 1) = at(kN) = at(kN - 2);
      long sum = 0;
      for (int i = 7; i <= kN - 7; ++i) {
        const int d[6] = {at(i) - at(i - 2),     at(i) - at(i + 2),     at(i - 4) - at(i - 6),
                          at(i - 4) - at(i - 2), at(i + 4) - at(i + 2), at(i + 4) - at(i + 6)};
        if (std::all_of(d, d + 6, [](int v) { return v > 0; })) sum += *std::min_element(d, d + 6);
        if (std::all_of(d, d + 6, [](int v) { return v < 0; })) sum -= *std::max_element(d, d + 6);
      }
      const bool fourMean = sum > 1000;
      ++(fourMean ? above : below);
      auto wa = alternation(first, last, 15);
      EXPECT_EQ(largestAbs(*wa, 1, first + 10, last - 10) == 0, fourMean)
          << "burst " << first << " .. " << last << ", sum " << sum;
    }
  EXPECT_GT(below, 16);  // the lengths reach both sides of the limit
  EXPECT_GT(above, 16);
}

// A 50 Hz wave of period 5 (by sample position mod 5) with a zero sum, so
// that the five-sample mean removes it exactly.
struct MainsWave {
  int value[5];
  int at(int i) const { return value[i % 5]; }
};
constexpr MainsWave kWeakMains{{0, 10, 6, -6, -10}};      // estimates swing 20
constexpr MainsWave kStrongMains{{0, 19, 12, -12, -19}};  // 38
constexpr MainsWave kExtremeMains{{0, 57, 35, -35, -57}}; // 114

struct MainsRun {
  test::SyntheticEcg clean;
  std::unique_ptr<WorkArea> wa;
};

MainsRun mainsRun(const MainsWave& wave) {
  MainsRun run;
  run.clean = test::generateSyntheticEcg(rhythmAt(60));
  auto record = test::recordFrom(run.clean);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= run.clean.samples; ++i) record.sample(lead, i) += static_cast<std::int16_t>(wave.at(i));
  // Verification mode: no later smoothing or spike removal, so the QRS
  // windows show the restored raw signal itself.
  run.wa = makeWorkArea();
  run.wa->VerificationMode = 1;
  LoadAnalysisRecord(*run.wa, record, true, false, test::preparationStages());
  return run;
}

TEST(ColumnPrep, MainsInterferenceIsSubtractedInsideTheQrs) {
  const auto run = mainsRun(kWeakMains);
  const auto& wa = *run.wa;
  ASSERT_EQ(wa.AnalysisFailed, 0);
  ASSERT_EQ(wa.Cikl[1], run.clean.beats.size());
  for (int lead = 1; lead <= 12; ++lead) {
    // The largest phase estimate is the wave's peak.
    EXPECT_NEAR(wa.Asin[lead], 10, 1) << "lead " << lead;
    for (int ci = 1; ci <= wa.Cikl[1]; ++ci) {
      ASSERT_GT(wa.R(lead, ci), 0);
      for (int i = wa.Q0(lead, ci) - 3; i <= wa.ST(lead, ci); ++i) {
        // Inside: the raw signal minus the wave, i.e. the clean signal.
        ASSERT_NEAR(wa.EcgSamples(lead, i), run.clean.sample(lead, i), 2) << "lead " << lead << " sample " << i;
      }
    }
  }
  // Between the complexes the five-sample mean has removed the wave.
  const int mid = (run.clean.beats[2].tEnd + run.clean.beats[3].pOnset) / 2;
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = mid - 5; i <= mid + 5; ++i) EXPECT_NEAR(wa.EcgSamples(lead, i), run.clean.sample(lead, i), 1);
}

TEST(ColumnPrep, InterferenceGradeMovesOrKeepsTheQrsWindow) {
  const auto weak = mainsRun(kWeakMains);        // the window is restored whole
  const auto strong = mainsRun(kStrongMains);    // the window shrinks by 5 samples each side
  const auto extreme = mainsRun(kExtremeMains);  // the complex keeps the smoothed signal
  const int lead = 2;
  for (int ci = 1; ci <= weak.wa->Cikl[1]; ++ci) {
    EXPECT_EQ(strong.wa->Q0(lead, ci), weak.wa->Q0(lead, ci) + 5) << "cycle " << ci;
    EXPECT_EQ(strong.wa->ST(lead, ci), weak.wa->ST(lead, ci) - 5) << "cycle " << ci;
    EXPECT_EQ(extreme.wa->Q0(lead, ci), weak.wa->Q0(lead, ci)) << "cycle " << ci;
    EXPECT_EQ(extreme.wa->ST(lead, ci), weak.wa->ST(lead, ci)) << "cycle " << ci;
    // The restored R apex keeps its height; the smoothed one is blunted.
    const int apex = weak.clean.leadBeats[static_cast<std::size_t>(ci - 1)][lead - 1].rPeak;
    EXPECT_NEAR(strong.wa->EcgSamples(lead, apex), weak.clean.sample(lead, apex), 2);
    EXPECT_LT(extreme.wa->EcgSamples(lead, apex), weak.clean.sample(lead, apex) - 20);
  }
}

TEST(ColumnPrep, OneSampleStepInsideTheQrsIsMarked) {
  auto spec = rhythmAt(60);
  // Lead I: the S wave ends in a flat run, then a step of 30 up to another.
  spec.normal.leads[0].qrs = {{0, 0}, {4, -5}, {10, 80}, {15, -25}, {19, -25}, {19, 5}, {24, 5}, {26, 0}};
  const auto ecg = test::generateSyntheticEcg(spec);
  auto wa = preparedArea(ecg, 12);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  ASSERT_EQ(wa->Cikl[1], ecg.beats.size());
  for (int ci = 1; ci <= wa->Cikl[1]; ++ci) {
    EXPECT_EQ(wa->CycleSpike(1, ci), 30) << "cycle " << ci;
    EXPECT_EQ(wa->CycleSpike(2, ci), 0) << "cycle " << ci;
  }
}

// The preparation's fast rounding gives what roundHalfEven gives over the
// values it meets: ties go to the even neighbour, on both sides of 0 and at the
// edges of the sample range and beyond.
TEST(ColumnPrep, FastRoundingMatchesHalfEvenRounding) {
  for (double v : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994, 3.2,
                   -3.7, 32766.5, 32767.5, -32767.5, -32768.5, 65535.5, -65536.5, 131070.5, -131070.25,
                   2.0 / 3.0, 1e6 + 0.5})
    EXPECT_EQ(roundHalfEvenSmall(v), roundHalfEven(v)) << v;
  for (int k = -300000; k <= 300000; ++k) {
    const double v = k / 4.0;
    ASSERT_EQ(roundHalfEvenSmall(v), roundHalfEven(v)) << v;
  }
}

TEST(ColumnPrep, TremorGradeFollowsTheNoiseOfTheTPSegments) {
  auto spec = rhythmAt(60);
  auto wa = preparedArea(test::generateSyntheticEcg(spec), 12);
  spec.tremor = 8;
  auto noisy = preparedArea(test::generateSyntheticEcg(spec), 12);
  for (int lead = 1; lead <= 12; ++lead) {
    EXPECT_EQ(wa->Trem[lead], 0) << "lead " << lead;
    EXPECT_GE(noisy->Trem[lead], 4) << "lead " << lead;
    for (int ci = 2; ci <= wa->Cikl[1]; ++ci) {
      // The T-P segment runs from 50 samples after the previous QRS end to
      // 20 before this onset.
      EXPECT_EQ(wa->TPSegmentLength(lead, ci), (wa->Q0(lead, ci) - 20) - (wa->ST(lead, ci - 1) + 50));
    }
  }
  // A heavier grade smooths more: the prepared noise is damped.
  EXPECT_LT(noisy->SmoothWeight, 2.0f);
}

TEST(ColumnPrep, PacedRecordKeepsItsPacingSpikes) {
  auto spec = rhythmAt(70);
  spec.kinds.assign(20, test::BeatKind::Paced);
  const auto ecg = test::generateSyntheticEcg(spec);
  auto paced = [](analysis::AnalysisRecord& r) { setHeaderWord(r.Header, header::DiagnosCode1, kPacingDiagnosisCode); };
  auto pacedWithDevice = [&](analysis::AnalysisRecord& r) { paced(r), r.ApmRecord = 1; };
  auto road = preparedArea(ecg, 12, paced);
  auto ordinary = preparedArea(ecg, 12, pacedWithDevice);
  ASSERT_GE(ecg.beats.size(), 5u);
  for (const auto& beat : ecg.beats) {
    // Raw minus the (here absent) interference: the spike keeps its height.
    EXPECT_NEAR(road->EcgSamples(2, beat.spike), ecg.sample(2, beat.spike), 2);
    // The ordinary road (the study names its device) smooths the lead after
    // it restored the QRS windows: the spike loses a good part of its height.
    EXPECT_LT(ordinary->EcgSamples(2, beat.spike), 0.75 * ecg.sample(2, beat.spike));
  }
  for (int i = 3; i <= 2400; ++i) ASSERT_NEAR(road->EcgSamples(2, i), ecg.sample(2, i), 2) << "sample " << i;
}

TEST(ColumnPrep, BadLeadNumberStopsThePreparation) {
  const auto ecg = test::generateSyntheticEcg(rhythmAt(60));
  auto record = test::recordFrom(ecg);
  record.LeadList[0] = 3;
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, false, false);
  wa->LeadOrder[2] = 13;
  wa->Cikl[1] = 7;
  PrepareColumnSignals(*wa, 1);
  // Position 1 was smoothed; the routine stopped at position 2.
  EXPECT_EQ(wa->EcgSamplesRaw(1, 500), ecg.sample(1, 500));
  EXPECT_EQ(wa->EcgSamplesRaw(3, 500), 0);
  EXPECT_EQ(wa->Cikl[1], 7);  // no R-vertex search
}

// The integer rounding of 5- and 4-sample means must give what the double
// forms give for every sum of such samples, the halves of a quarter included.
TEST(ColumnPrep, IntegerRoundedMeansMatchTheDoubleForms) {
  for (long sum = -5L * 32768; sum <= 5L * 32767; ++sum) {
    const double x = static_cast<double>(sum);
    ASSERT_EQ(roundedFifth(sum), roundToSmallInt(0.2 * x)) << sum;
    ASSERT_EQ(roundedFifth(sum), roundToSmallInt(x / 5.0)) << sum;
    if (sum >= -4L * 32768 && sum <= 4L * 32767) {
      ASSERT_EQ(roundedQuarter(sum), roundToSmallInt(0.25 * x)) << sum;
    }
  }
  EXPECT_EQ(roundedQuarter(2), 0);
  EXPECT_EQ(roundedQuarter(6), 2);
  EXPECT_EQ(roundedQuarter(-2), 0);
  EXPECT_EQ(roundedQuarter(-6), -2);
  EXPECT_EQ(roundedFifth(-3), -1);
}

// The integer form of the low-tremor smoothing gives what the double form
// gives for every numerator 11 c + 2 (a + b) that three samples can make, the
// ends of the sample range included.
TEST(ColumnPrep, LowTremorMeanMatchesTheDoubleForm) {
  const double w = 5.5f;
  auto doubleForm = [w](int c, int a, int b) { return roundToSmallInt((w * c + a + b) / (2.0 + w)); };
  auto inRange = [](long v) { return v >= -32768 && v <= 32767; };
  long reached = 0;
  for (long numerator = -15L * 32768; numerator <= 15L * 32767; ++numerator) {
    // A centre near numerator / 15 of the numerator's parity whose neighbours
    // make up the rest (a few numerators at the ends have none).
    for (long c = numerator / 15 - 2; c <= numerator / 15 + 2; ++c) {
      const long sum = (numerator - 11 * c) / 2;
      const long b = sum / 2, a = sum - b;
      if ((numerator - c) % 2 != 0 || !inRange(c) || !inRange(a) || !inRange(b)) continue;
      ASSERT_EQ(LowTremorMean(static_cast<int>(c), static_cast<int>(sum)),
                doubleForm(static_cast<int>(c), static_cast<int>(a), static_cast<int>(b)))
          << numerator;
      ++reached;
      break;
    }
  }
  EXPECT_GT(reached, 15L * 65535 - 10);
  for (int c : {-32768, -1, 0, 1, 32767})
    for (int a : {-32768, -7, 0, 8, 32767})
      for (int b : {-32768, -3, 0, 2, 32767}) EXPECT_EQ(LowTremorMean(c, a + b), doubleForm(c, a, b)) << c << " " << a << " " << b;
}

// The alternation marks against the test written sample by sample, over rows
// of few values (ties everywhere: an equal neighbour is neither above nor
// below), of the extreme values, and of exact period-4 alternations, at
// every start.
TEST(ColumnPrep, AlternationMarksMatchTheTestSampleBySample) {
  std::uint32_t seed = 99;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  std::vector<std::vector<std::int16_t>> rows;
  for (int values : {2, 3, 5}) {
    std::vector<std::int16_t> row(200);
    for (auto& v : row) v = static_cast<std::int16_t>(next(values));
    rows.push_back(row);
  }
  std::vector<std::int16_t> extremes(200), period4(200);
  for (std::size_t i = 0; i < 200; ++i) {
    extremes[i] = static_cast<std::int16_t>(next(2) ? 32767 : -32768);
    period4[i] = static_cast<std::int16_t>((i % 4 == 0 ? 10 : i % 4 == 2 ? -10 : 0) + (i == 77 ? 10 : 0));
  }
  rows.push_back(extremes);
  rows.push_back(period4);
  int marked = 0;
  for (const auto& row : rows)
    for (std::size_t start = 0; start + 28 <= row.size(); ++start) {
      const std::int16_t* at = row.data() + start;
      std::uint32_t expected = 0;
      for (int k = 0; k < 16; ++k) {
        const std::int16_t* s = at + k;
        auto above = [s](int j) { return s[j] > s[j - 2] && s[j] > s[j + 2]; };
        auto below = [s](int j) { return s[j] < s[j - 2] && s[j] < s[j + 2]; };
        if ((above(2) && above(6) && above(10)) || (below(2) && below(6) && below(10))) expected |= 1u << k;
      }
      ASSERT_EQ(AlternationMarks16(at), expected) << start;
      marked += std::popcount(expected);
    }
  EXPECT_GT(marked, 100);  // the rows reach marked samples, not only unmarked ones
}

// The row forms (eight samples at a time where the machine has the lanes)
// give the single-sample forms over rows that reach every five-sample sum and
// over rows of extreme and random samples, block edges and row ends included.
TEST(ColumnPrep, RowMeansMatchTheSingleSampleForms) {
  std::vector<std::vector<std::int16_t>> rows;
  // Sample j is -32768 + floor(j / 5): the five-sample sums run through
  // every value from 5 * -32768 to 5 * 32767.
  std::vector<std::int16_t> ramp;
  for (int j = 0; j < 5 * 65536; ++j) ramp.push_back(static_cast<std::int16_t>(-32768 + j / 5));
  rows.push_back(ramp);
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int length : {3, 5, 9, 12, 13, 17, 4001}) {
    std::vector<std::int16_t> row(static_cast<std::size_t>(length));
    for (auto& v : row) {
      const std::uint32_t r = next() >> 8;
      v = static_cast<std::int16_t>(r % 4 == 0 ? (r & 16 ? 32767 : -32768) : static_cast<int>(r % 65536) - 32768);
    }
    rows.push_back(row);
  }
  // Rows of samples within -limit .. limit, where the five-sample sums
  // (6552) or the low-tremor numerators (2184) fit in 16 bits: a ramp through
  // every such sample, random rows with their extremes, and the same with one
  // sample just or far outside, at the first sample, inside, and near the
  // row's end, where the blocks of eight read their last samples, or with five samples
  // just outside in a row (the largest sum or numerator past the narrow ones).
  for (const int limit : {6552, 2184}) {
    std::vector<std::int16_t> narrowRamp;
    for (int j = 0; j < 5 * (2 * limit + 1); ++j) narrowRamp.push_back(static_cast<std::int16_t>(-limit + j / 5));
    rows.push_back(narrowRamp);
    for (int length : {5, 12, 13, 20, 21, 2500}) {
      std::vector<std::int16_t> row(static_cast<std::size_t>(length));
      for (auto& v : row) {
        const std::uint32_t r = next() >> 8;
        v = static_cast<std::int16_t>(r % 4 == 0 ? (r & 16 ? limit : -limit)
                                                 : static_cast<int>(r % (2u * limit + 1)) - limit);
      }
      rows.push_back(row);
      for (int at : {1, length / 2, length - 6, length - 5, length - 3, length - 2, length})
        for (int outside : {limit + 1, -limit - 1, 32767, -32768}) {
          if (at < 1) continue;
          auto changed = row;
          changed[static_cast<std::size_t>(at - 1)] = static_cast<std::int16_t>(outside);
          rows.push_back(changed);
        }
      if (length >= 20) {
        auto run = row;
        std::fill(run.begin() + 7, run.begin() + 12, static_cast<std::int16_t>(limit + 1));
        rows.push_back(run);
      }
    }
  }
  for (const auto& row : rows) {
    const int n = static_cast<int>(row.size());
    auto x = [&row](int i) -> int { return row[static_cast<std::size_t>(i - 1)]; };
    std::vector<std::int16_t> fifths(row.size(), 7), smoothed(row.size(), 7);
    FiveSampleMeans(row.data(), fifths.data(), n);
    LowTremorMeans(row.data(), smoothed.data(), n);
    for (int i = 1; i <= n; ++i) {
      const auto at = static_cast<std::size_t>(i - 1);
      if (i >= 3 && i <= n - 2)
        ASSERT_EQ(fifths[at], roundedFifth(x(i - 2) + x(i - 1) + x(i) + x(i + 1) + x(i + 2))) << n << " " << i;
      else
        ASSERT_EQ(fifths[at], 7) << n << " " << i;  // left as it was
      if (i >= 2 && i <= n - 1)
        ASSERT_EQ(smoothed[at], LowTremorMean(x(i), x(i - 1) + x(i + 1))) << n << " " << i;
      else
        ASSERT_EQ(smoothed[at], 7) << n << " " << i;
    }
  }
}


// The raw samples minus the interpolated interference, against the plain
// per-sample formula: every starting phase, odd and even stretch lengths
// (the lanes take two samples a step), estimates up to their full size and
// raw samples at the ends of the range, where the result is clamped.
TEST(ColumnPrep, PhaseWaveSubtractionMatchesThePlainFormula) {
  std::uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto estimate = [&next](int size) { return static_cast<int>((next() >> 8) % (2u * size + 1)) - size; };
  constexpr int kRow = 400;
  for (int size : {0, 3, 40, 700, 65535}) {
    for (int offset = 1; offset <= 5; ++offset) {
      for (int length : {1, 2, 3, 8, 17, 60}) {
        int before[6] = {}, after[6] = {};
        for (int r = 1; r <= 5; ++r) before[r] = estimate(size), after[r] = estimate(size);
        const int a = 20 + static_cast<int>(next() % 50);
        const int from = a + offset, last = from + length - 1;
        const int b = last + 1 + static_cast<int>(next() % 30);
        std::vector<std::int16_t> raw(kRow), out(kRow, 7);
        for (auto& v : raw) {
          const std::uint32_t r = next() >> 8;
          v = static_cast<std::int16_t>(r % 4 == 0 ? (r & 16 ? 32767 : -32768) : static_cast<int>(r % 65536) - 32768);
        }
        SubtractPhaseWave(raw.data(), out.data(), from, last, a, b, before, after);
        const double width = b - a;
        for (int i = 1; i <= kRow; ++i) {
          const auto at = static_cast<std::size_t>(i - 1);
          if (i < from || i > last) {
            ASSERT_EQ(out[at], 7) << i;  // left as it was
            continue;
          }
          const int r = (i - a - 1) % 5 + 1;
          const double wave = (i - a) * before[r] / width + (b - i) * after[r] / width;
          ASSERT_EQ(out[at], clampToSmallInt(raw[at] - roundHalfEvenSmall(wave)))
              << size << " " << offset << " " << length << " " << i;
        }
      }
    }
  }
}

// The estimate level against the values taken one at a time in 16 bits, as
// the level is kept: from levels below, at and above 0 and the sample range's
// ends, with estimates of one sign, of both, equal to the level, and past the
// 16-bit range (which wrap as they are taken).
TEST(ColumnPrep, EstimateLevelMatchesTheValuesTakenInTurn) {
  const std::vector<std::vector<int>> cases = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {3, 1, 4, 1, 5, 9, 2, 6, 5, 3},
      {-3, -1, -4, -1, -5, -9, -2, -6, -5, -3},
      {-7, 12, 0, -40, 12, 3, -1, 11, 12, -2},
      {32767, 5, -5, 0, 1, 2, 3, 4, 5, 6},
      {1, 2, 32768, 4, 5, 6, 7, 8, 9, 10},
      {65535, -65535, 0, 40000, 100, -100, 32767, 50000, 1, -1},
      {-65535, -40000, -32768, -32769, -1, -2, -3, -4, -5, -6},
      {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
  };
  for (const std::int16_t start : {std::int16_t{0}, std::int16_t{7}, std::int16_t{12}, std::int16_t{-1},
                                   std::int16_t{-500}, std::int16_t{32767}, std::int16_t{-32768}}) {
    for (const auto& values : cases) {
      int before[6] = {}, after[6] = {};
      int hi = 0;
      for (int j = 1; j <= 5; ++j) {
        before[j] = values[static_cast<std::size_t>(2 * j - 2)];
        after[j] = values[static_cast<std::size_t>(2 * j - 1)];
        hi = std::max({hi, before[j], after[j]});
      }
      std::int16_t expected = start;
      for (int j = 1; j <= 5; ++j)
        for (int v : {before[j], after[j]}) expected = static_cast<std::int16_t>(std::max<int>(expected, v));
      EXPECT_EQ(RaisedEstimateLevel(start, before, after, hi), expected) << start << " " << values[0];
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
