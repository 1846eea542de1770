// The record's global intervals: TC[0, 24], [0, 25], [0, 28] and [0, 29] from
// the column points, as the doctor measures them over all leads.

#include <gtest/gtest.h>

#include "AnalysisFixtures.h"
#include "CycleFixtures.h"
#include "analysis/GlobalIntervals.h"
#include "analysis/MeasurementDriver.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

// One column of `cycles` cycles 200 samples apart whose points give P 25, PR
// 40, QRS 22 and QT 95 samples, the stage-4 values left at 0.05 s each.
std::unique_ptr<WorkArea> pointsArea(int cycles) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
  for (int c = 1; c <= cycles; ++c) {
    const int r = 100 + 200 * c;
    auto& cp = wa->ColumnPoints;
    cp.Point6(1, c) = static_cast<std::int16_t>(r);
    cp.Point1(1, c) = static_cast<std::int16_t>(r - 40);
    cp.Point5(1, c) = static_cast<std::int16_t>(r - 15);
    cp.Point13(1, c) = static_cast<std::int16_t>(r + 22);
    wa->Xt(1, c) = static_cast<std::int16_t>(r + 95);
  }
  for (int p : {24, 25, 28, 29}) wa->TC(0, p) = 0.05f;
  return wa;
}

TEST(GlobalIntervals, MediansOfTheNormalCyclesColumnPoints) {
  auto wa = pointsArea(7);
  // An extrasystole and a premature cycle with long spans take no part; one
  // normal cycle with other spans does not move the median.
  wa->Eks(1, 2) = 4;
  wa->ColumnPoints.Point13(1, 2) = static_cast<std::int16_t>(wa->ColumnPoints.Point6(1, 2) + 60);
  wa->Pre(1, 3) = 1;
  wa->Xt(1, 3) = static_cast<std::int16_t>(wa->ColumnPoints.Point6(1, 3) + 150);
  wa->ColumnPoints.Point13(1, 5) = static_cast<std::int16_t>(wa->ColumnPoints.Point6(1, 5) + 30);
  SetGlobalIntervals(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 24), 0.100f);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.160f);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.088f);
  EXPECT_FLOAT_EQ(wa->TC(0, 29), 0.380f);
  // An even count takes the mean of the middle two: QRS 22, 22, 30, 30 -> 26 samples.
  auto even = pointsArea(4);
  for (int c : {3, 4}) even->ColumnPoints.Point13(1, c) = static_cast<std::int16_t>(even->ColumnPoints.Point6(1, c) + 30);
  SetGlobalIntervals(*even);
  EXPECT_FLOAT_EQ(even->TC(0, 28), 0.104f);
}

TEST(GlobalIntervals, NoPStaysEmptyAndNoPointKeepsTheRhythmAnalysisValue) {
  struct Case {
    const char* name;
    bool pEmptied;    // the rhythm analysis found no P (fibrillation, flutter, complete block)
    bool noPOnsets;   // no cycle has a P onset
    bool noQrsEnds;   // no cycle has a QRS end or T end
    float p, pr, qrs, qt;
  };
  const Case cases[] = {
      {"all measured", false, false, false, 0.100f, 0.160f, 0.088f, 0.380f},
      {"no P by the rhythm", true, false, false, 0.0f, 0.0f, 0.088f, 0.380f},
      {"no column P onset", false, true, false, 0.05f, 0.05f, 0.088f, 0.380f},
      {"no QRS or T end", false, false, true, 0.100f, 0.160f, 0.05f, 0.05f},
  };
  for (const Case& c : cases) {
    auto wa = pointsArea(5);
    if (c.pEmptied) wa->TC(0, 24) = wa->TC(0, 25) = 0;
    for (int ci = 1; ci <= 5; ++ci) {
      if (c.noPOnsets) wa->ColumnPoints.Point1(1, ci) = 0;
      if (c.noQrsEnds) wa->ColumnPoints.Point13(1, ci) = wa->Xt(1, ci) = 0;
    }
    SetGlobalIntervals(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 24), c.p) << c.name;
    EXPECT_FLOAT_EQ(wa->TC(0, 25), c.pr) << c.name;
    EXPECT_FLOAT_EQ(wa->TC(0, 28), c.qrs) << c.name;
    EXPECT_FLOAT_EQ(wa->TC(0, 29), c.qt) << c.name;
  }
}

// The whole measurement of a generated record whose QRS ends later in the
// chest leads than in the limb leads: the record's QRS is the global one,
// from the earliest onset to the latest end over the leads, not the typical
// lead's, and PR and QT likewise.
TEST(GlobalIntervals, TheWholeMeasurementReportsTheGlobalIntervalsOfAGeneratedRecord) {
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  test::SyntheticEcgSpec spec;
  // The chest leads stretched to 30 samples (120 ms), the limb leads 22 (88 ms).
  for (std::size_t k = 2; k < 8; ++k)
    for (auto& node : spec.normal.leads[k].qrs) node.offset = node.offset * 30 / 22;
  const auto ecg = test::generateSyntheticEcg(spec);
  auto record = test::recordFrom(ecg);
  record.PatientAge = 45;
  auto wa = makeWorkArea();
  wa->DataPath = tmp.path();
  AnalyseStudy(*wa, record, nullptr);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  const auto& beat = ecg.beats.at(2);
  const double qrs = (beat.qrsEnd - beat.qrsOnset) / 250.0, pr = (beat.qrsOnset - beat.pOnset) / 250.0,
               qt = (beat.tEnd - beat.qrsOnset) / 250.0;
  EXPECT_NEAR(wa->TC(0, 28), qrs, 0.010) << "global QRS";
  EXPECT_NEAR(wa->TC(0, 25), pr, 0.010) << "global PR";
  EXPECT_NEAR(wa->TC(0, 29), qt, 0.024) << "global QT (the T end of a triangle is found late)";
  EXPECT_GT(wa->TC(0, 28), wa->TC(1, 28) + 0.016) << "longer than lead I's own QRS";
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::analysis
