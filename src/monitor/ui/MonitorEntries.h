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
