/*
 * Turns the centre's status list and the matching item texts into rows for display. ListExperts
 * fetches both answers, and FilterExperts joins them by position, drops rows by zone and kind, and
 * sorts the rest; CountOnlineExperts runs the same filter to get its number.
 */
#include "tele/ExpertsPanel.h"

#include <algorithm>

#include "core/CodePage.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::tele {

const char* ExpertsCaption(int mode) {
  switch (mode) {
    case 1: return "Функционалисты";
    case 2: return "Кардиологи";
    default: return "Консультанты";
  }
}

// The sets of modes 1 and 2 do not overlap. Kind 3 is in neither, so it passes only in the other
// modes.
bool ExpertStateEligible(int mode, int kind) {
  switch (mode) {
    case 1: return kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 8;
    case 2: return kind == 6 || kind == 7;
    default: return true;
  }
}

bool ZoneMatches(const std::string& workstationZone, const std::string& expertZones) {
  const std::string zone = workstationZone.empty() ? kDefaultZone : workstationZone;
  const std::string list = expertZones.empty() ? kDefaultZone : expertZones;
  std::string part;
  // An empty part is refused because find("") succeeds at position 0 and would match any zone.
  auto matches = [&] { return !part.empty() && zone.find(part) != std::string::npos; };
  for (char c : list) {
    if (c == ',') {
      if (matches()) return true;
      part.clear();
    } else if (c != ' ') {
      part += c;
    }
  }
  // The last part has no comma behind it, so it is tested here. With zone "North,South" and list
  // "East, South", "East" fails at the comma and "South" matches here.
  return matches();
}

std::vector<ExpertRow> FilterExperts(const TExpertsStatusList& status, const TItemInfos& infos, int mode,
                                     const std::string& workstationZone) {
  std::vector<ExpertRow> rows;
  // Row i of both lists must be the same expert; the loop ends with the shorter list.
  for (std::size_t i = 0; i < status.size() && i < infos.size(); ++i) {
    const TExpertStatus& s = status[i];
    const TItemInfo& info = infos[i];
    ExpertRow r{cp::cp1251ToUtf8(s.id), cp::cp1251ToUtf8(info.text1), cp::cp1251ToUtf8(info.text4),
                cp::cp1251ToUtf8(info.text2), s.online == 1, s.value2, s.value4};
    // The zone test runs on the converted text, so that it is compared in the encoding of
    // kDefaultZone.
    if (!ZoneMatches(workstationZone, r.zones) || !ExpertStateEligible(mode, s.kind)) continue;
    rows.push_back(std::move(r));
  }
  // Names compare byte by byte in UTF-8; equal names keep the centre's order.
  std::stable_sort(rows.begin(), rows.end(), [](const ExpertRow& a, const ExpertRow& b) { return a.name < b.name; });
  return rows;
}

int CountOnlineExperts(const TExpertsStatusList& status, const TItemInfos& infos, const std::string& workstationZone) {
  const std::vector<ExpertRow> rows = FilterExperts(status, infos, 1, workstationZone);
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ExpertRow& r) { return r.online; }));
}

std::vector<ExpertRow> ListExperts(DeviceServerClient& client, int mode, const std::string& workstationZone) {
  const TExpertsStatusList status = client.GetExpertsStatus();
  std::vector<std::string> ids;
  // The ids go back exactly as received; conversion to UTF-8 comes later, in FilterExperts.
  for (const TExpertStatus& s : status) ids.push_back(s.id);
  const TItemInfos infos = ids.empty() ? TItemInfos{} : client.GetItemInfos(ids);
  return FilterExperts(status, infos, mode, workstationZone);
}

}  // namespace talvesk::tele
