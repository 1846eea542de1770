#pragma once
// Helpers of the stage-3 search tests: the searches built so far, in the
// driver's order, and generated records measured through stages 1 and 2.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "LeadCyclePrep.h"
#include "RealEcg.h"
#include "analysis/LeadComplexes.h"
#include "analysis/PWaveSide.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/TremorCheck.h"

namespace talvesk::test {

// The tremor check and the left searches, as the driver calls them.
inline LeadCycleSearches builtSearches() {
  LeadCycleSearches s;
  s.CheckTremor = static_cast<void (*)(analysis::WorkArea&, int, int, int)>(analysis::CheckTremor);
  s.LeftPart1 = analysis::ApproximateLeftPart1;
  s.LeftPart2 = analysis::ApproximateLeftPart2;
  return s;
}

// A generated ECG and its work area after stages 1 and 2.
struct MeasuredEcg {
  SyntheticEcg ecg;
  std::unique_ptr<analysis::WorkArea> wa;
};

inline std::unique_ptr<MeasuredEcg> measureGenerated(const SyntheticEcgSpec& spec) {
  auto m = std::make_unique<MeasuredEcg>();
  m->ecg = generateSyntheticEcg(spec);
  auto record = recordFrom(m->ecg);
  std::vector<std::string> zakl;
  m->wa = measuredToStageTwo(record, &zakl);
  EXPECT_TRUE(zakl.empty()) << zakl.front();
  return m;
}

// A real ECG measured through stages 1 to 3, with its name; no work area when
// the file cannot be read or a stage refuses the record.
struct RealEcgAfterStageThree {
  std::string name;
  std::unique_ptr<analysis::WorkArea> wa;
};
inline RealEcgAfterStageThree realEcgAfterStageThree(const std::filesystem::path& file) {
  std::string error;
  const auto ecg = loadRealEcgCsv(file, &error);
  EXPECT_TRUE(ecg) << error;
  if (!ecg) return {};
  auto record = recordFrom(*ecg);
  std::vector<std::string> zakl;
  auto wa = measuredToStageTwo(record, &zakl);
  if (!zakl.empty()) return {ecg->name, nullptr};
  analysis::ApproximateLeadComplexes(*wa);
  if (wa->AnalysisFailed) return {ecg->name, nullptr};
  return {ecg->name, std::move(wa)};
}

}  // namespace talvesk::test
