// The right-side searches, the conduction change and the cycle choice over the
// real ECGs, each lead-cycle prepared as the stage-3 driver prepares it after
// stages 1 and 2: every record ends in time, the points of a measured
// lead-cycle lie in order, most lead-cycles are measured, and on the
// annotated records J and the T end lie near the cardiologists' marks (a
// check for gross faults, not a target the thresholds are fitted to).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "RealEcg.h"
#include "RightSideFixtures.h"
#include "WaveMarks.h"
#include "analysis/ConductionChange.h"
#include "analysis/CycleChoice.h"

namespace talvesk::analysis {
namespace {

struct Tally {
  int leadCycles = 0, measured = 0, averagedLeads = 0, leads = 0;
  std::vector<int> jOffsets, tEndOffsets;  // measured minus marked, samples
};

// The mark of `lead` whose span holds `x`, else the nearest one.
const test::WaveMark* markNear(const std::vector<test::WaveMark>& marks, int x) {
  const test::WaveMark* best = nullptr;
  for (const auto& m : marks)
    if (!best || std::abs((m.onset + m.offset) / 2 - x) < std::abs((best->onset + best->offset) / 2 - x)) best = &m;
  return best;
}

void measureRecord(const std::filesystem::path& file, Tally& tally, bool withMarks) {
  std::string error;
  const auto ecg = test::loadRealEcgCsv(file, &error);
  ASSERT_TRUE(ecg) << error;
  auto record = test::recordFrom(*ecg);
  std::vector<std::string> zakl;
  auto wa = test::measuredToStageTwo(record, &zakl);
  ASSERT_TRUE(zakl.empty()) << ecg->name << ": " << zakl.front();
  const auto start = std::chrono::steady_clock::now();
  wa->Approx.ApproxPass = 1;
  test::runApproximationPass(*wa, test::wholeLeadCycle());
  test::columnDataFromMarks(*wa);
  CheckConductionChange(*wa);
  ChooseLeadCycles(*wa);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << ecg->name;

  std::optional<std::array<test::LeadWaveMarks, 12>> marks;
  if (withMarks) {
    marks = test::loadWaveMarks(file, &error);
    ASSERT_TRUE(marks) << error;
  }
  for (int column = 1; column <= columnCount(*wa); ++column) {
    for (int k = 1; k <= wa->ChannelCount; ++k) {
      const int lead = columnLead(*wa, column, k);
      if (lead == 0) continue;
      ++tally.leads;
      if (wa->LeadCycleClass(lead, 0) == 0) ++tally.averagedLeads;
      for (int cycle = 1; cycle <= cycleCount(*wa, column); ++cycle) {
        if (wa->LeadCycleClass(lead, cycle) == 2) continue;
        ++tally.leadCycles;
        if (wa->LeadCycleClass(lead, cycle) != 0) continue;
        ++tally.measured;
        auto p = [&](int n) { return static_cast<int>(wa->KeyPoints(lead, cycle, n)); };
        const std::string where = ecg->name + " lead " + std::to_string(lead) + " cycle " + std::to_string(cycle);
        EXPECT_LT(p(6), p(13)) << where;
        EXPECT_LE(p(13), p(18)) << where;
        EXPECT_LE(p(18), p(20)) << where;
        if (p(16) != 0) {
          EXPECT_LT(p(13), p(16)) << where;
          EXPECT_LE(p(16), p(18)) << where;
        }
        if (!marks) continue;
        const auto& m = (*marks)[static_cast<std::size_t>(lead - 1)];
        if (const auto* qrs = markNear(m.qrs, p(13)); qrs && std::abs(qrs->offset - p(13)) < 40)
          tally.jOffsets.push_back(p(13) - qrs->offset);
        if (const auto* t = markNear(m.t, p(18)); t && p(16) != 0 && std::abs(t->offset - p(18)) < 60)
          tally.tEndOffsets.push_back(p(18) - t->offset);
      }
    }
  }
}

int median(std::vector<int> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
int medianAbs(std::vector<int> v) {
  for (int& x : v) x = std::abs(x);
  return median(std::move(v));
}

Tally measureAll(const std::vector<std::filesystem::path>& files, bool withMarks) {
  Tally tally;
  EXPECT_EQ(files.size(), 40u);
  for (const auto& file : files) measureRecord(file, tally, withMarks);
  // Most lead-cycles of real recordings are measured on both sides, and most
  // leads get an averaged complex.
  EXPECT_GT(tally.measured, tally.leadCycles * 7 / 10) << tally.measured << " of " << tally.leadCycles;
  EXPECT_GT(tally.averagedLeads, tally.leads * 9 / 10) << tally.averagedLeads << " of " << tally.leads;
  return tally;
}

TEST(RightSideRealEcg, DiagnosedRecords) { measureAll(test::realEcgFiles(), false); }

TEST(RightSideRealEcg, AnnotatedRecordsLieNearTheMarks) {
  const Tally t = measureAll(test::annotatedEcgFiles(), true);
  std::cout << "J minus marked QRS offset: median " << median(t.jOffsets) << ", median size " << medianAbs(t.jOffsets)
            << " samples over " << t.jOffsets.size() << " lead-cycles\n"
            << "T end minus marked T offset: median " << median(t.tEndOffsets) << ", median size "
            << medianAbs(t.tEndOffsets) << " samples over " << t.tEndOffsets.size() << " lead-cycles\n";
  ASSERT_GT(t.jOffsets.size(), 1000u);
  ASSERT_GT(t.tEndOffsets.size(), 1000u);
  // Gross faults only: a J or T end habitually 40 or 60 ms away.
  EXPECT_LE(medianAbs(t.jOffsets), 10);
  EXPECT_LE(medianAbs(t.tEndOffsets), 15);
}

}  // namespace
}  // namespace talvesk::analysis
