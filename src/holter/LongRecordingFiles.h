#pragma once
// The small files of a long-recording folder that the outside Holter programs
// read, and the rule that names such folders.
//
// uid.dta: 14-byte records (i16 0, i32 study number, f64 start date-time),
// of which the first is used. hol.dta: 1610 bytes (bytes 6, 0, 4, 5; i16
// count of 30-second units; 200 i32 positions of each of the two marker
// kinds, 0 after the last; four lead-code bytes). All little-endian.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::holter {

struct UidRecord {
  std::int16_t first = 0;
  std::int32_t studyNumber = 0;
  double startDateTime = 0.0;  // days since 30.12.1899
};

inline constexpr std::size_t kUidRecordBytes = 14;
std::array<std::uint8_t, kUidRecordBytes> encodeUid(const UidRecord& r);
UidRecord decodeUid(const std::uint8_t* bytes);
// False when the file cannot be written (it is created anew).
bool writeUidFile(const std::filesystem::path& file, const UidRecord& r);
std::optional<UidRecord> readUidFile(const std::filesystem::path& file);

inline constexpr std::size_t kHolBytes = 1610;
inline constexpr std::size_t kMarkerLimit = 200;

struct HolHeader {
  std::int16_t units = 0;
  std::vector<std::int32_t> firstMarkers, secondMarkers;  // at most 200 each
  std::array<std::uint8_t, 4> leadCodes{};
};
std::array<std::uint8_t, kHolBytes> encodeHol(const HolHeader& h);
HolHeader decodeHol(const std::uint8_t* bytes);
bool writeHolFile(const std::filesystem::path& file, const HolHeader& h);
std::optional<HolHeader> readHolFile(const std::filesystem::path& file);

// The long-recording folder name from its uid.dta record and a name text
// (UTF-8): the text with its separators (blank * . / ? \) collapsed and made
// "_", then YYYY_MM_DD_NNNNN of the record. Characters a folder name should not
// hold (controls, ":" and the other shell-special ones) become "_" as well, so
// a patient text read from a card never leaves the dlit folder.
// `studyVariant`: a text that is exactly "*" stands for "TEST TEST TEST".
std::string MakeStudyFolderName(const UidRecord& record, const std::string& nameText, bool studyVariant);

// Day, month, year modulo 100, hour, minute and second, two digits each.
std::string DateTimeToDigits(double dateTime);
// The decimal text of `number` with "0" in front up to `width` characters.
std::string ZeroPad(long long number, int width);

// Calendar parts of a date-time value (days since 30.12.1899), to the second.
struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
DateTimeParts splitDateTime(double dateTime);
double makeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace talvesk::holter
