// The protocol as a sheet of paper: built by PreparePrint, printed to PDF
// the way the print preview saves it, read back with poppler (pdftotext
// -bbox for the words and their places) and rendered at 600 dpi (pdftoppm)
// to measure the traces in dots. The ECG pages, the lead II strip and the
// text flow onto the same sheet as far as they fit; every row of both columns
// stands whole on the paper in either orientation; the patient line of later
// pages keeps clear of what the page holds; lead labels stand between their
// trace and the one above.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>

#include <fstream>
#include <functional>
#include <memory>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "PdfRender.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/PrintPreview.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

constexpr int kDpi = 600;
constexpr double kDotsPerMm = kDpi / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kMarginMm = 5;  // the report sheet's margin
const int kMargin = static_cast<int>(std::lrint(kMarginMm * kDotsPerMm));

// A ten-second twelve-lead record of ECG mode 1 (planned before its
// protocol print) whose samples `value(lead, sample)` gives.
std::unique_ptr<TPacientInfo> record(const std::function<int(int, int)>& value) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->LeadList[15] = 1;
  r->setSamplesPerLead(2500);
  r->PacientNum = 34;
  r->setFIO("Иванова Анна Сергеевна");
  r->setBirthday(std::chrono::year{1961} / 7 / 12);
  r->setInputDate(std::chrono::local_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{9} +
                  std::chrono::minutes{15});
  for (int lead = 1; lead <= 12; ++lead)
    for (int j = 0; j < 2500; ++j) {
      const auto v = static_cast<std::int16_t>(value(lead, j));
      r->WorkSamples().at(lead, j) = v;
      r->MainSamples().at(lead, j) = v;
    }
  return r;
}

// A beat every 0.8 s: a narrow 1.2 mV R wave.
int beating(int, int j) {
  const int phase = j % 200;
  return phase > 40 && phase < 48 ? 120 : 0;
}

struct Sheet {
  test::TempDir dir;
  std::unique_ptr<TPacientInfo> r;
  PrintPreviewModel model{dir / "ecg.ini"};
  Sheet(const std::string& ini, std::unique_ptr<TPacientInfo> rec) : r(std::move(rec)) {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << ini;
    PreviewStudy s;
    s.record = r.get();
    s.protocol.zakl = {{"Синусовый ритм", 1}, {"Нормальное положение ЭОС", 0}};
    s.protocol.measurements.rate = s.protocol.measurements.rateMin = s.protocol.measurements.rateMax = 75;
    s.protocol.measurements.qrs = 0.09;
    s.protocol.measurements.qt = 0.38;
    s.protocol.measurements.expectedQT = 0.37;
    s.titleLine = "ТАЛВЕСК-12 протокол";
    s.podpis = true;
    s.signingDoctor = "Врач Петров П.П.";
    s.facts.modeCode = 1;
    model.setStudy(std::move(s));
  }
  std::filesystem::path pdf() {
    const auto path = dir / "sheet.pdf";
    EXPECT_TRUE(SaveReportPdf(model.document(), QString::fromStdString(path.string()), model.landscape(), kDpi,
                              {model.laterPagesHeader()}));
    return path;
  }
  // Where the drawn pages stand on the printed sheets, in dots of the page
  // (the paint area lies the margin in).
  std::vector<ReportPicturePlace> places() {
    QPrinter printer(QPrinter::HighResolution);
    PreparePdfPrinter(printer, QString::fromStdString((dir / "places.pdf").string()), model.landscape(), kDpi);
    std::vector<ReportPicturePlace> out = ReportPicturePlaces(model.document(), printer, {model.laterPagesHeader()});
    for (ReportPicturePlace& p : out) p.rect.translate(kMargin, kMargin);
    return out;
  }
};

// Centres of the dark runs (grey below `dark`) down the column x from y0 to y1.
std::vector<double> darkRunsDown(const QImage& img, int x, int y0, int y1, int dark = 64) {
  std::vector<double> out;
  int start = -1;
  for (int y = y0; y <= y1; ++y) {
    const bool on = y < y1 && y < img.height() && qGray(img.pixel(x, y)) < dark;
    if (on && start < 0) start = y;
    if (!on && start >= 0) {
      out.push_back((start + y - 1) / 2.0);
      start = -1;
    }
  }
  return out;
}

// Every word lies inside the sheet's printable area (within half a point).
void expectWordsInsideThePrintableArea(const test::PdfPageWords& page) {
  const double m = kMarginMm * kPointsPerMm - 0.5;
  for (const test::PdfWord& w : page.words) {
    EXPECT_GE(w.xMin, m) << w.text.toStdString();
    EXPECT_LE(w.xMax, page.width - m) << w.text.toStdString();
    EXPECT_GE(w.yMin, m) << w.text.toStdString();
    EXPECT_LE(w.yMax, page.height - m) << w.text.toStdString();
  }
}

TEST(ProtocolSheet, TheDefaultProtocolIsOneSheetInEitherOrientation) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  for (const char* orient : {"0", "1"}) {
    SCOPED_TRACE(orient);
    Sheet s(std::string("[Options]\nPageOrient=") + orient + "\n", record(beating));
    s.model.PreparePrint(1, 1, 4, false);
    ASSERT_TRUE(s.model.plan());
    const auto pdf = s.pdf();
    const std::vector<test::PdfPageWords> pages = test::pdfWords(pdf);
    ASSERT_EQ(pages.size(), 1u) << "the ECG, the lead II strip, the measurements and the conclusion on one sheet";
    EXPECT_EQ(pages[0].width > pages[0].height, std::string(orient) == "1");
    const QString text = test::pdfPages(pdf).join(QStringLiteral("\n"));
    for (const char* t : {"\"ТАЛВЕСК-12 протокол\"", "1mV/см 25мм/с", "ИВАНОВА АННА СЕРГЕЕВНА", "ЧСС=",
                          "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Синусовый ритм", "Врач Петров П.П."})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    expectWordsInsideThePrintableArea(pages[0]);
    // The ECG's header names the patient in landscape ("Альбомная") too: only
    // the album copy ("Для альбома") leaves the name out.
    const test::PdfWord* scale = pages[0].find(QStringLiteral("1mV/см"));
    ASSERT_NE(scale, nullptr);
    bool named = false;
    for (const test::PdfWord& w : pages[0].words)
      named = named || (w.text == QStringLiteral("ИВАНОВА") && std::abs(w.yMin - scale->yMin) < 0.5);
    EXPECT_TRUE(named) << "the header line leaves out the patient's name";
    // The 12-lead page and the lead II strip, one under the other on it.
    const std::vector<ReportPicturePlace> places = s.places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].page, 1);
    EXPECT_EQ(places[1].page, 1);
    EXPECT_LE(places[0].rect.bottom(), places[1].rect.top());
  }
}

// Each lead has a 1 mV step early in the drawn window and one just before
// its end (`late`, in samples). On the page the right column's late steps
// stand where 25 mm/s puts them from the column's start, whole on the paper,
// and so do the number and every text of the page.
TEST(ProtocolSheet, BothColumnsStandWholeOnThePageInEitherOrientation) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  struct Case {
    const char* ini;
    int speed;           // the request's speed index
    int window;          // samples of a row
    int columns;
    double mmPerSecond;
  };
  for (const Case& c : {Case{"PageOrient=0", 1, 1000, 2, 25}, Case{"PageOrient=1", 1, 1400, 2, 25},
                        Case{"PageOrient=0", 2, 1000, 1, 50}, Case{"PageOrient=1", 2, 1400, 1, 50}}) {
    SCOPED_TRACE(std::string(c.ini) + " speed " + std::to_string(c.speed));
    const int late = c.window - 60;
    Sheet s(std::string("[Options]\n") + c.ini + "\n", record([late](int, int j) {
              return (j >= 20 && j < 60) || (j >= late && j < late + 40) ? 100 : 0;
            }));
    s.model.PreparePrint(1, c.speed, 4, false, true);
    const auto pdf = s.pdf();
    const std::vector<test::PdfPageWords> pages = test::pdfWords(pdf);
    ASSERT_GE(pages.size(), 1u);
    expectWordsInsideThePrintableArea(pages[0]);
    const test::PdfWord* number = pages[0].find(QStringLiteral("№"));
    ASSERT_NE(number, nullptr) << "the record number";

    const std::vector<ReportPicturePlace> places = s.places();
    ASSERT_FALSE(places.empty());
    const QRect ecg = places[0].rect;
    const double kx = c.mmPerSecond * kDotsPerMm / 250;
    // The last column starts a window further right; sample i of it stands
    // at (offset + i) x kx with offset -1 (left) or the window (right).
    const int offset = c.columns == 2 ? c.window : -1;
    const int raisedX = ecg.left() + static_cast<int>((offset + late + 20) * kx);
    const int flatX = ecg.left() + static_cast<int>((offset + late - 60) * kx);
    ASSERT_LT(raisedX, static_cast<int>(pages[0].width / 72 * kDpi) - kMargin) << "off the paper";
    // The band of the page from the flat to the raised place.
    const QImage img = test::renderPdf(pdf, kDpi, flatX, 0, raisedX - flatX + 1, ecg.bottom() + 1);
    ASSERT_FALSE(img.isNull());
    const std::vector<double> flat = darkRunsDown(img, 0, ecg.top() + 200, ecg.bottom());
    const std::vector<double> raised = darkRunsDown(img, raisedX - flatX, ecg.top() + 200, ecg.bottom());
    const std::size_t rows = c.columns == 2 ? 6u : 12u;
    ASSERT_GE(flat.size(), rows);
    ASSERT_EQ(raised.size(), flat.size());
    for (std::size_t k = 0; k < flat.size(); ++k)
      EXPECT_NEAR(flat[k] - raised[k], 10 * kDotsPerMm, 3.0) << "row " << k;
  }
}

// Two sheets: the ECG on the first, the protocol text on the next
// ("Заключение: На следующей странице"). The patient line heads the second
// and no word of the page runs into it.
TEST(ProtocolSheet, ThePatientLineOfLaterPagesKeepsClearOfThePage) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  Sheet s("[Options]\nDecisionPos=1\n", record(beating));
  s.model.PreparePrint(1, 1, 4, false);
  const std::vector<test::PdfPageWords> pages = test::pdfWords(s.pdf());
  ASSERT_EQ(pages.size(), 2u);
  // The patient line ends with the number written "№34" (the ECG page's
  // own number reads "№ 34").
  // (The protocol's patient line starts with "№34" too, lower down.)
  EXPECT_EQ(pages[0].find(QStringLiteral("№34")), nullptr) << "not on the first page";
  const test::PdfWord* header = nullptr;
  for (const test::PdfWord& w : pages[1].words)
    if (w.text == QStringLiteral("№34") && (!header || w.yMin < header->yMin)) header = &w;
  ASSERT_NE(header, nullptr);
  std::vector<const test::PdfWord*> line, rest;
  for (const test::PdfWord& w : pages[1].words)
    (std::abs(w.yMin - header->yMin) < 0.5 ? line : rest).push_back(&w);
  ASSERT_GE(line.size(), 4u);  // name, birth, date, number
  ASSERT_FALSE(rest.empty());
  for (const test::PdfWord* h : line)
    for (const test::PdfWord* w : rest) EXPECT_LE(h->yMax, w->yMin) << w->text.toStdString() << " runs into the patient line";
  expectWordsInsideThePrintableArea(pages[1]);
}

// Flat leads stand 4 mm apart. Each lead label stands between its trace
// and the trace above (the block's top for the first row), clear of both.
TEST(ProtocolSheet, LeadLabelsStandBetweenTheirTraceAndTheOneAbove) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  Sheet s("", record([](int, int) { return 0; }));
  s.model.PreparePrint(0, 1, 4, false);
  const auto pdf = s.pdf();
  const std::vector<test::PdfPageWords> pages = test::pdfWords(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<ReportPicturePlace> places = s.places();
  ASSERT_FALSE(places.empty());
  const QRect ecg = places[0].rect;
  const double toDots = kDpi / 72.0;
  const test::PdfWord* v1 = pages[0].find(QStringLiteral("V1"));
  ASSERT_NE(v1, nullptr);
  const QImage img = test::renderPdf(pdf, kDpi, 0, 0, static_cast<int>(v1->xMax * toDots) + 100, ecg.bottom() + 1);
  ASSERT_FALSE(img.isNull());
  const std::vector<std::vector<const char*>> columns = {{"I", "II", "III", "AVR", "AVL", "AVF"},
                                                         {"V1", "V2", "V3", "V4", "V5", "V6"}};
  for (const auto& labels : columns) {
    const test::PdfWord* first = pages[0].find(QString::fromLatin1(labels.front()));
    ASSERT_NE(first, nullptr);
    // The traces, 1.5 mm left of the labels, from the block's top (5 mm
    // under the picture's top) down.
    const int traceX = static_cast<int>(first->xMin * toDots - 1.5 * kDotsPerMm);
    const int blockTop = ecg.top() + static_cast<int>(5 * kDotsPerMm);
    const std::vector<double> traces = darkRunsDown(img, traceX, blockTop + 5, ecg.bottom());
    ASSERT_GE(traces.size(), labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
      SCOPED_TRACE(labels[k]);
      const test::PdfWord* w = pages[0].find(QString::fromLatin1(labels[k]));
      ASSERT_NE(w, nullptr);
      // The label's ink: dark dots under its box between the two traces
      // that the trace lines, seen left of it, do not explain. A label that
      // crosses a trace has ink right at that trace's pen.
      const double above = k == 0 ? blockTop : traces[k - 1];
      int inkTop = -1, inkBottom = -1;
      for (int y = static_cast<int>(above) + 1; y < static_cast<int>(traces[k]); ++y) {
        if (qGray(img.pixel(traceX, y)) < 64) continue;
        for (int x = static_cast<int>(w->xMin * toDots); x <= static_cast<int>(w->xMax * toDots); ++x)
          if (qGray(img.pixel(x, y)) < 64) {
            if (inkTop < 0) inkTop = y;
            inkBottom = y;
            break;
          }
      }
      ASSERT_GE(inkTop, 0) << "no label between its trace and the one above";
      EXPECT_GT(inkTop, above + 4) << "the label reaches the trace above";
      EXPECT_LT(inkBottom, traces[k] - 4) << "the label reaches its own trace";
    }
  }
}

}  // namespace
}  // namespace talvesk::reports
