#pragma once
// Allocation counter: per-category counts of allocations and releases with a
// line per event in <temp>/<program><YYYYMM>.log. Nothing in the workstation
// counts through it; its one visible effect is the summary line written at
// program end when a support engineer has created the marker file
// <temp>/<program>.$s$ on that computer. Logging here never throws and leaves
// errno as it was.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ErrorLogSupport.h"

namespace talvesk {

// Categories 0..10 in the order of their log codes APPL, MEMR, VDYN, PDYN,
// OBJC, HNDL, GMEM, HMEM, LMEM, VMEM, CUST; 0 is the application itself.
constexpr int kAllocCategoryCount = 11;

class AllocCounter {
 public:
  // `tempDir` ends in a separator or not; `baseName` is the program file's
  // name without folder and extension.
  AllocCounter(std::filesystem::path tempDir, std::string baseName, logs::Clock clock = logs::systemNow);

  // True when the marker file exists and is not a folder; tested once.
  bool LogEnabled() noexcept;
  // Categories 1..10 count (allocation) or uncount (release) one event of
  // `size` bytes and log it. Category 0 logs the application's own event;
  // its release is logged only when the marker exists or a counter is not 0.
  void LogEvent(int category, bool release, std::string_view tag, std::uint32_t size, std::uint32_t value,
                std::string_view text = {}) noexcept;
  // The summary at program end: category 0, release, tag "GGLBINFN".
  void Finalize() noexcept;

  std::filesystem::path MarkerPath() const;
  std::filesystem::path LogPath(const logs::LocalDateTime& now) const;

 private:
  struct Counter {
    std::int32_t count = 0;
    std::int32_t bytes = 0;
  };
  using Counters = std::array<Counter, kAllocCategoryCount>;

  void lock() noexcept;
  void unlock() noexcept;
  static std::string line(int category, bool release, std::string_view tag, std::uint32_t size,
                          std::uint32_t value, std::string_view text, const logs::LocalDateTime& now,
                          const Counters& counters);

  std::filesystem::path m_tempDir;
  std::string m_baseName;
  logs::Clock m_clock;
  Counters m_counters{};
  std::atomic<int> m_lock{0};
  bool m_markerTested = false;
  bool m_markerFound = false;
};

// The program's base name for the counter: the file name without folder and
// extension, "$" when there is none.
std::string AllocBaseName(const std::filesystem::path& programFile);
// The system's temporary folder; "/tmp" when it is unusable.
std::filesystem::path AllocTempDir();

// The program's counter, over the temporary folder and this executable's name.
AllocCounter& ProgramAllocCounter();
bool AllocLogEnabled() noexcept;
void AllocLogEvent(int category, bool release, std::string_view tag, std::uint32_t size, std::uint32_t value,
                   std::string_view text = {}) noexcept;
void AllocCounterFinalize() noexcept;

// Held by main() so the summary is written when the program ends.
struct AllocCounterFinalizer {
  AllocCounterFinalizer() = default;
  ~AllocCounterFinalizer() { AllocCounterFinalize(); }
  AllocCounterFinalizer(const AllocCounterFinalizer&) = delete;
  AllocCounterFinalizer& operator=(const AllocCounterFinalizer&) = delete;
};

}  // namespace talvesk
