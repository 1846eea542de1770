// Printing off the GUI thread, the queue of answer prints and the print
// choosers. Every wait is bounded: a hang fails the test instead of stalling it.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <thread>

#include "../shell/QtTestApp.h"
#include "ThermalPrinterFixture.h"
#include "reports/PrintChoosers.h"
#include "reports/ThermalPrintWorker.h"

namespace talvesk {
namespace {

using reports::PagePrintOutcome;

// Each test creates its worker as a local, so the worker is destroyed before the printer and the
// message recorder it refers to.
class ThermalPrintWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  test::ThermalPrinterFixture f;
  app::RecordingMessages messages;
};

// Builds a page of blank dot lines. These tests look at outcomes, messages and packet counts, so
// the dots themselves don't matter.
std::vector<reports::DotLine> page(int lines) { return std::vector<reports::DotLine>(static_cast<std::size_t>(lines)); }

// Runs a print with no printer on the bus, so the worker goes through its whole search and fails.
// A 5 ms timer on the GUI thread counts how often the event loop got a turn meanwhile.
TEST_F(ThermalPrintWorkerTest, MissingPrinterKeepsTheGuiResponsiveAndSaysSoOnTheGuiThread) {
  f.bus.printerListed = false;
  // Real pauses, shortened: the 13 pauses of the passes still take a while.
  std::vector<Qt::HANDLE> pauseThreads;
  reports::ThermalEnvironment env = f.environment();
  // The fixture's own sleep returns at once, and the search would be over before the timer could
  // tick. With 13 pauses of 20 ms it lasts at least 260 ms, room for about 50 ticks, so asking for
  // more than 10 leaves slack for a slow machine.
  env.sleep = [&](std::chrono::milliseconds) {
    pauseThreads.push_back(QThread::currentThreadId());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // A second client on the same simulated bus, because the fixture's printer was already built
  // with the sleep that doesn't wait.
  reports::ThermalPrinter printer(f.bus, env);
  reports::ThermalPrintWorker worker(printer, messages);
  QSignalSpy done(&worker, &reports::ThermalPrintWorker::finished);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(5);
  ASSERT_TRUE(worker.start(page(10), 0, 1));
  EXPECT_FALSE(worker.start(page(10), 0, 1));  // one page at a time
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(done.at(0).at(0).value<PagePrintOutcome>(), PagePrintOutcome::PrinterMissing);
  EXPECT_GT(ticks, 10);  // the event loop ran while the printer was searched for
  ASSERT_EQ(pauseThreads.size(), 13u);
  EXPECT_NE(pauseThreads[0], QThread::currentThreadId());
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, reports::kPrinterNotFound);
  EXPECT_FALSE(worker.busy());
}

// The printer is listed and answers, but reports that it has no paper. The number of messages is
// taken inside the finished signal, so a message shown after it would leave the count at 0.
TEST_F(ThermalPrintWorkerTest, PrinterFaultMessageComesBeforeTheOutcome) {
  f.bus.extraDevices.push_back({"TALVESK-12", "CM"});
  f.bus.printer.printerStatus = reports::kPrinterNoPaper;
  reports::ThermalPrintWorker worker(f.printer, messages);
  std::size_t messagesAtFinish = 0;
  // Connected before the spy, so the count is already stored when the spy sees the signal and ends
  // the wait.
  QObject::connect(&worker, &reports::ThermalPrintWorker::finished,
                   [&](PagePrintOutcome) { messagesAtFinish = messages.entries.size(); });
  QSignalSpy done(&worker, &reports::ThermalPrintWorker::finished);
  ASSERT_TRUE(worker.start(page(5), 0, 1));
  ASSERT_TRUE(done.wait(5000));
  EXPECT_EQ(done.at(0).at(0).value<PagePrintOutcome>(), PagePrintOutcome::PrinterFault);
  EXPECT_EQ(messagesAtFinish, 1u);
  EXPECT_EQ(messages.entries[0].text, "Отсутствует бумага!");
  // The fault stopped the print before the first dot line was sent.
  EXPECT_TRUE(f.bus.printer.rasterPackets.empty());
}

// The second start succeeds only if the worker is free again once finished has arrived. The
// simulator's packet list is not cleared between pages, so it ends at 7 + 3 = 10, with no feed to
// add to it.
TEST_F(ThermalPrintWorkerTest, PrintsAPageAndCanPrintTheNext) {
  reports::ThermalPrintWorker worker(f.printer, messages);
  f.printer.setFeedUnits(0);
  QSignalSpy done(&worker, &reports::ThermalPrintWorker::finished);
  ASSERT_TRUE(worker.start(page(7), 0, 1));
  ASSERT_TRUE(done.wait(5000));
  ASSERT_TRUE(worker.start(page(3), 0, 1));
  ASSERT_TRUE(done.wait(5000));
  EXPECT_EQ(f.bus.printer.rasterPackets.size(), 10u);
  EXPECT_TRUE(messages.entries.empty());
}

class PrintChoosersTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
};

// The polling thread is joined before the GUI thread handles events, so the first answer is still
// waiting when the second one for study 17 arrives, and that one is refused as a duplicate.
TEST_F(PrintChoosersTest, AnswerPrintsRunOnTheGuiThreadOncePerStudy) {
  std::vector<int> printed;
  std::vector<Qt::HANDLE> printThreads;
  reports::DecisionPrintQueue queue([&](int study) {
    printed.push_back(study);
    printThreads.push_back(QThread::currentThreadId());
  });
  // Two answers for the open study in quick succession, from the polling thread;
  // one for another study; one with printing switched off.
  std::thread poll([&] {
    EXPECT_TRUE(queue.answerArrived(17, 17, 2));
    EXPECT_FALSE(queue.answerArrived(17, 17, 2));
    EXPECT_FALSE(queue.answerArrived(18, 17, 2));
    EXPECT_FALSE(queue.answerArrived(17, 17, 0));
  });
  poll.join();
  QElapsedTimer t;
  t.start();
  while (printed.empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // One more round of events, so that a second print queued by mistake would run and show up in
  // the list.
  QCoreApplication::processEvents();
  EXPECT_EQ(printed, (std::vector<int>{17}));
  ASSERT_EQ(printThreads.size(), 1u);
  EXPECT_EQ(printThreads[0], QThread::currentThreadId());
  EXPECT_EQ(queue.waiting(), 0);
  // Once printed, a later answer prints again.
  EXPECT_TRUE(queue.answerArrived(17, 17, 2));
}

// Goes through the ways an answer can be handled: asked and accepted, asked and declined, printed
// without asking, and dropped because of the flag or a study number of 0.
TEST_F(PrintChoosersTest, AnswerPromptAsksAndPrintsOnRequest) {
  app::RecordingMessages messages;
  std::vector<int> printed;
  auto print = [&](int s) { printed.push_back(s); };
  messages.nextChoice = 1;  // "Распечатать"
  EXPECT_TRUE(reports::AnswerPrintPrompt::run(messages, 42, "Иванов", "норма", 0, false, print));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "  Пришло заключение ЭКГ № 42 Иванов норма");
  messages.nextChoice = 0;  // "OK"
  EXPECT_FALSE(reports::AnswerPrintPrompt::run(messages, 42, "", "", 0, false, print));
  // The next choice is still 0, which declines, so this true result can't come from a prompt.
  EXPECT_TRUE(reports::AnswerPrintPrompt::run(messages, 43, "", "", 2, false, print));  // without asking
  EXPECT_FALSE(reports::AnswerPrintPrompt::run(messages, 44, "", "", 0, true, print));  // the work place shows it
  EXPECT_FALSE(reports::AnswerPrintPrompt::run(messages, 0, "", "", 0, false, print));
  EXPECT_EQ(printed, (std::vector<int>{42, 43}));
  // Both entries belong to study 42. The calls for 43, 44 and 0 showed no prompt.
  EXPECT_EQ(messages.entries.size(), 2u);
}

// exec() blocks, so the clicks and the key press are posted beforehand with a zero timer and run
// inside the dialog's own event loop. The same dialog is then run a second time to check the other
// button.
TEST_F(PrintChoosersTest, ContinueChooserPrintsWithoutClosingAndEscCancels) {
  int prints = 0;
  reports::ContinueChooser chooser([&] { ++prints; });
  reports::TFContinue dialog(chooser);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выберите...."));
  int result = -1;
  QTimer::singleShot(0, [&] {
    dialog.BtnPrint->click();
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  // The dialog is the timer's context object, so a timer still pending when the test ends is
  // dropped with the dialog.
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(-2); });  // a hang fails instead of blocking
  result = dialog.exec();
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(result, reports::ContinueChooser::Cancel);
  QTimer::singleShot(0, [&] { dialog.BtnContinue->click(); });
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(-2); });
  EXPECT_EQ(dialog.exec(), reports::ContinueChooser::Continue);
}

}  // namespace
}  // namespace talvesk
