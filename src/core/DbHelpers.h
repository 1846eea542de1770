#pragma once
// Small services many windows share, free of Qt: the compact date-and-time
// stamp used in exchange file names, the short date of a study, and the folder
// routines that empty work folders and list their files.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk {

// A calendar date and time of day, seconds resolution.
struct DateTimeParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// True when the parts name a real day of the Gregorian calendar and a time
// of day from 00:00:00 to 23:59:59.
bool isValidDateTime(const DateTimeParts& value);

// The day that a stored year, month and day name, or nothing when they name
// none. They are checked as stored, before they become calendar types: those
// keep the month and day in one byte and the year in 16 bits, so a month of
// 257 would read as January and a year of 67536 as 2000.
std::optional<std::chrono::year_month_day> calendarDate(long long year, long long month, long long day);

// Stamp "DDMMYYHHNNSS": day, month, year modulo 100, hour, minute, second,
// each as two digits.
std::string dateTimeToStamp(const DateTimeParts& value);

// The date and time of a stamp; the year is 2000 plus its two digits. A text
// that is not twelve digits naming a real date and time gives no value and
// the reason in `error`.
std::optional<DateTimeParts> stampToDateTime(std::string_view stamp, std::string* error = nullptr);

// "dd.mm.yy": day, month and year modulo 100, two digits each.
std::string studyDateText(int year, int month, int day);

// Removes one file or empty folder; true when it is gone. Tests pass their
// own to make a removal fail.
using RemoveEntry = std::function<bool(const std::filesystem::path&)>;

// Empties `folder` and, when removeFolder is set, removes it. Entries are
// handled in name order; sub-folders are emptied and removed in turn;
// symbolic links are removed, never followed.
// clearAttributes first makes each entry writable by its owner. The result is
// false when the folder does not exist; otherwise it is the outcome of the
// last entry handled, and false when the folder itself could not be removed.
// With stopOnFailure the first failed entry ends the work at once and leaves
// the folder in place. File errors never throw.
bool deleteFolderTree(const std::filesystem::path& folder, bool clearAttributes,
                      bool stopOnFailure, bool removeFolder);
bool deleteFolderTree(const std::filesystem::path& folder, bool clearAttributes,
                      bool stopOnFailure, bool removeFolder, const RemoveEntry& remove);

// Names (without the folder) of the folder's entries that are not folders,
// in name order; empty when the folder cannot be read.
std::vector<std::string> listFiles(const std::filesystem::path& folder);

}  // namespace talvesk
