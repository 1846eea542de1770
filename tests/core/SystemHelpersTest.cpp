/*
 * Checks small text and file helpers: version strings, text coded into 16-bit words, names of test
 * recordings and folder copying. Version text is tested with fixed stamps first, then against the
 * numbers built into the binary. The coded-text tests decode hand-made words before they run
 * encoder and decoder against each other. The copy tests work in temporary folders and read the
 * copied files back.
 */
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/SystemHelpers.h"

using namespace talvesk;

TEST(VersionText, Forms) {
  struct Case {
    std::optional<VersionStamp> stamp;
    int projectType;
    std::string expected;
  };
  // Type 2 shows 16.3 whatever the stamp's numbers are, yet still takes DV from its flag. Without
  // a stamp both types fall back to a bare 12. The minor number 4294967295 must print as unsigned.
  const Case cases[] = {
      {VersionStamp{12, 5, false}, 1, "12.5.007 от 01.02.2025"},
      {VersionStamp{12, 5, true}, 1, "12.5.007 от 01.02.2025 DV"},
      {VersionStamp{12, 4294967295u, false}, 1, "12.4294967295.007 от 01.02.2025"},
      {VersionStamp{12, 5, false}, 2, "16.3 от 01.02.2025"},
      {VersionStamp{12, 5, true}, 2, "16.3 от 01.02.2025 DV"},
      {std::nullopt, 1, "12 от 01.02.2025"},
      {std::nullopt, 2, "12 от 01.02.2025"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatVersionText(c.stamp, "01.02.2025", c.projectType), c.expected);
}

TEST(VersionText, ThisBuild) {
  const std::string text = GetVersionText();
  const std::string major = std::to_string(TALVESK_VERSION_MAJOR) + "." + std::to_string(TALVESK_VERSION_MINOR);
  EXPECT_TRUE(std::regex_match(text, std::regex(major + R"(\.007 от \d\d\.\d\d\.\d{4}( DV)?)"))) << text;
  EXPECT_EQ(text.ends_with(" DV"), IsDebugBuild());
  EXPECT_TRUE(GetVersionText(2).starts_with("16.3 от "));
}

TEST(CodedText, StopsAtTheFirstWordThatIsNotPositive) {
  std::array<std::int16_t, 30> coded{};
  EXPECT_EQ(Int16ArrayToText30(coded), "");

  // Odd elements carry the code in bits 3..10, even ones in bits 5..12; other
  // bits do not matter.
  coded = {};
  // Index 0 is the first, hence odd, element. The word is 0x420F: shifted right by 3 and cut to
  // eight bits it gives 0x41, 'A'. Bit 15 stays clear, or the word would be negative and end the
  // text.
  coded[0] = static_cast<std::int16_t>(('A' << 3) | 0x7 | 0x4000);
  coded[1] = static_cast<std::int16_t>(('b' << 5) | 0x1F | 0x6000);
  // A negative word ends the text, so the valid 'z' behind it must not appear.
  coded[2] = -8;
  coded[3] = 'z' << 3;
  EXPECT_EQ(Int16ArrayToText30(coded), "Ab");
}

TEST(CodedText, AFullArrayGivesOneCharacterPerWord) {
  std::array<std::int16_t, 30> coded{};
  for (std::size_t i = 0; i < coded.size(); ++i)
    coded[i] = static_cast<std::int16_t>(0xFF << (i % 2 == 0 ? 3 : 5));
  EXPECT_EQ(Int16ArrayToText30(coded), std::string(30, '\xFF'));
}

TEST(CodedText, EncodingRoundTrips) {
  const std::string text = cp::utf8ToCp1251("ГБУЗ \"Городская клиническая больница №1\"");
  // The text is 40 bytes in windows-1251, so the 30-word form cuts it and has no zero word left,
  // while the 100-word form holds it all and ends it with a zero.
  const auto coded30 = TextToInt16Array30(text);
  EXPECT_EQ(Int16ArrayToText30(coded30), text.substr(0, 30));
  for (auto w : coded30) EXPECT_GT(w, 0);
  const auto coded100 = TextToInt16Array100(text);
  EXPECT_EQ(Int16ArrayToText100(coded100), text);
  EXPECT_EQ(coded100[text.size()], 0);
}

TEST(TestRecordNames, ByRecordingMode) {
  EXPECT_EQ(TestRecordName(6), "На вдохе");
  EXPECT_EQ(TestRecordName(13), "На выдохе");
  EXPECT_EQ(TestRecordName(21), "Отведения V1-V6");
  EXPECT_EQ(TestRecordName(25), "На 2 ребра ниже");
  for (int mode : {12, 18, 19, 22, 23}) EXPECT_EQ(TestRecordName(mode), "") << mode;
  for (int mode : {0, 5, 26}) EXPECT_EQ(TestRecordName(mode), "") << mode;
}

TEST(ShellCopyFiles, CopiesAFolderWithItsContentIntoTheTarget) {
  test::TempDir dir;
  test::writeFile(dir / "rec/ecg.dta", "samples");
  test::writeFile(dir / "rec/sub/hr.dat", "trend");
  // An older copy already at the target makes this a test of overwriting and merging as well.
  test::writeFile(dir / "disk/rec/ecg.dta", "older copy");
  EXPECT_TRUE(ShellCopyFiles(dir / "rec", dir / "disk"));
  EXPECT_EQ(test::readFile(dir / "disk/rec/ecg.dta"), "samples");
  EXPECT_EQ(test::readFile(dir / "disk/rec/sub/hr.dat"), "trend");
}

TEST(ShellCopyFiles, APatternCopiesMatchingFilesOnly) {
  test::TempDir dir;
  test::writeFile(dir / "src/a.dta", "a");
  test::writeFile(dir / "src/b.dta", "b");
  test::writeFile(dir / "src/c.txt", "c");
  // This folder's name fits the pattern too, but a pattern selects files only.
  test::writeFile(dir / "src/d.dta/inner", "folder named like a file");
  EXPECT_TRUE(ShellCopyFiles(dir / "src/*.dta", dir / "out"));
  EXPECT_EQ(test::readFile(dir / "out/a.dta"), "a");
  EXPECT_EQ(test::readFile(dir / "out/b.dta"), "b");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/c.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/d.dta"));
}

TEST(ShellCopyFiles, FailuresAreReportedByTheResult) {
  test::TempDir dir;
  EXPECT_FALSE(ShellCopyFiles(dir / "missing", dir / "out"));
  test::writeFile(dir / "one.dta", "1");
  test::writeFile(dir / "plain", "x");
  // A plain file stands where the target folder would have to be; a missing folder, as in the next
  // call, is created.
  EXPECT_FALSE(ShellCopyFiles(dir / "one.dta", dir / "plain"));
  EXPECT_TRUE(ShellCopyFiles(dir / "one.dta", dir / "out"));
  EXPECT_EQ(test::readFile(dir / "out/one.dta"), "1");
}
