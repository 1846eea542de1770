#pragma once
// What the two settings windows show and write: the page tree of the settings
// window, and the lists of ecg.ini keys each window writes and which of them
// take effect at once in the running settings.

#include <span>
#include <string_view>

namespace talvesk::settingsui {

struct PageSpec {
  std::string_view caption;
  int parent;  // index of the parent page, -1 for a top-level node
};
// The 45 pages in tree order; the first is "Данные исследования".
std::span<const PageSpec> settingsPages();
// Index of the page with this caption, -1 when none.
int pageIndex(std::string_view caption);

inline constexpr std::string_view kRegistrationControlPage = "Регистрация ЭКГ (контроль ЭКГ)";
inline constexpr std::string_view kRegistrationPage = "Регистрация";
inline constexpr std::string_view kBookProtocolPage = "Книжный протокол";

// Keys the settings window writes from its controls in the last step of its
// save (everything but the profile, WorkBase, ExportCatalog, the option flags,
// the four view keys, the lead mask, the printer keys and the colours, which
// other steps write).
std::span<const std::string_view> settingsWindowKeys();
// Keys the settings window writes but leaves to their next reader: the running
// settings keep their values until the next start.
bool settingsWindowDefersKey(std::string_view key);

// Keys the older window writes from its controls ([Common] and [Options]).
std::span<const std::string_view> olderWindowKeys();
// Of those, the keys whose running settings take the new values at once.
bool olderWindowAppliesKey(std::string_view key);

}  // namespace talvesk::settingsui
