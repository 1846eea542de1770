// The morphology comparison of a cycle with its leads' reference values.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "CycleFixtures.h"
#include "analysis/CycleMorphology.h"

namespace talvesk::analysis {
namespace {

constexpr int kCycle = 5;

// A column of `channels` leads and 10 cycles 250 samples apart whose every
// lead matches its reference (DW 100, QS 20, no height or width reference);
// `deviate` then changes the cycle under test.
std::unique_ptr<WorkArea> column(int channels) {
  auto wa = test::layoutArea(channels);
  wa->Cikl[1] = 10;
  wa->R_R = 250;
  wa->RR_[1] = 250;
  for (int j = 0; j <= 10; ++j) wa->RR(1, j) = 250;
  wa->Qs00 = 20;
  for (int lead = 1; lead <= channels; ++lead) {
    wa->DW0[lead] = 100;
    wa->QS0[lead] = 20;
    wa->HR0[lead] = wa->HS0[lead] = kNoSample;
    wa->VVo0[lead] = 0;
    for (int i = 1; i <= 10; ++i) {
      wa->R(lead, i) = static_cast<std::int16_t>(250 * i);
      wa->CycleDW(lead, i) = 100;
      wa->CycleQS(lead, i) = 20;
    }
  }
  return wa;
}

// The lead's complex of the cycle under test: swing 2.5 times, QRS 1.5 times the reference.
void widen(WorkArea& wa, int lead) {
  wa.CycleDW(lead, kCycle) = 250;
  wa.CycleQS(lead, kCycle) = 30;
}

TEST(CycleMorphology, WideLeadMakesAnExtrasystoleInAFewLeadRecord) {
  auto wa = column(3);
  widen(*wa, 1);
  CompareCycleMorphology(*wa, 1, kCycle);
  EXPECT_EQ(wa->Eks(1, kCycle), 4);
  EXPECT_EQ(wa->Ekstr, 1);
  // An unchanged cycle stays normal.
  CompareCycleMorphology(*wa, 1, kCycle + 1);
  EXPECT_EQ(wa->Eks(1, kCycle + 1), 0);
}

// One deviating chest lead of twelve on a cycle in time is not an
// extrasystole; once the marks are set (phase 2) the lead is marked alone.
TEST(CycleMorphology, OneDeviatingLeadOfTwelveIsMarkedOnlyInPhaseTwo) {
  auto wa = column(12);
  widen(*wa, 9);
  wa->DetectionPhase = 1;
  CompareCycleMorphology(*wa, 1, kCycle);
  EXPECT_EQ(wa->Eks(1, kCycle), 0);
  EXPECT_EQ(wa->isk(9, kCycle), 0);
  wa->DetectionPhase = 2;
  CompareCycleMorphology(*wa, 1, kCycle);
  EXPECT_EQ(wa->Eks(1, kCycle), 0);
  EXPECT_EQ(wa->isk(9, kCycle), 3);
  EXPECT_EQ(wa->Ekstr, 0);
}

// A cycle squeezed between short intervals whose limb leads deviate strongly:
// an artefact, unless the record already has an extrasystole.
TEST(CycleMorphology, DeviatingCycleBetweenShortIntervals) {
  for (int ekstr : {0, 1}) {
    auto wa = column(12);
    for (int lead : {1, 2, 3}) widen(*wa, lead);
    wa->RR(1, kCycle - 1) = 140;
    wa->RR(1, kCycle) = 150;
    wa->DetectionPhase = 2;
    wa->Ekstr = static_cast<std::int16_t>(ekstr);
    CompareCycleMorphology(*wa, 1, kCycle);
    EXPECT_EQ(wa->Eks(1, kCycle), ekstr ? 4 : 3) << ekstr;
    for (int lead : {1, 2, 3}) EXPECT_EQ(wa->isk(lead, kCycle), 3) << ekstr;
    EXPECT_EQ(wa->isk(4, kCycle), 0) << ekstr;
  }
}

// Excluded leads (isk 4 and above) do not vote, and without a mean interval
// nothing can be premature or compared by rate: the cycle stays as it was.
TEST(CycleMorphology, NoVerdictWithoutVotersOrMeanInterval) {
  const std::function<void(WorkArea&)> cases[] = {[](WorkArea& wa) { wa.isk(1, kCycle) = 4; },
                                                  [](WorkArea& wa) { wa.R_R = 0; }};
  for (const auto& change : cases) {
    auto wa = column(3);
    widen(*wa, 1);
    change(*wa);
    CompareCycleMorphology(*wa, 1, kCycle);
    EXPECT_EQ(wa->Eks(1, kCycle), 0);
    EXPECT_EQ(wa->Ekstr, 0);
  }
}

}  // namespace
}  // namespace talvesk::analysis
