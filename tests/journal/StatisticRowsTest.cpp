#include <gtest/gtest.h>

#include <atomic>

#include "DatabaseTestSupport.h"
#include "core/W12ECGObj.h"
#include "journal/StatisticRebuild.h"
#include "journal/StatisticRows.h"

namespace talvesk::journal {
namespace {

class StatisticDatabase : public ::testing::Test {
 protected:
  void SetUp() override { test::useTestEngine(); }
  test::TemplateCopy db;
};

TEST_F(StatisticDatabase, RowsKeepTheDayAndYearOfTheExaminationAndAllTenCodes) {
  Examination e;
  e.birthYear = 1960;
  e.male = true;
  e.when = QDateTime({2023, 12, 31}, {23, 59});
  e.area = "Участок 1";
  e.doctor = "Петров";
  e.codes = {5, 7, 9};
  QString error;
  ASSERT_TRUE(AddExamination(db.db(), e, "БОЛЬНИЦА", &error)) << error.toStdString();
  e.area = "УЧАСТОК 1";  // differs only in letter case
  e.male = false;
  ASSERT_TRUE(AddExamination(db.db(), e, "БОЛЬНИЦА", &error));
  const auto rows = test::select(db.db(), "select * from statistic order by id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("EXAMDATE").toInt(), dayNumber({2023, 12, 31}));
  EXPECT_EQ(rows[0].at("YEAROF").toInt(), 2023);
  EXPECT_EQ(rows[0].at("GENDER").toInt(), 1);
  EXPECT_EQ(rows[1].at("GENDER").toInt(), 0);
  EXPECT_EQ(rows[0].at("AREACODE"), rows[1].at("AREACODE"));
  EXPECT_EQ(rows[0].at("RESULTCODES").toByteArray(), test::bytes({5, 7, 9, 0, 0, 0, 0, 0, 0, 0}));

  std::vector<StatisticRow> year;
  ASSERT_TRUE(LoadYearRows(db.db(), 2023, &year, &error));
  ASSERT_EQ(year.size(), 2u);
  EXPECT_EQ(year[0].Codes[2], 9);
  ASSERT_TRUE(LoadYearRows(db.db(), 2024, &year, &error));
  EXPECT_TRUE(year.empty());
  YearNames names;
  ASSERT_TRUE(LoadYearNames(db.db(), 2023, &names, &error));
  ASSERT_EQ(names.areas.size(), 1u);
  EXPECT_EQ(names.areas[0].name, "Участок 1");
  EXPECT_EQ(*LoadYears(db.db(), &error), std::vector<int>{2023});
}

// Fills the codes from the study number; study `refuse` throws.
class FakeAnalyser final : public IStudyAnalyser {
 public:
  explicit FakeAnalyser(int refuse) : m_refuse(refuse) {}
  AnalysisOutcome analyse(analysis::WorkArea&, analysis::AnalysisRecord& r) override {
    ++calls;
    if (r.PacientNum == m_refuse) throw std::runtime_error("measurement failed");
    AnalysisOutcome o;
    o.conclusion = {1, std::uint8_t(r.PacientNum), 42};
    o.comment = "";
    return o;
  }
  std::atomic<int> calls{0};

 private:
  int m_refuse;
};

// A packed 12-lead ECG of ten seconds of zero line.
QByteArray packedEcg() {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, 10, 250);
  std::vector<std::uint8_t> blob;
  ecg.WritePacked(blob);
  return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

class Rebuild : public StatisticDatabase {
 protected:
  void SetUp() override {
    StatisticDatabase::SetUp();
    const int p = test::addPatient(db.db(), "ИВАНОВ");
    for (int i = 0; i < 5; ++i) {
      const int s = test::addStudy(db.db(), p, QDateTime({2024, 3, 1 + i}, {10, 0}),
                                   {{"ZAKL", test::bytes({3, 4})}, {"COMMENT", i == 1 ? "ПОВТОР" : ""}});
      ids.push_back(s);
      test::addEcg(db.db(), s, 0, {{"ECGDATA", packedEcg()}, {"LENGHTSEC", 10}, {"FREQUENCY", 250},
                                  {"LEADS_COUNT", 12}});
    }
    test::addStudy(db.db(), p, QDateTime({2023, 5, 1}, {10, 0}));  // another year
    Examination old;
    old.when = QDateTime({2024, 1, 1}, {9, 0});
    ASSERT_TRUE(AddExamination(db.db(), old, "", nullptr));  // an old row the rebuild replaces
  }
  std::vector<int> ids;
};

TEST_F(Rebuild, ArchiveOnlyChangesNoStudyAndWritesOneRowPerStudy) {
  const auto before = test::dataSnapshot(db.db())["STUDY"];
  FakeAnalyser analyser(0);
  RebuildOptions options;
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::year(2024), options, analyser, {});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.studies, 5);
  EXPECT_EQ(analyser.calls, 0);
  EXPECT_EQ(test::dataSnapshot(db.db())["STUDY"], before);
  const auto rows = test::select(db.db(), "select resultcodes from statistic where yearof = 2024");
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) EXPECT_EQ(row.at("RESULTCODES").toByteArray(), test::bytes({3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Rebuild, AFailedAnalysisIsStoredAsRefusedAndTheRunGoesOn) {
  FakeAnalyser analyser(ids[2]);
  RebuildOptions options;
  options.archiveOnly = false;
  options.threads = 3;
  std::vector<int> steps;
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::all(), options, analyser,
                                            [&](int done, int total, const QString&) {
                                              if (steps.empty() || steps.back() != done) steps.push_back(done);
                                              EXPECT_EQ(total, 6);
                                              return false;
                                            });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.studies, 6);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.withoutEcg, 1);  // the 2023 study has no ECG row: its stored codes are kept
  EXPECT_EQ(steps.back(), 6);
  EXPECT_EQ(test::scalar(db.db(), "select count(*) from statistic").toInt(), 6);
  const auto refused = test::select(db.db(), "select comment from study where id = :id", {{"id", ids[2]}});
  EXPECT_EQ(refused[0].at("COMMENT").toString().toLower(), "отказ");
  // A user's comment stays; the others take the conclusion's.
  EXPECT_EQ(test::scalar(db.db(), "select comment from study where id = :id", {{"id", ids[1]}}).toString(), "ПОВТОР");
  const auto codes = test::select(db.db(), "select z1, z2 from study where id = :id", {{"id", ids[3]}});
  EXPECT_EQ(codes[0].at("Z1").toInt(), ids[3]);
  EXPECT_EQ(codes[0].at("Z2").toInt(), 42);
}

TEST_F(Rebuild, ACancelledRunChangesNothing) {
  const auto before = test::dataSnapshot(db.db());
  FakeAnalyser analyser(0);
  RebuildOptions options;
  options.archiveOnly = false;
  options.threads = 1;
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::all(), options, analyser,
                                            [](int done, int, const QString&) { return done >= 2; });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(test::dataSnapshot(db.db()), before);
}

TEST(RebuildProgress, TextOfTheFirstAndLastStep) {
  EXPECT_EQ(rebuildProgressText(1, 100, 0), "1 из 100 ( 1% )");
  EXPECT_EQ(rebuildProgressText(100, 100, 0), "100 из 100 ( 100% )");
  EXPECT_EQ(rebuildProgressText(50, 100, 100), "50 из 100 ( 50% ) осталось 0:01:40");
}

}  // namespace
}  // namespace talvesk::journal
