// The QRS end side of a lead's complex: S, R' and J of drawn complexes, the
// undoing of a far R', the column onset for a narrow flat complex, and the
// check that J lies near the onset level.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RightSideFixtures.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kCycle = 2;

struct ShapeCase {
  const char* name;
  std::vector<test::Corner> corners;
  int r;
  int s, r2, s2, j;  // expected points 10, 11, 12 and 13 (0 = none)
  int sFlag;         // CycleFlags[4]: 1 J without an S, 3 an S
};

class QrsEndShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(QrsEndShapes, SRPrimeAndJWithinTwoSamples) {
  const ShapeCase& c = GetParam();
  auto wa = test::rightSideArea(test::drawnQrs(c.corners, c.r));
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  const ApproxRecord& ar = wa->Approx;
  auto near = [](int got, int want) { return want == 0 ? got == 0 : std::abs(got - want) <= 2; };
  EXPECT_PRED2(near, ar.Points[10], c.s);
  EXPECT_PRED2(near, ar.Points[11], c.r2);
  EXPECT_PRED2(near, ar.Points[12], c.s2);
  EXPECT_PRED2(near, ar.Points[13], c.j);
  EXPECT_EQ(ar.CycleFlags[4], c.sFlag);
  EXPECT_EQ(ar.CycleFlags[3], c.r2 != 0 ? 5 : 0);
  EXPECT_EQ(ar.B[k], ar.Points[13]);  // the cursor is left at the node of J
  // The isoline is anchored at the QRS onset for the right side.
  EXPECT_EQ(ar.BaseX0, c.corners.front().x);
  EXPECT_EQ(ar.BaseY0, 0);
  EXPECT_EQ(wa->SearchThresholds[1], 22);
  EXPECT_EQ(wa->SearchThresholds[3], 27);
}

INSTANTIATE_TEST_SUITE_P(
    Complexes, QrsEndShapes,
    ::testing::Values(
        // The S of an rS is the last nadir (point 12).
        ShapeCase{"rS", {{1000, 0}, {1005, 25}, {1012, -110}, {1022, 0}}, 1005, 0, 0, 1012, 1022, 3},
        // A qR ends on the falling limb of R.
        ShapeCase{"qR", {{1000, 0}, {1004, -10}, {1010, 120}, {1022, 0}}, 1010, 0, 0, 0, 1022, 1},
        // rSR': the trough between the apexes is point 10, the R' point 11.
        ShapeCase{"rSRPrime", {{1000, 0}, {1005, 30}, {1011, -40}, {1019, 90}, {1027, 0}}, 1005, 1011, 1019, 0, 1027, 1},
        ShapeCase{"rSRPrimeSPrime",
                  {{1000, 0}, {1005, 30}, {1011, -40}, {1019, 90}, {1026, -20}, {1032, 0}},
                  1005, 1011, 1019, 1026, 1032, 3},
        // A 36-sample (144 ms) complex with a deep S.
        ShapeCase{"WideRS", {{1000, 0}, {1010, 100}, {1024, -60}, {1036, 0}}, 1010, 0, 0, 1024, 1036, 3},
        ShapeCase{"WideNotchedR", {{1000, 0}, {1012, 100}, {1018, 70}, {1026, 110}, {1038, 0}}, 1012, 1018, 1026, 0, 1038, 1}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

struct SplitCase {
  const char* name;
  int j;       // where the complex returns to the onset level
  int rr;      // R_R
  bool undone;
};

class WideSplit : public ::testing::TestWithParam<SplitCase> {};

// R at 1005, S at 1012, R' at 1020, a slow fall to the S' 20 samples before J
// and a steep rise back: an R' more than 60 samples (48 at an RR below 140)
// before J is no part of this QRS.
TEST_P(WideSplit, FarRPrimeIsUndoneAndJSoughtBetweenTheSAndIt) {
  const SplitCase& c = GetParam();
  const auto d = test::drawnQrs({{1000, 0}, {1005, 60}, {1012, -30}, {1020, 50}, {c.j - 20, -40}, {c.j, 0}}, 1005);
  auto wa = test::rightSideArea(d, {.rr = c.rr, .refPoint13 = 1090});
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  const ApproxRecord& ar = wa->Approx;
  if (c.undone) {
    EXPECT_EQ(ar.Points[10], 0);
    EXPECT_EQ(ar.Points[11], 0);
    EXPECT_EQ(ar.Points[12], 1012);  // the trough before the dropped R' is the S
    EXPECT_EQ(ar.Points[13], 1015);  // where the rise to the R' crosses the onset level
    EXPECT_EQ(ar.CycleFlags[3], 2);
    EXPECT_EQ(ar.CycleFlags[4], 3);
  } else {
    EXPECT_EQ(ar.Points[10], 1012);
    EXPECT_EQ(ar.Points[11], 1020);
    EXPECT_EQ(ar.Points[12], c.j - 20);
    EXPECT_EQ(ar.Points[13], c.j);
    EXPECT_EQ(ar.CycleFlags[3], 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, WideSplit,
                         ::testing::Values(SplitCase{"Sixty", 1065, 200, false}, SplitCase{"SixtyOne", 1066, 200, true},
                                           SplitCase{"FortyEightFastRate", 1053, 139, false},
                                           SplitCase{"FortyNineFastRate", 1054, 139, true},
                                           SplitCase{"FortyNineSlowRate", 1054, 140, false}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(ApproximateRightPart1, NarrowFlatComplexTakesTheColumnOnsetAndDropsNearPPoints) {
  // A 12-sample complex of 25 units range in a column whose QRS spans 40.
  auto wa = test::rightSideArea(test::drawnQrs({{1020, 0}, {1025, 20}, {1029, -5}, {1032, 0}}, 1025));
  ApproxRecord& ar = wa->Approx;
  ar.QrsOnsetRef = 1005;
  ar.RefPoint13 = 1045;
  ar.Points[1] = 980, ar.Points[4] = 990, ar.Points[3] = 1000, ar.Points[5] = 1008;
  ar.CycleParams[2] = 4;
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  EXPECT_EQ(ar.Points[6], NearestDefinedSample(*wa, kLead, 1005));
  EXPECT_EQ(ar.Points[8], 0);
  EXPECT_EQ(ar.BaseX0, ar.Points[6]);
  // P points at or after the new onset, or within 10 samples before it, go.
  EXPECT_EQ(ar.Points[5], 0);
  EXPECT_EQ(ar.Points[3], 0);
  EXPECT_EQ(ar.Points[4], 990);
  EXPECT_EQ(ar.Points[1], 980);
  EXPECT_EQ(ar.CycleParams[2], 0);
}

TEST(ApproximateRightPart1, NarrowComplexOfLargeRangeKeepsItsOnset) {
  auto wa = test::rightSideArea(test::drawnQrs({{1020, 0}, {1025, 40}, {1029, -5}, {1032, 0}}, 1025));
  ApproxRecord& ar = wa->Approx;
  ar.QrsOnsetRef = 1005;
  ar.RefPoint13 = 1045;
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  EXPECT_EQ(ar.Points[6], 1020);
  EXPECT_EQ(ar.Points[8], 1020);
}

TEST(ApproximateRightPart1, HighJWithoutAnySampleNearTheOnsetLevelFailsTheLeadCycle) {
  // The S stays 80 above the onset and J rises to 100, 28 samples after the onset.
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1012, 150}, {1022, 80}, {1028, 100}, {1060, 100}}, 1012));
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 1);
}

TEST(ApproximateRightPart1, HighJMovesToAFlatSegmentNearTheOnsetLevel) {
  // After the S a gentler stretch 10 above the onset, then a steep rise to
  // an ST 80 high: J is the start of the gentler stretch.
  auto wa = test::rightSideArea(
      test::drawnQrs({{1000, 0}, {1008, 120}, {1016, -30}, {1020, 10}, {1026, 22}, {1030, 80}, {1070, 80}}, 1008));
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.Points[13], 1020);
  EXPECT_EQ(ar.B[k], 1020);
}

TEST(ApproximateRightPart1, TooFewNodesFailTheLeadCycle) {
  auto wa = test::rightSideArea(test::drawnQrs({{1000, 0}, {1010, 100}, {1020, 0}}, 1010));
  wa->Approx.NodeCount = 2;
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 1);
}

}  // namespace
}  // namespace talvesk::analysis
