// One 800-sample window of a 12-lead 75 per minute recording through the
// smoothing and the four stages of the live analysis. The window covers 4 s, so
// the live analysis keeps well inside its time when this stays far below
// 40 ms (1 %).

#include <benchmark/benchmark.h>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"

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

}  // namespace
