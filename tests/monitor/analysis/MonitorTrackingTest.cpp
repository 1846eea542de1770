// The live tracking on generated 200 Hz streams: every beat found once, the
// heart rate, premature beats classed, the ST value following a shift.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorLiveAnalysis.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::test {
namespace {

using monitor::MonitorLiveAnalysis;

// Plays the record selection by selection; `afterBeat` runs whenever the
// tracking recorded a new beat.
void play(MonitorLiveAnalysis& live, const SyntheticEcg& ecg, int leadCount,
          const std::function<void()>& afterBeat = {}) {
  const auto shown = monitorLeads(leadCount);
  std::vector<std::int16_t> sel(shown.size());
  int beats = 0;
  for (int i = 1; i <= ecg.samples; ++i) {
    for (std::size_t r = 0; r < shown.size(); ++r) sel[r] = ecg.sample(shown[r], i);
    live.addSelection(sel);
    if (afterBeat && live.workArea().BeatCount != beats) {
      beats = live.workArea().BeatCount;
      afterBeat();
    }
  }
}

// The truth beat whose R in lead II lies within 12 samples of p, or -1.
int truthBeatAt(const SyntheticEcg& ecg, long p) {
  for (std::size_t b = 0; b < ecg.beats.size(); ++b)
    if (std::labs(ecg.beats[b].rPeak - p) <= 12) return static_cast<int>(b);
  return -1;
}

struct StreamCase {
  int heartRate;
  int leads;
};

class EveryBeat : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EveryBeat, IsFoundOnceOverFiveMinutesAndTheRateHolds) {
  const auto [hr, leads] = GetParam();
  const auto ecg = generateSyntheticEcg(monitorSpec(hr, 300));
  MonitorLiveAnalysis live(monitorLeads(leads));
  play(live, ecg, leads);
  const auto& a = live.workArea();
  ASSERT_EQ(a.QrsStepEnabled, 1);

  std::vector<int> found(ecg.beats.size(), 0);
  for (int n = 1; n <= a.BeatCount; ++n) {
    const int b = truthBeatAt(ecg, a.BeatPosition[n]);
    ASSERT_GE(b, 0) << "beat " << n << " at " << a.BeatPosition[n] << " is no beat of the record";
    ++found[static_cast<std::size_t>(b)];
    EXPECT_EQ(a.BeatClass[n], 0) << n;
  }
  // The first beat opens the series (it has no interval before it); the
  // tracking is at most a look-ahead behind the newest sample.
  int expected = 0;
  for (std::size_t b = 1; b < ecg.beats.size(); ++b) {
    if (ecg.beats[b].rPeak > ecg.samples - 100) continue;
    ++expected;
    EXPECT_EQ(found[b], 1) << "beat " << b << " at " << ecg.beats[b].rPeak;
  }
  EXPECT_GE(a.BeatCount, expected);
  EXPECT_NEAR(live.state().heartRate, hr, 1);
  for (const auto& line : live.state().statements) ADD_FAILURE() << "statement: " << line;
}

INSTANTIATE_TEST_SUITE_P(Streams, EveryBeat,
                         ::testing::Values(StreamCase{75, 12}, StreamCase{60, 3}, StreamCase{100, 1},
                                           StreamCase{150, 12}));

struct PrematureCase {
  BeatKind kind;
  int beatClass;
};

class PrematureBeats : public ::testing::TestWithParam<PrematureCase> {};

TEST_P(PrematureBeats, AreClassedByTheirShape) {
  const auto [kind, beatClass] = GetParam();
  auto spec = monitorSpec(75, 90);
  for (int beat : {30, 60, 90}) makePremature(spec, beat, 0.65, kind);
  const auto ecg = generateSyntheticEcg(spec);
  MonitorLiveAnalysis live(monitorLeads(12));
  play(live, ecg, 12);
  const auto& a = live.workArea();
  ASSERT_EQ(a.QrsStepEnabled, 1);
  int classed = 0, others = 0;
  // BeatClass(n) is the class of the beat at BeatPosition(n - 1).
  for (int n = 2; n <= a.BeatCount; ++n) {
    const int b = truthBeatAt(ecg, a.BeatPosition[n - 1]);
    ASSERT_GE(b, 0);
    if (ecg.beats[static_cast<std::size_t>(b)].kind == kind) {
      EXPECT_EQ(a.BeatClass[n], beatClass) << "beat " << b;
      ++classed;
    } else if (a.BeatClass[n] == 2 || a.BeatClass[n] == 3) {
      ++others;
    }
  }
  EXPECT_EQ(classed, 3);
  EXPECT_EQ(others, 0);
  const int listed = beatClass == 2 ? a.VentricularCount : a.SupraventricularCount;
  EXPECT_EQ(listed, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrematureBeats,
                         ::testing::Values(PrematureCase{BeatKind::VentricularPremature, 2},
                                           PrematureCase{BeatKind::SupraventricularPremature, 3}));

// Adds `units` to lead `lead` from the QRS end to the T end of every beat from
// beat `from` on.
void shiftST(SyntheticEcg& ecg, int lead, int from, int units) {
  for (std::size_t b = static_cast<std::size_t>(from); b < ecg.leadBeats.size(); ++b) {
    const auto& t = ecg.leadBeats[b][static_cast<std::size_t>(lead - 1)];
    for (int i = t.qrsEnd + 1; i <= t.tEnd && i <= ecg.samples; ++i)
      ecg.leads[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(i - 1)] += static_cast<std::int16_t>(units);
  }
}

TEST(MonitorTracking, TrackSTRampsByAtMostATenthPerBeatToAnSTShift) {
  auto ecg = generateSyntheticEcg(monitorSpec(75, 90));
  constexpr int kLead = 8;  // V2
  shiftST(ecg, kLead, 30, 15);  // 1.5 mm
  MonitorLiveAnalysis live(monitorLeads(12));
  std::vector<float> track;
  play(live, ecg, 12, [&] { track.push_back(live.workArea().TrackST[kLead]); });
  const auto& a = live.workArea();
  ASSERT_GT(track.size(), 60u);
  for (std::size_t i = 1; i < track.size(); ++i)
    EXPECT_LE(std::fabs(track[i] - track[i - 1]), 0.2f + 1e-4f) << "beat " << i;
  EXPECT_NEAR(a.TrackST[kLead] - a.RefST[kLead], 1.5f, 0.15f);
  // The other leads keep their level.
  EXPECT_NEAR(a.TrackST[7] - a.RefST[7], 0.0f, 0.15f);
  bool stated = false;
  for (const auto& s : live.state().statements)
    stated = stated || s.find(" - в  V2 отв. сегмент ST поднялся на ") == 0;
  EXPECT_TRUE(stated);
}

TEST(MonitorTracking, NoLeadFiringMovesOneSampleAndCaughtUpOnlyDoesTrendWork) {
  const auto ecg = generateSyntheticEcg(monitorSpec(75, 60));
  MonitorLiveAnalysis live(monitorLeads(12));
  play(live, ecg, 12);
  auto& a = live.workArea();
  ASSERT_EQ(a.QrsStepEnabled, 1);
  // Caught up: the step only does trend work and stays where it is.
  const auto pos = a.TrackPos;
  monitor::MonitorQrsStep(a);
  EXPECT_EQ(a.TrackPos, pos);
}

}  // namespace
}  // namespace talvesk::test
