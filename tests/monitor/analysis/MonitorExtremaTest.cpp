// The complex extrema scan on hand-made spans.

#include <gtest/gtest.h>

#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// A triangular complex on a flat 0 line: up to `height` in 5 samples from
// `onset`, down to -height/4 in `fall` samples, back to 0 in 6.
void addComplex(MonitorWorkArea& a, int onset, int height, int fall) {
  const int top = onset + 5, trough = top + fall, end = trough + 6;
  for (int k = onset; k <= top; ++k) a.LeadSignal[k] = static_cast<std::int16_t>(height * (k - onset) / 5);
  for (int k = top; k <= trough; ++k)
    a.LeadSignal[k] = static_cast<std::int16_t>(height - (height + height / 4) * (k - top) / fall);
  for (int k = trough; k <= end; ++k) a.LeadSignal[k] = static_cast<std::int16_t>(-height / 4 + height / 4 * (k - trough) / 6);
}

// LeadSignal[from..to] on a straight line from v0 to v1 (truncated).
void ramp(MonitorWorkArea& a, int from, int to, int v0, int v1) {
  for (int k = from; k <= to; ++k) a.LeadSignal[k] = static_cast<std::int16_t>(v0 + (v1 - v0) * (k - from) / (to - from));
}

TEST(MonitorExtrema, SpanWithoutAFallHasNoComplex) {
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = static_cast<std::int16_t>(k % 20 < 10 ? k % 20 : 20 - k % 20);  // falls of 1
  a->ScanR0 = 5;
  monitor::ScanComplexExtrema(*a, 1, 100, 300, monitor::kNoSlope, 0);
  EXPECT_EQ(a->ScanR0, 0);
  EXPECT_EQ(a->ScanS0, 0);
  EXPECT_EQ(a->ScanQn, 0);
  EXPECT_EQ(a->ScanSt, 0);
}

// A second wave after the trough: the rise to it is R2, the fall after it S2,
// and the end follows the return from S2.
TEST(MonitorExtrema, SecondWaveAfterTheTroughGivesR2AndS2) {
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = 0;
  ramp(*a, 120, 125, 0, 160);
  ramp(*a, 125, 133, 160, -40);
  ramp(*a, 133, 139, -40, 30);
  ramp(*a, 139, 145, 30, -20);
  ramp(*a, 145, 152, -20, 0);
  monitor::ScanComplexExtrema(*a, 1, 100, 240, monitor::kNoSlope, 0);
  EXPECT_EQ(a->ScanR0, 125);
  EXPECT_EQ(a->ScanS0, 133);
  EXPECT_EQ(a->ScanR2, 139);
  EXPECT_EQ(a->ScanS2, 145);
  EXPECT_GE(a->ScanSt, 150);
  EXPECT_LE(a->ScanSt, 153);
}

// A small wave just before the complex: the onset moves to the start of that
// wave, which is reported as R3 with its valley Q3, and Q is none.
TEST(MonitorExtrema, SmallWaveBeforeTheComplexMovesTheOnset) {
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = 0;
  ramp(*a, 100, 104, 0, 30);
  ramp(*a, 104, 108, 30, 0);
  ramp(*a, 110, 115, 0, 160);
  ramp(*a, 115, 123, 160, -40);
  ramp(*a, 123, 129, -40, 0);
  monitor::ScanComplexExtrema(*a, 1, 80, 200, monitor::kNoSlope, 0);
  EXPECT_EQ(a->ScanR0, 115);
  EXPECT_EQ(a->ScanQ, 0);
  EXPECT_NEAR(a->ScanR3, 104, 1);
  EXPECT_GE(a->ScanQ3, 107);
  EXPECT_LE(a->ScanQ3, 110);
  EXPECT_LE(a->ScanQn, 101);
}

struct TwoComplexes {
  const char* name;
  int secondHeight, secondFall;
  bool secondWins;
};

class MonitorExtremaChoice : public testing::TestWithParam<TwoComplexes> {};

// The second of two complexes becomes the main one when its drop exceeds 1.3
// times the first's, or exceeds the first's divided by 1.1 while it is
// narrower than the first width divided by 1.3.
TEST_P(MonitorExtremaChoice, LaterComplexReplacesTheFirstOnlyWhenClearlyBigger) {
  const auto& c = GetParam();
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = 0;
  addComplex(*a, 120, 160, 8);
  addComplex(*a, 170, c.secondHeight, c.secondFall);
  monitor::ScanComplexExtrema(*a, 1, 100, 240, monitor::kNoSlope, 0);
  const int top = c.secondWins ? 175 : 125;
  const int trough = top + (c.secondWins ? c.secondFall : 8);
  EXPECT_EQ(a->ScanR0, top);
  EXPECT_EQ(a->ScanS0, trough);
  EXPECT_GT(a->ScanQn, 0);
  EXPECT_LE(a->ScanQn, top);
  EXPECT_GE(a->ScanSt, trough);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorExtremaChoice,
                         testing::Values(TwoComplexes{"SameSize", 160, 8, false},
                                         TwoComplexes{"TwentyPercentTaller", 192, 8, false},
                                         TwoComplexes{"FortyPercentTaller", 224, 8, true},
                                         TwoComplexes{"AsTallAndNarrower", 160, 5, true},
                                         TwoComplexes{"LowerAndNarrower", 128, 5, false}),
                         [](const testing::TestParamInfo<TwoComplexes>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvesk::test
