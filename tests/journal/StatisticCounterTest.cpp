/*
 * These tests check CountStatistics as a pure calculation: rows, names and finding nodes go in,
 * and counts come out without a database. Rows come from row() and the period from march2024(),
 * and each test changes only the fields it is about. The counts fall into totals by sex, areas
 * merged by name, and findings counted either by patient or by occurrence. The remaining checks
 * cover the day numbers, date clamping, percentages and column heights used around the count.
 */
#include <gtest/gtest.h>

#include "journal/StatisticCounter.h"

namespace talvesk::journal {
namespace {

// Codes is filled from the front, and what is not given stays 0, meaning no answer. The list is
// not checked against the size of Codes, so it must not be longer.
StatisticRow row(QDate day, int birthYear, int gender, int area, std::initializer_list<int> codes = {}) {
  StatisticRow r;
  r.ExamDate = dayNumber(day);
  r.BirthYear = std::int16_t(birthYear);
  r.Gender = std::uint8_t(gender);
  r.AreaCode = area;
  r.DoctorCode = 0;
  std::size_t i = 0;
  for (int c : codes) r.Codes[i++] = std::uint8_t(c);
  return r;
}

// The ages the tests expect are 2024 minus the birth year, so a person born in 1980 counts as 44.
StatisticQuery march2024() {
  StatisticQuery q;
  q.year = 2024;
  q.startMonth = 3;
  q.startDay = 1;
  q.endMonth = 3;
  q.endDay = 31;
  q.currentYear = 2024;
  return q;
}

TEST(StatisticCounter, DayNumbersCountFromThe30thOfDecember1899) {
  EXPECT_EQ(dayNumber(QDate(2004, 1, 1)), 37987);
  EXPECT_EQ(dateOfDayNumber(37987), QDate(2004, 1, 1));
}

TEST(StatisticCounter, SelectsThePeriodSexAndAgeWithBothBoundsIncluded) {
  const std::vector<StatisticRow> rows = {
      row({2024, 2, 29}, 1960, 1, 0),  // before the period
      row({2024, 3, 1}, 1960, 1, 0),   // first day
      row({2024, 3, 31}, 1980, 0, 0),  // last day
      row({2024, 4, 1}, 1960, 1, 0),   // after
      row({2024, 3, 15}, 2000, 0, 0),
  };
  struct Case {
    SexFilter sex;
    // A bound of 0 is switched off: with 0 and 0 all three rows of March count, and with 30 and 0
    // there is no upper limit.
    int minAge, maxAge;
    int total, males, females;
  } cases[] = {
      {SexFilter::Any, 0, 0, 3, 1, 2},
      {SexFilter::Male, 0, 0, 1, 1, 0},
      {SexFilter::Female, 0, 0, 2, 0, 2},
      {SexFilter::Any, 44, 44, 1, 0, 1},   // exactly 44 years: born 1980
      {SexFilter::Any, 30, 0, 2, 1, 1},    // 64 and 44
      {SexFilter::Any, 0, 24, 1, 0, 1},    // only the 24-year-old
  };
  for (const Case& c : cases) {
    // The query starts afresh for each case, so no filter carries over from the one before.
    StatisticQuery q = march2024();
    q.sex = c.sex;
    q.minAge = c.minAge;
    q.maxAge = c.maxAge;
    const StatisticCounts s = CountStatistics(rows, {}, {}, q);
    EXPECT_EQ(s.total, c.total) << c.minAge << ".." << c.maxAge;
    EXPECT_EQ(s.males, c.males);
    EXPECT_EQ(s.females, c.females);
  }
}

TEST(StatisticCounter, AnInvertedPeriodSelectsNothing) {
  StatisticQuery q = march2024();
  // The period now runs from 1 May to 31 March. The result says so through periodValid, which sets
  // it apart from a valid period without studies.
  q.startMonth = 5;
  const StatisticCounts s = CountStatistics({row({2024, 3, 10}, 1960, 1, 0)}, {}, {}, q);
  EXPECT_FALSE(s.periodValid);
  EXPECT_EQ(s.total, 0);
}

TEST(StatisticCounter, AreasWithoutANameAndUnknownIdsGoToTheNotSetSlotAndNamesMergeAcrossIds) {
  YearNames names;
  // The names of ids 5 and 9 differ only in case and are one area in the result, shown in the
  // spelling of id 5.
  names.areaById = {{3, QStringLiteral("Второй")}, {5, QStringLiteral("ПЕРВЫЙ")}, {9, QStringLiteral("первый")}};
  // The list is derived from areaById, so it has to be built after the map is filled.
  names.areas = sortedNames(names.areaById);
  const std::vector<StatisticRow> rows = {row({2024, 3, 2}, 1960, 1, 3), row({2024, 3, 2}, 1960, 1, 5),
                                          row({2024, 3, 2}, 1960, 1, 9), row({2024, 3, 2}, 1960, 1, 0),
                                          row({2024, 3, 2}, 1960, 1, 7),  // id with no name (empty)
                                          row({2024, 3, 2}, 1960, 1, -1)};
  const StatisticCounts s = CountStatistics(rows, names, {}, march2024());
  ASSERT_EQ(s.areas.size(), 2u);
  EXPECT_EQ(s.areas[0].name, QStringLiteral("Второй"));
  EXPECT_EQ(s.areas[0].count, 1);
  EXPECT_EQ(s.areas[1].name, QStringLiteral("ПЕРВЫЙ"));
  EXPECT_EQ(s.areas[1].count, 2);  // ids 5 and 9 carry one name
  // These three are the rows with the area codes 0, 7 and -1.
  EXPECT_EQ(s.areasNotSet, 3);
}

TEST(StatisticCounter, SectionsCountPatientsAndAnswersCountOccurrences) {
  // The first three numbers are section, group and code. A code of 0 marks a heading: of a section
  // if the group is 0 too, otherwise of a group. The list holds the codes counted under the node,
  // so a heading repeats those of its answers.
  std::vector<FindingNode> nodes = {
      {1, 0, 0, {10, 11, 12}, "", ""},
      {1, 0, 10, {10}, "Синусовая тахикардия", ""},
      {1, 2, 0, {11, 12}, "  Экстрасистолия  ", ""},
      {1, 2, 11, {11}, "Желудочковая экстрасистолия", "частая"},
      {1, 2, 12, {12}, "Наджелудочковая экстрасистолия", ""},
      {4, 0, 0, {40}, "", ""},
      {4, 0, 40, {40}, "Нарушение реполяризации", ""},
  };
  const std::vector<StatisticRow> rows = {
      row({2024, 3, 5}, 1960, 1, 0, {10, 11}),  // two answers of section 1
      row({2024, 3, 6}, 1960, 0, 0, {12}),
      row({2024, 3, 7}, 1960, 0, 0, {}),
  };
  const StatisticCounts s = CountStatistics(rows, {}, nodes, march2024());
  EXPECT_EQ(s.total, 3);
  // The first row has two answers of section 1 but adds one to the section, so three occurrences
  // give a count of 2.
  EXPECT_EQ(s.sectionCounts[1], 2);
  EXPECT_EQ(s.groupCounts[2], 2);
  // Each row has ten places for codes, of which 8, 9 and 10 are empty here, 27 in all.
  EXPECT_EQ(s.codeCounts[0], 10 - 2 + 10 - 1 + 10);  // zeros are counted too, for nothing
  ASSERT_EQ(s.findings.size(), 5u);  // section 4 has no occurrence
  EXPECT_TRUE(s.findings[0].node->isSection());
  EXPECT_EQ(s.findings[0].count, 2);  // patients, not the 3 occurrences
  // Numbers are given to answers only and run on across the group heading: code 10 gets 1, and
  // codes 11 and 12 inside the group get 2 and 3.
  EXPECT_EQ(s.findings[1].number, 1);
  EXPECT_EQ(s.findings[1].count, 1);
  EXPECT_TRUE(s.findings[2].node->isGroup());
  EXPECT_EQ(s.findings[2].count, 2);
  EXPECT_EQ(s.findings[3].number, 2);
  EXPECT_EQ(s.findings[4].number, 3);
  // The share is taken of the section's patients, not of all studies: 1 of 2 gives 50.00, where 1
  // of the 3 studies would give 33.33.
  EXPECT_EQ(formatPercent(percentOf(s.findings[1].count, s.findings[1].sectionCount), QLatin1Char('.')),
            QStringLiteral("50.00"));
  EXPECT_EQ(formatPercent(percentOf(1, 3), QLatin1Char(',')), QStringLiteral("33,33"));
  // A base of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(formatPercent(percentOf(2, 0), QLatin1Char('.')), QStringLiteral("0.00"));
}

TEST(StatisticCounter, PeriodClampingAndRowsPerColumn) {
  EXPECT_EQ(ClampMonthDay(2024, 2, 31), QDate(2024, 2, 29));
  EXPECT_EQ(ClampMonthDay(2023, 2, 31), QDate(2023, 2, 28));
  // The month is brought into 1 to 12 and the day into the length of that month, so 0 and 0 become
  // 1 January.
  EXPECT_EQ(ClampMonthDay(2023, 0, 0), QDate(2023, 1, 1));
  EXPECT_EQ(ClampMonthDay(2023, 13, 5), QDate(2023, 12, 5));
  // The height is the count divided by three and rounded up: 7, 8 and 9 entries need 3 rows, and
  // 10 need 4.
  EXPECT_EQ(rowsPerColumn(7), 3);
  EXPECT_EQ(rowsPerColumn(8), 3);
  EXPECT_EQ(rowsPerColumn(9), 3);
  EXPECT_EQ(rowsPerColumn(10), 4);
  EXPECT_EQ(rowsPerColumn(1), 1);
}

}  // namespace
}  // namespace talvesk::journal
