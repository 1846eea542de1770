/*
 * Keeps the error log in memory and rewrites its file on each addition. Constructing a
 * TMyException adds its line through MyExceptionLog, and StageGuard obtains the text for such an
 * exception from CurrentExceptionMessage.
 */
#include "core/ErrorLog.h"

#include <exception>

#include "core/CodePage.h"
#include "core/Paths.h"

namespace talvesk {

TMyExceptionLog::TMyExceptionLog(std::filesystem::path file, logs::Clock clock) : m_clock(std::move(clock)) {
  Open(std::move(file));
}

void TMyExceptionLog::Open(std::filesystem::path file) {
  // The file is read before the lock is taken, so other threads can go on logging meanwhile, and
  // before `file` is moved from.
  auto lines = logs::readLines(file);
  std::lock_guard lock(m_mutex);
  m_file = std::move(file);
  m_lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

void TMyExceptionLog::SetClock(logs::Clock clock) {
  std::lock_guard lock(m_mutex);
  m_clock = std::move(clock);
}

bool TMyExceptionLog::Add(std::string_view text) noexcept {
  try {
    std::lock_guard lock(m_mutex);
    const logs::LocalDateTime now = m_clock ? m_clock() : logs::systemNow();
    // The line stays in memory even when the save below fails, so the next successful Add writes
    // it as well.
    m_lines.push_front(cp::utf8ToCp1251(logs::formatLogTime(now) + ": " + std::string(text)));
    TrimLocked();
    std::string bytes;
    for (const auto& line : m_lines) {
      bytes += line;
      bytes += '\n';
    }
    return logs::replaceFile(m_file, bytes);
  } catch (...) {
    return false;
  }
}

void TMyExceptionLog::Trim() {
  std::lock_guard lock(m_mutex);
  TrimLocked();
}

// The caller must hold m_mutex. That mutex is not recursive, so Add calls this and not Trim, which
// would lock it a second time.
void TMyExceptionLog::TrimLocked() {
  while (m_lines.size() > static_cast<std::size_t>(m_limit)) m_lines.pop_back();
}

std::filesystem::path TMyExceptionLog::FileName() const {
  std::lock_guard lock(m_mutex);
  return m_file;
}

std::deque<std::string> TMyExceptionLog::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

TMyExceptionLog& MyExceptionLog() {
  static TMyExceptionLog log(paths::programDir() / "Errors.log");
  return log;
}

// Logging happens in this constructor only, so copying or rethrowing the exception adds no further
// line.
TMyException::TMyException(std::string_view name, const std::string& message)
    : std::runtime_error(message), m_name(name) {
  try {
    MyExceptionLog().Add("(" + m_name + ") " + message);
  } catch (...) {
    // The log is best effort; the exception itself must still reach its handler.
  }
}

std::string CurrentExceptionMessage() {
  try {
    // Rethrows the current exception to find its type. With none being handled, this ends the
    // program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Неизвестная ошибка";
  }
}

}  // namespace talvesk
