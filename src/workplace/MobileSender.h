#pragma once
// Who sent the ECG of a single-record start: the sender's file the start
// copied into the data folder as Mobile<record number>.dta, an ini file whose
// [Settings] hold the doctor's name, telephone and clinic.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>

namespace talvesk::workplace {

// "Принята ЭКГ от:" and a line per non-empty value ("Ф.И.О. врача: ",
// "Телефон: ", "Мед. учреждение: "); nothing when the file is missing or
// names nobody.
std::optional<std::string> mobileSenderInfo(const std::filesystem::path& dataPath, std::uint32_t recordNumber);

}  // namespace talvesk::workplace
