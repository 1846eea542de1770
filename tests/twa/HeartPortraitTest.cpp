// The heart portrait's layer: which colour each region's pixels get for the
// grades of the conclusion and of the alternans report.
#include <gtest/gtest.h>

#include <set>

#include "twa/HeartPortrait.h"

using namespace talvesk::twa;

namespace {

// A pixel of table `t` that lies in no other table (its middle row's middle).
std::pair<int, int> probe(int t) {
  const auto& spans = heartTables()[static_cast<std::size_t>(t)];
  const Span& s = spans[spans.size() / 2];
  return {(s.x1 + s.x2) / 2, s.y};
}

std::uint32_t at(const std::vector<std::uint32_t>& layer, int t) {
  const auto [x, y] = probe(t);
  return layer[static_cast<std::size_t>(y) * kHeartWidth + static_cast<std::size_t>(x)];
}

const std::vector<int> kVentricles = {2, 17, 6, 5, 8, 9, 10, 13, 14, 15, 16};

}  // namespace

TEST(HeartPortraitTest, TablesLieApartButTheAtriumsInnerRegion) {
  std::vector<int> owner(static_cast<std::size_t>(kHeartWidth) * kHeartHeight, 0);
  int spans = 0;
  for (int t = 1; t <= 17; ++t) {
    const auto& table = heartTables()[static_cast<std::size_t>(t)];
    ASSERT_FALSE(table.empty()) << t;
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].y, table[i].y) << "ordered by row, S" << t;
    for (const Span& s : table) {
      ++spans;
      if (s.y >= kHeartHeight) continue;
      for (int x = s.x1; x < s.x2; ++x) {
        int& o = owner[static_cast<std::size_t>(s.y) * kHeartWidth + static_cast<std::size_t>(x)];
        if (o != 0) {
          EXPECT_TRUE(o == 1 && t == 11) << "S" << t << " meets S" << o << " at " << x << "," << s.y;
        }
        o = t;
      }
    }
  }
  EXPECT_GT(spans, 1000);
  // One table reaches past the layer's last row; painting clips it.
  EXPECT_EQ(heartTables()[17].back().y, kHeartHeight);
}

TEST(HeartPortraitTest, AllGradesZeroShowTheBaseColourInsideTheRegionsOnly) {
  const auto layer = paintHeartLayer({}, {});
  for (int t = 1; t <= 17; ++t) EXPECT_EQ(at(layer, t), kHeartBaseColour) << t;
  EXPECT_EQ(layer[0], 0u);
  EXPECT_EQ(layer[static_cast<std::size_t>(440) * kHeartWidth + 470], 0u) << "between the two views";
  EXPECT_EQ(layer[static_cast<std::size_t>(kHeartHeight - 1) * kHeartWidth + 715], kHeartBaseColour) << "clipped, not lost";
}

TEST(HeartPortraitTest, AnInnerRegionRepaintsOnlyAboveItsEnclosingOne) {
  HeartRegionGrades h{};
  AlternansGrades a{};
  h[13] = 3;
  a[1] = 3;
  auto layer = paintHeartLayer(h, a);
  for (const int t : {1, 7, 12}) EXPECT_EQ(at(layer, t), gradeColour(3)) << t;
  a[1] = 4;
  layer = paintHeartLayer(h, a);
  EXPECT_EQ(at(layer, 1), gradeColour(4));
  EXPECT_EQ(at(layer, 11), gradeColour(4)) << "inside the atrium, with the atrium";
  EXPECT_EQ(at(layer, 7), gradeColour(3)) << "region 4 keeps region 13's colour";

  // Region 11 needs a grade above the atrium's both grades and region 13's.
  h = {};
  a = {};
  h[11] = 4;
  h[1] = 3;
  layer = paintHeartLayer(h, a);
  EXPECT_EQ(at(layer, 11), gradeColour(4));
  a[1] = 4;
  layer = paintHeartLayer(h, a);
  EXPECT_EQ(at(layer, 11), gradeColour(4)) << "region 1 painted it at 4; region 11 does not repaint";
  EXPECT_EQ(at(layer, 1), gradeColour(4));
  a[1] = 5;
  EXPECT_EQ(at(paintHeartLayer(h, a), 11), gradeColour(5));
}

TEST(HeartPortraitTest, VentricularGradeFiveRepaintsOnlyFromSixOn) {
  HeartRegionGrades h{};
  AlternansGrades a{};
  h[15] = 5;
  auto layer = paintHeartLayer(h, a);
  for (const int t : kVentricles) EXPECT_EQ(at(layer, t), gradeColour(5)) << t;
  EXPECT_EQ(at(layer, 1), kHeartBaseColour);
  // Equal grades do not repaint; a higher alternans grade does, in its own tables.
  a[2] = 5;
  a[7] = 6;
  h[14] = 5;
  layer = paintHeartLayer(h, a);
  for (const int t : {10, 14}) EXPECT_EQ(at(layer, t), gradeColour(6)) << t;
  for (const int t : {2, 17, 9, 15}) EXPECT_EQ(at(layer, t), gradeColour(5)) << t;
  // Region 14 above 15: its tables take its grade; inside it only higher grades repaint.
  h[14] = 6;
  a[8] = 6;
  a[9] = 7;
  layer = paintHeartLayer(h, a);
  EXPECT_EQ(at(layer, 9), gradeColour(6));
  EXPECT_EQ(at(layer, 15), gradeColour(7));
  EXPECT_EQ(at(layer, 2), gradeColour(5)) << "region 2 is not inside region 14";
  // Regions 12 and 16 take the conclusion's grade alone.
  h[12] = 2;
  h[16] = 1;
  layer = paintHeartLayer(h, a);
  EXPECT_EQ(at(layer, 3), gradeColour(2));
  EXPECT_EQ(at(layer, 4), gradeColour(1));
}

TEST(HeartPortraitTest, GradeColours) {
  EXPECT_EQ(gradeColour(0), kHeartBaseColour);
  EXPECT_EQ(gradeColour(1), 0xFF99D9EAu);
  EXPECT_EQ(gradeColour(4), 0xFFF8F807u);
  EXPECT_EQ(gradeColour(7), 0xFFA80D00u);
  EXPECT_EQ(gradeColour(9), kHeartBaseColour);
}
