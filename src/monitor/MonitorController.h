#pragma once
// What the monitor window does, without a widget: the channel pipeline from
// the device provider to the twelve leads, the display list and the
// accumulator; starting, stopping and restarting the acquisition with the
// display set up for the recording mode; the range control, the link status,
// the electrode indicators and the recording clock; the recording of the
// newest selections and its hand-over into the caller's container, or the
// long-lead blocks; the keys and the ecg.ini settings of the window.
//
// The pipeline threads never touch what the window shows: everything they
// report is posted to the window's thread through the host, as a value.
// Waits are the host's timers, never sleeps.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "monitor/Chanels.h"
#include "monitor/Converter8To12.h"
#include "monitor/KVXSelectionsProviderAbstract.h"
#include "monitor/LongLeadWriter.h"
#include "monitor/MonitorSession.h"
#include "monitor/SelectionFilters.h"

namespace talvesk::monitor {

struct MonitorColor {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const MonitorColor&) const = default;
};
// ecg.ini keeps a colour as red + 256 x green + 65536 x blue.
MonitorColor ColorFromIni(int value);
int ColorToIni(MonitorColor c);

inline constexpr MonitorColor kGreen{0, 193, 97};
inline constexpr MonitorColor kLightRed{255, 128, 128};
inline constexpr MonitorColor kLightGrey{236, 235, 232};
inline constexpr MonitorColor kSilver{192, 192, 192};
inline constexpr MonitorColor kBlack{0, 0, 0};
inline constexpr MonitorColor kWhite{255, 255, 255};
inline constexpr MonitorColor kRed{255, 0, 0};

// One text field of the status bars.
struct StatusCell {
  std::string text;
  std::string hint;
  MonitorColor color = kSilver;
  MonitorColor font = kBlack;
  bool enabled = true;
  bool shown = true;
  bool operator==(const StatusCell&) const = default;
};

// Electrode numbers of the indicators: 0 L, 1 F, 2..7 C1..C6, 8 R, 9 N.
inline constexpr std::array<const char*, 10> kElectrodeNames = {"L",  "F",  "C1", "C2", "C3",
                                                                "C4", "C5", "C6", "R",  "N"};

inline constexpr const char* kNoLinkText = "ОЖИДАНИЕ СВЯЗИ";
inline constexpr const char* kOutOfRangeText = "ЗА ПРЕДЕЛАМИ";
inline constexpr const char* kCalmingText = "УСПОКОЕНИЕ";
inline constexpr const char* kLinkGoodText = "СВЯЗЬ НОРМАЛЬНАЯ";
inline constexpr const char* kElectrodeOffHint = "Обрыв отведения";
inline constexpr const char* kBadContactNotice = "  ! плохой контакт, запись будет перезапущена";
inline constexpr const char* kRecordedNotice = "  запись завершена нажмите <Enter> для просмотра";
inline constexpr const char* kRecordingNotice = "  запись данных ...";
inline constexpr const char* kRecordingLongNotice = "  запись данных ...  для завершения записи нажмите <Enter> ";
inline constexpr const char* kSaveErrorText = "Произошла ошибка при сохранении ЭКГ!";

// What the window shows, kept by the controller and drawn by the widgets.
struct MonitorView {
  StatusCell processing;                 // the link status
  std::array<StatusCell, 10> electrodes; // by electrode number
  bool deviceStatusShown = false;        // the indicators' caption
  StatusCell bandControl, isoControl, stabControl;  // F5, F6, F7
  StatusCell notice;                     // the recording notices, hidden at first
  std::string clock = " 00:00:00";       // the ordinary recording clock
  std::string longClock;                 // the long-lead panel's clock
  std::string speed, gain;
  bool longLeadPanel = false;            // the long-lead panel instead of the clock and end button
  bool withOutRlfVisible = false;
  bool withOutRlfStruck = false;
  bool resetEnabled = true;
  bool statusShown = false;
  bool displayShown = false;
  std::string pauseCaption = "Остановить";
  std::string heartRate;                 // hidden in the window
  // The long-lead panel's lead buttons I, II, III and "3 отв": the one in
  // force is green, the others money green, and only those act.
  std::array<MonitorColor, 4> leadButtons{};
};

inline constexpr MonitorColor kLeadButtonOn{121, 232, 115};
inline constexpr MonitorColor kLeadButtonOff{192, 220, 192};

// How the display draws, set by each start and by the keys.
struct DisplaySetup {
  int gridStepX = 50, gridStepY = 50;
  double samplesPerPixel = 1.0;
  double verticalScale = 1.0;
  int rows = 3;
  bool rowLayout = false;
  MonitorColor text = kRed, background{56, 52, 44}, grid{128, 128, 128}, grid2 = kWhite, trace{0, 255, 255};
  // Added to each of red, green and blue from one band of rows to the next
  // (0: every band in the background colour).
  int bandStep = 0;
  // The colour of display channel i while i is below the list's length; the
  // others are drawn in the trace colour.
  std::vector<MonitorColor> channelColours;
  bool freeze = false;
  // A full redraw is due once the display list's first buffer holds 2000 samples.
  bool recountRequested = false;
};

enum class MonitorTimer { Control, Norm, Reset, AutoEnd, Restart };

struct MonitorTimings {
  int controlMs = 1000;
  int normMs = 100;
  int resetMs = 5000;
  int autoEndMs = 15000;
  // The restart's wait; 0 takes the library's.
  int restartMs = 0;
  // How long the range control's calming pulse lasts.
  std::chrono::milliseconds calmPulse{500};
};

// What the controller asks of the window.
class IMonitorHost {
 public:
  virtual ~IMonitorHost() = default;
  // Runs `task` later on the window's thread; callable from any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Single-shot or repeating per the timer (the restart is single-shot).
  virtual void SetTimer(MonitorTimer timer, bool on, int ms) = 0;
  virtual bool TimerOn(MonitorTimer timer) const = 0;
  virtual void Beep() = 0;
  virtual void Inform(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // Ends the modal loop with 1 (OK) or 2 (cancel).
  virtual void EndModal(int result) = 0;
  virtual void ViewChanged() = 0;
  // One selection for the display (window thread).
  virtual void DisplaySelection(const TSelections& selection) = 0;
  // The display's geometry, colours or shown channels changed: rebuild and redraw.
  virtual void DisplayChanged() = 0;
  virtual int DisplayWidth() const = 0;
  virtual int ScreenWorkWidth() const = 0;
  // The focus back to the monitor panel.
  virtual void FocusMonitor() {}
};

// Makes the device provider of one start with the window's sample scale.
using ProviderFactory = std::function<std::unique_ptr<TKVXSelectionsProviderAbstract>(double sampleScale)>;

struct MonitorKeys {
  enum Key { F1, F4, F5, F6, F7, Enter, Escape, Other };
};

class MonitorController {
 public:
  // Reads the settings and builds the pipeline; nothing runs yet.
  MonitorController(const MonitorSession& session, IMonitorHost& host, ProviderFactory factory,
                    std::filesystem::path settingsDir, MonitorTimings timings = {});
  ~MonitorController();
  MonitorController(const MonitorController&) = delete;
  MonitorController& operator=(const MonitorController&) = delete;

  // ecg.ini's folder: the Windows folder when an ecg.ini lies there, else the
  // data folder beside the program.
  static std::filesystem::path SettingsDirFor(const std::filesystem::path& programDir,
                                              const std::filesystem::path& windowsDir);
  static int RangeThresholdFor(const KvxVariant& variant, std::uint32_t deviceNumber);
  static double SampleScaleFor(const KvxVariant& variant, std::uint32_t deviceNumber, std::uint8_t correction);
  // The clock text of n selections at `rate`: "MM:SS", or "H:MM:SS" past an hour
  // (every part two digits).
  static std::string ClockText(std::int64_t n, int rate);
  // The container's breath mark (a selection count) once a recording of
  // `recordedLength` samples ends at selection `endedAt`: in modes 0 and 15
  // it then counts from the start of the saved recording, at least 1; a mark
  // of 0 (none) or a recording not longer than the container stays as it is.
  static std::int32_t BreathMarkAfter(std::int32_t mark, int mode, std::int64_t recordedLength, std::int64_t endedAt);

  // The show handler: start, the switches, the panels.
  void Show();
  // Throws what the provider's creation throws; a second start only informs.
  void StartProcess();
  // Throws "processing is not running" when stopped.
  void StopProcess();
  // Disables the reset button and restarts after the library's wait.
  void RestartAcquisition();
  bool Running() const { return m_running; }
  bool RestartPending() const { return m_restartPending; }
  int Restarts() const { return m_restarts; }

  // Window thread: the timers, the keys and the buttons.
  void TimerFired(MonitorTimer timer);
  void KeyPressed(MonitorKeys::Key key);
  void CtrlDown();
  void KeyUpWithoutCtrl();
  void EndButton();
  void CancelButton();
  void SpeedClicked();
  void WithOutRlfClicked();
  void PauseClicked();
  void ServiceButton(int number);
  // The long-lead panel's lead buttons: 0 I, 1 II, 2 III (one lead over six
  // sweep passes), 3 "3 отв" (the lead set over one pass).
  void LeadButtonClicked(int button);

  // The saved-selections operations of the recording.
  void SetSelectionsSaving(int n);
  void CancelSelectionsSaving();
  std::vector<std::uint8_t> GetSavedSelections();
  // False, with the error box, when nothing could be written.
  bool HandOverRecording(const std::vector<std::uint8_t>& block);

  // The live analysis, armed by the window for 200 Hz recordings: called on
  // the pipeline thread after each converted selection with the analysed
  // leads' newest samples; it gives the heart rate (0: none yet).
  struct AnalysisResult {
    int heartRate = 0;
    // A whole window was analysed, which starts the saved count again.
    bool windowAnalysed = false;
  };
  using AnalysisFeed = std::function<AnalysisResult(std::span<const std::int16_t> leads, int analysisLeadCount)>;
  void SetAnalysisFeed(AnalysisFeed feed, std::function<void()> onStop);
  void ShowHeartRate(int value);

  const MonitorView& View() const { return m_view; }
  const DisplaySetup& Display() const { return m_display; }
  // The display list (its channels' Shown flags, names and buffers).
  TChanels& DisplayList() { return m_displayList; }
  MonitorRings& Rings() { return m_rings; }
  TKVXSelectionsProviderAbstract* Provider() const { return m_provider.get(); }
  TSelectionsConverter8To12* Converter() const { return m_converter.get(); }

  // Selections the window has taken from the pipeline (shown and counted).
  const std::atomic<std::int64_t>& WindowSelections() const { return m_windowSelections; }
  int SavingCount() const { return m_savingCount; }
  int SavedCount() const { return m_savedCount; }
  int GainStep() const { return m_gainStep; }
  bool ElectrodeControl() const { return m_electrodeControl.load() != 0; }
  bool RangeControl() const { return m_rangeControl.load(); }
  bool IsoStabilisation() const { return m_isoStabilisation; }
  int RangeThreshold() const { return m_rings.RangeThreshold.load(); }
  double SampleScale() const { return m_sampleScale; }
  int OutOfRangeChannel() const { return m_outOfRangeChannel.load(); }
  int CtrlCounter() const { return m_ctrlCounter; }
  std::int64_t RecordedTotal() const { return m_recordedTotal; }
  bool LongLeadMode() const;
  int AnalysisLeadCount() const { return m_analysisLeadCount; }
  int LongBlockNumber() const { return m_longBlockNumber; }
  const std::filesystem::path& SettingsFile() const { return m_settingsFile; }

 private:
  void BuildPipeline();
  void FreePipeline();
  void SetProvider(std::unique_ptr<TKVXSelectionsProviderAbstract> provider);
  void UpdateChain();
  void ShowLeadSet();
  void SetUpDisplayByMode();
  void SetNebLeads();
  void SelectElectrodeChannels();
  void EnableElectrodeIndicators();
  void ResetElectrodeIndicators();
  void SetElectrodeControl(bool on);
  void ReadColors();
  void ShowSpeed();
  void ShowGain();
  void ShowSwitches();
  void ApplyWithOutRlf();
  void DoRestart();

  // Pipeline thread.
  void CheckRange(const TSelections& selection);
  // Window thread, posted.
  void UpdateStatus();
  void ShowSelection(const TSelections& selection);
  void SelectionSaved();
  void ShowNotice(const char* text, MonitorColor color, MonitorColor font);
  bool NoticeShows(const char* text) const;

  void CollectLongBlock();
  void WriteLongBlock();
  void EndRecording(int result, bool breathAdjust, bool needsComplete);
  void Finish();
  void AdjustBreathMark(std::int64_t t);
  bool Active() const { return m_provider && m_savingCount > 0; }
  // Posts `task` to the window's thread unless the controller is gone by then.
  void PostToWindow(std::function<void()> task);

  const MonitorSession& m_session;
  IMonitorHost& m_host;
  ProviderFactory m_factory;
  MonitorTimings m_timings;
  std::filesystem::path m_settingsFile;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);

  MonitorRings m_rings;
  std::unique_ptr<TKVXSelectionsProviderAbstract> m_provider;
  // The provider as the pipeline thread sees it (CheckRange).
  std::atomic<TKVXSelectionsProviderAbstract*> m_pipelineProvider{nullptr};
  std::unique_ptr<TChanels> m_hub;
  std::unique_ptr<TAverager> m_averager;
  std::unique_ptr<TLineFilter> m_lineFilter;
  std::unique_ptr<TSelectionsConverter8To12> m_converter;
  std::unique_ptr<TSelectionsAccumulator> m_accumulator;
  TChanels m_displayList;
  AnalysisFeed m_analysisFeed;
  std::function<void()> m_analysisStop;
  std::vector<std::int16_t> m_analysisLeads;
  std::atomic<int> m_heartRate{0};
  std::atomic<bool> m_windowAnalysed{false};
  std::atomic<std::int64_t> m_windowSelections{0};
  int m_lastLosses = 0;

  MonitorView m_view;
  DisplaySetup m_display;
  bool m_running = false;
  bool m_restartPending = false;
  int m_restarts = 0;

  // Settings and switches.
  int m_gainStep = 0;
  bool m_speedFlag = true;
  bool m_fullEcgView = false;
  bool m_withOutRlf = false;
  int m_bandControlRange = 500;
  std::atomic<std::uint8_t> m_electrodeControl{0};
  std::atomic<bool> m_rangeControl{false};
  bool m_isoStabilisation = false;
  double m_sampleScale = 1.0;

  // Supervision.
  std::atomic<int> m_outOfRangeChannel{-1};
  std::atomic<std::int64_t> m_autoCalmStartNs{0};
  bool m_waitingForLink = false;
  int m_lastClockMinutes = -1, m_lastClockSeconds = -1;
  int m_ctrlCounter = 0;

  // Recording.
  int m_savingCount = 0;
  int m_savedCount = 0;
  bool m_handOverFailed = false;
  int m_analysisLeadCount = 0;
  std::int64_t m_recordedTotal = 0;
  std::vector<std::int16_t> m_longBlock;
  int m_longBlockPos = 0;
  int m_longBlockNumber = 0;
  std::int64_t m_longReadCursor = 0;
  TLongLeadWriter m_longWriter;
};

}  // namespace talvesk::monitor
