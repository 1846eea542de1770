/*
 * Passes trace lines to one sink shared by the whole process, and keeps a trace file that can be
 * restarted or extended.
 */
#include "core/DebugLog.h"

#include <atomic>

#include "core/CodePage.h"
#include "core/Paths.h"

namespace talvesk {
namespace {
std::atomic<TraceSink*> g_sink{nullptr};
}  // namespace

// The sink is not owned here. It must stay alive while installed, and also until any DebugLog call
// that has already loaded the pointer returns.
void SetTraceSink(TraceSink* sink) { g_sink.store(sink); }
TraceSink* CurrentTraceSink() { return g_sink.load(); }

void DebugLog(std::string_view text) noexcept {
  try {
    // Loads the pointer once, so the test and the call see the same sink even if another thread
    // replaces it in between.
    if (TraceSink* sink = g_sink.load()) sink->AddLine(text);
  } catch (...) {
    // A trace must never disturb the analysis that writes it.
  }
}

DebugInfoFile::DebugInfoFile(std::filesystem::path file, logs::Clock clock)
    : m_file(std::move(file)), m_clock(std::move(clock)) {}

std::filesystem::path DebugInfoFile::fileName() const {
  return m_file.empty() ? paths::programDir() / "debuginfo.log" : m_file;
}

bool DebugInfoFile::create() noexcept {
  try {
    const std::string header = "--Log file created " + logs::formatDateTime(m_clock()) + "--\n";
    m_failed = !logs::replaceFile(fileName(), header);
  } catch (...) {
    // An exception from the clock or from building the text counts as a failed write too.
    m_failed = true;
  }
  return !m_failed;
}

bool DebugInfoFile::append(std::string_view text) noexcept {
  try {
    std::string line = cp::utf8ToCp1251(text);
    line += '\n';
    m_failed = !logs::appendToFile(fileName(), line);
  } catch (...) {
    m_failed = true;
  }
  return !m_failed;
}

}  // namespace talvesk
