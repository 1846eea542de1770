// The atrial waves left of the P wave: a sinus window has none, flutter waves
// give a train in the complex's form code 9.

#include <gtest/gtest.h>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"

namespace talvesk::test {
namespace {

// The largest form code 9 over the leads and cycles of the window, and the
// number of lead-cycles with a train (2 or more).
std::pair<int, int> atrialCodes(const SyntheticEcgSpec& spec) {
  const auto ecg = generateSyntheticEcg(spec);
  auto a = newWorkArea(12);
  setWindow(*a, ecg, 12, 101);
  monitor::SmoothMonitorWindow(*a);
  monitor::MonitorStageDriver(*a);
  int most = 0, trains = 0;
  for (int c = 1; c <= a->WindowCycleCount; ++c)
    for (int l = 1; l <= 12; ++l) {
      if (a->ApproxFailed(l, 1, c) != 0) continue;
      const int code = a->CycleCodes(c, l, 9);
      most = std::max(most, code);
      if (code >= 2) ++trains;
    }
  return {most, trains};
}

TEST(MonitorAtrialWaves, ASinusWindowHasNoTrain) {
  for (int hr : {60, 75}) {
    const auto [most, trains] = atrialCodes(monitorSpec(hr, 8));
    EXPECT_EQ(trains, 0) << hr;
    EXPECT_NE(most, 1) << hr;
  }
}

TEST(MonitorAtrialWaves, FlutterWavesGiveALargeTrain) {
  auto spec = monitorSpec(75, 8);
  spec.flutterPeriod = 40;  // 300 per minute
  spec.flutterAmplitude = 60;
  const auto [most, trains] = atrialCodes(spec);
  EXPECT_GE(most, 3);
  EXPECT_GT(trains, 0);
}

}  // namespace
}  // namespace talvesk::test
