/*
 * Turns the centre's doctor list into the rows a user can choose from. ListHolterExperts fetches
 * the states, then the texts for the same ids, and HolterExpertRows pairs both lists by index, so
 * their order must match. Zone matching runs on UTF-8 text that SplitZoneList has normalised on
 * both sides.
 */
#include "holter/consultation/HolterExperts.h"

#include <algorithm>

#include "core/CodePage.h"

namespace talvesk::holter {

// Works byte by byte, which is fine for UTF-8 because bytes of Cyrillic letters never equal a
// comma, a blank or a Latin letter. " ab 1,,c" gives "AB1" and "C".
std::vector<std::string> SplitZoneList(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) out.push_back(piece);
    piece.clear();
  };
  for (char c : text) {
    if (c == ',') {
      flush();
    } else if (c != ' ') {
      piece += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  flush();
  return out;
}

// The test runs one way: a doctor's "MOS" serves a workstation's "MOSCOW", but not the reverse. An
// empty list on either side gives false, so a workstation without zones gets no rows.
bool ZoneServes(const std::vector<std::string>& doctorZones, const std::vector<std::string>& workstationZones) {
  for (const std::string& d : doctorZones)
    for (const std::string& w : workstationZones)
      if (w.find(d) != std::string::npos) return true;
  return false;
}

std::vector<HolterExpertRow> HolterExpertRows(const tele::TExpertsStatusList& status, const tele::TItemInfos& infos,
                                              const std::string& workstationZone, bool onlineOnly) {
  const std::vector<std::string> own = SplitZoneList(workstationZone);
  std::vector<HolterExpertRow> rows;
  for (std::size_t i = 0; i < status.size(); ++i) {
    const tele::TExpertStatus& s = status[i];
    const bool online = s.online == 1;
    if (!online && onlineOnly) continue;
    tele::TItemInfo info;
    if (i < infos.size()) info = infos[i];
    else info = {-1, "?", "?", "?", "?"};
    const std::string zones = cp::cp1251ToUtf8(info.text2);
    if (!ZoneServes(SplitZoneList(zones), own)) continue;
    rows.push_back({cp::cp1251ToUtf8(info.text1), cp::cp1251ToUtf8(s.id), cp::cp1251ToUtf8(info.text4), zones, online,
                    s.value2, s.value4});
  }
  // Names compare as bytes; doctors with equal names keep the centre's order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HolterExpertRow& a, const HolterExpertRow& b) { return a.name < b.name; });
  return rows;
}

std::vector<HolterExpertRow> ListHolterExperts(tele::ItemsDataServerClientHolter& client,
                                               const std::string& workstationZone, bool onlineOnly) {
  const tele::TExpertsStatusList status = client.GetExpertsStatus();
  std::vector<std::string> ids;
  for (const tele::TExpertStatus& s : status) ids.push_back(s.id);
  const tele::TItemInfos infos = ids.empty() ? tele::TItemInfos{} : client.GetItemInfos(ids);
  return HolterExpertRows(status, infos, workstationZone, onlineOnly);
}

}  // namespace talvesk::holter
