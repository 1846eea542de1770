// The printed 12-lead page: its geometry at the printer's resolution, and the
// page printed to PDF, read back with poppler (pdftotext) and rendered at 600
// dpi (pdftoppm) to measure 1 mV and one second on the paper.

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>

#include <chrono>
#include <memory>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "PdfRender.h"
#include "reports/EcgPageDrawing.h"

namespace talvesk::reports {
namespace {

using namespace std::chrono;

// Twelve leads of 10 s; lead I has 2 mV spikes at samples 250, 500 and 750
// (one second apart), the others are flat.
std::unique_ptr<TPacientInfo> spikeRecord() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->setSamplesPerLead(2500);
  r->PacientNum = 17;
  r->setFIO("Иванов Иван Иванович");
  r->setBirthday(year_month_day{year{1961}, month{3}, day{14}});
  r->setInputDate(local_days{year{2010} / 1 / 5} + hours{8} + minutes{7});
  for (int s : {250, 500, 750}) {
    r->WorkSamples().at(1, s) = 200;
    r->MainSamples().at(1, s) = 200;
  }
  return r;
}

EcgPageOptions pageOptions() {
  EcgPageOptions o;
  o.metrics = PageMetrics{600, 600, 210.0, true};  // A4 landscape at 600 dpi
  return o;
}

TEST(EcgPage, CalibrationPulseHeightFollowsTheScale) {
  test::qtApp();
  auto r = spikeRecord();
  const EcgTraceDrawer traces;
  struct Case {
    int scale, dots;
  };
  for (const Case c : {Case{0, 236}, Case{1, 118}, Case{2, 472}}) {
    EcgPageOptions o = pageOptions();
    o.scale = c.scale;
    EcgPageColumns cols;
    cols.leads = {LeadList{1, 2, 3, 4, 5, 6}, LeadList{7, 8, 9, 10, 11, 12}};
    const EcgPageResult res = DrawEcgPage(nullptr, cols, *r, o, traces);
    EXPECT_EQ(res.pulseHeight, c.dots) << "scale " << c.scale;
    const QPolygon pulse = CalibrationPulse(0, res.blockTop, res.pulseHeight, o.metrics.dpmmX());
    EXPECT_EQ(pulse.boundingRect().height() - 1, c.dots);
    EXPECT_EQ(pulse.boundingRect().width() - 1, 3 * 24);  // three millimetres
  }
}

TEST(EcgPage, HeaderFormsAndNumber) {
  auto r = spikeRecord();
  EcgPageOptions o = pageOptions();
  std::string second;
  EXPECT_EQ(EcgPageHeader(*r, o, 35, &second), "1mV/см 25мм/с   ИВАНОВ ИВАН ИВАНОВИЧ, д.р.14.03.1961 05.01.2010  08:07");
  EXPECT_TRUE(second.empty());
  // Born on the 1st: the year alone; album leaves the name out.
  r->setBirthday(year_month_day{year{1961}, month{3}, day{1}});
  o.album = true;
  o.scale = 2;
  o.speed = 50;
  EXPECT_EQ(EcgPageHeader(*r, o, 35, &second), "0.5mV/см 50мм/с, г.р.1961 05.01.2010  08:07");
  // A name longer than the limit moves birth data and dates to a second line,
  // in album mode too.
  EXPECT_EQ(EcgPageHeader(*r, o, 10, &second), "0.5mV/см 50мм/с");
  EXPECT_EQ(second, " г.р.1961 05.01.2010  08:07");

  EXPECT_EQ(EcgPageNumber(*r, o), "№ 17  ");
  o.globalStudyNumber = 4021;
  EXPECT_EQ(EcgPageNumber(*r, o), "№ 4021  ");
  o.globalStudyNumber = 0;
  o.fromCentre = true;
  EXPECT_EQ(EcgPageNumber(*r, o), "№ 17.L  ");
  o.globalNumeration = false;
  EXPECT_EQ(EcgPageNumber(*r, o), "№ 17  ");
}

// The book protocol's shifts: a column's last row moves up by a positive
// shift; negative shifts count only when both are, the right column then
// taking the larger; the block makes room for the strip and loses the
// larger shift, and the page stands 3 mm in and 3 mm wider.
TEST(EcgPage, BookPagesTakeTheShiftsByTheBookRules) {
  test::qtApp();
  auto r = spikeRecord();
  struct Case {
    std::array<int, 2> shift;
    std::array<int, 2> lastMoves;  // up, per column
  };
  const EcgPageOptions plain = [] {
    EcgPageOptions o = pageOptions();
    o.bookProtocol = 1;
    o.leadIIStrip = {900, 150, 400};
    return o;
  }();
  EcgPageColumns base;
  base.leads = {LeadList{1, 2, 3, 4, 5, 6}, LeadList{7, 8, 9, 10, 11, 12}};
  EcgPageColumns cols = base;
  const EcgPageResult unshifted = DrawEcgPage(nullptr, cols, *r, plain, EcgTraceDrawer{});
  EcgPageOptions standard = pageOptions();
  cols = base;
  const EcgPageResult standardPage = DrawEcgPage(nullptr, cols, *r, standard, EcgTraceDrawer{});
  EXPECT_EQ(unshifted.x0, standard.metrics.dotsX(3));
  EXPECT_EQ(unshifted.size.width(), standard.metrics.dotsX(280 + 3));
  EXPECT_EQ(unshifted.blockTop, standardPage.blockTop + standard.metrics.dotsX(3));
  EXPECT_EQ(unshifted.blockHeight, standardPage.blockHeight + 400 - standard.metrics.dotsX(5));
  for (const Case& c : {Case{{50, -20}, {50, 0}}, Case{{-30, -50}, {-30, -30}}, Case{{0, 40}, {0, 40}}}) {
    SCOPED_TRACE(testing::Message() << c.shift[0] << " " << c.shift[1]);
    EcgPageOptions o = plain;
    o.columnShift = c.shift;
    cols = base;
    const EcgPageResult res = DrawEcgPage(nullptr, cols, *r, o, EcgTraceDrawer{});
    for (int k = 0; k < 2; ++k) {
      const auto& was = unshifted.baselines[static_cast<std::size_t>(k)];
      const auto& now = res.baselines[static_cast<std::size_t>(k)];
      ASSERT_EQ(now.size(), 6u);
      EXPECT_EQ(now.front(), was.front());
      EXPECT_EQ(was.back() - now.back(), c.lastMoves[static_cast<std::size_t>(k)]);
    }
    const int larger = std::max(c.shift[0], c.shift[1]);
    EXPECT_EQ(res.blockHeight, unshifted.blockHeight - larger);
    EXPECT_EQ(res.size.height(), unshifted.size.height() - larger);
  }
}

TEST(EcgPage, LeadsThatDoNotFitGoToTheNextPage) {
  test::qtApp();
  auto r = spikeRecord();
  EcgPageOptions o = pageOptions();
  o.scale = 2;  // 20 mm/mV: twelve leads of 2 mV spikes need more than a page
  for (int lead = 2; lead <= 12; ++lead) r->WorkSamples().at(lead, 100) = 200;
  ReportDocument doc;
  PrintEcgPages(doc, *r, MaskPair{8190, 0}, o);
  EXPECT_GE(doc.itemCount(), 2);
  EcgPageColumns cols;
  cols.leads = {LeadsOfMask(8190), {}};
  DrawEcgPage(nullptr, cols, *r, o, EcgTraceDrawer{});
  ASSERT_FALSE(cols.next[0].empty());
  EXPECT_EQ(cols.next[0].back(), 12);
}

TEST(EcgPagePdf, TextsAndMillimetresOnTheRenderedPage) {
  test::qtApp();
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  auto r = spikeRecord();
  EcgPageOptions o = pageOptions();
  ReportDocument doc;
  PrintEcgPages(doc, *r, MaskPair{}, o);
  ASSERT_EQ(doc.itemCount(), 1);
  test::TempDir dir;
  const auto pdf = dir.path() / "page.pdf";
  ASSERT_TRUE(SaveReportPdf(doc, QString::fromStdString(pdf.string()), true, 600));

  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 1);
  for (const char* text : {"1mV/см 25мм/с", "ИВАНОВ ИВАН ИВАНОВИЧ", "д.р.14.03.1961", "05.01.2010", "№ 17",
                           "сек", "AVR", "V6"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(text))) << text << "\n" << pages[0].toStdString();

  const QImage img = test::renderPdf(pdf, 600, 0, 0, 2400, 2400);
  ASSERT_FALSE(img.isNull());  // the page's top-left corner, 2400 dots square
  // The page's origin is the printer's 5 mm margin: 118 dots at 600 dpi.
  const int x0 = 118, y0 = 118;
  EcgPageColumns cols;
  cols.leads = {LeadsOfMask(126), LeadsOfMask(8064)};
  const EcgPageResult res = DrawEcgPage(nullptr, cols, *r, o, EcgTraceDrawer{});
  const int top = y0 + res.blockTop;

  // 1 mV: the pulse stands on the block's top grid line (gray, drawn at the
  // block top like the pulse's plateau); its base, 0.5 mm in, lies 1 mV lower.
  const int column = x0 + 12;
  auto centreOfRun = [&](int yFrom, int yTo, int lo, int hi) {
    int first = -1, last = -1;
    for (int y = yFrom; y < yTo; ++y) {
      const int g = qGray(img.pixel(column, y));
      if (g >= lo && g < hi) {
        if (first < 0) first = y;
        last = y;
      } else if (first >= 0) {
        break;
      }
    }
    return first < 0 ? -1.0 : (first + last) / 2.0;
  };
  const double gridTop = centreOfRun(top - 10, top + 10, 64, 160);
  const double pulseBase = centreOfRun(top + 200, top + 280, 0, 64);
  ASSERT_GE(gridTop, 0);
  ASSERT_GE(pulseBase, 0);
  const double mm10 = 600 / 2.54;
  EXPECT_NEAR(pulseBase - gridTop, mm10, 1.0);

  // One second: the spikes of lead I at samples 250 and 500, found just
  // under their tips, are 25 mm apart.
  const int tipY = top + res.baselines[0][0] - static_cast<int>(200 * 600 / 254.0) + 8;
  std::vector<int> spikes;
  int runStart = -1;
  for (int x = x0 + 100; x < img.width(); ++x) {
    const bool dark = qGray(img.pixel(x, tipY)) < 64;
    if (dark && runStart < 0) runStart = x;
    if (!dark && runStart >= 0) {
      spikes.push_back((runStart + x - 1) / 2);
      runStart = -1;
    }
  }
  ASSERT_GE(spikes.size(), 2u);
  const double mm25 = 25 * 600 / 25.4;
  EXPECT_NEAR(spikes[1] - spikes[0], mm25, 1.0);
  EXPECT_NEAR(spikes[0] - x0, (250 - 1) * mm25 / 250, 2.0);  // sample 250 at (offset + i) x kx, offset -1
  // The black second lines of the grid (the grid pen is 4 dots at 600 dpi)
  // are 25 mm apart too; looked for between the rows, under lead I's tips.
  const int gridY = top + 3;
  std::vector<int> black;
  runStart = -1;
  for (int x = x0 + 300; x < x0 + 2000; ++x) {
    const bool dark = qGray(img.pixel(x, gridY)) < 32;
    if (dark && runStart < 0) runStart = x;
    if (!dark && runStart >= 0) {
      if (x - runStart <= 5) black.push_back((runStart + x - 1) / 2);
      runStart = -1;
    }
  }
  ASSERT_GE(black.size(), 2u);
  EXPECT_NEAR(black[1] - black[0], mm25, 1.0);
}

}  // namespace
}  // namespace talvesk::reports
