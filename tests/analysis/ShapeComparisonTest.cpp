// T amplitude of one cycle and the lead-by-lead shape grades of two cycles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "CycleFixtures.h"
#include "analysis/Numeric.h"
#include "analysis/ShapeComparison.h"

namespace talvesk::analysis {
namespace {

TEST(ShapeGrades, AmplitudeTable) {
  struct Case {
    double t, o;
    int grade;
  };
  const Case cases[] = {
      {15, 10, 1},  {21, 10, 2}, {25, 10, 3}, {13, 10, 0},  // 1.3 o is not above 1.3 o
      {17, 10, 1},  {19, 10, 2},                             // 1.6 o needs a difference above 8
      {10, 15, -1}, {10, 21, -2}, {4, 25, -3}, {10, 10, 0},
      {3, 1, 0},    // more than twice, but a difference of 2 is no grade 1, so no grade 2
      {9, 4, 2},    // more than twice with a difference above 4: 2
      {1, 6, -2},   // a third with a difference above 4
      {0, 2.4, 0},  // a small S gone: the difference is no grade -1
      {14, 10, 0},  // ratio 1.4 but difference 4
  };
  for (const auto& c : cases) EXPECT_EQ(AmplitudeGrade(c.t, c.o), c.grade) << c.t << " vs " << c.o;
}

TEST(ShapeGrades, DurationTable) {
  struct Case {
    double d, c;
    int grade;
  };
  const Case cases[] = {
      {0.13, 0.09, 1}, {0.16, 0.09, 2}, {0.2, 0.09, 3}, {0.1, 0.09, 0},
      {0.06, 0.09, -1}, {0.04, 0.09, -2}, {0.02, 0.09, -3},
      {0.035, 0.015, 0}, {0.044, 0.0, 0},  // a reference below 0.02 s grades no lengthening
  };
  for (const auto& c : cases) EXPECT_EQ(DurationGrade(c.d, c.c), c.grade) << c.d << " vs " << c.c;
}

// One lead, one column; cycle c spans Qn 100 + 250 (c - 1) .. ST + 30 with the
// T wave `t(i)` (i from ST) on a zero baseline.
std::unique_ptr<WorkArea> tArea(int cycles, const std::function<int(int c, int i)>& t) {
  auto wa = test::layoutArea(1);
  wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
  wa->QTNormSamples = 100;
  for (int c = 1; c <= cycles; ++c) {
    const int qn = 100 + 250 * (c - 1);
    wa->Qn(1, c) = static_cast<std::int16_t>(qn);
    wa->S0(1, c) = static_cast<std::int16_t>(qn + 20);
    wa->ST(1, c) = static_cast<std::int16_t>(qn + 30);
    for (int i = 0; i < 90; ++i) wa->EcgSamples(1, qn + 30 + i) = static_cast<std::int16_t>(t(c, i));
  }
  return wa;
}

int triangle(int i, int peak, int width, int amp) {
  const int d = std::abs(i - peak);
  return d >= width ? 0 : amp * (width - d) / width;
}
// A T with a flat top of five samples, so its three-sample mean reaches `amp`.
int plateau(int i, int centre, int amp) { return std::abs(i - centre) <= 2 ? amp : 0; }

TEST(TAmplitude, PeakBiphasicFlatAndUnmeasurable) {
  auto wa = tArea(4, [](int c, int i) {
    switch (c) {
      case 1: return plateau(i, 40, 60);
      case 2: return plateau(i, 30, 50) - plateau(i, 60, 40);  // clearly biphasic
      case 3: return plateau(i, 40, -45) + plateau(i, 70, 6);  // negative, small notch
      default: return 0;
    }
  });
  MeasureTAmplitude(*wa, 1, 1, 1);
  EXPECT_EQ(wa->CycleTAmp, 60);
  MeasureTAmplitude(*wa, 1, 1, 2);
  EXPECT_EQ(wa->CycleTAmp, 90);
  MeasureTAmplitude(*wa, 1, 1, 3);
  EXPECT_EQ(wa->CycleTAmp, -45);
  MeasureTAmplitude(*wa, 1, 1, 4);
  EXPECT_EQ(wa->CycleTAmp, 1) << "a flat T is measurable";
  wa->isk(1, 4) = 4;
  MeasureTAmplitude(*wa, 1, 1, 4);
  EXPECT_EQ(wa->CycleTAmp, 0);
  wa->isk(1, 4) = 0;
  wa->ST(1, 4) = 0;
  MeasureTAmplitude(*wa, 1, 1, 4);
  EXPECT_EQ(wa->CycleTAmp, 0);
}

TEST(TAmplitude, TheNextOnsetEndsTheSpan) {
  // A T that would reach its peak only after the next cycle's onset.
  auto wa = tArea(2, [](int c, int i) { return c == 1 ? triangle(i, 80, 40, 100) : 0; });
  wa->Qn(1, 2) = static_cast<std::int16_t>(wa->ST(1, 1) + 20);
  MeasureTAmplitude(*wa, 1, 1, 1);
  EXPECT_GT(wa->CycleTAmp, 0);
  EXPECT_LT(wa->CycleTAmp, 20);
}

// The rolling three-sample sum and the roundings without a library call give
// what the plain per-sample form gives: on sloping, noisy spans reaching the
// SmallInt extremes, where thirds and halves are met often.
TEST(TAmplitude, AsThePlainPerSampleFormOnRandomSpans) {
  auto plain = [](const WorkArea& wa, int lead, int s, int first, int e) {
    const double g = wa.EcgSamples(lead, s);
    const double slope = (wa.EcgSamples(lead, e) - g) / static_cast<double>(e - s);
    long maxV = 0, minV = 0;
    for (int j = first; j < e - 2; ++j) {
      const double mean3 = (wa.EcgSamples(lead, j) + wa.EcgSamples(lead, j + 1) + wa.EcgSamples(lead, j + 2)) / 3.0;
      const long v = std::lrint(mean3 - (static_cast<double>(std::lrint((j - s) * slope)) + g));
      maxV = std::max(maxV, v);
      minV = std::min(minV, v);
    }
    long result;
    if (maxV > 0 && minV < 0) {
      const double a = static_cast<double>(maxV), b = static_cast<double>(-minV);
      result = a / b > 0.3 && b / a > 0.3 ? maxV - minV : (-minV < maxV ? maxV : minV);
    } else {
      result = maxV > 0 ? maxV : minV;
    }
    return clampToSmallInt(result == 0 ? 1 : result);
  };
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    auto wa = tArea(1, [](int, int) { return 0; });
    const bool extremes = round % 3 == 0;
    std::uniform_int_distribution<int> noise(extremes ? -32768 : -40, extremes ? 32767 : 40), drift(-3, 3);
    const int step = drift(random);
    for (int i = 60; i <= 300; ++i) wa->EcgSamples(1, i) = clampToSmallInt(noise(random) + step * (i - 60));
    wa->QTNormSamples = static_cast<std::int16_t>(60 + round);
    const int s = wa->Qn(1, 1), e = std::min(wa->S0(1, 1) + wa->QTNormSamples, wa->AnalysisSampleCount);
    MeasureTAmplitude(*wa, 1, 1, 1);
    EXPECT_EQ(wa->CycleTAmp, plain(*wa, 1, s, wa->ST(1, 1), e)) << "round " << round;
  }
}

TEST(CompareShapes, AgainstTheAveragedComplex) {
  // Lead 1 T of 40 against an averaged T of -2.0 (reference -20): opposite
  // polarity, difference 60: grade -1. Lead 2 T flat but R twice the mean.
  auto wa = tArea(1, [](int, int i) { return plateau(i, 40, 40); });
  wa->TC(1, 13) = 0;
  wa->TC(1, 14) = 2.0f;
  wa->TC(1, 7) = 10;
  wa->C3(1, 1, 7) = 10;
  {
    std::int16_t sum = -1, diff = -1, sim = -1;
    CompareCycleShapes(*wa, 1, 1, 0, sum, diff, sim);
    EXPECT_EQ(wa->ShapeGradeT[1], -1);
    EXPECT_EQ(wa->TAmpScratch, -60);
    EXPECT_EQ(sum, 1);
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(sim, 1);
  }
  wa->C3(1, 1, 7) = 25;  // +3: different
  std::int16_t sum = 0, diff = 0, sim = 0;
  CompareCycleShapes(*wa, 1, 1, 0, sum, diff, sim);
  EXPECT_EQ(wa->ShapeGrade7[1], 3);
  EXPECT_EQ(sum, 4);
  EXPECT_EQ(diff, 1);
  EXPECT_EQ(sim, 0);
}

TEST(CompareShapes, ALeadWithoutATCountsForNothing) {
  auto wa = tArea(2, [](int, int i) { return plateau(i, 40, 40); });
  wa->C3(1, 2, 7) = 40;
  wa->C3(1, 1, 7) = 10;  // grade +3 against cycle 1
  wa->ST(1, 2) = 0;      // but no T measurable
  wa->RefTAmp[1] = 40;
  std::int16_t sum = 0, diff = 0, sim = 0;
  CompareCycleShapes(*wa, 1, 2, 1, sum, diff, sim);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(sim, 0);
  // Measurable, but the reference cycle gave no T amplitude: skipped as well.
  wa->ST(1, 2) = static_cast<std::int16_t>(wa->Qn(1, 2) + 30);
  wa->RefTAmp[1] = 0;
  CompareCycleShapes(*wa, 1, 2, 1, sum, diff, sim);
  EXPECT_EQ(diff, 0);
  wa->RefTAmp[1] = 40;
  CompareCycleShapes(*wa, 1, 2, 1, sum, diff, sim);
  EXPECT_EQ(diff, 1);
  EXPECT_EQ(sum, 3);
  EXPECT_EQ(wa->ShapeGrade23[1], 0) << "the duration is graded only against the averaged complex";
}

TEST(CompareShapes, SmallWavesThatDoubleAreNoDifference) {
  // An S of 3.3 mm against 1.4 mm in the averaged complex, and a QRS part of
  // 0.044 s where the averaged complex has none: neither reaches grade 1, so
  // the lead is similar, not different.
  auto wa = tArea(1, [](int, int) { return 0; });
  wa->TC(1, 7) = wa->C3(1, 1, 7) = 8.0f;
  wa->TC(1, 10) = 1.4f;
  wa->C3(1, 1, 10) = 3.3f;
  wa->TC(1, 23) = 0.0f;
  wa->C3(1, 1, 23) = 0.044f;
  std::int16_t sum = -1, diff = -1, sim = -1;
  CompareCycleShapes(*wa, 1, 1, 0, sum, diff, sim);
  EXPECT_EQ(wa->ShapeGrade10[1], 0);
  EXPECT_EQ(wa->ShapeGrade23[1], 0);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(sim, 1);
  EXPECT_EQ(sum, 0);
  // The same S at 7 mm differs by more than 4 mm and more than twice: grade 2.
  wa->C3(1, 1, 10) = 7.0f;
  CompareCycleShapes(*wa, 1, 1, 0, sum, diff, sim);
  EXPECT_EQ(wa->ShapeGrade10[1], 2);
  EXPECT_EQ(diff, 1);
}

}  // namespace
}  // namespace talvesk::analysis
