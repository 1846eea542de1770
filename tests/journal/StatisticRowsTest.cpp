/*
 * Checks the statistic rows that AddExamination writes and the loaders read back by year, then
 * runs RebuildStatistics over a prepared set of studies with a fake analyser standing in for real
 * measurement. The rebuild tests start from five 2024 studies with an ECG, one 2023 study without,
 * and one leftover statistic row. In the fake, load() decides whether a study can be measured,
 * measure() records the call and may throw, and store() writes codes to the study and hands the
 * same codes back through the Examination. A study number can so be followed from the study table
 * to RESULTCODES. Runs that must change nothing are compared with a snapshot taken beforehand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "DatabaseTestSupport.h"
#include "analysis/WorkArea.h"
#include "database/Query.h"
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
  // One minute before the year ends: a time shift or rounding up would move the row into 2024 and
  // break both the EXAMDATE and the YEAROF check.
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
  // Both spellings of the area must get one code, so the match has to ignore case for Cyrillic
  // letters too. The year's names then hold a single area, in the spelling that was stored first.
  EXPECT_EQ(rows[0].at("AREACODE"), rows[1].at("AREACODE"));
  // Three codes go in and ten bytes come out: unused places are filled with zero, so the stored
  // value has a fixed length.
  EXPECT_EQ(rows[0].at("RESULTCODES").toByteArray(), test::bytes({5, 7, 9, 0, 0, 0, 0, 0, 0, 0}));

  std::vector<StatisticRow> year;
  ASSERT_TRUE(LoadYearRows(db.db(), 2023, &year, &error));
  ASSERT_EQ(year.size(), 2u);
  EXPECT_EQ(year[0].Codes[2], 9);
  // The vector still holds the two rows of 2023 here, so an empty result also proves that loading
  // replaces the old content instead of appending to it.
  ASSERT_TRUE(LoadYearRows(db.db(), 2024, &year, &error));
  EXPECT_TRUE(year.empty());
  YearNames names;
  ASSERT_TRUE(LoadYearNames(db.db(), 2023, &names, &error));
  ASSERT_EQ(names.areas.size(), 1u);
  EXPECT_EQ(names.areas[0].name, "Участок 1");
  EXPECT_EQ(*LoadYears(db.db(), &error), std::vector<int>{2023});
}

// Stores the study number and 42 as the codes and "ЗАКЛ <id>" as the
// comment; study `refuse` throws while measured. A study without an ECG row
// has nothing to measure.
class FakeAnalyser final : public IStudyAnalyser {
 public:
  // Takes the number of the study whose measurement is to fail; tests that want no failure pass 0.
  explicit FakeAnalyser(int refuse) : m_refuse(refuse) {}
  class Job final : public IStudyMeasurement {
   public:
    Job(FakeAnalyser& owner, int id) : m_owner(owner), m_id(id) {}
    void measure(analysis::WorkArea& wa) override {
      // Counted before the throw, so a study that fails is included in calls. The counter is
      // atomic and the folder set has a mutex because several workers may measure through the one
      // owner at the same time.
      ++m_owner.calls;
      m_owner.folders.push_back_locked(wa.DataPath);
      if (m_id == m_owner.m_refuse) throw std::runtime_error("measurement failed");
    }
    // Only sets a flag; store() reads it later and then writes zero codes and the refusal text
    // instead of the measured values.
    void refuse() override { m_refused = true; }
    bool refused() const override { return m_refused; }
    bool store(db::Connection& c, Examination* exam, QString* error) override {
      db::Query q = c.newQuery("update study set z1 = :z1, z2 = :z2, comment = :comment where id = :id");
      // Study 7, for example, gets z1 = 7, z2 = 42 and the comment "ЗАКЛ 7"; once refused it gets
      // 0, 0 and "отказ".
      q.bind("z1", m_refused ? 0 : m_id).bind("z2", m_refused ? 0 : 42).bind("id", m_id);
      q.bind("comment", m_refused ? QStringLiteral("отказ") : QStringLiteral("ЗАКЛ %1").arg(m_id));
      if (!q.exec()) {
        *error = q.error();
        return false;
      }
      // The same date is handed back for every study, whatever its own date is. The codes in exam
      // must agree with those just written, since the tests compare the statistic rows with them.
      exam->when = QDateTime({2024, 3, 1}, {10, 0});
      exam->codes = {};
      // A code is one byte, so a larger study number is cut to its low eight bits: 300 would give
      // 44.
      if (!m_refused) exam->codes = {std::uint8_t(m_id), 42};
      return true;
    }

   private:
    FakeAnalyser& m_owner;
    int m_id;
    bool m_refused = false;
  };
  std::unique_ptr<IStudyMeasurement> load(db::Connection& c, int id, const std::filesystem::path&, QString*) override {
    ++loads;
    // A null result with no error text means there is nothing to measure, which the rebuild counts
    // under withoutEcg and does not treat as a failure.
    if (test::scalar(c, "select count(*) from ecg where study_id = :id", {{"id", id}}).toInt() == 0) return nullptr;
    return std::make_unique<Job>(*this, id);
  }
  std::atomic<int> calls{0};
  int loads = 0;
  struct Folders {
    std::mutex m;
    std::set<std::filesystem::path> seen;
    void push_back_locked(const std::filesystem::path& p) {
      std::lock_guard l(m);
      seen.insert(p);
    }
  } folders;

 private:
  int m_refuse;
};

// A packed 12-lead ECG of ten seconds of zero line.
QByteArray packedEcg() {
  TW12ECGObj ecg;
  // Twelve leads, ten seconds and 250 samples per second must agree with LEADS_COUNT, LENGHTSEC
  // and FREQUENCY in the rows that Rebuild::SetUp adds around this blob.
  ecg.SetECGFormat(12, 10, 250);
  std::vector<std::uint8_t> blob;
  ecg.WritePacked(blob);
  return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

class Rebuild : public StatisticDatabase {
 protected:
  void SetUp() override {
    // This override hides the base SetUp, so the test engine has to be selected by an explicit
    // call before any rows are added.
    StatisticDatabase::SetUp();
    const int p = test::addPatient(db.db(), "ИВАНОВ");
    // The studies fall on 1 to 5 March 2024, and ids keeps them in the order of creation; tests
    // pick a study by its index there.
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
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::year(2024), options, &analyser, {});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.studies, 5);
  // The analyser is passed in but must stay untouched: in this mode the codes come from the
  // studies' stored ZAKL bytes 3 and 4.
  EXPECT_EQ(analyser.loads, 0);
  EXPECT_EQ(analyser.calls, 0);
  EXPECT_EQ(test::dataSnapshot(db.db())["STUDY"], before);
  const auto rows = test::select(db.db(), "select resultcodes from statistic where yearof = 2024");
  // Five rows and not six: the leftover row of 1 January 2024 lies in the rebuilt year and must be
  // gone.
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) EXPECT_EQ(row.at("RESULTCODES").toByteArray(), test::bytes({3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Rebuild, AFailedAnalysisIsStoredAsRefusedAndTheRunGoesOn) {
  FakeAnalyser analyser(ids[2]);
  RebuildOptions options;
  options.archiveOnly = false;
  options.threads = 3;
  std::vector<int> steps;
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::all(), options, &analyser,
                                            [&](int done, int total, const QString&) {
                                              // Repeated reports of the same count are dropped, so
                                              // the sorted check further down shows that progress
                                              // never runs backwards. Returning false lets the run
                                              // go on, and the total is the five studies with an
                                              // ECG plus the one of 2023.
                                              if (steps.empty() || steps.back() != done) steps.push_back(done);
                                              EXPECT_EQ(total, 6);
                                              return false;
                                            });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.studies, 6);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.withoutEcg, 1);  // the 2023 study has no ECG row: its stored codes are kept
  // The refused study was measured as well, while the one without an ECG never reached measure().
  EXPECT_EQ(analyser.calls, 5);
  EXPECT_EQ(steps.back(), 6);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  // Each worker measures in a folder of its own.
  EXPECT_LE(analyser.folders.seen.size(), 3u);
  // An empty path here would mean that some worker measured without a folder being set for it.
  EXPECT_EQ(analyser.folders.seen.count(std::filesystem::path()), 0u);
  EXPECT_EQ(test::scalar(db.db(), "select count(*) from statistic").toInt(), 6);
  EXPECT_EQ(test::scalar(db.db(), "select comment from study where id = :id", {{"id", ids[2]}}).toString(), "отказ");
  // This study comes right after the refused one, so its codes show that the failure did not stop
  // or disturb the next study.
  const auto codes = test::select(db.db(), "select z1, z2 from study where id = :id", {{"id", ids[3]}});
  EXPECT_EQ(codes[0].at("Z1").toInt(), ids[3]);
  EXPECT_EQ(codes[0].at("Z2").toInt(), 42);
  // One row per study in the order of the study numbers, with what each store gave.
  const auto rows = test::select(db.db(), "select resultcodes from statistic order by id");
  // The 2023 study was added last and so has the highest number; its row comes sixth although its
  // examination is the earliest.
  ASSERT_EQ(rows.size(), 6u);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(rows[std::size_t(k)].at("RESULTCODES").toByteArray(),
              k == 2 ? test::bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                     : test::bytes({ids[std::size_t(k)], 42, 0, 0, 0, 0, 0, 0, 0, 0}))
        << k;
  EXPECT_EQ(rows[5].at("RESULTCODES").toByteArray(), QByteArray(10, '\0'));  // stored codes of the study without an ECG
}

TEST_F(Rebuild, AMeasuringRunWithoutAnAnalyserChangesNothing) {
  const auto before = test::dataSnapshot(db.db());
  RebuildOptions options;
  options.archiveOnly = false;
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::all(), options, nullptr, {});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  // The snapshot covers the statistic table too, so the run must be turned down before the
  // leftover row is deleted.
  EXPECT_EQ(test::dataSnapshot(db.db()), before);
}

TEST_F(Rebuild, ACancelledRunChangesNothing) {
  const auto before = test::dataSnapshot(db.db());
  FakeAnalyser analyser(0);
  RebuildOptions options;
  options.archiveOnly = false;
  options.threads = 1;
  // Returning true asks for a stop, here from the first report with two or more studies done.
  // Whatever was worked on up to then must leave no trace in the data.
  const RebuildResult r = RebuildStatistics(db.db(), RebuildScope::all(), options, &analyser,
                                            [](int done, int, const QString&) { return done >= 2; });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(test::dataSnapshot(db.db()), before);
}

TEST(RebuildProgress, TextOfTheFirstAndLastStep) {
  EXPECT_EQ(rebuildProgressText(1, 100, 0), "1 из 100 ( 1% )");
  EXPECT_EQ(rebuildProgressText(100, 100, 0), "100 из 100 ( 100% )");
  // 100 seconds are shown as 0:01:40. The calls with 0 as the last argument leave the remaining
  // time out altogether.
  EXPECT_EQ(rebuildProgressText(50, 100, 100), "50 из 100 ( 50% ) осталось 0:01:40");
}

}  // namespace
}  // namespace talvesk::journal
