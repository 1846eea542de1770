// The stored procedures, the key triggers, the cascades and the view tt,
// each on a fresh copy of the empty template.

#include <gtest/gtest.h>

#include <QStringList>

#include <set>

#include "DatabaseTestSupport.h"
#include "database/AnswerGroups.h"
#include "database/StudyDates.h"

namespace talvesk::test {
namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own TemplateCopy and
// its key generators start afresh. Tests rely on this when they expect exact keys such as 1 or 23.
class ProcedureTest : public ::testing::Test {
 protected:
  db::Connection& c() { return t.db(); }
  // Reads a single value as an integer, so it serves for key columns as well as for COUNT(*). A
  // null or non-numeric value turns into 0.
  int count(db::SqlText sql, const Values& params = {}) { return scalar(c(), std::move(sql), params).toInt(); }
  TemplateCopy t;
};

// --- Get-or-insert of reference names --------------------------------------

struct ReferenceCase {
  // One get-or-insert procedure with the table it fills and that table's key column, which is KD
  // for DIAGN and ID for the others. PrintTo makes a failure report show the procedure name
  // instead of raw bytes.
  const char* procedure;
  const char* table;
  const char* key;
  friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.procedure; }
};

// Runs each TEST_P below once per reference table, so the six procedures are held to the same
// rules.
class ReferenceNameTest : public ProcedureTest, public ::testing::WithParamInterface<ReferenceCase> {
 protected:
  // The name is a QVariant so that a test can pass a null one, which stands for a missing name.
  int get(const QVariant& name) { return execProc(c(), GetParam().procedure, {{"IN_NAME", name}}); }
  int rows() {
    // SQL cannot bind a table name as a parameter, so it is put into the text; it comes from the
    // fixed list of cases below.
    return count(db::SqlText::trusted(QString("SELECT COUNT(*) FROM %1").arg(GetParam().table)));
  }
};

// The names are Cyrillic, so the search has to fold case beyond ASCII. The row count is checked
// along with the key, because a procedure could return the right key and still add a row.
TEST_P(ReferenceNameTest, FindsANameInEitherLetterCaseAndInsertsOnlyNewOnes) {
  const int first = get(QString("Терапевтическое"));
  EXPECT_GT(first, 0);
  EXPECT_EQ(get(QString("ТЕРАПЕВТИЧЕСКОЕ")), first);
  EXPECT_EQ(get(QString("терапевтическое")), first);
  EXPECT_EQ(rows(), 1);
  const int second = get(QString("Хирургическое"));
  EXPECT_NE(second, first);
  EXPECT_EQ(rows(), 2);
  // Just the last letter is a capital here: the match must not depend on the name being wholly in
  // one case.
  EXPECT_EQ(get(QString("хирургическоЕ")), second);
  EXPECT_EQ(rows(), 2);
}

// The first call inserts the empty name and the three later ones must find that row. A null that
// was compared as null would match nothing and add a row on each call, which the final count of 1
// rules out.
TEST_P(ReferenceNameTest, TheEmptyNameIsOneRowAndAMissingNameIsTheEmptyName) {
  const int empty = get(QString(""));
  EXPECT_EQ(get(QString("")), empty);
  EXPECT_EQ(get(QVariant()), empty);
  EXPECT_EQ(get(QVariant()), empty);
  EXPECT_EQ(rows(), 1);
}

TEST_P(ReferenceNameTest, OfTwoRowsDifferingInCaseTheLastOneIsTaken) {
  const QString table = GetParam().table;
  // Both rows go in by plain INSERT, since the procedure would find the first spelling and never
  // create the second.
  run(c(), db::SqlText::trusted(QString("INSERT INTO %1 (NAME) VALUES (:n)").arg(table)), {{"n", QString("кардиология")}});
  run(c(), db::SqlText::trusted(QString("INSERT INTO %1 (NAME) VALUES (:n)").arg(table)), {{"n", QString("КАРДИОЛОГИЯ")}});
  // Keys rise with each insert, so MAX gives the row added last. The name asked for next is
  // spelled like neither row, so both match equally and the order alone decides.
  const int last = scalar(c(), db::SqlText::trusted(QString("SELECT MAX(%1) FROM %2").arg(GetParam().key, table))).toInt();
  EXPECT_EQ(get(QString("Кардиология")), last);
  EXPECT_EQ(rows(), 2);
}

// The lambda names each instance after its table. GoogleTest requires such names to be unique and
// made of letters, digits and underscores, which these table names satisfy.
INSTANTIATE_TEST_SUITE_P(AllReferenceTables, ReferenceNameTest,
                         ::testing::Values(ReferenceCase{"GET_AREA_ID", "AREA", "ID"},
                                           ReferenceCase{"GET_DOCTOR_ID", "DOCTOR", "ID"},
                                           ReferenceCase{"GET_OTDEL_ID", "OTDEL", "ID"},
                                           ReferenceCase{"GET_CONSULTANT_ID", "CONSULTANT", "ID"},
                                           ReferenceCase{"GET_MEDSISTER_ID", "MEDSISTER", "ID"},
                                           ReferenceCase{"GET_DIAGN_ID", "DIAGN", "KD"}),
                         [](const auto& info) { return std::string(info.param.table); });

TEST_F(ProcedureTest, FirstUserDiagnosisGetsCode23) {
  // In the template the DIAGN generator stands so that the first new key is 23. INSDIAGN then
  // gives 24, which shows that both procedures draw on the same generator.
  EXPECT_EQ(execProc(c(), "GET_DIAGN_ID", {{"IN_NAME", QString("Миокардит")}}), 23);
  EXPECT_EQ(execProc(c(), "INSDIAGN", {{"NAME", QString("Перикардит")}}), 24);
}

TEST_F(ProcedureTest, PlainInsertsAddASecondRowOfAnExistingName) {
  // Unlike the GET_ procedures above, these five do not look for the name first: the second call
  // must return the next key, not the same one. The count on AREA confirms that two rows really
  // exist.
  for (const char* proc : {"INSAREA", "INSDOCTOR", "INSOTDEL", "INSCONSULTANT", "INSMEDSISTER"}) {
    const int a = execProc(c(), proc, {{"NAME", QString("Участок 5")}});
    const int b = execProc(c(), proc, {{"NAME", QString("Участок 5")}});
    EXPECT_EQ(b, a + 1) << proc;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM AREA WHERE NAME = :n", {{"n", QString("Участок 5")}}), 2);
}

TEST_F(ProcedureTest, GeneratorReadersGiveTheHighestKeyHandedOut) {
  // No study has been added yet, so the generator reads 0. After one patient and two studies it
  // must read the second study's key, and reading it must not advance it.
  EXPECT_EQ(execProc(c(), "GET_GEN_STUDY_ID", {}), 0);
  const int p = addPatient(c(), "ПЕТРОВ");
  addStudy(c(), p);
  const int s2 = addStudy(c(), p);
  EXPECT_EQ(execProc(c(), "GET_GEN_STUDY_ID", {}), s2);
  EXPECT_EQ(execProc(c(), "GET_GEN_PACIENT_ID", {}), p);
}

// --- Keys ------------------------------------------------------------------

TEST_F(ProcedureTest, AnInsertThatPassesAKeyStillGetsTheGeneratorsNext) {
  // The keys 999 and 5 passed here are replaced by the insert triggers, so the rows get what the
  // generators give next: 1, 1 and 23. Code that inserts a row therefore cannot count on the key
  // it passed and has to use the one handed back.
  run(c(), "INSERT INTO PACIENT (ID, FAM) VALUES (:id, :fam)", {{"id", 999}, {"fam", QString("А")}});
  run(c(), "INSERT INTO AREA (ID, NAME) VALUES (:id, :n)", {{"id", 999}, {"n", QString("А")}});
  run(c(), "INSERT INTO DIAGN (KD, NAME) VALUES (:id, :n)", {{"id", 5}, {"n", QString("А")}});
  EXPECT_EQ(count("SELECT ID FROM PACIENT"), 1);
  EXPECT_EQ(count("SELECT ID FROM AREA"), 1);
  EXPECT_EQ(count("SELECT KD FROM DIAGN"), 23);
}

// Another connection taking keys between an insert and the reading of the
// generator is played here by a trigger that takes five keys right after
// each insert: every procedure must still give the key of its own row.
TEST_F(ProcedureTest, KeysComeFromTheInsertEvenWhenOthersTakeKeysMeanwhile) {
  for (const char* table : {"PACIENT", "STUDY", "ECG", "AREA"}) {
    // Each table has its own generator, and the trigger must advance the one its table's keys come
    // from, or it would not disturb anything.
    const QString generator = QString(table) == "PACIENT" ? "GEN_PACIENT_ID"
                              : QString(table) == "STUDY"  ? "GEN_STUDY_ID"
                              : QString(table) == "ECG"    ? "GEN_ECG_ID"
                                                           : "GEN_AREA_ID";
    QString error;
    // CREATE TRIGGER takes no bound parameters, so the table and generator names are filled into
    // the text. GEN_ID(g, 5) advances the generator by five and returns the new value, which X
    // merely receives.
    ASSERT_TRUE(c().execute(db::SqlText::trusted(QString("CREATE TRIGGER T_%1_RACE FOR %1 AFTER INSERT AS "
                                                         "DECLARE X BIGINT; BEGIN X = GEN_ID(%2, 5); END")
                                                     .arg(table, generator)),
                            &error))
        << error.toStdString();
  }
  // The first patient gets key 1 and the trigger then moves the generator to 6. A procedure that
  // read the generator after its insert would return 6, a key with no row, and the lookup of the
  // surname would fail.
  const int p = addPatient(c(), "СИДОРОВ");
  EXPECT_EQ(scalar(c(), "SELECT FAM FROM PACIENT WHERE ID = :id", {{"id", p}}).toString(), "СИДОРОВ");
  const int s = addStudy(c(), p);
  EXPECT_EQ(count("SELECT PACIENT_ID FROM STUDY WHERE ID = :id", {{"id", s}}), p);
  const int e = addEcg(c(), s, 0);
  EXPECT_EQ(count("SELECT STUDY_ID FROM ECG WHERE ID = :id", {{"id", e}}), s);
  // Both ways of adding an area are tried. The first gets key 1 and leaves the generator at 6, so
  // INSAREA's row gets 7 and the generator ends at 12.
  const int a = execProc(c(), "GET_AREA_ID", {{"IN_NAME", QString("Новый участок")}});
  EXPECT_EQ(scalar(c(), "SELECT NAME FROM AREA WHERE ID = :id", {{"id", a}}).toString(), "Новый участок");
  const int a2 = execProc(c(), "INSAREA", {{"NAME", QString("Второй")}});
  EXPECT_EQ(scalar(c(), "SELECT NAME FROM AREA WHERE ID = :id", {{"id", a2}}).toString(), "Второй");
}

// --- Row inserts -------------------------------------------------------------

TEST_F(ProcedureTest, InsPacientStoresEveryFieldAtFullWidth) {
  // The strings are 20 to 100 characters long, many of them Cyrillic, so that a column or
  // parameter narrower than expected fails here. The keys of the map serve both as parameter names
  // and as column names.
  const Values v{{"FAM", QString(30, QChar(u'Ж'))},
                 {"NAME", QString(30, QChar(u'Щ'))},
                 {"PNAME", QString(50, QChar(u'Ю'))},
                 {"INSURANCE_COMPANY", QString(50, 'I')},
                 {"MIP_SERIA", QString(20, 'S')},
                 {"MIP_NUM", QString(50, '7')},
                 {"MIP_ID_NUM", QString(70, '8')},
                 {"BIRTH_DATE", QDate(1950, 2, 28)},
                 {"ONLY_BIRTH_YEAR", 0},
                 {"GENDER", 0},
                 {"ADDRESS", QString(100, QChar(u'А'))},
                 {"WORK_PLACE", QString(50, 'W')},
                 {"INSURANCE_CONTRACT", QString(40, 'C')},
                 {"KONS", 2},
                 {"KD", words({3, 24, 0, 0, 0})},
                 {"ZONE", QString(100, 'Z')},
                 {"CARD", QString(30, '9')},
                 {"VES", 80},
                 {"PASSWRD", QString(20, 'p')}};
  const int id = execProc(c(), "INSPACIENT", v);
  const auto rows = select(c(), "SELECT * FROM PACIENT WHERE ID = :id", {{"id", id}});
  ASSERT_EQ(rows.size(), 1u);
  // This works because each parameter of INSPACIENT has the name of the column it fills; a renamed
  // parameter would make at() throw.
  for (const auto& [k, x] : v) EXPECT_EQ(rows[0].at(k), x) << k.toStdString();

  // The listings built from such a patient do not overflow either.
  const int s = addStudy(c(), id);
  // FIO joins the three name parts with single spaces: 30 + 1 + 30 + 1 + 50 = 112 characters. An
  // output parameter sized for ordinary names would fail on this.
  EXPECT_EQ(callProc(c(), "LOADDAN", {{"ID_S", s}}).at(0).at("FIO").toString().size(), 112);
  EXPECT_EQ(callProc(c(), "SETDINMODEALL", {{"ID_S", s}}).at(0).at("PNAME").toString().size(), 50);
  EXPECT_EQ(callProc(c(), "SEARCHSTUDY", {{"SFIO", QString("Ж")}, {"GEN", -1}, {"D_ID", -1}, {"A_ID", -1},
                                          {"DS", 0}, {"DD", 0}, {"DECN", 0}, {"GROUPN", 0}})
                .size(),
            1u);
  // The surname is thirty Ж, so the prefix ЖЖ finds it. The 70 characters of MIP_ID_NUM must come
  // through the listing uncut.
  EXPECT_EQ(callProc(c(), "SEARCHPACIENT", {{"SFIO", QString("ЖЖ")}, {"GEN", 0}}).at(0).at("MIP_ID_NUM").toString().size(), 70);
  // The patient was born on 28 February 1950 and the query says 1 January; the match still holds,
  // as the year is what counts.
  EXPECT_EQ(callProc(c(), "CHECK_PACIENT_EXISTS", {{"IN_FAM", v.at("FAM")}, {"IN_NAME", v.at("NAME")},
                                                    {"IN_PNAME", v.at("PNAME")}, {"IN_GENDER", 0},
                                                    {"IN_BIRTH_DATE", QDate(1950, 1, 1)}})
                .at(0)
                .at("OUT_PACIENT_ID"),
            id);
}

TEST_F(ProcedureTest, InsStudyAndInsEcgFillTheirColumns) {
  const int p = addPatient(c(), "ОРЛОВ");
  const QDateTime when(QDate(2023, 11, 2), QTime(8, 15, 42));
  // These values replace or add to what addStudy fills in by itself. The 300 Cyrillic letters for
  // INSTITUTION test its width in characters, not bytes.
  const int s = addStudy(c(), p, when,
                         {{"ADD1", 80}, {"ADS", 120}, {"ZAKL", bytes({5, 17, 0, 0, 0, 0, 0, 0, 0, 0})},
                          {"INSTITUTION", QString(300, QChar(u'Б'))}, {"Z1", 5}, {"Z2", 17}, {"ANKETA", QByteArray("<a/>")},
                          {"TAKT", 12}, {"CITOCOMMENT", QString("срочно")}});
  const auto study = select(c(), "SELECT * FROM STUDY WHERE ID = :id", {{"id", s}}).at(0);
  EXPECT_EQ(study.at("PACIENT_ID"), p);
  EXPECT_EQ(study.at("INPUTDATETIME").toDateTime(), when);
  // The parameter is called ADD1 but the column it fills is ADD.
  EXPECT_EQ(study.at("ADD"), 80);
  EXPECT_EQ(study.at("ADS"), 120);
  EXPECT_EQ(study.at("Z2"), 17);
  EXPECT_EQ(study.at("INSTITUTION").toString().size(), 300);
  EXPECT_EQ(study.at("ANKETA").toByteArray(), QByteArray("<a/>"));
  EXPECT_EQ(study.at("CITOCOMMENT"), "срочно");

  QByteArray samples(28130, '\0');
  // The pattern i * 7 runs through all 256 byte values, zero included, because 7 and 256 share no
  // factor. Data cut at a zero byte or passed through a character set conversion would not compare
  // equal.
  for (int i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i * 7);
  const int e = addEcg(c(), s, 15, {{"LEADS", bytes({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0})}, {"ECGDATA", samples},
                                    {"AMPLITUDE", 10}, {"VISLEAD", -1}, {"COMMENT", QString("на вдохе")}});
  const auto ecg = select(c(), "SELECT * FROM ECG WHERE ID = :id", {{"id", e}}).at(0);
  EXPECT_EQ(ecg.at("TYPE"), 15);
  EXPECT_EQ(ecg.at("ECGDATA").toByteArray(), samples);
  EXPECT_EQ(ecg.at("AMPLITUDE"), 10);
  EXPECT_EQ(ecg.at("COMMENT"), "на вдохе");
  // BREATH was not given above, and it must read back as null and not as 0.
  EXPECT_TRUE(ecg.at("BREATH").isNull());
}

// --- Patient match -----------------------------------------------------------

struct MatchCase {
  // One query against the stored patients: the label names the row in a failure message, and found
  // tells whether the first patient's key or 0 is expected.
  const char* label;
  const char* fam;
  const char* name;
  const char* pname;
  int gender;
  QDate birth;
  bool found;
};

TEST_F(ProcedureTest, CheckPacientExistsMatchesSurnameGenderYearAndName) {
  const int id = addPatient(c(), "КУЗНЕЦОВ", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1971, 6, 30));
  // A near miss that shares the year and the beginning of the surname, so a match by surname
  // prefix or without regard to gender could pick the wrong person.
  addPatient(c(), "КУЗНЕЦОВА", "АННА", "ПЕТРОВНА", 0, QDate(1971, 6, 30));
  // The cases vary one thing at a time from the first. Initials and an empty patronymic still
  // match, so a name agrees if what is given fits the stored one, while surname and gender must be
  // equal, letter case included, and the birth date must agree in its year.
  const MatchCase cases[] = {
      {"same person", "КУЗНЕЦОВ", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1971, 6, 30), true},
      {"other day of the same year", "КУЗНЕЦОВ", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1971, 1, 1), true},
      {"initials", "КУЗНЕЦОВ", "С", "П.", 1, QDate(1971, 6, 30), true},
      {"no patronymic given", "КУЗНЕЦОВ", "СЕРГЕЙ", "", 1, QDate(1971, 6, 30), true},
      {"gender differs", "КУЗНЕЦОВ", "СЕРГЕЙ", "ПЕТРОВИЧ", 0, QDate(1971, 6, 30), false},
      {"year differs", "КУЗНЕЦОВ", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1972, 6, 30), false},
      {"name differs", "КУЗНЕЦОВ", "СТЕПАН", "ПЕТРОВИЧ", 1, QDate(1971, 6, 30), false},
      {"surname differs", "КУЗНЕЦ", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1971, 6, 30), false},
      {"surname in other case", "Кузнецов", "СЕРГЕЙ", "ПЕТРОВИЧ", 1, QDate(1971, 6, 30), false},
  };
  for (const auto& k : cases) {
    const auto rows = callProc(c(), "CHECK_PACIENT_EXISTS",
                               {{"IN_FAM", QString(k.fam)}, {"IN_NAME", QString(k.name)}, {"IN_PNAME", QString(k.pname)},
                                {"IN_GENDER", k.gender}, {"IN_BIRTH_DATE", k.birth}});
    // The procedure answers with one row in either case: a failed search is the key 0, not an
    // empty result, so callers have to test the value.
    ASSERT_EQ(rows.size(), 1u) << k.label;
    EXPECT_EQ(rows[0].at("OUT_PACIENT_ID").toInt(), k.found ? id : 0) << k.label;
  }
}

TEST_F(ProcedureTest, CheckPacientExistsTakesTheFirstQualifyingPatient) {
  // This patient has no patronymic stored, and that does not exclude him from a search that gives
  // one. It is the mirror of the empty patronymic in the query above.
  const int first = addPatient(c(), "ЛЕБЕДЕВ", "ОЛЕГ", "", 1, QDate(1980, 1, 1));
  addPatient(c(), "ЛЕБЕДЕВ", "ОЛЕГ", "ИГОРЕВИЧ", 1, QDate(1980, 5, 5));
  // The second patient agrees in all fields and the first just in year, surname and name, yet the
  // first is returned: the earlier row wins over the closer one.
  EXPECT_EQ(execProc(c(), "CHECK_PACIENT_EXISTS",
                     {{"IN_FAM", QString("ЛЕБЕДЕВ")}, {"IN_NAME", QString("ОЛЕГ")}, {"IN_PNAME", QString("ИГОРЕВИЧ")},
                      {"IN_GENDER", 1}, {"IN_BIRTH_DATE", QDate(1980, 5, 5)}},
                     "OUT_PACIENT_ID"),
            first);
}

// --- Study header ------------------------------------------------------------

TEST_F(ProcedureTest, LoadDanReadsTheHeaderOfAStudy) {
  const int p = addPatient(c(), "ВОЛКОВ", "ИЛЬЯ", "ЮРЬЕВИЧ", 1, QDate(1965, 12, 3),
                           {{"WORK_PLACE", QString("Завод")}, {"ADDRESS", QString("ул. Лесная, 1")},
                            {"MIP_ID_NUM", QString("1234567890")}, {"CARD", QString("К-17")}});
  // The study stores the keys of area, doctor and department; LOADDAN has to turn them back into
  // the names checked below as UCAST, WRAC and OTD.
  const int area = execProc(c(), "GET_AREA_ID", {{"IN_NAME", QString("Участок 3")}});
  const int doctor = execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", QString("Смирнова")}});
  const int otdel = execProc(c(), "GET_OTDEL_ID", {{"IN_NAME", QString("Кардиология")}});
  const int s = addStudy(c(), p, QDateTime(QDate(2024, 1, 9), QTime(9, 0)),
                         {{"DNI", 4}, {"ADS", 130}, {"ADD1", 85}, {"AREA_ID", area}, {"DOCTOR_ID", doctor},
                          {"OTDEL_ID", otdel}, {"KD", words({7, 25, 0, 0, 0})}, {"MEDIK", words({3, 0, 0, 0, 0})},
                          {"COMMENT", QString("боли")}, {"KONS", 1}, {"CITOCOMMENT", QString("к врачу")},
                          {"SOURCE", QString("центр")}});
  // IDSERV is set by a separate UPDATE once the study exists, and has to appear in the header.
  run(c(), "UPDATE STUDY SET IDSERV = 77 WHERE ID = :id", {{"id", s}});
  // With the electrodes checked and NEB at 0, both flags of the header, RAST_EL and ROST, must be
  // 0. The cases further down turn each of them to 1.
  addEcg(c(), s, 0, {{"ELECTRODESCONTROL", 1}, {"NEB", 0}});
  const auto rows = callProc(c(), "LOADDAN", {{"ID_S", s}});
  ASSERT_EQ(rows.size(), 1u);
  const Values& r = rows[0];
  EXPECT_EQ(r.at("FIO"), "ВОЛКОВ ИЛЬЯ ЮРЬЕВИЧ");
  // The birth date comes twice: SGR is the year as text, GR the full date.
  EXPECT_EQ(r.at("SGR"), "1965");
  EXPECT_EQ(r.at("GR").toDate(), QDate(1965, 12, 3));
  EXPECT_EQ(r.at("GENDER"), 1);
  // SEX stays null even for a patient whose gender is known; GENDER carries the value.
  EXPECT_TRUE(r.at("SEX").isNull());
  EXPECT_EQ(r.at("MR"), "Завод");
  EXPECT_EQ(r.at("ADRES"), "ул. Лесная, 1");
  EXPECT_EQ(r.at("MIP_ID_NUM"), "1234567890");
  EXPECT_EQ(r.at("CARD"), "К-17");
  EXPECT_EQ(r.at("OTD"), "Кардиология");
  EXPECT_EQ(r.at("UCAST"), "Участок 3");
  EXPECT_EQ(r.at("WRAC"), "Смирнова");
  // KD is a packed array of words, of which the first two, 7 and 25, become KD1 and KD2. MEDIK
  // yields its first word, 3.
  EXPECT_EQ(r.at("KD1"), 7);
  EXPECT_EQ(r.at("KD2"), 25);
  EXPECT_EQ(r.at("MEDIK"), 3);
  EXPECT_EQ(r.at("RAST_EL"), 0);
  EXPECT_EQ(r.at("ROST"), 0);
  EXPECT_EQ(r.at("DNI"), 4);
  EXPECT_EQ(r.at("ADS"), 130);
  EXPECT_EQ(r.at("ADD1"), 85);
  EXPECT_EQ(r.at("Q"), "боли");
  EXPECT_EQ(r.at("KONS"), 1);
  EXPECT_EQ(r.at("CITOCOMMENT"), "к врачу");
  EXPECT_EQ(r.at("SOURCE"), "центр");
  EXPECT_EQ(r.at("IDSERV"), 77);
  // VES is null for this study, while the long-lead cases below give it 0 or 1, so null and 0 are
  // different answers here.
  EXPECT_TRUE(r.at("VES").isNull());
  EXPECT_EQ(r.at("TM10"), 0);
  EXPECT_EQ(r.at("LONG30"), 0);
  EXPECT_EQ(r.at("E200"), 0);
}

TEST_F(ProcedureTest, LoadDanOfAStudyWithoutCodesAndNamesGivesZerosAndNulls) {
  // The study has no ECG rows, no codes and no linked names. Missing codes read as 0, but a
  // missing name, and the electrode flag that would come from an ECG row, read as null; a caller
  // has to handle both forms.
  const int s = addStudy(c(), addPatient(c(), "НОВИКОВ"));
  const auto r = callProc(c(), "LOADDAN", {{"ID_S", s}}).at(0);
  EXPECT_EQ(r.at("KD1"), 0);
  EXPECT_EQ(r.at("KD2"), 0);
  EXPECT_EQ(r.at("MEDIK"), 0);
  EXPECT_TRUE(r.at("RAST_EL").isNull());
  EXPECT_TRUE(r.at("WRAC").isNull());
  EXPECT_TRUE(r.at("OTD").isNull());
}

TEST_F(ProcedureTest, LoadDanSkipsLongRecordingKindsOneAndTwo) {
  const int p = addPatient(c(), "ХОЛТЕР");
  // Null, 0 and 3 count as loadable and give one row; 1 and 2 give none. The null case matters
  // because a bare comparison with null in SQL is neither true nor false and could drop the study.
  for (const auto& [kind, rows] : std::vector<std::pair<QVariant, std::size_t>>{
           {QVariant(), 1u}, {0, 1u}, {1, 0u}, {2, 0u}, {3, 1u}}) {
    const int s = addStudy(c(), p);
    run(c(), "UPDATE STUDY SET HOLTERTYPE = :k WHERE ID = :id", {{"k", kind}, {"id", s}});
    EXPECT_EQ(callProc(c(), "LOADDAN", {{"ID_S", s}}).size(), rows) << kind.toString().toStdString();
  }
  // A key without a study gives no rows, the same answer as for the skipped kinds.
  EXPECT_TRUE(callProc(c(), "LOADDAN", {{"ID_S", 9999}}).empty());
}

// Describes the ECG rows to add to a new study and the LOADDAN columns to compare. Columns that
// expected leaves out are not checked, so each case states just what it is about.
struct LongLeadCase {
  const char* label;
  std::vector<Values> rows;  // ECG rows of the study
  Values expected;
};

TEST_F(ProcedureTest, LoadDanLongLeadAndRegistrationFlags) {
  // A 30 s lead puts its VISLEAD in DLIT0 and sets LONG30; a 60 s one sets LONG60 and puts it in
  // LONGLEADREG60. VISLEAD -1 with three leads sets E200, and twelve leads set E200_12. The short
  // probes are told apart by TM10, which renumbers the row type: 3 gives 1, 8 gives 5, 12 gives 6,
  // while 16 stays 16 and the main type 13 gives 0.
  const LongLeadCase cases[] = {
      {"30 s long lead", {{{"TYPE1", 1}, {"LENGHTSEC", 30}, {"VISLEAD", 2}}},
       {{"DLIT0", 2}, {"LONG30", 1}, {"LONG60", 0}, {"LONGLEADREG60", 0}, {"VES", 0}}},
      {"60 s long lead", {{{"TYPE1", 1}, {"LENGHTSEC", 60}, {"VISLEAD", 3}}},
       {{"DLIT0", 0}, {"LONG30", 0}, {"LONG60", 1}, {"LONGLEADREG60", 3}, {"VES", 1}}},
      {"all leads kept", {{{"TYPE1", 1}, {"LENGHTSEC", 30}, {"VISLEAD", -1}, {"LEADS_COUNT", 3}}},
       {{"DLIT0", 0}, {"LONG30", 0}, {"E200", 1}, {"E200_12", 0}, {"VES", 0}}},
      {"12 long leads", {{{"TYPE1", 1}, {"LENGHTSEC", 180}, {"LEADS_COUNT", 12}}},
       {{"E200", 0}, {"E200_12", 1}, {"VES", 1}}},
      {"Nehb probe", {{{"TYPE1", 0}}, {{"TYPE1", 4}, {"LENGHTSEC", 5}, {"NEB", 1}}}, {{"ROST", 1}, {"TM10", 2}}},
      {"electrodes unchecked", {{{"TYPE1", 0}, {"ELECTRODESCONTROL", 0}}}, {{"RAST_EL", 1}}},
      {"inspiration probe", {{{"TYPE1", 3}, {"LENGHTSEC", 5}}}, {{"TM10", 1}}},
      {"hyperventilation", {{{"TYPE1", 8}, {"LENGHTSEC", 5}}}, {{"TM10", 5}}},
      {"orthostatic", {{{"TYPE1", 12}, {"LENGHTSEC", 5}}}, {{"TM10", 6}}},
      {"high chest", {{{"TYPE1", 5}, {"LENGHTSEC", 5}}}, {{"TM10", 3}}},
      {"right chest", {{{"TYPE1", 6}, {"LENGHTSEC", 5}}}, {{"TM10", 4}}},
      {"V7-V9 unchanged", {{{"TYPE1", 16}, {"LENGHTSEC", 5}}}, {{"TM10", 16}}},
      {"5 s main row is not a probe", {{{"TYPE1", 13}, {"LENGHTSEC", 5}}}, {{"TM10", 0}}},
  };
  const int p = addPatient(c(), "ДЛИННОВ");
  for (const auto& k : cases) {
    // A new study per case keeps the flags of one case from leaking into the next, as LOADDAN
    // gathers them over the study's rows.
    const int s = addStudy(c(), p);
    for (const Values& row : k.rows) {
      Values v = row;
      const int type = v.at("TYPE1").toInt();
      v.erase("TYPE1");
      addEcg(c(), s, type, v);
    }
    const auto r = callProc(c(), "LOADDAN", {{"ID_S", s}});
    ASSERT_EQ(r.size(), 1u) << k.label;
    for (const auto& [name, value] : k.expected) EXPECT_EQ(r[0].at(name), value) << k.label << ": " << name.toStdString();
  }
}

// --- Lead layout and codes ---------------------------------------------------

TEST_F(ProcedureTest, LoadOtvReadsTheFirstMainRowAndMapsItsType) {
  // Pairs of the stored row type and the ECG_TYPE that LOADOTV reports for it. The seven types
  // count as main rows; the result skips 3, so it cannot be derived by counting.
  const std::pair<int, int> types[] = {{0, 1}, {13, 2}, {14, 4}, {15, 5}, {18, 6}, {19, 7}, {20, 8}};
  const int p = addPatient(c(), "ОТВЕДЕНИЕВ");
  for (const auto& [type, ecgType] : types) {
    // Each type gets a study of its own, as just the first main row of a study is read.
    const int s = addStudy(c(), p);
    addEcg(c(), s, 2, {{"STROK", 1}, {"LEADS", bytes({9, 9, 9})}});  // a probe before the main row
    // The three rows have STROK 1, 4 and 7 and different leads, so the result shows which of them
    // was read: 4 with leads 1, 2, 3 is the main row in the middle.
    addEcg(c(), s, type, {{"STROK", 4}, {"LEADS", bytes({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
    addEcg(c(), s, 0, {{"STROK", 7}, {"LEADS", bytes({5, 5, 5})}});  // a later main row is not taken
    const auto r = callProc(c(), "LOADOTV", {{"ID_S", s}});
    ASSERT_EQ(r.size(), 1u) << type;
    EXPECT_EQ(r[0].at("ECG_TYPE"), ecgType) << type;
    EXPECT_EQ(r[0].at("STROK1"), 4) << type;
    EXPECT_EQ(r[0].at("OT1"), 1);
    EXPECT_EQ(r[0].at("OT3"), 3);
    // Lead bytes of zero come out as 0 and not as null, up to the twelfth.
    for (int i = 4; i <= 12; ++i) EXPECT_EQ(r[0].at(QString("OT%1").arg(i)), 0) << i;
  }
}

TEST_F(ProcedureTest, LoadOtvOfAStudyWithoutAMainRowGivesNoRow) {
  const int s = addStudy(c(), addPatient(c(), "БЕЗГЛАВНЫЙ"));
  // Types 1 and 2 are not main types. The study exists and has ECG rows, but the answer is empty,
  // so callers must not take the first row for granted.
  addEcg(c(), s, 1);
  addEcg(c(), s, 2);
  EXPECT_TRUE(callProc(c(), "LOADOTV", {{"ID_S", s}}).empty());
}

TEST_F(ProcedureTest, LoadOtvByIdReadsTheGivenRow) {
  const int s = addStudy(c(), addPatient(c(), "РЯДОВ"));
  // Here ID_S receives the key of an ECG row, not of a study. Type 4 is no main type, yet the row
  // is read and reported as ECG_TYPE 1. The value 12 in the last byte shows that all twelve
  // positions are reached.
  const int e = addEcg(c(), s, 4, {{"STROK", 2}, {"LEADS", bytes({13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 12})}});
  const auto r = callProc(c(), "LOADOTVBYID", {{"ID_S", e}}).at(0);
  EXPECT_EQ(r.at("ECG_TYPE"), 1);
  EXPECT_EQ(r.at("STROK1"), 2);
  EXPECT_EQ(r.at("OT1"), 13);
  EXPECT_EQ(r.at("OT12"), 12);
  // A key beyond the last ECG row gives no rows.
  EXPECT_TRUE(callProc(c(), "LOADOTVBYID", {{"ID_S", e + 100}}).empty());
}

TEST_F(ProcedureTest, LoadDgnCodesAlwaysGivesOneRow) {
  const int p = addPatient(c(), "КОДОВ");
  // The codes 200 and 255 lie above 127, so they would come out negative if the bytes were read as
  // signed. The 9 in the last place checks that the tenth code is read too.
  const int coded = addStudy(c(), p, QDateTime(QDate(2024, 2, 2), QTime(8, 0)),
                             {{"CITO", 3}, {"ZAKL", bytes({11, 200, 255, 0, 0, 0, 0, 0, 0, 9})}});
  const int plain = addStudy(c(), p);
  const auto a = callProc(c(), "LOADDGNCODES", {{"ID_S", coded}}).at(0);
  EXPECT_EQ(a.at("CITO"), 3);
  EXPECT_EQ(a.at("Z1"), 11);
  EXPECT_EQ(a.at("Z2"), 200);
  EXPECT_EQ(a.at("Z3"), 255);
  EXPECT_EQ(a.at("Z10"), 9);
  // A study without codes gives zeros for them, while CITO stays null.
  const auto b = callProc(c(), "LOADDGNCODES", {{"ID_S", plain}}).at(0);
  EXPECT_TRUE(b.at("CITO").isNull());
  EXPECT_EQ(b.at("Z1"), 0);
  // Even an unknown key gives a row, with a null CITO and zero codes, so the row itself does not
  // prove that the study exists. LOADDAN and LOADOTV answer the same situation with an empty
  // result.
  const auto none = callProc(c(), "LOADDGNCODES", {{"ID_S", 12345}});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].at("CITO").isNull());
  EXPECT_EQ(none[0].at("Z5"), 0);
}

TEST_F(ProcedureTest, LoadStatTakesTheHalfOpenRangeOfDays) {
  // Four consecutive day numbers surround the range asked for, one before it and one on its upper
  // bound.
  for (int day : {45000, 45001, 45002, 45003})
    run(c(), "INSERT INTO STATISTIC (EXAMDATE, BIRTHYEAR, RESULTCODES) VALUES (:d, 1970, :z)",
        {{"d", day}, {"z", bytes({1, 2})}});
  // D1 belongs to the range and D2 does not: from 45001 to 45003 gives 45001 and 45002. Adjoining
  // periods can thus share a bound without counting a day twice.
  const auto rows = callProc(c(), "LOADSTAT", {{"D1", 45001}, {"D2", 45003}});
  std::set<int> days;
  for (const auto& r : rows) days.insert(r.at("EXAMDATE").toInt());
  EXPECT_EQ(days, (std::set<int>{45001, 45002}));
  // The column RESULTCODES is returned under the name ZAKL, with its bytes unchanged.
  EXPECT_EQ(rows.at(0).at("ZAKL").toByteArray(), bytes({1, 2}));
}

TEST_F(ProcedureTest, GetEcgCountCountsConcludedRestingStudiesOfThePatient) {
  const int p = addPatient(c(), "СЧЁТОВ");
  // This is the one study that counts at first: it has a nonzero first code and no DLIT. Each
  // study added after it fails for a single reason.
  const int s1 = addStudy(c(), p, QDateTime(QDate(2020, 1, 1), QTime(9, 0)), {{"ZAKL", bytes({4})}});
  addStudy(c(), p, QDateTime(QDate(2021, 1, 1), QTime(9, 0)), {{"ZAKL", bytes({0, 5})}});  // first code 0
  addStudy(c(), p, QDateTime(QDate(2022, 1, 1), QTime(9, 0)));                               // no codes
  const int holter = addStudy(c(), p, QDateTime(QDate(2023, 1, 1), QTime(9, 0)), {{"ZAKL", bytes({6})}});
  // Setting DLIT takes this study out of the count although it has a conclusion code.
  run(c(), "UPDATE STUDY SET DLIT = 1 WHERE ID = :id", {{"id", holter}});
  addStudy(c(), addPatient(c(), "ДРУГОЙ"), QDateTime(QDate(2023, 1, 1), QTime(9, 0)), {{"ZAKL", bytes({6})}});
  // STID names a study, from which the procedure finds the patient; the study itself is included
  // in the count. Adding one more study with a code raises the result from 1 to 2, which shows
  // that the later date does not exclude it.
  EXPECT_EQ(execProc(c(), "GETECGCOUNT", {{"STID", s1}}, "CNT"), 1);
  addStudy(c(), p, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {{"ZAKL", bytes({8})}});
  EXPECT_EQ(execProc(c(), "GETECGCOUNT", {{"STID", s1}}, "CNT"), 2);
}

// --- Listings ----------------------------------------------------------------

TEST_F(ProcedureTest, SetDinModeListsEarlierRestingStudiesOfThePatient) {
  const int p = addPatient(c(), "ДИНАМИКОВ", "ПЁТР", "ОЛЕГОВИЧ", 1, QDate(1955, 4, 1));
  const int doctor = execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", QString("Орлова")}});
  // This doctor is deleted further down, after a study has been linked to him, to see how the
  // listing treats a name that is gone.
  const int gone = execProc(c(), "INSDOCTOR", {{"NAME", QString("Уволен")}});
  const int early = addStudy(c(), p, QDateTime(QDate(2019, 7, 14), QTime(11, 5)), {{"DOCTOR_ID", doctor}});
  const int orphan = addStudy(c(), p, QDateTime(QDate(2020, 7, 14), QTime(11, 5)), {{"DOCTOR_ID", gone}});
  const int holter = addStudy(c(), p, QDateTime(QDate(2021, 7, 14), QTime(11, 5)));
  // Kind 3 is left out of this listing, although LOADDAN does load such a study.
  run(c(), "UPDATE STUDY SET HOLTERTYPE = 3 WHERE ID = :id", {{"id", holter}});
  const int current = addStudy(c(), p, QDateTime(QDate(2022, 7, 14), QTime(11, 5)));
  // The listing must hold neither this later study nor the current one, nor the other patient's,
  // whose date would fit.
  addStudy(c(), p, QDateTime(QDate(2023, 7, 14), QTime(11, 5)));  // later
  addStudy(c(), addPatient(c(), "ЧУЖОЙ"), QDateTime(QDate(2018, 1, 1), QTime(1, 1)));
  // The deletion has to come after the study was added, so that the link was valid when it was
  // made. The study must outlive its doctor.
  run(c(), "DELETE FROM DOCTOR WHERE ID = :id", {{"id", gone}});

  auto rows = callProc(c(), "SETDINMODE", {{"ID_S", current}});
  // The test does not rely on the order in which the procedure lists the studies, so it sorts by
  // key before addressing them by index.
  std::sort(rows.begin(), rows.end(), [](const Values& a, const Values& b) { return a.at("ID").toInt() < b.at("ID").toInt(); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("ID"), early);
  EXPECT_EQ(rows[0].at("DOCTORN"), "Орлова");
  // A name that was never set appears as a dash and not as null, which the header from LOADDAN
  // gives instead.
  EXPECT_EQ(rows[0].at("AREAN"), "-");
  // The date is text with a two-digit year, so it suits display but not sorting.
  EXPECT_EQ(rows[0].at("IDATE"), "14.07.19");
  EXPECT_EQ(rows[0].at("SGR"), "1955");
  EXPECT_EQ(rows[0].at("FIO"), "ДИНАМИКОВ ПЁТР ОЛЕГОВИЧ");
  EXPECT_TRUE(rows[0].at("SEX").isNull());
  EXPECT_EQ(rows[1].at("ID"), orphan);
  // The deleted doctor looks the same as one never entered. A join that demanded a matching doctor
  // would have lost this study from the list.
  EXPECT_EQ(rows[1].at("DOCTORN"), "-");
  EXPECT_EQ(rows[1].at("CONSULTANTN"), "-");
}

TEST_F(ProcedureTest, SetDinModeAllAndArchListEveryStudyOfThePatient) {
  const int p = addPatient(c(), "ВСЕХОВ");
  const int a = addStudy(c(), p, QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
  const int b = addStudy(c(), p, QDateTime(QDate(2021, 1, 1), QTime(9, 0)));
  addStudy(c(), addPatient(c(), "ИНОЙ"));
  std::set<int> all, arch;
  // SETDINMODEALL is given a study and finds its patient, while SETDINMODEARCH is given the
  // patient's key. Both must list the same two studies, including the one passed in and the one
  // later than it, and leave out the other patient's.
  for (const auto& r : callProc(c(), "SETDINMODEALL", {{"ID_S", a}})) all.insert(r.at("ID").toInt());
  for (const auto& r : callProc(c(), "SETDINMODEARCH", {{"ID_P", p}})) arch.insert(r.at("ID").toInt());
  EXPECT_EQ(all, (std::set<int>{a, b}));
  EXPECT_EQ(arch, (std::set<int>{a, b}));
}

TEST_F(ProcedureTest, SomeStudyListsPatientsWithAtLeastPorogStudies) {
  const int p1 = addPatient(c(), "ЧАСТЫЙ");
  for (int i = 0; i < 3; ++i) addStudy(c(), p1);
  const int p2 = addPatient(c(), "РЕДКИЙ");
  addStudy(c(), p2);
  std::set<int> patients;
  // The result has one row per study, not per patient: with a threshold of 2 the first patient's
  // three studies appear and the second patient's single one does not. A threshold of 1 admits
  // both, 3 + 1 = 4 rows.
  const auto rows = callProc(c(), "SOMESTUDY", {{"POROG", 2}});
  for (const auto& r : rows) patients.insert(r.at("PID").toInt());
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(patients, (std::set<int>{p1}));
  EXPECT_EQ(callProc(c(), "SOMESTUDY", {{"POROG", 1}}).size(), 4u);
}

TEST_F(ProcedureTest, DefSelStudysGivesTheLast100EvenWithGaps) {
  const int p = addPatient(c(), "СТОВ");
  std::vector<int> ids;
  for (int i = 0; i < 150; ++i) ids.push_back(addStudy(c(), p));
  // Removing each third study takes away 50 of 150 and leaves 100 with gaps in their keys. A
  // procedure that took the last 100 key values instead of the last 100 rows would find just 67 of
  // them.
  for (int i = 0; i < 150; i += 3) run(c(), "DELETE FROM STUDY WHERE ID = :id", {{"id", ids[i]}});
  const auto rows = callProc(c(), "DEFSELSTUDYS");
  ASSERT_EQ(rows.size(), 100u);
  std::set<int> listed;
  for (const auto& r : rows) listed.insert(r.at("ID").toInt());
  // Rebuilds the surviving keys in rising order, so that the last hundred can be cut from the end
  // of the vector.
  std::vector<int> kept;
  for (int i = 0; i < 150; ++i)
    if (i % 3) kept.push_back(ids[i]);
  EXPECT_EQ(listed, std::set<int>(kept.end() - 100, kept.end()));
}

TEST_F(ProcedureTest, SearchPacientFiltersSurnamePrefixNameAndGender) {
  // The two share the prefix ИВАН but differ in gender and name. The third patient has ИВАН in his
  // patronymic instead, so a search that ignored which field it looks at would find him.
  const int ivanov = addPatient(c(), "ИВАНОВ", "АЛЕКСЕЙ", "ПЕТРОВИЧ", 1);
  const int ivanova = addPatient(c(), "ИВАНОВА", "АЛЛА", "СЕРГЕЕВНА", 0);
  addPatient(c(), "ПЕТРОВ", "АЛЕКСЕЙ", "ИВАНОВИЧ", 1);
  // Collects the keys into a set, as the order of the listing does not matter here.
  auto ids = [&](const char* sfio, const char* si, const char* so, int gen) {
    std::set<int> out;
    for (const auto& r : callProc(c(), "SEARCHPACIENT",
                                  {{"SFIO", QString(sfio)}, {"SI", QString(si)}, {"SO", QString(so)}, {"GEN", gen}}))
      out.insert(r.at("ID").toInt());
    return out;
  };
  EXPECT_EQ(ids("ИВАН", "", "", -1), (std::set<int>{ivanov, ivanova}));
  EXPECT_EQ(ids("ИВАН", "", "", 0), (std::set<int>{ivanova}));
  // The surname is matched from its beginning, but the name and patronymic anywhere inside: ЛЕК
  // lies within АЛЕКСЕЙ, and ГЕЕ within СЕРГЕЕВНА.
  EXPECT_EQ(ids("ИВАН", "ЛЕК", "", -1), (std::set<int>{ivanov}));
  EXPECT_EQ(ids("ИВАН", "", "ГЕЕ", -1), (std::set<int>{ivanova}));
  EXPECT_EQ(ids("ИВАН", "лек", "", -1), (std::set<int>{}));   // a case-sensitive test
  EXPECT_EQ(ids("ИВАН", "%", "", -1), (std::set<int>{}));     // no pattern characters
  EXPECT_EQ(ids("", "", "", -1).size(), 3u);

  // Three letters for the name part were accepted above; four make the call fail with a truncation
  // error instead of being shortened silently. The procedure is opened directly because the
  // failure is the expected result, and a caller must limit the text before passing it.
  db::StoredProc tooLong(c(), "SEARCHPACIENT");
  tooLong.set("SFIO", QString("ИВ")).set("SI", QString("АЛЕК")).set("GEN", -1);
  EXPECT_FALSE(tooLong.open());
  EXPECT_TRUE(tooLong.error().contains("truncation")) << tooLong.error().toStdString();
}

class SearchStudyTest : public ProcedureTest {
 protected:
  // Answer groups are stored as pairs of group and code: group 7 holds 40 and 41, group 8 holds
  // 50. They must be in place before the group filter is used.
  void SetUp() override {
    QString error;
    ASSERT_TRUE(db::storeAnswerGroups(c(), {{7, 40}, {7, 41}, {8, 50}}, &error)) << error.toStdString();
    p = addPatient(c(), "ПОИСКОВ", "ИГОРЬ", "ИГОРЕВИЧ", 1);
    doctor = execProc(c(), "GET_DOCTOR_ID", {{"IN_NAME", QString("Белова")}});
    area = execProc(c(), "GET_AREA_ID", {{"IN_NAME", QString("Участок 1")}});
    // Study a has a doctor, an area and the code 40, which belongs to group 7. Study b has neither
    // doctor nor area and a code outside both groups, and n has the doctor but no codes, so each
    // filter selects a different set.
    a = addStudy(c(), p, QDateTime(QDate(2024, 1, 10), QTime(9, 0)),
                 {{"DOCTOR_ID", doctor}, {"AREA_ID", area}, {"ZAKL", bytes({12, 40, 0, 0, 0, 0, 0, 0, 0, 0})}});
    b = addStudy(c(), p, QDateTime(QDate(2024, 2, 10), QTime(9, 0)), {{"ZAKL", bytes({13, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
    n = addStudy(c(), p, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), {{"DOCTOR_ID", doctor}});  // no codes
    // Shares the first name but not the surname prefix, so it must stay out of all results.
    addStudy(c(), addPatient(c(), "ДРУГОВ", "ИГОРЬ", "", 1));
  }

  std::set<int> search(Values filter) {
    // The defaults switch each filter off except the surname: -1 for gender, doctor and area, 0
    // for the date switches, the code and the group. A test then names just what it wants to
    // change, and those values overwrite the defaults.
    Values v{{"SFIO", QString("ПОИСК")}, {"SI", QString("")}, {"SO", QString("")}, {"GEN", -1},
             {"D_ID", -1}, {"A_ID", -1}, {"DS", 0}, {"SDATE", QVariant()}, {"DD", 0}, {"EDATE", QVariant()},
             {"DECN", 0}, {"GROUPN", 0}};
    for (const auto& [k, x] : filter) v[k] = x;
    std::set<int> out;
    for (const auto& r : callProc(c(), "SEARCHSTUDY", v)) {
      out.insert(r.at("ID").toInt());
      EXPECT_EQ(r.at("NP"), 1);
    }
    return out;
  }

  int p = 0, doctor = 0, area = 0, a = 0, b = 0, n = 0;
};

TEST_F(SearchStudyTest, FiltersByDoctorAreaDatesAndCodes) {
  // The studies are dated 10 January, 10 February and 10 March, so these two bounds separate them
  // one by one.
  const QDateTime feb1(QDate(2024, 2, 1), QTime(0, 0));
  const QDateTime mar1(QDate(2024, 3, 1), QTime(0, 0));
  // For doctor and area, -1 means no filter, 0 means studies without one, and a key means that
  // one; -2 is an ordinary key that nobody has. With both a code and a group given, the code
  // decides: 13 finds b, although group 7 by itself would find a. A date counts just when its DS
  // or DD switch is 1.
  const struct {
    const char* label;
    Values filter;
    std::set<int> expected;
  } cases[] = {
      {"no filter lists every study, with or without codes", {}, {a, b, n}},
      {"doctor given", {{"D_ID", doctor}}, {a, n}},
      {"no doctor", {{"D_ID", 0}}, {b}},
      {"doctor -2 matches none", {{"D_ID", -2}}, {}},
      {"area given", {{"A_ID", area}}, {a}},
      {"no area", {{"A_ID", 0}}, {b, n}},
      {"from a date", {{"DS", 1}, {"SDATE", feb1}}, {b, n}},
      {"before a date", {{"DD", 1}, {"EDATE", feb1}}, {a}},
      {"between dates", {{"DS", 1}, {"SDATE", feb1}, {"DD", 1}, {"EDATE", mar1}}, {b}},
      {"answer code", {{"DECN", 40}}, {a}},
      {"answer code nobody has", {{"DECN", 99}}, {}},
      {"answer group", {{"GROUPN", 7}}, {a}},
      {"other answer group", {{"GROUPN", 8}}, {}},
      {"a code wins over a group", {{"DECN", 13}, {"GROUPN", 7}}, {b}},
      {"gender", {{"GEN", 0}}, {}},
      {"name part", {{"SI", QString("ГОР")}}, {a, b, n}},
  };
  for (const auto& k : cases) EXPECT_EQ(search(k.filter), k.expected) << k.label;
}

TEST_F(SearchStudyTest, SearchStudyPatientAppliesTheCodeFilter) {
  // The patient is fixed here, so the two code filters are the one thing that varies.
  auto ids = [&](int decn, int groupn) {
    std::set<int> out;
    for (const auto& r : callProc(c(), "SEARCHSTUDYPATIENT", {{"PAT_ID", p}, {"DECN", decn}, {"GROUPN", groupn}}))
      out.insert(r.at("ID").toInt());
    return out;
  };
  EXPECT_EQ(ids(0, 0), (std::set<int>{a, b, n}));
  EXPECT_EQ(ids(13, 0), (std::set<int>{b}));
  EXPECT_EQ(ids(0, 7), (std::set<int>{a}));
  // A negative code switches the filter off just as 0 does, so study n, which has no codes, is
  // listed too.
  EXPECT_EQ(ids(-1, 0), (std::set<int>{a, b, n}));
}

// --- View and cascades -------------------------------------------------------

TEST_F(ProcedureTest, ViewTtListsLongRecordingsNewestFirst) {
  const int p = addPatient(c(), "ВИДОВ");
  struct Row {
    QVariant kind;
    int number;
    QDate day;
    bool listed;
  };
  // Kind 1 is listed with number 5 but not with 0, while kind 2 is listed even with 0. Kinds null
  // and 0 stay out despite their number 9, so the number alone does not bring a study in.
  const Row rows[] = {{1, 5, QDate(2020, 1, 1), true},  {1, 0, QDate(2020, 1, 2), false},
                      {3, 2, QDate(2021, 1, 1), true},  {2, 0, QDate(2022, 1, 1), true},
                      {QVariant(), 9, QDate(2023, 1, 1), false}, {0, 9, QDate(2023, 1, 1), false}};
  std::vector<int> expected;
  for (const Row& r : rows) {
    const int s = addStudy(c(), p, QDateTime(r.day, QTime(12, 0)));
    run(c(), "UPDATE STUDY SET HOLTERTYPE = :k, NUMBER = :n WHERE ID = :id", {{"k", r.kind}, {"n", r.number}, {"id", s}});
    // The listed rows are created in order of rising date, so putting each at the front gives the
    // newest-first order: 2022, 2021, 2020.
    if (r.listed) expected.insert(expected.begin(), s);
  }
  std::vector<int> listed;
  // The query has no ORDER BY, so the order checked is the one the view itself gives; a vector
  // keeps it where a set would hide it.
  for (const auto& r : select(c(), "SELECT ID FROM TT")) listed.push_back(r.at("ID").toInt());
  EXPECT_EQ(listed, expected);
}

TEST_F(ProcedureTest, DeletingAPatientRemovesItsStudiesEcgRowsAndFiles) {
  const int p = addPatient(c(), "УДАЛЁНОВ");
  const int keep = addPatient(c(), "ОСТАВЛЕНОВ");
  const int s = addStudy(c(), p);
  const int e = addEcg(c(), s, 0);
  addEcg(c(), s, 1);
  // The file hangs from the ECG row, which hangs from the study, which hangs from the patient, so
  // the deletion has to pass through three levels to reach it.
  run(c(), "INSERT INTO TMPFILES (ID_ECG, FILENAME, FILEDATA, FILESIZE) VALUES (:e, :f, :d, 3)",
      {{"e", e}, {"f", QString("hol.dta")}, {"d", QByteArray("abc")}});
  run(c(), "INSERT INTO STUDYSTATISTIC (STUDY_ID) VALUES (:s)", {{"s", s}});
  run(c(), "INSERT INTO HOLTERSTATISTIC (STUDY_ID) VALUES (:s)", {{"s", s}});
  // A second patient with a study and an ECG row shows that the deletion removes what belongs to
  // the first one and no more.
  const int other = addStudy(c(), keep);
  addEcg(c(), other, 0);

  // A single statement does it all: the remaining counts of 1 are the other patient's rows, and
  // the dependent tables must be empty.
  run(c(), "DELETE FROM PACIENT WHERE ID = :id", {{"id", p}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM STUDY"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ECG"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TMPFILES"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM STUDYSTATISTIC"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM HOLTERSTATISTIC"), 0);

  // The cascade runs downwards: deleting a study takes its ECG row along but leaves its patient.
  run(c(), "DELETE FROM STUDY WHERE ID = :id", {{"id", other}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM ECG"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PACIENT"), 1);
}

TEST_F(ProcedureTest, StudyDaysBetweenRoundsTheDifferenceOfRegistrationTimes) {
  const int p = addPatient(c(), "ДНЕВНОВ");
  const int a = addStudy(c(), p, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
  // The difference is 10 days, 11 hours and 59 minutes, just under the half, so it rounds to 10.
  // One minute more would be a tie.
  const int b = addStudy(c(), p, QDateTime(QDate(2024, 3, 11), QTime(19, 59)));  // 10.5 days less a minute
  const int d = addStudy(c(), p, QDateTime(QDate(2024, 3, 3), QTime(20, 0)));    // exactly 2.5 days
  QString error;
  EXPECT_EQ(db::studyDaysBetween(c(), a, b, &error), 10);
  // The sign follows the order of the arguments, second minus first, and the rounding is the same
  // in both directions.
  EXPECT_EQ(db::studyDaysBetween(c(), b, a, &error), -10);
  EXPECT_EQ(db::studyDaysBetween(c(), a, d, &error), 2);  // half to even
  EXPECT_EQ(db::studyDaysBetween(c(), a, a, &error), 0);
  // With a key that has no study the call fails and must say why in error, which the successful
  // calls above do not need to be asked about.
  EXPECT_FALSE(db::studyDaysBetween(c(), a, 4242, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace talvesk::test
