/*
 * Keeps the last study number in a small file that several programs may share. The public routines
 * construct a lock object and then call helpers that do no locking themselves, so advancing the
 * number reads and writes under one lock. A write goes through a temporary file and is then read
 * back, and that comparison decides the result code.
 */
#include "devices/LastNumFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

namespace talvesk::devices {

namespace {

// Holds the exclusive lock of the data folder's numbering while it lives.
class NumberLock {
 public:
  // Locks a separate file because `lastnum.dta` is replaced by a rename: a lock on the old file
  // would not hold off a program that opens the new one. The wait has no time limit, and a signal
  // only restarts it.
  explicit NumberLock(const std::filesystem::path& dataPath) {
    const std::string path = (dataPath / "lastnum.lck").string();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~NumberLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  NumberLock(const NumberLock&) = delete;
  NumberLock& operator=(const NumberLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Fields are placed one by one at offsets 0, 2 and 6, since the struct in memory may have padding
// between them and the file has none.
std::array<std::uint8_t, kLastNumRecordSize> bytesOf(const TLastNumRecord& r) {
  std::array<std::uint8_t, kLastNumRecordSize> b{};
  const auto put = [&b](std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<std::uint16_t>(r.Device), 2);
  put(2, static_cast<std::uint32_t>(r.Number), 4);
  put(6, std::bit_cast<std::uint64_t>(r.WriteTime), 8);
  return b;
}

// The inverse of `bytesOf`, with the same offsets; the time is carried bit for bit.
TLastNumRecord recordOf(const std::array<std::uint8_t, kLastNumRecordSize>& b) {
  const auto get = [&b](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    return v;
  };
  TLastNumRecord r;
  r.Device = static_cast<std::int16_t>(static_cast<std::uint16_t>(get(0, 2)));
  r.Number = static_cast<std::int32_t>(static_cast<std::uint32_t>(get(2, 4)));
  r.WriteTime = std::bit_cast<double>(get(6, 8));
  return r;
}


// Expects the caller to hold the lock. It must not take it itself: a second `flock` through
// another open of the lock file would wait for the first, even in the same process. On result 2
// `record` is left unchanged.
int readUnlocked(const std::filesystem::path& file, TLastNumRecord& record) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 2;
  std::array<std::uint8_t, kLastNumRecordSize> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    const ssize_t n = ::read(fd, b.data() + got, b.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file, so a short file leaves the loop here and is refused below.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < b.size()) return 2;
  record = recordOf(b);
  return 0;
}

int writeUnlocked(const std::filesystem::path& dataPath, std::int32_t number, TLastNumRecord& record) {
  record.Device = 0;
  record.Number = number;
  record.WriteTime = LocalDateTimeNow();
  // A copy to compare with, because the read-back overwrites `record`.
  const TLastNumRecord written = record;
  const auto bytes = bytesOf(written);
  const std::filesystem::path file = dataPath / kLastNumFile;
  const std::filesystem::path temp = dataPath / "lastnum.dta.new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::size_t put = 0;
    while (put < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the rename, so the final name does not come to point at
    // contents that a crash could still lose.
    const bool whole = put == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    if (whole) std::filesystem::rename(temp, file, ec);
    if (!whole || ec) std::filesystem::remove(temp, ec);
  }
  // Runs after a failed write too. The old record then reads back with another number or time and
  // gives 1, or a missing file gives 2.
  if (readUnlocked(file, record) != 0) return 2;
  // The exact comparison of doubles is sound because the file keeps all 64 bits. The time also
  // tells apart two writes of the same number.
  return record.Number == written.Number && record.WriteTime == written.WriteTime ? 0 : 1;
}

}  // namespace

// Whole days come from the local calendar date and the fraction from the local clock, so 06:00 on
// 31 December 1899 would be 1.25.
double LocalDateTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  const auto day = std::chrono::sys_days{std::chrono::year{tm.tm_year + 1900} /
                                         std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} /
                                         std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  const auto epoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ms) / 1000.0;
  return static_cast<double>((day - epoch).count()) + seconds / 86400.0;
}

int ReadLastNum(const std::filesystem::path& dataPath, TLastNumRecord& record) {
  NumberLock lock(dataPath);
  return readUnlocked(dataPath / kLastNumFile, record);
}

int IncLastNum(const std::filesystem::path& dataPath, TLastNumRecord& record) {
  // Held until return, so no other program that takes this lock can read the same number between
  // the read and the write.
  NumberLock lock(dataPath);
  if (!lock.held()) return 2;
  TLastNumRecord read;
  if (readUnlocked(dataPath / kLastNumFile, read) != 0) return 2;
  // The caller's record is touched only after a good read.
  record = read;
  return writeUnlocked(dataPath, read.Number + 1, record);
}

int WriteLastNum(const std::filesystem::path& dataPath, std::int32_t number, TLastNumRecord& record) {
  NumberLock lock(dataPath);
  return writeUnlocked(dataPath, number, record);
}

}  // namespace talvesk::devices
