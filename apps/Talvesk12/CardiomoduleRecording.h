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

namespace talvesk::recording {

// Registers the recording window.
void registerWindows(app::WindowRegistry& windows);
// The work place's additional recordings with the cardiomodule.
workplace::TFECGWork::RecordingFactory workplaceRecording();
// The menu's verification recording and the firmware and number reads.
void bindMenuServices(app::MainMenuServices& services, app::TFBase*& mainForm);

}  // namespace talvesk::recording
