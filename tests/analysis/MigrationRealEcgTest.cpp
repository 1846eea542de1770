// The migration routines over every real ECG after stages 1 to 3 and the P
// steps in front of them: each record ends in time, no routine leaves its
// tables (bounds-checked in the sanitizer build), and the results stay in
// their ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "RealEcg.h"
#include "StageFourFixtures.h"
#include "TestSupport.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/Migration.h"
#include "analysis/PEnergy.h"
#include "analysis/PQMeasure.h"

namespace talvesk::analysis {
namespace {

// Where the P energy step left no work cycles, plain stand-ins for its
// tables from the column points and the averaged P parameters, so that the
// PQ step and the migration routines meet tables of the usual shape.
void standInPTables(WorkArea& wa) {
  std::vector<float> pqs;
  for (int col = 1; col <= columnCount(wa); ++col) {
    if (wa.WorkCycleCount[col] > 0) return;
    for (int c = 1; c <= cycleCount(wa, col); ++c) {
      const int p1 = wa.ColumnPoints.Point1(col, c), p6 = wa.ColumnPoints.Point6(col, c);
      if (wa.Eks(col, c) != 0 || p1 <= 0 || p6 <= p1) continue;
      wa.WorkCycle(col, c) = 1;
      ++wa.WorkCycleCount[col];
      wa.Dpq(col, c) = static_cast<float>((p6 - p1) / 250.0);
      float weight = 0;
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int n = columnLead(wa, col, k);
        if (n != 0) weight += wa.C3(n, c, 1) + wa.C3(n, c, 2);
      }
      wa.PQWeight(col, c) = weight;
      pqs.push_back(wa.Dpq(col, c));
    }
  }
  if (!pqs.empty()) {
    std::sort(pqs.begin(), pqs.end());
    wa.PQPrelim = pqs[pqs.size() / 2];
    wa.PQMin = pqs.front();
    wa.PQMax = pqs.back();
  }
  wa.RecordPDuration = 0.1f;
  wa.P_energ = 0;
  for (int k = 1; k <= wa.LeadCount; ++k) {
    const int n = wa.LeadOrder[k];
    if (!isLead(n)) continue;
    wa.Har(1, n) = wa.TC(n, 1);
    wa.Har(2, n) = wa.TC(n, 2);
    wa.HarValid[n] = 1;
    wa.PEnergySimCount[n] = wa.WorkCycleCount[1];
    wa.P_energ += wa.TC(n, 1) + wa.TC(n, 2);
  }
}

bool runRecord(const std::filesystem::path& file) {
  std::string name;
  auto wa = test::realEcgAfterStageThree(file, &name);
  if (!wa) return false;
  const auto start = std::chrono::steady_clock::now();
  RemeasureCycles(*wa, 0);
  MeasurePEnergy(*wa);
  if (wa->AnalysisFailed) return true;  // too few P waves: refused by the P step
  standInPTables(*wa);
  MeasurePQ(*wa);
  if (wa->AnalysisFailed) return true;
  SelectMigrationCycles(*wa);
  for (int n = 1; n <= kLeads; ++n) {
    EXPECT_GE(wa->MigrationLeadGrade[n], 0) << name;
    EXPECT_LE(wa->MigrationLeadGrade[n], 2) << name;
  }
  RemeasureCycles(*wa, 1);
  MeasurePP(*wa);
  wa->Ar_ = 1;
  AnalyseMigration(*wa);
  FindMigrationEpisodes(*wa);
  EXPECT_LE(wa->ConductionState, 3) << name;
  EXPECT_LE(wa->MigrationMarkMax, 3) << name;
  EXPECT_LE(wa->Amig, wa->LeadCount) << name;
  EXPECT_LE(wa->Amig2, wa->Amig) << name;
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) {
      EXPECT_GE(wa->MigrationMark(col, c), -1) << name;
      EXPECT_LE(wa->MigrationMark(col, c), 3) << name;
      EXPECT_GE(wa->wes_m(col, c), 0) << name;
      EXPECT_LE(wa->Eks(col, c), 11) << name;
      for (int k = 1; k <= wa->ChannelCount; ++k) {
        const int n = columnLead(*wa, col, k);
        if (n == 0) continue;
        EXPECT_GE(wa->MigrationCode(n, c), -1) << name;
        EXPECT_LE(wa->MigrationCode(n, c), 5) << name;
      }
    }
  EXPECT_GE(wa->TC(0, 35), 0.0f) << name;
  EXPECT_LT(wa->TC(0, 35), 400.0f) << name;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << name;
  return true;
}

TEST(MigrationRealEcg, DiagnosedRecords) {
  test::expectMostRecordsReached(test::realEcgFiles(), runRecord);
}

TEST(MigrationRealEcg, AnnotatedRecords) {
  test::expectMostRecordsReached(test::annotatedEcgFiles(), runRecord);
}

}  // namespace
}  // namespace talvesk::analysis
