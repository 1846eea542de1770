// The stage-3 searches over the real ECGs, each lead-cycle prepared as the
// driver prepares it after stages 1 and 2: every record ends in time, no
// search leaves its tables, and what the searches place is consistent.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "LeadCyclePrep.h"
#include "RealEcg.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/TremorCheck.h"

namespace talvesk::analysis {
namespace {

test::LeadCycleSearches builtSearches() {
  test::LeadCycleSearches s;
  s.CheckTremor = CheckTremor;
  s.LeftPart1 = ApproximateLeftPart1;
  return s;
}

struct Tally {
  int leadCycles = 0, usable = 0;
};

Tally approximateRecord(const std::filesystem::path& file) {
  Tally tally;
  std::string error;
  const auto ecg = test::loadRealEcgCsv(file, &error);
  EXPECT_TRUE(ecg) << error;
  if (!ecg) return tally;
  auto record = test::recordFrom(*ecg);
  std::vector<std::string> zakl;
  auto wa = test::measuredToStageTwo(record, &zakl);
  EXPECT_TRUE(zakl.empty()) << ecg->name << ": " << zakl.front();
  if (!zakl.empty()) return tally;
  const auto start = std::chrono::steady_clock::now();
  wa->Approx.ApproxPass = 1;
  test::runApproximationPass(*wa, builtSearches());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << ecg->name;
  for (int column = 1; column <= columnCount(*wa); ++column) {
    for (int cycle = 1; cycle <= cycleCount(*wa, column); ++cycle) {
      for (int k = 1; k <= wa->ChannelCount; ++k) {
        const int lead = columnLead(*wa, column, k);
        if (lead == 0 || wa->LeadCycleClass(lead, cycle) == 2) continue;
        ++tally.leadCycles;
        if (wa->LeadCycleClass(lead, cycle) == 0) ++tally.usable;
      }
    }
  }
  // The right side's broken line of the last lead-cycle is still in the record.
  EXPECT_GE(wa->Approx.NodeCount, 1) << ecg->name;
  EXPECT_LE(wa->Approx.NodeCount, 50) << ecg->name;
  return tally;
}

void approximateAll(const std::vector<std::filesystem::path>& files) {
  ASSERT_EQ(files.size(), 40u);
  Tally all;
  for (const auto& file : files) {
    const Tally t = approximateRecord(file);
    all.leadCycles += t.leadCycles;
    all.usable += t.usable;
  }
  // Most lead-cycles of real recordings can be approximated on both sides.
  EXPECT_GT(all.usable, all.leadCycles * 8 / 10) << all.usable << " of " << all.leadCycles;
}

TEST(StageThreeRealEcg, DiagnosedRecords) { approximateAll(test::realEcgFiles()); }

TEST(StageThreeRealEcg, AnnotatedRecords) { approximateAll(test::annotatedEcgFiles()); }

}  // namespace
}  // namespace talvesk::analysis
