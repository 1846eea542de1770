#pragma once
// Where the recording meets the rest of the workstation: the recording
// window of working modes 1 and 2 with the archive's patient entry frame, its
// storing into the archive's work database and its opening in the work place,
// and the main menu's verification recording and cardiomodule reads.

#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::app {
class TFBase;
class WindowRegistry;
struct MainMenuServices;
}  // namespace talvesk::app

namespace talvesk::reports {
class ThermalPrinter;
}

namespace talvesk::recording {

// Registers the recording window. `mainForm` (set once it exists) stops
// the consultation queue's timer around a recording; `thermal`, the printer
// workstation's thermal printer, waits for the USB device first.
void registerWindows(app::WindowRegistry& windows, app::TFBase*& mainForm, reports::ThermalPrinter* thermal);
// The work place's additional recordings with the cardiomodule.
workplace::TFECGWork::RecordingFactory workplaceRecording(app::TFBase*& mainForm);
// The menu's verification recording, quick registration and the firmware
// and number reads.
void bindMenuServices(app::MainMenuServices& services, app::TFBase*& mainForm, app::WindowRegistry& windows);

}  // namespace talvesk::recording
