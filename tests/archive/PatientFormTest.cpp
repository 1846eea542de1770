/*
 * Checks the patient entry form below its widgets: how rows are stacked, how typed values reach
 * the record and the database, and how the patient card validates and returns its data. The
 * database tests share a fixture that gives each test its own archive and an empty record, and
 * storePacient is the step that moves values from one to the other. The card test needs no
 * database and works on the card's data directly.
 */
#include <gtest/gtest.h>

#include "ArchiveFixture.h"
#include "archive/PatientForm.h"

namespace talvesk::archive {
namespace {

using namespace std::chrono;

TEST(PatientFormTest, RowsStackByTheSettings) {
  struct Case {
    const char* name;
    EntryFrameSettings s;
    int height;
    std::vector<EntryRow> hidden;
  };
  EntryFrameSettings plain;  // diagnoses and symptoms by default, no option flags
  EntryFrameSettings big;
  big.OneString = true;
  big.IncreaseDataForm = true;
  big.Pressure = big.Card = true;
  big.VvSimptom = false;
  big.mainMenuMode = true;
  // The heights follow from the shown rows: 14 times 28 is 392 for the plain form, and 56 plus 350
  // is 406 for the enlarged one.
  const Case cases[] = {
      // owner, number, date, time, surname, name, patronymic, year, gender,
      // constitution, pacemaker, two diagnoses, symptoms: 14 rows of 28.
      {"plain", plain, 14 * 28, {EntryRow::Parus, EntryRow::Card, EntryRow::ADS, EntryRow::Medic}},
      // date and time stay 28; surname, year, gender, card, two pressures,
      // constitution, pacemaker, two diagnoses: 10 rows of 35.
      {"big", big, 2 * 28 + 10 * 35, {EntryRow::Owner, EntryRow::Num, EntryRow::Name, EntryRow::Anamnez}},
  };
  for (const Case& c : cases) {
    int height = 0;
    const auto rows = layoutRows(c.s, &height);
    EXPECT_EQ(height, c.height) << c.name;
    // The row's enum value is its index in the result, so hidden rows keep their place there and
    // are only marked as not shown.
    for (EntryRow r : c.hidden) EXPECT_FALSE(rows[static_cast<std::size_t>(r)].shown) << c.name;
    // Shown rows must join without gaps, each starting where the one before ended. Hidden rows
    // take no height.
    int top = 0;
    for (const RowPlace& p : rows)
      if (p.shown) {
        EXPECT_EQ(p.top, top) << c.name;
        top += p.height;
      }
  }
}

class PatientFormDb : public ::testing::Test {
 protected:
  test::ArchiveDb w;
  db::Connection& c() { return w.c(); }
  TPacientInfo record;
  // Time and year are fixed, so the results do not change with the day on which the tests run.
  StoreOptions options() {
    StoreOptions o;
    o.now = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    o.currentYear = 2024;
    return o;
  }
  EntryValues typed() {
    EntryValues v;
    v.fio = "ИВАНОВ";
    v.name = "ИВАН";
    v.pantr = "ИВАНОВИЧ";
    v.birthYear = "1980";
    // 29 February exists in 1980, so these values are valid as they stand. The refusal test below
    // moves to 1981, where the day does not exist.
    v.birthDay = "29";
    v.birthMonth = "2";
    return v;
  }
};

TEST_F(PatientFormDb, AHandTypedDiagnosisIsStoredOnceAndItsCodeKept) {
  EntryValues v = typed();
  // The code -1 together with a text marks a diagnosis typed by hand; a code of zero or more, like
  // 5 below, is stored as it is.
  v.diagn1 = -1;
  v.diagn1Text = "  миокардит ";
  v.diagn2 = 5;
  QString error;
  ASSERT_TRUE(storePacient(v, record, c(), options(), &error)) << error.toStdString();
  const int code = record.DiagnosCode1();
  EXPECT_GE(code, 23);
  // The blanks around the typed text are removed before it is stored.
  EXPECT_EQ(test::scalar(c(), "SELECT name FROM diagn WHERE kd = :kd", {{"kd", code}}).toString(), "миокардит");
  EXPECT_EQ(record.DiagnosCode2(), 5);
  // The same name in other letters finds the same row.
  v.diagn1Text = "МИОКАРДИТ";
  ASSERT_TRUE(storePacient(v, record, c(), options(), &error));
  EXPECT_EQ(record.DiagnosCode1(), code);
  // The second store found the first row again, so the count stays at one and the first spelling
  // is kept.
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM diagn"), 1);
  QString name;
  ASSERT_TRUE(diagnosisName(c(), code, &name, &error));
  EXPECT_EQ(name, "миокардит");
  // The pacemaker box wins over any first diagnosis.
  v.pacemaker = true;
  // The typed diagnosis is still in the values, yet code 21 replaces it in the record.
  ASSERT_TRUE(storePacient(v, record, c(), options(), &error));
  EXPECT_EQ(record.DiagnosCode1(), 21);
  EXPECT_EQ(record.BirthDayOfMonth(), 29);
  EXPECT_EQ(record.FullBirthYear(), 1980);
}

TEST_F(PatientFormDb, ABirthDateThatIsNoDateLeavesTheRecordAsItWas) {
  QString error;
  // A good store comes first so that the record holds real values which a refused store could
  // damage.
  ASSERT_TRUE(storePacient(typed(), record, c(), options(), &error));
  const std::string before = record.FIO();
  const auto input = record.InputDate();
  // The three dates fail for different reasons: no such day, not a leap year, and a year with
  // neither two nor four digits. The first element names the tuple type and the others take it
  // over.
  for (const auto& [day, month, year] : {std::tuple{"31", "2", "1980"}, {"29", "2", "1981"}, {"1", "1", "150"}}) {
    EntryValues v = typed();
    v.fio = "ПЕТРОВ";
    v.diagn1 = -1;
    v.diagn1Text = "НОВЫЙ";
    v.birthDay = day;
    v.birthMonth = month;
    v.birthYear = year;
    EXPECT_FALSE(storePacient(v, record, c(), options(), &error)) << day << "." << month << "." << year;
    EXPECT_EQ(record.FIO(), before);
    EXPECT_EQ(record.InputDate(), input);
  }
  // The date has to be checked before the typed diagnosis is added, or a refused form would leave
  // a new row behind.
  EXPECT_EQ(test::count(c(), "SELECT COUNT(*) FROM diagn"), 0);  // nothing added for a refused record
}

TEST_F(PatientFormDb, ReferenceListsAndDiagnosisNames) {
  // The areas are added in reverse, so the list below can only match if it is sorted by name.
  test::execProc(c(), "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 2"}});
  test::execProc(c(), "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 1"}});
  const int kd = test::execProc(c(), "GET_DIAGN_ID", {{"IN_NAME", "АНЕМИЯ"}});
  ReferenceLists l;
  QString error;
  ASSERT_TRUE(fillReferenceLists(c(), true, &l, &error)) << error.toStdString();
  EXPECT_EQ(l.areas, (QStringList{"УЧАСТОК 1", "УЧАСТОК 2"}));
  // The two lists run in parallel: the name at an index belongs to the code at the same index.
  ASSERT_EQ(l.diagnoses.size(), static_cast<qsizetype>(l.diagnosisCodes.size()));
  EXPECT_EQ(l.diagnosisCodes.front(), 1);
  EXPECT_EQ(l.diagnosisCodes.back(), kd);
  EXPECT_EQ(l.diagnoses.back(), "АНЕМИЯ");
  struct Case {
    int code;
    const char* name;
  };
  // This test adds no rows for these codes. The names of 0 and 21 are known without the table, and
  // -1 gives an empty name without being an error.
  for (const Case& k : {Case{-1, ""}, Case{0, "Обследование"}, Case{21, "Искусственный водитель ритма"}}) {
    QString name;
    ASSERT_TRUE(diagnosisName(c(), k.code, &name, &error));
    EXPECT_EQ(name, QString::fromUtf8(k.name)) << k.code;
  }
}

TEST(PatientCardTest, EditAndNewReturns) {
  // Edit: nothing changed gives false; an emptied day is refused, not thrown.
  PatientCard unchanged("ИВАНОВ", "ИВАН", "", QDate(1950, 5, 6), true, "", 0, 0, 21, true);
  EXPECT_TRUE(unchanged.ok().isEmpty());
  PatientCardResult r;
  // A false result here means that there is nothing to save, not that the input was refused.
  EXPECT_FALSE(unchanged.result(&r));
  PatientCard edit("ИВАНОВ", "ИВАН", "", QDate(1950, 5, 6), true, "", 0, 0, 21, true);
  EXPECT_TRUE(edit.data().pacemaker);
  edit.setPacemaker(false);
  // The card was built with code 21, which shows as the pacemaker box, so clearing the box must
  // also clear the code.
  EXPECT_EQ(edit.data().diagn2, 0);
  edit.data().birthDay.clear();
  EXPECT_EQ(edit.ok(), kBadBirthDateMessage);
  edit.data().birthDay = "7";
  EXPECT_TRUE(edit.ok().isEmpty());
  ASSERT_TRUE(edit.result(&r));
  // Only the day was edited; month and year still come from the date the card was opened with.
  EXPECT_EQ(r.birthDate, QDate(1950, 5, 7));
  // New: the card's own messages, in order.
  PatientCard fresh("", "", "", QDate(), true, "", 0, 0, 0, false);
  EXPECT_EQ(fresh.ok(), "Введите фамилию пациента");
  fresh.data().surname = "ПЕТРОВ";
  fresh.data().birthDay = "1";
  fresh.data().birthMonth = "2";
  fresh.data().birthYear = "1899";
  EXPECT_EQ(fresh.ok(), "Введите год рождения пациента");
  // A card that does not pass its checks returns nothing, so the caller cannot store the refused
  // year.
  EXPECT_FALSE(fresh.result(&r));
  fresh.data().birthYear = "1960";
  EXPECT_TRUE(fresh.ok().isEmpty());
  ASSERT_TRUE(fresh.result(&r));
  EXPECT_EQ(r.surname, "ПЕТРОВ");
}

}  // namespace
}  // namespace talvesk::archive
