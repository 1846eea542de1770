/*
 * Gathers independent helpers: a reversible coding of text into 16-bit words, version and title
 * lines, names of test recordings, and file copying with wildcards. The coder and decoder must use
 * the same shifts for even and odd positions, or stored text becomes unreadable. The title lines
 * are built on the version text, and the copy function relies on the private pattern matcher and
 * single-entry copier. No state is kept between calls.
 */
#include "core/SystemHelpers.h"

#include <span>
#include <system_error>

#include "core/BuildInfo.h"
#include "core/ErrorLog.h"

namespace talvesk {
namespace {

constexpr int kOddShift = 3;
constexpr int kEvenShift = 5;

}  // namespace

// Decodes up to the first word that is zero or negative, or to the end of the span, so a
// completely filled array needs no end mark. The right shift drops the filler bits: 523 at index 0
// gives 523 >> 3 = 65, 'A', and 2090 at index 1 gives 2090 >> 5 = 65 as well.
std::string Int16ArrayToText(std::span<const std::int16_t> coded) {
  std::string text;
  for (std::size_t i = 0; i < coded.size() && coded[i] > 0; ++i) {
    const int shift = (i % 2 == 0) ? kOddShift : kEvenShift;  // i = k - 1
    text.push_back(static_cast<char>((coded[i] >> shift) & 0xFF));
  }
  return text;
}

// Text longer than the span is cut, and a zero byte inside the text ends it.
void TextToInt16Array(std::string_view bytes, std::span<std::int16_t> coded) {
  for (std::size_t i = 0; i < coded.size(); ++i) {
    const auto code = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    if (code == 0) {
      // Clears all remaining words, not just the next one, so nothing of an earlier text stays in
      // the array.
      for (; i < coded.size(); ++i) coded[i] = 0;
      return;
    }
    // Filler bits below the code keep the same letter from giving the same word;
    // the code is at least 1, so the word is positive and never ends the text.
    const int shift = (i % 2 == 0) ? kOddShift : kEvenShift;
    // The filler stays within the bits freed by the shift. For 'A' (65) at index 0 it is 3 & 7 = 3
    // and the word is 520 + 3 = 523; at index 1 it is 10 & 31 = 10 and the word is 2080 + 10 =
    // 2090. The largest word, 255 << 5 with 31 filler bits, is 8191 and fits a signed 16-bit word.
    const unsigned filler = (i * 7 + 3) & ((1u << shift) - 1);
    coded[i] = static_cast<std::int16_t>((code << shift) | filler);
  }
}

namespace {

// Compares byte by byte and minds letter case, so '?' stands for one byte, not for one multi-byte
// UTF-8 letter.
bool matchesPattern(std::string_view pattern, std::string_view name) {
  // Classic wildcard match with one backtracking point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing; mark remembers where its run in the name begins.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more byte and the rest of the pattern is tried
      // again. With "*.dat" and "a.d.dat" the try at the first dot fails at the second, and the
      // star grows until ".dat" meets the end.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Puts the entry into targetDir under its own name, a folder with all its contents; existing files
// of the same name are overwritten.
bool copyInto(const std::filesystem::path& from, const std::filesystem::path& targetDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto to = targetDir / from.filename();
  if (fs::is_directory(from, ec)) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  }
  return !ec;
}

}  // namespace

// Without a stamp the text is just "12" and the date. Project type 2 has a fixed number in place
// of the stamp's; otherwise major 12 and leastSignificant 5 give "12.5.007". A debug stamp adds "
// DV" in both cases.
std::string FormatVersionText(const std::optional<VersionStamp>& stamp, std::string_view date, int projectType) {
  const std::string dateText(date);
  if (!stamp) return "12 от " + dateText;
  std::string version = projectType == 2 ? std::string("16.3")
                                         : std::to_string(stamp->major) + "." +
                                               std::to_string(stamp->leastSignificant) + ".007";
  return version + " от " + dateText + (stamp->debug ? " DV" : "");
}

std::string GetVersionText(int projectType) {
  const VersionStamp stamp{TALVESK_VERSION_MAJOR, TALVESK_VERSION_MINOR, IsDebugBuild()};
  return FormatVersionText(stamp, TALVESK_BUILD_DATE, projectType);
}

std::string StartupTitleLine() { return "ТАЛВЕСК-12 " + GetVersionText(); }

// The order of the tests is the priority: the -L argument wins over bookProtocol, and the startup
// title is used when neither applies.
std::string ReportTitleLine(const std::string& firstArgument, int bookProtocol, const std::string& version,
                            const std::string& startupTitle) {
  const auto first = firstArgument.find_first_not_of(" \t\r\n");
  const auto last = firstArgument.find_last_not_of(" \t\r\n");
  // An argument of blanks only has no first position, and substr would throw on npos.
  const std::string trimmed = first == std::string::npos ? std::string() : firstArgument.substr(first, last - first + 1);
  if (trimmed == "-L" || trimmed == "-l") return "Талвеск — длительная запись ЭКГ";
  if (bookProtocol > 0) return "Талвеск-12 - " + version + " Талвеск";
  return startupTitle;
}

std::string ReportHeaderLine(const std::string& title) { return "\"" + title + "\"" + std::string(16, ' '); }

std::string Int16ArrayToText30(const std::array<std::int16_t, 30>& coded) { return Int16ArrayToText(std::span<const std::int16_t>(coded)); }
std::string Int16ArrayToText100(const std::array<std::int16_t, 100>& coded) { return Int16ArrayToText(std::span<const std::int16_t>(coded)); }

std::array<std::int16_t, 30> TextToInt16Array30(std::string_view bytes) {
  std::array<std::int16_t, 30> coded{};
  TextToInt16Array(bytes, std::span<std::int16_t>(coded));
  return coded;
}

std::array<std::int16_t, 100> TextToInt16Array100(std::string_view bytes) {
  std::array<std::int16_t, 100> coded{};
  TextToInt16Array(bytes, std::span<std::int16_t>(coded));
  return coded;
}

// The position is the mode minus 6, so the empty entries must stay to keep later names in place:
// mode 13 reads entry 7, "На выдохе".
const std::array<std::string_view, 20> TestRecordNames = {
    "На вдохе",                         // 6
    "По Нэбу",                          // 7
    "Высокие грудные",                  // 8
    "Правые грудные",                   // 9
    "До гипервентиляционной пробы",     // 10
    "До ортостатической пробы",         // 11
    "",                                 // 12
    "На выдохе",                        // 13
    "Гипервентиляционная проба",        // 14
    "После гипервентиляционной пробы",  // 15
    "Ортостатическая проба",            // 16
    "После ортостатической пробы",      // 17
    "",                                 // 18
    "",                                 // 19
    "Отведения V7-V9",                  // 20
    "Отведения V1-V6",                  // 21
    "",                                 // 22
    "",                                 // 23
    "После физ.нагрузки",               // 24
    "На 2 ребра ниже",                  // 25
};

std::string_view TestRecordName(int mode) {
  if (mode < 6 || mode > 25) return {};
  return TestRecordNames[static_cast<std::size_t>(mode - 6)];
}

// Wildcards count only in the last part of source. A pattern that matches no file still gives
// true, while a missing plain source gives false before the target folder is created.
bool ShellCopyFiles(const std::filesystem::path& source, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  try {
    std::error_code ec;
    const std::string pattern = source.filename().string();
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    if (!wildcard && !fs::exists(source, ec)) return false;
    fs::create_directories(target, ec);
    // This check decides, not the error code of the creation before it.
    if (!fs::is_directory(target, ec)) return false;
    if (!wildcard) return copyInto(source, target);

    bool ok = true;
    const fs::path folder = source.has_parent_path() ? source.parent_path() : fs::path(".");
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      // A pattern picks up regular files only; subfolders are copied just when named directly.
      if (it->is_regular_file(ec) && matchesPattern(pattern, it->path().filename().string()))
        ok = copyInto(it->path(), target) && ok;
    }
    return ok && !ec;
  } catch (...) {
    // Path conversions and allocations can still throw despite the error codes; files copied up to
    // then remain.
    return false;
  }
}

}  // namespace talvesk
