#pragma once
// The four C entry points of a monitor library (libKVX_USB.so, libKVX_STM.so),
// as the workstation binds them with dlsym. The window handed back is a
// QDialog: the caller shows it with exec() and deletes it. Every entry catches
// what goes wrong inside; a failed creation gives null and leaves its reason
// in Operations.log beside the program, under the library's name. The
// libraries and the workstation's binding both take these declarations.

#include <cstdint>

class QDialog;
class QWidget;
namespace talvesk {
class TW12ECGObj;
}

extern "C" {
using fmCGKVXMonitor_StopProcess_t = void (*)(QDialog* window);
using fmCGKVXMonitor_StartProcess_t = void (*)(QDialog* window);
// The window's recording mode (a signed byte) widened with its sign.
using fmCGKVXMonitor_GetKVXMode_t = std::int32_t (*)(QDialog* window);
// `modelFlag`: the low byte counts; nonzero prefers the "TALVESK-12" device.
using TfmCGKVXMonitor_Create_t = QDialog* (*)(QWidget* appWindow, talvesk::TW12ECGObj* ecg, std::int32_t modelFlag);
}
