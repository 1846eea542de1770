// The pages the print preview adds besides the record's ECG page — probe
// pages, the book protocol in both forms, the amplitude table, the report
// header's logo — and the planner's verdict on the protocol page, each built
// by PreparePrint and printed to PDF the way the preview saves it, then read
// back with poppler (pdftotext) and, where a length matters, rendered at
// 600 dpi (pdftoppm).
#include <gtest/gtest.h>

#include <QImage>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <fstream>
#include <memory>
#include <set>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "MeasuresFixture.h"
#include "PdfRender.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/PrintPreview.h"

namespace talvesk::reports {
namespace {

constexpr double kDotsPerMm = 600 / 25.4;
constexpr int kMargin = 118;  // the PDF printer's 5 mm margin at 600 dpi

std::unique_ptr<TPacientInfo> record(int seconds = 10, int modeCode = 0) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->LeadList[15] = static_cast<std::int16_t>(modeCode);
  r->setSamplesPerLead(seconds * 250);
  r->PacientNum = 34;
  r->setFIO("Иванова Анна Сергеевна");
  r->setBirthday(std::chrono::year{1961} / 7 / 12);
  return r;
}

// A probe of three rows: flat, except row 1 which stands 1 mV higher from
// sample 520 to 770 (one second).
ThermalProbe probe(int kind) {
  ThermalProbe p;
  p.kind = kind;
  p.leadCodes = {1, 2, 3};
  for (int i = 0; i < 3; ++i) p.rows[static_cast<std::size_t>(i)].assign(1250, 0);
  for (int j = 520; j < 770; ++j) p.rows[0][static_cast<std::size_t>(j)] = 100;
  return p;
}

struct Preview {
  test::TempDir dir;
  std::unique_ptr<TPacientInfo> r;
  PrintPreviewModel model{dir / "ecg.ini"};
  explicit Preview(std::unique_ptr<TPacientInfo> rec = record()) : r(std::move(rec)) {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << "";
    PreviewStudy s;
    s.record = r.get();
    s.protocol.zakl = {{"Синусовый ритм", 1}};
    s.titleLine = "Протокол ЭКГ";
    s.podpis = true;
    s.signingDoctor = "Врач Петров П.П.";
    s.page.metrics = PageMetrics{600, 600, 210.0, true};
    s.facts.modeCode = r->LeadList[15];
    s.facts.seconds = r->SamplesPerLead() / 250;
    s.book.lines.measures = fixture::SampleMeasures(75, 4);
    s.book.lines.axisNames = {"не опр.", "резко вправо", "откл.вправо", "вертикальная", "нормальная",
                              "горизонтальная", "откл.влево", "резко влево", "SI-SII-SIII"};
    s.book.lines.lines.zakl = {"Ритм синусовый"};
    s.book.conclusionStyle = {"", 0, 10, "Arial", 0};
    s.book.title = {{"<Office/>", 1, 15, "Arial", 2}, {"Ф.И.О.: <fio/>", 0, 11, "Arial", 0},
                    {"Адрес: <Address/>", 0, 11, "Arial", 0}};
    s.book.tags.office = "Городская больница";
    s.book.tags.fio = "ИВАНОВА АННА СЕРГЕЕВНА";
    model.setStudy(std::move(s));
  }
  void setProbes(std::vector<ThermalProbe> probes) {
    PreviewStudy s = model.study();
    s.probes = std::move(probes);
    s.facts.probeCount = static_cast<int>(s.probes.size());
    model.setStudy(std::move(s));
  }
  std::filesystem::path pdf(const std::string& name = "print.pdf") {
    const auto path = dir / name;
    EXPECT_TRUE(SaveReportPdf(model.document(), QString::fromStdString(path.string()), model.landscape(), 600,
                              {model.laterPagesHeader()}));
    return path;
  }
  // Where the drawn pages stand on the printed sheets, in dots of the page.
  std::vector<ReportPicturePlace> places() {
    QPrinter printer(QPrinter::HighResolution);
    PreparePdfPrinter(printer, QString::fromStdString((dir / "places.pdf").string()), model.landscape(), 600);
    std::vector<ReportPicturePlace> out = ReportPicturePlaces(model.document(), printer, {model.laterPagesHeader()});
    for (ReportPicturePlace& p : out) p.rect.translate(kMargin, kMargin);
    return out;
  }
};

int pictures(const ReportDocument& d) {
  int n = 0;
  for (const ReportItem& it : d.items()) n += it.isPicture;
  return n;
}

// Centres of the dark runs (grey below `dark`) along a row or a column.
std::vector<double> darkRuns(const QImage& img, bool alongX, int fixed, int from, int to, int dark = 64) {
  std::vector<double> out;
  int start = -1;
  for (int v = from; v <= to; ++v) {
    const bool on = v < to && qGray(alongX ? img.pixel(v, fixed) : img.pixel(fixed, v)) < dark;
    if (on && start < 0) start = v;
    if (!on && start >= 0) {
      out.push_back((start + v - 1) / 2.0);
      start = -1;
    }
  }
  return out;
}

double nearest(const std::vector<double>& runs, double want) {
  double best = -1e9;
  for (double v : runs)
    if (std::abs(v - want) < std::abs(best - want)) best = v;
  return best;
}

// A trace that stands 1 mV higher between two columns: the dots between its
// flat and its raised part (found down the columns from `from` to `to`),
// and the dots between its rising and falling edge half way up, looked for
// near the expected x of each.
struct StepSize {
  double height = -1, width = -1;
};
StepSize measureStep(const QImage& img, int flatX, int raisedX, int from, int to, double riseX, double fallX) {
  StepSize out;
  const auto flat = darkRuns(img, false, flatX, from, to);
  const auto raised = darkRuns(img, false, raisedX, from, to);
  if (flat.empty() || raised.empty()) return out;
  out.height = flat.front() - raised.front();
  const int midY = static_cast<int>((flat.front() + raised.front()) / 2);
  const auto edges = darkRuns(img, true, midY, static_cast<int>(riseX) - 200, static_cast<int>(fallX) + 200);
  out.width = nearest(edges, fallX) - nearest(edges, riseX);
  return out;
}

// The step of probe(): row 1 of a block at 25 mm/s whose rows start below
// `top`, measured in columns clear of the grid's black second lines.
void expectProbeStep(const QImage& img, int top) {
  const double dx = 25 * kDotsPerMm / 250;  // dots per sample at 25 mm/s
  const StepSize step = measureStep(img, kMargin + static_cast<int>(299 * dx), kMargin + static_cast<int>(640 * dx),
                                    top, top + 750, kMargin + 518.5 * dx, kMargin + 768.5 * dx);
  EXPECT_NEAR(step.height, 10 * kDotsPerMm, 1.0);
  EXPECT_NEAR(step.width, 25 * kDotsPerMm, 1.0);
}

// The probe print goes through the ECG page drawing: the request's scale
// and, with MSK_PRINT_ECG_50_MM_SEK, 50 mm/s. Row 1 of probe() (12-channel
// record: 4 mm row gap) has its baseline 1 mV plus the gap below the block
// top (5 mm under a header, and a line of the header's font more when the
// birth data, dates and title take a second line); sample i stands at
// (i - 1) x kx.
TEST(ProbePagePdf, TheProbePageTakesTheScaleAndTheFiftyMillimetreChoice) {
  struct Case {
    bool fast;
    int scale;
    double mmPerSecond, mmPerMv;
    const char* header;
  };
  for (const Case& c : {Case{false, 0, 25, 10, "1mV/см 25мм/с"}, Case{true, 2, 50, 20, "0.5mV/см 50мм/с"}}) {
    SCOPED_TRACE(c.header);
    Preview p;
    std::ofstream(p.dir / "ecg.ini") << "[Options]\nPrintScale=" << c.scale << "\n";
    p.setProbes({probe(7)});
    PreviewStudy s = p.model.study();
    s.facts.probes50 = c.fast;
    p.model.setStudy(std::move(s));
    p.model.PreparePrint(5, 1, 4, false);
    ASSERT_EQ(pictures(p.model.document()), 1);
    EXPECT_FALSE(p.model.landscape());
    if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
    const auto pdf = p.pdf();
    // The report header, then the probe page under it.
    const QStringList pages = test::pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages.back();
    EXPECT_TRUE(page.contains(QString::fromUtf8(c.header))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("ИВАНОВА АННА СЕРГЕЕВНА"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("По Нэбу"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("сек")));
    // Kind 7 labels its rows D, A and J whatever its lead codes.
    for (const char* label : {"D", "A", "J"})
      EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QLatin1String(label)))))
          << label;

    // The header with the probe's title would run into the number on one
    // line: the birth data, dates and title stand on a second line.
    const std::vector<test::PdfPageWords> words = test::pdfWords(pdf);
    const test::PdfWord* scale = words[0].find(QString::fromUtf8(c.header).section(QLatin1Char(' '), 0, 0));
    const test::PdfWord* birth = words[0].find(QStringLiteral("д.р.12.07.1961"));
    ASSERT_TRUE(scale && birth);
    EXPECT_GE(birth->yMin, scale->yMax - 1);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(100);  // 12 points at 600 dpi
    courier.setBold(true);
    const int second = QFontMetrics(courier).height();

    const std::vector<ReportPicturePlace> places = p.places();
    ASSERT_EQ(places.size(), 1u);
    const QRect at = places[0].rect;
    const QImage img = test::renderPdf(pdf, 600, 0, 0, 4400, at.top() + 1600);
    ASSERT_FALSE(img.isNull());
    const double kx = c.mmPerSecond * kDotsPerMm / 250;
    const int top = at.top() + static_cast<int>(5 * kDotsPerMm) + second;
    const StepSize step = measureStep(img, at.left() + static_cast<int>(299 * kx), at.left() + static_cast<int>(640 * kx),
                                      top, top + 900, at.left() + 519 * kx, at.left() + 769 * kx);
    EXPECT_NEAR(step.height, c.mmPerMv * kDotsPerMm, 1.0);
    EXPECT_NEAR(step.width, c.mmPerSecond * kDotsPerMm, 1.0);
    // Within half the trace pen (0.25 mm).
    const double baseline = c.mmPerMv * kDotsPerMm + 4 * kDotsPerMm;
    EXPECT_NEAR(nearest(darkRuns(img, false, at.left() + static_cast<int>(299 * kx), top, top + 900), top + baseline),
                top + baseline, 3.0);
  }
}

// The book protocol's probe page names the probe in place of the patient.
TEST(ProbePagePdf, TheBookProtocolsProbePageHeaderEndsWithTheProbe) {
  Preview p;
  p.setProbes({probe(20)});
  p.model.optionsModel().setProtocolType(1);
  p.model.PreparePrint(5, 1, 4, false);
  ASSERT_EQ(pictures(p.model.document()), 1);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  const QString text = test::pdfPages(p.pdf()).join(QStringLiteral("\n"));
  const QString title = QString::fromStdString(ProbeTitle(20));
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("1mV/см 25мм/с,\\s+") + title))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("ИВАНОВА")));
  // Kind 20 labels its rows V7, V8, V9.
  for (const char* label : {"V7", "V8", "V9"}) EXPECT_TRUE(text.contains(QLatin1String(label))) << label;
}

TEST(ProbePagePdf, TheProtocolPrintsEachProbeAfterTheEcg) {
  Preview p;
  std::vector<ThermalProbe> probes;
  for (int kind : {6, 8, 9, 10, 11, 14, 15, 16, 17}) probes.push_back(probe(kind));
  p.setProbes(probes);
  // Landscape, so the header's line holds the probe's title.
  std::ofstream(p.dir / "ecg.ini") << "[Options]\nPageOrient=1\n";
  p.model.PreparePrint(1, 1, 4, false);
  // The 12-lead page and the lead II strip, then a picture per probe.
  EXPECT_EQ(pictures(p.model.document()), 2 + 9);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  const QString text = test::pdfPages(p.pdf()).join(QStringLiteral("\n"));
  for (const ThermalProbe& pr : probes) {
    const QString title = QString::fromStdString(ProbeTitle(pr.kind));
    EXPECT_EQ(text.count(title), 1) << ProbeTitle(pr.kind);
  }
}

TEST(BookProtocolPdf, FormOneIsATableOfTwoCells) {
  Preview p;
  p.model.optionsModel().setProtocolType(1);
  p.model.PreparePrint(3, 1, 4, false);
  const ReportDocument& d = p.model.document();
  const ReportItem& last = d.item(d.itemCount() - 1);
  ASSERT_TRUE(last.table);
  EXPECT_TRUE(last.pageBreakBefore);
  ASSERT_EQ(last.table->rows, 1);
  ASSERT_EQ(last.table->columns, 2);
  const auto& left = last.table->at(0, 0).items;
  const auto& right = last.table->at(0, 1).items;
  ASSERT_GE(left.size(), 4u);
  EXPECT_EQ(left[0].text().rfind("ЧСС 75 уд/мин", 0), 0u) << left[0].text();
  EXPECT_EQ(left[3].text(), "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ");
  EXPECT_EQ(left[3].paraStyle, kParaCentred);
  // The title: tags replaced; the address line of a patient without an
  // address is left out.
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0].text(), "Городская больница");
  EXPECT_EQ(right[0].paraStyle, kParaCentred);
  EXPECT_EQ(right[1].text(), "Ф.И.О.: ИВАНОВА АННА СЕРГЕЕВНА");
  EXPECT_TRUE(p.model.landscape());

  // RTF: one row of two cells, the text in Windows-1251.
  const std::string rtf = WriteRtf(d, p.model.landscape());
  EXPECT_NE(rtf.find("\\trowd"), std::string::npos);
  EXPECT_NE(rtf.find("\\intbl"), std::string::npos);
  EXPECT_NE(rtf.find("\\row"), std::string::npos);
  EXPECT_NE(rtf.find("\\'d7\\'d1\\'d1 75"), std::string::npos);  // "ЧСС 75"

  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  const QString text = test::pdfPages(p.pdf()).join(QStringLiteral("\n"));
  for (const char* s : {"ЧСС 75 уд/мин", "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Подпись врача",
                        "Городская больница", "Ф.И.О.: ИВАНОВА АННА СЕРГЕЕВНА"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Адрес")));
}

// The book protocol's record page carries lead II over the whole record
// where the planner put the strip: a 1 mV step of one second at 6.6 s, past
// the main block's 5.6 s, shows only there, 10 mm by 25 mm.
TEST(BookProtocolPdf, TheRecordPageCarriesTheLeadIIStripToScale) {
  Preview p(record(10, 1));
  for (int j = 1650; j < 1900; ++j) p.r->WorkSamples().at(2, j) = 100;
  p.model.optionsModel().setProtocolType(1);
  p.model.PreparePrint(1, 1, 4, false);
  const auto& plan = p.model.plan();
  ASSERT_TRUE(plan.has_value());
  ASSERT_GT(plan->leadIIStripHeight, 0);
  ASSERT_TRUE(p.model.document().item(0).isPicture);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftoppm is not installed";
  const PageMetrics M{600, 600, 210.0, true};
  const int x0 = M.dotsX(3);
  const int baseline = kMargin + M.dotsX(3) + M.dotsX(5) + plan->leadIIStripTop + plan->leadIIStripBaseline;
  const QImage img = test::renderPdf(p.pdf(), 600, 0, 0, 6800, 4900);
  ASSERT_FALSE(img.isNull());
  const double kx = 25 * kDotsPerMm / 250;
  // (The right column's last rows stand above the strip in the same x.)
  const int flatX = kMargin + x0 + static_cast<int>(1560 * kx), raisedX = kMargin + x0 + static_cast<int>(1780 * kx);
  const double flatY = nearest(darkRuns(img, false, flatX, baseline - 400, baseline + 60), baseline);
  const double raisedY = nearest(darkRuns(img, false, raisedX, baseline - 400, baseline + 60), baseline - 236);
  EXPECT_NEAR(flatY, baseline, 3.0);  // within half the pen
  EXPECT_NEAR(flatY - raisedY, 10 * kDotsPerMm, 1.0);
  const auto edges = darkRuns(img, true, static_cast<int>((flatY + raisedY) / 2), flatX, raisedX + 800);
  EXPECT_NEAR(nearest(edges, kMargin + x0 + 1899.5 * kx) - nearest(edges, kMargin + x0 + 1649.5 * kx), 25 * kDotsPerMm, 1.0);
}

// The table of form 1 stands on the first sheet when nothing comes before
// it, and on a sheet of its own after the record's page.
TEST(BookProtocolPdf, FormOneLeavesNoEmptySheet) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  struct Case {
    int kind;
    int pages;
  };
  for (const Case c : {Case{8, 1}, Case{1, 2}}) {
    SCOPED_TRACE(c.kind);
    Preview p(record(10, 1));
    p.model.optionsModel().setProtocolType(1);
    p.model.PreparePrint(c.kind, 1, 4, false);
    const QStringList pages = test::pdfPages(p.pdf());
    ASSERT_EQ(pages.size(), c.pages);
    for (const QString& page : pages) EXPECT_FALSE(page.trimmed().isEmpty());
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Городская больница")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("ЧСС 75 уд/мин")));
  }
}

// Book protocol 2: the record's page ends with the footer — the patient
// line, the measurement box and the computer conclusion with the signature
// — on the same sheet, under the traces.
TEST(BookProtocolPdf, FormTwoEndsTheRecordPageWithItsFooter) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  Preview p(record(10, 1));
  p.model.optionsModel().setProtocolType(2);
  p.model.PreparePrint(1, 1, 4, false);
  ASSERT_TRUE(p.model.plan());
  ASSERT_GT(p.model.plan()->bookFooterHeight, 0);
  const auto pdf = p.pdf();
  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 2);  // the record's page, then the title page
  for (const char* t : {"ИВАНОВА АННА СЕРГЕЕВНА, г.р.1961", "ЧСС", "75", "уд/мин", "QRS=", "0.090",
                        "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Подпись врача______________________"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(t))) << t << "\n" << pages[0].toStdString();
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Ф.И.О.: ИВАНОВА АННА СЕРГЕЕВНА")));
  // The footer stands under the traces and the seconds scale, on the paper.
  const std::vector<test::PdfPageWords> words = test::pdfWords(pdf);
  const test::PdfWord* avf = words[0].find(QStringLiteral("AVF"));
  const test::PdfWord* seconds = words[0].find(QStringLiteral("сек"));
  const test::PdfWord* rate = words[0].find(QStringLiteral("ЧСС"));
  const test::PdfWord* patient = words[0].find(QStringLiteral("г.р.1961,"));
  ASSERT_TRUE(avf && seconds && rate && patient);
  EXPECT_GT(rate->yMin, avf->yMax);
  EXPECT_GE(patient->yMin, seconds->yMax) << "the patient line runs into the seconds scale";
  EXPECT_LE(rate->yMax, words[0].height - 5 * 72 / 25.4);

  // "не печатать": the measurement box stays, the conclusion goes.
  p.model.optionsModel().setDecisionPos(2);
  const QString without = test::pdfPages(p.pdf()).front();
  EXPECT_TRUE(without.contains(QStringLiteral("QRS=")));
  EXPECT_FALSE(without.contains(QStringLiteral("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ")));
}

TEST(BookProtocolPdf, FormTwoDrawsTheTitleAndTheProbesOnOnePage) {
  Preview p;
  p.setProbes({probe(7)});
  p.model.optionsModel().setProtocolType(2);
  p.model.PreparePrint(8, 1, 4, false);
  const ReportDocument& d = p.model.document();
  ASSERT_EQ(pictures(d), 1);  // the one probe fits the left half: no probe page
  const ReportItem& page = d.item(d.itemCount() - 1);
  ASSERT_TRUE(page.isPicture);
  EXPECT_EQ(page.size, QSize(6614, 4724));  // 280 mm by the landscape sheet's printable 200 mm at 600 dpi
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  const auto pdf = p.pdf();
  const QString text = test::pdfPages(pdf).join(QStringLiteral("\n"));
  for (const char* s : {"Городская больница", "Ф.И.О.: ИВАНОВА АННА СЕРГЕЕВНА", "По Нэбу"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("ЧСС")));  // its measurements stand in the ECG page's footer
  // The probe block's 1 mV on the left half, from y 10.
  const QImage img = test::renderPdf(pdf, 600, 0, 0, 2600, 1400);
  expectProbeStep(img, kMargin + 160);
}

TEST(BookProtocolPdf, ProbesBeyondTheBookPageGoOnProbePages) {
  Preview p;
  std::vector<ThermalProbe> probes;
  for (int kind : {6, 8, 9, 10, 11, 13, 14, 15, 16, 17, 20, 21, 24, 25}) probes.push_back(probe(kind));
  p.setProbes(probes);
  p.model.optionsModel().setProtocolType(2);
  p.model.PreparePrint(3, 1, 4, false);
  EXPECT_GE(pictures(p.model.document()), 2);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  const QString text = test::pdfPages(p.pdf()).join(QStringLiteral("\n"));
  for (const ThermalProbe& pr : probes)
    EXPECT_EQ(text.count(QString::fromStdString(ProbeTitle(pr.kind))), 1) << ProbeTitle(pr.kind);
}

TEST(AmplitudeTablePdf, ATableItemWithItsMergedCaption) {
  Preview p;
  PreviewStudy s = p.model.study();
  s.tc = [](int lead, int parameter) { return lead == 1 && parameter == 5 ? 15.04 : 0.0; };
  p.model.setStudy(std::move(s));
  p.model.PreparePrint(4, 1, 4, false);
  const ReportDocument& d = p.model.document();
  const ReportItem& last = d.item(d.itemCount() - 1);
  ASSERT_TRUE(last.table);
  EXPECT_EQ(last.table->rows, 14);
  EXPECT_EQ(last.table->columns, 11);
  EXPECT_EQ(last.table->at(0, 1).columnSpan, 9);
  EXPECT_EQ(last.table->at(0, 0).rowSpan, 2);
  EXPECT_TRUE(last.table->borders);
  const std::string rtf = WriteRtf(d, false);
  EXPECT_NE(rtf.find("\\clmgf"), std::string::npos);
  EXPECT_NE(rtf.find("\\clvmgf"), std::string::npos);
  EXPECT_NE(rtf.find("\\clvmrg"), std::string::npos);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  const QString text = test::pdfPages(p.pdf()).join(QStringLiteral("\n"));
  for (const char* t : {"АМПЛИТУДЫ (мм 10 мм/мВ )", "ДЛИТ(мс)", "Отв.", "15.0", "AVR", "V6"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}

TEST(ReportHeaderLogo, AReadableImageFollowsTheTitleAMissingOrBrokenOneNothing) {
  test::qtApp();
  test::TempDir dir;
  QImage red(120, 60, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((dir / "logo.png").string())));
  std::ofstream(dir / "broken.png") << "not an image";
  struct Case {
    const char* file;
    int items;
  };
  for (const Case c : {Case{"logo.png", 3}, Case{"missing.png", 2}, Case{"broken.png", 2}, Case{"", 2}}) {
    ReportDocument doc;
    ProtocolText(doc, {}).FillReportHeader("Протокол ЭКГ", *c.file ? dir / c.file : std::filesystem::path());
    ASSERT_EQ(doc.itemCount(), c.items) << c.file;
    if (c.items == 3) {
      EXPECT_EQ(doc.item(2).image.size(), QSize(120, 60));
      EXPECT_EQ(doc.item(2).paraStyle, 0);
    }
  }

  // Through the preview onto paper: the logo's red stands under the title.
  Preview p;
  PreviewStudy s = p.model.study();
  s.logotype = dir / "logo.png";
  p.model.setStudy(std::move(s));
  p.model.PreparePrint(3, 1, 4, false);
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftoppm is not installed";
  const QImage img = test::renderPdf(p.pdf(), 100, 0, 0, 827, 600, 1, true);
  ASSERT_FALSE(img.isNull());
  int reds = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      reds += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    }
  EXPECT_NEAR(reds, 125 * 62, 400);  // 120 x 60 pixels at 96 dpi are 125 x 62.5 at 100 dpi
}

TEST(LongLeadPagePdf, ThreeRowsOfTenSecondsAtTwentyFiveMillimetres) {
  // A 30-second lead II recording at 200 samples per second: flat, 1 mV
  // higher from 2.5 s to 3.5 s of the first row (edges clear of the grid's
  // black second lines).
  auto rec = record();
  rec->setLongLeadType(0);
  rec->setLongLeadReg(2);
  rec->LongLeadUnits = 200;
  for (int j = 500; j < 700; ++j) rec->LongLeads(1).Processed[static_cast<std::size_t>(j)] = 100;
  Preview p(std::move(rec));
  p.model.PreparePrint(6, 1, 4, false);
  const ReportDocument& d = p.model.document();
  ASSERT_EQ(pictures(d), 1);
  EXPECT_TRUE(p.model.landscape());
  const ReportItem& page = d.item(d.itemCount() - 1);
  EXPECT_EQ(page.size.width(), PageMetrics{}.dotsX(250));
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  const auto pdf = p.pdf();
  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 1);  // the report header's text, then the recording under it
  for (const char* t : {"1mV/см 25мм/с", "ИВАНОВА АННА СЕРГЕЕВНА", "Длит. II 30 сек", "сек"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(t))) << t << "\n" << pages[0].toStdString();
  EXPECT_FALSE(pages[0].contains(QStringLiteral("AVR")));  // rows of one lead carry no labels

  const std::vector<ReportPicturePlace> places = p.places();
  ASSERT_EQ(places.size(), 1u);
  const QRect at = places[0].rect;
  const QImage img = test::renderPdf(pdf, 600, 0, 0, 3000, at.top() + 1400);
  ASSERT_FALSE(img.isNull());
  const double dx = 25 * kDotsPerMm / 200;  // dots per sample at 200 samples per second
  const StepSize step = measureStep(img, at.left() + static_cast<int>(250 * dx), at.left() + static_cast<int>(620 * dx),
                                    at.top() + 150, at.top() + 1300, at.left() + 498.5 * dx, at.left() + 698.5 * dx);
  EXPECT_NEAR(step.height, 10 * kDotsPerMm, 1.0);
  EXPECT_NEAR(step.width, 25 * kDotsPerMm, 1.0);
}

TEST(ProtocolPlan, TheVerdictSetsTheBlankLinesAndTheShiftsOfThePlannedPage) {
  struct Case {
    int seconds, modeCode;
    bool planned;
  };
  // The empty paragraphs before the signature: the protocol's own, the same
  // for every case, and the blank lines.
  std::set<int> own;
  for (const Case c : {Case{10, 1, true}, Case{15, 1, true}, Case{10, 0, false}, Case{10, 7, true}}) {
    Preview p(record(c.seconds, c.modeCode));
    p.model.PreparePrint(1, 1, 4, false);
    ASSERT_EQ(p.model.plan().has_value(), c.planned) << c.seconds << " s, mode " << c.modeCode;
    const int blank = c.planned ? p.model.plan()->protocolBlankLines : 4;
    if (c.seconds > 10) {
      EXPECT_EQ(blank, 2);
    }
    const ReportDocument& d = p.model.document();
    int empty = 0;
    for (int i = d.itemCount() - 2; i >= 0 && d.item(i).text().empty() && !d.item(i).isPicture; --i) ++empty;
    own.insert(empty - blank);
  }
  EXPECT_EQ(own.size(), 1u);
}

int firstPictureHeight(const ReportDocument& d) {
  for (const ReportItem& it : d.items())
    if (it.isPicture) return it.size.height();
  return -1;
}

TEST(ProtocolPlan, ThePlannedPageIsShorterByTheLargerShift) {
  Preview planned(record(10, 1)), unplanned(record(10, 0));
  planned.model.PreparePrint(1, 1, 4, false);
  unplanned.model.PreparePrint(1, 1, 4, false);
  ASSERT_TRUE(planned.model.plan());
  const auto& shift = planned.model.plan()->columnShift;
  EXPECT_NE(std::max(shift[0], shift[1]), 0);  // a flat record leaves room: the rows spread down
  EXPECT_EQ(firstPictureHeight(planned.model.document()),
            firstPictureHeight(unplanned.model.document()) - std::max(shift[0], shift[1]));
}

TEST(ProtocolPlan, TheShiftsMoveTheLastRowAndShortenThePicture) {
  test::qtApp();
  auto r = record();
  EcgPageOptions o;
  o.metrics = PageMetrics{600, 600, 210.0, true};
  EcgPageColumns cols;
  cols.leads = {LeadsOfMask(126), LeadsOfMask(8064)};
  EcgPageColumns plain = cols;
  const EcgPageResult without = DrawEcgPage(nullptr, plain, *r, o, EcgTraceDrawer());
  o.columnShift = {120, 60};
  EcgPageColumns shifted = cols;
  const EcgPageResult with = DrawEcgPage(nullptr, shifted, *r, o, EcgTraceDrawer());
  EXPECT_EQ(with.size.height(), without.size.height() - 120);
  // Flat leads: the first row stays, the last moves up by its shift, the rows
  // between keep their share of the span.
  EXPECT_EQ(with.baselines[0].front(), without.baselines[0].front());
  EXPECT_EQ(with.baselines[0].back(), without.baselines[0].back() - 120);
  EXPECT_EQ(with.baselines[1].back(), without.baselines[1].back() - 60);
  // One column of six leads is not a planned page: nothing moves.
  EcgPageColumns six;
  six.leads = {LeadsOfMask(126), {}};
  EcgPageColumns sixPlain = six;
  o.columnShift = {0, 0};
  const EcgPageResult a = DrawEcgPage(nullptr, sixPlain, *r, o, EcgTraceDrawer());
  o.columnShift = {120, 60};
  const EcgPageResult b = DrawEcgPage(nullptr, six, *r, o, EcgTraceDrawer());
  EXPECT_EQ(a.size, b.size);
}

TEST(ShiftColumnRows, Table) {
  struct Case {
    std::vector<int> baselines, firstDots;
    int shift;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {{100, 200, 300, 400}, {0, 0, 0, 0}, 30, {100, 190, 280, 370}},   // even rows stay even
      {{100, 200, 300, 400}, {0, 0, 0, 0}, -60, {100, 220, 340, 460}},  // a negative shift spreads them
      {{100, 150, 400}, {0, 0, 0}, 100, {100, 133, 300}},               // shares kept: 1/6 of 200 is 33
      {{100, 200}, {0, 0}, 50, {100, 150}},
      {{100}, {0}, 50, {100}},                                          // one row: nothing to move
      {{100, 200, 300}, {0, 250, 350}, 10, {100, 200, 300}},            // no span: left as it is
      {{100, 200, 300}, {0, 0, 0}, 200, {100, 200, 300}},               // a shift past the span: left
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftColumnRows(c.baselines, c.firstDots, c.shift), c.want);
}

}  // namespace
}  // namespace talvesk::reports
