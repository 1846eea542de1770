// Stage 1 of the live analysis on synthetic 200 Hz windows with known beats.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

struct RateCase {
  int leads;
  int heartRate;
};

std::string rateName(const testing::TestParamInfo<RateCase>& info) {
  return std::to_string(info.param.leads) + "leads_" + std::to_string(info.param.heartRate) + "bpm";
}

class MonitorCycleRates : public testing::TestWithParam<RateCase> {};

// Every R top the stage keeps lies within 2 samples of a true R peak of the
// reference lead, the window keeps 1..3 cycles, and the heart rate is the
// generated one within 2 per minute; stage 2 holds on the same window.
TEST_P(MonitorCycleRates, RTopsAndHeartRateMatchTheGeneratedBeats) {
  const auto [leads, rate] = GetParam();
  for (int first : {1, 137, 411}) {
    SCOPED_TRACE("window from sample " + std::to_string(first));
    const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(rate, 8));
    auto a = newWorkArea(leads);
    setWindow(*a, ecg, leads, first);
    monitor::SmoothMonitorWindow(*a);
    monitor::MonitorStageDriver(*a);
    ASSERT_EQ(a->MonitorAnalysisFailed, 0);
    ASSERT_GE(a->WindowCycleCount, 1);
    ASSERT_LE(a->WindowCycleCount, 3);
    const int refLead = monitorLeads(leads)[static_cast<std::size_t>(a->ReferenceLead - 1)];
    for (int c = 1; c <= a->CycleCount; ++c)
      EXPECT_LE(distanceToNearestR(ecg, refLead, first, a->CycleR[c]), 2) << "cycle " << c;
    for (int c = 1; c <= a->WindowCycleCount; ++c)
      EXPECT_LE(distanceToNearestR(ecg, refLead, first, a->WindowCycleR[c]), 2) << "window cycle " << c;
    const int rr = static_cast<int>(std::lround(12000.0 / rate));
    EXPECT_NEAR(a->HeartRate, 12000.0 / rr, 2.0);
    EXPECT_EQ(a->EctopicFound, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MonitorCycleRates,
                         testing::Values(RateCase{1, 60}, RateCase{1, 90}, RateCase{1, 120}, RateCase{1, 150},
                                         RateCase{1, 180}, RateCase{3, 60}, RateCase{3, 90}, RateCase{3, 120},
                                         RateCase{3, 150}, RateCase{3, 180}, RateCase{12, 60}, RateCase{12, 90},
                                         RateCase{12, 120}, RateCase{12, 150}, RateCase{12, 180}),
                         rateName);

}  // namespace
}  // namespace talvesk::test
