// The operators' phone list in tel.xml: adding to a missing and to an
// existing file, the number and name checks, and the entries as listed.
#include "tele/OperatorPhones.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace talvesk::tele {
namespace {
namespace fs = std::filesystem;

// The member order matters: path is initialised from dir, so dir has to be declared first.
struct Folder {
  test::TempDir dir;
  const fs::path& path = dir.path();
  std::string file() const { return test::readFile(path / kPhoneListFile); }
};

// Reads into a fresh vector on each call, so two calls in one test never mix their results. A
// failed read marks the test as failed with the reader's error text, but the test goes on.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  std::string error;
  EXPECT_TRUE(ReadOperatorPhones(dir, out, &error)) << error;
  return out;
}

TEST(OperatorPhonesTest, AddingCreatesItem0ThenItem1) {
  Folder d;
  EXPECT_TRUE(entries(d.path).empty()) << "no file, no entries";
  ASSERT_EQ(AddOperatorPhone(d.path, "Петрова Анна", "+79161234567"), AddPhoneResult::Added);
  std::string text = d.file();
  EXPECT_NE(text.find("<Count>1</Count>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Item0>"), std::string::npos);
  EXPECT_NE(text.find("Петрова Анна"), std::string::npos) << "UTF-8";
  // The blanks around the number do not count against its length, and letters pass in place of
  // digits; name and number are then stored with their blanks.
  ASSERT_EQ(AddOperatorPhone(d.path, "  Сидоров  ", " +7ABCDEFGHIJ "), AddPhoneResult::Added);
  text = d.file();
  EXPECT_NE(text.find("<Count>2</Count>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Item1>"), std::string::npos);
  EXPECT_EQ(entries(d.path), (std::vector<std::string>{"Петрова Анна;+79161234567", "  Сидоров  ; +7ABCDEFGHIJ "}))
      << "stored as typed";
}

TEST(OperatorPhonesTest, RefusalsLeaveTheFileAlone) {
  Folder d;
  ASSERT_EQ(AddOperatorPhone(d.path, "А", "+79161234567"), AddPhoneResult::Added);
  const std::string before = d.file();
  // A number is +7 and ten more characters. The rows break this with three after the +7, with
  // twelve characters that start with 8, and with eleven after the +7. The accepted row has to
  // stand last, since it changes the file that the refused rows are compared with.
  const std::vector<std::pair<std::pair<std::string, std::string>, AddPhoneResult>> table = {
      {{"Имя", "+7916"}, AddPhoneResult::BadNumber},
      {{"Имя", "891612345678"}, AddPhoneResult::BadNumber},
      {{"Имя", "+791612345678"}, AddPhoneResult::BadNumber},
      {{"   ", "+79161234567"}, AddPhoneResult::NoName},
      {{"Имя", "+7ЖЖЖЖЖЖЖЖЖЖ"}, AddPhoneResult::Added},  // ten letters, counted as characters
  };
  for (const auto& [in, want] : table) {
    EXPECT_EQ(AddOperatorPhone(d.path, in.first, in.second), want) << in.second;
    if (want != AddPhoneResult::Added) {
      EXPECT_EQ(d.file(), before);
    }
  }
  EXPECT_STREQ(AddPhoneMessage(AddPhoneResult::BadNumber), "Номер введен неправильно!");
  EXPECT_STREQ(AddPhoneMessage(AddPhoneResult::NoName), "Введите ФИО!");
}

TEST(OperatorPhonesTest, EntriesJoinTheItemsChildren) {
  Folder d;
  std::ofstream(d.path / kPhoneListFile)
      << "<?xml version='1.0'?><Root><Items><Item0><PhoneNumber>+71112223344</PhoneNumber><Comment>x</Comment>"
         "</Item0><Item1/><Item2><OperatorFIO>Б</OperatorFIO></Item2></Items></Root>";
  // Item0 has two children, so one separator appears, but the text of Comment is left out. Item1
  // has no children and gives no entry, and the single child of Item2 needs no separator.
  EXPECT_EQ(entries(d.path), (std::vector<std::string>{"+71112223344;", "Б"}));
  // No Count: the next item is Item1 and the count becomes 2.
  ASSERT_EQ(AddOperatorPhone(d.path, "В", "+70000000000"), AddPhoneResult::Added);
  EXPECT_NE(d.file().find("<Count>2</Count>"), std::string::npos);
  // The new entry is listed last, after the one that came from Item2.
  EXPECT_EQ(entries(d.path).back(), "В;+70000000000");
}

TEST(OperatorPhonesTest, DamagedFilesAreReportedAndKept) {
  // The three contents are XML that breaks off, a count without Items, and a count that is no
  // number. Adding has to refuse each and leave the bytes as they were, so that a damaged list is
  // not overwritten.
  for (const std::string& bytes : {std::string("<Root><Items>"), std::string("<Root><Count>1</Count></Root>"),
                                  std::string("<Root><Count>x</Count><Items/></Root>")}) {
    Folder d;
    std::ofstream(d.path / kPhoneListFile) << bytes;
    std::string error;
    EXPECT_EQ(AddOperatorPhone(d.path, "А", "+79161234567", &error), AddPhoneResult::FileError) << bytes;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(d.file(), bytes);
  }
  Folder d;
  std::ofstream(d.path / kPhoneListFile) << "<Root/>";
  std::vector<std::string> out;
  // A root without Items is an error for the reader too, unlike a missing file, which reads as an
  // empty list.
  EXPECT_FALSE(ReadOperatorPhones(d.path, out));
}

}  // namespace
}  // namespace talvesk::tele
