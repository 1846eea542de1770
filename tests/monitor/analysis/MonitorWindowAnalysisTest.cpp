// The window analysis: the checks that give a window up, and the references
// a clean window gives the tracking.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

void analyse(MonitorWorkArea& a) {
  monitor::SmoothMonitorWindow(a);
  a.MonitorAnalysisFailed = 0;
  monitor::AnalyzeMonitorWindow(a);
}

struct RateCase {
  int heartRate;
  int refRR;
  int stSpan;
};

class CleanWindow : public ::testing::TestWithParam<RateCase> {};

TEST_P(CleanWindow, GivesTheReferences) {
  const auto [hr, refRR, stSpan] = GetParam();
  const auto ecg = generateSyntheticEcg(monitorSpec(hr, 8));
  auto a = newWorkArea(12);
  setWindow(*a, ecg, 12, 101);
  analyse(*a);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  EXPECT_EQ(a->RefHeartRate, hr);
  EXPECT_EQ(a->RefRR, refRR);
  EXPECT_EQ(a->STSpan, stSpan);
  const auto& M = a->ComplexMarks;
  EXPECT_LT(M[0], M[1]);
  EXPECT_LT(M[1], 0);
  EXPECT_GT(M[2], 0);
  EXPECT_LE(a->RefComplexLength, 180);
  EXPECT_GE(a->RefComplexLength, M[4] - M[0]);
  EXPECT_LE(a->RefComplexLength, std::max<int>(M[4] - M[0], refRR));
  EXPECT_EQ(a->LeadROffset[a->ReferenceLead], 0);
  for (int l = 1; l <= 12; ++l) {
    // Lead by lead the R-to-S drop of the window's own R and S points.
    int drop = 0, count = 0;
    for (int c = 1; c <= a->WindowCycleCount; ++c)
      if (a->CycleR0(l, c) > 0 && a->CycleS0(l, c) > 0) {
        drop += a->AnalysisWindow(l, a->CycleR0(l, c)) - a->AnalysisWindow(l, a->CycleS0(l, c));
        ++count;
      }
    ASSERT_GT(count, 0) << l;
    EXPECT_NEAR(a->RefRSAmplitude[l], static_cast<double>(drop) / count, 1.0) << l;
    EXPECT_GT(a->RefQrsSpan[l], 0) << l;
    EXPECT_LE(a->RefRSWidth[l], 25) << l;
    // A steady synthetic rhythm has no ST shift against its own baseline
    // (at 150 per minute the generated T waves run into the next beat's P,
    // where the baseline is taken).
    if (hr <= 100) {
      EXPECT_NEAR(a->RefST[l], 0.0f, 0.35f) << l;
    }
    EXPECT_FLOAT_EQ(a->TrackST[l], a->RefST[l]);
    EXPECT_FLOAT_EQ(a->TrackST2[l], a->RefST[l]);
  }
  // The dynamics comparison keeps copies of the window's tables.
  EXPECT_EQ(a->RefSummaryCodes[6], a->MonitorSummaryCodes[6]);
  EXPECT_FLOAT_EQ(a->RefLeadParams(2, 28), a->LeadParams(2, 28));
}

INSTANTIATE_TEST_SUITE_P(Rates, CleanWindow,
                         ::testing::Values(RateCase{60, 200, 16}, RateCase{75, 160, 16}, RateCase{150, 80, 13}));

TEST(MonitorWindowAnalysis, AFlatWindowFails) {
  auto a = newWorkArea(12);
  a->WindowLength = 800;
  analyse(*a);
  EXPECT_EQ(a->MonitorAnalysisFailed, 1);
}

// Adds `units` to the ST stretch (QRS end to T end) of the `cycle`-th beat of
// the window (1-based) in the given rows.
void shiftWindowST(MonitorWorkArea& a, const SyntheticEcg& ecg, int first, int cycle, const std::vector<int>& rows,
                   int units) {
  int seen = 0;
  for (std::size_t b = 0; b < ecg.leadBeats.size(); ++b) {
    const auto& t = ecg.beats[b];
    if (t.qrsOnset < first + 20 || t.tEnd > first + 780) continue;
    if (++seen != cycle) continue;
    for (int row : rows) {
      const int lead = monitorLeads(a.AnalysisLeadCount)[static_cast<std::size_t>(row - 1)];
      const auto& lt = ecg.leadBeats[b][static_cast<std::size_t>(lead - 1)];
      for (int i = lt.qrsEnd + 2; i <= lt.tEnd - 2; ++i) a.AnalysisWindow(row, i - first + 1) += static_cast<std::int16_t>(units);
    }
  }
}

struct StabilityCase {
  int leads;
  std::vector<int> rows;
  bool fails;
};

class STStability : public ::testing::TestWithParam<StabilityCase> {};

TEST_P(STStability, UnstablePairsAgainstTheQuorum) {
  const auto& c = GetParam();
  const auto ecg = generateSyntheticEcg(monitorSpec(60, 8));
  auto a = newWorkArea(c.leads);
  setWindow(*a, ecg, c.leads, 101);
  shiftWindowST(*a, ecg, 101, 2, c.rows, 90);
  monitor::SmoothMonitorWindow(*a);
  monitor::MeasureMonitorWindow(*a);
  EXPECT_EQ(a->MonitorAnalysisFailed, c.fails ? 1 : 0);
}

// One unstable cycle-lead pair fails a window of one or three leads
// (quorum 0); of twelve leads one is tolerated and two fail it.
INSTANTIATE_TEST_SUITE_P(Quorums, STStability,
                         ::testing::Values(StabilityCase{1, {}, false}, StabilityCase{1, {1}, true},
                                           StabilityCase{3, {2}, true}, StabilityCase{12, {8}, false},
                                           StabilityCase{12, {8, 9}, true}));

TEST(MonitorWindowAnalysis, ALeadWithoutComplexFailsTheWindowExceptLeadsThreeAndFiveOfTwelve) {
  const auto ecg = generateSyntheticEcg(monitorSpec(75, 8));
  for (int row : {3, 5, 8}) {
    auto a = newWorkArea(12);
    setWindow(*a, ecg, 12, 101);
    for (int k = 1; k <= 800; ++k) a->AnalysisWindow(row, k) = 0;
    analyse(*a);
    if (row == 8) {
      EXPECT_EQ(a->MonitorAnalysisFailed, 1) << row;
    } else {
      ASSERT_EQ(a->MonitorAnalysisFailed, 0) << row;
      EXPECT_EQ(a->RefRSAmplitude[row], 0);
      EXPECT_EQ(a->RefQrsSpan[row], 0);
    }
  }
}

TEST(MonitorWindowAnalysis, QrsWalkFindsTheEndsOfATriangularComplex) {
  // A complex rising from 0 to 300 over 6 samples, falling to -100 over 6,
  // back to 0 over 4; flat around.
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->AnalysisWindow(1, k) = 0;
  const int q = 400;
  for (int i = 0; i <= 6; ++i) a->AnalysisWindow(1, q + i) = static_cast<std::int16_t>(50 * i);
  for (int i = 1; i <= 6; ++i) a->AnalysisWindow(1, q + 6 + i) = static_cast<std::int16_t>(300 - 400 * i / 6);
  for (int i = 1; i <= 4; ++i) a->AnalysisWindow(1, q + 12 + i) = static_cast<std::int16_t>(-100 + 25 * i);
  a->CycleR0(1, 1) = q + 6;
  a->CycleS0(1, 1) = q + 12;
  monitor::WalkQrsBounds(*a, 1, 1);
  EXPECT_NEAR(a->QrsWalkLeft, q, 1);
  EXPECT_NEAR(a->QrsWalkRight, q + 16, 1);
  EXPECT_GT(a->QrsWalkStart, 0);
  EXPECT_GT(a->QrsWalkEnd, a->CycleS0(1, 1));
  EXPECT_LE(a->QrsWalkEnd, a->QrsWalkRight + 1);
}

TEST(MonitorWindowAnalysis, QrsWalkStaysInsideTheWindowAtItsEdges) {
  auto a = newWorkArea(1);
  for (int k = 1; k <= 800; ++k) a->AnalysisWindow(1, k) = static_cast<std::int16_t>(k <= 3 ? 300 - 100 * (k - 1) : 0);
  a->CycleR0(1, 1) = 1;
  a->CycleS0(1, 1) = 4;
  monitor::WalkQrsBounds(*a, 1, 1);
  EXPECT_GE(a->QrsWalkLeft, 1);
  EXPECT_LE(a->QrsWalkRight, 800);
  for (int k = 1; k <= 800; ++k) a->AnalysisWindow(1, k) = static_cast<std::int16_t>(k >= 797 ? 100 * (k - 796) : 0);
  a->CycleR0(1, 1) = 799;
  a->CycleS0(1, 1) = 800;
  monitor::WalkQrsBounds(*a, 1, 1);
  EXPECT_LE(a->QrsWalkRight, 800);
  EXPECT_LE(a->QrsWalkEnd, 801);
}

}  // namespace
}  // namespace talvesk::test
