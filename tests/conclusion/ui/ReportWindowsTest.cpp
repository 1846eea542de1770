/*
 * Runs the two report windows from their fields to the finished lines. The studies go into a test
 * database, and for the comparison with the doctor the same ids also go into code.dta and a batch
 * file. The windows open the report through a callback, which a ReportReader answers: it keeps the
 * lines and counts the runs, so a refused request shows as an unchanged count. Within a test the
 * window is shown again for further requests, and the count carries on from one to the next.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ConclusionUiFixture.h"
#include "ReportFiles.h"
#include "conclusion/ui/ReportWindows.h"

namespace talvesk::conclusionui {
namespace {

// The clock is fixed because the tactics report prints it in its header. Both callbacks are made
// per call, and the connection one refers to f, which has to outlive the window.
ReportContext reportContext(test::ConclusionUiDb& f) {
  return {[&f](QString*) -> db::Connection* { return &f.c(); }, f.messages,
          [] { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); }};
}

// Runs the report window by reading its lines; every other dialog is cancelled.
struct ReportReader {
  int operator()(QDialog& d) {
    auto* report = qobject_cast<TForm11*>(&d);
    // Another kind of dialog is not counted, so runs stands for reports alone.
    if (!report) return QDialog::Rejected;
    ++runs;
    // Copied while the dialog is at hand; the test reads the lines after the click has returned,
    // and a later run replaces them.
    lines = report->lines();
    return QDialog::Accepted;
  }
  int runs = 0;
  QStringList lines;
};

TEST(CompareTaktWindowTest, TicksAndTheDynamicsFilterGiveTheReport) {
  test::ConclusionUiDb f;  // one patient with a study of tactic 0, grade 0
  db::Connection& c = f.c();
  const int p1 = test::addPatient(c, QStringLiteral("СИДОРОВ"), QStringLiteral("ПЁТР"), QStringLiteral("ИЛЬИЧ"));
  // The report prints these tactics eight lower: 15 as 7 and 11 as 3. The check boxes ticked
  // below, 7 and 3, have the same numbers.
  const int s1 = test::addStudy(c, p1, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {{"TAKT", 15}, {"CITO", 3}});
  const int s2 = test::addStudy(c, p1, QDateTime(QDate(2024, 1, 2), QTime(9, 0)), {{"TAKT", 11}, {"CITO", 3}});
  // Only the second study gets the dynamics finding, so the filter further down has one study to
  // keep and one to drop.
  test::run(c, "UPDATE study SET z_d2 = 60 WHERE id = :id", {{"id", s2}});
  // The fixture's own patient has the lowest id. The interval opens on it and includes it, but its
  // tactic 0 and grade 0 match none of the ticks.
  const int first = test::scalar(c, "SELECT MIN(id) FROM pacient").toInt();

  const auto entries = test::sampleFindingEntries();
  // Shared, so that a copy of the callback held by the window and the test see the same count and
  // lines.
  auto reader = std::make_shared<ReportReader>();
  TFCompareTakt w(reportContext(f), entries, nullptr, [reader](QDialog& d) { return (*reader)(d); });
  w.prepare();
  w.show();
  EXPECT_EQ(w.From->value(), first);
  EXPECT_EQ(w.ToN->value(), p1);
  EXPECT_EQ(w.dynamicsFilter->part->currentText(), QStringLiteral("все"));
  EXPECT_FALSE(w.dynamicsFilter->groups->isEnabled());

  // Nothing ticked: the tactic is asked for first, and no report is made.
  QTest::mouseClick(w.RzButton2, Qt::LeftButton);
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].text, "Выберите тактику!");
  EXPECT_EQ(reader->runs, 0);
  EXPECT_TRUE(w.isVisible());

  QTest::mouseClick(w.CGTaktika[3], Qt::LeftButton);
  QTest::mouseClick(w.CGTaktika[7], Qt::LeftButton);
  QTest::mouseClick(w.CGCito[3], Qt::LeftButton);
  QTest::mouseClick(w.RzButton2, Qt::LeftButton);
  ASSERT_EQ(reader->runs, 1);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  const QStringList header{"Сравнение тактик и отд. ЭКГ",
                           QStringLiteral("у пациентов с %1 по %2 от 05.03.2024 12:00:00").arg(first).arg(p1),
                           "Тактика 11  15  отд. ЭКГ 3  ", "ФИО\t\tТакт.\tЗакл."};
  EXPECT_EQ(reader->lines, (header + QStringList{"СИДОРОВ ПЁТР ИЛЬИЧ", QStringLiteral("\t%1\t7\t3").arg(s1),
                                                QStringLiteral("\t%1\t3\t3").arg(s2)}));

  // The dynamics filter on its only dynamics finding keeps the study that has it.
  w.show();
  // Section 1 on the dynamics side leaves "<все>" and answer 60, hence two groups. Choosing the
  // second narrows the filter to {60}; the ticks from before still hold, as the unchanged header
  // shows.
  w.dynamicsFilter->part->setCurrentIndex(1);
  EXPECT_TRUE(w.dynamicsFilter->groups->isEnabled());
  EXPECT_EQ(w.dynamicsFilter->groups->count(), 2);
  w.dynamicsFilter->groups->setCurrentIndex(1);
  QTest::mouseClick(w.RzButton2, Qt::LeftButton);
  ASSERT_EQ(reader->runs, 2);
  EXPECT_EQ(reader->lines, (header + QStringList{"СИДОРОВ ПЁТР ИЛЬИЧ", QStringLiteral("\t%1\t3\t3").arg(s2)}));

  // An interval upside down is refused before anything is read.
  w.show();
  w.From->setValue(10);
  w.ToN->setValue(5);
  f.messages.entries.clear();
  QTest::mouseClick(w.RzButton2, Qt::LeftButton);
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].text, "Неправильно задан интервал!");
  EXPECT_EQ(reader->runs, 2);
}

TEST(DiffShowDocWindowTest, ContinueListsThePatientsWhoseEcgsDifferFromTheDoctor) {
  test::ConclusionUiDb f;
  db::Connection& c = f.c();
  const int p1 = test::addPatient(c, QStringLiteral("СИДОРОВ"), QStringLiteral("ПЁТР"), QStringLiteral("ИЛЬИЧ"));
  const int p2 = test::addPatient(c, QStringLiteral("КУЗНЕЦОВА"), QStringLiteral("АННА"), QStringLiteral("ПАВЛОВНА"));
  std::vector<int> s;
  // The first two studies belong to p1 and the last two to p2, a day apart, so each patient has
  // one ECG that is listed and one that is dropped.
  for (int i = 0; i < 4; ++i)
    s.push_back(test::addStudy(c, i < 2 ? p1 : p2, QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0))));
  // The doctor against the program: s0 14 (6 once reduced) against 6, dropped;
  // s1 0 against 5, with the dynamics finding 60; s2 11 (3) against 1, with the
  // single-ECG finding 20; s3 0 against 2, dropped (both within 0..2).
  test::ReportFiles files({{s[0], 14, -1, 6, 0, 0},
                           {s[1], 0, -1, 5, 60, 0},
                           {s[2], 11, -1, 1, 0, 20},
                           {s[3], 0, -1, 2, 0, 0}});
  const auto entries = test::sampleFindingEntries();
  auto reader = std::make_shared<ReportReader>();
  auto model = std::make_unique<DiffShowDocModel>(files.dir.path(), "z2403061207.dta", f.messages);
  TFDiffShowDoc w(reportContext(f), std::move(model), entries, nullptr, [reader](QDialog& d) { return (*reader)(d); });
  // Returns false if the window can't be set up, and the checks below would then have nothing to
  // look at.
  ASSERT_TRUE(w.prepare());
  w.show();
  // The batch time is 45357.5 days plus 7/1440, noon and seven minutes, which gives 12:07. The ids
  // are the ends of the batch range.
  EXPECT_EQ(w.LblLastObr->text(), QStringLiteral("06.03.24  12:07  с  %1  по  %2").arg(s[0]).arg(s[3]));
  EXPECT_EQ(w.RzNumericEdit1->value(), s[0]);
  EXPECT_EQ(w.RzNumericEdit2->value(), s[3]);
  EXPECT_EQ(w.rgDoc->checkedId(), 0);
  EXPECT_EQ(w.RzRadioGroup1->checkedId(), 0);

  QTest::mouseClick(w.RzButton1, Qt::LeftButton);
  ASSERT_EQ(reader->runs, 1);
  EXPECT_FALSE(w.isVisible());
  const QStringList header{" Последняя обработка была: 06.03.24  12:07  ", "ФИО\t\tВрач\tПрогр."};
  // The patient's line repeats the codes of the one ECG listed under it. The doctor's 11 appears
  // in its reduced form, 3.
  EXPECT_EQ(reader->lines, (header + QStringList{"СИДОРОВ ПЁТР ИЛЬИЧ\t0\t5\t", QStringLiteral("\t%1\t0\t5\t").arg(s[1]),
                                                "КУЗНЕЦОВА АННА ПАВЛОВНА\t3\t1\t",
                                                QStringLiteral("\t%1\t3\t1\t").arg(s[2])}));

  // "Отдельная ЭКГ" with the single-ECG finding 20 keeps the second patient only.
  ASSERT_TRUE(w.prepare());
  w.show();
  w.RzRadioGroup1->button(1)->click();
  // Index 2 is "Проводимость", whose single answer is 20. The first patient's remaining ECG has 60
  // as a dynamics finding but no single-ECG finding, so it falls out.
  w.filter->part->setCurrentIndex(2);
  QTest::mouseClick(w.RzButton1, Qt::LeftButton);
  ASSERT_EQ(reader->runs, 2);
  EXPECT_EQ(reader->lines, (header + QStringList{"КУЗНЕЦОВА АННА ПАВЛОВНА\t3\t1\t",
                                                QStringLiteral("\t%1\t3\t1\t").arg(s[2])}));

  // "Код текущей слабее": only the program's 1 against the doctor's 3.
  ASSERT_TRUE(w.prepare());
  w.show();
  w.rgDoc->button(2)->click();
  QTest::mouseClick(w.RzButton1, Qt::LeftButton);
  ASSERT_EQ(reader->runs, 3);
  // Two header lines, the patient and one ECG. The other difference, 0 against 5, has the
  // program's code as the higher one and is left out.
  EXPECT_EQ(reader->lines.size(), 4);
  EXPECT_EQ(reader->lines.value(2), QStringLiteral("КУЗНЕЦОВА АННА ПАВЛОВНА\t3\t1\t"));

  // An interval outside the last processing keeps the window open.
  ASSERT_TRUE(w.prepare());
  w.show();
  // One id past the end of the batch range is enough to be refused, though the interval itself is
  // in the right order.
  w.RzNumericEdit2->setValue(s[3] + 1);
  f.messages.entries.clear();
  QTest::mouseClick(w.RzButton1, Qt::LeftButton);
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(f.messages.entries.size(), 1u);
  EXPECT_EQ(f.messages.entries[0].text, "Интервал сравнения ЭКГ задан неверно!");
  EXPECT_EQ(reader->runs, 3);
}

}  // namespace
}  // namespace talvesk::conclusionui
