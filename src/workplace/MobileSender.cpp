/*
 * Turns the sender's ini file into a short captioned text, and gives nothing when no field yields
 * a line.
 */
#include "workplace/MobileSender.h"

#include "core/IniFile.h"
#include "core/Paths.h"

namespace talvesk::workplace {

std::optional<std::string> mobileSenderInfo(const std::filesystem::path& dataPath, std::uint32_t recordNumber) {
  const auto file = paths::findNoCase(dataPath, "Mobile" + std::to_string(recordNumber) + ".dta");
  if (!file) return std::nullopt;
  const IniFile ini(*file);
  std::string lines;
  const std::pair<const char*, const char*> fields[] = {
      {"FIO", "Ф.И.О. врача: "}, {"TelNum", "Телефон: "}, {"ClinicName", "Мед. учреждение: "}};
  for (const auto& [key, caption] : fields) {
    const std::string value = ini.readString("Settings", key);
    if (value.empty()) continue;
    // The break goes before a line, not after it, so skipped fields leave no blank lines: with
    // only TelNum filled, the text is the heading and one line.
    if (!lines.empty()) lines += "\n";
    lines += caption + value;
  }
  if (lines.empty()) return std::nullopt;
  return "Принята ЭКГ от:\n" + lines;
}

}  // namespace talvesk::workplace
