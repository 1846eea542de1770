#include "WaveMarks.h"

#include <cctype>
#include <cstdlib>

#include "TestSupport.h"

namespace talvesk::test {

namespace {

constexpr const char* kLeadKeys[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// The integers of the bracketed array that starts at the first '[' from
// `pos`, in order; false at a non-numeric value (such as null).
bool readIntegers(const std::string& text, std::size_t pos, std::vector<int>& out) {
  pos = text.find('[', pos);
  if (pos == std::string::npos) return false;
  int depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return true;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      char* end = nullptr;
      out.push_back(static_cast<int>(std::strtol(text.c_str() + i, &end, 10)));
      i = static_cast<std::size_t>(end - text.c_str()) - 1;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return false;
}

bool readWaves(const std::string& text, std::size_t from, std::size_t to, const char* wave, std::vector<WaveMark>& out) {
  const std::size_t key = text.find(std::string("\"") + wave + "\"", from);
  if (key == std::string::npos || key > to) return false;
  std::vector<int> values;
  if (!readIntegers(text, key, values) || values.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < values.size(); i += 3) out.push_back({values[i], values[i + 1], values[i + 2]});
  return true;
}

// The text of the .json beside `csv`, or none.
std::optional<std::string> jsonBeside(const std::filesystem::path& csv) {
  auto json = csv;
  json.replace_extension(".json");
  if (!std::filesystem::exists(json)) return std::nullopt;
  return readFile(json);
}

// No result, with `error` naming the file and why a reader gave up on it.
std::nullopt_t failed(const std::filesystem::path& csv, std::string* error, const std::string& why) {
  if (error) *error = csv.filename().string() + ": " + why;
  return std::nullopt;
}

}  // namespace

std::optional<std::array<LeadWaveMarks, 12>> loadWaveMarks(const std::filesystem::path& csv, std::string* error) {
  auto fail = [&](const std::string& why) { return failed(csv, error, why); };
  const auto json = jsonBeside(csv);
  if (!json) return fail("no wave marks");
  const std::string& text = *json;
  const std::size_t start = text.find("\"per_lead_waves_idx\"");
  if (start == std::string::npos) return fail("no per-lead marks");
  std::array<LeadWaveMarks, 12> marks;
  std::array<std::size_t, 13> at{};
  for (int k = 0; k < 12; ++k) {
    at[static_cast<std::size_t>(k)] = text.find(std::string("\"") + kLeadKeys[k] + "\":", start);
    if (at[static_cast<std::size_t>(k)] == std::string::npos) return fail(std::string("no marks of ") + kLeadKeys[k]);
  }
  at[12] = text.size();
  for (std::size_t k = 0; k < 12; ++k) {
    std::size_t end = text.size();
    for (std::size_t j = 0; j < 12; ++j)
      if (at[j] > at[k] && at[j] < end) end = at[j];
    auto& m = marks[k];
    if (!readWaves(text, at[k], end, "p", m.p) || !readWaves(text, at[k], end, "qrs", m.qrs) ||
        !readWaves(text, at[k], end, "t", m.t))
      return fail(std::string("unreadable marks of ") + kLeadKeys[k]);
  }
  return marks;
}

std::optional<GlobalIntervals> loadGlobalIntervals(const std::filesystem::path& csv, std::string* error) {
  auto fail = [&](const std::string& why) { return failed(csv, error, why); };
  const auto json = jsonBeside(csv);
  if (!json) return fail("no wave marks");
  const std::string& text = *json;
  const std::size_t start = text.find("\"global_intervals\"");
  if (start == std::string::npos) return fail("no record values");
  // The object's end: the brace that closes the one after the key.
  std::size_t end = text.find('{', start);
  for (int depth = 0; end < text.size(); ++end) {
    if (text[end] == '{') ++depth;
    else if (text[end] == '}' && --depth == 0) break;
  }
  // Each interval is an object of its own, {"median": .., "mean": .., ..}:
  // the median is read within that object's braces.
  auto median = [&](const char* key, double& out) {
    const std::size_t at = text.find(std::string("\"") + key + "\"", start);
    if (at == std::string::npos || at > end) return false;
    const std::size_t open = text.find('{', at), close = text.find('}', at);
    const std::size_t m = text.find("\"median\"", at);
    if (open == std::string::npos || close == std::string::npos || open > close || m < open || m > close) return false;
    const std::size_t colon = text.find(':', m);
    char* stop = nullptr;
    out = std::strtod(text.c_str() + colon + 1, &stop);
    return stop != text.c_str() + colon + 1;
  };
  GlobalIntervals g;
  if (!median("p_dur_ms", g.pDuration) || !median("pr_ms", g.pr) || !median("qrs_ms", g.qrs) || !median("qt_ms", g.qt))
    return fail("unreadable record values");
  return g;
}

}  // namespace talvesk::test
