// Probe blocks: the row layout and height at 600 dpi, widths and labels, and
// the placement of blocks on probe pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reports/ProbeBlocks.h"

namespace talvesk::reports {
namespace {

std::vector<std::vector<std::int16_t>> Rows(int count, int value, bool alternating) {
  std::vector<std::vector<std::int16_t>> rows(static_cast<std::size_t>(count), std::vector<std::int16_t>(1250));
  for (auto& r : rows)
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::int16_t>(alternating && i % 2 ? -value : value);
  return rows;
}

PageMetrics Landscape() {
  PageMetrics m;
  m.pageHeightMm = 210;  // rows may end 100 dots past 4051
  return m;
}

TEST(LayoutProbeRows, Table) {
  struct Case {
    std::string name;
    int rows, value;
    bool alternating;
    int N;
    std::vector<int> baselines, next;
    int height;
  };
  const Case cases[] = {
      // 4 mm rows (94 dots), the first raised to the 5 mm top offset.
      {"flat", 3, 0, false, 1250, {118, 212, 306}, {}, 306},
      // Lower than 1 mV: the height is 1 mV and 20 dots.
      {"one flat row", 1, 0, false, 1250, {118}, {}, 256},
      // Constant 1 mV: drawn, the row ends 236 dots above its baseline ...
      {"drawn", 1, 100, false, 1250, {331}, {}, 256},
      // ... measured, the zeros past 1250 samples count.
      {"measured", 1, 100, false, 2500, {331}, {}, 331},
      // +-3 mV: rows 803 and 1512 apart; the third ends at 4536 > 4051 + 100.
      {"split", 4, 300, true, 1250, {803, 2315}, {3, 4}, 3024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = Rows(c.rows, c.value, c.alternating);
    const ProbeRowsLayout l = LayoutProbeRows(rows, c.rows, c.N, Landscape());
    EXPECT_EQ(l.baselines, c.baselines);
    EXPECT_EQ(l.next, c.next);
    EXPECT_EQ(l.height, c.height);
  }
  EXPECT_EQ(ProbeBlockHeight(100, LayoutProbeRows(Rows(3, 0, false), 3, 1250, Landscape()), 50), 456);
  EXPECT_EQ(ProbeMeasureSamples(true), 2500);
  EXPECT_EQ(ProbeMeasureSamples(false), 2000);
}

TEST(ProbeBlocks, WidthMarksLabelsTitle) {
  EXPECT_EQ(ProbeBlockWidthMm(true, 0), 250);
  EXPECT_EQ(ProbeBlockWidthMm(true, 1), 125);
  EXPECT_EQ(ProbeBlockWidthMm(false, 2), 98);
  EXPECT_EQ(ProbeSecondMarks(250), 10);
  EXPECT_EQ(ProbeSecondMarks(125), 5);
  EXPECT_EQ(ProbeLabelIndex(7, 0, 2, 1), 17);  // D, A, J whatever the codes
  EXPECT_EQ(ProbeLabelIndex(3, 1, 2, 2), 18);
  EXPECT_EQ(ProbeLabelIndex(3, 0, 9, 2), 9);
  EXPECT_EQ(ProbeBlockTitle("На вдохе"), "1mV/см 25мм/с,  На вдохе");
}

TEST(PlanProbePage, Table) {
  const int W = 6614, P = 4724;
  struct Case {
    std::string name;
    std::vector<int> heights;
    int first;
    std::vector<ProbePlacement> blocks;
    int next;
  };
  const Case cases[] = {
      {"two columns from y 40", {2000, 2000, 2000, 2000, 2000}, 0,
       {{0, 0, 40}, {1, 0, 2040}, {2, 3307, 40}, {3, 3307, 2040}}, 4},
      {"the rest on the next page", {2000, 2000, 2000, 2000, 2000}, 4, {{4, 0, 40}}, 5},
      {"a block that fits in neither column ends the page", {1000, 5000, 1000}, 0, {{0, 0, 40}}, 1},
      // Taller than an empty page: placed alone, cut, so the pages end.
      {"too tall for any page", {1000, 5000, 1000}, 1, {{1, 0, 40}}, 2},
      {"nothing left", {1000}, 1, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbePage p = PlanProbePage(c.heights, c.first, W, P);
    EXPECT_EQ(p.blocks, c.blocks);
    EXPECT_EQ(p.next, c.next);
  }
}

}  // namespace
}  // namespace talvesk::reports
