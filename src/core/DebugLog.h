#pragma once
// The debug trace. The analysis and conclusion code report progress through
// DebugLog; the lines reach a trace sink (the "Debug" window) only while one is
// installed and its tracing switch is on, which it is not in a normal run, so
// the call sites cost nothing there. The sink also appends each line to
// debuginfo.log beside the program.

#include <filesystem>
#include <string_view>

#include "core/ErrorLogSupport.h"

namespace talvesk {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void AddLine(std::string_view text) = 0;
};

// The sink DebugLog hands its lines to; nullptr (the default) drops them.
void SetTraceSink(TraceSink* sink);
TraceSink* CurrentTraceSink();

// Hands `text` to the installed sink; harmless without one. Never throws.
void DebugLog(std::string_view text) noexcept;

// debuginfo.log: one line per traced text, Windows-1251. Write errors are
// remembered until the next write instead of being thrown.
class DebugInfoFile {
 public:
  // An empty `file` means debuginfo.log in the program folder at each write.
  explicit DebugInfoFile(std::filesystem::path file = {}, logs::Clock clock = logs::systemNow);

  // Starts the file anew with the single line "--Log file created <date time>--".
  bool create() noexcept;
  // Appends one line.
  bool append(std::string_view text) noexcept;
  // True when the last create or append failed.
  bool failed() const { return m_failed; }
  std::filesystem::path fileName() const;

 private:
  std::filesystem::path m_file;
  logs::Clock m_clock;
  bool m_failed = false;
};

}  // namespace talvesk
