#pragma once
// The journal of device and printing operations, Operations.log, and the daily
// journal of printed protocols, Open<DD_MM_YYYY>.log, both beside the program.
// Each line is "DD/MM/YYYY HH:NN:SS: kind, text" in Windows-1251.
//
// The journals grow by appending one whole line per call; nothing is read back
// or rewritten, so a line costs the same however long the journal is. On disk
// the oldest line therefore comes first; ReadLogNewestFirst gives the
// newest-first view. Operations.log, which would otherwise grow for the life of
// the installation, is moved to Operations.log.1 (replacing the one before)
// once it passes a size limit. A journal that cannot be written is reported by
// the result only: device and print code never see an exception from here.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ErrorLogSupport.h"

namespace talvesk {

class OperationsJournal {
 public:
  static constexpr std::uintmax_t kDefaultRotateBytes = 8u * 1024u * 1024u;

  // An empty `folder` means the program folder at the moment of each write.
  explicit OperationsJournal(std::filesystem::path folder = {}, logs::Clock clock = logs::systemNow,
                             std::uintmax_t rotateBytes = kDefaultRotateBytes);

  // One line "kind, text" to Operations.log.
  bool WriteOperationsLog(std::string_view kind, std::string_view text) noexcept;
  // One line "kind, text" to the Open log of the day of writing, so a new file
  // begins at midnight.
  bool WriteOpenLog(std::string_view kind, std::string_view text) noexcept;

  std::filesystem::path OperationsLogPath() const;
  std::filesystem::path OpenLogPath(const logs::LocalDateTime& day) const;

 private:
  std::filesystem::path Folder() const;
  std::string Line(const logs::LocalDateTime& now, std::string_view kind, std::string_view text) const;

  std::filesystem::path m_folder;
  logs::Clock m_clock;
  std::uintmax_t m_rotateBytes;
  std::mutex m_mutex;
};

// The program's journals beside the program, on the system clock.
bool WriteOperationsLog(std::string_view kind, std::string_view text) noexcept;
bool WriteOpenLog(std::string_view kind, std::string_view text) noexcept;

// The lines of a journal, newest first, as Windows-1251 bytes.
std::vector<std::string> ReadLogNewestFirst(const std::filesystem::path& file);

}  // namespace talvesk
