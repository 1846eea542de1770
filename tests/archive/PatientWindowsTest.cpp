/*
 * Drives the patient entry windows, pick lists and searches through their real widgets and an
 * archive database, then checks the presets and the card lookup that supply patient data. The
 * window tests share a fixture holding the database, a recorder for messages and one pick-list
 * form that the dialogs borrow. A modal window blocks the test inside its exec call, so the clicks
 * are queued with whenModal before the call that opens the window, and the checks after it read
 * what the window left behind. The preset test works on plain values, and the card lookup tests
 * run a shell script as the lookup program.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include "ArchiveFixture.h"
#include "archive/ArchiveBatch.h"
#include "archive/CardLookup.h"
#include "archive/HospitalPreset.h"
#include "archive/Questionnaire.h"
#include "archive/ui/PatientDialogs.h"
#include "archive/ui/PatientEntryFrame.h"
#include "archive/ui/PatientSearchDialogs.h"
#include "archive/ui/TalvLists.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {
namespace {

using namespace std::chrono;

// QApplication keeps referring to argc and argv for as long as it lives, so they stand at
// namespace scope and not inside the constructor that creates it.
int argc = 1;
char appName[] = "test_patient_windows";
char* argv[] = {appName, nullptr};

// Runs `act` on the modal window once it is shown.
void whenModal(std::function<void(QWidget*)> act) {
  // A zero timer fires only when an event loop runs, here the loop of the modal window itself. The
  // call must therefore come before the one that opens the window, and it serves one opening. An
  // action that leaves the window open keeps the test waiting in exec.
  QTimer::singleShot(0, [act] {
    QWidget* w = QApplication::activeModalWidget();
    // ASSERT_NE returns from this lambda alone: the test is marked failed and `act` is skipped,
    // but the surrounding test goes on.
    ASSERT_NE(w, nullptr);
    act(w);
  });
}

// The application exists before the fixture's first widget.
struct WithApplication {
  WithApplication() {
    // Qt allows one application object per process, while a fixture is built anew for each test.
    // The first one creates it and later ones find it; it is never deleted, so it outlasts every
    // fixture.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

// Base classes are constructed before members, which is why WithApplication is a base: the widgets
// of `lists` could not be created without an application.
class PatientWindows : public ::testing::Test, private WithApplication {
 protected:
  db::Connection& c() { return w.c(); }
  // A stored patient with one study; the record holds it.
  int storeStudy(std::string_view fio) {
    test::fillRecord(w.current, fio, year(1970) / 5 / 6, TSex::sMale, test::at(2024, 3, 5));
    store::SaveInfoResult r;
    QString error;
    EXPECT_TRUE(store::SaveInfo(c(), w.current, {}, test::testSettings(), nullptr, &r, &error)) << error.toStdString();
    // The windows are given the record and no separate study id, so the id from SaveInfo is
    // written back into the record before a test opens one.
    w.current.PacientNum = static_cast<std::uint32_t>(r.studyId);
    return r.studyId;
  }
  test::ArchiveDb w;
  // Collects messages in `entries`, so a test can count them and compare their texts after a
  // refused OK.
  app::RecordingMessages messages;
  // One form serves every picker of the frames and dialogs; tests press its buttons directly while
  // it is the modal window.
  TFTalvLists lists;
};

TEST_F(PatientWindows, ThePatientDataDialogChecksThenRewritesThePatientAndStudy) {
  const int study = storeStudy("ИВАНОВ ИВАН ИВАНОВИЧ");
  int refreshed = 0;
  // The last argument is a callback that counts refreshes. It has to stay unused by the refused OK
  // and run once for the accepted one, so the count is 1 at the end.
  TFPacientInfoEdit dialog(w.current, c(), messages, lists, EntryFrameSettings{}, test::testSettings(),
                           [&refreshed] { ++refreshed; });
  // Shown without exec, so the test keeps control and can call the handlers itself. processEvents
  // lets the queued show events run before the fields are read.
  dialog.show();
  QApplication::processEvents();
  TFrPacientInfoEdit& f = *dialog.PIEdit;
  EXPECT_EQ(f.EditFIO->text(), "ИВАНОВ");
  EXPECT_EQ(f.EditBirthDay->text(), "6");
  // An empty patronymic is refused with its message and focus.
  f.EditPantr->clear();
  // A refusal leaves the dialog usable: the same object is corrected below and accepted by a
  // second call.
  dialog.BtnOkClick();
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "Пожалуйста, введите отчество пациента");
  // Without an active window Qt reports no focus widget at all, so that case is accepted too.
  EXPECT_TRUE(f.EditPantr->hasFocus() || QApplication::focusWidget() == nullptr);
  // Letters typed become capitals; a 29 February of a leap year is a date.
  f.EditPantr->setFocus();
  f.EditPantr->setText("");
  // setText does not emit textEdited, which Qt reserves for user input, so the signal is emitted
  // by hand. The field is empty at this moment; the capitals can only come from the handler.
  f.EditPantr->textEdited(QStringLiteral("петрович"));
  EXPECT_EQ(f.EditPantr->text(), "ПЕТРОВИЧ");
  // The apostrophe must pass through the SQL and come back unchanged, which the FAM check below
  // confirms.
  f.EditFIO->setText("О'НИЛ-ПЕТРОВ");
  f.EditBirthDay->setText("29");
  f.EditBirthMonth->setText("2");
  f.EditBirthYear->setValue(1980);
  f.EditGender->setCurrentIndex(1);
  // A diagnosis typed by hand after "Печатать вручную".
  whenModal([this](QWidget*) { lists.BtnInput->click(); });
  // Opens the pick list and returns once BtnInput has closed it. Only then may the field be typed
  // in; after a plain reset it is read-only.
  f.pickDiagnosis(0);
  EXPECT_FALSE(f.EditDiagn1->isReadOnly());
  f.EditDiagn1->setText("МИОКАРДИТ");
  dialog.BtnOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(refreshed, 1);
  // Starts from the study id and joins to the patient, so one row proves both tables were
  // rewritten. The columns are read in capitals, the form unquoted names take in the database.
  const auto rows = test::select(c(), "SELECT p.fam, p.pname, p.gender, p.birth_date, s.kd FROM study s "
                                      "JOIN pacient p ON p.id = s.pacient_id WHERE s.id = :id",
                                 {{"id", study}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("FAM").toString(), "О'НИЛ-ПЕТРОВ");
  EXPECT_EQ(rows[0].at("PNAME").toString(), "ПЕТРОВИЧ");
  // Index 1 of the combo box is stored as 0, so the column does not hold the list position. The
  // male patient of the search test is stored with 1.
  EXPECT_EQ(rows[0].at("GENDER").toInt(), 0);
  EXPECT_EQ(rows[0].at("BIRTH_DATE").toDate(), QDate(1980, 2, 29));
  // The typed text has become a row of diagn, with a code above 22 like the typed diagnosis of the
  // preset test.
  const int kd = test::scalar(c(), "SELECT kd FROM diagn WHERE name = 'МИОКАРДИТ'").toInt();
  EXPECT_GE(kd, 23);
  const QByteArray codes = rows[0].at("KD").toByteArray();
  ASSERT_GE(codes.size(), 2);
  // The code occupies the first two bytes of KD, low byte first: 300 would be the bytes 44 and 1,
  // and 44 | (1 << 8) gives 300. Without the casts a byte above 127 could be sign-extended and
  // spoil the result.
  EXPECT_EQ(static_cast<std::uint8_t>(codes[0]) | (static_cast<std::uint8_t>(codes[1]) << 8), kd);
}

TEST_F(PatientWindows, ThePickListKeepsTwoSymptomsAndTakesTheChosenArea) {
  // Both areas have to exist before fillReferenceLists reads the table, or the list would not
  // offer them.
  test::execProc(c(), "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 1"}});
  test::execProc(c(), "GET_AREA_ID", {{"IN_NAME", "УЧАСТОК 2"}});
  TFrPacientInfoEdit frame(c(), messages, lists);
  EntryFrameSettings s;
  s.AreaList = true;
  frame.ApplySettings(s);
  ReferenceLists refs;
  QString error;
  ASSERT_TRUE(fillReferenceLists(c(), false, &refs, &error));
  frame.setReferenceLists(refs);
  frame.show();
  // Set before the list opens, because the preselected entry is found from this text.
  frame.EditArea->setText("УЧАСТОК 1");
  whenModal([this](QWidget*) {
    EXPECT_EQ(lists.GetChosenIndex(), 1);  // the field's text preselected
    // Two areas give three buttons. УЧАСТОК 1 is at position 1 and УЧАСТОК 2 at position 2, so
    // position 0 is an extra entry ahead of the stored names.
    ASSERT_EQ(lists.items->buttons().size(), 3);
    lists.items->button(2)->click();
    lists.BtnOk->click();
  });
  frame.pickArea();
  EXPECT_EQ(frame.EditArea->text(), "УЧАСТОК 2");
  // Symptoms: a third tick is taken back; the field shows the two.
  whenModal([this](QWidget*) {
    // The order matters: rows 1 and 3 use up the two places, so the tick on row 4 is the one
    // undone, already within setCheckState.
    for (int row : {1, 3, 4}) lists.chAnamnez->item(row)->setCheckState(Qt::Checked);
    EXPECT_EQ(lists.chAnamnez->item(4)->checkState(), Qt::Unchecked);
    lists.BtnOk->click();
  });
  frame.pickSymptoms();
  EXPECT_EQ(frame.EditAnamnez->text(), "Головокружение, Одышка");
  // The values are the numbers of the ticked rows, while the field shows their names.
  EXPECT_EQ(frame.values().anam1, 1);
  EXPECT_EQ(frame.values().anam2, 3);
}

TEST_F(PatientWindows, ThePatientCardRefusesANewPatientBornBefore1900) {
  PatientCard card("", "", "", QDate(), true, "", 0, 0, 0, false);
  TfmPatientProperties dialog(std::move(card), c(), messages, lists);
  PatientCardResult r;
  // Both attempts run inside a single modal session. The first OK is refused for the year 1899,
  // the second closes the window and lets ExecuteNew return.
  whenModal([&](QWidget*) {
    dialog.edPatientFAM->setText("СИДОРОВ");
    dialog.edPatientBirthDateDay->setText("3");
    dialog.edPatientBirthDateMonth->setText("4");
    dialog.edPatientBirthDateYear->setText("1899");
    dialog.bbOK->click();
    // Had the refused OK closed the window, the corrections below would go to a dialog that is no
    // longer open.
    EXPECT_TRUE(dialog.isVisible());
    dialog.edPatientBirthDateYear->setText("1961");
    dialog.cbPatientGender->setCurrentIndex(1);
    dialog.bbOK->click();
  });
  ASSERT_TRUE(dialog.ExecuteNew(&r));
  // One message in all: the second OK raised none.
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "Введите год рождения пациента");
  EXPECT_EQ(r.surname, "СИДОРОВ");
  EXPECT_EQ(r.birthDate, QDate(1961, 4, 3));
  EXPECT_FALSE(r.isMale);
}

TEST_F(PatientWindows, TheQuestionnaireIsSavedAndShownAgain) {
  const int study = storeStudy("ИВАНОВ ИВАН ИВАНОВИЧ");
  // The pressures are set after the study was saved, so the 120/80 shown by the editor comes from
  // the record in memory.
  w.current.setADS(120);
  w.current.setADD(80);
  {
    // This editor is destroyed at the end of the block, so the second one cannot take anything
    // from its widgets.
    TFAnketaEdit editor(w.current, c(), messages);
    editor.show();
    QApplication::processEvents();
    EXPECT_EQ(editor.eAD->text(), "120/80");
    // With no questionnaire stored yet the field starts at 0, not empty.
    EXPECT_EQ(editor.eRost->text(), "0");
    editor.eRost->setText("182");
    editor.cbOdyshka->setCurrentIndex(0);
    editor.RzBitBtn1Click();
  }
  // The column is read and parsed apart from the editor, so saving is checked by itself and not
  // only by a window that might err the same way twice.
  const QByteArray stored = test::scalar(c(), "SELECT anketa FROM study WHERE id = :id", {{"id", study}}).toByteArray();
  const auto q = parseQuestionnaire(stored);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->Rost, "182");
  EXPECT_EQ(q->Odyshka, "да");
  TFAnketaEdit again(w.current, c(), messages);
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.eRost->text(), "182");
  EXPECT_EQ(again.cbOdyshka->currentText(), "да");
}

TEST_F(PatientWindows, TheSearchFillsTheFrameThatOpenedItAndTheAttachSearchMovesAStudy) {
  const int petrov = test::addPatient(c(), "ПЕТРОВ", "ПЁТР", "ПЕТРОВИЧ", 1, QDate(1952, 7, 8), {{"CARD", "K-17"}});
  const int study = storeStudy("ИВАНОВ ИВАН ИВАНОВИЧ");
  TFrPacientInfoEdit frame(c(), messages, lists);
  frame.ApplySettings({});
  TFSearchPacient search(c(), messages, frame, false);
  // The grid is refilled by each change of eFIO, so the row count can be checked right after
  // setText, with no search button.
  whenModal([&](QWidget*) {
    search.eFIO->setText("ПЕТ%");  // a pattern letter is no wildcard
    EXPECT_EQ(search.DBGrid1->rowCount(), 0);
    // A surname followed by two initials: П for ПЁТР and П for ПЕТРОВИЧ. The patient ИВАНОВ stored
    // above must not appear.
    search.eFIO->setText("ПЕТРОВ ПП");
    ASSERT_EQ(search.DBGrid1->rowCount(), 1);
    search.Button1->click();
  });
  EXPECT_EQ(search.exec(), QDialog::Accepted);
  EXPECT_EQ(frame.EditName->text(), "ПЁТР");
  EXPECT_EQ(frame.EdCard->text(), "K-17");
  EXPECT_EQ(frame.EditBirthMonth->text(), "7");

  ArchiveOperations operations(c(), w.data.path(), {});
  // This dialog only reports the chosen patient in AttachPacientID. The study is moved afterwards
  // by attachStudy, as a separate step.
  TFSearchPatientToAttach attach(c(), messages);
  whenModal([&](QWidget*) {
    attach.eFIO->setText("ПЕТРОВ");
    attach.eGender->setCurrentIndex(2);  // "М"
    ASSERT_EQ(attach.DBGrid1->rowCount(), 1);
    attach.Button1->click();
  });
  // ASSERT stops the test here on a cancelled dialog, so attachStudy never runs with a patient
  // nobody chose.
  ASSERT_EQ(attach.exec(), QDialog::Accepted);
  EXPECT_EQ(attach.AttachPacientID, petrov);
  ASSERT_TRUE(operations.attachStudy(study, attach.AttachPacientID));
  EXPECT_EQ(test::scalar(c(), "SELECT pacient_id FROM study WHERE id = :id", {{"id", study}}).toInt(), petrov);
}

TEST_F(PatientWindows, ThePatientListHandsBackTheChosenPatient) {
  const int a = test::addPatient(c(), "ПЕТРОВ", "ПЁТР", "");
  test::addStudy(c(), a);
  test::addPatient(c(), "ПЕТРОВА", "АННА", "");  // no study: not listed
  TFPacientsList list(c(), messages, {"ПЕТРОВ", "", ""}, nullptr);
  whenModal([&](QWidget*) {
    ASSERT_EQ(list.lvStArchive->rowCount(), 1);
    // The trailing space stays because the three name parts are joined with spaces even when the
    // patronymic is empty.
    EXPECT_EQ(list.lvStArchive->item(0, 1)->text(), "ПЕТРОВ ПЁТР ");
    // The double-click handler is called without a mouse event that would select a row, so the
    // current cell is set first.
    list.lvStArchive->setCurrentCell(0, 0);
    list.lvStArchiveDblClick();
  });
  EXPECT_EQ(list.exec(), QDialog::Accepted);
  EXPECT_EQ(list.SelectedPacientID, a);
}

// The hospital system's patient in the entry frame: every field with a value
// is set and locked, the empty ones stay open, and a new study opens them all.
TEST_F(PatientWindows, AStartUpPatientFillsAndLocksTheFrameAndANewStudyOpensItAgain) {
  TFrPacientInfoEdit frame(c(), messages, lists);
  frame.ApplySettings({});
  // Clearing comes before the preset. In the other order it would open the fields the preset had
  // locked, as the end of this test shows.
  ASSERT_TRUE(frame.ClearForNewStudy(QDateTime(QDate(2026, 2, 3), QTime(9, 0))));
  exchange::StartXmlObject o;
  o.Fio = "Смирнова Анна Петровна";
  o.Birthday = "03.02.1961";
  o.Pol = "F";
  o.Amcart = "MH-4711";
  o.Doctor = " петров ";
  o.Diagnosys = "ИБС";
  o.Constitution = "астеник";
  // A pressure of 0 counts as no value: EditADD stays empty and open, while 120 fills and locks
  // EditADS.
  o.ADS = 120;
  o.ADD = 0;
  frame.applyPreset(presetFromStartXml(o, false, false));

  const EntryValues v = frame.values();
  // The one string in Fio is split into three fields and put in capitals.
  EXPECT_EQ(v.fio, "СМИРНОВА");
  EXPECT_EQ(v.name, "АННА");
  EXPECT_EQ(v.pantr, "ПЕТРОВНА");
  // The parts of 03.02.1961 lose their leading zeros, giving 3 and 2.
  EXPECT_EQ(v.birthDay, "3");
  EXPECT_EQ(v.birthMonth, "2");
  EXPECT_EQ(v.birthYear, "1961");
  EXPECT_EQ(v.gender, 1);
  EXPECT_EQ(v.card, "MH-4711");
  EXPECT_EQ(v.doctor, "ПЕТРОВ");
  EXPECT_EQ(v.constitution, 2);
  EXPECT_EQ(v.ads, "120");
  EXPECT_EQ(v.add, "");
  EXPECT_FALSE(v.pacemaker);
  // -1 says that no list entry was picked; the diagnosis exists only as text until StorePacient
  // gives it a code.
  EXPECT_EQ(v.diagn1, -1);
  EXPECT_EQ(v.diagn1Text, "ИБС");
  for (QLineEdit* locked : {frame.EditFIO, frame.EditName, frame.EditPantr, frame.EdCard, frame.EditDoctor,
                            frame.EditDiagn1, frame.EditADS, frame.EditBirthDay, frame.EditBirthMonth})
    EXPECT_TRUE(locked->isReadOnly()) << locked->text().toStdString();
  for (QLineEdit* open : {frame.EditAddress, frame.EditADD, frame.EditOtdel, frame.EditWorkPlace})
    EXPECT_FALSE(open->isReadOnly());
  // Line edits are locked by making them read-only, the other widgets by disabling them. Gender
  // has both a combo box and a button, and both must be closed.
  EXPECT_FALSE(frame.EditGender->isEnabled());
  EXPECT_FALSE(frame.BtnGender0->isEnabled());
  EXPECT_FALSE(frame.EditBirthYear->isEnabled());
  EXPECT_FALSE(frame.EditConstitution->isEnabled());

  // The typed diagnosis is stored under a code of its own.
  TPacientInfo record;
  // The time and the current year are passed in, so the outcome does not depend on the day the
  // test runs.
  StoreOptions so;
  so.now = QDateTime(QDate(2026, 2, 3), QTime(9, 1));
  so.currentYear = 2026;
  ASSERT_TRUE(frame.StorePacient(record, so));
  EXPECT_GT(record.DiagnosCode1(), 22);

  ASSERT_TRUE(frame.ClearForNewStudy(QDateTime(QDate(2026, 2, 3), QTime(9, 5))));
  for (QLineEdit* e : {frame.EditFIO, frame.EditName, frame.EdCard, frame.EditDoctor, frame.EditADS})
    EXPECT_FALSE(e->isReadOnly());
  EXPECT_TRUE(frame.EditGender->isEnabled());
  EXPECT_TRUE(frame.EditBirthYear->isEnabled());
  EXPECT_TRUE(frame.EditDiagn1->isReadOnly());  // a diagnosis is picked again, not typed
}

// Preset fields are optional: one without a value leaves its widget open, while one with a value,
// 0 included, is an entry.
TEST(HospitalPreset, StartUpPatientAndReferralValues) {
  exchange::StartXmlObject o;
  o.Fio = "Иванов Иван";
  o.Pol = "М";
  o.Birthday = "00.00.1950";
  o.Area = "участок 3";
  o.Palata = "палата 7";
  o.Medic = "Хинидин";
  o.IWR = 1;
  EntryPreset p = presetFromStartXml(o, true, true);
  EXPECT_TRUE(p.pacemaker);
  // The full name stays whole and as written, with `name` unset; splitting and capitals are left
  // to the frame.
  EXPECT_EQ(p.fio, "Иванов Иван");
  EXPECT_FALSE(p.name);
  EXPECT_EQ(p.gender, 0);
  EXPECT_EQ(p.birthYear, "1950");
  EXPECT_FALSE(p.birthMonth);  // a part of 0 stays open
  EXPECT_FALSE(p.birthDay);
  EXPECT_EQ(p.area, "ПАЛАТА 7");
  // The last flag picks the source of the area: true takes Palata, false takes Area.
  EXPECT_EQ(presetFromStartXml(o, true, false).area, "УЧАСТОК 3");
  EXPECT_EQ(p.medicCode, 2);
  EXPECT_FALSE(p.constitution);  // no constitution named: the choice stays open
  // НЕИЗВЕСТНО is a stated answer and gives 0, unlike the missing value above.
  o.Constitution = "НЕИЗВЕСТНО";
  EXPECT_EQ(presetFromStartXml(o, true, true).constitution, 0);
  o.Pol = "Ж";
  EXPECT_EQ(presetFromStartXml(o, true, true).gender, 1);

  exchange::TParusObject parus;
  parus.EncounterID = "MH-9";
  parus.Address = "Тверь, ул. Мира, 5";
  parus.DiagnosisCode = "I20.8";
  exchange::ReferralPatientFields f;
  f.fio = "Сидоров";
  f.name = "Пётр";
  f.pantr = "Ильич";
  f.gender = 0;
  f.birthYear = "1961";
  f.birthMonth = "02";
  f.birthDay = "03";
  f.doctor = "КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА";
  f.birthFilled = true;
  // The preset joins two sources: card, address and diagnosis code come from `parus`, the person,
  // birth date and doctor from `f`. The month 02 becomes 2.
  p = presetFromReferral(parus, f, false);
  EXPECT_EQ(p.card, "MH-9");
  EXPECT_EQ(p.address, "Тверь, ул. Мира, 5");
  EXPECT_EQ(p.diagnosis, "I20.8");
  EXPECT_EQ(p.birthMonth, "2");
  EXPECT_EQ(p.doctor, "КУЗНЕЦОВА МАРИЯ ОЛЕГОВНА");
  // An unreadable birth time: name and gender only.
  f.birthFilled = false;
  // `f` still holds the year and the doctor's name, so the flag alone withholds both.
  p = presetFromReferral(parus, f, false);
  EXPECT_FALSE(p.birthYear);
  EXPECT_FALSE(p.doctor);
}

// The card lookup through a stand-in lookup program that notes its arguments
// and, for card 4711 only, leaves the patient file and ends with 0.
class CardLookupTest : public ::testing::Test, private WithApplication {
 protected:
  CardLookupTest() {
    const auto program = dir / "Run_app" / "Run_check_number";
    // Each run appends its argument to args.txt, which thus records how often the program ran and
    // with what. Any card but 4711 ends with 3 before a file is written.
    test::writeFile(program, "#!/bin/sh\n"
                             "printf '%s\\n' \"$1\" >> \"" + (dir / "args.txt").string() + "\"\n"
                             "[ \"$1\" = 4711 ] || exit 3\n"
                             "mkdir -p \"" + (dir / "xml").string() + "\"\n"
                             "cat > \"" + (dir / "xml" / "4711.xml").string() + "\" <<'END'\n"
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><Code/><DataPacient><Amcart>4711</Amcart>"
                             "<Fio>Орлов Олег Ильич</Fio><Birthday>05.06.1970</Birthday><Pol>М</Pol>"
                             "<AD>130.85</AD></DataPacient></ROOT>\n"
                             "END\n"
                             "exit 0\n");
    // The script was written as an ordinary file and needs the execute permission before it can be
    // launched.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  CardLookupResult lookup(const QString& card) {
    return btnGetXMLByCardClick(card, dir.path(), launcher, [this](const QString& m) { told << m; });
  }
  test::TempDir dir;
  // Must follow `dir`: members are initialised in order of declaration, and the launcher takes its
  // path.
  platform::ProgramLauncher launcher{dir.path()};
  QStringList told;
};

TEST_F(CardLookupTest, AFoundCardFillsFromTheFileTheProgramLeft) {
  EXPECT_TRUE(cardLookupInstalled(dir.path()));
  const CardLookupResult r = lookup(" 4711 ");
  ASSERT_TRUE(r.patient);
  EXPECT_EQ(r.file, dir / "xml" / "4711.xml");
  EXPECT_EQ(r.patient->Fio, "Орлов Олег Ильич");
  // The single AD value 130.85 is split at the point into 130 and 85.
  EXPECT_EQ(r.patient->ADS, 130);
  EXPECT_EQ(r.patient->ADD, 85);
  // One line without spaces: the program ran once, with the card trimmed.
  EXPECT_EQ(test::readFile(dir / "args.txt"), "4711\n");
  EXPECT_TRUE(told.isEmpty());
}

TEST_F(CardLookupTest, NothingChangesWithoutAFoundCard) {
  EXPECT_FALSE(lookup("").patient);
  EXPECT_EQ(told, QStringList{QString::fromUtf8(kEnterCardMessage)});
  // The program refuses the card: no file, no message.
  EXPECT_FALSE(lookup("1234").patient);
  // Cards that would name a file outside xml/ do not run the program.
  for (const char* hostile : {"../4711", "a/b", "..", "x\\y"}) EXPECT_FALSE(lookup(hostile).patient) << hostile;
  EXPECT_EQ(test::readFile(dir / "args.txt"), "1234\n");
  // Only the empty card was answered with a message; the refused names pass silently.
  EXPECT_EQ(told.size(), 1);
  EXPECT_FALSE(cardLookupInstalled(dir / "elsewhere"));
}

}  // namespace
}  // namespace talvesk::archive
