// The entry points of the USB monitor library.

#include "monitor/MonitorExports.h"
#include "monitor/ui/MonitorEntries.h"

using talvesk::monitor::kUsbVariant;

extern "C" {

// C linkage keeps these names unmangled, so they can be looked up in the library as they are
// written; renaming one breaks such a lookup.
void fmCGKVXMonitor_StopProcess(QDialog* window) { talvesk::monitor::StopProcessEntry(kUsbVariant, window); }

void fmCGKVXMonitor_StartProcess(QDialog* window) { talvesk::monitor::StartProcessEntry(kUsbVariant, window); }

std::int32_t fmCGKVXMonitor_GetKVXMode(QDialog* window) { return talvesk::monitor::GetKVXModeEntry(kUsbVariant, window); }

// Like the other three, this keeps no state and just adds kUsbVariant to the arguments.
QDialog* TfmCGKVXMonitor_Create(QWidget* appWindow, talvesk::TW12ECGObj* ecg, std::int32_t modelFlag) {
  return talvesk::monitor::CreateEntry(kUsbVariant, appWindow, ecg, modelFlag);
}
}
