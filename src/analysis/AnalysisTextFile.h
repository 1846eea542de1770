#pragma once
// One of the two analysis text files of the data folder (t_zakl.txt, t_dom.txt).
// Lines are given as UTF-8 and written in Windows-1251, each ended by "\n" and
// flushed at once, so a reader of the data folder sees every line written so far.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvesk::analysis {

class AnalysisTextFile {
 public:
  AnalysisTextFile() = default;
  ~AnalysisTextFile();
  AnalysisTextFile(const AnalysisTextFile&) = delete;
  AnalysisTextFile& operator=(const AnalysisTextFile&) = delete;

  // Creates the file empty (replacing an existing one) and opens it for writing.
  // On failure the file stays closed and `error` tells why.
  bool rewrite(const std::filesystem::path& path, std::string* error = nullptr);
  // Writes one line; a closed file writes nothing and reports false.
  bool writeLine(std::string_view utf8);
  void close();

  bool isOpen() const { return m_file != nullptr; }
  const std::filesystem::path& path() const { return m_path; }
  // Lines written since the file was last rewritten.
  int linesWritten() const { return m_lines; }

 private:
  std::FILE* m_file = nullptr;
  std::filesystem::path m_path;
  int m_lines = 0;
};

}  // namespace talvesk::analysis
