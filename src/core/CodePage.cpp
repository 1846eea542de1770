/*
 * Converts text between UTF-8 and two single-byte code pages by way of Unicode code points. The
 * included tables give the code point of each byte, with 0xFFFF for an undefined one, and the
 * opposite direction uses hash maps derived from the same tables, so the two directions cannot
 * drift apart. UTF-8 input goes through decodeUtf8 and UTF-8 output through appendUtf8, while the
 * byte-to-byte conversions and upperCp1251 look up one code point per byte and never build UTF-8.
 */
#include "core/CodePage.h"

#include <array>
#include <unordered_map>

namespace talvesk::cp {
namespace {

#include "core/CodePageTables.inc"

// The inverse of one table. emplace keeps an existing key, so if two bytes shared a code point the
// lower byte would win. Undefined bytes get no entry.
struct Reverse {
  std::unordered_map<char32_t, std::uint8_t> map;
  explicit Reverse(const std::array<char16_t, 256>& t) {
    for (int b = 0; b < 256; ++b)
      if (t[b] != 0xFFFF) map.emplace(t[b], static_cast<std::uint8_t>(b));
  }
  int find(char32_t c) const {
    auto it = map.find(c);
    return it == map.end() ? -1 : it->second;
  }
};

// The map is built on the first call; the language runs a local static's initialiser once even
// when several threads arrive together, and afterwards the map is only read, so no lock is needed.
const Reverse& reverse1251() {
  static const Reverse r(kCp1251ToUnicode);
  return r;
}
const Reverse& reverse866() {
  static const Reverse r(kCp866ToUnicode);
  return r;
}

std::string toUtf8(std::string_view bytes, const std::array<char16_t, 256>& t) {
  std::string out;
  // Two bytes per character fits Cyrillic letters; characters from U+0800 up take three, and the
  // string then grows by itself.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    char16_t u = t[b];
    appendUtf8(out, u == 0xFFFF ? char32_t(0xFFFD) : char32_t(u));
  }
  return out;
}

// Gives one byte per decoded code point, so the result can be shorter than the input. A malformed
// input byte arrives here as U+FFFD and is looked up like any other character.
std::string fromUtf8(std::string_view utf8, const Reverse& r, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : decodeUtf8(utf8)) {
    int b = r.find(c);
    out.push_back(b < 0 ? replacement : static_cast<char>(b));
  }
  return out;
}

}  // namespace

char16_t cp1251ToUnicode(std::uint8_t b) { return kCp1251ToUnicode[b]; }
char16_t cp866ToUnicode(std::uint8_t b) { return kCp866ToUnicode[b]; }
int unicodeToCp1251(char32_t c) { return reverse1251().find(c); }
int unicodeToCp866(char32_t c) { return reverse866().find(c); }

std::string cp1251ToUtf8(std::string_view bytes) { return toUtf8(bytes, kCp1251ToUnicode); }
std::string cp866ToUtf8(std::string_view bytes) { return toUtf8(bytes, kCp866ToUnicode); }
std::string utf8ToCp1251(std::string_view utf8, char replacement) {
  return fromUtf8(utf8, reverse1251(), replacement);
}
std::string utf8ToCp866(std::string_view utf8, char replacement) {
  return fromUtf8(utf8, reverse866(), replacement);
}

std::string OemToAnsiStr(std::string_view oem) {
  std::string out(oem.size(), '\0');
  for (std::size_t i = 0; i < oem.size(); ++i) {
    char16_t u = kCp866ToUnicode[static_cast<unsigned char>(oem[i])];
    // A byte turns into '?' in two cases: 866 leaves it undefined, or its character has no place
    // in 1251, as with the box-drawing characters. Converting back does not restore such bytes.
    int b = u == 0xFFFF ? -1 : reverse1251().find(u);
    out[i] = b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string AnsiToOemStr(std::string_view ansi) {
  std::string out(ansi.size(), '\0');
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    char16_t u = kCp1251ToUnicode[static_cast<unsigned char>(ansi[i])];
    int b = u == 0xFFFF ? -1 : reverse866().find(u);
    out[i] = b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

char32_t upperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а..я
  // These letters lie 0x50 above their capitals, not 0x20: ё is U+0451 and gives U+0401, while а
  // at U+0430 gives U+0410 by the line before.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ..џ, ё included
  if (c == 0x491) return 0x490;                   // ґ
  return c;
}

std::string upperUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : decodeUtf8(utf8)) appendUtf8(out, upperChar(c));
  return out;
}

std::string upperCp1251(std::string_view bytes) {
  std::string out(bytes);
  for (char& ch : out) {
    char16_t u = kCp1251ToUnicode[static_cast<unsigned char>(ch)];
    if (u == 0xFFFF) continue;
    int b = reverse1251().find(upperChar(u));
    // A letter whose capital has no byte in the code page keeps its own byte, so the length stays
    // the same.
    if (b >= 0) ch = static_cast<char>(b);
  }
  return out;
}

// The first byte carries the length and the top bits, each further byte six bits. U+0416 gives
// 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The leading bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A continuation
    // byte in first place, or F8 and above, gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The mask drops the length bits: 0x1F, 0x0F or 0x07 for one, two or three further bytes.
    char32_t c = extra <= 0 ? b : (b & (0x3F >> extra));
    // Refuses a sequence cut off by the end of the text before the loop reads past it.
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + k]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    // An overlong form (C0 80 for a zero, say) is malformed too: each value
    // has one encoding, so no text can smuggle a character past a check.
    static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && extra > 0 && c < kLeast[extra]) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips one byte only, so a good character behind a broken one survives: D0 41 gives U+FFFD
      // and then 'A'.
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

std::size_t utf8Length(std::string_view utf8) { return decodeUtf8(utf8).size(); }

// Cuts between code points, so no character is split. Malformed bytes come back as the three-byte
// U+FFFD, even when nothing is cut.
std::string utf8Left(std::string_view utf8, std::size_t n) {
  std::u32string t = decodeUtf8(utf8);
  if (t.size() > n) t.resize(n);
  return encodeUtf8(t);
}

}  // namespace talvesk::cp
