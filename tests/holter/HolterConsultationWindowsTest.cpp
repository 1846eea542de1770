// The Holter consultation's windows offscreen, against the fake centre: the
// transfer progress window's modes and cancel, the experts panel's list and
// choice, the task window's lines, buttons and refresh thread, and the
// patients window's consultation button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <bit>

#include "ConsultationTestSupport.h"
#include "FakeCentre.h"
#include "TeleUiTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/consultation/ui/ConsultationButton.h"
#include "holter/consultation/ui/ExpertsPanelHolter.h"
#include "holter/consultation/ui/TasksWindow.h"
#include "holter/consultation/ui/TransferProgress.h"
#include "shell/AppMessages.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using test::FakeCentre;
using test::Peer;


// Until `done` holds or 20 s pass, letting queued calls run.
template <typename F>
bool waitUntil(F done) {
  // The clock starts before the first check, but the loop asks `done` ahead of the time, so a
  // condition that already holds returns at once without running any event.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more rather than returning true, so a timeout gives false, while a condition met by
  // the last batch of events still counts.
  return done();
}

// Every case starts from a window left dirty by hand: bars at 40 and 30, an old detail text and a
// pressed cancel. What is checked after setMode is therefore its own reset, not the state of a
// fresh window.
TEST(HolterTransferProgress, ModesShowTheirTextsAndBars) {
  test::ensureWidgetApplication();
  TfmTransferProgress w;
  struct Case {
    // The mode is passed to setMode as a plain number; `transfer` and `archive` tell which of the
    // two panels must show.
    int mode;
    const char* title;
    bool transfer, archive;
    const char* label;
    int height;
  };
  // Modes 0 and 3 look the same: no panel and the low height of 50. Modes 1 and 2 show the
  // transfer panel, 4 and 5 the archive panel, each at height 120.
  const Case cases[] = {
      {0, "Подождите! Cоединение с сервером...", false, false, "", 50},
      {3, "Подождите! Cоединение с сервером...", false, false, "", 50},
      {1, "Подождите! Данные отправляются на сервер", true, false, "Передано ", 120},
      {2, "Подождите! Данные принимаются с сервера", true, false, "Получено ", 120},
      {4, "Подождите! Подготовка данных к отправке", false, true, "Упаковка ", 120},
      {5, "Подождите! Сохранение полученных данных", false, true, "Сохранение ", 120},
  };
  // Shown before the loop because isVisible() of a child panel is false as long as its window is
  // hidden, whatever the mode.
  w.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    w.setTransfer(40);
    w.setArchive(30);
    w.setDetail("старое");
    w.btnCancel->click();
    // Proves that the cancel took hold; without it the check after setMode would pass even if the
    // button did nothing.
    ASSERT_TRUE(w.cancelled());
    w.setMode(c.mode);
    EXPECT_FALSE(w.cancelled());
    EXPECT_EQ(w.title->text(), QString::fromUtf8(c.title));
    EXPECT_TRUE(w.detail->text().isEmpty());
    EXPECT_EQ(w.transferBar->value(), 0);
    EXPECT_EQ(w.archiveBar->value(), 0);
    EXPECT_EQ(w.transferPanel->isVisible(), c.transfer);
    EXPECT_EQ(w.archivePanel->isVisible(), c.archive);
    // A label is compared only where its panel shows, so the empty labels of modes 0 and 3 are
    // never looked at.
    if (c.transfer) {
      EXPECT_EQ(w.transferLabel->text(), QString::fromUtf8(c.label));
    }
    if (c.archive) {
      EXPECT_EQ(w.archiveLabel->text(), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(w.height(), c.height);
  }
  // A lone carriage return in the text must come out as a line feed, which is what the label
  // breaks lines on.
  w.setDetail("упаковка данных...\rФайл: a.dta");
  EXPECT_EQ(w.detail->text(), QStringLiteral("упаковка данных...\nФайл: a.dta"));
  w.close();
  EXPECT_FALSE(w.isVisible());
}

// A program folder with the device's profile, one long recording and the
// fake centre.
class ConsultationWindows : public ::testing::Test {
 protected:
  // The application comes first because widgets can't be built without one. The handlers then
  // script the centre by operation number. Each reads its request's fields in the order they are
  // sent before it answers, otherwise a later read would take the wrong bytes.
  ConsultationWindows() {
    test::ensureWidgetApplication();
    test::writeHolterDeviceProfile(program.path(), "North");
    test::writeHolterFolder(folder, makeDateTime(2011, 3, 9, 14, 5, 7));
    centre.onDevice(10, [](Peer& p) {
      p.plainText();
      p.sendText("512");
    });
    // The last word read is the length of the byte block after it. The answer is 0 followed by
    // 4711, the number under which the tests later find the task, as in "cancel:4711".
    centre.onDevice(23, [](Peer& p) {
      p.word();
      p.text();
      p.word();
      p.word();
      p.bytes(static_cast<std::size_t>(p.word()));
      p.send(0);
      p.send(4711);
    });
    // The number is written to the centre's log, which is how a test sees that a withdrawal
    // reached the centre.
    centre.onDevice(24, [](Peer& p) {
      p.note("cancel:" + std::to_string(p.word()));
      p.send(0);
    });
    // Doctors: on line "Яковлев" (north), off line "Белов" (north).
    centre.onItems(24, [this](Peer& p) {
      // The flag is read on every request, so a test can let the panel fill first and make a later
      // update fail.
      if (expertsFail) {
        p.send(-1);
        return;
      }
      p.send(2);
      test::sendDoctorState(p, "d1", 1, 1, 10);
      test::sendDoctorState(p, "d2", 0, 2, 20);
    });
    // The request is a run of ids ended by an empty string. The answer is one 0 and then four
    // strings for each id, in the order asked.
    centre.onItems(7, [](Peer& p) {
      std::vector<std::string> ids;
      for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) ids.push_back(n);
      p.send(0);
      for (const std::string& id : ids) {
        // The text goes out in Windows-1251, while the panel is expected to show it as proper
        // Unicode.
        p.sendText(cp::utf8ToCp1251(id == "d1" ? "Яковлев" : "Белов"));
        p.sendText("north");
        p.sendText("");
        p.sendText("+7 " + id);
      }
    });
    // Here the ids come with their count in front, and one XML text goes back for each, with no
    // result code before them.
    centre.onItems(31, [](Peer& p) {
      const std::int32_t n = p.word();
      for (std::int32_t i = 0; i < n; ++i) {
        p.word();
        p.sendText("<ROOT><TAKTCODE>1</TAKTCODE></ROOT>");  // processed
      }
    });
  }
  std::unique_ptr<tele::ItemsDataServerClientHolter> items() {
    return test::itemsClient(centre.port());
  }
  HolterConsultationSettings settings() {
    return test::centreSettings(program.path(), centre.port());
  }
  // The dialogs are replaced by functions that answer at once, so no test waits for a user. They
  // capture the fixture, so the returned object must not be used after it is gone.
  ConsultationDialogs dialogs() {
    ConsultationDialogs d;
    // An empty string inside a filled optional: a comment was given and it is blank.
    d.sendComment = [] { return std::optional<std::string>(""); };
    d.timedMessage = [this](const std::string& t) { timed.push_back(t); };
    d.openDocument = [](const fs::path&) {};
    d.runViewer = [this](const fs::path& f) { viewer.push_back(f); };
    d.chooseExpert = [this](tele::ItemsDataServerClientHolter&, const std::string&) { return expert; };
    return d;
  }

  test::TempDir program;
  fs::path folder = program / "dlit" / "IVANOV_2011_03_09_00012";
  std::atomic<bool> expertsFail{false};
  std::optional<std::pair<std::string, std::string>> expert;
  std::vector<std::string> timed;
  std::vector<fs::path> viewer;
  app::RecordingMessages messages;
  // Declared last and so destroyed first, while `expertsFail`, which one of its handlers reads
  // through `this`, still exists.
  FakeCentre centre{test::kHolterKey};
};

TEST_F(ConsultationWindows, TheExpertsPanelListsChoosesAndKeepsItsLinesOnAFailure) {
  auto client = items();
  std::vector<std::string> errors;
  TfmExpertsStatusPanelHolter panel(*client, "North", [&](const std::string& e) { errors.push_back(e); });
  EXPECT_EQ(panel.windowTitle(), QStringLiteral("Эксперты"));
  ASSERT_EQ(panel.lvExperts->topLevelItemCount(), 2);
  // The centre sends d1 before d2, yet d2's "Белов" stands first: the lines follow the names, not
  // the order of arrival.
  EXPECT_EQ(panel.lvExperts->topLevelItem(0)->text(0), QStringLiteral("Белов"));
  EXPECT_EQ(panel.lvExperts->topLevelItem(1)->text(0), QStringLiteral("Яковлев"));
  EXPECT_EQ(panel.lvExperts->topLevelItem(1)->text(2), QStringLiteral("+7 d1"));
  EXPECT_EQ(panel.lvExperts->topLevelItem(1)->text(4), QStringLiteral("1"));
  EXPECT_EQ(panel.lvExperts->topLevelItem(1)->text(5), QStringLiteral("10"));
  EXPECT_TRUE(panel.lvExperts->topLevelItem(1)->text(6).isEmpty());

  // d2 was sent with state 0, so the filter leaves d1 alone; the second click brings d2 back.
  panel.cbShowOnlineExpertsOnly->click();
  ASSERT_EQ(panel.lvExperts->topLevelItemCount(), 1);
  panel.cbShowOnlineExpertsOnly->click();
  EXPECT_EQ(panel.lvExperts->topLevelItemCount(), 2);

  // The centre now answers -1. The panel reports it once through the callback and keeps the two
  // lines it had.
  expertsFail = true;
  panel.btnUpdate->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(panel.lvExperts->topLevelItemCount(), 2);

  // "Отправить" without a line keeps the window; with one it gives the doctor.
  panel.show();
  panel.lvExperts->setCurrentItem(nullptr);
  panel.btnRedirectProcessing->click();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_FALSE(panel.choice());
  panel.lvExperts->setCurrentItem(panel.lvExperts->topLevelItem(1));
  panel.btnRedirectProcessing->click();
  EXPECT_FALSE(panel.isVisible());
  ASSERT_TRUE(panel.choice());
  // The pair is the doctor's id and then the name, not the text of the line's columns.
  EXPECT_EQ(panel.choice()->first, "d1");
  EXPECT_EQ(panel.choice()->second, "Яковлев");
}

TEST_F(ConsultationWindows, TheTaskWindowShowsRefreshesAndWithdrawsTasks) {
  QWidget window;
  // `expert` stays empty here, and the task sent from the menu is listed under "Диспетчер" instead
  // of a doctor.
  HolterConsultationButton button(&window, settings(), messages, [this] { return std::optional(folder); }, dialogs());
  TfmMeasurementProcessTasks& tasks = button.tasksWindow();
  button.N4Click();
  // The message is built only when the check fails, so entries[0] is not touched while the list is
  // empty.
  ASSERT_TRUE(messages.entries.empty()) << messages.entries[0].text;
  EXPECT_EQ(timed, (std::vector<std::string>{"Обследование отправлено на консультацию."}));

  button.N5Click();
  ASSERT_TRUE(tasks.isVisible());
  EXPECT_EQ(tasks.windowTitle(), QStringLiteral("Очередь обработки на сервере"));
  // Showing starts a refresh; the centre says the task is processed.
  ASSERT_TRUE(waitUntil([&] { return !tasks.updating(); }));
  ASSERT_EQ(tasks.lvTasks->topLevelItemCount(), 1);
  QTreeWidgetItem* line = tasks.lvTasks->topLevelItem(0);
  EXPECT_EQ(line->text(0), QStringLiteral("Иванов Пётр Ильич"));
  EXPECT_EQ(line->text(1), QStringLiteral("М"));
  EXPECT_EQ(line->text(3), QStringLiteral("обработано врачом"));
  EXPECT_EQ(line->text(5), QStringLiteral("Диспетчер"));
  // The task is already processed, yet with no current line the button stays off; choosing the
  // line turns it on.
  EXPECT_FALSE(tasks.btnFinishTask->isEnabled());
  tasks.lvTasks->setCurrentItem(line);
  EXPECT_TRUE(tasks.btnFinishTask->isEnabled());
  EXPECT_TRUE(tasks.btnGetReport->isEnabled());
  {
    // The queue is shared with the refresh thread, so the status is changed under its lock. The
    // block lets the lock go before the window's handler runs.
    std::lock_guard hold(button.queue().lock());
    button.queue().list().SetStatus(4711, kTaskSentToDoctor, 1);
  }
  // The status was changed behind the window's back, so the selection handler is called by hand to
  // work out the buttons again.
  tasks.lvTasksSelectItem();
  EXPECT_FALSE(tasks.btnFinishTask->isEnabled());
  EXPECT_FALSE(tasks.btnGetReport->isEnabled());

  // Withdrawn: the centre is told, the task goes, a refresh follows.
  tasks.N2Click();
  // Read without waiting: the centre must have had the cancel by the time N2Click returns. Only
  // the refresh after it runs on.
  const std::vector<std::string> log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "cancel:4711"), log.end());
  ASSERT_TRUE(waitUntil([&] { return !tasks.updating(); }));
  EXPECT_EQ(tasks.lvTasks->topLevelItemCount(), 0);
  std::lock_guard hold(button.queue().lock());
  EXPECT_TRUE(button.queue().list().tasks().empty());
}

TEST_F(ConsultationWindows, FailedResultsKeepTheTask) {
  QWidget window;
  HolterConsultationButton button(&window, settings(), messages, [this] { return std::optional(folder); }, dialogs());
  button.N4Click();
  ASSERT_TRUE(messages.entries.empty()) << messages.entries[0].text;
  TfmMeasurementProcessTasks& tasks = button.tasksWindow();
  tasks.ShowTasks();
  // No wait comes before this, so ShowTasks has to list the queued task itself; topLevelItem(0)
  // would otherwise be null.
  tasks.lvTasks->setCurrentItem(tasks.lvTasks->topLevelItem(0));
  // The centre refuses the file list: the fetch fails.
  centre.onDevice(19, [](Peer& p) {
    p.plainText();
    p.send(-3);
  });
  tasks.btnFinishTaskClick();
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().kind, "error");
  // The centre's -3 must reach the user unchanged at the end of the text.
  EXPECT_EQ(messages.entries.back().text, "Ошибка соединения с сервером: ошибка выполнения, ErrorCode: -3");
  EXPECT_TRUE(viewer.empty());
  std::lock_guard hold(button.queue().lock());
  EXPECT_EQ(button.queue().list().tasks().size(), 1u);
}

TEST_F(ConsultationWindows, TheButtonsMenuAndTheRightPress) {
  QWidget window;
  // The button's callback holds this variable by reference, so assigning it below changes what the
  // same button sees as selected.
  std::optional<fs::path> selected;
  HolterConsultationButton button(&window, settings(), messages, [&] { return selected; }, dialogs());
  EXPECT_EQ(button.BtnHoltConsult->text(), QStringLiteral("Консультация"));
  EXPECT_EQ(button.BtnHoltConsult->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(button.N4->text(), QStringLiteral("Отправить"));
  EXPECT_EQ(button.N5->text(), QStringLiteral("Очередь"));
  EXPECT_EQ(button.N6->text(), QStringLiteral("Просмотр"));

  // Nothing selected: neither the press nor the menu's items send anything.
  QTest::mousePress(button.BtnHoltConsult, Qt::RightButton);
  button.N4Click();
  button.N6Click();
  // Counts connections, not tasks: without a selection the centre must not even be called.
  EXPECT_EQ(centre.deviceConnections(), 0);

  // A right press on a selected recording sends it to the doctor chosen.
  selected = folder;
  expert = std::make_pair(std::string("d1"), std::string("Яковлев"));
  window.show();
  button.BtnHoltConsult->show();
  QTest::mousePress(button.BtnHoltConsult, Qt::RightButton);
  std::lock_guard hold(button.queue().lock());
  ASSERT_EQ(button.queue().list().tasks().size(), 1u);
  // The second half of the chosen pair becomes the task's doctor name, replacing the dispatcher
  // seen when the menu sends.
  EXPECT_EQ(button.queue().list().tasks()[0]->ExpertName, "Яковлев");
  EXPECT_TRUE(button.BtnHoltConsult->isEnabled());
}

}  // namespace
}  // namespace talvesk::holter
