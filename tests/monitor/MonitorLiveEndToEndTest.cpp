// The live analysis end to end: a generated ECG as the simulated
// cardiomodule measures it (I, II and the chest electrodes against the right
// arm, 500 selections a second, device units), averaged to 200 per second,
// converted to the twelve leads and handed selection by selection to the live
// analysis, as the monitor window binds it to the converter's per-selection
// event. (The threaded device provider is left out: on the simulator's
// virtual clock the device outruns the providing thread, whose ring then
// overwrites selections; in real time a run would take minutes.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FtdiDeviceSimulator.h"
#include "RealEcg.h"
#include "SyntheticEcg.h"
#include "monitor/Converter8To12.h"
#include "monitor/SelectionFilters.h"
#include "monitor/analysis/MonitorLiveAnalysis.h"

using namespace talvesk;
using namespace talvesk::monitor;

namespace {

constexpr int kRR = 200;  // 75 per minute at the generator's 250 per second

// What the analysis showed while the stream ran: every statement line that
// stood at some moment, and the largest number of lines at once.
struct Seen {
  std::vector<std::string> lines;
  std::size_t mostLines = 0;
  std::size_t longestLine = 0;
  int heartRate = 0;
  bool tracking = false;
  void note(const MonitorLiveState& s) {
    mostLines = std::max(mostLines, s.statements.size());
    for (const auto& l : s.statements) {
      const auto chars = static_cast<std::size_t>(
          std::count_if(l.begin(), l.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
      longestLine = std::max(longestLine, chars);
      if (std::find(lines.begin(), lines.end(), l) == lines.end()) lines.push_back(l);
    }
    heartRate = s.heartRate;
    tracking = s.tracking;
  }
  bool has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

test::RealEcg asRecord(const test::SyntheticEcg& ecg) {
  test::RealEcg r;
  r.name = "generated";
  r.leads = ecg.leads;
  r.samples = ecg.samples;
  return r;
}

// Plays `ecg` through the chain: the simulated cardiomodule's eight measured
// inputs at 500 selections a second, the averager to 200, the converter, and
// the live analysis on the converter's per-selection event.
Seen playThroughTheChain(const test::SyntheticEcg& ecg) {
  const test::CardiomoduleStream stream = test::cardiomoduleStreamOf(asRecord(ecg));
  MonitorLiveAnalysis live({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Seen seen;
  TChanels device;
  device.SetChanelCount(8);
  TAverager averager(&device, 2);
  averager.SetRecordingRate(200);
  MonitorRings rings;
  TSelectionsConverter8To12 converter(&averager, rings);
  converter.OnAnalyzeSelection = [&] {
    if (live.addLeadValues(converter.LeadValues())) seen.note(live.state());
  };
  TSelections selection(8);
  for (std::size_t i = 0; i < stream.channels[0].size(); ++i) {
    for (std::size_t c = 0; c < 8; ++c) selection[c] = static_cast<std::int16_t>(stream.channels[c][i]);
    device.Put(selection);
  }
  seen.note(live.state());
  return seen;
}

test::SyntheticEcgSpec baseSpec(int seconds) {
  test::SyntheticEcgSpec spec;
  spec.samples = seconds * 250;
  spec.firstQrsOnset = 75;
  spec.rr = {kRR};
  return spec;
}

TEST(MonitorLiveEndToEnd, ASteadyRhythmGivesItsRateAndNoStatement) {
  const auto seen = playThroughTheChain(test::generateSyntheticEcg(baseSpec(60)));
  EXPECT_TRUE(seen.tracking);
  EXPECT_NEAR(seen.heartRate, 75, 1);
  for (const auto& l : seen.lines) ADD_FAILURE() << "statement: " << l;
}

TEST(MonitorLiveEndToEnd, TwoVentricularBeatsWithinRefRRAreAGroup) {
  auto spec = baseSpec(60);
  // Beats 30 and 31 ventricular, each 0.6 of the RR after the one before,
  // then the pause that makes up for them.
  spec.rr.assign(300, kRR);
  spec.rr[29] = 120;
  spec.rr[30] = 120;
  spec.rr[31] = 2 * kRR + (kRR - 120);
  spec.kinds.assign(300, test::BeatKind::Normal);
  spec.kinds[30] = spec.kinds[31] = test::BeatKind::VentricularPremature;
  const auto seen = playThroughTheChain(test::generateSyntheticEcg(spec));
  EXPECT_TRUE(seen.has(" - групповая желудочковая экстрасистолия ")) << ::testing::PrintToString(seen.lines);
  EXPECT_LE(seen.mostLines, 6u);
  EXPECT_LE(seen.longestLine, 70u);
}

TEST(MonitorLiveEndToEnd, FourShortIntervalsGiveTheTachycardiaLine) {
  auto spec = baseSpec(60);
  spec.rr.assign(300, kRR);
  // A sudden run at twice the rate (the running normal RR follows a slower
  // speed-up half-way every beat, and the intervals then no longer count as
  // short).
  for (int k = 30; k < 40; ++k) spec.rr[static_cast<std::size_t>(k)] = kRR / 2;
  const auto seen = playThroughTheChain(test::generateSyntheticEcg(spec));
  EXPECT_TRUE(seen.has(" - Пароксизмальная тахикардия ")) << ::testing::PrintToString(seen.lines);
  EXPECT_LE(seen.mostLines, 6u);
  EXPECT_LE(seen.longestLine, 70u);
}

TEST(MonitorLiveEndToEnd, AnSTElevationInOneLeadIsStated) {
  auto ecg = test::generateSyntheticEcg(baseSpec(90));
  constexpr int kV2 = 8;
  for (std::size_t b = 30; b < ecg.leadBeats.size(); ++b) {
    const auto& t = ecg.leadBeats[b][kV2 - 1];
    for (int i = t.qrsEnd + 1; i <= t.tEnd && i <= ecg.samples; ++i) ecg.leads[kV2 - 1][static_cast<std::size_t>(i - 1)] += 15;
  }
  const auto seen = playThroughTheChain(ecg);
  EXPECT_TRUE(seen.has(" - в  V2 отв. сегмент ST поднялся на ")) << ::testing::PrintToString(seen.lines);
  for (const auto& l : seen.lines)
    if (l.find("сегмент ST") != std::string::npos) {
      EXPECT_NE(l.find(" V2 "), std::string::npos) << l;
    }
  EXPECT_LE(seen.mostLines, 6u);
  EXPECT_LE(seen.longestLine, 70u);
}

TEST(MonitorLiveEndToEnd, AConductionChangeMidRunGivesTheDynamicsLine) {
  auto spec = baseSpec(120);
  // From beat 60 on every beat conducts slowly: the wide QRS and the T of
  // the ventricular template behind the normal P wave and PQ.
  spec.rr.assign(300, kRR);
  const auto normal = test::normalBeat(), wide = test::ventricularBeat();
  spec.kinds.assign(300, test::BeatKind::Normal);
  for (int k = 60; k < 300; ++k) spec.kinds[static_cast<std::size_t>(k)] = test::BeatKind::VentricularPremature;
  spec.ventricular = wide;
  for (std::size_t l = 0; l < 8; ++l) spec.ventricular.leads[l].p = normal.leads[l].p;
  const auto seen = playThroughTheChain(test::generateSyntheticEcg(spec));
  EXPECT_TRUE(seen.has(" ухудшение внутрижелудочковой проводимости")) << ::testing::PrintToString(seen.lines);
  EXPECT_LE(seen.mostLines, 6u);
  EXPECT_LE(seen.longestLine, 70u);
}

}  // namespace
