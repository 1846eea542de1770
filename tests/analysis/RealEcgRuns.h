#pragma once
// Runs of the later measurement stages over the real ECGs: a record measured
// through stages 1 to 3, and the check that most records get that far.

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

struct StageThreeRecord {
  std::string name;
  std::unique_ptr<analysis::WorkArea> wa;  // null when stages 1 to 3 refused the record
};

inline StageThreeRecord realEcgToStageThree(const std::filesystem::path& file) {
  std::string error;
  const auto ecg = loadRealEcgCsv(file, &error);
  EXPECT_TRUE(ecg) << error;
  if (!ecg) return {};
  auto record = recordFrom(*ecg);
  std::vector<std::string> zakl;
  StageThreeRecord out{ecg->name, measuredToStageTwo(record, &zakl)};
  if (zakl.empty()) analysis::ApproximateLeadComplexes(*out.wa);
  if (!zakl.empty() || out.wa->AnalysisFailed) out.wa.reset();
  return out;
}

// `runRecord` tells whether the record reached the steps under test; most
// records pass stages 1 to 3, those refused there have nothing to look at.
inline void expectMostRecordsReached(const std::vector<std::filesystem::path>& files,
                                     const std::function<bool(const std::filesystem::path&)>& runRecord) {
  int reached = 0;
  for (const auto& f : files) reached += runRecord(f) ? 1 : 0;
  EXPECT_GT(reached, static_cast<int>(files.size()) / 2);
}

}  // namespace talvesk::test
