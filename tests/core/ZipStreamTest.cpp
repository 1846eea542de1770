#include "core/ZipStream.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "TestSupport.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Compression method and general-purpose flags of every central-directory
// entry, read straight from the archive bytes.
struct CentralEntry {
  std::uint16_t flags;
  std::uint16_t method;
  std::string name;
};

std::vector<CentralEntry> centralEntries(const std::vector<std::uint8_t>& zipBytes) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(zipBytes[at] | (zipBytes[at + 1] << 8)); };
  std::vector<CentralEntry> out;
  for (std::size_t i = 0; i + 46 <= zipBytes.size(); ++i) {
    if (zipBytes[i] != 0x50 || zipBytes[i + 1] != 0x4B || zipBytes[i + 2] != 0x01 || zipBytes[i + 3] != 0x02) continue;
    const std::uint16_t nameLen = u16(i + 28);
    out.push_back({u16(i + 8), u16(i + 10),
                   std::string(zipBytes.begin() + static_cast<std::ptrdiff_t>(i + 46),
                               zipBytes.begin() + static_cast<std::ptrdiff_t>(i + 46 + nameLen))});
  }
  return out;
}

// A package written with the item names exactly as given, the way a hostile
// or careless peer could write them.
std::vector<std::uint8_t> rawPackage(const std::vector<std::pair<std::string, std::string>>& items) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  std::vector<std::string> data;
  data.reserve(items.size());
  for (const auto& [name, content] : items) {
    data.push_back(content);
    zip_source_t* s = zip_source_buffer(za, data.back().data(), data.back().size(), 0);
    EXPECT_GE(zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_RAW), 0) << name << ": " << zip_strerror(za);
  }
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  zip_source_stat(src, &st);
  std::vector<std::uint8_t> bytes(st.size);
  zip_source_open(src);
  zip_source_read(src, bytes.data(), bytes.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return bytes;
}

std::string compressibleText() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ЭКГ " + std::to_string(i % 37) + " отведение II;\n";
  return text;
}

TEST(ZipStream, InMemoryRoundTripAtMaximumCompression) {
  std::mt19937 rng(3);
  std::string noise(5000, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  const std::string text = compressibleText();

  test::TempDir base;
  test::writeFile(base / "dan.dta", noise);

  std::vector<std::uint8_t> stream;
  {
    TZipStream zip(stream);
    zip.SetBaseDirectory(base.path());
    ASSERT_TRUE(zip.AddFromBytes("t_zakl.txt", bytesOf(text))) << zip.ErrorString();
    ASSERT_TRUE(zip.AddFile("dan.dta")) << zip.ErrorString();
    std::istringstream src("from a stream");
    ASSERT_TRUE(zip.AddFromStream("sub\\dir/s.txt", &src)) << zip.ErrorString();
    EXPECT_TRUE(zip.AddFromStream("skipped.txt", nullptr));
    ASSERT_TRUE(zip.Save()) << zip.ErrorString();
    EXPECT_FALSE(zip.AddFromBytes("late.txt", bytesOf("x")));
  }
  ASSERT_FALSE(stream.empty());
  EXPECT_LT(stream.size(), text.size() / 4);

  // Every entry is deflated, flagged as maximum compression (bits 1-2 = 01).
  const auto entries = centralEntries(stream);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
    EXPECT_EQ(e.flags & 0x6, 0x2);
  }

  TZipArchive archive(stream);
  ASSERT_TRUE(archive.IsOpen()) << archive.ErrorString();
  ASSERT_EQ(archive.Count(), 3u);
  EXPECT_EQ(archive.ItemName(0), "t_zakl.txt");
  EXPECT_EQ(archive.ItemName(1), "dan.dta");
  EXPECT_EQ(archive.ItemName(2), "sub/dir/s.txt");

  test::TempDir target;
  const fs::path temp = target / "Temp";
  ASSERT_TRUE(archive.ExtractAll(temp)) << archive.ErrorString();
  EXPECT_EQ(test::readFile(temp / "t_zakl.txt"), text);
  EXPECT_EQ(test::readFile(temp / "dan.dta"), noise);
  EXPECT_EQ(test::readFile(temp / "sub" / "dir" / "s.txt"), "from a stream");
  EXPECT_FALSE(fs::exists(temp / "skipped.txt"));
}

// The archive the program writes must read back: a name with a control byte
// is refused before anything is written. The bytes "PK\x06\x07" near the end of
// the last name are taken by the zip reader for a record of a 64-bit archive,
// and any other control byte comes back as another character.
TEST(ZipStream, ANameTheArchiveCouldNotGiveBackIsRefused) {
  struct Case {
    const char* name;
    std::string itemName;
    bool added;
  };
  const Case cases[] = {
      {"signature 20 bytes before the end", std::string("1234PK\x06\x07", 8) + std::string(16, 'b'), false},
      {"signature at the very end", std::string("1234/PK\x06\x07", 9), false},
      {"another record's signature", std::string("PK\x05\x06.xml", 8), false},
      {"a line break", "a\nb.txt", false},
      {"a tab", "a\tb.txt", false},
      {"a delete byte", "a\x7F.txt", false},
      {"letters P and K", "PK0607/DATA.xml", true},
      {"a Cyrillic folder", "Пациент 1/DATA.xml", true},
      {"blanks and signs", "a b;c=d(1)+'x'/DATA.xml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> stream;
    bool added = false;
    std::string error;
    {
      TZipStream zip(stream);
      added = zip.AddFromBytes(c.itemName, bytesOf("data"));
      error = zip.ErrorString();
      ASSERT_TRUE(zip.Save()) << zip.ErrorString();
    }
    EXPECT_EQ(added, c.added) << error;
    TZipArchive archive(stream);
    if (!archive.IsOpen()) {
      ADD_FAILURE() << "the written archive does not open: " << archive.ErrorString();
      continue;
    }
    if (!c.added) {
      EXPECT_NE(error.find("control character"), std::string::npos) << error;
      EXPECT_EQ(archive.Count(), 0u);
      continue;
    }
    ASSERT_EQ(archive.Count(), 1u);
    EXPECT_EQ(archive.ItemName(0), c.itemName);
  }
}

// Every file below a folder, relative to it.
std::vector<std::string> filesBelow(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A deflated item expands about a thousand times: one that declares more
// than an item may have refuses the whole package before anything is written.
TEST(ZipStream, ItemDeclaringTooManyBytesRefusesThePackage) {
  const std::string huge((64u << 20) + 1, '\0');
  const auto package = rawPackage({{"a.txt", "small"}, {"bomb.bin", huge}});
  EXPECT_LT(package.size(), huge.size() / 500);
  TZipArchive archive(package);
  ASSERT_TRUE(archive.IsOpen()) << archive.ErrorString();
  EXPECT_EQ(archive.ItemSizeLimit(), TZipArchive::kDefaultItemSizeLimit);
  test::TempDir target;
  EXPECT_FALSE(archive.ExtractAll(target / "Temp"));
  EXPECT_NE(archive.ErrorString().find("\"bomb.bin\" unpacks to 67108865 bytes"), std::string::npos)
      << archive.ErrorString();
  EXPECT_TRUE(filesBelow(target.path()).empty());
  EXPECT_FALSE(archive.ExtractItem(1, target / "Temp"));
  EXPECT_TRUE(filesBelow(target.path()).empty());
  EXPECT_TRUE(archive.ExtractItem(0, target / "Temp")) << archive.ErrorString();
  EXPECT_EQ(test::readFile(target / "Temp" / "a.txt"), "small");
}

// An item whose headers understate its size is stopped at the limit, and
// nothing of it is left: not even over a file of the same name already there.
TEST(ZipStream, ItemUnpackingBeyondTheLimitLeavesNothingBehind) {
  const std::string big(2u << 20, 'x');
  auto package = rawPackage({{"big.bin", big}});
  // Both the local header (size at 22) and the central directory entry (at 24)
  // claim 100 bytes.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) package[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  for (std::size_t i = 0; i + 4 <= package.size(); ++i) {
    if (package[i] != 0x50 || package[i + 1] != 0x4B) continue;
    if (package[i + 2] == 3 && package[i + 3] == 4) put32(i + 22, 100);
    if (package[i + 2] == 1 && package[i + 3] == 2) put32(i + 24, 100);
  }
  TZipArchive archive(package);
  ASSERT_TRUE(archive.IsOpen()) << archive.ErrorString();
  archive.SetItemSizeLimit(1u << 20);
  test::TempDir target;
  test::writeFile(target / "big.bin", "kept");
  EXPECT_FALSE(archive.ExtractAll(target.path()));
  EXPECT_NE(archive.ErrorString().find("\"big.bin\" unpacks to more than the 1048576 bytes"), std::string::npos)
      << archive.ErrorString();
  EXPECT_EQ(filesBelow(target.path()), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(test::readFile(target / "big.bin"), "kept");
}

TEST(ZipStream, ArchiveWithoutItemsIsStillAnArchive) {
  std::vector<std::uint8_t> stream{1, 2, 3};
  TZipStream zip(stream);
  ASSERT_TRUE(zip.Save());
  TZipArchive archive(stream);
  EXPECT_TRUE(archive.IsOpen()) << archive.ErrorString();
  EXPECT_EQ(archive.Count(), 0u);
}

TEST(ZipStream, DamagedPackageIsRefused) {
  std::vector<std::uint8_t> stream;
  {
    TZipStream zip(stream);
    ASSERT_TRUE(zip.AddFromBytes("a.txt", bytesOf(compressibleText())));
    ASSERT_TRUE(zip.Save());
  }
  for (auto bytes : {std::vector<std::uint8_t>{}, bytesOf("not a zip at all"),
                     std::vector<std::uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2))}) {
    TZipArchive archive(bytes);
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_FALSE(archive.ErrorString().empty());
    test::TempDir target;
    EXPECT_FALSE(archive.ExtractAll(target.path()));
  }
}

// Names of items that would land outside the target folder. Each package also
// carries a good item first: the whole package is refused, nothing written.
TEST(ZipStream, ItemsEscapingTheTargetAreRefused) {
  test::TempDir root;
  const fs::path target = root / "Temp";
  const fs::path outside = root / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, target / "link");

  const std::string names[] = {
      "../x",
      "../outside/x",
      "a/../../x",
      "a/b/../../../outside/x",
      "..\\outside\\x",
      (outside / "x").string(),  // absolute
      "/abs/x",
      "C:/x",
      "link/x",  // through a symbolic link already in the target
      "./",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto stream = rawPackage({{"ok.txt", "fine"}, {name, "evil"}});
    TZipArchive archive(stream);
    ASSERT_TRUE(archive.IsOpen()) << archive.ErrorString();
    EXPECT_FALSE(archive.ExtractAll(target));
    EXPECT_NE(archive.ErrorString().find("Unsafe item name"), std::string::npos) << archive.ErrorString();
    EXPECT_FALSE(archive.ExtractItem(1, target));
    EXPECT_FALSE(fs::exists(target / "ok.txt"));
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(outside / "x"));
    EXPECT_FALSE(fs::exists("/abs/x"));
    // The good item alone may still be taken out on request.
    EXPECT_TRUE(archive.ExtractItem(0, target)) << archive.ErrorString();
    EXPECT_EQ(test::readFile(target / "ok.txt"), "fine");
    fs::remove(target / "ok.txt");
  }
}

TEST(ZipStream, ItemPathKeepsHarmlessNamesBelowTheTarget) {
  test::TempDir root;
  const auto p = TZipArchive::ItemPath(root.path(), "a/./b//c.txt");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, fs::weakly_canonical(root / "a" / "b" / "c.txt"));
  EXPECT_TRUE(TZipArchive::ItemPath(root.path(), "dir/"));
  EXPECT_TRUE(TZipArchive::ItemPath(root.path(), "..name"));  // not a parent reference
  EXPECT_FALSE(TZipArchive::ItemPath(root.path(), ""));
}

}  // namespace
}  // namespace talvesk
