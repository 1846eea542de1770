// Probe and long-lead sheets of the thermal printer, drawn from flat signals
// with one known step so the trace's place on the sheet can be checked.

#include <gtest/gtest.h>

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

bool black(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)) != 255; }

std::unique_ptr<TPacientInfo> record() {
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

SheetColumns threeRows() {
  SheetColumns c;
  c.columns[0] = {1, 2, 3};
  return c;
}

class ThermalProbeSheet : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  LeadSheetOptions options;
  SheetHeights heights;
};

TEST_F(ThermalProbeSheet, HalfWidthSheetWithTheProbeTitleAlone) {
  struct Case {
    double speed;
    int width;
  } cases[] = {{12.5, 530}, {25, 1030}, {50, 2030}};
  for (const auto& c : cases) {
    auto r = record();
    const ThermalProbe p = probe(6, {7, 8, 9});
    options.speed = c.speed;
    options.probe = &p;
    options.header = false;  // a probe sheet always has its title line
    SheetColumns cols = threeRows();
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

TEST_F(ThermalProbeSheet, RowLabels) {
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
    auto r = record();
    r->setTestNeb(c.testNeb);
    const ThermalProbe p = probe(c.kind, c.codes);
    options.probe = &p;
    SheetColumns cols = threeRows();
    QImage sheet;
    const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::Probe, options, *r, heights);
    EXPECT_EQ(res.labels, c.labels) << c.name;
    EXPECT_EQ(res.headerText, c.title) << c.name;
  }
}

TEST_F(ThermalProbeSheet, ProbesLieSideBySideWithoutOverlap) {
  for (double speed : {25.0, 50.0}) {
    auto r = record();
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

std::unique_ptr<TPacientInfo> longLeadRecord(int type, int stepAt) {
  auto r = record();
  r->setLongLeadType(type);
  r->setLongLeadReg(2);
  r->LongLeadReg60 = 7;
  auto& area = r->LongLeads(type == 1 ? 0 : 1);
  // The processed copy steps up by 1 mV at `stepAt`; the recorded copy stays flat.
  for (std::size_t k = static_cast<std::size_t>(stepAt); k < area.Processed.size(); ++k) area.Processed[k] = 100;
  return r;
}

TEST_F(ThermalProbeSheet, LongLeadRowsAndTitle) {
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
    SheetColumns cols = threeRows();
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

TEST_F(ThermalProbeSheet, LongLeadFilterChoosesTheCopy) {
  auto r = longLeadRecord(0, 0);
  options.filter = false;  // the recorded copy: flat
  SheetColumns cols = threeRows();
  QImage sheet;
  const auto res = reports::DrawLeadSheet(sheet, cols, SheetSource::LongLead, options, *r, heights);
  const int b = res.baselines[0][1];
  EXPECT_TRUE(black(sheet, 200, b));
  EXPECT_FALSE(black(sheet, 200, b - 80));
}

TEST_F(ThermalProbeSheet, LongLeadAt50mmPerSecondKeepsItsWholeTrace) {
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
