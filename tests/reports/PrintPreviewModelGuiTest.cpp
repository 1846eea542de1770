// The print preview's request: what PreparePrint puts into the document for
// each kind, the options it reads from ecg.ini, the patient line on the
// pages after the first, and office printing — on a printer that writes a
// PDF, page by page for the manual duplex, and as PDF when no printer is
// installed — read back with pdftotext.
#include <gtest/gtest.h>

#include <QDir>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <fstream>
#include <memory>

#include "../journal/gui/PdfText.h"
#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/PrintPreview.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

// Twelve leads numbered from 1, with their count in element 0, and 2500 samples each, which is 10
// s at 250 samples per second. Day and month can be chosen because the page header writes a birth
// date of 1 July differently.
std::unique_ptr<TPacientInfo> record(int day = 12, int month = 7) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->setSamplesPerLead(2500);
  r->PacientNum = 34;
  r->setFIO("Иванова Анна Сергеевна");
  r->setBirthday(std::chrono::year{1961} / month / day);
  return r;
}

// The study keeps a plain pointer to the record, so the record must outlive the study and the
// model that is given it.
PreviewStudy study(const TPacientInfo& r) {
  PreviewStudy s;
  s.record = &r;
  s.protocol.zakl = {{"Синусовый ритм", 1}, {"Нормальное положение ЭОС", 0}};
  s.titleLine = "Протокол ЭКГ";
  s.podpis = true;
  s.signingDoctor = "Врач Петров П.П.";
  s.page.metrics = PageMetrics{600, 600, 210.0, true};
  return s;
}

// The member order matters: the model's path is built from dir, and on destruction the model goes
// before the record its study points to. The settings file is written only in the constructor
// body, after the model exists, so the tests rely on the model reading it later than its own
// construction.
struct Preview {
  test::TempDir dir;
  std::unique_ptr<TPacientInfo> r = record();
  PrintPreviewModel model{dir / "ecg.ini"};
  explicit Preview(const std::string& ini = "") {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << ini;
    model.setStudy(study(*r));
  }
};

// Flattens the parts into one line of words, so that a whole page sequence can be compared as a
// string. An ECG page also shows its left mask; the right mask and the speed are left out. The
// step is looked at only for parts of type Step.
std::string partsOf(const PrintPreviewModel& m) {
  std::string s;
  for (const PreviewPart& p : m.parts()) {
    if (!s.empty()) s += ' ';
    switch (p.type) {
      case PreviewPart::ReportHeader: s += "header"; break;
      case PreviewPart::BookProtocol: s += "book"; break;
      case PreviewPart::Signature: s += "signature"; break;
      case PreviewPart::StoredProtocol: s += "stored"; break;
      case PreviewPart::Step:
        switch (p.step.type) {
          case BuildStep::Landscape: s += "landscape"; break;
          case BuildStep::Portrait: s += "portrait"; break;
          case BuildStep::PlanPage: s += "plan"; break;
          case BuildStep::EcgPage: s += "ecg(" + std::to_string(p.step.masks.left) + ")"; break;
          case BuildStep::ProbePage: s += "probe"; break;
          case BuildStep::LongLeadPage: s += "long"; break;
          case BuildStep::ProtocolText: s += "text"; break;
          case BuildStep::AmplitudeTable: s += "table"; break;
          case BuildStep::ThermalPage: s += "thermal"; break;
        }
    }
  }
  return s;
}

TEST(PrintPreviewModel, ThePagesOfEachKind) {
  struct Case {
    int kind;
    std::uint16_t mask;
    const char* standard;
    const char* book;
  };
  const std::vector<Case> cases = {
      {0, 4, "header ecg(0) ecg(4)", "ecg(0)"},
      {1, 4, "header portrait ecg(0) ecg(4) text signature", "landscape ecg(0) book"},
      {2, 6, "header ecg(6)", "ecg(6) book"},
      {3, 0, "header text signature", "text book"},
      {4, 0, "header table", "table book"},
      {5, 4, "header portrait probe", "portrait probe"},
      {6, 4, "header landscape long", "landscape long"},
      {8, 0, "header", "book"},
  };
  for (const Case& c : cases) {
    // Each case gets new fixtures with their own settings file, so nothing stored or built for one
    // kind can reach the next.
    Preview standard;
    standard.model.PreparePrint(c.kind, 1, c.mask, false);
    EXPECT_EQ(partsOf(standard.model), c.standard) << "kind " << c.kind;
    EXPECT_FALSE(standard.model.laterPagesHeader().empty());

    Preview book("[options]\nBookProtocol=1\n");
    book.model.PreparePrint(c.kind, 1, c.mask, false);
    EXPECT_EQ(partsOf(book.model), c.book) << "book, kind " << c.kind;
    // The orientation is checked apart from the parts because the lists need not name it: kind 0
    // in the book layout has no landscape step and is still landscape.
    EXPECT_EQ(book.model.landscape(), c.kind != 5) << "the book protocol is landscape but for the probe page";
    EXPECT_TRUE(book.model.laterPagesHeader().empty()) << "no page header in the book protocol";
  }
}

TEST(PrintPreviewModel, TheSignatureLineEndsTheProtocol) {
  Preview p;
  p.model.PreparePrint(1, 1, 4, false);
  const ReportDocument& d = p.model.document();
  // The loop below reaches back to the fifth item from the end, so a shorter document must stop
  // the test here. The four items before the signature line are empty and leave room for signing.
  ASSERT_GT(d.itemCount(), 5);
  const ReportItem& last = d.item(d.itemCount() - 1);
  EXPECT_EQ(last.text(), "Врач Петров П.П.______________________         ");
  EXPECT_EQ(last.paraStyle, 4);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(d.item(d.itemCount() - i).text(), "") << i;

  // Not on the album copy, and not without Podpis.
  p.model.optionsModel().setAlbum(true);
  // No new PreparePrint comes between the setter and this check, so changing the option must
  // rebuild the parts by itself.
  EXPECT_EQ(partsOf(p.model).find("signature"), std::string::npos);
}

// The speed of the first ECG page built.
double ecgSpeed(const PrintPreviewModel& m) {
  for (const PreviewPart& p : m.parts())
    if (p.type == PreviewPart::Step && p.step.type == BuildStep::EcgPage) return p.step.speed;
  // No speed in use is 0, so a document without an ECG page fails the comparison in the caller
  // instead of passing unnoticed.
  return 0.0;
}

TEST(PrintPreviewModel, SpeedFromTheSettingsUnlessTheCommandFixesIt) {
  Preview p("[Options]\nPrintSpeed=0\n");
  // The speed argument is an index: 0 is 12.5 mm/s, 1 is 25 and 2 is 50. Here the request asks for
  // index 1, but the stored 0 wins. The fifth argument of the next request turns this round, and
  // index 2 holds against the stored 0.
  p.model.PreparePrint(1, 1, 4, false);
  EXPECT_EQ(ecgSpeed(p.model), 12.5) << "the stored choice of the preview";
  p.model.PreparePrint(1, 2, 4, false, true);
  EXPECT_EQ(ecgSpeed(p.model), 50) << "the 50 mm/s protocol item prints at 50 mm/s";
  p.model.RefreshPreview();
  EXPECT_EQ(ecgSpeed(p.model), 50) << "a rebuild keeps the command's speed";
}

TEST(PrintPreviewModel, AnUnwritableSettingsFileKeepsTheRequestsSpeed) {
  // A settings file that cannot be written (its folder is a file): the stored
  // speed (PrintSpeed would give 25 mm/s) is not read.
  test::qtApp();
  test::TempDir dir;
  std::ofstream(dir / "plain") << "x";
  ASSERT_FALSE(SettingsWritable(dir / "plain" / "ecg.ini"));
  auto r = record();
  // The model is built without the Preview fixture, which would give it a writable settings file.
  // With the path below a plain file, the index in each request decides: 2 gives 50 and 0 gives
  // 12.5.
  PrintPreviewModel m(dir / "plain" / "ecg.ini");
  m.setStudy(study(*r));
  m.PreparePrint(1, 2, 4, false);
  EXPECT_EQ(ecgSpeed(m), 50);
  m.PreparePrint(1, 0, 4, false);
  EXPECT_EQ(ecgSpeed(m), 12.5);
}

TEST(PrintPreviewModel, HeartRateLabelsFollowTheWorkPlaceUntilThePreviewIsOpen) {
  Preview p;
  PreviewStudy s = study(*p.r);
  s.labelMode = 2;
  p.model.setStudy(s);
  p.model.PreparePrint(1, 1, 4, false);
  EXPECT_EQ(p.model.options().labelMode, 2);
  p.model.open = true;
  p.model.optionsModel().setLabelMode(3, 1);
  // The study still says 2, so this request would set the mode back if the preview did not count
  // as open. The last request, made after closing, is of kind 3 and leaves the 3 in place as well.
  p.model.PreparePrint(1, 1, 4, false);
  EXPECT_EQ(p.model.options().labelMode, 3) << "the user's choice in the open preview";
  EXPECT_EQ(IniFile(p.dir / "ecg.ini").readInteger("options", "dlitRR", -1), -1) << "stored only for kind 6";
  p.model.open = false;
  p.model.PreparePrint(3, 1, 0, false);
  EXPECT_EQ(p.model.options().labelMode, 3) << "the conclusion has no traces to label";
}

TEST(PrintPreviewModel, PageHeaderLine) {
  auto r = record(12, 7);
  r->setInputDate(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{10} +
                  std::chrono::minutes{30});
  // A birthday on the 12th is written in full after "д.р.", while 1 July gives only the year after
  // "г.р.". The time of day appears for 10:30 and is dropped for midnight, as the second record
  // shows.
  EXPECT_EQ(PreviewPageHeader(*r), "ИВАНОВА АННА СЕРГЕЕВНА д.р.12.07.1961 05.03.2024  10:30          №34");
  auto first = record(1, 7);
  first->setInputDate(std::chrono::local_days{std::chrono::year{2024} / 3 / 5});
  EXPECT_EQ(PreviewPageHeader(*first), "ИВАНОВА АННА СЕРГЕЕВНА г.р.1961 05.03.2024          №34");
}

// A "printer" that writes what it is sent into a PDF.
std::function<bool(QPrinter&)> pdfPrinter(const std::filesystem::path& file) {
  // The path is captured by value, so the callback may outlive the argument. Returning true tells
  // the print job that a printer was chosen; returning false makes it save a PDF of its own.
  return [file](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(file.string()));
    p.setResolution(600);
    return true;
  };
}

TEST(PrintPreviewModel, OfficePrintCarriesTheProtocolAndTheEcgPage) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  Preview p;
  p.model.PreparePrint(1, 1, 4, false);
  app::RecordingMessages msgs;
  OfficePrintJob job;
  job.programFolder = p.dir.path();
  job.pointAtPrinter = pdfPrinter(p.dir / "printed.pdf");
  const OfficePrintOutcome out = PrintOnOffice(p.model, job, msgs);
  ASSERT_EQ(out.result, OfficePrintOutcome::Printed);
  EXPECT_TRUE(msgs.entries.empty());
  const QStringList pages = test::pdfPages(p.dir / "printed.pdf");
  ASSERT_EQ(pages.size(), out.pages);
  ASSERT_EQ(pages.size(), 1) << "the report header, the ECG page, the lead II strip and the protocol on one sheet";
  for (const char* text : {"Протокол ЭКГ", "25мм/с", "Синусовый ритм", "Нормальное положение ЭОС", "Врач Петров П.П."})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(text))) << text;
  // The patient line (its number written "№34") heads the pages after the
  // first only.
  const QRegularExpression patientLine(QStringLiteral("д\\.р\\.12\\.07\\.1961 \\S+\\s+№34"));
  // The pattern allows a single run of characters between the birth date and the number, so it
  // fits a header whose date has no time after it.
  EXPECT_FALSE(pages[0].contains(patientLine)) << pages[0].toStdString();

  // With the conclusion on the next page the protocol takes two sheets, and
  // the second is headed by the patient line.
  p.model.optionsModel().setDecisionPos(1);
  // The second job writes to the same file, so the pages of the first must have been read before
  // this point. The new position takes effect without another PreparePrint.
  ASSERT_EQ(PrintOnOffice(p.model, job, msgs).result, OfficePrintOutcome::Printed);
  const QStringList two = test::pdfPages(p.dir / "printed.pdf");
  ASSERT_EQ(two.size(), 2);
  EXPECT_FALSE(two[0].contains(patientLine));
  EXPECT_TRUE(two[1].contains(patientLine)) << two[1].toStdString();
  EXPECT_TRUE(two[1].contains(QStringLiteral("Синусовый ритм")));
}

// The office ECG page labels the beats the preview holds for the thermal
// sheets, in the work place's label mode.
TEST(PrintPreviewModel, EcgPagesLabelTheStudysBeats) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  for (int mode : {2, 1, 0}) {
    Preview p;
    PreviewStudy s = study(*p.r);
    s.labelMode = mode;
    // The second number is the beat interval in samples: 137 / 250 = 0.548 s, which is 548 ms, and
    // 60 / 0.548 = 109.5, shown as 109. Mode 2 prints the rate, mode 1 the milliseconds and mode 0
    // neither, so each number must also be missing in the other modes.
    s.thermal.sheet.beats = {std::vector<SheetBeat>{{500, 137}}, {}};  // 109 per minute, 548 ms
    p.model.setStudy(s);
    p.model.PreparePrint(0, 1, 4, false);
    app::RecordingMessages msgs;
    OfficePrintJob job;
    job.programFolder = p.dir.path();
    job.pointAtPrinter = pdfPrinter(p.dir / "printed.pdf");
    ASSERT_EQ(PrintOnOffice(p.model, job, msgs).result, OfficePrintOutcome::Printed);
    const QString all = test::pdfPages(p.dir / "printed.pdf").join(QStringLiteral("\n"));
    EXPECT_EQ(all.contains(QStringLiteral("109")), mode == 2) << "mode " << mode;
    EXPECT_EQ(all.contains(QStringLiteral("548")), mode == 1) << "mode " << mode;
  }
}

TEST(PrintPreviewModel, WithoutAPrinterThePrintIsSavedAsPdf) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  Preview p;
  p.model.PreparePrint(3, 1, 0, false);
  app::RecordingMessages msgs;
  OfficePrintJob job;
  job.programFolder = p.dir.path();
  job.pointAtPrinter = [](QPrinter&) { return false; };
  const OfficePrintOutcome out = PrintOnOffice(p.model, job, msgs);
  ASSERT_EQ(out.result, OfficePrintOutcome::SavedAsPdf);
  EXPECT_EQ(out.pdf.parent_path(), p.dir / "PDF");
  // The user must learn that nothing went to a printer: exactly one message appears, and it has to
  // name the full path of the saved file.
  ASSERT_EQ(msgs.entries.size(), 1u);
  EXPECT_EQ(msgs.entries[0].kind, "information");
  EXPECT_NE(msgs.entries[0].text.find(out.pdf.string()), std::string::npos);
  const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("Синусовый ритм")));
}

TEST(PrintPreviewModel, ManualDuplexPrintsPageByPageUntilCancelled) {
  Preview p("[Options]\nDecisionPos=1\n");  // the conclusion on a sheet of its own
  p.model.PreparePrint(1, 1, 4, false);
  int calls = 0;
  OfficePrintJob job;
  job.manualDuplex = true;
  job.programFolder = p.dir.path();
  // The counter goes up on each call, so every call gets a new file. The checks below start at
  // page1.pdf: page0.pdf belongs to a call made before the first sheet, and the two sheets land in
  // page1.pdf and page2.pdf.
  job.pointAtPrinter = [&](QPrinter& pr) {
    pdfPrinter(p.dir / ("page" + std::to_string(calls++) + ".pdf"))(pr);
    return true;
  };
  app::RecordingMessages msgs;
  msgs.nextChoice = 0;  // OK after every page
  const OfficePrintOutcome out = PrintOnOffice(p.model, job, msgs);
  ASSERT_EQ(out.result, OfficePrintOutcome::Printed);
  ASSERT_EQ(out.pages, 2);
  EXPECT_EQ(static_cast<int>(msgs.entries.size()), out.pages - 1) << "no question after the last page";
  if (test::havePdfTools()) {
    for (int i = 1; i <= out.pages; ++i) EXPECT_EQ(test::pdfPages(p.dir / ("page" + std::to_string(i) + ".pdf")).size(), 1);
  }

  app::RecordingMessages cancel;
  cancel.nextChoice = 1;
  const OfficePrintOutcome stopped = PrintOnOffice(p.model, job, cancel);
  // The question comes after a page is printed, so cancelling at the first one still leaves one
  // page done. The counter runs on from the first job, and its files are not overwritten.
  EXPECT_EQ(stopped.pages, 1);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(out.cancelled);
}

TEST(PrintPreviewModel, TheWindowShowsThePagesAndCountsThem) {
  Preview p("[Options]\nDecisionPos=1\n");  // two sheets
  app::RecordingMessages msgs;
  TFPrintPreview w(p.model, msgs, p.dir.path());
  // The window already exists when the document is prepared, so it has to pick up the pages from
  // the model afterwards.
  p.model.PreparePrint(1, 1, 4, false);
  w.resize(1200, 900);
  w.show();
  const int pages = w.RVPrintPreview->pageCount();
  ASSERT_EQ(pages, 2);
  EXPECT_EQ(w.LblPageNum->text(), QStringLiteral("Страница 1 из %1").arg(pages));
  EXPECT_FALSE(w.BtnPrevPage->isEnabled());
  w.BtnNextPage->click();
  EXPECT_EQ(w.LblPageNum->text(), QStringLiteral("Страница 2 из %1").arg(pages));
  EXPECT_TRUE(w.BtnPrevPage->isEnabled());
  EXPECT_TRUE(p.model.open);

  // An option rebuilds the document and is stored.
  w.GrSpeed->button(2)->click();
  EXPECT_EQ(p.model.options().speedIndex, 2);
  // The default given here is 1, so reading 2 proves that the click was written to the file.
  EXPECT_EQ(IniFile(p.dir / "ecg.ini").readInteger("Options", "PrintSpeed", 1), 2);
  // Only the first ten characters, the word and the page number, are compared. The rebuild returns
  // from page 2 to page 1, and the page total is left out of the check.
  EXPECT_EQ(w.LblPageNum->text().left(10), QStringLiteral("Страница 1"));

  // The picture is there to be looked at and no check depends on it. It goes to the general
  // temporary folder because the fixture's own folder belongs to this test alone.
  const QImage shot = w.grab().toImage();
  const QString dir = QDir::tempPath() + QStringLiteral("/talvesk-artefacts");
  QDir().mkpath(dir);
  shot.save(dir + QStringLiteral("/print-preview.png"));
  w.BtnClose->click();
  EXPECT_FALSE(p.model.open);
}

TEST(PrintPreviewModel, ShownForAStudyWithADoctorsConclusionItPrintsThat) {
  Preview p;
  PreviewStudy s = study(*p.r);
  s.hasDoctorConclusion = true;
  s.protocol.doctorItems = {{"Ритм синусовый.", 0}};
  p.model.setStudy(s);
  p.model.PreparePrint(3, 1, 0, false);
  app::RecordingMessages msgs;
  TFPrintPreview w(p.model, msgs, p.dir.path());
  w.show();
  // The test never clicks the doctor's button itself: once the window is shown, the request and
  // the button group must both have moved to the doctor's conclusion. Button 0 switches back.
  EXPECT_TRUE(p.model.request().doctor);
  EXPECT_TRUE(w.GrSelectDecision->button(1)->isChecked());
  std::string text;
  for (const auto& it : p.model.document().items()) text += it.text() + "\n";
  EXPECT_NE(text.find("Ритм синусовый."), std::string::npos) << text;
  w.GrSelectDecision->button(0)->click();
  EXPECT_FALSE(p.model.request().doctor);
}

TEST(PrintPreviewModel, BookProtocolTwoEndsTheRecordPageWithItsFooter) {
  test::qtApp();
  auto r = record();
  EcgPageOptions o;
  o.metrics = PageMetrics{150, 150, 210.0, true};
  EcgPageColumns cols;
  // The value 8190 is 2^13 - 2, bits 1 to 12, so all twelve leads stand in one column. Each
  // drawing call gets its own copy of the columns and starts from the same state.
  cols.leads = {LeadsOfMask(8190), {}};
  EcgPageColumns plain = cols;
  // Without a painter the call only works out the page size. The same is done with the footer, and
  // the heights must differ by exactly the footer's 30 mm, about 177 dots at 150 dpi.
  const EcgPageResult without = DrawEcgPage(nullptr, plain, *r, o, EcgTraceDrawer());
  auto footer = std::make_shared<EcgPageFooter>();
  footer->height = o.metrics.dotsY(30);
  footer->patientLine = "ИВАНОВА А.С.";
  footer->measures = {{{"ЧСС ", false}, {"72", true}, {"уд/мин", false}}};
  o.bookFooter = footer;
  EcgPageColumns withCols = cols;
  const EcgPageResult with = DrawEcgPage(nullptr, withCols, *r, o, EcgTraceDrawer());
  EXPECT_EQ(with.size.height(), without.size.height() + footer->height);
  EXPECT_EQ(with.size.width(), without.size.width());

  // The measurement box stands in the footer: its left edge is a dark
  // vertical line at x0 below the traces; the block above is unchanged.
  QImage image(with.size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawEcgPage(&painter, cols, *r, o, EcgTraceDrawer());
  // Painting has to be finished before the pixels are read back.
  painter.end();
  const int boxTop = with.size.height() - footer->height + o.metrics.dotsY(5);
  int dark = 0;
  // The scan runs down column 0 from just under the top of the box to 2 mm above the page end,
  // about 134 rows. More than 88 of them must be dark, so a few stray dots cannot pass for the
  // edge.
  for (int y = boxTop + 2; y < with.size.height() - o.metrics.dotsY(2); ++y) dark += qGray(image.pixel(0, y)) < 128;
  EXPECT_GT(dark, footer->height / 2) << "the measurement box's left edge";
}

TEST(PrintPreviewModel, ReferralFormsFourToAPage) {
  test::qtApp();
  const ReportDocument d = ReferralForms("ГБУЗ Больница 1");
  int heads = 0, rules = 0;
  for (const auto& it : d.items()) {
    // Each comparison adds 1 when the whole text matches, so a heading with different spacing
    // would not be counted.
    heads += it.text() == "ГБУЗ Больница 1            НАПРАВЛЕНИЕ  N _____";
    rules += it.text() == std::string(69, '-');
    // An item without runs has no style to check and passes as 4.
    EXPECT_EQ(it.runs.empty() ? 4 : it.runs.front().style, 4);
  }
  EXPECT_EQ(heads, 4);
  EXPECT_EQ(rules, 3) << "only between the forms";
  // Four forms of 14 items and the three rules between them make 59.
  EXPECT_EQ(d.itemCount(), 4 * 14 + 3);

  // A plain return rather than a skip, so the checks above still count as passed where poppler is
  // missing.
  if (!test::havePdfTools()) return;
  // All four on one sheet, the last line too: as PDF without a printer, and
  // on a printer (one that writes a PDF) with margins of its own.
  test::TempDir dir;
  app::RecordingMessages msgs;
  const OfficePrintOutcome out =
      PrepareReferrals(2, "ГБУЗ Больница 1", dir.path(), msgs, [](QPrinter&) { return false; });
  ASSERT_EQ(out.result, OfficePrintOutcome::SavedAsPdf);
  const QStringList pages = test::pdfPages(out.pdf);
  // The first argument is 2 in this call, and the saved PDF still holds a single sheet with four
  // forms.
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(pages[0].count(QStringLiteral("НАПРАВЛЕНИЕ")), 4);
  EXPECT_EQ(pages[0].count(QStringLiteral("Дата ________________")), 4);
  const auto printed = dir / "printed.pdf";
  const OfficePrintOutcome onPrinter = PrepareReferrals(1, "ГБУЗ Больница 1", dir.path(), msgs, [&](QPrinter& p) {
    pdfPrinter(printed)(p);
    p.setPageSize(QPageSize(QPageSize::A4));
    return true;
  });
  ASSERT_EQ(onPrinter.result, OfficePrintOutcome::Printed);
  EXPECT_EQ(onPrinter.pages, 1);
  EXPECT_EQ(test::pdfPages(printed).size(), 1);
}

}  // namespace
}  // namespace talvesk::reports
