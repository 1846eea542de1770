// Column QRS marks from the leads' points, the isoline run before a complex
// and the drift of the baseline between cycles.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/CycleMarks.h"

namespace talvesk::analysis {
namespace {

struct MarkCase {
  std::string name;
  std::vector<int> onsets;  // Q0 of the voting leads, in vertex-lead order
  std::vector<int> ends;    // their ST
  int x6, x13;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ColumnQrsMarks : public ::testing::TestWithParam<MarkCase> {};

// Leads 1..n vote for cycle 2 with the given points; the previous cycle ended long before.
TEST_P(ColumnQrsMarks, SecondExtremeWithinFiveSamples) {
  const auto& c = GetParam();
  auto wa = test::layoutArea(12);
  for (int k = 1; k <= 12; ++k) wa->VertexLeadOrder(1, k) = static_cast<std::uint8_t>(k);
  wa->X13(1, 1) = 20;
  for (std::size_t k = 0; k < c.onsets.size(); ++k) {
    const int lead = static_cast<int>(k) + 1;
    wa->Q0(lead, 2) = static_cast<std::int16_t>(c.onsets[k]);
    wa->R(lead, 2) = static_cast<std::int16_t>(c.onsets[k] + 10);
    wa->ST(lead, 2) = static_cast<std::int16_t>(c.ends[k]);
  }
  SetColumnQrsMarks(*wa, 1, 2);
  EXPECT_EQ(wa->X6(1, 2), c.x6);
  EXPECT_EQ(wa->X13(1, 2), c.x13);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColumnQrsMarks,
    ::testing::Values(MarkCase{"ThreeVoters", {100, 101, 140}, {130, 131, 140}, 100, 140},
                      MarkCase{"FiveClose", {100, 103, 104, 105, 140}, {130, 131, 132, 133, 134}, 100, 134},
                      MarkCase{"FiveApart", {100, 108, 109, 110, 140}, {120, 121, 122, 126, 134}, 108, 126}),
    [](const auto& info) { return info.param.name; });

TEST(ColumnQrsMarks, LeadsOutOfTheVoteAndCyclesWithoutAnchorLeaveMarks) {
  auto wa = test::layoutArea(3);
  for (int k = 1; k <= 3; ++k) wa->VertexLeadOrder(1, k) = static_cast<std::uint8_t>(k);
  const int q0[] = {100, 90, 104};
  for (int lead = 1; lead <= 3; ++lead) {
    wa->Q0(lead, 1) = static_cast<std::int16_t>(q0[lead - 1]);
    wa->R(lead, 1) = static_cast<std::int16_t>(q0[lead - 1] + 10);
    wa->ST(lead, 1) = static_cast<std::int16_t>(q0[lead - 1] + 25);
  }
  wa->isk(2, 1) = 4;  // excluded: its earlier onset does not count
  SetColumnQrsMarks(*wa, 1, 1);
  EXPECT_EQ(wa->X6(1, 1), 100);
  EXPECT_EQ(wa->X13(1, 1), 129);
  // The anchor lead's Q0 lies 30 samples before its R: no anchor, no change.
  wa->X6(1, 1) = 7;
  wa->Q0(1, 1) = 80;
  wa->isk(3, 1) = 4;
  SetColumnQrsMarks(*wa, 1, 1);
  EXPECT_EQ(wa->X6(1, 1), 7);
}

struct CycleMarkCase {
  std::string name;
  int onsetSample;  // lead 1's sample at its onset (the isoline there is 0)
  float drift;      // lead 1's uiz; the isoline point lies 150 samples before the onset
  int diz;
  int x6;
};

void PrintTo(const CycleMarkCase& c, std::ostream* os) { *os << c.name; }

class ColumnCycleMark : public ::testing::TestWithParam<CycleMarkCase> {};

// Five leads with onsets 300, 302, 310, 311, 312: with lead 1 in the vote the
// mark is 300 (302 lies within 5); without it, 310 (302 and 310 lie 8 apart).
TEST_P(ColumnCycleMark, LeadOffItsIsolineLeavesTheVote) {
  const auto& c = GetParam();
  auto wa = test::layoutArea(5);
  const int onsets[] = {300, 302, 310, 311, 312};
  for (int lead = 1; lead <= 5; ++lead) {
    wa->Porad(1, lead) = static_cast<std::uint8_t>(lead);
    wa->Qn(lead, 1) = static_cast<std::int16_t>(onsets[lead - 1]);
    wa->R(lead, 1) = static_cast<std::int16_t>(onsets[lead - 1] + 10);
  }
  wa->izl(1, 1) = 150;
  wa->diz(1, 1) = static_cast<std::int16_t>(c.diz);
  wa->uiz(1, 1) = c.drift;
  wa->EcgSamples(1, 150) = 0;
  wa->EcgSamples(1, 300) = static_cast<std::int16_t>(c.onsetSample);
  SetColumnCycleMark(*wa, 1, 1);
  EXPECT_EQ(wa->X6(1, 1), c.x6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColumnCycleMark,
    ::testing::Values(CycleMarkCase{"OnItsIsoline", 0, 0.0f, 20, 300},
                      CycleMarkCase{"FourteenOff", 14, 0.0f, 20, 300},
                      CycleMarkCase{"FifteenOff", 15, 0.0f, 20, 310},
                      CycleMarkCase{"TwentyBelow", -20, 0.0f, 20, 310},
                      // 30 - 0.1 x 150 is 14.9999998 with the Single 0.1: still in the vote.
                      CycleMarkCase{"DriftJustUnderFifteen", 30, 0.1f, 20, 300},
                      // 45 - 0.2 x 150 is 14.9999996 likewise.
                      CycleMarkCase{"DriftFollowed", 45, 0.2f, 20, 300},
                      CycleMarkCase{"NoSegmentNoTest", 40, 0.0f, 0, 300},
                      CycleMarkCase{"NoDriftNoTest", 40, kNoDrift, 20, 300}),
    [](const auto& info) { return info.param.name; });

// Lead 1 alternates by 7 from sample to sample (no flat 5-sample step) except
// for `flat` steps of constant level that end 2 samples before the onset mark.
std::unique_ptr<WorkArea> isolineArea(int flatSteps) {
  auto wa = test::layoutArea(1);
  for (int i = 1; i <= 600; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>((i % 2) * 7);
  for (int s = 0; s <= flatSteps; ++s) wa->EcgSamples(1, 388 - 5 * s) = 3;
  wa->Cikl[1] = 2;
  wa->R_R = 300;
  wa->R(1, 1) = 100;
  wa->R(1, 2) = 400;
  wa->X6(1, 2) = 390;
  wa->uiz(1, 1) = 0;
  return wa;
}

TEST(IsolineSegments, RunOfTwoStepsCountsOneDoesNot) {
  auto wa = isolineArea(2);
  FindLeadIsolineSegments(*wa, 0, 1, 2);
  EXPECT_EQ(wa->diz(1, 2), 10);
  EXPECT_EQ(wa->izl(1, 2), 388);
  wa = isolineArea(1);
  FindLeadIsolineSegments(*wa, 0, 1, 2);
  EXPECT_EQ(wa->diz(1, 2), 0);
  wa = isolineArea(6);
  FindLeadIsolineSegments(*wa, 0, 1, 2);
  EXPECT_EQ(wa->diz(1, 2), 30);
}

TEST(IsolineSegments, FirstAndArtefactCyclesOnlyClearTheLength) {
  auto wa = isolineArea(6);
  wa->diz(1, 2) = 55;
  wa->izl(1, 2) = 123;
  wa->Eks(1, 2) = 3;
  FindLeadIsolineSegments(*wa, 0, 1, 2);
  EXPECT_EQ(wa->diz(1, 2), 0);
  EXPECT_EQ(wa->izl(1, 2), 123);
  wa->X6(1, 1) = 90;
  wa->diz(1, 1) = 40;
  FindLeadIsolineSegments(*wa, 0, 1, 1);
  EXPECT_EQ(wa->diz(1, 1), 0);
}

// A baseline rising by one unit per sample under every point gives exactly
// that drift; a cycle without points gives none.
TEST(IsolineDrift, LinearBaselineGivesItsSlope) {
  auto wa = test::layoutArea(1);
  for (int i = 1; i <= 2500; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>(i / 2);
  wa->Cikl[1] = 6;
  for (int i = 1; i <= 6; ++i) {
    const int r = 200 + 300 * i;
    wa->Q0(1, i) = static_cast<std::int16_t>(r - 10);
    wa->R(1, i) = static_cast<std::int16_t>(r);
    wa->S0(1, i) = static_cast<std::int16_t>(r + 8);
    wa->RR(1, i) = 300;
  }
  wa->R(1, 4) = wa->S0(1, 4) = wa->Q0(1, 4) = 0;
  MeasureIsolineDrift(*wa);
  for (int r : {1, 2, 5}) EXPECT_FLOAT_EQ(wa->uiz(1, r), 0.5f) << r;
  EXPECT_FLOAT_EQ(wa->uiz(1, 3), kNoDrift);
  EXPECT_FLOAT_EQ(wa->uiz(1, 4), kNoDrift);
  EXPECT_FLOAT_EQ(wa->uiz(1, 6), kNoDrift);  // no cycle after the last
}

}  // namespace
}  // namespace talvesk::analysis
