/*
 * Checks the pure rules behind the study search, the study list and database growth, with no
 * database opened. Most cases are tables of inputs and expected results, with the edges of each
 * range placed side by side. The tests are independent of one another, but within the search and
 * catalogue tests each step builds on the state left by the one before.
 */
#include <gtest/gtest.h>

#include "archive/DatabaseGrowth.h"
#include "archive/SearchConditions.h"
#include "archive/StudyCatalog.h"
#include "archive/StudyListModel.h"

namespace talvesk::archive {
namespace {

TEST(SearchConditionsTest, BirthYearEntries) {
  struct Case {
    const char* text;
    // -1 is a real result, the value parseBirthYear returns for blank text; 0 is only this table's
    // mark for a case in which no year may come back.
    int year;  // -1 empty, 0 refused
    const char* message;
  };
  // Two-digit years take one rule everywhere: up to this year's digits this century.
  const Case cases[] = {{"", -1, ""},          {"  ", -1, ""},     {"5", 2005, ""},  {"24", 2024, ""},
                        {"25", 1925, ""},      {"99", 1999, ""},   {"1985", 1985, ""}, {"1880", 1880, ""},
                        {"2100", 2100, ""},    {"1879", 0, "Задан некорректный год рождения"},
                        {"2101", 0, "Задан некорректный год рождения"}, {"12a", 0, "Должно быть число!"}};
  for (const auto& k : cases) {
    // With 2024 as the current year, 24 becomes 2024 and 25 becomes 1925. Full years are accepted
    // from 1880 to 2100, both ends included.
    const BirthYearInput in = parseBirthYear(QString::fromUtf8(k.text), 2024);
    SCOPED_TRACE(k.text);
    if (k.year == 0) {
      EXPECT_FALSE(in.year.has_value());
      // The text may arrive as an error or as a warning; joining the two checks the wording
      // without fixing which.
      EXPECT_EQ(in.error + in.warning, QString::fromUtf8(k.message));
    } else {
      EXPECT_EQ(in.year, k.year);
    }
  }
}

TEST(SearchConditionsTest, ReferenceListIds) {
  struct Case {
    int index;
    const char* shown;
    const char* entry;
    int id;
    int expected;
  };
  // The id counts only if the shown text equals the entry at the index. Empty text gives -1, and
  // text that differs, even a beginning such as ПЕТ, gives -2.
  const Case cases[] = {{3, "ПЕТРОВ", "ПЕТРОВ", 17, 17}, {0, "-", "-", 0, 0},      {3, "", "ПЕТРОВ", 17, -1},
                        {3, "ПЕТ", "ПЕТРОВ", 17, -2},    {0, "СИДОРОВ", "-", 0, -2}, {0, "", "-", 0, -1}};
  for (const auto& k : cases)
    EXPECT_EQ(referenceId(k.index, QString::fromUtf8(k.shown), QString::fromUtf8(k.entry), k.id), k.expected)
        << k.shown;
}

TEST(SearchConditionsTest, KindOfTheConditions) {
  SearchConditions s;
  TFilter f;
  EXPECT_EQ(SetSearchFilter(s, f), 0);
  f.Name = "  иванов ";
  // A name alone gives kind 3, and the copy kept in `s` is trimmed and put in capitals.
  EXPECT_EQ(SetSearchFilter(s, f), 3);
  EXPECT_EQ(s.filter.Name, QStringLiteral("ИВАНОВ"));
  // 0 is a doctor condition like any other id and turns the kind to 1 although the name is still
  // set; -1 below removes it again.
  f.DoctorId = 0;
  EXPECT_EQ(SetSearchFilter(s, f), 1);
  f.DoctorId = -1;
  // Code 0 is a valid finding, so a set holding only 0 must not pass for an empty one.
  s.findings.ResultFilterCodes = {0};  // "Отказ"
  EXPECT_EQ(SetSearchFilter(s, f), 1);
  s.findings = {};
  s.Talvesk3Only = true;
  EXPECT_EQ(SetSearchFilter(s, TFilter{}), 1);
}

TEST(StudyCatalogTest, HoldsTheCodesAndCountsNoEntries) {
  TCatalogArr cat;
  int current = 0;
  TCatalogArr::LoadOnePacientRec(57, current);
  EXPECT_EQ(current, 57);
  // The larger number is kept: 12 does not replace 57.
  TCatalogArr::LoadOnePacientRec(12, current);
  EXPECT_EQ(current, 57);
  TCatalogArr::CodeSet codes;
  codes.set(3).set(7).set(41);
  cat.SetCodeSet(codes);
  EXPECT_EQ(cat.Codes().count(), 3u);
  EXPECT_TRUE(cat.Contains(41));
  // Three codes are set, yet Count is 0: it does not count codes.
  EXPECT_EQ(cat.Count(), 0);
  cat.SetCodeSet({});
  EXPECT_EQ(cat.Codes().count(), 0u);
}

TEST(DatabaseGrowthTest, AFileIsAddedOnlyNearTheEndOfTheLastOne) {
  struct Case {
    int pageSize;
    long long pages;
    int files;
    const char* statement;
  };
  // With P pages per file, the new file gets number files + 1 and starts at (files + 1) * (P - 1),
  // so 2 * 524287 = 1048574 for the second. The rows fit a threshold of nine tenths of P: 471859.2
  // for P = 524288, so 471859 gives nothing and 471860 gives a statement. With one file already
  // added, 996148 leaves 471860 after P is taken off.
  const Case cases[] = {
      {4096, 471860, 0, "ALTER DATABASE ADD FILE '/db/W12.fd1' STARTING AT PAGE 524287"},
      {4096, 524286, 0, "ALTER DATABASE ADD FILE '/db/W12.fd1' STARTING AT PAGE 524287"},
      {4096, 471859, 0, nullptr},
      {8192, 235930, 0, "ALTER DATABASE ADD FILE '/db/W12.fd1' STARTING AT PAGE 262143"},
      {8192, 262142, 0, "ALTER DATABASE ADD FILE '/db/W12.fd1' STARTING AT PAGE 262143"},
      {8192, 235929, 0, nullptr},
      {4096, 524287, 1, "ALTER DATABASE ADD FILE '/db/W12.fd2' STARTING AT PAGE 1048574"},
      {4096, 996148, 1, "ALTER DATABASE ADD FILE '/db/W12.fd2' STARTING AT PAGE 1048574"},
      {4096, 1048573, 1, "ALTER DATABASE ADD FILE '/db/W12.fd2' STARTING AT PAGE 1048574"},
      {4096, 524288, 1, nullptr},
      {4096, 996147, 1, nullptr},
      {4096, 500000, 1, nullptr},  // page count div (P - 1) differs from the file count
  };
  // A file holds 2 GiB: 524288 * 4096 and 262144 * 8192 are both 2147483648 bytes.
  EXPECT_EQ(pagesPerFile(4096), 524288);
  EXPECT_EQ(pagesPerFile(8192), 262144);
  for (const auto& k : cases) {
    const auto s = growthStatement(k.pageSize, k.pages, k.files, "/db/W12.fdb");
    if (k.statement) {
      EXPECT_EQ(s, QString::fromUtf8(k.statement)) << k.pages;
    } else {
      EXPECT_FALSE(s) << k.pages;
    }
  }
  // A quote in the server path cannot end the file name.
  EXPECT_EQ(growthStatement(4096, 471860, 0, "/o'hara/W12.fdb"),
            QStringLiteral("ALTER DATABASE ADD FILE '/o''hara/W12.fd1' STARTING AT PAGE 524287"));
  EXPECT_FALSE(needsGrowthCheck());
}

TEST(StudyListColumnsTest, CaptionsAndWidths) {
  ListOptions o;
  const char* captions[] = {" № ", "Ф. И. О.", "Дата", "Г. р.", "Пол", "Закл.", "Комментарий", "Врач", "Участок",
                            "Отделение", "Место работы", "Источник", "Консультант"};
  for (int i = 0; i < kListColumns; ++i) EXPECT_EQ(columnCaption(i, o), QString::fromUtf8(captions[i]));
  o.VvPalata = true;
  EXPECT_EQ(columnCaption(8, o), QStringLiteral("Палата"));
  const auto w = columnWidths(1000, o);  // weights of sum 976 with 9..12 hidden
  // The division drops the remainder: 70000 / 976 gives 71 and 220000 / 976 gives 225, so the
  // widths can add up to slightly less than the total.
  EXPECT_EQ(w[0], 70 * 1000 / 976);
  EXPECT_EQ(w[6], 220 * 1000 / 976);
  EXPECT_EQ(w[9], 0);
  EXPECT_EQ(w[12], 0);
  // These four options bring back columns 9 to 12, which had width 0 above.
  o.VvOtdel = o.ShWork = o.ShSource = o.ShowConsultant = true;
  EXPECT_EQ(columnWidths(1496, o)[12], 130);
  EXPECT_EQ(countLine(0, true), QStringLiteral("Список пациентов. Найдено записей - 0   Локальная база"));
  EXPECT_EQ(countLine(7, false), QStringLiteral("Список пациентов. Найдено записей - 7   Городской архив"));
}

}  // namespace
}  // namespace talvesk::archive
