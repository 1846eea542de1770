// Stage 4 of the live analysis: the PQ of the window from hand-built cycle
// parameters, the rounding of the lead rows, the T class, the extrasystole
// test and the rhythm code of generated windows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// One analysed lead, `cycles` window cycles, every side measured.
std::unique_ptr<MonitorWorkArea> cyclesFixture(int cycles, int leads = 1) {
  auto a = newWorkArea(leads);
  a->WindowCycleCount = static_cast<std::uint8_t>(cycles);
  for (int j = 1; j <= 12; ++j) a->MonitorLeadOrder[j] = static_cast<std::uint8_t>(j);
  a->HeartRate = 75;
  return a;
}

void setP(MonitorWorkArea& a, int c, int j, float amplitude, float pq) {
  a.CycleParams(c, j, 1) = amplitude;
  a.CycleParams(c, j, 3) = amplitude;
  a.CycleParams(c, j, 25) = pq;
  a.CycleCodes(c, j, 1) = 2;
}

TEST(MonitorWindowPQ, PatternsOfThreeAndTwoCycles) {
  {
    // 0.13, 0.19, 0.27 s, each weighing 0.5 + 1.2^2 against itself: the PQ
    // grows; the closest pair (1, 2) lies 0.06 apart, and cycle 1 is nearer
    // to 0.15 s.
    auto a = cyclesFixture(3);
    const float pq[] = {0.13f, 0.19f, 0.27f};
    for (int c = 1; c <= 3; ++c) setP(*a, c, 1, 1.0f, pq[c - 1]);
    monitor::MeasureMonitorPQ(*a);
    EXPECT_EQ(a->PQPattern, 2);
    EXPECT_FLOAT_EQ(a->CyclePQWeight[1], 1.94f);
    EXPECT_FLOAT_EQ(a->WindowPQ, 0.13f);
    EXPECT_FLOAT_EQ(a->WindowPQWeight, a->CyclePQWeight[1]);
  }
  {
    // 0.14 and 0.24 s with weights above 2: the PQ differs, no window value
    // from the cycles, and the single lead has no pair within 0.04 s.
    auto a = cyclesFixture(2);
    setP(*a, 1, 1, 1.4f, 0.14f);
    setP(*a, 2, 1, 1.7f, 0.24f);
    monitor::MeasureMonitorPQ(*a);
    EXPECT_GT(a->CyclePQWeight[1], 3.0f);
    EXPECT_GT(a->CyclePQWeight[2], 4.0f);
    EXPECT_EQ(a->PQPattern, 1);
    EXPECT_EQ(a->WindowPQ, 0.0f);
  }
  {
    // Three alike cycles: their weighted mean.
    auto a = cyclesFixture(3);
    const float pq[] = {0.15f, 0.16f, 0.17f};
    for (int c = 1; c <= 3; ++c) setP(*a, c, 1, 1.0f, pq[c - 1]);
    monitor::MeasureMonitorPQ(*a);
    EXPECT_EQ(a->PQPattern, 0);
    EXPECT_NEAR(a->WindowPQ, 0.16f, 1e-6);
  }
}

// A weight of one half or more (clear, agreeing P waves) lets the window's PQ
// stand; a smaller one leaves it 0.
TEST(MonitorWindowPQ, TakenOverFromAWeightOfExactlyOneHalf) {
  struct Case {
    float weight;
    float pq;  // expected LeadParams[0][25]
  };
  const Case cases[] = {{0.5f, 0.162f},  {std::nextafter(0.5f, 1.0f), 0.162f}, {std::nextafter(0.5f, 0.0f), 0.0f},
                        {0.25f, 0.0f},   {8.6f, 0.162f},                       {0.0f, 0.0f}};
  for (const auto& c : cases) {
    auto a = cyclesFixture(1);
    a->WindowPQ = 0.162f;
    a->WindowPQWeight = c.weight;
    a->WindowPDuration = 0.2f;
    a->WindowPDurationWeight = c.weight;
    monitor::StoreMonitorWindowPQ(*a);
    EXPECT_FLOAT_EQ(a->LeadParams(0, 25), c.pq) << c.weight;
    // The P duration (0.2 - 0.01) never exceeds the PQ.
    EXPECT_LE(a->LeadParams(0, 24), a->LeadParams(0, 25)) << c.weight;
  }
}

TEST(MonitorLeadParams, StoredWithTheRoundingOfEachColumn) {
  struct Case {
    int p;
    float x, y;  // cycles 1 and 2; y < 0: one cycle
    float stored;
  };
  const Case cases[] = {
      {15, 2, 3, 2},           {15, 3, 4, 4},          {22, 0.080f, 0.085f, 0.083f}, {26, 0.080f, 0, 0.080f},
      {26, 0, 0.090f, 0.090f}, {5, 0.25f, 0.30f, 0.3f}, {5, 0.25f, -1, 0.25f},        {24, 0.0805f, -1, 0.080f},
  };
  for (const auto& c : cases) {
    auto a = cyclesFixture(2);
    a->CycleParams(1, 1, c.p) = c.x;
    a->ChosenCycle1 = 1;
    if (c.y >= 0) {
      a->CycleParams(2, 1, c.p) = c.y;
      a->ChosenCycle2 = 2;
      a->ChosenCycleCount = 2;
    } else {
      a->ChosenCycleCount = 1;
    }
    monitor::StoreLeadParam(*a, 1, c.p);
    EXPECT_FLOAT_EQ(a->LeadParams(1, c.p), c.stored) << c.p << " " << c.x << " " << c.y;
  }
  // Equal distances for every pair: (1, 2).
  auto a = cyclesFixture(3);
  for (int c = 1; c <= 3; ++c) a->CycleParams(c, 1, 24) = 0.1f;
  monitor::ChooseClosestCyclePair(*a, 1, 1, 2, 24, 25);
  EXPECT_EQ(a->ChosenCycle1, 1);
  EXPECT_EQ(a->ChosenCycle2, 2);
}

TEST(MonitorLeadParams, TClasses) {
  struct Case {
    float tUp, tDown, r;
    int cls;
  };
  const Case cases[] = {
      {0.5f, 0.7f, 0, 10},   // neither biphasic, positive nor negative
      {0.7f, 0.7f, 0, 4},    // biphasic
      {1.5f, 0, 0, 2},       // positive
      {0, 1.2f, 0, 3},       // negative
      {0.9f, 0, 15.0f, 7},   // low against a large R
      {0.2f, 0.1f, 0, 1},    // flat
  };
  for (const auto& c : cases) {
    auto a = cyclesFixture(1);
    a->CycleParams(1, 1, 13) = c.tUp;
    a->CycleParams(1, 1, 14) = c.tDown;
    a->CycleParams(1, 1, 7) = c.r;
    monitor::BuildMonitorLeadParams(*a);
    EXPECT_EQ(a->LeadCodes(1, 5), c.cls) << c.tUp << " " << c.tDown;
  }
}

TEST(MonitorRhythmCode, PrematureCycleBeforeAPauseByTheRRRatio) {
  struct Case {
    int before, after;
    int extrasystole;
  };
  const Case cases[] = {{79, 100, 2}, {80, 100, 1}};
  for (const auto& c : cases) {
    auto a = cyclesFixture(3);
    a->WindowCycleClass[1] = 0;
    a->WindowCycleClass[2] = 1;
    a->WindowCycleClass[3] = 6;
    a->WindowCycleRRBefore[2] = static_cast<std::int16_t>(c.before);
    a->WindowCycleRRAfter[2] = static_cast<std::int16_t>(c.after);
    // The pause shows a P wave, so it does not stand for a pause alone.
    a->CycleCodes(3, 1, 9) = 1;
    monitor::AnalyseMonitorRhythm(*a);
    EXPECT_EQ(a->MonitorSummaryCodes[17], c.extrasystole) << c.before;
    EXPECT_EQ(a->MonitorSummaryCodes[9], 2);
  }
}

TEST(MonitorRhythmCode, SinusWindowAndPrematureBeats) {
  {
    const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(75, 8));
    for (int leads : {1, 3, 12}) {
      auto a = newWorkArea(leads);
      setWindow(*a, ecg, leads, 101);
      monitor::MonitorStageDriver(*a);
      ASSERT_EQ(a->MonitorAnalysisFailed, 0) << leads;
      EXPECT_EQ(a->MonitorSummaryCodes[6], 0) << leads;
      EXPECT_EQ(a->MonitorSummaryCodes[17], 1) << leads;
      EXPECT_EQ(a->MonitorSummaryCodes[21], 1) << leads;
    }
  }
  for (auto kind : {BeatKind::VentricularPremature, BeatKind::SupraventricularPremature}) {
    auto spec = monitorSpec(75, 8);
    makePremature(spec, 3, 0.6, kind);
    const SyntheticEcg ecg = generateSyntheticEcg(spec);
    auto a = newWorkArea(12);
    setWindow(*a, ecg, 12, 201);
    monitor::MonitorStageDriver(*a);
    ASSERT_EQ(a->MonitorAnalysisFailed, 0);
    SCOPED_TRACE(kind == BeatKind::VentricularPremature ? "ventricular" : "supraventricular");
    EXPECT_TRUE(a->MonitorSummaryCodes[17] == 2 || a->MonitorSummaryCodes[21] == 2);
    EXPECT_GE(a->MonitorSummaryCodes[6], 1);
  }
}

}  // namespace
}  // namespace talvesk::test
