// The converter's windows offscreen: the twenty buttons, the operations
// dialog's rows, folders and its end, and the conflict dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "DatabaseTestSupport.h"
#include "converter/ui/ConverterWindows.h"
#include "converter/ui/MergeListWindow.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;
using namespace converter;

// Never destroyed: the database driver's connections outlive the tests, and
// an application torn down at exit before them would take their engine along.
void app() {
  // These are static because QApplication keeps references to argc and argv for its whole life;
  // locals would dangle once this function returned.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Unlike a plain text recorder this one keeps the message kind too, as the tests tell an error
// that stops a run from the note that ends it.
class RecordingUi : public IConverterUi {
 public:
  void message(const QString& text, MessageKind kind) override { messages << std::make_pair(text, kind); }
  void caption(const QString& text) override { captions << text; }
  void progress(int, int) override {}
  copying::ConflictAnswer resolve(const copying::ConflictTexts&) override { return copying::ConflictAnswer::Skip; }
  QList<std::pair<QString, MessageKind>> messages;
  QStringList captions;
};

class ConverterWindowsTest : public ::testing::Test {
 protected:
  // The order matters: widgets need the application first, and dtafb has to exist before
  // converterSetup looks for it, or dataFolder would be empty and the dialog would have no default
  // to show.
  void SetUp() override {
    app();
    fs::create_directories(home.path() / "dtafb");
    setup = converterSetup(home.path());
  }
  TempDir home;
  ConverterSetup setup;
};

TEST_F(ConverterWindowsTest, TwentyButtonsEachOpenTheDialogForItsOperation) {
  ConverterMainWindow window(setup);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Конвертирование");
  const auto buttons = window.buttons();
  ASSERT_EQ(buttons.size(), 20);
  std::vector<int> opened;
  // The hook takes the place of showing the dialog, so a click returns at once and the loop can go
  // on. It runs with the dialog already prepared, since it reads the operation number from it.
  window.showDialog = [&](OperationsDialog& d) { opened.push_back(d.operation()); };
  for (int i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->text(), operationTable()[i].buttonCaption);
    if (i > 0) {
      // Each button lies below the previous one, so the table's order is also the order on screen.
      EXPECT_GT(buttons[i]->y(), buttons[i - 1]->y());
    }
    buttons[i]->click();
    EXPECT_EQ(window.dialog().windowTitle(), operationTable()[i].dialogCaption);
  }
  std::vector<int> expected;
  for (const auto& o : operationTable()) expected.push_back(o.number);
  EXPECT_EQ(opened, expected);
}

TEST_F(ConverterWindowsTest, TheDialogShowsTheOperationsRowsAndFolders) {
  RecordingUi ui;
  OperationsDialog d(setup, &ui);
  d.show();
  // isVisible is true just when the parents are shown as well, which is why the dialog is shown
  // before rows are examined.
  const auto visible = [&] {
    std::vector<bool> v;
    for (auto* w : d.rows()) v.push_back(w->isVisible());
    return v;
  };
  // Typed text is put in before prepare so the checks can tell a replaced or cleared field from
  // one that was left alone: operation 7 changes both, operation 16 neither.
  d.fromField()->setText("/typed/from");
  d.toField()->setText("/typed/to");
  d.prepare(7);
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, false, true}));
  EXPECT_EQ(d.fromField()->text(), setup.dataFolder);
  EXPECT_EQ(d.toField()->text(), "");
  // Offscreen the window may not become active, and then no widget has the focus; that case is
  // accepted.
  EXPECT_TRUE(d.beginButton()->hasFocus() || !QApplication::focusWidget());

  d.fromField()->setText("/typed/from");
  d.toField()->setText("/typed/to");
  d.prepare(16);
  EXPECT_EQ(d.fromField()->text(), "/typed/from");
  EXPECT_EQ(d.toField()->text(), "/typed/to");
  EXPECT_TRUE(d.criticalBox()->isVisible());
  EXPECT_TRUE(d.criticalBox()->isChecked());

  // Rows "Сохранять нумерацию", From, To, All, Bar, and the From row's extras.
  struct Case {
    int operation;
    std::vector<bool> rows;
    bool critical, sending, settings;
  };
  // One dialog serves all the cases, so each prepare must also undo the one before it: 18 hides
  // the To row and 20 has to bring it back. Operation 13 has no From row and therefore no bar.
  for (const Case& c : {Case{1, {true, true, true, false, true}, false, false, false},
                        Case{17, {false, true, true, false, true}, true, false, false},
                        Case{18, {false, true, false, false, true}, false, true, false},
                        Case{19, {false, true, false, false, true}, false, false, false},
                        Case{20, {false, true, true, true, true}, false, false, true},
                        Case{13, {false, false, true, false, false}, false, false, false}}) {
    d.prepare(c.operation);
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(visible(), c.rows);
    EXPECT_EQ(d.criticalBox()->isVisible(), c.critical);
    EXPECT_EQ(d.sendingList()->isVisible(), c.sending);
    EXPECT_EQ(d.settingsButton()->isVisible(), c.settings);
  }
  d.prepare(3);
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(d.toField()->text(), setup.dataFolder);
}

TEST_F(ConverterWindowsTest, BrowseReplacesTheFieldUnlessCancelled) {
  RecordingUi ui;
  OperationsDialog d(setup, &ui);
  d.prepare(3);
  d.show();
  QString answer = "/chosen";
  // The lambda holds answer by reference, so clearing the variable later changes what the next
  // click gets.
  d.chooseFolder = [&](const QString&) { return answer; };
  // Rows are listed as numbering, From, To, All, bar, which makes index 2 the To row and this its
  // browse button.
  auto* browse = d.rows()[2]->findChild<QPushButton*>();
  ASSERT_NE(browse, nullptr);
  browse->click();
  EXPECT_EQ(d.toField()->text(), "/chosen");
  // An empty answer means the user cancelled, and the field must keep the earlier choice.
  answer.clear();
  browse->click();
  EXPECT_EQ(d.toField()->text(), "/chosen");
}

TEST_F(ConverterWindowsTest, AStoppedOperationKeepsTheDialogOpen) {
  RecordingUi ui;
  OperationsDialog d(setup, &ui);
  d.prepare(3);
  // This folder is not created, so the correction finds no database there and stops with an error
  // message.
  d.toField()->setText(QString::fromStdString((home.path() / "empty").string()));
  d.show();
  const auto r = d.begin();
  EXPECT_EQ(r.end, RunEnd::Stopped);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_EQ(ui.messages[0].first, "Укажите путь к корректируемой базе!");
  EXPECT_EQ(ui.messages[0].second, MessageKind::Error);
  // The button has to be usable after a stop, because the dialog stays open for the user to
  // correct the path and start again.
  EXPECT_TRUE(d.beginButton()->isEnabled());

  // An operation this converter does not have says so and stays open too.
  ui.messages.clear();
  d.prepare(20);
  EXPECT_EQ(d.begin().end, RunEnd::NotAvailable);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_EQ(ui.messages[0].first, notAvailableText("Копирование ЭКГ из БД версии 12.35х в БД версии 12.4хх"));
}

TEST_F(ConverterWindowsTest, ACompletedCorrectionClosesTheDialog) {
  useTestEngine();
  // The database is placed under the name W12.fdb in the data folder, which prepare(3) puts into
  // the To field; begin then finds it with no typing.
  fs::copy_file(templateDatabase(), home.path() / "dtafb" / "W12.fdb");
  RecordingUi ui;
  OperationsDialog d(setup, &ui);
  d.prepare(3);
  d.show();
  ASSERT_EQ(d.toField()->text(), setup.dataFolder);
  const auto r = d.begin();
  EXPECT_EQ(r.end, RunEnd::Done) << r.reason.toStdString();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Reading back() from an empty list is undefined, so this has to stop the test first. Just the
  // last message is compared, as a correction may report others on its way.
  ASSERT_FALSE(ui.messages.isEmpty());
  EXPECT_EQ(ui.messages.back().first, "Корректировка завершена!");
  EXPECT_EQ(ui.messages.back().second, MessageKind::Note);
}

TEST_F(ConverterWindowsTest, TheCityArchiveCopyListsTheSendingsOfTheChosenSource) {
  useTestEngine();
  TemplateCopy source;
  const int p = addPatient(source.db(), "ИВАНОВ");
  // Sending 7 occurs twice and 3 once, so three studies must give two entries. They are shown as 1
  // and 2 by position, and the real sending number is carried as the item's data.
  for (int n : {7, 3, 7}) {
    const int s = addStudy(source.db(), p, QDateTime(QDate(2024, 3, n), QTime(9, 0)));
    run(source.db(), "UPDATE study SET sendingn = :n WHERE id = :s", {{"n", n}, {"s", s}});
  }
  // Closed before the dialog opens the same database to read its sendings.
  source.close();
  RecordingUi ui;
  OperationsDialog d(setup, &ui);
  // Another operation's source leaves the list alone.
  d.prepare(19);
  d.fromField()->setText(QString::fromStdString(source.folder().string()));
  EXPECT_EQ(d.sendings()->count(), 0);
  // Operation 18 leaves typed paths alone, so a path left here would be the same text again below.
  // QLineEdit signals a change only when its text really changes, and the list would not be read.
  d.fromField()->clear();
  EXPECT_EQ(d.sendings()->count(), 0);
  d.prepare(18);
  d.fromField()->setText(QString::fromStdString(source.folder().string()));
  ASSERT_EQ(d.sendings()->count(), 2);
  EXPECT_EQ(d.sendings()->itemText(0), "1");
  EXPECT_EQ(d.sendings()->itemText(1), "2");
  EXPECT_EQ(d.sendings()->currentData().toInt(), 7);  // the latest sending
  EXPECT_TRUE(ui.messages.isEmpty());
  // A folder without a database empties the list as well as giving the message, so no sending of
  // the former source can stay selected.
  d.fromField()->setText(QString::fromStdString((home.path() / "nothing").string()));
  EXPECT_EQ(d.sendings()->count(), 0);
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_EQ(ui.messages[0].first, "База данных в указанном каталоге не существует");
}

TEST_F(ConverterWindowsTest, TheMergeWindowMergesTheTickedDoctorsIntoTheFirst) {
  useTestEngine();
  TemplateCopy base;
  QList<int> ids;
  // The numbers are padded to two digits so that sorting by name gives the same order as the ids:
  // unpadded, 10 would come before 2.
  for (int k = 0; k < 31; ++k) ids << execProc(base.db(), "INSDOCTOR", {{"NAME", QStringLiteral("ВРАЧ %1").arg(k, 2, 10, QLatin1Char('0'))}});
  const int p = addPatient(base.db(), "ИВАНОВ");
  // The study belongs to the third doctor, the one merged away, so the merge has to move it to the
  // first.
  const int study = addStudy(base.db(), p, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), {{"DOCTOR_ID", ids[2]}});
  RecordingUi ui;
  MergeListWindow w(base.db(), MergeKind::Doctors, ui);
  EXPECT_EQ(w.windowTitle(), "Выбор врача");
  EXPECT_EQ(w.columns(), 2);
  const int offset = w.list()->count() - 31;  // rows of the template come first by name
  ASSERT_GE(offset, 0);
  EXPECT_EQ(w.list()->item(offset)->text(), QStringLiteral("%1. ВРАЧ 00").arg(offset + 1));
  // Rows 0 and 2 are ticked and row 1 is skipped, so the merge must go by the ticks and not by a
  // range.
  for (int k : {0, 2}) w.list()->item(offset + k)->setCheckState(Qt::Checked);
  EXPECT_EQ(w.nameField()->text(), "ВРАЧ 00");  // the first ticked name
  // The edited text becomes the name of the surviving doctor, whose id stays the same.
  w.nameField()->setText("ВРАЧ ГЛАВНЫЙ");
  w.unionButton()->click();
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(scalar(base.db(), "SELECT doctor_id FROM study WHERE id = :s", {{"s", study}}).toInt(), ids[0]);
  EXPECT_EQ(scalar(base.db(), "SELECT name FROM doctor WHERE id = :d", {{"d", ids[0]}}).toString(), "ВРАЧ ГЛАВНЫЙ");
  // The list is read again: one name fewer, the ticks gone.
  EXPECT_EQ(w.list()->count(), offset + 30);
  for (int i = 0; i < w.list()->count(); ++i) EXPECT_EQ(w.list()->item(i)->checkState(), Qt::Unchecked);
  // The 31 names took two columns; with one merged away the remaining list fits in one, so the
  // layout is worked out again on each reading.
  EXPECT_EQ(w.columns(), 1);
}

TEST_F(ConverterWindowsTest, TheConflictDialogAnswersAndSkipsWhenClosed) {
  ConflictDialog d;
  d.setTexts({"ИВАНОВ ИВАН", "05.03.2024 10:30:00", "1950"});
  EXPECT_EQ(d.text(), " Исследование: ИВАНОВ ИВАН Дата: 05.03.2024 10:30:00 Г. р. 1950 ");
  EXPECT_EQ(d.windowTitle(), "FInpType");
  using A = copying::ConflictAnswer;
  // There is no button for SkipAll, so button() returns null for it; the four answers in the loop
  // below do have one.
  EXPECT_EQ(d.button(A::SkipAll), nullptr);
  for (A a : {A::Replace, A::ReplaceAll, A::Skip, A::Abort}) {
    // The click is queued first because exec() blocks until the dialog ends; the zero timer fires
    // once its event loop is running.
    QTimer::singleShot(0, &d, [&d, a] { d.button(a)->click(); });
    d.exec();
    EXPECT_EQ(d.choice(), a);
  }
  // Closed with the window's button after an earlier "Прервать": skipped.
  QTimer::singleShot(0, &d, [&d] { d.reject(); });
  d.exec();
  EXPECT_EQ(d.choice(), A::Skip);
}

}  // namespace
}  // namespace talvesk::test
