#pragma once
// What the program's logs share: the local wall clock (replaceable, so tests can
// stand at 23:59:59) and file writes that report failure instead of throwing.
// A log must never be the reason an operation fails.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::logs {

// A moment of local time, broken down as the log lines show it.
struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

using Clock = std::function<LocalDateTime()>;

// The system's local time now.
LocalDateTime systemNow();

// "DD/MM/YYYY HH:NN:SS": the time prefix of every line of Errors.log,
// Operations.log and the daily Open logs.
std::string formatLogTime(const LocalDateTime& t);
// "dd.MM.yyyy h:mm:ss": the program's short date and long time format.
std::string formatDateTime(const LocalDateTime& t);

// Appends `bytes` to `file` (created when missing) with one write on a file
// opened for appending, so concurrent writers of whole lines never interleave.
// False on any failure; errno is left as it was.
bool appendToFile(const std::filesystem::path& file, std::string_view bytes) noexcept;

// Replaces `file` with `bytes`: written to a temporary file beside it and renamed
// over it, so a reader or a crash never sees half a file. The new file keeps the
// permissions of the one it replaces (a file kept from other users, e.g. one
// holding a password, stays that way). Safe to call from several threads and
// processes for one target. False on any failure.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes) noexcept;

// The lines of a text file (LF or CR LF); a final line break does not make an
// empty last line. A missing or unreadable file gives no lines.
std::vector<std::string> readLines(const std::filesystem::path& file);

}  // namespace talvesk::logs
