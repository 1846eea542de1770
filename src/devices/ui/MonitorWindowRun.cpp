/*
 * Runs a dialog modally and takes ownership, so pass a heap-allocated window.
 */
#include "devices/ui/MonitorWindowRun.h"

#include <QDialog>

#include <memory>

namespace talvesk::devices {

int runMonitorWindow(QDialog* window) {
  const std::unique_ptr<QDialog> owned(window);
  return owned->exec();
}

}  // namespace talvesk::devices
