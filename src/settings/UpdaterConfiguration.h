#pragma once
// The settings of the separate updater program, Updater.exe.cfg beside the
// workstation: its server (kept for the updater), the time of its last run and
// the interval of automatic updates, which the workstation sets and reads at
// start to launch the scheduled run.

#include <array>
#include <filesystem>
#include <string>

namespace talvesk::settings {

class UpdaterConfiguration {
 public:
  // <program folder>/Updater.exe.cfg
  static std::filesystem::path FileIn(const std::filesystem::path& programFolder);

  // Sets the file name and loads it.
  explicit UpdaterConfiguration(std::filesystem::path file);
  // Resets every field, then reads the file when it exists: [SERVER] URL,
  // [SCHEDULE] LastTimestamp (default 0) and AutoUpdateInterval (days; -1
  // without the file, 0 when only the key is missing).
  void Load();
  // Stores the interval and writes [SCHEDULE] AutoUpdateInterval at once.
  bool SetAutoUpdateInterval(double days);

  const std::filesystem::path& file() const { return m_file; }
  std::string URL;
  double LastTimestamp = 0;
  double AutoUpdateInterval = -1;  // days; negative: off

 private:
  std::filesystem::path m_file;
};

// The automatic-update choices of the updater panel and their intervals.
struct AutoUpdateChoice {
  const char* text;
  double days;
};
inline constexpr std::array<AutoUpdateChoice, 6> kAutoUpdateChoices{{
    {"Отключено", -1},
    {"Обновлять раз в день", 1},
    {"Обновлять раз в неделю", 7},
    {"Обновлять раз в месяц", 30},
    {"Обновлять раз в три месяца", 90},
    {"Обновлять раз в полгода", 180},
}};
// The choice that shows an interval: 0 for any negative one, 1..5 for exactly
// 1, 7, 30, 90 or 180 days, -1 (no selection) for anything else, 0 included.
int AutoUpdateChoiceOf(double days);
// The interval of a choice; -1 for an index outside the list.
double AutoUpdateDaysOf(int choice);

}  // namespace talvesk::settings
