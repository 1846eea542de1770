// One 800-sample window of a 12-lead 75 per minute recording through the
// smoothing and the four stages of the live analysis. The window covers 4 s, so
// the live analysis keeps well inside its time when this stays far below
// 40 ms (1 %).

#include <benchmark/benchmark.h>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorLiveAnalysis.h"

namespace {

using namespace talvesk;

void BM_MonitorWindowStages1To4(benchmark::State& state) {
  const int leads = static_cast<int>(state.range(0));
  auto spec = test::monitorSpec(75, 8);
  spec.tremor = 2;
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto a = test::newWorkArea(leads);
  for (auto _ : state) {
    test::setWindow(*a, ecg, leads, 101);
    monitor::SmoothMonitorWindow(*a);
    monitor::MonitorStageDriver(*a);
    benchmark::DoNotOptimize(a->MonitorAnalysisFailed);
  }
  if (a->MonitorAnalysisFailed != 0) state.SkipWithError("the window failed");
}
BENCHMARK(BM_MonitorWindowStages1To4)->Arg(1)->Arg(3)->Arg(12)->Unit(benchmark::kMicrosecond);

// The whole live analysis of a 10-minute 12-lead recording at 200 per second,
// selection by selection on one core: the window analysis with its references,
// the tracking of every beat (a few premature ones among them), the trend
// points, ST statements and the dynamics comparison every 30 s. The counter
// x_real_time is the speed-up over the recording's own 600 s; the goal is at
// least 50.
void BM_LiveAnalysisTenMinutes(benchmark::State& state) {
  auto spec = test::monitorSpec(75, 600);
  spec.tremor = 2;
  for (int beat = 100; beat < 700; beat += 100) test::makePremature(spec, beat, 0.65);
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  std::vector<std::int16_t> selections(static_cast<std::size_t>(ecg.samples) * 12);
  for (int i = 1; i <= ecg.samples; ++i)
    for (int l = 1; l <= 12; ++l) selections[static_cast<std::size_t>(i - 1) * 12 + static_cast<std::size_t>(l - 1)] = ecg.sample(l, i);
  int beats = 0;
  for (auto _ : state) {
    state.PauseTiming();
    monitor::MonitorLiveAnalysis live(test::monitorLeads(12));
    state.ResumeTiming();
    for (int i = 0; i < ecg.samples; ++i)
      live.addLeadValues(std::span<const std::int16_t>(&selections[static_cast<std::size_t>(i) * 12], 12));
    beats = live.state().beats;
    benchmark::DoNotOptimize(beats);
  }
  if (beats < 700) state.SkipWithError("the tracking lost the beats");
  state.counters["beats"] = beats;
  state.counters["x_real_time"] =
      benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveAnalysisTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
