#pragma once
// A consultation list file for the list tests: a section per (section, study
// id) pair, in that order, with the patient's name "Пациент <section>".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/IniFile.h"

namespace talvesk::test {

inline void writeAnswerList(const std::filesystem::path& file, const std::vector<std::pair<int, int>>& sectionsAndIds) {
  IniFile ini(file);
  ini.setAutoSave(false);
  for (const auto& [section, id] : sectionsAndIds) {
    const std::string s = std::to_string(section);
    ini.writeInteger(s, "ID", id);
    ini.writeString(s, "FIO", "Пациент " + s);
    ini.writeString(s, "DateTime", "01.02.2026 9:00:00");
    ini.writeInteger(s, "GR", 1950);
    ini.writeString(s, "POL", "Ж");
  }
  ASSERT_TRUE(ini.save());
}

}  // namespace talvesk::test
