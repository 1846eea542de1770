/*
 * Shows the archive window on a temporary database and drives it as a user would, through its
 * buttons, fields, menus and keys. Studies are written first, then a connection of the archive's
 * own opens the same database, the controller reads the list and the view displays it. The tests
 * compare the widgets with the controller's conditions and list model. The batch commands are
 * reached through the operations menu, whose entries depend on the callbacks it is given, and the
 * progress and notice dialogs are tried without a database.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "ArchiveFixture.h"
#include "archive/KnowledgeBaseFindings.h"
#include "archive/ui/ArchiveBatchUi.h"
#include "archive/ui/KatalogView.h"

namespace talvesk::archive {
namespace {

// At namespace scope because QApplication keeps a reference to argc and uses argv for its whole
// life, which goes beyond the test that happens to create it.
int argc = 1;
char appName[] = "test_archive_window";
char* argv[] = {appName, nullptr};

// The width a check box or button leaves its caption, as its style lays it out.
int captionRoom(QAbstractButton* b) {
  QStyleOptionButton o;
  o.initFrom(b);
  o.text = b->text();
  // The contents rectangle of a check box leaves out its indicator, that of a push button its
  // frame. A button that is not a check box is measured as a push button.
  const bool check = qobject_cast<QCheckBox*>(b) != nullptr;
  return b->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &o, b).width();
}

TEST(ArchiveWindowTest, TenStudiesInThirteenColumnsWithTheirCaptions) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::ArchiveDb w;
  db::Connection& c = w.c();
  // The lookup rows come first because the studies below refer to them by these numbers.
  const int doctor = test::execProc(c, "GET_DOCTOR_ID", {{"IN_NAME", "ВРАЧ ПЕТРОВА"}});
  const int area = test::execProc(c, "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 3"}});
  const int otdel = test::execProc(c, "GET_OTDEL_ID", {{"IN_NAME", "КАРДИОЛОГИЯ"}});
  const int consultant = test::execProc(c, "GET_CONSULTANT_ID", {{"IN_NAME", "КОНСУЛЬТАНТ"}});
  const char* names[] = {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВА", "КУЗНЕЦОВ", "СМИРНОВА",
                         "ПОПОВ", "ВАСИЛЬЕВ", "ЗАЙЦЕВА", "СОКОЛОВ", "МИХАЙЛОВ"};
  for (int i = 0; i < 10; ++i) {
    const int p = test::addPatient(c, QString::fromUtf8(names[i]), "ИВАН", "ИВАНОВИЧ", i % 2, QDate(1950 + i, 3, 1 + i),
                                   {{"WORK_PLACE", "ЗАВОД"}});
    // The dates run from 1 to 10 March 2024 in the order of the names, so row 2 of a list sorted
    // oldest first is the third name.
    test::addStudy(c, p, QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0)),
                   {{"DOCTOR_ID", doctor}, {"AREA_ID", area}, {"OTDEL_ID", otdel}, {"CONSULTANT_ID", consultant},
                    {"COMMENT", "РИТМ СИНУСОВЫЙ"}, {"SOURCE", "КАРДИОМОДУЛЬ"}});
  }

  ConnectionSettings settings;
  // Points to the folder of the database copy that was just filled; the archive opens its own
  // connection to it.
  settings.DataPath = QString::fromStdString(w.base.folder().string());
  ArchiveConnections connections(settings, [](const QString&) {});
  QString error;
  ASSERT_TRUE(connections.openWork(&error)) << error.toStdString();
  store::StudyNumbers numbers;
  TPacientInfo comparison;
  TW12ECGObj ecg;
  StudyLoader loader(w.state, w.current, w.data.path());
  // The context is made from the objects above, so they are declared before the controller and
  // live longer than it.
  KatalogController controller({connections, w.state, numbers, w.current, comparison, ecg, loader,
                                [](const QString&) {}, [](int) {}, [] {}});
  ListOptions o;
  // Switches on four optional columns, for department, work place, source and consultant; with
  // them the header must have thirteen.
  o.VvOtdel = o.ShWork = o.ShSource = o.ShowConsultant = true;
  controller.model().setOptions(o);
  ASSERT_TRUE(controller.RefreshStudyList(0));

  KatalogView view(controller);
  view.resize(1600, 520);
  view.show();
  view.refresh();
  // Pending show and layout events have to run before sizes and positions are read.
  QApplication::processEvents();

  const QStringList captions{" № ",  "Ф. И. О.",    "Дата",      "Г. р.",        "Пол",      "Закл.",      "Комментарий",
                             "Врач", "Участок", "Отделение", "Место работы", "Источник", "Консультант"};
  QHeaderView* header = view.lvStArchive->horizontalHeader();
  ASSERT_EQ(header->count(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(controller.model().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), captions[i]);
    EXPECT_FALSE(header->isSectionHidden(i)) << i;
    EXPECT_GT(header->sectionSize(i), 0) << i;
  }
  EXPECT_EQ(view.LblPacientCount->text(), QStringLiteral("Список пациентов. Найдено записей - 10   Локальная база"));
  EXPECT_EQ(view.ePacientNum->text(), QStringLiteral("10"));
  // Every row is on screen with its name.
  EXPECT_EQ(view.lvStArchive->indexAt(QPoint(5, 5)).row(), 0);
  EXPECT_EQ(controller.model().data(controller.model().index(2, 1), Qt::DisplayRole).toString(),
            QStringLiteral("СИДОРОВА ИВАН ИВАНОВИЧ"));
  EXPECT_EQ(controller.model().data(controller.model().index(9, 12), Qt::DisplayRole).toString(),
            QStringLiteral("КОНСУЛЬТАНТ"));

  // Every caption of the conditions panel is shown whole (" Не показывать
  // пустые записи" was cut).
  for (QAbstractButton* b : view.conditionsPanel()->findChildren<QAbstractButton*>()) {
    // Hidden buttons may not have been laid out yet, so their width says nothing; tool buttons are
    // not measured by captionRoom's two cases.
    if (!b->isVisible() || qobject_cast<QToolButton*>(b)) continue;
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_GE(captionRoom(b), b->fontMetrics().horizontalAdvance(b->text()));
  }

  const QImage image = view.grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Saving does not create folders, so the assertion on save would fail in a new build tree
  // without this.
  QDir().mkpath(TALVESK_ARTEFACT_DIR);
  // The macro is joined to the file name at compile time, so the build has to define it as a
  // string literal.
  const QString file = QStringLiteral(TALVESK_ARTEFACT_DIR "/archive-window.png");
  ASSERT_TRUE(image.save(file));
  // The list area is drawn, not an empty frame: many distinct colours in it.
  const QRect list = view.lvStArchive->geometry();
  QSet<QRgb> colours;
  for (int y = list.top(); y < list.bottom(); y += 3)
    for (int x = list.left(); x < list.right(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3);
}

// The window on 120 studies with two doctors, its findings menu from the
// knowledge base the build writes.
class ArchiveWindowFixture : public ::testing::Test {
 protected:
  ArchiveWindowFixture() {
    if (!QApplication::instance()) new QApplication(argc, argv);
    db::Connection& c = w.c();
    petrova = test::execProc(c, "GET_DOCTOR_ID", {{"IN_NAME", "ПЕТРОВА"}});
    // This doctor has no studies. The name sorts before ПЕТРОВА, which puts her at index 2 of the
    // pick list, after "-".
    test::execProc(c, "GET_DOCTOR_ID", {{"IN_NAME", "АБРАМОВ"}});
    for (int i = 1; i <= 120; ++i) {
      const int p = test::addPatient(c, QStringLiteral("Ф%1").arg(i), "ИВАН", "ИВАНОВИЧ", 1, QDate(1950, 1, 1));
      // One minute apart, from 9:01 to 11:00, so no two studies share a time and the order of the
      // rows is fixed.
      test::addStudy(c, p, QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(60 * i), {{"DOCTOR_ID", petrova}});
    }
    settings.DataPath = QString::fromStdString(w.base.folder().string());
    QString error;
    connections = std::make_unique<ArchiveConnections>(settings, [](const QString&) {});
    // The ASSERT macros cannot be used in a constructor, so a failure is recorded here and the
    // set-up goes on.
    EXPECT_TRUE(connections->openWork(&error)) << error.toStdString();
    EXPECT_TRUE(base.complete());
    const KnowledgeBaseFindings findings(base);
    controller = std::make_unique<KatalogController>(
        KatalogContext{*connections, w.state, numbers, w.current, comparison, ecg, loader,
                       [this](const QString& m) { messages << m; }, [](int) {}, [] {}},
        &findings);
    // The pick lists are loaded before the view is built and shown.
    EXPECT_TRUE(controller->LoadFilterLists());
    view = std::make_unique<KatalogView>(*controller);
    view->resize(1200, 500);
    view->show();
    view->refresh();
    QApplication::processEvents();
  }
  // Sends the press straight to the table, so the test does not depend on which widget has the
  // focus, and then runs whatever events it queued.
  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(view->lvStArchive, &press);
    QApplication::processEvents();
  }

  test::ArchiveDb w;
  int petrova = 0;
  conclusion::KnowledgeBase base = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  ConnectionSettings settings;
  std::unique_ptr<ArchiveConnections> connections;
  store::StudyNumbers numbers;
  TPacientInfo comparison;
  TW12ECGObj ecg;
  StudyLoader loader{w.state, w.current, w.data.path()};
  // The controller is built on the members above and the view on the controller. Members are
  // destroyed in reverse order, so the view goes first; keep this order when adding fields.
  std::unique_ptr<KatalogController> controller;
  std::unique_ptr<KatalogView> view;
  QStringList messages;
};

TEST_F(ArchiveWindowFixture, TheFindingsMenuShowsTheStatementsOfTheBase) {
  QMenu* menu = view->btnResult->menu();
  ASSERT_NE(menu, nullptr);
  // Submenus and actions are looked up by object name, so renaming them breaks these tests even if
  // the captions stay the same.
  QMenu* rhythm = menu->findChild<QMenu*>(QStringLiteral("miPart1"));
  ASSERT_NE(rhythm, nullptr);
  EXPECT_EQ(rhythm->title(), QStringLiteral("Нарушения ритма"));
  QAction* sinus = nullptr;
  for (QAction* a : rhythm->actions())
    if (a->text() == QStringLiteral("Синусовый ритм")) sinus = a;
  ASSERT_NE(sinus, nullptr);
  // One choice has to set both the text shown and the codes the controller searches by.
  sinus->trigger();
  EXPECT_EQ(view->stResult->text(), QStringLiteral("Синусовый ритм"));
  EXPECT_EQ(controller->conditions().findings.ResultFilterCodes, std::vector<int>{4});
}

TEST_F(ArchiveWindowFixture, PickListsSetTheirConditionsAndAreEmptiedByF8) {
  ASSERT_EQ(view->eDoctor->count(), 3);
  EXPECT_EQ(view->eDoctor->itemText(0), QStringLiteral("-"));
  EXPECT_EQ(view->eDoctor->itemText(2), QStringLiteral("ПЕТРОВА"));
  EXPECT_EQ(view->eDoctor->currentText(), QString());
  // Besides real numbers the conditions use -1 for an empty field, which restricts nothing, 0 for
  // the "-" entry and -2 for typed text that is not a listed name.
  EXPECT_EQ(controller->conditions().filter.DoctorId, -1);
  view->eDoctor->setCurrentIndex(2);
  EXPECT_EQ(controller->conditions().filter.DoctorId, petrova);
  view->btnSearch->click();
  // All 120 studies belong to this doctor, so the condition removes none of them.
  EXPECT_EQ(controller->model().rowCount(), 120);
  // ПЕТРОВ is just the beginning of a listed name. It must not count as a match, and the search
  // must find nothing rather than ignore the condition.
  view->eDoctor->setEditText(QStringLiteral("ПЕТРОВ"));
  EXPECT_EQ(controller->conditions().filter.DoctorId, -2);
  view->btnSearch->click();
  EXPECT_EQ(controller->model().rowCount(), 0);
  view->eArea->setCurrentIndex(0);
  EXPECT_EQ(controller->conditions().filter.AreaId, 0);
  view->btnClearAll->click();
  EXPECT_EQ(view->eDoctor->currentText(), QString());
  EXPECT_EQ(view->eArea->currentText(), QString());
  EXPECT_EQ(controller->conditions().filter.DoctorId, -1);
  // The count is back at 120 without a click on the search button, so clearing reads the list
  // again by itself.
  EXPECT_EQ(controller->model().rowCount(), 120);
}

TEST_F(ArchiveWindowFixture, SettingsShowTheirControlsAndColours) {
  KatalogShowSettings s;
  s.PacientsOtbor = true;
  s.BackgroundColor = 0x000080;  // red 128
  view->setShowSettings(s);
  // isHidden tells whether the widget itself was hidden, whatever the state of its parents, which
  // is what the settings control.
  EXPECT_TRUE(view->grOtdel->isHidden());
  EXPECT_FALSE(view->Panel5->isHidden());
  // The lowest byte of the number is red: 0x000080 gives 128, 0, 0.
  EXPECT_EQ(view->lvStArchive->palette().color(QPalette::Base), QColor(128, 0, 0));
  EXPECT_EQ(view->ePacientNum->palette().color(QPalette::Text), QColor(0, 255, 255));
  s.VvOtdel = true;
  s.PacientsOtbor = false;
  // Turns both flags round on the same view, to show that a hidden panel comes back and a shown
  // one goes away.
  view->setShowSettings(s);
  EXPECT_FALSE(view->grOtdel->isHidden());
  EXPECT_TRUE(view->Panel5->isHidden());
}

TEST_F(ArchiveWindowFixture, PageKeysSelectTheLowestRowShownAndEnterOpens) {
  view->lvStArchive->setCurrentIndex(controller->model().index(0, 0));
  // The row numbers expected below hold only if paging starts with row 0 at the top.
  view->lvStArchive->scrollToTop();
  QApplication::processEvents();
  // Whole rows that fit in the viewport; a row cut off at the bottom does not count.
  const int page = view->lvStArchive->viewport()->height() / view->lvStArchive->verticalHeader()->defaultSectionSize();
  ASSERT_GT(page, 3);
  // Two full pages must fit into the 120 rows, or the end of the list would stop the paging early.
  ASSERT_LT(2 * page, 120);
  key(Qt::Key_PageDown);
  // With 10 rows to a page, Page Down brings row 10 to the top and selects row 19, the last one
  // shown; the number field then reads 20, as it counts from 1.
  EXPECT_EQ(view->lvStArchive->currentIndex().row(), 2 * page - 1);
  EXPECT_EQ(view->lvStArchive->rowAt(0), page);
  EXPECT_EQ(view->ePacientNum->text(), QString::number(2 * page));
  EXPECT_EQ(controller->studyNum(), 2 * page);
  key(Qt::Key_Up);
  EXPECT_EQ(view->lvStArchive->currentIndex().row(), 2 * page - 2);
  key(Qt::Key_PageUp);
  // From row 18 in the same example, Page Up shows rows 0 to 9 again and selects row 9, not row 8
  // as a plain step back by a page would.
  EXPECT_EQ(view->lvStArchive->currentIndex().row(), page - 1);
  EXPECT_EQ(view->lvStArchive->rowAt(0), 0);
  // Enter opens the selected study; this one has no ECG row.
  key(Qt::Key_Return);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Указанного исследования не существует!")});
}

// "Обработать отобранные ЭКГ" processes every study of the list; a failing
// one is named with its number and the others go on.
TEST_F(ArchiveWindowFixture, ProcessingTheListGoesOverEveryListedStudy) {
  QStringList notices;
  ArchiveOperationsUi ui;
  ui.notify = [&notices](const QString& m) { notices << m; };
  ArchiveOperations operations(w.c(), w.data.path(), ui);
  std::vector<int> processed;
  OperationsDialogs dialogs;
  const StudyListModel& list = controller->model();
  ASSERT_GT(list.rowCount(), 2);
  // The second row fails, so there is a study before it and there are others after it that must
  // still be processed.
  const int failing = list.studyIdAt(1);
  dialogs.processStudy = [&](int id, int patient, QString* error) {
    EXPECT_GT(patient, 0);
    processed.push_back(id);
    if (id != failing) return true;
    *error = QStringLiteral("нет ЭКГ");
    return false;
  };
  int changes = 0;
  QToolButton* button = makeOperationsButton(operations, *controller, dialogs, [&changes] { ++changes; }, view.get());
  QAction* process = button->menu()->findChild<QAction*>(QStringLiteral("btnObrabotkaECGs"));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->text(), QStringLiteral("Обработать отобранные ЭКГ"));
  process->trigger();
  std::vector<int> listed;
  for (int row = 0; row < list.rowCount(); ++row) listed.push_back(list.studyIdAt(row));
  // The studies must come in the order of the rows, the failing one included.
  EXPECT_EQ(processed, listed);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith(QString::number(failing))) << notices[0].toStdString();
  // The change callback runs once for the whole batch, not once for each study.
  EXPECT_EQ(changes, 1);
  // Without a processing the menu offers none.
  QToolButton* plain = makeOperationsButton(operations, *controller, {}, {}, view.get());
  EXPECT_EQ(plain->menu()->findChild<QAction*>(QStringLiteral("btnObrabotkaECGs")), nullptr);
}

TEST_F(ArchiveWindowFixture, TheMenuOpensTheCopyWindowWhenGivenOne) {
  ArchiveOperations operations(w.c(), w.data.path(), {});
  int opened = 0;
  OperationsDialogs dialogs;
  // This callback is what makes the copy entry appear; the menu made without it further down has
  // none.
  dialogs.copyStudies = [&opened] { ++opened; };
  QToolButton* button = makeOperationsButton(operations, *controller, dialogs, {}, view.get());
  QAction* copy = button->menu()->findChild<QAction*>(QStringLiteral("N4"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Копирование ЭКГ"));
  copy->trigger();
  EXPECT_EQ(opened, 1);
  QToolButton* plain = makeOperationsButton(operations, *controller, {}, {}, view.get());
  EXPECT_EQ(plain->menu()->findChild<QAction*>(QStringLiteral("N4")), nullptr);
}

// "Печатать отобранные ЭКГ" prints the rows selected in the list, in list
// order, after its notice; "Выгрузка данных" hands over the whole list.
TEST_F(ArchiveWindowFixture, PrintingTheSelectedRowsAndExportingTheList) {
  QStringList notices;
  ArchiveOperationsUi ui;
  ui.noticeBox = [&notices](const QString& m) { notices << m; };
  ArchiveOperations operations(w.c(), w.data.path(), ui);
  const StudyListModel& list = controller->model();
  ASSERT_GT(list.rowCount(), 3);
  // Rows 3, 0 and 2 chosen in that order.
  auto* selection = view->lvStArchive->selectionModel();
  // A row still selected from showing the list would be printed along with the three chosen here.
  selection->clearSelection();
  for (int row : {3, 0, 2})
    selection->select(list.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  std::vector<int> printed;
  std::vector<int> exported;
  OperationsDialogs dialogs;
  dialogs.printStudy = [&printed](int id, QString*) {
    printed.push_back(id);
    return true;
  };
  // Asked through a callback, so the menu gets the selection as it is when the print command runs.
  dialogs.selectedStudies = [this] { return view->selectedStudies(); };
  dialogs.exportStudies = [&exported](const std::vector<int>& ids) { exported = ids; };
  QToolButton* button = makeOperationsButton(operations, *controller, dialogs, {}, view.get());
  QAction* print = button->menu()->findChild<QAction*>(QStringLiteral("N3"));
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->text(), QStringLiteral("Печатать отобранные ЭКГ"));
  print->trigger();
  // Chosen as 3, 0, 2 but printed as 0, 2, 3: the order of the rows counts, not the order of the
  // clicks.
  EXPECT_EQ(printed, (std::vector<int>{list.studyIdAt(0), list.studyIdAt(2), list.studyIdAt(3)}));
  // Three studies are few enough for a notice, so no confirm callback is needed here.
  EXPECT_EQ(notices, QStringList{QStringLiteral("На печать отправлено 3 ЭКГ.")});
  QAction* toXls = button->menu()->findChild<QAction*>(QStringLiteral("BtnToXLS"));
  ASSERT_NE(toXls, nullptr);
  toXls->trigger();
  std::vector<int> listed;
  for (int row = 0; row < list.rowCount(); ++row) listed.push_back(list.studyIdAt(row));
  // The export ignores the three selected rows and gets the number of each listed study.
  EXPECT_EQ(exported, listed);
  // Without the work place's commands the menu offers neither.
  QToolButton* plain = makeOperationsButton(operations, *controller, {}, {}, view.get());
  EXPECT_EQ(plain->menu()->findChild<QAction*>(QStringLiteral("N3")), nullptr);
  EXPECT_EQ(plain->menu()->findChild<QAction*>(QStringLiteral("BtnToXLS")), nullptr);
}

TEST(ArchiveWindowTest, TheProgressWindowCancelsTheBatchBeforeItsNextStudy) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  BatchProgressDialog progress(QStringLiteral("Обработка ЭКГ"), nullptr);
  std::vector<int> done;
  const BatchOutcome o = runBatch(
      {1, 2, 3, 4},
      [&](int id, QString*) {
        done.push_back(id);
        // The cancel arrives while study 2 is being handled. That study still finishes and returns
        // true, and the batch stops before asking for study 3.
        if (id == 2) progress.dialog()->cancel();  // the user presses "Отмена"
        return true;
      },
      progress, {});
  EXPECT_EQ(done, (std::vector<int>{1, 2}));
  EXPECT_TRUE(o.cancelled);
  // The window must also close when the batch ends early.
  EXPECT_FALSE(progress.dialog()->isVisible());
}

TEST(ArchiveWindowTest, ThePrintNoticeClosesByItself) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  TFDialog notice(QStringLiteral("На печать отправлено 1 ЭКГ."), nullptr, 50);
  EXPECT_EQ(notice.findChild<QLabel*>(QStringLiteral("lblDialog"))->text(), "На печать отправлено 1 ЭКГ.");
  // exec() returns once the dialog has closed. Nothing here presses a button, so the result can
  // only come from the notice closing itself; if it did not, the test would hang.
  EXPECT_EQ(notice.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace talvesk::archive
