// The averaged complex of every lead approximated again in stage 4.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "StageThreeFixtures.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/LeadComplexes.h"

namespace talvesk::analysis {
namespace {

// A generated record through stages 1 to 3.
std::unique_ptr<test::MeasuredEcg> throughStageThree(const test::SyntheticEcgSpec& spec) {
  auto m = test::measureGenerated(spec);
  ApproximateLeadComplexes(*m->wa);
  EXPECT_EQ(m->wa->AnalysisFailed, 0);
  return m;
}

struct LeadTruth {
  double r = 0, s = 0, t = 0;  // sample units
  int qrs = 0;                 // samples
};

LeadTruth truthOf(const test::LeadTemplate& l) {
  LeadTruth truth;
  for (const auto& node : l.qrs) {
    truth.r = std::max(truth.r, static_cast<double>(node.amplitude));
    if (node.offset > 6) truth.s = std::max(truth.s, static_cast<double>(-node.amplitude));
  }
  truth.t = std::abs(l.t.amplitude);
  truth.qrs = l.qrs.back().offset - l.qrs.front().offset;
  return truth;
}

TEST(Remeasure, EveryLeadOfAGeneratedRecordAgainstTheTemplates) {
  test::SyntheticEcgSpec spec;
  auto m = throughStageThree(spec);
  WorkArea& wa = *m->wa;
  const int n0 = wa.AnalysisSampleCount;
  wa.TC.fill(0);
  RemeasureCycles(wa, 0);
  EXPECT_EQ(wa.AnalysisSampleCount, n0) << "restored after the call";
  EXPECT_EQ(wa.AveragedComplexMode, 1);
  for (int lead = 1; lead <= kLeads; ++lead) {
    EXPECT_EQ(wa.LeadCycleClass(lead, 0), 0) << lead;
    EXPECT_GT(wa.TC(lead, 7) + wa.TC(lead, 10), 0) << lead;
    EXPECT_GT(wa.TC(lead, 29), 0) << lead;
    // The averaged complex lies behind the record.
    for (int i = 1; i <= WorkArea::kAveragedLength; i += 37)
      EXPECT_EQ(wa.EcgSamples(lead, wa.SampleBufLen + i), wa.AveragedComplex(lead, i));
  }
  // Measured leads with a clear QRS: the QRS duration within one sample step
  // (0.004 s); the amplitudes within 8 % or 0.5; QT (T end 95 samples after
  // the onset) and PQ (40 samples) within 3 and 4 steps. The shortfalls are
  // the measure's own, not a fault: the three-point smoothing of the column
  // preparation (centre weight 5.5 on a quiet record) takes about 2/7.5 of the
  // local slope off a triangular apex, so R 120 becomes 114 and S 110 becomes
  // 106 in the averaged complex, which the QRS measures read sample by sample;
  // the T is read on five-sample means, a further 2 to 4 units below a
  // triangular peak (35 -> 33, 45 -> 42); and the shallow P onset and T end
  // are found on those means, two or three samples off the true ones.
  for (std::size_t k = 0; k < test::kMeasuredLeads.size(); ++k) {
    const int lead = test::kMeasuredLeads[k];
    const LeadTruth truth = truthOf(spec.normal.leads[k]);
    if (std::max(truth.r, truth.s) < 100) continue;
    SCOPED_TRACE("lead " + std::to_string(lead));
    EXPECT_NEAR(wa.TC(lead, 28), truth.qrs / 250.0, 0.0041);
    auto tolerance = [](double mm) { return std::max(0.08 * mm, 0.5); };
    EXPECT_NEAR(wa.TC(lead, 7), truth.r / 10.0, tolerance(truth.r / 10.0));
    if (truth.s >= 100) {
      EXPECT_NEAR(wa.TC(lead, 10), truth.s / 10.0, tolerance(truth.s / 10.0));
    }
    const int tParam = spec.normal.leads[k].t.amplitude > 0 ? 13 : 14;
    EXPECT_NEAR(wa.TC(lead, tParam), truth.t / 10.0, tolerance(truth.t / 10.0));
    EXPECT_NEAR(wa.TC(lead, 29), 95 / 250.0, 3 * 0.004 + 1e-6);
    EXPECT_NEAR(wa.TC(lead, 25), 40 / 250.0, 4 * 0.004 + 1e-6);
  }
}

// Outside the QRS (which is kept sample by sample) the re-measured lead is
// read on the means of five-sample blocks of its averaged complex, each at its
// block's middle; the four samples after the last whole block make none.
TEST(Remeasure, FiveSampleMeansOfTheAveragedComplexAtTheBlockMiddles) {
  auto m = throughStageThree({});
  WorkArea& wa = *m->wa;
  RemeasureCycles(wa, 0);
  const int base = wa.SampleBufLen;
  for (int lead : {1, 2, 9}) {
    SCOPED_TRACE("lead " + std::to_string(lead));
    ASSERT_EQ(wa.LeadCycleClass(lead, 0), 0);
    const int qn = wa.Qn(lead, 0), st = wa.ST(lead, 0);
    ASSERT_GT(qn, base + 5);
    int means = 0;
    for (int i = 1; i <= WorkArea::kAveragedLength; ++i) {
      const int j = base + i;
      if (j >= qn - 1 && j <= st + 1) continue;
      if (i % 5 == 3 && i <= 193) {
        long sum = 0;
        for (int d = -2; d <= 2; ++d) sum += wa.AveragedComplex(lead, i + d);
        EXPECT_EQ(wa.LeadsMean5(lead, j), static_cast<std::int16_t>(std::nearbyint(sum / 5.0))) << i;
        ++means;
      } else {
        EXPECT_EQ(wa.LeadsMean5(lead, j), kNoSample) << i;
      }
    }
    EXPECT_GT(means, 20);
  }
}

TEST(Remeasure, ARejectedLeadIsNotMeasuredButItsMeansAreCleared) {
  auto m = throughStageThree({});
  WorkArea& wa = *m->wa;
  wa.LeadCycleClass(3, 0) = 1;
  wa.TC(3, 7) = 99;
  wa.LeadsMean5(3, wa.SampleBufLen + 50) = 7;
  RemeasureCycles(wa, 0);
  EXPECT_EQ(wa.TC(3, 7), 99);
  for (int i = 1; i <= WorkArea::kAveragedLength; ++i) ASSERT_EQ(wa.LeadsMean5(3, wa.SampleBufLen + i), kNoSample) << i;
  EXPECT_EQ(wa.LeadCycleClass(2, 0), 0);
}

TEST(Remeasure, ALeadWithoutAComplexIsMarkedAndKeepsItsValues) {
  auto m = throughStageThree({});
  WorkArea& wa = *m->wa;
  for (int i = 1; i <= WorkArea::kAveragedLength; ++i) wa.AveragedComplex(2, i) = 0;
  wa.TC(2, 7) = 42;
  RemeasureCycles(wa, 0);
  EXPECT_EQ(wa.LeadCycleClass(2, 0), 1);
  EXPECT_EQ(wa.TC(2, 7), 42);
  EXPECT_EQ(wa.LeadCycleClass(1, 0), 0);
}

TEST(Remeasure, TheRepeatedLeftSideRefinesThePOnlyWhereThePqAgrees) {
  auto m = throughStageThree({});
  WorkArea& wa = *m->wa;
  RemeasureCycles(wa, 0);
  const float pq = wa.TC(2, 25);
  ASSERT_GT(pq, 0);
  struct Case {
    double prelim;
    int grade;
    bool refined;
  };
  const Case cases[] = {
      {pq + 0.02, 2, true},   // within 0.03 s
      {pq + 0.035, 2, false},  // 0.03 s or more apart
      {pq, 1, false},          // the migration choice gave one cycle only
  };
  for (const auto& c : cases) {
    wa.PQPrelim = static_cast<float>(c.prelim);
    wa.MigrationLeadGrade[2] = static_cast<std::int16_t>(c.grade);
    wa.PEnergyAmp1[2] = 0.8f;  // close to the P of the complex (1.0)
    wa.PEnergyAmp2[2] = 0;
    wa.TC(2, 1) = 0.5f;
    wa.TC(2, 25) = 0.3f;
    RemeasureCycles(wa, 1);
    EXPECT_EQ(wa.TC(2, 25) != 0.3f, c.refined) << c.prelim << " grade " << c.grade;
    if (c.refined) {
      EXPECT_NEAR(wa.TC(2, 25), pq, 1e-6);
      EXPECT_GT(wa.TC(2, 1), 0.8f) << "the larger P amplitude is taken";
      EXPECT_EQ(wa.TC(2, 3), wa.TC(2, 1));
    } else {
      EXPECT_EQ(wa.TC(2, 1), 0.5f);
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
