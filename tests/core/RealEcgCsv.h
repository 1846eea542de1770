#pragma once
// Reads one of the real ECG records of tests/data/real-ecg: a line of lead
// names, then one row of 12 integers (10 uV units) per sample at 250/s.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace talvesk::test {

// The 12 leads (I, II, III, aVR, aVL, aVF, V1..V6) of a record, lead by lead.
inline std::vector<std::vector<std::int16_t>> readRealEcgCsv(const std::filesystem::path& csv) {
  std::vector<std::vector<std::int16_t>> leads(12);
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);  // lead names
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string cell;
    for (auto& lead : leads) {
      std::getline(row, cell, ',');
      lead.push_back(static_cast<std::int16_t>(std::stoi(cell)));
    }
  }
  return leads;
}

}  // namespace talvesk::test
