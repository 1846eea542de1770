// The one study copy between two embedded databases made from the template:
// a source with dictionaries, patients, studies, ECG rows and attached files,
// and a target whose dictionaries hold other names, so every key differs.

#include <gtest/gtest.h>

#include <deque>

#include "CopyTestSupport.h"
#include "StoreFixture.h"
#include "copy/StudyCopy.h"

namespace talvesk::copying {
namespace {

using test::Values;

// Studies are copied between two prepared databases, and the rows that arrive are compared with
// what was sent. The fixture's constructor fills both sides; a test then changes rows with SQL,
// copies through the helpers and reads the target back. A StudyCopyRun carries the resolver and
// any answer held for the rest of the run, so whether a test shares one run or starts another is
// part of what it checks. The returned bool says whether the run goes on, while the result tells
// what became of the study. Tables of cases reuse one fixture, so their loops reset the target
// first.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(10, 30, 15));

using test::ecgBytes;

// Answers from a script, and what it was asked.
class ScriptedResolver final : public IConflictResolver {
 public:
  explicit ScriptedResolver(std::deque<ConflictAnswer> answers) : m_answers(std::move(answers)) {}
  ConflictAnswer resolve(const ConflictTexts& texts) override {
    // The question is recorded before the script is looked at, so it counts even when no answer is
    // left.
    asked.push_back(texts);
    // A spent script answers Skip, which leaves the target alone. An empty script therefore works
    // as a pure counter of questions.
    if (m_answers.empty()) return ConflictAnswer::Skip;
    const ConflictAnswer a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  // One entry per question, in order; the tests check both the number of entries and the texts.
  std::vector<ConflictTexts> asked;

 private:
  std::deque<ConflictAnswer> m_answers;
};

class StudyCopyTest : public ::testing::Test {
 protected:
  // The order matters: addSourceStudy uses the dictionary keys and the patient's key, which are
  // still 0 until the lines before it have run.
  StudyCopyTest() {
    // Source: diagnosis 23 of its own dictionary; 30 stands third in the
    // codes, where nothing is looked up.
    dia23 = test::execProc(src(), "INSDIAGN", {{"NAME", "ГИПЕРТОНИЯ"}});
    otdel = test::execProc(src(), "INSOTDEL", {{"NAME", "ТЕРАПИЯ"}});
    area = test::execProc(src(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    doctor = test::execProc(src(), "INSDOCTOR", {{"NAME", "ПЕТРОВА"}});
    // The card and the five codes of 9 are there to show what a plain copy leaves behind: the card
    // arrives null and the codes arrive as zeros.
    patient = test::addPatient(src(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17),
                               {{"ADDRESS", "УЛ. ЛЕНИНА 1"}, {"CARD", "К-12"}, {"KD", test::words({9, 9, 9, 9, 9})}});
    study = addSourceStudy(kWhen, 1);
    // Target: other names first, so its keys for the same names differ.
    for (const char* n : {"СТЕНОКАРДИЯ", "ОЖИРЕНИЕ"}) test::execProc(dst(), "INSDIAGN", {{"NAME", n}});
    test::execProc(dst(), "INSOTDEL", {{"NAME", "ХИРУРГИЯ"}});
    test::execProc(dst(), "INSAREA", {{"NAME", "УЧАСТОК 1"}});
    test::execProc(dst(), "INSDOCTOR", {{"NAME", "СИДОРОВ"}});
  }

  // A study of the fixture's patient with two ECG rows (the main one of
  // 30,000 bytes from `seed`, and a probe) and three attached files.
  int addSourceStudy(const QDateTime& when, int seed, const Values& more = {}) {
    // Five two-byte codes. The second is a real dictionary key; 30 sits in the third place to show
    // that a code there passes through unchanged.
    Values v{{"KD", test::words({5, dia23, 30, 0, 0})},
             {"OTDEL_ID", otdel},
             {"AREA_ID", area},
             {"DOCTOR_ID", doctor},
             {"COMMENT", "ПЕРВИЧНО"},
             {"ANAM1", 2},
             {"ADD1", 1},
             {"VES", 80},
             {"DECISION", QByteArray("decision\0bytes", 14)},
             {"ZAKL", QByteArray(300, 'z')},
             {"DOCTORCODE", 7},
             {"TAKT", 3},
             {"CONSULTING", 4},
             {"Z1", 11},
             {"Z10", 12},
             {"CIKL1", 5},
             {"TPR", QByteArray(40, 't')}};
    // Values from the caller are written last, so they replace a default of the same name or add a
    // new column.
    for (const auto& [k, x] : more) v[k] = x;
    // This local s is the new study's key and hides the fixture's database of the same name, which
    // is why the code here goes through src().
    const int s = test::addStudy(src(), patient, when, v);
    // Type 0 marks the main ECG, the one compared when looking for a duplicate. It is added before
    // the probe, so ordering by id lists it first.
    const int main = test::addEcg(src(), s, 0,
                                  {{"ECGDATA", ecgBytes(30000, seed)},
                                   {"LEADS", QByteArray("\x01\x02\x03", 3)},
                                   {"QRSDATA", QByteArray(64, 'q')},
                                   {"QRSCOUNT", 11},
                                   {"VISLEAD", 6}});
    // The probe has its own seed, so its bytes differ from the main ECG, and it has no VISLEAD,
    // which lets a test check that null stays null.
    const int probe = test::addEcg(src(), s, 3, {{"ECGDATA", ecgBytes(5000, seed + 1)}});
    addFile(main, "a.dta", "first");
    // The length is given because the data begins with a zero byte; without it the array would end
    // up empty.
    addFile(main, "b.dta", QByteArray("\0\1\2", 3));
    addFile(probe, "c.dta", "probe file");
    return s;
  }
  void addFile(int ecg, const char* name, const QByteArray& data) {
    // The size is stored beside the data and later compared as part of the file list, so it must
    // be the true length of the bytes.
    test::run(src(), "INSERT INTO tmpfiles (id_ecg, filename, filedata, filesize) VALUES (:e, :n, :d, :s)",
              {{"e", ecg}, {"n", QString::fromLatin1(name)}, {"d", data}, {"s", static_cast<int>(data.size())}});
  }

  db::Connection& src() { return s.db(); }
  db::Connection& dst() { return t.db(); }

  // The run comes in by reference, so an answer held during one call is still in force at the next
  // call with the same run.
  StudyCopyResult copy(int id, const StudyCopyOptions& o, StudyCopyRun& run) {
    StudyCopyResult r;
    // The bool is dropped here because the outcome in r is enough for one study; tests that care
    // whether the run goes on call the function directly.
    CopyStudyToDatabase(src(), dst(), id, o, run, &r);
    return r;
  }
  // Each call gets a new run without a resolver, so nothing is remembered between calls.
  StudyCopyResult copy(int id, const StudyCopyOptions& o = {}) {
    StudyCopyRun run;
    return copy(id, o, run);
  }
  // One run over `ids` while the copy says go on; the outcomes in order.
  std::vector<CopyOutcome> runOver(const std::vector<int>& ids, const StudyCopyOptions& o, StudyCopyRun& run) {
    std::vector<CopyOutcome> out;
    for (int id : ids) {
      StudyCopyResult r;
      const bool goOn = CopyStudyToDatabase(src(), dst(), id, o, run, &r);
      // The outcome is stored before the loop may stop, so the study that ended the run is the
      // last entry: an abort at the third study gives three outcomes.
      out.push_back(r.outcome);
      if (!goOn) break;
    }
    return out;
  }

  // A missing study gives an empty map, and the at() calls of the tests then throw instead of
  // comparing made-up defaults.
  Values targetStudy(int id) {
    const auto rows = test::select(dst(), "SELECT * FROM study WHERE id = :id", {{"id", id}});
    return rows.empty() ? Values{} : rows[0];
  }

  test::TemplateCopy s, t;
  // All are keys of the source database. The target gives the same names other keys, so none of
  // these may be expected there.
  int dia23 = 0, otdel = 0, area = 0, doctor = 0, patient = 0, study = 0;
};

TEST_F(StudyCopyTest, ANewPatientArrivesWithTheStudyItsEcgRowsAndFiles) {
  ScriptedResolver resolver({});
  StudyCopyRun run;
  run.resolver = &resolver;
  const StudyCopyResult r = copy(study, {}, run);
  // Must stop the test on failure, since the checks below read rows by the keys in r.
  ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << r.error.toStdString();
  EXPECT_TRUE(r.newPatient);
  // Nothing in the target can conflict yet, so the resolver must not have been consulted.
  EXPECT_TRUE(resolver.asked.empty());

  const auto p = test::select(dst(), "SELECT * FROM pacient");
  ASSERT_EQ(p.size(), 1u);
  // The key in the result is compared with the stored row, because callers find the new patient
  // through it.
  EXPECT_EQ(p[0].at("ID").toInt(), r.targetPatientId);
  EXPECT_EQ(p[0].at("FAM").toString(), "ИВАНОВ");
  EXPECT_EQ(p[0].at("BIRTH_DATE").toDate(), QDate(1960, 5, 17));
  EXPECT_EQ(p[0].at("ADDRESS").toString(), "УЛ. ЛЕНИНА 1");
  // The source patient had five codes of 9. The target gets ten zero bytes, five empty codes of
  // two bytes each, and not null.
  EXPECT_EQ(p[0].at("KD").toByteArray(), QByteArray(10, '\0'));
  EXPECT_TRUE(p[0].at("CARD").isNull());  // the card goes only with the city archive's copy

  const Values st = targetStudy(r.targetStudyId);
  EXPECT_EQ(st.at("PACIENT_ID").toInt(), r.targetPatientId);
  EXPECT_EQ(st.at("INPUTDATETIME").toDateTime(), kWhen);
  // The copy starts as unsent in the target, with no batch number.
  EXPECT_EQ(st.at("SEND").toInt(), 0);
  EXPECT_EQ(st.at("SENDINGN").toInt(), 0);
  EXPECT_EQ(st.at("ANAM1").toInt(), 2);
  // The fixture passed this value under the key ADD1; the column it lands in reads back as ADD.
  EXPECT_EQ(st.at("ADD").toInt(), 1);
  EXPECT_EQ(st.at("KONS").toInt(), 0);   // null in the source arrives as 0
  EXPECT_EQ(st.at("CASEHISTORYNUM").toString(), "");
  // The zero byte in the middle must survive: 8 bytes, the zero and 5 more make 14. Treated as
  // text, the value would stop after 8.
  EXPECT_EQ(st.at("DECISION").toByteArray(), QByteArray("decision\0bytes", 14));
  EXPECT_EQ(st.at("ZAKL").toByteArray(), QByteArray(300, 'z'));
  // Without the options: no doctor codes, conclusion codes, consultant or archive columns.
  EXPECT_TRUE(st.at("DOCTORCODE").isNull());
  // Z1, CONSULTANT_ID and TPR depend on different options, so each group needs its own check that
  // it stays null by default.
  EXPECT_TRUE(st.at("Z1").isNull());
  EXPECT_TRUE(st.at("CONSULTANT_ID").isNull());
  EXPECT_TRUE(st.at("IDFROM").isNull());
  EXPECT_TRUE(st.at("TPR").isNull());

  // The ECG rows in order, byte for byte, each with its own files.
  const auto source = test::select(src(),
                                   "SELECT e.\"TYPE\", e.ecgdata, e.leads, e.qrsdata, e.qrscount, "
                                   "LIST(t.filename || '=' || t.filesize, ',') AS files FROM ecg e "
                                   "LEFT JOIN tmpfiles t ON t.id_ecg = e.id WHERE e.study_id = :s "
                                   "GROUP BY e.id, 1, 2, 3, 4, 5 ORDER BY e.id",
                                   {{"s", study}});
  // The same query as for the source. Keys differ between the databases, so rows are paired by
  // position, and ordering by id puts the main ECG first in both. The left join keeps an ECG row
  // even if its files were lost, so a loss shows as a difference in FILES.
  const auto copied = test::select(dst(),
                                   "SELECT e.\"TYPE\", e.ecgdata, e.leads, e.qrsdata, e.qrscount, "
                                   "LIST(t.filename || '=' || t.filesize, ',') AS files FROM ecg e "
                                   "LEFT JOIN tmpfiles t ON t.id_ecg = e.id WHERE e.study_id = :s "
                                   "GROUP BY e.id, 1, 2, 3, 4, 5 ORDER BY e.id",
                                   {{"s", r.targetStudyId}});
  // Guards the indexing in the loop below, which reads both rows.
  ASSERT_EQ(copied.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    for (const char* col : {"TYPE", "ECGDATA", "LEADS", "QRSDATA", "QRSCOUNT", "FILES"})
      EXPECT_EQ(copied[i].at(col), source[i].at(col)) << col << " of row " << i;
  const auto files = test::select(dst(), "SELECT filename, filedata FROM tmpfiles ORDER BY id");
  ASSERT_EQ(files.size(), 3u);
  // Ordered by id, the second file is b.dta, the one that begins with a zero byte. The query above
  // compared names and sizes; this compares content.
  EXPECT_EQ(files[1].at("FILEDATA").toByteArray(), QByteArray("\0\1\2", 3));
  // vislead only with its option.
  EXPECT_TRUE(test::scalar(dst(), "SELECT vislead FROM ecg WHERE \"TYPE\" = 0").isNull());
}

TEST_F(StudyCopyTest, ReferencesAreTheTargetsKeysOfTheSameNames) {
  // The target knows the department already, under another key.
  const int targetTherapy = test::execProc(dst(), "INSOTDEL", {{"NAME", "ТЕРАПИЯ"}});
  // With equal keys the test would prove nothing, because copying the number unchanged would pass
  // as well.
  ASSERT_NE(targetTherapy, otdel);
  const StudyCopyResult r = copy(study);
  ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << r.error.toStdString();
  // Inner joins drop the study if any of the three references points at no row, so getting exactly
  // one row already shows that all three resolve. Unquoted aliases come back in upper case, hence
  // O, A and D below.
  const auto row = test::select(dst(),
                                "SELECT s.otdel_id, o.name AS o, a.name AS a, d.name AS d, s.kd FROM study s "
                                "JOIN otdel o ON o.id = s.otdel_id JOIN area a ON a.id = s.area_id "
                                "JOIN doctor d ON d.id = s.doctor_id WHERE s.id = :id",
                                {{"id", r.targetStudyId}});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].at("OTDEL_ID").toInt(), targetTherapy);  // found, not inserted again
  EXPECT_EQ(row[0].at("A").toString(), "УЧАСТОК 7");
  EXPECT_EQ(row[0].at("D").toString(), "ПЕТРОВА");
  // One row means the lookup by name came before any insert; the key check alone would not show a
  // second row of that name.
  EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM otdel WHERE name = 'ТЕРАПИЯ'"), 1);
}

TEST_F(StudyCopyTest, TheFirstTwoDiagnosisCodesAreRemappedByName) {
  // Both dictionaries give their first added name the key 23. The target's own two names hold 23
  // and 24, so the name brought by the copy gets 25.
  const int targetKey = 25;  // the target's third dictionary name after its two own
  // The codes are a QVariant so that null can be a case. In the second case 23 stands first and
  // becomes 25, while 22 and the trailing 7 stay as they are.
  const struct Case {
    const char* what;
    QVariant kd;
    QByteArray expected;
  } cases[] = {
      {"5, 23, 30: only 23 is a dictionary key to remap", test::words({5, dia23, 30, 0, 0}),
       test::words({5, targetKey, 30, 0, 0})},
      {"a dictionary key first", test::words({dia23, 22, 0, 0, 7}), test::words({targetKey, 22, 0, 0, 7})},
      {"four bytes: the missing codes are 0", test::words({5, 22}), test::words({5, 22, 0, 0, 0})},
      {"no codes at all", QVariant(), test::words({0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    // The codes are written straight into the source row, so the same study serves for all cases.
    test::run(src(), "UPDATE study SET kd = :kd WHERE id = :id", {{"kd", c.kd}, {"id", study}});
    // Takes away the patient left by the case before, so that the study is inserted again. The
    // diagnosis dictionary is not cleared: the second case must find the name under 25 and not add
    // it again.
    test::run(dst(), "DELETE FROM pacient");
    const StudyCopyResult r = copy(study);
    ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << c.what << ": " << r.error.toStdString();
    // Hex digits make a mismatch readable in the test output, where raw bytes would not be.
    EXPECT_EQ(targetStudy(r.targetStudyId).at("KD").toByteArray().toHex(), c.expected.toHex()) << c.what;
  }
  // Ties the number to its meaning: 25 is right because that row carries the source's name for 23.
  EXPECT_EQ(test::scalar(dst(), "SELECT name FROM diagn WHERE kd = :k", {{"k", targetKey}}).toString(), "ГИПЕРТОНИЯ");
}

TEST_F(StudyCopyTest, AStudyWithoutDepartmentGetsTheKeyOfTheEmptyName) {
  // Two ways to have no name: a null reference, and a key that no row of the source dictionary
  // has. Both must lead to the same result.
  test::run(src(), "UPDATE study SET otdel_id = NULL, doctor_id = 999 WHERE id = :id", {{"id", study}});
  const StudyCopyResult r = copy(study);
  ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << r.error.toStdString();
  const Values st = targetStudy(r.targetStudyId);
  // The reference in the target is followed to its row, which shows that the study points at a
  // dictionary entry with an empty name and not at nothing.
  EXPECT_EQ(test::scalar(dst(), "SELECT name FROM otdel WHERE id = :id", {{"id", st.at("OTDEL_ID")}}).toString(), "");
  // A key without its row in the source dictionary is the empty name too.
  EXPECT_EQ(test::scalar(dst(), "SELECT name FROM doctor WHERE id = :id", {{"id", st.at("DOCTOR_ID")}}).toString(), "");
}

TEST_F(StudyCopyTest, TheOptionsPassTheirColumns) {
  // Added in this test alone, so the fixture's study has no consultant elsewhere.
  const int consultant = test::execProc(src(), "INSCONSULTANT", {{"NAME", "КОНСУЛЬТАНТ А"}});
  test::run(src(), "UPDATE study SET consultant_id = :c WHERE id = :id", {{"c", consultant}, {"id", study}});
  // A fixed clock, so the stored time can be compared exactly.
  const QDateTime now(QDate(2025, 1, 2), QTime(3, 4, 5));
  // Each case changes a default set of options and then checks the copied study. The connection is
  // passed as well, because some values live in other tables.
  const struct Case {
    const char* what;
    std::function<void(StudyCopyOptions&)> set;
    std::function<void(const Values& study, db::Connection& target)> check;
  } cases[] = {
      {"vislead", [](StudyCopyOptions& o) { o.copyVisLead = true; },
       [](const Values&, db::Connection& c) {
         EXPECT_EQ(test::scalar(c, "SELECT vislead FROM ecg WHERE \"TYPE\" = 0").toInt(), 6);
         // The probe has no value in the source, so the option must carry the null over and not
         // turn it into 0.
         EXPECT_TRUE(test::scalar(c, "SELECT vislead FROM ecg WHERE \"TYPE\" = 3").isNull());
       }},
      {"doctor codes", [](StudyCopyOptions& o) { o.copyDoctorCodes = true; },
       [](const Values& s, db::Connection&) {
         EXPECT_EQ(s.at("DOCTORCODE").toInt(), 7);
         EXPECT_EQ(s.at("TAKT").toInt(), 3);
         EXPECT_EQ(s.at("CONSULTING").toInt(), 4);
       }},
      {"doctor codes without consulting",
       [](StudyCopyOptions& o) {
         // The second option narrows the first: the doctor's code still arrives as 7, but
         // CONSULTING, 4 in the source, stays null.
         o.copyDoctorCodes = true;
         o.withoutConsulting = true;
       },
       [](const Values& s, db::Connection&) {
         EXPECT_EQ(s.at("DOCTORCODE").toInt(), 7);
         EXPECT_TRUE(s.at("CONSULTING").isNull());
       }},
      {"conclusion codes", [](StudyCopyOptions& o) { o.copyConclusionCodes = true; },
       [](const Values& s, db::Connection&) {
         EXPECT_EQ(s.at("Z1").toInt(), 11);
         // Z2 was never set in the source. Once the option is on, the missing code arrives as 0.
         EXPECT_EQ(s.at("Z2").toInt(), 0);
         EXPECT_EQ(s.at("Z10").toInt(), 12);
       }},
      {"consultant by name", [](StudyCopyOptions& o) { o.consultant = Consultant::ByName; },
       [](const Values& s, db::Connection& c) {
         // The key differs between the databases, so the consultant is compared by name through
         // the target's own dictionary.
         EXPECT_EQ(test::scalar(c, "SELECT name FROM consultant WHERE id = :id", {{"id", s.at("CONSULTANT_ID")}})
                       .toString(),
                   "КОНСУЛЬТАНТ А");
       }},
      {"fixed consultant the target lacks",
       [](StudyCopyOptions& o) {
         o.consultant = Consultant::Fixed;
         // The loop empties the target's consultants before each case, so number 1 has no row
         // there, and the study gets the entry with the empty name.
         o.consultantId = 1;
       },
       [](const Values& s, db::Connection& c) {
         EXPECT_EQ(test::scalar(c, "SELECT name FROM consultant WHERE id = :id", {{"id", s.at("CONSULTANT_ID")}})
                       .toString(),
                   "");
       }},
      {"city archive values",
       [now](StudyCopyOptions& o) {
         o.cityArchiveValues = true;
         o.origin = QStringLiteral("00:11:22:33:44:55:W12.fdb");
         o.now = [now] { return now; };
         o.passCard = true;
       },
       [now, this](const Values& s, db::Connection& c) {
         EXPECT_EQ(s.at("WHEREDATE").toDateTime(), now);
         EXPECT_EQ(s.at("FROMIP").toString(), "00:11:22:33:44:55:W12.fdb");
         // The origin columns keep the study's key in the source, so the copy can be traced back
         // although it has a new key here.
         EXPECT_EQ(s.at("IDFROM").toInt(), study);
         EXPECT_EQ(s.at("CONS").toInt(), 0);
         EXPECT_EQ(s.at("CIKL1").toInt(), 5);
         EXPECT_EQ(s.at("TPR").toByteArray(), QByteArray(40, 't'));
         // The card is a column of the patient, not of the study, so it is read from that table.
         EXPECT_EQ(test::scalar(c, "SELECT card FROM pacient").toString(), "К-12");
       }},
  };
  for (const Case& c : cases) {
    // Children go before their parents: files, ECG rows, studies, patients. Consultants go last,
    // when no study refers to them. Without the reset the study would meet its own earlier copy.
    test::run(dst(), "DELETE FROM tmpfiles");
    test::run(dst(), "DELETE FROM ecg");
    test::run(dst(), "DELETE FROM study");
    test::run(dst(), "DELETE FROM pacient");
    test::run(dst(), "DELETE FROM consultant");
    // Built anew for each case, so no option leaks into the next one.
    StudyCopyOptions o;
    c.set(o);
    const StudyCopyResult r = copy(study, o);
    ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << c.what << ": " << r.error.toStdString();
    // The checks run inside lambdas that do not know the case's name; the trace adds it to their
    // failures.
    SCOPED_TRACE(c.what);
    c.check(targetStudy(r.targetStudyId), dst());
  }
}

TEST_F(StudyCopyTest, TheMainEcgDecidesWhetherTheTargetHoldsTheStudy) {
  // This first copy supplies the target's study, whose main ECG the cases then overwrite.
  ASSERT_EQ(copy(study).outcome, CopyOutcome::Inserted);
  // The same length and seed as the fixture used, so these are the bytes of the source's main ECG.
  const QByteArray main = ecgBytes(30000, 1);
  auto changedAt = [&](int i) {
    QByteArray b = main;
    // XOR with a nonzero value changes the byte whatever it was, so the copy differs from the
    // original in exactly one place.
    b[i] = static_cast<char>(b[i] ^ 0x55);
    return b;
  };
  // With N compared bytes, index N - 1 is the last one that counts and index N the first that does
  // not, so one changed byte on each side fixes the limit. A recording of 1000 bytes is not the
  // same study even though all its bytes match the start of the source's.
  const struct Case {
    const char* what;
    QByteArray targetMain;
    bool held;
  } cases[] = {
      {"the same main ECG", main, true},
      {"a difference at the last compared byte", changedAt(kDuplicateCompareBytes - 1), false},
      {"a difference just after the compared part", changedAt(kDuplicateCompareBytes), true},
      {"a longer recording equal over the compared part", main + QByteArray(100, 'x'), true},
      {"another recording", ecgBytes(30000, 2), false},
      {"a short recording", main.first(1000), false},
  };
  for (const Case& c : cases) {
    // Removes the study that the case before may have inserted. The lowest key is the one from the
    // first copy, so the row under test remains.
    test::run(dst(), "DELETE FROM study WHERE id <> (SELECT MIN(id) FROM study)");
    test::run(dst(), "UPDATE ecg SET ecgdata = :d WHERE \"TYPE\" = 0 AND study_id = (SELECT MIN(id) FROM study)",
              {{"d", c.targetMain}});
    StudyCopyOptions o;
    // Skips a held study without asking, so the outcome depends on the comparison alone and no
    // resolver is needed.
    o.duplicates = Duplicates::Skip;
    const StudyCopyResult r = copy(study, o);
    EXPECT_EQ(r.outcome, c.held ? CopyOutcome::Skipped : CopyOutcome::Inserted) << c.what;
    EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM study"), c.held ? 1 : 2) << c.what;
    // Matching the patient is separate from matching the study: a study taken as new still joins
    // the patient already there.
    EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM pacient"), 1) << c.what;  // the same patient either way
  }
}

TEST_F(StudyCopyTest, TheTargetsPatientIsMatchedAndLeftUnchanged) {
  // Name, sex and birth date agree with the source and the address does not, so the test shows
  // both that the address plays no part in the match and that it is not overwritten.
  const int existing = test::addPatient(dst(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17),
                                        {{"ADDRESS", "ДРУГОЙ АДРЕС"}});
  const StudyCopyResult r = copy(study);
  ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << r.error.toStdString();
  EXPECT_FALSE(r.newPatient);
  EXPECT_EQ(r.targetPatientId, existing);
  EXPECT_EQ(test::scalar(dst(), "SELECT address FROM pacient").toString(), "ДРУГОЙ АДРЕС");
}

// Five studies of the patient, all copied once; a second run meets each as
// held by the target and acts on the scripted answers.
class StudyCopyAnswers : public StudyCopyTest {
 protected:
  StudyCopyAnswers() {
    // The base constructor has already run, so the fixture's study exists and becomes the first of
    // the five.
    ids.push_back(study);
    // Days 2 to 5 after the first study, with seeds 2 to 5, so no two studies share their input
    // time or main ECG and none is taken for another.
    for (int i = 2; i <= 5; ++i) ids.push_back(addSourceStudy(kWhen.addDays(i), i));
    StudyCopyRun run;
    for (int id : ids) {
      const StudyCopyResult r = copy(id, {}, run);
      // ASSERT returns from the function, which a constructor does not allow, so a failure here is
      // recorded and the loop goes on.
      EXPECT_EQ(r.outcome, CopyOutcome::Inserted) << r.error.toStdString();
      copied.push_back(r.targetStudyId);
    }
    // The source changes after the first copy, so a replacement shows.
    test::run(src(), "UPDATE study SET comment = 'ИЗМЕНЕНО'");
  }
  std::vector<int> ids, copied;
};

TEST_F(StudyCopyAnswers, TheAnswersOfTheConflictDialog) {
  using A = ConflictAnswer;
  using O = CopyOutcome;
  // A list of answers shorter than five means that one answer was held or ended the run; asked
  // counts the questions that were really put.
  const struct Case {
    const char* what;
    std::deque<A> answers;
    std::vector<O> outcomes;
    std::size_t asked;
  } cases[] = {
      {"replace the first, skip the rest", {A::Replace, A::Skip, A::Skip, A::Skip, A::Skip},
       {O::Replaced, O::Skipped, O::Skipped, O::Skipped, O::Skipped}, 5},
      {"replace all at the first", {A::ReplaceAll}, {O::Replaced, O::Replaced, O::Replaced, O::Replaced, O::Replaced},
       1},
      {"skip all at the second", {A::Replace, A::SkipAll},
       {O::Replaced, O::Skipped, O::Skipped, O::Skipped, O::Skipped}, 2},
      {"abort at the third", {A::Skip, A::Skip, A::Abort}, {O::Skipped, O::Skipped, O::Aborted}, 3},
  };
  for (const Case& c : cases) {
    // Undoes the replacements of the case before, so the changed comment below counts those of
    // this case alone.
    test::run(dst(), "UPDATE study SET comment = 'ПЕРВИЧНО'");
    ScriptedResolver resolver(c.answers);
    // A held answer lives in the run, so each case needs a new one.
    StudyCopyRun run;
    run.resolver = &resolver;
    EXPECT_EQ(runOver(ids, {}, run), c.outcomes) << c.what;
    EXPECT_EQ(resolver.asked.size(), c.asked) << c.what;
    std::size_t replaced = 0;
    // Adds 1 for each expected replacement. For "skip all at the second" that is one, and exactly
    // one comment in the target must have changed.
    for (O o : c.outcomes) replaced += o == O::Replaced;
    EXPECT_EQ(static_cast<std::size_t>(test::count(dst(), "SELECT COUNT(*) FROM study WHERE comment = 'ИЗМЕНЕНО'")),
              replaced)
        << c.what;
    // Replacing rewrites the row that is there and adds none, so the number stays at five for all
    // answers.
    EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM study"), 5) << c.what;
  }
  // The texts the dialog names: patient, input time, year of birth.
  ScriptedResolver resolver({A::Skip});
  StudyCopyRun run;
  run.resolver = &resolver;
  runOver({study}, {}, run);
  ASSERT_EQ(resolver.asked.size(), 1u);
  // Surname, first name and patronymic joined by single spaces.
  EXPECT_EQ(resolver.asked[0].patient, "ИВАНОВ ИВАН ИВАНОВИЧ");
  EXPECT_EQ(resolver.asked[0].date, "05.03.2024 10:30:15");
  EXPECT_EQ(resolver.asked[0].birthYear, "1960");
}

TEST_F(StudyCopyAnswers, AHeldAnswerLastsForItsRunOnly) {
  ScriptedResolver first({ConflictAnswer::SkipAll});
  StudyCopyRun run;
  run.resolver = &first;
  runOver(ids, {}, run);
  // The first question settles the other four studies of this run.
  EXPECT_EQ(first.asked.size(), 1u);
  // With an empty script each question is answered by Skip, which holds nothing, so the count
  // shows whether the earlier SkipAll is still in force.
  ScriptedResolver second({});
  StudyCopyRun next;
  next.resolver = &second;
  runOver(ids, {}, next);
  EXPECT_EQ(second.asked.size(), 5u);  // the next run asks again
}

TEST_F(StudyCopyAnswers, SkipAllLeavesTheTargetsRowsAsTheyWere) {
  // Compares the data as a whole, so a change in a table no other check looks at would show too.
  const auto before = test::dataSnapshot(dst());
  ScriptedResolver resolver({ConflictAnswer::SkipAll});
  StudyCopyRun run;
  run.resolver = &resolver;
  runOver(ids, {}, run);
  EXPECT_EQ(test::dataSnapshot(dst()), before);
}

TEST_F(StudyCopyAnswers, AbortOnTheThirdOfFiveKeepsTheFirstTwo) {
  // A fresh target holding only the third study: the first two are copied,
  // the third is asked about, and the run ends before the fourth.
  test::TemplateCopy fresh;
  // A run of its own for preparing the target, so nothing from it reaches the run under test.
  StudyCopyRun seed;
  // The copy helper writes to the fixture's target; the lambda does the same for the fresh one and
  // gives back just the outcome.
  ASSERT_EQ([&] {
    StudyCopyResult r;
    CopyStudyToDatabase(src(), fresh.db(), ids[2], {}, seed, &r);
    return r.outcome;
  }(), CopyOutcome::Inserted);
  // One answer is enough because the first two studies raise no question. If one of them did, the
  // abort would come too early and the outcomes would differ.
  ScriptedResolver resolver({ConflictAnswer::Abort});
  StudyCopyRun run;
  run.resolver = &resolver;
  std::vector<CopyOutcome> outcomes;
  for (int id : ids) {
    StudyCopyResult r;
    const bool goOn = CopyStudyToDatabase(src(), fresh.db(), id, {}, run, &r);
    outcomes.push_back(r.outcome);
    if (!goOn) break;
  }
  EXPECT_EQ(outcomes, (std::vector<CopyOutcome>{CopyOutcome::Inserted, CopyOutcome::Inserted, CopyOutcome::Aborted}));
  // The third study from the preparation plus the first two of the run. With two ECG rows each,
  // that makes 6 below.
  EXPECT_EQ(test::count(fresh.db(), "SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(test::count(fresh.db(), "SELECT COUNT(*) FROM ecg"), 6);
}

TEST_F(StudyCopyAnswers, ReplaceChangesOnlyTheListedColumns) {
  const int target = copied[0];
  // Values unlike the source's in columns that a replacement must keep, so that writing any of
  // them would show.
  test::run(dst(), "UPDATE study SET anam1 = 9, send = 1, sendingn = 4, doctorcode = 2, takt = 8, z1 = 3 WHERE id = :id",
            {{"id", target}});
  // The ids are included, so deleting the rows and inserting equal ones would not pass as
  // unchanged.
  const auto ecgBefore = test::select(dst(), "SELECT id, ecgdata FROM ecg WHERE study_id = :s ORDER BY id", {{"s", target}});
  test::run(src(), "UPDATE study SET ves = 95, kd = :kd, anam1 = 1, doctorcode = 5, z1 = 40 WHERE id = :id",
            {{"kd", test::words({7, 0, 0, 0, 0})}, {"id", study}});
  // A change in the source's ECG rows that must not reach the target; the count for 99 checks this
  // below.
  test::run(src(), "UPDATE ecg SET qrscount = 99 WHERE study_id = :id", {{"id", study}});
  StudyCopyOptions o;
  o.duplicates = Duplicates::Replace;
  o.copyDoctorCodes = true;  // doctor codes go on insert only
  const StudyCopyResult r = copy(study, o);
  ASSERT_EQ(r.outcome, CopyOutcome::Replaced) << r.error.toStdString();
  // The replacement keeps the study's key, so references to it stay valid.
  EXPECT_EQ(r.targetStudyId, target);
  const Values st = targetStudy(target);
  EXPECT_EQ(st.at("COMMENT").toString(), "ИЗМЕНЕНО");
  EXPECT_EQ(st.at("VES").toInt(), 95);
  // The code 7 is no key of the dictionary, so it arrives as it is.
  EXPECT_EQ(st.at("KD").toByteArray(), test::words({7, 0, 0, 0, 0}));
  // Not in the list: kept.
  EXPECT_EQ(st.at("ANAM1").toInt(), 9);
  EXPECT_EQ(st.at("SEND").toInt(), 1);
  EXPECT_EQ(st.at("SENDINGN").toInt(), 4);
  EXPECT_EQ(st.at("DOCTORCODE").toInt(), 2);
  EXPECT_EQ(st.at("TAKT").toInt(), 8);
  EXPECT_EQ(st.at("Z1").toInt(), 3);  // z codes only with their option
  // The ECG rows stay.
  EXPECT_EQ(test::select(dst(), "SELECT id, ecgdata FROM ecg WHERE study_id = :s ORDER BY id", {{"s", target}}),
            ecgBefore);
  EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM ecg WHERE qrscount = 99"), 0);
  // With the conclusion codes they change too, unless on insert only.
  o.copyConclusionCodes = true;
  o.conclusionCodesOnInsertOnly = true;
  // The codes are asked for but limited to inserts. This is a replacement, so the target's 3
  // stays; with the limit lifted, the source's 40 comes in.
  ASSERT_EQ(copy(study, o).outcome, CopyOutcome::Replaced);
  EXPECT_EQ(targetStudy(target).at("Z1").toInt(), 3);
  o.conclusionCodesOnInsertOnly = false;
  ASSERT_EQ(copy(study, o).outcome, CopyOutcome::Replaced);
  EXPECT_EQ(targetStudy(target).at("Z1").toInt(), 40);
}

TEST_F(StudyCopyTest, KeepingNumbers) {
  // The source study gets number 50.
  test::run(src(), "UPDATE study SET id = 50 WHERE id = :id", {{"id", study}});
  // The ECG rows must follow the study to its new number, or the copy would find none under 50.
  test::run(src(), "UPDATE ecg SET study_id = 50 WHERE study_id = :id", {{"id", study}});
  // Owns the study that occupies number 50. Being another patient, it cannot be matched with the
  // source's.
  const int other = test::addPatient(dst(), "ПЕТРОВ");
  const struct Case {
    const char* what;
    int generator;   // the target's study generator before
    bool taken;      // the target has a study 50
    int expectedId;  // 0: the number the target gives
    int expectedGenerator;
  } cases[] = {
      {"free, generator below", 10, false, 50, 50},
      {"free, generator above", 70, false, 50, 71},
      {"taken", 10, true, 0, 11},
  };
  for (const Case& c : cases) {
    test::run(dst(), "DELETE FROM tmpfiles");
    test::run(dst(), "DELETE FROM ecg");
    test::run(dst(), "DELETE FROM study");
    test::run(dst(), "DELETE FROM pacient WHERE id <> :p", {{"p", other}});
    if (c.taken) test::run(dst(), "INSERT INTO study (pacient_id) VALUES (:p)", {{"p", other}});
    // The table was just emptied, so this moves the single new row, whatever number it had been
    // given.
    if (c.taken) test::run(dst(), "UPDATE study SET id = 50");
    // GEN_ID adds a step and has no way to set a value, so the step is the difference: from 50 to
    // 70 it is 20, and it may be negative. This comes after the insert above, which may itself
    // draw a number. A step of 0 reads without changing.
    test::scalar(dst(), "SELECT GEN_ID(GEN_STUDY_ID, CAST(:d AS BIGINT)) FROM RDB$DATABASE",
                 {{"d", c.generator - test::scalar(dst(), "SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE").toLongLong()}});
    StudyCopyOptions o;
    o.keepNumbers = true;
    const StudyCopyResult r = copy(50, o);
    ASSERT_EQ(r.outcome, CopyOutcome::Inserted) << c.what << ": " << r.error.toStdString();
    if (c.expectedId) {
      EXPECT_EQ(r.targetStudyId, c.expectedId) << c.what;
    } else {
      // When 50 is taken, the study keeps the number drawn for it: 10 + 1 = 11.
      EXPECT_EQ(r.targetStudyId, c.generator + 1) << c.what;
    }
    EXPECT_EQ(test::scalar(dst(), "SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE").toInt(), c.expectedGenerator)
        << c.what;
    // The ECG rows carry the final number.
    EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", r.targetStudyId}}), 2) << c.what;
  }
}

TEST_F(StudyCopyTest, AFailureLeavesTheTargetAsBeforeThatStudy) {
  const int second = addSourceStudy(kWhen.addDays(1), 2);
  StudyCopyRun run;
  ASSERT_EQ(copy(study, {}, run).outcome, CopyOutcome::Inserted);
  // The exception must exist before the trigger that names it.
  ASSERT_TRUE(dst().execute("CREATE EXCEPTION E_REFUSED 'refused'", nullptr));
  // Set up after the first study is in, and on the files table, so the second study fails late,
  // with rows of its own already written.
  ASSERT_TRUE(dst().execute(
      "CREATE TRIGGER TMPFILES_REFUSE FOR TMPFILES BEFORE INSERT AS BEGIN EXCEPTION E_REFUSED; END", nullptr));
  const auto before = test::dataSnapshot(dst());
  StudyCopyResult r;
  // False ends the run, unlike a refused patient, after which it continues.
  EXPECT_FALSE(CopyStudyToDatabase(src(), dst(), second, {}, run, &r));
  EXPECT_EQ(r.outcome, CopyOutcome::Failed);
  // The database's own message must reach the caller.
  EXPECT_TRUE(r.error.contains("refused")) << r.error.toStdString();
  // Neither the study, its first ECG row nor a dictionary row stayed; the
  // first study is whole.
  EXPECT_EQ(test::dataSnapshot(dst()), before);
  // The first study's files, each study having three.
  EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM tmpfiles"), 3);
}

TEST_F(StudyCopyTest, StudiesThatAreNotCopied) {
  // A long recording keeps its samples in its folder: copied as a row alone it
  // would arrive as an empty short study.
  const int longStudy = test::addStudy(src(), patient, kWhen.addDays(3), {});
  test::run(src(), "UPDATE study SET dlit = 1 WHERE id = :id", {{"id", longStudy}});
  EXPECT_EQ(copy(longStudy).outcome, CopyOutcome::LongRecording);
  // The target's patient check refuses the patient.
  ASSERT_TRUE(dst().execute("CREATE OR ALTER PROCEDURE CHECK_PACIENT_EXISTS (IN_FAM VARCHAR(30), IN_NAME VARCHAR(30), "
                            "IN_PNAME VARCHAR(50), IN_GENDER SMALLINT, IN_BIRTH_DATE DATE) "
                            "RETURNS (OUT_PACIENT_ID INTEGER) AS BEGIN OUT_PACIENT_ID = -1; SUSPEND; END",
                            nullptr));
  ScriptedResolver resolver({});
  StudyCopyRun run;
  run.resolver = &resolver;
  int repaints = 0;
  // Counts the calls made after a study; a study that was not copied must be reported too.
  run.afterStudy = [&] { ++repaints; };
  StudyCopyResult r;
  EXPECT_TRUE(CopyStudyToDatabase(src(), dst(), study, {}, run, &r));  // the run goes on
  // The replaced procedure returns -1 in place of a patient's key, and the copy takes this as a
  // refusal.
  EXPECT_EQ(r.outcome, CopyOutcome::PatientRefused);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM study"), 0);
  EXPECT_EQ(test::count(dst(), "SELECT COUNT(*) FROM pacient"), 0);
  // A study that does not exist is an error of the run.
  EXPECT_EQ(copy(9999).outcome, CopyOutcome::Failed);
}

// Needs no database, since the comparison works on the bytes alone.
TEST(MainEcgComparison, ShortAndMissingRecordings) {
  const QByteArray a(1000, 'a');
  EXPECT_TRUE(sameMainEcg(a, a));
  // Below the compared length, size counts as well: one byte more makes another recording, though
  // a longer one may pass once the whole compared part is equal.
  EXPECT_FALSE(sameMainEcg(a, a + "b"));
  // Two missing recordings are not a match, so studies without a main ECG are not taken for
  // duplicates of each other.
  EXPECT_FALSE(sameMainEcg({}, {}));
  EXPECT_FALSE(sameMainEcg(a, {}));
}

}  // namespace
}  // namespace talvesk::copying
