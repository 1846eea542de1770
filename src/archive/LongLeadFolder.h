#pragma once
// The files of the long-lead work folders (Longleads/3, Longleads/12 and
// Longleads below the data folder) through which a long recording goes to the
// outside long-lead programs:
//
//  hol.dta  one 1610-byte record: byte 0 hour and byte 1 minute of the
//           recording start, bytes 2 and 3 the value 3, bytes 4-5 the number of
//           30-second blocks (int16, little-endian), bytes 1606-1608 the three
//           lead codes, byte 1609 1 when written by loading and 0 by saving;
//           the other bytes are those of the program-wide hol record.
//  uid.dta  one 14-byte record: int16 kind, int32 study id, float64 the input
//           time as days since 30.12.1899 with the fraction of the day.
//  Pacient.dta  an ini file in Windows-1251 ([Police] patient, [Common] leads).
//
// Errors are returned as false with the reason; nothing throws.

#include <QDateTime>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "archive/KatalogState.h"

class QString;

namespace talvesk {
class IniFile;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

inline constexpr std::size_t kUidRecordSize = 14;
// The long-lead work folder below the data folder. Loading writes its
// sub-folders 3 and 12, saving a long recording the folder itself; one
// spelling for both, since the folder is one.
inline constexpr const char* kLongLeadsFolder = "Longleads";

// Days since 30.12.1899 plus the fraction of the day; 0 for an invalid time.
double toDayCount(const QDateTime& t);

// Writes `bytes` as the whole new content of `file`.
bool writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::string* error);

struct HolFields {
  int hour = 0;
  int minute = 0;
  int seconds = 0;                              // length of the recording; blocks = seconds / 30 rounded up
  std::array<std::uint8_t, 3> leadCodes{};      // written only when `withLeadCodes`
  bool withLeadCodes = false;
  std::uint8_t lastByte = 0;                    // 1 loading, 0 saving
};
std::array<std::uint8_t, kHolRecordSize> holRecord(const std::array<std::uint8_t, kHolRecordSize>& base,
                                                   const HolFields& fields);
std::array<std::uint8_t, kUidRecordSize> uidRecord(std::int16_t kind, std::int32_t studyId, double dayCount);

// The name of a stored attachment as a plain file name of a folder, or empty
// when it names anything else (a path, "..", a hidden parent): attachments
// come from the database and never choose where they are written.
std::string plainFileName(std::string_view stored);

// The [Police] section of Pacient.dta from patient row `pacientId` (every key
// empty or 0 when there is no such row). False with the reason on a database error.
bool writePatientSection(db::Connection& c, int pacientId, IniFile& ini, QString* error);

// Removes every "*.tmp" file (not folder) of `folder`.
void DeleteTmpFiles(const std::filesystem::path& folder);
// DeleteTmpFiles, then tmf.dta of the folder.
void ClearLongLeadsTmpFiles(const std::filesystem::path& folder);
// Removes every file of the folder except hol.dta, uid.dta and the two
// exchange files tqz.dta and tqzn.dta (names compared without regard to
// case), then tmf.dta. Sub-folders stay.
void ClearLongLeadsFolder(const std::filesystem::path& folder);

}  // namespace talvesk::archive
