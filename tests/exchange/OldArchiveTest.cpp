/*
 * Feeds the old-archive codec with records built by the independent generator and compares what
 * comes back, so a layout mistake has to be made twice to go unnoticed. The packing tests work on
 * byte blocks in memory; the reader, writer, statistics and name tests write files into a
 * temporary folder of their own and open them from there. Lead arrays hold twelve leads by index
 * from 0, while channel numbers start at 1, so channel 8 is leads[7]. Records keep leads packed,
 * and unpacking is a separate call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "OldArchiveGenerator.h"
#include "TestSupport.h"
#include "core/SystemHelpers.h"
#include "exchange/OldArchive.h"

namespace talvesk {
namespace {

namespace oa = oldarchive;
namespace gen = test::oldgen;

gen::Study sampleStudy(int seed) { return gen::fullStudy(seed); }

// The span owns nothing, so the block must outlive it; the tests keep each block in a named
// variable while decoding.
std::span<const std::uint8_t> bytesOf(const gen::Bytes& b) { return b; }

// Zero is a valid packed record: a sign byte of 0 and magnitudes of 0 leave the running value at
// 0, and the two derived leads are then 0 as well. This is why missing records can be replaced by
// zeros and still be decoded.
TEST(OldArchivePacking, AllZeroEkg2RecordUnpacksToTwelveLeadsOfZeros) {
  const std::vector<std::uint8_t> zeros(oa::kEkg2Size, 0);
  const auto leads = oa::UnpackOldLeads(zeros);
  for (const auto& lead : leads) {
    ASSERT_EQ(lead.size(), 2500u);
    EXPECT_TRUE(std::all_of(lead.begin(), lead.end(), [](std::int16_t v) { return v == 0; }));
  }
}

// The encoder has to measure each step from the value the decoder will have reached, not from the
// previous input sample. For 0, 300, 300, 300 it writes the steps 0, 255, 300 − 255 = 45 and 0
// after one sign byte. Measured from the input, the third step would be 0 and the lead would stay
// at 255.
TEST(OldArchivePacking, StepAbove255IsSpreadOverTheFollowingSamples) {
  const std::vector<std::int16_t> in{0, 300, 300, 300};
  std::vector<std::uint8_t> packed(oa::PackedLeadSize(in.size()));
  ASSERT_EQ(packed.size(), 5u);
  oa::PackLead(in, packed);
  EXPECT_EQ(packed, (std::vector<std::uint8_t>{0, 0, 255, 45, 0}));
  std::vector<std::int16_t> out(4);
  oa::UnpackLead(packed, out);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 255, 300, 300}));
}

// Every started group costs one sign byte. 2,500 samples are 312 full groups of 9 bytes and a last
// one of 1 + 4, which gives 2,808 + 5 = 2,813; 1,248 samples are exactly 156 groups, so 1,404.
TEST(OldArchivePacking, PackedSizesFollowTheGroupsOfEight) {
  EXPECT_EQ(oa::PackedLeadSize(2500), 2813u);
  EXPECT_EQ(oa::PackedLeadSize(1248), 1404u);
  EXPECT_EQ(oa::PackedLeadSize(8), 9u);
  EXPECT_EQ(oa::PackedLeadSize(9), 11u);
}

TEST(OldArchivePacking, GeneratedEkg2BlockDecodesAndPacksBackByteForByte) {
  const gen::Study s = sampleStudy(3);
  const gen::Bytes block = gen::ekg2Record(s);
  ASSERT_EQ(block.size(), oa::kEkg2Size);
  const auto leads = oa::UnpackOldLeads(bytesOf(block));
  // The stored leads in their places, the derived ones from them.
  const std::array<int, 10> place{0, 1, 6, 7, 8, 9, 10, 11, 3, 5};
  // The record order is I, II, V1 to V6, aVR, aVF, so place[8] = 3 and place[9] = 5 put the last
  // two back among the limb leads.
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(leads[static_cast<std::size_t>(place[k])], s.stored[k]) << k;
  for (std::size_t j = 0; j < 2500; ++j) {
    // Leads 2 and 4 are not in the record: III is II − I, and aVL is −aVR − aVF because the three
    // augmented leads add up to zero.
    ASSERT_EQ(leads[2][j], s.stored[1][j] - s.stored[0][j]);
    ASSERT_EQ(leads[4][j], -s.stored[8][j] - s.stored[9][j]);
  }
  // Equality of bytes can be demanded only because the generated signals never step by more than
  // 255; a spread step would decode to other samples than the ones put in.
  EXPECT_EQ(oa::PackOldLeads(leads), block);
}

// The wave is far from 0 where the segments meet. Here the first segment ends at 188 and the
// second starts with a packed step of 187; a decoder that carried the running value over would
// give 375 instead of 187.
TEST(OldArchivePacking, LongLeadSegmentsEachStartFromZero) {
  gen::Study s = sampleStudy(5);
  const gen::Bytes block = gen::ekgdRecord(s);
  ASSERT_EQ(block.size(), oa::kEkgdSize);
  EXPECT_EQ(oa::UnpackOldLongLead(bytesOf(block)), s.longSamples);
}

TEST(OldArchivePacking, ProbeSamples1249And1250RepeatSample1248) {
  gen::Study s = sampleStudy(7);
  // This ramp ends at 120, so filling the two extra samples with zeros instead of the last value
  // would fail the checks below.
  for (std::size_t j = 0; j < 1248; ++j) s.probe[1][j] = static_cast<std::int16_t>(std::min<std::size_t>(j, 120));
  const gen::Bytes block = gen::ekgpRecord(s);
  ASSERT_EQ(block.size(), oa::kEkgpSize);
  const auto probe = oa::UnpackOldProbeLeads(bytesOf(block));
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(probe[k].size(), 1250u);
    EXPECT_TRUE(std::equal(s.probe[k].begin(), s.probe[k].end(), probe[k].begin())) << k;
    EXPECT_EQ(probe[k][1248], probe[k][1247]);
    EXPECT_EQ(probe[k][1249], probe[k][1247]);
  }
  EXPECT_EQ(probe[1][1247], 120);
  EXPECT_EQ(probe[1][1249], 120);
}

TEST(OldArchiveYears, TwoDigitYearsTakeTheCenturyFromTheCurrentYear) {
  struct Case {
    // A stored year loses its sign and, when below 100, goes into the current century unless that
    // lies in the future: with 2009 as the current year, 9 gives 2009 but 10 gives 1910. The
    // current year itself still counts as past (26 in 2026 is 2026). Values from 100 up stay as
    // they are.
    int stored, current, expected;
  } cases[] = {{-45, 2009, 1945}, {9, 2009, 2009},  {10, 2009, 1910}, {1937, 2009, 1937}, {45, 2026, 1945},
               {12, 2026, 2012},  {1938, 2026, 1938}, {0, 2026, 2000}, {26, 2026, 2026},   {27, 2026, 1927},
               {100, 2026, 100}};
  for (const Case& c : cases) EXPECT_EQ(oa::ExpandTwoDigitYear(c.stored, c.current), c.expected) << c.stored;
}

TEST(OldArchiveReader, ReadsEveryFieldOfGeneratedRecordsFoundWithoutRegardToCase) {
  test::TempDir dir;
  gen::Study first = sampleStudy(1);
  // The second study differs from the first in several fields, so a wrong record offset in read(1)
  // shows up.
  gen::Study second = sampleStudy(2);
  second.fullName = "Ёлкина Мария";
  second.sex = "Ж";
  second.birthYear = 1937;
  second.format = 0;
  second.year = 98;
  gen::FileNames names;
  names.dan = "DAN.DTA";
  names.ekg2 = "Ekg2.Dta";
  gen::writeArchive(dir.path(), {first, second}, names);

  oa::OldArchiveReader archive(dir.path());
  ASSERT_EQ(archive.studyCount(), 2u);
  oa::OldRecordSet r = archive.read(0);
  EXPECT_EQ(r.dan.fullName, "Петров Иван Петрович");
  // The word is signed: −45 is stored as the bytes D3 FF and must not come back as 65491. The
  // reader hands the year over raw, leaving the century to ExpandTwoDigitYear.
  EXPECT_EQ(r.dan.birthYear, -45);
  EXPECT_EQ(r.dan.sex, "М");
  EXPECT_EQ(r.dan.ads, 130);
  EXPECT_EQ(r.dan.add, 85);
  EXPECT_EQ(r.dan.policy, "ab123456789");
  EXPECT_EQ(r.dan.address, "ул. Ленина, 5");
  EXPECT_EQ(r.dan.area, "Участок 3");
  EXPECT_EQ(r.dan.doctor, "Сидорова");
  EXPECT_EQ(r.dan.diagnosis1, 7);
  EXPECT_EQ(r.dan.diagnosis2, 30);
  EXPECT_EQ(r.dan.comment, "повторно");
  EXPECT_EQ(r.dan.longLead, 2);
  EXPECT_EQ(r.dan.probeKind, 5);
  EXPECT_EQ(r.dan.kons, 2);
  EXPECT_EQ(r.dan.medik, 11);
  EXPECT_EQ(r.dan.longLeadRate, 1);
  EXPECT_EQ(r.dan.nehb, 1);
  EXPECT_EQ(r.otv.layout, 12);
  EXPECT_EQ(r.otv.leads[11], 12);
  EXPECT_EQ(r.otv.format, 1);
  EXPECT_EQ(r.kat.year, 9);
  EXPECT_EQ(r.kat.month, 3);
  EXPECT_EQ(r.kat.day, 14);
  EXPECT_EQ(r.dgnCodes.urgency, 2);
  EXPECT_EQ(r.dgnCodes.codes[9], 10);
  EXPECT_EQ(r.ekg2, gen::ekg2Record(first));
  EXPECT_EQ(r.ekgd, gen::ekgdRecord(first));
  EXPECT_EQ(r.ekgp, gen::ekgpRecord(first));
  // Every generated record is the codec's record byte for byte.
  const auto dan = r.dan.bytes();
  const auto otv = r.otv.bytes();
  EXPECT_EQ(gen::danRecord(first), gen::Bytes(dan.begin(), dan.end()));
  EXPECT_EQ(gen::otvRecord(first), gen::Bytes(otv.begin(), otv.end()));

  r = archive.read(1);
  EXPECT_EQ(r.dan.fullName, "Ёлкина Мария");
  EXPECT_EQ(r.dan.sex, "Ж");
  EXPECT_EQ(r.otv.format, 0);
  EXPECT_EQ(r.kat.year, 98);
  // Beyond the last record every part is zeros.
  r = archive.read(2);
  EXPECT_TRUE(r.dan.fullName.empty());
  EXPECT_TRUE(std::all_of(r.ekg2.begin(), r.ekg2.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(OldArchiveReader, MissingAndShortFilesReadAsZeros) {
  test::TempDir dir;
  gen::Study a = sampleStudy(1), b = sampleStudy(2);
  a.format = 3;
  a.channels = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  gen::FileNames names;
  names.otv = "";
  names.dgn = "";
  gen::writeArchive(dir.path(), {a, b}, names);
  // kat.dta holds only the first record.
  std::filesystem::resize_file(dir.path() / "kat.dta", oa::kKatSize);

  oa::OldArchiveReader archive(dir.path());
  EXPECT_FALSE(archive.present(oa::OldFile::Otv));
  EXPECT_FALSE(archive.present(oa::OldFile::DgnCodes));
  // Each file has its own record count. The cut kat.dta therefore gives zeros for study 1 only,
  // and study 0 keeps its month.
  EXPECT_EQ(archive.records(oa::OldFile::Kat), 1u);
  for (std::size_t i = 0; i < 2; ++i) {
    const oa::OldRecordSet r = archive.read(i);
    EXPECT_EQ(r.otv.format, 0);
    EXPECT_EQ(r.otv.layout, 0);
    EXPECT_TRUE(std::all_of(r.otv.leads.begin(), r.otv.leads.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(r.dgnCodes.urgency, 0);
  }
  EXPECT_EQ(archive.read(1).kat.month, 0);
  EXPECT_EQ(archive.read(0).kat.month, 3);

  test::TempDir empty;
  EXPECT_EQ(oa::OldArchiveReader(empty.path()).studyCount(), 0u);
}

TEST(OldArchiveWriter, WrittenArchiveReadsBackWithTextsCutToTheirFields) {
  test::TempDir dir;
  oa::OldRecordSet set;
  set.dan.fullName = "Константинопольский Александр Владимирович";  // longer than 20 characters
  set.dan.sex = "Ж";
  set.dan.birthYear = 45;
  set.otv.format = 2;
  set.kat = {9, 12, 31};
  set.dgnCodes.urgency = 1;
  // The twelve waves are unrelated, so leads 2 and 4 do not match what would be derived from the
  // others. That does no harm, as only the packed bytes are compared.
  std::array<oa::Lead, 12> leads;
  for (std::size_t k = 0; k < 12; ++k) leads[k] = gen::wave(2500, static_cast<int>(k));
  set.ekg2 = oa::PackOldLeads(leads);
  {
    // The inner block ends the writer's life before the files are measured and read back.
    oa::OldArchiveWriter writer(dir.path(), {2009, 12, 31, 1});
    writer.write(set);
    writer.write(set);
    EXPECT_TRUE(writer.ok());
  }
  // pos.dta holds one record however many studies are written. ekgp.dta grows by a full record per
  // write although the set was given no probe, which keeps record numbers equal across the files.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "pos.dta"), oa::kPosSize);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "ekgp.dta"), 2 * oa::kEkgpSize);
  oa::OldArchiveReader archive(dir.path());
  ASSERT_EQ(archive.studyCount(), 2u);
  const oa::OldRecordSet r = archive.read(1);
  // The cut counts characters, not UTF-8 bytes: the surname has 19 letters, and the space after it
  // is the twentieth character and is kept.
  EXPECT_EQ(r.dan.fullName, "Константинопольский ");
  EXPECT_EQ(r.dan.sex, "Ж");
  EXPECT_EQ(r.otv.format, 2);
  EXPECT_EQ(r.kat.day, 31);
  EXPECT_EQ(r.ekg2, set.ekg2);
}

TEST(OldArchiveStat, RecordCountIgnoresTheHeaderAndAShortTail) {
  test::TempDir dir;
  struct Case {
    std::size_t size, records;
  } cases[] = {{0, 0}, {7209, 0}, {7210, 0}, {7210 + 18, 0}, {7210 + 19, 1}, {7210 + 19 * 3 + 5, 3}};
  for (const Case& c : cases) {
    // The size in the name keeps the six files apart, which the count of StatFiles at the end
    // relies on.
    const auto path = dir.path() / ("stat" + std::to_string(c.size) + ".dta");
    gen::writeFile(path, gen::Bytes(c.size, 0));
    EXPECT_EQ(oa::CountStatRecords(path), c.records) << c.size;
  }
  // The fields of one record.
  gen::Bytes b(7210 + 19, 0);
  // The day is a 32-bit value in two words, low word first. 40000 is above 32767, so a low word
  // read as signed would give −25536.
  gen::word(b, 7210, 40000 & 0xFFFF);
  gen::word(b, 7212, 40000 >> 16);
  gen::word(b, 7214, 1957);
  b[7216] = 5;
  b[7217] = 3;
  b[7218] = 4;
  b[7219] = 21;
  // The ten result codes run from 7219 to 7228, the last byte of the record.
  b[7228] = 99;
  gen::writeFile(dir.path() / "STAT01.DTA", b);
  const auto r = oa::ReadStatRecord(dir.path() / "STAT01.DTA", 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->examDay, 40000);
  EXPECT_EQ(r->birthYear, 1957);
  EXPECT_EQ(r->gender, 1);
  EXPECT_EQ(r->areaCode, 3);
  EXPECT_EQ(r->doctorCode, 4);
  EXPECT_EQ(r->resultCodes[0], 21);
  EXPECT_EQ(r->resultCodes[9], 99);
  EXPECT_FALSE(oa::ReadStatRecord(dir.path() / "STAT01.DTA", 1));
  gen::writeFile(dir.path() / "dan.dta", gen::Bytes(142, 0));
  EXPECT_EQ(oa::StatFiles(dir.path()).size(), 7u);  // the six above and STAT01.DTA, not dan.dta
}

TEST(OldArchiveNames, DiagnosisNamesOfCodes23To45) {
  test::TempDir dir;
  EXPECT_EQ(oa::DiagnosisNames::load(dir.path()).name(23), "");
  gen::writeDiagnosisNames(dir.path(), {{23, "Гипертоническая болезнь"}, {45, "Прочее"}});
  const auto names = oa::DiagnosisNames::load(dir.path());
  EXPECT_EQ(names.name(23), "Гипертоническая болезнь");
  EXPECT_EQ(names.name(45), "Прочее");
  EXPECT_EQ(names.name(30), "");
  EXPECT_EQ(names.name(22), "");
  // Code 46 would start at byte 828 of an 836-byte file, with too little left for a 36-byte field,
  // so the code range has to be checked as well as the file's length.
  EXPECT_EQ(names.name(46), "");
}

TEST(OldArchiveNames, InstitutionNameFromTheSettingsRecord) {
  test::TempDir dir;
  EXPECT_EQ(oa::ReadInstitutionName(dir.path()), "");
  gen::Bytes b(415, 0);
  const gen::Bytes name = gen::cp866("Горбольница 2");
  const auto words = TextToInt16Array30(std::string(name.begin(), name.end()));
  // Thirty words of two bytes take up bytes 156 to 215 of the record.
  for (std::size_t k = 0; k < 30; ++k) gen::word(b, 156 + 2 * k, words[k]);
  gen::writeFile(dir.path() / "NAST.NSI", b);
  EXPECT_EQ(oa::ReadInstitutionName(dir.path()), "Горбольница 2");
}

TEST(OldArchiveTven, LeadsArePlacedByTheLeadCountAndTheMissingOnesDerived) {
  std::vector<gen::Samples> records;
  for (int k = 0; k < 8; ++k) records.push_back(gen::wave(2500, 48 + k));
  // A sample where the halvings of odd negative values show their rounding.
  records[0][100] = -7;
  records[1][100] = -3;
  const gen::Bytes file = gen::tvenFile(records);

  const auto twelve = oa::DecodeTven(file, 12);
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->channels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  const std::array<int, 8> place{0, 1, 6, 7, 8, 9, 10, 11};
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(twelve->leads[static_cast<std::size_t>(place[k])], records[k]) << k;
  EXPECT_EQ(twelve->leads[2][100], 4);   // III = −3 − (−7)
  EXPECT_EQ(twelve->leads[3][100], 5);   // aVR = −(−10) / 2
  // Halves are cut toward zero. Rounding down instead would make −3 / 2 = −2 and −7 / 2 = −4,
  // giving −5 here and 1 for aVF.
  EXPECT_EQ(twelve->leads[4][100], -6);  // aVL = −7 − (−3 / 2 = −1)
  EXPECT_EQ(twelve->leads[5][100], 0);   // aVF = −3 − (−7 / 2 = −3)
  for (std::size_t j = 0; j < 2500; ++j) {
    const int i1 = records[0][j], i2 = records[1][j];
    ASSERT_EQ(twelve->leads[2][j], i2 - i1);
    ASSERT_EQ(twelve->leads[3][j], -(i1 + i2) / 2);
  }

  const auto three = oa::DecodeTven(std::span(file).first(3 * 2813), 3);
  ASSERT_TRUE(three);
  // Channels are listed in record order, not sorted, so each record can be matched to its lead.
  EXPECT_EQ(three->channels, (std::vector<std::uint8_t>{8, 11, 6}));
  EXPECT_EQ(three->leads[7], records[0]);   // V2
  EXPECT_EQ(three->leads[10], records[1]);  // V5
  EXPECT_EQ(three->leads[5], records[2]);   // aVF

  // The file holds eight records and only the first four are used; surplus data is no error,
  // unlike a file that is even one byte short.
  const auto four = oa::DecodeTven(file, 4);
  ASSERT_TRUE(four);
  EXPECT_EQ(four->channels, (std::vector<std::uint8_t>{5, 6, 8, 11}));
  EXPECT_EQ(four->leads[4], records[0]);  // the first record is aVL
  EXPECT_EQ(four->leads[5], records[1]);
  EXPECT_EQ(four->leads[7], records[2]);
  EXPECT_EQ(four->leads[10], records[3]);

  EXPECT_FALSE(oa::DecodeTven(std::span(file).first(7 * 2813 + 2812), 12));
  EXPECT_FALSE(oa::DecodeTven(std::span(file).first(2 * 2813), 3));
  // There are enough bytes for six leads, but no placement is known for that count, so the result
  // is empty.
  EXPECT_FALSE(oa::DecodeTven(file, 6));
}

TEST(OldArchiveKinds, ProbeKindsAndRecordingFormats) {
  struct Case {
    int kind, nehb, type;
    // The Nehb flag matters only for some kinds: 2 and 5 switch between leads 13 to 15 and 1 to 3,
    // while kinds 1 and 3 keep their own leads even with the flag set.
    std::array<std::uint8_t, 3> leads;
  } cases[] = {{1, 1, 2, {1, 2, 3}},  {2, 1, 4, {13, 14, 15}}, {2, 0, 4, {1, 2, 3}}, {3, 1, 5, {7, 8, 9}},
               {4, 0, 6, {7, 8, 9}},  {5, 1, 8, {13, 14, 15}}, {5, 0, 8, {1, 2, 3}}, {6, 2, 11, {13, 14, 15}}};
  for (const Case& c : cases) {
    const auto k = oa::ProbeKindOf(c.kind, c.nehb);
    ASSERT_TRUE(k) << c.kind;
    EXPECT_EQ(k->ecgType, c.type) << c.kind;
    EXPECT_EQ(k->leads, c.leads) << c.kind << " " << c.nehb;
  }
  EXPECT_EQ(oa::ProbeKindOf(2, 0)->name, "По Нэбу");
  EXPECT_FALSE(oa::ProbeKindOf(0, 0));
  EXPECT_FALSE(oa::ProbeKindOf(7, 0));
  EXPECT_EQ(oa::RecordingFormatOf(0)->samples, 800);
  EXPECT_EQ(oa::RecordingFormatOf(1)->samples, 2500);
  EXPECT_EQ(oa::RecordingFormatOf(2)->ecgType, 13);
  EXPECT_EQ(oa::RecordingFormatOf(3)->ecgType, 0);
  EXPECT_FALSE(oa::RecordingFormatOf(4));
}

}  // namespace
}  // namespace talvesk
