// The registration end to end through the built libKVX_STM.so: the library is
// copied into the program folder's CommDll/ as the workstation finds it, the
// cardiomodule simulator plays a real ECG on a pseudo-terminal named in
// ecg.ini, the monitor window records its ten seconds and is ended with Enter
// as a nurse ends it; the study stored is opened, measured and concluded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "RealEcg.h"
#include "RegistrationFixture.h"
#include "SerialCardiomodule.h"
#include "devices/LastNumFile.h"

namespace talvesk::devices {
namespace {

constexpr char kRecorded[] = "  запись завершена нажмите <Enter> для просмотра";

// Ends the monitor window with Enter once it says the recording is complete;
// gives up after the deadline (the window then stays until the test fails).
class EnterWhenRecorded {
 public:
  explicit EnterWhenRecorded(std::chrono::seconds limit) : m_end(std::chrono::steady_clock::now() + limit) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start(50);
  }
  bool pressed() const { return m_pressed; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    const auto* notice = modal ? modal->findChild<QLabel*>("stDialogOfSelectionsSaving") : nullptr;
    if (notice && notice->text() == QString::fromUtf8(kRecorded)) {
      m_timer.stop();
      m_pressed = true;
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(modal, &enter);
    } else if (std::chrono::steady_clock::now() > m_end) {
      m_timer.stop();
      if (modal) modal->close();
    }
  }
  std::chrono::steady_clock::time_point m_end;
  QTimer m_timer;
  bool m_pressed = false;
};

tools::EcgFile firstRealEcg() {
  tools::EcgFile file;
  const auto files = test::realEcgFiles();
  std::string error;
  if (files.empty() || !tools::readEcgCsv(files.front().string(), file, error))
    throw std::runtime_error("no real ECG: " + error);
  return file;
}

// The simulator playing a real ECG, and a registration whose program folder
// holds the built serial library with the simulator's port in its settings.
struct SerialRegistration {
  SerialRegistration() {
    ::setenv("TALVESK_HOME", r.program.dir.path().c_str(), 1);
    ::setenv("TALVESK_RUNTIME_DIR", locks.path().c_str(), 1);
    ::setenv("TALVESK_SYSCONF", windowsDir.path().c_str(), 1);
    fs::create_directories(r.program.dir / "DTAFB");
    IniFile port(r.program.dir / "DTAFB" / "ecg.ini");
    port.writeInteger("options", "UseSTMKVX", 1);
    port.writeString("options", "PortDevice", sim.devicePath());
  }
  ~SerialRegistration() { ::unsetenv("TALVESK_HOME"); }
  static tools::CardiomoduleOptions simOptions() {
    tools::CardiomoduleOptions o;
    o.scale = kReplyScale;
    return o;
  }
  static constexpr float kReplyScale = 1e-6f;
  tools::EcgFile file = firstRealEcg();
  tools::SerialCardiomodule sim{tools::deviceChannels(tools::measuredInputs(file), 2, kReplyScale), simOptions()};
  Registration r{4, TALVESK_KVX_STM};
  test::TempDir locks, windowsDir;
};

TEST(SerialRecordingTest, TenSecondsThroughTheSerialLibraryAreStoredNumberedAndMeasured) {
  SerialRegistration serial;
  Registration& r = serial.r;
  const tools::EcgFile& file = serial.file;
  TLastNumRecord last;
  ASSERT_EQ(WriteLastNum(r.w.data.path(), 7, last), 0);

  EnterWhenRecorded enter(std::chrono::seconds(120));
  const RegistrationOutcome o = r.run();
  ASSERT_TRUE(enter.pressed());
  ASSERT_EQ(o.kind, RegistrationOutcome::Kind::Stored) << o.message.toStdString();
  EXPECT_EQ(r.rows("pacient"), 1);
  EXPECT_EQ(r.rows("study"), 1);
  EXPECT_EQ(r.rows("ecg"), 1);
  ASSERT_EQ(ReadLastNum(r.w.data.path(), last), 0);
  EXPECT_EQ(last.Number, 8);
  EXPECT_GT(serial.sim.commandCount(8), 0);  // the device was told to stop

  // The opened study holds the simulator's ECG: leads I, II and III of the
  // file at some offset into its loop. The stored form keeps a lead's shape
  // from its first sample on, so each lead reads back from 0: within one unit
  // of the recording and one of that first sample.
  ASSERT_EQ(r.w.ecg.SamplesCount, 2500);
  const int n = file.samples;
  int best = 0;
  for (int k = 0; k < n; ++k) {
    int close = 0;
    for (std::uint8_t lead = 1; lead <= 3; ++lead) {
      const std::vector<int>& played = file.leads[static_cast<std::size_t>(lead - 1)];
      const int level = played[static_cast<std::size_t>(k)];
      for (int s = 0; s < 2500; ++s)
        close += std::abs(r.w.ecg.GetSample(lead, s + 1) - (played[static_cast<std::size_t>((k + s) % n)] - level)) <= 2;
    }
    best = std::max(best, close);
  }
  EXPECT_GT(best, 0.99 * 3 * 2500);

  r.w.flags.EntryKind = 1;
  r.w.flags.NewRegistration = true;
  r.w.model->SelectPacient(o.studyId, true);
  EXPECT_FALSE(r.w.model->AnalysisFailed());
  const std::vector<QVariant> stored = test::storedResults(r.w.c(), o.studyId);
  EXPECT_EQ(stored[13].toByteArray().size(), 2824);
  EXPECT_FALSE(stored[0].toString().trimmed().isEmpty());
}

TEST(SerialRecordingTest, AVerificationRecordingThroughTheSerialLibraryStoresNothing) {
  SerialRegistration serial;
  Registration& r = serial.r;
  r.g.VerificationMode = true;
  EnterWhenRecorded enter(std::chrono::seconds(120));
  const RegistrationOutcome o = r.run();
  ASSERT_TRUE(enter.pressed());
  EXPECT_EQ(o.kind, RegistrationOutcome::Kind::Verification) << o.message.toStdString();
  EXPECT_EQ(r.rows("pacient"), 0);
  EXPECT_EQ(r.rows("study"), 0);
  EXPECT_EQ(r.rows("ecg"), 0);
  EXPECT_FALSE(fs::exists(r.w.data.path() / kLastNumFile));
  EXPECT_EQ(r.w.ecg.SamplesCount, 2500);  // the ten seconds were recorded all the same
}

}  // namespace
}  // namespace talvesk::devices
