/*
 * Checks two reports that set the program's grades against a doctor's codes. The first joins a
 * code file with a batch result file by ECG number, keeps the entries that differ, and turns them
 * into lines grouped by patient; its model guards the interval and the files before that. The
 * second report selects studies from the database by ticked tactics, grades and findings. The pure
 * functions are checked on literal values, the rest on temporary files and a work database.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ConclusionUiFixture.h"
#include "ReportFiles.h"
#include "conclusion/ui/ComparisonReports.h"

namespace talvesk::conclusionui {
namespace {

using test::ReportFiles;

// Agreement with either code is enough to drop an ECG: in {3, 5, 5} the second code equals the
// grade. Values 0 to 2 count as one level, so {1, 4, 2} agrees through its first code, while {3,
// 4, 6} matches neither and stays.
TEST(DiffShowDocTest, AnEcgIsListedOnlyWhenTheProgramDiffersFromBothCodes) {
  struct Case {
    int first, second, grade;
    bool kept;
  };
  for (const Case& c : {Case{6, -1, 6, false},  // doctor's 14 reduced to 6, the program's 6
                        Case{0, -1, 2, false},  // both within 0..2
                        Case{0, -1, 5, true}, Case{3, 5, 5, false}, Case{1, 4, 2, false}, Case{3, 4, 6, true}}) {
    // One number names the failing case. A second code of -1 lowers it, so {6, -1, 6} shows as
    // 596.
    SCOPED_TRACE(c.first * 100 + c.second * 10 + c.grade);
    EXPECT_EQ(differsFromDoctor(c.first, c.second, c.grade), c.kept);
  }
}

TEST(DiffShowDocTest, EntriesComeFromBothFilesInStepAlsoAboveThe16BitRange) {
  // 8 and 40001 have no doctor's code among the four read and must yield no entry. 40000 and 40002
  // lie above 32767, where a signed 16-bit number would turn negative.
  ReportFiles files({{7, 14, -1, 6, 0, 0}, {9, 0, -1, 5, 0, 0}, {40000, 11, 13, 7, 0, 0}, {40002, 15, -1, 1, 0, 0}},
                    {8, 40001});
  const auto codes = readDoctorCodeFile(files.dir / "code.dta");
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(codes[0].first, 6);  // 14 on the tactic scale
  // 13 becomes 5 in the same way; 11 and 15 appear as 3 and 7 in the report below.
  EXPECT_EQ(codes[2].second, 5);
  const auto batch = conclusion::readBatchResultFile(files.dir / "z2403061207.dta", nullptr);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->first, 7);
  EXPECT_EQ(batch->last, 40002);
  // The time agrees with the digits of the file name, which run from the year down to the minute:
  // 24 03 06 12 07.
  EXPECT_EQ(batchTimeText(batch->created), QStringLiteral("06.03.24  12:07  "));

  std::vector<std::int32_t> asked;
  // The patient lookup is recorded because it must run just for ECGs that differ. ECG 7 keeps its
  // entry but is not looked up, so its patient stays 0 and the report leaves it out.
  const auto entries = collectDiffEntries(codes, *batch, 7, 40002, [&](std::int32_t ecg) {
    asked.push_back(ecg);
    return ecg < 100 ? 1 : 2;
  });
  std::vector<std::int32_t> ids;
  for (const DiffEntry& e : entries) ids.push_back(e.ecg);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 9, 40000, 40002}));
  // The equal codes of ECG 7 drop it; the others differ.
  EXPECT_EQ(asked, (std::vector<std::int32_t>{9, 40000, 40002}));
  EXPECT_EQ(entries[0].patient, 0);

  const auto names = [](int p) { return p == 1 ? QStringLiteral("ИВАНОВ ИВАН ИВАНОВИЧ") : QStringLiteral("ПЕТРОВ"); };
  // The patient line shows one code and one grade. For the second patient they are 7 and 1, the
  // pair of ECG 40002, and not the highest of both columns, which would be 7 and 7.
  EXPECT_EQ(diffReportLines(entries, {}, names),
            (std::vector<QString>{"ИВАНОВ ИВАН ИВАНОВИЧ\t0\t5\t", "\t9\t0\t5\t", "ПЕТРОВ\t7\t1\t",
                                  "\t40000\t3, 5\t7\t", "\t40002\t7\t1\t"}));
}

TEST(DiffShowDocTest, DirectionAndFindingFiltersLeaveOutEntriesAndEmptyPatients) {
  // Patient 1: grade 5 against 3 and -1; patient 2: grade 5 against 3 and 6; patient 3: the program weaker.
  const std::vector<DiffEntry> entries{{1, 11, 3, -1, 5, {}, {}}, {2, 12, 3, 6, 5, {}, {}}, {3, 13, 6, -1, 4, {}, {}}};
  const auto name = [](int p) { return QStringLiteral("P%1").arg(p); };
  // Patient 2 fails both directions: grade 5 lies above the first code 3 but below the second code
  // 6. A second code of -1 does not count, so patient 1 passes on 5 against 3 alone.
  EXPECT_EQ(diffReportLines(entries, {DiffDirection::ProgramStronger, true, {}}, name),
            (std::vector<QString>{"P1\t3\t5\t", "\t11\t3\t5\t"}));
  EXPECT_EQ(diffReportLines(entries, {DiffDirection::ProgramWeaker, true, {}}, name),
            (std::vector<QString>{"P3\t6\t4\t", "\t13\t6\t4\t"}));

  auto withCodes = entries;
  // The same finding goes into a different list of each entry, so the flag in the filter decides
  // who is found: true searches dynamics and gives patient 1, false searches single and gives
  // patient 2.
  withCodes[0].dynamics[3] = 64;
  withCodes[1].single[1] = 64;
  EXPECT_EQ(diffReportLines(withCodes, {DiffDirection::All, true, {64}}, name),
            (std::vector<QString>{"P1\t3\t5\t", "\t11\t3\t5\t"}));
  EXPECT_EQ(diffReportLines(withCodes, {DiffDirection::All, false, {64}}, name),
            (std::vector<QString>{"P2\t3\t5\t", "\t12\t3, 6\t5\t"}));
}

TEST(DiffShowDocTest, TheShowingReadsTheLastProcessingAndProceedChecksTheInterval) {
  ReportFiles files({{100, 0, -1, 5, 0, 0}, {120, 0, -1, 5, 0, 0}});
  app::RecordingMessages messages;
  DiffShowDocModel m(files.dir.path(), "z2403061207.dta", messages);
  ASSERT_TRUE(m.show());
  EXPECT_EQ(m.lastRunLabel(), QStringLiteral("06.03.24  12:07  с  100  по  120"));
  EXPECT_EQ(m.lowerBound(), 100);
  EXPECT_EQ(m.upperBound(), 120);

  struct Case {
    std::int32_t from, to;
    bool accepted;
  };
  // The cases depend on their order, since an accepted interval becomes the new bounds. Equal ends
  // are a valid interval of one ECG.
  for (const Case& c : {Case{99, 120, false}, Case{100, 121, false}, Case{110, 105, false}, Case{105, 110, true},
                        Case{100, 120, false},  // the bounds are now 105..110
                        Case{105, 105, true}}) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    messages.entries.clear();
    EXPECT_EQ(m.proceed(c.from, c.to), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(messages.entries.empty());
      EXPECT_EQ(m.lowerBound(), c.from);
      EXPECT_EQ(m.upperBound(), c.to);
    } else {
      ASSERT_EQ(messages.entries.size(), 1u);
      EXPECT_EQ(messages.entries[0].text, "Интервал сравнения ЭКГ задан неверно!");
    }
  }

  std::filesystem::remove(files.dir / "code.dta");
  messages.entries.clear();
  // The interval is still valid here, so the refusal comes from the code file, which is looked for
  // on this call and not remembered from an earlier one.
  EXPECT_FALSE(m.proceed(105, 105));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "Не найден файл code.dta!");

  // A batch file that is gone, cut inside its header, or shorter than the
  // range its header names is reported, not read.
  std::string unfilled(16, '\0');
  // Names the range 1 to 5 in a header of 16 bytes with no result behind it.
  unfilled[8] = 1;
  unfilled[12] = 5;
  for (const std::string& bytes : {std::string(), std::string(15, '\0'), unfilled}) {
    messages.entries.clear();
    // The model may be built before its file is written, because the file is read in show(). The
    // temporary stream closes at the end of its statement, so the bytes are on disk by then.
    DiffShowDocModel missing(files.dir.path(), bytes.empty() ? "gone.dta" : "short.dta", messages);
    if (!bytes.empty()) std::ofstream(files.dir / "short.dta", std::ios::binary) << bytes;
    EXPECT_FALSE(missing.show());
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.entries[0].kind, "error");
  }
}

TEST(CompareTaktTest, TicksMapToTacticCodesAndWrongInputIsRefused) {
  std::array<bool, 8> t{};
  t[3] = t[7] = true;
  // The index of a tick is not the code itself: 1 stays 1, but 3 and 7 become 11 and 15.
  EXPECT_EQ(tacticValues(t), (std::vector<int>{11, 15}));
  t[1] = true;
  EXPECT_EQ(tacticValues(t), (std::vector<int>{1, 11, 15}));

  CompareTaktQuery q;
  q.from = 10;
  q.to = 5;
  q.tactics[0] = true;
  q.grades[0] = true;
  EXPECT_EQ(compareTaktWarning(q), "Неправильно задан интервал!");
  // An upper end of 0 passes although it lies below the start of 10, unlike the 5 before it.
  q.to = 0;
  EXPECT_EQ(compareTaktWarning(q), std::nullopt);
  q.tactics[0] = false;
  EXPECT_EQ(compareTaktWarning(q), "Выберите тактику!");
  q.tactics[0] = true;
  q.grades[0] = false;
  EXPECT_EQ(compareTaktWarning(q), "Выберите заключение по отд. ЭКГ!");
}

TEST(CompareTaktTest, ListsTheStudiesWhoseTacticGradeAndFindingsMatch) {
  test::ConclusionUiDb f;
  db::Connection& c = f.c();
  const int p1 = test::addPatient(c, QStringLiteral("СИДОРОВ"), QStringLiteral("ПЁТР"), QStringLiteral("ИЛЬИЧ"));
  const int p2 = test::addPatient(c, QStringLiteral("КУЗНЕЦОВА"));
  // Studies one and three match the ticks. The second fails on tactic 14, the fourth on grade 4,
  // so each condition is seen to exclude a study by itself.
  const int s1 = test::addStudy(c, p1, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {{"TAKT", 15}, {"CITO", 3}});
  test::addStudy(c, p1, QDateTime(QDate(2024, 1, 2), QTime(9, 0)), {{"TAKT", 14}, {"CITO", 3}});
  const int s3 = test::addStudy(c, p2, QDateTime(QDate(2024, 1, 3), QTime(9, 0)), {{"TAKT", 11}, {"CITO", 5}});
  test::run(c, "UPDATE study SET z_d4 = 64, z2 = 7 WHERE id = :id", {{"id", s3}});
  test::addStudy(c, p2, QDateTime(QDate(2024, 1, 4), QTime(9, 0)), {{"TAKT", 11}, {"CITO", 4}});

  CompareTaktQuery q;
  q.from = p1;
  q.to = p2;
  q.tactics[3] = q.tactics[7] = true;
  q.grades[3] = q.grades[5] = true;
  const QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
  QString error;
  auto lines = compareTaktReport(c, q, now, &error);
  ASSERT_TRUE(lines) << error.toStdString();
  const std::vector<QString> header{"Сравнение тактик и отд. ЭКГ",
                                    QStringLiteral("у пациентов с %1 по %2 от 05.03.2024 12:00:00").arg(p1).arg(p2),
                                    "Тактика 11  15  отд. ЭКГ 3  5  ", "ФИО\t\tТакт.\tЗакл."};
  auto expected = header;
  // Tactics 15 and 11 are printed on the reduced scale as 7 and 3, whereas the heading above names
  // the codes themselves.
  expected.insert(expected.end(), {"СИДОРОВ ПЁТР ИЛЬИЧ", QStringLiteral("\t%1\t7\t3").arg(s1),
                                   "КУЗНЕЦОВА ИВАН ИВАНОВИЧ", QStringLiteral("\t%1\t3\t5").arg(s3)});
  EXPECT_EQ(*lines, expected);

  // Findings narrow it down; one that no study has leaves the header alone.
  q.dynamicsFilter = {64, 65};
  // One match within a list is enough, as the study has 64 but not 65. Both lists must match,
  // though: with 8 in this one the study goes, even though its 64 still fits.
  q.singleFilter = {7};
  lines = compareTaktReport(c, q, now, &error);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), header.size() + 2);
  q.singleFilter = {8};
  EXPECT_EQ(*compareTaktReport(c, q, now, &error), header);
  q.singleFilter.clear();
  q.dynamicsFilter.clear();
  q.from = 10;
  q.to = 0;
  auto empty = compareTaktReport(c, q, now, &error);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 4u);
}

}  // namespace
}  // namespace talvesk::conclusionui
