#pragma once
// The hospital system's two starts of the workstation: "-PARUS" with a
// referral file and "-STARTXML" with a start-up patient file. The file named
// after the switch is read here (its name as given: on this system a path's
// case matters) into what the registration then shows.

#include <filesystem>
#include <string>

#include "exchange/CdaReferral.h"
#include "exchange/StartXml.h"

namespace talvesk::exchange {

struct HospitalStart {
  bool handled = false;   // the switch is one of the two
  bool referral = false;  // "-PARUS": `parus` holds the referral, else `start` the patient
  TParusObject parus;
  StartXmlObject start;
  std::string error;  // the file could not be read; its fields stay empty
};

// `firstSwitch` trimmed and upper-cased; `file` the second parameter, trimmed.
// An unreadable or missing file still starts the registration, with empty
// fields and the reason in `error`.
HospitalStart readHospitalStart(const std::string& firstSwitch, const std::filesystem::path& file,
                                const QString& organisationNumber);

}  // namespace talvesk::exchange
