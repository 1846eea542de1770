// Thermal lead sheets drawn from small records whose answer is known: flat
// leads, a lead with one steep downstroke, long records cut into rows.

#include <gtest/gtest.h>

#include <memory>

#include "../shell/QtTestApp.h"
#include "reports/ThermalLeadSheet.h"

namespace talvesk {
namespace {

using reports::LeadSheetOptions;
using reports::SheetColumns;
using reports::SheetHeights;
using reports::SheetSource;

std::unique_ptr<TPacientInfo> flatRecord(int seconds = 10) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  r->setSamplesPerLead(seconds * 250);
  r->PacientNum = 12;
  return r;
}

bool black(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)) != 255; }

SheetColumns columns(std::vector<int> left, std::vector<int> right = {}) {
  SheetColumns c;
  c.columns[0] = std::move(left);
  c.columns[1] = std::move(right);
  return c;
}

class ThermalLeadSheet : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  LeadSheetOptions options;
  SheetHeights heights;
};

TEST_F(ThermalLeadSheet, TwoColumnsAt25mmPerSecond) {
  auto r = flatRecord();
  SheetColumns c = columns({1, 2, 3}, {4, 5, 6});
  QImage sheet;
  const auto res = reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights);
  EXPECT_EQ(sheet.width(), 2030);
  EXPECT_EQ(sheet.height(), 832);
  EXPECT_EQ(heights.LastSheetHeight, res.height);
  // Left column: sample 1 at rnd(30 x 0.8) = 24; right column: sample 1 at
  // rnd(1281 x 0.8) = 1025, marked by a stroke 30 dots up and down.
  const int y0 = res.baselines[0][1];  // below the calibration pulse
  EXPECT_TRUE(black(sheet, 24, y0));
  EXPECT_FALSE(black(sheet, 21, y0));
  const int r0 = res.baselines[1][0];
  EXPECT_TRUE(black(sheet, 1025, r0 - 25));
  EXPECT_TRUE(black(sheet, 1025, r0 + 25));
  EXPECT_FALSE(black(sheet, 1025, r0 + 35));
  // Both columns show the same five seconds: the right trace ends at
  // rnd((1250 + 1280) x 0.8) = 2024.
  EXPECT_TRUE(black(sheet, 2024, r0));
  EXPECT_FALSE(black(sheet, 2028, r0));
}

TEST_F(ThermalLeadSheet, CalibrationPulseIsOneMillivolt) {
  struct Case {
    int scale, height;
  } cases[] = {{0, 80}, {1, 40}, {2, 160}};
  for (const auto& c : cases) {
    auto r = flatRecord();
    SheetColumns cols = columns({1, 2, 3}, {4, 5, 6});
    options.scale = c.scale;
    QImage sheet;
    const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::RecordLeads, options, *r, heights);
    const int top = res.topMargin;
    const int foot = top + c.height;
    // The margin holds nothing else between the pulse's top and foot: the
    // rising edge at x = 10, the top from 10 to 20, the falling edge at 20,
    // the foot from 0 to 10 and from 20 to 30.
    auto blackBetween = [&](int x) {
      std::vector<int> rows;
      for (int y = top - 1; y <= foot + 1; ++y)
        if (black(sheet, x, y)) rows.push_back(y);
      return rows;
    };
    const auto edge = blackBetween(10);
    ASSERT_FALSE(edge.empty());
    EXPECT_NEAR(edge.front(), top, 1) << c.scale;
    EXPECT_NEAR(edge.back(), foot, 1) << c.scale;
    EXPECT_EQ(edge.size(), static_cast<std::size_t>(edge.back() - edge.front() + 1)) << c.scale;
    for (int x : {15}) {
      const auto rows = blackBetween(x);
      ASSERT_FALSE(rows.empty());
      EXPECT_NEAR(rows.front(), top, 1) << c.scale;
      EXPECT_LE(rows.back(), top + 1) << c.scale;
    }
    for (int x : {5}) {  // right of x = 24 the first row's trace begins
      const auto rows = blackBetween(x);
      ASSERT_FALSE(rows.empty());
      EXPECT_GE(rows.front(), foot - 1) << c.scale;
      EXPECT_NEAR(rows.back(), foot, 1) << c.scale;
    }
  }
}

TEST_F(ThermalLeadSheet, LabelAfterTheSteepestDownstrokeElse150) {
  auto flat = flatRecord();
  SheetColumns c1 = columns({1, 2, 3});
  QImage sheet;
  EXPECT_EQ(reports::DrawLeadSheet(sheet, c1, SheetSource::RecordLeads, options, *flat, heights).labelPosition[0], 150);

  auto stepped = flatRecord();
  for (int i = 0; i < 199; ++i) stepped->WorkSamples().at(2, i) = 500;  // samples 1..199 high, then 0
  SheetColumns c2 = columns({1, 2, 3});
  // d = S[j-4] - S[j] first reaches 500 at j = 200: position 196, plus 10.
  EXPECT_EQ(reports::DrawLeadSheet(sheet, c2, SheetSource::RecordLeads, options, *stepped, heights).labelPosition[0],
            206);
}

TEST_F(ThermalLeadSheet, ThreeRowsAreStretchedToTheBudget) {
  auto r = flatRecord();
  SheetColumns c = columns({1, 2, 3});
  QImage sheet;
  // Flat rows: 118 (the 5 mm top minimum), 165 and 212 (2 mm apart); the last
  // moves to the budget and the middle keeps its share of the span.
  const auto res = reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights);
  EXPECT_EQ(res.baselines[0], (std::vector<int>{118, 455, 792}));
}

TEST_F(ThermalLeadSheet, NoSpanBetweenFirstSamplesKeepsTheRows) {
  auto r = flatRecord();
  // The third row's first sample lifts its start by rnd(118 x 0.8) = 94 dots,
  // onto the first row's start: there is no span to share out.
  r->WorkSamples().at(3, 0) = 118;
  SheetColumns c = columns({1, 2, 3});
  QImage sheet;
  const auto res = reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights);
  EXPECT_EQ(res.baselines[0], (std::vector<int>{118, 165, 212}));
}

TEST_F(ThermalLeadSheet, LeadIIRowsOfLongRecords) {
  struct Case {
    int seconds, rows, width;
  } cases[] = {{20, 2, 2030}, {30, 3, 2030}, {40, 4, 2030}, {60, 3, 4030}, {15, 2, 2030}};
  for (const auto& c : cases) {
    auto r = flatRecord(c.seconds);
    for (int i = 0; i < c.seconds * 250; ++i) r->WorkSamples().at(2, i) = static_cast<std::int16_t>(i % 7);
    QImage page(12000, 832, QImage::Format_RGB888);
    page.fill(Qt::white);
    SheetHeights h;
    options.pageKind = 1;
    options.header = false;
    reports::PrintThermalLeads(page, 4, 0, options, *r, 0, 0, h);
    EXPECT_EQ(reports::leadIIRowCount(c.seconds), c.rows) << c.seconds;
    // The sheet is copied with its traces: the right end of the copy.
    const int copied = (c.seconds == 60 ? 4000 : 2000) + 30;
    bool anyBeyond = false;
    for (int y = 0; y < 832; ++y) anyBeyond = anyBeyond || black(page, copied + 5, y);
    EXPECT_FALSE(anyBeyond) << c.seconds;
    EXPECT_GT(h.BlockHeight, 0) << c.seconds;
  }
}

TEST_F(ThermalLeadSheet, SixtySecondRowsHaveNoSecondsScale) {
  auto r = flatRecord(60);
  SheetColumns c = columns({1, 2, 3});
  QImage sheet;
  options.header = false;
  const auto res = reports::DrawLeadSheet(sheet, c, SheetSource::LeadIIRows, options, *r, heights);
  EXPECT_EQ(sheet.width(), 4030);
  // Without the scale the sheet ends at its lowest trace point: the flat last row.
  EXPECT_EQ(res.height, res.baselines[0].back());
}

TEST_F(ThermalLeadSheet, HeaderLine) {
  auto r = flatRecord();
  SheetColumns c = columns({1, 2, 3}, {4, 5, 6});
  QImage sheet;
  options.scale = 2;
  options.album = true;
  options.speed = 12.5;
  const auto res = reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights);
  EXPECT_EQ(res.headerText.rfind("N 12  0.5mV/см 12.5мм/с, г.р.", 0), 0u) << res.headerText;
  options.globalStudyNumber = 345;
  options.fromCentre = true;
  EXPECT_EQ(reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights).headerText.rfind(
                "N 345  0.5mV/см", 0),
            0u);
  options.globalStudyNumber = 0;
  EXPECT_EQ(reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights).headerText.rfind(
                "N 12.L  0.5mV/см", 0),
            0u);
}

TEST_F(ThermalLeadSheet, TallRowsMoveToTheNextSheet) {
  auto r = flatRecord();
  // Every lead swings between +/-3000 (30 mV) in slow waves: rows 48 mm apart
  // on the printer's page scale, so the page limit cuts the column.
  for (int L = 1; L <= 12; ++L)
    for (int i = 0; i < 2500; ++i) r->WorkSamples().at(L, i) = static_cast<std::int16_t>((i / 100) % 2 ? 3000 : -3000);
  SheetColumns c = columns({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  options.printer.pageHeightMm = 100;
  QImage sheet;
  reports::DrawLeadSheet(sheet, c, SheetSource::RecordLeads, options, *r, heights);
  ASSERT_FALSE(c.next[0].empty());
  EXPECT_EQ(c.columns[0].size() + c.next[0].size(), 12u);
  EXPECT_EQ(c.next[0].back(), 12);
}

}  // namespace
}  // namespace talvesk
