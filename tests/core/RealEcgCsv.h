#pragma once
// The real ECG records as the core's tests use them: the 12 leads, lead by lead.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "RealEcg.h"

namespace talvesk::test {

inline std::vector<std::vector<std::int16_t>> readRealEcgCsv(const std::filesystem::path& csv) {
  std::string error;
  auto ecg = loadRealEcgCsv(csv, &error);
  if (!ecg) throw std::runtime_error(error);
  return {ecg->leads.begin(), ecg->leads.end()};
}

}  // namespace talvesk::test
