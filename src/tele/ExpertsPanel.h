#pragma once
// The experts a study may be sent to: the centre's status list (command 37)
// joined with each expert's texts (command 7), kept when one of the expert's
// zones occurs in this workstation's zone text and its kind fits the mode,
// sorted by name. Texts come back in UTF-8.

#include <string>
#include <vector>

#include "tele/ItemsDataServerClient.h"

namespace talvesk::tele {

class DeviceServerClient;

// The group that stands in for an empty workstation zone and an empty list.
inline constexpr const char* kDefaultZone = "ЗВНЦентр";

// 0 all experts ("Консультанты"), 1 functional diagnosticians
// ("Функционалисты"), 2 cardiologists ("Кардиологи").
const char* ExpertsCaption(int mode);
bool ExpertStateEligible(int mode, int kind);
// At least one part of the comma list, without blanks, occurs in the
// workstation's zone text.
bool ZoneMatches(const std::string& workstationZone, const std::string& expertZones);

struct ExpertRow {
  std::string id, name, phone, zones;
  bool online = false;
  int queue = 0, processed = 0;
};
// From the two answers (infos in the order of the status list).
std::vector<ExpertRow> FilterExperts(const TExpertsStatusList& status, const TItemInfos& infos, int mode,
                                     const std::string& workstationZone);
// The experts on line of the workstation's zones that the consult button
// counts (the kinds of mode 1).
int CountOnlineExperts(const TExpertsStatusList& status, const TItemInfos& infos, const std::string& workstationZone);

// Asks the centre through the device client's items-data connection.
std::vector<ExpertRow> ListExperts(DeviceServerClient& client, int mode, const std::string& workstationZone);

}  // namespace talvesk::tele
