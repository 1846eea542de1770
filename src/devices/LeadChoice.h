#pragma once
// The stored lead set of the functional tests: ecg.ini [options]
// TestLeadsCount and TestLead1..n.

#include <cstdint>

namespace talvesk {
class IniFile;
}

namespace talvesk::devices {

inline constexpr const char* kTooFewTestLeads = "Вы должны выбрать не менее 3-х отведений!";

// The stored test leads as a lead mask (bit n = lead n); a stored lead
// outside 1..12 adds nothing. Without keys: I, II, III.
std::uint16_t LoadTestLeads(const IniFile& settings);

// "F4. Отведения по маске": with three or more ticked leads writes them as
// TestLead1..n in lead order and TestLeadsCount = n (keys above n stay) and
// sets `testLeadsCount`; fewer leave the file and the count alone and give
// false. Either way `probeLeadCount` takes `testLeadsCount`.
bool StoreTestLeads(IniFile& settings, std::uint16_t ticked, int& testLeadsCount, int& probeLeadCount);

}  // namespace talvesk::devices
