#include "monitor/ui/MonitorWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <stdexcept>

#include "core/Paths.h"

namespace talvesk::monitor {

TfmCGKVXMonitor::TfmCGKVXMonitor(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                 std::uint8_t modelFlag)
    : QDialog(owner),
      m_session(std::make_unique<MonitorSession>(variant, callerEcg, modelFlag, paths::programDir())) {
  informUser = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
}

TfmCGKVXMonitor::~TfmCGKVXMonitor() {
  if (m_running) StopProcess();
}

void TfmCGKVXMonitor::StartProcess() {
  if (m_running) {
    if (informUser) informUser(QStringLiteral("processing already started!"));
    return;
  }
  m_running = true;
}

void TfmCGKVXMonitor::StopProcess() {
  if (!m_running) throw std::runtime_error("processing is not running");
  m_running = false;
}

TfmCGKVXMonitor* CreateMonitorWindow(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                     std::uint8_t modelFlag) {
  // A widget made without the host's application would end the host.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("the monitor window needs the program's QApplication");
  return new TfmCGKVXMonitor(variant, owner, callerEcg, modelFlag);
}

}  // namespace talvesk::monitor
