#pragma once
// The program-wide fixed texts shared by the analysis, the conclusion engine and
// the database code, and the writer of the conclusion trace t_zakl.txt.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvesk {

// Built-in referral diagnoses; the index is the diagnosis code stored in the
// record's and the study's referral codes. 0 is the routine check, 21 the
// artificial pacemaker (a paced ECG); 4, 8 and 22 hold the placeholder "1".
extern const std::array<std::string_view, 23> BuiltInDiagnosisNames;

// Texts from which the analysis and the comparison with an earlier ECG compose
// their conclusion lines. Leading and trailing blanks belong to the texts: the
// composing code joins them as they are.
extern const std::array<std::string_view, 100> AnalysisMessages;

// The conclusion trace t_zakl.txt (and t_dom.txt): lines written in
// Windows-1251 ending in CR LF, each flushed at once so that a reader of the
// data folder sees every line written so far. Writing to a closed writer, or a failed write,
// writes nothing, throws nothing and sets the error state, which stays set until
// takeError() reads it.
class ZaklWriter {
 public:
  ZaklWriter() = default;
  ~ZaklWriter();
  ZaklWriter(const ZaklWriter&) = delete;
  ZaklWriter& operator=(const ZaklWriter&) = delete;

  // Creates `file` empty (an open writer is closed first). False, with the
  // error state set, when the file cannot be created.
  bool open(const std::filesystem::path& file);
  // The same, with the reason of a failure in `error`.
  bool rewrite(const std::filesystem::path& file, std::string* error = nullptr);
  void close();
  bool isOpen() const { return m_file != nullptr; }
  const std::filesystem::path& fileName() const { return m_name; }
  const std::filesystem::path& path() const { return m_name; }
  // Lines written since the file was last opened.
  int linesWritten() const { return m_lines; }

  // `utf8` converted to Windows-1251, without and with the line end.
  bool write(std::string_view utf8);
  bool writeLine(std::string_view utf8);

  // The error state since the last call, cleared by the call.
  bool takeError();

 private:
  bool put(const std::string& bytes);

  std::FILE* m_file = nullptr;
  std::filesystem::path m_name;
  bool m_error = false;
  int m_lines = 0;
};

// The conclusion trace of the measurement and conclusion drivers.
ZaklWriter& ZaklFile();

// The marker lines "1" and "0" of the conclusion text format.
void ZaklWriteOne(ZaklWriter& out = ZaklFile());
void ZaklWriteZero(ZaklWriter& out = ZaklFile());

}  // namespace talvesk
