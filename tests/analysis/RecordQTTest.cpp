// Lead P and T form codes, the record QT, the atrial-wave correction and the
// rate class.

#include <gtest/gtest.h>

#include "CycleFixtures.h"
#include "analysis/LeadForms.h"
#include "analysis/RecordQT.h"

namespace talvesk::analysis {
namespace {

TEST(LeadPForm, AmplitudeTable) {
  struct Case {
    float a1, a2, e1, e2;
    int code;
  };
  const Case cases[] = {
      {0.3f, 0.25f, 0, 0, 4},  // both above 0.1, sum 0.55, ratio 1.2
      {0.3f, 0.1f, 0, 0, 1},   // the second not above 0.1
      {0.5f, 0.1f, 0, 0, 2},
      {0.5f, 0.45f, 0, 0, 4},
      {0.1f, 0.5f, 0, 0, 3},
      {0.45f, 0.06f, 0, 0, 2},
      {0.42f, 0.1f, 0, 0, 2},      // sum 0.52 but 0.42 is not below 4 x 0.1
      {0.2f, 0.05f, 0.3f, 0.3f, 4},  // the P-energy amplitudes show both components
  };
  for (const auto& c : cases) {
    auto wa = test::layoutArea(12);
    wa->TC(3, 1) = c.a1;
    wa->TC(3, 2) = c.a2;
    wa->PEnergyAmp1[3] = c.e1;
    wa->PEnergyAmp2[3] = c.e2;
    SetLeadPForm(*wa, 3);
    EXPECT_EQ(wa->LeadComplexFlags(3, 1), c.code) << c.a1 << " " << c.a2;
    // Parameter 3 comes from the measured pair alone: the last row expects 0.2 although its energy
    // amplitudes are 0.3.
    EXPECT_EQ(wa->TC(3, 3), std::max(c.a1, c.a2));
  }
}

// Parameter 17 is compared between the lead table (60) and cycle 0, the averaged complex (80), and
// the larger is written back to the table.
TEST(LeadPForm, Parameter17TakesTheLargerAndSetsCode10) {
  auto wa = test::layoutArea(12);
  wa->TC(2, 17) = 60;
  wa->C3(2, 0, 17) = 80;
  SetLeadPForm(*wa, 2);
  EXPECT_EQ(wa->TC(2, 17), 80);
  EXPECT_EQ(wa->LeadComplexFlags(2, 10), 1);
  // The first call left 80 in the table, so it must be lowered here, or the larger value would
  // still be 80 and the code would stay 1.
  wa->TC(2, 17) = 74.9f;
  wa->C3(2, 0, 17) = 10;
  SetLeadPForm(*wa, 2);
  EXPECT_EQ(wa->LeadComplexFlags(2, 10), 2);
}

// p and q are the sizes of the positive and negative T components, both given without a sign. They
// go to parameters 13 and 14.
struct TFormCase {
  const char* name;
  int lead;
  float p, q, st, s11, r7;
  int age, diagnosis, trepet;
  int code;
};

// Neighbouring rows mostly change one input, to pin one condition each. The 0.2 margin seen at T
// 1.0 does not hold at 0.9: in lead II an R of 10 gives 1.0, which is below 1.1 yet yields code 7.
TEST(LeadTForm, AmplitudeTable) {
  const TFormCase cases[] = {
      {"biphasic", 2, 0.5f, 0.45f, 0, 0, 0, 40, 0, 0, 4},
      {"low", 2, 0.5f, 0.15f, 0, 0, 0, 40, 0, 0, 7},
      {"negative larger", 2, 0.2f, 0.5f, 0, 0, 0, 40, 0, 0, 10},
      {"positive", 2, 1.0f, 0, 0, 0, 5, 40, 0, 0, 2},
      {"positive, tall R", 2, 1.0f, 0, 0, 0, 11.5f, 40, 0, 0, 2},       // 1.15 not above 1.0 + 0.2
      {"positive, taller R", 2, 1.0f, 0, 0, 0, 12.5f, 40, 0, 0, 7},     // 1.25 above 1.2
      {"no margin with diagnosis 5", 2, 1.0f, 0, 0, 0, 11.5f, 40, 5, 0, 7},
      {"lead I divisor 12", 1, 0.9f, 0, 0, 0, 10.0f, 40, 0, 0, 2},       // 10/12 = 0.83 not above 0.9
      {"lead II divisor 10", 2, 0.9f, 0, 0, 0, 10.0f, 40, 0, 0, 7},      // 1.0 above 0.9
      {"child chest lead", 11, 0.9f, 0, 0, 0, 20.0f, 12, 0, 0, 2},
      {"negative", 2, 0.1f, 0.95f, 0, -0.6f, 0, 40, 0, 0, 3},
      {"negative with flutter", 2, 0.1f, 0.95f, 0, -0.6f, 0, 40, 0, 3, 10},
      {"large negative", 2, 0.95f, 0.95f, 0, 0, 0, 40, 0, 0, 4},
  };
  for (const auto& c : cases) {
    auto wa = test::layoutArea(12);
    wa->TC(c.lead, 13) = c.p;
    wa->TC(c.lead, 14) = c.q;
    wa->TC(c.lead, 12) = c.st;
    wa->TC(c.lead, 11) = c.s11;
    wa->TC(c.lead, 7) = c.r7;
    // The averaged complex gets the same amplitudes as the table, because a component missing
    // there can make LeadTForm clear the table's one.
    wa->C3(c.lead, 0, 13) = c.p;
    wa->C3(c.lead, 0, 14) = c.q;
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    wa->FlutterAmplitude[c.lead] = static_cast<std::int16_t>(c.trepet);
    setHeaderWord(wa->RecordHeader, header::DiagnosCode1, static_cast<std::int16_t>(c.diagnosis));
    EXPECT_EQ(LeadTForm(*wa, c.lead), c.code) << c.name;
  }
}

// The averaged T has only a negative part, so the table's positive 0.45 is set to 0 in place and
// the form becomes plain negative, code 3.
TEST(LeadTForm, AOneSidedAveragedTDropsTheTinyOtherComponent) {
  auto wa = test::layoutArea(12);
  wa->C3(2, 0, 13) = 0;
  wa->C3(2, 0, 14) = 0.9f;
  wa->TC(2, 13) = 0.45f;
  wa->TC(2, 14) = 0.95f;
  wa->TC(2, 11) = -0.6f;
  EXPECT_EQ(LeadTForm(*wa, 2), 3);
  EXPECT_EQ(wa->TC(2, 13), 0);
}

// One column of two leads, 10 s; lead 2 has a clear T and the QT ends of its
// normal cycles at `ends` samples after the column's R.
std::unique_ptr<WorkArea> qtArea(const std::vector<int>& ends, float t13, float t14) {
  auto wa = test::layoutArea(2);
  // The sample positions below are 16-bit: 100 + 250 * c fits up to cycle 130, so `ends` must not
  // be longer.
  wa->Cikl[1] = static_cast<std::uint8_t>(ends.size());
  for (int n = 1; n <= 2; ++n) {
    // Lead 1 keeps a T too unclear to count, so the result rests on lead 2 alone.
    wa->TC(n, 13) = n == 2 ? t13 : 0.3f;
    wa->TC(n, 14) = n == 2 ? t14 : 0.1f;
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    wa->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(100 + 250 * c);
    for (int n = 1; n <= 2; ++n) {
      wa->KeyPoints(n, c, 6) = static_cast<std::int16_t>(100 + 250 * c + 2);  // lead R 2 samples late
      // An end at 100 is stored as 98 / 250 = 0.392 s from the lead's own R. Only with the
      // 2-sample delay added back does it give 0.4 s from the column's R.
      wa->C3(n, c, 29) = static_cast<float>((ends[i] - 2) / 250.0);
    }
  }
  return wa;
}

// The five kept ends sum to 500, mean 100 samples or 0.4 s. With the 130 included the mean would
// be 105, or 0.42 s.
TEST(RecordQT, WeightedMeanOfTheClusteredEnds) {
  // 100 samples in most cycles, one outlier at 130 left out of the mean.
  auto wa = qtArea({100, 100, 102, 98, 130, 100}, 0.8f, 0.2f);
  MeasureRecordQT(*wa);
  EXPECT_FLOAT_EQ(wa->RecordQT, 0.4f);
  EXPECT_FLOAT_EQ(wa->TC(0, 29), 0.4f);
}

TEST(RecordQT, ExtrasystolesAndUnclearTLeadsDoNotCount) {
  auto wa = qtArea({100, 100, 110, 110, 110}, 0.8f, 0.2f);
  // Marking the first two cycles leaves three ends of 110, hence 0.44 s. Counting all five would
  // give 106 samples, 0.424 s.
  wa->Eks(1, 1) = 4;
  wa->Eks(1, 2) = 4;
  MeasureRecordQT(*wa);
  EXPECT_FLOAT_EQ(wa->RecordQT, 0.44f);
  auto flat = qtArea({100, 100, 100, 100}, 0.4f, 0.4f);
  // An old value is planted to show that a record without a usable T overwrites it with 0.
  flat->TC(0, 29) = 0.3f;
  MeasureRecordQT(*flat);
  EXPECT_EQ(flat->RecordQT, 0.0f);
  EXPECT_EQ(flat->TC(0, 29), 0.0f);
}

TEST(RecordQT, TooFewNormalCyclesGiveNoQT) {
  // 10 s = 1 window: 2 close cycles are needed.
  auto wa = qtArea({100, 100}, 1.0f, 0);
  // One marked cycle leaves a single normal one, short of the two needed.
  wa->Eks(1, 2) = 1;
  MeasureRecordQT(*wa);
  EXPECT_EQ(wa->RecordQT, 0.0f);
}

// Class 2 is a slow rate, 3 a fast one and 1 lies between. For an adult of 40 the lower bound 60
// belongs to class 1 and the upper bound 90 to class 3. Ages of 0 and below are judged like an
// infant's: 144 is still class 1.
TEST(RateClass, AgeTable) {
  struct Case {
    int age;
    float rate;
    int cls;
  };
  const Case cases[] = {
      {10, 95, 3}, {10, 94, 1}, {10, 67, 2}, {10, 68, 1},
      {40, 59.9f, 2}, {40, 60, 1}, {40, 89.9f, 1}, {40, 90, 3},
      {16, 95, 3}, {15, 89, 1}, {15, 90, 3},
      {1, 99, 2}, {1, 145, 3}, {0, 99, 2}, {-3, 144, 1},
  };
  for (const auto& c : cases) {
    auto wa = test::layoutArea(12);
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    wa->TC(0, 31) = c.rate;
    RateClass(*wa);
    EXPECT_EQ(wa->SummaryCodes[32], c.cls) << "age " << c.age << " rate " << c.rate;
    EXPECT_EQ(wa->PatientAge, c.age) << "the age is an input";
  }
}

TEST(AtrialWaves, WithoutFindingsOnlyHalfTheMeasuredLevelCounts) {
  auto wa = test::layoutArea(1);
  wa->TC(1, 4) = 0.5f;
  wa->TC(1, 12) = -0.3f;
  wa->TC(1, 14) = 0.1f;
  wa->TC(1, 7) = 1.0f;
  wa->TC(1, 13) = 1.2f;
  wa->TC(1, 43) = 2.0f;  // ignored: no fibrillation or flutter finding
  wa->TC(1, 44) = 0.4f;  // d = 0.2
  CorrectForAtrialWaves(*wa);
  EXPECT_FLOAT_EQ(wa->TC(1, 4), 0.4f);   // positive parameter 4 loses d / 2
  EXPECT_FLOAT_EQ(wa->TC(1, 12), -0.1f);  // negative: + d
  EXPECT_FLOAT_EQ(wa->TC(1, 14), 0.0f);   // within d: 0
  EXPECT_FLOAT_EQ(wa->TC(1, 13), 1.0f);   // T at least R: - d
  // The form is set again from the reduced amplitudes: 1.0 positive and 0 negative give the
  // positive code 2.
  EXPECT_EQ(wa->LeadComplexFlags(1, 5), 2);

  auto small = test::layoutArea(1);
  small->TC(1, 4) = 0.5f;
  small->TC(1, 44) = 0.18f;  // d = 0.09: nothing reduced
  // The code 3 planted here must survive, since the form is left alone when nothing is reduced.
  small->LeadComplexFlags(1, 5) = 3;
  CorrectForAtrialWaves(*small);
  EXPECT_FLOAT_EQ(small->TC(1, 4), 0.5f);
  EXPECT_EQ(small->LeadComplexFlags(1, 5), 3);
}

// With entry 12 set, the whole 0.3 is taken off, not half: 1.5 is at least R and drops to 1.2,
// while 0.6 stays.
TEST(AtrialWaves, FlutterLevelAndBiphasicTAdjustment) {
  auto wa = test::layoutArea(1);
  wa->Ar[12] = 1;
  wa->TC(1, 43) = 0.3f;  // full level with entry 12
  wa->TC(1, 7) = 1.0f;
  wa->TC(1, 13) = 0.6f;  // below R: kept
  wa->TC(1, 14) = 1.5f;
  CorrectForAtrialWaves(*wa);
  EXPECT_FLOAT_EQ(wa->TC(1, 14), 1.2f);
  EXPECT_FLOAT_EQ(wa->TC(1, 13), 0.6f);
  EXPECT_EQ(wa->LeadComplexFlags(1, 5), 4);

  auto low = test::layoutArea(1);  // no wave level, a stage-2 level of 40 (0.8)
  low->FlutterAmplitudeMax = 40;
  // Starting from the biphasic code 4 makes the change to 7 visible once parameter 14 has fallen
  // to 0.
  low->LeadComplexFlags(1, 5) = 4;
  low->TC(1, 13) = 0.7f;
  low->TC(1, 14) = 0.5f;
  CorrectForAtrialWaves(*low);
  EXPECT_FLOAT_EQ(low->TC(1, 14), 0.0f);
  EXPECT_EQ(low->LeadComplexFlags(1, 5), 7);
}

}  // namespace
}  // namespace talvesk::analysis
