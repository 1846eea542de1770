/*
 * Runs ArchiveOperations on a temporary work database and data folder, and checks how a print
 * batch is planned without a database. The fixture turns the user interface callbacks into string
 * lists and answers questions with a flag, so a test sees what was said and can steer the flow.
 * Batches get a lambda that records the study numbers it is handed, and a progress object that
 * records percentages and can ask for a stop. Expected results are read back from the tables, from
 * list.ini and from these records.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <fstream>

#include "ArchiveFixture.h"
#include "archive/ArchiveBatch.h"
#include "core/IniFile.h"

namespace talvesk::archive {
namespace {

// A progress window that records what it showed and cancels on request.
class RecordingProgress : public IBatchProgress {
 public:
  void start(int count) override { started = count; }
  void setPercent(int p) override { percents.push_back(p); }
  // The count goes up only while cancelAfter is not negative, because && skips its right side
  // otherwise. With cancelAfter = 2 the first two calls give false and the third gives true, so a
  // batch that asks once before each study runs two of them.
  bool cancelled() override { return cancelAfter >= 0 && ++asked > cancelAfter; }
  void finish() override { finished = true; }
  int started = -1, asked = 0, cancelAfter = -1;
  std::vector<int> percents;
  bool finished = false;
};

class ArchiveBatchTest : public ::testing::Test {
 protected:
  ArchiveBatchTest() {
    ui.notify = [this](const QString& m) { messages << m; };
    // The answer is read when the question is put, not when the fixture is built, so a test may
    // change it between two operations.
    ui.confirm = [this](const QString& q) {
      questions << q;
      return answer;
    };
    ui.noticeBox = [this](const QString& n) { notices << n; };
  }
  db::Connection& c() { return w.c(); }
  ArchiveOperations ops() { return ArchiveOperations(c(), w.data.path(), ui); }

  test::ArchiveDb w;
  ArchiveOperationsUi ui;
  bool answer = true;
  QStringList messages, questions, notices;
};

TEST_F(ArchiveBatchTest, DeleteRemovesTheStudyItsRowsFilesAndQueueKeysAndNothingElse) {
  const int p = test::addPatient(c(), "ИВАНОВ");
  const int kept = test::addStudy(c(), p, QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  const int gone = test::addStudy(c(), p);
  const int keptEcg = test::addEcgRow(c(), kept, 0, 8, 10, 250);
  const int goneEcg = test::addEcgRow(c(), gone, 0, 8, 10, 250);
  const int goneProbe = test::addEcgRow(c(), gone, 3, 8, 5, 250);
  for (int e : {keptEcg, goneEcg, goneProbe})
    test::run(c(), "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, 'f', :d, 1)",
              {{"e", e}, {"d", QByteArray("x")}});
  test::run(c(), "INSERT INTO studystatistic (study_id) VALUES (:s)", {{"s", gone}});
  // list.ini keys of both studies, and a key that only starts with the number.
  {
    std::ofstream f(w.data.path() / "list.ini");
    f << "[Undescribed]\n" << gone << "=1\n" << kept << "=1\n" << gone << "0=1\n"
      << "[Answer]\n" << gone << "=1\n[WithOutAnswer]\n" << kept << "=1\n";
  }
  // Must be taken after the last insert and before the delete, or the fixture's own rows would
  // show up as differences.
  auto before = test::dataSnapshot(c());

  ASSERT_TRUE(ops().deleteStudy(gone));
  EXPECT_EQ(questions, QStringList{"Вы действительно хотите удалить выбранное исследование?"});
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM study WHERE id = :s", {{"s", gone}}), 0);
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", gone}}), 0);
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM tmpfiles WHERE id_ecg IN (:a, :b)", {{"a", goneEcg}, {"b", goneProbe}}), 0);
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM studystatistic"), 0);
  // Everything else is as it was: every other table's rows unchanged.
  auto after = test::dataSnapshot(c());
  // The tables that lose rows are checked here and then taken out of both snapshots, so the
  // comparison after the loop covers just the tables that must stay equal. ECG and TMPFILES lose
  // two rows, for two recordings with one file each; the other two lose one.
  for (const char* t : {"STUDY", "ECG", "TMPFILES", "STUDYSTATISTIC"}) {
    const QStringList rowsBefore = before.at(t), rowsAfter = after.at(t);
    EXPECT_EQ(rowsBefore.size() - rowsAfter.size(), QString(t) == "ECG" || QString(t) == "TMPFILES" ? 2 : 1) << t;
    // A remaining row that had been altered would not be found among the old ones, which the row
    // counts alone would not show.
    for (const QString& row : rowsAfter) EXPECT_TRUE(rowsBefore.contains(row)) << t;
    before.erase(t);
    after.erase(t);
  }
  EXPECT_EQ(after, before);
  const IniFile list(w.data.path() / "list.ini");
  const std::string g = std::to_string(gone), k = std::to_string(kept);
  for (const char* s : kListIniSections) EXPECT_FALSE(list.valueExists(s, g)) << s;
  EXPECT_TRUE(list.valueExists("Undescribed", k));
  // If the deleted study were number 2, this would be key 20, which a removal by text prefix would
  // take along.
  EXPECT_TRUE(list.valueExists("Undescribed", g + "0"));
  EXPECT_TRUE(list.valueExists("WithOutAnswer", k));
}

TEST_F(ArchiveBatchTest, DeleteRefusesNumberZeroAndKeepsTheStudyOnNo) {
  const int s = test::addStudy(c(), test::addPatient(c(), "ИВАНОВ"));
  EXPECT_FALSE(ops().deleteStudy(0));
  EXPECT_EQ(messages, QStringList{"Номер пациента должен быть от 1 "});
  // Number 0 is turned down before the question is put.
  EXPECT_TRUE(questions.isEmpty());
  answer = false;
  EXPECT_FALSE(ops().deleteStudy(s));
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM study"), 1);
}

TEST_F(ArchiveBatchTest, AttachMovesTheStudyOnlyWithAChosenPatient) {
  const int a = test::addPatient(c(), "ИВАНОВ"), b = test::addPatient(c(), "O'NEIL");
  const int s = test::addStudy(c(), a);
  EXPECT_FALSE(ops().attachStudy(s, 0));  // the search was cancelled
  EXPECT_EQ(ops().patientOf(s, nullptr), a);
  EXPECT_TRUE(ops().attachStudy(s, b));
  EXPECT_EQ(ops().patientOf(s, nullptr), b);
}

TEST_F(ArchiveBatchTest, AFailingStudyIsNamedAndTheBatchGoesOn) {
  const int p = test::addPatient(c(), "ИВАНОВ");
  std::vector<int> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(test::addStudy(c(), p, QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0))));
  const int orphan = test::addStudy(c(), 0);  // no patient: passed over
  // The insert moves the later studies up by one: ids[1] is the orphan, ids[2] the second study
  // that has a patient, ids[4] the last.
  ids.insert(ids.begin() + 1, orphan);
  std::vector<int> processed;
  RecordingProgress progress;
  const BatchOutcome o = ops().reprocess(
      ids,
      [&](int id, int patient, QString* error) {
        EXPECT_EQ(patient, p);
        processed.push_back(id);
        if (id == ids[2]) {
          *error = QStringLiteral("нет ЭКГ");
          return false;
        }
        return true;
      },
      progress);
  EXPECT_EQ(processed, (std::vector<int>{ids[0], ids[2], ids[3], ids[4]}));
  EXPECT_EQ(o.failed, std::vector<int>{ids[2]});
  // Five ids with one failure and one study passed over give 4, so just one of those two lowers
  // the count.
  EXPECT_EQ(o.done, 4);
  // The orphan is passed over without a message; the single one belongs to the failed study.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QString::number(ids[2]))) << messages[0].toStdString();
  EXPECT_EQ(progress.started, 5);
  // Five ids make steps of 100 / 5 = 20. The study passed over takes its step too, and the closing
  // 0 sets the bar back.
  EXPECT_EQ(progress.percents, (std::vector<int>{20, 40, 60, 80, 100, 0}));
  EXPECT_TRUE(progress.finished);
}

TEST_F(ArchiveBatchTest, CancelStopsBeforeTheNextStudy) {
  RecordingProgress progress;
  progress.cancelAfter = 2;
  std::vector<int> printed;
  BatchOutcome o;
  PrintManyPlan plan{{11, 12, 13, 14}, {}, {}};
  // A stopped batch still returns true; the stop is reported in the outcome. The refusal at the
  // question is what gives false, as the last test here shows.
  ASSERT_TRUE(ops().printMany(plan, [&](int id, QString*) { printed.push_back(id); return true; }, progress, &o));
  EXPECT_EQ(printed, (std::vector<int>{11, 12}));
  EXPECT_TRUE(o.cancelled);
  EXPECT_TRUE(progress.finished);
}

TEST(PrintManyPlan, WhatIsPrintedAndWhatIsSaid) {
  const std::vector<int> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, eleven{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // In these rows mode 0 takes the selected studies and modes 1 and 3 take the whole list. Ten
  // studies or fewer give a notice, eleven give a question instead, and an empty choice gives
  // neither.
  struct Case {
    std::vector<int> selected, listed;
    int mode, current;
    std::vector<int> studies;
    QString notice, question;
  } cases[] = {
      {{4, 7, 9}, ten, 0, 4, {4, 7, 9}, "На печать отправлено 3 ЭКГ.", ""},
      {{5}, eleven, 1, 5, eleven, "", "Для печати отобрано 11 ЭКГ.\rОтправить ЭКГ на печать?"},
      {{5}, ten, 3, 5, ten, "На печать отправлено 10 ЭКГ.", ""},
      {{5}, ten, 0, 5, {5}, "На печать отправлено 1 ЭКГ.", ""},
      {{}, {}, 0, 0, {}, "", ""},
  };
  for (const Case& c : cases) {
    const PrintManyPlan p = planPrintMany(c.selected, c.listed, c.mode, c.current);
    EXPECT_EQ(p.studies, c.studies) << c.mode;
    EXPECT_EQ(p.notice, c.notice);
    EXPECT_EQ(p.question, c.question);
  }
}

TEST_F(ArchiveBatchTest, CancelAtTheQuestionPrintsNothing) {
  answer = false;
  RecordingProgress progress;
  int printed = 0;
  // Mode 1 takes the eleven listed studies rather than the one selected, which is enough for the
  // plan to carry a question.
  const PrintManyPlan plan = planPrintMany({1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1, 1);
  EXPECT_FALSE(ops().printMany(plan, [&](int, QString*) { return ++printed > 0; }, progress));
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(questions.size(), 1);
}

}  // namespace
}  // namespace talvesk::archive
