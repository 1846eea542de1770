#pragma once
// Steps both settings windows take the same way when they show and save.

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/EcgSettings.h"
#include "settings/NastRecord.h"
#include "settings/OptionFlags.h"
#include "settingsui/ServerProfile.h"
#include "settingsui/SettingsContext.h"

namespace talvesk::settingsui {

// Copies one key's value between two settings objects.
void copyKey(const settings::EcgSettings& from, settings::EcgSettings& to, std::string_view key);

// "Участки" or "Палаты" (while VvPalata), and the check box of the area choice.
struct AreaWording {
  std::string title, selectCaption;
};
AreaWording areaWording(bool vvPalata);

// The profile as the window shows it (the installation's centre address when
// the file has none).
ProfileFields shownProfile(const SettingsContext& ctx);

// A colour button (1..13): the dialog opens with the running colour of that
// number; a confirmed colour goes to the button.
void chooseColourFor(settings::ColourSet& buttons, const settings::ColourSet& running, int number,
                     const std::function<std::optional<settings::Colour>(settings::Colour)>& dialog);

// Puts the window's flags into the new settings (file flags, whose keys are
// added to `keys` and `flagKeys`) and into a copy of the record (flags 0..8).
void stageFlags(std::span<const bool> flags, settings::SetupWindow window, settings::EcgSettings& next,
                settings::NastRecord& record, std::vector<std::string_view>& keys,
                std::set<std::string_view>* flagKeys = nullptr);
// After the write: the running settings the written flags change.
void applyFlags(std::span<const bool> flags, settings::SetupWindow window, settings::EcgSettings& running);

}  // namespace talvesk::settingsui
