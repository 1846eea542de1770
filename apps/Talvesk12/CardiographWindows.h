#pragma once
// The cardiograph windows of working modes 3 and 4, put together where the
// subsystems meet: the download windows of the devices, the archive's
// patient entry frame and the work place's trace view behind their entry
// editor, and the work place's storing behind their save.

namespace talvesk::app {
class WindowRegistry;
}

namespace talvesk::cardiographs {

void registerWindows(app::WindowRegistry& windows);

}  // namespace talvesk::cardiographs
