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

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <chrono>
#include <cmath>

#include "LibraryHost.h"
#include "RealEcg.h"
#include "SerialCardiomodule.h"
#include "core/IniFile.h"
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

// A recording through the library and the cardiomodule simulator on a
// pseudo-terminal, as a newcomer makes one: ecg.ini names the port, the
// window is shown, the recording fills its ten seconds, Enter hands it over.
// The container holds the simulator's ECG: leads I, II and III as the file
// has them, two selections late, where the pipeline leaves them unchanged.
TEST_F(KvxStmLibrary, ATenSecondRecordingThroughTheSimulatorHoldsItsEcg) {
  const auto files = test::realEcgFiles();
  ASSERT_FALSE(files.empty());
  tools::EcgFile file;
  std::string error;
  ASSERT_TRUE(tools::readEcgCsv(files.front().string(), file, error)) << error;
  const float replyScale = 1e-6f;
  tools::CardiomoduleOptions o;
  o.scale = replyScale;
  tools::SerialCardiomodule sim(tools::deviceChannels(tools::measuredInputs(file), 2, replyScale), o);
  test::TempDir windowsDir;
  setenv("TALVESK_SYSCONF", windowsDir.path().c_str(), 1);
  fs::create_directories(home / "DTAFB");
  IniFile(home / "DTAFB" / "ecg.ini").writeString("options", "PortDevice", sim.devicePath());

  TW12ECGObj ecg;
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 250));
  ecg.SetECGType(0);
  for (int c = 1; c <= 12; ++c) ecg.SetChannelLead(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c));
  ecg.VisLead = -1;
  std::unique_ptr<QDialog> window(lib.create(nullptr, &ecg, 0));
  ASSERT_NE(window, nullptr) << (journal().empty() ? "" : journal().front());
  window->show();
  auto* notice = window->findChild<QLabel*>("stDialogOfSelectionsSaving");
  ASSERT_NE(notice, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (notice->text() != QStringLiteral("  запись завершена нажмите <Enter> для просмотра") &&
         std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(notice->text(), QStringLiteral("  запись завершена нажмите <Enter> для просмотра"))
      << (journal().empty() ? "" : journal().front());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  EXPECT_EQ(window->result(), 1);
  window.reset();
  EXPECT_GT(sim.commandCount(8), 0);  // the device was told to stop

  ASSERT_EQ(ecg.SamplesCount, 2500);
  const int n = file.samples;
  int best = 0;
  for (int k = 0; k < n; ++k) {
    int close = 0;
    for (int s = 0; s < 2500; ++s)
      for (int l = 0; l < 3; ++l)
        close += std::abs(ecg.UnPackedECG[static_cast<std::size_t>(l)][static_cast<std::size_t>(s)] -
                          file.leads[static_cast<std::size_t>(l)][static_cast<std::size_t>((k + s) % n)]) <= 1;
    best = std::max(best, close);
  }
  EXPECT_GT(best, 0.99 * 3 * 2500);
}

}  // namespace
