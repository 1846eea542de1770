// The copies of the studies not yet in the city archive: straight into the
// archive's database, and into a transfer database in a folder. Two or three
// embedded databases made from the template.

#include <gtest/gtest.h>

#include <deque>

#include "CopyTestSupport.h"
#include "StoreFixture.h"
#include "copy/UnsentCopy.h"
#include "core/IniFile.h"

namespace talvesk::copying {
namespace {

using test::Values;

// Unsent studies are delivered to an archive or a transfer database, and both sides are checked:
// what arrived there, and how the work database marked its own studies. The fixture prepares one
// study the archive holds, two it lacks and one sent earlier; the derived fixture adds folders,
// settings and callbacks that collect messages. Batch numbers tie the two sides together, since
// each run draws one and stamps it on the studies it delivered. A study that fails stays unmarked,
// so a later run lists it again.
const QDateTime kNow(QDate(2024, 3, 6), QTime(9, 0, 5));

using test::ecgBytes;

// A work database and the city archive. The work database holds three
// unsent studies: one of Ivanov that the archive already has, one more of
// Ivanov, and one of Petrova, whom the archive does not know.
class UnsentCopyTest : public ::testing::Test {
 protected:
  // Dictionaries and patients come first because addStudy uses their keys.
  UnsentCopyTest() {
    area = test::execProc(work(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    doctor = test::execProc(work(), "INSDOCTOR", {{"NAME", "ПЕТРОВА"}});
    ivanov = test::addPatient(work(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17));
    petrova = test::addPatient(work(), "ПЕТРОВА", "АННА", "ИВАНОВНА", 0, QDate(1975, 1, 2));
    // Same patient, time and ECG seed as the archive's study below; together they make it the
    // study the archive already holds.
    held = addStudy(ivanov, QDateTime(QDate(2024, 3, 1), QTime(8, 0)), 1);
    // One second before midnight, to show that the day number in the statistics does not round up
    // to the next day.
    second = addStudy(ivanov, QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)), 2);
    fresh = addStudy(petrova, QDateTime(QDate(2023, 12, 31), QTime(23, 59)), 3, {{"INSTITUTION", "ПОЛИКЛИНИКА 2"}});
    // Already marked, in batch 3. Runs must neither list it nor change its mark.
    sent = addStudy(petrova, QDateTime(QDate(2023, 1, 1), QTime(9, 0)), 4, {{"SEND", 1}, {"SENDINGN", 3}});
    // The archive has Ivanov with the first study already.
    test::execProc(city(), "INSAREA", {{"NAME", "УЧАСТОК 1"}});
    // The archive got another area first, so the work database's area and the same name in the
    // archive have different keys.
    const int archivedIvanov = test::addPatient(city(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17));
    const int archived = test::addStudy(city(), archivedIvanov, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    test::addEcg(city(), archived, 0, {{"ECGDATA", ecgBytes(30000, 1)}});
    // The run under test draws its batch number from here and is expected to get 7.
    test::run(work(), "ALTER SEQUENCE GEN_SENDING RESTART WITH 6");
    settings.ecgIni = ini.path() / "ecg.ini";
    settings.now = [] { return kNow; };
    settings.origin = QStringLiteral("00:11:22:33:44:55:W12.fdb");
  }
  db::Connection& work() { return w.db(); }
  db::Connection& city() { return a.db(); }
  int addStudy(int patient, const QDateTime& when, int seed, const Values& more = {}) {
    // The ten bytes include zeros, so the length is given; the statistics row must carry them
    // unchanged.
    Values v{{"SEND", 0}, {"AREA_ID", area}, {"DOCTOR_ID", doctor}, {"ZAKL", QByteArray("\x05\x00\x07\x00\x00\x00\x00\x00\x00\x01", 10)}};
    // Written after the defaults, so the earlier sent study can replace SEND 0 with 1.
    for (const auto& [k, x] : more) v[k] = x;
    const int s = test::addStudy(work(), patient, when, v);
    // One ECG row per study, so the number of ECG rows in a target equals its number of studies.
    test::addEcg(work(), s, 0, {{"ECGDATA", ecgBytes(30000, seed)}, {"VISLEAD", 6}});
    return s;
  }
  Values local(int id) {
    // Throws if the study is gone, so a lost row cannot pass for an unmarked one.
    return test::select(work(), "SELECT send, sendingn, senddate FROM study WHERE id = :id", {{"id", id}}).at(0);
  }

  test::TemplateCopy w, a;
  test::TempDir ini;
  CityArchiveRunSettings settings;
  int area = 0, doctor = 0, ivanov = 0, petrova = 0, held = 0, second = 0, fresh = 0, sent = 0;
};

TEST_F(UnsentCopyTest, TheArchiveTakesTheNewStudiesWithTheirStatisticsAndEveryUnsentStudyIsMarked) {
  // Starts at 1 so that the 0 expected after the run must have been written by it.
  IniFile(settings.ecgIni).writeInteger("options", "ecgsend", 1);
  std::vector<int> progress;
  settings.setProgress = [&](int p) { progress.push_back(p); };
  UnsentRunReport r;
  QString error;
  ASSERT_TRUE(SendUnsentToCityArchive(work(), city(), settings, &r, &error)) << error.toStdString();
  // The default of -1 tells a missing entry from a stored 0.
  EXPECT_EQ(IniFile(settings.ecgIni).readInteger("options", "ecgsend", -1), 0);
  EXPECT_EQ(r.batch, 7);
  EXPECT_EQ(test::scalar(work(), "SELECT GEN_ID(GEN_SENDING, 0) FROM RDB$DATABASE").toInt(), 7);
  // The three unsent studies; two are inserted and one is present, which accounts for all of them.
  EXPECT_EQ(r.listed, 3);
  EXPECT_EQ(r.inserted, 2);
  EXPECT_EQ(r.present, 1);
  EXPECT_TRUE(r.failed.empty());
  // One value at the start and one after each study: 1/3 gives 33 and 2/3 gives 67, so the
  // percentage is rounded and not cut off.
  EXPECT_EQ(progress, (std::vector<int>{0, 33, 67, 100}));

  // Three studies in the archive; Petrova came once.
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM pacient WHERE fam = 'ПЕТРОВА'"), 1);
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM pacient"), 2);
  // The settings of this test do not mention this value, so the archive run passes it by itself.
  // Petrova has a single ECG row there, so the query gives one value.
  const int archivedVislead =
      test::scalar(city(), "SELECT e.vislead FROM ecg e JOIN study s ON s.id = e.study_id JOIN pacient p ON "
                           "p.id = s.pacient_id WHERE p.fam = 'ПЕТРОВА'").toInt();
  EXPECT_EQ(archivedVislead, 6);

  // One statistics row per study the archive took, with the archive's keys.
  const auto stat = test::select(city(), "SELECT * FROM statistic ORDER BY examdate");
  ASSERT_EQ(stat.size(), 2u);
  // Looked up by name, because the keys in the work database mean something else in the archive.
  const int archiveArea = test::scalar(city(), "SELECT id FROM area WHERE name = 'УЧАСТОК 7'").toInt();
  const int archiveDoctor = test::scalar(city(), "SELECT id FROM doctor WHERE name = 'ПЕТРОВА'").toInt();
  // 31 December 2023 at 23:59 is day 45291, of the year 2023.
  EXPECT_EQ(stat[0].at("EXAMDATE").toInt(), 45291);
  EXPECT_EQ(stat[0].at("YEAROF").toInt(), 2023);
  EXPECT_EQ(stat[0].at("BIRTHYEAR").toInt(), 1975);
  EXPECT_EQ(stat[0].at("GENDER").toInt(), 0);
  EXPECT_EQ(stat[0].at("INSTITUTION").toString(), "ПОЛИКЛИНИКА 2");
  EXPECT_EQ(stat[0].at("AREACODE").toInt(), archiveArea);
  EXPECT_EQ(stat[0].at("DOCTORCODE").toInt(), archiveDoctor);
  EXPECT_EQ(stat[0].at("RESULTCODES").toByteArray(), QByteArray("\x05\x00\x07\x00\x00\x00\x00\x00\x00\x01", 10));
  // 64 days after 31 December: 31 for January, 29 for February of a leap year and 4 for March. The
  // time 23:59:59 adds nothing.
  EXPECT_EQ(stat[1].at("EXAMDATE").toInt(), 45355);  // 4 March 2024
  EXPECT_EQ(stat[1].at("BIRTHYEAR").toInt(), 1960);
  EXPECT_EQ(stat[1].at("GENDER").toInt(), 1);

  // The three marked with one batch and its time; the earlier sent one untouched.
  for (int id : {held, second, fresh}) {
    SCOPED_TRACE(id);
    const Values v = local(id);
    EXPECT_EQ(v.at("SEND").toInt(), 1);
    EXPECT_EQ(v.at("SENDINGN").toInt(), 7);
    EXPECT_EQ(v.at("SENDDATE").toDateTime(), kNow);
  }
  EXPECT_EQ(local(sent).at("SENDINGN").toInt(), 3);
}

TEST_F(UnsentCopyTest, AStudyTheArchiveFailsOnStaysUnsentWithNothingOfItThereAndTheRestGoOn) {
  // The archive refuses one study as it is written.
  QString ddl;
  // The trigger refuses by comment, so one chosen study fails while the others pass through the
  // same code.
  ASSERT_TRUE(city().execute("CREATE EXCEPTION E_REFUSED 'refused'", &ddl)) << ddl.toStdString();
  ASSERT_TRUE(city().execute("CREATE TRIGGER T_REFUSE FOR study BEFORE INSERT AS BEGIN "
                             "IF (NEW.comment = 'СБОЙ') THEN EXCEPTION E_REFUSED; END",
                             &ddl))
      << ddl.toStdString();
  test::run(work(), "UPDATE study SET comment = 'СБОЙ' WHERE id = :id", {{"id", fresh}});
  std::vector<QString> logged;
  settings.log = [&](const QString& line) { logged.push_back(line); };
  UnsentRunReport r;
  QString error;
  // One failed study does not make the run fail; it is named in the report and in the log.
  ASSERT_TRUE(SendUnsentToCityArchive(work(), city(), settings, &r, &error)) << error.toStdString();
  EXPECT_EQ(r.failed, std::vector<int>{fresh});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].contains(QString::number(fresh))) << logged[0].toStdString();
  // Nothing of the failed study: no patient, no statistics row.
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM pacient WHERE fam = 'ПЕТРОВА'"), 0);
  // From the second study alone: the failed one left no row, and one the archive already held adds
  // none.
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM statistic"), 1);
  EXPECT_EQ(local(fresh).at("SEND").toInt(), 0);
  EXPECT_EQ(local(held).at("SEND").toInt(), 1);
  EXPECT_EQ(local(second).at("SEND").toInt(), 1);

  // The next run tries it again and, with the archive mended, delivers it.
  ASSERT_TRUE(city().execute("DROP TRIGGER T_REFUSE", &ddl)) << ddl.toStdString();
  ASSERT_TRUE(SendUnsentToCityArchive(work(), city(), settings, &r, &error)) << error.toStdString();
  // The report starts anew although r is used again: the studies delivered before are marked and
  // no longer listed.
  EXPECT_EQ(r.listed, 1);
  EXPECT_EQ(r.inserted, 1);
  EXPECT_EQ(local(fresh).at("SEND").toInt(), 1);
  // A study carries the batch that delivered it, not the one in which it failed.
  EXPECT_EQ(local(fresh).at("SENDINGN").toInt(), 8);
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM statistic"), 2);
}

TEST_F(UnsentCopyTest, WithNothingUnsentOnlyTheBatchAdvances) {
  // Leaves nothing to send, so the long recording added next is the one unmarked study.
  test::run(work(), "UPDATE study SET send = 1");
  // A long recording, whose samples live in its folder, is not sent as an empty study.
  const int longRecording = addStudy(petrova, QDateTime(QDate(2024, 3, 2), QTime(8, 0)), 9);
  test::run(work(), "UPDATE study SET dlit = 1, send = 0 WHERE id = :id", {{"id", longRecording}});
  const auto before = test::dataSnapshot(city());
  UnsentRunReport r;
  QString error;
  ASSERT_TRUE(SendUnsentToCityArchive(work(), city(), settings, &r, &error)) << error.toStdString();
  EXPECT_EQ(r.listed, 0);
  // The number is drawn even for an empty list, so batch numbers may have gaps.
  EXPECT_EQ(test::scalar(work(), "SELECT GEN_ID(GEN_SENDING, 0) FROM RDB$DATABASE").toInt(), 7);
  EXPECT_EQ(test::dataSnapshot(city()), before);
  EXPECT_TRUE(HasUnsentStudies(city()));  // the archive's own study row has no mark
  // The long recording has SEND 0 but does not count as unsent; otherwise the question would stay
  // true for ever.
  EXPECT_FALSE(HasUnsentStudies(work()));
  EXPECT_EQ(local(longRecording).at("SEND").toInt(), 0);
}

// Skips every study the target holds, counting the questions.
struct ScriptedSkip final : IConflictResolver {
  // Skip settles one study and is not held, so each held study asks again and the counter equals
  // their number.
  ConflictAnswer resolve(const ConflictTexts&) override {
    ++asked;
    return ConflictAnswer::Skip;
  }
  int asked = 0;
};

// The transfer database in a folder.
class TransferCopyTest : public UnsentCopyTest {
 protected:
  // The folders of the work database and the archive are given to the settings so that a run can
  // recognise and refuse them as targets.
  TransferCopyTest() {
    s.templateFile = test::templateDatabase();
    s.dataPath = QString::fromStdString(w.folder().string());
    s.cityArchiveAddress = QString::fromStdString(a.folder().string());
    // The 700 milliseconds are there to show that the stored send time is cut to the second.
    s.now = [] { return QDateTime(QDate(2024, 3, 6), QTime(9, 0, 5, 700)); };
    ui.copy.notify = [this](const QString& m) { notes.push_back(m); };
    ui.copy.error = [this](const QString& m) { errors.push_back(m); };
    ui.copy.setProgress = [this](int p) { progress.push_back(p); };
    // Reads clearAnswer when the question comes, so a test can change its mind between two runs.
    ui.confirm = [this](const QString& q) {
      questions.push_back(q);
      return clearAnswer;
    };
  }
  // A new TransferCopy for each run, so changes a test makes to the settings or callbacks in
  // between take effect.
  TransferReport run(const QString& folder) { return TransferCopy(work(), s, ui).run(folder); }
  // A folder below the temporary one that the test does not create; the first run has to.
  QString targetFolder() const { return QString::fromStdString((out.path() / "transfer").string()); }
  std::unique_ptr<db::Connection> openTarget() { return test::openDatabase(targetFolder() + "/W12.fdb"); }

  test::TempDir out;
  TransferCopySettings s;
  TransferCopyUi ui;
  std::vector<QString> notes, errors, questions;
  std::vector<int> progress;
  bool clearAnswer = false;
};

TEST_F(TransferCopyTest, TheWorkFolderAndTheArchiveAreRefusedHoweverWritten) {
  // A second path to the same folder: comparing the written paths would miss it, so the check must
  // follow the link.
  std::filesystem::create_directory_symlink(w.folder(), out.path() / "link-to-data");
  const QString data = s.dataPath, archive = s.cityArchiveAddress;
  test::TempDir workBase;
  // A third forbidden place, apart from the folder that holds the open database.
  s.workFolder = QString::fromStdString(workBase.path().string());
  // Trailing slashes, letter case, a dot and a link all name the same folder and must give the
  // same refusal. A name of spaces counts as no folder chosen.
  struct Case {
    QString folder;
    const char* message;
  } cases[] = {
      {data, "База данных в указанном каталоге является локальной"},
      {data + "/", "База данных в указанном каталоге является локальной"},
      {data.toUpper(), "База данных в указанном каталоге является локальной"},
      {QString::fromStdString((out.path() / "link-to-data").string()),
       "База данных в указанном каталоге является локальной"},
      {QString::fromStdString((w.folder() / "." ).string()), "База данных в указанном каталоге является локальной"},
      {archive, "База данных в указанном каталоге является Городским архивом"},
      {archive + "//", "База данных в указанном каталоге является Городским архивом"},
      {s.workFolder, "База данных в указанном каталоге является локальной"},
      {"   ", "Выберите каталог для копирования!"},
  };
  const auto workBefore = test::dataSnapshot(work());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    // Emptied so that each case must give exactly one message of its own.
    notes.clear();
    const TransferReport r = run(c.folder);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(notes, std::vector<QString>{QString::fromUtf8(c.message)});
  }
  // Refusals come before any marking or drawing of data, so the work database is as it was.
  EXPECT_EQ(test::dataSnapshot(work()), workBefore);
  // An empty text means no objection, so the cases above were not refused merely because all
  // folders are.
  EXPECT_EQ(TransferCopy(work(), s, ui).refusal(targetFolder()), QString());
}

TEST_F(TransferCopyTest, ANewTargetIsStampedWithItsBatchAndTheSourcesWithTheirs) {
  const TransferReport r = run(targetFolder());
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(questions.empty());  // a target made from the template is not offered the clearing
  // The target counts its own batches, starting at 1, while the work database goes on with 7. Each
  // side's studies carry the number of their own database.
  EXPECT_EQ(r.targetBatch, 1);
  EXPECT_EQ(r.batch, 7);
  // All three, including the one the archive holds: the comparison is with the transfer database,
  // which is new.
  EXPECT_EQ(r.inserted, 3);
  EXPECT_EQ(notes.back(), "Копирование завершено");
  auto target = openTarget();
  const auto rows = test::select(*target, "SELECT send, sendingn FROM study");
  ASSERT_EQ(rows.size(), 3u);
  for (const Values& v : rows) {
    EXPECT_EQ(v.at("SEND").toInt(), 1);
    EXPECT_EQ(v.at("SENDINGN").toInt(), 1);
  }
  // Statistics belong to the archive run; a transfer database gets none.
  EXPECT_EQ(test::count(*target, "SELECT COUNT(*) FROM statistic"), 0);
  for (int id : {held, second, fresh}) {
    const Values v = local(id);
    EXPECT_EQ(v.at("SEND").toInt(), 1);
    EXPECT_EQ(v.at("SENDINGN").toInt(), 7);
    EXPECT_EQ(v.at("SENDDATE").toDateTime(), QDateTime(QDate(2024, 3, 6), QTime(9, 0, 5)));  // to the second
  }
}

TEST_F(TransferCopyTest, AnExistingTargetIsOfferedTheClearingAndAfterItStartsAtBatchOne) {
  ASSERT_TRUE(run(targetFolder()).started);
  // Makes the same three studies unsent again. The one sent earlier is left out so that it stays
  // out of the list.
  test::run(work(), "UPDATE study SET send = 0 WHERE id <> :id", {{"id", sent}});
  {
    // Without clearing, the second run's studies meet themselves and are skipped.
    ScriptedSkip skip;
    ui.copy.resolver = &skip;
    const TransferReport again = run(targetFolder());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(again.targetBatch, 2);
    EXPECT_EQ(again.present, 3);
    EXPECT_EQ(skip.asked, 3);
    // Studies already present count as delivered and are marked, just as in the archive run.
    EXPECT_EQ(again.marked.size(), 3u);
    // The settings hold a bare pointer to the local resolver, so it must be cleared before the
    // block ends.
    ui.copy.resolver = nullptr;
  }
  test::run(work(), "UPDATE study SET send = 0 WHERE id <> :id", {{"id", sent}});
  {
    auto target = openTarget();
    // The connection closes with this block, before the next run works on the same file.
    test::execProc(*target, "INSDIAGN", {{"NAME", "ГИПЕРТОНИЯ"}});
  }
  clearAnswer = true;
  const TransferReport cleared = run(targetFolder());
  EXPECT_TRUE(cleared.cleared);
  // Clearing also resets the target's batch count, which would otherwise have gone on to 3.
  EXPECT_EQ(cleared.targetBatch, 1);
  EXPECT_EQ(cleared.inserted, 3);
  auto target = openTarget();
  EXPECT_EQ(test::count(*target, "SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(test::count(*target, "SELECT COUNT(*) FROM ecg"), 3);
  EXPECT_EQ(test::count(*target, "SELECT COUNT(*) FROM pacient"), 2);
  // The kept diagnosis keeps its code out of the way of new ones.
  const int kept = test::scalar(*target, "SELECT kd FROM diagn WHERE name = 'ГИПЕРТОНИЯ'").toInt();
  // New codes are drawn above the generator's value. Had the clearing put it below the kept code,
  // a later diagnosis could be given the same one.
  EXPECT_GE(test::scalar(*target, "SELECT GEN_ID(GEN_DIA_ID, 0) FROM RDB$DATABASE").toInt(), kept);
}

TEST_F(TransferCopyTest, EightStudiesShowTheProgressInEighths) {
  test::run(work(), "UPDATE study SET send = 1");
  // Each study has its own day and seed, so none is taken for a copy of another.
  for (int i = 0; i < 8; ++i) addStudy(petrova, QDateTime(QDate(2024, 2, 1 + i), QTime(10, 0)), 10 + i);
  ASSERT_TRUE(run(targetFolder()).started);
  // Halves go to the even neighbour: 12.5 becomes 12 and 37.5 becomes 38, then 62.5 gives 62 and
  // 87.5 gives 88. Plain rounding up would give 13 and 63.
  EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
}

TEST_F(TransferCopyTest, AFailedStudyStaysUnsentAndIsReported) {
  test::run(work(), "UPDATE study SET comment = 'СБОЙ' WHERE id = :id", {{"id", second}});
  // The template gets the refusing trigger before the copy makes the target of it.
  test::TemplateCopy refusing;
  QString ddl;
  ASSERT_TRUE(refusing.db().execute("CREATE EXCEPTION E_REFUSED 'refused'", &ddl)) << ddl.toStdString();
  ASSERT_TRUE(refusing.db().execute("CREATE TRIGGER T_REFUSE FOR study BEFORE INSERT AS BEGIN "
                                    "IF (NEW.comment = 'СБОЙ') THEN EXCEPTION E_REFUSED; END",
                                    &ddl));
  // Closed so that the file is complete and free before the run copies it as its template.
  refusing.close();
  s.templateFile = refusing.file().toStdString();
  const TransferReport r = run(targetFolder());
  EXPECT_EQ(r.failed, std::vector<int>{second});
  // Still unsent, so the next run offers it again, while the studies before and after it are
  // marked.
  EXPECT_EQ(local(second).at("SEND").toInt(), 0);
  EXPECT_EQ(local(held).at("SEND").toInt(), 1);
  EXPECT_EQ(local(fresh).at("SEND").toInt(), 1);
  ASSERT_FALSE(errors.empty());
  // The message gives the number of failed studies and comes last, after any error reported for a
  // single study.
  EXPECT_EQ(errors.back(), "Не скопировано ЭКГ: 1; они остались неотправленными");
}

}  // namespace
}  // namespace talvesk::copying
