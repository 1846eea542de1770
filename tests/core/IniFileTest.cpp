#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"

using talvesk::IniFile;
using talvesk::MyExceptionLog;
using namespace talvesk::test;
namespace cp = talvesk::cp;

namespace {
const std::string kSample = cp::utf8ToCp1251(
    "; settings of the workstation\r\n"
    "[Options]\r\n"
    "Port=3\r\n"
    "Colour=$FF00\r\n"
    "Bad=12x\r\n"
    "Empty=\r\n"
    "Name=  Городская больница №1  \r\n"
    "Coef=0,97\r\n"
    "Coef2=1.5\r\n"
    "Flag=2\r\n"
    "Quoted=\"a b\"\r\n"
    "\r\n"
    "[COMMON]\r\n"
    "DLLName=fbclient.dll\r\n"
    "port=7\r\n");
}

TEST(IniFile, ReadsValuesAndDefaults) {
  IniFile ini;
  ASSERT_TRUE(ini.parse(kSample));
  struct IntCase { const char* section; const char* key; int def; int expected; };
  const IntCase ints[] = {
      {"options", "port", 0, 3},       // lower-case section and key
      {"OPTIONS", "PORT", 0, 3},
      {"options", "colour", 0, 0xFF00},  // $ hex
      {"options", "bad", 42, 42},      // bad number -> default
      {"options", "empty", 5, 5},      // empty value -> default
      {"options", "missing", -1, -1},  // missing key -> default
      {"nosuch", "port", 9, 9},        // missing section -> default
      {"Common", "Port", 0, 7},        // same key name in another section
  };
  for (const IntCase& c : ints)
    EXPECT_EQ(ini.readInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

  EXPECT_EQ(ini.readString("options", "name"), "Городская больница №1");
  EXPECT_EQ(ini.readString("options", "quoted"), "a b");
  EXPECT_EQ(ini.readString("options", "missing", "dflt"), "dflt");
  EXPECT_DOUBLE_EQ(ini.readFloat("options", "coef", 1.0), 0.97);
  EXPECT_DOUBLE_EQ(ini.readFloat("options", "coef2", 1.0), 1.5);
  EXPECT_DOUBLE_EQ(ini.readFloat("options", "bad", 2.5), 2.5);
  EXPECT_TRUE(ini.readBool("options", "flag", false));
  EXPECT_FALSE(ini.readBool("options", "empty", false));
  EXPECT_TRUE(ini.readBool("options", "missing", true));
}

TEST(IniFile, IntegerParsing) {
  struct Case { const char* text; std::optional<int> value; };
  const Case cases[] = {
      {"10", 10}, {" -7 ", -7}, {"+3", 3}, {"$10", 16}, {"0x1f", 31}, {"$FFFFFFFF", -1},
      {"", std::nullopt}, {"$", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt},
      {"99999999999", std::nullopt}, {"--5", std::nullopt}, {"+-5", std::nullopt}, {"0x-1", std::nullopt},
      {"$-1", std::nullopt}, {"-0x10", -16},
  };
  for (const Case& c : cases) EXPECT_EQ(IniFile::parseInteger(c.text), c.value) << c.text;
}

TEST(IniFile, FloatParsingTakesCommaOrPoint) {
  struct Case { const char* text; std::optional<double> value; };
  const Case cases[] = {
      {"0,97", 0.97}, {"1.5", 1.5}, {" 7,3 ", 7.3}, {"+7,3", 7.3}, {"-2,5", -2.5}, {"24", 24.0},
      {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
      {"1,2,3", std::nullopt}, {"inf", std::nullopt}, {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IniFile::parseFloat(c.text), c.value) << c.text;
}

TEST(IniFile, WrittenValueStaysOneLine) {
  // A typed value with line breaks must not add keys or sections to the file.
  TempDir dir;
  auto path = dir / "ecg.ini";
  {
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("Options", "PrinterName", "HP\r\n[Common]\r\nAddress=/evil\nx"));
  }
  IniFile again(path);
  EXPECT_EQ(again.sections(), std::vector<std::string>{"Options"});
  EXPECT_EQ(again.keys("Options"), std::vector<std::string>{"PrinterName"});
  EXPECT_EQ(again.readString("options", "printername"), "HP  [Common]  Address=/evil x");
  EXPECT_EQ(readFile(path), "[Options]\r\nPrinterName=HP  [Common]  Address=/evil x\r\n");
}

TEST(IniFile, WritingAKeyKeepsEverythingElse) {
  TempDir dir;
  auto path = dir / "ecg.ini";
  writeFile(path, kSample);
  {
    IniFile ini(path);
    ASSERT_TRUE(ini.loaded());
    ASSERT_TRUE(ini.writeInteger("OPTIONS", "port", 4));            // existing key, other case
    ASSERT_TRUE(ini.writeString("options", "City", "Тверь"));       // new key in a section
    ASSERT_TRUE(ini.writeBool("NewSection", "On", true));           // new section
  }
  std::string after = readFile(path);
  std::string expected = kSample;
  expected.replace(expected.find("Port=3"), 6, "Port=4");
  expected.insert(expected.find("\r\n\r\n[COMMON]") + 2, cp::utf8ToCp1251("City=Тверь\r\n"));
  expected += "\r\n[NewSection]\r\nOn=1\r\n";
  EXPECT_EQ(after, expected);

  IniFile again(path);
  EXPECT_EQ(again.readInteger("options", "port", 0), 4);
  EXPECT_EQ(again.readString("Options", "city"), "Тверь");
  EXPECT_TRUE(again.readBool("newsection", "on", false));
  EXPECT_EQ(again.readInteger("common", "port", 0), 7);
}

// A key written with the value it already reads as keeps its line as the
// file has it; another value rewrites the line.
TEST(IniFile, WritingTheValueAKeyReadsAsKeepsItsLine) {
  struct Case {
    std::string line;
    std::function<bool(IniFile&)> write;
    std::string expected;
  };
  auto integer = [](int v) { return [v](IniFile& i) { return i.writeInteger("s", "k", v); }; };
  auto boolean = [](bool v) { return [v](IniFile& i) { return i.writeBool("s", "k", v); }; };
  auto text = [](std::string v) { return [v](IniFile& i) { return i.writeString("s", "k", v); }; };
  const Case cases[] = {
      {"k = 5", integer(5), "k = 5"},
      {"K=5", integer(5), "K=5"},
      {"k=0x1F", integer(31), "k=0x1F"},
      {"k=0x1F", integer(30), "k=30"},
      {"k=-1", boolean(true), "k=-1"},
      {"k=2", boolean(true), "k=2"},
      {"k=-1", boolean(false), "k=0"},
      {"k=yes", boolean(true), "k=1"},
      {"k=\"abc\"", text("abc"), "k=\"abc\""},
      {"k=  abc  ", text("abc"), "k=  abc  "},
      {"k=  abc  ", text("abd"), "k=abd"},
      {"k=7,3", [](IniFile& i) { return i.writeFloat("s", "k", 7.3); }, "k=7,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const auto path = dir / "ecg.ini";
    writeFile(path, "[s]\r\n" + c.line + "\r\nafter=1\r\n");
    IniFile ini(path);
    ASSERT_TRUE(c.write(ini));
    EXPECT_EQ(readFile(path), "[s]\r\n" + c.expected + "\r\nafter=1\r\n");
  }
}

// Each line keeps its own line end; lines added take the file's first one,
// and a file without a line end after its last line keeps it so until a line
// is added after it.
TEST(IniFile, LineEndsAreKept) {
  struct Case {
    const char* name;
    std::string file;
    std::function<bool(IniFile&)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"LF, same value", "[s]\na=1\nb=2", [](IniFile& i) { return i.writeInteger("s", "a", 1); }, "[s]\na=1\nb=2"},
      {"LF, other value", "[s]\na=1\nb=2", [](IniFile& i) { return i.writeInteger("s", "b", 3); }, "[s]\na=1\nb=3"},
      {"LF, new key", "[s]\na=1\nb=2", [](IniFile& i) { return i.writeInteger("s", "c", 3); },
       "[s]\na=1\nb=2\nc=3\n"},
      {"LF, new section", "[s]\na=1\n", [](IniFile& i) { return i.writeInteger("t", "c", 3); },
       "[s]\na=1\n\n[t]\nc=3\n"},
      {"mixed", "[s]\r\na=1\nb=2\r\n", [](IniFile& i) { return i.writeInteger("s", "a", 5); },
       "[s]\r\na=5\nb=2\r\n"},
      {"a comment last", "[s]\r\na=1\r\n; end", [](IniFile& i) { return i.writeInteger("s", "b", 2); },
       "[s]\r\na=1\r\nb=2\r\n; end"},
      {"empty file", "", [](IniFile& i) { return i.writeInteger("s", "a", 1); }, "[s]\r\na=1\r\n"},
      // A last line ending in a bare carriage return: a key added after it
      // must start a line of its own, or it would read as part of that line.
      {"a bare CR last", "[s]\na=1\r", [](IniFile& i) { return i.writeInteger("s", "b", 2); },
       "[s]\na=1\r\nb=2\n"},
      {"a bare CR last, CRLF file", "[s]\r\na=1\r\r", [](IniFile& i) { return i.writeInteger("s", "b", 2); },
       "[s]\r\na=1\r\r\nb=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "ecg.ini";
    writeFile(path, c.file);
    IniFile ini(path);
    ASSERT_TRUE(c.write(ini));
    EXPECT_EQ(readFile(path), c.expected);
    IniFile again(path);
    EXPECT_EQ(again.readInteger("s", "a", 0), ini.readInteger("s", "a", 0));
    EXPECT_EQ(again.readInteger("s", "b", 0), ini.readInteger("s", "b", 0));
  }
}

TEST(IniFile, DeleteAndErase) {
  IniFile ini;
  ASSERT_TRUE(ini.parse(kSample));
  ini.setAutoSave(false);
  ini.deleteKey("options", "PORT");
  EXPECT_FALSE(ini.valueExists("options", "port"));
  ini.eraseSection("common");
  EXPECT_FALSE(ini.sectionExists("Common"));
  EXPECT_EQ(ini.sections(), std::vector<std::string>{"Options"});
}

TEST(IniFile, DamagedLineIsSkippedAndLoggedTheRestKept) {
  TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  auto path = dir / "ecg.ini";
  writeFile(path, std::string("[options]\r\nport=3\r\nbad=\0\x01\r\nother=4\r\n", 36));
  IniFile ini(path);
  EXPECT_TRUE(ini.loaded());
  EXPECT_EQ(ini.skippedLines(), std::vector<int>{3});
  EXPECT_EQ(ini.readInteger("options", "port", 11), 3);
  EXPECT_EQ(ini.readInteger("options", "other", 11), 4);
  EXPECT_FALSE(ini.valueExists("options", "bad"));
  EXPECT_NE(readFile(dir / "Errors.log").find("(ecg.ini) line 3 holds a zero byte and was skipped"),
            std::string::npos);
  // Saving keeps the rest and leaves the damage behind.
  ASSERT_TRUE(ini.writeInteger("options", "port", 5));
  EXPECT_EQ(readFile(path), "[options]\r\nport=5\r\nother=4\r\n");
}

// A value read from a file and written back reads back the same, whatever
// bytes it holds.
TEST(IniFile, WhatIsReadIsWrittenBackTheSame) {
  struct Case {
    const char* name;
    std::string line;      // the key's line as it stands in the file (cp1251)
    std::string expected;  // the value read (UTF-8)
  };
  const Case cases[] = {
      {"bare CR", "k=a\rb", "a\rb"},
      {"undefined byte", "k=a\x98" "b", "a\xEF\xBF\xBD" "b"},
      {"doubled quotes", "k=\"\"quoted\"\"", "\"quoted\""},
      {"single quotes in double", "k=\"'x'\"", "'x'"},
      {"blanks kept by quotes", "k=\"  padded \"", "  padded "},
      {"CR kept by quotes", "k=\"end\r\"", "end\r"},
      {"plain", cp::utf8ToCp1251("k=  Городская  "), "Городская"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto path = dir / "ecg.ini";
    writeFile(path, "[s]\r\n" + c.line + "\r\nafter=1\r\n");
    IniFile ini(path);
    const std::string value = ini.readString("s", "k");
    EXPECT_EQ(value, c.expected);
    ASSERT_TRUE(ini.writeString("s", "k", value));
    IniFile again(path);
    EXPECT_EQ(again.readString("s", "k"), c.expected);
    EXPECT_EQ(again.keys("s"), (std::vector<std::string>{"k", "after"}));
    // Writing the value read back once more changes no byte.
    const std::string file = readFile(path);
    ASSERT_TRUE(again.writeString("s", "k", again.readString("s", "k")));
    EXPECT_EQ(readFile(path), file);
  }
}

TEST(IniFile, EveryListedNameCanBeFoundAndDeleted) {
  IniFile ini;
  ini.setAutoSave(false);
  // 0x98 is the one byte Windows-1251 leaves undefined; "[x" has no "]".
  ASSERT_TRUE(ini.parse("[WithOutAnswer]\r\n12\x98=\r\n[x=1\r\n?=2\r\n[S\x98]\r\na=3\r\n"));
  const std::vector<std::string> keys = ini.keys("WithOutAnswer");
  ASSERT_EQ(keys, (std::vector<std::string>{"12\xEF\xBF\xBD", "[x", "?"}));
  EXPECT_EQ(ini.readString("WithOutAnswer", "[x"), "1");
  for (const std::string& key : keys) {
    EXPECT_TRUE(ini.valueExists("WithOutAnswer", key)) << key;
    ini.deleteKey("WithOutAnswer", key);
  }
  EXPECT_TRUE(ini.keys("WithOutAnswer").empty());
  const std::string section = ini.sections().back();
  EXPECT_EQ(ini.readInteger(section, "a", 0), 3);
}

TEST(IniFile, KeyStartingWithABracketStaysAKey) {
  TempDir dir;
  auto path = dir / "list.ini";
  writeFile(path, "[s]\r\n[x=1\r\nnext=2\r\n");
  ASSERT_TRUE(IniFile(path).writeString("s", "[x", "a]b"));
  IniFile again(path);
  EXPECT_EQ(again.sections(), std::vector<std::string>{"s"});
  EXPECT_EQ(again.readString("s", "[x"), "a]b");
  EXPECT_EQ(again.readInteger("s", "next", 0), 2);
}

// A name the reader would take apart is not written: it would read back as
// another name (a key "=x" as the key "" with the value "x") and overwrite
// or shadow that setting when the file is read again.
TEST(IniFile, NameThatWouldReadBackAsAnotherIsRefused) {
  struct Case { const char* section; const char* key; };
  const Case refused[] = {
      {"Options", "=Port"},     // reads as the key "" holding "Port=..."
      {"Options", "Po=rt"},     // reads as "Po"
      {"Options", ";Port"},     // a comment
      {"Options", "#Port"},     // a comment
      {"Options", "[Port]"},    // a section header
      {"Options", " Port"},     // reads as "Port"
      {"Options", "Port\t"},   // reads as "Port"
      {"Op]tions", "Port"},     // reads as the section "Op"
      {"Op=tions", "Port"},     // no section header at all
      {" Options", "New"},      // a new section read as "Options"
  };
  for (const Case& c : refused) {
    TempDir dir;
    MyExceptionLog().Open(dir / "Errors.log");
    auto path = dir / "ecg.ini";
    const std::string before = "[Options]\r\n=1\r\nPort=3\r\n";
    writeFile(path, before);
    IniFile ini(path);
    EXPECT_FALSE(ini.writeString(c.section, c.key, "9")) << c.section << " " << c.key;
    EXPECT_EQ(readFile(path), before) << c.section << " " << c.key;
    EXPECT_TRUE(ini.loaded());
    EXPECT_NE(readFile(dir / "Errors.log").find("cannot be stored under that name"), std::string::npos);
  }
  // Names with inner spaces, brackets after "=", and names the file already holds are written.
  TempDir dir;
  auto path = dir / "ecg.ini";
  writeFile(path, "[Options]\r\n=1\r\n");
  IniFile ini(path);
  EXPECT_TRUE(ini.writeString("Options", "", "2"));
  EXPECT_TRUE(ini.writeString("Options", "Printer name", "HP"));
  EXPECT_TRUE(ini.writeString("Options", "[x", "a]b"));
  EXPECT_TRUE(ini.writeString("", "k", "v"));
  IniFile again(path);
  EXPECT_EQ(again.readString("Options", ""), "2");
  EXPECT_EQ(again.readString("Options", "Printer name"), "HP");
  EXPECT_EQ(again.readString("Options", "[x"), "a]b");
  EXPECT_EQ(again.readString("", "k"), "v");
}

TEST(IniFile, ByteOrderMarksAreKeptAsFound) {
  // One mark is no part of the first line; a second one is, and that line
  // (no section header then) comes back as it was.
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& start : {bom, bom + bom}) {
    TempDir dir;
    auto path = dir / "ecg.ini";
    const std::string before = start + "[Options]\r\nPort=3\r\n";
    writeFile(path, before);
    const std::vector<std::string> sections = IniFile(path).sections();
    ASSERT_TRUE(IniFile(path).writeInteger("Common", "Port", 4));
    EXPECT_EQ(readFile(path).substr(0, before.size()), before);
    IniFile again(path);
    EXPECT_EQ(again.sections().size(), sections.size() + 1);
    EXPECT_EQ(again.readInteger("Options", "Port", 0), start == bom ? 3 : 0);
  }
  // A mark before the first line read, behind a damaged one, counts as one at
  // the start: saved without the damaged line, the file reads the same.
  TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  auto path = dir / "ecg.ini";
  writeFile(path, std::string(";\0\r\n", 4) + bom + "[Options]\r\nPort=3\r\n");
  EXPECT_EQ(IniFile(path).readInteger("Options", "Port", 0), 3);
  ASSERT_TRUE(IniFile(path).writeInteger("Common", "Port", 4));
  EXPECT_EQ(readFile(path), bom + "[Options]\r\nPort=3\r\n\r\n[Common]\r\nPort=4\r\n");
}

// Whatever a caller writes, the file stays readable line by line: no zero
// byte (also none decoded from the overlong form C0 80) and no line break.
TEST(IniFile, WrittenTextNeverDamagesTheFile) {
  struct Case { std::string value; std::string expected; };
  const Case cases[] = {
      {std::string("HP\0LaserJet", 11), "HP LaserJet"},
      {"HP\xC0\x80LaserJet", "HP??LaserJet"},
      {"a\r\nb", "a  b"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto path = dir / "ecg.ini";
    {
      IniFile ini(path);
      ASSERT_TRUE(ini.writeInteger("Options", "KolDay", 5));
      ASSERT_TRUE(ini.writeString("Options", "PrinterName", c.value));
      ASSERT_TRUE(ini.writeString(std::string("Ne\0w", 4), std::string("k\0ey", 4), "1"));
    }
    const std::string file = readFile(path);
    EXPECT_EQ(file.find('\0'), std::string::npos);
    IniFile again(path);
    EXPECT_TRUE(again.skippedLines().empty());
    EXPECT_EQ(again.readString("options", "PrinterName"), c.expected);
    EXPECT_EQ(again.readInteger("options", "KolDay", 0), 5);
    EXPECT_EQ(again.readInteger(std::string("Ne\0w", 4), std::string("k\0ey", 4), 0), 1);
  }
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite) {
  TempDir dir;
  auto path = dir / "sub" / "ecg.ini";
  IniFile ini(path);
  EXPECT_TRUE(ini.loaded());
  EXPECT_EQ(ini.readString("options", "x", "d"), "d");
  ASSERT_TRUE(ini.writeString("options", "x", "y"));
  EXPECT_EQ(readFile(path), "[options]\r\nx=y\r\n");
}

TEST(IniFile, RewrittenFileKeepsItsPermissions) {
  // A settings file kept from others (it may hold a password) must not become
  // readable to them when another key is written.
  TempDir dir;
  auto path = dir / "ecg.ini";
  writeFile(path, "[Common]\r\nConPassword=secret\r\n");
  namespace fs = std::filesystem;
  const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
  fs::permissions(path, chosen);
  IniFile ini(path);
  ASSERT_TRUE(ini.writeInteger("Options", "TermoPrinter", 0));
  EXPECT_EQ(fs::status(path).permissions(), chosen);
  EXPECT_EQ(IniFile(path).readString("common", "conpassword"), "secret");
}

TEST(IniFile, UnwritableFileReportsFailure) {
  // The folder of the file is a plain file, so nothing can be written there,
  // whoever runs the test.
  TempDir dir;
  writeFile(dir / "blocker", "x");
  IniFile ini(dir / "blocker" / "ecg.ini");
  EXPECT_FALSE(ini.writeInteger("options", "a", 1));
  EXPECT_FALSE(ini.lastError().empty());
  EXPECT_EQ(readFile(dir / "blocker"), "x");
}
