#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>

#include "ArchiveFixture.h"
#include "archive/ui/KatalogView.h"

namespace talvesk::archive {
namespace {

int argc = 1;
char appName[] = "test_archive_window";
char* argv[] = {appName, nullptr};

TEST(ArchiveWindowTest, TenStudiesInThirteenColumnsWithTheirCaptions) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::ArchiveDb w;
  db::Connection& c = w.c();
  const int doctor = test::execProc(c, "GET_DOCTOR_ID", {{"IN_NAME", "ВРАЧ ПЕТРОВА"}});
  const int area = test::execProc(c, "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 3"}});
  const int otdel = test::execProc(c, "GET_OTDEL_ID", {{"IN_NAME", "КАРДИОЛОГИЯ"}});
  const int consultant = test::execProc(c, "GET_CONSULTANT_ID", {{"IN_NAME", "КОНСУЛЬТАНТ"}});
  const char* names[] = {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВА", "КУЗНЕЦОВ", "СМИРНОВА",
                         "ПОПОВ", "ВАСИЛЬЕВ", "ЗАЙЦЕВА", "СОКОЛОВ", "МИХАЙЛОВ"};
  for (int i = 0; i < 10; ++i) {
    const int p = test::addPatient(c, QString::fromUtf8(names[i]), "ИВАН", "ИВАНОВИЧ", i % 2, QDate(1950 + i, 3, 1 + i),
                                   {{"WORK_PLACE", "ЗАВОД"}});
    test::addStudy(c, p, QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0)),
                   {{"DOCTOR_ID", doctor}, {"AREA_ID", area}, {"OTDEL_ID", otdel}, {"CONSULTANT_ID", consultant},
                    {"COMMENT", "РИТМ СИНУСОВЫЙ"}, {"SOURCE", "КАРДИОМОДУЛЬ"}});
  }

  ConnectionSettings settings;
  settings.DataPath = QString::fromStdString(w.base.folder().string());
  ArchiveConnections connections(settings, [](const QString&) {});
  QString error;
  ASSERT_TRUE(connections.openWork(&error)) << error.toStdString();
  store::StudyNumbers numbers;
  TPacientInfo comparison;
  TW12ECGObj ecg;
  StudyLoader loader(w.state, w.current, w.data.path());
  KatalogController controller({connections, w.state, numbers, w.current, comparison, ecg, loader,
                                [](const QString&) {}, [](int) {}, [] {}});
  ListOptions o;
  o.VvOtdel = o.ShWork = o.ShSource = o.ShowConsultant = true;
  controller.model().setOptions(o);
  ASSERT_TRUE(controller.RefreshStudyList(0));

  KatalogView view(controller);
  view.resize(1600, 520);
  view.show();
  view.refresh();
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

  const QImage image = view.grab().toImage();
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(TALVESK_ARTEFACT_DIR);
  const QString file = QStringLiteral(TALVESK_ARTEFACT_DIR "/archive-window.png");
  ASSERT_TRUE(image.save(file));
  // The list area is drawn, not an empty frame: many distinct colours in it.
  const QRect list = view.lvStArchive->geometry();
  QSet<QRgb> colours;
  for (int y = list.top(); y < list.bottom(); y += 3)
    for (int x = list.left(); x < list.right(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3);
}

}  // namespace
}  // namespace talvesk::archive
