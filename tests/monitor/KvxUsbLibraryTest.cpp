// The built libKVX_USB.so as the workstation uses it: loaded with dlopen, its
// four entry points bound by name, a window made for the workstation's own
// container. This host links none of the monitor's code.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LibraryHost.h"
#include "TestSupport.h"
#include "shell/QtTestApp.h"
#include "core/CodePage.h"
#include "core/OperationsLog.h"
#include "core/W12ECGObj.h"
#include "platform/MonitorExports.h"

using namespace talvesk;
namespace fs = std::filesystem;
using test::exportedSymbols;
using test::Library;

namespace {

// Each test gets its own program folder and lock folder, as a separate
// workstation would.
class KvxUsbLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVESK_HOME", home.path().c_str(), 1);
    setenv("TALVESK_RUNTIME_DIR", locks.path().c_str(), 1);
    fs::create_directories(home / "DTAFB");
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.create && lib.start && lib.stop && lib.mode);
  }
  static QApplication& app() { return test::qtApp(); }
  std::vector<std::string> journal() const {
    std::vector<std::string> lines;
    for (const auto& l : ReadLogNewestFirst(home.path() / "Operations.log")) lines.push_back(cp::cp1251ToUtf8(l));
    return lines;
  }
  static bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  test::TempDir home;
  test::TempDir locks;
  Library lib{KVX_USB_LIBRARY};
};

// First in the file: it must run before any test makes the application.
TEST_F(KvxUsbLibrary, WithoutTheProgramsApplicationCreationFailsWithoutEndingTheHost) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  TW12ECGObj ecg;
  EXPECT_EQ(lib.create(nullptr, &ecg, 1), nullptr);
  EXPECT_TRUE(mentions(journal(), "KVX_USB, TfmCGKVXMonitor_Create: the monitor window needs the program's QApplication"));
}

TEST_F(KvxUsbLibrary, ExportsTheFourEntryPointsAndNothingElse) {
  EXPECT_EQ(exportedSymbols(KVX_USB_LIBRARY),
            (std::set<std::string>{"fmCGKVXMonitor_StopProcess", "fmCGKVXMonitor_StartProcess", "fmCGKVXMonitor_GetKVXMode",
                                   "TfmCGKVXMonitor_Create"}));
}

TEST_F(KvxUsbLibrary, MakesAWindowForTheCallersContainer) {
  app();
  QWidget appWindow;
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 250));
  ecg.SetECGType(255);
  std::unique_ptr<QDialog> window(lib.create(&appWindow, &ecg, 0x100 | 1));
  ASSERT_NE(window, nullptr) << (journal().empty() ? "" : journal().front());
  EXPECT_EQ(window->parentWidget(), &appWindow);
  EXPECT_EQ(lib.mode(window.get()), -1);
  EXPECT_TRUE(fs::exists(home.path() / "DTAFB" / "Longleads" / "tqzn.dta"));
  EXPECT_FALSE(fs::exists(home.path() / "DTAFB" / "Longleads" / "tqz.dta"));
  EXPECT_TRUE(journal().empty());
  // No cardiomodule is attached here: the start fails with the device's text
  // and nothing runs, all inside the library.
  lib.start(window.get());
  EXPECT_TRUE(mentions(journal(), "KVX_USB, fmCGKVXMonitor_StartProcess: Ошибка инициализации ГФЦ"));
  lib.stop(window.get());
  EXPECT_TRUE(mentions(journal(), "fmCGKVXMonitor_StopProcess: processing is not running"));
  window.reset();  // the caller frees the window; the next one may come
  std::unique_ptr<QDialog> again(lib.create(nullptr, &ecg, 0));
  EXPECT_NE(again, nullptr);
}

TEST_F(KvxUsbLibrary, ASecondConcurrentWindowIsRefused) {
  app();
  TW12ECGObj ecg;
  std::unique_ptr<QDialog> first(lib.create(nullptr, &ecg, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lib.create(nullptr, &ecg, 1), nullptr);
  EXPECT_TRUE(mentions(journal(), "KVX_USB, TfmCGKVXMonitor_Create: Программа уже запущена"));
}

TEST_F(KvxUsbLibrary, NothingThrownInsideLeavesTheEntryPoints) {
  app();
  EXPECT_EQ(lib.create(nullptr, nullptr, 1), nullptr);
  EXPECT_TRUE(mentions(journal(), "TfmCGKVXMonitor_Create: no ECG container was given to the monitor"));
  TW12ECGObj ecg;
  std::unique_ptr<QDialog> window(lib.create(nullptr, &ecg, 1));
  ASSERT_NE(window, nullptr);
  lib.stop(window.get());  // acquisition is not running
  EXPECT_TRUE(mentions(journal(), "fmCGKVXMonitor_StopProcess: processing is not running"));
  // A window the library did not make, or none, is left alone.
  QDialog foreign;
  lib.start(&foreign);
  lib.stop(nullptr);
  EXPECT_EQ(lib.mode(nullptr), 0);
  EXPECT_EQ(lib.mode(&foreign), 0);
}

}  // namespace
