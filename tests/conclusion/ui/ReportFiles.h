#pragma once
// Report fixtures: code.dta and a batch result file written byte by byte for
// a few ECGs, and a small list of finding entries (two sections, a group, its
// answers, a lone answer and a dynamics answer).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "conclusion/ui/FindingFilter.h"

namespace talvesk::test {

inline void put32(std::string& s, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
inline void put16(std::string& s, std::int16_t v) {
  for (int i = 0; i < 2; ++i) s += static_cast<char>((static_cast<std::uint16_t>(v) >> (8 * i)) & 0xFF);
}

struct Ecg {
  std::int32_t id;
  std::int16_t doctor1, doctor2;
  std::uint8_t grade;
  std::uint8_t dynamicsCode, singleCode;
};

// code.dta and a batch result file for the ECGs; the batch file also holds
// `batchOnly` ids that the doctor never coded.
struct ReportFiles {
  ReportFiles(const std::vector<Ecg>& ecgs, const std::vector<std::int32_t>& batchOnly = {}) {
    std::string codes, batch;
    double days = 45357.5 + 7.0 / 1440;  // 06.03.2024 12:07
    std::uint64_t raw = 0;
    std::memcpy(&raw, &days, 8);
    for (int i = 0; i < 8; ++i) batch += static_cast<char>((raw >> (8 * i)) & 0xFF);
    put32(batch, ecgs.front().id);
    put32(batch, ecgs.back().id);
    std::vector<std::pair<std::int32_t, const Ecg*>> all;
    for (const Ecg& e : ecgs) all.emplace_back(e.id, &e);
    for (std::int32_t id : batchOnly) all.emplace_back(id, nullptr);
    std::sort(all.begin(), all.end());
    for (const auto& [id, e] : all) {
      put32(batch, id);
      std::string single(11, '\0'), dynamics(11, '\0');
      if (e) {
        single[1] = static_cast<char>(e->singleCode);
        dynamics[0] = static_cast<char>(e->grade);
        dynamics[3] = static_cast<char>(e->dynamicsCode);
        put32(codes, id);
        put16(codes, e->doctor1);
        put16(codes, e->doctor2);
      }
      batch += single + dynamics;
    }
    std::ofstream(dir / "code.dta", std::ios::binary) << codes;
    std::ofstream(dir / "z2403061207.dta", std::ios::binary) << batch;
  }
  test::TempDir dir;
};

// Section 1 "Ритм": group 5 "Экстрасистолия" with answers 2 and 3, the lone
// answer 1 and the dynamics answer 60; section 2 "Проводимость": answer 20.
inline std::vector<conclusionui::FindingEntry> sampleFindingEntries() {
  using conclusionui::FindingEntry;
  return {
      FindingEntry{1, 0, 0, {1, 2, 3}, {60}, 0, QStringLiteral("Ритм")},
      FindingEntry{1, 5, 0, {2, 3}, {}, 0, QStringLiteral("Экстрасистолия")},
      FindingEntry{1, 0, 1, {1}, {}, 0, QStringLiteral("1.Синусовый ритм")},
      FindingEntry{1, 5, 2, {2}, {}, 0, QStringLiteral("2.Желудочковая экстрасистолия")},
      FindingEntry{1, 5, 3, {3}, {}, 0, QStringLiteral("3.Наджелудочковая экстрасистолия")},
      FindingEntry{1, 0, 60, {}, {60}, 2, QStringLiteral("60.Учащение ритма")},
      FindingEntry{2, 0, 0, {20}, {}, 0, QStringLiteral("Проводимость")},
      FindingEntry{2, 0, 20, {20}, {}, 0, QStringLiteral("20.Блокада")},
  };
}

}  // namespace talvesk::test
