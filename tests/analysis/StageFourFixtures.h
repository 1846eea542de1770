#pragma once
// Helpers of the stage-3 and stage-4 tests over the real ECGs: a record
// measured through stages 1 and 2 or 1 to 3, and a run over a folder of
// records.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "LeadCyclePrep.h"
#include "RealEcg.h"
#include "analysis/LeadComplexes.h"

namespace talvesk::test {

// The real ECG of `file` after stages 1 and 2, its name in *name; nullptr when
// the file does not load or a stage refuses the record. A `patientAge` of 0 or
// more replaces the record's own.
inline std::unique_ptr<analysis::WorkArea> realEcgAfterStageTwo(const std::filesystem::path& file, std::string* name,
                                                                int patientAge = -1) {
  std::string error;
  const auto ecg = loadRealEcgCsv(file, &error);
  EXPECT_TRUE(ecg) << error;
  if (!ecg) return nullptr;
  *name = ecg->name;
  auto record = recordFrom(*ecg);
  if (patientAge >= 0) record.PatientAge = static_cast<std::int16_t>(patientAge);
  std::vector<std::string> zakl;
  auto wa = measuredToStageTwo(record, &zakl);
  if (!zakl.empty()) return nullptr;
  return wa;
}

// The same after stages 1 to 3.
inline std::unique_ptr<analysis::WorkArea> realEcgAfterStageThree(const std::filesystem::path& file, std::string* name,
                                                                  int patientAge = -1) {
  auto wa = realEcgAfterStageTwo(file, name, patientAge);
  if (!wa) return nullptr;
  analysis::ApproximateLeadComplexes(*wa);
  if (wa->AnalysisFailed) return nullptr;
  return wa;
}

// Runs `run` over the records; most records pass stages 1 to 3, and `run`
// returns whether the record reached the steps under test.
inline void expectMostRecordsReached(const std::vector<std::filesystem::path>& files,
                                     const std::function<bool(const std::filesystem::path&)>& run) {
  int reached = 0;
  for (const auto& f : files) reached += run(f) ? 1 : 0;
  EXPECT_GT(reached, static_cast<int>(files.size()) / 2);
}

}  // namespace talvesk::test
