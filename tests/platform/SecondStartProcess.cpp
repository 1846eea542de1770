// Starts the workstation program as a process, offscreen, in a program folder
// of its own: a second start while the first runs ends at once, leaving
// Errors.log, ecg.ini and the database as they were.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using talvesk::test::readFile;
using talvesk::test::TempDir;
using talvesk::test::writeFile;

// Points the program's folders into the temporary one and keeps the rest of the system
// environment. Two processes started with the same dir share these folders, without which the
// second could not meet the first one's lock.
QProcessEnvironment environmentFor(const TempDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TALVESK_HOME", QString::fromStdString((dir / "prog").string()));
  env.insert("TALVESK_SYSCONF", QString::fromStdString((dir / "etc").string()));
  env.insert("TALVESK_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// Merged channels put error output into readAll() as well, which the failure message of a first
// start that never gets ready relies on.
void start(QProcess& p, const TempDir& dir, const QStringList& args = {}) {
  p.setProcessEnvironment(environmentFor(dir));
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(TALVESK_APP, args);
  ASSERT_TRUE(p.waitForStarted(10000));
}

TEST(Talvesk12Process, VersionSwitchPrintsTheVersion) {
  TempDir dir;
  QProcess p;
  start(p, dir, {"--version"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAll().startsWith("Talvesk12 12."));
  // The switch has to be handled before the program makes its folders.
  EXPECT_FALSE(fs::exists(dir / "prog"));
}

TEST(Talvesk12Process, SecondStartEndsSilently) {
  TempDir dir;
  writeFile(dir / "prog" / "DTAFB" / "W12.fdb", "database");
  writeFile(dir / "prog" / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=1\r\n");
  QProcess first;
  start(first, dir);
  // The first one holds the lock once it has made its folders.
  for (int i = 0; i < 200 && !fs::exists(dir / "prog" / "List"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop above gives up after 200 × 50 ms, 10 seconds, so a first start that failed ends here
  // instead of hanging.
  ASSERT_TRUE(fs::exists(dir / "prog" / "List")) << first.readAll().toStdString();
  ASSERT_EQ(first.state(), QProcess::Running);

  const std::string ini = readFile(dir / "prog" / "DTAFB" / "ecg.ini");
  // The first process may have written a log by now, so the test compares before and after instead
  // of expecting no file.
  const bool hadLog = fs::exists(dir / "prog" / "Errors.log");
  QProcess second;
  start(second, dir);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(readFile(dir / "prog" / "DTAFB" / "ecg.ini"), ini);
  EXPECT_EQ(readFile(dir / "prog" / "DTAFB" / "W12.fdb"), "database");
  EXPECT_EQ(fs::exists(dir / "prog" / "Errors.log"), hadLog);

  EXPECT_EQ(first.state(), QProcess::Running);
  // Asks the first process to end and forces it after 5 seconds, so that it no longer runs when
  // the QProcess and then the folder are destroyed.
  first.terminate();
  if (!first.waitForFinished(5000)) {
    first.kill();
    first.waitForFinished(5000);
  }
}

}  // namespace
