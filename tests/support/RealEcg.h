#pragma once
// The real 12-lead ECGs of tests/data/real-ecg and tests/data/annotated-ecg: CSV files with a header line of
// lead names and then one row of 12 integers per sample (250 per second, units
// of 10 uV).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::test {

struct RealEcg {
  std::string name;                                 // file name without extension
  std::vector<std::string> leadNames;               // as in the header line
  std::array<std::vector<std::int16_t>, 12> leads;  // leads[lead - 1][i - 1], order I..V6
  int samples = 0;
  // The patient, from labels.age and labels.sex of the .json beside the CSV
  // file: the age in years (0 when not given) and the sex as 'M', 'F' or 0
  // when the file does not say.
  int age = 0;
  char sex = 0;

  std::int16_t sample(int lead, int i) const { return leads.at(static_cast<std::size_t>(lead - 1)).at(static_cast<std::size_t>(i - 1)); }
};

// nullopt (and the reason in `error`) for a file that is missing or not 12 columns of integers.
std::optional<RealEcg> loadRealEcgCsv(const std::filesystem::path& csv, std::string* error = nullptr);

// The clinicians' labels of the record (labels.tags of the .json beside the
// CSV file: SR, SB, STACH, AFIB, PAC ...); empty when there is none.
std::vector<std::string> loadRealEcgLabels(const std::filesystem::path& csv);

// The patient of the record as its .json gives them (labels.age, labels.sex);
// nothing when either is missing.
struct RealEcgPatient {
  int age = 0;
  bool male = true;
};
std::optional<RealEcgPatient> loadRealEcgPatient(const std::filesystem::path& csv);

// The CSV files of realEcgDir(), sorted by name.
std::vector<std::filesystem::path> realEcgFiles();
// The CSV files of annotatedEcgDir() (same format; the wave marks are in the
// .json beside each), sorted by name.
std::vector<std::filesystem::path> annotatedEcgFiles();

}  // namespace talvesk::test
