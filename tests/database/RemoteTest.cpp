// A database reached through a Firebird server ("host:path"). scripts/test.sh
// starts a server on the loopback and hands its address and administrator
// password to the tests in TALVESK_TEST_FB_SERVER ("127.0.0.1/port") and
// TALVESK_TEST_FB_PASSWORD; without them these tests are skipped.

#include <gtest/gtest.h>

#include <cstdlib>

#include "DatabaseTestSupport.h"
#include "database/StructureUpgrade.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;

// Each test gets its own copy of the template in a fresh temporary folder, so rows written by one
// test never reach another. The copy is made through the local file system and opened by the
// server under the same path, so both must see the same disk.
class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("TALVESK_TEST_FB_SERVER");
    const char* password = std::getenv("TALVESK_TEST_FB_PASSWORD");
    // An empty address counts as missing, but an empty password does not; only an unset one skips.
    // The skip returns from SetUp at once, so nothing is copied.
    if (!server || !*server || !password)
      GTEST_SKIP() << "no Firebird server given (scripts/test.sh starts one)";
    m_server = QString::fromLocal8Bit(server);
    m_password = QString::fromLocal8Bit(password);
    useTestEngine();
    // Only the server opens this copy; this process never opens it itself.
    fs::copy_file(templateDatabase(), m_dir / "W12.fdb");
    // This replaces the mode the copy took over from the template, so a write-protected template
    // still gives a writable database.
    fs::permissions(m_dir / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  }

  // The server "host/port" and the folder "/tmp/x" give "host/port:/tmp/x".
  QString remoteFolder() const { return m_server + ":" + QString::fromStdString(m_dir.path().string()); }
  QString remoteFile() const { return remoteFolder() + "/W12.fdb"; }

  std::unique_ptr<db::Connection> open(const QString& database, const QString& password, QString* error) {
    db::ConnectionParams params;
    params.database = database;
    params.password = password;
    return db::Connection::open(params, error);
  }

  TempDir m_dir;
  QString m_server;
  QString m_password;
};

class RecordingObserver : public db::IUpgradeObserver {
 public:
  void message(const QString& text) override { messages << text; }
  void progress(const QString&) override {}
  QStringList messages;
};

TEST_F(RemoteTest, RegistersAndReadsBackThroughTheServer) {
  QString error;
  auto c = open(remoteFile(), m_password, &error);
  ASSERT_TRUE(c) << error.toStdString();
  EXPECT_TRUE(c->isRemote());
  {
    db::Transaction t(*c);
    // The tables start empty, so this patient and the study below each get the number 1, which the
    // calls further down use as a literal.
    const int p = addPatient(*c, "ЁЖИКОВ", "ЯКОВ", "ЭДУАРДОВИЧ", 1, QDate(1949, 12, 31));
    const int s = addStudy(*c, p, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), {{"KD", words({4, 9, 0, 0, 0})}});
    addEcg(*c, s, 0, {{"LEADS", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}, {"STROK", 4}});
    ASSERT_TRUE(t.commit()) << t.error().toStdString();
  }
  const auto header = callProc(*c, "LOADDAN", {{"ID_S", 1}});
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("FIO"), "ЁЖИКОВ ЯКОВ ЭДУАРДОВИЧ");
  // The second word of the KD blob written above, 9, must come back as KD2.
  EXPECT_EQ(header[0].at("KD2"), 9);
  EXPECT_EQ(callProc(*c, "LOADOTV", {{"ID_S", 1}}).at(0).at("OT12"), 12);
  // The lookup has to find patient 1 from loose data: the initial "Я" for ЯКОВ, an empty
  // patronymic, and 1 January 1949 for a birth date of 31 December 1949.
  EXPECT_EQ(execProc(*c, "CHECK_PACIENT_EXISTS",
                     {{"IN_FAM", QString("ЁЖИКОВ")}, {"IN_NAME", QString("Я")}, {"IN_PNAME", QString("")},
                      {"IN_GENDER", 1}, {"IN_BIRTH_DATE", QDate(1949, 1, 1)}},
                     "OUT_PACIENT_ID"),
            1);
}

TEST_F(RemoteTest, ATooLongTextRollsTheWholeRegistrationBack) {
  QString error;
  auto c = open(remoteFile(), m_password, &error);
  ASSERT_TRUE(c) << error.toStdString();
  {
    db::Transaction t(*c);
    addStudy(*c, addPatient(*c, "ДЛИННЫЙ"));
    db::StoredProc ecg(*c, "INSECG");
    // ECG.COMMENT holds 100 characters, so 150 make the insert fail after the patient and study
    // were already written in the same transaction.
    ecg.set("STUDY_ID", 1).set("COMMENT", QString(150, QChar(u'Ъ')));
    EXPECT_FALSE(ecg.execute());
    EXPECT_TRUE(ecg.error().contains("truncation")) << ecg.error().toStdString();
  }
  // The transaction left its scope without a commit, so both earlier inserts must be gone too.
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM PACIENT").toInt(), 0);
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM STUDY").toInt(), 0);
}

TEST_F(RemoteTest, AWrongPasswordOrPathIsAClearError) {
  QString error;
  EXPECT_EQ(open(remoteFile(), m_password + "x", &error), nullptr);
  EXPECT_TRUE(error.contains("password")) << error.toStdString();

  const QString missing = m_server + ":" + QString::fromStdString((m_dir / "nowhere" / "W12.fdb").string());
  EXPECT_EQ(open(missing, m_password, &error), nullptr);
  EXPECT_TRUE(error.contains(missing)) << error.toStdString();
  // A failed open must not create the missing folder as a side effect.
  EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
}

// The server drops the attachment (as when it went away and came back): the
// connection no longer answers, and opened again in place it works on, with
// a new attachment.
TEST_F(RemoteTest, ADroppedConnectionIsOpenedAgainInPlace) {
  QString error;
  auto c = open(remoteFile(), m_password, &error);
  // The second connection outlives the first one's attachment: it removes that attachment and
  // later checks the result from outside.
  auto other = open(remoteFile(), m_password, &error);
  ASSERT_TRUE(c && other) << error.toStdString();
  EXPECT_TRUE(c->answers());
  {
    db::Transaction t(*c);
    EXPECT_FALSE(c->reopen(&error));  // never under a running transaction
  }
  const int attachment = scalar(*c, "SELECT CURRENT_CONNECTION FROM rdb$database").toInt();
  // In Firebird, deleting a row of MON$ATTACHMENTS closes the attachment it describes.
  run(*other, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id", {{"id", attachment}});
  EXPECT_FALSE(c->answers());
  ASSERT_TRUE(c->reopen(&error)) << error.toStdString();
  EXPECT_TRUE(c->answers());
  EXPECT_NE(scalar(*c, "SELECT CURRENT_CONNECTION FROM rdb$database").toInt(), attachment);
  addPatient(*c, "ВНОВЬ");
  // The other connection can count the new patient only if the insert through the reopened one was
  // committed.
  EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM PACIENT").toInt(), 1);
}

TEST_F(RemoteTest, TheUpgradeRunsOnADatabaseOnTheServer) {
  RecordingObserver observer;
  const auto result = db::upgradeDatabaseInFolder(remoteFolder(), m_password, observer);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  // The list must match exactly, so a second message or a different text fails the test.
  EXPECT_EQ(observer.messages, QStringList({"Корректировка завершена!"}));
  QString error;
  auto c = open(remoteFile(), m_password, &error);
  ASSERT_TRUE(c) << error.toStdString();
  // The template has no CLINIC row, so this one comes from the upgrade.
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM CLINIC").toInt(), 1);
}

}  // namespace
}  // namespace talvesk::test
