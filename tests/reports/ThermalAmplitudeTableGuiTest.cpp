// The amplitude table on the thermal page: the grid lines at their dots, the
// cells of the office table in their columns (a value shows as dots inside its
// cell, a value of 0 leaves the cell white), and the position line below.

#include <gtest/gtest.h>

#include <QImage>

#include "../shell/QtTestApp.h"
#include "reports/ThermalAmplitudeTable.h"
#include "reports/ThermalPageRaster.h"

namespace talvesk {
namespace {

bool black(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)) != 255; }

// Black anywhere in [x0, x1) x [y0, y1).
bool inked(const QImage& img, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (black(img, x, y)) return true;
  return false;
}

struct Drawn {
  QImage page;
  reports::ThermalAmplitudeResult res;
};

// R amplitude 15.04 in lead I, Q duration 12 ms in V6, everything else 0.
Drawn draw(int positionCode, bool verificationMode) {
  test::qtApp();
  TPacientInfo r;
  r.PacientNum = 7;
  reports::ThermalAmplitudeInput in;
  in.tc = [](int lead, int parameter) {
    if (lead == 1 && parameter == 5) return 15.04;
    if (lead == 12 && parameter == 26) return 0.012;
    return 0.0;
  };
  in.positionCode = positionCode;
  in.transitionZone = 3;
  in.verificationMode = verificationMode;
  Drawn d{reports::newThermalPage(1600), {}};
  d.res = reports::DrawAmplitudeTable(d.page, r, in);
  return d;
}

TEST(ThermalAmplitudeTable, GridLinesLieOnTheirDots) {
  const Drawn d = draw(1, false);
  const int T = d.res.tableTop;
  ASSERT_GT(T, 0);
  EXPECT_NE(d.res.patientLine.find("N7 "), std::string::npos);
  // Horizontal lines 0..14 every 40 dots; line 1 leaves the lead caption's
  // merged cell (x < 112) white.
  for (int i = 0; i <= 14; ++i) {
    const int y = T + 4 + 40 * i;
    EXPECT_TRUE(black(d.page, 600, y) || black(d.page, 600, y - 1)) << "line " << i;
    EXPECT_EQ(black(d.page, 60, y) || black(d.page, 60, y - 1), i != 1) << "line " << i;
  }
  // Vertical lines: the frame and lead column full height; the value columns
  // only below the merged caption of row 0 (whose text may cross them, but
  // no line runs through it).
  const auto lineThrough = [&](int x, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      if (!black(d.page, x, y)) return false;
    return true;
  };
  for (int x : {0, 112, 1408, 1590}) EXPECT_TRUE(lineThrough(x, T + 5, T + 564)) << x;
  for (int i = 2; i <= 9; ++i) {
    const int x = 144 * i - 32;
    EXPECT_TRUE(lineThrough(x, T + 44, T + 564)) << x;
    EXPECT_FALSE(lineThrough(x, T + 6, T + 42)) << x;
  }
  // Nothing below the table but the position line.
  EXPECT_FALSE(inked(d.page, 0, T + 566, 1600, d.res.positionLineY));
}

TEST(ThermalAmplitudeTable, ValuesFillOnlyTheirCells) {
  const Drawn d = draw(1, false);
  const int T = d.res.tableTop;
  auto cell = [&](int row, int x0, int x1) {
    return inked(d.page, x0 + 4, T + 4 + 40 * row + 3, x1 - 4, T + 4 + 40 * (row + 1) - 3);
  };
  // Lead I is row 2: its R^ (column 4, x 544..688) is drawn, its P+ (column 1) is not.
  EXPECT_TRUE(cell(2, 544, 688));
  EXPECT_FALSE(cell(2, 112, 256));
  // V6 (row 13): the Q duration right-aligned in the last column, nothing else.
  EXPECT_TRUE(cell(13, 1408, 1592));
  EXPECT_FALSE(cell(13, 544, 688));
  // Every lead name in the first column.
  for (int row = 2; row <= 13; ++row) EXPECT_TRUE(cell(row, 0, 112)) << row;
}

TEST(ThermalAmplitudeTable, PositionLineFollowsTheTable) {
  struct Case {
    int code;
    bool verification;
    std::string line;
  };
  const Case cases[] = {
      {1, false, "Э.позиц:промежут.        Перех.Зона:V3"},
      {0, false, "        Перех.Зона:V3"},
      {1, true, ""},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(c.code, c.verification);
    EXPECT_EQ(d.res.positionLine, c.line);
    EXPECT_EQ(d.res.positionLineY, d.res.tableTop + 568);
    EXPECT_EQ(inked(d.page, 0, d.res.positionLineY, 1600, 832), !c.verification) << c.code;
  }
}

}  // namespace
}  // namespace talvesk
