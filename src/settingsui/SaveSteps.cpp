/*
 * Moves values between the windows' controls, the settings and the record. Saving has two phases:
 * stageFlags() prepares new settings, a record and the list of keys without touching the running
 * settings, and applyFlags() brings the flags into those once the write is done.
 */
#include "settingsui/SaveSteps.h"

namespace talvesk::settingsui {

// Each key's spec holds a pointer to a member, with the type varying by key; visit() picks the
// right one for both objects. An unknown key copies nothing.
void copyKey(const settings::EcgSettings& from, settings::EcgSettings& to, std::string_view key) {
  if (const settings::KeySpec* k = settings::EcgSettings::findKey(key))
    std::visit([&](auto member) { to.*member = from.*member; }, k->member);
}

AreaWording areaWording(bool vvPalata) {
  if (vvPalata) return {"Палаты", "Предлагать выбор палаты"};
  return {"Участки", "Предлагать выбор участка"};
}

ProfileFields shownProfile(const SettingsContext& ctx) {
  if (auto where = profileLocation(ctx.programDir, ctx.expertMode)) return readProfile(*where, ctx.centreAddress);
  ProfileFields f;
  f.serverAddress = ctx.centreAddress;
  return f;
}

// Numbers start at 1 and the arrays at 0, so button 1 uses index 0. The running colours are only
// read; a cancelled dialog leaves the button as it is.
void chooseColourFor(settings::ColourSet& buttons, const settings::ColourSet& running, int number,
                     const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog) {
  if (number < 1 || number > settings::kColourCount) return;
  const auto i = static_cast<std::size_t>(number - 1);
  if (auto chosen = dialog(running[i])) buttons[i] = *chosen;
}

void stageFlags(std::span<const bool> flags, settings::SetupWindow window, settings::EcgSettings& next,
                settings::NastRecord& record, std::vector<std::string_view>& keys,
                std::set<std::string_view>* flagKeys) {
  // Flags beyond the window's list, or not written by this window, keep their stored value. A flag
  // with an offset goes into the record as 1 or 0 and adds no key.
  for (const auto& spec : settings::optionFlagTable()) {
    if (spec.number >= static_cast<int>(flags.size()) || !settings::windowWritesFlag(spec.number, window)) continue;
    const bool on = flags[static_cast<std::size_t>(spec.number)];
    if (spec.recordOffset >= 0) {
      record.setWord(static_cast<std::size_t>(spec.recordOffset), on ? 1 : 0);
      continue;
    }
    settings::setFlagKey(next, spec.number, on);
    keys.push_back(spec.key);
    if (flagKeys) flagKeys->insert(spec.key);
  }
}

// Flags kept in the record are passed over here; only those stored under a key are applied.
void applyFlags(std::span<const bool> flags, settings::SetupWindow window, settings::EcgSettings& running) {
  for (const auto& spec : settings::optionFlagTable())
    if (spec.recordOffset < 0 && spec.number < static_cast<int>(flags.size()))
      settings::applyWrittenFlag(running, spec.number, flags[static_cast<std::size_t>(spec.number)], window);
}

}  // namespace talvesk::settingsui
