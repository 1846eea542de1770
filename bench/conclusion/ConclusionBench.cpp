// The conclusion of a measured record, in microseconds. A generated 10 s
// 12-lead record is measured once with the program's stages; its result tables
// are then set as a measurement of an abnormal ECG leaves them (sinus
// tachycardia, first-degree AV block, complete RBBB, inferior ST elevation),
// so that the rule set does real work. Every iteration concludes it anew,
// writing t_zakl.txt as the program does.
//
// BM_WholeMeasurement10s is the whole study as the program runs it, in
// microseconds: the generated 10 s 12-lead record at 75 beats per minute with
// light tremor (the stage benchmarks' record) is loaded and prepared, measured
// by stages 1-4, concluded, and its t_zakl.txt and t_dom.txt written, every
// iteration anew. The iterations take four such records in turn, alike but for
// the noise: the measurement keeps some answers per thread with the samples
// they read, and a study never meets the samples of the one before it, as in
// the program, where each study is another record.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "AnalysisFixtures.h"
#include "SyntheticEcg.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "conclusion/Conclusion.h"
#include "conclusion/KbSource.h"

namespace {

using namespace talvesk;

void setFindings(analysis::WorkArea& wa) {
  auto& tc = wa.TC;
  tc(0, 31) = 110;
  tc(0, 15) = 60;
  tc(0, 16) = 60;
  tc(0, 25) = 0.24f;
  tc(0, 28) = 0.13f;
  tc(0, 29) = 0.36f;
  tc(0, 39) = 25;
  wa.SummaryCodes[1] = 1;
  wa.SummaryCodes[2] = 4;
  for (int lead = 1; lead <= 12; ++lead) {
    wa.LeadComplexFlags(lead, 1) = lead == 4 ? 3 : 2;
    wa.LeadComplexFlags(lead, 5) = 2;
    tc(lead, 7) = 8;
    tc(lead, 10) = 3;
    tc(lead, 27) = 0.06f;
    tc(lead, 45) = 11;
  }
  wa.LeadComplexFlags(7, 6) = 5;
  for (int lead : {2, 3, 6}) tc(lead, 12) = 2.0f;
}

// The rule set compiled from the source tree into `tmp`; none, with the
// benchmark skipped, when it does not compile.
std::optional<conclusion::KnowledgeBase> knowledgeBase(benchmark::State& state, const test::TempDir& tmp) {
  std::vector<std::string> errors;
  if (!conclusion::compileKnowledgeBase(TALVESK_KB_SOURCE, (tmp / "US").string(), errors)) {
    state.SkipWithError("the knowledge base does not compile");
    return std::nullopt;
  }
  return conclusion::LoadKnowledgeBase(tmp / "US");
}

void BM_MakeConclusion(benchmark::State& state) {
  test::TempDir tmp;
  const auto kb = knowledgeBase(state, tmp);
  if (!kb) return;
  conclusion::ConclusionEngine engine(*kb);
  const conclusion::ConclusionInputs inputs;

  test::SyntheticEcgSpec spec;
  spec.rr = {136};
  auto record = test::recordFrom(test::generateSyntheticEcg(spec), 1);
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();
  analysis::AnalyseStudy(*wa, record, nullptr);
  if (wa->AnalysisFailed) {
    state.SkipWithError("the record was refused");
    return;
  }
  setFindings(*wa);
  for (auto _ : state) {
    state.PauseTiming();
    wa->ZaklFile.rewrite(tmp / "t_zakl.txt");
    analysis::ZaklWriteOne(*wa);
    state.ResumeTiming();
    conclusion::MakeConclusion(*wa, engine, inputs);
    benchmark::DoNotOptimize(wa->ConclusionResult);
  }
  state.counters["answers"] = [&] {
    int n = 0;
    for (int k = 1; k <= 10; ++k) n += wa->ConclusionResult[static_cast<std::size_t>(k)] != 0;
    return n;
  }();
}

void BM_WholeMeasurement10s(benchmark::State& state) {
  test::TempDir tmp;
  const auto kb = knowledgeBase(state, tmp);
  if (!kb) return;
  conclusion::ConclusionEngine engine(*kb);
  const conclusion::ConclusionInputs inputs;
  const analysis::AnalysisStages stages = conclusion::stagesWithConclusion(engine, inputs, analysis::defaultStages());

  std::vector<analysis::AnalysisRecord> records;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    test::SyntheticEcgSpec spec;
    spec.samples = 10 * test::kEcgRate;
    spec.rr = {200};
    spec.tremor = 2;
    spec.seed = seed;
    records.push_back(test::recordFrom(test::generateSyntheticEcg(spec), 1));
  }
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();
  std::size_t next = 0;
  for (auto _ : state) {
    analysis::AnalyseStudy(*wa, records[next], nullptr, stages);
    next = (next + 1) % records.size();
    benchmark::DoNotOptimize(wa->ConclusionResult);
  }
  if (wa->AnalysisFailed) state.SkipWithError("a record was refused");
  state.counters["zakl_lines"] = wa->ZaklFile.linesWritten();
}

}  // namespace

BENCHMARK(BM_WholeMeasurement10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeConclusion)->Unit(benchmark::kMicrosecond);
