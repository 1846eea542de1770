#include "settings/NastRecord.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Paths.h"
#include "core/SystemHelpers.h"

namespace talvesk::settings {
namespace {

constexpr std::size_t kNewRecordSize = 200;
constexpr const char* kNewFileName = "nast_new.nsi";

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The first `size` bytes of a file: nullopt when it is missing (error empty) or
// shorter or unreadable (error set).
std::optional<std::vector<std::uint8_t>> readFirstRecord(const std::filesystem::path& dir, const char* name,
                                                         std::size_t size, std::string& error) {
  error.clear();
  auto found = paths::findNoCase(dir, name);
  if (!found) return std::nullopt;
  std::ifstream in(*found, std::ios::binary);
  std::vector<std::uint8_t> buf(size);
  if (in) in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(size));
  if (!in || static_cast<std::size_t>(in.gcount()) != size) {
    error = found->string() + " is shorter than one record of " + std::to_string(size) + " bytes or cannot be read";
    return std::nullopt;
  }
  return buf;
}

std::string decodeOwner(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t words) {
  std::vector<std::int16_t> w(words);
  for (std::size_t i = 0; i < words; ++i)
    w[i] = static_cast<std::int16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
  return cp::cp1251ToUtf8(cp::OemToAnsiStr(Int16ArrayToText(w)));
}

}  // namespace

bool NastRecord::load(const std::filesystem::path& dataDir, std::string* error) {
  std::string why;
  auto rec = readFirstRecord(dataDir, kFileName, kSize, why);
  setError(error, why);
  if (!rec) return why.empty();
  std::copy(rec->begin(), rec->end(), m_bytes.begin());
  return true;
}

bool NastRecord::save(const std::filesystem::path& dataDir, std::string* error) const {
  auto target = paths::findNoCase(dataDir, kFileName).value_or(dataDir / kFileName);
  if (logs::replaceFile(target, std::string_view(reinterpret_cast<const char*>(m_bytes.data()), kSize))) return true;
  setError(error, "Unable to write to " + target.string());
  return false;
}

std::int16_t NastRecord::word(std::size_t offset) const {
  if (offset + 2 > kSize) return 0;
  return static_cast<std::int16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
}

void NastRecord::setWord(std::size_t offset, std::int16_t value) {
  if (offset + 2 > kSize) return;
  const auto u = static_cast<std::uint16_t>(value);
  m_bytes[offset] = static_cast<std::uint8_t>(u & 0xFF);
  m_bytes[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

std::string NastRecord::ownerOrganization() const { return decodeOwner(m_bytes, kOwnerOffset, kOwnerWords); }

bool NastRecord::setBytes(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() != kSize) {
    setError(error, "A configuration record has " + std::to_string(kSize) + " bytes, not " +
                        std::to_string(bytes.size()));
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
  return true;
}

std::string readInstitutionName(const std::filesystem::path& dataDir, std::string* error) {
  std::string name, problems, why;
  if (auto rec = readFirstRecord(dataDir, NastRecord::kFileName, NastRecord::kSize, why))
    name = decodeOwner(*rec, NastRecord::kOwnerOffset, NastRecord::kOwnerWords);
  problems = why;
  if (auto rec = readFirstRecord(dataDir, kNewFileName, kNewRecordSize, why))
    name = decodeOwner(*rec, 0, kNewRecordSize / 2);
  if (!why.empty()) problems += (problems.empty() ? "" : "; ") + why;
  setError(error, problems);
  return name;
}

}  // namespace talvesk::settings
