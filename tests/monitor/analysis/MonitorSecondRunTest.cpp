// Stage 3's second run: a lead whose baseline is too steep for the angle
// limits in every cycle is measured again with doubled limits.

#include <gtest/gtest.h>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

struct DriftCase {
  double unitsPerSample;  // baseline drift of the one lead
  bool measured;          // the right sides of its cycles are measured
};

class SteepBaseline : public ::testing::TestWithParam<DriftCase> {};

TEST_P(SteepBaseline, IsMeasuredWithDoubledLimitsUpToTheirEnd) {
  const auto [drift, measured] = GetParam();
  const auto ecg = generateSyntheticEcg(monitorSpec(60, 8));
  auto a = newWorkArea(1);
  setWindow(*a, ecg, 1, 101);
  for (int k = 1; k <= 800; ++k) a->AnalysisWindow(1, k) = static_cast<std::int16_t>(a->AnalysisWindow(1, k) + drift * (k - 400));
  monitor::SmoothMonitorWindow(*a);
  monitor::MonitorStageDriver(*a);
  ASSERT_GE(a->WindowCycleCount, 2);
  int right = 0;
  for (int c = 1; c <= a->WindowCycleCount; ++c)
    if (a->ApproxFailed(1, 2, c) == 0) ++right;
  if (measured)
    EXPECT_EQ(right, a->WindowCycleCount);
  else
    EXPECT_EQ(right, 0);
}

// The right side's angle is atan(slope / 2.5): a drift of 0.5 a sample
// (11 degrees) passes the first run's 14 degrees, 1.0 (22 degrees) only the
// second run's 28, 2.0 (39 degrees) neither.
INSTANTIATE_TEST_SUITE_P(Drifts, SteepBaseline,
                         ::testing::Values(DriftCase{0.0, true}, DriftCase{0.5, true}, DriftCase{1.0, true},
                                           DriftCase{2.0, false}));

}  // namespace
}  // namespace talvesk::test
