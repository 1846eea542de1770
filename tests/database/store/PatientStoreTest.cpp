/*
 * Saves records into a database through the store functions and reads the rows back with SQL. The
 * first tests need no database and look only at the values derived from a record, and the matching
 * test keeps a database of its own. The others share a fixture whose record, settings and number
 * block are new for each test, while inside one test the record is refilled or changed between
 * saves. Several tests make a save fail, roll it back or kill the saving process, then check which
 * rows and numbers remain.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <string>

#include "StoreFixture.h"
#include "database/store/PatientStore.h"

namespace talvesk {
namespace {

using namespace std::chrono;
using store::SaveInfoOptions;
using store::SaveInfoResult;

// GoogleTest builds a new object for each test, so a changed setting or number does not reach the
// next one. The connection is asked from base on each call and not kept, which lets a test close
// and reopen the database halfway.
class PatientStoreTest : public ::testing::Test {
 protected:
  db::Connection& c() { return base.db(); }

  // The record is not const because a save rewrites its name. The check is an EXPECT since ASSERT
  // needs a function returning void; after a failed save the caller goes on with whatever the
  // result holds.
  SaveInfoResult save(TPacientInfo& r, SaveInfoOptions options = {}) {
    SaveInfoResult result;
    QString error;
    EXPECT_TRUE(store::SaveInfo(c(), r, options, settings, &numbers, &result, &error)) << error.toStdString();
    return result;
  }
  // A table name cannot be a bound parameter, so it is put into the SQL text itself. Pass only
  // literals, as the tests here do.
  int rowsOf(const char* table) {
    return test::count(c(), db::SqlText::trusted(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
  }
  // Gives an empty map if there is no such row. Looking up a missing key with [] then yields a
  // null QVariant that reads as 0, so an expectation of 0 does not prove that the row exists. The
  // tests use upper-case column names as keys.
  std::map<QString, QVariant> patientRow(int id) {
    auto r = test::select(c(), "SELECT * FROM pacient WHERE id = :id", {{"id", id}});
    return r.empty() ? std::map<QString, QVariant>{} : r.front();
  }
  std::map<QString, QVariant> studyRow(int id) {
    auto r = test::select(c(), "SELECT * FROM study WHERE id = :id", {{"id", id}});
    return r.empty() ? std::map<QString, QVariant>{} : r.front();
  }

  test::TemplateCopy base;
  store::StoreSettings settings = test::testSettings();
  // Handed to each save made through the fixture's save(). Tests of a failing save fill it with
  // known values first, to see that they survive.
  store::StudyNumbers numbers;
  TPacientInfo record;
};

// ---------------------------------------------------------------------------
// Values derived from the record

TEST(PatientValuesTest, BirthYearTakesItsCenturyFromTheCurrentYear) {
  // A two-digit year up to the last two digits of the current year falls in this century, a later
  // one in the century before: with 2024, 24 gives 2024 but 25 gives 1925. Four-digit years stay
  // as they are, even 1000.
  struct Case {
    int stored, currentYear, expected;
  } cases[] = {{1960, 2024, 1960}, {1900, 2024, 1900}, {60, 2024, 1960}, {25, 2024, 1925},
               {24, 2024, 2024},   {5, 2024, 2005},     {0, 2024, 2000}, {1899, 2024, 1899},
               {1000, 2024, 1000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    TPacientInfo r;
    // Sets a valid day and month; the next line then replaces the year alone with the raw stored
    // word, which may have only one or two digits.
    r.setBirthday(year{1960} / 5 / 17);
    r.Header().setWord(PatientHeader::BirthYear, static_cast<std::int16_t>(k.stored));
    const auto v = store::derivePatientValues(r, k.currentYear);
    EXPECT_EQ(v.birthYear, k.expected);
    EXPECT_EQ(v.birthDate, QDate(k.expected, 5, 17));
  }
}

// The series is the first four characters and the number is the rest; a policy of four or fewer
// has an empty number. Characters count, not bytes: each Cyrillic letter takes two bytes in UTF-8,
// so a cut after four bytes would give "АБ" in place of "АБ12".
TEST(PatientValuesTest, PolicyNumberSplitsIntoSeriesAndNumber) {
  struct Case {
    const char *policy, *series, *number;
  } cases[] = {{"123", "123", ""}, {"1234", "1234", ""}, {"АБ12345678", "АБ12", "345678"}, {"", "", ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.policy);
    TPacientInfo r;
    r.setPolicyNum(k.policy);
    const auto v = store::derivePatientValues(r, 2024);
    EXPECT_EQ(v.policySeries, QString::fromUtf8(k.series));
    EXPECT_EQ(v.policyNumber, QString::fromUtf8(k.number));
    EXPECT_EQ(v.policyWhole, QString::fromUtf8(k.policy));
  }
}

// Only the year counts as known when the birthday is 1 January; 2 January is already a full date.
// A patient really born on 1 January therefore reads as year only. Gender is 0 for female and 1
// for male.
TEST(PatientValuesTest, GenderAndBirthYearAloneComeFromTheRecord) {
  TPacientInfo r;
  test::fillRecord(r, "ИВАНОВА МАРИЯ", year{1970} / 1 / 1, TSex::sFemale, test::at(2024, 3, 5));
  auto v = store::derivePatientValues(r, 2024);
  EXPECT_EQ(v.gender, 0);
  EXPECT_TRUE(v.onlyBirthYear);
  r.setSex(TSex::sMale);
  r.setBirthday(year{1970} / 1 / 2);
  v = store::derivePatientValues(r, 2024);
  EXPECT_EQ(v.gender, 1);
  EXPECT_FALSE(v.onlyBirthYear);
}

// ---------------------------------------------------------------------------
// Patient matching

TEST(PatientMatchingTest, FindsTheSamePersonAndNoOneElse) {
  struct Person {
    const char* fio;
    year_month_day birth;
    TSex sex;
  };
  // The stored person is saved first and the probe second; sameRow tells whether the probe must
  // land on the row of the first.
  struct Case {
    const char* what;
    Person stored, probe;
    bool sameRow;
  };
  const Person ivanov{"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sMale};
  // A date of 1 January is compared by its year alone, whichever side has it, so 1960 matches and
  // 1961 does not. The swapped date needs a person of its own: 5 March can be read as 3 May, but
  // 17 May has no valid counterpart because there is no month 17.
  const Case cases[] = {
      {"same person", ivanov, ivanov, true},
      {"lower-case letters", ivanov, {"иванов иван иванович", year{1960} / 5 / 17, TSex::sMale}, true},
      {"initials", ivanov, {"ИВАНОВ И И", year{1960} / 5 / 17, TSex::sMale}, true},
      {"initials with points", ivanov, {"ИВАНОВ И.И.", year{1960} / 5 / 17, TSex::sMale}, true},
      {"no patronymic", ivanov, {"ИВАНОВ ИВАН", year{1960} / 5 / 17, TSex::sMale}, true},
      {"Ё read as Е", {"ИВАНОВ АРТЁМ ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sMale},
       {"ИВАНОВ АРТЕМ ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sMale}, true},
      {"birth year only", ivanov, {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 1 / 1, TSex::sMale}, true},
      {"birth year only, another year", ivanov, {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1961} / 1 / 1, TSex::sMale}, false},
      {"stored year only, full date", {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 1 / 1, TSex::sMale}, ivanov, true},
      {"day and month typed the other way round", {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 3 / 5, TSex::sMale},
       {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 5 / 3, TSex::sMale}, true},
      {"another day", ivanov, {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 5 / 18, TSex::sMale}, false},
      {"other gender", ivanov, {"ИВАНОВ ИВАН ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sFemale}, false},
      {"other patronymic", ivanov, {"ИВАНОВ ИВАН ПЕТРОВИЧ", year{1960} / 5 / 17, TSex::sMale}, false},
      {"other first name", ivanov, {"ИВАНОВ ПЁТР ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sMale}, false},
      {"other surname", ivanov, {"ИВАНОВА ИВАН ИВАНОВИЧ", year{1960} / 5 / 17, TSex::sMale}, false},
  };
  test::TemplateCopy base;
  const store::StoreSettings settings = test::testSettings();
  int minute = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // One database serves the whole table of cases, and ИВАНОВ comes back in most of them. A row
    // left from an earlier case would be matched by the next one and would spoil the count.
    test::run(base.db(), "DELETE FROM pacient");
    TPacientInfo stored, probe;
    // Each registration of its own time, so only the patient can be shared.
    test::fillRecord(stored, k.stored.fio, k.stored.birth, k.stored.sex, test::at(2024, 3, 5, 9, ++minute));
    test::fillRecord(probe, k.probe.fio, k.probe.birth, k.probe.sex, test::at(2024, 3, 5, 9, ++minute));
    SaveInfoResult first, second;
    QString error;
    ASSERT_TRUE(store::SaveInfo(base.db(), stored, {}, settings, nullptr, &first, &error)) << error.toStdString();
    ASSERT_TRUE(store::SaveInfo(base.db(), probe, {}, settings, nullptr, &second, &error)) << error.toStdString();
    // Comparing the equality with the expected flag lets one line check both outcomes: the same id
    // when a match is due, different ids when not.
    EXPECT_EQ(second.pacientId == first.pacientId, k.sameRow);
    EXPECT_EQ(second.patientInserted, !k.sameRow);
    EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM pacient"), k.sameRow ? 1 : 2);
  }
}

TEST_F(PatientStoreTest, BirthYearAloneKeepsTheStoredDateAndMarksTheRow) {
  test::fillRecord(record, "ПЕТРОВА АННА СЕРГЕЕВНА", year{1975} / 8 / 21, TSex::sFemale, test::at(2024, 3, 1));
  const int id = save(record).pacientId;
  // The flag has to start at 0, or the 1 expected at the end would not show that the second save
  // set it.
  ASSERT_EQ(patientRow(id)["ONLY_BIRTH_YEAR"].toInt(), 0);

  // The second record knows only 1975, which is enough to match the row. The full date in the row
  // is worth more than 1 January and must stay, so the flag alone changes.
  test::fillRecord(record, "ПЕТРОВА АННА СЕРГЕЕВНА", year{1975} / 1 / 1, TSex::sFemale, test::at(2024, 3, 2));
  EXPECT_EQ(save(record).pacientId, id);
  auto row = patientRow(id);
  EXPECT_EQ(row["BIRTH_DATE"].toDate(), QDate(1975, 8, 21));
  EXPECT_EQ(row["ONLY_BIRTH_YEAR"].toInt(), 1);
}

TEST_F(PatientStoreTest, PointsInTheNameBecomeBlanksInTheRecordAndTheRow) {
  test::fillRecord(record, "СМИРНОВ А.Б.", year{1980} / 2 / 3, TSex::sMale, test::at(2024, 3, 1));
  const int id = save(record).pacientId;
  // The save changes the caller's record too, not just the row. The blank at the end does not
  // reach the patronymic, which is stored as a bare "Б".
  EXPECT_EQ(record.FIO(), "СМИРНОВ А Б ");  // every point a blank, the last one too
  auto row = patientRow(id);
  EXPECT_EQ(row["FAM"].toString(), QStringLiteral("СМИРНОВ"));
  EXPECT_EQ(row["NAME"].toString(), QStringLiteral("А"));
  EXPECT_EQ(row["PNAME"].toString(), QStringLiteral("Б"));
}

TEST_F(PatientStoreTest, NewPatientAndStudyCarryTheRecordsValues) {
  test::fillRecord(record, "КУЗНЕЦОВ ОЛЕГ ПЕТРОВИЧ", year{1955} / 11 / 30, TSex::sMale, test::at(2024, 3, 5, 8, 15, 7));
  record.setPolicyNum("ЕН1234567890");
  record.setAddress("ул. Ленина, 1");
  record.setWorkPlace("Завод");
  record.Card = "К-17";
  record.setConstitution(2);
  record.setADS(130);
  record.setADD(85);
  record.setArea("Участок 5");
  record.setDoctor("Сергеев");
  record.Otdel = "Терапия";
  record.setDiagnosCode1(21);
  record.setDiagnosCode2(3);
  record.setMedicamentCode(7);
  record.setComment("контроль");
  record.setDaysAfterInfarct(12);
  record.setLongLeadType(1);
  // Taken after the setters above, so that the copy holds the header as they left it. A header
  // field set below this line would be missing from the copy.
  record.HeaderCopy = record.Header();
  // Element 0 goes to CITO and elements 1 to 10 go to Z1 to Z10. The same ten values are stored
  // once more in ZAKL, one byte each.
  record.ConclusionResult = {2, 11, 12, 13, 0, 0, 0, 0, 0, 0, 40};

  const SaveInfoResult r = save(record);
  EXPECT_TRUE(r.patientInserted);
  EXPECT_TRUE(r.studyInserted);
  // Numbers are filled along with the result; a new study becomes both the current and the
  // selected one.
  EXPECT_EQ(numbers.CurrentPacientID, r.pacientId);
  EXPECT_EQ(numbers.CurrentStudyID, r.studyId);
  EXPECT_EQ(numbers.SelectedStudyID, r.studyId);

  auto p = patientRow(r.pacientId);
  EXPECT_EQ(p["MIP_SERIA"].toString(), QStringLiteral("ЕН12"));
  EXPECT_EQ(p["MIP_NUM"].toString(), QStringLiteral("34567890"));
  EXPECT_EQ(p["MIP_ID_NUM"].toString(), QStringLiteral("ЕН1234567890"));
  // The address is stored in capitals, while the work place and the card keep their letters as
  // typed.
  EXPECT_EQ(p["ADDRESS"].toString(), QStringLiteral("УЛ. ЛЕНИНА, 1"));
  EXPECT_EQ(p["WORK_PLACE"].toString(), QStringLiteral("Завод"));
  EXPECT_EQ(p["CARD"].toString(), QStringLiteral("К-17"));
  EXPECT_EQ(p["KONS"].toInt(), 2);
  EXPECT_EQ(p["GENDER"].toInt(), 1);
  EXPECT_EQ(p["BIRTH_DATE"].toDate(), QDate(1955, 11, 30));
  // Two bytes for each code, low byte first: 21 gives 15 00 and 3 gives 03 00, with zeros for the
  // unused places. The length is passed because the literal contains zero bytes and would
  // otherwise end at the first one.
  EXPECT_EQ(p["KD"].toByteArray(), QByteArray("\x15\x00\x03\x00\x00\x00\x00\x00\x00\x00", 10));

  auto s = studyRow(r.studyId);
  EXPECT_EQ(s["PACIENT_ID"].toInt(), r.pacientId);
  // This is the input time of the record, not the fixed 12:00 that the clock in the test settings
  // returns.
  EXPECT_EQ(s["INPUTDATETIME"].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 15, 7)));
  // The institution comes from the settings; the record is not given one.
  EXPECT_EQ(s["INSTITUTION"].toString(), QStringLiteral("ГКБ №1"));
  EXPECT_EQ(s["ADS"].toInt(), 130);
  EXPECT_EQ(s["ADD"].toInt(), 85);
  EXPECT_EQ(s["DNI"].toInt(), 12);
  EXPECT_EQ(s["VES"].toInt(), 1);
  EXPECT_EQ(s["COMMENT"].toString(), QStringLiteral("контроль"));
  EXPECT_EQ(s["CITO"].toInt(), 2);
  EXPECT_EQ(s["Z1"].toInt(), 11);
  EXPECT_EQ(s["Z3"].toInt(), 13);
  EXPECT_EQ(s["Z10"].toInt(), 40);
  // One byte for each value here, unlike KD: 11, 12 and 13 give 0B 0C 0D, and the 40 of the tenth
  // place gives 28.
  EXPECT_EQ(s["ZAKL"].toByteArray(), QByteArray("\x0B\x0C\x0D\x00\x00\x00\x00\x00\x00\x28", 10));
  EXPECT_EQ(s["KD"].toByteArray(), QByteArray("\x15\x00\x03\x00\x00\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(s["MEDIK"].toByteArray(), QByteArray("\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10));
  // The study row holds only ids, so the names are read through them. Area and doctor are stored
  // in capitals, the otdel name as typed.
  EXPECT_EQ(test::scalar(c(), "SELECT name FROM area WHERE id = :id", {{"id", s["AREA_ID"]}}).toString(),
            QStringLiteral("УЧАСТОК 5"));
  EXPECT_EQ(test::scalar(c(), "SELECT name FROM doctor WHERE id = :id", {{"id", s["DOCTOR_ID"]}}).toString(),
            QStringLiteral("СЕРГЕЕВ"));
  EXPECT_EQ(test::scalar(c(), "SELECT name FROM otdel WHERE id = :id", {{"id", s["OTDEL_ID"]}}).toString(),
            QStringLiteral("Терапия"));
}

TEST_F(PatientStoreTest, FoundPatientKeepsItsNamesUnlessAskedToTakeTheRecords) {
  test::fillRecord(record, "ОРЛОВ ВИКТОР СЕМЁНОВИЧ", year{1949} / 4 / 9, TSex::sMale, test::at(2024, 3, 1));
  const int id = save(record).pacientId;

  // Initials are enough to find the patient but say less than the stored names, so the names stay.
  // The address is taken over even without any option.
  test::fillRecord(record, "ОРЛОВ В С", year{1949} / 4 / 9, TSex::sMale, test::at(2024, 3, 2));
  record.setAddress("новый адрес");
  EXPECT_EQ(save(record).pacientId, id);
  auto row = patientRow(id);
  EXPECT_EQ(row["NAME"].toString(), QStringLiteral("ВИКТОР"));
  EXPECT_EQ(row["ADDRESS"].toString(), QStringLiteral("НОВЫЙ АДРЕС"));

  test::fillRecord(record, "ОРЛОВ В С", year{1949} / 4 / 9, TSex::sMale, test::at(2024, 3, 3));
  // With the first two options on, the names of the record win although they are shorter: "ВИКТОР"
  // becomes "В".
  EXPECT_EQ(save(record, {true, true}).pacientId, id);
  row = patientRow(id);
  EXPECT_EQ(row["NAME"].toString(), QStringLiteral("В"));
  EXPECT_EQ(row["PNAME"].toString(), QStringLiteral("С"));
}

TEST_F(PatientStoreTest, StudyMatchesWithinOneSecondAndNotAtTwo) {
  const auto t = test::at(2024, 3, 5, 10, 30, 30);
  test::fillRecord(record, "ЗАЙЦЕВ ИГОРЬ", year{1990} / 6 / 1, TSex::sMale, t);
  const SaveInfoResult first = save(record);
  // The order matters: had the match at +1 moved the stored time to that second, the case of -1
  // would be two seconds away and fail. So the cases also show that a repeated save leaves the
  // time of the study alone.
  struct Case {
    int shift;
    bool same;
  } cases[] = {{0, true}, {1, true}, {-1, true}, {2, false}, {-2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shift);
    // Counted from the fixed time t and not from the case before, so the shifts do not add up.
    record.setInputDate(t + seconds{k.shift});
    const SaveInfoResult again = save(record);
    EXPECT_EQ(again.pacientId, first.pacientId);
    EXPECT_EQ(again.studyId == first.studyId, k.same);
    EXPECT_EQ(again.studyInserted, !k.same);
    // A study inserted by a shift of 2 is removed, so that the first one stays the only candidate.
    // Left in place at t+2, it would also match a later case of +1 or +3.
    if (!k.same)
      test::run(c(), "DELETE FROM study WHERE id = :id", {{"id", again.studyId}});
  }
}

TEST_F(PatientStoreTest, SavingARegistrationAgainAddsNothing) {
  test::fillRecord(record, "ВОЛКОВА ЕЛЕНА ПАВЛОВНА", year{1985} / 12 / 2, TSex::sFemale, test::at(2024, 3, 5));
  record.setArea("Участок 2");
  const store::EcgRow rows[] = {test::sampleEcgRow(QDateTime(QDate(2024, 3, 5), QTime(10, 30)))};
  SaveInfoResult first, second;
  QString error;
  ASSERT_TRUE(store::SaveRegistration(c(), record, {}, settings, store::insertRowsForNewStudy(c(), rows), &numbers,
                                      &first, &error))
      << error.toStdString();
  // The same ECG rows are offered again, but the callback inserts them only for a new study. The
  // second call finds the study, so the ecg table stays at one row.
  ASSERT_TRUE(store::SaveRegistration(c(), record, {}, settings, store::insertRowsForNewStudy(c(), rows), &numbers,
                                      &second, &error))
      << error.toStdString();
  EXPECT_EQ(second.pacientId, first.pacientId);
  EXPECT_EQ(second.studyId, first.studyId);
  EXPECT_FALSE(second.patientInserted);
  EXPECT_FALSE(second.studyInserted);
  EXPECT_EQ(rowsOf("pacient"), 1);
  EXPECT_EQ(rowsOf("study"), 1);
  EXPECT_EQ(rowsOf("ecg"), 1);
  // The area is looked up by its capitalised name before it is added, so the second save finds the
  // entry of the first.
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM area WHERE name = :n", {{"n", QStringLiteral("УЧАСТОК 2")}}), 1);
  EXPECT_EQ(test::scalar(c(), "SELECT ecgdata FROM ecg").toByteArray(), rows[0].ecgData);
}

// The work place saves the study it opened: that one, whatever its time, and
// never a new one in place of a study another workstation deleted.
TEST_F(PatientStoreTest, AnExistingStudyIsTakenByItsIdAndNeverMadeAgain) {
  const auto t = test::at(2024, 3, 5, 10, 30);
  test::fillRecord(record, "ЖУКОВ ЛЕВ", year{1966} / 2 / 3, TSex::sMale, t);
  record.setAddress("старый адрес");
  const SaveInfoResult stored = save(record);
  SaveInfoOptions existing;
  existing.existingStudyId = stored.studyId;

  // Its time edited meanwhile: still that study, nothing inserted.
  test::run(c(), "UPDATE study SET inputdatetime = :t WHERE id = :id",
            {{"t", QDateTime(QDate(2024, 3, 5), QTime(11, 0))}, {"id", stored.studyId}});
  record.setAddress("новый адрес");
  // The stored time is now 30 minutes away from that of the record. A search by time would miss it
  // and insert a second study; the id finds it.
  const SaveInfoResult again = save(record, existing);
  EXPECT_EQ(again.studyId, stored.studyId);
  EXPECT_FALSE(again.studyInserted);
  EXPECT_EQ(numbers.CurrentStudyID, stored.studyId);
  EXPECT_EQ(patientRow(stored.pacientId)["ADDRESS"].toString(), QStringLiteral("НОВЫЙ АДРЕС"));

  // Deleted by another workstation: the save fails before it writes anything.
  test::run(c(), "DELETE FROM study WHERE id = :id", {{"id", stored.studyId}});
  record.setAddress("третий адрес");
  // Known values in place of those from the saves above, so a failed call that touched them would
  // show.
  numbers = {7, 8, 9, 10};
  SaveInfoResult gone;
  QString error;
  EXPECT_FALSE(store::SaveInfo(c(), record, existing, settings, &numbers, &gone, &error));
  // Lets the caller tell a deleted study from an error of the database; the call returns false for
  // both.
  EXPECT_TRUE(gone.studyMissing);
  EXPECT_EQ(gone.studyId, 0);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(rowsOf("study"), 0);
  EXPECT_EQ(rowsOf("pacient"), 1);
  // The third address did not reach the patient, so the study is checked before the patient row is
  // updated or the update is undone with it.
  EXPECT_EQ(patientRow(stored.pacientId)["ADDRESS"].toString(), QStringLiteral("НОВЫЙ АДРЕС"));
  EXPECT_EQ(numbers.CurrentStudyID, 8);
  EXPECT_FALSE(c().inTransaction());
}

// A database that refuses every ECG row: the failure comes after the patient
// and the study rows were written in the same transaction.
void refuseEcgRows(db::Connection& c) {
  QString error;
  // The exception is created first because the trigger names it. Its text comes back in the error
  // of a refused save, where a test looks for it. A failing ASSERT leaves only this helper, and
  // the calling test runs on.
  ASSERT_TRUE(c.execute("CREATE EXCEPTION TEST_REFUSED 'ECG row refused'", &error)) << error.toStdString();
  ASSERT_TRUE(c.execute("CREATE TRIGGER TEST_REFUSE_ECG FOR ECG BEFORE INSERT AS BEGIN EXCEPTION TEST_REFUSED; END",
                        &error))
      << error.toStdString();
}

TEST_F(PatientStoreTest, FailureAfterTheStudyRowLeavesNoRowBehind) {
  // These two tables may hold entries from the start, so they are compared with their own counts.
  // The others are expected to be empty.
  const int areasBefore = rowsOf("area"), doctorsBefore = rowsOf("doctor");
  refuseEcgRows(c());
  test::fillRecord(record, "ЛЕБЕДЕВ ИЛЬЯ", year{1977} / 7 / 7, TSex::sMale, test::at(2024, 3, 5));
  record.setArea("Новый участок");
  record.setDoctor("Новый врач");
  numbers = {7, 8, 9, 10};
  const store::EcgRow rows[] = {test::sampleEcgRow(QDateTime(QDate(2024, 3, 5), QTime(10, 30)))};
  QString error;
  EXPECT_FALSE(store::SaveRegistration(c(), record, {}, settings, store::insertRowsForNewStudy(c(), rows), &numbers,
                                       nullptr, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("ECG row refused"))) << error.toStdString();
  EXPECT_FALSE(c().inTransaction());
  EXPECT_EQ(rowsOf("pacient"), 0);
  EXPECT_EQ(rowsOf("study"), 0);
  EXPECT_EQ(rowsOf("ecg"), 0);
  // The names added for this study belong to the same transaction as its row, so they go with it.
  // Otherwise each failed save would leave an unused area and doctor.
  EXPECT_EQ(rowsOf("area"), areasBefore);
  EXPECT_EQ(rowsOf("doctor"), doctorsBefore);
  // The numbers must not point at rows that were rolled back, so a failed registration leaves them
  // as they were.
  EXPECT_EQ(numbers.CurrentPacientID, 7);
  EXPECT_EQ(numbers.CurrentStudyID, 8);
  EXPECT_EQ(numbers.SelectedStudyID, 9);
}

TEST_F(PatientStoreTest, FailedRegistrationOfAKnownPatientLeavesTheRowAsItWas) {
  test::fillRecord(record, "ЛЕБЕДЕВ ИЛЬЯ", year{1977} / 7 / 7, TSex::sMale, test::at(2024, 3, 1));
  record.setAddress("старый адрес");
  const int id = save(record).pacientId;
  // Comes after the first save, which is complete by now. Only the registration below meets the
  // trigger, and it has already changed the address when its ECG row is refused.
  refuseEcgRows(c());
  test::fillRecord(record, "ЛЕБЕДЕВ ИЛЬЯ", year{1977} / 7 / 7, TSex::sMale, test::at(2024, 3, 5));
  record.setAddress("новый адрес");
  const store::EcgRow rows[] = {test::sampleEcgRow(QDateTime(QDate(2024, 3, 5), QTime(10, 30)))};
  QString error;
  EXPECT_FALSE(store::SaveRegistration(c(), record, {}, settings, store::insertRowsForNewStudy(c(), rows), nullptr,
                                       nullptr, &error));
  EXPECT_EQ(patientRow(id)["ADDRESS"].toString(), QStringLiteral("СТАРЫЙ АДРЕС"));
  // The one study is that of the first save.
  EXPECT_EQ(rowsOf("study"), 1);
}

TEST_F(PatientStoreTest, SaveInfoJoinsTheCallersTransaction) {
  test::fillRecord(record, "ГУСЕВ ДЕНИС", year{2001} / 9 / 9, TSex::sMale, test::at(2024, 3, 5));
  {
    db::Transaction t(c());
    // Without an open transaction SaveInfo would have nothing to join, and the rollback below
    // would prove nothing.
    ASSERT_TRUE(t.isActive());
    save(record);
    // SaveInfo must leave the commit to whoever began the transaction. If it committed here, the
    // rollback would come too late and both rows would stay.
    EXPECT_TRUE(c().inTransaction());
    t.rollback();
  }
  EXPECT_EQ(rowsOf("pacient"), 0);
  EXPECT_EQ(rowsOf("study"), 0);
}

TEST_F(PatientStoreTest, KilledInTheMiddleOfSavesLeavesOnlyWholeStudies) {
  // The saver opens the file in a process of its own, so this one lets go of it first.
  base.close();
  QProcess saver;
  // The count is far above the 25 saves awaited, so that the kill finds the saver still at work.
  saver.start(QStringLiteral(TALVESK_STORE_SAVER), {base.file(), QStringLiteral("100000")});
  ASSERT_TRUE(saver.waitForStarted(10000));
  int saved = 0;
  QByteArray out;
  // A line may arrive in two pieces, so the output is collected and counted as a whole each time:
  // "sav" and then "ed 7" still make one. The wait also ends the loop after 30 seconds without
  // output or when the saver exits.
  while (saved < 25 && saver.waitForReadyRead(30000)) {
    out += saver.readAllStandardOutput();
    saved = static_cast<int>(out.count("saved "));
  }
  ASSERT_GE(saved, 25) << saver.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
  ASSERT_TRUE(saver.waitForFinished(10000));
  EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);
  // Lines printed between the last read and the kill are still in the pipe. Without them the count
  // would be too low and the upper bound below could fail.
  out += saver.readAllStandardOutput();
  saved = static_cast<int>(out.count("saved "));

  base.reopen();
  const int studies = rowsOf("study");
  // The saver prints after its commit, so a kill between the two leaves one study without its
  // line: 25 lines mean 25 or 26 studies.
  EXPECT_GE(studies, saved);
  EXPECT_LE(studies, saved + 1);
  // Each registration of the saver has its own surname, so patients and studies must be equal in
  // number.
  EXPECT_EQ(rowsOf("pacient"), studies);
  EXPECT_EQ(rowsOf("ecg"), 2 * studies);
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM study s WHERE NOT EXISTS "
                             "(SELECT 1 FROM pacient p WHERE p.id = s.pacient_id)"),
            0);
  // The total above would also be right with one ECG row on one study and three on another, so the
  // pairs are checked study by study.
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM study s WHERE "
                             "(SELECT COUNT(*) FROM ecg e WHERE e.study_id = s.id) <> 2"),
            0);
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM ecg WHERE OCTET_LENGTH(ecgdata) <> 28130"), 0);
}

TEST_F(PatientStoreTest, UpdateInfoTakesBirthYearAloneFromThisRecord) {
  // A save of another record that knows only the birth year comes first.
  TPacientInfo other;
  test::fillRecord(other, "ЯКОВЛЕВ ЮРИЙ", year{1962} / 1 / 1, TSex::sMale, test::at(2024, 3, 1));
  save(other);

  test::fillRecord(record, "ФЁДОРОВА ОЛЬГА", year{1971} / 1 / 1, TSex::sFemale, test::at(2024, 3, 2));
  const SaveInfoResult r = save(record);
  // The row must begin as year only, so that the 0 checked later is the work of the update.
  ASSERT_EQ(patientRow(r.pacientId)["ONLY_BIRTH_YEAR"].toInt(), 1);

  record.setBirthday(year{1971} / 10 / 12);
  record.setFIO("ФЁДОРОВА ОЛЬГА НИКОЛАЕВНА");
  record.setInputDate(test::at(2024, 3, 2, 11, 0, 0));
  record.setADS(120);
  record.setArea("Участок 9");
  record.setMedicamentCode(3);
  QString error;
  // The study is named by its id and its patient is reached through it. Both rows take the values
  // of the record, including the input time, which a repeated save leaves alone.
  ASSERT_TRUE(store::UpdateInfo(c(), record, r.studyId, settings, &error)) << error.toStdString();
  auto p = patientRow(r.pacientId);
  EXPECT_EQ(p["ONLY_BIRTH_YEAR"].toInt(), 0);
  EXPECT_EQ(p["BIRTH_DATE"].toDate(), QDate(1971, 10, 12));
  EXPECT_EQ(p["PNAME"].toString(), QStringLiteral("НИКОЛАЕВНА"));
  auto s = studyRow(r.studyId);
  EXPECT_EQ(s["INPUTDATETIME"].toDateTime(), QDateTime(QDate(2024, 3, 2), QTime(11, 0)));
  EXPECT_EQ(s["ADS"].toInt(), 120);
  EXPECT_EQ(s["MEDIK"].toByteArray().left(2), QByteArray("\x03\x00", 2));
  EXPECT_EQ(test::scalar(c(), "SELECT name FROM area WHERE id = :id", {{"id", s["AREA_ID"]}}).toString(),
            QStringLiteral("УЧАСТОК 9"));

  // No study has this id, and an update does not create one.
  EXPECT_FALSE(store::UpdateInfo(c(), record, r.studyId + 100, settings, &error));
}

TEST_F(PatientStoreTest, SaveStudyZaklWritesDin2OnlyWhenComparingWithEarlierEcgs) {
  test::fillRecord(record, "НИКИТИН ОЛЕГ", year{1966} / 3 / 3, TSex::sMale, test::at(2024, 3, 5));
  const int study = save(record).studyId;
  record.setComment("после нагрузки");
  record.ConclusionResult = {1, 5, 6, 0, 0, 0, 0, 0, 0, 0, 9};
  std::array<std::uint8_t, store::kTprBytes> tpr;
  std::array<std::uint8_t, store::kDin2Bytes> din2;
  // Two different patterns, so that swapped arrays would show. The cast keeps the low byte: 37 * 7
  // = 259 is stored as 3.
  for (std::size_t i = 0; i < tpr.size(); ++i) tpr[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < din2.size(); ++i) din2[i] = static_cast<std::uint8_t>(255 - i);
  QString error;

  // The din2 bytes are passed here as well, yet the column stays null: SerialAnalis decides, not
  // the argument.
  ASSERT_TRUE(store::SaveStudyZakl(c(), study, record, tpr, std::span<const std::uint8_t, store::kDin2Bytes>(din2),
                                   settings, &error))
      << error.toStdString();
  auto s = studyRow(study);
  EXPECT_TRUE(s["DIN2"].isNull());
  EXPECT_EQ(s["TPR"].toByteArray(), QByteArray(reinterpret_cast<const char*>(tpr.data()), store::kTprBytes));
  EXPECT_EQ(s["COMMENT"].toString(), QStringLiteral("после нагрузки"));
  EXPECT_EQ(s["CITO"].toInt(), 1);
  EXPECT_EQ(s["Z2"].toInt(), 6);
  EXPECT_EQ(s["Z10"].toInt(), 9);
  EXPECT_EQ(s["ZAKL"].toByteArray(), QByteArray("\x05\x06\x00\x00\x00\x00\x00\x00\x00\x09", 10));

  // The one thing changed before the second call, so the filled DIN2 comes from this setting.
  settings.SerialAnalis = 1;
  ASSERT_TRUE(store::SaveStudyZakl(c(), study, record, tpr, std::span<const std::uint8_t, store::kDin2Bytes>(din2),
                                   settings, &error));
  EXPECT_EQ(studyRow(study)["DIN2"].toByteArray(),
            QByteArray(reinterpret_cast<const char*>(din2.data()), store::kDin2Bytes));

  EXPECT_FALSE(store::SaveStudyZakl(c(), study + 50, record, tpr, std::nullopt, settings, &error));
}

TEST_F(PatientStoreTest, TextsLongerThanTheirColumnsAreCutNotRefused) {
  const std::string longSurname(40, 'X');
  test::fillRecord(record, longSurname + " ИВАН", year{1990} / 1 / 5, TSex::sMale, test::at(2024, 3, 5));
  record.Card = std::string(45, '7') + "\xF0\x9F\x98\x80";  // longer than the column, with a sign no code page has
  record.Otdel = std::string(70, 'O');
  const SaveInfoResult r = save(record);
  ASSERT_GT(r.pacientId, 0);
  auto p = patientRow(r.pacientId);
  // 40 letters are cut to the 30 that the column holds. The card loses its last 15 digits and,
  // with them, the sign that could not be converted.
  EXPECT_EQ(p["FAM"].toString(), QString(30, u'X'));
  EXPECT_EQ(p["CARD"].toString(), QString(30, u'7'));
  // Another day makes a new study but must find the same patient. The search has to use the
  // surname as cut: 40 letters compared with the stored 30 would not match and would add a second
  // patient.
  record.setInputDate(test::at(2024, 3, 6));
  EXPECT_EQ(save(record).pacientId, r.pacientId);
}

}  // namespace
}  // namespace talvesk
