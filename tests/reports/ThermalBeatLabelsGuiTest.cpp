// Heart-rate labels over the thermal lead sheets and the beat and rhythm
// labels of the long lead, from beats at known positions: the text per label
// mode, the right edge at the beat's dot, the second line of "rate/RR", the
// table a column of a two-group record takes, and the row a long-lead beat
// falls in.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <cmath>
#include <memory>

#include "../shell/QtTestApp.h"
#include "reports/ThermalLeadSheet.h"

namespace talvesk {
namespace {

using reports::LeadSheetOptions;
using reports::SheetColumns;
using reports::SheetHeights;
using reports::SheetSource;
using Text = reports::LeadSheetResult::Text;

int rnd(double v) { return static_cast<int>(std::lrint(v)); }

// The label face of the heart-rate labels: Arial bold, 2 points at 600 dpi.
QFontMetrics rateFont(double points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(rnd(points * 600 / 72));
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return QFontMetrics(f);
}
int widthOf(const QFontMetrics& fm, const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); }

std::unique_ptr<TPacientInfo> record(int channels) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = static_cast<std::int16_t>(channels);
  r->setSamplesPerLead(2500);
  return r;
}

class ThermalBeatLabels : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  reports::LeadSheetResult draw(const TPacientInfo& r, std::vector<int> left, std::vector<int> right = {},
                                SheetSource source = SheetSource::RecordLeads) {
    SheetColumns c;
    c.columns[0] = std::move(left);
    c.columns[1] = std::move(right);
    QImage sheet;
    return reports::DrawLeadSheet(sheet, c, source, options, r, heights);
  }
  LeadSheetOptions options;
  SheetHeights heights;
};

TEST_F(ThermalBeatLabels, TextPerModeRightAlignedToTheBeat) {
  auto r = record(12);
  // RR 250 samples = 1000 ms = 60 per minute; RR 200 = 800 ms = 75; RR 0 has no rate.
  options.beats[0] = {{500, 250}, {1000, 200}, {1500, 0}};
  const auto fm = rateFont(2, true);
  // Each label: text, the beat it ends at, and its line (0 top, 1 second).
  struct Label {
    std::string text;
    int beat, line;
  };
  const struct Case {
    int mode;
    std::vector<Label> labels;
  } cases[] = {
      {0, {}},
      {1, {{"1000", 500, 0}, {"800", 1000, 0}, {"-", 1500, 0}}},
      {2, {{"60", 500, 0}, {"75", 1000, 0}, {"-", 1500, 0}}},
      {3, {{"60", 500, 0}, {"1000", 500, 1}, {"75", 1000, 0}, {"800", 1000, 1}, {"-", 1500, 0}}},
  };
  for (const Case& c : cases) {
    options.heartRateMode = c.mode;
    const auto res = draw(*r, {1, 2, 3});
    ASSERT_EQ(res.beatLabels.size(), c.labels.size()) << "mode " << c.mode;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const Text& t = res.beatLabels[i];
      const Label& l = c.labels[i];
      EXPECT_EQ(t.text, l.text);
      // The label ends 2 dots right of its beat's dot (dx = 0.8 at 25 mm/s).
      EXPECT_EQ(t.x + widthOf(fm, t.text), rnd((l.beat + 29) * 0.8) + 2) << t.text;
      EXPECT_EQ(t.y, res.topMargin + l.line * (fm.height() + 2)) << t.text;
    }
  }
}

TEST_F(ThermalBeatLabels, BeatsOutsideTheRowAreLeftOut) {
  auto r = record(12);
  options.heartRateMode = 2;
  // Too near the start for its text; at the row's end (N = 2500); past it.
  options.beats[0] = {{3, 250}, {2500, 250}, {2600, 250}, {2000, 250}};
  const auto res = draw(*r, {1, 2, 3});
  ASSERT_EQ(res.beatLabels.size(), 1u);
  EXPECT_EQ(res.beatLabels[0].x + widthOf(rateFont(2, true), "60"), rnd(2029 * 0.8) + 2);

  // Two columns show the same five seconds: the right column's labels stand
  // over its own traces, N + 30 samples further.
  options.beats[0] = {{1000, 250}, {1300, 250}};
  const auto two = draw(*r, {1, 2, 3}, {4, 5, 6});
  ASSERT_EQ(two.beatLabels.size(), 2u);
  EXPECT_EQ(two.beatLabels[1].x - two.beatLabels[0].x, rnd((1000 + 1280) * 0.8) - rnd(1029 * 0.8));
}

TEST_F(ThermalBeatLabels, TwoGroupRecordTakesTheColumnsTable) {
  auto r = record(6);
  options.heartRateMode = 2;
  options.beats[0] = {{1000, 250}};  // 60
  options.beats[1] = {{1000, 125}};  // 120
  const struct Case {
    std::vector<int> leads;
    std::vector<std::string> texts;
  } cases[] = {
      {{1, 2, 3}, {"60"}},    // group 1 (I, II, III, V1, V2, V3)
      {{4, 5, 6}, {"120"}},   // group 2 (aVR, aVL, aVF, V4, V5, V6)
      {{1, 4}, {}},           // both groups: no table fits
  };
  for (const Case& c : cases) {
    const auto res = draw(*r, c.leads);
    std::vector<std::string> texts;
    for (const Text& t : res.beatLabels) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(ThermalBeatLabels, LongLeadBeatsAndRhythmMarks) {
  auto r = record(12);
  r->setLongLeadType(0);
  r->setLongLeadReg(2);
  options.heartRateMode = 3;
  // RR 200 samples at 200 per second: 1000 ms, 60 per minute. The second
  // beat lies in row 2 (rows of 2000 samples), the third has no RR.
  options.longLeadBeats = {{1000, 990, 200, 2, 3, 0, 0}, {3000, 2990, 200, 0, 0, 0, 0}, {4500, 0, 0, 7, 0, 1, 0}};
  auto res = draw(*r, {1, 2, 3}, {}, SheetSource::LongLead);
  const auto fm = rateFont(3, false);
  const double dx = 25 * 80 / 2000.0;
  ASSERT_EQ(res.baselines[0].size(), 3u);
  std::vector<std::string> texts;
  for (const Text& t : res.beatLabels) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"60/1000", "V-3", "60/1000", "-", "Ритм син."}));
  // Row 1 at the top margin, right-aligned to the beat.
  EXPECT_EQ(res.beatLabels[0].y, res.topMargin);
  EXPECT_EQ(res.beatLabels[0].x + widthOf(fm, "60/1000"), rnd((29 + 1000) * dx) + 2);
  // The rhythm mark starts at its own position.
  EXPECT_EQ(res.beatLabels[1].x, rnd((29 + 990) * dx) + 2);
  EXPECT_EQ(res.beatLabels[1].y, res.topMargin);
  // Row 2: two text lines above that row's flat trace, at position 1000 of the row.
  EXPECT_EQ(res.beatLabels[2].y, rnd(res.baselines[0][1] - 2.0 * fm.height() * 0.8));
  EXPECT_EQ(res.beatLabels[2].x + widthOf(fm, "60/1000"), rnd((29 + 1000) * dx) + 2);
  // Row 3: a beat without RR prints "-"; a rhythm name (kind 7) goes to the
  // beat itself, shifted left by "00", half a line above the trace.
  EXPECT_EQ(res.beatLabels[3].x + widthOf(fm, "-"), rnd((29 + 500) * dx) + 2);
  EXPECT_EQ(res.beatLabels[4].x, rnd((29 + 500) * dx) - widthOf(fm, "00") + 2);
  EXPECT_EQ(res.beatLabels[4].y, res.baselines[0][2] - res.topMargin / 2);

  // Without rhythm marks only the beat labels; with mode 0 only the marks.
  options.qrsMarks = false;
  res = draw(*r, {1, 2, 3}, {}, SheetSource::LongLead);
  EXPECT_EQ(res.beatLabels.size(), 3u);
  options.qrsMarks = true;
  options.heartRateMode = 0;
  res = draw(*r, {1, 2, 3}, {}, SheetSource::LongLead);
  EXPECT_EQ(res.beatLabels.size(), 2u);
  // Beats past the last row (positions from the QRS file) are left out.
  options.heartRateMode = 2;
  options.longLeadBeats.push_back({2147483647, 2147483647, 200, 2, 1, 0, 0});
  options.longLeadBeats.push_back({6001, 6001, 200, 2, 1, 0, 0});
  res = draw(*r, {1, 2, 3}, {}, SheetSource::LongLead);
  EXPECT_EQ(res.beatLabels.size(), 5u);
  // A single beat has no neighbour to label.
  options.longLeadBeats.resize(1);
  EXPECT_TRUE(draw(*r, {1, 2, 3}, {}, SheetSource::LongLead).beatLabels.empty());
}

TEST_F(ThermalBeatLabels, QrsRecordBytes) {
  std::array<std::uint8_t, 56> rec{};
  rec[0] = 0x10; rec[1] = 0x27;  // 10000
  rec[4] = 0x0f; rec[5] = 0x27;  // 9999
  rec[16] = 0xc8;                // 200
  rec[18] = 2; rec[19] = 3; rec[20] = 4; rec[21] = 1;
  const reports::LongLeadBeat b = reports::longLeadBeat(rec);
  EXPECT_EQ(b.position, 10000);
  EXPECT_EQ(b.rhythmPosition, 9999);
  EXPECT_EQ(b.rr, 200);
  EXPECT_EQ(b.kind, 2);
  EXPECT_EQ(b.number, 3);
  EXPECT_EQ(b.code, 4);
  EXPECT_EQ(b.origin, 1);
}

}  // namespace
}  // namespace talvesk
