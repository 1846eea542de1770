/*
 * Checks how a study gets from the work database into the city archive and when that copy may run.
 * The fixture fills both databases with differing keys; its tests run the copy and compare the
 * rows, the keys and the sent mark afterwards. The choice of action and the start conditions are
 * tested on tables of plain facts. The last tests go through ArchiveConnections, where openWork
 * comes before openCopyTarget, and make sure that a target which fell back to the local database
 * is not taken for the archive.
 */
#include <gtest/gtest.h>

#include "ArchiveFixture.h"
#include "archive/ArchiveConnections.h"
#include "archive/CityArchiveCopy.h"
#include "core/IniFile.h"

namespace talvesk::archive {
namespace {

using test::Values;

// The time of the study, which the archive copy must keep.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30, 15));
// The time of the copying, handed in as the clock. It lies on the next day, so a mix-up of study
// time and copy time would show in WHEREDATE or SENDDATE.
const QDateTime kNow(QDate(2024, 3, 6), QTime(9, 0, 0));

// The first two words are the diagnosis codes that a test varies. The last three are fixed and
// must come through the copy unchanged.
QByteArray kdWords(int d1, int d2) { return test::words({d1, d2, 7, 8, 9}); }

// A work database with one study of a patient: diagnoses 5 (built in) and a
// typed diagnosis of code 40, a department, an area, a doctor, a main ECG and
// a probe row with an attached file; and an empty city archive whose
// dictionaries already hold other names, so its keys differ from the work
// database's.
class CityArchiveCopyTest : public ::testing::Test {
 protected:
  CityArchiveCopyTest() {
    // Has to come before the insert below: it places the sequence so that the typed diagnosis gets
    // code 40, the code that the study's KD refers to.
    test::run(work(), "ALTER SEQUENCE GEN_DIA_ID RESTART WITH 39");
    test::execProc(work(), "INSDIAGN", {{"NAME", "ГИПЕРТОНИЯ СЕМЕЙНАЯ"}});
    // The insert procedures return the key of the dictionary row, which the study then refers to.
    // These keys mean nothing in the archive, so the copy has to go by the names.
    const int otdel = test::execProc(work(), "INSOTDEL", {{"NAME", "ТЕРАПИЯ"}});
    const int area = test::execProc(work(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    const int doctor = test::execProc(work(), "INSDOCTOR", {{"NAME", "ПЕТРОВА"}});
    patient = test::addPatient(work(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17), {{"CARD", "К-12"}});
    study = test::addStudy(work(), patient, kWhen,
                           {{"KD", kdWords(5, 40)}, {"OTDEL_ID", otdel}, {"AREA_ID", area}, {"DOCTOR_ID", doctor},
                            {"COMMENT", "ПЕРВИЧНО"}, {"CIKL1", 3}, {"TPR", QByteArray(80, 'T')}});
    // Type 0 marks the main ECG, the recording that decides whether a study is a duplicate. This
    // one has eight leads and 10 s at 250 samples a second.
    mainEcg = test::addEcgRow(work(), study, 0, 8, 10, 250);
    const int probe = test::addEcgRow(work(), study, 3, 8, 5, 250);
    // The file hangs on the probe row, not on the study, so the copy must carry over the new key
    // of that ECG row as well.
    test::run(work(), "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, 'a.dta', :d, 3)",
              {{"e", probe}, {"d", QByteArray("xyz")}});
    // Other names take the first keys of the archive. The typed diagnosis and the department
    // therefore get keys there that differ from those in the work database, and a key copied
    // without translation is noticed.
    for (const char* n : {"СТЕНОКАРДИЯ", "ОЖИРЕНИЕ"}) test::execProc(city(), "INSDIAGN", {{"NAME", n}});
    test::execProc(city(), "INSOTDEL", {{"NAME", "ХИРУРГИЯ"}});
    settings.workstationId = QStringLiteral("00:11:22:33:44:55:W12.fdb");
    // A fixed clock makes the written dates comparable as exact values.
    settings.now = [] { return kNow; };
  }
  db::Connection& work() { return w.db(); }
  db::Connection& city() { return a.db(); }
  // Copies the fixture's study with its current settings. These have no onDuplicate, so a
  // duplicate is skipped without a question.
  bool copy(CityCopyResult* r, QString* error) {
    return CopyStudyToCityArchive(work(), city(), study, settings, r, error);
  }

  test::TemplateCopy w, a;
  CityCopySettings settings;
  // Keys in the work database, set by the constructor. The archive's own keys come back in
  // CityCopyResult.
  int patient = 0, study = 0, mainEcg = 0;
};

// Checks one complete copy: dictionary references, origin, plain columns, diagnoses, ECG rows,
// attached file and finally the mark on the source.
TEST_F(CityArchiveCopyTest, CopiesTheWholeStudyWithTheArchivesKeys) {
  CityCopyResult r;
  QString error;
  ASSERT_TRUE(copy(&r, &error)) << error.toStdString();
  EXPECT_FALSE(r.duplicate);
  // The dictionaries are joined from the left, so a reference without its row still returns the
  // study and shows up as a null name.
  const auto s = test::select(city(),
                              "SELECT s.*, o.name AS otdel, ar.name AS area, d.name AS doctor, c.id AS cons_row "
                              "FROM study s LEFT JOIN otdel o ON o.id = s.otdel_id "
                              "LEFT JOIN area ar ON ar.id = s.area_id LEFT JOIN doctor d ON d.id = s.doctor_id "
                              "LEFT JOIN consultant c ON c.id = s.consultant_id WHERE s.id = :id",
                              {{"id", r.archiveStudyId}});
  ASSERT_EQ(s.size(), 1u);
  const Values& row = s[0];
  EXPECT_EQ(row.at("PACIENT_ID").toInt(), r.archivePatientId);
  EXPECT_EQ(row.at("OTDEL").toString(), "ТЕРАПИЯ");
  EXPECT_NE(row.at("OTDEL_ID").toInt(), 1);  // the archive's own key, not the work database's
  EXPECT_EQ(row.at("AREA").toString(), "УЧАСТОК 7");
  EXPECT_EQ(row.at("DOCTOR").toString(), "ПЕТРОВА");
  EXPECT_FALSE(row.at("CONS_ROW").isNull());  // the consultant key has its row
  // IDFROM and FROMIP together record the origin: the study's key in the work database and the
  // workstation it came from.
  EXPECT_EQ(row.at("IDFROM").toInt(), study);
  EXPECT_EQ(row.at("FROMIP").toString(), settings.workstationId);
  EXPECT_EQ(row.at("WHEREDATE").toDateTime(), kNow);
  // The archive's copy starts as unsent, while the source is marked with 1 further down. The mark
  // is thus not copied along.
  EXPECT_EQ(row.at("SEND").toInt(), 0);
  EXPECT_EQ(row.at("CIKL1").toInt(), 3);
  EXPECT_EQ(row.at("TPR").toByteArray(), QByteArray(80, 'T'));
  EXPECT_EQ(row.at("INPUTDATETIME").toDateTime(), kWhen);
  // Diagnosis 5 is built in and stays; 40 becomes the archive's key of its name.
  const QByteArray kd = row.at("KD").toByteArray();
  // Looked up by name, because the archive assigns the code itself.
  const int archiveKey = test::scalar(city(), "SELECT kd FROM diagn WHERE name = 'ГИПЕРТОНИЯ СЕМЕЙНАЯ'").toInt();
  // Guards the next check: were the two codes equal, KD would match even without translation.
  EXPECT_NE(archiveKey, 40);
  EXPECT_EQ(kd, kdWords(5, archiveKey));
  // Every ECG row and its file.
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", r.archiveStudyId}}), 2);
  // The packed signal must arrive byte for byte.
  EXPECT_EQ(test::scalar(city(), "SELECT ecgdata FROM ecg WHERE study_id = :s AND \"TYPE\" = 0",
                         {{"s", r.archiveStudyId}}).toByteArray(),
            test::scalar(work(), "SELECT ecgdata FROM ecg WHERE id = :e", {{"e", mainEcg}}).toByteArray());
  // Reaches the file through the archive's ECG row, so it also proves that id_ecg was changed to
  // the new key.
  EXPECT_EQ(test::scalar(city(),
                         "SELECT t.filedata FROM tmpfiles t JOIN ecg e ON e.id = t.id_ecg WHERE e.study_id = :s",
                         {{"s", r.archiveStudyId}}).toByteArray(), QByteArray("xyz"));
  // The source is marked with batch 1 (the generator stands at 0).
  const auto src = test::select(work(), "SELECT send, sendingn, senddate FROM study WHERE id = :id", {{"id", study}});
  EXPECT_EQ(src[0].at("SEND").toInt(), 1);
  EXPECT_EQ(src[0].at("SENDINGN").toInt(), 1);
  EXPECT_EQ(src[0].at("SENDDATE").toDateTime(), kNow);
}

// Nothing in the archive changes on a second copy, but the source is marked again, for the study
// is there already.
TEST_F(CityArchiveCopyTest, ASecondCopyIsSkippedButStillMarkedSent) {
  CityCopyResult first, second;
  QString error;
  ASSERT_TRUE(copy(&first, &error)) << error.toStdString();
  // Takes back the mark of the first copy, otherwise the checks at the end would pass without the
  // second copy doing anything.
  test::run(work(), "UPDATE study SET send = 0, sendingn = 0 WHERE id = :id", {{"id", study}});
  // Moves the batch number on to 6, which tells the second mark from the first one with its batch
  // 1.
  test::run(work(), "ALTER SEQUENCE GEN_SENDING RESTART WITH 6");
  const auto before = test::dataSnapshot(city());
  ASSERT_TRUE(copy(&second, &error)) << error.toStdString();
  EXPECT_TRUE(second.duplicate);
  // A skipped duplicate reports no archive study: the key stays 0.
  EXPECT_EQ(second.archiveStudyId, 0);
  EXPECT_EQ(test::dataSnapshot(city()), before);
  EXPECT_EQ(test::scalar(work(), "SELECT sendingn FROM study WHERE id = :id", {{"id", study}}).toInt(), 6);
  EXPECT_EQ(test::scalar(work(), "SELECT send FROM study WHERE id = :id", {{"id", study}}).toInt(), 1);
}

// Skip and Replace both mark the source as sent; Abort leaves the archive and the mark alone.
TEST_F(CityArchiveCopyTest, TheAnswerAtADuplicateDecidesItsRowAndTheSentMark) {
  struct Case {
    DuplicateAnswer answer;
    const char* archiveComment;  // the archive study's comment after the second copy
    bool marked;                 // the source study is marked as sent again
  } cases[] = {
      {DuplicateAnswer::Skip, "ПЕРВИЧНО", true},
      {DuplicateAnswer::Replace, "ПОВТОРНО", true},
      {DuplicateAnswer::Abort, "ПЕРВИЧНО", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Each case starts with an empty archive, while the work database is shared and must be put
    // back at the end of the round.
    test::TemplateCopy freshCity;
    CityCopyResult first, second;
    QString error;
    ASSERT_TRUE(CopyStudyToCityArchive(work(), freshCity.db(), study, settings, &first, &error)) << error.toStdString();
    const int archived = first.archiveStudyId;
    // The comment changes but the time and the main ECG do not, so the study still counts as a
    // duplicate. The comment then tells which version the archive holds. Setting send to 0 makes a
    // new mark visible.
    test::run(work(), "UPDATE study SET send = 0, comment = 'ПОВТОРНО' WHERE id = :id", {{"id", study}});
    int asked = 0;
    // The question is added to a copy of the settings; the first copy above ran without it.
    CityCopySettings answering = settings;
    answering.onDuplicate = [&] {
      ++asked;
      return c.answer;
    };
    const int ecgRows = test::count(freshCity.db(), "SELECT COUNT(*) FROM ecg");
    // Returns true even for Abort: stopping at the user's answer is no error, and the aborted flag
    // reports it.
    ASSERT_TRUE(CopyStudyToCityArchive(work(), freshCity.db(), study, answering, &second, &error)) << error.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(second.duplicate);
    EXPECT_EQ(second.aborted, c.answer == DuplicateAnswer::Abort);
    EXPECT_EQ(second.replaced, c.answer == DuplicateAnswer::Replace);
    EXPECT_EQ(test::count(freshCity.db(), "SELECT COUNT(*) FROM study"), 1);
    EXPECT_EQ(test::count(freshCity.db(), "SELECT COUNT(*) FROM ecg"), ecgRows);  // rows stay as they are
    EXPECT_EQ(test::scalar(freshCity.db(), "SELECT comment FROM study WHERE id = :id", {{"id", archived}}).toString(),
              QString::fromUtf8(c.archiveComment));
    // For Abort this is still the 0 written above.
    EXPECT_EQ(test::scalar(work(), "SELECT send FROM study WHERE id = :id", {{"id", study}}).toInt(), c.marked ? 1 : 0);
    // The next round's first copy must again find the original comment.
    test::run(work(), "UPDATE study SET comment = 'ПЕРВИЧНО' WHERE id = :id", {{"id", study}});
  }
}

// A duplicate needs the same main ECG, not just the same patient and time. The source still
// carries its sent mark at the second copy, and that mark does not hold the copy back.
TEST_F(CityArchiveCopyTest, AnotherMainEcgAtTheSameTimeIsCopiedAgain) {
  CityCopyResult first, second;
  QString error;
  ASSERT_TRUE(copy(&first, &error)) << error.toStdString();
  // A 5 s recording is shorter than the compared part: compared whole.
  test::run(city(), "UPDATE ecg SET ecgdata = :d WHERE study_id = :s AND \"TYPE\" = 0",
            {{"d", test::packedEcg(8, 5, 250)}, {"s", first.archiveStudyId}});
  // The archive now holds 5 s where the source has 10 s, so the study is copied as a new one. The
  // patient is found again, which leaves two studies under one archive patient.
  ASSERT_TRUE(copy(&second, &error)) << error.toStdString();
  EXPECT_FALSE(second.duplicate);
  EXPECT_EQ(second.archivePatientId, first.archivePatientId);
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM study"), 2);
}

TEST_F(CityArchiveCopyTest, AnotherGenderIsAnotherArchivePatient) {
  // Name and birth date agree with the source patient and the gender alone differs, 0 against 1.
  // Merging the two would file the study under the wrong person.
  const int other = test::addPatient(city(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 0, QDate(1960, 5, 17));
  CityCopyResult r;
  QString error;
  ASSERT_TRUE(copy(&r, &error)) << error.toStdString();
  EXPECT_NE(r.archivePatientId, other);
  EXPECT_EQ(test::count(city(), "SELECT COUNT(*) FROM pacient"), 2);
  // The new archive patient takes over the card number too, not just the fields used for matching.
  EXPECT_EQ(test::scalar(city(), "SELECT card FROM pacient WHERE id = :id", {{"id", r.archivePatientId}}).toString(),
            "К-12");
}

TEST_F(CityArchiveCopyTest, AStudyWithoutReferencesGetsTheEmptyNames) {
  // With the three references at NULL there is no name to look up in the archive. The department
  // is read back as the example for all three.
  test::run(work(), "UPDATE study SET otdel_id = NULL, area_id = NULL, doctor_id = NULL WHERE id = :id",
            {{"id", study}});
  CityCopyResult r;
  QString error;
  ASSERT_TRUE(copy(&r, &error)) << error.toStdString();
  EXPECT_EQ(test::scalar(city(), "SELECT o.name FROM study s JOIN otdel o ON o.id = s.otdel_id WHERE s.id = :id",
                         {{"id", r.archiveStudyId}}).toString(), "");
}

TEST_F(CityArchiveCopyTest, AFailureMidCopyLeavesTheArchiveUnchangedAndTheStudyUnsent) {
  // The archive refuses the attached file, after the patient, the study and
  // the ECG rows were written.
  ASSERT_TRUE(city().execute("CREATE EXCEPTION E_REFUSED 'refused'", nullptr));
  // The trigger sits in the archive alone, so the work database could still take the sent mark.
  // That it does not is checked at the end.
  ASSERT_TRUE(city().execute(
      "CREATE TRIGGER TMPFILES_REFUSE FOR TMPFILES BEFORE INSERT AS BEGIN EXCEPTION E_REFUSED; END", nullptr));
  // Taken after the trigger is in place, so that any difference comes from the copy.
  const auto before = test::dataSnapshot(city());
  CityCopyResult r;
  QString error;
  EXPECT_FALSE(copy(&r, &error));
  // The archive's own error text reaches the caller.
  EXPECT_TRUE(error.contains("refused")) << error.toStdString();
  // The patient, study and ECG rows written before the refusal must be gone again, so the copy
  // acts as one unit.
  EXPECT_EQ(test::dataSnapshot(city()), before);
  // The fixture never sets SEND, so NULL and 0 both count as unsent here.
  EXPECT_EQ(test::scalar(work(), "SELECT COALESCE(send, 0) FROM study WHERE id = :id", {{"id", study}}).toInt(), 0);
}

// Viewing through the server outranks a working link, and a missing connection gives MarkPending
// even where a reconnect would succeed. With a connection that does not answer, the reread address
// decides: none gives Nothing, otherwise a successful reconnect gives Copy and a failed one
// MarkPending.
TEST(CityArchiveAction, TheCallingRules) {
  struct Case {
    bool viewServer, connected, answers;
    QString address;
    bool reconnects;
    CityArchiveAction expected;
  } cases[] = {
      {false, true, true, "", false, CityArchiveAction::Copy},
      {true, true, true, "srv:/data", true, CityArchiveAction::MarkPending},
      {false, false, false, "srv:/data", true, CityArchiveAction::MarkPending},
      {false, true, false, "", true, CityArchiveAction::Nothing},
      {false, true, false, "srv:/data", true, CityArchiveAction::Copy},
      {false, true, false, "srv:/data", false, CityArchiveAction::MarkPending},
  };
  for (const Case& c : cases) {
    // Stays empty unless reconnect is called.
    QString triedAddress;
    CityArchiveLink link;
    link.viewServer = c.viewServer;
    link.connected = c.connected;
    link.answers = [&] { return c.answers; };
    link.rereadAddress = [&] { return c.address; };
    link.reconnect = [&](const QString& address) {
      triedAddress = address;
      return c.reconnects;
    };
    EXPECT_EQ(chooseCityArchiveAction(link), c.expected) << c.viewServer << c.connected << c.answers;
    // Applies to the case that copies after a silent connection: the reconnect must have used the
    // address just reread.
    if (c.expected == CityArchiveAction::Copy && !c.answers) {
      EXPECT_EQ(triedAddress, c.address);
    }
  }
}

TEST(CityArchiveAction, PendingWritesEcgsend) {
  test::TempDir dir;
  IniFile ini(dir.path() / "ecg.ini");
  ASSERT_TRUE(markCityArchivePending(ini));
  // Read through a second IniFile, so the value must have reached the disk. The default of 0 makes
  // a missing entry fail.
  EXPECT_EQ(IniFile(dir.path() / "ecg.ini").readInteger("Options", "ecgsend", 0), 1);
}

}  // namespace
}  // namespace talvesk::archive

namespace talvesk::archive {
namespace {

// The first row meets all conditions, and each row after it changes one fact, which alone must
// stop the copy. The address of the second row is a single space, so a blank text counts as no
// address.
TEST(StartupCityArchiveCopy, RunsOnlyIntoTheRealArchiveWhenTheSettingsKeepItThatWay) {
  struct Case {
    const char* what;
    const char* address;
    int viewServer, connection, viewArchive;
    bool isCityArchive, unsent, copies;
  } cases[] = {
      {"all set", "srv:/data", 0, 1, 0, true, true, true},
      {"no address", " ", 0, 1, 0, true, true, false},
      {"the centre keeps the archive", "srv:/data", 1, 1, 0, true, true, false},
      {"no direct connection", "srv:/data", 0, 0, 0, true, true, false},
      {"the city archive is the work database", "srv:/data", 0, 1, 1, true, true, false},
      {"the target fell back to the local database", "srv:/data", 0, 1, 0, false, true, false},
      {"nothing unsent", "srv:/data", 0, 1, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartupCopyFacts f;
    f.Address = QString::fromLatin1(c.address);
    f.ViewServer = c.viewServer;
    f.CONNECTION = c.connection;
    f.ViewArchive = c.viewArchive;
    f.archiveIsCityArchive = c.isCityArchive;
    // Passed as a function, so the question about unsent studies is put when the decision asks for
    // it.
    f.hasUnsent = [&c] { return c.unsent; };
    EXPECT_EQ(shouldCopyUnsentAtStart(f), c.copies);
  }
}

// Shows two ways to a target that is not the city archive: a server whose probe fails, and an
// address that is the data folder itself although its probe succeeds.
TEST(StartupCityArchiveCopy, ATargetThatFellBackToTheLocalDatabaseIsNotTheCityArchive) {
  test::TemplateCopy local, city;
  ConnectionSettings s;
  s.DataPath = QString::fromStdString(local.folder().string());
  s.CONNECTION = 1;
  struct Case {
    QString address;
    bool probe;
    bool isCity;
  } cases[] = {
      {QString::fromStdString(city.folder().string()), true, true},
      // A server that does not answer: the target is the local database.
      {QStringLiteral("127.0.0.1:/nowhere"), false, false},
      // The address names the data folder itself.
      {s.DataPath, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    s.Address = c.address;
    // The last argument replaces the network probe, so the table decides whether the server
    // answers.
    ArchiveConnections connections(s, [](const QString&) {}, [&c](const QString&, quint16) { return c.probe; });
    QString error;
    ASSERT_TRUE(connections.openWork(&error)) << error.toStdString();
    connections.openCopyTarget();
    // Set after a fallback as well, so a non-null pointer does not prove that the target is the
    // city archive. copyTargetIsCityArchive must be asked for that.
    ASSERT_NE(connections.cityArchive(), nullptr);
    EXPECT_EQ(connections.copyTargetIsCityArchive(), c.isCity);
  }
}

// Opens the archive three times on the same local database: with a silent server, with the real
// archive, and again when nothing is left to send.
TEST(StartupCityArchiveCopy, TheOpeningArchiveSendsTheUnsentStudiesOnlyToTheRealArchive) {
  test::TemplateCopy local, city;
  const int p = test::addPatient(local.db(), "ИВАНОВ");
  // SEND 0 makes this the one unsent study.
  const int study = test::addStudy(local.db(), p, QDateTime(QDate(2024, 3, 5), QTime(10, 30)), {{"SEND", 0}});
  test::addEcg(local.db(), study, 0, {{"ECGDATA", QByteArray(30000, 'e')}});
  test::TempDir ini;
  copying::CityArchiveRunSettings run;
  run.ecgIni = ini.path() / "ecg.ini";
  std::vector<QString> logged;
  run.log = [&logged](const QString& line) { logged.push_back(line); };
  ConnectionSettings s;
  s.DataPath = QString::fromStdString(local.folder().string());
  s.CONNECTION = 1;
  std::vector<bool> shown;
  // Makes new connections for each opening, as a new start would. Address and probe answer change
  // between the calls, the other settings stay.
  auto open = [&](const QString& address, bool answers) {
    s.Address = address;
    auto c = std::make_unique<ArchiveConnections>(s, [](const QString&) {},
                                                  [answers](const QString&, quint16) { return answers; });
    QString error;
    EXPECT_TRUE(c->openWork(&error)) << error.toStdString();
    c->openCopyTarget();
    return c;
  };
  // An archive server that does not answer leaves the target on the local
  // database: nothing runs and the study stays unsent.
  EXPECT_FALSE(CopyUnsentAtStart(*open(QStringLiteral("127.0.0.1:/nowhere"), false), run,
                                 [&shown](bool v) { shown.push_back(v); }));
  // The callback was not used at all, so nothing appears on the screen when the copy does not run.
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(test::scalar(local.db(), "SELECT send FROM study WHERE id = :id", {{"id", study}}).toInt(), 0);

  // The connections returned by open live until the end of the full expression, long enough for
  // the copy to finish.
  EXPECT_TRUE(CopyUnsentAtStart(*open(QString::fromStdString(city.folder().string()), true), run,
                                [&shown](bool v) { shown.push_back(v); }));
  // Shown once at the start and hidden once at the end.
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_EQ(test::scalar(local.db(), "SELECT send FROM study WHERE id = :id", {{"id", study}}).toInt(), 1);
  EXPECT_EQ(test::count(city.db(), "SELECT COUNT(*) FROM study"), 1);
  // The run also leaves one row in the archive's statistic table.
  EXPECT_EQ(test::count(city.db(), "SELECT COUNT(*) FROM statistic"), 1);
  EXPECT_TRUE(logged.empty());
  // Nothing left to send: the next opening does not run.
  EXPECT_FALSE(CopyUnsentAtStart(*open(QString::fromStdString(city.folder().string()), true), run, {}));
  // The origin ends with the database's file name after a colon, the form of the workstationId
  // used in the copy tests.
  EXPECT_TRUE(workstationOrigin(local.db()).endsWith(QStringLiteral(":W12.fdb")));
}

}  // namespace
}  // namespace talvesk::archive
