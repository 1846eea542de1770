// Printing from a shown work place on a copy of the template database with
// real ECGs: the "Протокол" button prints the open study through the reports'
// preview — to the PDF folder, as no printer is installed here — and the
// protocol of another study with a doctor's conclusion is printed without
// the open study changing. The PDFs are read back with pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>

#include <fstream>

#include "../journal/gui/PdfText.h"
#include "ThermalPrinterFixture.h"
#include "WorkplaceFixture.h"
#include "analysis/WorkArea.h"
#include "conclusion/ui/DecisionDocument.h"
#include "database/store/DecisionHistory.h"
#include "shell/AppMessages.h"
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
  ASSERT_GE(pages.size(), 2);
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
// the standard protocol and on the book protocol alike.
TEST(WorkplacePrintWindowTest, TheProtocolPrintsTheRecordsDueQt) {
  if (!test::havePdfTools()) GTEST_SKIP() << "poppler's pdftotext is not installed";
  for (const char* form : {"0", "1"}) {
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

}  // namespace
}  // namespace talvesk::workplace
