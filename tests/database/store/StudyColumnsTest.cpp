/*
 * Runs the study-level store functions against a copied template database: blob columns, code
 * sets, the stored protocol, the ECG lead layout, a patient's study list and the patient header.
 * Tests mostly register studies through the fixture, load the patient's list, then read or write a
 * column either by position in that list or by study id. Raw SQL checks what really landed in the
 * row, or puts it into a state the test needs. The list object and the last patient id are shared
 * within a test, so studies must be added before the list is loaded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "StoreFixture.h"
#include "database/store/StudyColumns.h"

namespace talvesk {
namespace {

using namespace std::chrono;
using store::CodeSet;
using store::PacientStudies;

// Gives a code a predictable name, so expected difference texts show the code itself: 6 becomes
// "N6".
std::string nameOf(int code) { return "N" + std::to_string(code); }

// GoogleTest builds a new fixture object for each test, so the database copy, the list and the
// patient id start afresh and study ids from one test mean nothing in another.
class StudyColumnsTest : public ::testing::Test {
 protected:
  db::Connection& c() { return base.db(); }

  // A study of the patient "ГРОМОВ", registered on 05.03.2024 at 9:mm.
  int addStudy(int minute) {
    // Name, birth date and sex stay the same on each call and only the minute changes, so the
    // studies gather under one patient; the list tests depend on that.
    test::fillRecord(record, "ГРОМОВ ГЛЕБ", year{1951} / 6 / 22, TSex::sMale, test::at(2024, 3, 5, 9, minute));
    store::SaveInfoResult r;
    QString error;
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and does not compile
    // in a function that returns int. After a failure the test goes on with whatever ids the
    // result holds.
    EXPECT_TRUE(store::SaveInfo(c(), record, {}, settings, nullptr, &r, &error)) << error.toStdString();
    patient = r.pacientId;
    return r.studyId;
  }
  // An SQL parameter can stand for a value but not for a column name, so the name is pasted into
  // the text while value and id are bound. Pass literal column names here.
  void set(int study, const char* assignment, const QVariant& value) {
    test::run(c(), db::SqlText::trusted(QStringLiteral("UPDATE study SET %1 = :v WHERE id = :id").arg(assignment)),
              {{"v", value}, {"id", study}});
  }
  QVariant column(int study, const char* name) {
    return test::scalar(c(), db::SqlText::trusted(QStringLiteral("SELECT %1 FROM study WHERE id = :id").arg(name)),
                        {{"id", study}});
  }
  // Loads the list without a reference file, for the patient of the latest addStudy call. With a
  // single study added, that study then sits at index 0, which the tests pass to the list methods.
  // A failed ASSERT leaves this helper, not the calling test.
  void listOnly(int study) {
    QString error;
    ASSERT_TRUE(list.LoadPacientStudies(c(), patient, study, std::nullopt, nameOf, &error)) << error.toStdString();
  }

  test::TemplateCopy base;
  store::StoreSettings settings = test::testSettings();
  TPacientInfo record;
  PacientStudies list;
  int patient = 0;
};

template <std::size_t N>
std::array<std::uint8_t, N> pattern(int seed) {
  std::array<std::uint8_t, N> b;
  // 31 is odd, so the bytes repeat only after 256 steps, and i >> 8 shifts each further block by
  // one. With seed 1 the bytes begin 1, 32, 63, and byte 256 is 2 instead of 1, so a block stored
  // twice or in the wrong place does not compare equal.
  for (std::size_t i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(seed + 31 * i + (i >> 8));
  return b;
}

// A blob column written and read by index, with its record size.
struct BlobCase {
  const char* column;
  std::size_t size;
  // std::function hides the record size N from the type, which lets cases of different sizes stand
  // in one array.
  std::function<bool(db::Connection&, const PacientStudies&, int seed, QString*)> save;
  // False both when the load fails and when it succeeds with other bytes than the seed's pattern.
  std::function<bool(db::Connection&, const PacientStudies&, int seed, QString*)> loadMatches;
};

// N is named by the caller, while the two member pointers are deduced. Both lambdas work on index
// 0, so the list must already hold the study under test.
template <std::size_t N, class Save, class Load>
BlobCase blobCase(const char* column, Save save, Load load) {
  return {column, N,
          [save](db::Connection& c, const PacientStudies& l, int seed, QString* e) {
            const auto bytes = pattern<N>(seed);
            return (l.*save)(c, 0, std::span<const std::uint8_t, N>(bytes), e);
          },
          [load](db::Connection& c, const PacientStudies& l, int seed, QString* e) {
            // Starts as zeros, while the pattern's first byte is the seed. A load that reports
            // success without filling the buffer is therefore a mismatch for seeds 1 to 5.
            std::array<std::uint8_t, N> read{};
            return (l.*load)(c, 0, std::span<std::uint8_t, N>(read), e) && read == pattern<N>(seed);
          }};
}

TEST_F(StudyColumnsTest, EachBlobColumnRoundTripsWithItsExactSize) {
  const int study = addStudy(0);
  listOnly(study);
  const BlobCase cases[] = {
      blobCase<store::kTprBytes>("tpr", &PacientStudies::SaveStudyTpr, &PacientStudies::LoadStudyTpr),
      blobCase<store::kStatBytes>("stat", &PacientStudies::SaveStudyStat, &PacientStudies::LoadStudyStat),
      blobCase<store::kDin2Bytes>("din2", &PacientStudies::SaveStudyDin2, &PacientStudies::LoadStudyDin2),
      blobCase<store::kRezdinBytes>("rezdin", &PacientStudies::SaveStudyRezdin, &PacientStudies::LoadStudyRezdin),
      blobCase<store::kRezdinBytes>("rezdin_op", &PacientStudies::SaveStudyRezdinOp,
                                    &PacientStudies::LoadStudyRezdinOp),
  };
  int seed = 1;
  for (const BlobCase& k : cases) {
    SCOPED_TRACE(k.column);
    QString error;
    ASSERT_TRUE(k.save(c(), list, seed, &error)) << error.toStdString();
    // The length is asked from the server, so padding or cutting shows even if save and load were
    // to undo each other's mistake.
    EXPECT_EQ(test::count(c(), db::SqlText::trusted(
                                   QStringLiteral("SELECT OCTET_LENGTH(%1) FROM study WHERE id = :id").arg(k.column)),
                          {{"id", study}}),
              static_cast<int>(k.size));
    EXPECT_TRUE(k.loadMatches(c(), list, seed, &error)) << error.toStdString();
    ++seed;
  }
  // Every column kept its own record.
  seed = 1;
  // Has to run after all the writes and in the same order, so that seeds 1 to 5 meet their columns
  // again. The two rezdin columns share one size, so a mix-up between them shows in the content
  // (seeds 4 and 5), not in the length.
  for (const BlobCase& k : cases) {
    QString error;
    EXPECT_TRUE(k.loadMatches(c(), list, seed++, &error)) << k.column;
  }

  // Seed 77 differs from the 3 already stored in din2, so the read by id cannot succeed on the old
  // record.
  const auto din2 = pattern<store::kDin2Bytes>(77);
  QString error;
  ASSERT_TRUE(store::SaveStudyDin2ByID(c(), study, din2, &error));
  std::array<std::uint8_t, store::kDin2Bytes> read{};
  ASSERT_TRUE(store::LoadStudyDin2ByID(c(), study, read, &error));
  EXPECT_EQ(read, din2);
}

TEST_F(StudyColumnsTest, CyclesAndCodesRoundTrip) {
  const int study = addStudy(0);
  listOnly(study);
  QString error;
  const auto x6 = pattern<store::kX6Bytes>(3);
  const auto rr = pattern<store::kRRBytes>(4);
  ASSERT_TRUE(list.SaveStudyCycles(c(), 0, x6, rr, 57, 200, &error)) << error.toStdString();
  // One query checks both columns: 960 bytes of x6 plus 964 of rr make 1924.
  EXPECT_EQ(test::count(c(), "SELECT OCTET_LENGTH(x6) + OCTET_LENGTH(rr) FROM study WHERE id = :id", {{"id", study}}),
            960 + 964);
  std::array<std::uint8_t, store::kX6Bytes> x6Read{};
  std::array<std::uint8_t, store::kRRBytes> rrRead{};
  std::uint8_t cikl1 = 0, cikl2 = 0;
  ASSERT_TRUE(list.LoadStudyCycles(c(), 0, x6Read, rrRead, &cikl1, &cikl2, &error));
  EXPECT_EQ(x6Read, x6);
  EXPECT_EQ(rrRead, rr);
  EXPECT_EQ(cikl1, 57);
  // 200 lies above 127, so a counter that passed through a signed byte would come back as -56 and
  // not match.
  EXPECT_EQ(cikl2, 200);

  // The position decides the column: entry 0 goes to cito and entry 10 to z10. Distinct values at
  // both ends reveal a set shifted by one.
  const CodeSet codes = {2, 10, 20, 30, 0, 0, 0, 0, 0, 0, 99};
  ASSERT_TRUE(list.SaveStudyZCodes(c(), 0, codes, &error));
  EXPECT_EQ(column(study, "cito").toInt(), 2);
  EXPECT_EQ(column(study, "z10").toInt(), 99);

  set(study, "zakl", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10));
  std::array<std::uint8_t, store::kZaklBytes> zakl{};
  ASSERT_TRUE(list.LoadStudyZakl(c(), 0, zakl, &error));
  EXPECT_EQ(zakl, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(StudyColumnsTest, ShortOrEmptyColumnFailsAndLeavesTheBufferAsItWas) {
  const int study = addStudy(0);
  listOnly(study);
  std::array<std::uint8_t, store::kTprBytes> buffer;
  // A marker value that the stored data does not use; finding it after the failed loads proves
  // that nothing was copied before the length was checked.
  buffer.fill(0x5A);
  QString error;
  EXPECT_FALSE(list.LoadStudyTpr(c(), 0, buffer, &error));  // never written: null
  EXPECT_FALSE(error.isEmpty());
  set(study, "tpr", QByteArray(100, '\x01'));
  EXPECT_FALSE(list.LoadStudyTpr(c(), 0, buffer, &error));
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_FALSE(list.LoadStudyTpr(c(), 1, buffer, &error));  // not in the list
  set(study, "x6", QByteArray(960, '\x01'));
  std::array<std::uint8_t, store::kX6Bytes> x6{};
  std::array<std::uint8_t, store::kRRBytes> rr{};
  std::uint8_t a = 0, b = 0;
  EXPECT_FALSE(list.LoadStudyCycles(c(), 0, x6, rr, &a, &b, &error));  // rr missing: x6 not taken either
  // The column held bytes of 1, so a 0 here means x6 was held back until rr had been checked as
  // well.
  EXPECT_EQ(x6[0], 0);
}

TEST_F(StudyColumnsTest, DynamicsCodesCarryTheTactic) {
  const int study = addStudy(0);
  listOnly(study);
  const CodeSet codes = {0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 7};
  QString error;
  struct Case {
    // The tactic is stored unchanged in doctorcode but comes back as entry 0 of the code set,
    // replacing the 0 given in codes. 2 and 0 return as they are, while 13 returns as 5 and 11 as
    // 3, both lowered by 8.
    int takt, byte0;
  } cases[] = {{13, 5}, {2, 2}, {0, 0}, {11, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.takt);
    ASSERT_TRUE(list.SaveStudyDinZakl(c(), 0, k.takt, QStringLiteral("динамика"), codes, true, &error))
        << error.toStdString();
    EXPECT_EQ(column(study, "doctorcode").toInt(), k.takt);
    CodeSet read{};
    ASSERT_TRUE(list.LoadStudyDinZakl(c(), 0, &read, &error));
    EXPECT_EQ(read[0], k.byte0);
    EXPECT_EQ(read[3], 6);
    EXPECT_EQ(read[10], 7);
  }
  // With the flag false the tactic 1 is not written, but the comment is. The expected 11 is left
  // from the last case of the loop, so that case must stay last or the number must change with it.
  ASSERT_TRUE(list.SaveStudyDinZakl(c(), 0, 1, QStringLiteral("x"), codes, false, &error));
  EXPECT_EQ(column(study, "doctorcode").toInt(), 11);
  EXPECT_EQ(column(study, "comment_din").toString(), QStringLiteral("x"));
}

TEST_F(StudyColumnsTest, SmallReadersAndWritersByStudyId) {
  const int study = addStudy(0);
  listOnly(study);
  QString error;
  EXPECT_EQ(store::GetStudyPacientID(c(), study, &error), patient);
  // The database holds a single study here, so study + 9 is an id without a row. The number
  // readers answer 0 for it and the text readers an empty string.
  EXPECT_EQ(store::GetStudyPacientID(c(), study + 9, &error), 0);
  EXPECT_EQ(store::GetStudyBase(c(), study, &error), 0);
  set(study, "base", 77);
  EXPECT_EQ(store::GetStudyBase(c(), study, &error), 77);
  EXPECT_EQ(store::GetStudyBase(c(), study + 9, &error), 0);
  // Qt treats a null and an empty QString as equal, so these checks accept either.
  EXPECT_EQ(store::GetParusXmlFileName(c(), study, &error), QString());
  set(study, "parusxmlfilename", QStringLiteral("referral_17.xml"));
  EXPECT_EQ(store::GetParusXmlFileName(c(), study, &error), QStringLiteral("referral_17.xml"));
  EXPECT_EQ(store::GetParusXmlFileName(c(), study + 9, &error), QString());

  EXPECT_EQ(store::IsStudyNotRefused(c(), study, &error), true);
  // The refusal is recognised from the study's comment, in capitals and in small letters alike.
  for (const char* refused : {"ОТКАЗ", "отказ"}) {
    ASSERT_TRUE(list.SaveStudyComment(c(), 0, QString::fromUtf8(refused), &error));
    EXPECT_EQ(store::IsStudyNotRefused(c(), study, &error), false) << refused;
  }
  // A study that does not exist gives the same false as a refused one, so callers cannot tell the
  // two apart by this value.
  EXPECT_EQ(store::IsStudyNotRefused(c(), study + 9, &error), false);

  ASSERT_TRUE(store::SaveStudyDoctorCodes(c(), study, 12, -1, &error));
  EXPECT_EQ(column(study, "doctorcode").toInt(), 12);
  EXPECT_EQ(column(study, "doctorcode2").toInt(), -1);
  // Unlike the readers, a write to a missing study reports failure.
  EXPECT_FALSE(store::SaveStudyDoctorCodes(c(), study + 9, 1, 1, &error));

  const int area = test::count(c(), "SELECT area_id FROM study WHERE id = :id", {{"id", study}});
  test::run(c(), "UPDATE area SET name = :n WHERE id = :id", {{"n", QStringLiteral("Участок 3")}, {"id", area}});
  EXPECT_EQ(store::GetAreaName(c(), area, &error), QStringLiteral("Участок 3"));
  EXPECT_EQ(store::GetAreaName(c(), 999, &error), QString());

  // Index 5 lies outside the one-entry list, so the 1 cannot come from a row. In mode 1 below, the
  // value is read from the column.
  EXPECT_EQ(list.LoadStudyConsulting(c(), 5, 2, &error), 1);  // serial mode 2 reads nothing
  set(study, "consulting", 3);
  EXPECT_EQ(list.LoadStudyConsulting(c(), 0, 1, &error), 3);
}

TEST_F(StudyColumnsTest, StoredProtocolRoundTripsByteForByte) {
  const int study = addStudy(0);
  QString error;
  EXPECT_EQ(store::LoadStoredProtocol(c(), study, &error), std::string());
  // RTF with bytes of every value, longer than one blob segment.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1251 \\'c7\\'e0}";
  // The first byte added is 0, so code that treats the protocol as a C string would cut it right
  // after the header. 5000 bytes make 19 full rounds of 256 values and 136 bytes more.
  for (int i = 0; i < 5000; ++i) rtf += static_cast<char>(i % 256);
  ASSERT_TRUE(store::SaveStoredProtocol(c(), study, rtf, &error)) << error.toStdString();
  EXPECT_EQ(store::LoadStoredProtocol(c(), study, &error), rtf);
  // No such study: nothing stored, and said so; nothing read.
  EXPECT_FALSE(store::SaveStoredProtocol(c(), study + 9, rtf, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(store::LoadStoredProtocol(c(), study + 9, &error), std::string());
}

TEST_F(StudyColumnsTest, LeadLayoutOfTheMainEcg) {
  const int study = addStudy(0);
  listOnly(study);
  store::EcgRow row = test::sampleEcgRow(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
  row.strok = 2;
  QString error;
  ASSERT_TRUE(store::InsertEcgRow(c(), study, row, nullptr, &error)) << error.toStdString();
  // Both start at 0, so the 2 and 1 expected below have to come from the stored row.
  std::uint8_t strok = 0, type = 0;
  std::array<std::int16_t, 12> leads{};
  ASSERT_TRUE(list.LoadOtv(c(), 0, &strok, &leads, &type, &error)) << error.toStdString();
  EXPECT_EQ(strok, 2);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(leads, (std::array<std::int16_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// The reference-conclusions file: header with the covered ids, then records
// of an id and two code sets.
std::string referenceFile(int first, int last, const std::vector<std::pair<int, CodeSet>>& records) {
  // Writes the low byte first, whatever the host's byte order: 258 becomes 02 01 00 00. The cast
  // to unsigned keeps the shifts free of the sign.
  auto int32 = [](int v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>((static_cast<unsigned>(v) >> (8 * k)) & 0xFF);
    return s;
  };
  // The header takes 16 bytes: 8 of filler, then the first and last covered study id.
  std::string bytes(8, '\x77');
  bytes += int32(first) + int32(last);
  for (const auto& [id, second] : records) {
    bytes += int32(id);
    // Filler for the first code set. Each byte is 51, so a reader taking its codes from this set
    // would produce N51 in the differences.
    bytes += std::string(11, '\x33');
    bytes.append(reinterpret_cast<const char*>(second.data()), second.size());
  }
  return bytes;
}

TEST_F(StudyColumnsTest, PatientsStudiesLeaveOutLongAndHolterStudiesButTheCurrentOne) {
  const int plain = addStudy(0);
  const int longLead = addStudy(1);
  const int holter = addStudy(2);
  const int withBase = addStudy(3);
  const int current = addStudy(4);
  // Added last but moved to the day before by the update below, so it has the highest id and the
  // earliest time. That separates ordering by time from ordering by id.
  const int earlier = addStudy(5);
  set(longLead, "dlit", 1);
  set(holter, "holtertype", 1);
  set(withBase, "base", 1);
  set(current, "dlit", 1);
  set(earlier, "inputdatetime", QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
  set(plain, "holtertype", QVariant());  // null counts as neither

  QString error;
  // A stale position that the load must replace with 2, the place of the study whose base column
  // is not 0.
  list.BaseStudyIndex = 42;
  ASSERT_TRUE(list.LoadPacientStudies(c(), patient, current, std::nullopt, nameOf, &error)) << error.toStdString();
  EXPECT_EQ(list.PacientStudyIDs, (std::vector<int>{earlier, plain, withBase, current}));
  EXPECT_EQ(list.PacientStudyCount(), 4);
  // Day, month, two-digit year, then the time without separators: 04.03.2024 08:00:00 gives
  // 040324080000.
  EXPECT_EQ(list.PacientStudyTexts[0], "040324080000");
  EXPECT_EQ(list.PacientStudyTexts[1], "050324090000");
  EXPECT_EQ(list.PacientStudyDates[3], QDateTime(QDate(2024, 3, 5), QTime(9, 4)));
  EXPECT_EQ(list.BaseStudyIndex, 2);
  EXPECT_EQ(list.IndexOfStudy(withBase), 2);
  EXPECT_EQ(list.IndexOfStudy(longLead), -1);
  // No reference file was passed, so each of the four listed studies has the grade -1.
  EXPECT_EQ(list.PacientStudyGrades, (std::vector<std::int16_t>(4, -1)));

  // Another current study: the long-lead one is left out too.
  ASSERT_TRUE(list.LoadPacientStudies(c(), patient, plain, std::nullopt, nameOf, &error));
  EXPECT_EQ(list.PacientStudyIDs, (std::vector<int>{earlier, plain, withBase}));
  set(withBase, "base", 0);
  ASSERT_TRUE(list.LoadPacientStudies(c(), patient, plain, std::nullopt, nameOf, &error));
  EXPECT_EQ(list.BaseStudyIndex, 2);  // none marked: kept
}

TEST_F(StudyColumnsTest, ReferenceFileGivesGradesAndCodeDifferences) {
  const int a = addStudy(0);
  const int b = addStudy(1);
  const int outside = addStudy(2);
  listOnly(a);
  QString error;
  ASSERT_TRUE(list.SaveStudyDinZakl(c(), 0, 0, {}, {0, 5, 8}, false, &error));
  const auto file = base.folder() / "predz.dat";
  // The file covers ids a to b. The record of the third study lies beyond that range and must be
  // ignored although its id is listed. The records stand in the order b, a, so they have to be
  // matched by id and not by position.
  test::writeFile(file, referenceFile(a, b, {{b, {3, 7}}, {a, {2, 5, 6}}, {outside, {1, 1}}}));

  ASSERT_TRUE(list.LoadPacientStudies(c(), patient, a, file, nameOf, &error)) << error.toStdString();
  // The grade comes from entry 0 of the record's second set: 2 stays 2, while 3 becomes 11, the
  // reverse of the lowering by 8 seen when dynamics codes are read.
  EXPECT_EQ(list.PacientStudyGrades, (std::vector<std::int16_t>{2, 11, -1}));
  // The study's own codes are the new set and the file's the old one. Study a has 5 and 8 against
  // 5 and 6, so 6 was removed and 8 added; study b has none against 7.
  EXPECT_EQ(list.PacientStudyDiffs, (std::vector<std::string>{" -  N6 +  N8", " -  N7", ""}));

  // Three stray bytes after the last record make the file malformed, and the load fails. An absent
  // file, as below, is accepted.
  test::writeFile(file, referenceFile(a, b, {{b, {3, 7}}}) + "xyz");
  EXPECT_FALSE(list.LoadPacientStudies(c(), patient, a, file, nameOf, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(list.LoadPacientStudies(c(), patient, a, base.folder() / "absent.dat", nameOf, &error));
}

TEST_F(StudyColumnsTest, BaseOfAStudyIsAnotherListedStudy) {
  const int first = addStudy(0);
  const int second = addStudy(1);
  listOnly(first);
  QString error;
  // The arguments are positions in the list, but the column receives the id of the study at that
  // position. Position -1 clears the link to 0.
  ASSERT_TRUE(list.SetStudyBase(c(), 1, 0, patient, &error));
  EXPECT_EQ(column(second, "base").toInt(), first);
  ASSERT_TRUE(list.SetStudyBase(c(), 1, -1, patient, &error));
  EXPECT_EQ(column(second, "base").toInt(), 0);
  // The call still reports success. The column was cleared just before, so a write that wrongly
  // went through would show up as the first study's id.
  ASSERT_TRUE(list.SetStudyBase(c(), 1, 0, patient + 1, &error));  // another patient's list: nothing
  EXPECT_EQ(column(second, "base").toInt(), 0);
}

TEST(ZaklCodesDiffTest, RemovedThenAddedNames) {
  struct Case {
    // Entry 0 is not compared (0 against 9 gives no text), and neither is the order of the codes.
    // Zeros stand for empty places and are never named.
    CodeSet newSet, oldSet;
    const char* text;
  } cases[] = {
      {{0, 5, 6}, {9, 6, 5}, ""},
      {{0, 5, 6, 7}, {0, 5, 6}, " +  N7"},
      {{0, 5, 8}, {0, 5, 6}, " -  N6 +  N8"},
      {{0, 0, 0}, {0, 3, 4}, " -  N3 N4"},
      {{0}, {0}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(store::ZaklCodesDiff(k.newSet, k.oldSet, nameOf), k.text);
}

TEST_F(StudyColumnsTest, LoadDanFillsThePatientHeader) {
  test::fillRecord(record, "  громова галина  ", year{1954} / 6 / 22, TSex::sFemale, test::at(2024, 3, 5));
  record.setPolicyNum("0123456789");
  record.setWorkPlace("Школа 5");
  record.setAddress("пр. Мира 3");
  record.setArea("Участок 1");
  record.setDoctor("Смирнов С.С.");
  record.setComment("Жалобы нет");
  record.setDiagnosCode1(21);
  record.setDiagnosCode2(5);
  record.setADS(140);
  record.setADD(90);
  record.setConstitution(1);
  record.setMedicamentCode(4);
  record.setDaysAfterInfarct(30);
  store::SaveInfoResult r;
  QString error;
  ASSERT_TRUE(store::SaveInfo(c(), record, {}, settings, nullptr, &r, &error)) << error.toStdString();
  set(r.studyId, "apmflag", 3);
  // The stored date is replaced after saving; of 1899 the header keeps just 99.
  test::run(c(), "UPDATE pacient SET birth_date = :d WHERE id = :id", {{"d", QDate(1899, 6, 22)}, {"id", r.pacientId}});

  TPacientInfo loaded;
  store::LoadDanResult result;
  ASSERT_TRUE(store::LoadDan(c(), loaded, r.studyId, &result, &error)) << error.toStdString();
  // Saved in small letters with blanks around it, the name returns trimmed and in capitals. The
  // other texts come back in capitals too.
  EXPECT_EQ(loaded.FIO(), "ГРОМОВА ГАЛИНА");
  EXPECT_EQ(loaded.BirthYear2Digit(), 99);
  EXPECT_EQ(loaded.SexS(), "Ж");
  EXPECT_EQ(loaded.PolicyNum(), "0123456789");
  EXPECT_EQ(loaded.WorkPlace(), "ШКОЛА 5");
  EXPECT_EQ(loaded.Address(), "ПР. МИРА 3");
  EXPECT_EQ(loaded.Area(), "УЧАСТОК 1");
  EXPECT_EQ(result.Doctor, "СМИРНОВ С.С.");  // for the loader; the record's doctor is left
  EXPECT_EQ(loaded.Doctor(), "");
  EXPECT_EQ(loaded.Comment(), "ЖАЛОБЫ НЕТ");
  EXPECT_EQ(loaded.DiagnosCode1(), 21);
  EXPECT_EQ(loaded.DiagnosCode2(), 5);
  EXPECT_EQ(loaded.ADS(), 140);
  EXPECT_EQ(loaded.ADD(), 90);
  EXPECT_EQ(loaded.Constitution(), 1);
  EXPECT_EQ(loaded.MedicamentCode(), 4);
  EXPECT_EQ(loaded.DaysAfterInfarct(), 30);
  EXPECT_EQ(loaded.apmflag, 3);
  EXPECT_TRUE(result.ApmRecord);
  EXPECT_EQ(result.PaceClass, 1);
  EXPECT_EQ(loaded.HeaderCopy, loaded.Header());

  struct Flag {
    int apmflag;
    // Empty for a flag without a class. Flag 12 follows 11, which gave 4, and the same result
    // object is reused, so a load that failed to reset the class would be noticed.
    std::optional<int> paceClass;
  } flags[] = {{1, 0}, {2, 2}, {4, 3}, {5, 1}, {9, 2}, {10, 3}, {11, 4}, {12, std::nullopt}};
  for (const Flag& f : flags) {
    set(r.studyId, "apmflag", f.apmflag);
    ASSERT_TRUE(store::LoadDan(c(), loaded, r.studyId, &result, &error));
    EXPECT_EQ(result.PaceClass, f.paceClass) << f.apmflag;
  }
  set(r.studyId, "apmflag", 0);
  ASSERT_TRUE(store::LoadDan(c(), loaded, r.studyId, &result, &error));
  EXPECT_FALSE(result.ApmRecord);

  set(r.studyId, "holtertype", 1);
  // A study marked as Holter is refused, even though the same id loaded a moment ago.
  EXPECT_FALSE(store::LoadDan(c(), loaded, r.studyId, &result, &error));
}

}  // namespace
}  // namespace talvesk
