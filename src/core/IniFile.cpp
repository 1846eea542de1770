#include "core/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/ErrorLogSupport.h"

namespace talvesk {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Names compare without regard to case, Cyrillic included (both sides cp1251).
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && cp::upperCp1251(a) == cp::upperCp1251(b);
}

bool isQuoted(std::string_view v) {
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

std::string valueText(std::string_view raw) {
  std::string_view v = trim(raw);
  if (isQuoted(v)) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Windows-1251 leaves one byte, 0x98, undefined; it reads as U+FFFD. Writing
// U+FFFD as that byte again lets every name the class lists be found and every
// value it reads be written back unchanged. Other text the code page cannot
// hold (and malformed UTF-8) becomes '?'.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kUndefinedCp1251 = '\x98';

std::string toFileText(std::string_view utf8) {
  std::string out;
  for (;;) {
    const std::size_t r = utf8.find(kReplacementUtf8);
    out += cp::utf8ToCp1251(utf8.substr(0, r));
    if (r == std::string_view::npos) return out;
    out += kUndefinedCp1251;
    utf8.remove_prefix(r + kReplacementUtf8.size());
  }
}

// Everything written stays on its line and readable: a line break inside a
// text would end the line there and turn the rest into keys or sections of
// their own, and a zero byte makes the reader skip the whole line. A carriage
// return that ends no line is kept, as the reader keeps it.
std::string oneLine(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (c == '\n' || c == '\0' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) c = ' ';
  }
  return text;
}

std::string fileName(std::string_view utf8) { return oneLine(toFileText(utf8)); }

// The value as it goes after "=": quoted when the reader would otherwise trim
// it or take a pair of quotes off it, so that it reads back as written.
std::string fileValue(std::string_view utf8) {
  std::string v = oneLine(toFileText(utf8));
  if (!v.empty() && (trim(v).size() != v.size() || isQuoted(v))) v = '"' + v + '"';
  return v;
}

// A section header starts with "[" and has its "]" before any "=": a key whose
// name starts with "[" stays a key whatever its value holds.
bool isSectionLine(std::string_view t) {
  if (t.size() < 2 || t.front() != '[') return false;
  const std::size_t close = t.find(']');
  return close != std::string_view::npos && close < t.find('=');
}

void logSkippedLines(const std::filesystem::path& file, const std::vector<int>& lines) {
  std::string text = "(" + file.filename().string() + ") ";
  text += lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size() && i < 10; ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 10) text += ", ... (" + std::to_string(lines.size()) + " in all)";
  text += lines.size() == 1 ? " holds a zero byte and was skipped" : " hold a zero byte and were skipped";
  MyExceptionLog().Add(text);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {
  std::error_code ec;
  if (!std::filesystem::exists(m_path, ec)) return;
  std::ifstream in(m_path, std::ios::binary);
  if (!in) {
    m_lastError = "Cannot read settings file " + m_path.string();
    return;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  parse(ss.str());
  if (!m_skippedLines.empty()) logSkippedLines(m_path, m_skippedLines);
}

bool IniFile::parse(std::string_view bytes) {
  m_lines.clear();
  m_skippedLines.clear();
  m_bom.clear();
  m_newline = "\r\n";
  bool newlineSeen = false;
  std::size_t pos = 0;
  int number = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::string_view raw = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    ++number;
    std::string ending = nl == std::string_view::npos ? "" : "\n";
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
      ending.insert(0, "\r");
    }
    if (!newlineSeen && nl != std::string_view::npos) {
      m_newline = ending;
      newlineSeen = true;
    }
    if (raw.find('\0') != std::string_view::npos) {
      // A damaged line (a file cut short by a crash is padded with zeros):
      // it is left out, the rest of the file still counts.
      m_skippedLines.push_back(number);
      continue;
    }
    // A UTF-8 byte order mark before the first line read is not part of it;
    // it is written back as it was found.
    if (m_lines.empty() && m_bom.empty() && raw.substr(0, 3) == kByteOrderMark) {
      m_bom = kByteOrderMark;
      raw.remove_prefix(3);
    }
    m_lines.push_back(readLine(raw));
    m_lines.back().ending = std::move(ending);
  }
  return true;
}

IniFile::Line IniFile::readLine(std::string_view raw) {
  Line line;
  line.raw = std::string(raw);
  std::string_view t = trim(raw);
  if (isSectionLine(t)) {
    line.kind = Line::Section;
    line.name = std::string(trim(t.substr(1, t.find(']') - 1)));
  } else if (!t.empty() && t.front() != ';' && t.front() != '#' && t.find('=') != std::string_view::npos) {
    line.kind = Line::Key;
    std::size_t eq = t.find('=');
    line.name = std::string(trim(t.substr(0, eq)));
    line.value = std::string(t.substr(eq + 1));
  }
  return line;
}

bool IniFile::readsBack(const Line& written) {
  const std::string text = written.kind == Line::Section ? "[" + written.name + "]" : written.name + "=" + written.value;
  const Line read = readLine(text);
  return read.kind == written.kind && read.name == written.name;
}

std::string IniFile::serialize() const {
  std::string out = m_bom;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& l = m_lines[i];
    switch (l.kind) {
      case Line::Section: out += l.raw.empty() ? "[" + l.name + "]" : l.raw; break;
      case Line::Key: out += l.raw.empty() ? l.name + "=" + l.value : l.raw; break;
      case Line::Other: out += l.raw; break;
    }
    // The last line of a file that ends without a line feed (nothing, or a
    // bare carriage return) gets one only when lines are added after it, so
    // they start lines of their own.
    out += l.ending;
    if (i + 1 < m_lines.size() && (l.ending.empty() || l.ending.back() != '\n')) out += l.ending.empty() ? m_newline : "\n";
  }
  return out;
}

int IniFile::findSection(std::string_view section) const {
  std::string s = fileName(section);
  for (std::size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].kind == Line::Section && sameName(m_lines[i].name, s)) return static_cast<int>(i);
  return -1;
}

int IniFile::findKey(int sectionLine, std::string_view key) const {
  if (sectionLine < 0) return -1;
  std::string k = fileName(key);
  for (std::size_t i = sectionLine + 1; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i)
    if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, k)) return static_cast<int>(i);
  return -1;
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  return findKey(findSection(section), key) >= 0;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> out;
  for (const Line& l : m_lines)
    if (l.kind == Line::Section) out.push_back(cp::cp1251ToUtf8(l.name));
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  int s = findSection(section);
  if (s < 0) return out;
  for (std::size_t i = s + 1; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i)
    if (m_lines[i].kind == Line::Key) out.push_back(cp::cp1251ToUtf8(m_lines[i].name));
  return out;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  int k = findKey(findSection(section), key);
  if (k < 0) return std::string(def);
  return cp::cp1251ToUtf8(valueText(m_lines[k].value));
}

std::optional<int> IniFile::parseInteger(std::string_view text) {
  std::string_view t = trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // One sign only: from_chars would take a second one ("--5", "0x-1").
  if (t.empty() || t.front() == '-' || t.front() == '+') return std::nullopt;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  if (negative) v = -v;
  // Hexadecimal texts name 32-bit patterns: $FFFFFFFF is -1.
  if (base == 16 && v > 0x7FFFFFFFLL && v <= 0xFFFFFFFFLL) v -= 0x100000000LL;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<double> IniFile::parseFloat(std::string_view text) {
  std::string t(trim(text));
  for (char& c : t)
    if (c == ',') c = '.';
  // from_chars takes a minus but not a plus; "+7,3" is a number all the same.
  if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.erase(0, 1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  int k = findKey(findSection(section), key);
  if (k < 0) return def;
  return parseInteger(valueText(m_lines[k].value)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
  int k = findKey(findSection(section), key);
  if (k < 0) return def;
  return parseFloat(valueText(m_lines[k].value)).value_or(def);
}

template <class Same>
bool IniFile::holds(std::string_view section, std::string_view key, Same same) const {
  const int k = findKey(findSection(section), key);
  return k >= 0 && same(valueText(m_lines[k].value));
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (holds(section, key, [&](const std::string& stored) { return cp::cp1251ToUtf8(stored) == value; }))
    return afterWrite();
  std::string v = fileValue(value);
  int s = findSection(section);
  // A name the reader would take apart cannot be stored: a key holding "="
  // or starting with ";", a section holding "]" or "=", a name with spaces at
  // its ends would read back as another name (or as none) and could overwrite
  // a setting of that name when the file is read again.
  Line head{Line::Section, {}, fileName(section), {}, m_newline};
  Line entry{Line::Key, {}, fileName(key), v, m_newline};
  if ((s < 0 && !readsBack(head)) || (findKey(s, key) < 0 && !readsBack(entry))) {
    MyExceptionLog().Add("(" + m_path.filename().string() + ") the setting [" + head.name + "] " + entry.name +
                         " cannot be stored under that name and was not written");
    return false;
  }
  if (s < 0) {
    // A new section goes to the end, after a blank line when the file has text.
    if (!m_lines.empty() && !trim(m_lines.back().raw).empty()) m_lines.push_back(Line{Line::Other, {}, {}, {}, m_newline});
    m_lines.push_back(head);
    s = static_cast<int>(m_lines.size()) - 1;
  }
  int k = findKey(s, key);
  if (k >= 0) {
    m_lines[k].value = v;
    m_lines[k].raw.clear();  // rebuilt from name and value
  } else {
    // After the last key of the section (blank lines and comments that end
    // the section stay below the new key).
    int insertAt = s + 1;
    for (int i = s + 1; i < static_cast<int>(m_lines.size()) && m_lines[i].kind != Line::Section; ++i)
      if (m_lines[i].kind == Line::Key) insertAt = i + 1;
    m_lines.insert(m_lines.begin() + insertAt, entry);
  }
  return afterWrite();
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  if (holds(section, key, [&](const std::string& stored) { return parseInteger(stored) == value; }))
    return afterWrite();
  return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  if (holds(section, key, [&](const std::string& stored) {
        const auto n = parseInteger(stored);
        return n && (*n != 0) == value;
      }))
    return afterWrite();
  return writeString(section, key, value ? "1" : "0");
}

bool IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
  if (holds(section, key, [&](const std::string& stored) { return parseFloat(stored) == value; }))
    return afterWrite();
  // Always "." as the decimal separator, whatever the process locale says:
  // other programs read these files too.
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
  return writeString(section, key, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
  int k = findKey(findSection(section), key);
  if (k < 0) return true;
  m_lines.erase(m_lines.begin() + k);
  return afterWrite();
}

bool IniFile::eraseSection(std::string_view section) {
  int s = findSection(section);
  if (s < 0) return true;
  int e = s + 1;
  while (e < static_cast<int>(m_lines.size()) && m_lines[e].kind != Line::Section) ++e;
  m_lines.erase(m_lines.begin() + s, m_lines.begin() + e);
  return afterWrite();
}

bool IniFile::afterWrite() { return m_autoSave && !m_path.empty() ? save() : true; }

bool IniFile::save() {
  if (m_path.empty()) {
    m_lastError = "Settings file has no path";
    return false;
  }
  std::error_code ec;
  if (m_path.has_parent_path()) std::filesystem::create_directories(m_path.parent_path(), ec);
  if (!logs::replaceFile(m_path, serialize())) {
    m_lastError = "Cannot write settings file " + m_path.string();
    return false;
  }
  m_lastError.clear();
  return true;
}

}  // namespace talvesk
