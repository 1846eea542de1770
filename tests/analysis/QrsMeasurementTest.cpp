// The QRS of every lead's cycle and the leads' reference cycles.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/QrsMeasurement.h"

namespace talvesk::analysis {
namespace {

// A column of `channels` leads with cycles 250 samples apart; lead L's cycle i
// has QRS duration qs[i - 1] (the list gives the cycle count) and swing 100.
std::unique_ptr<WorkArea> rows(int channels, const std::vector<int>& qs) {
  auto wa = test::layoutArea(channels);
  const int n = static_cast<int>(qs.size());
  wa->Cikl[1] = static_cast<std::uint8_t>(n);
  wa->RR_[1] = 250;
  wa->R_R = 250;
  for (int j = 0; j <= n; ++j) wa->RR(1, j) = 250;
  for (int lead = 1; lead <= channels; ++lead)
    for (int i = 1; i <= n; ++i) {
      wa->R(lead, i) = static_cast<std::int16_t>(250 * i);
      wa->CycleQS(lead, i) = static_cast<std::int16_t>(qs[static_cast<std::size_t>(i - 1)]);
      wa->CycleDW(lead, i) = 100;
      wa->CycleHR(lead, i) = 80;
      wa->CycleHS(lead, i) = 20;
    }
  return wa;
}

// Ten normal cycles of durations 30 down to 21: the reference is the middle
// of the narrower part of the list.
TEST(QrsByRows, ReferenceIsTheMostTypicalOfTheNarrowerCycles) {
  const std::vector<int> qs = {30, 29, 28, 27, 26, 25, 24, 23, 22, 21};
  auto wa = rows(12, qs);
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->QsListCount[1], 10);
  EXPECT_EQ(wa->QsList(1, 1), 1);   // widest first
  EXPECT_EQ(wa->QsList(1, 10), 10);
  EXPECT_EQ(wa->QS0[1], 23);        // candidates: list entries 6..10
  EXPECT_EQ(wa->DW0[1], 100);
  EXPECT_EQ(wa->HR0[1], 80);
  EXPECT_EQ(wa->HS0[1], 20);
  // One channel: the list is cut to 9 and the candidates are entries 4..9
  // (4.5 rounds to 4); the first of the two middle ones wins.
  wa = rows(1, qs);
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->QsListCount[1], 9);
  EXPECT_EQ(wa->QS0[1], 25);
}

// The list runs from the widest QRS down; equal durations keep their cycle
// order, and cycles without R, with an Eks mark or without a duration are left
// out.
TEST(QrsByRows, EqualDurationsAreListedInCycleOrder) {
  auto wa = rows(3, {24, 30, 24, 26, 30, 24, 0, 26, 22, 30});
  wa->R(1, 9) = 0;
  wa->Eks(1, 4) = 2;
  MeasureQrsByRows(*wa, 1);
  const std::vector<int> expected = {2, 5, 10, 8, 1, 3, 6};
  ASSERT_EQ(wa->QsListCount[1], static_cast<int>(expected.size()));
  for (std::size_t e = 0; e < expected.size(); ++e)
    EXPECT_EQ(wa->QsList(1, static_cast<int>(e) + 1), expected[e]) << "entry " << e + 1;
}

TEST(QrsByRows, PrematureAndDeviatingCyclesAreNoReference) {
  auto wa = rows(12, {30, 29, 28, 27, 26, 25, 24, 23, 22, 21});
  wa->RR(1, 7) = 150;  // cycle 8 (duration 23) comes early
  wa->Eks(1, 2) = 4;   // not listed at all
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->QsListCount[1], 9);
  EXPECT_NE(wa->QS0[1], 23);
  // The lead whose cycles start far off their isoline has none to offer.
  wa = rows(3, {22, 22, 22, 22});
  for (int i = 1; i <= 4; ++i) wa->IsolineJump(2, i) = 1;
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->HR0[2], kNoSample);
  EXPECT_EQ(wa->HR0[1], 80);
}

TEST(QrsByRows, TwoNormalCyclesGiveNoReference) {
  auto wa = rows(3, {22, 22, 22});
  wa->Eks(1, 3) = 3;
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->QsListCount[1], 2);
  EXPECT_EQ(wa->HR0[1], kNoSample);
  EXPECT_EQ(wa->HS0[1], kNoSample);
}

// The column's QRS duration leaves out the narrowest lead (3 channels and
// more) and the next narrowest (6 and more), then takes the most central.
TEST(QrsByRows, ColumnDurationLeavesOutTheNarrowestLeads) {
  const std::vector<int> perLead = {10, 12, 24, 26, 30, 31};
  auto wa = rows(6, {20, 20, 20, 20});
  for (int lead = 1; lead <= 6; ++lead)
    for (int i = 1; i <= 4; ++i) wa->CycleQS(lead, i) = static_cast<std::int16_t>(perLead[static_cast<std::size_t>(lead - 1)]);
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->QS0[1], 10);
  EXPECT_EQ(wa->Qs00, 26);  // of 24, 26, 30, 31
  wa->ChannelCount = 3;
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->Qs00, 12);  // of 12 and 24: the first wins the tie
}

// Ten cycles of one duration: the candidates are cycles 6..10, and the
// reference is the one nearest to all of them, a width step counting ten
// amplitude steps. Widths 10 10 11 11 11 and R heights 80 80 72 60 100 put
// cycle 8 at 2 x 10 + 56 = 76 and cycles 6 and 7 at 3 x 10 + 48 = 78 (cycles
// 9 and 10 at 112 and 128); with the widths counted once cycle 6 would win,
// and with each pair's distance counted for one of its cycles only cycle 6
// or cycle 10 would.
TEST(QrsByRows, ReferenceWeighsWidthTenTimesTheHeights) {
  auto wa = rows(3, std::vector<int>(10, 24));
  const int vvo[5] = {10, 10, 11, 11, 11}, hr[5] = {80, 80, 72, 60, 100};
  for (int i = 6; i <= 10; ++i) {
    wa->CycleVVo(1, i) = static_cast<std::int16_t>(vvo[i - 6]);
    wa->CycleHR(1, i) = static_cast<std::int16_t>(hr[i - 6]);
  }
  MeasureQrsByRows(*wa, 1);
  EXPECT_EQ(wa->HR0[1], 72);
  EXPECT_EQ(wa->VVo0[1], 11);
  EXPECT_EQ(wa->HS0[1], 20);
}


struct JumpCase {
  std::string name;
  float drift;   // uiz of the lead's cycle
  int distance;  // from the isoline point to the window start
  int jump;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class IsolineJumpAtWindowStart : public ::testing::TestWithParam<JumpCase> {};

// A flat lead at 0 with one complex (onset mark 390, so the window starts at
// 380): the isoline extrapolated from its point with the drift lies
// drift x distance above the window start; more than 25 off is a jump.
TEST_P(IsolineJumpAtWindowStart, MoreThan25OffTheExtrapolatedIsoline) {
  const auto& c = GetParam();
  auto wa = test::layoutArea(5);
  wa->Cikl[1] = 1;
  wa->R_R = 250;
  wa->RR(1, 1) = 250;
  for (int x = 392; x <= 400; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(25 * (x - 392));
  for (int x = 401; x <= 408; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(200 - 31 * (x - 400));
  for (int x = 409; x <= 414; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(-48 + 8 * (x - 408));
  wa->X6(1, 1) = 390;
  wa->X13(1, 1) = 416;
  wa->R(1, 1) = 400;
  wa->S0(1, 1) = 408;
  wa->izl(1, 1) = static_cast<std::int16_t>(380 - c.distance);
  wa->diz(1, 1) = 20;
  wa->uiz(1, 1) = c.drift;
  MeasureCycleQrs(*wa, 1, 1);
  ASSERT_GT(wa->ST(1, 1), 0);
  EXPECT_EQ(wa->IsolineJump(1, 1), c.jump);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsolineJumpAtWindowStart,
    ::testing::Values(JumpCase{"Flat", 0.0f, 250, 0}, JumpCase{"TwentyFourOff", 0.1f, 240, 0},
                      // 0.1 x 250 with the Single 0.1 is 25.0000004: a jump (a float product would give 25).
                      JumpCase{"JustOver25", 0.1f, 250, 1}, JumpCase{"ThirtyOff", -0.1f, 300, 1},
                      JumpCase{"NoDriftNoTest", kNoDrift, 250, 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvesk::analysis
