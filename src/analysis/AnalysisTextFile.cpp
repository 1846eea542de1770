/*
 * Writes a Windows-1251 text file line by line: rewrite opens it and restarts the line count, and
 * writeLine converts UTF-8 text and flushes it. Both report failure by returning false.
 */
#include "analysis/AnalysisTextFile.h"

#include <cerrno>
#include <cstring>

#include "core/CodePage.h"

namespace talvesk::analysis {

AnalysisTextFile::~AnalysisTextFile() { close(); }

bool AnalysisTextFile::rewrite(const std::filesystem::path& path, std::string* error) {
  close();
  m_path = path;
  m_lines = 0;
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) {
    if (error) *error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool AnalysisTextFile::writeLine(std::string_view utf8) {
  if (!m_file) return false;
  std::string bytes = cp::utf8ToCp1251(utf8);
  bytes += '\n';
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size() && std::fflush(m_file) == 0;
  ++m_lines;
  return ok;
}

void AnalysisTextFile::close() {
  if (m_file) {
    std::fclose(m_file);
    // Cleared so that a repeated close, as from the destructor, finds nothing to do.
    m_file = nullptr;
  }
}

}  // namespace talvesk::analysis
