// The work place's consult button, shown offscreen over a stored study: a
// click runs the consult command, the right button lets the user choose the
// expert or, where the settings ask, opens the expert menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>

#include "WorkplaceFixture.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {
namespace {

int argc = 1;
char appName[] = "test_consult_button";
char* argv[] = {appName, nullptr};

bool selected(EcgWorkView& view, int id) {
  bool done = false;
  QObject::connect(&view, &EcgWorkView::selectionDone, [&done] { done = true; });
  if (!view.select(id, true)) return false;
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done;
}

void rightPress(QWidget& w) {
  const QPointF at(5, 5);
  QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

TEST(ConsultButtonTest, ClickRightButtonAndExpertMenu) {
  if (!QApplication::instance()) new QApplication(argc, argv);
  test::WorkplaceDb w;
  const int id = w.store("cinc_E07500", "ПЕТРОВ ИВАН ИВАНОВИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.flags.EntryKind = 3;
  w.flags.OpenedFromArchive = true;
  EcgWorkView view(*w.model);
  view.resize(1280, 900);
  view.show();
  ASSERT_TRUE(selected(view, id));
  EXPECT_FALSE(view.BtnConsult->isVisible()) << "no consultation handed in";

  std::vector<std::string> calls;
  view.consultClicked = [&] { calls.push_back("click"); };
  view.consultChoosing = [&] {
    calls.push_back("choose");
    view.BtnConsult->setEnabled(false);  // the command's own early end may leave it so
  };
  view.consultMenu = [&](int entry) { calls.push_back("menu " + std::to_string(entry)); };
  ASSERT_TRUE(selected(view, id));
  ASSERT_TRUE(view.BtnConsult->isVisible());

  view.BtnConsult->click();
  rightPress(*view.BtnConsult);
  EXPECT_EQ(calls, (std::vector<std::string>{"click", "choose"}));
  EXPECT_TRUE(view.BtnConsult->isEnabled()) << "enabled again after the choosing variant";

  // With the expert menu the right button opens it; its entries run the menu command.
  view.selectCardiolog = true;
  rightPress(*view.BtnConsult);
  EXPECT_TRUE(view.PMExperts->isVisible());
  view.PMExperts->hide();
  const QList<QAction*> actions = view.PMExperts->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Функционалист + кардиолог"));
  actions[2]->trigger();
  EXPECT_EQ(calls.back(), "menu 3");
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace talvesk::workplace
