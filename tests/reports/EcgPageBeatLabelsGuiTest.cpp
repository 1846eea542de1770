// Heart-rate labels of the office ECG pages: the texts by label mode, their
// place over the beats (read back from a printed PDF with pdftotext and
// rendered with pdftoppm), the two columns of a twelve-channel page, the
// long lead's rows and the book page's lead II strip.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <memory>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "PdfRender.h"
#include "reports/EcgPageDrawing.h"

namespace talvesk::reports {
namespace {

using namespace std::chrono;

// Twelve leads of 10 s; every lead has 1 mV spikes at samples 250, 500 and
// 750, the beats the labels stand over.
std::unique_ptr<TPacientInfo> beatRecord() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->setSamplesPerLead(2500);
  r->PacientNum = 3;
  r->setFIO("Петров Пётр");
  r->setBirthday(year_month_day{year{1970}, month{6}, day{12}});
  r->setInputDate(local_days{year{2011} / 2 / 3});
  for (int lead = 1; lead <= 12; ++lead)
    for (int s : {250, 500, 750}) {
      r->WorkSamples().at(lead, s) = 100;
      r->MainSamples().at(lead, s) = 100;
    }
  return r;
}

// RR 250, 200 and 125 samples: 60, 75 and 120 per minute, 1000, 800, 500 ms.
const std::vector<SheetBeat> kBeats{{250, 250}, {500, 200}, {750, 125}};

EcgPageOptions pageOptions(int mode) {
  EcgPageOptions o;
  o.metrics = PageMetrics{600, 600, 210.0, true};  // A4 landscape at 600 dpi
  o.printGrid = false;
  o.cssRR = mode;
  o.beats = {kBeats, {}};
  return o;
}

// Paints a page into an image and returns what it drew.
EcgPageResult paintPage(EcgPageColumns cols, const TPacientInfo& r, const EcgPageOptions& o) {
  EcgPageColumns sizing = cols;
  const EcgPageResult planned = DrawEcgPage(nullptr, sizing, r, o, EcgTraceDrawer{});
  QImage img(planned.size, QImage::Format_Grayscale8);
  img.fill(Qt::white);
  QPainter p(&img);
  return DrawEcgPage(&p, cols, r, o, EcgTraceDrawer{});
}

std::vector<std::string> texts(const EcgPageResult& res) {
  std::vector<std::string> t;
  for (const auto& l : res.beatLabels) t.push_back(l.text);
  return t;
}

int labelWidth(const std::string& text) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(static_cast<int>(std::lrint(8 * 600 / 72.0)));
  return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
}

TEST(EcgPageBeatLabels, TextsByModeRightAlignedToTheirBeats) {
  test::qtApp();
  auto r = beatRecord();
  struct Case {
    int mode;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {0, {}},
      {1, {"1000", "800", "500"}},
      {2, {"60", "75", "120"}},
      {3, {"60", "1000", "75", "800", "120", "500"}},
  };
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
  for (const Case& c : cases) {
    const EcgPageOptions o = pageOptions(c.mode);
    const EcgPageResult res = paintPage(cols, *r, o);
    EXPECT_EQ(texts(res), c.texts) << "mode " << c.mode;
    const double kx = o.metrics.dpmmX() * 25 / 250;
    for (std::size_t i = 0; i < res.beatLabels.size(); ++i) {
      const auto& l = res.beatLabels[i];
      const int beat = kBeats[c.mode == 3 ? i / 2 : i].position;
      // Ends 2 dots after the beat's dot (sample i at (i - 1) x kx).
      EXPECT_EQ(l.x + labelWidth(l.text), static_cast<int>(std::lrint((beat - 1) * kx)) + 2) << l.text;
      // On the block's top edge; in mode 3 the ms one line lower.
      if (c.mode != 3 || i % 2 == 0) {
        EXPECT_EQ(l.y, res.blockTop) << l.text;
      } else {
        EXPECT_GT(l.y, res.blockTop + 40) << l.text;
      }
    }
  }
}

TEST(EcgPageBeatLabels, CyclesWithoutAnRrAndLabelsOutsideTheWindowAreLeftOut) {
  test::qtApp();
  auto r = beatRecord();
  EcgPageOptions o = pageOptions(2);
  // A beat without an RR (paper prints no label for it, unlike the thermal
  // sheet's "-"), one too close to the window's start for its label, and one
  // past the window's end.
  o.beats = {std::vector<SheetBeat>{{500, 0}, {3, 250}, {2600, 250}, {750, 125}}, {}};
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
  EXPECT_EQ(texts(paintPage(cols, *r, o)), (std::vector<std::string>{"120"}));
}

TEST(EcgPageBeatLabels, BothColumnsOfATwelveChannelPageCarryTheLabels) {
  test::qtApp();
  auto r = beatRecord();
  const EcgPageOptions o = pageOptions(2);
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3, 4, 5, 6}, LeadList{7, 8, 9, 10, 11, 12}};
  const EcgPageResult res = paintPage(cols, *r, o);
  ASSERT_EQ(texts(res), (std::vector<std::string>{"60", "75", "120", "60", "75", "120"}));
  // The right column shows the same time window one row of samples further.
  const double kx = o.metrics.dpmmX() * 25 / 250;
  const int spr = SamplesPerRow(25, true, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(res.beatLabels[static_cast<std::size_t>(i + 3)].x - res.beatLabels[static_cast<std::size_t>(i)].x,
                (spr + 1) * kx, 1.0);
}

TEST(EcgPageBeatLabels, AColumnMixingBothElectrodeGroupsOfASixChannelRecordHasNone) {
  test::qtApp();
  auto r = beatRecord();
  r->LeadList[0] = 6;
  EcgPageOptions o = pageOptions(2);
  o.grRight = true;
  o.beats = {kBeats, std::vector<SheetBeat>{{400, 250}}};
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 7}, {}};
  EXPECT_TRUE(paintPage(cols, *r, o).beatLabels.empty());
  // A column of the right group takes the second table.
  cols.leads = {LeadList{7, 8}, {}};
  EXPECT_EQ(texts(paintPage(cols, *r, o)), (std::vector<std::string>{"60"}));
}

TEST(EcgPageBeatLabels, LongLeadLabelsStandOverTheRowOfTheirBeat) {
  test::qtApp();
  auto r = beatRecord();
  EcgPageOptions o = pageOptions(2);
  o.longLeadRate = 200;
  // Three rows of 2000 samples; row 2 has a 2 mV peak at its sample 400.
  auto data = std::make_shared<std::vector<std::int16_t>>(6000, 0);
  (*data)[2000 + 399] = 200;
  o.longLeadRows = [data](int row) {
    return LeadTrace(*data).subspan(static_cast<std::size_t>(row - 1) * 2000, 2000);
  };
  // RR at 200 per second: 200 samples are 60 per minute, 160 are 75. The
  // list's first record has no interval before it and gets no label.
  o.longLeadBeats = {{100, 0, 0}, {400, 0, 200}, {2400, 0, 160}};
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3}, {}};
  const EcgPageResult res = paintPage(cols, *r, o);
  ASSERT_EQ(texts(res), (std::vector<std::string>{"60", "75"}));
  EXPECT_EQ(res.beatLabels[0].y, res.blockTop);
  // Over the second row's peak, not on it.
  const double ky = o.metrics.dpmmY() / 10.0;
  const int peakY = res.blockTop + res.baselines[0][1] - static_cast<int>(std::lrint(200 * ky));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(67);
  EXPECT_LE(res.beatLabels[1].y + QFontMetrics(f).height(), peakY);
  EXPECT_GT(res.beatLabels[1].y, res.blockTop + res.baselines[0][0]);
}

// With the QRS marks on, a beat with a rhythm flag gets its rhythm label at
// its mark; a flag of 7 follows the interval text at the beat; with the marks
// off only the interval texts stand.
TEST(EcgPageBeatLabels, LongLeadRhythmLabelsStandAtTheirMarks) {
  test::qtApp();
  auto r = beatRecord();
  EcgPageOptions o = pageOptions(2);
  o.longLeadRate = 200;
  auto data = std::make_shared<std::vector<std::int16_t>>(6000, 0);
  o.longLeadRows = [data](int row) {
    return LeadTrace(*data).subspan(static_cast<std::size_t>(row - 1) * 2000, 2000);
  };
  LongLeadBeat ventricular{600, 500, 200, 2, 0, 0, 0};  // "V" at sample 500
  LongLeadBeat rhythm{1000, 0, 200, 7, 0, 1, 0};        // "Ритм син." after "60" at the beat
  o.longLeadBeats = {{100, 0, 0}, ventricular, rhythm};
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3}, {}};
  const EcgPageResult off = paintPage(cols, *r, o);
  EXPECT_EQ(texts(off), (std::vector<std::string>{"60", "60"}));
  o.qrsMarks = true;
  const EcgPageResult on = paintPage(cols, *r, o);
  ASSERT_EQ(texts(on), (std::vector<std::string>{"60", "V", "60", "Ритм син."}));
  // "V" stands at its mark, half a second before its beat, so before the
  // beat's interval text; the flag-7 rhythm starts where its beat's interval
  // text ends, 500 samples at 200 per second after the mark of "V": 2.5 s at
  // 25 mm/s, 62.5 mm.
  EXPECT_LT(on.beatLabels[1].x, on.beatLabels[0].x);
  EXPECT_GT(on.beatLabels[3].x, on.beatLabels[2].x);
  EXPECT_NEAR(on.beatLabels[3].x - on.beatLabels[1].x, 62.5 * o.metrics.dpmmX(), 1.0);
}

TEST(EcgPageBeatLabels, BookLeadIIStripHasTheLeftGroupsLabels) {
  test::qtApp();
  auto r = beatRecord();
  EcgPageOptions o = pageOptions(2);
  o.bookProtocol = 1;
  o.leadIIStrip = {900, 150, 400};
  EcgPageColumns cols;
  cols.leads = {LeadList{1, 2, 3, 4, 5, 6}, LeadList{7, 8, 9, 10, 11, 12}};
  const EcgPageResult res = paintPage(cols, *r, o);
  std::vector<std::string> strip;
  for (const auto& l : res.beatLabels)
    if (l.y == res.blockTop + 900) strip.push_back(l.text);
  EXPECT_EQ(strip, (std::vector<std::string>{"60", "75", "120"}));
}

// The printed page: pdftotext finds the rates, and over each beat, between
// the block's top and the spike's tip, the label's ink ends a few dots after
// the beat; mode 0 leaves that band empty.
TEST(EcgPageBeatLabelsPdf, RatesStandOverTheirBeatsOnPaper) {
  test::qtApp();
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  auto r = beatRecord();
  for (int mode : {2, 0}) {
    EcgPageOptions o = pageOptions(mode);
    o.withHeader = false;  // nothing but the labels over the block
    ReportDocument doc;
    PrintEcgPages(doc, *r, MaskPair{8190, 0}, o);
    ASSERT_GE(doc.itemCount(), 1);
    test::TempDir dir;
    const auto pdf = dir.path() / "labels.pdf";
    ASSERT_TRUE(SaveReportPdf(doc, QString::fromStdString(pdf.string()), true, 600));
    const QStringList pages = test::pdfPages(pdf);
    ASSERT_GE(pages.size(), 1);
    for (const char* rate : {"60", "75", "120"})
      EXPECT_EQ(pages[0].contains(QString::fromLatin1(rate)), mode == 2) << rate << "\n" << pages[0].toStdString();

    EcgPageColumns cols;
    cols.leads = {LeadList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
    const EcgPageResult res = DrawEcgPage(nullptr, cols, *r, o, EcgTraceDrawer{});
    const QImage img = test::renderPdf(pdf, 600, 0, 0, 3000, 1200);
    ASSERT_FALSE(img.isNull());
    const int x0 = 118, y0 = 118;  // the printer's 5 mm margin
    const double kx = o.metrics.dpmmX() * 25 / 250, ky = o.metrics.dpmmY() / 10.0;
    const int tip = y0 + res.blockTop + res.baselines[0][0] - static_cast<int>(std::lrint(100 * ky));
    for (const SheetBeat& b : kBeats) {
      const int beatX = x0 + static_cast<int>(std::lrint((b.position - 1) * kx));
      // The rightmost ink in the band above the trace near the beat.
      int right = -1;
      for (int y = y0 + res.blockTop; y < tip - 8; ++y)
        for (int x = beatX - 200; x < beatX + 40; ++x)
          if (qGray(img.pixel(x, y)) < 128) right = std::max(right, x);
      if (mode == 0) {
        EXPECT_EQ(right, -1) << "beat " << b.position;
      } else {
        ASSERT_GE(right, 0) << "beat " << b.position;
        // The label's advance ends 2 dots after the beat; the last digit's
        // ink a little before that (its side bearing).
        EXPECT_LE(right, beatX + 2) << "beat " << b.position;
        EXPECT_GE(right, beatX - 12) << "beat " << b.position;
      }
    }
  }
}

}  // namespace
}  // namespace talvesk::reports
