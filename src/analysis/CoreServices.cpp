#include "analysis/CoreServices.h"

#include <array>
#include <ctime>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/CodePage.h"
#include "core/Paths.h"

namespace talvesk::analysis {

std::string analysisMessage(int index) {
  // LEAD: private copy until core/TextTables.h lands; entries 0..3 only.
  static const std::array<const char*, 4> kMessages = {
      "Отказ",
      " Мало нормальных комплексов, ЭКГ не подлежит анализу ",
      " Мало нормальных комплексов в отведении ",
      "Трудно разобраться с отв.",
  };
  if (index < 0 || index >= static_cast<int>(kMessages.size())) return {};
  return kMessages[static_cast<std::size_t>(index)];
}

void logAnalysisError(std::string_view name, std::string_view message) {
  // LEAD: stand-in for TMyExceptionLog::Add until core/ErrorLog.h lands.
  static std::mutex lock;
  constexpr std::size_t kLimit = 500;
  try {
    std::lock_guard<std::mutex> guard(lock);
    const auto file = paths::programDir() / "Errors.log";
    std::vector<std::string> lines;
    {
      std::ifstream in(file, std::ios::binary);
      for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
      }
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &tm);
    std::string text = std::string(stamp) + ": (" + std::string(name) + ") " + std::string(message);
    lines.insert(lines.begin(), cp::utf8ToCp1251(text));
    if (lines.size() > kLimit) lines.resize(kLimit);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
  } catch (...) {
    // Logging must never take the measurement down.
  }
}

}  // namespace talvesk::analysis
