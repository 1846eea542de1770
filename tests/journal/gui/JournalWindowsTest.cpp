#include <gtest/gtest.h>

#include <QComboBox>

#include "WorkstationFixture.h"
#include "core/IniFile.h"
#include "journal/JournalWindows.h"
#include "journal/StatisticRows.h"

namespace talvesk::journal {
namespace {

using test::JournalWorkstation;

TEST(JournalWindow, OpensOnTheDatabaseAndRebuildsOnEveryChange) {
  test::qtApp();
  JournalWorkstation w;
  const int a = test::addPatient(w.work(), "ЯКОВЛЕВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 1},
                                 {{"ADDRESS", QStringLiteral("УЛ. САДОВАЯ")}});
  const int b = test::addPatient(w.work(), "АНДРЕЕВ", "ПЁТР", "ПЕТРОВИЧ", 0, {1970, 1, 1});
  test::addStudy(w.work(), a, {{2024, 3, 5}, {10, 0}});
  test::addStudy(w.work(), b, {{2024, 3, 6}, {11, 0}});
  test::addStudy(w.work(), b, {{2024, 4, 1}, {9, 0}});  // outside the dates

  TFLog window(w.state, nullptr);
  window.eStartDate->setDate({2024, 3, 1});
  window.eEndDate->setDate({2024, 3, 31});
  window.show();
  QStringList header = window.rvHeader->toPlainText().split('\n');
  ASSERT_EQ(header.size(), 5);
  EXPECT_EQ(header[2], "Журнал регистрации ЭКГ с 01.03.24 по 31.03.24");
  QStringList lines = window.rvLog->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains("АНДРЕЕВ"));  // by name
  EXPECT_TRUE(lines[1].contains("ЯКОВЛЕВ"));
  EXPECT_TRUE(lines[1].contains("УЛ. САДОВАЯ"));

  window.cbSort->setCurrentIndex(1);
  lines = window.rvLog->toPlainText().split('\n');
  EXPECT_TRUE(lines[0].contains("ЯКОВЛЕВ"));  // by number
  window.chJournalVyvodAddress->setChecked(false);
  EXPECT_FALSE(window.rvLog->toPlainText().contains("УЛ. САДОВАЯ"));
  EXPECT_FALSE(window.rvHeader->toPlainText().contains("Адрес"));
  window.eEndDate->setDate({2024, 4, 30});
  EXPECT_EQ(window.rvLog->toPlainText().split('\n').size(), 4);

  const IniFile ini(w.ini());
  EXPECT_EQ(ini.readString("options", "JournalSort", ""), "1");
  EXPECT_EQ(ini.readString("options", "JournalVyvodAddress", ""), "0");
  EXPECT_TRUE(w.messages.entries.empty());
}

TEST(StatisticWindow, OpensOnTheNewestYearAndShowsItsReport) {
  test::qtApp();
  JournalWorkstation w;
  for (auto [when, male] : {std::pair{QDateTime({2023, 5, 1}, {9, 0}), true},
                            std::pair{QDateTime({2024, 2, 1}, {9, 0}), true},
                            std::pair{QDateTime({2024, 3, 1}, {9, 0}), false},
                            std::pair{QDateTime({2024, 3, 2}, {9, 0}), false}}) {
    Examination e;
    e.when = when;
    e.male = male;
    e.birthYear = 1960;
    QString error;
    ASSERT_TRUE(AddExamination(w.work(), e, "Б", &error)) << error.toStdString();
  }
  TFStatistic window(w.state, nullptr);
  window.show();
  auto* years = window.findChild<QComboBox*>();
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(years->count(), 2);
  EXPECT_EQ(years->currentText(), "2024");
  QString report = window.Memo->toPlainText();
  EXPECT_TRUE(report.contains("Статистика за 2024 год (c 01.01.2024 по 31.12.2024).")) << report.toStdString();
  EXPECT_TRUE(report.contains("Всего проведено обследований: 3"));
  EXPECT_TRUE(report.contains(" • Пациентов женского пола: 2"));

  years->setCurrentText("2023");
  window.model().buildReport(*window.Memo->document());
  report = window.Memo->toPlainText();
  EXPECT_TRUE(report.contains("Всего проведено обследований: 1")) << report.toStdString();
  EXPECT_TRUE(w.messages.entries.empty());
}

}  // namespace
}  // namespace talvesk::journal
