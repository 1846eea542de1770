// Printing from a shown work place on a copy of the template database with
// real ECGs: the "Протокол" button prints the open study through the reports'
// preview — to the PDF folder, as no printer is installed here — the
// protocol of another study with a doctor's conclusion is printed without
// the open study changing, and an expert's answer for the open study shows
// at once and prints. The PDFs are read back with pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

#include <fstream>
#include <iterator>

#include "ArchiveFixture.h"
#include "../journal/gui/PdfText.h"
#include "PdfRender.h"
#include "ThermalPrinterFixture.h"
#include "WorkplaceFixture.h"
#include "analysis/WorkArea.h"
#include "conclusion/ui/DecisionDocument.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "database/store/DecisionHistory.h"
#include "database/store/StudyColumns.h"
#include "reports/ReportDocument.h"
#include "settings/BookProtocol.h"
#include "shell/AppMessages.h"
#include "tele/ConsultationQueueFiles.h"
#include "workplace/ConsultationEvents.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/WorkplacePrintUi.h"

namespace talvesk::workplace {
namespace {

int argc = 1;
char appName[] = "test_workplace_print";
char* argv[] = {appName, nullptr};

const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

struct PrintingPlace {
  bool app = QApplication::instance() || new QApplication(argc, argv);
  test::WorkplaceDb w;
  test::TempDir program;
  app::RecordingMessages messages;
  int a = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
  int b = w.store("cinc_E07501", "СИДОРОВА АННА ПЕТРОВНА", kWhen.addDays(1));
  std::unique_ptr<EcgWorkView> view;
  std::unique_ptr<ReportsPrintPreview> preview;
  std::unique_ptr<WorkplacePrintCommands> commands;

  explicit PrintingPlace(const std::string& ini, reports::ThermalPrinter* thermal = nullptr) {
    std::ofstream(w.settings / "ecg.ini") << ini;
    w.flags.EntryKind = 3;
    w.flags.OpenedFromArchive = true;
    view = std::make_unique<EcgWorkView>(*w.model);
    view->resize(1280, 900);
    view->show();
    PrintEnvironment env;
    env.settingsDir = w.settings.path();
    env.programDir = program.path();
    env.dataDir = w.data.path();
    env.messages = &messages;
    env.flags = &w.flags;
    env.signingDoctor = [] { return std::string("Врач Смирнов С.С."); };
    env.workMode = [] { return 7; };
    env.thermal = thermal;
    preview = std::make_unique<ReportsPrintPreview>(env, *w.model, view.get());
    preview->pointAtPrinter = [](QPrinter&) { return false; };  // no printer installed
    commands = std::make_unique<WorkplacePrintCommands>(env, *w.model, *view, *preview);
  }
  bool open(int id) {
    bool done = false;
    QObject::connect(view.get(), &EcgWorkView::selectionDone, [&done] { done = true; });
    if (!view->select(id, true)) return false;
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
  }
};

TEST(WorkplacePrintWindowTest, TheProtocolButtonPrintsTheOpenStudyAsPdfWithoutAPrinter) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  PrintingPlace p("[options]\nPrintProtocol=1\nExtrMode=1\n");
  ASSERT_TRUE(p.open(p.a));
  const auto lines = p.w.model->protocolLines(0);
  ASSERT_FALSE(lines.empty());

  p.commands->BtnProtokol->click();
  const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
  ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
  EXPECT_EQ(out.pdf.parent_path(), p.program / "PDF");
  const QStringList pages = test::pdfPages(out.pdf);
  ASSERT_GE(pages.size(), 1);
  const QString all = pages.join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("ПЕТРОВ ИВАН ИВАНОВИЧ")));
  EXPECT_TRUE(all.contains(QStringLiteral("25мм/с"))) << "the ECG page";
  EXPECT_TRUE(all.contains(QString::fromStdString(lines.front().text).simplified().left(20)))
      << "the computer conclusion: " << lines.front().text;
  EXPECT_TRUE(all.contains(QStringLiteral("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ")));

  // Again within five seconds: the same command is refused.
  p.messages.entries.clear();
  p.commands->printing().protocolTimer().Tag = 0;
  p.commands->printing().protocolTimer().enable();
  p.commands->BtnProtokol->click();
  ASSERT_EQ(p.messages.entries.size(), 1u);
  EXPECT_EQ(p.messages.entries[0].text, "Протокол уже отправлен на печать!");
}

// An empty ecg.ini prints the signature line, as the program's default says.
TEST(WorkplacePrintWindowTest, AnEmptySettingsFilePrintsTheSignatureLine) {
  PrintingPlace p("");
  ASSERT_TRUE(p.open(p.a));
  reports::PrintRequest protocol;
  protocol.kind = 1;
  protocol.speedIndex = 1;
  protocol.leadsMask = 4;
  p.preview->PreparePrint(protocol);
  EXPECT_TRUE(p.preview->preview().study().podpis);
  std::ofstream(p.w.settings / "ecg.ini") << "[options]\r\nPodpis=0\r\n";
  p.preview->PreparePrint(protocol);
  EXPECT_FALSE(p.preview->preview().study().podpis);
}

TEST(WorkplacePrintWindowTest, TheProtocolButtonPrintsTheThermalPageTheRequestBuilt) {
  test::ThermalPrinterFixture printer;
  printer.bus.printerDescription = "TERMOPRINTER_2";
  PrintingPlace p("[options]\nPrintProtocol=1\nTermoPrinter=0\n", &printer.printer);
  ASSERT_TRUE(p.open(p.a));
  p.commands->BtnProtokol->click();
  // The protocol page of a 10-second ECG at 25 mm/s (5440 dots, and a column
  // more for each column the protocol text ran into), then the paper feed.
  const auto& packets = printer.bus.printer.rasterPackets;
  ASSERT_GE(packets.size(), 5440u + 240u);
  EXPECT_EQ((packets.size() - 240 - 5440) % 1360, 0u);
  EXPECT_TRUE(p.messages.entries.empty());
}

// The record's due QT reaches the printed measurement lines as "QTд=", on
// the standard protocol and on both book protocols (the second's in the
// footer of its record page) alike.
TEST(WorkplacePrintWindowTest, TheProtocolPrintsTheRecordsDueQt) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  for (const char* form : {"0", "1", "2"}) {
    SCOPED_TRACE(form);
    PrintingPlace p(std::string("[options]\nPrintProtocol=1\nBookProtocol=") + form + "\n");
    ASSERT_TRUE(p.open(p.a));
    const analysis::WorkArea* wa = p.w.model->lastWorkArea();
    ASSERT_NE(wa, nullptr);
    ASSERT_GT(wa->RecordDueQT, 0.1f);
    ASSERT_GT(wa->TC(0, 31), 0.0f);
    p.commands->BtnProtokol->click();
    const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
    ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
    const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
    const QString due = QString::number(static_cast<double>(wa->RecordDueQT), 'f', 3).replace(QLatin1Char('.'), QStringLiteral("[.,]"));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("QTд=\\s*") + due))) << due.toStdString() << "\n"
                                                                                      << all.toStdString();
  }
}

// The book protocol's title is the layout the settings window keeps in the
// data folder, not a file of the settings folder.
TEST(WorkplacePrintWindowTest, TheBookProtocolsTitleIsTheDataFoldersLayout) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  PrintingPlace p("[options]\nPrintProtocol=1\nBookProtocol=1\n");
  const std::vector<settings::MaketLine> title = {{"Титул: <fio/>", 1, 12, "Arial", 0}};
  const std::vector<settings::MaketLine> stray = {{"Чужой титул <fio/>", 1, 12, "Arial", 0}};
  ASSERT_TRUE(settings::writeMaketFile(p.w.data / "maket.dta", title));
  ASSERT_TRUE(settings::writeMaketFile(p.w.settings / "maket.dta", stray));
  ASSERT_TRUE(p.open(p.a));
  p.commands->BtnProtokol->click();
  const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
  ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
  const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("Титул: ПЕТРОВ ИВАН ИВАНОВИЧ"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Чужой титул")));
}

TEST(WorkplacePrintWindowTest, AnotherStudysProtocolCarriesItsDoctorsConclusionAndLeavesTheOpenOne) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  PrintingPlace p("[options]\nPrintProtocol=1\n");
  // Study b has a doctor's conclusion stored.
  {
    TPacientInfo other;
    other.PacientNum = static_cast<std::uint32_t>(p.b);
    QTextDocument doc;
    conclusionui::appendParagraph(doc, QStringLiteral("Ритм синусовый, норма."), 0, 0, {});
    other.ConclusionDocument = conclusionui::saveDocumentBytes(doc);
    QString error;
    ASSERT_TRUE(store::SaveDecision(p.w.c(), other, QStringLiteral("ВРАЧ"), std::nullopt, {}, &error))
        << error.toStdString();
  }
  ASSERT_TRUE(p.open(p.a));
  const std::string openName = p.w.model->current().FIO();

  p.commands->printing().PrintDecision(p.b);
  const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
  ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
  const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("СИДОРОВА АННА ПЕТРОВНА")));
  EXPECT_TRUE(all.contains(QStringLiteral("ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ")));
  EXPECT_TRUE(all.contains(QStringLiteral("Ритм синусовый, норма.")));
  EXPECT_FALSE(all.contains(QStringLiteral("ПЕТРОВ ИВАН")));

  // The work place still holds its own study.
  EXPECT_EQ(static_cast<int>(p.w.model->current().PacientNum), p.a);
  EXPECT_EQ(p.w.model->current().FIO(), openName);
  EXPECT_FALSE(p.view->busy());
  EXPECT_TRUE(p.commands->printing().protocolTimer().enabled()) << "an office print arms the guard";
}

// "Печатать" over the comparison trace: the preview shows the comparison
// study's protocol without dynamics, and ecg.ini has "Печатать динамику" back
// when the preview closes; the open study stays.
TEST(WorkplacePrintWindowTest, TheComparisonStudysPreviewLeavesOutItsDynamicsAndTheOpenStudy) {
  PrintingPlace p("[options]\nPrintDinamika=1\n");
  ASSERT_TRUE(p.open(p.a));
  std::string shownName;
  bool shownDinamika = true, iniDuringPreview = true;
  QTimer::singleShot(0, [&] {
    const TPacientInfo* r = p.preview->preview().study().record;
    shownName = r ? r->FIO() : std::string();
    shownDinamika = p.preview->preview().options().printDinamika;
    iniDuringPreview = IniFile(p.w.settings / "ecg.ini").readBool("options", "PrintDinamika", true);
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  p.commands->printing().PrintComparisonStudy(p.b);
  EXPECT_EQ(shownName, "СИДОРОВА АННА ПЕТРОВНА");
  EXPECT_FALSE(shownDinamika);
  EXPECT_FALSE(iniDuringPreview);
  EXPECT_TRUE(IniFile(p.w.settings / "ecg.ini").readBool("options", "PrintDinamika", false));
  EXPECT_EQ(static_cast<int>(p.w.model->current().PacientNum), p.a);
}

TEST(WorkplacePrintWindowTest, TheStoredProtocolIsPrintedForItsOwnStudyOnly) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  PrintingPlace p("[options]\nPrintProtocol=1\n");
  reports::ReportDocument edited;
  edited.addParagraph("Протокол, исправленный врачом", 2, 0);
  const std::string rtf = reports::WriteRtf(edited, false);
  QString error;
  ASSERT_TRUE(store::SaveStoredProtocol(p.w.c(), p.a, rtf, &error)) << error.toStdString();
  ASSERT_TRUE(p.open(p.a));

  p.commands->BtnProtokol->click();
  ASSERT_EQ(p.preview->lastOutcome.result, reports::OfficePrintOutcome::SavedAsPdf);
  QString all = test::pdfPages(p.preview->lastOutcome.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("Протокол, исправленный врачом"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ")));
  std::ifstream copy(p.w.data / "1.rtf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), rtf);

  // Another study's protocol printed now is that study's own.
  p.commands->printing().PrintDecision(p.b);
  all = test::pdfPages(p.preview->lastOutcome.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("СИДОРОВА АННА ПЕТРОВНА")));
  EXPECT_FALSE(all.contains(QStringLiteral("исправленный врачом")));
  for (const auto& e : p.messages.entries) EXPECT_NE(e.kind, "warning") << e.text;
}

TEST(WorkplacePrintWindowTest, AStoredProtocolThatDoesNotReadPrintsANewOneAndSaysSo) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  PrintingPlace p("[options]\nPrintProtocol=1\n");
  QString error;
  ASSERT_TRUE(store::SaveStoredProtocol(p.w.c(), p.a, "PK\x03\x04 not a protocol", &error));
  ASSERT_TRUE(p.open(p.a));
  p.commands->BtnProtokol->click();
  ASSERT_EQ(p.preview->lastOutcome.result, reports::OfficePrintOutcome::SavedAsPdf);
  const QString all = test::pdfPages(p.preview->lastOutcome.pdf).join(QStringLiteral("\n"));
  EXPECT_TRUE(all.contains(QStringLiteral("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ")));
  bool told = false;
  for (const auto& e : p.messages.entries)
    told = told || (e.kind == "warning" && e.text.find("Сохраненный протокол не прочитан") != std::string::npos);
  EXPECT_TRUE(told);
}

// The window side of a consultation's events, as the work place window gives it.
struct ViewEventsUi : IConsultationEventsUi {
  EcgWorkView* view = nullptr;
  WorkplacePrintCommands* commands = nullptr;
  int open = 0;
  void closeProgress() override {}
  void showMessageLine(const QString&, MessageColour) override {}
  void showError(const QString&) override {}
  void enableQueueTimer() override {}
  int openStudyId() override { return open; }
  void showAnswerOfOpenStudy() override { view->showArrivedAnswer(); }
  void beep() override {}
  void disableConsultButton() override {}
  void printAnswer(int id, const QString&) override { commands->printing().PrintDecision(id); }
  void hospitalDocument(int, const QByteArray&) override {}
  void deliveredOpenStudy(int, int) override {}
};

// An expert's answer that arrives while its study is open: the "Закл. врача"
// tab shows it without the study being opened again, and with
// ProtokolMessage 2 its protocol prints.
TEST(WorkplacePrintWindowTest, AnAnswerForTheOpenStudyShowsInTheDoctorsTabAndPrints) {
  PrintingPlace p("[options]\nPrintProtocol=1\nProtokolMessage=2\n");
  ASSERT_TRUE(p.open(p.a));
  ASSERT_NE(p.view->TabDecision->currentIndex(), 1);
  // The centre's conclusion: a rich-text item list, as answers travel.
  const QByteArray conclusion = QByteArray::fromStdString(cp::utf8ToCp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items>"
      "<Item StyleNo=\"0\" ParaNo=\"0\">Заключение эксперта: ритм синусовый.</Item></Items></ROOT>"));
  const std::string result =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><TaktCode>2</TaktCode><MeasID>31</MeasID>"
      "<ExpertID>7</ExpertID><ConsultantName>Expert</ConsultantName><ResultRV dt:dt=\"bin.base64\" "
      "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" +
      conclusion.toBase64().toStdString() + "</ResultRV></ROOT>";

  ViewEventsUi ui;
  ui.view = p.view.get();
  ui.commands = p.commands.get();
  ui.open = p.a;
  ConsultationEvents::Settings s;
  s.dataPath = p.w.data.path();
  s.tempFolder = p.program.path() / "Temp";
  s.protokolMessage = 2;
  ConsultationEvents events(s, [&p] { return &p.w.c(); }, ui);
  const tele::QueuedStudy sent{p.a, "ПЕТРОВ ИВАН ИВАНОВИЧ", "05.03.2024 10:30:00", 1960, "М"};
  events.BeginSend(sent, 0, false, 1);
  ASSERT_TRUE(tele::WriteDelivered(p.w.data.path(), 31, sent, "7"));
  events.OnServerResult("<ROOT/>");
  events.OnServerResult(QByteArray::fromStdString(result));
  events.ProcessServerResult();

  // Shown at once, in the study still open.
  EXPECT_EQ(static_cast<int>(p.w.model->current().PacientNum), p.a);
  EXPECT_EQ(p.view->TabDecision->currentIndex(), 1);
  EXPECT_TRUE(p.view->TabDecision->isTabVisible(1));
  EXPECT_TRUE(p.view->TabDecision->isTabEnabled(1));
  EXPECT_TRUE(p.view->rvProtocol->toPlainText().contains(QStringLiteral("Заключение эксперта: ритм синусовый.")))
      << p.view->rvProtocol->toPlainText().toStdString();
  EXPECT_FALSE(IniFile(p.w.data.path() / "queue.ini").sectionExists("31"));
  EXPECT_EQ(IniFile(p.w.data.path() / "Answer.ini").readInteger("31", "ID", 0), p.a);

  // Printed as ProtokolMessage asks.
  const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
  ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
  if (test::havePdfTools()) {
    const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(QStringLiteral("Заключение эксперта: ритм синусовый."))) << all.toStdString();
  }
}

TEST(WorkplacePrintWindowTest, TheConclusionButtonPrintsTheTabShown) {
  PrintingPlace p("");
  ASSERT_TRUE(p.open(p.a));
  // The preview is modal; here it is only asked what it would show.
  p.w.model->TabDecisionChange(0);
  const reports::PrintRequest r = DecisionPrintRequest(p.view->TabDecision->currentIndex(), 0);
  p.preview->PreparePrint(r);
  EXPECT_EQ(p.preview->preview().request().kind, 3);
  bool sawText = false;
  for (const auto& part : p.preview->preview().parts())
    sawText = sawText || (part.type == reports::PreviewPart::Step && part.step.type == reports::BuildStep::ProtocolText);
  EXPECT_TRUE(sawText);
  EXPECT_TRUE(p.commands->BtnPrintDecision->isVisible());
  EXPECT_TRUE(p.commands->BtnPrintECG->isVisible());
}

TEST(WorkplacePrintWindowTest, EditingTheDoctorsConclusionLeavesStrHtml) {
  PrintingPlace p("");
  ASSERT_TRUE(p.open(p.a));
  test::TempDir work;
  const QString before = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(work.path().string()));
  p.view->editDoctorDecision = [&p](int, bool) {
    TPacientInfo& r = p.w.talv.Pacient();
    QTextDocument doc;
    conclusionui::appendParagraph(doc, QStringLiteral("Без патологии."), 0, 0, {});
    r.ConclusionDocument = conclusionui::saveDocumentBytes(doc);
    QString error;
    return store::SaveDecision(p.w.c(), r, QStringLiteral("ВРАЧ"), std::nullopt, {}, &error);
  };
  p.view->BtnAssignDoctorDecision->click();
  EXPECT_FALSE(std::filesystem::exists(work / "str.html")) << "creating writes nothing";
  p.view->BtnEditDoctorDecision->click();
  QDir::setCurrent(before);
  QFile html(QString::fromStdString((work / "str.html").string()));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Без патологии.")));
}

// The sheet as poppler reads and renders it, at 600 dpi.
struct PrintedSheet {
  static constexpr int kDpi = 600;
  static constexpr double kDotsPerMm = kDpi / 25.4;
  std::vector<test::PdfPageWords> words;
  QImage image;
  double toDots(double points) const { return points * kDpi / 72; }
  bool dark(int x, int y) const { return qGray(image.pixel(x, y)) < 64; }
  // The words' boxes in dots.
  bool inWord(int x, int y) const {
    for (const test::PdfWord& w : words.front().words)
      if (x >= toDots(w.xMin) - 2 && x <= toDots(w.xMax) + 2 && y >= toDots(w.yMin) - 2 && y <= toDots(w.yMax) + 2)
        return true;
    return false;
  }
};

// The leftmost and rightmost dark dots of the traces in a band of rows:
// outside every word, and not in the columns dark down the whole band (the
// grid's black second lines, the column separator).
std::pair<int, int> traceExtent(const PrintedSheet& s, const QRect& band) {
  std::vector<bool> line(static_cast<std::size_t>(band.width()), true);
  for (int x = band.left(); x <= band.right(); ++x) {
    int darkRows = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) darkRows += s.dark(x, y);
    line[static_cast<std::size_t>(x - band.left())] = darkRows > band.height() * 9 / 10;
  }
  int left = -1, right = -1;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      if (line[static_cast<std::size_t>(x - band.left())] || !s.dark(x, y) || s.inWord(x, y)) continue;
      if (left < 0 || x < left) left = x;
      right = std::max(right, x);
    }
  return {left, right};
}

// The default protocol of a real study, printed with "Протокол" where no
// printer is installed (the PDF of the PDF folder), measured on the paper in
// portrait and in landscape: one sheet holding the ECG, the lead II strip,
// the measurements and the conclusion; every lead row's trace drawn over the
// whole of its window at 25 mm/s (two columns of 4 s in portrait, 5.6 s in
// landscape, the same seconds side by side) and the lead II strip over its
// 8 s (portrait) or the whole 10 s (landscape); 1 mV 10 mm; nothing outside
// the page; the header clear of the number. The sheet and its render are
// kept in the build tree's artefacts.
TEST(WorkplacePrintWindowTest, TheDefaultProtocolOfARealStudyIsOneSheetMeasuredTrue) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler's pdftotext/pdftoppm are not installed";
  struct Case {
    const char* name;
    const char* orient;
    double windowMm, stripMm;
  };
  for (const Case& c : {Case{"portrait", "0", 100, 200}, Case{"landscape", "1", 140, 250}}) {
    SCOPED_TRACE(c.name);
    PrintingPlace p(std::string("[options]\nPrintProtocol=1\nPageOrient=") + c.orient + "\n");
    // A record labelled sinus rhythm: its conclusion is a few lines.
    ASSERT_TRUE(p.open(p.w.store("cinc_E07506", "КУЗНЕЦОВ ПЁТР ПЕТРОВИЧ", kWhen.addDays(2))));
    const auto lines = p.w.model->protocolLines(0);
    ASSERT_FALSE(lines.empty());
    p.commands->BtnProtokol->click();
    const reports::OfficePrintOutcome& out = p.preview->lastOutcome;
    ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
    QDir().mkpath(QStringLiteral(TALVESK_ARTEFACT_DIR));
    const std::filesystem::path kept = std::filesystem::path(TALVESK_ARTEFACT_DIR) / (std::string("protocol-") + c.name + ".pdf");
    std::filesystem::copy_file(out.pdf, kept, std::filesystem::copy_options::overwrite_existing);

    PrintedSheet s;
    s.words = test::pdfWords(kept);
    ASSERT_EQ(s.words.size(), 1u) << "one sheet";
    const test::PdfPageWords& page = s.words.front();
    EXPECT_EQ(page.width > page.height, std::string(c.orient) == "1");
    const QString text = test::pdfPages(kept).front();
    for (const QString& t : {QStringLiteral("\"ТАЛВЕСК-12"), QStringLiteral("1mV/см 25мм/с"), QStringLiteral("КУЗНЕЦОВ ПЁТР ПЕТРОВИЧ"),
                             QStringLiteral("ЧСС="), QStringLiteral("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ"),
                             QString::fromStdString(lines.front().text).simplified().left(20)})
      EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    // Nothing outside the printable area (5 mm margins).
    const double margin = 5 * 72 / 25.4 - 0.5;
    for (const test::PdfWord& w : page.words)
      EXPECT_TRUE(w.xMin >= margin && w.xMax <= page.width - margin && w.yMin >= margin && w.yMax <= page.height - margin)
          << w.text.toStdString();

    // (The render stays beside the sheet as protocol-<orientation>-page.png.)
    s.image = test::renderPdfPage(kept, PrintedSheet::kDpi);
    ASSERT_FALSE(s.image.isNull());
    QPrinter printer(QPrinter::HighResolution);
    const reports::PrintPreviewModel& model = p.preview->preview();
    reports::PreparePdfPrinter(printer, QString::fromStdString((p.program / "places.pdf").string()), model.landscape());
    std::vector<reports::ReportPicturePlace> places =
        reports::ReportPicturePlaces(model.document(), printer, {model.laterPagesHeader()});
    ASSERT_EQ(places.size(), 2u) << "the 12-lead page and the lead II strip";
    const int margin5 = static_cast<int>(std::lrint(5 * PrintedSheet::kDotsPerMm));
    for (auto& pl : places) {
      EXPECT_EQ(pl.page, 1);
      pl.rect.translate(margin5, margin5);
    }
    const QRect ecg = places[0].rect, strip = places[1].rect;
    const double mm = PrintedSheet::kDotsPerMm;

    // Every row of each column runs over the whole of its window: near both
    // ends of the window each of the column's six traces crosses a line
    // down the block once (the rows keep 4 mm apart, so their crossings stay
    // apart).
    const test::PdfWord* seconds = nullptr;  // the main block's seconds scale
    for (const test::PdfWord& w : page.words)
      if (w.text == QStringLiteral("сек") && s.toDots(w.yMin) > ecg.top() && (!seconds || w.yMin < seconds->yMin)) seconds = &w;
    ASSERT_NE(seconds, nullptr);
    const int blockTop = ecg.top() + static_cast<int>(5 * mm), blockBottom = static_cast<int>(s.toDots(seconds->yMin)) - 2;
    auto crossings = [&](int x) {
      int n = 0;
      bool on = false;
      for (int y = blockTop + 2; y < blockBottom; ++y) {
        const bool d = s.dark(x, y) && !s.inWord(x, y);
        n += d && !on;
        on = d;
      }
      return n;
    };
    for (int col = 0; col < 2; ++col) {
      SCOPED_TRACE(col == 0 ? "left column" : "right column");
      const int from = ecg.left() + static_cast<int>(col * c.windowMm * mm);
      const int to = ecg.left() + static_cast<int>((col + 1) * c.windowMm * mm);
      // (The calibration pulse stands in the first 3 mm of the left column.)
      EXPECT_EQ(crossings(from + static_cast<int>((col == 0 ? 4 : 1) * mm)), 6) << "at the window's start";
      EXPECT_EQ(crossings(to - static_cast<int>(1 * mm)), 6) << "at the window's end";
    }
    // The lead II strip over its 8 or 10 seconds (the page's traces may run
    // past its grid to the paper's printable edge).
    const int printableRight = static_cast<int>(s.toDots(page.width) - 5 * mm) - 1;
    const auto [left, right] =
        traceExtent(s, QRect(QPoint(strip.left(), strip.top()), QPoint(printableRight, strip.bottom() - static_cast<int>(4 * mm))));
    ASSERT_GE(left, 0);
    EXPECT_NEAR(left - strip.left(), 0, 1.5 * mm);
    EXPECT_NEAR(right - strip.left(), c.stripMm * mm, 1.5 * mm) << "10 s x 25 mm/s = 250 mm on the landscape sheet";

    // 1 mV: the calibration pulse at the top-left of the strip's block (1 mm
    // under the strip's top) is 10 mm high: its plateau 1.5 mm in, its foot
    // 2.5 mm in (lead II also passes there, elsewhere in the column).
    auto runsDown = [&](int x, int y0, int y1, bool words) {
      std::vector<double> out;
      int start = -1;
      for (int y = y0; y <= y1; ++y) {
        const bool d = y < y1 && s.dark(x, y) && (words || !s.inWord(x, y));
        if (d && start < 0) start = y;
        if (!d && start >= 0) {
          out.push_back((start + y - 1) / 2.0);
          start = -1;
        }
      }
      return out;
    };
    const int stripTop = strip.top() + static_cast<int>(mm);
    const std::vector<double> plateau = runsDown(strip.left() + static_cast<int>(1.5 * mm), stripTop - 20, stripTop + 20, true);
    ASSERT_EQ(plateau.size(), 1u);
    const std::vector<double> foot = runsDown(strip.left() + static_cast<int>(2.5 * mm), stripTop + 20, strip.bottom(), false);
    ASSERT_FALSE(foot.empty());
    double nearest = foot.front();
    for (double y : foot)
      if (std::abs(y - plateau[0] - 10 * mm) < std::abs(nearest - plateau[0] - 10 * mm)) nearest = y;
    EXPECT_NEAR(nearest - plateau[0], 10 * mm, 2.0);

    // The header line clear of the record number.
    const test::PdfWord* scale = page.find(QStringLiteral("1mV/см"));
    const test::PdfWord* number = page.find(QStringLiteral("№"));
    ASSERT_TRUE(scale && number);
    for (const test::PdfWord& w : page.words) {
      if (std::abs(w.yMin - scale->yMin) > 0.5 || &w == number) continue;
      EXPECT_LT(w.xMax, number->xMin) << w.text.toStdString() << " runs into the number";
    }
  }
}

// The study's stored probe reaches the probe print (kind 5): the preview
// holds it with its own samples and lays out a probe page for it.
TEST(WorkplacePrintWindowTest, TheProbePrintHasTheStudysStoredProbe) {
  PrintingPlace p("");
  test::addEcgRow(p.w.c(), p.a, 4, 3, 5, 250);
  ASSERT_TRUE(p.open(p.a));
  ASSERT_EQ(p.w.model->current().TestRecordings.size(), 1u);
  reports::PrintRequest r;
  r.kind = 5;
  r.speedIndex = 1;
  r.leadsMask = 4;
  p.preview->PreparePrint(r);
  const reports::PreviewStudy& study = p.preview->preview().study();
  ASSERT_EQ(study.probes.size(), 1u);
  ASSERT_EQ(study.probes[0].rows[0].size(), static_cast<std::size_t>(reports::kProbeSamples));
  EXPECT_EQ(study.probes[0].rows[1][9], test::fixtureSample(2, 10));
  EXPECT_TRUE(study.probes[0].rows[3].empty());
  const auto& parts = p.preview->preview().parts();
  EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const reports::PreviewPart& part) {
    return part.type == reports::PreviewPart::Step && part.step.type == reports::BuildStep::ProbePage;
  }));
}

}  // namespace
}  // namespace talvesk::workplace
