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

// The cardiologists' record values, in ms: per beat the second earliest onset
// and second latest offset over the leads (one stray lead does not move them),
// the median over the beats (reference.global_intervals, each key's median).
struct GlobalIntervals {
  double pDuration = 0, pr = 0, qrs = 0, qt = 0;
};

// The record values of the record whose CSV is `csv`; nullopt (and the reason
// in `error`) when the .json is missing or a value is not there.
std::optional<GlobalIntervals> loadGlobalIntervals(const std::filesystem::path& csv, std::string* error = nullptr);

}  // namespace talvesk::test
