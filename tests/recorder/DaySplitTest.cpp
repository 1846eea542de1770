/*
 * Checks how a converted recording longer than 24 hours is split into one folder per day, and how
 * study folders are named. StudyFolder writes a small but complete study to disk, with sample
 * blocks and battery bytes that tell their own position. SplitIntoDays() then works on those files
 * in place, and the tests read both folders back to see which blocks, markers and battery bytes
 * went where. A day is 2,880 units, and the returned list holds the added days only, since the
 * first day stays in the study folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "holter/DaySplit.h"
#include "holter/LongRecordingFiles.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBlock = 5625;

// A converted study folder: the sample file's blocks carry their index in
// their first four bytes, Ubat1.dat byte i is i mod 256.
struct StudyFolder {
  fs::path folder;
  std::size_t blocks = 0;

  StudyFolder(const fs::path& base, long long units, int leadsCount, bool fourFold, std::size_t batteryBytes,
              std::vector<std::int32_t> firstMarkers) {
    // The name is fixed and agrees with the number and start written to uid.dta below. Two studies
    // under one base would share this folder, so a test that needs a second one takes another
    // base.
    folder = base / "IVANOV_IVAN_2011_03_09_00042";
    fs::create_directories(folder);
    IniFile ini(folder / "Pacient.dta");
    ini.writeString("Police", "Fam", "IVANOV");
    ini.writeString("Police", "Name", "IVAN");
    ini.writeString("Police", "PName", "");
    ini.writeInteger("Common", "LeadsCount", leadsCount);
    EXPECT_TRUE(ini.save());
    writeUidFile(folder / "uid.dta", {0, 42, makeDateTime(2011, 3, 9, 14, 5, 7)});
    HolHeader hol;
    // The header's unit count is 16 bits wide, so larger counts are held at 32767.
    hol.units = static_cast<std::int16_t>(std::min<long long>(units, 32767));
    hol.firstMarkers = std::move(firstMarkers);
    hol.secondMarkers = {7};
    hol.leadCodes = {8, 11, 6, 0};
    writeHolFile(folder / "hol.dta", hol);
    std::ofstream(folder / "other.dta") << "copied";
    // Twelve leads are stored as eight blocks per unit, other lead counts as one block per lead.
    // The four-fold rate multiplies that by four: 3 leads give 12 blocks.
    const int perUnit = leadsCount == 12 ? 8 : leadsCount;
    blocks = static_cast<std::size_t>(units * perUnit * (fourFold ? 4 : 1));
    std::ofstream samples(folder / (fourFold ? "Tqz_hi2n.dta" : "tqzn.dta"), std::ios::binary);
    std::vector<char> block(kBlock, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto i = static_cast<std::uint32_t>(b);
      std::memcpy(block.data(), &i, 4);
      samples.write(block.data(), kBlock);
    }
    std::ofstream battery(folder / "Ubat1.dat", std::ios::binary);
    for (std::size_t i = 0; i < batteryBytes; ++i) battery.put(static_cast<char>(i % 256));
  }
};

// The indices the blocks of a sample file carry.
std::vector<std::uint32_t> blockIndices(const fs::path& file) {
  const std::string s = test::readFile(file);
  std::vector<std::uint32_t> out;
  // An incomplete block at the end of the file is not counted.
  for (std::size_t at = 0; at + kBlock <= s.size(); at += kBlock) {
    std::uint32_t i = 0;
    std::memcpy(&i, s.data() + at, 4);
    out.push_back(i);
  }
  return out;
}

std::vector<std::uint32_t> run(std::uint32_t from, std::uint32_t count) {
  std::vector<std::uint32_t> out(count);
  for (std::uint32_t k = 0; k < count; ++k) out[k] = from + k;
  return out;
}

TEST(DaySplitTest, OneUnitPastADayMakesADayFolderOfOneUnit) {
  test::TempDir base, program;
  std::ofstream(program / "StructCheck.tmp") << "check";
  // One channel's day is 86,400 s at 250 samples a second, 21,600,000 samples, or 16,200,000 bytes
  // at 3 bytes per 4 samples. A sector holds 41 groups of 3 bytes per channel and has one battery
  // byte, which gives 131,707 per day.
  const std::size_t Q = 16200000 / (3 * 41);  // battery bytes per day
  StudyFolder study(base.path(), 2881, 4, false, Q + 10, {100, 21600000, 21600500});
  const auto days = SplitIntoDays(study.folder, 2881, 41, false, program.path());
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].day, 2);
  EXPECT_EQ(days[0].folder, base.path() / "IVANOV_IVAN_2011_03_10_00042_2");
  EXPECT_DOUBLE_EQ(days[0].startDateTime, makeDateTime(2011, 3, 10, 14, 5, 7));

  const fs::path day = days[0].folder;
  // Four blocks per unit put the cut at 2880 × 4 = 11520; the one unit left over has blocks 11520
  // to 11523.
  EXPECT_EQ(blockIndices(day / "tqzn.dta"), run(11520, 4));
  EXPECT_EQ(blockIndices(study.folder / "tqzn.dta"), run(0, 11520)) << "the study folder keeps the first day";
  const auto hol = readHolFile(day / "hol.dta");
  ASSERT_TRUE(hol);
  EXPECT_EQ(hol->units, 1);
  // Markers are rebased to their day: 21600500 - 21600000 = 500. The marker at exactly 21600000
  // still belongs to the first day, as checked below.
  EXPECT_EQ(hol->firstMarkers, (std::vector<std::int32_t>{500}));
  EXPECT_EQ(hol->leadCodes, (std::array<std::uint8_t, 4>{8, 11, 6, 0}));
  const auto first = readHolFile(study.folder / "hol.dta");
  EXPECT_EQ(first->units, 2880);
  // Day 1 keeps only its own markers.
  EXPECT_EQ(first->firstMarkers, (std::vector<std::int32_t>{100, 21600000}));

  const std::string battery = test::readFile(day / "Ubat1.dat");
  ASSERT_EQ(battery.size(), 10u) << "the last day takes the rest";
  // Byte i holds i mod 256, so the first byte of the day must have stood at index Q: 131707 mod
  // 256 = 123.
  EXPECT_EQ(static_cast<std::uint8_t>(battery[0]), Q % 256);
  EXPECT_EQ(fs::file_size(study.folder / "Ubat1.dat"), Q);

  IniFile dayIni(day / "Pacient.dta");
  EXPECT_EQ(dayIni.readInteger("Common", "StartMonitorFlag", -1), 2);
  EXPECT_EQ(dayIni.readInteger("Common", "Day", -1), 2);
  EXPECT_EQ(dayIni.readInteger("Common", "FilterType", -1), 1);
  EXPECT_EQ(dayIni.readString("Police", "Fam", ""), "IVANOV");
  EXPECT_EQ(IniFile(study.folder / "Pacient.dta").readInteger("Common", "Day", -1), 1);
  const auto uid = readUidFile(day / "uid.dta");
  ASSERT_TRUE(uid);
  EXPECT_EQ(uid->studyNumber, 42);
  EXPECT_DOUBLE_EQ(uid->startDateTime, days[0].startDateTime);
  EXPECT_EQ(test::readFile(day / "other.dta"), "copied");
  EXPECT_EQ(test::readFile(day / "StructCheck.tmp"), "check");
  EXPECT_FALSE(fs::exists(study.folder / "tqz1.dta"));
}

TEST(DaySplitTest, TwoFullDays) {
  test::TempDir base, program;
  StudyFolder study(base.path(), 5760, 1, false, 2 * (16200000 / 495), {});
  const auto days = SplitIntoDays(study.folder, 5760, 165, false, program.path());
  // 5,760 units are exactly two days, so there must be no third, empty one.
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(blockIndices(days[0].folder / "tqzn.dta"), run(2880, 2880));
  EXPECT_EQ(readHolFile(days[0].folder / "hol.dta")->units, 2880);
  // Here 165 groups of 3 bytes make 495 bytes per sector, so a day has 32,727 battery bytes.
  EXPECT_EQ(fs::file_size(days[0].folder / "Ubat1.dat"), 16200000u / 495);
  EXPECT_EQ(blockIndices(study.folder / "tqzn.dta").size(), 2880u);
}

TEST(DaySplitTest, TwelveLeadsMoveEightBlocksPerUnitAndFourFoldRecordingsFourTimesThat) {
  test::TempDir base, program;
  {
    StudyFolder study(base.path(), 2882, 12, false, 0, {});
    const auto days = SplitIntoDays(study.folder, 2882, 20, false, program.path());
    // Two units past the day, eight blocks each, start at block 23040.
    EXPECT_EQ(blockIndices(days.at(0).folder / "tqzn.dta"), run(2880 * 8, 16));
    // With no battery bytes in the study, the day's file may be missing or empty.
    EXPECT_FALSE(fs::exists(days.at(0).folder / "Ubat1.dat") && fs::file_size(days.at(0).folder / "Ubat1.dat") > 0);
  }
  test::TempDir base2;
  // A four-fold day has 4 × 21,600,000 samples, so a marker 9 past that must come out as 9.
  StudyFolder study(base2.path(), 2881, 3, true, 0, {4 * 21600000 + 9});
  const auto days = SplitIntoDays(study.folder, 2881, 55, true, program.path());
  EXPECT_EQ(blockIndices(days.at(0).folder / "Tqz_hi2n.dta"), run(2880 * 12, 12));
  EXPECT_EQ(readHolFile(days.at(0).folder / "hol.dta")->firstMarkers, (std::vector<std::int32_t>{9}));
}

TEST(DaySplitTest, AShortSampleFileStopsTheSplitAndLeavesNoDayFolder) {
  test::TempDir base, program;
  StudyFolder study(base.path(), 2881, 4, false, 0, {});
  // One byte short leaves the last block of the second day incomplete.
  fs::resize_file(study.folder / "tqzn.dta", 2881 * 4 * kBlock - 1);
  EXPECT_THROW(SplitIntoDays(study.folder, 2881, 41, false, program.path()), std::runtime_error);
  EXPECT_FALSE(fs::exists(base.path() / "IVANOV_IVAN_2011_03_10_00042_2"));
  EXPECT_EQ(fs::file_size(study.folder / "tqzn.dta"), 2881 * 4 * kBlock - 1) << "the study folder is left whole";
}

// The name is the cleaned text, the start date and the number padded to five digits. Spaces and
// characters unfit for a path become single underscores or vanish, and text with nothing usable
// leaves no leading underscore. The study variant differs only for the text "*".
TEST(LongRecordingNamesTest, FolderNames) {
  const UidRecord r{0, 42, makeDateTime(2011, 3, 9, 14, 5, 7)};
  struct Case {
    std::string text;
    bool studyVariant;
    std::string name;
  } cases[] = {
      {" IVANOV  IVAN. ", false, "IVANOV_IVAN_2011_03_09_00042"},
      {" ./?\\* ", false, "2011_03_09_00042"},
      {"", true, "2011_03_09_00042"},
      {"*", true, "TEST_TEST_TEST_2011_03_09_00042"},
      {"*", false, "2011_03_09_00042"},
      {"ИВАНОВ ИВАН ИВАНОВИЧ", false, "ИВАНОВ_ИВАН_ИВАНОВИЧ_2011_03_09_00042"},
      // Nothing of a card's text leaves the folder it is meant for.
      {"../../etc", false, "_etc_2011_03_09_00042"},
      {"A:B\tC|D", false, "A_B_C_D_2011_03_09_00042"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeStudyFolderName(r, c.text, c.studyVariant), c.name) << c.text;
  // Five digits are a minimum; a longer number is kept whole.
  EXPECT_EQ(MakeStudyFolderName({0, 1234567, r.startDateTime}, "A", false), "A_2011_03_09_1234567");
}

TEST(LongRecordingNamesTest, DigitsAndPadding) {
  // The order is day, month, two-digit year, hour, minute, second.
  EXPECT_EQ(DateTimeToDigits(makeDateTime(2011, 3, 9, 14, 5, 7)), "090311140507");
  EXPECT_EQ(DateTimeToDigits(makeDateTime(1999, 12, 31, 23, 59, 59)), "311299235959");
  EXPECT_EQ(ZeroPad(42, 5), "00042");
  EXPECT_EQ(ZeroPad(123456, 5), "123456");
  EXPECT_EQ(ZeroPad(0, 0), "0");
}

TEST(LongRecordingNamesTest, UidAndHolFilesRoundTrip) {
  // A leap day two seconds before midnight shows up rounding that would spill into the next day or
  // month.
  const UidRecord r{0, 987654, makeDateTime(2020, 2, 29, 23, 59, 58)};
  const auto bytes = encodeUid(r);
  // The number starts at byte 2, lowest byte first: 987654 is 0xF1206, so this byte is 0x06.
  EXPECT_EQ(bytes[2], 987654 & 0xFF);
  const UidRecord back = decodeUid(bytes.data());
  EXPECT_EQ(back.studyNumber, r.studyNumber);
  EXPECT_DOUBLE_EQ(back.startDateTime, r.startDateTime);
  const auto p = splitDateTime(back.startDateTime);
  EXPECT_EQ((std::array<int, 6>{p.year, p.month, p.day, p.hour, p.minute, p.second}),
            (std::array<int, 6>{2020, 2, 29, 23, 59, 58}));
}

}  // namespace
}  // namespace talvesk::holter
