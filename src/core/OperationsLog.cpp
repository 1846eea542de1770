/*
 * Appends one line per call to a journal file and reads such a file back newest first. Both write
 * methods take the mutex, read the clock, build the line and its path, and hand them to
 * logs::appendToFile, whose result becomes theirs. The free functions forward to one shared
 * journal object, so callers inside the program are serialized by the same mutex. Size-based
 * rotation applies to Operations.log alone.
 */
#include "core/OperationsLog.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/CodePage.h"
#include "core/Paths.h"

namespace talvesk {

OperationsJournal::OperationsJournal(std::filesystem::path folder, logs::Clock clock, std::uintmax_t rotateBytes)
    : m_folder(std::move(folder)), m_clock(std::move(clock)), m_rotateBytes(rotateBytes) {}

std::filesystem::path OperationsJournal::Folder() const {
  return m_folder.empty() ? paths::programDir() : m_folder;
}

std::filesystem::path OperationsJournal::OperationsLogPath() const { return Folder() / "Operations.log"; }

std::filesystem::path OperationsJournal::OpenLogPath(const logs::LocalDateTime& day) const {
  char name[32];
  std::snprintf(name, sizeof name, "Open%02d_%02d_%04d.log", day.day, day.month, day.year);
  return Folder() / name;
}

std::string OperationsJournal::Line(const logs::LocalDateTime& now, std::string_view kind,
                                    std::string_view text) const {
  std::string line = logs::formatLogTime(now);
  line += ": ";
  line += kind;
  line += ", ";
  line += text;
  line += '\n';
  return cp::utf8ToCp1251(line);
}

bool OperationsJournal::WriteOperationsLog(std::string_view kind, std::string_view text) noexcept {
  try {
    std::lock_guard lock(m_mutex);
    const auto file = OperationsLogPath();
    std::error_code ec;
    // A missing file sets ec, which skips the rotation and goes straight to the append. The size
    // is tested before the line is added, so the file can pass the limit by the last line written.
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size >= m_rotateBytes) {
      auto old = file;
      old += ".1";
      std::filesystem::rename(file, old, ec);  // on failure keep appending to the big file
    }
    return logs::appendToFile(file, Line(m_clock(), kind, text));
  } catch (...) {
    return false;
  }
}

bool OperationsJournal::WriteOpenLog(std::string_view kind, std::string_view text) noexcept {
  try {
    std::lock_guard lock(m_mutex);
    // One clock reading serves both the file name and the time stamp. With two readings, a line
    // written around midnight could carry one day and land in the file of another.
    const auto now = m_clock();
    return logs::appendToFile(OpenLogPath(now), Line(now, kind, text));
  } catch (...) {
    // The function is noexcept, so an exception leaving it, say from a failed allocation, would
    // end the program.
    return false;
  }
}

namespace {
OperationsJournal& programJournal() {
  static OperationsJournal journal;
  return journal;
}
}  // namespace

bool WriteOperationsLog(std::string_view kind, std::string_view text) noexcept {
  return programJournal().WriteOperationsLog(kind, text);
}

bool WriteOpenLog(std::string_view kind, std::string_view text) noexcept {
  return programJournal().WriteOpenLog(kind, text);
}

std::vector<std::string> ReadLogNewestFirst(const std::filesystem::path& file) {
  auto lines = logs::readLines(file);
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace talvesk
