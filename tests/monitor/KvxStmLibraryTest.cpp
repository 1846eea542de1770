// The built libKVX_STM.so as the workstation uses it: loaded with dlopen, its
// four entry points bound by name, a window made for the workstation's own
// container. This host links none of the monitor's code.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LibraryHost.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/OperationsLog.h"
#include "core/W12ECGObj.h"
#include "shell/QtTestApp.h"

using namespace talvesk;
namespace fs = std::filesystem;

namespace {

class KvxStmLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVESK_HOME", home.path().c_str(), 1);
    setenv("TALVESK_RUNTIME_DIR", locks.path().c_str(), 1);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.create && lib.start && lib.stop && lib.mode);
    test::qtApp();
  }
  std::vector<std::string> journal() const {
    std::vector<std::string> lines;
    for (const auto& l : ReadLogNewestFirst(home.path() / "Operations.log")) lines.push_back(cp::cp1251ToUtf8(l));
    return lines;
  }

  test::TempDir home;
  test::TempDir locks;
  test::Library lib{KVX_STM_LIBRARY};
};

TEST_F(KvxStmLibrary, ExportsTheFourEntryPointsAndNothingElse) {
  EXPECT_EQ(test::exportedSymbols(KVX_STM_LIBRARY),
            (std::set<std::string>{"fmCGKVXMonitor_StopProcess", "fmCGKVXMonitor_StartProcess", "fmCGKVXMonitor_GetKVXMode",
                                   "TfmCGKVXMonitor_Create"}));
}

TEST_F(KvxStmLibrary, AContainerWithoutSamplesIsFormattedBeforeTheWindowIsShown) {
  fs::create_directories(home / "DTAFB");
  TW12ECGObj ecg;
  ecg.Header.LeadsCount = 12;
  ecg.Header.LenghtSec = 10;
  ecg.Header.Frequency = 250;
  ASSERT_EQ(ecg.SamplesCount, 0);
  std::unique_ptr<QDialog> window(lib.create(nullptr, &ecg, 0));
  ASSERT_NE(window, nullptr) << (journal().empty() ? "" : journal().front());
  EXPECT_EQ(ecg.SamplesCount, 2500);
  EXPECT_EQ(ecg.UnPackedECG.size(), 12u);
  EXPECT_TRUE(fs::exists(home.path() / "DTAFB" / "Longleads" / "tqzn.dta"));
  EXPECT_TRUE(journal().empty());
}

TEST_F(KvxStmLibrary, ALongLeadFolderThatCannotBeMadeGivesNoWindow) {
  // No data folder below the program folder: its long-lead folder cannot be made.
  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 200));
  EXPECT_EQ(lib.create(nullptr, &ecg, 0), nullptr);
  const auto lines = journal();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("KVX_STM, TfmCGKVXMonitor_Create: "), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find("long-lead folder"), std::string::npos) << lines.front();
}

}  // namespace
