/*
 * Turns the local clock into text and reads, appends to and replaces files for the logs and the
 * settings files. Both writers push their bytes through one shared loop and report failure through
 * their result, while a scope guard puts errno back after the last system call. Appending works on
 * the target itself, replacing on a temporary file that is then renamed.
 */
#include "core/ErrorLogSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace talvesk::logs {
namespace {

// Restores errno on leaving a scope, as a logger must not disturb the error
// state of the code that called it.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : m_saved(errno) {}
  ~ErrnoKeeper() { errno = m_saved; }
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  int m_saved;
};

// The system may take only part of the bytes, so the loop goes on with the rest; a call
// interrupted by a signal is repeated. Empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

LocalDateTime systemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

std::string formatLogTime(const LocalDateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return buf;
}

std::string formatDateTime(const LocalDateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return buf;
}

bool appendToFile(const std::filesystem::path& file, std::string_view bytes) noexcept {
  ErrnoKeeper keep;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes);
  // Closed even when the write failed, and the result counts too, as some file systems report a
  // write error only here.
  const bool closed = ::close(fd) == 0;
  return written && closed;
}

bool replaceFile(const std::filesystem::path& file, std::string_view bytes) noexcept {
  ErrnoKeeper keep;
  try {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path tmp = file;
    // The process id keeps processes apart and the counter keeps threads apart, as in ".tmp4120.0"
    // and ".tmp4120.1".
    tmp += ".tmp" + std::to_string(::getpid()) + "." + std::to_string(serial++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat old {};
    // The mode is set before any content goes in; the mask drops the file type bits.
    if (::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), file.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return false;
    }
    return true;
  } catch (...) {
    // Building the temporary name can throw, and an exception leaving a noexcept function would
    // end the program.
    return false;
  }
}

std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace talvesk::logs
