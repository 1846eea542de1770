/*
 * Runs the acquisition behind the monitor window: it builds the processing chain, attaches a
 * device provider to it, supervises the signal and hands the finished recording to the caller's
 * ECG object. Selections enter at the hub; the averager, converter and accumulator follow one
 * behind the other, while the line filter takes its own branch from the hub to the range check.
 * These stages run on the provider's threads, so what concerns the view is posted to the window
 * and state shared by both sides is atomic or locked. The chain must exist before a provider is
 * attached, and the provider must be gone before the chain is freed. A recording ends by stopping
 * the flow, taking the data and then closing the window with a result.
 */
#include "monitor/MonitorController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "core/Paths.h"
#include "monitor/KvxUsbProvider.h"

namespace talvesk::monitor {
namespace {

// The device number the workstation hands over is the cardiomodule's firmware
// number, unsigned as the libraries read it (a failed read, -1, is above 100).
std::uint32_t DeviceNumberOf(const TW12ECGObj& ecg) { return static_cast<std::uint32_t>(ecg.FirmwareNumber); }

// The steady clock keeps pulse lengths right when the wall clock is changed. m_autoCalmStartNs
// stores these readings and uses 0 for "no pulse".
std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Pads with at most one zero: 7 gives "07", 12 gives "12" and 123 stays "123". The value is
// expected not to be negative.
std::string twoDigits(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "0.0" with the library's decimal comma.
std::string oneDecimal(double v) {
  char buf[32];
  // The value is rounded to tenths before printing, with halves going to the even tenth in the
  // default rounding mode: 12.25 becomes 122.5, then 122, and prints as 12.2.
  std::snprintf(buf, sizeof buf, "%.1f", std::nearbyint(v * 10.0) / 10.0);
  std::string s = buf;
  // Under a C locale that already prints a comma there is no point to replace, so the text comes
  // out the same.
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

StatusCell switchCell(bool on) {
  StatusCell c;
  c.text = on ? "Вкл" : "Выкл";
  c.color = on ? kLightGrey : kLightRed;
  return c;
}

// Joins two bytes, low byte first, and reads them as signed: FF FF gives 65535 and then -1. There
// is no bounds check; the caller must ensure that at + 1 lies inside the vector.
std::int16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

// Red is the lowest byte, then green, then blue: 8404992 is 128 x 65536 + 64 x 256 + 0, so it
// gives red 0, green 64, blue 128. Going through unsigned keeps the shifts defined for a negative
// number, and the top byte is dropped.
MonitorColor ColorFromIni(int value) {
  const auto u = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>((u >> 8) & 0xFF),
          static_cast<std::uint8_t>((u >> 16) & 0xFF)};
}

// The inverse of ColorFromIni for its three bytes. The largest result, 16777215, fits an int.
int ColorToIni(MonitorColor c) { return c.r + 256 * c.g + 65536 * c.b; }

std::filesystem::path MonitorController::SettingsDirFor(const std::filesystem::path& programDir,
                                                        const std::filesystem::path& windowsDir) {
  // The Windows directory wins only when it already holds ecg.ini. Without the test for an empty
  // path, the check would look for ecg.ini in the current directory.
  if (!windowsDir.empty() && std::filesystem::is_regular_file(windowsDir / "ecg.ini")) return windowsDir;
  // When the lookup yields nothing, the DTAFB path is returned all the same and is not created
  // here.
  return paths::findNoCase(programDir, "dtaFB").value_or(programDir / "DTAFB");
}

// A variant's fixed threshold goes before the device number. 13 and 14 lie inside 1..100, so they
// must be tested before that range. Number 0 and numbers above 100 get 480, including a failed
// read, which arrives here as 4294967295.
int MonitorController::RangeThresholdFor(const KvxVariant& variant, std::uint32_t deviceNumber) {
  if (variant.fixedRangeThreshold > 0) return variant.fixedRangeThreshold;
  if (deviceNumber == 13 || deviceNumber == 14) return 700;
  if (deviceNumber >= 1 && deviceNumber <= 100) return 960;
  return 480;
}

// The factor for raw samples. A variant whose device scales by itself gets 1.0, whatever the
// correction. Otherwise numbers 3, 13 and 14 start at 1.0 and the others at 0.51, and a correction
// of exactly 1 lowers that to 0.94 or 0.48.
double MonitorController::SampleScaleFor(const KvxVariant& variant, std::uint32_t deviceNumber,
                                         std::uint8_t correction) {
  if (variant.deviceScalesSamples) return 1.0;
  const bool full = deviceNumber == 3 || deviceNumber == 13 || deviceNumber == 14;
  double scale = full ? 1.0 : 0.51;
  if (correction == 1) scale -= full ? 0.06 : 0.03;
  return scale;
}

// Turns a selection count into time. At 250 Hz, 22500 gives "01:30" and 918750 gives "01:01:15";
// the hours appear from the first full hour on. A rate of 0 or less falls back to 250, which also
// keeps the divisions below valid.
std::string MonitorController::ClockText(std::int64_t n, int rate) {
  if (rate <= 0) rate = 250;
  const std::int64_t hour = std::int64_t{rate} * 3600, minute = std::int64_t{rate} * 60;
  const std::int64_t h = n / hour, m = (n % hour) / minute, s = (n % minute) / rate;
  std::string text = twoDigits(m) + ":" + twoDigits(s);
  if (h > 0) text = twoDigits(h) + ":" + text;
  return text;
}

// Prepares settings, chain and view but opens no device; that waits for StartProcess. The
// session's ECG object is dereferenced here, so it must already exist.
MonitorController::MonitorController(const MonitorSession& session, IMonitorHost& host, ProviderFactory factory,
                                     std::filesystem::path settingsDir, MonitorTimings timings)
    : m_session(session),
      m_host(host),
      m_factory(std::move(factory)),
      m_timings(timings),
      m_settingsFile(std::move(settingsDir) / "ecg.ini"),
      m_longBlock(static_cast<std::size_t>(kLongBlockRows) * kLongBlockRowLength, 0),
      m_longWriter(session.MonitorFrequency() == 250 ? 250 : 200) {
  // A restart time of 0 or less in the timings means "use the variant's own wait".
  if (m_timings.restartMs <= 0) m_timings.restartMs = static_cast<int>(session.Variant().restartWait.count());
  const TW12ECGObj& ecg = *session.CallerECG();
  m_rings.RangeThreshold = RangeThresholdFor(session.Variant(), DeviceNumberOf(ecg));
  {
    const IniFile ini(m_settingsFile);
    // The step indexes the three-entry tables of ShowGain, so a value from the file must be held
    // to 0..2; 7 is taken as 2.
    m_gainStep = std::clamp(ini.readInteger("options", "VoltOnLine", 0), 0, 2);
    m_fullEcgView = ini.readBool("options", "FullECGView", false);
    m_withOutRlf = ini.readBool("options", "WithOutRLF", false);
    m_speedFlag = ini.readBool("options", "SpeedOnLine", true);
    // Kept for the log line's label; the limit in force comes from the device number.
    m_bandControlRange = ini.readInteger("Options", "BandControlRange", 500);
  }
  DeviceSearchDone.store(false);
  m_rings.NullControl = false;
  m_displayList.SetChanelCount(TSelectionsConverter8To12::kLeads);
  BuildPipeline();
  m_sampleScale = SampleScaleFor(session.Variant(), DeviceNumberOf(ecg), ecg.MonitorMode);
  ResetElectrodeIndicators();
  ShowSwitches();
}

MonitorController::~MonitorController() {
  // The provider's threads are joined before the stages they feed go.
  if (m_running) {
    // StopProcess calls into the host and the analysis and may throw. An exception leaving a
    // destructor would end the program, so it is swallowed and the clean-up below still runs.
    try {
      StopProcess();
    } catch (...) {
    }
  }
  // Does little after a complete StopProcess, but when that was cut short by an exception this is
  // what releases the provider before the chain it feeds.
  SetProvider(nullptr);
  FreePipeline();
  *m_alive = 1;
}

// Wraps a task so that it is dropped if the controller has gone by the time the host runs it: the
// weak pointer no longer locks, or the flag is no longer 0. This holds as long as the host runs
// tasks on the thread that also destroys the controller, since otherwise the controller could go
// in the middle of a task.
void MonitorController::PostToWindow(std::function<void()> task) {
  std::weak_ptr<int> alive = m_alive;
  m_host.Post([alive, task = std::move(task)] {
    if (auto a = alive.lock(); a && *a == 0) task();
  });
}

// The long-lead recording proper: mode 1 with VisLead -1, the whole lead set. Mode 1 with one
// chosen lead is recorded through the accumulator like the other modes.
bool MonitorController::LongLeadMode() const {
  return m_session.KVXMode() == 1 && m_session.CallerECG()->VisLead == -1;
}

// --- The pipeline ---------------------------------------------------------

void MonitorController::BuildPipeline() {
  // Creates the stages from source to consumer, since a later stage is given a pointer to an
  // earlier one. No provider is attached yet; SetProvider does that. The callbacks of the stages
  // are bound here as well, so after FreePipeline the whole method has to run again.
  m_pipelineProvider.store(nullptr);
  m_hub = std::make_unique<TChanels>();
  m_averager = std::make_unique<TAverager>(m_hub.get(), 2);
  m_averager->SetRecordingRate(m_session.MonitorFrequency());
  m_averager->SetPacemaker(m_session.CallerECG()->Pacemaker);
  m_lineFilter = std::make_unique<TLineFilter>(m_hub.get(), 125);
  m_lineFilter->OnSelections = [this](const TSelections& s) { CheckRange(s); };
  m_converter = std::make_unique<TSelectionsConverter8To12>(m_averager.get(), m_rings);
  // The device's electrode marks stand in the order of the inputs.
  m_converter->SetMarkInputs(TSelectionsConverter8To12::kIdentityMarkInputs);

  // The live analysis works on 200 Hz recordings of the whole lead set.
  const bool wholeSet = m_session.CallerECG()->VisLead == -1;
  // The conditions are applied in turn and a later one overrides: mode 0 gives 3 leads, but at 200
  // Hz with the whole lead set the caller's lead count replaces it. The number also decides how
  // many rows WriteLongBlock stores: 3 for 3, otherwise 8.
  m_analysisLeadCount = 0;
  if (m_session.KVXMode() == 1 && wholeSet) m_analysisLeadCount = m_session.CallerLeadCount();
  if (m_session.KVXMode() == 0) m_analysisLeadCount = 3;
  if (m_session.MonitorFrequency() == 200 && wholeSet) m_analysisLeadCount = m_session.CallerLeadCount();
  // The feed is looked at only here, when the chain is built, so a feed supplied later takes
  // effect with the next build.
  if (m_analysisFeed && m_session.MonitorFrequency() == 200 && wholeSet) {
    m_converter->OnAnalyzeSelection = [this] {
      const int rows = std::min(m_analysisLeadCount, m_rings.RingRow.load());
      const int pos = m_rings.RingPos.load();
      // Sized and zeroed before the rows are copied in; the max keeps a negative row count from
      // turning into a huge size.
      m_analysisLeads.assign(static_cast<std::size_t>(std::max(rows, 0)), 0);
      for (int r = 1; r <= rows; ++r) m_analysisLeads[static_cast<std::size_t>(r - 1)] = m_rings.Lead(r, pos);
      const AnalysisResult result = m_analysisFeed(m_analysisLeads, m_analysisLeadCount);
      // Picked up by SelectionSaved on the window's side, which then starts its count of saved
      // selections over.
      if (result.windowAnalysed) m_windowAnalysed.store(true);
      // The exchange stores the new rate and compares it with the old one in a single step, so the
      // window gets a task when the rate changes and not for each selection analysed.
      if (result.heartRate != m_heartRate.exchange(result.heartRate)) {
        const int hr = result.heartRate;
        PostToWindow([this, hr] { ShowHeartRate(hr); });
      }
    };
  }

  // Starts with capacity 0; SetSelectionsSaving sets the real length once the mode is known.
  m_accumulator = std::make_unique<TSelectionsAccumulator>(m_converter.get(), 0);
  m_accumulator->OnSelections = [this](const TSelections&) { PostToWindow([this] { SelectionSaved(); }); };
  CancelSelectionsSaving();
  // The selection is captured by value, because the task runs later, when the reference passed in
  // may no longer be valid.
  m_displayList.OnSelections = [this](const TSelections& s) {
    PostToWindow([this, s] { ShowSelection(s); });
  };
  m_running = false;
}

// Frees from the last consumer back to the hub, the reverse of the build, so no stage goes while a
// later one still points to it. The provider must already be detached, as its threads run these
// stages.
void MonitorController::FreePipeline() {
  m_displayList.SetSource(nullptr);
  m_accumulator.reset();
  m_converter.reset();
  m_lineFilter.reset();
  m_averager.reset();
  m_hub.reset();
}

// With acquisition idle and no provider, the chain is rebuilt at once with the new feed. Otherwise
// the feed is kept and takes effect at the next build, for example in DoRestart.
void MonitorController::SetAnalysisFeed(AnalysisFeed feed, std::function<void()> onStop) {
  m_analysisFeed = std::move(feed);
  m_analysisStop = std::move(onStop);
  // The converter is bound again for the feed.
  if (!m_running && !m_provider) {
    FreePipeline();
    BuildPipeline();
  }
}

// Replaces the provider; null just detaches the present one. The old provider is fully taken down
// before the new one is attached, but the new one has already been constructed by then, being the
// argument.
void MonitorController::SetProvider(std::unique_ptr<TKVXSelectionsProviderAbstract> provider) {
  if (m_provider) {
    m_provider->Enabled.store(false);
    // Freed first: its destructor joins the threads that run the stages, so
    // nothing of the chain runs once it is gone.
    m_provider.reset();
    // CheckRange reads this pointer on the provider's threads, so it is cleared once those threads
    // have been joined.
    m_pipelineProvider.store(nullptr);
    // StartProcess gave the converter addresses of members inside the provider. They point to
    // freed memory from now on and must be taken back before the converter is used again.
    if (m_converter) {
      m_converter->SetProviderMarks(nullptr);
      m_converter->SetCommonOffRef(nullptr);
    }
    // The hub's source has been destroyed above, so the hub is told to drop it.
    if (m_hub) m_hub->ForgetSource();
  }
  if (!provider) {
    m_view.processing = StatusCell{};
    ResetElectrodeIndicators();
    return;
  }
  // The atomic pointer for the pipeline is set before the hub gets its source, so that CheckRange
  // finds a provider from the first selection on.
  m_provider = std::move(provider);
  m_pipelineProvider.store(m_provider.get());
  m_hub->SetSource(m_provider.get());
  UpdateChain();
  m_provider->OnProvided = [this](TSelectionsProvider&) { PostToWindow([this] { UpdateStatus(); }); };
  m_view.processing = StatusCell{};
  ResetElectrodeIndicators();
}

void MonitorController::UpdateChain() {
  m_averager->UpdateChain();
  m_lineFilter->UpdateChain();
  m_accumulator->UpdateChain();
  m_converter->UpdateChain();
}

// --- Start and stop ---------------------------------------------------------

void MonitorController::StartProcess() {
  // Asking for a second start only informs the user. The rest goes in a fixed order: provider,
  // converter links, display and recording by mode, device channels, indicators, and Enabled at
  // the very end.
  if (m_running) {
    m_host.Inform("processing already started!");
    return;
  }
  // The factory runs before SetProvider is entered, so if it throws, m_running is still false and
  // the view has not been touched.
  SetProvider(m_factory(m_sampleScale));
  TKVXSelectionsProviderAbstract& p = *m_provider;
  p.SampleScale.store(m_sampleScale);
  m_converter->SetProviderMarks(&p.ElectrodeMarks);
  m_converter->SetCheckSwitch(&m_electrodeControl);
  m_converter->SetCommonOffRef(&p.CommonElectrodeOff);
  // Cleared before SetUpDisplayByMode, which turns it on again for the D, A, J leads;
  // SelectElectrodeChannels then reads the result.
  m_converter->BipolarMode = false;

  m_displayList.SetSource(m_converter.get());
  // One grid step is a 25th of the screen's work width: 1920 pixels give 76.8, rounded to 77. The
  // minimum of 1 on the next line keeps the vertical scale above zero on a tiny or unknown screen.
  const int step = static_cast<int>(std::nearbyint(m_host.ScreenWorkWidth() / 25.0));
  m_display.gridStepX = m_display.gridStepY = std::max(step, 1);
  m_display.samplesPerPixel = 1.0;
  m_display.verticalScale = m_display.gridStepY / 100.0;
  m_display.rows = 1;
  m_display.rowLayout = true;
  {
    // ShowLeadSet only switches channels on, so what an earlier start left on has to be cleared
    // first.
    std::lock_guard lock(m_displayList.Lock());
    for (int i = 0; i < m_displayList.Count(); ++i) {
      m_displayList.Chanel(i).Active = false;
      m_displayList.Chanel(i).Shown = false;
    }
  }
  ShowLeadSet();
  m_view.withOutRlfVisible = m_session.KVXMode() == 0 && m_session.CallerLeadCount() == 12;
  m_view.withOutRlfStruck = m_withOutRlf;
  SetUpDisplayByMode();
  ReadColors();
  m_display.freeze = false;

  // Derives the device inputs from the active display channels, so it must follow
  // SetUpDisplayByMode; the indicators below are in turn derived from those inputs.
  SelectElectrodeChannels();
  m_running = true;
  EnableElectrodeIndicators();
  // The width is a divisor below; the minimum of 1 covers a display that has no size yet.
  const int width = std::max(m_host.DisplayWidth(), 1);
  const int mode = m_session.KVXMode();
  if (mode == 1)
    m_display.samplesPerPixel = m_session.MonitorFrequency() * 10.0 / width;
  else if (m_savingCount > 0)
    m_display.samplesPerPixel = static_cast<double>(m_savingCount) / width / m_display.rows;
  // Overrides the scale chosen above. At 250 Hz, 2500 samples over the width are ten seconds and
  // 1250 are five; a display 1000 pixels wide thus gets 2.5 or 1.25 samples per pixel.
  if ((mode == 0 || mode == 15) && !m_fullEcgView) m_display.samplesPerPixel = (m_speedFlag ? 2500.0 : 1250.0) / width;
  ShowSpeed();
  ShowGain();
  m_view.statusShown = true;
  m_view.displayShown = true;
  m_host.DisplayChanged();

  // The device starts with one calming pulse.
  p.SetNormalizing(true);
  // The pulse begun above is ended by this timer: TimerFired switches normalizing off again.
  m_host.SetTimer(MonitorTimer::Norm, true, m_timings.normMs);
  // 0 marks the starting pulse as not caused by the range control, so UpdateStatus reports calming
  // and not a signal beyond the limits.
  m_autoCalmStartNs = 0;
  SetElectrodeControl(true);
  ShowSwitches();
  // Set last, when the chain, the channels, the display and the recording are in place.
  p.Enabled.store(true);
  m_host.ViewChanged();
}

void MonitorController::StopProcess() {
  // Throws when nothing is running, so callers test m_running or Active first. The provider goes
  // before the rings are cleared, because its threads write to them.
  if (!m_running) throw std::runtime_error("processing is not running");
  CancelSelectionsSaving();
  if (m_provider) m_provider->Enabled.store(false);
  SetProvider(nullptr);
  m_running = false;
  m_displayList.SetSource(nullptr);
  m_view.displayShown = false;
  // Taken after the provider has gone, when the count can no longer grow, and before the count is
  // cleared on the next line.
  m_recordedTotal = m_rings.SelectionCount.load();
  m_rings.SelectionCount = 0;
  m_rings.ConverterSampleCount = 0;
  std::fill(m_rings.LeadRing.begin(), m_rings.LeadRing.end(), std::int16_t{0});
  std::fill(m_rings.RawRing.begin(), m_rings.RawRing.end(), std::int16_t{0});
  m_rings.RingWriteCount = 0;
  m_rings.RingPos = 0;
  // Told after the provider's threads have been joined, so no further call of the feed follows it.
  if (m_analysisStop) m_analysisStop();
  m_host.ViewChanged();
}

// Only schedules the restart; DoRestart does the work when the timer fires. Requests made
// meanwhile are ignored, so several causes at once lead to one restart.
void MonitorController::RestartAcquisition() {
  if (m_restartPending) return;
  m_restartPending = true;
  m_view.resetEnabled = false;
  m_host.ViewChanged();
  m_host.SetTimer(MonitorTimer::Restart, true, m_timings.restartMs);
}

void MonitorController::DoRestart() {
  // The timer is switched off first, which makes it fire once per request even if the restart
  // below throws.
  m_host.SetTimer(MonitorTimer::Restart, false, 0);
  ++m_restarts;
  // Whatever fails here, the reset button comes back for another try.
  struct Done {
    MonitorController& c;
    ~Done() {
      c.m_restartPending = false;
      c.m_view.resetEnabled = true;
      c.m_host.ViewChanged();
    }
  } done{*this};
  // StopProcess throws when nothing runs, hence the test. The provider is released again below for
  // a start that failed after the provider had been attached but before m_running was set.
  if (m_running) StopProcess();
  SetProvider(nullptr);
  FreePipeline();
  // A new chain, not just a new provider: all stages begin without leftovers, and a feed set while
  // the acquisition was running is bound now.
  BuildPipeline();
  const TW12ECGObj& ecg = *m_session.CallerECG();
  m_sampleScale = SampleScaleFor(m_session.Variant(), DeviceNumberOf(ecg), ecg.MonitorMode);
  m_running = false;
  StartProcess();
}

void MonitorController::Show() {
  m_view.withOutRlfStruck = m_withOutRlf;
  // May throw when the device cannot be opened; the settings and timers below are then left alone.
  StartProcess();
  const IniFile ini(m_settingsFile);
  m_isoStabilisation = ini.readBool("Options", "IsoStabilisation", false);
  if (ini.readBool("Options", "AutoEnd", false)) m_host.SetTimer(MonitorTimer::AutoEnd, true, m_timings.autoEndMs);
  m_view.longLeadPanel = LongLeadMode();
  // Range control begins switched on each time the window is shown. A restart does not come
  // through here, so the user's choice by F6 outlives it.
  m_rangeControl = true;
  // Button 3, the whole lead set, is in force; the three single-lead buttons are free to be
  // clicked.
  m_view.leadButtons = {kLeadButtonOff, kLeadButtonOff, kLeadButtonOff, kLeadButtonOn};
  ShowSwitches();
  m_host.FocusMonitor();
  m_host.ViewChanged();
}

// --- Display set-up ---------------------------------------------------------

void MonitorController::ShowLeadSet() {
  // Bit i of the lead set stands for lead i, 1 to 12, on display channel i - 1; bit 0 is not used,
  // so the full set is 0x1FFE. Channels are only switched on here, and the caller clears them
  // beforehand where that is needed.
  std::uint32_t shown = 0;
  std::lock_guard lock(m_displayList.Lock());
  for (int i = 1; i <= 12; ++i) {
    if (!(m_session.LeadSet() & (1u << i))) continue;
    m_displayList.Chanel(i - 1).Active = true;
    shown |= 1u << i;
  }
  m_rings.ShownLeadSet = shown;
}

// Puts D, A and J on display channels 0..2 for Nehb code 1 and on 6..8 otherwise;
// HandOverRecording looks for them in the same places. It takes no lock itself: the caller holds
// that of the display list.
void MonitorController::SetNebLeads() {
  m_converter->BipolarMode = true;
  const int first = m_session.NebCode() == 1 ? 0 : 6;
  static constexpr std::array<const char*, 3> kNames = {"D", "A", "J"};
  for (int k = 0; k < 3; ++k) {
    TChanel& c = m_displayList.Chanel(first + k);
    c.Active = c.Shown = true;
    c.Name = kNames[static_cast<std::size_t>(k)];
  }
}

// Chooses by mode which channels are active and shown, how many rows the display has and how many
// selections are recorded. A mode without a branch returns early and leaves m_savingCount at 0,
// which makes SelectionSaved do nothing.
void MonitorController::SetUpDisplayByMode() {
  const int mode = m_session.KVXMode();
  const int callerSamples = m_session.CallerSamplesPerLead();
  const std::int16_t longLead = m_session.CallerECG()->VisLead;
  std::unique_lock lock(m_displayList.Lock());
  // ShowLeadSet takes the display list's lock itself, so the lock is let go for the call and taken
  // back. ShowLeadSet marks the leads active; this adds that they are shown.
  auto showLeadSet = [&] {
    lock.unlock();
    ShowLeadSet();
    lock.lock();
    for (int i = 1; i <= 12; ++i)
      if (m_session.LeadSet() & (1u << i)) m_displayList.Chanel(i - 1).Shown = true;
  };
  // With false the shown flags stay as they were and only the active flags are cleared.
  auto allOff = [&](bool shownToo) {
    for (int i = 0; i < m_displayList.Count(); ++i) {
      m_displayList.Chanel(i).Active = false;
      if (shownToo) m_displayList.Chanel(i).Shown = false;
    }
  };
  int saving = 0;
  m_display.rows = 1;
  const bool leadsOf24 = m_session.Variant().modes24And25ShowLeads;
  if (mode == 0 || mode == 15) {
    showLeadSet();
    // ApplyWithOutRlf on the next line goes by Header.Strok, so the caller's lead count is passed
    // to the ECG object first.
    m_session.CallerECG()->SetStrok(static_cast<std::uint8_t>(m_session.CallerLeadCount()));
    ApplyWithOutRlf();
    saving = callerSamples;
  } else if (mode == 1) {
    m_rings.ShownLeadSet = 0;
    lock.unlock();
    ShowLeadSet();
    lock.lock();
    if (m_session.NebCode() == 0) {
      // The whole set stays active here; with a single long lead only its own channel is shown.
      // VisLead counts from 0, so a value of 1 shows lead 2.
      for (int i = 1; i <= 12; ++i)
        if (m_session.LeadSet() & (1u << i)) m_displayList.Chanel(i - 1).Shown = longLead == -1 || longLead == i - 1;
      const int rate = m_session.MonitorFrequency();
      // Ninety seconds go into the long-lead file in blocks of 30 s; the
      // container's length is 22500 samples at 250 Hz and 18000 at 200 Hz.
      const bool ninety = callerSamples == 22500 || callerSamples == 90 * rate;
      // With the whole lead set, a 90-second recording is saved block by block: 18000 samples at
      // 200 Hz become blocks of 6000. With one chosen lead it stays a single recording of 18000.
      saving = ninety && longLead == -1 ? (rate == 200 ? 6000 : 7500) : callerSamples;
      // Ten seconds go into a row: 30 s take three rows and 60 s six, while 180 s are held at
      // eight. Another length keeps one row.
      if (callerSamples == 6000 || callerSamples == 7500) m_display.rows = 3;
      if (callerSamples == 12000 || callerSamples == 15000) m_display.rows = 6;
      if (callerSamples == 36000 || callerSamples == 45000) m_display.rows = 8;
    } else {
      allOff(true);
      SetNebLeads();
      saving = callerSamples;
    }
  } else if (mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 17 ||
             ((mode == 24 || mode == 25) && leadsOf24)) {
    showLeadSet();
    saving = callerSamples;
  } else if (mode == 4) {
    allOff(true);
    SetNebLeads();
    saving = callerSamples;
  } else if (mode >= 7 && mode <= 12) {
    if (m_session.NebCode() == 0) {
      showLeadSet();
    } else {
      allOff(false);
      SetNebLeads();
    }
    saving = callerSamples;
  } else if (mode == 16) {
    // V7 to V9 take display channels 6..8 and so the device inputs that belong to them. With the
    // bipolar mode off, SelectElectrodeChannels also asks for the two limb inputs.
    m_converter->BipolarMode = false;
    allOff(true);
    static constexpr std::array<const char*, 3> kNames = {"V7", "V8", "V9"};
    for (int k = 0; k < 3; ++k) {
      TChanel& c = m_displayList.Chanel(6 + k);
      c.Active = c.Shown = true;
      c.Name = kNames[static_cast<std::size_t>(k)];
    }
    saving = callerSamples;
  } else {
    return;  // no lead, no recording: the device and the status still run
  }
  lock.unlock();
  // Throws for a length of 0 or less, so the caller's sample count must be positive in each mode
  // that records.
  SetSelectionsSaving(saving);
}

void MonitorController::ApplyWithOutRlf() {
  // Concerns display channels 2..5, the limb leads that need both of the inputs 0 and 1. Outside
  // mode 0 with 12 leads nothing is changed; within it, a channel is shown if it is active and the
  // user has not hidden the group.
  const bool hide = m_session.KVXMode() == 0 && m_session.CallerECG()->Header.Strok == 12 && m_withOutRlf;
  std::lock_guard lock(m_displayList.Lock());
  for (int i = 2; i <= 5; ++i) {
    TChanel& c = m_displayList.Chanel(i);
    if (m_session.KVXMode() == 0 && m_session.CallerECG()->Header.Strok == 12)
      c.Shown = !hide && c.Active;
  }
}

void MonitorController::ReadColors() {
  // Read afresh at each start, so edited colours appear with the next one. The defaults pass
  // through ColorToIni to have the same number form as the file.
  const IniFile ini(m_settingsFile);
  m_display.text = ColorFromIni(ini.readInteger("Colors", "text", ColorToIni(kWhite)));
  m_display.background = ColorFromIni(ini.readInteger("Colors", "background", ColorToIni({0, 64, 128})));
  m_display.grid = ColorFromIni(ini.readInteger("Colors", "grid", ColorToIni({192, 192, 192})));
  m_display.grid2 = m_display.grid;
  m_display.trace = ColorFromIni(ini.readInteger("Colors", "graphic", ColorToIni({255, 255, 128})));
}

void MonitorController::SelectElectrodeChannels() {
  TKVXSelectionsProviderAbstract& p = *m_provider;
  std::array<bool, 12> active{};
  {
    std::lock_guard lock(m_displayList.Lock());
    for (int i = 0; i < 12 && i < m_displayList.Count(); ++i) active[static_cast<std::size_t>(i)] = m_displayList.Chanel(i).Active;
  }
  std::array<bool, 8> need{};
  if (active[0]) need[0] = true;
  if (active[1]) need[1] = true;
  for (int i = 2; i <= 5; ++i)
    if (active[static_cast<std::size_t>(i)]) need[0] = need[1] = true;
  for (int i = 6; i < 12; ++i) {
    if (!active[static_cast<std::size_t>(i)]) continue;
    if (!m_converter->BipolarMode.load()) need[0] = need[1] = true;
    need[static_cast<std::size_t>(i - 4)] = true;
  }
  std::lock_guard lock(p.Lock());
  for (int c = 0; c < p.Count() && c < 8; ++c) p.Chanel(c).Active = need[static_cast<std::size_t>(c)];
}

// Indicators 0..7 follow the device inputs chosen by SelectElectrodeChannels; 8 and 9 are enabled
// whatever the lead set. UpdateStatus colours enabled indicators only.
void MonitorController::EnableElectrodeIndicators() {
  std::array<bool, 8> active{};
  {
    std::lock_guard lock(m_provider->Lock());
    for (int c = 0; c < m_provider->Count() && c < 8; ++c) active[static_cast<std::size_t>(c)] = m_provider->Chanel(c).Active;
  }
  for (int e = 0; e < 8; ++e) m_view.electrodes[static_cast<std::size_t>(e)].enabled = active[static_cast<std::size_t>(e)];
  m_view.electrodes[8].enabled = true;
  m_view.electrodes[9].enabled = true;
  m_view.deviceStatusShown = true;
}

void MonitorController::ResetElectrodeIndicators() {
  for (std::size_t e = 0; e < m_view.electrodes.size(); ++e) {
    StatusCell c;
    c.text = kElectrodeNames[e];
    c.enabled = false;
    m_view.electrodes[e] = c;
  }
  m_view.deviceStatusShown = false;
}

// Without a provider the switch keeps its old value. The channels' own limits are opened to the
// largest int both when switching on and off, so the limit in force is the threshold used by
// CheckRange. The converter holds the address of m_electrodeControl and sees the change at once.
void MonitorController::SetElectrodeControl(bool on) {
  if (!m_provider) return;
  {
    std::lock_guard lock(m_provider->Lock());
    for (int c = 0; c < m_provider->Count(); ++c) m_provider->Chanel(c).Range = 2147483647;
  }
  m_electrodeControl = on ? 1 : 0;
}

void MonitorController::ShowSpeed() {
  const int mode = m_session.KVXMode();
  double speed = 25.0;
  // Works out the time of one of the 25 grid steps and takes the step as 10 mm: 2500 samples at
  // 250 Hz in one row are 10 s, so 0.4 s per step and 25 mm/s. 5000 samples give "12,5". Mode 1
  // stays at 25.
  if (mode != 1 && m_savingCount > 0)
    speed = 10.0 / (static_cast<double>(m_savingCount) / 250.0 / m_display.rows / 25.0);
  if ((mode == 0 || mode == 15) && !m_fullEcgView) speed = m_speedFlag ? 25.0 : 50.0;
  m_view.speed = oneDecimal(speed) + " мм/с";
}

void MonitorController::ShowGain() {
  const bool mm = IniFile(m_settingsFile).readInteger("options", "VoltView", 0) != 0;
  static constexpr std::array<double, 3> kDivisors = {100.0, 200.0, 400.0};
  static constexpr std::array<const char*, 3> kMm = {"1 мВ = 10 мм", "1 мВ = 5 мм", "1 мВ = 2.5 мм"};
  static constexpr std::array<const char*, 3> kCm = {"1 мВ/см", "2 мВ/см", "4 мВ/см"};
  const auto s = static_cast<std::size_t>(m_gainStep);
  // A higher step halves the trace: a grid step of 77 pixels gives a scale of 0.77, then 0.385,
  // then 0.1925. This replaces the provisional scale from StartProcess, so gridStepY must already
  // be set.
  m_display.verticalScale = m_display.gridStepY / kDivisors[s];
  m_view.gain = mm ? kMm[s] : kCm[s];
}

void MonitorController::ShowSwitches() {
  m_view.bandControl = switchCell(ElectrodeControl());
  m_view.isoControl = switchCell(m_rangeControl.load());
  m_view.stabControl = switchCell(m_isoStabilisation);
}

// --- Supervision ------------------------------------------------------------

void MonitorController::CheckRange(const TSelections& selection) {
  // Judges the line filter's output on the provider's threads. It therefore takes the provider
  // from the atomic pointer and not from m_provider, which the window's side replaces.
  if (!m_rangeControl.load()) return;
  TKVXSelectionsProviderAbstract* p = m_pipelineProvider.load();
  if (!p) return;
  const int threshold = m_rings.RangeThreshold.load();
  bool out = false;
  {
    std::lock_guard lock(p->Lock());
    const int n = std::min<int>(p->Count(), static_cast<int>(selection.size()));
    for (int i = 0; i < n && !out; ++i) {
      if (!p->Chanel(i).Active) continue;
      // The comparison is strict: with a threshold of 960, 960 passes while 961 and -961 are out.
      // The other two conditions are not tied to one channel, so when they hold, the first active
      // channel is the one recorded as out of range.
      if (std::abs(selection[static_cast<std::size_t>(i)]) > threshold || p->ElectrodesRestored.load() ||
          m_rings.BandControlUp.load()) {
        out = true;
        m_outOfRangeChannel = i;
      }
    }
  }
  p->OutOfRange = out;
  // A pulse is begun only when none is under way; otherwise each further bad selection would move
  // the start time and the pulse would not end.
  if (out && m_autoCalmStartNs.load() == 0) {
    p->SetNormalizing(true);
    m_autoCalmStartNs = nowNs();
    PostToWindow([this] {
      // Tested within the window's task, so a Control timer already running is not started over.
      if (!m_host.TimerOn(MonitorTimer::Control)) m_host.SetTimer(MonitorTimer::Control, true, m_timings.controlMs);
    });
  }
  // Loaded again, since the block above may just have set it. The start may also come from
  // SelectionSaved, whose pulse ends here in the same way.
  const std::int64_t start = m_autoCalmStartNs.load();
  // The length is checked as selections arrive, not by a timer. After the closing off, on, off
  // sequence the start returns to 0, so a signal still out of range begins a new pulse with the
  // next selection.
  if (start > 0 && nowNs() - start > std::chrono::nanoseconds(m_timings.calmPulse).count()) {
    p->SetNormalizing(false);
    p->SetNormalizing(true);
    p->SetNormalizing(false);
    m_autoCalmStartNs = 0;
  }
}

// Rebuilds the status cell and the electrode indicators. It arrives as a posted task, so the
// provider may already have been detached.
void MonitorController::UpdateStatus() {
  if (!m_provider) return;
  TKVXSelectionsProviderAbstract& p = *m_provider;
  StatusCell& st = m_view.processing;
  auto lightRed = [&](const std::string& text, const std::string& hint) {
    st.color = kLightRed;
    st.font = kBlack;
    st.text = text;
    st.hint = hint;
  };
  const int mode = m_session.KVXMode();
  if (p.NoSignal.load()) {
    lightRed(kNoLinkText, "Нет сигнала с кардиомодуля");
    // In these modes the saved stretch must be unbroken, so a lost link makes the count begin
    // again.
    if (mode == 0 || mode == 15) m_savedCount = 0;
    // The flag starts the Reset timer once per loss. If the link returns first, the flag is
    // cleared below and the timer's handler then does nothing.
    if (!m_waitingForLink) {
      m_waitingForLink = true;
      m_host.SetTimer(MonitorTimer::Reset, true, m_timings.resetMs);
    }
  } else {
    m_waitingForLink = false;
    // The range control's own pulse answers a signal beyond the limits, and
    // the status says so rather than only that the device is calming.
    const bool rangePulse = m_autoCalmStartNs.load() > 0;
    if (p.NormalizingOn.load() && !rangePulse) {
      lightRed(kCalmingText, kCalmingText);
    } else if (p.OutOfRange.load() || rangePulse) {
      lightRed(kOutOfRangeText, "сигнал вышел за пределы допустимого");
    } else {
      st.color = kGreen;
      st.font = kBlack;
      st.text = st.hint = kLinkGoodText;
    }
  }

  TInvalidChanels off;
  p.GetInvalidChanels(off);
  auto isOff = [&](int e) { return std::find(off.begin(), off.end(), e) != off.end(); };
  for (int e = 0; e < 10; ++e) {
    StatusCell& c = m_view.electrodes[static_cast<std::size_t>(e)];
    if (!c.enabled || isOff(e)) continue;
    // While CheckRange has a channel on record, indicators 0..7 may turn green only from silver. A
    // red one thus stays red until the Control timer clears the record; 8 and 9 are not held back.
    if (e <= 7 && m_outOfRangeChannel.load() != -1 && !(c.color == kSilver)) continue;
    c.color = kGreen;
    c.font = kBlack;
    c.hint.clear();
  }
  for (int e = 0; e < 10; ++e) {
    StatusCell& c = m_view.electrodes[static_cast<std::size_t>(e)];
    if (!c.enabled || !isOff(e)) continue;
    c.color = kLightRed;
    c.font = kBlack;
    c.hint = kElectrodeOffHint;
  }
  // Selections the link lost since the last notice.
  const auto losses = static_cast<int>(p.GetLosses());
  // Shown when the count has grown since the last status, over the link text set above and until
  // the next status. A new provider with a lower count simply sets the comparison value back.
  if (losses > m_lastLosses) lightRed("потери (" + std::to_string(losses) + ")", {});
  m_lastLosses = losses;
  ShowSwitches();
  m_host.ViewChanged();
}

void MonitorController::ShowSelection(const TSelections& selection) {
  ++m_windowSelections;
  const int mode = m_session.KVXMode();
  // In mode 1 the clock shows all selections since the start. Elsewhere it shows the saved
  // stretch, so it returns to zero when bad contact resets that count.
  const std::int64_t n = mode == 1 ? m_rings.SelectionCount.load() : m_savedCount;
  const int rate = m_session.MonitorFrequency() > 0 ? m_session.MonitorFrequency() : 250;
  const int minutes = static_cast<int>((n % (std::int64_t{rate} * 3600)) / (std::int64_t{rate} * 60));
  const int seconds = static_cast<int>((n % (std::int64_t{rate} * 60)) / rate);
  // Selections arrive hundreds of times a second; the clock's text and the view are refreshed only
  // when the shown second changes.
  if (minutes != m_lastClockMinutes || seconds != m_lastClockSeconds) {
    m_lastClockMinutes = minutes;
    m_lastClockSeconds = seconds;
    const std::string text = ClockText(n, rate);
    if (mode == 1) {
      m_view.longClock = text;
      m_view.clock = text;
    } else {
      m_view.clock = text + "  ";
    }
    m_host.ViewChanged();
  }
  m_host.DisplaySelection(selection);
}

void MonitorController::ShowHeartRate(int value) {
  const std::string text = std::to_string(value);
  if (m_view.heartRate == text) return;
  m_view.heartRate = text;
  m_host.ViewChanged();
}

// --- Recording --------------------------------------------------------------

void MonitorController::SetSelectionsSaving(int n) {
  // Starts a recording of n selections. An earlier one must have been cancelled or fetched, or
  // this throws.
  if (m_savingCount > 0) throw std::runtime_error("could not set selections saving: already in use");
  if (n <= 0) throw std::runtime_error("invalid selections count");
  m_accumulator->SetAccCapacity(n);
  m_savingCount = n;
  m_savedCount = 0;
  m_longBlockPos = 0;
  // The long-lead collection begins at the present write count, so what the ring already holds
  // does not enter the first block.
  m_longReadCursor = m_rings.RingWriteCount.load();
  // Switched on last, as the pipeline may deliver from this moment and the capacity and counters
  // must be set by then.
  m_accumulator->Accumulating = true;
}

// The accumulator may be absent, hence the test. BuildPipeline also calls this, so that a new
// chain starts without a recording.
void MonitorController::CancelSelectionsSaving() {
  if (m_accumulator) m_accumulator->Accumulating = false;
  m_savingCount = 0;
  m_savedCount = 0;
}

// Must be called before StopProcess, which cancels the saving; afterwards the count is 0 and this
// throws. A short recording comes back at full length with zeros at the end.
std::vector<std::uint8_t> MonitorController::GetSavedSelections() {
  if (m_savingCount == 0) throw std::runtime_error("there is not saving selections");
  // The flow stops first, so the zeros come after every recorded selection
  // and no selection of the pipeline lands between them.
  m_accumulator->Accumulating = false;
  m_accumulator->PadWithZeros();
  std::vector<std::uint8_t> block = m_accumulator->GetSelections(m_savingCount);
  m_view.notice.shown = false;
  m_savingCount = 0;
  m_savedCount = 0;
  return block;
}

// SelectionSaved asks this before showing a notice, so the view is not refreshed anew for each
// selection.
bool MonitorController::NoticeShows(const char* text) const {
  return m_view.notice.shown && m_view.notice.text == text;
}

void MonitorController::ShowNotice(const char* text, MonitorColor color, MonitorColor font) {
  m_view.notice.text = text;
  m_view.notice.color = color;
  m_view.notice.font = font;
  m_view.notice.shown = true;
  m_host.ViewChanged();
}

// Moves one selection from the ring into the long block per call and writes the block when it is
// full. The cursor counts selections since the start, and the ring position is derived from it.
void MonitorController::CollectLongBlock() {
  // Every ring position once, in order, however late this notice comes.
  const std::int64_t written = m_rings.RingWriteCount.load();
  if (m_longReadCursor >= written) return;
  const std::int64_t next = ++m_longReadCursor;
  // A selection a full ring length behind has lost its slot to a newer one. The cursor moves past
  // it, but the block position does not, so no gap is left in the block.
  if (written - next >= MonitorRings::kRingLength) return;  // overwritten meanwhile
  // Ring positions count from 1: the first selection is at 1, number kRingLength at the last
  // position, and the next one at 1 again.
  const int p = static_cast<int>((next - 1) % MonitorRings::kRingLength) + 1;
  ++m_longBlockPos;
  const auto at = [&](int row) {
    // Rows and positions both count from 1: row 2, position 1 is index 7500, right behind the last
    // sample of row 1.
    return static_cast<std::size_t>((row - 1) * kLongBlockRowLength + m_longBlockPos - 1);
  };
  const int leads = std::min(m_session.CallerLeadCount(), 12);
  for (int l = 1; l <= leads; ++l) m_longBlock[at(l)] = m_rings.Lead(l, p);
  // For 12 leads, rows 1..8 are overwritten with the eight measured channels, which is what the
  // writer stores for such a recording. Rows 9..12 keep the converted leads.
  if (leads == 12)
    for (int l = 1; l <= 8; ++l) m_longBlock[at(l)] = m_rings.Raw(l - 1, p);
  // SelectionSaved calls this only for a saving count of 6000 or 7500, so a position cannot run
  // past the row length of 7500.
  if (m_longBlockPos == m_savingCount) {
    WriteLongBlock();
    ++m_longBlockNumber;
    m_savedCount = 0;
    m_longBlockPos = 0;
  }
}

// Writes the block under its present number; the caller advances the number. A failure is logged
// and the recording goes on with the next block.
void MonitorController::WriteLongBlock() {
  const char* name = m_savingCount == 7500 || m_session.MonitorFrequency() == 250 ? "tqzn.dta" : "tqz.dta";
  const int err = m_longWriter.WriteBlock(m_longBlock, m_session.LongLeadsDir(), name, m_longBlockPos,
                                          m_longBlockNumber, m_analysisLeadCount);
  // A block that did not reach the disk is a lost part of the recording.
  if (err != 0)
    WriteOperationsLog(m_session.Variant().libraryName, "long-lead block " + std::to_string(m_longBlockNumber) +
                                                            " not written: " + std::strerror(err));
}

void MonitorController::SelectionSaved() {
  // Tasks posted before a stop may still arrive after it, and some modes record nothing.
  if (!m_provider || m_savingCount == 0) return;
  TKVXSelectionsProviderAbstract& p = *m_provider;
  // An analysed window restarts the count, and the exchange makes each report count once.
  if (m_windowAnalysed.exchange(false)) m_savedCount = 0;
  // Comes before the contact checks, which return early: the long-lead file thus also receives
  // selections taken during bad contact.
  if (LongLeadMode() && (m_savingCount == 6000 || m_savingCount == 7500)) CollectLongBlock();

  const bool invalid = p.HasInvalidEnabledChannel();
  // An electrode that came back gets the device calmed first; the selection
  // belongs to the same bad period, so the period gives one journal line.
  const bool requested = p.NormalizeRequested.exchange(false);
  if (requested) {
    p.SetNormalizing(true);
    // Gives the pulse a start time, so that CheckRange ends it and UpdateStatus treats it as the
    // range control's own.
    m_autoCalmStartNs = nowNs();
  }
  const bool outOfRange = p.OutOfRange.load(), normalizing = p.NormalizingOn.load();
  const bool bandUp = m_rings.BandControlUp.load(), nullControl = m_rings.NullControl.load();
  const bool good = !(outOfRange || normalizing || invalid || bandUp || nullControl);
  p.SignalGood = good;
  const bool electrodeControl = ElectrodeControl(), rangeControl = m_rangeControl.load();
  // Calming under way counts as bad whatever the switches say. An electrode that is off counts
  // only if electrode control is on or the signal is out of range. A signal out of range needs
  // range control or an electrode off. With both switches off, an electrode off by itself lets the
  // count go on.
  const bool badContact =
      !good && (electrodeControl || normalizing || outOfRange) && (rangeControl || invalid || normalizing);
  if (badContact) {
    m_savedCount = 0;
    // The notice stays up for the whole bad period, so both the journal line and the notice come
    // once, at its start.
    if (!NoticeShows(kBadContactNotice)) {
      if (m_session.Variant().logsBadContact) {
        std::string text;
        if (outOfRange) text += "flChanelOutOfRange ";
        if (normalizing) text += "flNormalizing ";
        if (invalid) text += "HasInvalidChanels ObWord " + std::to_string(p.LastElectrodeStatus.load()) + " ";
        if (bandUp) text += "bandControlUp ";
        if (nullControl) text += "nullControl ";
        if (requested) text += "flAutoNormalizing ";
        if (electrodeControl) text += "flBandControl ";
        if (outOfRange) text += "flChanelOutOfRange ";
        if (rangeControl) text += "EqIso ";
        text += " BandControlRange " + std::to_string(m_rings.RangeThreshold.load());
        WriteOperationsLog("errorElectrodes ", text);
      }
      ShowNotice(kBadContactNotice, kRed, kWhite);
    }
    return;
  }
  // The count stops at exactly m_savingCount, the value EndRecording requires before it accepts an
  // ordinary recording as complete.
  if (m_savedCount >= m_savingCount) {
    if (!NoticeShows(kRecordedNotice)) ShowNotice(kRecordedNotice, kWhite, {0, 128, 0});
    return;
  }
  const char* text = m_view.longLeadPanel ? kRecordingLongNotice : kRecordingNotice;
  if (!NoticeShows(text)) ShowNotice(text, kSilver, kRed);
  ++m_savedCount;
}

// Moves a mark counted from the start of acquisition to its place in the recording, which holds
// the last recordedLength selections. With a length of 2500 and an end at 4000, mark 3000 becomes
// 1500. Mark 1000 would become -500 and is set to 1, as 0 stands for no mark.
std::int32_t MonitorController::BreathMarkAfter(std::int32_t mark, int mode, std::int64_t recordedLength,
                                                std::int64_t endedAt) {
  if (mark <= 0 || !(mode == 0 || mode == 15) || recordedLength >= endedAt) return mark;
  const std::int64_t moved = mark + recordedLength - endedAt;
  return moved <= 0 ? 1 : static_cast<std::int32_t>(moved);
}

void MonitorController::AdjustBreathMark(std::int64_t t) {
  TW12ECGObj& ecg = *m_session.CallerECG();
  // The recording's length in samples, seconds times frequency, computed in 64 bits so that the
  // product cannot overflow.
  const std::int64_t length = std::int64_t{ecg.Header.LenghtSec} * ecg.Header.Frequency;
  ecg.BreathMark = BreathMarkAfter(ecg.BreathMark, m_session.KVXMode(), length, t);
}

void MonitorController::Finish() {
  if (LongLeadMode()) {
    // Read while the chain still runs; StopProcess sets the total again from the final count.
    m_recordedTotal = m_rings.SelectionCount.load();
    // The unfilled tail of the last block is zero: from the first position
    // not collected on.
    for (int row = 0; row < kLongBlockRows; ++row)
      std::fill(m_longBlock.begin() + row * kLongBlockRowLength + m_longBlockPos,
                m_longBlock.begin() + (row + 1) * kLongBlockRowLength, std::int16_t{0});
    // Writes the last, partly filled block. If the previous block was completed just before and
    // nothing has been collected since, the writer skips this one at 250 Hz and writes a block of
    // zeros at 200 Hz.
    WriteLongBlock();
    m_longBlockPos = 0;
    m_longBlockNumber = 0;
    StopProcess();
    return;
  }
  // The data are taken before StopProcess cancels the saving, and handed over after it, so an
  // error message appears with the acquisition already stopped.
  std::vector<std::uint8_t> block = GetSavedSelections();
  StopProcess();
  m_handOverFailed = !HandOverRecording(block);
}

// The common end of keys, buttons and the AutoEnd timer. An active recording is finished and
// handed over for a cancelling result too; the result only tells the caller how the window ended.
void MonitorController::EndRecording(int result, bool breathAdjust, bool needsComplete) {
  const bool active = Active();
  // Read before Finish, as StopProcess sets the counter to 0 and the breath mark is adjusted by
  // this value.
  const std::int64_t t = m_rings.SelectionCount.load();
  if (needsComplete) {
    if (!active) return;
    // A long-lead recording may end at any moment. Another one must be complete, otherwise there
    // is a beep and the window stays open.
    if (!LongLeadMode() && m_savedCount != m_savingCount) {
      m_host.Beep();
      return;
    }
  }
  m_handOverFailed = false;
  if (active) Finish();
  if (breathAdjust) AdjustBreathMark(t);
  m_host.SetTimer(MonitorTimer::AutoEnd, false, 0);
  // A recording the container did not take is no recording for the caller.
  m_host.EndModal(m_handOverFailed ? 2 : result);
}

// Unpacks the accumulator's block and puts the caller's leads into the ECG object. The block has a
// 2-byte channel count, 30 bytes per channel, then the samples of all 12 channels in turn.
bool MonitorController::HandOverRecording(const std::vector<std::uint8_t>& block) {
  bool anyActive = false;
  {
    std::lock_guard lock(m_displayList.Lock());
    for (int i = 0; i < m_displayList.Count(); ++i) anyActive = anyActive || m_displayList.Chanel(i).Active;
  }
  constexpr int kChannels = 12;
  constexpr std::size_t kHead = 2 + 30 * kChannels;
  // The size is tested before le16, so a block shorter than its head is not read.
  if (!anyActive || block.size() < kHead || le16(block, 0) != kChannels) {
    m_host.ShowError(kSaveErrorText);
    return false;
  }
  // A block of 60362 bytes less the 362 of the head leaves 60000, or 2500 samples for each
  // channel. The divisions drop an incomplete last selection, which keeps the reads below within
  // the block.
  const std::size_t n = (block.size() - kHead) / kChannels / 2;
  std::array<std::vector<std::int16_t>, kChannels> arrays;
  for (int c = 0; c < kChannels; ++c) {
    arrays[static_cast<std::size_t>(c)].resize(n);
    for (std::size_t s = 0; s < n; ++s)
      arrays[static_cast<std::size_t>(c)][s] = le16(block, kHead + 2 * (s * kChannels + static_cast<std::size_t>(c)));
  }
  TW12ECGObj& ecg = *m_session.CallerECG();
  const int leads = m_session.CallerLeadCount();
  const auto samples = static_cast<std::size_t>(std::max(m_session.CallerSamplesPerLead(), 0));
  // Sized by what the caller asked for and filled with zeros, so a channel with no source and the
  // end of a short one stay zero.
  TUnPackedECG out(static_cast<std::size_t>(std::max(leads, 0)), PUnPackedECGLead(samples, 0));
  for (int c = 0; c < leads && c < kChannels; ++c) {
    // A lead code counts from 1, so code 2 is read from array 1. For the Nehb codes, 14 becomes 2
    // with Nehb code 1 and 8 otherwise.
    int code = m_session.ChannelLeads()[static_cast<std::size_t>(c)];
    // The Nehb leads D, A, J stand on the display channels 1..3 (Nehb code
    // 1) or 7..9; a channel without a lead stays zero.
    if (code >= 13 && code <= 15) code = (m_session.NebCode() == 1 ? 1 : 7) + (code - 13);
    if (code < 1 || code > kChannels) continue;
    const auto& from = arrays[static_cast<std::size_t>(code - 1)];
    for (std::size_t s = 0; s < samples && s < from.size(); ++s) out[static_cast<std::size_t>(c)][s] = from[s];
  }
  if (!ecg.SetUnPackedECG(out)) {
    m_host.ShowError(kSaveErrorText);
    return false;
  }
  return true;
}

// --- Keys, buttons, timers ----------------------------------------------------

void MonitorController::KeyPressed(MonitorKeys::Key key) {
  // Keys that change a setting leave the switch by break and share the refresh at the end. Enter
  // and Escape return directly, as they may have ended the window.
  const int mode = m_session.KVXMode();
  switch (key) {
    case MonitorKeys::F1:
      // Holds the count since the start of acquisition; EndRecording later moves it to its place
      // in the recording. A second press replaces the first mark.
      if (mode == 0 || mode == 15) m_session.CallerECG()->BreathMark = static_cast<std::int32_t>(m_rings.SelectionCount.load());
      if (m_session.Variant().focusBackToMonitor) m_host.FocusMonitor();
      break;
    case MonitorKeys::F4: {
      // Cycles 0, 1, 2, 0, and is stored at once so that the next window opens with the same gain.
      m_gainStep = (m_gainStep + 1) % 3;
      IniFile(m_settingsFile).writeInteger("options", "VoltOnLine", m_gainStep);
      ShowGain();
      m_host.DisplayChanged();
      break;
    }
    case MonitorKeys::F5:
      SetElectrodeControl(!ElectrodeControl());
      break;
    case MonitorKeys::F6:
      m_rangeControl = !m_rangeControl.load();
      if (m_provider) m_provider->SetNormalizing(false);
      break;
    case MonitorKeys::F7:
      m_isoStabilisation = !m_isoStabilisation;
      if (m_provider) m_provider->SetUspokoenie(m_isoStabilisation);
      // The count starts over, so a recording does not mix selections from before and after the
      // switch.
      m_savedCount = 0;
      break;
    case MonitorKeys::Enter:
      EndRecording(1, true, true);
      return;
    case MonitorKeys::Escape:
      EndRecording(2, true, false);
      return;
    case MonitorKeys::Other:
      return;
  }
  ShowSwitches();
  m_host.ViewChanged();
}

// Like Enter, it accepts a complete recording only, but it leaves the breath mark as it is.
void MonitorController::EndButton() {
  if (m_session.Variant().focusBackToMonitor) m_host.FocusMonitor();
  EndRecording(1, false, true);
}

void MonitorController::CancelButton() { EndRecording(2, false, false); }

void MonitorController::CtrlDown() {
  if (!m_provider) return;
  // Calming lasts while the key is held: KeyUpWithoutCtrl switches it off.
  m_provider->SetNormalizing(true);
  if (!m_session.Variant().ctrlRestarts) return;
  // The fifth call restarts the acquisition and sets the counter back. KeyUpWithoutCtrl does not
  // touch the counter, so the calls need not follow closely on one another.
  if (++m_ctrlCounter >= 5) {
    m_ctrlCounter = 0;
    RestartAcquisition();
  }
}

void MonitorController::KeyUpWithoutCtrl() {
  if (m_provider) m_provider->SetNormalizing(false);
}

void MonitorController::SpeedClicked() {
  const int mode = m_session.KVXMode();
  // The same condition as in StartProcess and ShowSpeed; in other modes the scale follows the
  // recording's length and the flag has no effect.
  if (!(mode == 0 || mode == 15) || m_fullEcgView) return;
  m_speedFlag = !m_speedFlag;
  m_display.samplesPerPixel = (m_speedFlag ? 2500.0 : 1250.0) / std::max(m_host.DisplayWidth(), 1);
  IniFile(m_settingsFile).writeBool("options", "SpeedOnLine", m_speedFlag);
  ShowSpeed();
  m_host.DisplayChanged();
  m_host.ViewChanged();
}

// The choice is stored even when the present mode or lead count leaves nothing to hide.
void MonitorController::WithOutRlfClicked() {
  m_withOutRlf = !m_withOutRlf;
  m_view.withOutRlfStruck = m_withOutRlf;
  IniFile(m_settingsFile).writeBool("options", "WithOutRLF", m_withOutRlf);
  {
    std::lock_guard lock(m_displayList.Lock());
    const bool hide = m_session.KVXMode() == 0 && m_session.CallerECG()->Header.Strok == 12 && m_withOutRlf;
    for (int i = 2; i <= 5; ++i) m_displayList.Chanel(i).Shown = !hide;
  }
  m_host.DisplayChanged();
  if (m_session.Variant().focusBackToMonitor) m_host.FocusMonitor();
  m_host.ViewChanged();
}

void MonitorController::PauseClicked() {
  const bool paused = !OutputPaused.load();
  // Only this flag and the caption change; neither the provider nor the accumulator is touched, so
  // a recording goes on during a pause.
  OutputPaused = paused;
  m_view.pauseCaption = paused ? "Начать" : "Остановить";
  m_host.FocusMonitor();
  m_host.ViewChanged();
}

void MonitorController::LeadButtonClicked(int button) {
  if (button < 0 || button > 3) return;
  // Only a button that is not in force acts.
  if (!(m_view.leadButtons[static_cast<std::size_t>(button)] == kLeadButtonOff)) return;
  const std::int64_t selections = m_rings.SelectionCount.load();
  {
    std::lock_guard lock(m_displayList.Lock());
    // Only the display channels are switched; the device inputs set up at the start remain as they
    // are.
    for (int i = 0; i < m_displayList.Count(); ++i) m_displayList.Chanel(i).Active = false;
    const bool atStart = m_displayList.Count() > 0 && m_displayList.Chanel(0).Buffer.WritePos() == 0;
    if (button < 3) {
      m_displayList.Chanel(button).Active = true;
      if (atStart && m_display.rows == 1 && (button != 0 || selections > 0)) m_display.recountRequested = true;
    } else {
      for (int i = 1; i <= 12; ++i)
        if (m_session.LeadSet() & (1u << i)) m_displayList.Chanel(i - 1).Active = true;
      // Tests the layout still in force, where six rows mean that a single lead was on view. The
      // row count must therefore be changed after this block.
      if (m_display.rows == 6 && selections > 0) m_display.recountRequested = true;
    }
  }
  m_display.rowLayout = true;
  m_display.rows = button < 3 ? 6 : 1;
  m_host.DisplayChanged();
  // The display keeps the request until its buffer is due.
  m_display.recountRequested = false;
  for (std::size_t b = 0; b < m_view.leadButtons.size(); ++b)
    m_view.leadButtons[b] = static_cast<int>(b) == button ? kLeadButtonOn : kLeadButtonOff;
  m_host.FocusMonitor();
  m_host.ViewChanged();
}

void MonitorController::ServiceButton(int number) {
  // These commands exist only in the USB provider. With another provider, or none, the button does
  // nothing.
  auto* usb = dynamic_cast<TKVXSelectionsProvider*>(m_provider.get());
  if (!usb) return;
  switch (number) {
    case 1: usb->SetRate500(); break;
    case 2: usb->SetRate1000(); break;
    case 3: usb->SetRate2000(); break;
    case 4: usb->SendCommand13(); break;
    case 5: usb->SendCommand14(); break;
    default: break;
  }
}

// The timers serve as single shots: a branch switches its timer off, and for Restart DoRestart
// does so.
void MonitorController::TimerFired(MonitorTimer timer) {
  switch (timer) {
    case MonitorTimer::Control: {
      const int ch = m_outOfRangeChannel.load();
      if (ch >= 0 && ch <= 7) {
        m_view.electrodes[static_cast<std::size_t>(ch)].color = kGreen;
        m_host.ViewChanged();
      }
      m_host.SetTimer(MonitorTimer::Control, false, 0);
      // With the record cleared, UpdateStatus may again turn the indicators 0..7 from red to
      // green.
      m_outOfRangeChannel = -1;
      break;
    }
    case MonitorTimer::Norm:
      m_host.SetTimer(MonitorTimer::Norm, false, 0);
      if (m_provider) m_provider->SetNormalizing(false);
      break;
    case MonitorTimer::Reset:
      m_host.SetTimer(MonitorTimer::Reset, false, 0);
      // Still set means the link has not returned since the timer was started. The restart then
      // waits its own time before the device is opened again.
      if (m_waitingForLink) {
        m_waitingForLink = false;
        RestartAcquisition();
      }
      break;
    case MonitorTimer::AutoEnd:
      m_host.SetTimer(MonitorTimer::AutoEnd, false, 0);
      // Ends with the cancelling result 2 and does not ask for a complete recording.
      EndRecording(2, true, false);
      break;
    case MonitorTimer::Restart:
      DoRestart();
      break;
  }
}

}  // namespace talvesk::monitor
