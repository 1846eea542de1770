#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include "WorkplaceFixture.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {
namespace {

int argc = 1;
char appName[] = "test_workplace_window";
char* argv[] = {appName, nullptr};

// Runs the event loop until the view's selection ends; the loop keeps
// running while the analysis works on its own thread.
bool waitForSelection(EcgWorkView& view, int* ticks) {
  QElapsedTimer t;
  t.start();
  bool done = false;
  QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
  while (!done && t.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    ++*ticks;
  }
  return done;
}

TEST(WorkplaceWindowTest, RealEcgMeasuredInTheWorkPlace) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  ASSERT_TRUE(view.select(id, true));
  EXPECT_TRUE(view.busy());
  EXPECT_FALSE(view.BtnExit->isEnabled());  // no leaving while the analysis runs
  int ticks = 0;
  ASSERT_TRUE(waitForSelection(view, &ticks));
  EXPECT_GT(ticks, 1);  // the window kept handling events meanwhile
  EXPECT_FALSE(view.busy());
  EXPECT_TRUE(view.BtnExit->isEnabled());
  EXPECT_TRUE(view.lblMessage->isHidden());
  EXPECT_EQ(view.LblFIO->text(), QStringLiteral(" ПЕТРОВ ИВАН ИВАНОВИЧ "));
  EXPECT_EQ(view.TabDecision->tabText(0), QStringLiteral("Компьютерное заключение"));
  EXPECT_FALSE(view.rvProtocol->toPlainText().isEmpty());
  EXPECT_EQ(test::storedResults(w.c(), id)[13].toByteArray().size(), 2824);
  EXPECT_TRUE(view.BtnNextECG->isVisible());
  EXPECT_FALSE(view.BtnNotSave->isVisible());

  const QImage image = view.grab().toImage();
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(TALVESK_ARTEFACT_DIR);
  ASSERT_TRUE(image.save(QStringLiteral(TALVESK_ARTEFACT_DIR "/workplace-window.png")));
}

TEST(WorkplaceWindowTest, RefusedEcgShowsItsReasonLine) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  workplace::SampleEcg flat;
  for (auto& lead : flat.leads) lead.assign(2500, 0);
  flat.samples = 2500;
  QString error;
  const int id = storeSampleStudy(w.c(), {"ПУСТОЙ ИВАН ИВАНОВИЧ", std::chrono::year{1960} / 1 / 1, TSex::sMale,
                                          QDateTime(QDate(2024, 3, 5), QTime(11, 0))},
                                  flat, &error);
  ASSERT_GT(id, 0) << error.toStdString();
  w.flags.EntryKind = 3;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  ASSERT_TRUE(view.select(id, true));
  int ticks = 0;
  ASSERT_TRUE(waitForSelection(view, &ticks));
  EXPECT_TRUE(w.model->AnalysisFailed());
  EXPECT_FALSE(view.lblMessage->isHidden());
  EXPECT_FALSE(view.lblMessage->text().isEmpty());
  EXPECT_NE(view.lblMessage->text(), QStringLiteral("Анализ ЭКГ..."));
  EXPECT_EQ(test::storedResults(w.c(), id)[0].toString().toLower(), QStringLiteral("отказ"));
}

}  // namespace
}  // namespace talvesk::workplace
