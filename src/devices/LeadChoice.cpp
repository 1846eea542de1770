#include "devices/LeadChoice.h"

#include <string>

#include "core/IniFile.h"

namespace talvesk::devices {

std::uint16_t LoadTestLeads(const IniFile& settings) {
  std::uint16_t mask = 0;
  const int count = settings.readInteger("options", "TestLeadsCount", 3);
  for (int n = 1; n <= count && n <= 12; ++n) {
    const int lead = settings.readInteger("options", "TestLead" + std::to_string(n), n);
    if (lead >= 1 && lead <= 12) mask |= static_cast<std::uint16_t>(1u << lead);
  }
  return mask;
}

bool StoreTestLeads(IniFile& settings, std::uint16_t ticked, int& testLeadsCount, int& probeLeadCount) {
  int count = 0;
  for (int lead = 1; lead <= 12; ++lead)
    if (ticked & (1u << lead)) ++count;
  if (count >= 3) {
    int n = 0;
    for (int lead = 1; lead <= 12; ++lead) {
      if (!(ticked & (1u << lead))) continue;
      ++n;
      settings.writeInteger("options", "TestLead" + std::to_string(n), lead);
      settings.writeInteger("options", "TestLeadsCount", n);
    }
    testLeadsCount = count;
  }
  probeLeadCount = testLeadsCount;
  return count >= 3;
}

}  // namespace talvesk::devices
