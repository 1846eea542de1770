/*
 * These tests cover the journal from stored study to printed line. The text tests build JournalRow
 * values by hand and compare whole lines, so a shift by one blank fails. The JournalDatabase tests
 * insert patients and studies, load them with LoadJournalRows and check the selection, the order
 * and the bytes of the tpr and kd fields. Both halves meet in journalHeartRate, which takes the
 * rate out of the raw tpr bytes, and in DiagnosisNames, which turns the first code of kd into
 * text.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

#include "DatabaseTestSupport.h"
#include "analysis/ResultsRecord.h"
#include "journal/Journal.h"

namespace talvesk::journal {
namespace {

// The rate goes in as the bit pattern of a 32-bit float, low byte first, at bytes 124 to 127. It
// is copied into an integer with memcpy because qToLittleEndian then fixes the byte order on any
// machine. A size below 128 would put the write beyond the array. The other bytes stay zero.
QByteArray tprWithHeartRate(float hr, int size = 2824) {
  QByteArray tpr(size, '\0');
  quint32 bits;
  std::memcpy(&bits, &hr, sizeof bits);
  qToLittleEndian(bits, tpr.data() + 124);
  return tpr;
}

// Policy, address, comment, tpr and kd are left at their defaults, and a test fills in just those
// its layout should show.
JournalRow makeRow(int id, QString surname, QString name, QString patronymic, QDateTime when, QDate birth, int gender) {
  JournalRow r;
  r.studyId = id;
  r.surname = surname;
  r.name = name;
  r.patronymic = patronymic;
  r.inputDateTime = when;
  r.birthDate = birth;
  r.gender = gender;
  return r;
}

// The columns keep their widths: a name or an address longer than its column
// goes on in that column below, broken between words; a full name of 20
// letters with its trailing blank still fits; the comment is written whole.
TEST(JournalText, LinesOfThreeLayoutsWithLongFieldsAndAShortTpr) {
  JournalRow longRow = makeRow(7, "КОНСТАНТИНОПОЛЬСКИЙ", "АЛЕКСАНДР", "ВЛАДИМИРОВИЧ", {{2024, 3, 5}, {10, 30}},
                               {1960, 5, 17}, 1);
  longRow.policy = "1234567890";
  longRow.address = "Г. МОСКВА, УЛ. ЛЕНИНА, Д. 1";
  longRow.comment = "КОНТРОЛЬ";
  longRow.tpr = tprWithHeartRate(72.4f);
  JournalRow shortTpr = makeRow(123456, "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", {{2023, 12, 31}, {23, 59}}, {1955, 1, 2}, 0);
  // The array ends before byte 124, so the line must leave the rate blank. The bytes are filled
  // with 1 rather than 0, so a rate read from the wrong place would not pass for an empty one.
  shortTpr.tpr = QByteArray(100, '\x01');  // too short to hold the heart rate
  JournalRow longComment = makeRow(42, "ПЕТРОВ", "ПЁТР", "ПЕТРОВИЧ", {{2024, 1, 1}, {0, 0}}, {1990, 7, 1}, 1);
  longComment.comment = "ОЧЕНЬ ДЛИННЫЙ КОММЕНТАРИЙ К ОБСЛЕДОВАНИЮ";
  // 100.5 lies exactly between two whole numbers and goes to the even one, so the line shows 100,
  // where rounding half up would give 101.
  longComment.tpr = tprWithHeartRate(100.5f);  // half to even

  // The cases hold pointers to the rows above, so those rows must outlive the loop.
  struct Case {
    JournalLayout layout;
    const JournalRow* row;
    QString diagnosis;
    QStringList expected;
  } cases[] = {
      {{true, true, true}, &longRow, "ОБСЛЕДОВАНИЕ",
       {"     7 1234567890      КОНСТАНТИНОПОЛЬСКИЙ  05.03.24 1960  М    72 Г. МОСКВА, УЛ.       ОБСЛЕДОВАНИЕ    "
        "КОНТРОЛЬ                ",
        "                       АЛЕКСАНДР                                   ЛЕНИНА, Д. 1                          "
        "                       ",
        "                       ВЛАДИМИРОВИЧ                                                                      "
        "                       "}},
      {{false, false, false}, &shortTpr, "", {"123456 ИВАНОВ ИВАН ИВАНОВИЧ 31.12.23 1955  Ж                               "}},
      {{false, false, true}, &longComment, "ГИПЕРТОНИЯ",
       {"    42 ПЕТРОВ ПЁТР ПЕТРОВИЧ 01.01.24 1990  М   100 ГИПЕРТОНИЯ      ОЧЕНЬ ДЛИННЫЙ КОММЕНТАРИЙ К "
        "ОБСЛЕДОВАНИЮ"}},
  };
  for (const Case& c : cases) {
    const QStringList lines = journalLines(c.layout, *c.row, c.diagnosis);
    // The caption is 6 characters wide and the date 8, both ending in the same column, so the date
    // begins two places before the caption. Taking the position from the caption line keeps the
    // check valid for each layout, whichever optional columns stand to the left.
    EXPECT_EQ(lines, c.expected);
    // Every line has its date in the column of the caption "Дата  " (right-aligned in 8).
    const qsizetype dateEnd = journalCaptionLine(c.layout).indexOf(QStringLiteral("Дата  ")) + 6;
    for (const QString& l : lines) {
      const QString at = l.mid(dateEnd - 8, 8);
      // A continuation line has no date, so blanks are accepted there; any other text means that a
      // neighbouring column ran into this one.
      EXPECT_TRUE(at == journalDate(c.row->inputDateTime.date()) || at.trimmed().isEmpty()) << l.toStdString();
    }
  }
  EXPECT_EQ(journalCaptionLine({false, false, true}),
            "     № Фамилия                Дата   г.р. Пол  ЧСС Диагноз         Комментаpий             ");
  EXPECT_FALSE(journalCaptionLine({false, true, true}).contains("№ полиса"));
  EXPECT_TRUE(journalCaptionLine({true, false, false}).contains("№ полиса"));
}

TEST(JournalText, HeaderAndRuleFrameTheLinesAlsoWithoutStudies) {
  // With no rows the header is still complete and the lines consist of the closing rule alone, so
  // a caller can print the result without a special case.
  const JournalText t = buildJournalText("ТАЛВЕСК-12", "БОЛЬНИЦА", {2024, 3, 1}, {2024, 3, 5}, {}, {}, {});
  ASSERT_EQ(t.header.size(), 5);
  EXPECT_EQ(t.header[0], "\"ТАЛВЕСК-12\"");
  EXPECT_EQ(t.header[2], "Журнал регистрации ЭКГ с 01.03.24 по 05.03.24");
  EXPECT_EQ(t.header[4], QString(70, QChar(0x2014)));
  EXPECT_EQ(t.lines, QStringList{journalRule()});
}

// The test framework makes a new fixture object for each test, and with it a new TemplateCopy, so
// the row counts below do not depend on the order in which the tests run.
class JournalDatabase : public ::testing::Test {
 protected:
  void SetUp() override { test::useTestEngine(); }
  test::TemplateCopy db;
};

TEST_F(JournalDatabase, BothDatesAreIncludedWholeAndTheSortChoiceOrders) {
  // The patient later in the alphabet is added first and gets the earlier study. By number БОРИСОВ
  // therefore leads and by name АНДРЕЕВ does, so the two sort choices cannot be confused.
  const int b = test::addPatient(db.db(), "БОРИСОВ");
  const int a = test::addPatient(db.db(), "АНДРЕЕВ");
  const int s1 = test::addStudy(db.db(), b, {{2024, 3, 1}, {0, 0}});
  // One second before midnight is still inside the end date, while the study of 6 March at 00:00
  // is already outside: the upper limit is the start of the following day.
  const int s2 = test::addStudy(db.db(), a, {{2024, 3, 5}, {23, 59, 59}});
  test::addStudy(db.db(), a, {{2024, 3, 6}, {0, 0}});      // midnight after the end
  test::addStudy(db.db(), a, {{2024, 2, 29}, {23, 59}});   // before the start
  std::vector<JournalRow> rows;
  QString error;
  ASSERT_TRUE(LoadJournalRows(db.db(), {2024, 3, 1}, {2024, 3, 5}, JournalSort::ByNumber, true, &rows, &error))
      << error.toStdString();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].studyId, s1);
  EXPECT_EQ(rows[1].studyId, s2);
  ASSERT_TRUE(LoadJournalRows(db.db(), {2024, 3, 1}, {2024, 3, 5}, JournalSort::ByName, false, &rows, &error));
  EXPECT_EQ(rows[0].surname, "АНДРЕЕВ");
  // The vector still holds the two rows of the previous call, so finding it empty also shows that
  // a load replaces the contents instead of appending.
  ASSERT_TRUE(LoadJournalRows(db.db(), {2024, 3, 5}, {2024, 3, 1}, JournalSort::ByName, false, &rows, &error));
  EXPECT_TRUE(rows.empty());  // an end before the start selects nothing
}

// The results record as the work place stores it: the study number first,
// then TC row by row; the row-0 parameters before the rate hold what a
// measurement leaves there (missing values, negative axes, bytes above 127).
QByteArray storedTpr(int studyNumber, float rate) {
  analysis::ResultsRecord r;
  r.StudyNumber = studyNumber;
  // Every third value is the missing mark -32000 and the others are negative, for example -29 at
  // index 4. None of them could pass for a heart rate if the reader took the wrong slot. The loop
  // also fills indexes 31 to 33, so the rates must be written after it.
  for (int i = 1; i <= 46; ++i) r.TC(0, i) = i % 3 == 0 ? -32000.0f : -float(i) * 7.25f;
  r.TC(0, 31) = rate;
  // The neighbours differ from the rate by 2 and 3, so for a rate of 48 a reading one slot too far
  // gives 46 and two slots too far gives 51.
  r.TC(0, 32) = rate - 2, r.TC(0, 33) = rate + 3;  // the lowest and highest rate beside it
  const analysis::ResultsBytes b = analysis::serializeResults(r);
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

TEST_F(JournalDatabase, TheHeartRateAndTheReferralCodeAreReadFromTheStoredBytes) {
  const int p = test::addPatient(db.db(), "ИВАНОВ");
  const struct {
    float rate;
    const char* shown;
    // The codes include 300 and 0xFFFF, which need both bytes of a word; a reader that kept one
    // byte would turn 300 into 44. For the rates, 131.5 goes to the even 132 and 72.4 goes down to
    // 72.
    int referral;  // the first code of kd
  } cases[] = {{48.0f, "48", 23}, {65.0f, "65", 200}, {72.4f, "72", 300}, {131.5f, "132", 0xFFFF}};
  for (const auto& c : cases) {
    // The study has to exist before its record is made, since the record carries the study's own
    // number; the bytes therefore come in by a separate update.
    const int s = test::addStudy(db.db(), p, {{2024, 3, 5}, {10, 0}});
    test::run(db.db(), "update study set tpr = :tpr, kd = :kd where id = :id",
              {{"tpr", storedTpr(s, c.rate)}, {"kd", test::words({c.referral, 0x80, 0, 0, 0})}, {"id", s}});
  }
  std::vector<JournalRow> rows;
  QString error;
  // Ordering by number returns the studies in the order they were added, so rows[i] can be
  // compared with cases[i].
  ASSERT_TRUE(LoadJournalRows(db.db(), {2024, 3, 5}, {2024, 3, 5}, JournalSort::ByNumber, true, &rows, &error))
      << error.toStdString();
  // The sizes must agree before the loop, because it uses the row index on the cases too.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].shown);
    EXPECT_EQ(journalHeartRate(rows[i].tpr), QString::fromUtf8(cases[i].shown));
    // The loader keeps the first 128 bytes of the record, which is just enough to include the rate
    // in bytes 124 to 127.
    EXPECT_EQ(rows[i].tpr, storedTpr(rows[i].studyId, cases[i].rate).left(128));
    EXPECT_EQ(rows[i].kd, test::words({cases[i].referral, 0x80, 0, 0, 0}));
  }
}

TEST_F(JournalDatabase, EveryByteValueOfTheBlobsComesBackAsStored) {
  QByteArray tpr(2824, '\0'), kd(10, '\0');
  for (int i = 0; i < tpr.size(); ++i) tpr[i] = char(i % 256);
  // The values run 123, 136 and so on up to 240, so nine of the ten bytes are above 127, where a
  // conversion through text would damage them.
  for (int i = 0; i < kd.size(); ++i) kd[i] = char(0x7B + 13 * i);
  const int s = test::addStudy(db.db(), test::addPatient(db.db(), "ПЕТРОВ"), {{2024, 3, 5}, {10, 0}},
                               {{"TPR", tpr}, {"KD", kd}});
  std::vector<JournalRow> rows;
  QString error;
  ASSERT_TRUE(LoadJournalRows(db.db(), {2024, 3, 5}, {2024, 3, 5}, JournalSort::ByName, true, &rows, &error))
      << error.toStdString();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].studyId, s);
  // The expected value is cut to 128 bytes because the loaded row holds that much of tpr, whereas
  // kd comes back whole.
  EXPECT_EQ(rows[0].tpr, tpr.left(128));
  EXPECT_EQ(rows[0].kd, kd);
}

TEST_F(JournalDatabase, DiagnosisTextsByCode) {
  test::run(db.db(), "insert into diagn (kd, name) values (23, 'СВОЙ ДИАГНОЗ')");
  // The built-in text is padded with blanks on purpose: the result for 22 has none, so the names
  // trim it. The function answers for any code, so an empty result must come from DiagnosisNames
  // itself.
  DiagnosisNames names(db.db(), [](int code) { return QStringLiteral("  встроенный %1 ").arg(code); });
  QString error;
  // A first code of 0 gives the general word for an examination instead of an empty column.
  EXPECT_EQ(names.forKd(test::words({0, 0, 0, 0, 0}), &error), QStringLiteral("ОБСЛЕДОВАНИЕ"));
  EXPECT_EQ(names.forKd(test::words({22}), &error), QStringLiteral("встроенный 22"));
  // Code 23 has a row in the table, which wins over the built-in text, and the second code, 5, has
  // no influence.
  EXPECT_EQ(names.forKd(test::words({23, 5}), &error), QStringLiteral("СВОЙ ДИАГНОЗ"));
  // The function would have a text for 30 as well, yet the result is empty, so not every code is
  // passed on to it.
  EXPECT_EQ(names.forKd(test::words({30}), &error), QString());
  EXPECT_EQ(names.forKd(QByteArray(1, '\x05'), &error), QString());  // shorter than one code
  EXPECT_EQ(names.forKd(QByteArray(), &error), QString());
}

}  // namespace
}  // namespace talvesk::journal
