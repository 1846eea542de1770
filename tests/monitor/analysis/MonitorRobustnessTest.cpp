// The live analysis on signals it was not made for: every real ECG of the
// test data taken to 200 per second and analysed window after window, and
// hostile windows (flat, full scale, noise, missing samples). Each window must
// end, in bounded time, with either a failure or results inside the window.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "MonitorSignals.h"
#include "RealEcg.h"
#include "StoredForm.h"
#include "monitor/analysis/MonitorFeeding.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// What a finished window may leave, failed or not.
void expectSaneResults(const MonitorWorkArea& a) {
  // These two bounds are checked even when the window failed; the checks below them apply only to
  // a window that held.
  EXPECT_LE(a.WindowCycleCount, 3);
  EXPECT_LE(a.CycleCount, 15);
  if (a.MonitorAnalysisFailed != 0) return;
  EXPECT_GE(a.WindowCycleCount, 1);
  EXPECT_GT(a.HeartRate, 0);
  for (int c = 1; c <= a.WindowCycleCount; ++c) {
    // R positions and cycle spans count window samples from 1, so 1 and 800 are both allowed.
    EXPECT_GE(a.WindowCycleR[c], 1);
    EXPECT_LE(a.WindowCycleR[c], 800);
    EXPECT_GE(a.CycleSpanLeft[c], 1);
    EXPECT_LE(a.CycleSpanRight[c], 800);
  }
}

// Analyses every whole 800-sample window of the record; returns how many held.
int analyseEveryWindow(MonitorWorkArea& a, const std::array<std::vector<std::int16_t>, 12>& leads, int leadCount,
                       std::vector<int>* rates = nullptr) {
  // The selection is filled in ring row order, while shown holds one-based lead numbers, hence the
  // minus one when indexing leads.
  const auto shown = monitorLeads(leadCount);
  const int n = static_cast<int>(leads[0].size());
  std::vector<std::int16_t> selection(shown.size());
  int held = 0;
  for (int i = 1; i <= n; ++i) {
    for (std::size_t r = 0; r < shown.size(); ++r)
      selection[r] = leads[static_cast<std::size_t>(shown[r] - 1)][static_cast<std::size_t>(i - 1)];
    monitor::PutMonitorSelection(a, selection);
    // The windows do not overlap: analysis runs after samples 800, 1600 and so on. A remainder is
    // fed but not analysed; of 2500 samples, the last 100 follow the third window. The same work
    // area serves the whole record, so each window starts from what the previous one left.
    if (i % 800 != 0) continue;
    monitor::AnalyzeWindow(a);
    expectSaneResults(a);
    if (a.MonitorAnalysisFailed == 0) {
      ++held;
      // Only windows that held add a rate, so the caller's limits are not applied to a failed
      // window.
      if (rates != nullptr) rates->push_back(a.HeartRate);
    }
  }
  return held;
}

TEST(MonitorRealEcg, EveryRecordRunsWindowByWindowAtEveryLeadCount) {
  std::vector<std::filesystem::path> files = realEcgFiles();
  const auto annotated = annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  // Stops the test when the data folders yield too few records, since the loop below would
  // otherwise pass without checking much.
  ASSERT_GE(files.size(), 80u);
  int windows = 0, held = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::string error;
    const auto loaded = loadRealEcgCsv(file, &error);
    ASSERT_TRUE(loaded.has_value()) << error;
    const auto leads = at200(storedForm(*loaded));
    for (int leadCount : {1, 3, 12}) {
      // A fresh work area for each lead count keeps ring contents and results of the previous
      // count out of this run.
      auto a = newWorkArea(leadCount);
      std::vector<int> rates;
      held += analyseEveryWindow(*a, leads, leadCount, &rates);
      // Integer division counts the same whole windows that analyseEveryWindow analyses.
      windows += static_cast<int>(leads[0].size()) / 800;
      for (int rate : rates) {
        EXPECT_GE(rate, 15);
        EXPECT_LE(rate, 400);
      }
    }
  }
  std::printf("real ECGs: %zu records, %d windows, %d held\n", files.size(), windows, held);
  EXPECT_GT(held, 0);
}

// One signal as a function of the one-based row, the one-based sample number and the random
// generator. The plain function pointer accepts only lambdas without captures, so a case that
// needs an ECG keeps it in a static local. The name becomes part of the test name and must be
// unique, with letters and digits only.
struct HostileCase {
  const char* name;
  int (*sample)(int lead, int k, std::mt19937& random);
};

class MonitorHostileWindows : public testing::TestWithParam<HostileCase> {};

TEST_P(MonitorHostileWindows, EndInBoundedTimeWithSaneResults) {
  const auto& c = GetParam();
  for (int leadCount : {1, 3, 12}) {
    SCOPED_TRACE(std::to_string(leadCount) + " leads");
    auto a = newWorkArea(leadCount);
    // The fixed seed repeats the same noise on every run and restarts it for each lead count.
    std::mt19937 random(7);
    std::vector<std::int16_t> selection(static_cast<std::size_t>(leadCount));
    const auto start = std::chrono::steady_clock::now();
    // 2400 samples make three windows, so the second and third also meet the state left by a
    // hostile one.
    for (int k = 1; k <= 2400; ++k) {
      for (int r = 1; r <= leadCount; ++r)
        selection[static_cast<std::size_t>(r - 1)] = static_cast<std::int16_t>(c.sample(r, k, random));
      monitor::PutMonitorSelection(*a, selection);
      if (k % 800 != 0) continue;
      monitor::AnalyzeWindow(*a);
      expectSaneResults(*a);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);  // three windows; a sanitizer build is slow, a hang is not
  }
}

// Limits a value to the 16-bit sample range before the caller narrows it, so that large values
// saturate instead of wrapping: an ECG sample of 100 times 400 is 40000 and becomes 32767.
int clampSample(long v) { return static_cast<int>(std::clamp<long>(v, -32768, 32767)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorHostileWindows,
    testing::Values(
        HostileCase{"Zero", [](int, int, std::mt19937&) { return 0; }},
        HostileCase{"FullScaleHigh", [](int, int, std::mt19937&) { return 32767; }},
        HostileCase{"FullScaleLow", [](int, int, std::mt19937&) { return -32768; }},
        HostileCase{"AlternatingFullScale", [](int, int k, std::mt19937&) { return k % 2 == 0 ? 32767 : -32768; }},
        HostileCase{"FullScaleNoise",
                    [](int, int, std::mt19937& r) { return static_cast<int>(r() % 65536) - 32768; }},
        HostileCase{"SmallNoise", [](int, int, std::mt19937& r) { return static_cast<int>(r() % 81) - 40; }},
        HostileCase{"MissingSamples", [](int, int, std::mt19937&) { return -32000; }},
        HostileCase{"MissingStretchesInAnEcg",
                    [](int lead, int k, std::mt19937&) {
                      // Generated once and shared by all lead counts; 13 s at 200 per second is
                      // 2600 samples, enough for the 2400 that are read.
                      static const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(90, 13));
                      // Samples 1 to 36 are missing, 37 to 110 come from the ECG, 111 to 147 are
                      // missing again, and so on. Row 1 takes lead II, the lead a one-lead monitor
                      // shows.
                      return (k / 37) % 3 == 0 ? -32000 : ecg.sample(lead == 1 ? 2 : lead, k);
                    }},
        HostileCase{"SquareWave", [](int, int k, std::mt19937&) { return (k / 20) % 2 == 0 ? 3000 : -3000; }},
        HostileCase{"SawtoothFalls", [](int, int k, std::mt19937&) { return clampSample(30000 - (k % 23) * 2700L); }},
        HostileCase{"SteepSpikesEvery5", [](int, int k, std::mt19937&) { return k % 5 == 0 ? 20000 : 0; }},
        HostileCase{"HugeEcg",
                    [](int lead, int k, std::mt19937&) {
                      // At 150 beats a minute the beats lie 80 samples apart, about ten to a
                      // window.
                      static const SyntheticEcg ecg = generateSyntheticEcg(monitorSpec(150, 13));
                      return clampSample(ecg.sample(lead == 1 ? 2 : lead, k) * 400L);
                    }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvesk::test
