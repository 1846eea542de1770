// Thermal lead sheets drawn from small records whose answer is known: flat
// leads, a lead with one steep downstroke, long records cut into rows, probe
// and long-lead signals with one 1-mV step at a known sample.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../shell/QtTestApp.h"
#include "reports/ThermalLeadSheet.h"
#include "reports/ThermalPageRaster.h"

namespace talvesk {
namespace {

using reports::LeadSheetOptions;
using reports::SheetColumns;
using reports::SheetHeights;
using reports::SheetSource;
using reports::ThermalProbe;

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


std::unique_ptr<TPacientInfo> probeRecord() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  r->PacientNum = 7;
  return r;
}

// A probe whose row 2 steps up by 1 mV from sample 625 on.
ThermalProbe probe(int kind, std::array<int, 12> codes = {}) {
  ThermalProbe p;
  p.kind = kind;
  p.leadCodes = codes;
  for (auto& row : p.rows) row.assign(reports::kProbeSamples, 0);
  for (int j = 625; j <= reports::kProbeSamples; ++j) p.rows[1][static_cast<std::size_t>(j - 1)] = 100;
  return p;
}



TEST_F(ThermalLeadSheet, ProbeHalfWidthSheetWithTheProbeTitleAlone) {
  struct Case {
    double speed;
    int width;
  } cases[] = {{12.5, 530}, {25, 1030}, {50, 2030}};
  for (const auto& c : cases) {
    auto r = probeRecord();
    const ThermalProbe p = probe(6, {7, 8, 9});
    options.speed = c.speed;
    options.probe = &p;
    options.header = false;  // a probe sheet always has its title line
    SheetColumns cols = columns({1, 2, 3});
    QImage sheet;
    const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::Probe, options, *r, heights);
    EXPECT_EQ(sheet.width(), c.width) << c.speed;
    EXPECT_EQ(res.headerText, " На вдохе") << c.speed;
    ASSERT_EQ(res.baselines[0].size(), 3u);
    // Row 2 is flat up to sample 624 and 80 dots higher from sample 625 on.
    const double dx = c.speed * 80 / 2500;
    const int b = res.baselines[0][1];
    const int before = static_cast<int>(std::nearbyint((29 + 600) * dx));
    const int after = static_cast<int>(std::nearbyint((29 + 700) * dx));
    EXPECT_TRUE(black(sheet, before, b)) << c.speed;
    EXPECT_FALSE(black(sheet, before, b - 80)) << c.speed;
    EXPECT_TRUE(black(sheet, after, b - 80)) << c.speed;
    EXPECT_FALSE(black(sheet, after, b)) << c.speed;
    // The trace ends with sample 1250.
    EXPECT_TRUE(black(sheet, static_cast<int>(std::nearbyint((29 + 1250) * dx)), b - 80)) << c.speed;
  }
}

TEST_F(ThermalLeadSheet, ProbeRowLabels) {
  struct Case {
    const char* name;
    int kind, testNeb;
    std::array<int, 12> codes;
    std::vector<std::string> labels;
    std::string title;
  } cases[] = {
      {"Nehb probe", 7, 0, {}, {"D", "A", "J"}, " По Нэбу"},
      {"Nehb leads of the record", 6, 1, {1, 2, 3}, {"D", "A", "J"}, " На вдохе"},
      {"right chest leads", 9, 0, {7, 8, 9}, {"V1", "V2", "V3"}, " Правые грудные"},
      {"leads V7-V9", 20, 0, {19, 20, 21}, {"V7", "V8", "V9"}, " Отведения V7-V9"},
      {"a kind without a title", 12, 0, {1, 2, 3}, {"I", "II", "III"}, " "},
  };
  for (const auto& c : cases) {
    auto r = probeRecord();
    r->setTestNeb(c.testNeb);
    const ThermalProbe p = probe(c.kind, c.codes);
    options.probe = &p;
    SheetColumns cols = columns({1, 2, 3});
    QImage sheet;
    const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::Probe, options, *r, heights);
    EXPECT_EQ(res.labels, c.labels) << c.name;
    EXPECT_EQ(res.headerText, c.title) << c.name;
  }
}

TEST_F(ThermalLeadSheet, ProbesSideBySideWithoutOverlap) {
  for (double speed : {25.0, 50.0}) {
    auto r = probeRecord();
    const std::vector<ThermalProbe> probes = {probe(6), probe(13), probe(14)};
    options.speed = speed;
    const int sheetWidth = speed == 50 ? 2030 : 1030;
    QImage page = reports::newThermalPage(100 + 3 * sheetWidth + 50);
    reports::PrintThermalProbes(page, probes, options, *r, 100, 0, heights);
    EXPECT_GT(heights.SheetHeight, 0);
    // Every sheet keeps its own calibration pulse: the top of the pulse from
    // 10 to 20 dots into the sheet, one millivolt above its foot.
    for (int i = 0; i < 3; ++i) {
      const int x = 100 + i * sheetWidth;
      bool pulseTop = false;
      for (int y = 0; y < 200 && !pulseTop; ++y)
        pulseTop = black(page, x + 15, y) && black(page, x + 5, y + 80) && black(page, x + 25, y + 80) &&
                   !black(page, x + 15, y + 40);
      EXPECT_TRUE(pulseTop) << "speed " << speed << " sheet " << i;
    }
    EXPECT_FALSE(black(page, 100 + 3 * sheetWidth + 10, 400)) << speed;
  }
}

// With the working samples a probe sheet prints the probe's first 1250
// samples smoothed by the four-point average: an alternation of +1 and -1 mV
// averages to zero in the rows the kind smooths, and stays in the others and
// past the printed excerpt.
TEST_F(ThermalLeadSheet, ProbeExcerptIsAveragedOverTheKindsRows) {
  struct Case {
    int kind;
    int smoothedRows;
  } cases[] = {{6, 3}, {21, 6}};
  for (const Case& c : cases) {
    auto r = probeRecord();
    ThermalProbe p = probe(c.kind);
    for (auto& row : p.rows) {
      row.resize(1300);  // a stored probe holds more than the printed excerpt
      for (std::size_t j = 0; j < row.size(); ++j) row[j] = j % 2 == 0 ? 100 : -100;
    }
    const ThermalProbe a = reports::AveragedProbe(p, *r);
    for (int row = 0; row < 12; ++row) {
      const auto& got = a.rows[static_cast<std::size_t>(row)];
      ASSERT_EQ(got.size(), p.rows[static_cast<std::size_t>(row)].size());
      const bool smoothed = row < c.smoothedRows;
      for (std::size_t j : {std::size_t{0}, std::size_t{2}, std::size_t{600}, std::size_t{1249}})
        EXPECT_EQ(got[j], smoothed ? 0 : p.rows[static_cast<std::size_t>(row)][j]) << c.kind << " row " << row << " at " << j;
      EXPECT_EQ(got[1250], 100) << c.kind << " row " << row;
    }
  }
}

TEST_F(ThermalLeadSheet, ProbeSheetsAverageOnlyWithTheWorkingSamples) {
  auto r = probeRecord();
  ThermalProbe p = probe(6);
  for (auto& row : p.rows)
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j % 2 == 0 ? 100 : -100;
  auto draw = [&](bool filter) {
    options.filter = filter;
    QImage page = reports::newThermalPage(1100);
    reports::PrintThermalProbes(page, {p}, options, *r, 0, 0, heights);
    return page;
  };
  const ThermalProbe averaged = reports::AveragedProbe(p, *r);
  QImage expected = reports::newThermalPage(1100);
  options.filter = false;
  reports::PrintThermalProbes(expected, {averaged}, options, *r, 0, 0, heights);
  EXPECT_EQ(draw(true), expected);
  EXPECT_NE(draw(false), expected);
}

std::unique_ptr<TPacientInfo> longLeadRecord(int type, int stepAt) {
  auto r = probeRecord();
  r->setLongLeadType(type);
  r->setLongLeadReg(2);
  r->LongLeadReg60 = 7;
  auto& area = r->LongLeads(type == 1 ? 0 : 1);
  // The processed copy steps up by 1 mV at `stepAt`; the recorded copy stays flat.
  for (std::size_t k = static_cast<std::size_t>(stepAt); k < area.Processed.size(); ++k) area.Processed[k] = 100;
  return r;
}

TEST_F(ThermalLeadSheet, LongLeadRowsAndTitle) {
  struct Case {
    const char* name;
    int type;
    double speed;
    int width, rowLength;
    const char* title;
  } cases[] = {
      {"30 s at 25 mm/s", 0, 25, 2030, 2000, " Длит. II 30 сек"},
      {"3 min at 25 mm/s", 2, 25, 2030, 2000, " Длит. II 3 мин"},
      {"1 min at 25 mm/s", 1, 25, 4030, 4000, " Длит. V1 1 мин"},
      {"30 s at 50 mm/s", 0, 50, 4030, 2000, " Длит. II 30 сек"},
  };
  for (const auto& c : cases) {
    // The step lies 100 samples into the second row.
    auto r = longLeadRecord(c.type, c.rowLength + 100);
    options.speed = c.speed;
    SheetColumns cols = columns({1, 2, 3});
    QImage sheet;
    const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::LongLead, options, *r, heights);
    EXPECT_EQ(sheet.width(), c.width) << c.name;
    const std::string title = c.title;
    ASSERT_GE(res.headerText.size(), title.size()) << c.name;
    EXPECT_EQ(res.headerText.substr(res.headerText.size() - title.size()), title) << c.name;
    ASSERT_EQ(res.baselines[0].size(), 3u) << c.name;
    const double dx = c.speed * 80 / 2000;  // 200 samples per second
    const auto at = [&](int j) { return static_cast<int>(std::nearbyint((29 + j) * dx)); };
    const int b1 = res.baselines[0][0], b2 = res.baselines[0][1], b3 = res.baselines[0][2];
    EXPECT_TRUE(black(sheet, at(50), b1)) << c.name;           // row 1 flat
    EXPECT_TRUE(black(sheet, at(50), b2)) << c.name;           // row 2 before the step
    EXPECT_TRUE(black(sheet, at(200), b2 - 80)) << c.name;     // and after it
    EXPECT_FALSE(black(sheet, at(200), b2)) << c.name;
    EXPECT_TRUE(black(sheet, at(50), b3 - 80)) << c.name;      // row 3 continues the level
    EXPECT_TRUE(black(sheet, at(c.rowLength), b3 - 80)) << c.name;
  }
}

TEST_F(ThermalLeadSheet, LongLeadFilterChoosesTheCopy) {
  auto r = longLeadRecord(0, 0);
  options.filter = false;  // the recorded copy: flat
  SheetColumns cols = columns({1, 2, 3});
  QImage sheet;
  const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::LongLead, options, *r, heights);
  const int b = res.baselines[0][1];
  EXPECT_TRUE(black(sheet, 200, b));
  EXPECT_FALSE(black(sheet, 200, b - 80));
}

TEST_F(ThermalLeadSheet, LongLeadAt50mmPerSecondKeepsItsWholeTrace) {
  auto r = longLeadRecord(0, 0);
  options.speed = 50;
  QImage page = reports::newThermalPage(reports::thermalColumnWidth(2));
  reports::PrintThermalLongLead(page, options, *r, 0, 0, heights);
  EXPECT_GT(heights.SheetHeight, 0);
  // The last sample of a row lies at rnd((29 + 2000) x 2) = 4058 on the
  // sheet; the page of this kind is 4040 wide, so the trace reaches its end.
  bool traceNearEnd = false;
  for (int y = 0; y < 832 && !traceNearEnd; ++y) traceNearEnd = black(page, 4020, y);
  EXPECT_TRUE(traceNearEnd);
}

}  // namespace
}  // namespace talvesk
