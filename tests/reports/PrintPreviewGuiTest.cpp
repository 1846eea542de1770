// The preview and the PDF of a protocol: the measurement line and a 12-lead
// page through Qt's print preview offscreen, and the same document saved
// under PDF/ and read back with pdftotext; text and page share one sheet.
#include <gtest/gtest.h>

#include <QPrintPreviewWidget>
#include <QPrinter>

#include <memory>

#include "../journal/gui/PdfText.h"
#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "reports/EcgPageDrawing.h"
#include "reports/PrintRequest.h"
#include "reports/ProtocolText.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

std::unique_ptr<TPacientInfo> record() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->setSamplesPerLead(2500);
  r->PacientNum = 21;
  r->setFIO("Петров Пётр Петрович");
  return r;
}

// A protocol of a measurement line, a conclusion line and one ECG page.
void protocol(ReportDocument& doc, const TPacientInfo& r) {
  ProtocolText t(doc, {});
  EcgMeasurements m;
  m.rate = m.rateMin = m.rateMax = 72;
  m.qrs = 0.09;
  m.qt = 0.38;
  m.expectedQT = 0.37;
  t.FillECGInfo(m, true, false, false);
  t.FillCompDecision({{"Синусовый ритм", 1}}, "", false);
  EcgPageOptions o;
  o.metrics = PageMetrics{600, 600, 210.0, true};
  PrintEcgPages(doc, r, MaskPair{}, o);
}

TEST(PrintPreview, ShowsThePagesOffscreen) {
  test::qtApp();
  auto r = record();
  ReportDocument doc;
  protocol(doc, *r);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  std::unique_ptr<QPrintPreviewWidget> preview(MakePrintPreview(doc, printer));
  preview->updatePreview();
  EXPECT_EQ(preview->pageCount(), 1) << "the text and the ECG page under it on one sheet";
}

TEST(PrintPreview, SavesThePdfUnderItsName) {
  test::qtApp();
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  auto r = record();
  ReportDocument doc;
  protocol(doc, *r);
  test::TempDir dir;
  app::RecordingMessages msgs;
  const ReportFileFacts f{"21", "Петров Пётр Петрович", "01.02.1950", "03.04.2021", 1, false};
  const auto path = SaveDecisionPdf(doc, true, dir.path(), f, msgs);
  ASSERT_EQ(path, dir / "PDF" / "№21 Петров Пётр Петрович 03.04.2021 макет+заключение.pdf");
  EXPECT_TRUE(msgs.entries.empty());
  const QStringList pages = test::pdfPages(path);
  ASSERT_EQ(pages.size(), 1);
  for (const char* text : {"ЧСС=", "72", "уд/мин", "QRS=", "0.090", "Синусовый ритм", "25мм/с"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(text))) << text << "\n" << pages[0].toStdString();
}

}  // namespace
}  // namespace talvesk::reports
