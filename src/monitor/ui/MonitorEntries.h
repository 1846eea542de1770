#pragma once
// The bodies of the four C entry points, shared by both monitor libraries;
// each library's exports call them with its variant. None lets an exception
// out.

#include <cstdint>

#include "monitor/MonitorVariant.h"

class QDialog;
class QWidget;
namespace talvesk {
class TW12ECGObj;
}

namespace talvesk::monitor {

void StopProcessEntry(const KvxVariant& variant, QDialog* window) noexcept;
void StartProcessEntry(const KvxVariant& variant, QDialog* window) noexcept;
std::int32_t GetKVXModeEntry(const KvxVariant& variant, QDialog* window) noexcept;
QDialog* CreateEntry(const KvxVariant& variant, QWidget* appWindow, TW12ECGObj* ecg, std::int32_t modelFlag) noexcept;

}  // namespace talvesk::monitor

// The four exported entry points of a monitor library for `variant`; each
// library's exports file expands this once.
#define TALVESK_MONITOR_LIBRARY_ENTRIES(variant)                                                             \
  extern "C" {                                                                                                \
  void fmCGKVXMonitor_StopProcess(QDialog* window) { talvesk::monitor::StopProcessEntry(variant, window); }   \
  void fmCGKVXMonitor_StartProcess(QDialog* window) { talvesk::monitor::StartProcessEntry(variant, window); } \
  std::int32_t fmCGKVXMonitor_GetKVXMode(QDialog* window) {                                                   \
    return talvesk::monitor::GetKVXModeEntry(variant, window);                                                \
  }                                                                                                           \
  QDialog* TfmCGKVXMonitor_Create(QWidget* appWindow, talvesk::TW12ECGObj* ecg, std::int32_t modelFlag) {     \
    return talvesk::monitor::CreateEntry(variant, appWindow, ecg, modelFlag);                                 \
  }                                                                                                           \
  }
