#pragma once
// The monitor window a monitor library hands to the workstation. For now it
// holds what its creation prepares (MonitorSession) and the acquisition's
// running state; the caller shows it modally and deletes it.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "monitor/MonitorSession.h"

namespace talvesk::monitor {

class TfmCGKVXMonitor : public QDialog {
  Q_OBJECT

 public:
  // Throws what MonitorSession throws; `owner` (the caller's application
  // window, may be null) owns the window.
  TfmCGKVXMonitor(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg, std::uint8_t modelFlag);
  ~TfmCGKVXMonitor() override;

  void StartProcess();
  // Throws "processing is not running" when acquisition is not running.
  void StopProcess();
  bool Running() const { return m_running; }

  std::int8_t GetKVXMode() const { return m_session->KVXMode(); }
  const MonitorSession& Session() const { return *m_session; }

  // How an information text reaches the user (a message box unless replaced).
  std::function<void(const QString&)> informUser;

 private:
  std::unique_ptr<MonitorSession> m_session;
  bool m_running = false;
};

// Makes the window as the library's creation entry does; throws on failure.
TfmCGKVXMonitor* CreateMonitorWindow(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                     std::uint8_t modelFlag);

}  // namespace talvesk::monitor
