// The stage-3 searches over the real ECGs, each lead-cycle prepared as the
// driver prepares it after stages 1 and 2: every record ends in time, no
// search leaves its tables, and what the searches place is consistent.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "StageThreeFixtures.h"
#include "RealEcg.h"
#include "TestSupport.h"

namespace talvesk::analysis {
namespace {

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
  test::runApproximationPass(*wa, test::builtSearches());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << ecg->name;
  for (int column = 1; column <= columnCount(*wa); ++column) {
    for (int cycle = 1; cycle <= cycleCount(*wa, column); ++cycle) {
      for (int k = 1; k <= wa->ChannelCount; ++k) {
        const int lead = columnLead(*wa, column, k);
        if (lead == 0 || wa->LeadCycleClass(lead, cycle) == 2) continue;
        ++tally.leadCycles;
        if (wa->LeadCycleClass(lead, cycle) != 0) continue;
        ++tally.usable;
        // The left side of a usable lead-cycle: an onset and an R apex after
        // it, and a P onset before its apex.
        auto point = [&](int p) { return int{wa->KeyPoints(lead, cycle, p)}; };
        const std::string where = ecg->name + " lead " + std::to_string(lead) + " cycle " + std::to_string(cycle);
        EXPECT_GT(point(6), 0) << where;
        EXPECT_GT(point(9), 0) << where;
        EXPECT_LE(point(6), point(9)) << where;
        if (point(4) != 0) {
          EXPECT_GT(point(1), 0) << where;
          EXPECT_LT(point(1), point(4)) << where;
        }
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

// V5 of cycle 13 of this record ends its left side with a P taken for the
// start of the R: the revision that makes it an inverted P finds no sample
// after the old onset before the column's onset, and keeps the QRS start.
TEST(StageThreeRealEcg, RevisionWithoutANewOnsetKeepsThePBeforeTheQrs) {
  const auto ecg = test::loadRealEcgCsv(test::realEcgDir() / "cinc_E07501.csv");
  ASSERT_TRUE(ecg);
  auto record = test::recordFrom(*ecg);
  auto wa = test::measuredToStageTwo(record);
  wa->Approx.ApproxPass = 1;
  test::runApproximationPass(*wa, test::builtSearches());
  constexpr int kV5 = 11;
  ASSERT_EQ(wa->LeadCycleClass(kV5, 13), 0);
  EXPECT_GT(wa->KeyPoints(kV5, 13, 4), 0);
  EXPECT_LT(wa->KeyPoints(kV5, 13, 4), wa->KeyPoints(kV5, 13, 6));
}

TEST(StageThreeRealEcg, DiagnosedRecords) { approximateAll(test::realEcgFiles()); }

TEST(StageThreeRealEcg, AnnotatedRecords) { approximateAll(test::annotatedEcgFiles()); }

}  // namespace
}  // namespace talvesk::analysis
