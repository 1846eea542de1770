/*
 * Counts allocations and releases by category and appends a line per event to a monthly log.
 * LogEvent changes the counters under a spin lock, takes a snapshot, and formats and writes after
 * unlocking. Category 0 is not counted itself; its lines carry the totals of the other categories,
 * and Finalize uses it for the closing line. The free functions at the end pass everything to one
 * program-wide counter and let no exception out.
 */
#include "core/AllocCounter.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace talvesk {
namespace {

// Indexed by category number, so the order is part of the log format. line() adds the action: a
// release in category 1 reads "MEMRFREE".
constexpr std::array<std::string_view, kAllocCategoryCount> kCodes = {
    "APPL", "MEMR", "VDYN", "PDYN", "OBJC", "HNDL", "GMEM", "HMEM", "LMEM", "VMEM", "CUST"};

// Adds in unsigned arithmetic, where overflow wraps instead of being undefined: 2147483647 plus 1
// becomes -2147483648. A negative `b` works too: 100 and -40 give 60.
std::int32_t wrapAdd(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

AllocCounter::AllocCounter(std::filesystem::path tempDir, std::string baseName, logs::Clock clock)
    : m_tempDir(std::move(tempDir)), m_baseName(std::move(baseName)), m_clock(std::move(clock)) {}

std::filesystem::path AllocCounter::MarkerPath() const { return m_tempDir / (m_baseName + ".$s$"); }

std::filesystem::path AllocCounter::LogPath(const logs::LocalDateTime& now) const {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%04d%02d.log", now.year, now.month);
  return m_tempDir / (m_baseName + stamp);
}

// The lock is not recursive: LogEvent must unlock before it calls LogEnabled, which locks again,
// or the thread would wait for itself forever.
void AllocCounter::lock() noexcept {
  while (m_lock.exchange(1, std::memory_order_acquire) == 1) std::this_thread::yield();
}

void AllocCounter::unlock() noexcept { m_lock.store(0, std::memory_order_release); }

// The file system is asked once and the answer is kept, so a marker created or removed later has
// no effect on this counter. A directory with the marker's name does not count. errno is restored
// so that callers do not see a change.
bool AllocCounter::LogEnabled() noexcept {
  const int savedErrno = errno;
  lock();
  if (!m_markerTested) {
    m_markerTested = true;
    try {
      std::error_code ec;
      const auto status = std::filesystem::status(MarkerPath(), ec);
      m_markerFound = !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
    } catch (...) {
      // Building the path can throw; catching it here makes sure unlock() below is reached.
      m_markerFound = false;
    }
  }
  const bool found = m_markerFound;
  unlock();
  errno = savedErrno;
  return found;
}

std::string AllocCounter::line(int category, bool release, std::string_view tag, std::uint32_t size,
                               std::uint32_t value, std::string_view text, const logs::LocalDateTime& now,
                               const Counters& counters) {
  char head[96];
  std::snprintf(head, sizeof head, "%02d.%02d.%04d,%02d:%02d:%02d.%03d(0000000000)\tSYS\t", now.day, now.month,
                now.year, now.hour, now.minute, now.second, now.millisecond);
  std::string out = head;
  out += kCodes[static_cast<std::size_t>(category)];
  out += release ? "FREE" : "INIT";
  out += '\t';
  // Cut or padded to exactly eight characters to keep the columns aligned: "ABC" gets five spaces.
  std::string tag8(tag.substr(0, 8));
  tag8.resize(8, ' ');
  out += tag8;
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "\t%010u\t%08Xh", static_cast<unsigned>(size), static_cast<unsigned>(value));
  out += numbers;
  // Category 0 ignores `text` and lists "count,bytes;" for categories 1 and up, so 2 open blocks
  // of 64 bytes in total read "2,64;". One non-zero value is enough for the MEMLEAK mark.
  if (category == 0) {
    out += '\t';
    bool leak = false;
    for (int c = 1; c < kAllocCategoryCount; ++c) {
      const Counter& k = counters[static_cast<std::size_t>(c)];
      out += std::to_string(k.count) + "," + std::to_string(k.bytes) + ";";
      leak = leak || k.count != 0 || k.bytes != 0;
    }
    if (leak) out += "MEMLEAK";
  } else if (!text.empty()) {
    out += '\t';
    out += text;
  }
  out += "\r\n";
  return out;
}

void AllocCounter::LogEvent(int category, bool release, std::string_view tag, std::uint32_t size,
                            std::uint32_t value, std::string_view text) noexcept {
  // Keeps the unchecked array accesses here and in line() within bounds.
  if (category < 0 || category >= kAllocCategoryCount) return;
  const int savedErrno = errno;
  try {
    // Only plain stores happen under the spin lock, so nothing can leave it held.
    lock();
    if (category > 0) {
      Counter& k = m_counters[static_cast<std::size_t>(category)];
      k.count = wrapAdd(k.count, release ? -1 : 1);
      k.bytes = wrapAdd(k.bytes, release ? -static_cast<std::int64_t>(size) : static_cast<std::int64_t>(size));
    }
    // The snapshot lets the slow file work run without the lock and gives the line totals that
    // belong together.
    const Counters counters = m_counters;
    const bool found = m_markerFound;
    unlock();

    bool write = true;
    // The closing line is left out when all counters are back at zero and there is no marker.
    // LogEnabled comes last because it may touch the disk.
    if (category == 0 && release) {
      bool counted = false;
      for (const Counter& k : counters) counted = counted || k.count != 0 || k.bytes != 0;
      write = found || counted || LogEnabled();
    }
    if (write) {
      // One time for both the file name and the line, so an event at the turn of a month lands in
      // the matching file.
      const auto now = m_clock();
      logs::appendToFile(LogPath(now), line(category, release, tag, size, value, text, now, counters));
    }
  } catch (...) {
    // The counter is a diagnostic: it must never fail the program.
  }
  errno = savedErrno;
}

void AllocCounter::Finalize() noexcept { LogEvent(0, true, "GGLBINFN", 0, 0); }

// "/opt/app.bin" gives "app"; an empty name or one over 255 characters gives "$".
std::string AllocBaseName(const std::filesystem::path& programFile) {
  std::string base = programFile.stem().string();
  return base.empty() || base.size() > 255 ? std::string("$") : base;
}

std::filesystem::path AllocTempDir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  const auto length = dir.native().size();
  if (ec || length < 3 || length > 365) return "/tmp";
  return dir;
}

// Built on the first call, once even with several threads. If the link to the running program
// cannot be read, "$" is the base name.
AllocCounter& ProgramAllocCounter() {
  static AllocCounter counter = [] {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return AllocCounter(AllocTempDir(), ec ? std::string("$") : AllocBaseName(exe));
  }();
  return counter;
}

// The catch covers the first call, when building the counter can throw; LogEnabled itself is
// noexcept.
bool AllocLogEnabled() noexcept {
  try {
    return ProgramAllocCounter().LogEnabled();
  } catch (...) {
    return false;
  }
}

void AllocLogEvent(int category, bool release, std::string_view tag, std::uint32_t size, std::uint32_t value,
                   std::string_view text) noexcept {
  try {
    ProgramAllocCounter().LogEvent(category, release, tag, size, value, text);
  } catch (...) {
  }
}

void AllocCounterFinalize() noexcept {
  try {
    ProgramAllocCounter().Finalize();
  } catch (...) {
  }
}

}  // namespace talvesk
