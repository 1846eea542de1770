#include <gtest/gtest.h>

#include <filesystem>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "TestSupport.h"
#include "monitor/ui/MonitorWindow.h"
#include "shell/QtTestApp.h"

using namespace talvesk;
using namespace talvesk::monitor;

namespace {

class MonitorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    setenv("TALVESK_HOME", home.path().c_str(), 1);
    setenv("TALVESK_RUNTIME_DIR", locks.path().c_str(), 1);
    // A program folder as installed: the serial library fails without a data
    // folder to make its long-lead folder in.
    std::filesystem::create_directories(home / "DTAFB");
  }
  test::TempDir home;
  test::TempDir locks;
  TW12ECGObj ecg;
};

TEST_F(MonitorWindow, FillsTheScreenAndStartsOnce) {
  std::unique_ptr<TfmCGKVXMonitor> w(CreateMonitorWindow(kUsbVariant, nullptr, &ecg, 0));
  EXPECT_EQ(w->geometry(), QGuiApplication::primaryScreen()->geometry());
  QStringList told;
  w->informUser = [&](const QString& text) { told << text; };
  w->StartProcess();
  EXPECT_TRUE(w->Running());
  w->StartProcess();
  EXPECT_EQ(told, QStringList{"processing already started!"});
  EXPECT_TRUE(w->Running());
  w->StopProcess();
  EXPECT_FALSE(w->Running());
  EXPECT_THROW(w->StopProcess(), std::runtime_error);
}

TEST_F(MonitorWindow, FreeingARunningWindowStopsItAndLetsTheNextOneCome) {
  auto w = std::make_unique<TfmCGKVXMonitor>(kSerialVariant, nullptr, &ecg, 0);
  w->StartProcess();
  EXPECT_THROW(TfmCGKVXMonitor(kUsbVariant, nullptr, &ecg, 0), std::runtime_error);
  w.reset();
  EXPECT_NO_THROW(TfmCGKVXMonitor(kUsbVariant, nullptr, &ecg, 0));
}

}  // namespace
