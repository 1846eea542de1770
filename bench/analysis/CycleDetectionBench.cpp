// Stage 1 (cycle detection) on a prepared 10 s 12-lead generated record at
// 75 beats per minute with light tremor, printed in microseconds per record.
// The record is loaded and its columns prepared once; every iteration runs the
// whole stage, which rebuilds its tables from scratch. The benchmarks of
// stages 1 to 3 and 1 to 4 take four such records, alike but for their noise,
// in turn: the measurement keeps some answers per thread with the samples they
// read, and a run never meets the samples of the run before it, as in the
// program, where each study is another record. As in the program, the records
// go through one work area, the thread's: each is loaded and prepared in it
// outside the timed part, and the stages are timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "SyntheticEcg.h"
#include "analysis/ColumnPrep.h"
#include "analysis/CycleDetection.h"
#include "analysis/CycleWaves.h"
#include "analysis/LeadComplexes.h"
#include "analysis/RhythmAnalysis.h"
#include "analysis/RecordLoading.h"

namespace {

using namespace talvesk;

analysis::AnalysisRecord generatedRecord(int seconds, int rate, std::uint32_t seed) {
  test::SyntheticEcgSpec spec;
  spec.samples = seconds * test::kEcgRate;
  spec.rr = {15000 / rate};
  spec.tremor = 2;
  spec.seed = seed;
  const auto ecg = test::generateSyntheticEcg(spec);
  analysis::AnalysisRecord record;
  record.LeadList[0] = 12;
  record.RecordSeconds = seconds;
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= ecg.samples; ++i) record.sample(lead, i) = ecg.sample(lead, i);
  return record;
}

// The record loaded into `wa` and its columns prepared, as a study starts.
void loadPrepared(analysis::WorkArea& wa, analysis::AnalysisRecord& record) {
  analysis::AnalysisStages stages;
  stages.PrepareColumnSignals = analysis::PrepareColumnSignals;
  analysis::LoadAnalysisRecord(wa, record, true, false, stages);
}

std::unique_ptr<analysis::WorkArea> preparedRecord(int seconds, int rate, std::uint32_t seed = 1) {
  auto record = generatedRecord(seconds, rate, seed);
  auto wa = analysis::makeWorkArea();
  loadPrepared(*wa, record);
  return wa;
}

// Four 10 s records at 75 beats per minute that differ in their noise, taken
// in turn through one work area: `run` times the stages of each in it.
template <class Stages>
void runInTurn(benchmark::State& state, Stages&& run) {
  std::vector<analysis::AnalysisRecord> records;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) records.push_back(generatedRecord(10, 75, seed));
  auto wa = analysis::makeWorkArea();
  std::size_t next = 0;
  bool refused = false;
  for (auto _ : state) {
    state.PauseTiming();
    loadPrepared(*wa, records[next]);
    next = (next + 1) % records.size();
    state.ResumeTiming();
    run(*wa);
    refused = refused || wa->AnalysisFailed != 0;
  }
  if (refused) state.SkipWithError("a record was refused");
}

void runStage(benchmark::State& state, int seconds) {
  auto wa = preparedRecord(seconds, 75);
  for (auto _ : state) {
    analysis::DetectCycles(*wa);
    benchmark::DoNotOptimize(wa->Css);
  }
  if (wa->AnalysisFailed || wa->Css == 0) state.SkipWithError("stage 1 refused the record");
  state.counters["cycles"] = wa->Cikl[1];
}

void BM_DetectCycles10s(benchmark::State& state) { runStage(state, 10); }

// Stages 1 and 2, and stages 1 to 3, on the 10 s record: stage 3 costs the difference.
void BM_StagesOneToThree10s(benchmark::State& state) {
  runInTurn(state, [](analysis::WorkArea& wa) {
    analysis::DetectCycles(wa);
    analysis::MeasureCycleWaves(wa);
    analysis::ApproximateLeadComplexes(wa);
    benchmark::DoNotOptimize(wa.Op1);
  });
}
// The whole measurement, stages 1 to 4.
void BM_StagesOneToFour10s(benchmark::State& state) {
  runInTurn(state, [](analysis::WorkArea& wa) {
    analysis::DetectCycles(wa);
    analysis::MeasureCycleWaves(wa);
    analysis::ApproximateLeadComplexes(wa);
    analysis::AnalyseRhythm(wa);
    benchmark::DoNotOptimize(wa.SummaryCodes[6]);
  });
}
void BM_StagesOneAndTwo10s(benchmark::State& state) {
  auto wa = preparedRecord(10, 75);
  for (auto _ : state) {
    analysis::DetectCycles(*wa);
    analysis::MeasureCycleWaves(*wa);
    benchmark::DoNotOptimize(wa->TypicalQT);
  }
}

void BM_DetectCycles60s(benchmark::State& state) { runStage(state, 60); }

}  // namespace

BENCHMARK(BM_DetectCycles10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectCycles60s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagesOneToThree10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagesOneToFour10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagesOneAndTwo10s)->Unit(benchmark::kMicrosecond);
