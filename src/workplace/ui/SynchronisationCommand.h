#pragma once
// The main menu's " 8. Синхронизация с сервером" as the work place carries it
// out: the archive window's work database, the centre of the device profile,
// the progress window, the user's questions and messages.

namespace talvesk::app {
class WindowRegistry;
}

namespace talvesk::workplace {

void registerSynchronisation(app::WindowRegistry& windows);

}  // namespace talvesk::workplace
