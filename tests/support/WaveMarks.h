#pragma once
// The cardiologists' wave marks of the annotated real ECGs: per lead the
// onset, peak and offset (1-based sample numbers) of every P, QRS and T they
// marked, read from the .json file beside each CSV (reference.per_lead_waves_idx).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::test {

struct WaveMark {
  int onset = 0, peak = 0, offset = 0;
};

struct LeadWaveMarks {
  std::vector<WaveMark> p, qrs, t;  // in time order
};

// Marks of leads I..V6 (index lead - 1) of the record whose CSV is `csv`;
// nullopt (and the reason in `error`) when the .json is missing or a lead's
// marks cannot be read.
std::optional<std::array<LeadWaveMarks, 12>> loadWaveMarks(const std::filesystem::path& csv, std::string* error = nullptr);

}  // namespace talvesk::test
