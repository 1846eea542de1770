// Nominal bands of a verification recording and the display marks of cycles.

#include <gtest/gtest.h>

#include "CycleFixtures.h"
#include "analysis/VerificationLimits.h"

namespace talvesk::analysis {
namespace {

struct BandCase {
  int lead, param;
  float measured, expected;
};

// Lead II (group 1) parameter 1 band 1.9..2.7; parameter 4 band 3.3..4.53 (f
// 0.75); V1 (group 3) parameter 26 band 0.0198..0.0228; aVR parameter 13 band
// 3.47..4.7; ST of lead II (band 0.99..1.33, measured negative).
TEST(VerificationLimits, NearValuesSnapFarValuesStay) {
  const BandCase cases[] = {
      {2, 1, 1.9f, 1.9f},    // exactly at the lower limit: unchanged
      {2, 1, 2.7f, 2.7f},    // exactly at the upper limit: unchanged
      {2, 1, 1.6f, 1.9f},    // above 0.8 lo
      {2, 1, 1.2f, 1.2f},    // below 0.8 lo and more than 0.5 below: stays
      {2, 1, 1.1f, 1.1f},    // 0.6 lo or less: stays
      {2, 1, 2.9f, 2.7f},    // below 1.1 hi
      {2, 1, 3.25f, 2.7f},   // below 1.5 hi and hi + 0.6
      {2, 1, 4.05f, 4.05f},  // 1.5 hi: stays
      {2, 4, 2.6f, 3.3f},    // f = 0.75 for parameter 4: 2.6 > 2.475
      {7, 26, 0.019f, 0.0198f},
      {7, 26, 0.0235f, 0.0228f},
      {7, 26, 0.034f, 0.034f},  // above 1.4 hi: stays
      {4, 13, 3.0f, 3.47f},
      {4, 13, 5.0f, 4.7f},
  };
  for (const auto& c : cases) {
    auto wa = test::layoutArea(12);
    wa->TC(c.lead, c.param) = c.measured;
    wa->TC(c.lead, 4) = 1;  // keeps parameter 26
    if (c.param == 4) wa->TC(c.lead, 4) = c.measured;
    ApplyVerificationLimits(*wa);
    EXPECT_FLOAT_EQ(wa->TC(c.lead, c.param), c.expected) << "lead " << c.lead << " p" << c.param << " " << c.measured;
  }
}

TEST(VerificationLimits, StFollowsTheTWaveAndSnapsNegative) {
  auto wa = test::layoutArea(12);
  wa->TC(2, 13) = 4.0f;  // positive T: ST 0.28 x 4 = 1.12, measured as -1.12 => x = -1.12 < lo: far, stays
  wa->TC(3, 13) = 1.0f;
  wa->TC(3, 14) = 4.0f;  // negative T: ST = -1.12 -> x = 1.12 inside the band
  wa->TC(5, 12) = -0.45f;  // no T: x = 0.45 near lo 0.49 of aVL -> -0.49
  wa->TC(6, 13) = 2.0f;
  wa->TC(6, 14) = 2.0f;  // equal: ST unchanged
  wa->TC(6, 12) = -0.55f;
  ApplyVerificationLimits(*wa);
  EXPECT_FLOAT_EQ(wa->TC(2, 12), static_cast<float>(0.28 * 4.0f));
  EXPECT_FLOAT_EQ(wa->TC(3, 12), static_cast<float>(-0.28 * 4.0f));
  EXPECT_FLOAT_EQ(wa->TC(5, 12), -0.49f);
  EXPECT_FLOAT_EQ(wa->TC(6, 12), -0.55f);
}

TEST(VerificationLimits, NoQWaveClearsParameter26AndRowZeroSnaps) {
  auto wa = test::layoutArea(12);
  wa->TC(8, 26) = 0.021f;
  wa->TC(0, 24) = 0.11f;   // near P band 0.1234: above 0.85 lo
  wa->TC(0, 25) = 0.21f;   // above 1.15 hi and hi + 0.03: stays
  wa->TC(0, 28) = 0.14f;   // QRS: below 1.5 hi, the hi + 0.03 test waived
  wa->TC(0, 29) = 0.5521f;
  ApplyVerificationLimits(*wa);
  EXPECT_EQ(wa->TC(8, 26), 0.0f);
  EXPECT_FLOAT_EQ(wa->TC(0, 24), 0.1234f);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.21f);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.1013f);
  EXPECT_FLOAT_EQ(wa->TC(0, 29), 0.5521f);
}

TEST(CycleMarks, ClassesAndRhythmMarksBecomeDisplayMarks) {
  struct Case {
    int eks, before, arit, mark, conduction;
  };
  const Case cases[] = {
      {1, 0, 0, 3, 0}, {2, 0, 0, 1, 0}, {3, 0, 0, 1, 0}, {4, 0, 0, 2, 0}, {5, 0, 0, 5, 0},
      {6, 0, 0, 2, 0}, {7, 0, 0, 9, 2}, {8, 0, 0, 9, 1}, {9, 0, 0, 9, 3}, {10, 0, 0, 0, 0},
      {0, 0, 1, 4, 0}, {0, 4, 5, 4, 0}, {0, 6, 7, 4, 0}, {0, 0, 8, 4, 0}, {0, 0, 6, 6, 0},
      {0, 1, 1, 0, 0},  // previous cycle supraventricular: no rhythm mark
      {0, 0, 2, 0, 0},
  };
  for (const auto& c : cases) {
    auto wa = test::layoutArea(12);
    wa->Cikl[1] = 3;
    wa->Eks(1, 1) = 0;
    wa->Arit(1, 1) = 1;
    wa->Eks(1, 2) = static_cast<std::uint8_t>(c.before);
    wa->Eks(1, 3) = static_cast<std::uint8_t>(c.eks);
    wa->Arit(1, 3) = static_cast<std::uint8_t>(c.arit);
    wa->CycleMarks(2, 7) = 5;  // stale mark of another record
    BuildCycleMarks(*wa);
    EXPECT_EQ(wa->CycleMarks(1, 3), c.mark) << c.eks << "/" << c.before << "/" << c.arit;
    EXPECT_EQ(wa->CycleConductionMarks(1, 3), c.conduction);
    EXPECT_EQ(wa->CycleMarks(1, 1), 0) << "the first cycle never gets a rhythm mark";
    EXPECT_EQ(wa->CycleMarks(2, 7), 0);
  }
}

}  // namespace
}  // namespace talvesk::analysis
