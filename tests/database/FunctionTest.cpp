// The nine stored functions on their own: the fuzzy comparisons of birth
// dates and names, the readers of the code blobs and the answer filters.

#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "database/AnswerGroups.h"

namespace talvesk::test {
namespace {

// A NULL argument is written CAST(:x AS type): the engine describes bare
// function arguments as required, and the driver would send a zero instead.
class FunctionTest : public ::testing::Test {
 protected:
  // A NULL result and a failed statement both read as 0 here; the failure that scalar records is
  // what tells an error from an expected 0.
  int call(db::SqlText sql, const Values& params) { return scalar(t.db(), std::move(sql), params).toInt(); }
  // gtest builds a new fixture for each test, so each one starts from its own template copy and
  // stored answer groups do not leak into another test.
  TemplateCopy t;
};

// Only the year counts: 1 January and 31 December 1970 match, while 31 December 1970 and 1 January
// 1971, one day apart, do not. An unknown date matches nothing, not even another unknown date.
TEST_F(FunctionTest, CompareYearsHoldsTheSameYearOfBirth) {
  const struct {
    QVariant a, b;
    int expected;
  } cases[] = {
      {QDate(1970, 3, 15), QDate(1970, 3, 15), 1},
      {QDate(1970, 1, 1), QDate(1970, 12, 31), 1},
      {QDate(1970, 12, 31), QDate(1971, 1, 1), 0},
      {QDate(1970, 3, 15), QVariant(), 0},
      {QVariant(), QVariant(), 0},
  };
  // RDB$DATABASE holds exactly one row, so the SELECT evaluates the function once. EXPECT_EQ lets
  // the remaining cases run after a mismatch, and the message names the two dates.
  for (const auto& k : cases)
    EXPECT_EQ(call("SELECT UDF_COMPAREYEARS(CAST(:a AS DATE), CAST(:b AS DATE)) FROM RDB$DATABASE", {{"a", k.a}, {"b", k.b}}), k.expected)
        << k.a.toString().toStdString() << " / " << k.b.toString().toStdString();
}

// 5 March and 3 May 1970 match because day 5, month 3 turns into day 3, month 5 within the same
// year; the same swap against 1971 fails. A date such as 15 March has no swapped form, since there
// is no month 15, so it can match only itself. Unlike the year comparison, an equal day and month
// in another year is not enough.
TEST_F(FunctionTest, CompareDaysHoldsTheSameDayOrDayAndMonthSwapped) {
  const struct {
    QVariant a, b;
    int expected;
  } cases[] = {
      {QDate(1970, 3, 15), QDate(1970, 3, 15), 1},
      {QDate(1970, 3, 5), QDate(1970, 5, 3), 1},
      {QDate(1970, 3, 5), QDate(1971, 5, 3), 0},
      {QDate(1970, 3, 15), QDate(1970, 3, 16), 0},
      {QDate(1970, 3, 15), QDate(1971, 3, 15), 0},
      {QDate(1970, 3, 15), QVariant(), 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(call("SELECT UDF_COMPAREDAYS(CAST(:a AS DATE), CAST(:b AS DATE)) FROM RDB$DATABASE", {{"a", k.a}, {"b", k.b}}), k.expected)
        << k.a.toString().toStdString() << " / " << k.b.toString().toStdString();
}

// The second argument is left as a text literal without a CAST, so the conversion to a date
// happens on the way into the function.
TEST_F(FunctionTest, DatesMayComeAsTextInTheWorkstationsFormat) {
  // 15 cannot be a month, so a result of 1 shows that the text was read day first. The year
  // comparison below would hold with either order.
  EXPECT_EQ(call("SELECT UDF_COMPAREDAYS(CAST('1970-03-15' AS DATE), '15.03.1970') FROM RDB$DATABASE", {}), 1);
  EXPECT_EQ(call("SELECT UDF_COMPAREYEARS(CAST('1970-03-15' AS DATE), '01.01.1970') FROM RDB$DATABASE", {}), 1);
}

// The surname has to agree in full once case, Ё and outer blanks are set aside, so ИВАНОВ and
// ИВАНОВА differ. A name or patronymic may shrink to its initial, with or without a point, but the
// initial must fit: И goes with ИВАН, П does not. An empty or NULL patronymic is accepted against
// a full one, whereas an empty name is not. The QVariant fields built from plain literals are
// decoded as UTF-8, so the source must stay in that encoding.
TEST_F(FunctionTest, CompareFioHoldsTheSamePersonsNames) {
  const struct {
    const char* label;
    QVariant f1, n1, p1, f2, n2, p2;
    int expected;
  } cases[] = {
      {"equal", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1},
      {"letter case", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "иванов", "иван", "иванович", 1},
      {"Ё read as Е", "СЕМЁНОВ", "ПЁТР", "ФЁДОРОВИЧ", "СЕМЕНОВ", "ПЕТР", "ФЕДОРОВИЧ", 1},
      {"blanks", "ИВАНОВ ", " ИВАН", "ИВАНОВИЧ  ", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1},
      {"name initial", "ИВАНОВ", "И", "ИВАНОВИЧ", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1},
      {"initials with points", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "ИВАНОВ", "И.", "И.", 1},
      {"patronymic missing", "ИВАНОВ", "ИВАН", "", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1},
      {"patronymic null", "ИВАНОВ", "ИВАН", QVariant(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1},
      {"other name", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "ИВАНОВ", "ИГОРЬ", "ИВАНОВИЧ", 0},
      {"other initial", "ИВАНОВ", "П", "ИВАНОВИЧ", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 0},
      {"other patronymic", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "ИВАНОВ", "ИВАН", "ПЕТРОВИЧ", 0},
      {"name missing", "ИВАНОВ", "", "ИВАНОВИЧ", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 0},
      {"other surname", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "ИВАНОВА", "ИВАН", "ИВАНОВИЧ", 0},
      {"longest names", QString(30, QChar(u'Ж')), QString(30, QChar(u'Щ')), QString(50, QChar(u'Ю')),
       QString(30, QChar(u'Ж')), QString(30, QChar(u'Щ')), QString(50, QChar(u'Ю')), 1},
  };
  // Many rows share the same surname and name, so the label, not the values, identifies a failing
  // case.
  for (const auto& k : cases)
    EXPECT_EQ(call("SELECT UDF_COMPAREFIO(CAST(:f1 AS VARCHAR(100)), CAST(:n1 AS VARCHAR(100)), CAST(:p1 AS VARCHAR(100)), "
                   "CAST(:f2 AS VARCHAR(100)), CAST(:n2 AS VARCHAR(100)), CAST(:p2 AS VARCHAR(100))) FROM RDB$DATABASE",
                   {{"f1", k.f1}, {"n1", k.n1}, {"p1", k.p1}, {"f2", k.f2}, {"n2", k.n2}, {"p2", k.p2}}),
              k.expected)
        << k.label;
}

// Indexes count from 1, and 0 is the answer for a stored zero, an index outside the blob and a
// NULL blob alike. The two element widths also differ in sign: the single bytes 128 and 255 come
// back as positive numbers, while the word FE FF comes back as -2.
TEST_F(FunctionTest, ReadersTakeBytesAndLittleEndianWords) {
  const QByteArray zakl = bytes({5, 0, 255, 128, 1, 2, 3, 4, 5, 6});
  // Stored as 07 00 2C 01 FE FF 00 00 00 00. Index 2 covers the third and fourth bytes, 0x2C +
  // 0x01 * 256 = 300; index 6 lies past the five words although the blob has ten bytes.
  const QByteArray kd = words({7, 300, -2, 0, 0});
  // One byte per channel for twelve channels, with zero where a channel has no lead, so channels 4
  // and 12 read as 0 while still inside the blob.
  const QByteArray leads3 = bytes({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const struct {
    const char* label;
    db::SqlText sql;
    int index;
    QVariant blob;
    int expected;
  } cases[] = {
      {"first code", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 1, zakl, 5},
      {"a zero code", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 2, zakl, 0},
      {"code 255", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 3, zakl, 255},
      {"code 128", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 4, zakl, 128},
      {"tenth code", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 10, zakl, 6},
      {"beyond the blob", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 11, zakl, 0},
      {"index zero", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 0, zakl, 0},
      {"no blob", "SELECT UDF_READZAKL(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 1, QVariant(), 0},
      {"diagnosis 1", "SELECT UDF_READKD(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 1, kd, 7},
      {"diagnosis 2", "SELECT UDF_READKD(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 2, kd, 300},
      {"signed word", "SELECT UDF_READKD(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 3, kd, -2},
      {"word beyond", "SELECT UDF_READKD(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 6, kd, 0},
      {"medication", "SELECT UDF_READMED(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 1, words({42, 0, 0, 0, 0}), 42},
      {"lead of channel 3", "SELECT UDF_READLEADS(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 3, leads3, 3},
      {"no lead on channel 4", "SELECT UDF_READLEADS(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 4, leads3, 0},
      {"no lead on channel 12", "SELECT UDF_READLEADS(:i, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", 12, leads3, 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(call(k.sql, {{"i", k.index}, {"b", k.blob}}), k.expected) << k.label;
}

// A code of zero or below means no filter and passes every blob, a NULL or empty one included. A
// positive code must occur in the blob, so 40 against NULL gives 0.
TEST_F(FunctionTest, SearchDecFindsACodeAndPassesEverythingWithoutOne) {
  // The 9 sits in the tenth and last place behind a run of zeros, so finding it shows that the
  // search neither stops at the first zero nor misses the end.
  const QByteArray zakl = bytes({12, 40, 0, 0, 0, 0, 0, 0, 0, 9});
  const struct {
    int code;
    QVariant blob;
    int expected;
  } cases[] = {
      {40, zakl, 1}, {9, zakl, 1}, {41, zakl, 0}, {0, zakl, 1}, {-1, zakl, 1},
      {0, QVariant(), 1}, {40, QVariant(), 0}, {0, bytes({}), 1},
  };
  for (const auto& k : cases)
    EXPECT_EQ(call("SELECT UDF_SEARCHDEC(:c, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", {{"c", k.code}, {"b", k.blob}}), k.expected)
        << k.code;
}

// Each stored pair is a group and one of its codes. Group 3 holds 40 and 41 and matches through
// the 41 in the blob. Group 4 holds 0 and 77: the blob is full of zeros, yet the expected result
// is 0, so a zero code never counts as a hit. Group 5 has no codes and matches nothing, unlike the
// zero code of UDF_SEARCHDEC, which passes everything.
TEST_F(FunctionTest, SearchDecGroupUsesTheStoredAnswerGroups) {
  QString error;
  // ASSERT rather than EXPECT, since the cases below mean nothing without the stored groups.
  ASSERT_TRUE(db::storeAnswerGroups(t.db(), {{3, 40}, {3, 41}, {4, 0}, {4, 77}}, &error)) << error.toStdString();
  const QByteArray zakl = bytes({12, 41, 0, 0, 0, 0, 0, 0, 0, 0});
  const struct {
    int group;
    QVariant blob;
    int expected;
  } cases[] = {{3, zakl, 1}, {4, zakl, 0}, {5, zakl, 0}, {3, QVariant(), 0}, {4, bytes({0, 0}), 0}};
  for (const auto& k : cases)
    EXPECT_EQ(call("SELECT UDF_SEARCHDECGROUP(:g, CAST(:b AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", {{"g", k.group}, {"b", k.blob}}), k.expected)
        << k.group;

  // A new grouping replaces the old one.
  ASSERT_TRUE(db::storeAnswerGroups(t.db(), {{4, 12}}, &error)) << error.toStdString();
  // Group 3 matched this same blob before, so 0 shows its codes are gone; group 4 now matches
  // through the leading 12. The blob is never NULL here, so the parameter needs no CAST.
  EXPECT_EQ(call("SELECT UDF_SEARCHDECGROUP(3, :b) FROM RDB$DATABASE", {{"b", zakl}}), 0);
  EXPECT_EQ(call("SELECT UDF_SEARCHDECGROUP(4, :b) FROM RDB$DATABASE", {{"b", zakl}}), 1);
  // The four earlier pairs must be deleted, leaving just the new one in the table.
  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM ANSWER_GROUP").toInt(), 1);
}

}  // namespace
}  // namespace talvesk::test
