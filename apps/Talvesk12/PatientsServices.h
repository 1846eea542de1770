#pragma once
// What the patients window needs of the subsystems above it: the viewer's
// handed-back fragment imported as the study exchange does it, the serial
// analysis of a stored study for the batch runs, the verification recording
// and the firmware read of the recording, the older settings window, and
// whether the archive is choosing a comparison study.

#include "holter/ui/PatientsWindow.h"

namespace talvesk::app {
class TFBase;
class WindowRegistry;
}  // namespace talvesk::app

namespace talvesk::patients {

holter::PatientsWindowServices patientsServices(app::TFBase*& mainForm, app::WindowRegistry& windows);

}  // namespace talvesk::patients
