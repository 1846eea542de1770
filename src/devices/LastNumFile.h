#pragma once
// lastnum.dta of the data folder: the number of the last study numbered
// outside the database's generator, with the local time it was written. One
// 14-byte record, little-endian: int16 device field (written 0), int32
// number, double date and time (days since 30.12.1899).
//
// Two programs may number studies on one data folder: every routine holds an
// exclusive lock on lastnum.lck beside the file for its whole read, advance
// and write, so no number is given twice; a write goes to a temporary file
// that replaces lastnum.dta only when whole, so a crash keeps the old number.
// Nothing throws: the results are codes.

#include <cstdint>
#include <filesystem>

namespace talvesk::devices {

struct TLastNumRecord {
  std::int16_t Device = 0;
  std::int32_t Number = 0;
  double WriteTime = 0.0;
};

inline constexpr std::size_t kLastNumRecordSize = 14;
inline constexpr const char* kLastNumFile = "lastnum.dta";

// The local date and time as the file keeps it: days since 30.12.1899, the
// time of day as the fraction.
double LocalDateTimeNow();

// 0 read; 2 the file is missing, unreadable or shorter than one record (the
// record is then not to be used).
int ReadLastNum(const std::filesystem::path& dataPath, TLastNumRecord& record);
// 2 when the file is missing or unreadable (it is not created); otherwise
// writes the number plus 1 and gives WriteLastNum's result, the record then
// holding the new number and time.
int IncLastNum(const std::filesystem::path& dataPath, TLastNumRecord& record);
// Writes one record of `number` and the current time, then reads it back into
// `record`: 0 it reads back the same, 1 it differs, 2 the read-back failed.
int WriteLastNum(const std::filesystem::path& dataPath, std::int32_t number, TLastNumRecord& record);

}  // namespace talvesk::devices
