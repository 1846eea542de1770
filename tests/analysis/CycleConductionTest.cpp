// The conduction check in front of one cycle.

#include <gtest/gtest.h>

#include <vector>

#include "CycleFixtures.h"
#include "analysis/CycleConduction.h"

namespace talvesk::analysis {
namespace {

// One column of 12 leads, 8 cycles 250 samples apart, R at 100 + 250 (c - 1),
// strong PQ weights.
std::unique_ptr<WorkArea> column8() {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = 8;
  wa->R_R = 250;
  wa->RR_[1] = 250;
  wa->DetectionPresets.Preset10 = 1.0f;
  for (int c = 0; c <= 8; ++c) wa->RR(1, c) = 250;
  for (int c = 1; c <= 8; ++c) {
    wa->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(100 + 250 * (c - 1));
    wa->PQWeight(1, c) = 5;
    wa->Dpq(1, c) = 0.16f;
  }
  return wa;
}

TEST(Conduction, ProgressivePqOverThreeCycles) {
  struct Case {
    float p1, p2, p3;
    bool found;
  };
  // Rows one and three both rise from 0.18 to 0.26, but row three gains 0.01 and then 0.07 where
  // row one gains 0.04 twice: the single steps decide, not the whole rise.
  const Case cases[] = {{0.18f, 0.22f, 0.26f, true}, {0.21f, 0.23f, 0.24f, false}, {0.18f, 0.19f, 0.26f, false}};
  for (const auto& c : cases) {
    auto wa = column8();
    wa->Dpq(1, 2) = c.p1, wa->Dpq(1, 3) = c.p2, wa->Dpq(1, 4) = c.p3;
    wa->PQMin = 0.18f, wa->PQMax = 0.26f;
    std::int16_t count = 0;
    CheckCycleConduction(*wa, 1, 5, 0, count);  // backward: cycles 2, 3, 4
    EXPECT_EQ(wa->ConductionState == 2, c.found) << c.p1 << " " << c.p2 << " " << c.p3;
    EXPECT_EQ(wa->Ar[10] == 1, c.found);
    if (c.found) {
      EXPECT_EQ(wa->CyclePCount, 2);
      EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.18f);
      EXPECT_FLOAT_EQ(wa->TC(0, 38), 0.26f);
    }
  }
}

TEST(Conduction, OnceFoundEveryLaterModeZeroCallGivesTwo) {
  auto wa = column8();
  // Set by hand while the PQ values stay at 0.16, so the 2 expected below comes from the
  // remembered state, not from a rise in this column.
  wa->ConductionState = 2;
  // Starts non-zero so that the 0 below shows the call clearing it.
  wa->P3(3, 7, 2) = 2;
  std::int16_t count = 0;
  CheckCycleConduction(*wa, 1, 7, 0, count);
  EXPECT_EQ(wa->CyclePCount, 2);
  EXPECT_EQ(wa->P3(3, 7, 2), 0);
  CheckCycleConduction(*wa, 1, 7, 1, count);  // mode 1 only after a long RR
  EXPECT_EQ(wa->CyclePCount, 2);
}

TEST(Conduction, ModeOneCountsAPThatAgreesWithItsMark) {
  struct Case {
    int markOffset;
    bool counted;
  };
  // The rule is no plain tolerance: marks 800 and 820 count against the P at 800, 850 and 750 do
  // not, and 920 counts again.
  const Case cases[] = {{0, true}, {20, true}, {50, false}, {-50, false}, {120, true}};
  for (const auto& c : cases) {
    auto wa = column8();
    wa->ColumnPBLPos(1, 4) = 800;
    wa->PPMark(1, 4) = static_cast<std::int16_t>(800 + c.markOffset);
    std::int16_t count = 0;
    CheckCycleConduction(*wa, 1, 4, 1, count);
    EXPECT_EQ(count == 1, c.counted) << c.markOffset;
    EXPECT_EQ(wa->CyclePCount, 0) << "mode 1 finds nothing";
  }
}

TEST(Conduction, EarlyPAndPFound) {
  auto wa = column8();
  wa->PPMean = 250;
  wa->ColumnPPos(1, 4) = 1000;  // after the T of cycle 4 (R at 850)
  wa->PAmplitudeTP(2, 4) = 9;
  wa->PPMark(1, 4) = 850;  // 150 after the previous P: early
  std::int16_t count = 0;
  CheckCycleConduction(*wa, 1, 5, 0, count);
  EXPECT_EQ(wa->CyclePPos, 1000);
  EXPECT_EQ(wa->Ar[15], 1);
  EXPECT_EQ(wa->Ar[8], 0);
  EXPECT_EQ(wa->CyclePCount, 1);
  // The area is reused: Ar[8] was just seen at 0, so the 1 below comes from the second call.
  wa->PPMark(1, 4) = 760;  // 240: on time
  CheckCycleConduction(*wa, 1, 5, 0, count);
  EXPECT_EQ(wa->Ar[8], 1);
}

TEST(Conduction, PauseWithoutPDependsOnAge) {
  // rB = 1.7 x the column mean after regular intervals that do not explain it.
  struct Case {
    int age, rb;
    bool pause;
  };
  // Against the mean of 250 the ratios are 1.7, 1.7, 1.82 and 1.52. At age 40 the limit therefore
  // lies between 1.52 and 1.7, at age 25 between 1.7 and 1.82.
  const Case cases[] = {{40, 425, true}, {25, 425, false}, {25, 455, true}, {40, 380, false}};
  for (const auto& c : cases) {
    auto wa = column8();
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    for (int k = 0; k <= 8; ++k) wa->RR(1, k) = 250;
    // The interval from cycle 4 to cycle 5. The R points stay 250 apart, so the pause exists in RR
    // alone.
    wa->RR(1, 4) = static_cast<std::int16_t>(c.rb);
    wa->PQWeight(1, 5) = 0;
    std::int16_t count = 0;
    CheckCycleConduction(*wa, 1, 5, 0, count);
    EXPECT_EQ(wa->Ar[7] == 1, c.pause) << c.age << " " << c.rb;
  }
}

TEST(Conduction, AnArtefactBeforeTheCycleEndsTheCheck) {
  auto wa = column8();
  wa->Eks(1, 4) = 3;
  // State 2 gives CyclePCount 2 in mode 0 when no artefact precedes the cycle; the 0 below shows
  // that class 3 of cycle 4 takes precedence.
  wa->ConductionState = 2;
  std::int16_t count = 0;
  CheckCycleConduction(*wa, 1, 5, 0, count);
  EXPECT_EQ(wa->CyclePCount, 0);
  EXPECT_EQ(wa->Ar[10], 0);
}

}  // namespace
}  // namespace talvesk::analysis
