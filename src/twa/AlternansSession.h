#pragma once
// What the alternans analysis keeps for the whole run of the program: the
// thresholds, read from ecg.ini at their first use and written back on
// request, and the heart regions' alternans grades of the last report.

#include <filesystem>
#include <optional>
#include <string>

#include "twa/AlternansReport.h"

namespace talvesk::twa {

class AlternansSession {
 public:
  AlternansSession() = default;
  explicit AlternansSession(std::filesystem::path ecgIni) : m_ini(std::move(ecgIni)) {}
  const std::filesystem::path& iniPath() const { return m_ini; }
  // The file the thresholds come from, when none was given yet.
  void bindIni(const std::filesystem::path& ecgIni) {
    if (m_ini.empty()) m_ini = ecgIni;
  }
  AlternansSettings& thresholds() {
    if (!m_thresholds) m_thresholds = ReadAlternansSettings(m_ini);
    return *m_thresholds;
  }
  const AlternansSettings& thresholds() const {
    if (!m_thresholds) m_thresholds = ReadAlternansSettings(m_ini);
    return *m_thresholds;
  }
  // Writes the thresholds in memory; false with the reason when the file refuses.
  bool saveThresholds(std::string* error = nullptr) { return WriteAlternansSettings(m_ini, thresholds(), error); }
  AlternansGrades grades{};

 private:
  std::filesystem::path m_ini;
  mutable std::optional<AlternansSettings> m_thresholds;  // read at the first use
};

}  // namespace talvesk::twa
