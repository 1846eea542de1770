// A probe block painted at 600 dpi: the grid, the flat traces on their
// baselines, the 1 mV pulse and the labels of the kind 7 probe.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "../shell/QtTestApp.h"
#include "reports/ProbeBlocks.h"

namespace talvesk::reports {
namespace {

TEST(DrawProbeBlock, GridTracesPulseAndLabels) {
  test::qtApp();
  const std::vector<std::vector<std::int16_t>> rows(3, std::vector<std::int16_t>(1250, 0));
  std::vector<std::string> asked;
  ProbeBlockInput in;
  in.rows = rows;
  in.rowCount = 3;
  in.leadCodes = {1, 2, 3};
  in.kind = 7;
  in.title = "По Нэбу";
  in.leadName = [&asked](int i) {
    const std::string s = i == 16 ? "D" : i == 17 ? "A" : i == 18 ? "J" : "?";
    asked.push_back(s);
    return s;
  };
  in.metrics.pageHeightMm = 210;
  QImage img(6200, 1200, QImage::Format_RGB32);
  img.fill(Qt::white);
  ProbeRowsLayout l;
  {
    QPainter p(&img);
    l = DrawProbeBlock(p, in, 50, 20);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"D", "A", "J"}));
  ASSERT_EQ(l.baselines, (std::vector<int>{118, 212, 306}));
  const int top = 20 + 118;
  // A flat trace on its baseline, away from the pulse and the grid's black
  // second lines.
  EXPECT_EQ(qGray(img.pixel(50 + 300, top + 212)), 0);
  // The pulse's top: 236 dots above its base, between 1 and 2 mm.
  EXPECT_EQ(qGray(img.pixel(50 + 35, top)), 0);
  // A grid line of every fifth millimetre is grey, the others silver.
  EXPECT_EQ(img.pixel(50 + 600, top + 236), qRgb(128, 128, 128));
  EXPECT_EQ(img.pixel(50 + 600, top + 24), qRgb(192, 192, 192));
}

}  // namespace
}  // namespace talvesk::reports
