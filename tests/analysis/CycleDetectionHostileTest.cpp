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

// A signal of `channels` leads over `seconds`, given sample by sample.
struct Signal {
  std::string name;
  int channels;
  int seconds;
  // Both arguments count from 1.
  std::function<int(int lead, int i)> sample;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

class StageOneHostile : public ::testing::TestWithParam<Signal> {};

TEST_P(StageOneHostile, EndsInTimeWithATableOrAReason) {
  auto record = test::recordOfSamples(GetParam().channels, GetParam().seconds, GetParam().sample);
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false);
  // The clock starts after loading, so the limit covers stage 1 only. The work area is moved into
  // the run and must be read through run.wa from there on.
  const auto start = std::chrono::steady_clock::now();
  const auto run = test::runStageOne(std::move(wa));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const WorkArea& w = *run.wa;
  if (w.AnalysisFailed) {
    // Must be an ASSERT: zakl[0] is read next and does not exist in an empty list.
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
    // Stops before the loop, because a count above kMaxCycles would make the loop itself index
    // past the cycle tables.
    ASSERT_LE(w.Cikl[column], kMaxCycles);
    for (int i = 1; i <= w.Cikl[column]; ++i) {
      EXPECT_GE(w.X6(column, i), 0);
      EXPECT_LE(w.X6(column, i), w.AnalysisSampleCount);
      EXPECT_LE(w.Eks(column, i), 4);
    }
  }
}

// The table is built on the first call and kept, and the fixed seed gives the same signal in every
// run. Each lead owns kSampleRows consecutive values, so an i above that would read the next
// lead's. The remainder is cast to int before 32000 is taken off, which keeps the subtraction
// signed: 0 becomes -32000 and 64000 becomes 32000.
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
  // std::function needs a copyable callable; the shared pointer lets copies of the Signal use one
  // ECG instead of duplicating its samples.
  auto ecg = std::make_shared<test::SyntheticEcg>(test::generateSyntheticEcg(spec));
  return [ecg](int lead, int i) { return i <= ecg->samples ? int{ecg->sample(lead, i)} : 0; };
}

// At 250 beats a minute for 60 s there are more beats than the 240 cycles a column holds, so this
// also presses on the table limit.
test::SyntheticEcgSpec noisyFast() {
  auto spec = test::rhythmAt(250, 60);
  spec.tremor = 15;
  spec.mains = 30;
  spec.drift = 300;
  return spec;
}

test::SyntheticEcgSpec bigeminy() {
  auto spec = test::rhythmAt(70, 10);
  // Beats count from 0, so the odd ones come early and beat 0 stays normal.
  for (int beat = 1; beat < 12; beat += 2) test::makePremature(spec, beat, 0.6);
  return spec;
}

// SquareWaveFast jumps by 65535 between neighbouring samples, a difference that does not fit 16
// bits. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, StageOneHostile,
    ::testing::Values(
        Signal{"Noise", 12, 10, noise}, Signal{"NoiseOneChannel", 1, 60, noise},
        Signal{"SquareWaveSlow", 12, 10, [](int, int i) { return (i / 50) % 2 ? 32000 : -32000; }},
        Signal{"SquareWaveFast", 6, 60, [](int, int i) { return i % 2 ? 32767 : -32768; }},
        Signal{"SquareWaveOneChannel", 1, 60, [](int, int i) { return (i / 7) % 2 ? 3000 : -3000; }},
        Signal{"Spikes", 12, 10, [](int, int i) { return i % 97 == 0 ? 2000 : 0; }},
        Signal{"Sawtooth", 3, 10, [](int lead, int i) { return (i * lead) % 180 - 90; }},
        Signal{"NoisyFastMinute", 12, 60, generated(noisyFast())},
        Signal{"NoisyFastMinuteOneChannel", 1, 60, generated(noisyFast())},
        Signal{"Bigeminy", 12, 10, generated(bigeminy())},
        Signal{"BigeminyTwoChannels", 2, 10, generated(bigeminy())}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvesk::analysis
