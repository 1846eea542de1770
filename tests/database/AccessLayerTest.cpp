// The access layer: names of databases, named parameters, transactions that
// roll back unless committed, clear errors for bad input, the script
// splitter and the program's own Firebird root.

#include <gtest/gtest.h>

#include <optional>

#include <QProcess>

#include <unistd.h>

#include <fstream>

#include "DatabaseTestSupport.h"
#include "database/FirebirdEngine.h"
#include "database/SqlScript.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;

TEST(DatabaseNameTest, LocalPathsAndServerForms) {
  const struct {
    const char* text;
    const char* host;
    const char* path;
  } cases[] = {
      {"/var/lib/talvesk/DTAFB/W12.fdb", "", "/var/lib/talvesk/DTAFB/W12.fdb"},
      {"./DTAFB/W12.fdb", "", "./DTAFB/W12.fdb"},
      {"DTAFB/W12.fdb", "", "DTAFB/W12.fdb"},
      {"dbserver:/data/W12.fdb", "dbserver", "/data/W12.fdb"},
      {"192.168.1.5:D:\\Base\\W12.fdb", "192.168.1.5", "D:\\Base\\W12.fdb"},
      {"127.0.0.1/3051:/srv/W12.fdb", "127.0.0.1/3051", "/srv/W12.fdb"},
      {" localhost:/x.fdb ", "localhost", "/x.fdb"},
      {"/data/with:colon.fdb", "", "/data/with:colon.fdb"},
      {":/nohost", "", ":/nohost"},
      {"host/:/p", "", "host/:/p"},
  };
  for (const auto& k : cases) {
    const auto loc = db::parseDatabaseName(k.text);
    EXPECT_EQ(loc.host, k.host) << k.text;
    EXPECT_EQ(loc.path, k.path) << k.text;
  }
}

TEST(DatabaseNameTest, TheStudyDatabaseInAFolder) {
  // A separator is added only where the folder does not end in one, and it follows the folder's
  // own style: a backslash after "C:\ECG\DTAFB", a slash after "/srv/ecg".
  EXPECT_EQ(db::databaseInFolder("/home/ecg/DTAFB"), "/home/ecg/DTAFB/W12.fdb");
  EXPECT_EQ(db::databaseInFolder("/home/ecg/DTAFB/"), "/home/ecg/DTAFB/W12.fdb");
  EXPECT_EQ(db::databaseInFolder("server:C:\\ECG\\DTAFB"), "server:C:\\ECG\\DTAFB\\W12.fdb");
  EXPECT_EQ(db::databaseInFolder("server:/srv/ecg"), "server:/srv/ecg/W12.fdb");
  // A local folder whose name looks like "host:" stays a local folder.
  EXPECT_EQ(db::databaseInFolder("C:"), "./C:/W12.fdb");
  // Adding the file name must not change which machine is meant. "C:" plus "/W12.fdb" would read
  // as the path "/W12.fdb" on a host "C"; the "./" in front prevents that. So each result is
  // parsed again and its host compared with that of the folder.
  for (const char* folder : {"C:", "C:/", "data:", "a.b:", "192.168.1.5:", "/x/C:", "C:\\", "D:/ECG:", "x"}) {
    const db::DatabaseLocation in = db::parseDatabaseName(folder);
    const QString database = db::databaseInFolder(folder);
    const db::DatabaseLocation out = db::parseDatabaseName(database);
    EXPECT_EQ(out.host, in.host) << folder << " -> " << database.toStdString();
    EXPECT_TRUE(out.path.endsWith("W12.fdb")) << folder;
  }
}

// GoogleTest builds a new fixture for each test, so each one works on its own TemplateCopy. The
// tests that expect exact counts rely on PACIENT being empty at the start.
class AccessTest : public ::testing::Test {
 protected:
  // Several tests name a local transaction t, which hides the member of that name; c() still
  // reaches the member.
  db::Connection& c() { return t.db(); }
  // Counts through the same connection, so rows of a transaction still open on it are included.
  int patients() { return scalar(c(), "SELECT COUNT(*) FROM PACIENT").toInt(); }
  TemplateCopy t;
};

TEST_F(AccessTest, NamedParametersTravelAsValuesNeverAsText) {
  const QString hostile = "Х'); DELETE FROM PACIENT; --";
  addPatient(c(), "ПЕРВЫЙ");
  // The marker :fam stands twice but is bound once, and the name is matched without regard to
  // case: "FAM" fills both columns.
  db::Query q(c(), "INSERT INTO PACIENT (FAM, NAME) VALUES (:fam, :fam)");
  q.bind("FAM", hostile);
  ASSERT_TRUE(q.exec()) << q.error().toStdString();
  EXPECT_EQ(q.rowsAffected(), 1);
  // The patient added first and the one inserted here. Had the quoted text run as SQL, its DELETE
  // would have emptied the table.
  EXPECT_EQ(patients(), 2);
  EXPECT_EQ(scalar(c(), "SELECT NAME FROM PACIENT WHERE FAM = :f", {{"f", hostile}}).toString(), hostile);
  // Markers inside literals and comments are text, not parameters.
  EXPECT_EQ(scalar(c(), "SELECT ':x' || CAST(:y AS VARCHAR(5)) FROM RDB$DATABASE -- :z", {{"y", QString("1")}}).toString(), QString(":x1"));
}

TEST_F(AccessTest, ParameterMistakesAreRefusedBeforeTheDatabaseSeesThem) {
  db::Query unbound(c(), "SELECT 1 FROM RDB$DATABASE WHERE 1 = :one");
  EXPECT_FALSE(unbound.exec());
  // The message names the marker with its colon, as it stands in the statement. The same form is
  // expected below for "extra", which was bound without one.
  EXPECT_TRUE(unbound.error().contains(":one")) << unbound.error().toStdString();

  db::Query unknown(c(), "SELECT 1 FROM RDB$DATABASE");
  unknown.bind("extra", 1);
  EXPECT_FALSE(unknown.exec());
  EXPECT_TRUE(unknown.error().contains(":extra")) << unknown.error().toStdString();

  // Values are bound by name only, so a bare question mark could never be given one and must be
  // refused.
  db::Query positional(c(), "SELECT 1 FROM RDB$DATABASE WHERE 1 = ?");
  EXPECT_FALSE(positional.exec());
  EXPECT_FALSE(positional.error().isEmpty());

  db::StoredProc wrongInput(c(), "GET_AREA_ID");
  // The procedure exists but has no input called NAME; the error has to say which name was wrong,
  // not merely that the call failed.
  wrongInput.set("NAME", QString("x"));
  EXPECT_FALSE(wrongInput.execute());
  EXPECT_TRUE(wrongInput.error().contains("NAME")) << wrongInput.error().toStdString();

  db::StoredProc missing(c(), "NO_SUCH_PROC");
  EXPECT_FALSE(missing.execute());
  EXPECT_TRUE(missing.error().contains("NO_SUCH_PROC")) << missing.error().toStdString();

  // SQL takes no bound value in place of a procedure name, so a name that carries more SQL has to
  // be refused as a name.
  db::StoredProc injected(c(), "GET_AREA_ID(''); DROP TABLE AREA");
  EXPECT_FALSE(injected.execute());
}

TEST_F(AccessTest, ATransactionRollsBackUnlessCommitted) {
  {
    // The inner block matters: its end destroys the transaction, and with no commit before it the
    // destructor rolls the patient back.
    db::Transaction t(c());
    ASSERT_TRUE(t.isActive());
    addPatient(c(), "ВРЕМЕННЫЙ");
    EXPECT_EQ(patients(), 1);  // seen inside the transaction
  }
  EXPECT_EQ(patients(), 0);
  {
    db::Transaction t(c());
    addPatient(c(), "ПОСТОЯННЫЙ");
    ASSERT_TRUE(t.commit()) << t.error().toStdString();
    // After the commit the object is no longer active, so its destructor has nothing to undo and
    // the patient stays.
    EXPECT_FALSE(t.isActive());
  }
  EXPECT_EQ(patients(), 1);
}

TEST_F(AccessTest, OneTransactionAtATimePerConnection) {
  db::Transaction first(c());
  ASSERT_TRUE(first.isActive());
  // The second object is built but stays inactive and carries an error. Its failed commit must not
  // end the first transaction, which still commits afterwards and so makes room for the third.
  db::Transaction second(c());
  EXPECT_FALSE(second.isActive());
  EXPECT_FALSE(second.error().isEmpty());
  EXPECT_FALSE(second.commit());
  EXPECT_TRUE(first.commit());
  db::Transaction third = c().newTransaction();
  EXPECT_TRUE(third.isActive());
}

// A registration writes patient, study and ECG rows together; when the last
// fails (a comment longer than its column) none of them stays.
TEST_F(AccessTest, ATooLongTextIsAClearErrorAndLeavesNothingHalfWritten) {
  {
    db::Transaction t(c());
    const int p = addPatient(c(), "ПОЛОВИНКИН");
    const int s = addStudy(c(), p);
    db::StoredProc ecg(c(), "INSECG");
    // One letter more than the 100 that the message names below. The patient and the study were
    // written before this call, in the same transaction.
    ecg.set("STUDY_ID", s).set("TYPE1", 0).set("COMMENT", QString(101, QChar(u'Я')));
    EXPECT_FALSE(ecg.execute());
    EXPECT_TRUE(ecg.error().contains("truncation")) << ecg.error().toStdString();
    EXPECT_TRUE(ecg.error().contains("expected length 100")) << ecg.error().toStdString();
  }
  // The failed call does not itself end the transaction. The rows written before it vanish because
  // the block is left without a commit.
  EXPECT_EQ(patients(), 0);
  EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM STUDY").toInt(), 0);
  EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM ECG").toInt(), 0);

  // Also without a transaction of the caller's, and for a text so long that
  // it does not fit the driver's buffer.
  for (const QString& fam : {QString(31, QChar(u'Ы')), QString(500, 'X')}) {
    db::StoredProc p(c(), "INSPACIENT");
    p.set("FAM", fam);
    EXPECT_FALSE(p.execute());
    EXPECT_TRUE(p.error().contains("truncation")) << p.error().toStdString();
  }
  EXPECT_EQ(patients(), 0);
}

TEST_F(AccessTest, TextsKeepEveryWindows1251Letter) {
  // Both alphabets of 33 letters and the sign №, 67 characters in all.
  const QString all = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№";
  run(c(), "INSERT INTO CLINIC (NAME, ADDRESS) VALUES (:n, :a)", {{"n", all}, {"a", all.toUpper()}});
  EXPECT_EQ(scalar(c(), "SELECT NAME FROM CLINIC").toString(), all);
  // The database does the upper-casing here, so this fails if the column's character set does not
  // know letters such as ё.
  EXPECT_EQ(scalar(c(), "SELECT UPPER(NAME) FROM CLINIC").toString(), all.toUpper());
  // One byte per character, 67 in all, shows that the column really holds Windows-1251; the same
  // text would take 135 bytes in UTF-8.
  EXPECT_EQ(scalar(c(), "SELECT OCTET_LENGTH(NAME) FROM CLINIC").toInt(), all.size());
  // A character Windows-1251 has not is refused, not stored as something else.
  db::Query q(c(), "INSERT INTO CLINIC (NAME) VALUES (:n)");
  q.bind("n", QString("漢字"));
  EXPECT_FALSE(q.exec());
}

TEST_F(AccessTest, ReadsInsideATransactionStreamTheirRows) {
  for (int i = 0; i < 30; ++i) addPatient(c(), QString("П%1").arg(i));
  // Opened after the patients are added, so it covers only the reading.
  db::Transaction t(c());
  db::Query q(c(), "SELECT ID, FAM FROM PACIENT ORDER BY ID");
  ASSERT_TRUE(q.exec());
  int n = 0;
  // The outer result stays open while another statement runs on the same connection for each row.
  // The count below shows that no row was lost or repeated by it.
  while (q.next()) {
    // A nested statement in the same transaction while the rows are read.
    EXPECT_EQ(scalar(c(), "SELECT FAM FROM PACIENT WHERE ID = :id", {{"id", q.value("id")}}), q.value("FAM"));
    ++n;
  }
  EXPECT_EQ(n, 30);
  // An unknown column gives an invalid value instead of an exception or another column's content.
  EXPECT_FALSE(q.value("nosuchcolumn").isValid());
}

TEST_F(AccessTest, AWriteWithReturningGivesItsOneRow) {
  const int before = patients();
  for (bool inTransaction : {false, true}) {
    // Empty in the first round, where each statement stands on its own. It is declared before the
    // queries, so it is destroyed after them and outlives their results.
    std::optional<db::Transaction> t;
    if (inTransaction) t.emplace(c());
    db::Query insert(c(), "INSERT INTO PACIENT (FAM) VALUES (:f) RETURNING ID");
    insert.bind("f", QString("НОВЫЙ"));
    ASSERT_TRUE(insert.exec()) << insert.error().toStdString();
    // The returned row is fetched with next() as in a SELECT, and the second next() must find the
    // end. The ID read here selects the row for the update.
    ASSERT_TRUE(insert.next());
    const int id = insert.value(0).toInt();
    EXPECT_FALSE(insert.next());
    db::Query update(c(), "UPDATE PACIENT SET NAME = :n WHERE ID = :id RETURNING ID");
    update.bind("n", QString("И")).bind("id", id);
    ASSERT_TRUE(update.exec()) << update.error().toStdString();
    ASSERT_TRUE(update.next());
    EXPECT_EQ(update.value(0).toInt(), id);
    EXPECT_FALSE(update.next());
    // Without this commit the second round would be rolled back when the optional is destroyed,
    // and only one new patient would remain instead of two.
    if (t) {
      ASSERT_TRUE(t->commit());
    }
  }
  EXPECT_EQ(patients(), before + 2);
}

// --- Opening databases ---------------------------------------------------------

QString openError(const QString& name) {
  useTestEngine();
  QString error;
  db::ConnectionParams params;
  params.database = name;
  params.password = "x";
  // A failed open gives a null pointer, with the reason in the text that this helper hands back.
  EXPECT_EQ(db::Connection::open(params, &error), nullptr) << name.toStdString();
  return error;
}

TEST(OpenDatabaseTest, MissingOrUnreadableFilesGiveClearErrors) {
  TempDir dir;
  const QString missing = QString::fromStdString((dir / "W12.fdb").string());
  // The second openError() after << runs only if the check fails, so a passing test tries to open
  // the file once.
  EXPECT_TRUE(openError(missing).contains("не найдена")) << openError(missing).toStdString();
  EXPECT_FALSE(fs::exists(dir / "W12.fdb"));  // nothing created in its place

  writeFile(dir / "garbage.fdb", std::string(20000, 'x'));
  const QString garbage = openError(QString::fromStdString((dir / "garbage.fdb").string()));
  EXPECT_FALSE(garbage.isEmpty());
  // The engine's own wording is not fixed here, only that the message tells which file it is
  // about.
  EXPECT_TRUE(garbage.contains("garbage.fdb")) << garbage.toStdString();
  EXPECT_EQ(readFile(dir / "garbage.fdb"), std::string(20000, 'x'));  // left as it was

  writeFile(dir / "empty.fdb", "");
  EXPECT_FALSE(openError(QString::fromStdString((dir / "empty.fdb").string())).isEmpty());

  fs::create_directory(dir / "folder.fdb");
  EXPECT_TRUE(openError(QString::fromStdString((dir / "folder.fdb").string())).contains("не является"));

  // A file its user may not read (the administrator reads every file).
  if (::geteuid() != 0) {
    fs::copy_file(templateDatabase(), dir / "locked.fdb");
    // Only the copy in the temporary folder is locked; the template stays readable for the other
    // tests.
    fs::permissions(dir / "locked.fdb", fs::perms::none);
    EXPECT_TRUE(openError(QString::fromStdString((dir / "locked.fdb").string())).contains("Нет доступа"));
  }
}

TEST(OpenDatabaseTest, ARelativeNameIsTakenFromTheWorkingFolder) {
  TempDir dir;
  fs::copy_file(templateDatabase(), dir / "W12.fdb");
  const fs::path old = fs::current_path();
  // The working folder belongs to the whole process. It is set back right after the open and
  // before ASSERT_TRUE, which would leave the test early and let later tests run in a folder
  // already removed.
  fs::current_path(dir.path());
  auto c = openDatabase("W12.fdb");
  fs::current_path(old);
  ASSERT_TRUE(c);
  // The connection reports a full path, so it stays meaningful after the folder changes. The
  // expected one goes through canonical() because the temporary folder may be reached through a
  // symbolic link.
  EXPECT_EQ(c->databaseName(), QString::fromStdString((fs::canonical(dir.path()) / "W12.fdb").string()));
}

TEST(OpenDatabaseTest, AnUnreachableServerGivesAClearError) {
  // Port 1 on the loopback: nothing listens, the refusal is immediate.
  const QString error = openError("127.0.0.1/1:/nowhere/W12.fdb");
  EXPECT_TRUE(error.contains("127.0.0.1/1:/nowhere/W12.fdb")) << error.toStdString();
  // Either word will do, as the text comes from the database client; the full name checked above
  // is what tells the user which server was meant.
  EXPECT_TRUE(error.contains("connect") || error.contains("network")) << error.toStdString();
}

// --- Scripts -------------------------------------------------------------------

TEST(SqlScriptTest, SplitsAtTheTerminatorThatSetTermChooses) {
  const QString script =
      "-- heading\n"
      "CREATE TABLE A (X INTEGER);\n"
      "INSERT INTO A VALUES (';'); /* a ; in a comment */\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS\n"
      "BEGIN\n"
      "  INSERT INTO \"A;B\" VALUES (1);\n"
      "END^\n"
      "SET TERM ; ^\n"
      "SELECT 'it''s' FROM RDB$DATABASE;\n";
  QList<db::ScriptStatement> statements;
  QString error;
  ASSERT_TRUE(db::splitSqlScript(script, &statements, &error)) << error.toStdString();
  // Six statements end in a terminator, but the two SET TERM lines only steer the splitter and are
  // not handed on.
  ASSERT_EQ(statements.size(), 4);
  EXPECT_EQ(statements[0].text, "CREATE TABLE A (X INTEGER)");
  EXPECT_EQ(statements[0].line, 2);
  EXPECT_EQ(statements[1].text, "INSERT INTO A VALUES (';')");
  // While ^ is the terminator, the semicolon after VALUES (1) is ordinary text and the body stays
  // in one piece. Neither the one inside "A;B" nor the closing ^ causes or leaves a trace in the
  // result.
  EXPECT_EQ(statements[2].text, "CREATE PROCEDURE P AS\nBEGIN\n  INSERT INTO \"A;B\" VALUES (1);\nEND");
  EXPECT_EQ(statements[2].line, 5);
  EXPECT_EQ(statements[3].text, "SELECT 'it''s' FROM RDB$DATABASE");
  EXPECT_EQ(statements[3].line, 10);
}

TEST(SqlScriptTest, UnclosedPartsAreReportedWithTheirLine) {
  QList<db::ScriptStatement> statements;
  QString error;
  EXPECT_FALSE(db::splitSqlScript("SELECT 1 FROM X;\nSELECT 'open FROM Y;\n", &statements, &error));
  // The quote opens on the second line and is never closed, so that line is the one to report.
  EXPECT_TRUE(error.contains("2")) << error.toStdString();
  // A last statement without its terminator is an error too; a script cut short must not pass as
  // complete.
  EXPECT_FALSE(db::splitSqlScript("SELECT 1 FROM X", &statements, &error));
  EXPECT_FALSE(db::splitSqlScript("/* never closed", &statements, &error));
}

// --- The Firebird root -----------------------------------------------------------

TEST(FirebirdRootTest, HoldsRealCopiesOfTheEngineFilesAndTheSharedMode) {
  TempDir dir;
  const fs::path root = dir / "firebird";
  QString error;
  ASSERT_TRUE(db::prepareFirebirdRoot(root, &error)) << error.toStdString();
  for (const char* file : {"plugins/libEngine12.so", "intl/libfbintl.so", "intl/fbintl.conf", "firebird.msg"}) {
    // symlink_status() looks at the entry itself and does not follow it, so a link to the
    // installed file would fail here even though its content is equal.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / file))) << file;
    EXPECT_EQ(readFile(root / file), readFile(db::installedEngineDir() / file)) << file;
  }
  // In this mode several processes can have the same database file open at once, where the Super
  // mode would keep it for one.
  EXPECT_NE(readFile(root / "firebird.conf").find("ServerMode = SuperClassic"), std::string::npos);

  // A damaged copy is replaced; a second preparation of a sound root keeps it.
  writeFile(root / "intl/fbintl.conf", "broken");
  // The time taken is that of the engine library, which was not damaged. It must be the same after
  // the second preparation, which shows that a sound file is not copied again.
  const auto confTime = fs::last_write_time(root / "plugins/libEngine12.so");
  ASSERT_TRUE(db::prepareFirebirdRoot(root, &error)) << error.toStdString();
  EXPECT_EQ(readFile(root / "intl/fbintl.conf"), readFile(db::installedEngineDir() / "intl/fbintl.conf"));
  EXPECT_EQ(fs::last_write_time(root / "plugins/libEngine12.so"), confTime);
}

// The root prepared here serves a process of its own: the peer registers a
// patient in a WIN1251 database through it.
TEST(FirebirdRootTest, AFreshRootOpensWin1251DatabasesInAnotherProcess) {
  TempDir dir;
  fs::copy_file(templateDatabase(), dir / "W12.fdb");
  QProcess peer;
  // The root folder does not exist yet: the peer is given its path and has to prepare it. The last
  // two arguments are the surname and the number of patients, which the count at the end checks.
  peer.start(QString::fromStdString(peerProgram().string()),
             {QString::fromStdString((dir / "root").string()), QString::fromStdString((dir / "W12.fdb").string()),
              "insert", "ЩУКИН", "3"});
  // Waits at most 60 seconds, so a peer that hangs fails the test instead of blocking the run.
  ASSERT_TRUE(peer.waitForFinished(60000));
  EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardOutput().toStdString();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "root" / "intl" / "libfbintl.so")));
  auto c = openDatabase(QString::fromStdString((dir / "W12.fdb").string()));
  ASSERT_TRUE(c);
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM PACIENT WHERE FAM STARTING WITH :f", {{"f", QString("ЩУКИН")}}).toInt(), 3);
}

TEST(FirebirdRootTest, TheEngineCannotMoveOnceChosen) {
  useTestEngine();
  QString error;
  // Naming the root already in use again is accepted; only another folder is refused, with a
  // message.
  EXPECT_TRUE(db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error));
  TempDir dir;
  EXPECT_FALSE(db::useEmbeddedEngine(dir / "elsewhere", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace talvesk::test
