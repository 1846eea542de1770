#pragma once
// Small program-wide helpers without Qt: the version text for titles and print
// headers, the coded constant texts, the names of the test recordings, and the
// few operating-system wrappers other code calls.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Paths.h"

namespace talvesk {

// What the version text is made of.
struct VersionStamp {
  unsigned major = 0;               // the major version number
  std::uint32_t leastSignificant = 0;  // shown in full after the major number
  bool debug = false;               // adds " DV"
};

// "<major>.<leastSignificant>.007 от <date>[ DV]"; "16.3 от <date>[ DV]" for
// project type 2; "12 от <date>" when there is no stamp.
std::string FormatVersionText(const std::optional<VersionStamp>& stamp, std::string_view date, int projectType);

// The version text of this build: the project's major and minor version, the
// build date (dd.MM.yyyy) and IsDebugBuild(). The workstation's project type
// is 1.
std::string GetVersionText(int projectType = 1);

// The product's title line built at start-up: "ТАЛВЕСК-12 " and the version text.
std::string StartupTitleLine();

// The title line of the report header: the long-recording product's when
// the program was started with "-L" (the first argument, trimmed, in any
// case), the product, version and maker with the book protocol, else the
// title built at start-up.
std::string ReportTitleLine(const std::string& firstArgument, int bookProtocol, const std::string& version,
                            const std::string& startupTitle);

// The header line of reports: the title in double quotes and sixteen blanks.
std::string ReportHeaderLine(const std::string& title);

// Coded constant texts. Element k (from 1) holds one character code in bits
// 3..10 when k is odd and in bits 5..12 when k is even; the text ends at the
// array's end or at the first element that is 0 or negative. The result is the
// raw 8-bit codes (Windows-1251 for the program's own texts; the caller
// converts texts stored in the DOS code page).
// Any length: the owner organisation of the settings record, the managers-server key.
std::string Int16ArrayToText(std::span<const std::int16_t> coded);
void TextToInt16Array(std::string_view bytes, std::span<std::int16_t> coded);
std::string Int16ArrayToText30(const std::array<std::int16_t, 30>& coded);
std::string Int16ArrayToText100(const std::array<std::int16_t, 100>& coded);
// The reverse, for making such constants: 8-bit codes in, cut to the array
// (a zero byte ends the text).
std::array<std::int16_t, 30> TextToInt16Array30(std::string_view bytes);
std::array<std::int16_t, 100> TextToInt16Array100(std::string_view bytes);

// Names of the test recordings by recording mode 6..25 (entry = mode - 6);
// modes 12, 18, 19, 22 and 23 have none.
extern const std::array<std::string_view, 20> TestRecordNames;
// The name of recording mode `mode`, empty outside 6..25.
std::string_view TestRecordName(int mode);

// Copies `source` into the folder `target` (created when missing), replacing
// files of the same name: a folder with its whole content, a single file, or
// the files (not folders) matching a pattern with * and ? in its last
// component. True when everything was copied; never throws.
bool ShellCopyFiles(const std::filesystem::path& source, const std::filesystem::path& target);

// The system configuration folder that stands for the Windows folder.
inline std::string GetWindowsDir() { return paths::windowsDir().string(); }

// The keyboard layout belongs to the desktop session here; callers that switch
// to the Russian layout before name entry keep their call, which does nothing.
inline void SetRussianKeyboard() {}

}  // namespace talvesk
