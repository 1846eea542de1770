// The monitor window offscreen with the simulated USB cardiomodule: start and
// stop, the display set-up per recording mode, the link and signal status,
// the electrode indicators, the clock, the recording and its hand-over, the
// long-lead blocks and the keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <mutex>
#include <thread>

#include "FtdiDeviceSimulator.h"
#include "MonitorOracle.h"
#include "MonitorSignal.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "monitor/KvxUsbProvider.h"
#include "monitor/ui/ChanelsMonitor.h"
#include "monitor/ui/MonitorWindow.h"
#include "shell/QtTestApp.h"

using namespace talvesk;
using namespace talvesk::monitor;
using test::FtdiDeviceSimulator;
using test::SimulatedFtdiDevice;

namespace {

// The simulated bus with reads held back while the device is far ahead of
// the pipeline, so a device on the virtual clock never overruns the
// provider's ring however slow the machine is.
class PacedDevices final : public platform::IFtdiDevices {
 public:
  explicit PacedDevices(FtdiDeviceSimulator& sim) : m_sim(sim) {}
  int deviceCount() override { return m_sim.deviceCount(); }
  std::optional<std::string> description(int i) override { return m_sim.description(i); }
  std::optional<std::string> serialNumber(int i) override { return m_sim.serialNumber(i); }
  std::unique_ptr<platform::IFtdiPort> openBySerialNumber(const std::string& serial) override {
    auto inner = m_sim.openBySerialNumber(serial);
    if (!inner) return nullptr;
    return std::make_unique<Port>(std::move(inner), *this);
  }
  // The selections the window has taken, the device selections that make
  // one of them (500 a second averaged to the recording's rate: 2 at 250 Hz,
  // 2.5 at 200 Hz), and how far, in device selections, the device may run
  // ahead of them.
  std::atomic<const std::atomic<std::int64_t>*> consumed{nullptr};
  std::atomic<double> devicePerWindowSelection{2.0};
  std::atomic<long> window{400};

 private:
  // Selections read before the provider was enabled never reach the
  // pipeline; the lead is measured from the first one that did.
  bool ahead() {
    auto* c = consumed.load();
    if (!c) return false;
    const long done = static_cast<long>(c->load());
    const long lead = m_sim.selectionsSent() - std::lround(devicePerWindowSelection.load() * static_cast<double>(done));
    std::lock_guard lock(m_mutex);
    if (done == 0 || done < m_lastDone) m_baseline = -1;
    m_lastDone = done;
    // Until the window has taken its first selection, only a little runs ahead.
    if (done == 0) return m_sim.selectionsSent() > 100;
    if (m_baseline < 0) m_baseline = lead;
    return lead - m_baseline > window.load();
  }
  std::mutex m_mutex;
  long m_baseline = -1;
  long m_lastDone = 0;
  class Port final : public platform::IFtdiPort {
   public:
    Port(std::unique_ptr<platform::IFtdiPort> inner, PacedDevices& owner) : m_inner(std::move(inner)), m_owner(owner) {}
    bool reset() override { return m_inner->reset(); }
    bool purge() override { return m_inner->purge(); }
    bool setBaudRate(int b) override { return m_inner->setBaudRate(b); }
    bool setDataCharacteristics8N1() override { return m_inner->setDataCharacteristics8N1(); }
    bool setNoFlowControl() override { return m_inner->setNoFlowControl(); }
    bool setTimeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override { return m_inner->setTimeouts(r, w); }
    bool setRts(bool on) override { return m_inner->setRts(on); }
    bool setDtr(bool on) override { return m_inner->setDtr(on); }
    bool setLatencyTimer(std::chrono::milliseconds l) override { return m_inner->setLatencyTimer(l); }
    int write(std::span<const std::uint8_t> b) override { return m_inner->write(b); }
    int read(std::span<std::uint8_t> into) override {
      // Bounded, so a stopped pipeline never holds the reader for long, but
      // long enough for a window slowed down by a loaded machine to catch up.
      for (int i = 0; i < 2000 && m_owner.ahead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return m_inner->read(into);
    }

   private:
    std::unique_ptr<platform::IFtdiPort> m_inner;
    PacedDevices& m_owner;
  };
  FtdiDeviceSimulator& m_sim;
};

SimulatedFtdiDevice cardiomodule() {
  SimulatedFtdiDevice d;
  d.description = "TALVESK-12D";
  d.serial = "KM0001";
  d.serialWord = {1, 2, 3, 4, 5, 6, 7, 8};
  return d;
}

test::CardiomoduleStream streamOf(const std::vector<test::MonitorInput>& in) {
  test::CardiomoduleStream s;
  for (const auto& sel : in)
    for (std::size_t c = 0; c < 8; ++c) s.channels[c].push_back(sel[c]);
  return s;
}

std::vector<test::MonitorInput> ecgSignal(int selections, std::vector<int> premature = {}) {
  test::MonitorSignalSpec spec;
  spec.selections = selections;
  spec.premature = std::move(premature);
  spec.noise = 3;  // never a run of exact zeros, which the converter would blank
  auto in = test::GenerateMonitorSignal(spec);
  // Well inside the range limit of device number 3 (960), so no selection is
  // blanked or calmed and the recording is the plain conversion.
  int peak = 1;
  for (const auto& sel : in)
    for (auto v : sel) peak = std::max(peak, std::abs(static_cast<int>(v)));
  if (peak > 600)
    for (auto& sel : in)
      for (auto& v : sel) v = static_cast<std::int16_t>(v * 600 / peak);
  return in;
}

// On the device's virtual clock seconds of signal pass in milliseconds; the
// window's own waits shrink to match.
MonitorTimings virtualTimings() {
  MonitorTimings t;
  t.normMs = 1;
  t.calmPulse = std::chrono::milliseconds(5);
  return t;
}

bool waitUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, m);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, m);
  QApplication::sendEvent(w, &release);
}

class MonitorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    setenv("TALVESK_HOME", home.path().c_str(), 1);
    setenv("TALVESK_RUNTIME_DIR", locks.path().c_str(), 1);
    std::filesystem::create_directories(home / "DTAFB");
    OutputPaused = false;
  }
  void TearDown() override {
    window.reset();
    paced.reset();
    sim.reset();
  }

  // A container for `mode` of `leads` standard leads (I, II, ... in order).
  void format(int mode, int leads, int seconds, int rate, int deviceNumber = 3) {
    ASSERT_TRUE(ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                                 static_cast<std::uint16_t>(rate)));
    ecg.SetECGType(static_cast<std::uint8_t>(mode));
    for (int c = 1; c <= leads; ++c) ecg.SetChannelLead(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c));
    ecg.FirmwareNumber = deviceNumber;
    ecg.VisLead = -1;
  }

  void open(SimulatedFtdiDevice device, FtdiDeviceSimulator::Timing timing, MonitorTimings timings = {},
            const KvxVariant& variant = kUsbVariant) {
    sim = std::make_unique<FtdiDeviceSimulator>(std::vector<SimulatedFtdiDevice>{std::move(device)}, timing);
    paced = std::make_unique<PacedDevices>(*sim);
    MonitorWindowOptions o;
    o.timings = timings;
    o.windowsDir = windowsDir.path();
    o.factory = [this](double scale) -> std::unique_ptr<TKVXSelectionsProviderAbstract> {
      KvxUsbOptions u;
      u.cmIni = home / "CM.ini";
      u.sampleScale = scale;
      u.readSlice = std::chrono::milliseconds(50);
      u.sleep = [this](int ms) { sim->sleep(ms); };
      return std::make_unique<TKVXSelectionsProvider>(*paced, std::move(u));
    };
    window.reset(CreateMonitorWindow(variant, nullptr, &ecg, 0, std::move(o)));
    window->informUser = [this](const QString& t) { told << t; };
    window->showError = [this](const QString& t) { errors << t; };
    window->beep = [this] { ++beeps; };
    paced->devicePerWindowSelection = 500.0 / std::max<int>(window->Session().MonitorFrequency(), 1);
    paced->consumed = &window->Controller().WindowSelections();
  }

  MonitorController& c() { return window->Controller(); }
  QString text(const char* control) { return window->Control(QString::fromUtf8(control))->text(); }
  std::vector<std::string> journal() const {
    std::vector<std::string> lines;
    for (const auto& l : ReadLogNewestFirst(home.path() / "Operations.log")) lines.push_back(cp::cp1251ToUtf8(l));
    return lines;
  }
  // The shown display channels.
  std::vector<int> shown() {
    std::vector<int> s;
    for (int i = 0; i < c().DisplayList().Count(); ++i)
      if (c().DisplayList().Chanel(i).Shown) s.push_back(i);
    return s;
  }

  test::TempDir home;
  test::TempDir locks;
  test::TempDir windowsDir;
  TW12ECGObj ecg;
  std::unique_ptr<FtdiDeviceSimulator> sim;
  std::unique_ptr<PacedDevices> paced;
  std::unique_ptr<TfmCGKVXMonitor> window;
  QStringList told, errors;
  int beeps = 0;
};

TEST_F(MonitorWindow, ShowingStartsOnceStopStopsAndASecondStartOpensTheDeviceAgain) {
  format(0, 12, 10, 250);
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
  EXPECT_EQ(window->geometry(), QGuiApplication::primaryScreen()->geometry());
  EXPECT_FALSE(window->Running());
  window->show();
  ASSERT_TRUE(window->Running()) << errors.join("; ").toStdString();
  EXPECT_TRUE(sim->streaming());
  window->StartProcess();
  EXPECT_EQ(told, QStringList{"processing already started!"});
  EXPECT_EQ(sim->count("open KM0001"), 1);  // the running pipeline is left alone
  ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() > 50; }, 20));

  window->StopProcess();
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(sim->openPorts(), 0);
  EXPECT_EQ(c().RecordedTotal() > 50, true);
  EXPECT_EQ(c().Rings().SelectionCount.load(), 0);
  EXPECT_THROW(window->StopProcess(), std::runtime_error);

  window->StartProcess();
  EXPECT_TRUE(window->Running());
  EXPECT_EQ(sim->count("open KM0001"), 2);
  ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() > 50; }, 20));
}

TEST_F(MonitorWindow, ADeviceThatCannotBeOpenedFailsTheStartWithTheDevicesText) {
  format(0, 12, 10, 250);
  auto gadget = cardiomodule();
  gadget.description = "Gadget";
  open(gadget, FtdiDeviceSimulator::Timing::Virtual);
  EXPECT_THROW(window->StartProcess(), KvxDeviceError);
  EXPECT_FALSE(window->Running());
  window->show();  // the show handler journals and shows it
  EXPECT_EQ(errors, QStringList{QString::fromUtf8(kInitErrorText)});
}

struct ModeCase {
  int mode;
  int leads;
  int seconds;
  int rate;
  int longLead;
  int neb;
  std::vector<int> shown;
  int saving;
  int rows;
  std::vector<std::string> names;  // of the shown channels, when checked
};

TEST_F(MonitorWindow, EachRecordingModeShowsItsLeadsAndSavesItsLength) {
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<ModeCase> cases = {
      {0, 12, 10, 250, -1, 0, all, 2500, 1, {}},
      {1, 12, 30, 250, 4, 0, {4}, 7500, 3, {"aVl"}},
      {1, 3, 90, 250, -1, 0, {0, 1, 2}, 7500, 1, {}},
      {1, 3, 90, 200, -1, 0, {0, 1, 2}, 6000, 1, {}},
      {1, 12, 60, 250, -1, 0, all, 15000, 6, {}},
      {4, 3, 10, 250, -1, 1, {0, 1, 2}, 2500, 1, {"D", "A", "J"}},
      {4, 3, 10, 250, -1, 2, {6, 7, 8}, 2500, 1, {"D", "A", "J"}},
      {16, 12, 10, 250, -1, 0, {6, 7, 8}, 2500, 1, {"V7", "V8", "V9"}},
      {13, 12, 10, 250, -1, 0, {}, 0, 1, {}},
      {24, 3, 10, 250, -1, 0, {0, 1, 2}, 2500, 1, {}},
  };
  for (const ModeCase& m : cases) {
    SCOPED_TRACE("mode " + std::to_string(m.mode) + " leads " + std::to_string(m.leads) + " long lead " +
                 std::to_string(m.longLead));
    ecg.SetNeb(static_cast<std::uint8_t>(m.neb));
    format(m.mode, m.leads, m.seconds, m.rate);
    ecg.VisLead = static_cast<std::int16_t>(m.longLead);
    open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
    window->show();
    ASSERT_TRUE(window->Running()) << errors.join("; ").toStdString();
    EXPECT_EQ(shown(), m.shown);
    EXPECT_EQ(c().SavingCount(), m.saving);
    EXPECT_EQ(c().Display().rows, m.rows);
    for (std::size_t i = 0; i < m.names.size(); ++i)
      EXPECT_EQ(c().DisplayList().Chanel(m.shown[i]).Name, m.names[i]);
    if (m.mode == 1 && m.longLead == 4) {
      // Every lead is recorded, one is shown.
      for (int i = 0; i < 12; ++i) EXPECT_TRUE(c().DisplayList().Chanel(i).Active) << i;
    }
    window.reset();
    paced.reset();
    sim.reset();
  }
}

TEST_F(MonitorWindow, ASilentLinkShowsWaitingAndFiveSecondsOfItRestartOnce) {
  format(0, 12, 10, 250);
  auto device = cardiomodule();
  device.faults.silenceAfterSelections = 250;
  MonitorTimings t;
  EXPECT_EQ(t.resetMs, 5000);
  open(device, FtdiDeviceSimulator::Timing::RealTime, t);
  window->show();
  ASSERT_TRUE(window->Running());
  ASSERT_TRUE(waitUntil([&] { return text("stProcessingStatus") == QString::fromUtf8(kNoLinkText); }, 20));
  const auto silentSince = std::chrono::steady_clock::now();
  EXPECT_EQ(window->Control("stProcessingStatus")->toolTip(), QStringLiteral("Нет сигнала с кардиомодуля"));
  EXPECT_TRUE(window->TimerActive(MonitorTimer::Reset));
  ASSERT_TRUE(waitUntil([&] { return c().RestartPending(); }, 20));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - silentSince).count();
  EXPECT_GE(waited, 4.5);
  EXPECT_FALSE(window->findChild<QPushButton*>("btnReset")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !c().RestartPending(); }, 20));
  EXPECT_EQ(c().Restarts(), 1);
  EXPECT_TRUE(window->Running());
  EXPECT_TRUE(window->findChild<QPushButton*>("btnReset")->isEnabled());
  EXPECT_EQ(sim->count("open KM0001"), 2);
}

TEST_F(MonitorWindow, ASaturatedInputShowsOutOfRangeAndTheDeviceGetsACalmingPulse) {
  format(0, 12, 10, 250, 13);  // threshold 700, full scale
  auto device = cardiomodule();
  device.stream.channels[0] = {1023};
  open(device, FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  EXPECT_EQ(c().RangeThreshold(), 700);
  ASSERT_TRUE(waitUntil([&] { return text("stProcessingStatus") == QString::fromUtf8(kOutOfRangeText); }, 20));
  EXPECT_EQ(window->Control("stProcessingStatus")->toolTip(), QStringLiteral("сигнал вышел за пределы допустимого"));
  // The start pulse (on, off), then the range control's pulse: on, and at its
  // end off, on, off.
  ASSERT_TRUE(waitUntil([&] {
    const auto cmds = sim->commands();
    static constexpr std::array<int, 9> kPulseEnd = {4, 4, 4, 3, 3, 3, 4, 4, 4};
    return std::search(cmds.begin(), cmds.end(), kPulseEnd.begin(), kPulseEnd.end()) != cmds.end() &&
           std::count(cmds.begin(), cmds.end(), 3) >= 12;
  }, 20)) << [&] {
    std::string t;
    for (int x : sim->commands()) t += std::to_string(x) + " ";
    return t;
  }();
  EXPECT_EQ(c().OutOfRangeChannel() == -1 || c().OutOfRangeChannel() == 0, true);
}

TEST_F(MonitorWindow, WithTheRangeControlOffNoValueIsOutOfRange) {
  format(0, 12, 10, 250, 13);
  auto device = cardiomodule();
  device.stream.channels[0] = {1023};
  open(device, FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  key(window.get(), Qt::Key_F6);
  EXPECT_FALSE(c().RangeControl());
  EXPECT_EQ(text("stIsoControl"), QStringLiteral("Выкл"));
  ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() > 500; }, 20));
  EXPECT_FALSE(c().Provider()->OutOfRange.load());
}

TEST_F(MonitorWindow, AnElectrodeOffLightsItsIndicatorWithItsHint) {
  format(0, 12, 10, 250);
  auto device = cardiomodule();
  device.stream.statusFrom = {{0, test::electrodeStatusWord({2})}};  // C1
  open(device, FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  QLabel* c1 = window->Control("stDeviceChanelC1Status");
  ASSERT_TRUE(waitUntil([&] { return c1->toolTip() == QString::fromUtf8(kElectrodeOffHint); }, 20));
  EXPECT_TRUE(c1->styleSheet().contains("rgb(255,128,128)"));
  QLabel* l = window->Control("stDeviceChanelLStatus");
  EXPECT_TRUE(l->toolTip().isEmpty());
  EXPECT_TRUE(l->styleSheet().contains("rgb(0,193,97)"));
}

TEST(MonitorClock, TextsOfTheRecordingClock) {
  EXPECT_EQ(MonitorController::ClockText(15000, 250), "01:00");
  EXPECT_EQ(MonitorController::ClockText(900000, 250), "01:00:00");
  EXPECT_EQ(MonitorController::ClockText(2499, 250), "00:09");
  EXPECT_EQ(MonitorController::ClockText(12000, 200), "01:00");
}

TEST_F(MonitorWindow, TheClockReadsOneMinuteAfter15000SavedSelectionsAt250Hz) {
  format(0, 12, 60, 250);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(40000));
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return c().SavedCount() >= 15000; }, 240))
      << c().SavedCount() << " " << c().Rings().SelectionCount.load() << " " << text("stDialogOfSelectionsSaving").toStdString()
      << " " << text("stProcessingStatus").toStdString() << " " << sim->selectionsSent() << " " << c().Provider()->GetLosses()
      << " null " << c().Rings().NullControl.load() << " band " << c().Rings().BandControlUp.load() << " norm "
      << c().Provider()->NormalizingOn.load() << " out " << c().Provider()->OutOfRange.load();
  ASSERT_TRUE(waitUntil([&] { return text("Label10") == QStringLiteral("01:00  "); }, 10)) << text("Label10").toStdString();
  EXPECT_EQ(text("stDialogOfSelectionsSaving"), QString::fromUtf8(kRecordedNotice));
}

// At 200 Hz the window shows the heart rate the live analysis follows.
TEST_F(MonitorWindow, ARecordingAt200HzShowsTheLiveHeartRate) {
  format(0, 12, 60, 200);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(40000));
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return text("Label4").toInt() > 0; }, 240)) << text("Label4").toStdString();
  const int rate = text("Label4").toInt();
  EXPECT_GE(rate, 70) << rate;  // one beat in 400 device selections at 500 a second
  EXPECT_LE(rate, 80) << rate;
}

// The live statements a 200 Hz recording of `in` shows in the window until
// the converter has counted `selections`: every text the statement lines
// showed, and whether the lines were visible whenever they held one.
struct ShownStatements {
  QStringList texts;
  bool alwaysVisible = true;
  bool has(const QString& part) const {
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
  }
};

TEST_F(MonitorWindow, A200HzRecordingShowsTheLiveStatementOfAVentricularCoupletAndNoneForASteadyRhythm) {
  struct Case {
    const char* name;
    std::vector<int> premature;
    bool grouped;
  };
  // Beats 40 and 41 (at 75 a minute, about 32 s in) come each 0.6 of the RR
  // after the beat before: two ventricular beats closer than the normal RR.
  for (const Case& k : {Case{"couplet", {40, 41}, true}, Case{"steady", {}, false}}) {
    SCOPED_TRACE(k.name);
    window.reset();
    format(0, 12, 60, 200);
    auto device = cardiomodule();
    device.stream = streamOf(ecgSignal(60000, k.premature));
    open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
    window->show();
    QLabel* lines = window->findChild<QLabel*>(QStringLiteral("LiveStatements"));
    ASSERT_NE(lines, nullptr);
    ShownStatements seen;
    // 50 s of the recording: the beats are followed from the first analysed
    // window (4 s) on, and the couplet lies at 32 s.
    const bool ran = waitUntil([&] {
      const QString t = window->LiveStatementsText();
      if (!t.isEmpty()) {
        seen.alwaysVisible = seen.alwaysVisible && lines->isVisible();
        if (!seen.texts.contains(t)) seen.texts << t;
      }
      return c().Rings().SelectionCount.load() > 10000;
    }, 240);
    ASSERT_TRUE(ran) << c().Rings().SelectionCount.load();
    EXPECT_EQ(c().Restarts(), 0);
    EXPECT_NEAR(text("Label4").toInt(), 75, 1);
    EXPECT_EQ(seen.has(QStringLiteral(" - групповая желудочковая экстрасистолия ")), k.grouped) << seen.texts.join(" | ").toStdString();
    if (!k.grouped) {
      EXPECT_TRUE(seen.texts.isEmpty()) << seen.texts.join(" | ").toStdString();
    }
    EXPECT_TRUE(seen.alwaysVisible);
    // The recording runs on beside the analysis (whose first window starts
    // the count again) and ends with Enter once it has its minute.
    EXPECT_TRUE(window->Running());
    ASSERT_TRUE(waitUntil([&] { return c().SavedCount() == c().SavingCount(); }, 120)) << c().SavedCount();
    key(window.get(), Qt::Key_Return);
    EXPECT_EQ(window->result(), 1);
    EXPECT_EQ(ecg.SamplesCount, 12000);
  }
}

// Where the recorded 2500 selections of 12 leads stand in the oracle's
// conversion of the device's stream: the averaging pairs may start on either
// selection of the stream.
std::optional<std::size_t> findRecording(const TW12ECGObj& ecg, const std::vector<test::MonitorInput>& in) {
  for (int phase = 0; phase < 2; ++phase) {
    const std::vector<test::MonitorInput> from(in.begin() + phase, in.end());
    const auto leads = test::OracleConvert(test::OracleAverage(from, 250, false, false));
    const std::size_t n = static_cast<std::size_t>(ecg.SamplesCount);
    for (std::size_t k = 0; k + n <= leads.size(); ++k) {
      bool same = true;
      for (std::size_t s = 0; s < n && same; ++s)
        for (std::size_t l = 0; l < 12 && same; ++l) same = leads[k + s][l] == ecg.UnPackedECG[l][s];
      if (same) return k;
    }
  }
  return std::nullopt;
}

TEST_F(MonitorWindow, EnterEndsATenSecondRecordingWithTheOracleLeadsOfTheLast2500Selections) {
  format(0, 12, 10, 250);
  const auto in = ecgSignal(30000);
  auto device = cardiomodule();
  device.stream = streamOf(in);
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return c().SavedCount() > 100; }, 60));
  key(window.get(), Qt::Key_Return);  // too early: a beep and nothing else
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(window->Running());
  ASSERT_TRUE(waitUntil([&] { return c().SavedCount() == 2500; }, 120));
  const auto at = c().Rings().SelectionCount.load();
  ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() > at + 300; }, 60));
  key(window.get(), Qt::Key_Return);
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(window->result(), 1);
  ASSERT_EQ(ecg.UnPackedECG.size(), 12u);
  ASSERT_EQ(ecg.SamplesCount, 2500);
  const auto k = findRecording(ecg, in);
  ASSERT_TRUE(k.has_value()) << "the recording is not a stretch of the converted stream";
  // The newest selections at the moment of the end.
  EXPECT_GT(*k + 2500, static_cast<std::size_t>(at));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MonitorWindow, EscapePadsWithZerosAndCancels) {
  format(0, 12, 10, 250);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(30000));
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return c().WindowSelections().load() >= 1000; }, 60));
  key(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->result(), 2);
  EXPECT_FALSE(window->Running());
  ASSERT_EQ(ecg.SamplesCount, 2500);
  // The recorded selections first, then zeros to the end.
  std::size_t zerosFrom = 2500;
  while (zerosFrom > 0 && std::all_of(ecg.UnPackedECG.begin(), ecg.UnPackedECG.end(),
                                      [&](const auto& lead) { return lead[zerosFrom - 1] == 0; }))
    --zerosFrom;
  EXPECT_GE(zerosFrom, 1000u);
  EXPECT_LT(zerosFrom, 2000u);
  const auto& ii = ecg.UnPackedECG[1];
  EXPECT_TRUE(std::any_of(ii.begin() + static_cast<long>(zerosFrom) - 500, ii.begin() + static_cast<long>(zerosFrom),
                          [](std::int16_t v) { return v != 0; }));
}

TEST_F(MonitorWindow, ABadContactBurstWritesOneJournalLineAndRestartsTheCount) {
  format(0, 12, 10, 250);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(30000));
  // C1 off for 100 device selections in the middle of the recording.
  device.stream.statusFrom = {{3000, test::electrodeStatusWord({2})}, {3100, 0}};
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  paced->window = 20;  // the window sees every state of the burst
  window->show();
  const auto badContactLines = [&] {
    std::vector<std::string> lines;
    for (const auto& l : journal())
      if (l.find("errorElectrodes") != std::string::npos) lines.push_back(l);
    return lines;
  };
  const auto electrodeLines = [&] {
    const auto lines = badContactLines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("HasInvalidChanels") != std::string::npos; });
  };
  int savedBefore = 0;
  ASSERT_TRUE(waitUntil([&] {
    if (electrodeLines() > 0) return true;
    savedBefore = std::max(savedBefore, c().SavedCount());
    return false;
  }, 120));
  const auto burstAt = c().WindowSelections().load();
  EXPECT_GT(savedBefore, 500);
  EXPECT_LT(c().SavedCount(), savedBefore);  // restarted at the burst
  ASSERT_TRUE(waitUntil([&] { return c().SavedCount() == 2500; }, 120));
  // 2500 good selections after the burst (of 50 selections).
  EXPECT_GE(c().WindowSelections().load() - burstAt, 2400);
  const auto lines = badContactLines();
  EXPECT_EQ(electrodeLines(), 1);
  const auto burstLine = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("HasInvalidChanels") != std::string::npos;
  });
  ASSERT_NE(burstLine, lines.end());
  EXPECT_NE(burstLine->find("errorElectrodes , HasInvalidChanels ObWord 128 flBandControl EqIso  BandControlRange 960"),
            std::string::npos)
      << *burstLine;
}

// The 250 Hz long-lead record, decoded from its description: per group of
// four samples a byte of large-step and sign flags and two bytes of codes.
std::vector<int> decodeRecord250(const std::string& bytes, std::size_t at, int& v) {
  static constexpr int kLarge[16] = {18, 21, 24, 28, 33, 39, 46, 54, 63, 73, 84, 96, 109, 123, 139, 160};
  std::vector<int> out;
  for (int g = 0; g < 1875; ++g) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 3 * static_cast<std::size_t>(g));
    for (int i = 0; i < 4; ++i) {
      const int code = (i % 2 == 0) ? (p[1 + i / 2] >> 4) : (p[1 + i / 2] & 0x0F);
      const bool large = (p[0] >> (7 - i)) & 1;
      const bool negative = (p[0] >> (3 - i)) & 1;
      const int step = large ? kLarge[code] : code;
      v += negative ? -step : step;
      out.push_back(static_cast<std::int16_t>(v));
    }
  }
  return out;
}

TEST_F(MonitorWindow, ANinetySecondThreeLeadLongRecordingWritesThreeBlocksThatDecodeToItsLeads) {
  format(1, 3, 90, 250);
  const auto in = ecgSignal(46000);
  auto device = cardiomodule();
  device.stream = streamOf(in);
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  EXPECT_TRUE(window->findChild<QWidget*>("Panel3")->isVisible());
  EXPECT_FALSE(window->Control("Label10")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return c().LongBlockNumber() == 3; }, 300)) << c().LongBlockNumber();
  key(window.get(), Qt::Key_Return);
  EXPECT_EQ(window->result(), 1);
  const std::string file = test::readFile(home / "DTAFB" / "Longleads" / "tqzn.dta");
  ASSERT_GE(file.size(), 9u * 5625u);
  // Records 0..8: block b of stored lead k at b x 3 + k.
  std::array<std::vector<int>, 3> decoded;
  std::array<int, 3> v{};
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 3; ++k) {
      const auto part = decodeRecord250(file, static_cast<std::size_t>(b * 3 + k) * 5625, v[static_cast<std::size_t>(k)]);
      decoded[static_cast<std::size_t>(k)].insert(decoded[static_cast<std::size_t>(k)].end(), part.begin(), part.end());
    }
  // The leads I, II, III of the converted stream, through the lossy coding:
  // most samples exact, none far off, at one offset for all three. The first
  // second is left out: the device starts with a calming pulse of zeros,
  // which the coding takes a while to follow out of.
  constexpr std::size_t kFrom = 1000, kTo = 22500;
  bool matched = false;
  for (int phase = 0; phase < 2 && !matched; ++phase) {
    const std::vector<test::MonitorInput> from(in.begin() + phase, in.end());
    const auto leads = test::OracleConvert(test::OracleAverage(from, 250, false, false));
    for (std::size_t off = 0; off + kTo <= leads.size() && !matched; ++off) {
      int head = 0;
      for (std::size_t s = kFrom; s < kFrom + 300; ++s) head += decoded[0][s] == leads[off + s][0];
      if (head < 250) continue;
      int exact = 0, worst = 0;
      for (std::size_t s = kFrom; s < kTo; ++s)
        for (std::size_t k = 0; k < 3; ++k) {
          const int d = std::abs(decoded[k][s] - leads[off + s][k]);
          exact += d == 0;
          worst = std::max(worst, d);
        }
      matched = exact > 0.95 * 3 * (kTo - kFrom) && worst < 200;
    }
  }
  EXPECT_TRUE(matched) << [&] {
    std::string t;
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t s2 = 0; s2 < 40; ++s2) t += std::to_string(decoded[k][s2 * 50]) + " ";
      t += "\n";
    }
    const auto leads = test::OracleConvert(test::OracleAverage(in, 250, false, false));
    for (std::size_t s2 = 0; s2 < 40; ++s2) t += std::to_string(leads[s2 * 50][0]) + " ";
    return t;
  }();
}

TEST_F(MonitorWindow, KeysOfTheWindow) {
  format(0, 12, 10, 250);
  IniFile(home / "DTAFB" / "ecg.ini").writeInteger("Colors", "background", 128 * 65536 + 64 * 256);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(30000));
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  EXPECT_EQ(c().Display().background, (MonitorColor{0, 64, 128}));
  EXPECT_EQ(c().SettingsFile(), home / "DTAFB" / "ecg.ini");
  const IniFile* none = nullptr;
  (void)none;

  // F4 three times: back to the first gain, each step kept in ecg.ini.
  const double grid = c().Display().gridStepY;
  EXPECT_EQ(text("pbYSqueeze"), QStringLiteral("1 мВ/см"));
  key(window.get(), Qt::Key_F4);
  EXPECT_EQ(IniFile(c().SettingsFile()).readInteger("options", "VoltOnLine", -1), 1);
  EXPECT_DOUBLE_EQ(c().Display().verticalScale, grid / 200);
  EXPECT_EQ(text("pbYSqueeze"), QStringLiteral("2 мВ/см"));
  key(window.get(), Qt::Key_F4);
  key(window.get(), Qt::Key_F4);
  EXPECT_EQ(c().GainStep(), 0);
  EXPECT_EQ(IniFile(c().SettingsFile()).readInteger("options", "VoltOnLine", -1), 0);

  // F5, F6, F7 switch their controls.
  key(window.get(), Qt::Key_F5);
  EXPECT_FALSE(c().ElectrodeControl());
  EXPECT_EQ(text("stBandControl"), QStringLiteral("Выкл"));
  key(window.get(), Qt::Key_F5);
  EXPECT_EQ(text("stBandControl"), QStringLiteral("Вкл"));
  key(window.get(), Qt::Key_F7);
  EXPECT_TRUE(c().IsoStabilisation());
  EXPECT_EQ(text("stStabControl"), QStringLiteral("Вкл"));
  EXPECT_TRUE(sim->calming());

  // WithOutRLF hides III, aVR, aVL, aVF and is kept.
  QPushButton* rlf = window->findChild<QPushButton*>("btnWithOutRLF");
  EXPECT_TRUE(rlf->isVisible());
  rlf->click();
  EXPECT_EQ(shown(), (std::vector<int>{0, 1, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(IniFile(c().SettingsFile()).readBool("options", "WithOutRLF", false));
  EXPECT_TRUE(rlf->font().strikeOut());
  rlf->click();
  EXPECT_EQ(shown().size(), 12u);

  // F1 marks the breath at the selection count.
  ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() > 200; }, 60));
  key(window.get(), Qt::Key_F1);
  EXPECT_GT(ecg.BreathMark, 200);
}

TEST_F(MonitorWindow, FiveCtrlPressesRestartTheAcquisitionOnce) {
  format(0, 12, 10, 250);
  MonitorTimings t;
  t.restartMs = 50;
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime, t);
  window->show();
  ASSERT_TRUE(window->Running());
  EXPECT_EQ(MonitorTimings{}.restartMs, 0);  // 0: the library's wait
  EXPECT_EQ(kUsbVariant.restartWait, std::chrono::milliseconds(2000));
  const auto normalizingOn = [&] {
    const auto cmds = sim->commands();
    return std::count(cmds.begin(), cmds.end(), 3);
  };
  const auto before = normalizingOn();
  for (int i = 0; i < 4; ++i) key(window.get(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(normalizingOn() - before, 4 * 3);
  EXPECT_FALSE(c().RestartPending());
  key(window.get(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(c().RestartPending());
  ASSERT_TRUE(waitUntil([&] { return !c().RestartPending(); }, 20));
  EXPECT_EQ(c().Restarts(), 1);
  EXPECT_TRUE(window->Running());
  EXPECT_EQ(c().CtrlCounter(), 0);
}

// What the two libraries do differently, with the same simulated device
// behind each: the range limit and the sample scale, the Ctrl restart, and
// recording modes 24 and 25.
TEST_F(MonitorWindow, TheTwoLibrariesDifferWhereTheirVariantsSay) {
  struct Case {
    const KvxVariant* variant;
    int threshold;
    double scale;
    bool ctrlRestarts;
    std::size_t mode24Shown;
  };
  for (const Case& v : {Case{&kUsbVariant, 700, 0.94, true, 3}, Case{&kSerialVariant, 20000, 1.0, false, 0}}) {
    SCOPED_TRACE(v.variant->libraryName);
    for (int mode : {0, 24}) {
      format(mode, 3, 10, 250, 13);
      ecg.MonitorMode = 1;
      MonitorTimings t;
      t.restartMs = 20;
      open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime, t, *v.variant);
      window->show();
      ASSERT_TRUE(window->Running());
      EXPECT_EQ(c().RangeThreshold(), v.threshold);
      EXPECT_DOUBLE_EQ(c().SampleScale(), v.scale);
      if (mode == 24) {
        EXPECT_EQ(shown().size(), v.mode24Shown);
        EXPECT_EQ(c().SavingCount() > 0, v.mode24Shown > 0);
      } else {
        for (int i = 0; i < 5; ++i) key(window.get(), Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(c().RestartPending(), v.ctrlRestarts);
        const auto cmds = sim->commands();
        EXPECT_GE(std::count(cmds.begin(), cmds.end(), 3), 3 + 5 * 3);  // five normalizing pulses either way
        waitUntil([&] { return !c().RestartPending(); }, 20);
      }
      window.reset();
      paced.reset();
      sim.reset();
    }
  }
}

TEST(MonitorSettings, DeviceNumbersGiveTheThresholdAndTheSampleScale) {
  EXPECT_EQ(MonitorController::RangeThresholdFor(kUsbVariant, 0), 480);
  EXPECT_EQ(MonitorController::RangeThresholdFor(kUsbVariant, 14), 700);
  EXPECT_EQ(MonitorController::RangeThresholdFor(kUsbVariant, 50), 960);
  EXPECT_EQ(MonitorController::RangeThresholdFor(kUsbVariant, 101), 480);
  EXPECT_EQ(MonitorController::RangeThresholdFor(kSerialVariant, 14), 20000);
  EXPECT_DOUBLE_EQ(MonitorController::SampleScaleFor(kUsbVariant, 14, 1), 0.94);
  EXPECT_DOUBLE_EQ(MonitorController::SampleScaleFor(kUsbVariant, 7, 1), 0.48);
  EXPECT_DOUBLE_EQ(MonitorController::SampleScaleFor(kUsbVariant, 7, 0), 0.51);
  EXPECT_DOUBLE_EQ(MonitorController::SampleScaleFor(kSerialVariant, 7, 1), 1.0);
  EXPECT_EQ(ColorToIni({0, 64, 128}), 128 * 65536 + 64 * 256);
  EXPECT_EQ(ColorFromIni(ColorToIni({1, 2, 3})), (MonitorColor{1, 2, 3}));
}

TEST(MonitorSettings, AnEcgIniInTheWindowsFolderIsTheWindowsOne) {
  test::TempDir program, windows;
  std::filesystem::create_directories(program / "DTAFB");
  EXPECT_EQ(MonitorController::SettingsDirFor(program.path(), windows.path()), program / "DTAFB");
  test::writeFile(windows / "ecg.ini", "[options]\n");
  EXPECT_EQ(MonitorController::SettingsDirFor(program.path(), windows.path()), windows.path());
}

TEST_F(MonitorWindow, AnOffscreenScreenshotShowsTheLiveTraces) {
  format(0, 12, 10, 250);
  auto device = cardiomodule();
  device.stream = streamOf(ecgSignal(30000));
  open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->MonitorDisplay().Display().DrawPosition() > 2000; }, 60));
  const QImage shot = window->grab().toImage();
  const QString dir = QString::fromUtf8(MONITOR_TEST_ARTEFACTS);
  QDir().mkpath(dir);
  EXPECT_TRUE(shot.save(dir + "/monitor_window.png"));
  // Trace pixels (yellowish, the default trace colour) stand in the traces' area.
  const QImage& traces = window->MonitorDisplay().Display().Image();
  int yellow = 0;
  for (int y = 0; y < traces.height(); y += 2)
    for (int x = 0; x < traces.width(); x += 2) {
      const QColor p = traces.pixelColor(x, y);
      yellow += p.red() > 240 && p.green() > 240 && p.blue() > 100 && p.blue() < 160;
    }
  EXPECT_GT(yellow, 500);
}

}  // namespace

namespace {

// A display list of `n` channels, `shown` of them shown, as the converter's
// list would give it.
struct SweepFixture {
  explicit SweepFixture(int n, std::vector<int> shownChannels) {
    test::qtApp();
    list.SetChanelCount(n);
    for (int i : shownChannels) list.Chanel(i).Shown = true;
  }
  TChanels list;
};

TEST(MonitorSweep, ASelectionAdvancesOneColumnAtOneSamplePerPixelAndTwoShareAColumnAtTwo) {
  for (const double spp : {1.0, 2.0}) {
    SweepFixture f(12, {0});
    TChanelsMonitor d(f.list);
    DisplaySetup s;
    s.rows = 1;
    s.rowLayout = true;
    s.samplesPerPixel = spp;
    s.verticalScale = 1.0;
    d.SetSize(1250, 300);
    d.Apply(s);
    for (int i = 0; i < 4; ++i) d.DrawSelection(TSelections(12, static_cast<std::int16_t>(i % 2 ? 40 : -40)), true);
    EXPECT_EQ(d.DrawPosition(), 4);
    const int centre = d.RowCentre(0, 0);
    const QColor trace(s.trace.r, s.trace.g, s.trace.b);
    const auto isTrace = [&](int x, int y) {
      const QColor p = d.Image().pixelColor(x, y);
      return std::abs(p.red() - trace.red()) < 9 && std::abs(p.green() - trace.green()) < 9 &&
             std::abs(p.blue() - trace.blue()) < 9;
    };
    // The newest point (the 4th, +40 units up) stands at column trunc(3 / spp).
    const int x = static_cast<int>(3 / spp);
    EXPECT_TRUE(isTrace(x, centre - 40)) << spp;
    if (spp == 2.0) {
      // The 3rd and 4th share column 1: a vertical segment from -40 to +40.
      for (int y = centre - 40; y <= centre + 40; y += 10) EXPECT_TRUE(isTrace(1, y)) << y;
    } else {
      // Column 3 holds the half of the line from the 3rd point that reaches the 4th.
      EXPECT_FALSE(isTrace(3, centre + 40));
    }
  }
}

TEST(MonitorSweep, RowsLieWhereTheLayoutPutsThemAndValuesAreClampedToTheirBand) {
  SweepFixture f(12, {0, 1, 2});
  TChanelsMonitor d(f.list);
  DisplaySetup s;
  s.rows = 2;
  s.rowLayout = false;
  d.SetSize(400, 700);
  d.Apply(s);
  const int H = d.RowHeight();
  EXPECT_EQ(H, 100);  // 700 / (3 x 2 + 1)
  EXPECT_EQ(d.RowCentre(1, 0), H * (2 * 1 + 0 + 1));
  EXPECT_EQ(d.RowCentre(2, 1), H * (2 * 2 + 1 + 1));
  // A value far outside its row stays inside the row's band.
  const int c = d.RowCentre(1, 0);
  EXPECT_EQ(d.ClampY(c - 10000, 1, 0), c - (50 - 1) + 1);
  EXPECT_EQ(d.ClampY(c + 10000, 1, 0), c + 50 - 1);
  s.rowLayout = true;
  d.Apply(s);
  EXPECT_EQ(d.RowCentre(1, 1), H * (1 + 3 * 1 + 1));
  // One row per lead: clamped to the image.
  s.rows = 1;
  d.Apply(s);
  EXPECT_EQ(d.ClampY(-500, 0, 0), 0);
  EXPECT_EQ(d.ClampY(5000, 0, 0), d.Image().height());
}

TEST(MonitorSweep, WithNoShownChannelTheRowHeightStays) {
  SweepFixture f(12, {});
  TChanelsMonitor d(f.list);
  d.SetSize(400, 700);
  EXPECT_EQ(d.RowHeight(), 50);
}

TEST(MonitorSweep, AFullRedrawPutsThePointsWhereTheLiveDrawingDid) {
  SweepFixture f(12, {0, 1});
  TChanelsMonitor live(f.list);
  DisplaySetup s;
  s.rows = 1;
  s.rowLayout = true;
  s.verticalScale = 0.5;
  live.SetSize(300, 200);
  live.Apply(s);
  for (int i = 0; i < 250; ++i) {
    TSelections sel(12, 0);
    sel[0] = static_cast<std::int16_t>(100 * std::sin(i / 10.0));
    sel[1] = static_cast<std::int16_t>(i % 50);
    // The display list holds what the pipeline stored.
    {
      std::lock_guard lock(f.list.Lock());
      for (int ch = 0; ch < 12; ++ch) f.list.Chanel(ch).Buffer.Put(sel[static_cast<std::size_t>(ch)]);
    }
    live.DrawSelection(sel, true);
  }
  const auto lastLive = live.LastY();
  live.FullRedraw();
  EXPECT_EQ(live.LastY()[0], lastLive[0]);
  EXPECT_EQ(live.LastY()[1], lastLive[1]);
}

}  // namespace

namespace {

TEST(MonitorSweep, OneSelectionOfTwelveLeadsCostsFarLessThanTheTimeBetweenSelections) {
  test::qtApp();
  TChanels list;
  list.SetChanelCount(12);
  for (int i = 0; i < 12; ++i) list.Chanel(i).Shown = true;
  TChanelsMonitor d(list);
  DisplaySetup s;
  s.rows = 1;
  s.rowLayout = true;
  s.samplesPerPixel = 2500.0 / 1920;
  d.SetSize(1920, 1040);
  d.Apply(s);
  constexpr int kSelections = 2500;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSelections; ++i) {
    TSelections sel(12);
    for (int l = 0; l < 12; ++l) sel[static_cast<std::size_t>(l)] = static_cast<std::int16_t>(200 * std::sin(i / 20.0 + l));
    d.DrawSelection(sel, true);
  }
  const double perSelectionMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSelections;
  // 4 ms pass between two selections at 250 Hz.
  EXPECT_LT(perSelectionMs, 1.0);
}

}  // namespace

namespace {

// The display's bands and its own channel colours, read back from the image
// (16 bits a pixel, so a colour comes back within a few units).
bool near(QColor p, MonitorColor c) {
  return std::abs(p.red() - c.r) < 9 && std::abs(p.green() - c.g) < 9 && std::abs(p.blue() - c.b) < 9;
}

TEST(MonitorSweep, EachBandOfRowsIsTheOneBeforeBrightenedByTheBandStep) {
  struct Case {
    bool rowLayout;
    int rows;
    int bandStep;
    // Band of the row centre of shown channel o in pass k.
    int (*band)(int o, int k);
  };
  const Case cases[] = {
      // One band per row of each channel: channel o's pass k is band 2o + k.
      {false, 2, 20, [](int o, int k) { return 2 * o + k; }},
      // One band per pass holding a row of every shown channel.
      {true, 2, 20, [](int, int k) { return k; }},
      // No step: one colour everywhere.
      {false, 2, 0, [](int, int) { return 0; }},
      // The colour stops at full brightness.
      {false, 2, 200, [](int o, int k) { return 2 * o + k; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.rowLayout) + " step " + std::to_string(k.bandStep));
    SweepFixture f(12, {0, 1, 2});
    TChanelsMonitor d(f.list);
    DisplaySetup s;
    s.rows = k.rows;
    s.rowLayout = k.rowLayout;
    s.background = {40, 30, 20};
    s.gridStepX = s.gridStepY = 1000;  // no grid line inside the image but at 0
    s.bandStep = k.bandStep;
    d.SetSize(400, 700);
    d.Apply(s);
    for (int o = 0; o < 3; ++o)
      for (int pass = 0; pass < k.rows; ++pass) {
        const int b = k.band(o, pass);
        const auto up = [&](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(c + b * k.bandStep, 255)); };
        const MonitorColor want{up(s.background.r), up(s.background.g), up(s.background.b)};
        // Right of the names, a little off the centre line.
        const QColor p = d.Image().pixelColor(300, d.RowCentre(o, pass) + 10);
        EXPECT_TRUE(near(p, want)) << "channel " << o << " pass " << pass << ": " << p.red() << "," << p.green() << ","
                                   << p.blue();
      }
  }
}

TEST(MonitorSweep, AChannelWithItsOwnColourIsDrawnInItAndTheOthersInTheTraceColour) {
  SweepFixture f(12, {0, 1, 2});
  TChanelsMonitor d(f.list);
  DisplaySetup s;
  s.rows = 1;
  s.rowLayout = true;
  s.trace = {0, 255, 255};
  s.channelColours = {{255, 0, 0}, {0, 255, 0}};  // channels 0 and 1; channel 2 is beyond the list
  d.SetSize(400, 400);
  d.Apply(s);
  for (int i = 0; i < 20; ++i) d.DrawSelection(TSelections(12, 0), true);
  const int x = 10;
  EXPECT_TRUE(near(d.Image().pixelColor(x, d.RowCentre(0, 0)), {255, 0, 0}));
  EXPECT_TRUE(near(d.Image().pixelColor(x, d.RowCentre(1, 0)), {0, 255, 0}));
  EXPECT_TRUE(near(d.Image().pixelColor(x, d.RowCentre(2, 0)), s.trace));
  // A full redraw keeps them: the colours belong to the display's settings.
  {
    std::lock_guard lock(f.list.Lock());
    for (int i = 0; i < 20; ++i)
      for (int ch = 0; ch < 12; ++ch) f.list.Chanel(ch).Buffer.Put(0);
  }
  d.FullRedraw();
  EXPECT_TRUE(near(d.Image().pixelColor(x, d.RowCentre(1, 0)), {0, 255, 0}));
}

TEST(MonitorBreathMark, TheMarkCountsFromTheStartOfTheSavedRecording) {
  struct Case {
    std::int32_t mark;
    int mode;
    std::int64_t length, endedAt;
    std::int32_t after;
  };
  const Case cases[] = {
      {1500, 0, 2500, 4000, 1},    // 1500 + 2500 - 4000 = 0: at least 1
      {500, 0, 2500, 4000, 1},     // -1000, stored as 1
      {3000, 0, 2500, 4000, 1500},
      {3000, 15, 2500, 4000, 1500},
      {3000, 1, 2500, 4000, 3000},  // other modes keep the mark
      {0, 0, 2500, 4000, 0},        // no mark
      {700, 0, 2500, 2500, 700},    // no older selection than the recording
      {700, 0, 2500, 1800, 700},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MonitorController::BreathMarkAfter(k.mark, k.mode, k.length, k.endedAt), k.after)
        << k.mark << " mode " << k.mode << " ended at " << k.endedAt;
  }
}

// F1 marks the breath at the converter's count; the Esc key moves the mark to
// the start of the saved recording, the cancel button leaves it as it is.
TEST_F(MonitorWindow, TheEscKeyMovesTheBreathMarkToTheSavedRecordingAndTheCancelButtonDoesNot) {
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Esc key" : "cancel button");
    window.reset();
    ecg.BreathMark = 0;
    format(0, 12, 10, 250);
    auto device = cardiomodule();
    device.stream = streamOf(ecgSignal(40000));
    open(device, FtdiDeviceSimulator::Timing::Virtual, virtualTimings());
    window->show();
    ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() >= 1200; }, 60));
    key(window.get(), Qt::Key_F1);
    const std::int32_t mark = ecg.BreathMark;
    ASSERT_GE(mark, 1200);
    ASSERT_TRUE(waitUntil([&] { return c().Rings().SelectionCount.load() >= mark + 2000; }, 60));
    const std::int64_t before = c().Rings().SelectionCount.load();
    if (byKey)
      key(window.get(), Qt::Key_Escape);
    else
      window->findChild<QPushButton*>(QStringLiteral("BtnEsc"))->click();
    EXPECT_EQ(window->result(), 2);
    ASSERT_FALSE(window->Running());
    if (!byKey) {
      EXPECT_EQ(ecg.BreathMark, mark);
      continue;
    }
    // The end counted T selections, between the count before the key and the
    // count at the stop: the mark moved back by T - 2500.
    const std::int64_t after = c().RecordedTotal();
    // A mark that would move before the recording's start is stored as 1.
    EXPECT_LE(ecg.BreathMark, std::max<std::int64_t>(mark + 2500 - before, 1));
    EXPECT_GE(ecg.BreathMark, std::max<std::int64_t>(mark + 2500 - after, 1));
    EXPECT_LT(ecg.BreathMark, mark);
  }
}

// The long-lead panel's lead buttons: "3 отв" is in force at the start; I,
// II or III puts one lead over six sweep passes, "3 отв" the lead set back
// over one; a button in force does nothing.
TEST_F(MonitorWindow, TheLeadButtonsOfTheLongLeadPanelSwitchBetweenOneLeadOverSixPassesAndTheLeadSet) {
  format(1, 3, 90, 250);
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  ASSERT_TRUE(window->Running());
  const auto buttonOf = [&](const char* name) { return window->findChild<QPushButton*>(QString::fromUtf8(name)); };
  const std::array<const char*, 4> names = {"OtvI", "OtvII", "OtvIII", "Otv3"};
  const auto colours = [&] {
    std::vector<MonitorColor> v(c().View().leadButtons.begin(), c().View().leadButtons.end());
    return v;
  };
  const auto active = [&] {
    std::vector<int> a;
    for (int i = 0; i < c().DisplayList().Count(); ++i)
      if (c().DisplayList().Chanel(i).Active) a.push_back(i);
    return a;
  };
  for (const char* n : names) {
    ASSERT_NE(buttonOf(n), nullptr) << n;
    EXPECT_TRUE(buttonOf(n)->isHidden()) << n;
  }
  EXPECT_EQ(buttonOf("Otv3")->text(), QStringLiteral("3 отв"));
  EXPECT_EQ(colours(), (std::vector<MonitorColor>{kLeadButtonOff, kLeadButtonOff, kLeadButtonOff, kLeadButtonOn}));
  EXPECT_EQ(c().Display().rows, 1);

  buttonOf("Otv3")->click();  // in force: nothing
  EXPECT_EQ(c().Display().rows, 1);
  EXPECT_EQ(active(), (std::vector<int>{0, 1, 2}));

  buttonOf("OtvII")->click();
  EXPECT_EQ(active(), (std::vector<int>{1}));
  EXPECT_EQ(c().Display().rows, 6);
  EXPECT_TRUE(c().Display().rowLayout);
  EXPECT_EQ(window->MonitorDisplay().Display().Setup().rows, 6);  // the display took it
  EXPECT_EQ(colours(), (std::vector<MonitorColor>{kLeadButtonOff, kLeadButtonOn, kLeadButtonOff, kLeadButtonOff}));
  EXPECT_TRUE(buttonOf("OtvII")->styleSheet().contains(QStringLiteral("rgb(121,232,115)")));

  buttonOf("OtvII")->click();  // in force: nothing
  EXPECT_EQ(colours()[1], kLeadButtonOn);

  buttonOf("Otv3")->click();
  EXPECT_EQ(active(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c().Display().rows, 1);
  EXPECT_EQ(window->MonitorDisplay().Display().Setup().rows, 1);
  EXPECT_EQ(colours(), (std::vector<MonitorColor>{kLeadButtonOff, kLeadButtonOff, kLeadButtonOff, kLeadButtonOn}));
  // The shown leads never change: the buttons choose what is active.
  EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

// The hidden service controls start cleared, the filter rate on its second
// item, and a change is only kept in the control; the two hidden command
// buttons send the device's commands 13 and 14.
TEST_F(MonitorWindow, TheHiddenServiceControlsStartClearedAndTheirButtonsSendTheirCommands) {
  format(0, 12, 10, 250);
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  auto* channels = window->findChild<QCheckBox*>(QStringLiteral("chChannels"));
  auto* filter = window->findChild<QCheckBox*>(QStringLiteral("chFilter"));
  auto* rate = window->findChild<QComboBox*>(QStringLiteral("cbFilterRate"));
  ASSERT_TRUE(channels && filter && rate);
  for (QWidget* w : {static_cast<QWidget*>(channels), static_cast<QWidget*>(filter), static_cast<QWidget*>(rate)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_FALSE(channels->isChecked());
  EXPECT_FALSE(filter->isChecked());
  EXPECT_EQ(rate->currentText(), QStringLiteral("40"));
  EXPECT_EQ(rate->count(), 5);
  filter->click();
  rate->setCurrentIndex(4);
  EXPECT_TRUE(filter->isChecked());
  EXPECT_EQ(rate->currentText(), QStringLiteral("62"));
  EXPECT_TRUE(window->Running());

  for (const auto& [name, command] : {std::pair{"Button1", 13}, std::pair{"Button2", 14}}) {
    QPushButton* b = window->findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(b->text(), QString::number(command));
    const auto sent = [&] {
      const auto cmds = sim->commands();
      return std::count(cmds.begin(), cmds.end(), command);
    };
    const auto before = sent();
    b->click();
    EXPECT_EQ(sent(), before + 3) << name;  // the device gets each command three times
  }
}

}  // namespace

namespace {

// The four colours of ecg.ini (red in the low byte, the section's name in any
// case) reach the display at the start, and the second grid colour is the grid's.
TEST_F(MonitorWindow, TheColoursOfEcgIniReachTheDisplay) {
  format(0, 12, 10, 250);
  {
    IniFile ini(home / "DTAFB" / "ecg.ini");
    ini.writeInteger("colors", "text", 10 + 20 * 256 + 30 * 65536);
    ini.writeInteger("COLORS", "background", 200 + 100 * 256 + 0 * 65536);
    ini.writeInteger("Colors", "grid", 1 + 2 * 256 + 3 * 65536);
    ini.writeInteger("Colors", "graphic", 0 + 0 * 256 + 255 * 65536);
  }
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  const DisplaySetup& d = c().Display();
  EXPECT_EQ(d.text, (MonitorColor{10, 20, 30}));
  EXPECT_EQ(d.background, (MonitorColor{200, 100, 0}));
  EXPECT_EQ(d.grid, (MonitorColor{1, 2, 3}));
  EXPECT_EQ(d.grid2, d.grid);
  EXPECT_EQ(d.trace, (MonitorColor{0, 0, 255}));
  // Without any key the defaults: white text, R 0 G 64 B 128 background.
  window.reset();
  std::filesystem::remove(home / "DTAFB" / "ecg.ini");
  open(cardiomodule(), FtdiDeviceSimulator::Timing::RealTime);
  window->show();
  EXPECT_EQ(c().Display().text, kWhite);
  EXPECT_EQ(c().Display().background, (MonitorColor{0, 64, 128}));
  EXPECT_EQ(c().Display().grid, kSilver);
  EXPECT_EQ(c().Display().trace, (MonitorColor{255, 255, 128}));
  // The image shows the background between the traces' rows.
  const QImage& img = window->MonitorDisplay().Display().Image();
  ASSERT_GT(img.width(), 100);
  int background = 0;
  for (int x = 5; x < img.width(); x += 37) background += near(img.pixelColor(x, 1), c().Display().background);
  EXPECT_GT(background, 0);
}

}  // namespace

namespace {

// A redraw request (the lead buttons raise one) waits, through later set-ups,
// until the display list's first buffer holds 2000 samples; then the display
// is drawn again from the buffers, once.
TEST(MonitorSweep, ARedrawRequestRedrawsFromTheBuffersOnceTheyHold2000Samples) {
  for (const bool requested : {true, false}) {
    SCOPED_TRACE(requested ? "requested" : "not requested");
    SweepFixture f(12, {0});
    TChanelsMonitor d(f.list);
    DisplaySetup s;
    s.rows = 1;
    s.rowLayout = true;
    s.verticalScale = 1.0;
    s.recountRequested = requested;
    d.SetSize(3000, 300);
    d.Apply(s);
    s.recountRequested = false;
    d.Apply(s);  // a later set-up (a key) keeps the request
    EXPECT_EQ(d.Setup().recountRequested, requested);
    // The buffers hold +50 while the live drawing gets -50, so the image
    // tells which of the two was drawn last.
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard lock(f.list.Lock());
        for (int ch = 0; ch < 12; ++ch) f.list.Chanel(ch).Buffer.Put(50);
      }
      d.DrawSelection(TSelections(12, -50), true);
    }
    const int centre = d.RowCentre(0, 0);
    EXPECT_EQ(near(d.Image().pixelColor(1000, centre - 50), s.trace), requested);
    EXPECT_EQ(near(d.Image().pixelColor(1000, centre + 50), s.trace), !requested);
    EXPECT_FALSE(d.Setup().recountRequested);
  }
}

}  // namespace
