#pragma once
// The one text conversion of the program. Inside, text is UTF-8; on disk and on
// the wire it is Windows-1251, or DOS 866 for old record files and settings
// records. Our own 256-entry tables keep the result independent of the locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvesk::cp {

// Unicode code point of a byte, or 0xFFFF when the code page leaves it undefined.
char16_t cp1251ToUnicode(std::uint8_t b);
char16_t cp866ToUnicode(std::uint8_t b);
// Byte of a code point, or -1 when the code page has none.
int unicodeToCp1251(char32_t c);
int unicodeToCp866(char32_t c);

// Undefined bytes and unrepresentable characters become `replacement`.
std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view utf8, char replacement = '?');
std::string cp866ToUtf8(std::string_view bytes);
std::string utf8ToCp866(std::string_view utf8, char replacement = '?');

// Byte-for-byte conversions between the DOS (OEM) and Windows (ANSI) code pages;
// the length never changes.
std::string OemToAnsiStr(std::string_view oem);
std::string AnsiToOemStr(std::string_view ansi);

// Upper-casing with Cyrillic rules, Ё included.
char32_t upperChar(char32_t c);
std::string upperUtf8(std::string_view utf8);
std::string upperCp1251(std::string_view bytes);

// UTF-8 helpers: decoding tolerates malformed input (each bad byte gives U+FFFD).
std::u32string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t c);
// Number of code points, and the first `n` code points.
std::size_t utf8Length(std::string_view utf8);
std::string utf8Left(std::string_view utf8, std::size_t n);

}  // namespace talvesk::cp
