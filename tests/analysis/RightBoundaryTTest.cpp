// The ST and T side of a lead's complex: T points of drawn upright, inverted
// and two-part T waves, a P wave on the T, the end of the complex and the
// final isoline; and the QRS and ST measures of drawn complexes against the
// values they were drawn with.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RightSideFixtures.h"
#include "analysis/ApproxGeometry.h"
#include "analysis/PointHelpers.h"
#include "analysis/RightBoundaryT.h"
#include "analysis/TWaveRefinement.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kCycle = 2;

// A qRs complex: Q 10 deep at 1004, R 120 at 1010, S 25 deep at 1016, J at 1022.
const std::vector<test::Corner> kQRs = {{1000, 0}, {1004, -10}, {1010, 120}, {1016, -25}, {1022, 0}};

// The whole right side of the drawn cycle; false when a search failed it.
bool measureRight(WorkArea& wa) {
  int k = 0;
  ApproximateRightPart1(wa, k, kLead, kCycle);
  if (wa.LeadCycleClass(kLead, kCycle) != 0) return false;
  ApproximateRightPart2(wa, k, 1, kLead, kCycle);
  return wa.LeadCycleClass(kLead, kCycle) == 0;
}

bool within(int got, int want, int tolerance) { return want == 0 ? got == 0 : std::abs(got - want) <= tolerance; }

struct TCase {
  const char* name;
  std::vector<test::Corner> t;  // after J at 1022
  int onset, apex, apex2, end;  // expected points 15, 16, 17, 18
  int polarity;                 // StepSign: the first T part upright (1) or inverted (-1)
  float positive, negative;     // CycleParams 13 and 14
};

class TPoints : public ::testing::TestWithParam<TCase> {};

TEST_P(TPoints, OnsetApexesAndEndWithinFourSamples) {
  const TCase& c = GetParam();
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010, c.t), {.q = 1004});
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  EXPECT_PRED3(within, ar.Points[14], 0, 4);  // the ST runs straight into the T
  EXPECT_PRED3(within, ar.Points[15], c.onset, 4);
  EXPECT_PRED3(within, ar.Points[16], c.apex, 4);
  EXPECT_PRED3(within, ar.Points[17], c.apex2, 4);
  EXPECT_PRED3(within, ar.Points[18], c.end, 4);
  EXPECT_EQ(ar.Points[20], ar.Points[18]);
  EXPECT_EQ(wa->StepSign, c.polarity);
  EXPECT_NEAR(ar.CycleParams[13], c.positive, 2);
  EXPECT_NEAR(ar.CycleParams[14], c.negative, 2);
  EXPECT_EQ(ar.TPolarityMark, c.apex2 == 0 ? 0 : (ar.PointHeights[16] > 0 ? 1 : -1));
  EXPECT_NEAR(ar.CycleParams[29], c.end - 1000, 4);  // QRS onset to T end
  // The isoline is refitted to the end of the complex.
  EXPECT_EQ(ar.D2, ar.Points[20]);
  EXPECT_FLOAT_EQ(ar.BaseSlope, 0);
  // The T turning angle is the apex turn of the sharper T apex, to the bit.
  float turn = std::fabs(ApexTurnAngle(*wa, kLead, ar.Points[16]));
  if (ar.Points[17] > 0) turn = std::max(turn, std::fabs(ApexTurnAngle(*wa, kLead, ar.Points[17])));
  EXPECT_EQ(ar.CycleParams[18], turn);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TPoints,
    ::testing::Values(TCase{"Upright", {{1052, 0}, {1082, 30}, {1112, 0}}, 1052, 1082, 0, 1112, 1, 30, 0},
                      TCase{"Inverted", {{1052, 0}, {1082, -30}, {1112, 0}}, 1052, 1082, 0, 1112, -1, 0, 30},
                      TCase{"NegativeThenPositive", {{1052, 0}, {1072, -20}, {1092, 25}, {1117, 0}}, 1052, 1072, 1092, 1117, -1, 25, 20},
                      TCase{"PositiveThenNegative", {{1052, 0}, {1072, 20}, {1092, -25}, {1117, 0}}, 1052, 1072, 1092, 1117, 1, 20, 25},
                      TCase{"LateWide", {{1062, 0}, {1110, 40}, {1160, 0}}, 1062, 1110, 0, 1160, 1, 40, 0}),
    [](const ::testing::TestParamInfo<TCase>& info) { return info.param.name; });

// The T turning angle over apexes of one sample to flat tops of several, of
// either polarity and of steep and gentle flanks: the centre of a flat top
// and the flank the apex leans to decide it.
TEST(ApproximateRightPart2, TTurningAngleIsTheApexTurnOfTheTApex) {
  int measured = 0;
  for (int top = 0; top <= 7; ++top) {
    for (int height : {-35, -9, 12, 40}) {
      for (int lean : {0, 3}) {
        auto wa = test::rightSideArea(
            test::drawnQrs(kQRs, 1010, {{1052, 0}, {1078, height}, {1078 + top, height - lean}, {1112, 0}}), {.q = 1004});
        if (!measureRight(*wa) || wa->Approx.Points[16] == 0) continue;
        const ApproxRecord& ar = wa->Approx;
        float turn = std::fabs(ApexTurnAngle(*wa, kLead, ar.Points[16]));
        if (ar.Points[17] > 0) turn = std::max(turn, std::fabs(ApexTurnAngle(*wa, kLead, ar.Points[17])));
        EXPECT_EQ(ar.CycleParams[18], turn) << "top " << top << " height " << height << " lean " << lean;
        ++measured;
      }
    }
  }
  EXPECT_GT(measured, 50);
}

TEST(ApproximateRightPart2, PWaveAfterTheTIsFoundAndEndsTheT) {
  // The T falls to 10 at 1100 and a P of 15 rides on its tail, peaking at 1108.
  auto wa = test::rightSideArea(
      test::drawnQrs(kQRs, 1010, {{1052, 0}, {1082, 30}, {1100, 10}, {1108, 25}, {1116, 5}, {1125, 0}}), {.q = 1004});
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  EXPECT_PRED3(within, ar.TWavePPos, 1108, 2);
  EXPECT_PRED3(within, ar.TWavePOnset, 1100, 2);
  EXPECT_GE(ar.TWavePAmp, 10);
  EXPECT_LE(ar.TWavePAmp, 20);
  EXPECT_PRED3(within, ar.Points[18], 1100, 4);  // the T ends where the P begins
  EXPECT_PRED3(within, ar.Points[19], 1108, 2);
  EXPECT_EQ(ar.Point19Height, ar.PointHeights[19]);
}

TEST(ApproximateRightPart2, NoWaveAfterTheStStartLeavesNoTAndSkipsTheTMeasures) {
  // After J a small bend at 1027 and then a flat line to the window end.
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010, {{1027, 3}, {1032, 0}}), {.q = 1004});
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.Points[16], 0);
  EXPECT_EQ(ar.Points[18], NearestDefinedSample(*wa, kLead, 1300));
  EXPECT_EQ(ar.Points[20], ar.Points[18]);
  for (int p : {13, 14, 18, 29}) EXPECT_EQ(ar.CycleParams[p], 0) << p;
  EXPECT_EQ(ar.CycleParams[5], 120);  // the QRS is measured all the same
}

TEST(ApproximateRightPart2, SteepFinalIsolineFailsTheLeadCycle) {
  // The signal never comes back: 250 units above the onset 150 samples later.
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010, {{1052, 0}, {1082, 30}, {1112, 250}}, 1150), {.q = 1004});
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  ApproximateRightPart2(*wa, k, 1, kLead, kCycle);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 1);
}

// ---- QRS and ST measures -------------------------------------------------------------

struct MeasureCase {
  const char* name;
  std::vector<test::Corner> qrs;
  int r, q;
  std::vector<test::Corner> after;  // ST and T; empty: a flat ST and an upright T
  // Expected CycleParams: 4 Q, 5 R, 6 R', 10 the larger S, 26 Q duration, 27 S
  // duration, 28 QRS duration, 12 ST level, 19 ST angle.
  float qDepth, rHeight, r2Height, sDepth;
  float qDuration, sDuration, qrsDuration;
  float stLevel, stAngle;
};

class QrsAndStMeasures : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(QrsAndStMeasures, AgainstTheDrawnValues) {
  const MeasureCase& c = GetParam();
  auto wa = test::rightSideArea(test::drawnQrs(c.qrs, c.r, c.after), {.q = c.q});
  ASSERT_TRUE(measureRight(*wa));
  const auto& p = wa->Approx.CycleParams;
  EXPECT_NEAR(p[4], c.qDepth, 1);
  EXPECT_NEAR(p[5], c.rHeight, 1);
  EXPECT_NEAR(p[6], c.r2Height, 1);
  EXPECT_NEAR(p[7], std::max(c.rHeight, c.r2Height), 1);
  EXPECT_NEAR(p[10], c.sDepth, 1);
  EXPECT_NEAR(p[26], c.qDuration, 1.5);
  EXPECT_NEAR(p[27], c.sDuration, 1.5);
  EXPECT_NEAR(p[28], c.qrsDuration, 1.5);
  EXPECT_NEAR(p[12], c.stLevel, 1.5);
  EXPECT_NEAR(p[19], c.stAngle, 2);
  EXPECT_EQ(wa->Approx.CycleFlags[12], 1);
}

// Durations are drawn: the Q lasts until the R upstroke crosses the onset
// level, the S from the crossing of the R downstroke to J.
INSTANTIATE_TEST_SUITE_P(
    Complexes, QrsAndStMeasures,
    ::testing::Values(
        MeasureCase{"qRs", kQRs, 1010, 1004, {}, 10, 120, 0, 25, 4.46f, 7.03f, 22, 0, 0},
        MeasureCase{"qRsStElevated", {{1000, 0}, {1004, -10}, {1010, 120}, {1016, -25}, {1022, 10}}, 1010, 1004,
                    {{1052, 10}, {1082, 40}, {1112, 0}}, 10, 120, 0, 25, 4.46f, 7.03f, 22, 10, 0},
        MeasureCase{"qRsStDepressed", {{1000, 0}, {1004, -10}, {1010, 120}, {1016, -40}, {1020, -10}}, 1010, 1004,
                    {{1050, -10}, {1080, 20}, {1110, 0}}, 10, 120, 0, 40, 4.46f, 5.5f, 20, -10, 0},
        // An ST rising 15 over 30 samples: arctan(15 / 60).
        MeasureCase{"qRsStUpsloping", kQRs, 1010, 1004, {{1052, 15}, {1082, 45}, {1112, 0}}, 10, 120, 0, 25, 4.46f, 7.03f, 22, 0, 14.04f},
        MeasureCase{"rS", {{1000, 0}, {1005, 25}, {1012, -110}, {1022, 0}}, 1005, 0, {}, 0, 25, 0, 110, 0, 15.7f, 22, 0, 0},
        MeasureCase{"WideRS", {{1000, 0}, {1010, 100}, {1024, -60}, {1036, 0}}, 1010, 0, {}, 0, 100, 0, 60, 0, 17.25f, 36, 0, 0},
        MeasureCase{"rSRPrime", {{1000, 0}, {1005, 30}, {1011, -40}, {1019, 90}, {1027, 0}}, 1005, 0, {}, 0, 30, 90, 40, 0, 5.89f, 27, 0, 0}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return info.param.name; });

TEST(QrsAndStMeasures, QsComplexLosesItsQAndR) {
  // A notch 2 above a 60-deep Q is no R: the complex is a QS.
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1006, -60}, {1009, -58}, {1014, -80}, {1024, 0}}, 1009), {.q = 1006});
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.Points[7], 0);
  EXPECT_EQ(ar.Points[9], 0);
  EXPECT_EQ(ar.Points[8], ar.Points[6]);
  EXPECT_EQ(ar.CycleFlags[3], 1);
  EXPECT_EQ(ar.CycleParams[4], 0);
  EXPECT_EQ(ar.CycleParams[7], 0);
  EXPECT_EQ(ar.CycleParams[10], 80);
}

TEST(QrsAndStMeasures, SmallRInTremorIsTheOnsetsContinuation) {
  // With tremor grade 10 an R 7 above a 3-deep Q counts as lost in noise.
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1003, -3}, {1006, 4}, {1014, -80}, {1024, 0}}, 1006), {.q = 1003});
  wa->Trem[kLead] = 10;
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.Points[7], 0);
  EXPECT_EQ(ar.Points[9], 0);
  EXPECT_EQ(ar.Points[6], 1006);
  EXPECT_EQ(ar.Points[8], 1006);
}

TEST(QrsAndStMeasures, DropRightAfterJLowersItsHeightAndMarksRepolarisation) {
  // J at 10, 2 units lower three samples on, the ST at 6 and a T 30 above it.
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1008, 100}, {1016, -25}, {1022, 10}, {1028, 6}}, 1008));
  ASSERT_TRUE(measureRight(*wa));
  const ApproxRecord& ar = wa->Approx;
  ASSERT_EQ(ar.Points[13], 1022);
  EXPECT_EQ(ar.CycleFlags[14], 2);
  EXPECT_EQ(ar.PointHeights[13], 8);
}

TEST(QrsAndStMeasures, NoDropWhenTheStStaysAtTheJLevel) {
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1008, 100}, {1016, -25}, {1022, 10}}, 1008));
  ASSERT_TRUE(measureRight(*wa));
  EXPECT_NE(wa->Approx.CycleFlags[14], 2);
  EXPECT_EQ(wa->Approx.PointHeights[13], 10);
}

TEST(QrsAndStMeasures, VerificationModeTakesAnyRPrimeOfFiveAsReal) {
  // An R' of 12 after a shallow trough that is no real S.
  const auto d = test::drawnQrs({{1000, 0}, {1008, 60}, {1013, 10}, {1017, 12}, {1024, -20}, {1030, 0}}, 1008);
  for (int verification : {0, 1}) {
    auto wa = test::rightSideArea(d);
    wa->VerificationMode = static_cast<std::uint8_t>(verification);
    ASSERT_TRUE(measureRight(*wa)) << verification;
    EXPECT_EQ(wa->Approx.CycleParams[6] != 0, verification == 1) << verification;
  }
}

// A narrow spike of 24 on the T's tail, peaking at 1104, is the wave after
// the T, with its onset at the spike's foot, whether the record runs on or
// ends a few samples after the T, where the spike scan meets the record's end.
TEST(ApproximateRightPart2, NarrowSpikeOnTheTTailIsFoundUpToTheRecordEnd) {
  for (int samples : {2000, 1140, 1125, 1116}) {
    auto d = test::drawnQrs(kQRs, 1010, {{1052, 0}, {1082, 30}, {1098, 14}, {1104, 38}, {1110, 2}, {1116, 0}},
                            std::min(1300, samples - 1));
    d.samples = samples;
    auto wa = test::rightSideArea(d, {.q = 1004});
    ASSERT_TRUE(measureRight(*wa)) << samples;
    const ApproxRecord& ar = wa->Approx;
    EXPECT_EQ(ar.TWavePPos, 1104) << samples;
    EXPECT_EQ(ar.TWavePOnset, 1098) << samples;
    EXPECT_GE(ar.TWavePAmp, 20) << samples;
  }
}

// A lead-cycle whose T apex stands at 1100 and T end at 1200 (J at 1060) on a
// flat line at `level` that is its isoline, with flat block means, no tremor
// and narrow triangular spikes: each a peak position and a height there, the
// samples 1 and 2 off it carrying 2/3 and 1/3 of the height.
std::unique_ptr<WorkArea> afterTheApex(int level, std::vector<std::pair<int, int>> spikes) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 2000;
  for (int x = 1; x <= 2000; ++x) {
    int v = level;
    for (const auto& [peak, height] : spikes)
      if (const int off = std::abs(x - peak); off < 3) v += height * (3 - off) / 3;
    wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(v);
    wa->LeadsMean5(kLead, x) = 0;
  }
  wa->Trem[kLead] = 0;
  wa->StepSign = 1;
  ApproxRecord& ar = wa->Approx;
  ar.Points[13] = 1060;
  ar.Points[16] = 1100;
  ar.Points[18] = 1200;
  ar.Points[20] = 1200;
  ar.BaseX0 = 1000;
  ar.BaseY0 = static_cast<std::int16_t>(level);
  return wa;
}

// A narrow triangular spike on a flat line after the T apex, peaking at every
// position over a stretch longer than the blocks the spike scan passes over
// whole and over the last samples before the scan's end (two past the T end,
// short of a whole block): found at its peak with its foot 3 before, for
// either polarity, when its curvature exceeds the tremor's bound; a bump
// whose curvature just reaches the bound is no spike.
TEST(RefineTWave, NarrowSpikeIsFoundWhereverItStandsAfterTheApex) {
  struct Spike {
    int height;  // at the peak; the samples 1 and 2 off it carry 2/3 and 1/3 of it
    bool found;
  };
  for (const Spike spike : {Spike{21, true}, Spike{-21, true}, Spike{6, true}, Spike{5, false}, Spike{-5, false}}) {
    std::vector<int> peaks;
    for (int peak = 1115; peak <= 1150; ++peak) peaks.push_back(peak);
    for (int peak = 1185; peak <= 1201; ++peak) peaks.push_back(peak);
    for (const int peak : peaks) {
      auto wa = afterTheApex(0, {{peak, spike.height}});
      const ApproxRecord& ar = wa->Approx;
      const std::string where = "height " + std::to_string(spike.height) + " peak " + std::to_string(peak);
      RefineTWave(*wa, 1, kLead, kCycle);
      if (spike.found) {
        EXPECT_EQ(ar.TWavePPos, peak) << where;
        EXPECT_EQ(ar.TWavePOnset, peak - 3) << where;
        EXPECT_EQ(ar.TWavePAmp, spike.height) << where;
        EXPECT_EQ(ar.TWavePSpike, 1) << where;
      } else {
        EXPECT_EQ(ar.TWavePPos, 0) << where;
        EXPECT_EQ(ar.TWavePSpike, 0) << where;
      }
    }
  }
}

// A one-sample spike 40000 above (or below) a level of -20000 (20000), whose
// rises from the samples 5 away pass the 16-bit range, is a spike of the scan
// wherever it stands, also at the end of a block the scan passes over whole:
// its shape is no P wave, and the scan goes on 11 samples after it, past a
// narrow spike of 21 eight samples later that the scan finds on its own.
TEST(RefineTWave, SpikeWithRisesBeyondSixteenBitsMovesTheScanPastTheNextOne) {
  for (const int sign : {1, -1}) {
    for (int big = 1110; big <= 1150; ++big) {
      for (const bool withBig : {true, false}) {
        const int level = -20000 * sign, small = big + 8;
        auto wa = afterTheApex(level, {{small, sign * 21}});
        if (withBig) wa->EcgSamples(kLead, big) = static_cast<std::int16_t>(-level);
        const ApproxRecord& ar = wa->Approx;
        RefineTWave(*wa, 1, kLead, kCycle);
        const std::string where = "sign " + std::to_string(sign) + " spike at " + std::to_string(big);
        EXPECT_EQ(ar.TWavePPos, withBig ? 0 : small) << where << (withBig ? "" : " (without it)");
      }
    }
  }
}

// An angle from the table is the computed one to the bit, the first time and
// the next, over the table's edges and beyond them, for either sign and no run.
TEST(WholeAngles, EveryRiseAndRunGivesTheComputedAngle) {
  WholeAngles& angles = WholeAngles::ofThread();
  for (int pass = 0; pass < 2; ++pass) {
    for (int run = -3; run <= 40; ++run) {
      for (int rise = -300; rise <= 300; ++rise) {
        const double want = DegreesOf(rise, run);
        const double got = angles(rise, run);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "rise " << rise << " run " << run << " pass " << pass;
      }
    }
  }
  EXPECT_EQ(angles(-40000, 10), DegreesOf(-40000, 10));
  // The pair an empty slot of the store beyond the table stands for.
  const int lowest = std::numeric_limits<int>::min();
  EXPECT_EQ(angles(lowest, 0), DegreesOf(lowest, 0));
  EXPECT_EQ(angles(lowest, 7), DegreesOf(lowest, 7));
  EXPECT_EQ(angles(0, 0), DegreesOf(0, 0));
}

// The refitted isoline runs through the levels at its two ends, with the
// slope of its whole rise over its whole run and that slope's angle to the
// bit, the first time a rise and run are asked for and the next: ends across
// a drawn QRS and T give many rises, each over several runs, and runs of 0
// and backwards.
TEST(FitRightIsoline, SlopeAndAngleAreThoseOfTheWholeRiseAndRun) {
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010));
  ApproxRecord& ar = wa->Approx;
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  for (int pass = 0; pass < 2; ++pass) {
    for (int x0 = 990; x0 <= 1030; x0 += 3) {
      for (int d2 = 980; d2 <= 1200; d2 += 7) {
        ar.BaseX0 = static_cast<std::int16_t>(x0);
        ar.D2 = static_cast<std::int16_t>(d2);
        const bool within = FitRightIsoline(*wa, kLead);
        const int y0 = LevelAt(*wa, kLead, x0), yd2 = LevelAt(*wa, kLead, d2);
        const float slope = IsolineSlope(yd2 - y0, d2 - x0);
        const std::string where = "x0 " + std::to_string(x0) + " d2 " + std::to_string(d2) + " pass " + std::to_string(pass);
        ASSERT_EQ(ar.BaseY0, y0) << where;
        ASSERT_EQ(ar.BaseYD2, yd2) << where;
        ASSERT_EQ(bits(ar.BaseSlope), bits(slope)) << where;
        ASSERT_EQ(bits(ar.B0), bits(static_cast<float>(RightIsolineAngle(slope)))) << where;
        ASSERT_EQ(within, std::fabs(slope) <= 1.5) << where;
      }
    }
  }
}

// The T side fits its isoline in line from the lead's rows: the level at each
// end is the mean, or the sample where the mean is blank, or kNoSample off
// the record, as LevelAt gives it. An upright T whose isoline starts on a
// defined mean, on a blanked mean over a sample 7 away from it, and before
// the record leaves the isoline FitRightIsoline fits over the same ends, to
// the bit.
TEST(ApproximateRightPart2, InLineIsolineFitIsFitRightIsolines) {
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  struct End {
    const char* name;
    int x0;
    bool blank;
  };
  for (const End end : {End{"mean", 1000, false}, End{"blanked mean", 1001, true}, End{"off the record", 0, false}}) {
    auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010, {{1052, 0}, {1082, 30}, {1112, 0}}), {.q = 1004});
    if (end.blank) {
      wa->LeadsMean5(kLead, end.x0) = kNoSample;
      wa->EcgSamples(kLead, end.x0) = static_cast<std::int16_t>(wa->EcgSamples(kLead, end.x0) + 7);
    }
    int k = 0;
    ApproximateRightPart1(*wa, k, kLead, kCycle);
    ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0) << end.name;
    ApproxRecord& ar = wa->Approx;
    ar.BaseX0 = static_cast<std::int16_t>(end.x0);
    ApproximateRightPart2(*wa, k, 1, kLead, kCycle);
    ASSERT_EQ(ar.BaseX0, end.x0) << end.name;  // the ST measures left the isoline's start
    const ApproxRecord inLine = ar;
    FitRightIsoline(*wa, kLead);
    EXPECT_EQ(inLine.BaseY0, ar.BaseY0) << end.name;
    EXPECT_EQ(inLine.BaseYD2, ar.BaseYD2) << end.name;
    EXPECT_EQ(bits(inLine.BaseSlope), bits(ar.BaseSlope)) << end.name;
    EXPECT_EQ(bits(inLine.B0), bits(ar.B0)) << end.name;
    if (end.blank) {
      EXPECT_EQ(ar.BaseY0, wa->EcgSamples(kLead, end.x0)) << end.name;
    }
    if (end.x0 == 0) {
      EXPECT_EQ(ar.BaseY0, kNoSample) << end.name;
    }
  }
}

// Point heights over the isoline against the rule written out plainly: the
// rounded mean less the isoline, 0 for a point not set, and from point 13 on
// below a rising isoline (slope above 0.05) against half its slope. Ranges
// that end before 13, start at it, cross it or hold one point, and slopes at,
// below and above 0.05, flat and falling, over points on the drawn T, on the
// flat ST below a rising isoline, on a blanked mean and off the record; the
// points outside the range keep their heights.
TEST(SetRightPointHeights, AreTheRoundedMeansOverTheIsolineWithHalfItsRiseBelowIt) {
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010));
  wa->LeadsMean5(kLead, 1073) = kNoSample;
  ApproxRecord& ar = wa->Approx;
  auto plain = [&](int n) {
    const int x = ar.Points[n];
    if (x == 0) return 0;
    const double m = MeanAt(*wa, kLead, x), run = x - ar.BaseX0, slope = ar.BaseSlope;
    int h = static_cast<int>(roundHalfEven(m - (slope * run + ar.BaseY0)));
    if (n >= 13 && slope > 0.05 && h < 0) h = static_cast<int>(roundHalfEven(m - (0.5 * slope * run + ar.BaseY0)));
    return h;
  };
  // Points 9..20: R, S, none, ST, J, T onset, its rise, apex, none, end, a blank mean, off the record.
  const std::int16_t points[] = {1010, 1016, 0, 1043, 1022, 1048, 1063, 1083, 0, 1113, 1073, 2500};
  struct Range {
    int first, last;
  };
  for (const float slope : {0.0f, 0.05f, std::nextafter(0.05f, 1.0f), 0.5f, -0.3f}) {
    for (const Range r : {Range{9, 20}, Range{14, 17}, Range{9, 12}, Range{13, 20}, Range{12, 13}, Range{13, 13}, Range{15, 14}}) {
      ar.BaseX0 = 1000;
      ar.BaseY0 = 3;
      ar.BaseSlope = slope;
      for (int n = 9; n <= 20; ++n) {
        ar.Points[n] = points[n - 9];
        ar.PointHeights[n] = 777;
      }
      SetRightPointHeights(*wa, kLead, r.first, r.last);
      for (int n = 9; n <= 20; ++n) {
        const bool inRange = r.first <= n && n <= r.last;
        ASSERT_EQ(ar.PointHeights[n], inRange ? plain(n) : 777)
            << "slope " << slope << " range " << r.first << ".." << r.last << " point " << n;
      }
    }
  }
  // The ST at 0, 43 samples on under an isoline from 3 rising 0.5 a sample:
  // 24.5 below it at point 12 and 13.75 below half of it at point 13, each
  // rounded half to even.
  ar.BaseSlope = 0.5f;
  ar.Points[12] = ar.Points[13] = 1043;
  SetRightPointHeights(*wa, kLead, 12, 13);
  EXPECT_EQ(ar.PointHeights[12], -24);
  EXPECT_EQ(ar.PointHeights[13], -14);
}

// Heights beyond a SmallInt, or of no number, take the clamps: a table of a
// single point's mean over the isoline at its run of 128 samples (where a slope of
// 1/256 adds an exact half), with the
// height the rule gives written out. Sums at 32767 and -32767 are the largest
// the quick rounding takes; half a unit past them the clamps hold the height
// at 32767 or round it half to even onto -32768; past -32768.5 and at an
// infinite slope they hold it at the ends, and a slope of no number gives 0.
// Point 9 takes the whole slope; point 16 below a rising isoline takes half
// of it once the whole slope leaves it below.
TEST(SetRightPointHeights, BeyondASmallIntTheHeightsTakeTheClamps) {
  struct Case {
    int point;
    std::int16_t mean, level;  // the point's mean and BaseY0
    float slope;
    int height;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity(), kHalf = 1.0f / 256;
  const Case cases[] = {
      {9, 32000, -3000, 0.0f, 32767},           // 35000
      {9, 30000, -2767, 0.0f, 32767},           // 32767 itself
      {9, 30000, -2766, 0.0f, 32766},
      {9, 30000, -2767, -kHalf, 32767},         // 32767.5
      {9, -30000, 2767, 0.0f, -32767},          // -32767 itself
      {9, -30000, 2767, kHalf, -32768},         // -32767.5, half to even
      {9, -30000, 2768, kHalf, -32768},         // -32768.5
      {9, -31999, 3000, 0.0f, -32768},          // -34999
      {9, 100, 0, kInf, -32768},
      {9, 100, 0, -kInf, 32767},
      {9, 100, 0, std::numeric_limits<float>::quiet_NaN(), 0},
      {16, -31999, 3000, 0.5f, -32768},         // -35063, and -35031 at half the slope
      {16, -29000, 3000, 0.5f, -32032},         // -32064 at the whole slope, -32032 at half
      {16, 30000, -2800, 0.5f, 32736},          // above the isoline: the whole slope
  };
  auto wa = test::rightSideArea(test::drawnQrs(kQRs, 1010));
  ApproxRecord& ar = wa->Approx;
  constexpr int kX = 1100;
  for (const Case& c : cases) {
    wa->LeadsMean5(kLead, kX) = c.mean;
    ar.BaseX0 = kX - 128;
    ar.BaseY0 = c.level;
    ar.BaseSlope = c.slope;
    for (int n = 9; n <= 20; ++n) ar.Points[n] = 0;
    ar.Points[c.point] = kX;
    SetRightPointHeights(*wa, kLead, 9, 20);
    EXPECT_EQ(ar.PointHeights[c.point], c.height)
        << "point " << c.point << " mean " << c.mean << " level " << c.level << " slope " << c.slope;
  }
}

// The heights' rounding in one conversion is roundHalfEven's over the whole
// range it takes: every half and quarter from -32767 to 32767 and the doubles
// next to each, either way; beyond it the clamps answer as before.
TEST(RoundClamped, IsRoundHalfEvenOverTheWholeRangeOfASmallInt) {
  for (int quarters = -4 * 32767; quarters <= 4 * 32767; ++quarters) {
    const double v = quarters / 4.0;
    for (const double w : {v, std::nextafter(v, -1e9), std::nextafter(v, 1e9)}) {
      if (std::fabs(w) > 32767.0) continue;
      ASSERT_EQ(RoundClamped(w), roundHalfEven(w)) << w;
    }
  }
  EXPECT_EQ(RoundClamped(-0.0), 0);
  EXPECT_EQ(RoundClamped(std::nextafter(32767.0, 1e9)), 32767);
  EXPECT_EQ(RoundClamped(std::nextafter(-32767.0, -1e9)), -32767);
}

// The hump search's first farthest mean against the plain scan, which keeps
// the first mean whose s * mean beats all before it: every span of a row for
// either direction, on rows with every fifth mean, every mean, no mean, and
// with means at the ends of the 16-bit range and next to the blank mark,
// where the lane keys of a mean and a blank lie closest; ties take the first.
TEST(FirstFarthestMean, IsThePlainScansFirstFarthestMean) {
  auto plain = [](const std::vector<std::int16_t>& row, int from, int to, int s) {
    long far = std::numeric_limits<long>::min();
    int pos = 0;
    for (int v = from; v <= to; ++v) {
      const int m = row[static_cast<std::size_t>(v - 1)];
      if (m == kNoSample) continue;
      if (static_cast<long>(s) * m > far) far = static_cast<long>(s) * m, pos = v;
    }
    return pos;
  };
  const std::vector<std::int16_t> values = {0, 3, -3, 7, 7, -32768, -32001, -31999, 31998, 31999, 32000, 32767};
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
  constexpr int kLength = 40;
  for (int layout = 0; layout < 24; ++layout) {
    std::vector<std::int16_t> row(kLength, kNoSample);
    for (int x = 1; x <= kLength; ++x) {
      const bool carries = layout % 4 == 0 ? x % 5 == 3 : layout % 4 == 1 ? true : layout % 4 == 2 ? false : next() % 3 == 0;
      if (!carries) continue;
      // Layouts from 4 on draw from the edge values only, the first four from small ones.
      const std::int16_t v = layout < 4 ? static_cast<std::int16_t>(static_cast<int>(next() % 21) - 10)
                                        : values[next() % values.size()];
      row[static_cast<std::size_t>(x - 1)] = v;
    }
    for (const int s : {1, -1}) {
      for (int from = 1; from <= kLength; ++from) {
        for (int to = from - 1; to <= kLength; ++to) {
          ASSERT_EQ(FirstFarthestMean(row.data(), from, to, s), plain(row, from, to, s))
              << "layout " << layout << " s " << s << " from " << from << " to " << to;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
