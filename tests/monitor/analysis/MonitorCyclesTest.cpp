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


// Runs smoothing and stages 1 and 2 on the window whose sample 400 is the R
// peak of the record's beat of `kind`; returns the record sample of that peak
// (0 when there is none) and sets `first` to the window's first sample.
int analyseAroundBeat(MonitorWorkArea& a, const SyntheticEcg& ecg, BeatKind kind, int leads, int& first) {
  int peak = 0;
  for (const auto& beat : ecg.beats)
    if (beat.kind == kind) peak = beat.rPeak;
  if (peak == 0) return 0;
  first = peak - 399;
  setWindow(a, ecg, leads, first);
  monitor::SmoothMonitorWindow(a);
  monitor::MonitorStageDriver(a);
  return peak;
}

// A premature wide beat (ventricular shape of twice the generator's size,
// 65 % coupling, compensatory pause) is found as a class-4 cycle: it leaves
// the cycle list, EctopicFound is set, the window is analysed twice, and no
// kept R top is the premature beat's. (The leads vote on a beat's drop and
// shape as well as its width, so a wide beat no taller than the others is not
// enough with 3 leads.)
class MonitorPrematureBeat : public testing::TestWithParam<int> {};

TEST_P(MonitorPrematureBeat, WidePrematureBeatBecomesClassFourAndIsRemoved) {
  const int leads = GetParam();
  auto spec = monitorSpec(75, 8);
  for (auto& lead : spec.ventricular.leads) {
    for (auto& node : lead.qrs) node.amplitude *= 2;
    lead.t.amplitude *= 2;
  }
  makePremature(spec, 3, 0.65);
  const SyntheticEcg ecg = generateSyntheticEcg(spec);
  auto a = newWorkArea(leads);
  int first = 0;
  const int premature = analyseAroundBeat(*a, ecg, BeatKind::VentricularPremature, leads, first);
  ASSERT_GT(premature, 0);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  EXPECT_EQ(a->EctopicFound, 1);
  EXPECT_EQ(a->SecondPass, 1);
  for (int c = 1; c <= a->CycleCount; ++c) EXPECT_GT(std::abs(first + a->CycleR[c] - 1 - premature), 20) << c;
  // The normal beats stay, and the rate is the normal one.
  EXPECT_GE(a->CycleCount, 3);
  EXPECT_NEAR(a->HeartRate, 75, 2);
}

INSTANTIATE_TEST_SUITE_P(Leads, MonitorPrematureBeat, testing::Values(1, 3, 12));

// A complex 0.25 s after the one before it (50 samples) is no cycle of its
// own (class 2) whatever its shape: it leaves the list and the rate stays the
// normal one. With more leads no ectopy is reported; a single lead takes the
// beat before it, whose end the early upstroke widens, for a wide beat too.
TEST(MonitorCycles, ComplexAQuarterSecondAfterItsPredecessorIsRemoved) {
  for (int leads : {1, 3, 12}) {
    SCOPED_TRACE(std::to_string(leads) + " leads");
    auto spec = monitorSpec(75, 8);
    makePremature(spec, 3, 50.0 / 160, BeatKind::SupraventricularPremature);
    const SyntheticEcg ecg = generateSyntheticEcg(spec);
    auto a = newWorkArea(leads);
    int first = 0;
    const int early = analyseAroundBeat(*a, ecg, BeatKind::SupraventricularPremature, leads, first);
    ASSERT_GT(early, 0);
    ASSERT_EQ(a->MonitorAnalysisFailed, 0);
    if (leads > 1) {
      EXPECT_EQ(a->EctopicFound, 0);
    }
    for (int c = 1; c <= a->CycleCount; ++c) EXPECT_GT(std::abs(first + a->CycleR[c] - 1 - early), 20) << c;
    EXPECT_NEAR(a->HeartRate, 75, 2);
  }
}

// An extra complex of the reference lead, half-way between two beats, stays
// a cycle only when enough other leads show it too: with 3 leads one other
// lead is enough, with 12 leads it needs two.
struct ConfirmationCase {
  int leads;
  int confirmingLeads;
  bool kept;
};

class MonitorConfirmation : public testing::TestWithParam<ConfirmationCase> {};

TEST_P(MonitorConfirmation, ExtraComplexNeedsOtherLeadsToStay) {
  const auto [leads, confirming, kept] = GetParam();
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(60, 8));
  constexpr int first = 41;
  auto clean = newWorkArea(leads);
  setWindow(*clean, ecg, leads, first);
  monitor::SmoothMonitorWindow(*clean);
  monitor::MonitorStageDriver(*clean);
  ASSERT_EQ(clean->MonitorAnalysisFailed, 0);
  const int ref = clean->ReferenceLead;

  // The second beat's QRS of each lead, copied 100 samples after it.
  const BeatTruth& beat = ecg.beats.at(1);
  const int onset = beat.qrsOnset - first + 1, extra = onset + 100;
  auto a = newWorkArea(leads);
  setWindow(*a, ecg, leads, first);
  const auto shown = monitorLeads(leads);
  std::vector<int> rows = {ref};
  for (int r = 1; r <= leads && static_cast<int>(rows.size()) <= confirming; ++r)
    if (r != ref) rows.push_back(r);
  for (int r : rows) {
    const int lead = shown[static_cast<std::size_t>(r - 1)];
    for (int j = 0; j <= 18; ++j)
      a->AnalysisWindow(r, extra + j) = static_cast<std::int16_t>(
          a->AnalysisWindow(r, extra + j) + ecg.sample(lead, first + onset + j - 1) - ecg.sample(lead, first + onset - 1));
  }
  // Stage 1 alone: a kept extra complex that the lead of the largest QRS
  // does not show makes stage 2 give the window up.
  monitor::SmoothMonitorWindow(*a);
  monitor::DetectMonitorCycles(*a);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  ASSERT_EQ(a->ReferenceLead, ref);
  bool found = false;
  for (int c = 1; c <= a->CycleCount; ++c)
    if (std::abs(a->CycleR[c] - (extra + beat.rPeak - beat.qrsOnset)) <= 3) found = true;
  EXPECT_EQ(found, kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorConfirmation,
                         testing::Values(ConfirmationCase{3, 0, false}, ConfirmationCase{3, 1, true},
                                         ConfirmationCase{12, 1, false}, ConfirmationCase{12, 2, true}),
                         [](const testing::TestParamInfo<ConfirmationCase>& info) {
                           return std::to_string(info.param.leads) + "leads_" + std::to_string(info.param.confirmingLeads) +
                                  "confirming";
                         });

// The lead of the largest complexes shows only two of the window's beats (the
// rest of it is flat): the cycles come from another lead, all of them.
TEST(MonitorCycles, LeadWithTwoComplexesGivesWayToOneWithAll) {
  const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 8));
  auto a = newWorkArea(3);
  constexpr int first = 21;
  setWindow(*a, ecg, 3, first);
  for (int k = 1; k <= 800; ++k) a->AnalysisWindow(2, k) = static_cast<std::int16_t>(k < 300 ? a->AnalysisWindow(2, k) * 3 : 0);
  monitor::SmoothMonitorWindow(*a);
  monitor::DetectMonitorCycles(*a);
  ASSERT_EQ(a->MonitorAnalysisFailed, 0);
  EXPECT_EQ(a->LeadRanking[1], 2);  // ranked first by its drops
  EXPECT_NE(a->ReferenceLead, 2);
  EXPECT_GE(a->CycleCount, 4);
  EXPECT_NEAR(a->HeartRate, 75, 2);
}

TEST(MonitorCycles, FlatWindowFailsAtEveryLeadCount) {
  for (int leads : {1, 3, 12}) {
    auto a = newWorkArea(leads);
    a->WindowLength = 800;
    for (int r = 1; r <= leads; ++r) a->AnalysisWindow.fillRow(r, 1, 800, 120);
    monitor::MonitorStageDriver(*a);
    EXPECT_EQ(a->MonitorAnalysisFailed, 1) << leads;
    EXPECT_EQ(a->WindowCycleCount, 0);
    EXPECT_EQ(a->HeartRate, 0);
  }
}

// Vertex search of one lead on hand-made signals.
TEST(MonitorVertices, FlatOrGentleLeadHasNoVertexAndKeepsItsRow) {
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  a->VertexTop(1, 1) = 123;
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = static_cast<std::int16_t>(k % 40 < 20 ? k % 40 * 2 : 80 - k % 40 * 2);
  EXPECT_EQ(monitor::FindLeadVertices(*a, 1), 0);  // falls of 8 over 4 samples
  EXPECT_EQ(a->VertexTop(1, 1), 123);
}

TEST(MonitorVertices, ArtefactFallIsSkippedAndAComplexAfterItFound) {
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  for (int k = 1; k <= 800; ++k) a->LeadSignal[k] = 0;
  // A drop of 2000 over 2 samples at 200 (an artefact), a narrow complex at 400.
  for (int k = 201; k <= 800; ++k) a->LeadSignal[k] = -2000;
  const int complex[] = {0, 40, 90, 140, 90, 20, -30, -10, 0};
  for (int j = 0; j < 9; ++j) a->LeadSignal[396 + j] = static_cast<std::int16_t>(-2000 + complex[j]);
  const int count = monitor::FindLeadVertices(*a, 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(a->VertexTop(1, 1), 399);
  EXPECT_EQ(a->VertexTrough(1, 1), 402);
  EXPECT_EQ(a->LeadTopDrop1[1], a->VertexDrop(1, 1));
}

}  // namespace
}  // namespace talvesk::test
