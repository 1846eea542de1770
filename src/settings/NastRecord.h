#pragma once
// The configuration record nast.nsi of the data folder: one 415-byte record.
// The settings windows own nine of its 16-bit words (option flags 0..8, see
// OptionFlags.h); at byte 156 it keeps the owner organisation's name as 30
// scrambled words (core/SystemHelpers.h) of DOS 866 text. The other bytes are kept as
// they are read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace talvesk::settings {

class NastRecord {
 public:
  static constexpr std::size_t kSize = 415;
  static constexpr std::size_t kOwnerOffset = 156;
  static constexpr std::size_t kOwnerWords = 30;
  static constexpr const char* kFileName = "nast.nsi";

  // Reads the first record of <dataDir>/nast.nsi (found whatever its letter
  // case). A missing file leaves the record as it was and is no error; a file
  // shorter than one record, or one that cannot be read, leaves it as it was
  // and gives false with the reason.
  bool load(const std::filesystem::path& dataDir, std::string* error = nullptr);
  // Writes the record as the whole file, replacing it in one step.
  bool save(const std::filesystem::path& dataDir, std::string* error = nullptr) const;

  std::int16_t word(std::size_t offset) const;
  void setWord(std::size_t offset, std::int16_t value);

  // The owner organisation's name (UTF-8); empty when not set.
  std::string ownerOrganization() const;

  std::span<const std::uint8_t> bytes() const { return m_bytes; }
  // False (and no change) unless exactly kSize bytes are given.
  bool setBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

 private:
  std::array<std::uint8_t, kSize> m_bytes{};
};

// The owner institution's name as start-up takes it (UTF-8): from nast.nsi,
// replaced by the 200-byte nast_new.nsi when that file exists; empty when
// neither exists. A damaged file counts as absent; its reason goes to `error`.
std::string readInstitutionName(const std::filesystem::path& dataDir, std::string* error = nullptr);

}  // namespace talvesk::settings
