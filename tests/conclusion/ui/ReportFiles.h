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
#include "conclusion/BatchResultFile.h"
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

// code.dta and a batch result file over the range of the ECGs' ids; the
// range also reaches `batchOnly` ids that the doctor never coded.
struct ReportFiles {
  ReportFiles(const std::vector<Ecg>& ecgs, const std::vector<std::int32_t>& batchOnly = {}) {
    std::string codes;
    std::vector<std::int32_t> all;
    for (const Ecg& e : ecgs) all.push_back(e.id);
    all.insert(all.end(), batchOnly.begin(), batchOnly.end());
    std::sort(all.begin(), all.end());
    // One record per id of the range; ids not named keep empty records.
    auto batch = conclusion::BatchResultFile::empty(45357.5 + 7.0 / 1440, all.front(), all.back());  // 06.03.2024 12:07
    for (const Ecg& e : ecgs) {
      conclusion::BatchRecord& r = *batch.find(e.id);
      r.conclusion[1] = e.singleCode;
      r.dynamics[0] = e.grade;
      r.dynamics[3] = e.dynamicsCode;
    }
    for (std::int32_t id : all)
      for (const Ecg& e : ecgs)
        if (e.id == id) {
          put32(codes, id);
          put16(codes, e.doctor1);
          put16(codes, e.doctor2);
        }
    conclusion::writeBatchResultFile(dir / "z2403061207.dta", batch, nullptr);
    std::ofstream(dir / "code.dta", std::ios::binary) << codes;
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
