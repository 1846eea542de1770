/*
 * Checks the message window that closes by itself after a time, and the helpers that copy a folder
 * and tell a file's time. The window runs its own event loop in exec, so the tests plan their
 * clicks and checks with timers beforehand and look at the answer once exec returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "TestSupport.h"
#include "holter/HolterShared.h"
#include "holter/ui/TimedMessage.h"

namespace talvesk::holter {
namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QApplication holds on to argc and argv after SetUp has returned.
    static int argc = 1;
    static char name[] = "test_recorder_shared";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
[[maybe_unused]] const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

TEST(TimedMessageTest, AnUnansweredMessageClosesByItselfWithFalse) {
  TFMessageform form(QStringLiteral("Отправить?"), 1, QStringLiteral("Вопрос"), 300);
  QElapsedTimer clock;
  clock.start();
  // A guard against a window that never closes.
  QTimer::singleShot(30000, &form, [&form] { form.done(99); });
  form.exec();
  EXPECT_FALSE(form.answer());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // The bound lies 50 ms under the waiting time, since Qt's default timers may fire a little
  // early.
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_LT(clock.elapsed(), 30000);
}

TEST(TimedMessageTest, OkAnswersTrueAndStopKeepsTheWindowOpen) {
  TFMessageform form(QStringLiteral("Отправить?"), 1, QStringLiteral("Вопрос"), 200);
  // A delay of 0 runs as soon as exec handles events, when the window is shown and the click can
  // reach it.
  QTimer::singleShot(0, &form, [&form] {
    EXPECT_TRUE(form.closesByItself());
    EXPECT_TRUE(form.countLabel()->text().endsWith(QStringLiteral("с")));
    form.stopButton()->click();
    EXPECT_FALSE(form.closesByItself());
    EXPECT_FALSE(form.closingPanel()->isVisible());
  });
  // Well past the 200 ms the window would have waited: still open, then OK.
  QTimer::singleShot(1000, &form, [&form] {
    EXPECT_TRUE(form.isVisible());
    form.okButton()->click();
  });
  form.exec();
  EXPECT_TRUE(form.answer());
}

TEST(TimedMessageTest, ButtonModes) {
  TFMessageform okOnly(QStringLiteral("m"), 0, QStringLiteral("c"));
  // A child widget counts as visible when its window is shown, so the buttons are asked about
  // after show.
  okOnly.show();
  EXPECT_TRUE(okOnly.okButton()->isVisible());
  EXPECT_FALSE(okOnly.cancelButton()->isVisible());
  okOnly.done(0);
  TFMessageform both(QStringLiteral("m"), 1, QStringLiteral("c"));
  both.show();
  EXPECT_TRUE(both.cancelButton()->isVisible());
  both.done(0);
}

TEST(HolterSharedTest, CopiesAFolderWholeAndTellsAFilesTime) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "src/inner");
  std::ofstream(dir / "src/a.dta") << "a";
  // A name with a leading dot is hidden on Unix, and a copy that lists ordinary names would lose
  // it.
  std::ofstream(dir / "src/.hidden") << "h";
  std::ofstream(dir / "src/inner/b.dat") << "b";
  ASSERT_TRUE(CopyFolder(dir / "src", dir / "dst"));
  EXPECT_EQ(test::readFile(dir / "dst/a.dta"), "a");
  EXPECT_EQ(test::readFile(dir / "dst/.hidden"), "h");
  EXPECT_EQ(test::readFile(dir / "dst/inner/b.dat"), "b");
  EXPECT_FALSE(CopyFolder(dir / "missing", dir / "dst2"));

  EXPECT_FALSE(FileModifiedTime(dir / "none.dta"));
  const auto t = FileModifiedTime(dir / "src/a.dta");
  ASSERT_TRUE(t);
  // Ten minutes of leeway on either side; the point is that the time belongs to the present and is
  // not shifted by a time zone.
  EXPECT_LT(std::abs(t->secsTo(QDateTime::currentDateTime())), 600);
}

}  // namespace
}  // namespace talvesk::holter
