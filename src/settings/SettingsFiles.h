#pragma once
// ecg.ini exists in three places, and this class alone decides which one holds
// a key:
//  - the settings file <program>/DTAFB/ecg.ini holds every setting;
//  - the "Windows folder" file receives the keys the cardiomodule detection
//    writes (cardiomodule, UseSTMKVX, Port), but only when an ecg.ini already
//    lies there; otherwise they go to the settings file like every other key;
//  - the backup keys (LastBackUp, lastECG, KolDay, KolECG, BackUpCopy) live in
//    the ecg.ini of the data folder, which differs from the settings folder
//    when a data folder is given on the command line.
// Keys are read from the same file they are written to, so a value the
// detection stored is the value the recording later sees.

#include <filesystem>
#include <string_view>

namespace talvesk::settings {

enum class IniRole {
  Settings,   // the settings file
  Detection,  // the Windows-folder file when it exists, else the settings file
  Backup,     // the data folder's file
};

class SettingsFiles {
 public:
  static constexpr std::string_view kFileName = "ecg.ini";

  // An empty dataDir means the settings folder.
  SettingsFiles(std::filesystem::path settingsDir, std::filesystem::path windowsDir,
                std::filesystem::path dataDir = {});
  // The program's own folders (paths::settingsDir(), paths::windowsDir()).
  static SettingsFiles standard(const std::filesystem::path& dataDir = {});

  static IniRole roleOf(std::string_view key);
  std::filesystem::path fileFor(std::string_view key) const;
  std::filesystem::path fileFor(IniRole role) const;

  std::filesystem::path settingsFile() const { return m_settingsDir / kFileName; }
  std::filesystem::path dataFile() const { return m_dataDir / kFileName; }
  // The Windows-folder ecg.ini as it lies there (its letter case may differ),
  // or an empty path when there is none.
  std::filesystem::path windowsFile() const;

  const std::filesystem::path& settingsDir() const { return m_settingsDir; }
  const std::filesystem::path& windowsDir() const { return m_windowsDir; }
  const std::filesystem::path& dataDir() const { return m_dataDir; }
  void setDataDir(const std::filesystem::path& dir);

 private:
  std::filesystem::path m_settingsDir;
  std::filesystem::path m_windowsDir;
  std::filesystem::path m_dataDir;
};

}  // namespace talvesk::settings
