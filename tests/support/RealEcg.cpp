/*
 * Loads ECG records from CSV files, with the patient and labels taken from the .json beside each.
 * loadRealEcgCsv checks every row strictly, fills the leads column by column and fetches the
 * patient only after the last row, through the same readJsonPatient that loadRealEcgPatient uses.
 * The .json is searched with regular expressions rather than parsed, so a missing one reads as
 * empty text and gives unknowns or no labels, not an error.
 */
#include "RealEcg.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace talvesk::test {

namespace {

// Gives one field more than there are commas: "1,2," yields three fields, the last empty, and an
// empty line yields one empty field. Callers rely on this when they compare the count with 12.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// labels.age and labels.sex of the .json beside `csv` ("Male"/"M",
// "Female"/"F"); what the file does not give stays unknown (age -1, sex 0).
struct JsonPatient {
  int age = -1;
  char sex = 0;
};
JsonPatient readJsonPatient(const std::filesystem::path& csv) {
  // replace_extension changes the path in place, so it works on a copy.
  std::ifstream in(std::filesystem::path(csv).replace_extension(".json"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  static const std::regex age("\"age\"\\s*:\\s*\"?([0-9]{1,3})\"?");
  static const std::regex sex("\"sex\"\\s*:\\s*\"(M|F|Male|Female)\"");
  JsonPatient p;
  std::smatch m;
  // The pattern captures one to three digits, so stoi can neither overflow nor meet an empty
  // string.
  if (std::regex_search(s, m, age)) p.age = std::stoi(m[1]);
  if (std::regex_search(s, m, sex)) p.sex = m[1].str()[0];
  return p;
}

void readRealEcgPatient(const std::filesystem::path& csv, RealEcg& ecg) {
  const JsonPatient p = readJsonPatient(csv);
  // The unknown age -1 becomes 0 here, whereas loadRealEcgPatient tests for -1 itself and so
  // accepts a given age of 0.
  ecg.age = p.age < 0 ? 0 : p.age;
  ecg.sex = p.sex;
}

}  // namespace

std::vector<std::string> loadRealEcgLabels(const std::filesystem::path& csv) {
  std::ifstream in(std::filesystem::path(csv).replace_extension(".json"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<std::string> out;
  const auto at = s.find("\"tags\"");
  if (at == std::string::npos) return out;
  const auto end = s.find(']', at);
  // Skipping the 6 characters of the quoted key keeps it from matching as a label. With the key at
  // 10 and the bracket at 30, the list is the 14 characters from 16.
  const std::string list = s.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  static const std::regex quoted("\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

std::optional<RealEcgPatient> loadRealEcgPatient(const std::filesystem::path& csv) {
  const JsonPatient p = readJsonPatient(csv);
  if (p.age < 0 || p.sex == 0) return std::nullopt;
  return RealEcgPatient{p.age, p.sex == 'M'};
}

std::optional<RealEcg> loadRealEcgCsv(const std::filesystem::path& csv, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RealEcg> {
    if (error) *error = csv.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(csv);
  if (!in) return fail("cannot open");
  RealEcg ecg;
  ecg.name = csv.stem().string();
  std::string line;
  if (!std::getline(in, line)) return fail("empty file");
  // getline leaves the '\r' of a CRLF ending; in a data row it would stick to the twelfth field
  // and fail the number check.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ecg.leadNames = splitCsv(line);
  if (ecg.leadNames.size() != 12) return fail("header has " + std::to_string(ecg.leadNames.size()) + " leads");
  // Starts at 1 for the header and also counts blank lines, so error messages give the line number
  // in the file.
  int row = 1;
  while (std::getline(in, line)) {
    ++row;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto fields = splitCsv(line);
    if (fields.size() != 12) return fail("row " + std::to_string(row) + " has " + std::to_string(fields.size()) + " fields");
    for (std::size_t k = 0; k < 12; ++k) {
      int v = 0;
      const auto& f = fields[k];
      const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
      // The error code catches fields without digits and int overflow, the end pointer catches
      // leftovers as in "1.5", and the range check keeps the cast to 16 bits lossless.
      if (ec != std::errc{} || end != f.data() + f.size() || v < -32768 || v > 32767)
        return fail("row " + std::to_string(row) + ": bad value \"" + f + "\"");
      ecg.leads[k].push_back(static_cast<std::int16_t>(v));
    }
  }
  // Each accepted row adds one value to every lead, so lead 0 speaks for all. A file with only a
  // header loads with 0 samples.
  ecg.samples = static_cast<int>(ecg.leads[0].size());
  readRealEcgPatient(csv, ecg);
  return ecg;
}

namespace {

std::vector<std::filesystem::path> csvFilesOf(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".csv") files.push_back(e.path());
  // Directory order is unspecified; sorting makes it repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::filesystem::path> realEcgFiles() { return csvFilesOf(realEcgDir()); }

std::vector<std::filesystem::path> annotatedEcgFiles() { return csvFilesOf(annotatedEcgDir()); }

}  // namespace talvesk::test
