// The progress window: its layout by its arguments, the running band, and
// the one holder that callers on any thread close it through.

#include "tele/ui/ProgressWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <thread>

namespace talvesk::tele {
namespace {

class ProgressWindowTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv, so they are static and outlive the
  // constructor. Only one application object may exist in a process, hence the check before
  // creating it; later tests reuse it.
  ProgressWindowTest() {
    static int argc = 1;
    static char name[] = "test_tele_ui";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

const QString kHint = QStringLiteral("     Идет обращение к серверу...   ");

TEST_F(ProgressWindowTest, WithoutButtonsTheWindowIsTheHintAndTheBandPlusFive) {
  ProgressWindow w(kHint, {}, false);
  // The hint, the band and the margin make 26 + 15 + 5 = 46 pixels; the hidden name label and
  // button add no height.
  EXPECT_EQ(w.height(), 26 + 15 + 5);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.patientLabel()->isVisible());
  EXPECT_FALSE(w.cancelButton()->isVisible());
  EXPECT_EQ(w.hint(), kHint);
  EXPECT_EQ(w.band(), QString(ProgressWindow::kBandPlaces, QLatin1Char(' ')));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ProgressWindowTest, WidthFollowsTheLongerTextAndTheBandFollowsTheWidth) {
  ProgressWindow shortOne(kHint, {}, false);
  ProgressWindow longOne(QString(200, QLatin1Char('W')), {}, false);
  EXPECT_GT(longOne.width(), ProgressWindow::kDesignWidth);
  EXPECT_GT(longOne.width(), shortOne.width());
  EXPECT_EQ(longOne.bandPanel()->width(), longOne.width() - 2);
  // A patient name longer than the hint sets the width.
  ProgressWindow named(kHint, QString(150, QLatin1Char('M')), true);
  EXPECT_GT(named.width(), shortOne.width());
  EXPECT_TRUE(named.patientLabel()->isVisible());
  EXPECT_TRUE(named.cancelButton()->isVisible());
  EXPECT_EQ(named.height(), ProgressWindow::kDesignHeight);
}

TEST_F(ProgressWindowTest, TheBandRunsToTheRight) {
  // Each step drops the last character, moves the rest one place right and fills the first place
  // with a bar or a blank: "ab c" loses its c and becomes "|ab " or " ab ".
  EXPECT_EQ(nextProgressBand(QStringLiteral("ab c"), true), QStringLiteral("|ab "));
  EXPECT_EQ(nextProgressBand(QStringLiteral("ab c"), false), QStringLiteral(" ab "));
  ProgressWindow w(kHint, {}, false);
  bool bar = false;
  w.setBarSource([&] { return bar = !bar; });
  for (int i = 0; i < 4; ++i) w.step();
  // The source flips from false, so the four steps put in bar, blank, bar, blank. The newest
  // stands leftmost, which gives " | | " with the untouched blank in fifth place.
  EXPECT_EQ(w.band().left(5), QStringLiteral(" | | "));
  EXPECT_EQ(w.band().size(), ProgressWindow::kBandPlaces);
  // And on its own timer while the window is shown.
  const QString before = w.band();
  // The band now starts with a blank, so a source that always gives a bar makes the very first
  // timer step visible.
  w.setBarSource([] { return true; });
  QElapsedTimer t;
  t.start();
  while (w.band() == before && t.elapsed() < 5000) QTest::qWait(10);
  EXPECT_NE(w.band(), before);
}

TEST_F(ProgressWindowTest, TheHolderKeepsOneWindowAndClosesItFromAnyThread) {
  ProgressHolder holder;
  QPointer<ProgressWindow> first = holder.show(kHint);
  QPointer<ProgressWindow> second = holder.show(QStringLiteral("     Идет поиск пациентов ...   "));
  // The pointer is tested first because the replaced window may be either hidden or already
  // deleted, and both are accepted.
  EXPECT_FALSE(first && first->isVisible());
  EXPECT_EQ(holder.current(), second.data());
  // A client's thread gives up waiting: the window is gone before it raises.
  bool goneBeforeReturn = false;
  // The holder is asked on the client's own thread straight after release, so a null there means
  // that the window was given up by the time the call returned, not merely asked to close.
  std::thread client([&] {
    holder.release();
    goneBeforeReturn = holder.current() == nullptr;
  });
  QElapsedTimer t;
  t.start();
  while (!goneBeforeReturn && t.elapsed() < 5000) QTest::qWait(5);
  client.join();
  EXPECT_TRUE(goneBeforeReturn);
  EXPECT_FALSE(second && second->isVisible());
  holder.release();  // nothing shown: nothing to do
}

TEST_F(ProgressWindowTest, CancelClosesTheHeldWindow) {
  ProgressHolder holder;
  QPointer<ProgressWindow> w = holder.show(QStringLiteral("     Загрузка ЭКГ в базу ...   "), {}, true);
  QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(holder.current(), nullptr);
  EXPECT_FALSE(w && w->isVisible());
  QTest::qWait(20);
  // Deferred deletions are delivered explicitly here, since the nested wait alone need not run
  // them; the QPointer turns null once the window is destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

}  // namespace
}  // namespace talvesk::tele
