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
#include "archive/Questionnaire.h"
#include "archive/ui/PatientDialogs.h"
#include "archive/ui/PatientEntryFrame.h"
#include "archive/ui/PatientSearchDialogs.h"
#include "archive/ui/TalvLists.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {
namespace {

using namespace std::chrono;

int argc = 1;
char appName[] = "test_patient_windows";
char* argv[] = {appName, nullptr};

// Runs `act` on the modal window once it is shown.
void whenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    act(w);
  });
}

// The application exists before the fixture's first widget.
struct WithApplication {
  WithApplication() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

class PatientWindows : public ::testing::Test, private WithApplication {
 protected:
  db::Connection& c() { return w.c(); }
  // A stored patient with one study; the record holds it.
  int storeStudy(std::string_view fio) {
    test::fillRecord(w.current, fio, year(1970) / 5 / 6, TSex::sMale, test::at(2024, 3, 5));
    store::SaveInfoResult r;
    QString error;
    EXPECT_TRUE(store::SaveInfo(c(), w.current, {}, test::testSettings(), nullptr, &r, &error)) << error.toStdString();
    w.current.PacientNum = static_cast<std::uint32_t>(r.studyId);
    return r.studyId;
  }
  test::ArchiveDb w;
  app::RecordingMessages messages;
  TFTalvLists lists;
};

TEST_F(PatientWindows, ThePatientDataDialogChecksThenRewritesThePatientAndStudy) {
  const int study = storeStudy("ИВАНОВ ИВАН ИВАНОВИЧ");
  int refreshed = 0;
  TFPacientInfoEdit dialog(w.current, c(), messages, lists, EntryFrameSettings{}, test::testSettings(),
                           [&refreshed] { ++refreshed; });
  dialog.show();
  QApplication::processEvents();
  TFrPacientInfoEdit& f = *dialog.PIEdit;
  EXPECT_EQ(f.EditFIO->text(), "ИВАНОВ");
  EXPECT_EQ(f.EditBirthDay->text(), "6");
  // An empty patronymic is refused with its message and focus.
  f.EditPantr->clear();
  dialog.BtnOkClick();
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "Пожалуйста, введите отчество пациента");
  EXPECT_TRUE(f.EditPantr->hasFocus() || QApplication::focusWidget() == nullptr);
  // Letters typed become capitals; a 29 February of a leap year is a date.
  f.EditPantr->setFocus();
  f.EditPantr->setText("");
  f.EditPantr->textEdited(QStringLiteral("петрович"));
  EXPECT_EQ(f.EditPantr->text(), "ПЕТРОВИЧ");
  f.EditFIO->setText("О'НИЛ-ПЕТРОВ");
  f.EditBirthDay->setText("29");
  f.EditBirthMonth->setText("2");
  f.EditBirthYear->setValue(1980);
  f.EditGender->setCurrentIndex(1);
  // A diagnosis typed by hand after "Печатать вручную".
  whenModal([this](QWidget*) { lists.BtnInput->click(); });
  f.pickDiagnosis(0);
  EXPECT_FALSE(f.EditDiagn1->isReadOnly());
  f.EditDiagn1->setText("МИОКАРДИТ");
  dialog.BtnOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(refreshed, 1);
  const auto rows = test::select(c(), "SELECT p.fam, p.pname, p.gender, p.birth_date, s.kd FROM study s "
                                      "JOIN pacient p ON p.id = s.pacient_id WHERE s.id = :id",
                                 {{"id", study}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("FAM").toString(), "О'НИЛ-ПЕТРОВ");
  EXPECT_EQ(rows[0].at("PNAME").toString(), "ПЕТРОВИЧ");
  EXPECT_EQ(rows[0].at("GENDER").toInt(), 0);
  EXPECT_EQ(rows[0].at("BIRTH_DATE").toDate(), QDate(1980, 2, 29));
  const int kd = test::scalar(c(), "SELECT kd FROM diagn WHERE name = 'МИОКАРДИТ'").toInt();
  EXPECT_GE(kd, 23);
  const QByteArray codes = rows[0].at("KD").toByteArray();
  ASSERT_GE(codes.size(), 2);
  EXPECT_EQ(static_cast<std::uint8_t>(codes[0]) | (static_cast<std::uint8_t>(codes[1]) << 8), kd);
}

TEST_F(PatientWindows, ThePickListKeepsTwoSymptomsAndTakesTheChosenArea) {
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
  frame.EditArea->setText("УЧАСТОК 1");
  whenModal([this](QWidget*) {
    EXPECT_EQ(lists.GetChosenIndex(), 1);  // the field's text preselected
    ASSERT_EQ(lists.items->buttons().size(), 3);
    lists.items->button(2)->click();
    lists.BtnOk->click();
  });
  frame.pickArea();
  EXPECT_EQ(frame.EditArea->text(), "УЧАСТОК 2");
  // Symptoms: a third tick is taken back; the field shows the two.
  whenModal([this](QWidget*) {
    for (int row : {1, 3, 4}) lists.chAnamnez->item(row)->setCheckState(Qt::Checked);
    EXPECT_EQ(lists.chAnamnez->item(4)->checkState(), Qt::Unchecked);
    lists.BtnOk->click();
  });
  frame.pickSymptoms();
  EXPECT_EQ(frame.EditAnamnez->text(), "Головокружение, Одышка");
  EXPECT_EQ(frame.values().anam1, 1);
  EXPECT_EQ(frame.values().anam2, 3);
}

TEST_F(PatientWindows, ThePatientCardRefusesANewPatientBornBefore1900) {
  PatientCard card("", "", "", QDate(), true, "", 0, 0, 0, false);
  TfmPatientProperties dialog(std::move(card), c(), messages, lists);
  PatientCardResult r;
  whenModal([&](QWidget*) {
    dialog.edPatientFAM->setText("СИДОРОВ");
    dialog.edPatientBirthDateDay->setText("3");
    dialog.edPatientBirthDateMonth->setText("4");
    dialog.edPatientBirthDateYear->setText("1899");
    dialog.bbOK->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.edPatientBirthDateYear->setText("1961");
    dialog.cbPatientGender->setCurrentIndex(1);
    dialog.bbOK->click();
  });
  ASSERT_TRUE(dialog.ExecuteNew(&r));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "Введите год рождения пациента");
  EXPECT_EQ(r.surname, "СИДОРОВ");
  EXPECT_EQ(r.birthDate, QDate(1961, 4, 3));
  EXPECT_FALSE(r.isMale);
}

TEST_F(PatientWindows, TheQuestionnaireIsSavedAndShownAgain) {
  const int study = storeStudy("ИВАНОВ ИВАН ИВАНОВИЧ");
  w.current.setADS(120);
  w.current.setADD(80);
  {
    TFAnketaEdit editor(w.current, c(), messages);
    editor.show();
    QApplication::processEvents();
    EXPECT_EQ(editor.eAD->text(), "120/80");
    EXPECT_EQ(editor.eRost->text(), "0");
    editor.eRost->setText("182");
    editor.cbOdyshka->setCurrentIndex(0);
    editor.RzBitBtn1Click();
  }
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
  whenModal([&](QWidget*) {
    search.eFIO->setText("ПЕТ%");  // a pattern letter is no wildcard
    EXPECT_EQ(search.DBGrid1->rowCount(), 0);
    search.eFIO->setText("ПЕТРОВ ПП");
    ASSERT_EQ(search.DBGrid1->rowCount(), 1);
    search.Button1->click();
  });
  EXPECT_EQ(search.exec(), QDialog::Accepted);
  EXPECT_EQ(frame.EditName->text(), "ПЁТР");
  EXPECT_EQ(frame.EdCard->text(), "K-17");
  EXPECT_EQ(frame.EditBirthMonth->text(), "7");

  ArchiveOperations operations(c(), w.data.path(), {});
  TFSearchPatientToAttach attach(c(), messages);
  whenModal([&](QWidget*) {
    attach.eFIO->setText("ПЕТРОВ");
    attach.eGender->setCurrentIndex(2);  // "М"
    ASSERT_EQ(attach.DBGrid1->rowCount(), 1);
    attach.Button1->click();
  });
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
    EXPECT_EQ(list.lvStArchive->item(0, 1)->text(), "ПЕТРОВ ПЁТР ");
    list.lvStArchive->setCurrentCell(0, 0);
    list.lvStArchiveDblClick();
  });
  EXPECT_EQ(list.exec(), QDialog::Accepted);
  EXPECT_EQ(list.SelectedPacientID, a);
}

}  // namespace
}  // namespace talvesk::archive
