#pragma once
// How the workstation shows a monitor library's window: modally, deleted
// afterwards (also when showing it throws), before the library goes.

class QDialog;

namespace talvesk::devices {

int runMonitorWindow(QDialog* window);

}  // namespace talvesk::devices
