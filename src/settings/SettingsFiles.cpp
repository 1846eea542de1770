/*
 * Picks the ini file for a key in two steps: the key's name gives a role, and the role gives a
 * path built from one of three folders. The Windows folder is looked at again on each request for
 * a detection key, so the answer changes as soon as a file appears or goes there. The other two
 * roles need no disk access.
 */
#include "settings/SettingsFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "core/Paths.h"

namespace talvesk::settings {
namespace {

bool sameAscii(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a key that merely begins like a listed one
  // does not match. The casts are needed because toupper is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

constexpr std::array<std::string_view, 3> kDetectionKeys = {"cardiomodule", "UseSTMKVX", "Port"};
constexpr std::array<std::string_view, 5> kBackupKeys = {"LastBackUp", "lastECG", "KolDay", "KolECG",
                                                         "BackUpCopy"};

}  // namespace

SettingsFiles::SettingsFiles(std::filesystem::path settingsDir, std::filesystem::path windowsDir,
                             std::filesystem::path dataDir)
    : m_settingsDir(std::move(settingsDir)), m_windowsDir(std::move(windowsDir)), m_dataDir(std::move(dataDir)) {
  // Tests and copies the members, because the parameters have already been moved from.
  if (m_dataDir.empty()) m_dataDir = m_settingsDir;
}

SettingsFiles SettingsFiles::standard(const std::filesystem::path& dataDir) {
  return SettingsFiles(paths::settingsDir(), paths::windowsDir(), dataDir);
}

void SettingsFiles::setDataDir(const std::filesystem::path& dir) { m_dataDir = dir.empty() ? m_settingsDir : dir; }

IniRole SettingsFiles::roleOf(std::string_view key) {
  auto in = [key](const auto& list) {
    return std::any_of(list.begin(), list.end(), [key](std::string_view k) { return sameAscii(k, key); });
  };
  if (in(kDetectionKeys)) return IniRole::Detection;
  if (in(kBackupKeys)) return IniRole::Backup;
  // A key in neither list belongs to the settings file, so a new ordinary setting needs no entry
  // here.
  return IniRole::Settings;
}

std::filesystem::path SettingsFiles::windowsFile() const {
  std::error_code ec;
  // The error_code forms make an inaccessible folder count as no file instead of throwing.
  if (m_windowsDir.empty() || !std::filesystem::is_directory(m_windowsDir, ec)) return {};
  auto found = paths::findNoCase(m_windowsDir, kFileName);
  if (!found || !std::filesystem::is_regular_file(*found, ec)) return {};
  return *found;
}

std::filesystem::path SettingsFiles::fileFor(IniRole role) const {
  switch (role) {
    case IniRole::Detection: {
      auto w = windowsFile();
      return w.empty() ? settingsFile() : w;
    }
    case IniRole::Backup: return dataFile();
    case IniRole::Settings: break;
  }
  return settingsFile();
}

std::filesystem::path SettingsFiles::fileFor(std::string_view key) const { return fileFor(roleOf(key)); }

}  // namespace talvesk::settings
