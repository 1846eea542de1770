#pragma once
// Names of the results record's columns, flags and code values, as the
// parameter table and the reports print them (UTF-8).

#include <optional>
#include <span>
#include <string_view>

namespace talvesk::analysis {

// ParamNames 1..46: TC columns, 47..61: LeadComplexFlags (and P3) flags,
// 62..95: SummaryCodes entries. Empty outside 1..95.
std::string_view ParamNames(int i);

// A constant name table indexed from `first`.
struct NameTable {
  int first;
  std::span<const char* const> names;
  // The name of value k, or nullopt when k is outside the table.
  std::optional<std::string_view> operator()(int k) const {
    if (k < first || k >= first + static_cast<int>(names.size())) return std::nullopt;
    return names[static_cast<std::size_t>(k - first)];
  }
  int last() const { return first + static_cast<int>(names.size()) - 1; }
};

extern const NameTable SexNames;            // 1..2
extern const NameTable AxisClassNames;      // 0..8
extern const NameTable RhythmNames;         // 0..15
extern const NameTable WaveShapeNames;      // 1..11
extern const NameTable HeartPositionNames;  // 0..6
extern const NameTable PressureNames;       // 0..2
extern const NameTable SharpnessNames;      // 1..2
extern const NameTable RateNames;           // 1..3
extern const NameTable PresenceNames;       // 1..3
extern const NameTable EarlyBeatNames;      // 1..4
extern const NameTable PolytopyNames;       // 1..4
extern const NameTable SeverityNames;       // 1..3
extern const NameTable FlutterGradeNames;   // 1..6
extern const NameTable STSlopeNames;        // 1..5
extern const NameTable STBulgeNames;        // 1..3
extern const NameTable SymmetryNames;       // 1..2
extern const NameTable ConstitutionNames;   // 0..3
extern const NameTable MedicationNames;     // 1..9
extern const NameTable ExtrasystoleNames;   // 1..6
extern const NameTable EpisodeNames;        // 1..6
extern const NameTable BlockNames;          // 1..4
extern const NameTable ImpulseNames;        // 1..4

}  // namespace talvesk::analysis
