// Point and segment helpers of the wave searches.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "analysis/ApproxGeometry.h"
#include "analysis/ApproxRecord.h"
#include "analysis/HeldMeans.h"
#include "analysis/PointHelpers.h"

using namespace talvesk::analysis;

namespace {

constexpr int kLead = 2;

// A work area of n samples whose lead 2 has no defined block mean yet.
std::unique_ptr<WorkArea> emptyMeans(int n) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = n;
  wa->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
  return wa;
}

}  // namespace

struct NearestCase {
  int want;
  std::vector<int> defined;  // positions with a mean
  int expected;
};

class NearestDefinedSampleTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestDefinedSampleTest, ProbesLeftThenRightWithinTheRecord) {
  const NearestCase& c = GetParam();
  auto wa = emptyMeans(100);
  for (int x : c.defined) wa->LeadsMean5(kLead, x) = 7;
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, c.want), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestDefinedSampleTest,
    ::testing::Values(NearestCase{50, {50, 49, 51}, 50},   // a defined wanted sample is itself
                      NearestCase{50, {48, 52}, 48},       // equal distance: the left one
                      NearestCase{50, {47, 52}, 52},       // the nearer one
                      NearestCase{1, {4}, 4},              // clamped probes repeat 1 until the right side finds it
                      NearestCase{-40, {3}, 3},            // far before the record
                      NearestCase{100, {99}, 99},          // N itself is never probed: clamped to N - 1
                      NearestCase{100, {100, 90}, 90},     // ... so a mean at N is not found
                      NearestCase{500, {97}, 97},          // far beyond the record
                      NearestCase{1, {1, 2}, 1},           // the first sample and N - 1 are probed
                      NearestCase{99, {99, 98}, 99},       // ... as themselves
                      NearestCase{50, {49, 51}, 49},       // one away on both sides: the left one
                      NearestCase{50, {51, 48}, 51},       // one away beats two away
                      NearestCase{50, {52, 60}, 52},       // two away on the right alone
                      NearestCase{50, {53, 47}, 47},       // three away on both sides: the left one
                      NearestCase{3, {1, 5}, 1},           // two away with the first sample the left probe
                      NearestCase{97, {99}, 99}));         // two away with N - 1 the right probe

// A sample count beyond the tables is bounded to them: the last row is never
// probed, the one before it is; a count of 0 or below probes nothing.
TEST(NearestDefinedSample, CountBeyondTheTablesProbesUpToTheRowBeforeTheLast) {
  auto wa = emptyMeans(kMaxSamples + 9);
  wa->LeadsMean5(kLead, kMaxSamples) = 7;
  wa->LeadsMean5(kLead, kMaxSamples - 1) = 7;
  wa->LeadsMean5(kLead, kMaxSamples - 5) = 7;
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, kMaxSamples - 1), kMaxSamples - 1);
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, kMaxSamples), kMaxSamples - 1);
  wa->LeadsMean5(kLead, kMaxSamples - 1) = kNoSample;
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, kMaxSamples), kMaxSamples - 5);
  for (int count : {0, -5}) {
    wa->AnalysisSampleCount = count;
    EXPECT_EQ(NearestDefinedSample(*wa, kLead, kMaxSamples - 5), 0) << count;
  }
}

TEST(NearestDefinedSample, LeadWithoutAnyMeanGivesZeroInsteadOfSearchingForever) {
  auto wa = emptyMeans(15000);
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, 7000), 0);
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, 32767), 0);
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, -32768), 0);
  wa->AnalysisSampleCount = 0;
  EXPECT_EQ(NearestDefinedSample(*wa, kLead, 5), 0);
}

// Reads off the record give kNoSample: positions outside 1..N with N the
// sample count bounded to 0..kMaxSamples, and leads outside 1..12.
TEST(MeanAndSampleAt, PositionsOffTheRecordHaveNoValue) {
  const struct {
    int sampleCount, lead, x;
    bool onRecord;
  } cases[] = {
      {100, kLead, 1, true},          {100, kLead, 100, true},        {100, kLead, 0, false},
      {100, kLead, 101, false},       {100, kLead, -1, false},        {100, kLead, INT_MIN, false},
      {100, kLead, INT_MAX, false},   {100, 0, 50, false},            {100, 13, 50, false},
      {100, 1, 50, true},             {100, 12, 50, true},            {0, kLead, 1, false},
      {-5, kLead, 1, false},          {kMaxSamples + 9, kLead, kMaxSamples, true},
      {kMaxSamples + 9, kLead, kMaxSamples + 1, false},
  };
  auto wa = makeWorkArea();
  for (int lead = 1; lead <= kLeads; ++lead) {
    wa->LeadsMean5.fillRow(lead, 1, kSampleRows, 7);
    wa->EcgSamples.fillRow(lead, 1, kSampleRows, 9);
  }
  for (const auto& c : cases) {
    wa->AnalysisSampleCount = c.sampleCount;
    EXPECT_EQ(MeanAt(*wa, c.lead, c.x), c.onRecord ? 7 : kNoSample) << c.sampleCount << " " << c.lead << " " << c.x;
    EXPECT_EQ(SampleAt(*wa, c.lead, c.x), c.onRecord ? 9 : kNoSample) << c.sampleCount << " " << c.lead << " " << c.x;
    // A search's own row of the lead reads the same.
    EXPECT_EQ(LeadRow(*wa, wa->LeadsMean5, c.lead)(c.x), c.onRecord ? 7 : kNoSample) << c.sampleCount << " " << c.lead << " " << c.x;
    EXPECT_EQ(LeadRow(*wa, wa->EcgSamples, c.lead)(c.x), c.onRecord ? 9 : kNoSample) << c.sampleCount << " " << c.lead << " " << c.x;
  }
}

// A search's row of the samples gives the stretch LeadStretch gives: the
// entry of sample from where from..to lies on the record, else none.
TEST(LeadRow, StretchOfTheSampleRowIsLeadStretch) {
  const struct {
    int sampleCount, lead, from, to;
  } cases[] = {
      {100, kLead, 1, 100},  {100, kLead, 40, 40},    {100, kLead, 0, 10},     {100, kLead, 90, 101},
      {100, kLead, 50, 49},  {100, kLead, -3, -1},    {100, kLead, INT_MIN, 5}, {100, kLead, 5, INT_MAX},
      {100, 0, 10, 20},      {100, 13, 10, 20},       {100, 1, 10, 20},        {100, 12, 10, 20},
      {0, kLead, 1, 1},      {-5, kLead, 1, 1},       {kMaxSamples + 9, kLead, kMaxSamples - 5, kMaxSamples},
      {kMaxSamples + 9, kLead, kMaxSamples - 5, kMaxSamples + 1},
  };
  auto wa = makeWorkArea();
  for (const auto& c : cases) {
    wa->AnalysisSampleCount = c.sampleCount;
    EXPECT_EQ(LeadRow(*wa, wa->EcgSamples, c.lead).stretch(c.from, c.to), LeadStretch(*wa, c.lead, c.from, c.to))
        << c.sampleCount << " " << c.lead << " " << c.from << ".." << c.to;
  }
}

TEST(AngleSign, GivesTheSignOfItsArgument) {
  EXPECT_EQ(AngleSign(12.5f), 1);
  EXPECT_EQ(AngleSign(-0.001f), -1);
  EXPECT_EQ(AngleSign(0.0f), 0);
}

TEST(SetPointFromNode, TakesTheExtremumOrBendWhereSetElseTheNode) {
  auto wa = makeWorkArea();
  ApproxRecord& ar = wa->Approx;
  ar.B[3] = 100;
  ar.Bwer[3] = 104;
  ar.Biz[3] = 0;
  ar.OnsetCandidate = 80;
  ar.OnsetCandidateScore = 30;
  SetPointFromBwer(ar, 9, 3);
  SetPointFromBiz(ar, 8, 3);
  EXPECT_EQ(ar.Points[9], 104);
  EXPECT_EQ(ar.Points[8], 100);
  EXPECT_EQ(ar.OnsetCandidate, 80);  // only points 3 and 4 drop the fallback onset
  SetPointFromBwer(ar, 4, 3);
  EXPECT_EQ(ar.OnsetCandidate, 0);
  EXPECT_EQ(ar.OnsetCandidateScore, 0);
  ar.Bwer[3] = 0;
  SetPointFromBwer(ar, 3, 3);
  EXPECT_EQ(ar.Points[3], 100);
}

class PointIsolineCrossingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wa = emptyMeans(200);
    ApproxRecord& ar = wa->Approx;
    ar.BaseSlope = 0;
    ar.BaseX0 = 1;
    ar.BaseY0 = 0;
    // Below the isoline from 100 to 104, above it from 105 on.
    for (int x = 100; x <= 110; ++x) wa->LeadsMean5(kLead, x) = static_cast<std::int16_t>(x <= 104 ? -5 : 8);
    ar.Points[15] = 100;
    ar.Points[16] = 110;
    ar.PointHeights[15] = -5;
    ar.PointHeights[16] = 8;
  }
  std::unique_ptr<WorkArea> wa;
};

TEST_F(PointIsolineCrossingTest, LastSampleAtOrBelowTheIsolineOnTheWalk) {
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 104);
}

TEST_F(PointIsolineCrossingTest, EmptySampleClearsTheAnswerAndTheInterpolationDecides) {
  wa->LeadsMean5(kLead, 104) = kNoSample;  // the last probe before the rise
  // Interpolated: round(-5 / (-5 - 8) * 10) + 100 = 104, which has no mean: 103 is nearest.
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 103);
}

TEST_F(PointIsolineCrossingTest, EqualHeightsOrUnsetPointsShortCut) {
  ApproxRecord& ar = wa->Approx;
  ar.PointHeights[16] = -5;
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 100);
  ar.PointHeights[16] = 8;
  ar.Points[15] = 0;
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 110);
}

TEST_F(PointIsolineCrossingTest, AHeightOfOneHalfRoundsToTheIsoline) {
  // A flat lead under a falling isoline: heights 0, 0.25, 0.5, 0.75 ... from
  // sample 100 on. 0.5 rounds to 0 (halves to even) and stays at the
  // isoline; 0.75 is the first height above it.
  ApproxRecord& ar = wa->Approx;
  ar.BaseSlope = -0.25f;
  ar.BaseX0 = 100;
  for (int x = 100; x <= 110; ++x) wa->LeadsMean5(kLead, x) = 0;
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 102);
}

TEST_F(PointIsolineCrossingTest, NoDefinedMeanAtAllGivesZero) {
  wa->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 0);
}

// A walk that runs past the record's end reads no mean there, whatever the
// row holds beyond N: the answer is cleared and the interpolation decides,
// round(-5 / (-5 - 8) * 103) + 100 = 140; a walk back over the same means
// that stays on the record ends at its last sample at or below the isoline.
TEST_F(PointIsolineCrossingTest, PastTheRecordsEndNoMeanIsRead) {
  wa->AnalysisSampleCount = 200;
  for (int x = 100; x <= 205; ++x) wa->LeadsMean5(kLead, x) = -5;
  ApproxRecord& ar = wa->Approx;
  ar.Points[16] = 203;
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 15, 16), 140);
  ar.Points[16] = 200;
  ar.Points[15] = 110;
  ar.PointHeights[15] = 8;
  ar.PointHeights[16] = -5;
  for (int x = 111; x <= 130; ++x) wa->LeadsMean5(kLead, x) = 8;
  EXPECT_EQ(PointIsolineCrossing(*wa, kLead, 16, 15), 131);
}

TEST(MeasureSideAngles, FallMinusRiseAngleAtTheMiddlePoint) {
  auto wa = emptyMeans(200);
  ApproxRecord& ar = wa->Approx;
  ar.Points[15] = 100;
  ar.Points[16] = 110;
  ar.Points[18] = 130;
  wa->LeadsMean5(kLead, 100) = 0;
  wa->LeadsMean5(kLead, 110) = 20;   // rise 20 over 10 samples: atan(20 / 20) = 45 degrees
  wa->LeadsMean5(kLead, 125) = 10;   // 20 samples on, the far point moves 5 toward it: 125
  wa->LeadsMean5(kLead, 130) = -100;
  MeasureSideAngles(*wa, kLead, 15, 16, 18);
  // fall: atan((20 - 10) / (2 * 15)) = 18.43 degrees
  EXPECT_NEAR(ar.CycleParams[21], std::atan(10.0 / 30.0) * kDegreesPerRadian - 45.0, 1e-4);
}

TEST(MeasureSideAngles, PointsOutOfOrderOrUnsetLeaveTheParameter) {
  auto wa = emptyMeans(200);
  ApproxRecord& ar = wa->Approx;
  ar.CycleParams[21] = 7;
  ar.Points[3] = 120;
  ar.Points[4] = 110;
  ar.Points[5] = 130;
  MeasureSideAngles(*wa, kLead, 3, 4, 5);
  MeasureSideAngles(*wa, kLead, 4, 4, 5);
  ar.Points[3] = 0;
  MeasureSideAngles(*wa, kLead, 3, 4, 5);
  // Far points whose means are all empty: nothing to measure.
  ar.Points[3] = 50;
  ar.Points[4] = 100;
  ar.Points[5] = 150;
  MeasureSideAngles(*wa, kLead, 3, 4, 5);
  EXPECT_EQ(ar.CycleParams[21], 7);
}

// A lead's held means read and probe what MeanAt and NearestDefinedSample
// do, for counts around the record's and the rows' ends, leads in and out
// of range, and asks at, around and beyond both ends.
TEST(HeldMeans, ReadAndProbeAsTheWorkAreasMeans) {
  auto wa = makeWorkArea();
  enum class Defined { None, All, EveryFifth, LastButOne, Last, First };
  int compared = 0;
  for (const int n : {-3, 0, 1, 2, 3, 100, kMaxSamples - 1, kMaxSamples, kMaxSamples + 7}) {
    for (const Defined defined : {Defined::None, Defined::All, Defined::EveryFifth, Defined::LastButOne, Defined::Last,
                                  Defined::First}) {
      wa->AnalysisSampleCount = n;
      const int rowEnd = std::min(std::max(n, 1), kMaxSamples);
      for (int lead = 1; lead <= kLeads; ++lead) {
        wa->LeadsMean5.fillRow(lead, 1, kSampleRows, kNoSample);
        for (int x = 1; x <= kSampleRows; ++x) {
          const bool on = defined == Defined::All || (defined == Defined::EveryFifth && x % 5 == 3) ||
                          (defined == Defined::LastButOne && x == rowEnd - 1) || (defined == Defined::Last && x == rowEnd) ||
                          (defined == Defined::First && x == 1);
          if (on) wa->LeadsMean5(lead, x) = static_cast<std::int16_t>(x % 97 - 40);
        }
      }
      for (const int lead : {kLead, 1, kLeads, 0, kLeads + 1, -1}) {
        const HeldMeans held(*wa, lead);
        for (const int want : {-kMaxSamples, -5, -1, 0, 1, 2, 3, 4, 50, n - 3, n - 2, n - 1, n, n + 1, n + 5,
                               kMaxSamples - 2, kMaxSamples - 1, kMaxSamples, kMaxSamples + 1, 2 * kMaxSamples}) {
          EXPECT_EQ(held(want), MeanAt(*wa, lead, want)) << "n " << n << " lead " << lead << " at " << want;
          EXPECT_EQ(held.nearest(want), NearestDefinedSample(*wa, lead, want))
              << "n " << n << " lead " << lead << " want " << want << " defined " << static_cast<int>(defined);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 5000);
}

TEST(MeasureApexHalfWidth, WidthAtHalfTheRiseOfTheHigherApex) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  ApproxRecord& ar = wa->Approx;
  // A triangle from 100 (value 0) up to 110 (100) and down to 120 (0).
  for (int x = 90; x <= 130; ++x)
    wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(std::max(0, 100 - 10 * std::abs(x - 110)));
  ar.Points[6] = 100;
  ar.Points[8] = 100;
  ar.Points[9] = 110;
  ar.Points[11] = 0;
  ar.Points[13] = 120;
  MeasureApexHalfWidth(*wa, kLead);
  EXPECT_EQ(ar.CycleParams[23], 11);  // 105 .. 115: values of 50 and more
  ar.Points[13] = 0;  // a point the width needs is missing: 0, nothing read at 0
  MeasureApexHalfWidth(*wa, kLead);
  EXPECT_EQ(ar.CycleParams[23], 0);
}

TEST(LocalExtremePos, FirstOfEqualExtremesWithinThree) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 100;
  for (int x = 1; x <= 100; ++x) wa->EcgSamples(kLead, x) = 0;
  wa->EcgSamples(kLead, 48) = 9;
  wa->EcgSamples(kLead, 52) = 9;
  wa->EcgSamples(kLead, 51) = -4;
  EXPECT_EQ(LocalMaxPos(*wa, kLead, 50), 48);
  EXPECT_EQ(LocalMinPos(*wa, kLead, 50), 51);
  EXPECT_EQ(LocalMaxPos(*wa, kLead, 1), 1);     // the record's edges bound the search
  EXPECT_EQ(LocalMaxPos(*wa, kLead, 100), 97);  // 97..100 are equal: the first wins
  for (int x = 45; x <= 55; ++x) wa->EcgSamples(kLead, x) = -2000;
  EXPECT_EQ(LocalMaxPos(*wa, kLead, 50), 50);  // nothing above -1000: the sample itself
  wa->EcgSamples(kLead, 49) = kNoSample;
  wa->EcgSamples(kLead, 51) = -500;
  EXPECT_EQ(LocalMinPos(*wa, kLead, 50), 47);  // a gap is no value, however low
  EXPECT_EQ(LocalMaxPos(*wa, kLead, 50), 51);
  EXPECT_EQ(LocalMaxPos(*wa, 0, 50), 50);  // no lead: no values
  EXPECT_EQ(LocalMinPos(*wa, kLeads + 1, 50), 50);
}

// Each edge needs a sample 10 above its own start as well as the half level:
// a start high on the flank moves its edge past the half level.
TEST(MeasureApexHalfWidth, AnEdgeStandsTenAboveItsStartAndReachesTheHalfLevel) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  ApproxRecord& ar = wa->Approx;
  for (int x = 90; x <= 130; ++x)
    wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(std::max(0, 100 - 10 * std::abs(x - 110)));
  wa->EcgSamples(kLead, 125) = 45;  // the J point high on the falling flank
  ar.Points[6] = 100;
  ar.Points[8] = 100;
  ar.Points[9] = 110;
  ar.Points[13] = 125;
  MeasureApexHalfWidth(*wa, kLead);
  // Left: from 100 (0) the first value of 50 (and 10) is at 105; right: from
  // 125 (45) the first of 55 is at 114, past 115 whose 50 is only 5 above.
  EXPECT_EQ(ar.CycleParams[23], 10);

  // The same complex lowered to the bottom of the range, where the reach
  // lies below kNoSample: a gap (kNoSample, -32000) on the rise lies above
  // the half level (-32650) but is no sample, so the edges stay.
  for (int x = 90; x <= 130; ++x) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(wa->EcgSamples(kLead, x) - 32700);
  wa->EcgSamples(kLead, 103) = kNoSample;
  MeasureApexHalfWidth(*wa, kLead);
  EXPECT_EQ(ar.CycleParams[23], 10);
}

// The edges against a walk written out sample by sample, over flanks of
// 1 to 40 samples, with the first reaching sample at every place of the
// flank, a second one after it, none at all, reaching samples on the far
// side of the start and past the apex, reaches at and above the top of the
// range, and apexes in the middle and near both ends of the record.
TEST(MeasureApexHalfWidth, EdgesAreThoseOfTheWalkSampleBySample) {
  constexpr int kN = 300;
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = kN;
  ApproxRecord& ar = wa->Approx;
  auto reference = [&](int from, int apex, long reach) {
    const int step = apex >= from ? 1 : -1;
    for (int x = from; x != apex; x += step) {
      const int v = wa->EcgSamples(kLead, x);
      if (v >= reach && v != kNoSample) return x;
    }
    return apex;
  };
  struct Levels {
    int base, apex, hit, miss;  // the flank's level, the apex, a sample that reaches, one just short
    int start, beyond;          // the flank's start, the eight samples past the apex
  };
  // A half level of 50 above 0; one at the top of the range, whose reach
  // (the start 10 higher) lies above every sample; one at the bottom; a
  // start so high that not even the apex reaches 10 above it, with higher
  // samples past the apex, which the edge never reads.
  const Levels levels[] = {{0, 100, 50, 49, 0, 0},
                           {32760, 32767, 32767, 32766, 32760, 32760},
                           {-31990, -31890, -31940, -31941, -31990, -31990},
                           {0, 100, 105, 104, 95, 120}};
  int compared = 0;
  for (const int apex : {150, 12, 33, kN - 11, kN - 32}) {
    for (const Levels& lv : levels) {
      for (int span : {1, 2, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40}) {
        for (int side : {-1, 1}) {
          const int from = apex + side * span;
          if (from < 1 || from > kN) continue;
          // Point 8, the half level's base, away from the flank and what lies past the apex.
          const int p8 = apex - 80 >= 1 ? apex - 80 : apex + 80;
          // The first reaching sample at each place of the flank, or none (at span).
          for (int hit = 0; hit <= span; ++hit) {
            for (bool second : {false, true}) {
              for (int x = 1; x <= kN; ++x) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(lv.base);
              for (int d = 1; d <= 8; ++d)
                if (const int x = apex - side * d; x >= 1 && x <= kN) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(lv.beyond);
              // Samples that reach on the far side of the flank's start, which no edge reads.
              for (int d = 1; d <= 32; ++d)
                if (const int x = from + side * d; x >= 1 && x <= kN && x != p8) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(lv.hit);
              wa->EcgSamples(kLead, apex) = static_cast<std::int16_t>(lv.apex);
              wa->EcgSamples(kLead, from) = static_cast<std::int16_t>(lv.start);
              for (int d = 1; d < span; ++d)
                wa->EcgSamples(kLead, from - side * d) = static_cast<std::int16_t>(d % 2 ? lv.miss : lv.base);
              if (hit > 0 && hit < span) {
                wa->EcgSamples(kLead, from - side * hit) = static_cast<std::int16_t>(lv.hit);
                if (second && hit + 1 < span) wa->EcgSamples(kLead, from - side * (hit + 1)) = static_cast<std::int16_t>(lv.apex);
              }
              // The other flank's start next to the apex.
              const int p6 = side < 0 ? from : apex - 1, p13 = side > 0 ? from : apex + 1;
              ar.Points.clear();
              ar.Points[6] = static_cast<std::int16_t>(p6);
              ar.Points[8] = static_cast<std::int16_t>(p8);
              ar.Points[9] = static_cast<std::int16_t>(apex);
              ar.Points[13] = static_cast<std::int16_t>(p13);
              const int v8 = wa->EcgSamples(kLead, p8);
              const long level = std::lround(std::nearbyint((lv.apex - v8) * 0.5)) + v8;
              auto reach = [&](int start) { return std::max<long>(wa->EcgSamples(kLead, start) + 10, level); };
              MeasureApexHalfWidth(*wa, kLead);
              const int expected = reference(p13, apex, reach(p13)) - reference(p6, apex, reach(p6)) + 1;
              EXPECT_EQ(ar.CycleParams[23], expected)
                  << "apex " << apex << " base " << lv.base << " span " << span << " side " << side << " hit " << hit;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST(ApexTurnAngle, FlatTopCentresOnTheMiddleOfTheEqualMaxima) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  // Flanks of slope 3 per sample up to a flat top at 98..102.
  for (int x = 80; x <= 120; ++x) {
    const int d = std::abs(x - 100);
    wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(d <= 2 ? 60 : 60 - 3 * (d - 2));
  }
  // Maxima 98..102 centre on 100; both neighbour tests tie, so the core is
  // [99, 102]: left flank atan((60 - 48) / 6), right flank atan((45 - 60) / 6).
  const double expected = (std::atan(12.0 / 6.0) + std::atan(15.0 / 6.0)) * kDegreesPerRadian;
  EXPECT_NEAR(ApexTurnAngle(*wa, kLead, 99), expected, 1e-3);
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 0), 0);
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 4), 0);    // too near the start
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 197), 0);  // too near the end
}

// A sharp apex at sample 100 whose flanks fall by `left` and `right` per
// sample; the flank angles are the arctangents of five samples' fall over 6,
// to the bit, whether the rise is small, steep or beyond any stored range,
// and on the first call as on a later one.
TEST(ApexTurnAngle, FlankAnglesAreTheArctangentsOfTheFiveSampleRises) {
  struct Case {
    int left, right;
  };
  const Case cases[] = {{3, 5}, {5, 3}, {4, 4}, {200, 3}, {1, 300}, {250, 220}, {0, 7}};
  for (const Case& c : cases) {
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 200;
    for (int x = 80; x <= 120; ++x)
      wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(10000 - (x < 100 ? c.left * (100 - x) : c.right * (x - 100)));
    // The steeper right flank makes the core [98, 101], otherwise [99, 102];
    // either way the flanks span five samples of a straight fall.
    const double leftAngle = std::atan(5 * c.left / 6.0) * kDegreesPerRadian;
    const double rightAngle = std::atan(-5 * c.right / 6.0) * kDegreesPerRadian;
    const float expected = static_cast<float>(std::fabs(leftAngle - rightAngle));
    SCOPED_TRACE(::testing::Message() << "flanks " << c.left << ", " << c.right);
    EXPECT_EQ(ApexTurnAngle(*wa, kLead, 100), expected);
    EXPECT_EQ(ApexTurnAngle(*wa, kLead, 100), expected);
  }
}

// An apex whose top is reached after equal lower values: only the values
// equal to the top count toward its centre; and a lead outside 1..12 has no
// apex.
TEST(ApexTurnAngle, CountsOnlyTheTopValuesAndNeedsALead) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  for (int x = 80; x <= 120; ++x) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(100 - 4 * std::abs(x - 101));
  const float single = ApexTurnAngle(*wa, kLead, 100);
  // Equal values below the top before it must not move the centre.
  wa->EcgSamples(kLead, 97) = wa->EcgSamples(kLead, 98) = wa->EcgSamples(kLead, 99);
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 100), single);
  const double flank = std::atan(20.0 / 6.0) * kDegreesPerRadian;
  EXPECT_NEAR(single, 2 * flank, 1e-3);
  EXPECT_EQ(ApexTurnAngle(*wa, 0, 100), 0);
  EXPECT_EQ(ApexTurnAngle(*wa, kLeads + 1, 100), 0);
}

// A trough is measured as the mirrored apex; a top of values no higher than
// -32000 has no first largest value and so no angle.
TEST(ApexTurnAngle, ATroughIsTheMirroredApexAndNoValueAboveTheFloorNone) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  auto shape = [&](int sign, int base) {
    for (int x = 80; x <= 120; ++x)
      wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(base + sign * (60 - (x < 100 ? 3 * (100 - x) : 5 * (x - 100))));
  };
  shape(1, 0);
  const float apex = ApexTurnAngle(*wa, kLead, 101);
  EXPECT_GT(apex, 0);
  shape(-1, 0);
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 101), apex);
  for (int x = 80; x <= 120; ++x) wa->EcgSamples(kLead, x) = -32000;
  wa->EcgSamples(kLead, 110) = -31990;  // above the floor, but beyond the seven values read
  EXPECT_EQ(ApexTurnAngle(*wa, kLead, 100), 0);
}

struct RoundedHeightCase {
  double value;
  int expected;
};

TEST(RoundClamped, RoundsHalvesToEvenAndClampsToASmallInt) {
  const RoundedHeightCase cases[] = {{2.5, 2},          {3.5, 4},       {-2.5, -2},     {-3.5, -4},    {0.49, 0},
                                     {-0.5, 0},         {1e9, 32767},   {-1e9, -32768}, {32767.4, 32767},
                                     {-32767.6, -32768}, {std::nan(""), 0},
                                     // at and around the edges of the range that takes one test
                                     {32767.0, 32767},   {32766.5, 32766}, {32767.5, 32767}, {-32767.0, -32767},
                                     {-32767.5, -32768}, {-32768.0, -32768}, {-32768.5, -32768},
                                     {std::numeric_limits<double>::infinity(), 32767},
                                     {-std::numeric_limits<double>::infinity(), -32768}};
  for (const RoundedHeightCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value);
    EXPECT_EQ(RoundClamped(c.value), c.expected);
  }
}

TEST(ClearLeadCycleResults, ClearsTheResultsButKeepsHeightsPassAndStimulusOfAnUnpacedRecord) {
  auto wa = makeWorkArea();
  ApproxRecord& ar = wa->Approx;
  wa->LeadCycleClass(3, 7) = 1;
  ar.OnsetAdjusted[3] = 1;
  ar.CycleParams[29] = 0.4f;
  ar.CycleFlags[5] = 2;
  ar.Points[18] = 300;
  ar.PointHeights[9] = 120;
  ar.ApproxPass = 2;
  ar.TWavePPos = 310;
  ar.TPolarityMark = -1;
  ar.SpikeKind = 2;
  ar.SpikeAmp[4] = 50;
  wa->PacedMode = 0;
  ClearLeadCycleResults(*wa, 3, 7);
  EXPECT_EQ(wa->LeadCycleClass(3, 7), 0);
  EXPECT_EQ(ar.OnsetAdjusted[3], 0);
  EXPECT_EQ(ar.CycleParams[29], 0);
  EXPECT_EQ(ar.CycleFlags[5], 0);
  EXPECT_EQ(ar.Points[18], 0);
  EXPECT_EQ(ar.TWavePPos, 0);
  EXPECT_EQ(ar.TPolarityMark, 0);
  EXPECT_EQ(ar.PointHeights[9], 120);
  EXPECT_EQ(ar.ApproxPass, 2);
  EXPECT_EQ(ar.SpikeKind, 2);
  EXPECT_EQ(ar.SpikeAmp[4], 50);
  wa->PacedMode = 1;
  ClearLeadCycleResults(*wa, 3, 7);
  EXPECT_EQ(ar.SpikeKind, 0);
  EXPECT_EQ(ar.SpikeAmp[4], 0);
}

// The reader of the scans over a wave reads what SampleAt reads for every
// sample of the stretch, also where the stretch leaves the record (the rows
// hold values past N there) or the lead is none.
TEST(WithLeadSamples, ReadsWhatSampleAtReadsOverTheWholeStretch) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 100;
  for (int x = 1; x <= 120; ++x) wa->EcgSamples(2, x) = static_cast<std::int16_t>(x * 3 - 50);
  struct Case {
    int lead, from, to;
  };
  for (const Case c : {Case{2, 1, 100}, Case{2, 40, 60}, Case{2, 95, 101}, Case{2, 98, 110}, Case{2, -3, 10},
                       Case{2, 0, 5}, Case{2, 60, 50}, Case{0, 10, 20}, Case{13, 10, 20}}) {
    int reads = 0;
    WithLeadSamples(*wa, c.lead, c.from, c.to, [&](auto E) {
      for (int x = c.from; x <= c.to; ++x, ++reads)
        EXPECT_EQ(E(x), SampleAt(*wa, c.lead, x)) << "lead " << c.lead << ", " << c.from << ".." << c.to << ", x " << x;
    });
    EXPECT_EQ(reads, std::max(0, c.to - c.from + 1));
  }
}
