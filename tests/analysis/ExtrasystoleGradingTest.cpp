// Grades of ventricular, aberrant and supraventricular beats from the cycle
// classes of a column.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/ExtrasystoleGrading.h"

namespace talvesk::analysis {
namespace {

// One column whose cycle classes are the digits of `eks` ('a' = 10), all
// intervals 250 samples.
std::unique_ptr<WorkArea> classes(const std::string& eks) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = static_cast<std::uint8_t>(eks.size());
  wa->R_R = 250;
  wa->RR_[1] = 250;
  wa->NormalRR = 250;
  wa->QTNormSamples = 100;
  for (int k = 0; k <= static_cast<int>(eks.size()); ++k) wa->RR(1, k) = 250;
  for (std::size_t i = 0; i < eks.size(); ++i)
    wa->Eks(1, static_cast<int>(i) + 1) = static_cast<std::uint8_t>(eks[i] == 'a' ? 10 : eks[i] - '0');
  return wa;
}

struct GradeCase {
  const char* eks;
  int ventricular, aberrant, supraventricular;
};

TEST(ExtrasystoleGrades, PatternsTable) {
  const GradeCase cases[] = {
      {"0000400000", 2, 0, 0},
      {"0400400400", 3, 0, 0},  // two trigeminy positions
      {"0404040000", 4, 0, 0},  // two bigeminy positions
      {"0404000000", 6, 0, 0},  // one bigeminy position: frequent singles for the ventricular routine
      {"0505000000", 0, 4, 0},  // ... but bigeminy for the aberrant one
      {"0101000000", 0, 0, 4},
      {"0044000000", 5, 0, 0},  // a pair
      {"0444000000", 5, 0, 0},  // a run: adjacent beats
      {"0040000400", 6, 0, 0},
      {"0055000000", 0, 5, 0},
      {"0011000000", 0, 0, 5},
      {"0015000000", 0, 5, 2},  // an aberrant pair needs one aberrant beat
      {"0010000000", 0, 0, 2},
      {"0000000000", 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = classes(c.eks);
    GradeVentricularExtrasystoles(*v);
    EXPECT_EQ(v->SummaryCodes[21], c.ventricular) << c.eks;
    EXPECT_EQ(v->Ekstr, c.ventricular) << c.eks;
    auto a = classes(c.eks);
    GradeAberrantCycles(*a);
    EXPECT_EQ(a->SummaryCodes[26], c.aberrant) << c.eks;
    auto s = classes(c.eks);
    GradeSupraventricularExtrasystoles(*s);
    EXPECT_EQ(s->SummaryCodes[17], c.supraventricular) << c.eks;
  }
}

TEST(ExtrasystoleGrades, EscapeRule) {
  // A first ventricular cycle after a long initial interval is an escape.
  auto first = classes("4000000000");
  first->RR(1, 0) = 330;  // above 1.3 R_R
  GradeVentricularExtrasystoles(*first);
  EXPECT_EQ(first->SummaryCodes[25], 2);
  EXPECT_EQ(first->SummaryCodes[21], 0);
  // After a pause of more than 1.85 times the column mean: code 4, no grade.
  auto late = classes("0000400000");
  late->RR(1, 4) = 480;
  GradeVentricularExtrasystoles(*late);
  EXPECT_EQ(late->SummaryCodes[25], 4);
  EXPECT_EQ(late->SummaryCodes[21], 0);
  auto shorter = classes("0000400000");
  shorter->RR(1, 4) = 400;
  GradeVentricularExtrasystoles(*shorter);
  EXPECT_EQ(shorter->SummaryCodes[25], 2);
  // A pair after a pause: escape code 3.
  auto pair = classes("0000440000");
  pair->RR(1, 4) = 400;
  GradeVentricularExtrasystoles(*pair);
  EXPECT_EQ(pair->SummaryCodes[25], 3);
  EXPECT_EQ(pair->SummaryCodes[21], 5);
  // With a fibrillation finding every ventricular beat is graded, none is an escape.
  auto fib = classes("0000400000");
  fib->RR(1, 4) = 480;
  fib->Ar[9] = 1;
  GradeVentricularExtrasystoles(*fib);
  EXPECT_EQ(fib->SummaryCodes[25], 0);
  EXPECT_EQ(fib->SummaryCodes[21], 2);
}

// Ectopic cycles at 1, 3, 7 and 13 (or 12): intervals 500, 1000 and 1490 (1300).
std::unique_ptr<WorkArea> parasystoleColumn(bool fits) {
  auto wa = classes(fits ? "4040004000004000" : "4040004000040000");
  if (fits) wa->RR(1, 12) = 240;
  else
    for (int k = 7; k <= 11; ++k) wa->RR(1, k) = 260;
  return wa;
}

TEST(ExtrasystoleGrades, ParasystoleBaseInterval) {
  EXPECT_TRUE(IntervalsFitParasystole(*parasystoleColumn(true), 1));
  EXPECT_FALSE(IntervalsFitParasystole(*parasystoleColumn(false), 1));
  EXPECT_FALSE(IntervalsFitParasystole(*classes("0400400000"), 1)) << "one interval is no base";
}

TEST(ExtrasystoleGrades, VariableCouplingOfVentricularBeats) {
  auto wa = classes("0040000400");
  wa->RR(1, 2) = 180;  // coupling 180 and 210: spread 30
  wa->RR(1, 7) = 210;
  GradeVentricularExtrasystoles(*wa);
  EXPECT_EQ(wa->SummaryCodes[22], 2);
  auto fixed = classes("0040000400");
  fixed->RR(1, 2) = 180;
  fixed->RR(1, 7) = 190;
  GradeVentricularExtrasystoles(*fixed);
  EXPECT_EQ(fixed->SummaryCodes[22], 0);
}

TEST(ExtrasystoleGrades, EarlyAndInterpolatedVentricularBeats) {
  auto wa = classes("0004000000");
  for (int k = 1; k <= 10; ++k) wa->ColumnPoints.Point6(1, k) = static_cast<std::int16_t>(100 + 250 * (k - 1));
  wa->ColumnPoints.Point6(1, 4) = static_cast<std::int16_t>(wa->ColumnPoints.Point6(1, 3) + 90);  // into the T
  wa->RR(1, 3) = 90;
  wa->RR(1, 4) = 170;  // 90 + 170 below the normal RR + 25: interpolated
  GradeVentricularExtrasystoles(*wa);
  EXPECT_EQ(wa->SummaryCodes[24], 4);
  auto early = classes("0004000000");
  early->RR(1, 3) = 90;
  GradeVentricularExtrasystoles(*early);  // no points: RR below 0.97 of the T span
  EXPECT_EQ(early->SummaryCodes[24], 2);
}

TEST(ExtrasystoleGrades, EarlySupraventricularBeatAndADeformedPreviousT) {
  auto early = classes("0001000000");
  early->RR(1, 3) = 80;  // below 0.9 of the T span
  GradeSupraventricularExtrasystoles(*early);
  EXPECT_EQ(early->SummaryCodes[19], 2);
  auto late = classes("0001000000");
  late->RR(1, 3) = 95;
  GradeSupraventricularExtrasystoles(*late);
  EXPECT_EQ(late->SummaryCodes[19], 0);
  // The beat starts right after the previous T, which is 3 mm taller than the averaged one.
  auto deformed = classes("0001000000");
  deformed->X6(1, 4) = 1000;
  deformed->Xt(1, 3) = 990;
  for (int lead = 1; lead <= 2; ++lead) deformed->C3(lead, 3, 13) = 1.5f;
  GradeSupraventricularExtrasystoles(*deformed);
  EXPECT_EQ(deformed->SummaryCodes[19], 3);
  auto oneLead = classes("0001000000");
  oneLead->X6(1, 4) = 1000;
  oneLead->Xt(1, 3) = 990;
  oneLead->C3(1, 3, 13) = 2.5f;  // one lead is not enough with 12 channels
  GradeSupraventricularExtrasystoles(*oneLead);
  EXPECT_EQ(oneLead->SummaryCodes[19], 0);
}

// Ventricular beats at cycles 1 and 5 of a flat record; every cycle has its
// QRS points, R and the previous T end, so both can be compared. Cycle 5 has
// an R 2.5 times that of cycle 1 in four leads.
std::unique_ptr<WorkArea> twoShapes(int firstInterval) {
  auto wa = classes("4000400000");
  wa->RR(1, 0) = static_cast<std::int16_t>(firstInterval);
  for (int k = 0; k <= 10; ++k) {
    const int qn = 40 + 250 * (k - 1);
    if (k > 0) {
      wa->ColumnPoints.Point6(1, k) = static_cast<std::int16_t>(qn + 10);
      for (int lead = 1; lead <= 12; ++lead) {
        wa->Qn(lead, k) = static_cast<std::int16_t>(qn);
        wa->S0(lead, k) = static_cast<std::int16_t>(qn + 20);
        wa->ST(lead, k) = static_cast<std::int16_t>(qn + 30);
        wa->C3(lead, k, 7) = 10.0f;
      }
    }
    wa->Xt(1, k) = static_cast<std::int16_t>(std::max(qn + 150, 20));
  }
  for (int lead = 1; lead <= 4; ++lead) wa->C3(lead, 5, 7) = 25.0f;
  return wa;
}

TEST(ExtrasystoleGrades, PolymorphicVentricularBeatsAgainstTheFirstCycle) {
  // The first cycle is the reference when an interval of more than 60 samples
  // and a T end lie before it.
  auto wa = twoShapes(250);
  GradeVentricularExtrasystoles(*wa);
  EXPECT_EQ(wa->SummaryCodes[23], 2);
  // Without that interval the first ectopic cycle after it is the reference,
  // and nothing later is compared with it.
  auto noInterval = twoShapes(50);
  GradeVentricularExtrasystoles(*noInterval);
  EXPECT_EQ(noInterval->SummaryCodes[23], 0);
}

}  // namespace
}  // namespace talvesk::analysis
