// QRS and ST measures of one lead-cycle, on a drawn QRS with its points set by
// hand: the S width at half depth and the R lost in noise.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analysis/ApproxRecord.h"
#include "analysis/QrsStMeasures.h"

using namespace talvesk::analysis;

namespace {

constexpr int kLead = 2;

struct Corner {
  int x, value;
};

// Samples and block means of lead 2 from `from` to 400 joined straight
// between the corners (0 outside them).
void drawLead(WorkArea& wa, const std::vector<Corner>& corners, int from) {
  for (int x = from; x <= 400; ++x) {
    int v = 0;
    for (std::size_t c = 1; c < corners.size(); ++c) {
      const Corner a = corners[c - 1], b = corners[c];
      if (a.x <= x && x <= b.x) v = a.value + (b.value - a.value) * (x - a.x) / (b.x - a.x);
    }
    wa.EcgSamples(kLead, x) = static_cast<std::int16_t>(v);
    wa.LeadsMean5(kLead, x) = static_cast<std::int16_t>(v);
  }
}

// The lead drawn (drawLead) over 1..400, a flat isoline at 0 from the onset,
// and the QRS points: onset 100 (points 6 and 8), R apex 110, S trough 120
// (point 10), J 130.
std::unique_ptr<WorkArea> drawnQrs(int r, int s, int j) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 400;
  drawLead(*wa, {{100, 0}, {110, r}, {120, s}, {130, j}, {160, j}}, 1);
  ApproxRecord& ar = wa->Approx;
  ar.BaseX0 = 100;
  ar.BaseY0 = 0;
  ar.BaseSlope = 0;
  ar.Points[6] = ar.Points[8] = 100;
  ar.Points[9] = 110;
  ar.Points[10] = 120;
  ar.Points[13] = 130;
  ar.PointHeights[9] = static_cast<std::int16_t>(r);
  ar.PointHeights[10] = static_cast<std::int16_t>(s);
  ar.PointHeights[13] = static_cast<std::int16_t>(j);
  ar.MinWaveHeight = 8;
  wa->StepSign = 1;
  return wa;
}

}  // namespace

// The S half width runs between the first samples on either side of the
// trough that lie 10 below their edge's sample and no higher than half the S
// depth; a low J moves the right edge down the S by the 10 it asks for.
TEST(QrsStMeasures, SWidthAtHalfDepthStandsBelowBothBoundsOfEachEdge) {
  struct Case {
    int j;        // J level
    float width;  // expected S width at half depth
  };
  // R 100 falls 16 a sample to S -60 at 120: the first at or below -30 is 119
  // (-44). J 0: the rise of 6 a sample is at or below -30 from 125 back.
  // J -40: the rise of 2 a sample is 10 below J (-50) only from 125 back,
  // though all of it lies below the half level. J -20: both bounds are -30,
  // first met at 127 (-32).
  const Case cases[] = {{0, 7}, {-40, 7}, {-20, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "J " << c.j);
    auto wa = drawnQrs(100, -60, c.j);
    MeasureQrsAndSt(*wa, kLead);
    EXPECT_EQ(wa->Approx.CycleParams[30], c.width);
  }
}

// The S scans read only samples on the record: with J past its end the right
// edge has no sample of its own (its bound lies below every sample value), so
// a sample of -32768 left in the row just past the end must not be taken as
// the edge, and the S has no half width.
TEST(QrsStMeasures, SWidthScansReadNoSamplePastTheRecord) {
  struct Case {
    int samples;  // the record's length
    float width;
  };
  // J -20 as above: on a record of 400 the width is 9; on one ending at 128
  // (J at 130 lies past it) there is none.
  const Case cases[] = {{400, 9}, {128, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " samples");
    auto wa = drawnQrs(100, -60, -20);
    wa->AnalysisSampleCount = c.samples;
    if (c.samples < 129) wa->EcgSamples(kLead, 129) = -32768;
    MeasureQrsAndSt(*wa, kLead);
    EXPECT_EQ(wa->Approx.CycleParams[30], c.width);
  }
}

// An R of 4 over a tremor of 3 is lost in noise only in a record of one of
// the diagnosis groups 6, 7 and 12 (from the header or the analysis groups):
// then it only continues the onset and the R point is dropped.
TEST(QrsStMeasures, SmallRIsLostInNoiseOnlyInTheNoisyDiagnosisGroups) {
  struct Case {
    int headerCode, analysisGroup;
    bool lost;
  };
  const Case cases[] = {{0, 0, false}, {12, 0, true}, {0, 7, true}, {5, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "header " << c.headerCode << ", group " << c.analysisGroup);
    auto wa = drawnQrs(4, -20, 0);
    wa->Trem[kLead] = 3;
    setHeaderWord(wa->RecordHeader, header::DiagnosCode1, static_cast<std::int16_t>(c.headerCode));
    wa->AnalysisGroup1 = static_cast<std::int16_t>(c.analysisGroup);
    MeasureQrsAndSt(*wa, kLead);
    EXPECT_EQ(wa->Approx.Points[9], c.lost ? 0 : 110);
  }
}

// Each margin of the lost R at its edge: an R below 2.4 is always lost; one
// less half the tremor below 2.4 with a tremor above 2; less a quarter of the
// tremor below 4 with a tremor above 4 or noise above 7; less half the tremor
// below 5 with a tremor above 2 or noise above 3, in a noisy diagnosis group.
TEST(QrsStMeasures, EachMarginOfTheLostRHoldsToItsEdge) {
  struct Case {
    int r, trem, asin, group;
    bool lost;
  };
  const Case cases[] = {
      {2, 0, 0, 0, true},  {3, 0, 0, 0, false}, {3, 3, 0, 0, true},  {4, 3, 0, 0, false},
      {3, 0, 8, 0, true},  {4, 0, 8, 0, false}, {5, 5, 0, 0, true},  {6, 5, 0, 0, false},
      {4, 0, 4, 12, true}, {4, 0, 4, 0, false}, {5, 0, 4, 12, false}, {4, 0, 3, 12, false},
      {3, 2, 0, 0, false}, {3, 0, 7, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "R " << c.r << ", tremor " << c.trem << ", noise " << c.asin << ", group " << c.group);
    auto wa = drawnQrs(c.r, -20, 0);
    wa->Trem[kLead] = static_cast<std::int16_t>(c.trem);
    wa->Asin[kLead] = static_cast<std::int16_t>(c.asin);
    wa->AnalysisGroup1 = static_cast<std::int16_t>(c.group);
    MeasureQrsAndSt(*wa, kLead);
    EXPECT_EQ(wa->Approx.Points[9], c.lost ? 0 : 110);
  }
}

// The flat ST is looked for on the block means, which stand every fifth
// sample, at whole five-sample steps before the end of the search (T apex
// less 10): here from 138 on. The mean at 138 still falls; from 143 the ST
// is flat at 12, which gives the ST level and the T height over it.
TEST(QrsStMeasures, AFlatStIsFoundOnTheMeansAtWholeStepsBeforeTheEnd) {
  auto wa = drawnQrs(100, -60, 20);
  for (int x = 131; x <= 400; ++x)
    wa->LeadsMean5(kLead, x) = static_cast<std::int16_t>(x % 5 != 3 ? kNoSample : x <= 138 ? 20 : 12);
  ApproxRecord& ar = wa->Approx;
  ar.Points[16] = 203;
  ar.PointHeights[16] = 60;
  MeasureQrsAndSt(*wa, kLead);
  EXPECT_EQ(ar.CycleParams[12], 12.0f);
  EXPECT_EQ(ar.CycleParams[11], 48.0f);
  EXPECT_EQ(ar.Points[14], 0);
}

// A second apex (point 11 at 126) after the S of a drawn QRS, neither a
// terminal notch (it stands over 20 above J, or J lies more than 10 samples
// on): a real R' after an S that dips 5 or more below the isoline keeps both
// apexes and their heights; one over a higher S is a notch of one R whose
// higher apex stays as the R; one below 5 is dropped and the S moves to the
// S' place (point 12).
TEST(QrsStMeasures, ASecondApexIsARealRPrimeANotchOrDropped) {
  struct Case {
    const char* name;
    int r, s, rPrime, j;
    int point9, point10, point11, point12;
    float rHeight;  // parameter 5
    int flag4, flag6;
  };
  const Case cases[] = {
      {"real R'", 40, -10, 30, 132, 110, 120, 126, 0, 40, 0, 5},
      {"notched R", 40, 25, 60, 132, 126, 0, 0, 0, 60, 3, 6},
      // The small R' stands 3 above the J over 124..140, 2 samples or more:
      // the QRS is marked split (flag 6).
      {"small R'", 40, -10, 3, 140, 110, 0, 0, 120, 40, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wa = drawnQrs(c.r, c.s, 0);
    drawLead(*wa, {{120, c.s}, {126, c.rPrime}, {c.j, 0}}, 120);
    ApproxRecord& ar = wa->Approx;
    ar.Points[11] = 126;
    ar.PointHeights[11] = static_cast<std::int16_t>(c.rPrime);
    ar.Points[13] = static_cast<std::int16_t>(c.j);
    ar.PointHeights[13] = 0;
    MeasureQrsAndSt(*wa, kLead);
    EXPECT_EQ(ar.Points[9], c.point9);
    EXPECT_EQ(ar.Points[10], c.point10);
    EXPECT_EQ(ar.Points[11], c.point11);
    EXPECT_EQ(ar.Points[12], c.point12);
    EXPECT_EQ(ar.CycleParams[5], c.rHeight);
    EXPECT_EQ(ar.CycleFlags[4], c.flag4);
    EXPECT_EQ(ar.CycleFlags[6], c.flag6);
  }
}
