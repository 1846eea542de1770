#pragma once
// The modal patient windows outside a registration: "Паспортные данные
// пациента" (the entry frame over the current record; saves the patient and
// study rows), the patient card "Данные пациента" (returns the values, the
// caller stores them) and the questionnaire "Редактор анкеты пациента".

#include <QDialog>

#include <functional>

#include "archive/PatientForm.h"
#include "archive/Questionnaire.h"
#include "database/store/StoreContext.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace talvesk {
class TPacientInfo;
namespace app {
class IMessages;
class WorkstationState;
}
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

class TFTalvLists;
class TFrPacientInfoEdit;

class TFPacientInfoEdit : public QDialog {
  Q_OBJECT
 public:
  // `afterSave` refreshes the archive list once the rows were written.
  TFPacientInfoEdit(TPacientInfo& record, db::Connection& work, app::IMessages& messages, TFTalvLists& lists,
                    EntryFrameSettings settings, store::StoreSettings storeSettings,
                    std::function<void()> afterSave, QWidget* parent = nullptr);

  TFrPacientInfoEdit* PIEdit = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  void BtnOkClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TPacientInfo& m_record;
  db::Connection& m_work;
  app::IMessages& m_messages;
  EntryFrameSettings m_settings;
  store::StoreSettings m_storeSettings;
  std::function<void()> m_afterSave;
};

class TfmPatientProperties : public QDialog {
  Q_OBJECT
 public:
  TfmPatientProperties(PatientCard card, db::Connection& work, app::IMessages& messages, TFTalvLists& lists,
                       QWidget* parent = nullptr);

  bool ExecuteEdit(PatientCardResult* out);
  bool ExecuteNew(PatientCardResult* out);

  QLineEdit *edPatientFAM, *edPatientName, *edPatientPName, *edPatientAddress;
  QLineEdit *edPatientBirthDateDay, *edPatientBirthDateMonth, *edPatientBirthDateYear;
  QComboBox *cbPatientGender, *EditConstitution;
  QLineEdit *EditDiagn1, *EditDiagn2;
  QPushButton *BtnDiagn1, *BtnDiagn2;
  QCheckBox* chPacemaker;
  QPushButton *bbOK, *bbCancel;

  void pickDiagnosis(int which);

 private:
  void showDiagnoses();
  void toCard();

  PatientCard m_card;
  db::Connection& m_work;
  app::IMessages& m_messages;
  TFTalvLists& m_lists;
  ReferenceLists m_refs;
  bool m_filling = false;
};

class TFAnketaEdit : public QDialog {
  Q_OBJECT
 public:
  TFAnketaEdit(const TPacientInfo& record, db::Connection& work, app::IMessages& messages, QWidget* parent = nullptr);

  QLineEdit *eFIO, *eRost, *eVes, *eAD, *eZabolevaniya, *eZhaloby, *eBol;
  QComboBox *cbBolCharacter, *cbOdyshka;
  QPushButton* RzBitBtn1;

  void RzBitBtn1Click();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  const TPacientInfo& m_record;
  db::Connection& m_work;
  app::IMessages& m_messages;
};

// Lets the frame's "Получить направления по номеру карты" ask the hospital
// system with the settings of `state`: the referrals are stored below the
// program folder, the last one read becomes the state's referral and exchange
// file, and the frame shows its patient and doctor.
// `cardiomoduleNumber` reads the attached cardiomodule's number for the
// result document (none: -1).
void bindReferralLookup(TFrPacientInfoEdit& frame, app::WorkstationState& state, db::Connection& work,
                        std::function<int()> cardiomoduleNumber = {});

}  // namespace talvesk::archive
