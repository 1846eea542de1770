#pragma once
// The doctors a long recording may be sent to: the centre's state list
// (items-data command 24) joined with each doctor's texts (command 7), kept
// when the doctor serves one of this workstation's zones and, on request,
// only when on line; sorted by name. Texts come back in UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "tele/ItemsDataServerClient.h"

namespace talvesk::holter {

// The zones of a comma-separated text: Latin letters upper-cased, blanks
// removed everywhere, empty pieces dropped. Cyrillic letters stay as they are.
std::vector<std::string> SplitZoneList(std::string_view text);

// True when some zone of the doctor occurs, as a piece of text, inside some
// zone of the workstation.
bool ZoneServes(const std::vector<std::string>& doctorZones, const std::vector<std::string>& workstationZones);

struct HolterExpertRow {
  std::string name, id, phone, zones;
  bool online = false;
  int queue = 0, processed = 0;
};

// The list's lines, in the centre's order filtered, then sorted by name.
// `infos` is in the order of `status`; a doctor without an entry counts as
// "?" in every text.
std::vector<HolterExpertRow> HolterExpertRows(const tele::TExpertsStatusList& status, const tele::TItemInfos& infos,
                                              const std::string& workstationZone, bool onlineOnly);

// Asks the centre (commands 24 and 7) and filters.
std::vector<HolterExpertRow> ListHolterExperts(tele::ItemsDataServerClientHolter& client,
                                               const std::string& workstationZone, bool onlineOnly);

}  // namespace talvesk::holter
