// An expert's answer that arrives while its study is open in a shown work
// place: the "Закл. врача" tab shows it without the study being opened again,
// and with ProtokolMessage 2 the answer's protocol prints (to the PDF folder,
// as no printer is installed here).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>

#include <fstream>

#include "../journal/gui/PdfText.h"
#include "ArchiveFixture.h"
#include "WorkplaceFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/AppMessages.h"
#include "tele/ConsultationQueueFiles.h"
#include "workplace/ConsultationEvents.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/WorkplacePrintUi.h"

namespace talvesk::workplace {
namespace {

// QApplication keeps references to argc and argv for its whole life, so they stand at namespace
// scope, not inside the test.
int argc = 1;
char appName[] = "test_workplace_answer";
char* argv[] = {appName, nullptr};

// The same moment is written out as "05.03.2024 10:30:00" in the patient data given to BeginSend
// and WriteDelivered; change them together.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30));

// The window side of the events, as the work place window gives it.
struct ViewUi : IConsultationEventsUi {
  // Neither pointer is owned. Both must be set before the events run, because
  // showAnswerOfOpenStudy and printAnswer use them without a null check.
  EcgWorkView* view = nullptr;
  WorkplacePrintCommands* commands = nullptr;
  int open = 0;
  std::vector<std::string> seen;
  void closeProgress() override {}
  void showMessageLine(const QString& t, MessageColour) override { seen.push_back(t.toStdString()); }
  void showError(const QString& t) override { seen.push_back("error:" + t.toStdString()); }
  void enableQueueTimer() override {}
  int openStudyId() override { return open; }
  // The events reach the tab only through this call, so the view updates without a second select.
  void showAnswerOfOpenStudy() override { view->showArrivedAnswer(); }
  void beep() override {}
  void disableConsultButton() override {}
  void printAnswer(int id, const QString&) override { commands->printing().PrintDecision(id); }
  void hospitalDocument(int, const QByteArray&) override {}
};

TEST(AnswerWindowTest, AnswerForTheOpenStudyShowsInTheDoctorsTabAndPrints) {
  // An application that already exists is reused, as || then skips the new. The static makes this
  // run once, and the object is not deleted, so it lasts until the process ends.
  static const bool app = QApplication::instance() || new QApplication(argc, argv);
  (void)app;
  test::WorkplaceDb w;
  test::TempDir program;
  app::RecordingMessages messages;
  const int a = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", kWhen);
  std::ofstream(w.settings / "ecg.ini") << "[options]\nPrintProtocol=1\nProtokolMessage=2\n";
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  PrintEnvironment env;
  env.settingsDir = w.settings.path();
  env.programDir = program.path();
  env.dataDir = w.data.path();
  env.messages = &messages;
  env.flags = &w.flags;
  env.workMode = [] { return 7; };
  ReportsPrintPreview preview(env, *w.model, &view);
  // Returning false stands for having no printer, which is what leads to the SavedAsPdf outcome
  // expected at the end.
  preview.pointAtPrinter = [](QPrinter&) { return false; };
  WorkplacePrintCommands commands(env, *w.model, view, preview);

  bool opened = false;
  // Connected before select so that the signal cannot be missed, however early it comes. select
  // returning true is not the end of the opening: the loop below keeps the event queue running
  // until the signal arrives, for at most 60 seconds.
  QObject::connect(&view, &EcgWorkView::selectionDone, [&opened] { opened = true; });
  ASSERT_TRUE(view.select(a, true));
  QElapsedTimer t;
  t.start();
  while (!opened && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(opened);
  // The doctor's tab must not be in front yet, otherwise finding index 1 later would not prove
  // that the answer brought it there.
  ASSERT_NE(view.TabDecision->currentIndex(), 1);

  // The centre's conclusion: a rich-text item list, as answers travel.
  const QByteArray conclusion = QByteArray::fromStdString(cp::utf8ToCp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Items>"
      "<Item StyleNo=\"0\" ParaNo=\"0\">Заключение эксперта: ритм синусовый.</Item></Items></ROOT>"));
  // The conclusion travels as base64 inside ResultRV, so its Windows-1251 bytes pass through the
  // outer XML unchanged. MeasID 31 has to equal the number given to WriteDelivered, since that
  // entry ties the answer to study a.
  const std::string result =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><TaktCode>2</TaktCode><MeasID>31</MeasID>"
      "<ExpertID>7</ExpertID><ConsultantName>Expert</ConsultantName><ResultRV dt:dt=\"bin.base64\" "
      "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" +
      conclusion.toBase64().toStdString() + "</ResultRV></ROOT>";

  ViewUi ui;
  ui.view = &view;
  ui.commands = &commands;
  ui.open = a;
  ConsultationEvents::Settings s;
  s.dataPath = w.data.path();
  s.tempFolder = program.path() / "Temp";
  s.protokolMessage = 2;
  ConsultationEvents events(s, [&w] { return &w.c(); }, ui);
  events.BeginSend({a, "ПЕТРОВ ИВАН ИВАНОВИЧ", "05.03.2024 10:30:00", 1960, "М"}, 0, false, 1);
  ASSERT_TRUE(tele::WriteDelivered(w.data.path(), 31, {a, "ПЕТРОВ ИВАН ИВАНОВИЧ", "05.03.2024 10:30:00", 1960, "М"}, "7"));
  events.OnServerResult("<ROOT/>");
  events.OnServerResult(QByteArray::fromStdString(result));
  events.ProcessServerResult();

  // Shown at once, in the study still open.
  EXPECT_EQ(static_cast<int>(w.model->current().PacientNum), a);
  EXPECT_EQ(view.TabDecision->currentIndex(), 1);
  EXPECT_TRUE(view.TabDecision->isTabVisible(1));
  EXPECT_TRUE(view.TabDecision->isTabEnabled(1));
  EXPECT_TRUE(view.rvProtocol->toPlainText().contains(QStringLiteral("Заключение эксперта: ритм синусовый.")))
      << view.rvProtocol->toPlainText().toStdString();
  // The answered entry leaves queue.ini and is found in Answer.ini under the same number, 31, with
  // the study's id.
  EXPECT_FALSE(IniFile(w.data.path() / "queue.ini").sectionExists("31"));
  EXPECT_EQ(IniFile(w.data.path() / "Answer.ini").readInteger("31", "ID", 0), a);

  // Printed as ProtokolMessage asks.
  const reports::OfficePrintOutcome& out = preview.lastOutcome;
  // Fatal on purpose: out.pdf is read below only once the outcome says that a PDF was saved.
  ASSERT_EQ(out.result, reports::OfficePrintOutcome::SavedAsPdf);
  // The page text is compared only where the PDF tools are installed; elsewhere the saved outcome
  // is the last thing checked.
  if (test::havePdfTools()) {
    const QString all = test::pdfPages(out.pdf).join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(QStringLiteral("Заключение эксперта: ритм синусовый."))) << all.toStdString();
  }
}

}  // namespace
}  // namespace talvesk::workplace
