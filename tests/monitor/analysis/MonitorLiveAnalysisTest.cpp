// What the monitor window reads of the live analysis, and the dynamics
// comparison's own rules.

#include <gtest/gtest.h>

#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorLiveAnalysis.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::test {
namespace {

using monitor::MonitorLiveAnalysis;

TEST(MonitorLiveAnalysis, TakesTheAnalysedLeadsOfTheTwelveAndReportsTheRateOnceTracking) {
  const auto ecg = generateSyntheticEcg(monitorSpec(75, 30));
  MonitorLiveAnalysis live({1, 2, 3});
  std::array<std::int16_t, 12> twelve{};
  int changes = 0;
  for (int i = 1; i <= ecg.samples; ++i) {
    for (int l = 1; l <= 12; ++l) twelve[static_cast<std::size_t>(l - 1)] = ecg.sample(l, i);
    if (i < 800) {
      EXPECT_EQ(live.heartRate(), 0);
    }
    if (live.addLeadValues(twelve)) ++changes;
    // Ring row 3 holds lead III.
    ASSERT_EQ(live.workArea().LeadRing(3, (i - 1) % 22500 + 1), ecg.sample(3, i));
  }
  const auto s = live.state();
  EXPECT_TRUE(s.tracking);
  EXPECT_EQ(s.heartRate, 75);
  EXPECT_EQ(s.rhythmCode, 0);
  EXPECT_GT(s.beats, 30);
  EXPECT_TRUE(s.statements.empty());
  // The rate appeared once; nothing else changed.
  EXPECT_EQ(changes, 1);

  live.stop();
  EXPECT_FALSE(live.state().tracking);
  EXPECT_EQ(live.heartRate(), 0);
  EXPECT_EQ(live.workArea().RingWriteCount, 0);
}

TEST(MonitorLiveAnalysis, AFlatSignalNeverTracks) {
  MonitorLiveAnalysis live({2});
  const std::int16_t zero = 0;
  for (int i = 0; i < 5000; ++i) live.addSelection({&zero, 1});
  EXPECT_FALSE(live.state().tracking);
  EXPECT_EQ(live.heartRate(), 0);
}

TEST(MonitorLiveAnalysis, TrackingStartsAtTheWindowThatSucceeded) {
  // A minute of flat signal before the rhythm: the first windows fail. The
  // tracking, one sample a step between beats, would never catch up with a
  // start at the run's first samples; it starts at the window that succeeded.
  auto ecg = generateSyntheticEcg(monitorSpec(75, 100, 12000));
  MonitorLiveAnalysis live(monitorLeads(12));
  std::vector<std::int16_t> sel(12);
  for (int i = 1; i <= ecg.samples; ++i) {
    for (int r = 0; r < 12; ++r) sel[static_cast<std::size_t>(r)] = ecg.sample(r + 1, i);
    live.addSelection(sel);
  }
  const auto& a = live.workArea();
  ASSERT_TRUE(live.state().tracking);
  ASSERT_GT(a.BeatCount, 40);
  EXPECT_GT(a.BeatPosition[1], 12000);
  EXPECT_EQ(live.heartRate(), 75);
}

TEST(MonitorDynamics, AFailedWindowLeavesTheStatementsAsTheyWere) {
  auto a = newWorkArea(12);
  monitor::AddCappedStatement(*a, " - групповая экстрасистолия ");
  a->RingWriteCount = 20000;  // a flat ring
  monitor::CompareMonitorDynamics(*a, 12000);
  EXPECT_EQ(a->MonitorAnalysisFailed, 1);
  EXPECT_EQ(a->StatementCount, 1);
  EXPECT_EQ(std::string(monitor::MonitorStatementLine(*a, 1)), " - групповая экстрасистолия ");
  EXPECT_EQ(a->DynamicsPos, 12800);
}

TEST(MonitorDynamics, AnUnchangedWindowClearsTheLinesAndStatesNothing) {
  const auto ecg = generateSyntheticEcg(monitorSpec(75, 60));
  MonitorLiveAnalysis live(monitorLeads(12));
  std::vector<std::int16_t> sel(12);
  for (int i = 1; i <= ecg.samples; ++i) {
    for (int r = 0; r < 12; ++r) sel[static_cast<std::size_t>(r)] = ecg.sample(r + 1, i);
    live.addSelection(sel);
  }
  auto& a = live.workArea();
  ASSERT_TRUE(live.state().tracking);
  monitor::AddCappedStatement(a, "old");
  const auto referenceLead = a.ReferenceLead;
  monitor::CompareMonitorDynamics(a, a.RingWriteCount - 900);
  EXPECT_EQ(a.MonitorAnalysisFailed, 0);
  EXPECT_EQ(a.StatementCount, 0);
  EXPECT_EQ(std::string(monitor::MonitorStatementLine(a, 1)), "");
  // The tracking keeps its own reference lead.
  EXPECT_EQ(a.ReferenceLead, referenceLead);
}

}  // namespace
}  // namespace talvesk::test
