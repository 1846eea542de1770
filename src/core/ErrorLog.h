#pragma once
// The error log Errors.log beside the program, the program's exception class
// that writes to it, and the stage guard that turns any failure of a step into
// a logged TMyException.
//
// Errors.log keeps the newest line first and at most 500 lines; every line is
// "DD/MM/YYYY HH:NN:SS: (name) message" in Windows-1251. Several threads log at
// once (the consultation clients, the print thread), so one lock covers insert,
// trim and save, and the file is replaced atomically. Logging never throws: a
// log that cannot be written must not turn a reported error into a crash.

#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/BuildInfo.h"
#include "core/ErrorLogSupport.h"

namespace talvesk {

// True for builds made for the developers' own testing (CMake build type
// Debug); some windows show extra controls and paths in such builds.
constexpr bool IsDebugBuild() { return TALVESK_DEBUG_BUILD != 0; }

class TMyExceptionLog {
 public:
  static constexpr int kDefaultLimit = 500;

  // Loads the existing lines of `file`; nothing is trimmed or written until the
  // next Add.
  explicit TMyExceptionLog(std::filesystem::path file, logs::Clock clock = logs::systemNow);

  // Points the log at another file and loads its lines (tests, or start-up
  // after the program folder has been decided).
  void Open(std::filesystem::path file);
  void SetClock(logs::Clock clock);

  // Inserts "<time>: text" as the first line, trims to the limit and saves the
  // whole file. False when the line could not be stored; never throws.
  bool Add(std::string_view text) noexcept;
  // Drops lines from the end while there are more than the limit.
  void Trim();

  std::filesystem::path FileName() const;
  int Limit() const { return m_limit; }
  // The lines as held in memory, Windows-1251, newest first.
  std::deque<std::string> Lines() const;

 private:
  void TrimLocked();

  mutable std::mutex m_mutex;
  std::filesystem::path m_file;
  int m_limit = kDefaultLimit;
  std::deque<std::string> m_lines;
  logs::Clock m_clock;
};

// The one error log of the program: Errors.log in paths::programDir(), created
// on first use.
TMyExceptionLog& MyExceptionLog();

// The program's own exception: creating one writes "(" name ") " message to the
// error log; what() is the message alone. The caller throws it.
class TMyException : public std::runtime_error {
 public:
  TMyException(std::string_view name, const std::string& message);
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

// Message of the exception being handled; call only inside a catch block.
// what() for standard exceptions, a fixed text otherwise.
std::string CurrentExceptionMessage();

// Runs `step`; any exception it throws is replaced by a TMyException named
// `stage` that carries the caught message (and so is logged under that name).
// Nested guards log the failure once per guard, innermost first.
template <class Step>
decltype(auto) StageGuard(std::string_view stage, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (...) {
    throw TMyException(stage, CurrentExceptionMessage());
  }
}

}  // namespace talvesk
