// The second family's download window offscreen against the simulated
// control object: the list dialog, the chosen ECGs, a read that fails once,
// the erase, and the save's end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "FakeFerun06Control.h"
#include "devices/CardiographSettings.h"
#include "devices/ui/FerunListDialogs.h"
#include "devices/ui/RegFerun06Window.h"

namespace talvesk::devices {
namespace {

using test::FakeFerun06Control;

// Holds one line edit that is made with the editor and goes away with the window it is handed to,
// so an Editor serves a single window and a second window needs an Editor of its own.
class Editor : public IFerunEntryEditor {
 public:
  QWidget* widget() override { return fio; }
  void showRecord(const TPacientInfo& r) override { fio->setText(QString::fromStdString(r.FIO())); }
  void storeRecord(TPacientInfo& r) override { r.setFIO(fio->text().toStdString()); }
  // Fields are recorded in call order instead of being focused, which lets a test see where the
  // window sent the user after a failed record check.
  void focusField(EntryField f) override { focused.push_back(f); }
  QLineEdit* fio = new QLineEdit;
  std::vector<EntryField> focused;
};

class FixedStore : public IDownloadedStudyStore {
 public:
  std::vector<std::string> names;
  Result store(TPacientInfo& r, std::uint16_t, const std::function<DuplicateAction()>&, int* id, std::string*) override {
    // The name goes in before the id is worked out, so size() is already 1 for the first record:
    // 120 + 1 - 1 = 120, and the second gets 121.
    names.push_back(r.FIO());
    *id = 120 + static_cast<int>(names.size()) - 1;
    return Result::Stored;
  }
};

class RegFerun06WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals that end with this function.
    static int argc = 1;
    static char name[] = "test_devices_window";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an instance made by another suite in the
    // same binary is kept.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    // A whole unit of the time value is a day, so n / 24.0 puts recording n at n o'clock:
    // recording 1 is at 01:00 and recording 5, at 05:00, is the newest.
    for (int n = 1; n <= 5; ++n)
      state.ecgs.push_back({n, 45810.0 + n / 24.0, test::constantFrames(5000, {100, 200, 300, 400, 500, 600, 700, 800})});
  }
  // The window takes the editor's widget in and deletes it with itself.
  std::unique_ptr<TFRegFerun06> window(std::int16_t model, Editor* own = nullptr) {
    // Every control the window asks for works on the fixture's one state, so counts of opens,
    // closes, reads and erases add up across controls. The offset of 1 for the kBormu02ClassId
    // class shifts the recording numbers, as the model two test shows.
    Ferun06Factory factory = [this](const std::string& classId) {
      auto c = std::make_unique<FakeFerun06Control>(state);
      if (classId == kBormu02ClassId) c->offset = 1;
      return c;
    };
    auto w = std::make_unique<TFRegFerun06>(factory, model, 2, own ? *own : editor);
    // The window's outlets are replaced by counters and lists, so no message box blocks the run.
    // askYesNo is not set here; a test that reaches a question has to set it first.
    w->warn = [this](const QString& t) { warnings << t; };
    w->inform = [this](const QString& t) { informations << t; };
    w->toMainMenu = [this] { ++menus; };
    w->openStudyInArchive = [this](int n) { archiveStudies.push_back(n); };
    w->studyStore = [this] { return &store; };
    return w;
  }
  // The list dialog answered by checking these numbers (nothing: Cancel).
  void choose(TFRegFerun06& w, std::vector<int> numbers, bool cancel = false) {
    // The lambda runs later, when the window opens its dialog, so it copies the numbers and the
    // cancel flag. It has to be set before show() or DelayTimerTimer().
    w.runModal = [this, numbers, cancel](QDialog& d) {
      // The cast is unchecked: runModal must be handed the list dialog and no other kind.
      auto* list = static_cast<TFFerunECGList&>(d).clFerun06ECG;
      for (int i = 0; i < list->count(); ++i) {
        // Matching goes by the recording number kept in the item's user data and not by row, so
        // {2, 4} ticks rows 1 and 3 and clears the rest.
        const int n = list->item(i)->data(Qt::UserRole).toInt();
        shownChecked.push_back(list->item(i)->checkState() == Qt::Checked);
        list->item(i)->setCheckState(std::find(numbers.begin(), numbers.end(), n) != numbers.end() ? Qt::Checked
                                                                                                   : Qt::Unchecked);
      }
      return cancel ? QDialog::Rejected : QDialog::Accepted;
    };
  }

  FakeFerun06Control::State state;
  Editor editor;
  FixedStore store;
  QStringList warnings, informations;
  int menus = 0;
  std::vector<int> archiveStudies;
  std::vector<bool> shownChecked;
};

TEST_F(RegFerun06WindowTest, ListsFiveWithTheNewestCheckedAndLoadsTheTwoChosen) {
  auto w = window(kFerun06);
  ASSERT_EQ(w->ConnectFerun06(), 2);
  // The list is already filled by ConnectFerun06, before the window is shown.
  QListWidget* list = w->listDialog().clFerun06ECG;
  ASSERT_EQ(list->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, i == 4) << i;
  EXPECT_EQ(list->item(0)->text(), "1. 02.06.2025 01:00:00");
  choose(*w, {2, 4});
  w->show();
  EXPECT_EQ(w->LblECGCount->text(), "В кардиографе 5 ЭКГ. ");
  // The dialog comes from the window's own timer once it is shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->ECGList->count() == 2; }, 20000));
  ASSERT_EQ(w->ECGList->count(), 2);
  EXPECT_EQ(w->ECGList->item(0)->text(), "2. <нет имени>");
  EXPECT_EQ(w->ECGList->item(1)->text(), "4. <нет имени>");
  EXPECT_EQ(w->LblECGCount->text(), "Загружено с кардиографа 2 ЭКГ");
  // Each chosen recording is read once, in list order, and for this model under the number the
  // list shows.
  EXPECT_EQ(state.reads, (std::vector<std::int32_t>{2, 4}));
  EXPECT_TRUE(warnings.isEmpty());
  // Every open of the control has its close, so the port is not left held after the download.
  EXPECT_EQ(state.opens, state.closes);
  EXPECT_TRUE(w->BtnSaveESelectedECGs->isVisibleTo(w.get()));
}

// Recording 2 in the list is number 3 for the control, because of the offset of 1. The first read
// of 3 fails, the second succeeds, and so reads holds {3, 3} and no warning appears.
TEST_F(RegFerun06WindowTest, ModelTwoReadsTheNextNumberAndARetriedReadLoads) {
  auto w = window(kBormu02);
  ASSERT_EQ(w->ConnectFerun06(), 2);
  // The key is the control's number, after the shift, and not the number in the list.
  state.readFailures[3] = 1;
  choose(*w, {2});
  // Calling the timer's handler directly runs dialog and download before it returns, so the
  // results can be checked at once without showing the window.
  w->DelayTimerTimer();
  EXPECT_EQ(state.reads, (std::vector<std::int32_t>{3, 3}));
  ASSERT_EQ(w->ECGList->count(), 1);
  EXPECT_EQ(w->ECGList->item(0)->checkState(), Qt::Checked);
  EXPECT_TRUE(warnings.isEmpty());
  // The 5000 frames of the simulated recording become 2500 samples, half as many.
  EXPECT_EQ(w->download().entries()[0].sampleCount, 2500);
}

TEST_F(RegFerun06WindowTest, CancelOrNothingCheckedReturnsToTheMenu) {
  // The first pass ticks recording 1 but rejects the dialog; the second accepts it with nothing
  // ticked. Both must end in the menu without a read.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    // The line edit dies with the window at the end of a pass, so the fixture's editor could not
    // serve the second one.
    Editor own;
    auto w = window(kFerun06, &own);
    ASSERT_EQ(w->ConnectFerun06(), 2);
    menus = 0;
    choose(*w, cancel ? std::vector<int>{1} : std::vector<int>{}, cancel);
    w->DelayTimerTimer();
    EXPECT_EQ(menus, 1);
    // reads is not cleared between passes, so in the second pass this still covers both.
    EXPECT_TRUE(state.reads.empty());
    EXPECT_EQ(w->ECGList->count(), 0);
  }
}

TEST_F(RegFerun06WindowTest, EraseAsksFirst) {
  auto w = window(kFerun06);
  ASSERT_EQ(w->ConnectFerun06(), 2);
  // Taken after ConnectFerun06, so that only opens caused by the erase button are compared.
  const int opens = state.opens;
  // Answers No to exactly this question and Yes to any other, so a change in its wording lets the
  // erase go on and fails the test.
  w->askYesNo = [](const QString& q) { return q != "Вы действительно хотите удалить все ЭКГ в кардиографе?"; };
  w->BtnClearECGClick();
  EXPECT_EQ(state.opens, opens);  // No: nothing opened, the window stays
  EXPECT_EQ(menus, 0);
  EXPECT_EQ(state.erases, 0);
  w->askYesNo = [](const QString&) { return true; };
  w->BtnClearECGClick();
  EXPECT_EQ(state.erases, 1);
  EXPECT_EQ(informations, QStringList{"Все ЭКГ из кардиографа стерты."});
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(state.opens, state.closes);
  // A control that cannot be opened gives the warning, and the window still returns to the menu,
  // which makes the second return.
  state.openResult = 1;
  w->BtnClearECGClick();
  EXPECT_EQ(warnings, QStringList{"Нет связи с кардиографом!"});
  EXPECT_EQ(menus, 2);
}

TEST_F(RegFerun06WindowTest, TheSaveChecksTheRecordsThenOpensTheFirstStoredStudy) {
  auto w = window(kFerun06);
  w->ViewServer = 1;
  ASSERT_EQ(w->ConnectFerun06(), 2);
  // The dialog's ticks are set here for every row, so recordings 1 and 3 are loaded whatever was
  // ticked before.
  choose(*w, {1, 3});
  w->DelayTimerTimer();
  ASSERT_EQ(w->ECGList->count(), 2);
  // The shown record (the first) is named; the second is not yet.
  editor.fio->setText("ИВАНОВ ИВАН");
  // The check goes through the records before any is stored: the first has its name from the
  // editor, the second has none, so the save stops there, shows that row and leaves the store
  // empty.
  w->BtnSaveESelectedECGsClick();
  EXPECT_EQ(warnings, QStringList{"Не введены ФИО пациента!"});
  EXPECT_EQ(w->ECGList->currentRow(), 1);
  EXPECT_EQ(editor.focused, std::vector<EntryField>{EntryField::FIO});
  EXPECT_TRUE(store.names.empty());
  EXPECT_EQ(w->ECGList->item(0)->text().left(11), "ИВАНОВ ИВАН");
  // The failed save left the second record shown, so this text belongs to it and the next save
  // finds both names.
  editor.fio->setText("ПЕТРОВ ПЁТР");
  w->BtnSaveESelectedECGsClick();
  EXPECT_EQ(store.names, (std::vector<std::string>{"ИВАНОВ ИВАН", "ПЕТРОВ ПЁТР"}));
  EXPECT_EQ(menus, 1);
  // The two studies got the ids 120 and 121, and only the first is opened.
  EXPECT_EQ(archiveStudies, std::vector<int>{120});
  EXPECT_FALSE(w->ShowSavedStudy);
}

}  // namespace
}  // namespace talvesk::devices
