// Batch reprocessing on a copy of the template database with a fake study
// processing that writes known results into each study row: the run file's
// name, header and records, the group range, the elapsed-time text and the
// run state put back after a failure.

#include <gtest/gtest.h>

#include <fstream>

#include "DatabaseTestSupport.h"
#include "StudyRows.h"
#include "TestSupport.h"
#include "database/store/StudyColumns.h"
#include "holter/BatchRun.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using test::setStudy;

// Drives real batch runs over a copied database while study processing, the calendar time and the
// millisecond clock are replaced by hooks. A run calls the processing hook for a study, the hook
// writes known answers into that study's row, and the tests then read the run file back to see
// what was taken from the row. The hooks read the fixture's members when they are called, so a
// test steers the next run by changing the time or the failing id beforehand. The state and the
// data folder carry over from one run to the next within a test.
class BatchRunTest : public ::testing::Test {
 protected:
  BatchRunTest() {
    hooks.now = [this] { return now; };
    // The clock moves forward on every reading, so an elapsed time of exactly one step, 65250 ms,
    // means the start and end readings directly followed each other.
    hooks.clockMs = [this] { return clock += 65250; };  // each reading 1 min 5.25 s later
    hooks.processStudy = [this](int id, QString* error) {
      order.push_back(id);
      if (id == failAt) {
        // What the state looks like from inside a run.
        seenDuringRun = state.BatchProcessing;
        *error = QStringLiteral("отказ");
        // The id is already in the order list, but the row has not been written, so a failed study
        // leaves no answers behind.
        return false;
      }
      // Known results: grade id % 5, answers id and 2, tactic 13 (kind 5), dynamics answers 7.
      setStudy(c(), id, {{"cito", id % 5}, {"z1", id % 200}, {"z2", 2}, {"takt", 13}, {"z_d1", 7}});
      // Only success is returned here. The answers reach the run file through the study row, so a
      // run has to read the row after this hook returns.
      return true;
    };
  }
  db::Connection& c() { return w.db(); }
  // Each call builds a new object on the same state, folder and hooks, so a second run in a test
  // knows of the first only through these.
  BatchReprocessing batch() { return BatchReprocessing(c(), data.path(), state, hooks); }

  talvesk::test::TemplateCopy w;
  talvesk::test::TempDir data;
  BatchState state;
  BatchHooks hooks;
  QDateTime now{QDate(2009, 3, 7), QTime(14, 5, 31)};
  std::int64_t clock = 0;
  std::vector<int> order;
  int failAt = -1;
  bool seenDuringRun = false;
};

TEST(RunFileName, TwoDigitsEachWithLeadingZeros) {
  EXPECT_EQ(RunFileName(QDateTime(QDate(2009, 3, 7), QTime(14, 5))), "z0903071405.dta");
  // The year 2100 gives "00", and the 59 seconds are dropped, so the name is exact only to the
  // minute.
  EXPECT_EQ(RunFileName(QDateTime(QDate(2100, 12, 31), QTime(0, 0, 59))), "z0012310000.dta");
}

TEST(ElapsedText, NonZeroPartsInOrder) {
  // 65250 ms is 60000 + 5000 + 250. Every part shown ends in a space, the last one too, and a zero
  // part is left out, so a duration of 0 gives an empty text.
  EXPECT_EQ(ElapsedText(65250), QStringLiteral("1 min 5 sec 250 msec "));
  EXPECT_EQ(ElapsedText(0), QString());
  EXPECT_EQ(ElapsedText(3600000 + 7), QStringLiteral("1 hour 7 msec "));
  EXPECT_EQ(ElapsedText(86400000LL + 2000), QStringLiteral("2 sec ")) << "whole days are not shown";
}

TEST_F(BatchRunTest, PatientRunWritesHeaderAndRecordsInListOrder) {
  const int p = talvesk::test::addPatient(c(), "ИВАНОВ");
  // Input times put the ids in the order 12-like: the later id first in time.
  const int late = talvesk::test::addStudy(c(), p, {{2024, 3, 9}, {9, 0}});
  const int early = talvesk::test::addStudy(c(), p, {{2024, 3, 1}, {9, 0}});
  const int middle = talvesk::test::addStudy(c(), p, {{2024, 3, 5}, {9, 0}});
  const int longOne = talvesk::test::addStudy(c(), p, {{2024, 3, 6}, {9, 0}});
  // This study lies between the others in time, yet the run must leave it out: four studies, three
  // records.
  setStudy(c(), longOne, {{"dlit", 1}});
  std::vector<int> percents;
  hooks.studyProgress = [&percents](int v) { percents.push_back(v); };
  QString error;
  ASSERT_TRUE(batch().runPatient(p, &error)) << error.toStdString();

  EXPECT_EQ(state.LastRunFile, QStringLiteral("z0903071405.dta"));
  EXPECT_FALSE(state.BatchProcessing);
  const auto file = ReadRunFile(data / "z0903071405.dta");
  ASSERT_TRUE(file);
  EXPECT_DOUBLE_EQ(file->start, RunDateTime(now));
  // The whole part counts days from 30 December 1899 and the fraction is 50731 s of 86400, about
  // 0.587. Unlike the file name, the header keeps the seconds.
  EXPECT_NEAR(file->start, 39879.0 + (14 * 3600 + 5 * 60 + 31) / 86400.0, 1e-9);
  // First and last follow the input time and not the size of the ids: the study added first is the
  // last one here.
  EXPECT_EQ(file->firstId, early);
  EXPECT_EQ(file->lastId, late);
  ASSERT_EQ(file->records.size(), 3u);
  const std::vector<int> expected{early, middle, late};
  for (std::size_t i = 0; i < 3; ++i) {
    const RunRecord& r = file->records[i];
    EXPECT_EQ(r.studyId, expected[i]);
    EXPECT_EQ(r.conclusion[0], expected[i] % 5);
    EXPECT_EQ(r.conclusion[1], expected[i] % 200);
    EXPECT_EQ(r.conclusion[2], 2);
    EXPECT_EQ(r.dynamics[0], 5) << "tactic 13 is dynamics kind 5";
    EXPECT_EQ(r.dynamics[1], 7);
  }
  EXPECT_EQ(fs::file_size(data / "z0903071405.dta"), kRunHeaderBytes + 3 * kRunRecordBytes);
  // One, two and three of three studies give 33, 67 (66.7 rounded) and 100; the closing 0 resets
  // the progress.
  EXPECT_EQ(percents, (std::vector<int>{33, 67, 100, 0}));
}

TEST_F(BatchRunTest, TheStudyListReadsARunBackAsThePreviousTactic) {
  const int p = talvesk::test::addPatient(c(), "ИВАНОВ");
  const int a = talvesk::test::addStudy(c(), p, {{2024, 3, 1}, {9, 0}});
  const int b = talvesk::test::addStudy(c(), p, {{2024, 3, 2}, {9, 0}});
  QString error;
  ASSERT_TRUE(batch().runPatient(p, &error)) << error.toStdString();
  // After the run the tactic changes; the list takes the run's as the previous one.
  setStudy(c(), a, {{"takt", 2}, {"z_d1", 9}});
  store::PacientStudies list;
  ASSERT_TRUE(list.LoadPacientStudies(c(), p, 0, data / state.LastRunFile.toStdString(), {}, &error))
      << error.toStdString();
  ASSERT_EQ(list.PacientStudyIDs, (std::vector<int>{a, b}));
  // The row of the first study now holds tactic 2, so 13 can only come from the run file, where it
  // is stored as dynamics kind 5.
  EXPECT_EQ(list.PacientStudyGrades, (std::vector<std::int16_t>{13, 13}));
  EXPECT_FALSE(list.PacientStudyDiffs[0].empty()) << "z_d1 changed from 7 to 9";
  EXPECT_TRUE(list.PacientStudyDiffs[1].empty());
}

TEST_F(BatchRunTest, APatientWithoutStudiesWritesAHeaderOfZeros) {
  const int p = talvesk::test::addPatient(c(), "ПУСТОВ");
  QString error;
  ASSERT_TRUE(batch().runPatient(p, &error)) << error.toStdString();
  const auto file = ReadRunFile(data / state.LastRunFile.toStdString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->firstId, 0);
  EXPECT_EQ(file->lastId, 0);
  EXPECT_TRUE(file->records.empty());
}

TEST_F(BatchRunTest, TwoRunsInOneMinuteKeepBothFiles) {
  const int p = talvesk::test::addPatient(c(), "ИВАНОВ");
  talvesk::test::addStudy(c(), p);
  QString error;
  ASSERT_TRUE(batch().runPatient(p, &error));
  // 14:05:31 becomes 14:05:51, still the same minute and so the same base name. Thirty seconds
  // would already reach 14:06 and no suffix would be needed.
  now = now.addSecs(20);
  ASSERT_TRUE(batch().runPatient(p, &error));
  EXPECT_EQ(state.LastRunFile, QStringLiteral("z0903071405_2.dta"));
  EXPECT_TRUE(ReadRunFile(data / "z0903071405.dta"));
  EXPECT_TRUE(ReadRunFile(data / "z0903071405_2.dta"));
}

TEST_F(BatchRunTest, GroupRunOverARangeAndOverOpenBounds) {
  const int a = talvesk::test::addPatient(c(), "А");
  const int b = talvesk::test::addPatient(c(), "Б");
  const int d = talvesk::test::addPatient(c(), "В");
  const int a1 = talvesk::test::addStudy(c(), a, {{2024, 1, 1}, {9, 0}});
  const int b1 = talvesk::test::addStudy(c(), b, {{2024, 1, 2}, {9, 0}});
  const int b2 = talvesk::test::addStudy(c(), b, {{2024, 1, 3}, {9, 0}});
  const int d1 = talvesk::test::addStudy(c(), d, {{2024, 1, 4}, {9, 0}});
  std::optional<QString> elapsed;
  QString error;
  // The bounds are patient ids and both ends belong to the range: the studies of the second and
  // third patients are processed, the first patient's is not.
  ASSERT_TRUE(batch().runGroup(b, d, true, &elapsed, &error)) << error.toStdString();
  EXPECT_EQ(order, (std::vector<int>{b1, b2, d1}));
  auto file = ReadRunFile(data / state.LastRunFile.toStdString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->firstId, b1);
  EXPECT_EQ(file->lastId, d1);
  EXPECT_EQ(file->records.size(), 3u);
  EXPECT_EQ(elapsed, QStringLiteral("1 min 5 sec 250 msec "));
  EXPECT_EQ(talvesk::test::scalar(c(), "SELECT doctorcode FROM study WHERE id = :id", {{"id", b1}}).toInt(), 13)
      << "the overwrite writes the tactic into the doctor code";
  EXPECT_TRUE(talvesk::test::scalar(c(), "SELECT doctorcode FROM study WHERE id = :id", {{"id", a1}}).isNull());
  EXPECT_FALSE(state.OverwriteDoctorCodes);

  // The hook only appends, so the ids of the first run must go before the second order is
  // compared.
  order.clear();
  now = now.addSecs(60);
  // A bound of zero or below is open, so 0 and -5 take in all three patients instead of an empty
  // range.
  ASSERT_TRUE(batch().runGroup(0, -5, false, &elapsed, &error)) << error.toStdString();
  EXPECT_EQ(order, (std::vector<int>{a1, b1, b2, d1}));
  file = ReadRunFile(data / state.LastRunFile.toStdString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->firstId, a1);
  EXPECT_EQ(file->lastId, d1);
}

TEST_F(BatchRunTest, AnEmptyRangeWritesAHeaderOnlyAndNoMessage) {
  const int a = talvesk::test::addPatient(c(), "А");
  talvesk::test::addStudy(c(), a);
  // Filled beforehand so that the check below shows the run clearing the value, not merely leaving
  // it unset.
  std::optional<QString> elapsed = QStringLiteral("stale");
  QString error;
  ASSERT_TRUE(batch().runGroup(a + 100, a + 200, false, &elapsed, &error)) << error.toStdString();
  EXPECT_FALSE(elapsed);
  const auto file = ReadRunFile(data / state.LastRunFile.toStdString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->firstId, 0);
  EXPECT_EQ(file->lastId, 0);
  EXPECT_TRUE(file->records.empty());
}

TEST_F(BatchRunTest, AFailedStudyEndsTheRunAndPutsTheStateBack) {
  const int a = talvesk::test::addPatient(c(), "А");
  const int s1 = talvesk::test::addStudy(c(), a, {{2024, 1, 1}, {9, 0}});
  const int s2 = talvesk::test::addStudy(c(), a, {{2024, 1, 2}, {9, 0}});
  talvesk::test::addStudy(c(), a, {{2024, 1, 3}, {9, 0}});
  // The second of three studies fails, so the file shows both that earlier work is kept and that
  // the third study is not recorded.
  failAt = s2;
  std::optional<QString> elapsed;
  QString error;
  EXPECT_FALSE(batch().runGroup(0, 0, true, &elapsed, &error));
  EXPECT_EQ(error, QStringLiteral("отказ"));
  EXPECT_TRUE(seenDuringRun);
  EXPECT_FALSE(state.BatchProcessing);
  EXPECT_FALSE(state.OverwriteDoctorCodes);
  EXPECT_TRUE(state.LastRunFile.isEmpty()) << "a run that failed is no last run";
  // The file keeps the record written before the failure and is closed.
  const auto file = ReadRunFile(data / "z0903071405.dta");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->records.size(), 1u);
  EXPECT_EQ(file->records[0].studyId, s1);
  // Windows refuses to delete a file that is open without delete sharing, so there this also shows
  // that the failed run let go of it.
  EXPECT_TRUE(fs::remove(data / "z0903071405.dta"));
}

TEST_F(BatchRunTest, TheRunFilesAreListedOldestFirstAndOthersLeftOut) {
  const int a = talvesk::test::addPatient(c(), "А");
  const int s1 = talvesk::test::addStudy(c(), a);
  QString error;
  // The later date is run first, so the order the files were created in differs from the expected
  // order by start time.
  now = QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5));
  ASSERT_TRUE(batch().runPatient(a, &error));
  now = QDateTime(QDate(2009, 3, 7), QTime(14, 5, 31));
  ASSERT_TRUE(batch().runPatient(a, &error));
  // The name fits the pattern of a run file, but five bytes hold no readable header, so it must be
  // left out because of its content.
  std::ofstream(data / "z1111111111.dta", std::ios::binary) << "short";  // damaged
  std::ofstream(data / "ecg.ini") << "[options]\n";
  const std::vector<RunFileEntry> runs = ListRunFiles(data.path());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].name, "z0903071405.dta");
  // The time includes 31 seconds, which the name cannot supply, so the start has to come from the
  // header.
  EXPECT_EQ(runs[0].start, now);
  EXPECT_EQ(runs[1].name, "z1001020304.dta");
  EXPECT_EQ(runs[1].firstId, s1);
  EXPECT_EQ(runs[1].lastId, s1);
}

TEST_F(BatchRunTest, ARunFileThatCannotBeCreatedStopsTheRun) {
  const int a = talvesk::test::addPatient(c(), "А");
  talvesk::test::addStudy(c(), a);
  // The parent folder does not exist either, and the run is expected to fail instead of creating
  // the path.
  BatchReprocessing nowhere(c(), data / "missing" / "folder", state, hooks);
  QString error;
  EXPECT_FALSE(nowhere.runPatient(a, &error));
  EXPECT_FALSE(error.isEmpty());
  // The file is created before the first study is processed, so a run that cannot record its
  // results changes no study row.
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(state.BatchProcessing);
}

}  // namespace
}  // namespace talvesk::holter
