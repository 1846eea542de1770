#pragma once
// What the long-recording list shows of a recording's folder: the recording
// number from uid.dta, the duration from hol.dta and the comment of
// Pacient.dta. A file that is missing or too short gives 0 (or an empty
// comment); nothing is reported.

#include <QString>

#include <cstdint>
#include <filesystem>

#include "holter/LongRecordingFiles.h"  // kUidRecordBytes

namespace talvesk::holter {

inline constexpr std::size_t kHolRecordBytes = 1610;

struct LongFolderValues {
  std::int32_t number = 0;     // signed 32-bit at offset 2 of uid.dta's first record
  std::uint16_t units = 0;     // unsigned 16-bit at offset 4 of hol.dta's record (half minutes)
  QString comment;             // [Common] Comment of Pacient.dta
};
LongFolderValues readLongFolder(const std::filesystem::path& folder);

// " HH:MM" of the recording's half-minute units.
QString durationText(std::uint16_t units);

// True when `folder` lies inside `root` (both made canonical): the only
// folders a study deletion may remove.
bool insideFolder(const std::filesystem::path& folder, const std::filesystem::path& root);

}  // namespace talvesk::holter
