// Lead form codes by votes over the usable cycles, and the refusal for a lead
// without an averaged complex.

#include <gtest/gtest.h>

#include <vector>

#include "CycleFixtures.h"
#include "StageThreeFixtures.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/LeadComplexes.h"
#include "analysis/LeadForms.h"

namespace talvesk::analysis {
namespace {

// One column of 12 leads with ten usable cycles.
std::unique_ptr<WorkArea> votingArea() {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = 10;
  for (int n = 1; n <= 12; ++n) wa->LeadNames[n] = n == 2 ? "II" : "L" + std::to_string(n);
  for (int c = 1; c <= 10; ++c) wa->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(100 * c);
  for (int n = 1; n <= 12; ++n) {
    wa->C3(n, 0, 7) = 5;
    for (int c = 1; c <= 10; ++c) wa->C3(n, c, 5) = wa->C3(n, c, 7) = 5;  // R: polarity class 2
  }
  return wa;
}

TEST(LeadForms, ALeadWithoutAComplexRefusesUnlessExempt) {
  struct Case {
    int lead;
    int verification, layout;
    bool refused;
  };
  const Case cases[] = {{2, 0, 0, true}, {1, 0, 0, false}, {3, 0, 0, false}, {5, 0, 0, false},
                        {2, 1, 0, false}, {2, 0, 4, false}, {8, 0, 0, true}};
  for (const auto& c : cases) {
    auto wa = votingArea();
    wa->LeadCycleClass(c.lead, 0) = 1;
    wa->C3(c.lead, 0, 7) = 0;
    wa->VerificationMode = static_cast<std::uint8_t>(c.verification);
    wa->RecordKind = static_cast<std::uint8_t>(c.layout);
    ClassifyLeadForms(*wa);
    EXPECT_EQ(wa->AnalysisFailed == 1, c.refused) << c.lead << " " << c.verification << " " << c.layout;
  }
  auto wa = votingArea();
  wa->LeadCycleClass(2, 0) = 1;
  wa->C3(2, 0, 7) = 0;
  wa->LeadComplexFlags(3, 8) = 0;
  ClassifyLeadForms(*wa);
  EXPECT_EQ(wa->LeadComplexFlags(1, 8), 9) << "leads before the refusing one are classified";
  EXPECT_EQ(wa->LeadComplexFlags(3, 8), 0) << "no lead after it";
}

TEST(LeadForms, PreExcitationAndBlockVotes) {
  struct Case {
    int preExcited, notched;
    int code2, code6;
  };
  // Ten usable cycles: more than half pre-excited gives code 2; four cycles
  // with a notched R (flag 6 = 5) give block form 5, three give 6.
  const Case cases[] = {{6, 0, 2, 0}, {3, 0, 0, 0}, {0, 4, 0, 6}, {0, 3, 0, 6}, {0, 1, 0, 0}};
  for (const auto& c : cases) {
    auto wa = votingArea();
    for (int k = 1; k <= c.preExcited; ++k) wa->P3(4, k, 2) = 2;
    for (int k = 1; k <= c.notched; ++k) wa->P3(4, k, 6) = 5;
    wa->C3(4, 0, 5) = 1.5f;  // R and R' below the block size: a 5 becomes 6
    ClassifyLeadForms(*wa);
    EXPECT_EQ(wa->LeadComplexFlags(4, 2), c.code2) << c.preExcited << "/" << c.notched;
    EXPECT_EQ(wa->LeadComplexFlags(4, 6), c.code6) << c.preExcited << "/" << c.notched;
  }
}

TEST(LeadForms, TypicalCycleParametersAndClasses) {
  auto wa = votingArea();
  const float r[10] = {9, 10, 10, 11, 30, 10, 9, 10, 11, 10};  // one outlier
  for (int c = 1; c <= 10; ++c) {
    wa->C3(4, c, 5) = r[c - 1];
    wa->C3(4, c, 7) = r[c - 1];
    wa->C3(4, c, 10) = 0.2f;
  }
  wa->Eks(1, 5) = 4;  // the outlier is ectopic anyway
  ClassifyLeadForms(*wa);
  EXPECT_EQ(wa->TC(4, 7), 10.0f);
  EXPECT_EQ(wa->C3(4, 0, 7), 10.0f);
  EXPECT_EQ(wa->LeadComplexFlags(4, 8), 9);
  EXPECT_EQ(wa->LeadComplexFlags(4, 3), 2);
  EXPECT_EQ(wa->LeadComplexFlags(4, 4), 1);
  EXPECT_FLOAT_EQ(wa->TC(4, 45), 10.2f);
}

// Each typical parameter comes from the cycle whose summed distance to all
// listed cycles is smallest; of equal sums the earliest cycle wins.
TEST(LeadForms, TypicalParameterIsTheEarliestClosestCycle) {
  struct Case {
    std::vector<float> r;
    float typical;
  };
  const Case cases[] = {
      {{1, 3}, 1},           // equal sums: the first
      {{3, 1}, 3},           // the same the other way round
      {{5, 1, 2, 3}, 2},     // 2 and 3 tie at 5: the earlier
      {{5, 1, 3, 2}, 3},     // the earlier of the tie is now 3
      {{7, 7, 1, 7, 1}, 7},  // a repeated value
      {{1, 3, 3, 2}, 3},     // the best repeated at once, tied by a later one
      {{2, 2, 1, 3}, 2},     // a repeat of the best: the earlier stays
      {{4}, 4},              // one cycle
  };
  for (const auto& c : cases) {
    auto wa = votingArea();
    wa->Cikl[1] = static_cast<std::uint8_t>(c.r.size());
    for (std::size_t i = 0; i < c.r.size(); ++i) wa->C3(4, static_cast<int>(i) + 1, 7) = c.r[i];
    ClassifyLeadForms(*wa);
    EXPECT_EQ(wa->TC(4, 7), c.typical) << ::testing::PrintToString(c.r);
    EXPECT_EQ(wa->C3(4, 0, 7), c.typical) << ::testing::PrintToString(c.r);
  }
}

TEST(LeadForms, GeneratedRecord) {
  auto m = test::measureGenerated({});
  WorkArea& wa = *m->wa;
  ApproximateLeadComplexes(wa);
  ASSERT_EQ(wa.AnalysisFailed, 0);
  RemeasureCycles(wa, 0);
  ClassifyLeadForms(wa);
  ASSERT_EQ(wa.AnalysisFailed, 0);
  for (int lead = 1; lead <= 12; ++lead) EXPECT_EQ(wa.LeadComplexFlags(lead, 8), 9) << lead;
  EXPECT_EQ(wa.LeadComplexFlags(2, 5), 2) << "II: positive T";
  EXPECT_EQ(wa.LeadComplexFlags(7, 5), 3) << "V1: negative T";
  EXPECT_EQ(wa.LeadComplexFlags(11, 3), 2) << "V5: tall R";
}

}  // namespace
}  // namespace talvesk::analysis
