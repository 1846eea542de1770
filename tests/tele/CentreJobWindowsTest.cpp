// The connection-check and send windows offscreen: the probe's answer closes
// the check, "Отмена" before it wins and drops the late answer, and the send
// window runs its job once and closes.
#include "tele/ui/CentreJobWindows.h"

#include <gtest/gtest.h>

#include "TeleUiTestSupport.h"
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace talvesk::tele {
namespace {

void app() { test::ensureWidgetApplication(); }

TEST(CentreJobWindowsTest, ProbeAnswerClosesTheCheck) {
  app();
  for (bool answer : {true, false}) {
    ConnectionCheckWindow w([answer] { return answer; });
    const auto o = w.Run();
    EXPECT_EQ(o.answered, answer);
    EXPECT_FALSE(o.cancelled);
  }
}

TEST(CentreJobWindowsTest, CancelBeforeTheProbeEndsDropsItsAnswer) {
  app();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  {
    ConnectionCheckWindow w([&] {
      std::unique_lock lock(m);
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
      return true;
    });
    QTimer::singleShot(0, &w, [&] { w.btnCancel->click(); });
    const auto o = w.Run();
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.answered);
    {
      std::lock_guard lock(m);
      release = true;
    }
    cv.notify_all();
  }  // the window waits for its probe and drops the answer
}

TEST(CentreJobWindowsTest, SendWindowRunsTheJobOnceOnTheGuiThread) {
  app();
  int runs = 0;
  bool onGui = false;
  SendPackageWindow w([&] {
    ++runs;
    onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
    return true;
  });
  EXPECT_TRUE(w.Run());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(onGui);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace talvesk::tele
