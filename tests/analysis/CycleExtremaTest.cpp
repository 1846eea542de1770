// The extremum scan on broken-line complexes whose corners are the answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/CycleExtrema.h"

namespace talvesk::analysis {
namespace {

constexpr int kOnset = 100;  // sample of the complex's first corner

// Lead 1 of a one-channel work area: 0 everywhere except the broken line
// through (kOnset + offset, amplitude) corners.
std::unique_ptr<WorkArea> complexArea(const std::vector<std::pair<int, int>>& corners) {
  auto wa = test::layoutArea(1);
  for (std::size_t k = 1; k < corners.size(); ++k) {
    const auto [x0, y0] = corners[k - 1];
    const auto [x1, y1] = corners[k];
    for (int x = x0; x <= x1; ++x) wa->EcgSamples(1, kOnset + x) = static_cast<std::int16_t>(y0 + (y1 - y0) * (x - x0) / (x1 - x0));
  }
  return wa;
}

// The nine points as offsets from kOnset; kNone for a point not found.
constexpr int kNone = -999;
std::array<int, 9> scan(WorkArea& wa, int from = kOnset - 20, int to = kOnset + 60) {
  ScanCycleExtrema(wa, leadSamples(wa, 1), from, to, 1, 1);
  std::array<int, 9> p{};
  for (int k = 0; k < 9; ++k) p[static_cast<std::size_t>(k)] = wa.CycleExtrema[k + 1] ? wa.CycleExtrema[k + 1] - kOnset : kNone;
  return p;
}

struct ShapeCase {
  std::string name;
  std::vector<std::pair<int, int>> corners;
  std::array<int, 9> points;  // Qn, Q0, R1, S1, R, S0, R2, S2, ST
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ExtremaOnShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExtremaOnShapes, PointsAreTheCorners) {
  auto wa = complexArea(GetParam().corners);
  EXPECT_EQ(scan(*wa), GetParam().points);
}

// A scan whose window lies against either end of the row reads past it (the
// edge sample stands in), while one inside reads the row directly: the same
// complex gives the same points, moved with it.
TEST_P(ExtremaOnShapes, PointsMoveWithTheComplexToTheRowEnds) {
  const auto& corners = GetParam().corners;
  for (const int onset : {21, 26, kSampleRows - 75, kSampleRows - 60}) {
    auto wa = test::layoutArea(1);
    for (std::size_t k = 1; k < corners.size(); ++k) {
      const auto [x0, y0] = corners[k - 1];
      const auto [x1, y1] = corners[k];
      for (int x = x0; x <= x1; ++x) wa->EcgSamples(1, onset + x) = static_cast<std::int16_t>(y0 + (y1 - y0) * (x - x0) / (x1 - x0));
    }
    ScanCycleExtrema(*wa, leadSamples(*wa, 1), onset - 20, onset + 60, 1, 1);
    std::array<int, 9> p{};
    for (int k = 0; k < 9; ++k) p[static_cast<std::size_t>(k)] = wa->CycleExtrema[k + 1] ? wa->CycleExtrema[k + 1] - onset : kNone;
    EXPECT_EQ(p, GetParam().points) << "complex at " << onset;
  }
}

const int N = kNone;
INSTANTIATE_TEST_SUITE_P(
    Table, ExtremaOnShapes,
    ::testing::Values(ShapeCase{"qRs", {{0, 0}, {4, -10}, {10, 120}, {16, -25}, {22, 0}}, {0, 4, N, N, 10, 16, N, N, 22}},
                      ShapeCase{"rS", {{0, 0}, {5, 25}, {12, -110}, {22, 0}}, {0, 0, N, N, 5, 12, N, N, 22}},
                      ShapeCase{"QS", {{0, 0}, {10, -150}, {22, 0}}, {0, 0, N, N, 0, 10, N, N, 22}},
                      ShapeCase{"RSRS", {{0, 0}, {5, 60}, {10, -30}, {15, 90}, {20, -20}, {26, 0}}, {0, 0, N, N, 5, 10, 15, 20, 26}},
                      ShapeCase{"wide", {{0, 0}, {15, 150}, {30, -50}, {40, 0}}, {0, 0, N, N, 15, 30, N, N, 40}},
                      ShapeCase{"rRs", {{0, 0}, {4, 10}, {8, 0}, {16, 150}, {22, -30}, {28, 0}}, {0, 0, 4, 8, 16, 22, N, N, 28}},
                      // An r of 5 units is noise: the complex starts at its s.
                      ShapeCase{"smallR", {{0, 0}, {4, 5}, {8, 0}, {16, 150}, {22, -30}, {28, 0}}, {8, 8, N, N, 16, 22, N, N, 28}}),
    [](const auto& info) { return info.param.name; });

TEST(CycleExtrema, ShortOrFlatWindowFindsNothing) {
  auto wa = complexArea({{0, 0}, {4, -10}, {10, 120}, {16, -25}, {22, 0}});
  const std::array<int, 9> none{N, N, N, N, N, N, N, N, N};
  EXPECT_EQ(scan(*wa, kOnset + 4, kOnset + 10), none);  // 6 samples
  EXPECT_EQ(scan(*wa, kOnset + 30, kOnset + 90), none);  // flat
  EXPECT_EQ(scan(*wa), (std::array<int, 9>{0, 4, N, N, 10, 16, N, N, 22}));
}

// The copy in LeadWorkB is what the scan reads when no signal is given.
TEST(CycleExtrema, ReadsTheWorkRow) {
  auto wa = complexArea({{0, 0}, {5, 25}, {12, -110}, {22, 0}});
  copyLeadToWork(*wa, 1);
  for (int i = 1; i <= kSampleRows; ++i) wa->EcgSamples(1, i) = 0;
  ScanCycleExtrema(*wa, kOnset - 20, kOnset + 60, 1, 1);
  EXPECT_EQ(wa->CycleExtrema[kExR], kOnset + 5);
  EXPECT_EQ(wa->CycleExtrema[kExS0], kOnset + 12);
  EXPECT_EQ(wa->SearchThresholds[1], 2);
  EXPECT_EQ(wa->SearchThresholdNext, 5);
}

// With a known isoline the level at izl is reported; a complex standing on a
// drifting baseline keeps its points.
TEST(CycleExtrema, IsolineGuidesTheScan) {
  auto wa = complexArea({{0, 0}, {4, -10}, {10, 120}, {16, -25}, {22, 0}});
  for (int i = 1; i <= 400; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>(wa->EcgSamples(1, i) + 40 + i / 5);
  wa->izl(1, 1) = 90;
  wa->diz(1, 1) = 20;
  wa->uiz(1, 1) = 0.2f;
  EXPECT_EQ(scan(*wa), (std::array<int, 9>{0, 4, N, N, 10, 16, N, N, 22}));
  EXPECT_FLOAT_EQ(wa->IsolineLevel, 57.6f);  // mean of samples 88..92
}

// The guide line starts from the stored Single level: a mean of 1000.2 is
// 1000.2000122, so 72 samples on with a drift of -0.1 the guide lies just above
// 993 and a bottom at 993 stops the walk there; from the unrounded 1000.2 it
// would lie just below and the walk would go on down to 960.
TEST(CycleExtrema, GuideStartsFromTheStoredSingleLevel) {
  auto wa = test::layoutArea(1);
  for (int i = 1; i <= 400; ++i) wa->EcgSamples(1, i) = 1000;
  wa->EcgSamples(1, 100) = 1001;  // samples 98..102 sum to 5001
  for (int x = 150; x <= 160; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(1000 + 10 * (x - 150));
  for (int x = 161; x <= 172; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(1100 - 9 * (x - 160) + (x == 172 ? 1 : 0));
  const int tail[] = {993, 993, 990, 980, 970, 960};
  for (int k = 0; k < 6; ++k) wa->EcgSamples(1, 173 + k) = static_cast<std::int16_t>(tail[k]);
  for (int x = 179; x <= 190; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(960 + 40 * (x - 178) / 12);
  wa->izl(1, 1) = 100;
  wa->diz(1, 1) = 20;
  wa->uiz(1, 1) = -0.1f;
  ASSERT_EQ(wa->EcgSamples(1, 172), 993);
  ScanCycleExtrema(*wa, leadSamples(*wa, 1), 130, 230, 1, 1);
  EXPECT_EQ(wa->CycleExtrema[kExR], 160);
  EXPECT_EQ(wa->CycleExtrema[kExS0], 172);
}

}  // namespace
}  // namespace talvesk::analysis
