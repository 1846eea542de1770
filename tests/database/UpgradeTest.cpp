// The structure correction: an older database (built here from
// data/old-structure.sql) is brought to the structure of the template in
// place, its rows survive, and a second run changes nothing.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "DatabaseTestSupport.h"
#include "database/DatabaseFile.h"
#include "database/FirebirdEngine.h"
#include "database/StructureUpgrade.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;

// The two lists keep the calls in arrival order, so a test can compare a whole list and also catch
// a message that is missing, repeated or out of turn.
class RecordingObserver : public db::IUpgradeObserver {
 public:
  void message(const QString& text) override { messages << text; }
  void progress(const QString& text) override { captions << text; }
  QStringList messages;
  QStringList captions;
};

// The old database is made by the database's own command-line tool with an
// engine root that still loads external function libraries, as the older
// servers did; the correction then runs with the program's root, which
// loads none.
void buildOldDatabase(const QString& file) {
  TempDir udf;
  QString error;
  ASSERT_TRUE(db::prepareFirebirdRoot(udf / "root", &error)) << error.toStdString();
  // The configuration is written after prepareFirebirdRoot, so this text is what the engine finds
  // in the root. UdfAccess = Full lets the script declare functions from a library given by its
  // absolute path, as is done below.
  writeFile(udf / "root" / "firebird.conf", "ServerMode = SuperClassic\nUdfAccess = Full\n");
  QString script = QString::fromStdString(readFile(databaseTestData() / "old-structure.sql"));
  // The script itself names the database to create, which is why isql gets no database argument.
  // Both placeholders must be replaced before the script is written out.
  script.replace("@DATABASE@", file);
  script.replace("@UDF_MODULE@", QString::fromStdString((db::installedEngineDir() / "UDF" / "ib_udf.so").string()));
  writeFile(udf / "old.sql", script.toStdString());

  QProcess isql;
  auto env = QProcessEnvironment::systemEnvironment();
  // The variable is set for the child process alone. The test process keeps its own engine root,
  // so the permissive configuration does not reach the upgrade.
  env.insert("FIREBIRD", QString::fromStdString((udf / "root").string()));
  isql.setProcessEnvironment(env);
  // With -b isql stops at the first failing statement and returns a nonzero exit code. Without it
  // a half-built database could pass the check below. -ch UTF8 matches the encoding the script is
  // written in.
  isql.start("isql-fb", {"-q", "-b", "-ch", "UTF8", "-i", QString::fromStdString((udf / "old.sql").string())});
  // waitForFinished also returns false when the program could not be started, so a missing tool
  // and a run longer than 60 seconds both end here.
  ASSERT_TRUE(isql.waitForFinished(60000)) << "isql-fb (firebird3.0-utils) did not run";
  ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString() << isql.readAllStandardOutput().toStdString();
  ASSERT_TRUE(QFile::exists(file));
}

// Each test gets its own folder with a freshly built old database, so the tests can upgrade and
// delete rows without affecting one another.
class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestEngine();
    // A fatal assertion inside a helper leaves that helper only. The wrapper makes SetUp stop too,
    // instead of opening a database that was not built.
    ASSERT_NO_FATAL_FAILURE(buildOldDatabase(file()));
    auto c = openDatabase(file());
    ASSERT_TRUE(c);
    before = dataSnapshot(*c);
  }

  QString folder() const { return QString::fromStdString(dir.path().string()); }
  // The upgrade is told the folder and not the file, so the database has to carry the name that is
  // looked for there.
  QString file() const { return QString::fromStdString((dir.path() / "W12.fdb").string()); }

  db::UpgradeResult upgrade(RecordingObserver& observer) {
    return db::upgradeDatabaseInFolder(folder(), QString(), observer);
  }

  TempDir dir;
  std::map<QString, QStringList> before;
};

// The snapshot is returned by value and maps a text such as "column PACIENT.WORK_PLACE" to a text
// describing that object, so two databases can be compared with a plain map comparison after the
// copy is gone.
std::map<QString, QString> templateStructure() {
  TemplateCopy t;
  return structureSnapshot(t.db());
}

TEST_F(UpgradeTest, BringsTheOldDatabaseToTheTemplatesStructure) {
  RecordingObserver observer;
  const auto result = upgrade(observer);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(observer.messages,
            QStringList({"consultant not exists", "medsister not exists", "Корректировка завершена!"}));
  // Keys of the new reference columns were set in batches of 1000 ids up to
  // the highest study id, 2500.
  EXPECT_EQ(observer.captions, QStringList({"consultant_id 1000", "consultant_id 2000", "consultant_id 3000",
                                            "medsister_id 1000", "medsister_id 2000", "medsister_id 3000"}));
  // These checks sample the report of the run. Completeness is proved by the comparison of the two
  // whole structures at the end.
  EXPECT_TRUE(result.structure.createdTables.contains("CONSULTANT"));
  EXPECT_TRUE(result.structure.createdTables.contains("HOLTERSTATISTIC"));
  EXPECT_TRUE(result.structure.widenedColumns.contains("PACIENT.PNAME"));
  EXPECT_TRUE(result.structure.widenedColumns.contains("PACIENT.FAM"));
  EXPECT_TRUE(result.structure.addedColumns.contains("STUDY.OTDEL_ID"));

  auto c = openDatabase(file());
  ASSERT_TRUE(c);
  auto upgraded = structureSnapshot(*c);
  auto expected = templateStructure();
  // Columns already wider than the current structure keep their width.
  EXPECT_EQ(upgraded["column STATISTIC.INSTITUTION"], "37/400/0/0");
  EXPECT_EQ(upgraded["column PACIENT.WORK_PLACE"], "37/60/0/0");
  // The two wider columns are removed from both maps, since they differ from the template on
  // purpose. What remains must match exactly, so a leftover object of the old structure fails as
  // surely as a missing one.
  for (const char* wider : {"column STATISTIC.INSTITUTION", "column PACIENT.WORK_PLACE"}) {
    upgraded.erase(wider);
    expected.erase(wider);
  }
  EXPECT_EQ(upgraded, expected);
}

TEST_F(UpgradeTest, KeepsEveryRowAndMendsWhatTheNewStructureExpects) {
  RecordingObserver observer;
  ASSERT_TRUE(upgrade(observer).ok);
  auto c = openDatabase(file());
  ASSERT_TRUE(c);

  // Old rows, with their texts and blobs, are all there.
  const auto patient = select(*c, "SELECT * FROM PACIENT WHERE ID = 1").at(0);
  EXPECT_EQ(patient.at("FAM"), "ГРОМОВ");
  EXPECT_EQ(patient.at("PNAME"), "ЕГОРОВИЧ");
  EXPECT_EQ(patient.at("WORK_PLACE"), "Депо");
  EXPECT_EQ(patient.at("KD").toByteArray(), words({7, 25, 0, 0, 0}));
  // Nullness is asked for directly, because a null value also converts to 0 and would pass a
  // comparison of numbers.
  EXPECT_TRUE(patient.at("VES").isNull());
  // The letter Ё stands outside the unbroken run of the other Cyrillic capitals, so it shows up a
  // character conversion that handles just that run.
  EXPECT_EQ(scalar(*c, "SELECT FAM FROM PACIENT WHERE ID = 2").toString(), "ЁЛКИНА-ВОСКРЕСЕНСКАЯ");
  // The bytes 00 and FF would not survive being handled as text, so this shows the blob is carried
  // over as binary.
  EXPECT_EQ(scalar(*c, "SELECT ECGDATA FROM ECG WHERE ID = 1").toByteArray(), QByteArray::fromHex("00FF10EF"));
  EXPECT_EQ(scalar(*c, "SELECT INSTITUTION FROM STUDY WHERE ID = 1").toString(), "ГБ №3");
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM STUDY").toInt(), 4);
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM ECG").toInt(), 2);
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM STATISTIC").toInt(), 1);

  // A date typed with a two-digit year moves a century on, time kept, and so
  // does every other date before 1920.
  EXPECT_EQ(scalar(*c, "SELECT INPUTDATETIME FROM STUDY WHERE ID = 1").toDateTime(),
            QDateTime(QDate(2012, 3, 15), QTime(10, 20, 30)));
  // A hundred years are added to the stored year, so 1950 is what 1850 becomes. The year is not
  // simply moved into the present century.
  EXPECT_EQ(scalar(*c, "SELECT INPUTDATETIME FROM STUDY WHERE ID = 3").toDateTime(),
            QDateTime(QDate(1950, 1, 1), QTime(8, 0)));

  // The empty clinic table has its one row; every study has the keys of the
  // empty department, consultant and nurse.
  EXPECT_EQ(select(*c, "SELECT NAME FROM CLINIC").size(), 1u);
  EXPECT_EQ(scalar(*c, "SELECT NAME FROM CLINIC").toString(), "");
  for (const char* table : {"OTDEL", "CONSULTANT", "MEDSISTER"}) {
    // A table name cannot be a bound parameter, so it is put into the statement text. The names
    // come from the literal list above.
    const auto rows = select(*c, db::SqlText::trusted(QString("SELECT ID, NAME FROM %1").arg(table)));
    ASSERT_EQ(rows.size(), 1u) << table;
    EXPECT_EQ(rows[0].at("ID"), 1) << table;
    EXPECT_EQ(rows[0].at("NAME"), "") << table;
  }
  // The count is compared with 4, the number of studies, so a single study lacking one of the
  // three keys fails the test.
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM STUDY WHERE OTDEL_ID = 1 AND CONSULTANT_ID = 1 AND MEDSISTER_ID = 1").toInt(), 4);
}

TEST_F(UpgradeTest, TheCurrentProceduresWorkOnTheOldRows) {
  RecordingObserver observer;
  ASSERT_TRUE(upgrade(observer).ok);
  auto c = openDatabase(file());
  ASSERT_TRUE(c);
  // Procedures that called the old external functions now call stored ones.
  EXPECT_EQ(execProc(*c, "CHECK_PACIENT_EXISTS",
                     {{"IN_FAM", QString("ГРОМОВ")}, {"IN_NAME", QString("ЕГОР")}, {"IN_PNAME", QString("ЕГОРОВИЧ")},
                      {"IN_GENDER", 1}, {"IN_BIRTH_DATE", QDate(1950, 2, 17)}},
                     "OUT_PACIENT_ID"),
            1);
  const auto header = callProc(*c, "LOADDAN", {{"ID_S", 1}});
  // The size is asserted first because header[0] on an empty result would be undefined behaviour.
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("FIO"), "ГРОМОВ ЕГОР ЕГОРОВИЧ");
  EXPECT_EQ(header[0].at("UCAST"), "Участок 2");
  EXPECT_EQ(header[0].at("WRAC"), "Белова");
  EXPECT_EQ(header[0].at("DLIT0"), 0);
  // The name is given in lower case while LOADDAN returned "Участок 2". The lookup has to ignore
  // case and give the existing key.
  EXPECT_EQ(execProc(*c, "GET_AREA_ID", {{"IN_NAME", QString("участок 2")}}), 1);
  EXPECT_EQ(execProc(*c, "GET_DIAGN_ID", {{"IN_NAME", QString("Перикардит")}}), 24);
  // Texts of 30 and 50 letters go into the widened FAM and PNAME; Firebird refuses a text longer
  // than its column. The key 3 follows the two old patients, so numbering goes on from the old
  // rows.
  const int p = addPatient(*c, QString(30, QChar(u'Ш')), "А", QString(50, QChar(u'Б')));
  EXPECT_EQ(p, 3);
  EXPECT_EQ(select(*c, "SELECT ID FROM TT").size(), 1u);

  // The old restricting link of ECG rows to studies does not stop a deletion.
  run(*c, "DELETE FROM STUDY WHERE ID = 1");
  // Both ECG rows of the old database go with the study, so none is left pointing to a study that
  // no longer exists.
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM ECG").toInt(), 0);
}

TEST_F(UpgradeTest, ASecondRunChangesNothing) {
  RecordingObserver first;
  ASSERT_TRUE(upgrade(first).ok);
  std::map<QString, QString> structure;
  std::map<QString, QStringList> data;
  {
    // The inner scope ends this connection before the second upgrade starts, while the two
    // snapshots outlive it for the comparison.
    auto c = openDatabase(file());
    ASSERT_TRUE(c);
    structure = structureSnapshot(*c);
    data = dataSnapshot(*c);
  }
  RecordingObserver second;
  const auto result = upgrade(second);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  // The reference columns exist by now, so neither "not exists" message comes, and with no keys to
  // fill there are no batch captions.
  EXPECT_EQ(second.messages, QStringList({"Корректировка завершена!"}));
  EXPECT_TRUE(second.captions.isEmpty());
  EXPECT_TRUE(result.structure.createdTables.isEmpty());
  EXPECT_TRUE(result.structure.addedColumns.isEmpty());
  EXPECT_TRUE(result.structure.widenedColumns.isEmpty());
  auto c = openDatabase(file());
  ASSERT_TRUE(c);
  EXPECT_EQ(structureSnapshot(*c), structure);
  // Equal data also needs all study dates to be from 1920 on after the first run, since an earlier
  // one would be moved again.
  EXPECT_EQ(dataSnapshot(*c), data);
}

TEST(UpgradeOfCurrentTest, ATemplateCopyOnlyGainsTheRowsOfTheEmptyNames) {
  TemplateCopy t;
  const auto structure = structureSnapshot(t.db());
  RecordingObserver observer;
  const auto result = db::upgradeDatabase(t.db(), observer);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  // Called on an open connection, the upgrade does not send the closing message that a run through
  // upgradeDatabaseInFolder ends with.
  EXPECT_TRUE(observer.messages.isEmpty());
  EXPECT_TRUE(result.structure.createdTables.isEmpty());
  EXPECT_TRUE(result.structure.addedColumns.isEmpty());
  EXPECT_TRUE(result.structure.widenedColumns.isEmpty());
  EXPECT_EQ(structureSnapshot(t.db()), structure);
  const auto data = dataSnapshot(t.db());
  EXPECT_EQ(data.at("CLINIC").size(), 1);
  EXPECT_EQ(data.at("OTDEL").size(), 1);
  EXPECT_EQ(data.at("CONSULTANT").size(), 1);
  EXPECT_EQ(data.at("MEDSISTER").size(), 1);
  // An empty table still has an entry in the snapshot; at() would throw for a name that is absent.
  EXPECT_TRUE(data.at("PACIENT").isEmpty());
  EXPECT_TRUE(data.at("AREA").isEmpty());
}

TEST(UpgradeOfCurrentTest, EveryStudyTimeBefore1920MovesACenturyOnEachRun) {
  TemplateCopy t;
  const int patient = addPatient(t.db(), "ПЕТРОВ", "ИВАН", "ИВАНОВИЧ");
  // The values surround the limit: 1919-12-31 23:59:59 is the last second that moves and
  // 1920-01-01 00:00 the first that stays. 1815 is far enough back to need two runs.
  const std::vector<QDateTime> stored = {
      QDateTime(QDate(1911, 3, 15), QTime(10, 20, 30)), QDateTime(QDate(1920, 1, 1), QTime(0, 0)),
      QDateTime(QDate(1815, 6, 1), QTime(7, 0)), QDateTime(QDate(1919, 12, 31), QTime(23, 59, 59))};
  for (const auto& time : stored) {
    db::Query q(t.db(), "INSERT INTO STUDY (PACIENT_ID, INPUTDATETIME) VALUES (:p, :t)");
    q.bind("p", patient).bind("t", time);
    ASSERT_TRUE(q.exec()) << q.error().toStdString();
  }
  // Ordering by ID returns the times in the order of insertion, so positions match those in the
  // stored list.
  const auto times = [&] {
    std::vector<QDateTime> out;
    for (const auto& row : select(t.db(), "SELECT INPUTDATETIME FROM STUDY ORDER BY ID")) out.push_back(row.at("INPUTDATETIME").toDateTime());
    return out;
  };
  RecordingObserver observer;
  ASSERT_TRUE(db::upgradeDatabase(t.db(), observer).ok);
  EXPECT_EQ(times(), (std::vector<QDateTime>{QDateTime(QDate(2011, 3, 15), QTime(10, 20, 30)),
                                             QDateTime(QDate(1920, 1, 1), QTime(0, 0)),
                                             QDateTime(QDate(1915, 6, 1), QTime(7, 0)),
                                             QDateTime(QDate(2019, 12, 31), QTime(23, 59, 59))}));
  // 1815 became 1915, which is still before 1920, so this run makes it 2015. 2011 is past the
  // limit and stays.
  ASSERT_TRUE(db::upgradeDatabase(t.db(), observer).ok);
  EXPECT_EQ(times().at(2), QDateTime(QDate(2015, 6, 1), QTime(7, 0)));
  EXPECT_EQ(times().at(0), QDateTime(QDate(2011, 3, 15), QTime(10, 20, 30)));
}

TEST(UpgradeOfCurrentTest, AnEmptyDatabaseGetsEveryStatementOfTheStructure) {
  useTestEngine();
  TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "W12.fdb").string());
  QString error;
  ASSERT_TRUE(db::createDatabase(file, &error)) << error.toStdString();
  RecordingObserver observer;
  const auto result = db::upgradeDatabaseInFolder(QString::fromStdString(dir.path().string()), {}, observer);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(observer.messages,
            QStringList({"consultant not exists", "medsister not exists", "Корректировка завершена!"}));
  auto c = openDatabase(file);
  ASSERT_TRUE(c);
  // No column needs an exception here, unlike after the upgrade of the old database, because all
  // of them are created at the template's width.
  EXPECT_EQ(structureSnapshot(*c), templateStructure());
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM CLINIC").toInt(), 1);
}

TEST(UpgradeOfCurrentTest, AFolderWithoutADatabaseIsToldAndLeftAlone) {
  TempDir dir;
  RecordingObserver observer;
  const auto result = db::upgradeDatabaseInFolder(QString::fromStdString(dir.path().string()), {}, observer);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(observer.messages, QStringList({"Укажите путь к корректируемой базе!"}));
  // The refusal must not create a database file as a side effect of looking for one.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace talvesk::test
