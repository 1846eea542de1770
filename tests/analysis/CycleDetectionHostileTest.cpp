// Stage 1 on signals no heart makes: it ends in time, stays inside its tables
// (checked indices in the sanitizer build) and either refuses with one reason
// line or leaves a consistent cycle table.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CycleFixtures.h"

namespace talvesk::analysis {
namespace {

struct HostileCase {
  std::string name;
  int channels;
  int seconds;
  std::function<int(int lead, int i)> sample;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class StageOneHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(StageOneHostile, EndsInTimeWithATableOrAReason) {
  const auto& c = GetParam();
  AnalysisRecord record;
  record.LeadList[0] = static_cast<std::int16_t>(c.channels);
  record.RecordSeconds = c.seconds;
  for (int lead = 1; lead <= kLeads; ++lead)
    for (int i = 1; i <= kSampleRows; ++i) record.sample(lead, i) = static_cast<std::int16_t>(c.sample(lead, i));
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false);
  const auto start = std::chrono::steady_clock::now();
  const auto run = test::runStageOne(std::move(wa));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const WorkArea& w = *run.wa;
  if (w.AnalysisFailed) {
    ASSERT_EQ(run.zakl.size(), 1u);
    EXPECT_TRUE(run.zakl[0] == " Мало нормальных комплексов, ЭКГ не подлежит анализу " ||
                run.zakl[0] == kFewNormalCyclesReason)
        << run.zakl[0];
    return;
  }
  EXPECT_TRUE(run.zakl.empty());
  EXPECT_GT(w.Css, 0);
  EXPECT_GT(w.R_R, 0);
  for (int column = 1; column <= w.ColumnCount; ++column) {
    ASSERT_LE(w.Cikl[column], kMaxCycles);
    for (int i = 1; i <= w.Cikl[column]; ++i) {
      EXPECT_GE(w.X6(column, i), 0);
      EXPECT_LE(w.X6(column, i), w.AnalysisSampleCount);
      EXPECT_LE(w.Eks(column, i), 4);
    }
  }
}

int noise(int lead, int i) {
  static const std::vector<int> values = [] {
    std::mt19937 gen(11);
    std::vector<int> v(static_cast<std::size_t>(kLeads * kSampleRows));
    for (auto& x : v) x = static_cast<int>(gen() % 64001) - 32000;
    return v;
  }();
  return values[static_cast<std::size_t>((lead - 1) * kSampleRows + i - 1)];
}

// A rhythm whose samples come from a generated ECG (0 past its end).
std::function<int(int, int)> generated(test::SyntheticEcgSpec spec) {
  auto ecg = std::make_shared<test::SyntheticEcg>(test::generateSyntheticEcg(spec));
  return [ecg](int lead, int i) { return i <= ecg->samples ? int{ecg->sample(lead, i)} : 0; };
}

test::SyntheticEcgSpec noisyFast() {
  auto spec = test::rhythmAt(250, 60);
  spec.tremor = 15;
  spec.mains = 30;
  spec.drift = 300;
  return spec;
}

test::SyntheticEcgSpec bigeminy() {
  auto spec = test::rhythmAt(70, 10);
  for (int beat = 1; beat < 12; beat += 2) test::makePremature(spec, beat, 0.6);
  return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StageOneHostile,
    ::testing::Values(
        HostileCase{"Noise", 12, 10, noise}, HostileCase{"NoiseOneChannel", 1, 60, noise},
        HostileCase{"SquareWaveSlow", 12, 10, [](int, int i) { return (i / 50) % 2 ? 32000 : -32000; }},
        HostileCase{"SquareWaveFast", 6, 60, [](int, int i) { return i % 2 ? 32767 : -32768; }},
        HostileCase{"SquareWaveOneChannel", 1, 60, [](int, int i) { return (i / 7) % 2 ? 3000 : -3000; }},
        HostileCase{"Spikes", 12, 10, [](int, int i) { return i % 97 == 0 ? 2000 : 0; }},
        HostileCase{"Sawtooth", 3, 10, [](int lead, int i) { return (i * lead) % 180 - 90; }},
        HostileCase{"NoisyFastMinute", 12, 60, generated(noisyFast())},
        HostileCase{"NoisyFastMinuteOneChannel", 1, 60, generated(noisyFast())},
        HostileCase{"Bigeminy", 12, 10, generated(bigeminy())},
        HostileCase{"BigeminyTwoChannels", 2, 10, generated(bigeminy())}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvesk::analysis
