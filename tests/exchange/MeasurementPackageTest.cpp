// The measurement package: the signal file against its byte layout, the
// reader's lead placement and derived leads, the documents read back by an
// independent XML parser, the archives, and the extraction of hostile or
// oversized downloads.
#include "exchange/MeasurementPackage.h"

#include "TestSupport.h"
#include "core/CodePage.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace talvesk::package {
namespace {
namespace fs = std::filesystem;

using test::TempDir;

// Reads raw bytes without any newline translation. A file that cannot be opened gives an empty
// vector, so the comparison in the test fails instead of the read.
std::vector<std::uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sample no two leads or time points share, so a misplaced lead shows.
std::int16_t pattern(int lead, int t) { return static_cast<std::int16_t>(lead * 1000 + (t % 700) - 350); }

// ---- time stamp --------------------------------------------------------------
TEST(MeasurementPackageTimeId, StudyMomentGivesTwelveDigitsAndBack) {
  // The digits run day, month, two-digit year, hour, minute, second: 05 03 08 09 41 07. The texts
  // for people differ from that: the hour has no leading zero, and a moment at exactly midnight is
  // shown as the date alone.
  const StudyMoment m{2008, 3, 5, 9, 41, 7};
  EXPECT_EQ(TimeId(m), "050308094107");
  EXPECT_EQ(ParseTimeId("050308094107"), m);
  EXPECT_EQ(DateText(m), "05.03.2008");
  EXPECT_EQ(DateTimeText(m), "05.03.2008 9:41:07");
  EXPECT_EQ(DateTimeText({2008, 3, 5, 0, 0, 0}), "05.03.2008");
  // Not a moment: short, letters, 30 February, hour 24.
  for (const char* bad : {"05030809410", "05030809410x", "300208094107", "050308244107"})
    EXPECT_FALSE(ParseTimeId(bad)) << bad;
  // The centre may append characters to a measurement name.
  EXPECT_EQ(ParseTimeId("050308094107_1"), m);
}

TEST(MeasurementPackageTimeId, UploadEntriesOfPatient57) {
  const auto entries =
      UploadPackageEntries(57, "<p/>", {UploadStudy{{2008, 3, 5, 9, 41, 7}, "<s/>", {1, 2}, std::nullopt}});
  // The study has no probes, so no Probes.xml entry appears. Entry names use backslashes whatever
  // the platform.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "57\\data.xml");
  EXPECT_EQ(entries[1].name, "57\\Measurements\\050308094107\\data.xml");
  EXPECT_EQ(entries[2].name, "57\\Measurements\\050308094107\\data.bin");
}

// ---- data.bin layout ----------------------------------------------------
TEST(MeasurementPackageDataBin, TwelveLeadsOfTenSecondsAre60137Bytes) {
  // The samples stay at their defaults because only the size is checked.
  LeadSamples s;
  std::vector<int> leads;
  for (int i = 1; i <= 12; ++i) leads.push_back(i);
  const auto bytes = WriteDataBin(NumberedLeadNames(12), leads, s, 2500);
  // Two bytes of lead count, nine headers of 11 bytes for the names 1 to 9, three of 12 bytes for
  // 10 to 12, and 12 * 2500 samples of 2 bytes: 2 + 99 + 36 + 60000 = 60137.
  EXPECT_EQ(bytes.size(), 60137u);
}

TEST(MeasurementPackageDataBin, OneLeadV2HeaderIsFourteenBytes) {
  const auto bytes = WriteDataBin({"V2"}, 2, [](int, int t) { return static_cast<std::int16_t>(t == 0 ? -2 : 513); });
  // The fourteen bytes include the two-byte lead count. The header proper is a length byte, the
  // name and nine more bytes, so it grows with the name. Samples are little-endian: -2 is FE FF,
  // and 513 (0x0201) is 01 02.
  const std::vector<std::uint8_t> expected{0x01, 0x00, 0x02, 'V', '2', 100, 0, 0, 0, 0, 0, 0, 0, 1,
                                           0xFE, 0xFF, 0x01, 0x02};
  EXPECT_EQ(bytes, expected);
}

TEST(MeasurementPackageDataBin, LeadNameLongerThanTenIsRefused) {
  // The name has eleven characters, one too many. It is refused outright and not cut, so no file
  // with a shortened name comes out.
  EXPECT_THROW(WriteDataBin({"ABCDEFGHIJK"}, 1, [](int, int) { return std::int16_t{0}; }), PackageError);
}

struct ReadCase {
  std::vector<std::string> names;
  int rows, kind;
  std::vector<int> codes;    // layout entries 1..
  std::vector<int> targets;  // record lead of each stored lead
};

// Each lead count the centre's files come in, written with distinct samples
// and read back into the record's rows, codes, kind and leads.
TEST(MeasurementPackageDataBin, ReaderPlacesEveryLeadCount) {
  // In the eight-lead file the third stored lead belongs at lead 7, since leads 3 to 6 are not
  // stored but calculated; the targets therefore jump from 2 to 7.
  const std::vector<ReadCase> cases = {
      {{"V2"}, 1, 4, {8}, {8}},
      {{"I", "V5"}, 3, 6, {1, 11, 6}, {1, 11}},
      {{"AVL", "AVF", "V2", "V5"}, 4, 7, {5, 6, 8, 11}, {5, 6, 8, 11}},
      {NumberedLeadNames(6), 6, 8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {NumberedLeadNames(8), 12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 7, 8, 9, 10, 11, 12}},
      {NumberedLeadNames(12), 12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const ReadCase& c : cases) {
    const int n = static_cast<int>(c.names.size());
    SCOPED_TRACE(n);
    const int points = 3000;  // 12 s
    // The writer counts stored leads from 0, and targets turns that into the record's lead number.
    // For lead 8 at time point 1234 the sample is 8000 + 534 - 350 = 8184.
    const auto bytes = WriteDataBin(c.names, points, [&](int i, int t) { return pattern(c.targets[i], t); });
    const DataBinContent got = ReadDataBin(bytes);
    EXPECT_EQ(got.leadCount, n);
    EXPECT_EQ(got.layout[0], c.rows);
    EXPECT_EQ(got.layout[15], c.kind);
    for (int i = 1; i <= 12; ++i) {
      // Entries past the expected codes must be 0, so a row left over from a wider layout would
      // show.
      const int want = i <= static_cast<int>(c.codes.size()) ? c.codes[i - 1] : 0;
      EXPECT_EQ(got.layout[i], want) << "layout entry " << i;
    }
    EXPECT_EQ(got.seconds, 12);
    EXPECT_EQ(got.points, points);
    for (int lead : c.targets)
      for (int t : {0, 1, 1234, points - 1}) EXPECT_EQ(got.samples.at(lead, t), pattern(lead, t)) << lead << "@" << t;
    // The record's buffer is longer than the file, and the rest of it has to stay zero.
    EXPECT_EQ(got.samples.at(c.targets[0], points), 0) << "nothing past the file";
  }
}

TEST(MeasurementPackageDataBin, EightLeadsDeriveTheLimbLeadsHalvesToEven) {
  struct Point {
    std::int16_t one, two, three, avr, avl, avf;
  };
  // With I = 100 and II = 301: III = II - I = 201, aVR = -(I + II) / 2 = -200.5, aVL = I - II / 2
  // = -50.5 and aVF = II - I / 2 = 251 (301 - 50). In the last row aVL is -49151.5, which rounds
  // to -49152 and becomes 16384 in 16 bits.
  const std::vector<Point> table = {
      {100, 301, 201, -200, -50, 251},  // -200.5, -50.5
      {-1, -2, -1, 2, 0, -2},           // 1.5, 0, -1.5
      {3, 1, -2, -2, 2, -0},            // -2, 2.5, -0.5
      {-32768, 32767, -1, 0, 16384, -16385},  // III wraps; the others exact, then to 16 bits
  };
  const auto bytes = WriteDataBin(NumberedLeadNames(8), static_cast<int>(table.size()), [&](int i, int t) {
    if (i == 0) return table[t].one;
    if (i == 1) return table[t].two;
    // The six remaining stored leads, i = 2 to 7, hold the constants 9 to 14 and must land
    // unchanged in leads 7 to 12, as the two checks after the loop confirm at both ends.
    return static_cast<std::int16_t>(7 + i);
  });
  const DataBinContent got = ReadDataBin(bytes);
  for (std::size_t t = 0; t < table.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(got.samples.at(3, static_cast<int>(t)), table[t].three);
    EXPECT_EQ(got.samples.at(4, static_cast<int>(t)), table[t].avr);
    EXPECT_EQ(got.samples.at(5, static_cast<int>(t)), table[t].avl);
    EXPECT_EQ(got.samples.at(6, static_cast<int>(t)), table[t].avf);
  }
  EXPECT_EQ(got.samples.at(7, 0), 9);
  EXPECT_EQ(got.samples.at(12, 0), 14);
}

TEST(MeasurementPackageDataBin, TwoLeadsDeriveLeadSixWrapping) {
  const auto bytes = WriteDataBin({"I", "V5"}, 2, [](int i, int t) {
    if (t == 0) return static_cast<std::int16_t>(i == 0 ? 40 : 100);
    return static_cast<std::int16_t>(i == 0 ? -32768 : 1);
  });
  const DataBinContent got = ReadDataBin(bytes);
  // Lead 6 is the second stored lead minus the first: 100 - 40 = 60. At the next point 1 + 32768 =
  // 32769 does not fit, and 32769 - 65536 = -32767 is kept; the value wraps and is not clamped.
  EXPECT_EQ(got.samples.at(6, 0), 60);
  EXPECT_EQ(got.samples.at(6, 1), -32767);  // 32769 in 16 bits
}

TEST(MeasurementPackageDataBin, LastHeaderSixShowsTwelveLeadsInSixRows) {
  // 100 is what WriteDataBin puts in this byte itself, so the second pair is the ordinary file and
  // the first is the marked one.
  for (const auto& [field, rows] : std::vector<std::pair<std::uint8_t, int>>{{6, 6}, {100, 12}}) {
    auto bytes = WriteDataBin(NumberedLeadNames(12), 10, [](int, int) { return std::int16_t{1}; });
    // The last header ("12": 2 name bytes) starts after 9 headers of 11 and 2 of 12 bytes.
    const std::size_t last = 2 + 9 * 11 + 2 * 12;
    // Guards the offset: 2 + 99 + 24 = 125 must hold the name length 2. If the header layout
    // changes, the test stops here and does not patch some other byte.
    ASSERT_EQ(bytes[last], 2);
    // The length byte and the two name bytes come first, so the field is three bytes on.
    bytes[last + 3] = field;
    EXPECT_EQ(ReadDataBin(bytes).layout[0], rows) << int(field);
  }
}

TEST(MeasurementPackageDataBin, OneLeadNamesOfEveryStandardLead) {
  for (int code = 1; code <= 12; ++code) {
    // The name is the only thing that tells the reader where a single lead belongs, so each one is
    // written under its table name and must come back at its own code.
    const auto bytes = WriteDataBin({std::string(LeadTableName(code))}, 2500, [&](int, int t) { return pattern(code, t); });
    const DataBinContent got = ReadDataBin(bytes);
    EXPECT_EQ(got.layout[1], code) << LeadTableName(code);
    EXPECT_EQ(got.samples.at(code, 2499), pattern(code, 2499));
    EXPECT_EQ(got.seconds, 10);
    EXPECT_TRUE(got.unplacedNames.empty());
  }
  // A name of no standard lead goes to lead I and is reported.
  const DataBinContent odd = ReadDataBin(WriteDataBin({"CS2"}, 1, [](int, int) { return std::int16_t{5}; }));
  EXPECT_EQ(odd.layout[1], 1);
  EXPECT_EQ(odd.samples.at(1, 0), 5);
  EXPECT_EQ(odd.unplacedNames, std::vector<std::string>{"CS2"});
}

TEST(MeasurementPackageDataBin, SixLeadsKeepTheLengthTheFileHas) {
  for (int points : {1250, 2500, 5000}) {
    const auto bytes = WriteDataBin(NumberedLeadNames(6), points, [](int i, int t) { return pattern(i + 1, t); });
    const DataBinContent got = ReadDataBin(bytes);
    EXPECT_EQ(got.points, points);
    // At 250 points a second these files last 5, 10 and 20 seconds. The length comes from the data
    // and is neither padded nor cut to ten seconds.
    EXPECT_EQ(got.seconds, points / 250);
    EXPECT_EQ(got.samples.at(6, points - 1), pattern(6, points - 1));
  }
}

TEST(MeasurementPackageDataBin, DamagedAndUnknownFiles) {
  auto bytes = WriteDataBin(NumberedLeadNames(2), 3, [](int, int) { return std::int16_t{7}; });
  // A partial last time point is not read.
  bytes.push_back(1);
  bytes.push_back(2);
  EXPECT_EQ(ReadDataBin(bytes).points, 3);
  // A header that runs past the end.
  EXPECT_THROW(ReadDataBin(std::vector<std::uint8_t>{2, 0, 1, 'I', 100}), PackageError);
  // One byte cannot hold the two-byte lead count.
  EXPECT_THROW(ReadDataBin(std::vector<std::uint8_t>{1}), PackageError);
  // Three leads: no rows, kind 1, nothing stored.
  const DataBinContent three = ReadDataBin(WriteDataBin(NumberedLeadNames(3), 5, [](int, int) { return std::int16_t{9}; }));
  EXPECT_EQ(three.layout[0], 0);
  EXPECT_EQ(three.layout[15], 1);
  EXPECT_EQ(three.seconds, 10);
  EXPECT_EQ(three.samples.at(1, 0), 0);
  // More than the record holds: the first 15,200 time points.
  const DataBinContent longFile = ReadDataBin(WriteDataBin({"II"}, 16000, [](int, int t) { return std::int16_t(t % 100); }));
  // The file has 16000 points, and the excess is dropped without an exception. The last point kept
  // is number 15199, whose sample is 99.
  EXPECT_EQ(longFile.points, kLeadBufferSamples);
  EXPECT_EQ(longFile.samples.at(2, kLeadBufferSamples - 1), (kLeadBufferSamples - 1) % 100);
  EXPECT_THROW(LoadDataBin("/nonexistent/data.bin"), PackageError);
}

TEST(MeasurementPackageDataBin, LayoutCopyLeavesTheRecordsOwnEntries) {
  const DataBinContent got = ReadDataBin(WriteDataBin({"V2"}, 1, [](int, int) { return std::int16_t{1}; }));
  std::array<std::int16_t, 16> layout;
  // 77 is a value the reader would not give here, so each entry shows whether the copy touched it.
  layout.fill(77);
  CopyLayoutInto(got, layout);
  EXPECT_EQ(layout[0], 1);
  EXPECT_EQ(layout[1], 8);
  // The unused row is overwritten with 0 and not skipped; otherwise rows of the previous layout
  // would remain. Only entries 13 and 14 keep what the record had.
  EXPECT_EQ(layout[2], 0);
  EXPECT_EQ(layout[13], 77);
  EXPECT_EQ(layout[14], 77);
  EXPECT_EQ(layout[15], 4);
}

// ---- which leads a record sends ---------------------------------------------
TEST(MeasurementPackagePlans, CurrentStudyByStoredLeadCount) {
  // The second and third rows differ in one flag only: a six-lead record goes out as six leads or
  // as all twelve, depending on sixAsSix.
  struct Case {
    int t, layout, first;
    bool sixAsSix;
    std::vector<std::string> names;
    std::vector<int> leads;
  };
  const std::vector<Case> table = {
      {12, 12, 1, false, NumberedLeadNames(12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {6, 6, 1, true, NumberedLeadNames(6), {1, 2, 3, 4, 5, 6}},
      {6, 6, 1, false, NumberedLeadNames(12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, 1, 8, false, {"V2"}, {8}},
  };
  for (const Case& c : table) {
    const DataBinPlan plan = CurrentStudyDataBinPlan(c.t, c.layout, c.first, c.sixAsSix, 10);
    EXPECT_EQ(plan.names, c.names) << c.t;
    EXPECT_EQ(plan.leads, c.leads) << c.t;
    // 10 seconds at 250 points a second.
    EXPECT_EQ(plan.points, 2500);
  }
  // Counts the file cannot carry, and layouts that contradict the count.
  for (auto [t, layout] : std::vector<std::pair<int, int>>{{2, 3}, {3, 12}, {4, 4}, {8, 12}, {12, 1}, {1, 12}})
    EXPECT_THROW(CurrentStudyDataBinPlan(t, layout, 1, false, 10), PackageError) << t << "/" << layout;
  // Lead codes start at 1, so a single-lead record with first lead 0 has no name to write.
  EXPECT_THROW(CurrentStudyDataBinPlan(1, 1, 0, false, 10), PackageError);
}

TEST(MeasurementPackagePlans, EarlierStudyByLayoutAndKind) {
  std::array<int, 12> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::array<int, 12> six{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
  std::array<int, 12> oneV2{8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<int, 12> twoLeads{1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  // The arguments are layout, kind, the lead codes and the length in seconds. The names come from
  // the codes, while layout and kind together decide which leads are sent.
  DataBinPlan p = EarlierStudyDataBinPlan(12, 1, twelve, 10);
  EXPECT_EQ(p.names, NumberedLeadNames(12));
  EXPECT_EQ(p.points, 2500);
  p = EarlierStudyDataBinPlan(12, 3, twelve, 10);
  // Half of the 2500 points that kind 1 gives for the same ten seconds.
  EXPECT_EQ(p.points, 1250) << "kind 3 sends 5 s";
  p = EarlierStudyDataBinPlan(6, 8, six, 10);
  EXPECT_EQ(p.names, NumberedLeadNames(6));
  p = EarlierStudyDataBinPlan(1, 4, oneV2, 20);
  EXPECT_EQ(p.names, std::vector<std::string>{"V2"});
  EXPECT_EQ(p.leads, std::vector<int>{8});
  // 20 seconds at 250 points a second.
  EXPECT_EQ(p.points, 5000);
  p = EarlierStudyDataBinPlan(3, 6, twoLeads, 10);
  EXPECT_EQ(p.names, (std::vector<std::string>{"I", "V5"}));
  // The names follow the codes 1 and 11, but the samples are taken from leads 1 and 2.
  // ConsultationDataBinPlan gives leads 1 and 11 for the same kind and names, so the two plans
  // cannot be swapped.
  EXPECT_EQ(p.leads, (std::vector<int>{1, 2}));
  // Where header and samples part: a one-lead layout of a twelve-lead kind, a
  // four-lead layout no sample rule covers.
  EXPECT_THROW(EarlierStudyDataBinPlan(1, 1, oneV2, 10), PackageError);
  EXPECT_THROW(EarlierStudyDataBinPlan(4, 7, twelve, 10), PackageError);
  EXPECT_THROW(EarlierStudyDataBinPlan(12, 4, twelve, 10), PackageError);
}

TEST(MeasurementPackagePlans, ConsultationByKindAndLayout) {
  std::array<int, 12> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::array<int, 12> oneV2{8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<int, 12> two{1, 11, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<int, 12> four{5, 6, 8, 11, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    int kind, layout;
    std::array<int, 12> codes;
    bool six;
    std::vector<std::string> names;
    std::vector<int> leads;
    int points;
  };
  const std::vector<Case> table = {
      {1, 12, twelve, false, NumberedLeadNames(12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2500},
      {3, 12, twelve, false, NumberedLeadNames(12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1250},
      {8, 6, twelve, true, NumberedLeadNames(6), {1, 2, 3, 4, 5, 6}, 2500},
      {4, 1, oneV2, false, {"V2"}, {8}, 2500},
      {6, 3, two, false, {"I", "V5"}, {1, 11}, 2500},
      {7, 4, four, false, {"AVL", "AVF", "V2", "V5"}, {5, 6, 8, 11}, 2500},
  };
  for (const Case& c : table) {
    // The kind comes first here and the layout second, the reverse of EarlierStudyDataBinPlan.
    // Both are plain integers, so the compiler does not notice a swap.
    const DataBinPlan p = ConsultationDataBinPlan(c.kind, c.layout, c.codes, c.six, 10);
    EXPECT_EQ(p.names, c.names) << c.kind;
    EXPECT_EQ(p.leads, c.leads) << c.kind;
    EXPECT_EQ(p.points, c.points) << c.kind;
  }
  // A one-lead kind with a twelve-lead layout, and the other way round.
  EXPECT_THROW(ConsultationDataBinPlan(4, 12, twelve, false, 10), PackageError);
  EXPECT_THROW(ConsultationDataBinPlan(1, 1, oneV2, false, 10), PackageError);
}

TEST(MeasurementPackageArchive, ConsultationEntriesAndKeptCopies) {
  const StudyMoment m{2026, 1, 29, 10, 15, 0};
  // A consultation has no patient folder in its names; the time stamp is the top folder. The empty
  // optional leaves out one entry, which is why three remain.
  const auto entries = ConsultationPackageEntries(m, "<x/>", {1}, std::nullopt,
                                                  HospitalFile{"../xml/start.xml", Bytes("<ROOT/>")});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "290126101500\\data.xml");
  EXPECT_EQ(entries[1].name, "290126101500\\data.bin");
  EXPECT_EQ(entries[2].name, "290126101500\\start.xml") << "the file name alone";

  TempDir dir;
  const fs::path first = KeptCopyFolder(dir.path(), 41, "Иванов И.И.");
  // Dots in the name become underscores, and a number is added to the end: "Иванов И.И." gives
  // "Иванов И_И_" and then "_0".
  EXPECT_EQ(first.filename().string(), "41_Иванов И_И__0");
  fs::create_directories(first);
  // The folder with number 0 now exists, so the next free number is taken and the earlier copy is
  // not overwritten.
  EXPECT_EQ(KeptCopyFolder(dir.path(), 41, "Иванов И.И.").filename().string(), "41_Иванов И_И__1");
  const fs::path hostile = KeptCopyFolder(dir.path(), 7, "../../etc/x");
  EXPECT_EQ(hostile.parent_path(), dir.path());
  // Each dot and slash turns into one underscore: six for "../../", plus the one after the 7, make
  // seven in a row. With no separator left, the folder stays directly under the given one.
  EXPECT_EQ(hostile.filename().string(), "7_______etc_x_0");
}

// ---- documents through an independent parser -----------------------------
bool haveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// What xmllint (libxml2) finds at an XPath of the file, in UTF-8.
std::string xpath(const fs::path& file, const std::string& expr) {
  // The expression stands in single quotes for the shell, so it must use double quotes for its own
  // strings. Error output is joined to the result, and a failed query therefore shows up in the
  // comparison.
  const std::string cmd = "xmllint --xpath '" + expr + "' '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  std::string out;
  char buf[512];
  while (std::size_t got = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, got);
  // Newer versions end a string result with a line break.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

fs::path writeText(const fs::path& file, const std::string& bytes) {
  // The stream is a temporary and is closed at the end of this statement, so the bytes are on disk
  // before another program opens the file. Returning the path lets calls be nested.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

TEST(MeasurementPackageXml, PatientAndStudyDocumentsReadBackWithCyrillic) {
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  TempDir dir;
  PatientDocument p;
  p.id = 57;
  p.name = "Ёлкина Анна Петровна";
  p.birthDate = "01.02.1950";
  // The angle brackets and the ampersand have to be escaped in the document for this address to
  // come back unchanged.
  p.address = "ул. Садовая, 5 <кв. 3> & двор";
  p.gender = "Ж";
  p.policy = "АБВГ123456";
  p.institution = "ГКБ №1";
  p.onlyBirthYear = true;
  const std::string bytes = PatientDocumentXml(p);
  EXPECT_EQ(bytes.rfind("<?xml version='1.0' encoding='windows-1251'?>", 0), 0u);
  EXPECT_NE(bytes.find(cp::utf8ToCp1251("Ёлкина")), std::string::npos) << "written in Windows-1251";
  const fs::path f = writeText(dir.path() / "patient.xml", bytes);
  EXPECT_EQ(xpath(f, "string(/ROOT/Name)"), p.name);
  EXPECT_EQ(xpath(f, "string(/ROOT/Address)"), p.address);
  EXPECT_EQ(xpath(f, "string(/ROOT/Gender)"), "Ж");
  // The policy is split after four characters, not bytes: АБВГ is the series and the rest the
  // number. A policy of just four characters, as further down, leaves the number empty.
  EXPECT_EQ(xpath(f, "string(/ROOT/MIP_Seria)"), "АБВГ");
  EXPECT_EQ(xpath(f, "string(/ROOT/MIP_Num)"), "123456");
  EXPECT_EQ(xpath(f, "string(/ROOT/Istitution)"), "ГКБ №1");
  EXPECT_EQ(xpath(f, "string(/ROOT/Only_Birth_Year)"), "1");
  // The names of the first and the last element are joined: ID and Card together read IDCard,
  // which fixes both ends of the element order.
  EXPECT_EQ(xpath(f, "name(/ROOT/*[1])") + xpath(f, "name(/ROOT/*[last()])"), "IDCard");
  p.policy = "1234";
  const fs::path shortPolicy = writeText(dir.path() / "short.xml", PatientDocumentXml(p));
  EXPECT_EQ(xpath(shortPolicy, "string(/ROOT/MIP_Num)"), "");

  StudyDocument s;
  s.doctor = "Иванов И.И.";
  s.medicament = 0x0203;
  s.diagnose1 = 23;
  s.diagnose2 = 24;
  // Diagnosis 23 leaves its text out, and the whole element is missing, while 24 lets the text
  // through. The first text itself says that it is not written.
  s.diagnoseText1 = "не пишется";
  s.diagnoseText2 = "Гипертония";
  s.storedLeadCount = 6;
  const fs::path sf = writeText(dir.path() / "study.xml", StudyDocumentXml(s));
  EXPECT_EQ(xpath(sf, "string(/ROOT/Doctor)"), "Иванов И.И.");
  EXPECT_EQ(xpath(sf, "count(/ROOT/DiagnoseText1)"), "0");
  EXPECT_EQ(xpath(sf, "string(/ROOT/DiagnoseText2)"), "Гипертония");
  EXPECT_EQ(xpath(sf, "string(/ROOT/ECGType)"), "15");
  const auto medik = FromBase64(xpath(sf, "string(/ROOT/Medik)"));
  ASSERT_TRUE(medik);
  // 0x0203 is stored low byte first as 3, 2 and filled up with zeros to ten bytes.
  EXPECT_EQ(*medik, (std::vector<std::uint8_t>{3, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The attribute carries a namespace prefix, so it is found by its local name without having to
  // declare the namespace.
  EXPECT_EQ(xpath(sf, "string(/ROOT/Medik/@*[local-name()=\"dt\"])"), "bin.base64");
}

TEST(MeasurementPackageXml, EarlierStudyAndProbesDocuments) {
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  TempDir dir;
  EarlierStudyDocument d;
  d.ecgType = 14;
  d.firstLeadCode = 8;
  d.input = {2024, 12, 31, 23, 5, 9};
  d.serverPatientId = 9001;
  d.name = "щукин пётр";
  d.gender = 1;
  d.localId = 12;
  const fs::path f = writeText(dir.path() / "m.xml", EarlierStudyDocumentXml(d));
  EXPECT_EQ(xpath(f, "string(/ROOT/TimeID)"), "311224230509");
  EXPECT_EQ(xpath(f, "string(/ROOT/VisLead)"), "8");
  EXPECT_EQ(xpath(f, "string(/ROOT/DateOfCreated)"), "31.12.2024 23:05:09");
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/ID)"), "9001");
  // Names are put in capitals, Cyrillic letters included: ё becomes Ё.
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/DATA/Name)"), "ЩУКИН ПЁТР");
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/DATA/Gender)"), "М");
  d.ecgType = 0;
  // VisLead is there for type 14 but not for type 0, although firstLeadCode is still 8.
  EXPECT_EQ(xpath(writeText(dir.path() / "m0.xml", EarlierStudyDocumentXml(d)), "count(/ROOT/VisLead)"), "0");

  const auto image = WriteDataBin(NumberedLeadNames(2), 3, [](int i, int t) { return std::int16_t(i * 10 + t); });
  // Empty optionals produce no element at all, so the two probes differ in which children they
  // have. The elements are numbered from 1 in the order of the list.
  ProbeEntry probe{6, 2, std::nullopt, std::nullopt, std::nullopt, {1, 2}, std::nullopt, image};
  ProbeEntry longLead{22, std::nullopt, 1, 2, 200, {2}, 30, image};
  const fs::path pf = writeText(dir.path() / "p.xml", ProbesXml({probe, longLead}));
  EXPECT_EQ(xpath(pf, "name(/Probes/*[2])"), "Probe2");
  EXPECT_EQ(xpath(pf, "string(/Probes/Probe1/Neb)"), "2");
  EXPECT_EQ(xpath(pf, "count(/Probes/Probe1/LenghtECGSec)"), "0");
  EXPECT_EQ(xpath(pf, "string(/Probes/Probe2/Frequency)"), "200");
  const auto data = FromBase64(xpath(pf, "string(/Probes/Probe2/Data)"));
  ASSERT_TRUE(data);
  // Each probe carries a complete signal file in the format of WriteDataBin, which must survive
  // the Base64 step byte for byte.
  EXPECT_EQ(*data, image);
}

TEST(MeasurementPackageXml, ConsultationDocument) {
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  TempDir dir;
  ConsultationDocument d;
  d.input = {2026, 1, 29, 10, 15, 0};
  d.operatorPhone = "Петрова;+79161234567";
  d.hospitalStart = true;
  d.hospitalFileName = "start.xml";
  d.serverPatientId = 5123;
  d.name = "СИДОРОВ ИВАН";
  d.constitutionName = "Нормостеник";
  d.diagnose2 = 30;
  d.diagnoseText2 = "Стенокардия";
  d.citoComment = "срочно";
  // The bytes include 0 and 250, so handling the questionnaire as a text string would lose or
  // change some of them.
  d.questionnaire = {0, 1, 2, 250};
  const fs::path f = writeText(dir.path() / "c.xml", ConsultationDocumentXml(d));
  EXPECT_EQ(xpath(f, "string(/ROOT/TimeID)"), "290126101500");
  EXPECT_EQ(xpath(f, "string(/ROOT/OperatorPhoneNumber)"), d.operatorPhone);
  // The flag and the file name are joined, so one comparison covers both: "1" and "start.xml".
  EXPECT_EQ(xpath(f, "string(/ROOT/Parus)") + xpath(f, "string(/ROOT/ParusXMLFileName)"), "1start.xml");
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/ID)"), "5123");
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/DATA/Constitution)"), "НОРМОСТЕНИК");
  EXPECT_EQ(xpath(f, "count(/ROOT/Object/DATA/DiagnoseText1)"), "0");
  EXPECT_EQ(xpath(f, "string(/ROOT/Object/DATA/DiagnoseText2)"), "Стенокардия");
  EXPECT_EQ(FromBase64(xpath(f, "string(/ROOT/Object/DATA/Anketa)")), d.questionnaire);
  d.hospitalStart = false;
  d.questionnaire.clear();
  const fs::path g = writeText(dir.path() / "g.xml", ConsultationDocumentXml(d));
  // The file name is still set in the structure, but with hospitalStart off it must not be
  // written. The bar keeps an empty name distinguishable from an empty flag.
  EXPECT_EQ(xpath(g, "string(/ROOT/Parus)") + "|" + xpath(g, "string(/ROOT/ParusXMLFileName)"), "0|");
  EXPECT_EQ(xpath(g, "count(/ROOT/Object/DATA/Anketa)"), "0");
}

TEST(MeasurementPackageXml, Base64WithLineBreaksAndBadText) {
  // Sizes 0 to 5 cover the three padding cases on both sides of a full group of three.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 200u}) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::string text = Base64(bytes);
    // Five bytes still give only 8 characters, so of these sizes just the 200-byte text gets a
    // line break and spaces in its middle.
    if (text.size() > 8) text.insert(8, "\r\n  ");
    EXPECT_EQ(FromBase64(text), bytes) << n;
  }
  EXPECT_EQ(Base64(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
  // Two kinds of damage: a character outside the alphabet, and padding that is followed by another
  // letter. Neither is skipped the way white space is.
  EXPECT_FALSE(FromBase64("TW*="));
  EXPECT_FALSE(FromBase64("TW=E"));
}

TEST(MeasurementPackageXml, ProbeTypes) {
  const std::vector<std::pair<int, int>> table = {{1, 22}, {2, 6},  {3, 13},  {4, 7},   {5, 8},
                                                  {6, 9},  {7, 10}, {8, 14},  {9, 15},  {10, 11},
                                                  {11, 16}, {12, 17}, {16, 20}, {17, 21}};
  for (auto [ecg, probe] : table) EXPECT_EQ(ProbeTypeOfEcgType(ecg), probe) << ecg;
  // Types without a probe must give a result that tests as false; no default probe type is
  // substituted.
  for (int other : {0, 13, 14, 15, 18, 19}) EXPECT_FALSE(ProbeTypeOfEcgType(other)) << other;
}

// ---- archives ---------------------------------------------------------------
// A zip written with libzip directly, so item names stay exactly as given.
std::vector<std::uint8_t> rawZip(const std::vector<std::pair<std::string, std::string>>& items) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // Closing the archive releases one reference to the source. The extra one taken here keeps the
  // buffer alive so that the finished bytes can be read afterwards.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : items) {
    // libzip gets ownership through the last argument of zip_source_buffer and releases the block
    // with free, so it has to come from malloc. The additional byte avoids a request for zero
    // bytes when an item is empty.
    void* copy = std::malloc(data.size() + 1);
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* s = zip_source_buffer(z, copy, data.size(), 1);
    // The raw flag stores the name's bytes without interpreting their encoding.
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
  }
  // The items are read and the archive is written at this point, so their data must live until
  // here, and the size is not known any earlier.
  zip_close(z);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  zip_source_read(src, out.data(), size);
  zip_source_close(src);
  // Gives back the reference taken by zip_source_keep.
  zip_source_free(src);
  return out;
}

TEST(MeasurementPackageArchive, SlashAndBackslashNamesLandInTheSameFile) {
  TempDir a, b;
  const auto names =
      ExtractPackage(rawZip({{"9\\Measurements\\050308094107\\data.bin", "AB"}}), a.path());
  ExtractPackage(rawZip({{"9/Measurements/050308094107/data.bin", "AB"}}), b.path());
  // The returned names are spelled as in the package, with backslashes, while on disk the same
  // name becomes nested folders.
  EXPECT_EQ(names, std::vector<std::string>{"9\\Measurements\\050308094107\\data.bin"});
  const fs::path rel = fs::path("9") / "Measurements" / "050308094107" / "data.bin";
  EXPECT_EQ(readFile(a.path() / rel), Bytes("AB"));
  EXPECT_EQ(readFile(b.path() / rel), Bytes("AB"));
}

TEST(MeasurementPackageArchive, HostileNamesRefuseThePackageBeforeAnyWrite) {
  for (const char* bad : {"../x", "..\\x", "a/../../x", "/x", "\\x", "C:\\x", "c:x"}) {
    TempDir dir;
    const fs::path temp = dir.path() / "Temp";
    // The harmless item stands first on purpose: if names were checked one at a time during
    // extraction, good.xml would already be written when the second name is refused.
    EXPECT_THROW(ExtractPackage(rawZip({{"good.xml", "1"}, {bad, "2"}}), temp), PackageError) << bad;
    EXPECT_FALSE(fs::exists(temp / "good.xml")) << bad;
    // Extraction goes to the Temp subfolder, so a name that climbs one level would leave its x
    // here.
    EXPECT_FALSE(fs::exists(dir.path() / "x")) << bad;
  }
}

TEST(MeasurementPackageArchive, OversizedPackagesAreRefused) {
  TempDir dir;
  const auto package = rawZip({{"a.bin", std::string(100000, 'z')}, {"b.bin", "b"}});
  // Each call breaks one limit and leaves the others wide: the package is one byte over the first,
  // a.bin unpacks to 100000 bytes against 99999, and two items stand against one.
  EXPECT_THROW(ExtractPackage(package, dir.path(), ExtractLimits{package.size() - 1, 1u << 20, 10}), PackageError);
  EXPECT_THROW(ExtractPackage(package, dir.path(), ExtractLimits{1u << 20, 99999, 10}), PackageError);
  EXPECT_THROW(ExtractPackage(package, dir.path(), ExtractLimits{1u << 20, 1u << 20, 1}), PackageError);
  EXPECT_FALSE(fs::exists(dir.path() / "a.bin"));
  // b.bin is a single byte, so its absence shows that a refused package leaves nothing behind, not
  // even the items that would fit.
  EXPECT_FALSE(fs::exists(dir.path() / "b.bin"));
  EXPECT_NO_THROW(ExtractPackage(package, dir.path()));
  EXPECT_EQ(fs::file_size(dir.path() / "a.bin"), 100000u);
  EXPECT_THROW(ExtractPackage(Bytes("not a zip"), dir.path()), PackageError);
}

// A 12-lead study goes through the whole road: plan, signal file, upload
// package, saved file, extraction, and the reader gives the samples back.
TEST(MeasurementPackageArchive, UploadPackageCarriesTheRecordsSamples) {
  TempDir dir;
  // Only the first 2500 points of each lead are filled; the rest of the buffer keeps its default,
  // which matters for the comparison at the end.
  LeadSamples record;
  for (int lead = 1; lead <= 12; ++lead)
    for (int t = 0; t < 2500; ++t) record.at(lead, t) = pattern(lead, t);
  const DataBinPlan plan = CurrentStudyDataBinPlan(12, 12, 1, false, 10);
  StudyDocument study;
  study.localId = 321;
  const StudyMoment input{2026, 12, 29, 17, 30, 0};
  const auto entries = UploadPackageEntries(
      57, PatientDocumentXml(PatientDocument{57, "Петров Пётр", "", "", "М", "", "", "", "", "", false}),
      {UploadStudy{input, StudyDocumentXml(study), WriteDataBin(plan.names, plan.leads, record, plan.points),
                   ProbesXml({})}});
  const fs::path zipFile = dir.path() / "Temp" / "arch.zip";
  // The test does not create the Temp folder, so SavePackage has to do it.
  SavePackage(zipFile, BuildPackage(entries));
  const auto names = ExtractPackage(readFile(zipFile), dir.path() / "unpacked");
  // Probes.xml is present even though the list of probes is empty: the entry depends on the
  // optional being set, not on its content.
  EXPECT_EQ(names, (std::vector<std::string>{"57\\data.xml", "57\\Measurements\\291226173000\\data.xml",
                                             "57\\Measurements\\291226173000\\data.bin",
                                             "57\\Measurements\\291226173000\\Probes.xml"}));
  const DataBinContent got = LoadDataBin(dir.path() / "unpacked" / "57" / "Measurements" / "291226173000" / "data.bin");
  EXPECT_EQ(got.seconds, 10);
  EXPECT_EQ(got.points, 2500);
  // Compares the whole record, so leads and samples must match and the part after the last stored
  // point must be untouched as well.
  EXPECT_EQ(got.samples, record);
}

}  // namespace
}  // namespace talvesk::package
