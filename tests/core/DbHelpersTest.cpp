// The stamp of exchange file names, the short study date and the folder
// routines of work folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/DbHelpers.h"

namespace talvesk {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The groups run day, month, year, hour, minute, second, so 5 March 2009 07:04:09 becomes 05 03 09
// 07 04 09.
TEST(StampTest, WritesTwoDigitGroupsAndReadsThemBack) {
  const DateTimeParts t{2009, 3, 5, 7, 4, 9};
  EXPECT_EQ(dateTimeToStamp(t), "050309070409");
  EXPECT_EQ(stampToDateTime("050309070409"), t);
  EXPECT_EQ(dateTimeToStamp({2024, 12, 31, 23, 59, 59}), "311224235959");
  EXPECT_EQ(dateTimeToStamp({2000, 1, 1, 0, 0, 0}), "010100000000");
  // The stamp keeps two digits of the year; reading adds 2000.
  EXPECT_EQ(dateTimeToStamp({1999, 6, 1, 12, 0, 0}), "010699120000");
  // The century is lost on writing: 1999 is stored as 99 and read back as 2099, so a round trip
  // holds just for 2000 to 2099.
  EXPECT_EQ(stampToDateTime("010699120000")->year, 2099);
  EXPECT_EQ(stampToDateTime("290200000000"), (DateTimeParts{2000, 2, 29, 0, 0, 0}));
}

TEST(StampTest, ATextThatIsNoStampIsAnError) {
  // The cases cover wrong length (empty, 11 and 13 characters), a letter, a space or a sign in
  // place of a digit, and full-width digits that are not ASCII. The others have the right shape
  // but an impossible value: day 00 or 32, 29 February 2001, month 13, hour 24, minute 60 and
  // second 60.
  for (const char* bad : {"", "05030907040", "0503090704091", "05030907040x", " 50309070409", "-50309070409",
                          "000309070409", "320109070409", "290201000000", "051309070409", "050309240000",
                          "050309236000", "050309235960", "3103091200００"}) {
    // Declared inside the loop so that a message left by an earlier case cannot satisfy the check
    // for this one.
    std::string error;
    EXPECT_FALSE(stampToDateTime(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(StudyDateTextTest, DayMonthAndYearOfTwoDigits) {
  EXPECT_EQ(studyDateText(2010, 1, 1), "01.01.10");
  EXPECT_EQ(studyDateText(1999, 12, 31), "31.12.99");
  EXPECT_EQ(studyDateText(2000, 2, 29), "29.02.00");
}

// Builds a fresh tree for each test: files a, b and c, then sub with e.txt and a nested folder
// deep. The names matter, because the tests rely on entries being handled in name order, with a
// before b and sub after c.
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root() / "a.txt", "a");
    writeFile(root() / "b.txt", "b");
    writeFile(root() / "c.txt", "c");
    writeFile(root() / "sub" / "deep" / "d.txt", "d");
    writeFile(root() / "sub" / "e.txt", "e");
  }
  fs::path root() const { return dir.path() / "work"; }
  // Removes everything but `locked`.
  RemoveEntry failingOn(const fs::path& locked) {
    return [locked, this](const fs::path& p) {
      removed.push_back(p.filename().string());
      if (p == locked) return false;
      std::error_code ec;
      return fs::remove(p, ec);
    };
  }
  TempDir dir;
  std::vector<std::string> removed;
};

TEST_F(FolderTreeTest, AMissingFolderIsFalseAndNothingIsRemoved) {
  // The three flags are, in order: make entries writable first, stop at the first failure, and
  // remove the folder itself at the end.
  EXPECT_FALSE(deleteFolderTree(dir.path() / "absent", true, true, true));
  EXPECT_FALSE(deleteFolderTree(root() / "a.txt", false, false, true));  // a file is no folder
  EXPECT_TRUE(fs::exists(root() / "a.txt"));
}

TEST_F(FolderTreeTest, RemovesTheWholeTree) {
  EXPECT_TRUE(deleteFolderTree(root(), false, true, true));
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST_F(FolderTreeTest, EmptiesButKeepsTheFolderWhenAsked) {
  EXPECT_TRUE(deleteFolderTree(root(), false, true, false));
  EXPECT_TRUE(fs::is_directory(root()));
  EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(FolderTreeTest, AnEmptyFolderIsTrue) {
  fs::create_directory(dir.path() / "empty");
  EXPECT_TRUE(deleteFolderTree(dir.path() / "empty", false, true, true));
  EXPECT_FALSE(fs::exists(dir.path() / "empty"));
}

TEST_F(FolderTreeTest, StopOnFailureLeavesTheLaterEntriesAndTheFolder) {
  EXPECT_FALSE(deleteFolderTree(root(), false, true, true, failingOn(root() / "b.txt")));
  EXPECT_FALSE(fs::exists(root() / "a.txt"));
  EXPECT_TRUE(fs::exists(root() / "b.txt"));
  EXPECT_TRUE(fs::exists(root() / "c.txt"));
  EXPECT_TRUE(fs::exists(root() / "sub" / "e.txt"));
  // The refused b.txt is the last name recorded, so neither c.txt, sub nor the folder itself was
  // tried after it.
  EXPECT_EQ(removed, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Without stopOnFailure the result is that of the last entry handled and of
// the removal of the folder itself.
TEST_F(FolderTreeTest, WithoutStopTheResultIsTheLastEntryAndTheFolderRemoval) {
  // The last entry, sub, is removed without trouble, so the false comes from the folder, which
  // still holds b.txt.
  EXPECT_FALSE(deleteFolderTree(root(), false, false, true, failingOn(root() / "b.txt")));
  EXPECT_TRUE(fs::exists(root() / "b.txt"));
  EXPECT_FALSE(fs::exists(root() / "c.txt"));
  EXPECT_FALSE(fs::exists(root() / "sub"));
  EXPECT_TRUE(fs::exists(root()));  // not empty, so not removed
  removed.clear();
  // z.txt sorts after b.txt and becomes the last entry. Its success hides the refusal of b.txt,
  // and with the folder kept there is no final removal to fail, so the call returns true.
  writeFile(root() / "z.txt", "z");
  EXPECT_TRUE(deleteFolderTree(root(), false, false, false, failingOn(root() / "b.txt")));
  EXPECT_FALSE(fs::exists(root() / "z.txt"));
  EXPECT_TRUE(fs::exists(root() / "b.txt"));
  // A failure in the last entry is the result.
  EXPECT_FALSE(deleteFolderTree(root(), false, false, false, failingOn(root() / "b.txt")));
}

TEST_F(FolderTreeTest, ClearAttributesMakesEachEntryWritable) {
  fs::permissions(root() / "c.txt", fs::perms::owner_read);
  fs::permissions(root() / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  // Refusing each removal keeps the entries on disk, so their permissions can be read after the
  // call.
  const RemoveEntry refuseAll = [](const fs::path&) { return false; };
  EXPECT_FALSE(deleteFolderTree(root(), true, false, false, refuseAll));
  EXPECT_NE(fs::status(root() / "c.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  // A folder needs the execute bit as well as write before its entries can be deleted, hence the
  // check for the full owner set.
  EXPECT_EQ(fs::status(root() / "sub").permissions() & fs::perms::owner_all, fs::perms::owner_all);
}

TEST_F(FolderTreeTest, LinksAreRemovedNotFollowed) {
  // The target lies beside the tree, not in it, so keep.txt could vanish only if the link were
  // followed.
  writeFile(dir.path() / "outside" / "keep.txt", "k");
  fs::create_directory_symlink(dir.path() / "outside", root() / "link");
  EXPECT_TRUE(deleteFolderTree(root(), false, true, true));
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
}

TEST_F(FolderTreeTest, ListFilesGivesTheNamesOfEverythingButFolders) {
  fs::create_symlink(root() / "a.txt", root() / "link.txt");
  // The order is part of the expectation: names come back sorted. A link to a file counts as a
  // file, while sub is left out and not searched.
  EXPECT_EQ(listFiles(root()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "link.txt"}));
  EXPECT_EQ(listFiles(root() / "sub"), (std::vector<std::string>{"e.txt"}));
  // A missing folder gives an empty list rather than an exception.
  EXPECT_TRUE(listFiles(dir.path() / "absent").empty());
}

}  // namespace
}  // namespace talvesk
