// The stage-4 routines built so far over every real ECG after stages 1 to 3:
// each record ends in time, no routine leaves its tables (bounds-checked in
// the sanitizer build), and the results stay in their ranges.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "StageFourFixtures.h"
#include "StageThreeFixtures.h"
#include "RealEcg.h"
#include "TestSupport.h"
#include "analysis/CycleConduction.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/EctopicEpisodes.h"
#include "analysis/ExtrasystoleGrading.h"
#include "analysis/LeadComplexes.h"
#include "analysis/LeadForms.h"
#include "analysis/RecordQT.h"
#include "analysis/ShapeComparison.h"
#include "analysis/VentricularReview.h"
#include "analysis/VerificationLimits.h"

namespace talvesk::analysis {
namespace {

bool runRecord(const std::filesystem::path& file) {
  std::string name;
  const auto wa = test::realEcgAfterStageThree(file, &name);
  if (!wa) return false;
  const auto start = std::chrono::steady_clock::now();
  const int n0 = wa->AnalysisSampleCount;
  RemeasureCycles(*wa, 0);
  EXPECT_EQ(wa->AnalysisSampleCount, n0) << name;
  for (int k = 1; k <= wa->LeadCount; ++k) SetLeadPForm(*wa, wa->LeadOrder[k]);
  ClassifyLeadForms(*wa);
  if (wa->AnalysisFailed) return true;  // a lead without a complex: the record is refused here
  for (int k = 1; k <= wa->LeadCount; ++k) {
    const int form = wa->LeadComplexFlags(wa->LeadOrder[k], 5);
    EXPECT_TRUE(form == 2 || form == 3 || form == 4 || form == 7 || form == 10) << name;
  }
  MeasureRecordQT(*wa);
  EXPECT_GE(wa->RecordQT, 0.0f);
  EXPECT_LT(wa->RecordQT, 1.0f) << name;
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) {
      std::int16_t sum = 0, diff = 0, sim = 0;
      CompareCycleShapes(*wa, col, c, 0, sum, diff, sim);
      EXPECT_LE(diff + sim, wa->ChannelCount);
      EXPECT_LE(sum, 12 * wa->ChannelCount);
    }
  // The ectopic steps in the driver's order.
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) {
      std::int16_t count = 0;
      if (c >= 2) CheckCycleConduction(*wa, col, c, 1, count);
      if (wa->Eks(col, c) == 4) wa->VeNormalLike(col, c) = static_cast<std::int16_t>(VentricularLikeNormal(*wa, col, c));
    }
  ReclassifyVentricularCycles(*wa);
  FindAberrantCycles(*wa, 0);
  FindVentricularEpisodes(*wa);
  UnifyEctopicKinds(*wa);
  GradeVentricularExtrasystoles(*wa);
  FindAberrantCycles(*wa, 1);
  FindSupraventricularEpisodes(*wa);
  GradeVentricularExtrasystoles(*wa);
  GradeAberrantCycles(*wa);
  GradeSupraventricularExtrasystoles(*wa);
  for (int code : {17, 21, 26}) {
    EXPECT_GE(wa->SummaryCodes[code], 0) << name;
    EXPECT_LE(wa->SummaryCodes[code], 6) << name;
  }
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) EXPECT_LE(wa->Eks(col, c), 11) << name;
  wa->Ar[12] = 1;
  CorrectForAtrialWaves(*wa);
  wa->TC(0, 31) = static_cast<float>(wa->R_R > 0 ? 15000.0 / wa->R_R : 0);
  RateClass(*wa);
  EXPECT_GE(wa->SummaryCodes[32], 1);
  EXPECT_LE(wa->SummaryCodes[32], 3);
  ApplyVerificationLimits(*wa);
  BuildCycleMarks(*wa);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << name;
  return true;
}

// Most records pass stages 1 to 3; those refused there have nothing to re-measure.
TEST(StageFourRealEcg, DiagnosedRecords) {
  test::expectMostRecordsReached(test::realEcgFiles(), runRecord);
}

TEST(StageFourRealEcg, AnnotatedRecords) {
  test::expectMostRecordsReached(test::annotatedEcgFiles(), runRecord);
}

}  // namespace
}  // namespace talvesk::analysis
