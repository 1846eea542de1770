// Feeding the live analysis: the ring, when a window is analysed, the copy,
// smoothing and spike repair of the window, and what each window and a stop
// put back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// Sample k of the window sits at index k - 1 of the returned copy, because the window counts from
// 1. The copy relies on the 800 samples of a row lying next to each other.
std::vector<std::int16_t> row(const MonitorWorkArea& a, int lead) {
  return {a.AnalysisWindow.at(lead, 1), a.AnalysisWindow.at(lead, 1) + 800};
}
// `values` must hold at least 800 entries, as the index is not checked. Values outside the 16-bit
// range would be narrowed, so the tests stay within it.
void setRow(MonitorWorkArea& a, int lead, const std::vector<int>& values) {
  for (int k = 1; k <= 800; ++k) a.AnalysisWindow(lead, k) = static_cast<std::int16_t>(values[static_cast<std::size_t>(k - 1)]);
}

// --- Smoothing --------------------------------------------------------------

TEST(MonitorSmoothing, StraightLineKeepsItsSamplesButTheFirstAndLastTwo) {
  auto a = newWorkArea(1);
  std::vector<int> line(800);
  for (int k = 1; k <= 800; ++k) line[static_cast<std::size_t>(k - 1)] = 3 * k - 1200;
  setRow(*a, 1, line);
  monitor::SmoothMonitorWindow(*a);
  const auto out = row(*a, 1);
  EXPECT_EQ(a->WindowLength, 800);
  // The first and last two samples lack two neighbours on one side and take the nearest inner
  // value: samples 1 and 2 become sample 3 (3 * 3 - 1200 = -1191), 799 and 800 become sample 798
  // (1194).
  EXPECT_EQ(out[0], line[2]);
  EXPECT_EQ(out[1], line[2]);
  EXPECT_EQ(out[798], line[797]);
  EXPECT_EQ(out[799], line[797]);
  for (int k = 3; k <= 798; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k - 1)], line[static_cast<std::size_t>(k - 1)]) << k;
}

TEST(MonitorSmoothing, FourSampleInterferenceOnAFlatLineIsRemoved) {
  auto a = newWorkArea(1);
  // The pattern sums to 0 over 4 samples but not over 5: around k = 401 a plain 5-point mean would
  // add -9, 0, 9, 0, -9 and leave -1.8. Expecting exactly 100 at every sample, ends included,
  // therefore asks for more than that mean.
  const int pattern[4] = {0, 9, 0, -9};
  std::vector<int> w(800);
  for (int k = 1; k <= 800; ++k) w[static_cast<std::size_t>(k - 1)] = 100 + pattern[k % 4];
  setRow(*a, 1, w);
  monitor::SmoothMonitorWindow(*a);
  for (int v : row(*a, 1)) EXPECT_EQ(v, 100);
}

// Inside a sharp complex the raw samples stay (less a residual that is 0 on a
// clean baseline), where a plain 5-point mean would cut the top down.
TEST(MonitorSmoothing, SharpComplexKeepsItsTop) {
  auto a = newWorkArea(1);
  std::vector<int> w(800, 0);
  // A triangle over samples 395..405 with its top of 200 at sample 400. A 5-point mean there would
  // give (120 + 160 + 200 + 160 + 120) / 5 = 152.
  for (int k = -5; k <= 5; ++k) w[static_cast<std::size_t>(400 + k - 1)] = 200 - 40 * std::abs(k);
  setRow(*a, 1, w);
  monitor::SmoothMonitorWindow(*a);
  const auto out = row(*a, 1);
  EXPECT_EQ(out[399], 200);
  // Index 398 is sample 399, one step off the top; index 401 is sample 402, two steps off it. The
  // samples at 101 and 701 check that the flat baseline is not shifted.
  EXPECT_EQ(out[398], 160);
  EXPECT_EQ(out[401], 120);
  EXPECT_EQ(out[100], 0);
  EXPECT_EQ(out[700], 0);
}

// --- Spike repair -----------------------------------------------------------

struct SpikeCase {
  const char* name;
  std::array<int, 5> around;  // samples i-2 .. i+2, the rest of the row level with the ends
  bool repaired;
};

class MonitorSpikes : public testing::TestWithParam<SpikeCase> {};

TEST_P(MonitorSpikes, SingleSampleSpikesAreReplacedByTheMeanOfTheirNeighbours) {
  const auto& c = GetParam();
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  std::vector<int> w(800);
  constexpr int i = 400;
  // The row is level with the nearer end value on both sides, so the only jumps are among the five
  // samples of the case and no second spike can arise.
  for (int k = 1; k <= 800; ++k) w[static_cast<std::size_t>(k - 1)] = k < i - 2 ? c.around[0] : c.around[4];
  for (int j = -2; j <= 2; ++j) w[static_cast<std::size_t>(i + j - 1)] = c.around[static_cast<std::size_t>(j + 2)];
  setRow(*a, 1, w);
  monitor::RepairMonitorSpikes(*a);
  // In the default rounding mode nearbyint takes a half to the even number, so neighbours 100 and
  // 101 give 100.5 and then 100; rounding half up would give 101.
  const int expected = c.repaired ? static_cast<int>(std::nearbyint((c.around[1] + c.around[3]) / 2.0)) : c.around[2];
  EXPECT_EQ(a->AnalysisWindow(1, i), expected);
  // The repair may touch nothing but the spike, so the neighbours it averages must keep their own
  // values too.
  for (int k = 1; k <= 800; ++k)
    if (k != i) {
      EXPECT_EQ(a->AnalysisWindow(1, k), w[static_cast<std::size_t>(k - 1)]) << k;
    }
}

// The cases bracket the rules. With a jump of 30 a sixth is 5: a step of 5 before the spike still
// passes, a step of 10 on either side does not. The jump must also come back, so 100, 130, 160 is
// left as a slope.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorSpikes,
    testing::Values(SpikeCase{"UpAndBackBy30", {100, 100, 130, 100, 100}, true},
                    SpikeCase{"DownAndBackBy30", {100, 100, 70, 100, 100}, true},
                    SpikeCase{"JumpOf19IsNoSpike", {100, 100, 119, 100, 100}, false},
                    SpikeCase{"SlopeBeforeASixthOfTheJump", {0, 5, 35, 5, 5}, true},
                    SpikeCase{"SlopeBeforeMoreThanASixth", {0, 10, 40, 10, 10}, false},
                    SpikeCase{"SlopeAfterMoreThanASixth", {10, 10, 40, 10, 0}, false},
                    SpikeCase{"SameDirectionIsNoSpike", {100, 100, 130, 160, 160}, false},
                    SpikeCase{"UnevenNeighboursRoundHalfToEven", {100, 100, 140, 101, 101}, true}),
    [](const testing::TestParamInfo<SpikeCase>& info) { return std::string(info.param.name); });

TEST(MonitorSpikes, SamplesBeyondTheRangeAreClampedOnlyInsideTheRepairedPositions) {
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  // Plateaus at the extremes (no single-sample spikes): positions 1..6, 300..302, 794..800.
  std::vector<int> w(800, 0);
  // Each plateau is at least three samples wide, so no sample jumps away and back, and a changed
  // value can only come from the clamping.
  for (int k = 1; k <= 6; ++k) w[static_cast<std::size_t>(k - 1)] = -32768;
  for (int k = 300; k <= 302; ++k) w[static_cast<std::size_t>(k - 1)] = 32767;
  for (int k = 794; k <= 800; ++k) w[static_cast<std::size_t>(k - 1)] = 32767;
  setRow(*a, 1, w);
  monitor::RepairMonitorSpikes(*a);
  // The repair covers positions 5..795 of the 800. The plateaus straddle both limits, so the full
  // 16-bit extremes survive at 1..4 and 796..800, while +-32000 is the bound between them.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(a->AnalysisWindow(1, k), -32768) << k;
  for (int k = 5; k <= 6; ++k) EXPECT_EQ(a->AnalysisWindow(1, k), -32000) << k;
  for (int k = 300; k <= 302; ++k) EXPECT_EQ(a->AnalysisWindow(1, k), 32000) << k;
  for (int k = 794; k <= 795; ++k) EXPECT_EQ(a->AnalysisWindow(1, k), 32000) << k;
  for (int k = 796; k <= 800; ++k) EXPECT_EQ(a->AnalysisWindow(1, k), 32767) << k;
  EXPECT_EQ(a->AnalysisWindow(1, 400), 0);
}

// --- The ring and the window copy ------------------------------------------

// Each lead's sample is its selection number (mod 30000) plus 1000 per row.
void feedNumbers(MonitorWorkArea& a, int count) {
  // The number comes from RingWriteCount + 1, so it runs on across calls. Dividing by 3 keeps the
  // largest value at 9999 + 2000, within 16 bits. The numbers repeat after 30000 selections,
  // longer than the ring's 22500, so a sample left over from the previous lap has a different
  // value.
  std::array<std::int16_t, 3> s{};
  for (int n = 1; n <= count; ++n) {
    for (int r = 0; r < 3; ++r) s[static_cast<std::size_t>(r)] = static_cast<std::int16_t>((a.RingWriteCount + 1) % 30000 / 3 + 1000 * r);
    monitor::PutMonitorSelection(a, s);
  }
}

class MonitorWindowCopy : public testing::TestWithParam<int> {};

TEST_P(MonitorWindowCopy, WindowIsTheNewest800SamplesAndRingPosStays) {
  const int written = GetParam();
  auto a = newWorkArea(3);
  feedNumbers(*a, written);
  // RingPos is the 1-based place of the newest sample: 22500 writes leave it at 22500, not 0, and
  // 23000 leave it at 500.
  EXPECT_EQ(a->RingPos, (written - 1) % 22500 + 1);
  const int ringPos = a->RingPos;
  monitor::CopyMonitorWindow(*a);
  EXPECT_EQ(a->RingPos, ringPos);
  // Window sample 1 is the oldest and 800 the newest. After 23000 writes the window holds
  // selections 22201..23000, which lie at ring places 22201..22500 and then 1..500.
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 800; ++k)
      ASSERT_EQ(a->AnalysisWindow(r, k), (written - 800 + k) % 30000 / 3 + 1000 * (r - 1)) << "row " << r << " sample " << k;
}

// Windows before the first lap, one ending at the ring's end, one across the
// wrap, and several laps on (where fixed ring windows would have drifted).
INSTANTIATE_TEST_SUITE_P(Counts, MonitorWindowCopy, testing::Values(800, 1600, 22400, 22500, 23000, 67600, 90123));

TEST(MonitorWindowCopy, NoAnalysedLeadCopiesNothing) {
  auto a = newWorkArea(3);
  feedNumbers(*a, 1000);
  a->AnalysisLeadCount = 0;
  // The marker differs from what a copy would put there: sample 1 of the window would be selection
  // 201, stored as 67.
  a->AnalysisWindow(1, 1) = 77;
  monitor::CopyMonitorWindow(*a);
  EXPECT_EQ(a->AnalysisWindow(1, 1), 77);
  EXPECT_EQ(a->RingPos, 1000);
}

// --- When a window is analysed ---------------------------------------------

TEST(MonitorTrigger, FailedWindowIsRetried800SelectionsLater) {
  auto a = newWorkArea(3);
  const std::array<std::int16_t, 3> flat{5, 5, 5};
  int windows = 0;
  // The loop ends one selection short of 2400, where a third window would fall due.
  for (int n = 1; n <= 2399; ++n)
    if (monitor::FeedMonitorSelection(*a, flat)) {
      ++windows;
      EXPECT_TRUE(n == 800 || n == 1600) << n;
      EXPECT_EQ(a->MonitorAnalysisFailed, 1);
      // The failed window sets the count back to 0, which is what makes the next one due after
      // another 800 selections.
      EXPECT_EQ(a->ConverterSampleCount, 0);
      EXPECT_EQ(a->QrsStepEnabled, 0);
      EXPECT_EQ(a->WindowAnalysed, 1);
    }
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(a->WindowIndex, 2);
}

TEST(MonitorTrigger, FirstSuccessHandsOverToTheTrackingAndStopsTheWindows) {
  auto a = newWorkArea(3);
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 40));
  // 4 s of a silent lead first: that window fails, the next ones see the ECG.
  std::array<std::vector<std::int16_t>, 12> leads = ecg.leads;
  // All 12 leads are blanked, so the first window is flat whichever leads are shown. The second
  // window, samples 801..1600, holds only ECG.
  for (auto& lead : leads) std::fill(lead.begin(), lead.begin() + 800, std::int16_t{0});
  int windows = 0, firstSuccess = 0;
  std::vector<std::int16_t> selection(3);
  const auto shown = monitorLeads(3);
  for (int n = 1; n <= ecg.samples; ++n) {
    for (std::size_t r = 0; r < 3; ++r) selection[r] = leads[static_cast<std::size_t>(shown[r] - 1)][static_cast<std::size_t>(n - 1)];
    // MonitorAnalysisFailed keeps the result of the last window, so it is read only on a selection
    // that caused one.
    if (!monitor::FeedMonitorSelection(*a, selection)) continue;
    ++windows;
    if (a->MonitorAnalysisFailed == 0 && firstSuccess == 0) firstSuccess = n;
  }
  EXPECT_EQ(firstSuccess, 1600);
  // Many more selections follow the success at 1600, yet no further window may run.
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(a->QrsStepEnabled, 1);
  EXPECT_EQ(a->ConverterSampleCount, ecg.samples - 800);  // counted again from the failed window
}

TEST(MonitorTrigger, StopPutsBackTheRingAndLetsTheNextStartAnalyseAgain) {
  auto a = newWorkArea(3);
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 10));
  ASSERT_EQ(feedRecord(*a, ecg.leads, 3, 1, 1000), 1);
  ASSERT_EQ(a->QrsStepEnabled, 1);
  // Values planted as if tracking had moved on, so that the stop has something to put back.
  a->LastR = 900;
  a->TrackPos = 950;
  monitor::StopMonitorAnalysis(*a);
  EXPECT_EQ(a->QrsStepEnabled, 0);
  EXPECT_EQ(a->RingWriteCount, 0);
  EXPECT_EQ(a->RingPos, 0);
  EXPECT_EQ(a->ConverterSampleCount, 0);
  EXPECT_EQ(a->WindowIndex, 0);
  EXPECT_EQ(a->LastR, 0);
  EXPECT_NE(a->TrackPos, 950);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(a->LeadRing(r, 500), 0);
  // Exactly 800 selections suffice for a new window only because the stop cleared the sample count
  // along with QrsStepEnabled.
  EXPECT_EQ(feedRecord(*a, ecg.leads, 3, 1, 800), 1);
  EXPECT_EQ(a->MonitorAnalysisFailed, 0);
}

TEST(MonitorTrigger, WindowNumberWrapsAfter27) {
  auto a = newWorkArea(1);
  // The number runs 0..27. It advances for failed windows as well, so this bare call on an empty
  // ring is enough to wrap it.
  a->WindowIndex = 27;
  a->CallerLeadCount = 1;
  monitor::AnalyzeWindow(*a);
  EXPECT_EQ(a->WindowIndex, 0);
}

// --- What every window puts back -------------------------------------------

TEST(MonitorWindowReset, FailedWindowResetsTheTrackingOfTheAnalysedRowsOnly) {
  auto a = newWorkArea(3);
  a->CallerLeadCount = 3;
  // Stale values are planted at far indices as well as near ones, so a reset that stops short of
  // the end of an array shows up.
  a->STTrend(13, 720) = 5;
  a->BeatPosition[259200] = 9;
  a->BeatRR[1] = 9;
  a->BeatCount = 44;
  a->VentricularCount = 3;
  a->VentricularBeats[500] = 8;
  a->RhythmStatementMade = true;
  a->TemplateSlots(0, 2, 180) = 4;
  a->TemplateSlots(5, 3, 1) = 4;
  a->TemplateSlotFlags(5, 1) = 1;
  a->TemplateSlots(0, 4, 1) = 4;  // row 4 is not analysed
  a->LeadRPos[3] = 7;
  a->LeadRPos[4] = 7;
  a->LeadState[1] = a->AcceptedState[2] = a->AcceptedState2[3] = 1;
  // The marks are set before the call because the spans checked below match them:
  // ComplexStartOffset 50 is the first mark negated, ScanSpan 70 is the mark at index 4.
  a->ComplexMarks[0] = -50;
  a->ComplexMarks[1] = -10;
  a->ComplexMarks[4] = 70;
  a->ComplexMarks[5] = 40;
  monitor::AnalyzeWindow(*a);  // an empty ring: the window fails
  EXPECT_EQ(a->MonitorAnalysisFailed, 1);
  EXPECT_EQ(a->QrsStepEnabled, 0);
  // The trend is cleared to -200 rather than 0, at its first entry as well as at the far one.
  EXPECT_EQ(a->STTrend(13, 720), -200);
  EXPECT_EQ(a->STTrend(1, 1), -200);
  EXPECT_EQ(a->TrendSecond, 1);
  EXPECT_EQ(a->BeatPosition[259200], 0);
  EXPECT_EQ(a->BeatRR[1], 0);
  EXPECT_EQ(a->BeatCount, 0);
  EXPECT_EQ(a->VentricularCount, 0);
  EXPECT_EQ(a->VentricularBeats[500], 0);
  EXPECT_FALSE(a->RhythmStatementMade);
  EXPECT_EQ(a->TemplateSlots(0, 2, 180), 0);
  EXPECT_EQ(a->TemplateSlots(5, 3, 1), 0);
  EXPECT_EQ(a->TemplateSlotFlags(5, 1), 0);
  // Three leads are analysed, so row 4 must keep its planted values, here and in LeadRPos.
  EXPECT_EQ(a->TemplateSlots(0, 4, 1), 4);
  EXPECT_EQ(a->LeadRPos[3], 0);
  EXPECT_EQ(a->LeadRPos[4], 7);
  // Each of the three was planted as 1 in a different row, so one left at 1 would show in the sum.
  EXPECT_EQ(a->LeadState[1] + a->AcceptedState[2] + a->AcceptedState2[3], 0);
  EXPECT_EQ(a->ComplexStartOffset, 50);
  EXPECT_EQ(a->TrackPos, 30);
  EXPECT_EQ(a->ScanSpan, 70);
  EXPECT_EQ(a->BlankSpan, 40);
  EXPECT_EQ(a->SearchFloor, 5);
  EXPECT_EQ(a->MinSTComplexes, 2);
  EXPECT_EQ(a->TemplateTolerance, 20);
}

TEST(MonitorWindowReset, LeadCountIsTheCallersLowByteAndNeverBeyondTheRing) {
  // 0x10C has the low byte 0x0C, which is 12, and 0x201 gives 1. 200 fits in one byte and passes
  // the mask unchanged, so only the upper limit brings it down to 12.
  for (const auto& [caller, analysed] : {std::pair{3, 3}, std::pair{0x10C, 12}, std::pair{0x201, 1}, std::pair{200, 12}}) {
    auto a = newWorkArea(1);
    a->CallerLeadCount = caller;
    monitor::AnalyzeWindow(*a);
    EXPECT_EQ(a->AnalysisLeadCount, analysed) << caller;
  }
}

}  // namespace
}  // namespace talvesk::test
