#pragma once
// The monitor window a monitor library hands to the workstation: the status
// bars with the signal switches, the electrode indicators, the recording
// notices and clock, and the live traces. What it does is MonitorController;
// this class shows the controller's view, turns keys, clicks and timers into
// its operations and carries what the pipeline threads post to the window's
// thread. The caller shows it modally (exec) and deletes it.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "monitor/MonitorController.h"
#include "monitor/MonitorSession.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace talvesk::monitor {

class TfmMonitor;
class MonitorLiveAnalysis;

struct MonitorWindowOptions {
  // Makes the device provider of each start; none: the library's own device
  // (the FTDI cardiomodule, or the serial port of ecg.ini).
  ProviderFactory factory;
  MonitorTimings timings;
  // The "Windows folder" whose ecg.ini, when there is one, is the window's.
  std::filesystem::path windowsDir;
};

class TfmCGKVXMonitor : public QDialog, private IMonitorHost {
  Q_OBJECT

 public:
  // Throws what MonitorSession throws; `owner` (the caller's application
  // window, may be null) owns the window.
  TfmCGKVXMonitor(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg, std::uint8_t modelFlag,
                  MonitorWindowOptions options = {});
  ~TfmCGKVXMonitor() override;

  // Throw what the controller throws (a device that cannot be opened, a stop
  // while stopped).
  void StartProcess() { m_controller->StartProcess(); }
  void StopProcess() { m_controller->StopProcess(); }
  bool Running() const { return m_controller->Running(); }

  std::int8_t GetKVXMode() const { return m_session->KVXMode(); }
  const MonitorSession& Session() const { return *m_session; }
  MonitorController& Controller() { return *m_controller; }
  TfmMonitor& MonitorDisplay() { return *m_monitor; }

  // Where the live analysis shows itself: the heart rate (a hidden field,
  // kept for the tests and the log) and the statement lines under the
  // electrode bar, hidden while there are none.
  void ShowLiveAnalysis(const QString& heartRate, const QStringList& statements);
  QString LiveStatementsText() const;

  // How texts reach the user (message boxes and the system beep unless replaced).
  std::function<void(const QString&)> informUser;
  std::function<void(const QString&)> showError;
  std::function<void()> beep;

  // The shown texts by control name ("stProcessingStatus", "Label10",
  // "stDeviceChanelLStatus", ...), for the log and the tests.
  QLabel* Control(const QString& name) const;
  bool TimerActive(MonitorTimer timer) const { return TimerOn(timer); }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // IMonitorHost
  void Post(std::function<void()> task) override;
  void SetTimer(MonitorTimer timer, bool on, int ms) override;
  bool TimerOn(MonitorTimer timer) const override;
  void Beep() override;
  void Inform(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void EndModal(int result) override;
  void ViewChanged() override;
  void DisplaySelection(const TSelections& selection) override;
  void DisplayChanged() override;
  int DisplayWidth() const override;
  int ScreenWorkWidth() const override;
  void FocusMonitor() override;

  void BuildControls();
  // Runs a handler; a failure is journalled and shown, never thrown into the event loop.
  void Guarded(const char* where, const std::function<void()>& f);
  void ArmLiveAnalysis();

  std::unique_ptr<MonitorSession> m_session;
  std::unique_ptr<MonitorLiveAnalysis> m_live;
  QWidget* m_pnlMonitor = nullptr;
  TfmMonitor* m_monitor = nullptr;
  std::array<QTimer*, 5> m_timers{};
  QLabel* m_statements = nullptr;
  QPushButton* m_btnEndWrite = nullptr;
  QPushButton* m_btnWithOutRlf = nullptr;
  QPushButton* m_btnReset = nullptr;
  QPushButton* m_btnPause = nullptr;
  std::array<QPushButton*, 4> m_leadButtons{};  // OtvI, OtvII, OtvIII, Otv3
  QCheckBox* m_chChannels = nullptr;
  QCheckBox* m_chFilter = nullptr;
  QComboBox* m_cbFilterRate = nullptr;
  QWidget* m_panel3 = nullptr;
  QWidget* m_pnlStatus = nullptr;
  bool m_shown = false;
  std::unique_ptr<MonitorController> m_controller;
};

// Makes the window as the library's creation entry does; throws on failure.
TfmCGKVXMonitor* CreateMonitorWindow(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                     std::uint8_t modelFlag, MonitorWindowOptions options = {});

}  // namespace talvesk::monitor
