#pragma once
// Settings files (ecg.ini, server profiles, queue files) as the program has
// always read them: section and key names without regard to case, values in
// Windows-1251 on disk, a bad or missing number gives the default, booleans are
// integers (read as != 0, written as 1/0). Writing one key keeps every other
// line of the file (keys, sections, comments) as it was.
//
// Whatever the class reads it writes back the same: every name it lists can be
// looked up, and a value read and written again reads back unchanged (values
// the reader would trim or unquote are written in quotes). Writing a key the
// value it already reads as leaves its line as it stands (blanks, quotes,
// "0x" numbers, a switch kept as -1), and every line keeps its own line end
// (CRLF or LF, none after a last line without one), so a file that is written
// without a change stays the same byte for byte. A line holding a zero byte is
// damaged; it is skipped (and logged when read from a file), and nothing
// written ever produces one.
//
// Text in and out of this class is UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk {

class IniFile {
 public:
  IniFile() = default;
  // Reads the file when it exists. Damaged lines are skipped with a line in
  // Errors.log; a file that cannot be read leaves the object empty and keeps
  // the reason in lastError().
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return m_path; }
  // False with a reason when the file exists but cannot be read.
  bool loaded() const { return m_lastError.empty(); }
  const std::string& lastError() const { return m_lastError; }

  // Parses ini text given as Windows-1251 bytes; always true. Lines holding a
  // zero byte are left out and their numbers (from 1) kept in skippedLines().
  bool parse(std::string_view cp1251Bytes);
  const std::vector<int>& skippedLines() const { return m_skippedLines; }
  // The file image as Windows-1251 bytes.
  std::string serialize() const;

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  std::string readString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  // Decimal or "$"/"0x" hexadecimal with an optional sign; anything else gives def.
  int readInteger(std::string_view section, std::string_view key, int def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;
  // Accepts "," and "." as the decimal separator.
  double readFloat(std::string_view section, std::string_view key, double def) const;

  // Each write goes to the file at once unless auto-save is off; then save().
  // A key that already reads as the value keeps its line.
  bool writeString(std::string_view section, std::string_view key, std::string_view value);
  bool writeInteger(std::string_view section, std::string_view key, int value);
  bool writeBool(std::string_view section, std::string_view key, bool value);
  bool writeFloat(std::string_view section, std::string_view key, double value);
  bool deleteKey(std::string_view section, std::string_view key);
  bool eraseSection(std::string_view section);

  void setAutoSave(bool on) { m_autoSave = on; }
  // Writes the whole image to a temporary file beside the target and renames it
  // over the target, so a failed write never leaves half a file.
  bool save();

  // Strict number parsing shared with other readers of settings-like text.
  static std::optional<int> parseInteger(std::string_view text);
  static std::optional<double> parseFloat(std::string_view text);

 private:
  struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string raw;    // the line as it stands in the file (cp1251), kept for Other
    std::string name;   // section or key name (cp1251, trimmed)
    std::string value;  // key value (cp1251, raw after '=')
    std::string ending;  // what ended the line in the file: "\r\n", "\n", or nothing for the last line
  };
  // A file line as the reader takes it apart.
  static Line readLine(std::string_view raw);
  // Whether a line built from `written`'s name (and value) reads back as that name.
  static bool readsBack(const Line& written);
  // Index of the section header line, or -1.
  int findSection(std::string_view section) const;
  // Index of the key line inside a section (first match), or -1.
  int findKey(int sectionLine, std::string_view key) const;
  // Whether the key exists and its stored value (cp1251, as the reader takes
  // it) satisfies `same`; such a write leaves the line as it stands.
  template <class Same>
  bool holds(std::string_view section, std::string_view key, Same same) const;
  bool afterWrite();

  std::filesystem::path m_path;
  std::string m_bom;  // a byte order mark found before the first line
  std::string m_newline = "\r\n";  // the end of lines the file did not have: its own first one
  std::vector<Line> m_lines;
  std::vector<int> m_skippedLines;
  std::string m_lastError;
  bool m_autoSave = true;
};

}  // namespace talvesk
