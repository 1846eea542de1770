/*
 * Lets C callers drive the monitor window through a plain QDialog pointer. Each entry finds the
 * window by a cast, calls its method and turns an exception into a journal line, because one
 * leaving a noexcept function would end the program.
 */
#include "monitor/ui/MonitorEntries.h"

#include <string>

#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "monitor/ui/MonitorWindow.h"

namespace talvesk::monitor {
namespace {

// Inside a catch block only: the failure goes to the journal, never further.
void report(const KvxVariant& variant, const char* entry) noexcept {
  // Writing the journal can throw too, and that must not get out either.
  try {
    WriteOperationsLog(variant.libraryName, std::string(entry) + ": " + CurrentExceptionMessage());
  } catch (...) {
  }
}

// Null for a null pointer or another kind of dialog; the entries then do nothing.
TfmCGKVXMonitor* monitorOf(QDialog* window) { return qobject_cast<TfmCGKVXMonitor*>(window); }

}  // namespace

void StopProcessEntry(const KvxVariant& variant, QDialog* window) noexcept {
  try {
    if (auto* m = monitorOf(window)) m->StopProcess();
  } catch (...) {
    report(variant, "fmCGKVXMonitor_StopProcess");
  }
}

void StartProcessEntry(const KvxVariant& variant, QDialog* window) noexcept {
  try {
    if (auto* m = monitorOf(window)) m->StartProcess();
  } catch (...) {
    report(variant, "fmCGKVXMonitor_StartProcess");
  }
}

std::int32_t GetKVXModeEntry(const KvxVariant& variant, QDialog* window) noexcept {
  try {
    if (auto* m = monitorOf(window)) return m->GetKVXMode();
  } catch (...) {
    report(variant, "fmCGKVXMonitor_GetKVXMode");
  }
  // Reached without a monitor window and after a failure alike.
  return 0;
}

QDialog* CreateEntry(const KvxVariant& variant, QWidget* appWindow, TW12ECGObj* ecg, std::int32_t modelFlag) noexcept {
  try {
    // Keeps the low byte: 0x0102 becomes 2.
    return CreateMonitorWindow(variant, appWindow, ecg, static_cast<std::uint8_t>(modelFlag & 0xFF));
  } catch (...) {
    report(variant, "TfmCGKVXMonitor_Create");
  }
  return nullptr;
}

}  // namespace talvesk::monitor
