/*
 * Turns dates into compact digit texts and back, and empties or lists folders. Date input is
 * range-checked before it is used for table lookups or calendar types. The folder routines use the
 * std::error_code forms of the filesystem calls, so a file error becomes a return value. The
 * shorter deleteFolderTree supplies removeEntry, and the longer one hands the same removal
 * function down through its recursion.
 */
#include "core/DbHelpers.h"

#include <algorithm>
#include <system_error>

namespace talvesk {
namespace fs = std::filesystem;
namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; isValidDateTime tests it before calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[month - 1];
}

// Keeps the last two digits: 2024 gives '2' and '4'. The value must not be negative, because a
// negative remainder would yield characters below '0'.
void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Checks nothing itself; stampToDateTime has already made sure of twelve digits.
int twoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool removeEntry(const fs::path& path) {
  std::error_code ec;
  // fs::remove returns false without an error when the path does not exist, so an entry that has
  // already vanished counts as not removed.
  return fs::remove(path, ec) && !ec;
}

// Lets the owner change the entry and, for a folder, its contents.
void makeWritable(const fs::path& path, bool isFolder) {
  std::error_code ec;
  // On POSIX systems deleting inside a folder needs its execute bit as well as write, hence
  // owner_all for folders.
  const auto add = isFolder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
  // nofollow keeps the change away from a link's target. A failure is ignored here, as the removal
  // that follows decides the result.
  fs::permissions(path, add, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

}  // namespace

std::optional<std::chrono::year_month_day> calendarDate(long long y, long long m, long long d) {
  using namespace std::chrono;
  if (y < static_cast<int>(year::min()) || y > static_cast<int>(year::max()) || m < 1 || m > 12 || d < 1 || d > 31)
    return std::nullopt;
  const year_month_day ymd{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // The range test lets 31 April through; ok() knows the month lengths and leap years and rejects
  // it.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

bool isValidDateTime(const DateTimeParts& v) {
  if (v.year < 1 || v.year > 9999 || v.month < 1 || v.month > 12) return false;
  if (v.day < 1 || v.day > daysInMonth(v.year, v.month)) return false;
  return v.hour >= 0 && v.hour <= 23 && v.minute >= 0 && v.minute <= 59 && v.second >= 0 &&
         v.second <= 59;
}

std::string dateTimeToStamp(const DateTimeParts& v) {
  std::string out;
  out.reserve(12);
  appendTwoDigits(out, v.day);
  appendTwoDigits(out, v.month);
  // A remainder takes the sign of the year, so 100 is added first: -1 gives 99, and 2024 still
  // gives 24.
  appendTwoDigits(out, ((v.year % 100) + 100) % 100);
  appendTwoDigits(out, v.hour);
  appendTwoDigits(out, v.minute);
  appendTwoDigits(out, v.second);
  return out;
}

// "290224101500" gives 29 February 2024, 10:15:00, while "290223101500" fails because 2023 has no
// such day. `error` is written only on failure.
std::optional<DateTimeParts> stampToDateTime(std::string_view stamp, std::string* error) {
  const bool digitsOnly = stamp.size() == 12 &&
                          std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digitsOnly) {
    if (error) *error = "'" + std::string(stamp) + "' is not a date-and-time stamp of twelve digits";
    return std::nullopt;
  }
  DateTimeParts v;
  v.day = twoDigits(stamp, 0);
  v.month = twoDigits(stamp, 2);
  // The century is not in the stamp, so only years 2000 to 2099 survive the way there and back:
  // 1999 is written as 99 and read as 2099.
  v.year = 2000 + twoDigits(stamp, 4);
  v.hour = twoDigits(stamp, 6);
  v.minute = twoDigits(stamp, 8);
  v.second = twoDigits(stamp, 10);
  if (!isValidDateTime(v)) {
    if (error) *error = "'" + std::string(stamp) + "' is not a valid date and time";
    return std::nullopt;
  }
  return v;
}

std::string studyDateText(int year, int month, int day) {
  std::string out;
  out.reserve(8);
  appendTwoDigits(out, day);
  out += '.';
  appendTwoDigits(out, month);
  out += '.';
  appendTwoDigits(out, ((year % 100) + 100) % 100);
  return out;
}

bool deleteFolderTree(const fs::path& folder, bool clearAttributes, bool stopOnFailure,
                      bool removeFolder) {
  return deleteFolderTree(folder, clearAttributes, stopOnFailure, removeFolder, removeEntry);
}

bool deleteFolderTree(const fs::path& folder, bool clearAttributes, bool stopOnFailure,
                      bool removeFolder, const RemoveEntry& remove) {
  std::error_code ec;
  // symlink_status does not follow links, so a `folder` that is itself a link is refused and its
  // target stays untouched.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;

  // Read the entries first: removing while reading the folder may skip some.
  std::vector<std::pair<fs::path, bool>> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // is_directory follows links, so the second test is what sends a link to a folder to plain
    // removal instead of recursion.
    entries.emplace_back(it->path(), it->is_directory(typeEc) && !it->is_symlink(typeEc));
  }
  // A listing that broke off part way ends the call before anything has been removed.
  if (ec) return false;
  std::sort(entries.begin(), entries.end());

  bool result = true;
  for (const auto& [path, isFolder] : entries) {
    if (clearAttributes) makeWritable(path, isFolder);
    // Sub-folders are removed whatever removeFolder says, as that flag concerns the outermost
    // folder. Each entry overwrites the result of the one before.
    result = isFolder ? deleteFolderTree(path, clearAttributes, stopOnFailure, true, remove)
                      : remove(path);
    if (!result && stopOnFailure) return false;
  }
  if (removeFolder && !remove(folder)) result = false;
  return result;
}

std::vector<std::string> listFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error part way through ends the loop, and the names read so far are returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace talvesk
