// "Пред. ЭКГ" in the shown work place: the menu lists the local earlier
// studies and then the centre's measurements; choosing one brings it in,
// analyses the study again with it and shows the dynamics view.
#include "workplace/ui/CentreStudyWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "CentreMeasurementPackage.h"
#include "WorkplaceFixture.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {
namespace {

constexpr std::int32_t kServerPatient = 73;

bool selectionEnds(EcgWorkView& view, const std::function<void()>& start) {
  bool done = false;
  const QMetaObject::Connection c = QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
  start();
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(c);
  return done;
}

TEST(CentreStudyButtonsTest, MenuOrderAndAChosenCentreStudyBecomesTheComparison) {
  static int argc = 1;
  static char name[] = "test_workplace_window";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  test::TempDir temp;
  w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
  const int open = w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  const SampleEcg e = test::realEcg("cinc_E07505");
  for (const char* n : {"010224080000", "150224080000"}) {
    test::CentreMeasurement m;
    m.name = n;
    m.fio = "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ";
    m.birthDate = "12.04.1956";
    m.points = e.samples;
    m.sample = [&e](int ch, int t) { return e.leads[static_cast<std::size_t>(ch - 1)][static_cast<std::size_t>(t)]; };
    package::ExtractPackage(test::centrePackage(kServerPatient, m), temp.path());
  }
  CentreStudyList::Services s;
  s.endpoint = [] { return std::optional(archive::CentreEndpoint{}); };  // never reached: all unpacked
  s.reach = [](bool) { return archive::CentreReach::Answered; };
  s.work = [&w] { return &w.c(); };
  s.settings = test::testSettings();
  s.tempDir = temp.path();
  CentreStudyList list(std::move(s));
  list.takeList(kServerPatient, {"010224080000", "150224080000"});
  WorkplaceCentreStudies studies(*w.model, list);
  studies.ServerListPending = false;

  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  EcgWorkView view(*w.model);
  CentreStudyButtons buttons(view, studies, {});
  view.resize(1280, 900);
  view.show();
  ASSERT_TRUE(selectionEnds(view, [&] { view.select(open, true); }));
  EXPECT_EQ(buttons.BtnPredECG->text(), QStringLiteral("Пред. ЭКГ"));
  EXPECT_EQ(buttons.btnLoadECG->text(), QStringLiteral("Загрузить"));
  QList<QAction*> items = buttons.PMPredECG->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("01.03.2024 09:00:00"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("15.02.2024 08:00:00 (на сервере)"));
  EXPECT_EQ(items[2]->text(), QStringLiteral("01.02.2024 08:00:00 (на сервере)"));
  EXPECT_TRUE(buttons.BtnPredECG->isEnabled());

  ASSERT_TRUE(selectionEnds(view, [&] { items[2]->trigger(); }));
  QApplication::processEvents();
  EXPECT_EQ(w.model->comparison().InputDate(), test::at(2024, 2, 1, 8, 0, 0));
  EXPECT_EQ(view.viewMode, 6) << "the dynamics view shows the comparison";
  EXPECT_EQ(*list.ServerECGNames, std::vector<std::string>{"150224080000"});
  items = buttons.PMPredECG->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("01.03.2024 09:00:00"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("01.02.2024 08:00:00")) << "now a local study";
  EXPECT_EQ(items[2]->text(), QStringLiteral("15.02.2024 08:00:00 (на сервере)"));
}

}  // namespace
}  // namespace talvesk::workplace
