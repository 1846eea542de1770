// The patients window's lists and commands on a copy of the template
// database, with long-recording folders under a dlit folder of a temporary
// program folder, and its copies into a folder's database.

#include <gtest/gtest.h>

#include <QtEndian>

#include <fstream>

#include "StoreFixture.h"
#include "StudyRows.h"
#include "SyntheticKnowledge.h"
#include "holter/PatientsCopy.h"
#include "holter/PatientsModel.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using talvesk::test::Values;

using test::setStudy;

// A long-recording folder with its number, duration units and comment.
void writeLongFolder(const fs::path& folder, std::int32_t number, std::uint16_t units, const std::string& comment) {
  // Also makes missing parent folders and accepts a folder that is already there.
  fs::create_directories(folder);
  std::string uid(14, '\0');
  // The number is a little-endian 32-bit value at byte 2. Binary mode matters for these files:
  // text mode on Windows would widen a 0x0A byte inside a number and shift what follows.
  qToLittleEndian<qint32>(number, uid.data() + 2);
  std::ofstream(folder / "uid.dta", std::ios::binary) << uid;
  std::string hol(1610, '\0');
  // The duration is a little-endian 16-bit count of half minutes at byte 4, so 2881 reads as
  // 24:00.
  qToLittleEndian<quint16>(units, hol.data() + 4);
  std::ofstream(folder / "hol.dta", std::ios::binary) << hol;
  // Pacient.dta is Windows-1251: "Суточная" written as its bytes.
  std::ofstream(folder / "Pacient.dta", std::ios::binary) << "[Common]\r\nComment=" << comment << "\r\n";
}

// Gives each test its own database copy and its own dlit folder, so a test may delete rows and
// folders without touching another's data.
class PatientsModelTest : public ::testing::Test {
 protected:
  PatientsModelTest() {
    settings.longRoot = prog.path() / "dlit";
    fs::create_directories(settings.longRoot);
    // Made in the constructor body, not as a member initialiser, because longRoot has to be set
    // before the settings are handed over.
    model = std::make_unique<PatientsModel>(work(), settings);
  }
  db::Connection& work() { return w.db(); }
  // The full path as text, the form in which a study row keeps its folder in the refer column.
  QString dlit(const std::string& name) const { return QString::fromStdString((settings.longRoot / name).string()); }

  // Members are destroyed in reverse order: the model goes first, while the database copy and the
  // temporary folder it works on still exist.
  talvesk::test::TemplateCopy w;
  talvesk::test::TempDir prog;
  PatientsSettings settings;
  std::unique_ptr<PatientsModel> model;
};

TEST_F(PatientsModelTest, AnEmptyDatabaseListsNothing) {
  QString error;
  ASSERT_TRUE(model->loadPatients(&error)) << error.toStdString();
  EXPECT_TRUE(model->patients().empty());
  // A patient number that matches no row is not an error; it leaves the lists empty.
  EXPECT_TRUE(model->selectPatient(0, &error));
  EXPECT_TRUE(model->shortStudies().empty());
  EXPECT_EQ(model->restorePatientRow(), -1);
}

TEST_F(PatientsModelTest, TheListsOfAPatient) {
  // Added before the other patient but expected after her, so insertion order can't pass for the
  // order by name.
  const int b = talvesk::test::addPatient(work(), "ЯКОВЛЕВ", "ИВАН", "ИВАНОВИЧ", 1, {1950, 1, 2});
  const int a = talvesk::test::addPatient(work(), "АНДРЕЕВА", "ОЛЬГА", "ПЕТРОВНА", 0, {1970, 3, 4});
  const int two = talvesk::test::addStudy(work(), b, {{2024, 3, 5}, {10, 30}});
  talvesk::test::addEcg(work(), two, 0);
  talvesk::test::addEcg(work(), two, 13);
  // Tells two lists apart: this study has no row in the short list, which goes by ECG rows of the
  // listed kinds, yet it belongs to the series, which goes by studies.
  const int typeOne = talvesk::test::addStudy(work(), b, {{2024, 3, 6}, {10, 30}});
  talvesk::test::addEcg(work(), typeOne, 1);  // not a listed kind
  const int holter = talvesk::test::addStudy(work(), b, {{2024, 3, 7}, {10, 30}});
  talvesk::test::addEcg(work(), holter, 0);
  // The ECG row is of a listed kind, so it is holtertype alone that keeps this study out of both
  // the short list and the series.
  setStudy(work(), holter, {{"holtertype", 1}});
  setStudy(work(), two, {{"comment", QStringLiteral("Синусовый ритм")}, {"fromip", QStringLiteral("10.0.0.5")},
                         {"consulting", 1}, {"takt", 13}, {"cito", 4}});
  // Two long recordings: one whose folder exists, one whose folder is gone.
  const int shown = talvesk::test::addStudy(work(), b, {{2024, 4, 1}, {8, 0}});
  setStudy(work(), shown, {{"dlit", 1}, {"refer", dlit("IVANOV_2024_04_01_00012")}});
  writeLongFolder(settings.longRoot / "IVANOV_2024_04_01_00012", 4321, 2881, "\xd1\xf3\xf2\xee\xf7\xed\xe0\xff");
  const int gone = talvesk::test::addStudy(work(), b, {{2024, 4, 2}, {8, 0}});
  setStudy(work(), gone, {{"dlit", 1}, {"refer", dlit("REMOVED")}});

  QString error;
  ASSERT_TRUE(model->loadPatients(&error)) << error.toStdString();
  ASSERT_EQ(model->patients().size(), 2u);
  EXPECT_EQ(model->patients()[0].id, a);  // by name
  EXPECT_EQ(model->patients()[1].fullName(), "ЯКОВЛЕВ ИВАН ИВАНОВИЧ");
  EXPECT_EQ(model->patients()[1].birthText(), "02/01/1950");
  EXPECT_EQ(model->patients()[1].genderText(), "М");
  EXPECT_EQ(model->patients()[0].genderText(), "Ж");

  ASSERT_TRUE(model->selectPatient(b, &error)) << error.toStdString();
  // Study two has ECG rows of kinds 0 and 13 and so appears twice; the loop below expects the same
  // study values in both rows.
  ASSERT_EQ(model->shortStudies().size(), 2u);  // one row per ECG row
  for (const ShortStudyRow& r : model->shortStudies()) {
    EXPECT_EQ(r.studyId, two);
    EXPECT_EQ(listDateTime(r.input), "05/03/24   10:30");
    EXPECT_EQ(r.comment, "Синусовый ритм");
    EXPECT_EQ(r.fromIp, "10.0.0.5");
    EXPECT_EQ(r.info.consulting, 1);
    EXPECT_EQ(r.info.takt, 13);
    EXPECT_EQ(r.info.cito, 4);
    EXPECT_EQ(r.info.previousResult, -1);
  }
  // The series of the patient: the short studies, not the long ones.
  EXPECT_EQ(model->series().PacientStudyIDs, (std::vector<int>{two, typeOne}));

  ASSERT_TRUE(model->fillLongStudies(&error)) << error.toStdString();
  // The row whose folder is gone is left out without failing the call.
  ASSERT_EQ(model->longStudies().size(), 1u);
  const LongStudyRow& l = model->longStudies()[0];
  EXPECT_EQ(l.studyId, shown);
  EXPECT_EQ(l.values.number, 4321);
  EXPECT_EQ(durationText(l.values.units), " 24:00");
  EXPECT_EQ(l.values.comment, "Суточная");
  // The long list is filled by a separate call, and this number tells which patient it was filled
  // for.
  EXPECT_EQ(model->LongListPatientID, b);
}

TEST_F(PatientsModelTest, AFolderThatCannotBeReadGivesZeros) {
  const int p = talvesk::test::addPatient(work(), "ПЕТРОВ");
  const int s = talvesk::test::addStudy(work(), p);
  setStudy(work(), s, {{"dlit", 1}, {"refer", dlit("EMPTY")}});
  fs::create_directories(settings.longRoot / "EMPTY");
  // Twenty bytes do reach past byte 4, where the duration lies. Read without a check of the
  // length, they would give 0x7f7f = 32639 units; the expected result is 0.
  std::ofstream(settings.longRoot / "EMPTY" / "hol.dta", std::ios::binary) << std::string(20, '\x7f');  // too short
  QString error;
  ASSERT_TRUE(model->selectPatient(p, &error));
  ASSERT_TRUE(model->fillLongStudies(&error));
  // An existing folder is enough for a row. A missing or short file costs its value, not the row,
  // since otherwise the recording could not be selected or deleted.
  ASSERT_EQ(model->longStudies().size(), 1u);
  EXPECT_EQ(model->longStudies()[0].values.number, 0);
  EXPECT_EQ(model->longStudies()[0].values.units, 0);
  EXPECT_EQ(model->longStudies()[0].values.comment, "");
}

TEST_F(PatientsModelTest, DeletingALongStudyRemovesOnlyItsFolderInsideDlit) {
  const int p = talvesk::test::addPatient(work(), "ПЕТРОВ");
  const int inside = talvesk::test::addStudy(work(), p, {{2024, 1, 1}, {9, 0}});
  setStudy(work(), inside, {{"dlit", 1}, {"refer", dlit("A")}});
  writeLongFolder(settings.longRoot / "A", 1, 10, "a");
  writeLongFolder(settings.longRoot / "B", 2, 10, "b");
  // A row whose folder lies outside dlit, and one that names dlit itself.
  const fs::path outside = prog.path() / "elsewhere";
  writeLongFolder(outside, 3, 10, "c");
  const int far = talvesk::test::addStudy(work(), p, {{2024, 1, 2}, {9, 0}});
  setStudy(work(), far, {{"dlit", 1}, {"refer", QString::fromStdString(outside.string())}});
  const int root = talvesk::test::addStudy(work(), p, {{2024, 1, 3}, {9, 0}});
  // As text this path begins with the dlit folder and looks as if it lay inside, but it resolves
  // to dlit itself. A check by prefix on the unresolved path would let the deletion take every
  // recording.
  setStudy(work(), root, {{"dlit", 1}, {"refer", dlit("B/..")}});

  QString error;
  ASSERT_TRUE(model->selectPatient(p, &error));
  ASSERT_TRUE(model->fillLongStudies(&error));
  ASSERT_EQ(model->longStudies().size(), 3u);
  bool removed = false;
  // The rows stand in date order, so index 0 is folder A, dated 1 January.
  ASSERT_TRUE(model->deleteLongStudy(model->longStudies()[0], &removed, &error)) << error.toStdString();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(settings.longRoot / "A"));
  EXPECT_TRUE(fs::exists(settings.longRoot / "B" / "uid.dta"));
  // Filled again after each deletion, so that index 0 is the next remaining study and not the one
  // just deleted.
  ASSERT_TRUE(model->fillLongStudies(&error));
  ASSERT_EQ(model->longStudies().size(), 2u);
  EXPECT_EQ(model->longStudies()[0].studyId, far);
  ASSERT_TRUE(model->deleteLongStudy(model->longStudies()[0], &removed, &error));
  // The variable still held true from the first deletion, so this also shows that the model writes
  // false when it leaves the folder alone.
  EXPECT_FALSE(removed);
  // A folder outside dlit stays on disk although the call succeeds and the study row is deleted.
  EXPECT_TRUE(fs::exists(outside / "uid.dta"));
  // The row naming dlit itself: the row goes, the dlit folder stays.
  ASSERT_TRUE(model->fillLongStudies(&error));
  ASSERT_EQ(model->longStudies().size(), 1u);
  ASSERT_TRUE(model->deleteLongStudy(model->longStudies()[0], &removed, &error));
  EXPECT_FALSE(removed);
  EXPECT_TRUE(fs::exists(settings.longRoot / "B" / "uid.dta"));
  EXPECT_EQ(talvesk::test::count(work(), "SELECT COUNT(*) FROM study WHERE pacient_id = :p", {{"p", p}}), 0);
}

TEST_F(PatientsModelTest, TheConsultationFlag) {
  const int p = talvesk::test::addPatient(work(), "ПЕТРОВ");
  const int s = talvesk::test::addStudy(work(), p);
  const struct Case {
    QVariant before;
    // The two commands differ for the value 2 alone: toggling clears it to 0, switching turns it
    // into 1. An empty column behaves like 0 in both.
    int toggled, switched;
  } cases[] = {{0, 1, 1}, {1, 0, 0}, {2, 0, 1}, {QVariant(), 1, 1}};
  QString error;
  for (const Case& c : cases) {
    setStudy(work(), s, {{"consulting", c.before}});
    EXPECT_EQ(model->toggleConsultation(s, &error), c.toggled) << c.before.toString().toStdString();
    EXPECT_EQ(talvesk::test::scalar(work(), "SELECT consulting FROM study WHERE id = :id", {{"id", s}}).toInt(),
              c.toggled);
    // The toggle has just stored its result, so the starting value is put back; otherwise the
    // switch would start from the toggled value.
    setStudy(work(), s, {{"consulting", c.before}});
    EXPECT_EQ(model->switchConsultation(s, &error), c.switched) << c.before.toString().toStdString();
  }
  EXPECT_FALSE(model->toggleConsultation(s + 100, &error));  // a study that is gone
}

TEST_F(PatientsModelTest, SymptomsAreEditableForThreeWeeksUntilSent) {
  // The current time is passed in, which keeps the limit testable without the system clock.
  const QDateTime now(QDate(2024, 5, 22), QTime(12, 0));
  StudyRowInfo r;
  r.inputDateTime = dayNumber(now.addDays(-20));
  EXPECT_TRUE(PatientsModel::symptomsEditable(r, now));
  // The limit itself is already outside: 20 days is editable, 21 days to the minute is not.
  r.inputDateTime = dayNumber(now.addDays(-21));
  EXPECT_FALSE(PatientsModel::symptomsEditable(r, now));
  r.inputDateTime = dayNumber(now);
  // The age is zero here, so the consultation flag alone closes the editing.
  r.consulting = 1;
  EXPECT_FALSE(PatientsModel::symptomsEditable(r, now));
}

TEST_F(PatientsModelTest, PatientsAreCreatedEditedAndDeleted) {
  PatientCardValues card;
  card.fam = "СИДОРОВ";
  card.name = "ПЁТР";
  card.pname = "ИЛЬИЧ";
  card.birthDate = QDate(1955, 7, 8);
  card.male = false;
  card.constitution = 2;
  card.diagn1 = 21;
  card.diagn2 = 30;
  card.address = "не передаётся";  // a new patient has no address
  QString error;
  const std::optional<int> id = model->createPatient(card, &error);
  ASSERT_TRUE(id) << error.toStdString();
  // Creating a patient also selects it, so a later restorePatientRow looks for the new row.
  EXPECT_EQ(model->SelectedPatientID, *id);
  std::optional<PatientCardValues> back = model->loadCard(*id, &error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fam, "СИДОРОВ");
  EXPECT_EQ(back->birthDate, QDate(1955, 7, 8));
  EXPECT_FALSE(back->male);
  EXPECT_EQ(back->constitution, 2);
  EXPECT_EQ(back->diagn1, 21);
  EXPECT_EQ(back->diagn2, 30);
  EXPECT_EQ(back->address, "");
  // Both diagnoses share one binary column: diagn1, then diagn2, then three zero words. Swapping
  // the order would still load if reading were swapped too, so the stored bytes are compared as
  // well.
  EXPECT_EQ(talvesk::test::scalar(work(), "SELECT kd FROM pacient WHERE id = :id", {{"id", *id}}).toByteArray(),
            talvesk::test::words({21, 30, 0, 0, 0}));

  back->address = "УЛ. ЛЕСНАЯ, 5";
  back->male = true;
  ASSERT_TRUE(model->updatePatient(*id, *back, &error)) << error.toStdString();
  // Loaded afresh, because back still holds the values edited above and would agree with itself.
  back = model->loadCard(*id, &error);
  EXPECT_EQ(back->address, "УЛ. ЛЕСНАЯ, 5");
  EXPECT_TRUE(back->male);

  const int s = talvesk::test::addStudy(work(), *id);
  talvesk::test::addEcg(work(), s, 0);
  // One call on the patient is enough; neither the study nor its ECG row is deleted separately
  // before it.
  ASSERT_TRUE(model->deletePatient(*id, &error)) << error.toStdString();
  EXPECT_FALSE(model->loadCard(*id, &error));
  // Its studies go with it, their ECG rows too.
  EXPECT_EQ(talvesk::test::count(work(), "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", s}}), 0);
}

TEST_F(PatientsModelTest, TheSelectionFoundAgainAfterAReload) {
  const int a = talvesk::test::addPatient(work(), "АНДРЕЕВ");
  const int b = talvesk::test::addPatient(work(), "БОРИСОВ");
  const int s1 = talvesk::test::addStudy(work(), b, {{2024, 1, 1}, {9, 0}});
  const int s2 = talvesk::test::addStudy(work(), b, {{2024, 1, 2}, {9, 0}});
  for (int s : {s1, s2}) talvesk::test::addEcg(work(), s, 0);
  QString error;
  // The selection is kept as numbers, not as row positions. After a reload the row is looked up by
  // number, which is why it survives rows being added above it.
  model->SelectedPatientID = b;
  model->SelectedStudyID = s1;
  ASSERT_TRUE(model->loadPatients(&error));
  EXPECT_EQ(model->restorePatientRow(), 1);
  ASSERT_TRUE(model->selectPatient(b, &error));
  // Row 0 is s1, the older of the two studies; its number was set before selectPatient and is
  // still there after it.
  EXPECT_EQ(model->restoreStudyRow(false), 0);
  talvesk::test::addPatient(work(), "ААРОНОВ");  // moves the rows down
  ASSERT_TRUE(model->loadPatients(&error));
  // БОРИСОВ was row 1 and is now row 2, while the selected number has not changed. A remembered
  // position would now point at АНДРЕЕВ.
  EXPECT_EQ(model->restorePatientRow(), 2);
  EXPECT_EQ(model->patients()[1].id, a);
}

// The searches over the code columns: exactly the studies holding a code.
TEST_F(PatientsModelTest, FilteredListsHoldExactlyTheStudiesWithTheCodes) {
  const std::vector<FindingNode> tree = BuildFindingTree(test::sampleKnowledge());
  // Two searches over one tree: the first looks at the z columns, the second, with its choice left
  // as constructed, at the z_d columns. The model takes them separately for the ECG list and the
  // patient list.
  FindingSearch single(tree), dynamics(tree);
  single.setChoice(SearchChoice::SingleEcg);
  const int p = talvesk::test::addPatient(work(), "ПЕТРОВ");
  const int q = talvesk::test::addPatient(work(), "КУЗНЕЦОВ");
  const int r = talvesk::test::addPatient(work(), "РОМАНОВ");
  // Makes one study with an ECG row of a listed kind, so that the codes decide whether it is
  // listed. Distinct days within a patient fix the order in which the lists are compared.
  const auto study = [this](int patient, int day, const Values& codes) {
    const int s = talvesk::test::addStudy(work(), patient, {{2024, 2, day}, {9, 0}});
    talvesk::test::addEcg(work(), s, 0);
    setStudy(work(), s, codes);
    return s;
  };
  const int s5 = study(p, 1, {{"z1", 5}});
  // Holds a code for each search, in the tenth z column and the third z_d column, so looking at
  // the first column alone would miss it.
  const int s7 = study(p, 2, {{"z10", 7}, {"z_d3", 40}});
  study(p, 3, {{"z2", 3}});                        // another code
  // Carries the code that the dynamics look for, and is left out on account of the refusal in its
  // comment.
  const int refused = study(p, 4, {{"z_d1", 40}, {"comment", QStringLiteral("отказ")}});
  study(q, 5, {{"z3", 5}});
  study(q, 6, {{"z4", 7}});                        // two matching studies, listed once
  // Its code matches, and it is this patient's sole study, so РОМАНОВ must be missing from the
  // filtered patients.
  const int longOne = study(r, 7, {{"z1", 5}});
  setStudy(work(), longOne, {{"dlit", 1}});        // a long recording is not searched
  model->setEcgSearch(&single);
  model->setPatientSearch(&single);

  // Group 2 holds 5, 7 and 9; its finding 7.
  single.chooseSection(1);
  single.chooseGroup(2);
  // Position 0 stands for the whole group and findings count from 1, so 2 picks the second of 5, 7
  // and 9.
  single.chooseFinding(2);
  ASSERT_EQ(single.codes(), std::vector<int>{7});
  QString error;
  ASSERT_TRUE(model->selectPatient(p, &error)) << error.toStdString();
  std::vector<int> ids;
  for (const ShortStudyRow& row : model->shortStudies()) ids.push_back(row.studyId);
  EXPECT_EQ(ids, std::vector<int>{s7});
  single.chooseFinding(0);  // the group: 5, 7 and 9
  // Filling again applies the changed choice without selecting the patient again.
  ASSERT_TRUE(model->fillShortStudies(&error));
  ids.clear();
  for (const ShortStudyRow& row : model->shortStudies()) ids.push_back(row.studyId);
  EXPECT_EQ(ids, (std::vector<int>{s5, s7}));
  ASSERT_TRUE(model->loadPatients(&error)) << error.toStdString();
  std::vector<int> patients;
  for (const PatientRow& row : model->patients()) patients.push_back(row.id);
  // КУЗНЕЦОВ comes before ПЕТРОВ by name although added later. His two studies match through
  // different codes, 5 and 7, and must not double his row.
  EXPECT_EQ(patients, (std::vector<int>{q, p}));  // by name, each once, not the long recording's patient

  // The dynamics: the z_d columns, not the refused study.
  model->setEcgSearch(&dynamics);
  dynamics.chooseSection(1);
  ASSERT_EQ(dynamics.codes(), std::vector<int>{40});
  ASSERT_TRUE(model->fillShortStudies(&error));
  ids.clear();
  for (const ShortStudyRow& row : model->shortStudies()) ids.push_back(row.studyId);
  EXPECT_EQ(ids, std::vector<int>{s7});
  (void)refused;

  // "все": every study again.
  dynamics.chooseSection(0);
  ASSERT_TRUE(model->fillShortStudies(&error));
  // The four studies of ПЕТРОВ, including the refused one and the one with code 3 that neither
  // search found: without codes there is no filter at all.
  EXPECT_EQ(model->shortStudies().size(), 4u);
}

// Adds a patient to copy and a PatientsCopyUi whose callbacks record their arguments, so a test
// can compare the messages and progress steps in order.
class PatientsCopyTest : public PatientsModelTest {
 protected:
  PatientsCopyTest() {
    copySettings.templateFile = TALVESK_TEMPLATE_DB;
    ui.notify = [this](const QString& t) { notes.push_back(t); };
    ui.error = [this](const QString& t) { errors.push_back(t); };
    ui.setProgress = [this](int p) { progress.push_back(p); };
    patient = talvesk::test::addPatient(work(), "СИДОРОВ", "ПЁТР", "ИЛЬИЧ", 1, QDate(1955, 1, 2));
    // Tests give their studies small fixed numbers. Starting the generator at 100000 keeps a
    // generated number from meeting one already given by hand, for example 12 while 12 is in use.
    talvesk::test::run(work(), "ALTER SEQUENCE GEN_STUDY_ID RESTART WITH 100000");
  }
  // Inserts with a generated number and then renumbers the row, so the caller knows the number to
  // expect in the target.
  int addStudy(int number) {
    const int id = talvesk::test::addStudy(work(), patient, QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(number));
    talvesk::test::run(work(), "UPDATE study SET id = :n WHERE id = :id", {{"n", number}, {"id", id}});
    QByteArray main(30000, '\0');
    // The samples depend on the number, so studies with different small numbers carry different
    // data.
    for (int i = 0; i < main.size(); ++i) main[i] = static_cast<char>((i + number) & 0xFF);
    // Added after the renumbering, because an ECG row refers to its study by number and has to
    // name the final one.
    talvesk::test::addEcg(work(), number, 0, {{"ECGDATA", main}});
    return number;
  }
  // Opens the copied database by its fixed file name inside the folder. The caller owns the
  // connection, which closes when the pointer goes out of scope.
  std::unique_ptr<db::Connection> target(const fs::path& folder) {
    return talvesk::test::openDatabase(QString::fromStdString((folder / "W12.fdb").string()));
  }
  PatientsCopySettings copySettings;
  PatientsCopyUi ui;
  std::vector<QString> notes, errors;
  std::vector<int> progress;
  int patient = 0;
};

// Answers every conflict with Skip and counts the questions, so a test can tell a study that was
// asked about from one copied silently.
struct SameAnswer final : copying::IConflictResolver {
  copying::ConflictAnswer resolve(const copying::ConflictTexts&) override {
    ++asked;
    return copying::ConflictAnswer::Skip;
  }
  int asked = 0;
};

TEST_F(PatientsCopyTest, TheListedStudiesWithTheirNumbersAndTheProgress) {
  const std::vector<int> listed = {addStudy(11), addStudy(12), addStudy(13)};
  const fs::path folder = prog.path() / "out";
  fs::create_directories(folder);
  SameAnswer answers;
  // A plain pointer to a local object, declared before the copy object so that it outlives it.
  ui.resolver = &answers;
  PatientsCopy copy(work(), copySettings, ui);
  ASSERT_TRUE(copy.copyListedStudies(folder, patient, listed)) << (errors.empty() ? "" : errors[0].toStdString());
  // One step at the start and one after each of the three studies, rounded to the nearest: 33.3
  // gives 33, 66.7 gives 67.
  EXPECT_EQ(progress, (std::vector<int>{0, 33, 67, 100}));
  EXPECT_EQ(notes, std::vector<QString>{"Копирование завершено!"});
  {
    // The block closes this connection before the second copy works on the same file.
    auto t = target(folder);
    EXPECT_EQ(talvesk::test::count(*t, "SELECT COUNT(*) FROM study WHERE id IN (11, 12, 13)"), 3);
  }
  // Again into the same database: each study is found there and asked about.
  EXPECT_TRUE(copy.copyListedStudies(folder, patient, listed));
  // One question for each study, since all three kept their numbers and meet themselves in the
  // target. Skipping them still counts as success.
  EXPECT_EQ(answers.asked, 3);
  // No listed studies: the bar stays at 0, and the message.
  progress.clear();
  EXPECT_TRUE(copy.copyListedStudies(folder, patient, {}));
  EXPECT_EQ(progress, std::vector<int>{0});
}

TEST_F(PatientsCopyTest, TheSelectedStudyTakesTheTargetsNextNumber) {
  const int s = addStudy(7);
  const fs::path folder = prog.path() / "out";
  fs::create_directories(folder);
  PatientsCopy copy(work(), copySettings, ui);
  // Study number 0 means that nothing is selected; the user gets a message through notify, not an
  // error.
  EXPECT_FALSE(copy.copySelectedStudy(folder, 0));
  EXPECT_EQ(notes, std::vector<QString>{"Выберите ЭКГ для копирования!"});
  ASSERT_TRUE(copy.copySelectedStudy(folder, s)) << (errors.empty() ? "" : errors[0].toStdString());
  auto t = target(folder);
  EXPECT_EQ(talvesk::test::count(*t, "SELECT COUNT(*) FROM study"), 1);
  // Unlike the copy of a list, which keeps the numbers, the single study is numbered by the
  // target, so 7 must not appear there.
  EXPECT_EQ(talvesk::test::count(*t, "SELECT COUNT(*) FROM study WHERE id = 7"), 0);
}

TEST_F(PatientsCopyTest, APatientIntoAFolderMadeForItAndAFolderAlreadyHoldingADatabase) {
  addStudy(21);
  addStudy(22);
  // A long recording of the patient: its samples live in its folder, so it is left out.
  setStudy(work(), addStudy(23), {{"dlit", 1}, {"refer", dlit("REC")}});
  // Neither this folder nor its parent exists yet, so the copy of a patient has to make both
  // levels.
  const fs::path folder = prog.path() / "new" / "patient";
  PatientsCopy copy(work(), copySettings, ui);
  // The selected study's copy does not make a folder.
  EXPECT_FALSE(copy.copySelectedStudy(folder, 21));
  // Refused because the folder itself is missing. In the test above the folder existed without a
  // database, and the same command succeeded.
  EXPECT_EQ(notes.back(), "База данных в указанном каталоге не существует");
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_TRUE(copy.copyPatient(folder, patient)) << (errors.empty() ? "" : errors[0].toStdString());
  // The left-out recording is counted so that the caller can report it; it does not make the copy
  // fail.
  EXPECT_EQ(copy.longRecordings(), 1);
  EXPECT_TRUE(fs::is_regular_file(folder / "W12.fdb"));  // the folder made, the template copied into it
  {
    auto t = target(folder);
    EXPECT_EQ(talvesk::test::count(*t, "SELECT COUNT(*) FROM study"), 2);
    // With the two copied studies removed, the count below comes from the selected study alone.
    talvesk::test::run(*t, "DELETE FROM study");
  }
  // The database there is used as it is, not replaced by the template.
  ASSERT_TRUE(copy.copySelectedStudy(folder, 21));
  auto t = target(folder);
  EXPECT_EQ(talvesk::test::count(*t, "SELECT COUNT(*) FROM study"), 1);
  // The count belongs to the latest command, so the 1 left by the patient's copy must be gone.
  EXPECT_EQ(copy.longRecordings(), 0);
}

TEST_F(PatientsCopyTest, AMissingTemplateEndsTheCommandWithItsError) {
  addStudy(5);
  // Changed before the copy object is made. The folder exists but has no database, so the command
  // needs the template and has to fail there.
  copySettings.templateFile = prog.path() / "no-template.fdb";
  const fs::path folder = prog.path() / "out";
  fs::create_directories(folder);
  PatientsCopy copy(work(), copySettings, ui);
  EXPECT_FALSE(copy.copySelectedStudy(folder, 5));
  // Exactly one message: the failure is reported through the error callback and not repeated on
  // the way out.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(notes.empty());  // no "Копирование завершено!"
}

}  // namespace
}  // namespace talvesk::holter
