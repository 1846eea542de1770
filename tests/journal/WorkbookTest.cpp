/*
 * Covers the exports to xlsx: the choice of a file name, then the journal and the statistics
 * workbook. Both workbooks are written to a temporary folder and read back through readXlsx, so
 * the checks see the cells, merges and borders that are really in the file. Expected cell
 * addresses are written out, so a moved column or an extra row shows up as a failed check.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XlsxReader.h"
#include "journal/JournalWorkbook.h"
#include "journal/StatisticWorkbook.h"
#include "journal/Workbook.h"

namespace talvesk::journal {
namespace {

TEST(Workbook, FileNamesCarryTheTimeAndNeverOverwrite) {
  test::TempDir dir;
  const QDateTime t({2025, 2, 1}, {9, 5, 3});
  const auto first = exportFileName(dir / "xls", "Statistic", t);
  // The stamp is day, month, two-digit year, then hour, minute and second: 1 February 2025,
  // 09:05:03 becomes 010225090503.
  EXPECT_EQ(first.filename(), "Statistic_010225090503.xlsx");
  // A name counts as taken only once a file with it exists, so one is written before the same
  // moment is asked for again and yields the suffix _2.
  test::writeFile(first, "x");
  EXPECT_EQ(exportFileName(dir / "xls", "Statistic", t).filename(), "Statistic_010225090503_2.xlsx");
}

TEST(Workbook, JournalRowsInTheRangesOfTheLayout) {
  test::TempDir dir;
  JournalWorkbookInput in;
  in.versionTitle = "ТАЛВЕСК-12";
  in.organisation = "БОЛЬНИЦА";
  in.start = {2024, 3, 1};
  in.end = {2024, 3, 5};
  // Only the third flag is set, which brings in the comment column. The address and heart-rate
  // columns stay out, and the diagnosis moves left to J.
  in.layout = {false, false, true};
  JournalRow r;
  r.studyId = 17;
  r.surname = "ИВАНОВ";
  r.name = "ИВАН";
  r.patronymic = "ИВАНОВИЧ";
  r.inputDateTime = QDateTime({2024, 3, 5}, {10, 0});
  r.birthDate = {1960, 1, 1};
  r.gender = 0;
  r.comment = "КОНТРОЛЬ";
  in.rows = {r};
  // Diagnoses are matched to rows by position, one text for each row.
  in.diagnoses = {"ОБСЛЕДОВАНИЕ"};
  QString error;
  ASSERT_TRUE(writeJournalWorkbook(dir / "j.xlsx", in, &error)) << error.toStdString();
  const test::XlsxContent x = test::readXlsx(dir / "j.xlsx");
  EXPECT_EQ(x.text("H1"), "\"ТАЛВЕСК-12\"");
  EXPECT_EQ(x.at("H1")->fontSize, 7);
  EXPECT_EQ(x.text("A3"), "Журнал регистрации ЭКГ с 01.03.24 по 05.03.24");
  EXPECT_EQ(x.text("J5"), "Диагноз");  // where the address would have begun
  EXPECT_EQ(x.text("N5"), "Комментарий");
  EXPECT_EQ(x.text("A6"), "17");
  EXPECT_EQ(x.at("A6")->type, "s");  // every value is text
  // Each part of the name is followed by a space, the last one included, so the trailing space
  // belongs to the expected text.
  EXPECT_EQ(x.text("B6"), "ИВАНОВ ИВАН ИВАНОВИЧ ");
  EXPECT_EQ(x.text("I6"), "Ж");
  EXPECT_EQ(x.text("J6"), "ОБСЛЕДОВАНИЕ");
  for (const char* m : {"B6:E6", "F6:G6", "J6:M6", "N6:R6", "B5:E5"}) EXPECT_TRUE(x.merges.contains(m)) << m;
  EXPECT_EQ(x.at("A6")->edges, unsigned(EdgesAll));
  EXPECT_EQ(x.at("H6")->edges, unsigned(EdgesAll));
  // at() gives null for a cell that is not in the sheet, whereas text() would give an empty string
  // and could not tell it from a blank cell.
  EXPECT_EQ(x.at("S6"), nullptr);  // no heart-rate column
}

TEST(Workbook, StatisticTablesOfEightAreasAndTheFindings) {
  test::TempDir dir;
  StatisticQuery q;
  q.year = 2024;
  q.sex = SexFilter::Female;
  StatisticCounts c;
  c.start = {2024, 1, 1};
  c.end = {2024, 12, 31};
  c.total = c.females = 20;
  // Area i gets the count i, so a number found in a count column also tells which area it belongs
  // to: O10 holds 8 next to the name of area 8.
  for (int i = 1; i <= 8; ++i) c.areas.push_back({QStringLiteral("Участок %1").arg(i), i});
  // The findings hold pointers to these two nodes, so both must live until the workbook has been
  // written.
  FindingNode section{1, 0, 0, {10}, "", ""}, answer{1, 0, 10, {10}, "Синусовая тахикардия", "выраженная"};
  c.findings = {{&section, 6, 6, 0}, {&answer, 2, 6, 1}};
  StatisticLayoutOptions o;
  o.areaTable = true;
  QString error;
  ASSERT_TRUE(writeStatisticWorkbook(dir / "s.xlsx", "\"T\"", q, c, o, &error)) << error.toStdString();
  const test::XlsxContent x = test::readXlsx(dir / "s.xlsx");
  EXPECT_EQ(x.text("A3"), "Статистика за 2024 год (c 01.01.2024 по 31.12.2024).");
  EXPECT_EQ(x.text("A5"), " Обследовано пациентов женского пола: 20");
  EXPECT_EQ(x.text("A4"), "");
  EXPECT_EQ(x.text("A7"), "Из них по участкам:");
  EXPECT_TRUE(x.merges.contains("A7:O7"));
  EXPECT_EQ(x.text("G8"), "Участок");
  // rowsPerCol 3: areas 1..3 in A..E, 4..6 in F..J, 7 and 8 in K..O.
  EXPECT_EQ(x.text("B9"), " Участок 1");
  EXPECT_EQ(x.text("F9"), "4");
  EXPECT_EQ(x.text("L10"), " Участок 8");
  EXPECT_EQ(x.text("O10"), "8");
  // Eight areas in three groups need three rows, 9 to 11. Row 11 is therefore the last row of the
  // two full groups and carries their bottom edge.
  EXPECT_EQ(x.at("A11")->edges, unsigned(EdgeLeft | EdgeRight | EdgeBottom));
  EXPECT_EQ(x.at("F11")->edges, unsigned(EdgeLeft | EdgeRight | EdgeBottom));
  EXPECT_EQ(x.at("K10")->edges, unsigned(EdgeLeft | EdgeRight));  // the third group ends without its bottom edge
  EXPECT_EQ(x.at("A9")->edges, unsigned(EdgeLeft | EdgeRight));
  // Findings: caption in row 13 (one empty row after the table), headings in 14..15.
  EXPECT_TRUE(x.merges.contains("A13:P13"));
  EXPECT_TRUE(x.merges.contains("B14:J15"));
  EXPECT_EQ(x.text("K14"), "Пациентов\r\nс нарушением");
  EXPECT_EQ(x.text("B16"), "Нарушения ритма");
  EXPECT_TRUE(x.at("B16")->bold);
  EXPECT_EQ(x.text("M16"), "-");
  // 6 patients of the 20 examined make 30.00 percent. The section row has a dash in M, where an
  // answer shows its share of the section.
  EXPECT_EQ(x.text("O16"), "30.00");
  EXPECT_EQ(x.text("A17"), "1");
  EXPECT_EQ(x.text("B17"), " Синусовая тахикардия (выраженная)");
  EXPECT_FALSE(x.at("B17")->bold);
  // 2 patients with this answer out of the 6 in its section: 33.33 percent.
  EXPECT_EQ(x.text("M17"), "33.33");
  EXPECT_EQ(x.at("P17")->edges, unsigned(EdgesAll));
}

}  // namespace
}  // namespace talvesk::journal
