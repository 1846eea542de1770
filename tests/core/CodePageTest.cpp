/*
 * Checks the conversions between UTF-8 and the single-byte pages 866 (DOS) and 1251 (Windows),
 * along with UTF-8 decoding, upper-casing and cutting by characters. Bytes pass through Unicode on
 * their way from one page to the other, and a character the target page lacks becomes a question
 * mark.
 */
#include <gtest/gtest.h>

#include "core/CodePage.h"

using namespace talvesk::cp;

TEST(CodePage, EveryByteBothMapsDefineRoundTrips) {
  int common = 0;
  // The counter is an int because a byte type would wrap to 0 before reaching 256. As an example,
  // byte 0x80 is U+0410, which is 0xC0 in page 1251 and must come back as 0x80.
  for (int b = 0; b < 256; ++b) {
    char16_t u = cp866ToUnicode(static_cast<std::uint8_t>(b));
    int ansi = unicodeToCp1251(u);
    if (ansi < 0) continue;
    ++common;
    std::string oem(1, static_cast<char>(b));
    std::string a = OemToAnsiStr(oem);
    ASSERT_EQ(static_cast<unsigned char>(a[0]), ansi) << "byte " << b;
    EXPECT_EQ(AnsiToOemStr(a), oem) << "byte " << b;
  }
  // ASCII, the 66 Cyrillic letters and a few signs are shared by both pages.
  EXPECT_GE(common, 128 + 66);
}

TEST(CodePage, Utf8RoundTripsThroughBothPages) {
  const std::string text = "Иванов Пётр, ЁЛКА ёлка 12-lead №5";
  EXPECT_EQ(cp1251ToUtf8(utf8ToCp1251(text)), text);
  EXPECT_EQ(cp866ToUtf8(utf8ToCp866(text)), text);
  EXPECT_EQ(utf8ToCp1251("А"), "\xC0");
  EXPECT_EQ(utf8ToCp866("А"), "\x80");
  EXPECT_EQ(utf8ToCp1251("Ё"), "\xA8");
  EXPECT_EQ(utf8ToCp866("Ё"), "\xF0");
}

TEST(CodePage, ConversionKeepsLengthAndEmpty) {
  EXPECT_EQ(OemToAnsiStr(""), "");
  EXPECT_EQ(AnsiToOemStr(""), "");
  std::string ansi = utf8ToCp1251("Гипертония");
  EXPECT_EQ(OemToAnsiStr(AnsiToOemStr(ansi)), ansi);
  EXPECT_EQ(AnsiToOemStr(ansi).size(), ansi.size());
  // A box-drawing byte of the DOS page has no Windows counterpart.
  EXPECT_EQ(OemToAnsiStr("\xC4"), "?");
}

TEST(CodePage, UndefinedAndUnrepresentable) {
  EXPECT_EQ(cp1251ToUnicode(0x98), 0xFFFF);
  EXPECT_EQ(cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8ToCp1251("日"), "?");
  // Malformed UTF-8 never reads past the end.
  EXPECT_EQ(decodeUtf8("\xD0").size(), 1u);
  // A cut-off sequence gives one replacement per byte, so the letter a plus two stray bytes makes
  // three characters.
  EXPECT_EQ(decodeUtf8("a\xE2\x82").size(), 3u);
  // Overlong forms are malformed: none of them decodes to a zero or a slash.
  EXPECT_EQ(decodeUtf8("\xC0\x80"), U"\xFFFD\xFFFD");
  EXPECT_EQ(decodeUtf8("\xE0\x80\xAF"), U"\xFFFD\xFFFD\xFFFD");
  EXPECT_EQ(decodeUtf8("\xF0\x80\x80\x80"), U"\xFFFD\xFFFD\xFFFD\xFFFD");
  // The smallest values allowed in two, three and four bytes, which a too strict overlong check
  // would reject.
  EXPECT_EQ(decodeUtf8("\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"), U"\x80\x800\x10000");
}

TEST(CodePage, CyrillicUpperCase) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"иванов", "ИВАНОВ"},
      {"ёлкин", "ЁЛКИН"},
      {"Пётр Ёж", "ПЁТР ЁЖ"},
      {"abc-xyz", "ABC-XYZ"},
      {"ўіїєґ", "ЎІЇЄҐ"},
      {"УЖЕ ВЕРХНИЙ", "УЖЕ ВЕРХНИЙ"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(upperCp1251(utf8ToCp1251(c.in)), utf8ToCp1251(c.out)) << c.in;
  }
}

TEST(CodePage, Utf8Left) {
  // The limit counts characters: three Cyrillic letters take six bytes, and a cut by bytes would
  // split the second one.
  EXPECT_EQ(utf8Left("ИВАНОВ", 3), "ИВА");
  EXPECT_EQ(utf8Left("AB", 5), "AB");
  EXPECT_EQ(utf8Length("ЁЖ1"), 3u);
}
