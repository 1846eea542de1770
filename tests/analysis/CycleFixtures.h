#pragma once
// Helpers of the cycle-detection tests: stage 1 run on a prepared record with
// its t_zakl.txt lines, and small work areas laid out for the routines that
// work on hand-filled tables.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PreparationFixtures.h"
#include "TestSupport.h"
#include "analysis/CycleDetection.h"
#include "analysis/RecordLoading.h"

namespace talvesk::test {

struct StageOneRun {
  std::unique_ptr<analysis::WorkArea> wa;
  std::vector<std::string> zakl;  // lines of t_zakl.txt the stage wrote
};

// Prepares the record and runs stage 1 directly (not through the driver, so a
// table index out of range fails the test instead of becoming a refusal).
inline StageOneRun runStageOne(std::unique_ptr<analysis::WorkArea> wa) {
  TempDir dir;
  wa->DataPath = dir.path();
  wa->ZaklFile.rewrite(dir / "t_zakl.txt");
  analysis::DetectCycles(*wa);
  wa->ZaklFile.close();
  StageOneRun run{std::move(wa), {}};
  run.zakl = readCp1251Lines(dir / "t_zakl.txt");
  return run;
}

inline StageOneRun runStageOne(const SyntheticEcg& ecg, int channels = 12) {
  return runStageOne(preparedArea(ecg, channels));
}

// A record of `channels` leads and `seconds` whose sample i of each lead is
// sample(lead, i), over the whole sample row.
inline analysis::AnalysisRecord recordOfSamples(int channels, int seconds, const std::function<int(int lead, int i)>& sample) {
  analysis::AnalysisRecord record;
  record.LeadList[0] = static_cast<std::int16_t>(channels);
  record.RecordSeconds = seconds;
  for (int lead = 1; lead <= analysis::kLeads; ++lead)
    for (int i = 1; i <= analysis::kSampleRows; ++i) record.sample(lead, i) = static_cast<std::int16_t>(sample(lead, i));
  return record;
}

// A work area of one column of `channels` leads (positions 1..channels hold
// leads 1..channels) with the presets of that channel count and N samples.
inline std::unique_ptr<analysis::WorkArea> layoutArea(int channels, int samples = 2500) {
  auto wa = analysis::makeWorkArea();
  wa->ChannelCount = static_cast<std::uint8_t>(channels);
  wa->LeadCount = static_cast<std::uint8_t>(channels);
  wa->ColumnCount = 1;
  for (int k = 1; k <= analysis::kLeads; ++k) wa->LeadOrder[k] = static_cast<std::int16_t>(k);
  wa->DetectionPresets = analysis::detectionPresetsFor(channels);
  wa->AnalysisSampleCount = samples;
  wa->SampleBufLen = static_cast<std::int16_t>(std::max(samples, 2500));
  wa->SampleBufEnd = static_cast<std::int16_t>(wa->SampleBufLen + 200);
  wa->WindowCount = static_cast<float>(samples / 2500.0);
  for (int n = 1; n <= analysis::kLeads; ++n) wa->uiz.fillRow(n, 0, analysis::kMaxCycles, analysis::kNoDrift);
  return wa;
}

}  // namespace talvesk::test
