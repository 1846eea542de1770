/*
 * Loads the updater's ini file into public fields and translates between an interval in days and a
 * position in the choice list. Construction loads at once, and a changed interval goes to the
 * field and the file together.
 */
#include "settings/UpdaterConfiguration.h"

#include <system_error>

#include "core/IniFile.h"

namespace talvesk::settings {

std::filesystem::path UpdaterConfiguration::FileIn(const std::filesystem::path& programFolder) {
  return programFolder / "Updater.exe.cfg";
}

UpdaterConfiguration::UpdaterConfiguration(std::filesystem::path file) : m_file(std::move(file)) { Load(); }

void UpdaterConfiguration::Load() {
  // The fields are reset before the existence check, so a reload after the file has gone keeps no
  // old values.
  URL.clear();
  LastTimestamp = 0;
  AutoUpdateInterval = -1;
  std::error_code ec;
  if (!std::filesystem::exists(m_file, ec)) return;
  const IniFile ini(m_file);
  URL = ini.readString("SERVER", "URL", "");
  LastTimestamp = ini.readFloat("SCHEDULE", "LastTimestamp", 0);
  AutoUpdateInterval = ini.readFloat("SCHEDULE", "AutoUpdateInterval", 0);
}

bool UpdaterConfiguration::SetAutoUpdateInterval(double days) {
  AutoUpdateInterval = days;
  IniFile ini(m_file);
  return ini.writeFloat("SCHEDULE", "AutoUpdateInterval", days);
}

int AutoUpdateChoiceOf(double days) {
  if (days < 0) return 0;
  // Starts at 1 because entry 0 is the negative "off" value handled above. The match is exact: 7
  // gives 2, while 8 or 0 gives -1.
  for (std::size_t i = 1; i < kAutoUpdateChoices.size(); ++i)
    if (days == kAutoUpdateChoices[i].days) return static_cast<int>(i);
  return -1;
}

double AutoUpdateDaysOf(int choice) {
  if (choice < 0 || choice >= static_cast<int>(kAutoUpdateChoices.size())) return -1;
  return kAutoUpdateChoices[static_cast<std::size_t>(choice)].days;
}

}  // namespace talvesk::settings
