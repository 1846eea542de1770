// The workstation's own database work on real databases: the consistent copy
// of the exit, the generator and unsent counts of the main menu, and the
// consultation queue's reading of a study.

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>

#include "DatabaseTestSupport.h"
#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "platform/DatabaseBackup.h"
#include "shell/ExitBackup.h"
#include "shell/FirebirdWorkDatabase.h"

namespace talvesk {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Builds a local time from calendar parts by plain addition, with no time zone conversion, so the
// expected folder names do not depend on the machine's settings.
app::LocalTime at(int y, unsigned mo, unsigned d, int h, int mi) {
  return app::LocalTime(sys_days(year{y} / mo / d).time_since_epoch()) + hours(h) + minutes(mi);
}

// A data folder holding a copy of the template with one patient and study.
struct DataFolder {
  // Each test gets its own copy of the template database. The permissions are set explicitly
  // because a copied file can take over a read-only mode, and the tests have to write to it.
  DataFolder() {
    test::useTestEngine();
    fs::create_directories(dir / "DTAFB");
    fs::copy_file(test::templateDatabase(), data() / "W12.fdb");
    fs::permissions(data() / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  }
  fs::path data() const { return dir / "DTAFB"; }
  std::string database() const { return (data() / "W12.fdb").string(); }
  std::unique_ptr<db::Connection> open() const { return test::openDatabase(QString::fromStdString(database())); }
  test::TempDir dir;
};

// Makes a packed recording from sine waves between -300 and 300, each lead shifted in phase so
// that mixed-up leads would show. The caller can ask for the first lead as GetSample returns it
// after packing, which is the right thing to compare a loaded record with. UnPackedECG is indexed
// from 0, while GetSample counts leads and samples from 1.
QByteArray packedEcg(int leads, int seconds, int rate, std::vector<std::int16_t>* firstLead = nullptr) {
  TW12ECGObj ecg;
  EXPECT_TRUE(ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds),
                               static_cast<std::uint16_t>(rate)));
  for (int lead = 0; lead < leads; ++lead)
    for (int i = 0; i < ecg.SamplesCount; ++i)
      ecg.UnPackedECG[lead][i] = static_cast<std::int16_t>(std::lrint(300 * std::sin(i * 0.05 + lead)));
  ecg.PackPending = true;
  std::vector<std::uint8_t> blob;
  EXPECT_GT(ecg.WritePacked(blob), 0u);
  if (firstLead) {
    firstLead->clear();
    for (int i = 1; i <= ecg.SamplesCount; ++i) firstLead->push_back(ecg.GetSample(1, i));
  }
  return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

TEST(GbakBackup, CopiesALiveDatabaseIntoAWorkingOne) {
  DataFolder d;
  // This connection stays open during the copy, as it would on a workstation that is still in use.
  auto live = d.open();
  const int patient = test::addPatient(*live, QStringLiteral("СИДОРОВ"));
  test::addStudy(*live, patient);
  platform::GbakBackup gbak;
  std::string error;
  const fs::path target = d.dir / "copy" / "W12.fdb";
  fs::create_directories(target.parent_path());
  // The target already exists, so the copy has to replace it. The name opens as a database below,
  // which the old text could not do.
  test::writeFile(target, "an older copy");
  ASSERT_TRUE(gbak.copyDatabase(d.data() / "W12.fdb", target, error)) << error;
  // Neither the intermediate backup nor the database under its temporary name may stay beside the
  // finished copy.
  EXPECT_FALSE(fs::exists(target.string() + ".fbk"));
  EXPECT_FALSE(fs::exists(target.string() + ".new"));
  auto copy = test::openDatabase(QString::fromStdString(target.string()));
  EXPECT_EQ(test::scalar(*copy, "select fam from pacient").toString(), QStringLiteral("СИДОРОВ"));
  EXPECT_EQ(test::scalar(*copy, "select count(*) from study").toInt(), 1);
}

TEST(GbakBackup, AFailedCopyLeavesNoTarget) {
  DataFolder d;
  test::writeFile(d.data() / "broken.fdb", "this is no database");
  platform::GbakBackup gbak;
  std::string error;
  EXPECT_FALSE(gbak.copyDatabase(d.data() / "broken.fdb", d.dir / "out.fdb", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(d.dir / "out.fdb"));
  // The temporary name is checked too, since a half-made database left there would be as
  // misleading as a bad target.
  EXPECT_FALSE(fs::exists(d.dir / "out.fdb.new"));
}

TEST(FirebirdWorkDatabase, GeneratorAndUnsentStudies) {
  DataFolder d;
  {
    auto c = d.open();
    const int named = test::addPatient(*c, QStringLiteral("ПЕТРОВ"));
    const int nameless = test::addPatient(*c, QString());
    // Of the three studies one counts as unsent: the second has SEND 1, and the third belongs to a
    // patient without a name.
    test::addStudy(*c, named, QDateTime(QDate(2024, 1, 2), QTime(9, 0)), {{"SEND", 0}});
    test::addStudy(*c, named, QDateTime(QDate(2024, 1, 3), QTime(9, 0)), {{"SEND", 1}});
    test::addStudy(*c, nameless, QDateTime(QDate(2024, 1, 4), QTime(9, 0)), {{"SEND", 0}});
  }
  app::FirebirdWorkDatabase db;
  std::string error;
  // Asked before connecting, the generator gives an empty result and not a number, so "unknown"
  // cannot be taken for zero.
  EXPECT_FALSE(db.studyGeneratorValue(error));
  ASSERT_TRUE(db.connect(d.database(), error)) << error;
  EXPECT_EQ(db.databaseName(), d.database());
  const auto g = db.studyGeneratorValue(error);
  ASSERT_TRUE(g) << error;
  EXPECT_GE(*g, 0);
  EXPECT_EQ(db.unsentStudyCount(error), 1);
  db.disconnect();
  EXPECT_FALSE(db.connected());
  EXPECT_FALSE(db.connect((d.dir / "missing" / "W12.fdb").string(), error));
  EXPECT_FALSE(error.empty());
}

TEST(DatabaseQueueSource, ReadsTheStudyIntoARecordOfItsOwn) {
  DataFolder d;
  std::vector<std::int16_t> lead1;
  int study = 0;
  {
    auto c = d.open();
    const int patient = test::addPatient(*c, QStringLiteral("ИВАНОВ"), QStringLiteral("ИВАН"),
                                         QStringLiteral("ИВАНОВИЧ"), 1, QDate(1950, 2, 3),
                                         {{"ADDRESS", QStringLiteral("ул. Ленина, 5")}});
    study = test::addStudy(*c, patient, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)));
    test::addEcg(*c, study, 0,
                 {{"ECGDATA", packedEcg(12, 10, 250, &lead1)}, {"LENGHTSEC", 10}, {"FREQUENCY", 250},
                  {"LEADS_COUNT", 12}, {"STROK", 12}});
  }
  app::FirebirdWorkDatabase db;
  // The work database is handed over unconnected; the source opens it by the given path when a
  // study is loaded.
  app::DatabaseQueueSource source(db, d.database());
  const auto s = source.load(study);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, study);
  EXPECT_EQ(s->FIO, "ИВАНОВ ИВАН ИВАНОВИЧ");
  EXPECT_EQ(s->birthDate, "03.02.1950");
  EXPECT_EQ(s->gender, "М");
  EXPECT_EQ(s->Address, "УЛ. ЛЕНИНА, 5");  // the record keeps its texts upper-cased
  EXPECT_EQ(s->inputDate, "01.03.2024 9:05:07");
  ASSERT_TRUE(s->record);
  // 10 seconds at 250 samples a second make 2500 samples per lead.
  EXPECT_EQ(s->record->SamplesPerLead(), 2500);
  EXPECT_EQ(s->record->LeadList[0], 12);
  ASSERT_EQ(lead1.size(), 2500u);
  // A stride of 97 checks 26 samples spread over the recording. The lead is counted from 1 here,
  // but the sample index starts at 0.
  for (int i = 0; i < 2500; i += 97) EXPECT_EQ(s->record->MainSamples().at(1, i), lead1[static_cast<std::size_t>(i)]);

  // A study that does not exist gives an empty result, while an unreachable database throws. The
  // queue depends on this difference: it drops the first kind and keeps the second waiting.
  EXPECT_FALSE(source.load(study + 1000));
}

TEST(DatabaseQueueSource, ALongRecordingIsCutToTheSampleBuffer) {
  DataFolder d;
  int study = 0;
  {
    auto c = d.open();
    const int patient = test::addPatient(*c, QStringLiteral("ДОЛГИЙ"));
    study = test::addStudy(*c, patient);
    test::addEcg(*c, study, 13,
                 {{"ECGDATA", packedEcg(12, 70, 250)}, {"LENGHTSEC", 70}, {"FREQUENCY", 250}, {"LEADS_COUNT", 12}});
  }
  app::FirebirdWorkDatabase db;
  app::DatabaseQueueSource source(db, d.database());
  const auto s = source.load(study);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->record->SamplesPerLead(), 15000);
}

TEST(DatabaseQueueSource, AnUnreachableDatabaseIsAnError) {
  test::TempDir dir;
  test::useTestEngine();
  app::FirebirdWorkDatabase db;
  // The folder is empty, so there is no file to open. Creating the source does not fail; the load
  // does.
  app::DatabaseQueueSource source(db, (dir / "W12.fdb").string());
  EXPECT_THROW(source.load(1), std::exception);
}

// The exit's copy on a real database: both thresholds, the consistent copy,
// and the rotation of earlier copies.
TEST(ExitBackupOnADatabase, ThresholdsCopyAndRotation) {
  DataFolder d;
  {
    auto c = d.open();
    // Moves the generator on by 1101 without adding studies, which is enough because the threshold
    // compares generator values and not rows.
    test::scalar(*c, "select gen_id(gen_study_id, 1101) from rdb$database");
  }
  app::FirebirdWorkDatabase db;
  std::string error;
  ASSERT_TRUE(db.connect(d.database(), error)) << error;
  const long long g = *db.studyGeneratorValue(error);
  EXPECT_EQ(g, 1101);
  const app::LocalTime now = at(2024, 5, 20, 12, 30);

  app::BackupState s;
  // One minute past 31 days, so the age condition is met and the study count alone decides the two
  // checks below.
  s.LastBackUp = now - days(31) - minutes(1);
  s.lastECG = 101;
  EXPECT_FALSE(app::backupDue(s, g, now, 0));  // 1,000 new studies: not more than KolECG
  // 1101 - 100 = 1001, one more than in the refused case.
  s.lastECG = 100;
  ASSERT_TRUE(app::backupDue(s, g, now, 0));

  // Three earlier copies, named by two-digit year, month, day, hour and minute, so sorting by name
  // is sorting by age. The new one, for 20 May 2024 12:30, is 2405201230.
  for (const char* n : {"2401010800", "2402010800", "2403010800"})
    test::writeFile(d.dir / "copy" / n / "W12.fdb", "earlier");
  db.disconnect();
  platform::GbakBackup gbak;
  const app::BackupResult r = app::copyDataFiles(d.data(), now, gbak);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.folder, d.dir / "copy" / "2405201230");
  // Four copies exist at this point, so the oldest goes and three remain. The new folder is passed
  // along with the limit.
  const auto removed = app::rotateCopies(d.dir / "copy", s.BackUpCopy, r.folder);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->filename(), "2401010800");
  EXPECT_EQ(app::completeCopies(d.dir / "copy").size(), 3u);

  auto copy = test::openDatabase(QString::fromStdString((r.folder / "W12.fdb").string()));
  // A step of 0 reads the generator without advancing it, so the copy is compared unchanged.
  EXPECT_EQ(test::scalar(*copy, "select gen_id(gen_study_id, 0) from rdb$database").toLongLong(), 1101);
}

}  // namespace
}  // namespace talvesk
