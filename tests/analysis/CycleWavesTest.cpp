// Stage 2: block means, T ends and QT, typical QT, tremor grades, QRS spans.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "CycleTablesFixture.h"
#include "TestSupport.h"
#include "analysis/CoreServices.h"
#include "analysis/CycleWaves.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/PointHelpers.h"

using namespace talvesk;
using namespace talvesk::analysis;

namespace {

test::SyntheticEcgSpec sinus(int rr = 250, int samples = 2500) {
  test::SyntheticEcgSpec spec;
  spec.samples = samples;
  spec.rr = {rr};
  return spec;
}

// Every T-P segment graded at `swing`, as cycle detection's segment extrema would.
CycleMarkRoutines swingOf(int swing) {
  CycleMarkRoutines r;
  r.CountSegmentExtrema = [swing](WorkArea& wa, int, int, int, int) { wa.SegmentSwingMean = static_cast<std::int16_t>(swing); };
  return r;
}

long roundedMean(long sum, int count) { return std::lrint(static_cast<double>(sum) / count); }

}  // namespace

// ---- Block means ------------------------------------------------------------------

class BlockMeansTest : public ::testing::TestWithParam<int> {};

TEST_P(BlockMeansTest, MeanOfEachBlockAtItsMiddleAndTheRecordEnd) {
  const int n = GetParam();
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = n;
  wa->LeadCount = 1;
  wa->LeadOrder[1] = 5;
  for (int i = 1; i <= kSampleRows; ++i) wa->EcgSamples(5, i) = static_cast<std::int16_t>((i * 37) % 23 - 11);
  wa->LeadsMean5.fillRow(5, 1, kSampleRows, 99);  // what an earlier record left
  ComputeBlockMeans(*wa);
  const int full = n / 5;
  for (int b = 1; b <= full; ++b) {
    long sum = 0;
    for (int i = 5 * b - 4; i <= 5 * b; ++i) sum += wa->EcgSamples(5, i);
    ASSERT_EQ(wa->LeadsMean5(5, 5 * b - 2), roundedMean(sum, 5)) << "block " << b;
    for (int i : {5 * b - 4, 5 * b - 3, 5 * b - 1, 5 * b}) ASSERT_EQ(wa->LeadsMean5(5, i), kNoSample) << i;
  }
  const int rest = n % 5;
  for (int i = 5 * full + 1; i <= n; ++i) {
    const bool copied = rest >= 3 && i == 5 * full + 3;
    EXPECT_EQ(wa->LeadsMean5(5, i), copied ? wa->LeadsMean5(5, 5 * full - 2) : kNoSample) << "sample " << i;
  }
  EXPECT_EQ(wa->LeadsMean5(5, n + 1), 99);  // beyond N nothing is written
}

// 2502: the last two samples form no block; 2503 and 2504: the last block mean
// is repeated 5 samples on; 2501: one sample is dropped.
INSTANTIATE_TEST_SUITE_P(RecordLengths, BlockMeansTest, ::testing::Values(2500, 2501, 2502, 2503, 2504));

TEST(BlockMeans, HalvesRoundToEven) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 10;
  wa->LeadCount = 1;
  wa->LeadOrder[1] = 1;
  const std::int16_t samples[] = {1, 2, 3, 4, 2, -1, -2, -3, -4, -3};  // sums 12 and -13
  for (int i = 1; i <= 10; ++i) wa->EcgSamples(1, i) = samples[i - 1];
  ComputeBlockMeans(*wa);
  EXPECT_EQ(wa->LeadsMean5(1, 3), 2);   // 2.4
  EXPECT_EQ(wa->LeadsMean5(1, 8), -3);  // -2.6
}

// The block routine alone, as the re-measurement uses it on the averaged
// complex: the extremes of the sample range keep their value, a mean never
// leaves the range, and nothing past the last whole block is written.
TEST(BlockMeans, WholeBlocksOnlyAndTheSampleRangeKept) {
  const std::int16_t samples[] = {32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, -32768,
                                  32767, 32767, -32768, -32768, -32768, 7, 7, 7, 7};
  std::int16_t means[19];
  std::fill(std::begin(means), std::end(means), std::int16_t{99});
  WriteBlockMeans(samples, means, 3);
  const std::int16_t expected[] = {kNoSample, kNoSample, 32767,     kNoSample, kNoSample, kNoSample, kNoSample,
                                   -32768,    kNoSample, kNoSample, kNoSample, kNoSample, -6554,     kNoSample,
                                   kNoSample, 99,        99,        99,        99};  // -32770 / 5 = -6554
  for (int i = 0; i < 19; ++i) EXPECT_EQ(means[i], expected[i]) << i;
}

// Every block count, on rows of small values, of the sample range's extremes
// and of both mixed: each block's middle holds its mean rounded to the
// nearest (a fifth is never a half), every other entry of the blocks is
// empty, and nothing past the blocks is read or written.
TEST(BlockMeans, EveryBlockCountGivesTheRoundedMeans) {
  std::mt19937 random(11);
  struct Values {
    const char* name;
    int lo, hi;
  };
  for (const Values& v : {Values{"small", -20, 20}, Values{"extremes", -32768, 32767}, Values{"near the extremes", 32700, 32767},
                          Values{"near the low extreme", -32768, -32700}}) {
    std::uniform_int_distribution<int> value(v.lo, v.hi);
    for (int blocks = 1; blocks <= 21; ++blocks) {
      SCOPED_TRACE(std::string(v.name) + ", " + std::to_string(blocks) + " blocks");
      // The row ends with the blocks: a read past them would leave it.
      std::vector<std::int16_t> samples(static_cast<std::size_t>(5 * blocks));
      for (auto& x : samples) x = static_cast<std::int16_t>(random() % 3 == 0 ? (random() % 2 ? v.lo : v.hi) : value(random));
      std::vector<std::int16_t> means(static_cast<std::size_t>(5 * blocks + 3), 99);
      WriteBlockMeans(samples.data(), means.data(), blocks);
      for (int k = 0; k < blocks; ++k) {
        long sum = 0;
        for (int i = 0; i < 5; ++i) sum += samples[static_cast<std::size_t>(5 * k + i)];
        for (int i = 0; i < 5; ++i)
          EXPECT_EQ(means[static_cast<std::size_t>(5 * k + i)], i == 2 ? std::lround(sum / 5.0) : kNoSample) << "block " << k;
      }
      for (int i = 5 * blocks; i < 5 * blocks + 3; ++i) EXPECT_EQ(means[static_cast<std::size_t>(i)], 99);
    }
  }
}

// The eight-at-once pause test gives the one-at-a-time answer for every
// sample: on rows of small steps, where pauses are common, and on rows of the
// SmallInt extremes, whose steps do not fit 16 bits.
TEST(SteepPause, EightAtOnceAsOneAtATime) {
  std::mt19937 random(7);
  struct Row {
    const char* name;
    int lo, hi;
  };
  for (const Row& kind : {Row{"small steps", -6, 6}, Row{"extremes", -32768, 32767}}) {
    SCOPED_TRACE(kind.name);
    std::uniform_int_distribution<int> value(kind.lo, kind.hi);
    std::vector<std::int16_t> row(400);
    int pauses = 0;
    for (int round = 0; round < 20; ++round) {
      for (auto& v : row) v = static_cast<std::int16_t>(round % 4 == 0 && kind.lo < -6 ? (value(random) > 0 ? 32767 : -32768)
                                                                                          : value(random));
      for (int x = 2; x + 9 <= static_cast<int>(row.size()); ++x) {
        const unsigned bits = SteepPauseBits(row.data(), x);
        for (int j = 0; j < 8; ++j) {
          const bool pause = SteepPause(row.data(), x + j);
          pauses += pause;
          ASSERT_EQ((bits >> (2 * j)) & 3u, pause ? 3u : 0u) << "x " << x + j;
        }
      }
    }
    EXPECT_GT(pauses, 100);
  }
  // A known pause: steps 5, 1, 5 upward, and the same downward; a middle step
  // as large as one side makes none.
  const std::int16_t known[] = {0, 5, 6, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 6, 5, 0, 0, 0, 0, 0};
  EXPECT_TRUE(SteepPause(known, 2));
  EXPECT_TRUE(SteepPause(known, 14));
  EXPECT_FALSE(SteepPause(known, 3));
  EXPECT_EQ(SteepPauseBits(known, 2), 3u);
  const std::int16_t even[] = {0, 5, 10, 15, 15, 15, 15, 15, 15, 15, 15};
  EXPECT_FALSE(SteepPause(even, 2));
}

// ---- Typical QT ---------------------------------------------------------------------

namespace {

// Ten cycles 250 samples apart with the given QT (0 = not measured), T ends at
// onset + QT, and the given classes.
std::unique_ptr<WorkArea> withQts(const std::vector<int>& qts, const std::vector<int>& classes = {}) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 2600;
  wa->ColumnCount = 1;
  wa->Cikl[1] = static_cast<std::uint8_t>(qts.size());
  for (int i = 1; i <= static_cast<int>(qts.size()); ++i) {
    const int qt = qts[static_cast<std::size_t>(i - 1)];
    wa->X6(1, i) = static_cast<std::int16_t>(100 + 250 * (i - 1));
    wa->CycleQT(1, i) = static_cast<std::int16_t>(qt);
    wa->Xt(1, i) = static_cast<std::int16_t>(qt > 0 ? wa->X6(1, i) + qt : 0);
    wa->Eks(1, i) = static_cast<std::uint8_t>(i <= static_cast<int>(classes.size()) ? classes[static_cast<std::size_t>(i - 1)] : 0);
  }
  return wa;
}

}  // namespace

TEST(TypicalQT, OutlyingEndsMoveToTheQtClosestToAllOthers) {
  auto wa = withQts({100, 100, 101, 99, 100, 120, 70, 100, 100, 0});
  CorrectByTypicalQT(*wa);
  EXPECT_EQ(wa->TypicalQT, 100);
  EXPECT_EQ(wa->Xt(1, 6), wa->X6(1, 6) + 100);  // more than 10 later
  EXPECT_EQ(wa->Xt(1, 7), wa->X6(1, 7) + 100);  // more than 15 earlier
  EXPECT_EQ(wa->Xt(1, 10), wa->X6(1, 10) + 100);  // the last cycle without a QT
  EXPECT_EQ(wa->Xt(1, 3), wa->X6(1, 3) + 101);  // within the tolerance: kept
  EXPECT_EQ(wa->CycleQT(1, 6), 120);            // QT itself is not recomputed
}

TEST(TypicalQT, NoCorrectionWhenMoreThanAThirdAreOutliers) {
  auto wa = withQts({100, 100, 100, 100, 100, 130, 130, 60, 60, 100});
  CorrectByTypicalQT(*wa);
  EXPECT_EQ(wa->TypicalQT, 100);
  EXPECT_EQ(wa->Xt(1, 6), wa->X6(1, 6) + 130);
  EXPECT_EQ(wa->Xt(1, 8), wa->X6(1, 8) + 60);
}

TEST(TypicalQT, UnusableAndPrematureCyclesNeitherVoteNorMove) {
  auto wa = withQts({80, 100, 100, 100, 140, 100, 100, 100, 100}, {3, 0, 0, 0, 4});
  CorrectByTypicalQT(*wa);
  EXPECT_EQ(wa->TypicalQT, 100);
  EXPECT_EQ(wa->Xt(1, 1), wa->X6(1, 1) + 80);
  EXPECT_EQ(wa->Xt(1, 5), wa->X6(1, 5) + 140);
}

TEST(TypicalQT, EndsNearTheNextOnsetStopFiveSamplesBeforeIt) {
  auto wa = withQts({240, 240, 240, 240, 0, 240, 240, 240, 240, 240});
  wa->Xt(1, 5) = static_cast<std::int16_t>(wa->X6(1, 5) + 100);
  CorrectByTypicalQT(*wa);
  ASSERT_EQ(wa->TypicalQT, 240);
  // onset + 240 lies within 10 of the next onset (250 on): raised to 5 before it.
  EXPECT_EQ(wa->Xt(1, 5), wa->X6(1, 6) - 5);
  // The last cycle is capped by the record.
  auto last = withQts({240, 240, 240, 240, 240, 240, 240, 240, 240, 0});
  last->AnalysisSampleCount = 2500;
  CorrectByTypicalQT(*last);
  EXPECT_EQ(last->Xt(1, 10), 2497);
}

TEST(TypicalQT, NoMeasuredQtLeavesItZero) {
  auto wa = withQts({0, 0, 0, 0});
  CorrectByTypicalQT(*wa);
  EXPECT_EQ(wa->TypicalQT, 0);
  EXPECT_EQ(wa->Xt(1, 2), 0);
}

// ---- Tremor grade -----------------------------------------------------------------

namespace {

// Nine cycles whose T-P segments (T end to onset - 10) last `lengths` samples.
std::unique_ptr<WorkArea> withSegments(const std::vector<int>& lengths, float windows = 1) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 15000;
  wa->WindowCount = windows;
  wa->ColumnCount = 1;
  wa->Cikl[1] = static_cast<std::uint8_t>(lengths.size() + 1);
  wa->RR_[1] = 200;
  int onset = 100;
  for (int i = 1; i <= static_cast<int>(lengths.size()) + 1; ++i) {
    wa->Qn(3, i) = static_cast<std::int16_t>(onset);
    wa->R(3, i) = static_cast<std::int16_t>(onset + 10);
    wa->ST(3, i) = static_cast<std::int16_t>(onset + 22);
    wa->Xt(1, i) = static_cast<std::int16_t>(onset + 90);
    if (i <= static_cast<int>(lengths.size())) onset += 90 + lengths[static_cast<std::size_t>(i - 1)] + 10;
  }
  return wa;
}

// Grades every segment by its length, and remembers what it was asked.
struct SwingByLength {
  std::vector<std::array<int, 4>> calls;
  CycleMarkRoutines routines() {
    CycleMarkRoutines r;
    r.CountSegmentExtrema = [this](WorkArea& wa, int first, int last, int lead, int mode) {
      calls.push_back({first, last, lead, mode});
      wa.SegmentSwingMean = static_cast<std::int16_t>((last - first) / 10);
    };
    return r;
  }
};

}  // namespace

TEST(TremorGrade, RoundedMeanSwingOfTheLongSegments) {
  auto wa = withSegments({40, 40, 50, 50, 60, 60, 70, 70});
  SwingByLength swing;
  GradeTremor(*wa, swing.routines(), 1, 3);
  // All 8 segments reach 30: swings 4 4 5 5 6 6 7 7, mean 5.5 -> 6.
  EXPECT_EQ(wa->Trem[3], 6);
  ASSERT_EQ(swing.calls.size(), 8u);
  EXPECT_EQ(swing.calls[0], (std::array<int, 4>{190, 230, 3, 0}));  // previous T end .. onset - 10, mode 0
  EXPECT_EQ(wa->TPSegmentLength(3, 2), 40);
  EXPECT_EQ(wa->TPSegmentExtrema(3, 9), 7);
}

TEST(TremorGrade, ShortSegmentsCountFromTwentyWhenFewAreLong) {
  // Three of eight reach 30 (not more than half of the 9 cycles): the threshold is 20.
  auto wa = withSegments({25, 25, 25, 25, 25, 35, 35, 35});
  SwingByLength swing;
  GradeTremor(*wa, swing.routines(), 1, 3);
  // All eight count: swings 2 (length 25) and 3 (35), (5 x 2 + 3 x 3) / 8 = 2.375 -> 2;
  // from 30 only the three of 35 would count, giving 3.
  EXPECT_EQ(wa->Trem[3], 2);
}

TEST(TremorGrade, TooFewSegmentsForTheRecordLengthGiveNoTremor) {
  SwingByLength swing;
  auto tenSeconds = withSegments({40, 40, 40, 40}, 1.0f);  // 4 > 2 x 1
  GradeTremor(*tenSeconds, swing.routines(), 1, 3);
  EXPECT_EQ(tenSeconds->Trem[3], 4);
  auto twentySeconds = withSegments({40, 40, 40, 40}, 2.0f);  // 4 is not above 2 x 2
  GradeTremor(*twentySeconds, swing.routines(), 1, 3);
  EXPECT_EQ(twentySeconds->Trem[3], 0);
  auto shortOnes = withSegments({15, 15, 15, 15, 15, 15});  // none reaches 20
  GradeTremor(*shortOnes, swing.routines(), 1, 3);
  EXPECT_EQ(shortOnes->Trem[3], 0);
}

TEST(TremorGrade, FastRhythmStartsTheSegmentFiftyAfterTheQrsEnd) {
  auto wa = withSegments({40, 40, 40, 40});
  wa->RR_[1] = 149;
  SwingByLength swing;
  GradeTremor(*wa, swing.routines(), 1, 3);
  ASSERT_FALSE(swing.calls.empty());
  EXPECT_EQ(swing.calls[0][0], wa->ST(3, 1) + 50);
}

// ---- The stage on generated records ----------------------------------------------

TEST(MeasureCycleWaves, CleanRecordIsAcceptedWithATEndForEveryUsableCycle) {
  for (int rr : {250, 200, 150}) {
    const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus(rr));
    auto wa = test::loadWithCycleTables(ecg);
    MeasureCycleWaves(*wa, swingOf(0));
    EXPECT_EQ(wa->AnalysisFailed, 0);
    int usable = 0;
    for (int i = 1; i <= wa->Cikl[1]; ++i) {
      if (wa->Eks(1, i) >= 3) continue;
      ++usable;
      EXPECT_GT(wa->CycleQT(1, i), 0) << "rr " << rr << " cycle " << i;
      EXPECT_NEAR(wa->Xt(1, i), ecg.beats[static_cast<std::size_t>(i - 1)].tEnd, 8) << "rr " << rr << " cycle " << i;
    }
    EXPECT_GE(usable, wa->Cikl[1] - 1);
    EXPECT_NEAR(wa->TypicalQT, 95, 8);
    EXPECT_GT(wa->Xt(1, 0), 0);
    EXPECT_EQ(wa->FlutterRate, 0);
  }
}

TEST(MeasureCycleWaves, RunsAsStageTwoOfTheMeasurement) {
  test::TempDir dir;
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  auto wa = test::loadWithCycleTables(ecg);
  wa->DataPath = dir.path();
  auto cycles = test::loadWithCycleTables(ecg);
  AnalysisStages stages;
  stages.DetectCycles = [&](WorkArea& w) {
    // Cycle detection's results, as the fixture knows them.
    w.Cikl = cycles->Cikl;
    w.RR = cycles->RR;
    w.RR_ = cycles->RR_;
    w.R_R = cycles->R_R;
    w.Css = cycles->Css;
    w.micss = cycles->micss;
    w.Eks = cycles->Eks;
    w.X6 = cycles->X6;
    w.X13 = cycles->X13;
  };
  stages.MeasureCycleWaves = [](WorkArea& w) { MeasureCycleWaves(w); };
  RunMeasurement(*wa, stages);
  EXPECT_EQ(wa->AnalysisFailed, 0);
  EXPECT_TRUE(wa->ZaklFile.isOpen());
  EXPECT_GT(wa->CycleQT(1, 2), 0);
}

TEST(MeasureCycleWaves, NoHeartRateRefusesTheRecordInsteadOfDividingByZero) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  for (int which : {0, 1}) {
    test::TempDir dir;
    auto wa = test::loadWithCycleTables(ecg);
    wa->DataPath = dir.path();
    AnalysisStages stages;
    stages.DetectCycles = [which](WorkArea& w) {
      if (which == 0) w.Css = 0;
      else w.R_R = 0;
    };
    stages.MeasureCycleWaves = [](WorkArea& w) { MeasureCycleWaves(w); };
    RunMeasurement(*wa, stages);
    EXPECT_EQ(wa->AnalysisFailed, 1);
    wa->ZaklFile.close();
    EXPECT_EQ(test::readCp1251Lines(dir / "t_zakl.txt"), (std::vector<std::string>{"1", analysisMessage(1), "2", "Отказ"}));
  }
}

TEST(MeasureCycleWaves, ShiftingTheBeatsByWholeBlocksShiftsEveryMarkAndTEndAlike) {
  const test::SyntheticEcg base = test::generateSyntheticEcg(sinus());
  auto ref = test::loadWithCycleTables(base);
  MeasureCycleWaves(*ref, swingOf(2));
  for (int k = 1; k <= 3; ++k) {
    auto spec = sinus();
    spec.firstQrsOnset += 5 * k;
    const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
    auto wa = test::loadWithCycleTables(ecg);
    MeasureCycleWaves(*wa, swingOf(2));
    const int shift = 5 * k;
    ASSERT_EQ(wa->Cikl[1], ref->Cikl[1]);
    EXPECT_EQ(wa->TypicalQT, ref->TypicalQT);
    for (int i = 1; i <= ref->Cikl[1]; ++i) {
      EXPECT_EQ(wa->Eks(1, i), ref->Eks(1, i)) << "cycle " << i;
      EXPECT_EQ(wa->X6(1, i), ref->X6(1, i) + shift) << "cycle " << i;
      EXPECT_EQ(wa->X13(1, i), ref->X13(1, i) + shift) << "cycle " << i;
      EXPECT_EQ(wa->CycleQT(1, i), ref->CycleQT(1, i)) << "cycle " << i;
      if (ref->Xt(1, i) > 0) {
        EXPECT_EQ(wa->Xt(1, i), ref->Xt(1, i) + shift) << "cycle " << i;
      }
      for (int lead = 1; lead <= 12; ++lead) {
        EXPECT_EQ(wa->Qn(lead, i), ref->Qn(lead, i) + shift);
        EXPECT_EQ(wa->ST(lead, i), ref->ST(lead, i) + shift);
      }
    }
  }
}

TEST(MeasureCycleWaves, QrsSpanIsThePlainSignalWithoutTremorAndSmoothedWithIt) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  for (int swing : {2, 3}) {
    auto wa = test::loadWithCycleTables(ecg);
    auto means = test::loadWithCycleTables(ecg);
    ComputeBlockMeans(*means);
    MeasureCycleWaves(*wa, swingOf(swing));
    const int lead = 2;
    ASSERT_EQ(wa->Trem[lead], swing);
    auto e = [&](int x) { return static_cast<int>(wa->EcgSamples(lead, x)); };
    const int onset = wa->Qn(lead, 3), end = wa->ST(lead, 3);
    int compared = 0;
    for (int x = onset; x <= end; ++x) {
      const int v = wa->LeadsMean5(lead, x);
      if (v == kNoSample) continue;  // a pause inside a steep run, or the onset neighbourhood
      const long expected = swing <= 2 ? e(x) : std::lrint((2.0 * e(x) + e(x - 1) + e(x + 1)) / 4.0);
      EXPECT_EQ(v, expected) << "sample " << x;
      ++compared;
    }
    EXPECT_GT(compared, (end - onset) / 2);
    // Between the complexes a lead graded 3 has its block means smoothed (weight 1.9).
    const int p = onset - 17 - (onset - 17 - 3) % 5;  // a block middle well before the onset
    const double smoothed = (1.9 * means->LeadsMean5(lead, p) + means->LeadsMean5(lead, p - 5) + means->LeadsMean5(lead, p + 5)) / 3.9;
    EXPECT_EQ(wa->LeadsMean5(lead, p), swing <= 2 ? means->LeadsMean5(lead, p) : std::lrint(smoothed));
  }
}

TEST(MeasureCycleWaves, TracesEachCycleOnlyWithTheStageTwoSwitch) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  auto wa = test::loadWithCycleTables(ecg);
  std::vector<std::string> lines;
  wa->DebugSink = [&](std::string_view l) { lines.emplace_back(l); };
  MeasureCycleWaves(*wa, swingOf(0));
  EXPECT_TRUE(lines.empty());
  wa->StageTraceLevels[2] = 1;
  MeasureCycleWaves(*wa, swingOf(0));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(wa->Cikl[1]));
  EXPECT_EQ(lines[2], " Кардиоцикл 3");
}

// ---- Edge trimming ----------------------------------------------------------------

namespace {

std::unique_ptr<WorkArea> smallComplex(const std::vector<int>& samples) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 100;
  for (int i = 1; i <= 100; ++i) wa->EcgSamples(1, i) = 0;
  for (std::size_t k = 0; k < samples.size(); ++k) wa->EcgSamples(1, static_cast<int>(k) + 10) = static_cast<std::int16_t>(samples[k]);
  return wa;
}

}  // namespace

TEST(WaveStep, AmplitudeAndHowLongTheSignalStaysBeyondTheReference) {
  //                          10  11  12  13  14
  auto wa = smallComplex({0, -3, 5, 40, 0});
  WaveStepResult r = WaveStep(*wa, 1, 10, 11, 1);
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.amplitude, 3);
  EXPECT_EQ(r.distance, 1);
  r = WaveStep(*wa, 1, 0, 11, 1);
  EXPECT_FALSE(r.valid);  // a point outside the record
}

// The shortened walk answers as the whole one: on random short rows, for
// points in either order, at the record's edges and outside it.
TEST(WaveStep, OneSampleEdgeAsTheWholeWalkTellsIt) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> value(-6, 6), point(-1, 32);
  int edges = 0, walksPastOne = 0;
  for (int round = 0; round < 200; ++round) {
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 30;
    for (int i = 1; i <= 40; ++i) wa->EcgSamples(2, i) = static_cast<std::int16_t>(value(random));
    for (int k = 0; k < 20; ++k) {
      const int a = point(random), b = point(random), dir = k % 2 ? 1 : -1, tolerance = 1 + k % 8;
      const WaveStepResult r = WaveStep(*wa, 2, a, b, dir);
      const bool edge = r.valid && r.amplitude < tolerance && r.distance == 1;
      edges += edge;
      walksPastOne += r.valid && r.distance > 2;
      ASSERT_EQ(IsOneSampleEdge(*wa, 2, a, b, dir, tolerance), edge) << a << " " << b << " " << dir << " " << tolerance;
    }
  }
  EXPECT_GT(edges, 50);
  EXPECT_GT(walksPastOne, 50);
}

TEST(TrimComplexEdges, SmallQAtTheOnsetIsDroppedWithinTheTremorTolerance) {
  struct Case {
    int qDepth, trem;
    bool dropped;
  };
  for (const Case& c : {Case{3, 0, true}, Case{4, 0, false}, Case{6, 2, false}, Case{6, 3, true}}) {
    auto wa = smallComplex({0, -c.qDepth, 40, 80, 10});
    wa->Trem[1] = static_cast<std::int16_t>(c.trem);
    wa->Qn(1, 1) = 10;
    wa->Q0(1, 1) = 11;
    wa->R(1, 1) = 13;
    TrimComplexEdges(*wa, 1, 1, 0);
    EXPECT_EQ(wa->Qn(1, 1), c.dropped ? 11 : 10) << "depth " << c.qDepth << " tremor " << c.trem;
  }
}

TEST(TrimComplexEdges, SmallSPrimeAtTheEndIsDropped) {
  //                          10  11  12  13  14  15
  auto wa = smallComplex({0, 60, -20, 5, -2, 0});
  wa->Qn(1, 1) = 10;
  wa->R(1, 1) = 11;
  wa->S0(1, 1) = 12;
  wa->S2(1, 1) = 14;
  wa->ST(1, 1) = 15;
  TrimComplexEdges(*wa, 1, 1, 1);
  EXPECT_EQ(wa->ST(1, 1), 14);
  EXPECT_EQ(wa->S2(1, 1), 0);
}

// ---- Hostile input --------------------------------------------------------------------

TEST(MeasureCycleWaves, NoiseAndEmptySamplesNeitherHangNorReadOutsideATable) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  std::mt19937 gen(7);
  // Pure noise, and a record whose every sample is the empty marker, each under
  // the cycle tables of a normal record.
  for (int kind = 0; kind < 2; ++kind) {
    auto wa = test::loadWithCycleTables(ecg);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    for (int lead = 1; lead <= 12; ++lead)
      for (int i = 1; i <= kSampleRows; ++i)
        wa->EcgSamples(lead, i) = static_cast<std::int16_t>(kind == 0 ? noise(gen) : kNoSample);
    MeasureCycleWaves(*wa, swingOf(1));
    EXPECT_EQ(wa->AnalysisFailed, 0);
  }
}

TEST(MeasureCycleWaves, GarbageCycleTablesNeitherHangNorReadOutsideATable) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(sinus());
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> any(-32768, 32767), pos(-50, 2600), small(0, 255);
    auto wa = test::loadWithCycleTables(ecg);
    auto position = [&]() { return static_cast<std::int16_t>(seed % 2 ? any(gen) : pos(gen)); };
    wa->ColumnCount = 2;
    wa->ChannelCount = 6;
    for (int c = 1; c <= 2; ++c) {
      wa->Cikl[c] = static_cast<std::uint8_t>(small(gen));
      wa->RR_[c] = position();
      for (int i = 0; i <= kMaxCycles; ++i) {
        wa->RR(c, i) = position();
        wa->Xt(c, i) = position();
      }
      for (int i = 1; i <= kMaxCycles; ++i) {
        wa->X6(c, i) = position();
        wa->X13(c, i) = position();
        wa->Eks(c, i) = static_cast<std::uint8_t>(small(gen) % 12);
        wa->Arit(c, i) = static_cast<std::uint8_t>(small(gen) % 9);
      }
      for (int k = 1; k <= 12; ++k) {
        wa->Porad(c, k) = static_cast<std::uint8_t>(small(gen) % 14);
        wa->VertexLeadOrder(c, k) = static_cast<std::uint8_t>(small(gen) % 14);
      }
    }
    for (auto* t : {&wa->Qn, &wa->Q0, &wa->R1, &wa->S1, &wa->R, &wa->S0, &wa->R2, &wa->S2, &wa->ST})
      for (int lead = 1; lead <= 12; ++lead)
        for (int i = 0; i <= kMaxCycles; ++i) (*t)(lead, i) = position();
    wa->R_R = static_cast<std::int16_t>(1 + small(gen));
    wa->Css = static_cast<std::int16_t>(1 + small(gen));
    wa->micss = position();
    wa->PatientAge = position();
    MeasureCycleWaves(*wa, swingOf(static_cast<int>(seed)));
    EXPECT_EQ(wa->AnalysisFailed, 0) << "seed " << seed;
  }
}

// ---- Real ECGs ----------------------------------------------------------------------

TEST(MeasureCycleWaves, RealRecordsAreMeasuredWithATEndForEveryUsableCycle) {
  const auto files = test::realEcgFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    auto wa = test::loadWithCycleTables(*ecg);
    ASSERT_GE(wa->Cikl[1], 3) << ecg->name;
    MeasureCycleWaves(*wa);
    EXPECT_EQ(wa->AnalysisFailed, 0) << ecg->name;
    // Every record is a resting ECG of an adult: a QT of 240 to 600 ms.
    EXPECT_GE(wa->TypicalQT, 60) << ecg->name;
    EXPECT_LE(wa->TypicalQT, 150) << ecg->name;
    for (int i = 1; i <= wa->Cikl[1]; ++i) {
      if (wa->Eks(1, i) >= 3) continue;
      EXPECT_GT(wa->Xt(1, i), wa->X6(1, i)) << ecg->name << " cycle " << i;
      EXPECT_LE(wa->Xt(1, i), wa->AnalysisSampleCount) << ecg->name << " cycle " << i;
    }
  }
}
