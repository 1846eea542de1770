// Stage 2 of the live analysis: the normal QT, the 4-sample interference,
// the spans of the window cycles and the thinned points with their tremor
// count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

TEST(MonitorQtNorm, FromTheHeartRateWithTheFastRatesTabled) {
  const std::pair<int, float> cases[] = {{30, 0.40f}, {60, 0.37f}, {100, 0.29f}, {135, 0.25f}, {136, 0.25f},
                                         {166, 0.25f}, {176, 0.24f}, {186, 0.23f}, {196, 0.22f}, {250, 0.22f}};
  for (const auto& [rate, qt] : cases) {
    auto a = newWorkArea(1);
    a->WindowLength = 800;
    a->HeartRate = static_cast<std::int16_t>(rate);
    monitor::PrepareMonitorComplexes(*a);
    EXPECT_EQ(a->QtNorm, qt) << rate;
  }
}

// Spread of the four phase means of (prepared - clean) over a stretch: the
// size of what repeats every 4 samples.
double periodFourSpread(const MonitorWorkArea& a, const SyntheticEcg& ecg, int lead, int row, int first, int from, int to) {
  double sum[4] = {0, 0, 0, 0};
  int n[4] = {0, 0, 0, 0};
  for (int i = from; i <= to; ++i) {
    const int phase = i % 4;
    sum[phase] += a.PreparedWindow(row, i) - ecg.sample(lead, first + i - 1);
    ++n[phase];
  }
  double lo = 1e9, hi = -1e9;
  for (int p = 0; p < 4; ++p) {
    lo = std::min(lo, sum[p] / n[p]);
    hi = std::max(hi, sum[p] / n[p]);
  }
  return hi - lo;
}

// A 4-sample interference of 6 units on every lead is measured (ratio 0.9
// .. 1.2) and taken out of each cycle's stretch of the prepared window.
TEST(MonitorInterference, FourSampleInterferenceIsRemovedFromTheCycleStretch) {
  for (int leads : {1, 3, 12}) {
    SCOPED_TRACE(std::to_string(leads) + " leads");
    const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 8));
    auto a = newWorkArea(leads);
    constexpr int first = 101;
    setWindow(*a, ecg, leads, first);
    const int pattern[4] = {0, 6, 0, -6};
    for (int r = 1; r <= leads; ++r)
      for (int k = 1; k <= 800; ++k) a->AnalysisWindow(r, k) = static_cast<std::int16_t>(a->AnalysisWindow(r, k) + pattern[k % 4]);
    monitor::DetectMonitorCycles(*a);
    ASSERT_EQ(a->MonitorAnalysisFailed, 0);
    monitor::PrepareMonitorComplexes(*a);
    const auto shown = monitorLeads(leads);
    for (int r = 1; r <= leads; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_GE(a->InterferenceRatio[r], 0.9f);
      EXPECT_LE(a->InterferenceRatio[r], 1.2f);
      EXPECT_GE(a->InterferenceAmplitude[r], 5);
      for (int c = 1; c <= a->WindowCycleCount; ++c) {
        monitor::PrepareMonitorCycleSignal(*a, r, c);
        EXPECT_EQ(a->InterferenceFlag, 0) << "cycle " << c;
        const double spread = periodFourSpread(*a, ecg, shown[static_cast<std::size_t>(r - 1)], r, first,
                                               a->WorkRangeFrom, a->WorkRangeTo);
        EXPECT_LE(spread, 2.5) << "cycle " << c;  // 12 before the removal
      }
    }
  }
}

TEST(MonitorInterference, CleanLeadIsCopiedAsItIs) {
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 8));
  auto a = newWorkArea(3);
  setWindow(*a, ecg, 3, 101);
  monitor::DetectMonitorCycles(*a);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  monitor::PrepareMonitorComplexes(*a);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_LT(a->InterferenceRatio[r], 0.9f);
    monitor::PrepareMonitorCycleSignal(*a, r, 1);
    EXPECT_EQ(a->InterferenceFlag, 0);
    for (int i = a->WorkRangeFrom; i <= a->WorkRangeTo; ++i) ASSERT_EQ(a->PreparedWindow(r, i), a->AnalysisWindow(r, i)) << i;
  }
}

// Each window cycle's span reaches from before its P wave to after its T
// wave (within one thinned point), and the thinned points outside the QRS
// detail stand every fourth sample. (The generated QT does not shorten with
// the rate, so above 90 per minute a T wave runs into the next P wave and no
// span can hold both.)
class MonitorSpans : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MonitorSpans, SpansEnclosePToTAndThinnedPointsStandEveryFourthSample) {
  const auto [leads, rate] = GetParam();
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(rate, 8));
  auto a = newWorkArea(leads);
  constexpr int first = 53;
  setWindow(*a, ecg, leads, first);
  monitor::SmoothMonitorWindow(*a);
  monitor::MonitorStageDriver(*a);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  ASSERT_GE(a->WindowCycleCount, 1);
  for (int c = 1; c <= a->WindowCycleCount; ++c) {
    SCOPED_TRACE("cycle " + std::to_string(c));
    const int r = first + a->WindowCycleR[c] - 1;
    const BeatTruth* beat = nullptr;
    for (const auto& b : ecg.beats)
      if (std::abs(b.rPeak - r) <= 3) beat = &b;
    ASSERT_NE(beat, nullptr);
    EXPECT_LE(a->CycleSpanLeft[c], beat->pOnset - first + 1 + 4);
    EXPECT_GE(a->CycleSpanRight[c], beat->tEnd - first + 1 - 4);
    for (int row = 1; row <= leads; ++row) {
      if (a->CycleR0(row, c) <= 0) continue;
      const int from = a->PointRangeFrom(row, c), to = a->PointRangeTo(row, c);
      for (int i = a->CycleSpanLeft[c] + 1; i < from - 1; ++i)
        EXPECT_EQ(a->PreparedWindow(row, i) != monitor::kMissingSample, (from - 1 - i) % 4 == 0) << "row " << row << " sample " << i;
      for (int i = to + 2; i < a->CycleSpanRight[c] - 1; ++i)
        EXPECT_EQ(a->PreparedWindow(row, i) != monitor::kMissingSample, (i - to - 1) % 4 == 0) << "row " << row << " sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MonitorSpans,
                         testing::Values(std::pair{1, 60}, std::pair{1, 90}, std::pair{3, 75}, std::pair{3, 90},
                                         std::pair{12, 60}, std::pair{12, 90}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "leads_" + std::to_string(info.param.second) + "bpm";
                         });

// A hand-made cycle: QRS points at 300..320, a zig-zag of +-20 in blocks of
// 4 samples left of it, flat after it. The left limit sets how many thinned
// points the swing count passes: 7 swings make a tremor, 6 do not.
class MonitorTremor : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MonitorTremor, SevenSwingsMakeATremorSixDoNot) {
  const auto [leftLimit, amplitude] = GetParam();
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  for (int k = 1; k <= 800; ++k) {
    int v = 0;
    if (k < 300) v = ((299 - k) / 4) % 2 == 0 ? 20 : -20;
    if (k >= 300 && k <= 320) v = 200 - 20 * std::abs(k - 310);
    a->AnalysisWindow(1, k) = static_cast<std::int16_t>(v);
    a->PreparedWindow(1, k) = static_cast<std::int16_t>(v);
  }
  a->QrsQn(1, 1) = 300;
  a->QrsQ(1, 1) = 300;
  a->CycleR0(1, 1) = 310;
  a->CycleS0(1, 1) = 320;
  a->QrsSt(1, 1) = 320;
  a->WorkLeftLimit = static_cast<std::int16_t>(leftLimit);
  a->WorkRightLimit = 400;
  monitor::ThinMonitorCyclePoints(*a, 1, 1);
  EXPECT_EQ(a->LeadTremorAmplitude[1], amplitude);
  // The thinned points left of the detail stand every fourth sample.
  for (int i = leftLimit + 1; i < a->PointRangeFrom(1, 1) - 1; ++i)
    EXPECT_EQ(a->PreparedWindow(1, i) != monitor::kMissingSample, (a->PointRangeFrom(1, 1) - 1 - i) % 4 == 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Limits, MonitorTremor, testing::Values(std::pair{260, 40}, std::pair{264, 0}));

}  // namespace
}  // namespace talvesk::test
