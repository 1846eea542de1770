#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/TextTables.h"

using namespace talvesk;

namespace {
std::string cp1251(std::string_view utf8) { return cp::utf8ToCp1251(utf8); }
}  // namespace

TEST(TextTables, AnalysisMessagesAreByteExactInWindows1251) {
  struct Case {
    int entry;
    std::string_view bytes;
  };
  // Expected texts are raw bytes, so a Latin look-alike letter or a lost space shows up where a
  // Cyrillic literal would hide it.
  const Case cases[] = {
      {0, "\xCE\xF2\xEA\xE0\xE7"},
      {1, "\x20\xCC\xE0\xEB\xEE\x20\xED\xEE\xF0\xEC\xE0\xEB\xFC\xED\xFB\xF5\x20\xEA\xEE\xEC\xEF\xEB\xE5\xEA\xF1\xEE"
          "\xE2\x2C\x20\xDD\xCA\xC3\x20\xED\xE5\x20\xEF\xEE\xE4\xEB\xE5\xE6\xE8\xF2\x20\xE0\xED\xE0\xEB\xE8\xE7\xF3\x20"},
      {7, " Cito"},
      {8, "\xCF\xEE \xF1\xF0\xE0\xE2\xED\xE5\xED\xE8\xFE \xF1 \xDD\xCA\xC3  N "},
      {14, "\xCE\xF2\xE2.|   ST    |    T+   |    T-   |"},
      {52, " c\xEE\xF5\xF0\xE0\xED\xFF\xE5\xF2\xF1\xFF \xEF\xEE\xF1\xEB\xE5\xE4\xED\xE8\xE5 "},
      {79, "\xED\xE8 \xF0\xE0\xE7\xF3   "},
      {99, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp1251(AnalysisMessages[static_cast<std::size_t>(c.entry)]), c.bytes) << "entry " << c.entry;
}

TEST(TextTables, Entry52StartsWithALatinC) {
  const auto text = AnalysisMessages[52];
  // The size comes first because text[1] is read next. That index counts UTF-8 bytes: a Cyrillic
  // letter there would take two bytes and the check for 'c' would fail.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text[1], 'c');
  EXPECT_EQ(cp::decodeUtf8(text)[2], U'о');
}

TEST(TextTables, EmptyEntries) {
  for (int i : {58, 59, 60, 61, 62, 63, 64, 65, 66, 92, 93, 99})
    EXPECT_TRUE(AnalysisMessages[static_cast<std::size_t>(i)].empty()) << i;
  // Entries 57 and 67 border the empty run 58..66, so a table shifted by one entry fails here.
  EXPECT_FALSE(AnalysisMessages[57].empty());
  EXPECT_FALSE(AnalysisMessages[67].empty());
}

TEST(TextTables, BuiltInDiagnoses) {
  EXPECT_EQ(BuiltInDiagnosisNames[0], "Медосмотр (отсутствует)");
  EXPECT_EQ(BuiltInDiagnosisNames[1], "Гипертония");
  EXPECT_EQ(BuiltInDiagnosisNames[21], "Искусственный водитель ритма");
  for (int i : {4, 8, 22}) EXPECT_EQ(BuiltInDiagnosisNames[static_cast<std::size_t>(i)], "1") << i;
  // substr counts bytes: three Cyrillic letters of two bytes each, a colon and a space make 8.
  for (int i : {7, 12}) EXPECT_EQ(BuiltInDiagnosisNames[static_cast<std::size_t>(i)].substr(0, 8), "ИБС: ");
  // The diagnosis list of the database keeps 35 characters of each name.
  for (auto name : BuiltInDiagnosisNames) EXPECT_LE(cp::utf8Length(name), 35u) << name;
}

TEST(ZaklWriter, WritesWindows1251LinesEndingInCrLf) {
  test::TempDir dir;
  ZaklWriter out;
  ASSERT_TRUE(out.open(dir / "t_zakl.txt"));
  ZaklWriteOne(out);
  // write adds no line end, so this message and V1 share a line that writeLine closes.
  out.write(AnalysisMessages[2]);
  out.writeLine("V1");
  ZaklWriteZero(out);
  out.close();
  EXPECT_FALSE(out.takeError());
  EXPECT_EQ(test::readFile(dir / "t_zakl.txt"), "1\r\n" + cp1251(AnalysisMessages[2]) + "V1\r\n0\r\n");

  ASSERT_TRUE(out.open(dir / "t_zakl.txt"));
  ZaklWriteOne(out);
  out.close();
  EXPECT_EQ(test::readFile(dir / "t_zakl.txt"), "1\r\n") << "open starts the file anew";
}

// A rewrite starts the file anew wherever it stands: a plain file keeps its
// permissions, a link is written through and stays a link, and a file with a
// second name is the same file under both names afterwards.
TEST(ZaklWriter, RewriteKeepsPermissionsAndWritesThroughLinks) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  ZaklWriter out;

  // Longer than the new content, so remains of it would show if the file were not cut.
  test::writeFile(dir / "t_zakl.txt", "old text that is longer\r\n");
  // These bits, 0640, differ from the 0644 a new file gets under the common umask 022, so deleting
  // and recreating the file would be noticed.
  fs::permissions(dir / "t_zakl.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(out.rewrite(dir / "t_zakl.txt"));
  ZaklWriteOne(out);
  // Read while the writer is still open: a line held in a buffer until close would be missing
  // here.
  EXPECT_EQ(test::readFile(dir / "t_zakl.txt"), "1\r\n") << "a reader sees each line as it is written";
  out.close();
  EXPECT_EQ(fs::status(dir / "t_zakl.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  test::writeFile(dir / "target.txt", "old\r\n");
  fs::create_symlink(dir / "target.txt", dir / "t_dom.txt");
  ASSERT_TRUE(out.rewrite(dir / "t_dom.txt"));
  ZaklWriteZero(out);
  out.close();
  EXPECT_TRUE(fs::is_symlink(dir / "t_dom.txt"));
  EXPECT_EQ(test::readFile(dir / "target.txt"), "0\r\n");

  test::writeFile(dir / "a.txt", "old\r\n");
  // Both names lead to one file, so b.txt shows the new text only if a.txt is rewritten in place.
  // Renaming a new file over a.txt would leave the old text under b.txt.
  fs::create_hard_link(dir / "a.txt", dir / "b.txt");
  ASSERT_TRUE(out.rewrite(dir / "a.txt"));
  ZaklWriteOne(out);
  out.close();
  EXPECT_EQ(test::readFile(dir / "b.txt"), "1\r\n");
  EXPECT_FALSE(out.takeError());
}

TEST(ZaklWriter, AClosedWriterWritesNothingAndKeepsTheErrorUntilRead) {
  test::TempDir dir;
  ZaklWriter out;
  EXPECT_NO_THROW(ZaklWriteOne(out));
  EXPECT_NO_THROW(ZaklWriteZero(out));
  // takeError hands over the stored failure and clears it, so the second call returns false.
  EXPECT_TRUE(out.takeError());
  EXPECT_FALSE(out.takeError());

  test::writeFile(dir / "plain", "x");
  // A plain file stands where the path needs a folder, so opening fails whatever rights the user
  // has.
  EXPECT_FALSE(out.open(dir / "plain" / "t_zakl.txt"));
  EXPECT_FALSE(out.isOpen());
  EXPECT_TRUE(out.takeError());
}

TEST(ZaklWriter, TheGlobalTraceIsClosedUntilADriverOpensIt) {
  // Holds only while no earlier test in the same process leaves the global writer open. The
  // takeError below also clears the failure this test causes.
  EXPECT_FALSE(ZaklFile().isOpen());
  ZaklWriteOne();
  EXPECT_TRUE(ZaklFile().takeError());
}
