#pragma once
// TFrPacientInfoEdit: the patient and referral entry panel every
// registration window and the patient data dialog embed. It lays its rows
// out from the settings, shows a record and writes it back (PatientForm.h),
// runs the entry checks with their messages and focus (PatientEntry.h) and
// offers the reference pick-ups through the shared pick list. The host owns
// the saving.

#include <QWidget>

#include <array>
#include <functional>
#include <map>

#include "archive/HospitalPreset.h"
#include "archive/PatientForm.h"
#include "archive/PatientSearch.h"
#include "archive/ReferralLookup.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;

namespace talvesk {
class TPacientInfo;
namespace app {
class IMessages;
}
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

class TFTalvLists;

class TFrPacientInfoEdit : public QWidget {
  Q_OBJECT
 public:
  // `lists` is the shared pick list window; `work` the work database.
  TFrPacientInfoEdit(db::Connection& work, app::IMessages& messages, TFTalvLists& lists, QWidget* parent = nullptr);

  // Lays the rows out; returns the frame's height.
  int ApplySettings(const EntryFrameSettings& settings, const QString& ownerOrganization = {});
  void setReferenceLists(ReferenceLists lists) { m_lists = std::move(lists); }
  const ReferenceLists& referenceLists() const { return m_lists; }

  // Next study number, today's date and time, every field empty.
  bool ClearForNewStudy(const QDateTime& now);
  void ShowPacient(const TPacientInfo& record, bool cardiographListMode = false);
  // False (with the reason in a message box) when the record was not written.
  bool StorePacient(TPacientInfo& record, const StoreOptions& options);
  // The entry checks; a refusal shows its message and focuses its field.
  bool CheckRequiredFields(bool* onlyBirthYear);
  // The patient data dialog's stricter checks, the same way.
  bool CheckPatientDialog(bool* onlyBirthYear);
  bool CheckBirthDate();
  bool SetDiagnosis1(int code);
  bool SetDiagnosis2(int code);
  int diagnosis1() const { return m_diagn[0]; }
  int diagnosis2() const { return m_diagn[1]; }
  void SetOnEntryComplete(std::function<void()> handler) { m_onEntryComplete = std::move(handler); }
  // A patient found by the patient search (nothing found: the typed text as
  // the name and every other field emptied).
  void fillFromSearch(const FoundPatient* found, const QString& typed);
  // What the search button does; the host decides.
  std::function<void()> onSearch;
  // What "Получить направления по номеру карты" does with the typed card; the
  // host decides (it asks the hospital system and fills the registration).
  std::function<void(const QString& card)> onGetOrder;
  // What the card button "Заполнить" does with the typed card (the host
  // shows the button where the card lookup is installed).
  std::function<void(const QString& card)> onGetXMLByCard;
  // The patient, birth date and referring doctor of a referral.
  void fillFromReferral(const exchange::ReferralPatientFields& f);
  // The hospital system's patient: each field with a value is set and locked.
  void applyPreset(const EntryPreset& preset);
  // Every field a preset locked is editable again (a new study).
  void UnlockPacientFields();

  EntryValues values() const;
  QWidget* row(EntryRow r) const { return m_rows[static_cast<std::size_t>(r)]; }
  QWidget* fieldOf(EntryField f) const;

  // The pick-ups, as the buttons call them.
  void pickArea();
  void pickOtdel();
  void pickDoctor();
  void pickMedic();
  void pickDiagnosis(int which);  // 0 or 1
  void pickSymptoms();

  QLabel *LblOwner, *LblNum, *lDate, *lTime, *LblFIO, *LblArea;
  QDateEdit* EditDate;
  QTimeEdit* EditTime;
  QPushButton *RzBitBtn3, *btnGetOrder, *btnGetXMLByCard;
  QLineEdit *ParusCard, *EditFIO, *EditName, *EditPantr, *EditBirthDay, *EditBirthMonth;
  QSpinBox* EditBirthYear;
  QComboBox *EditGender, *EditConstitution;
  QPushButton *BtnGender0, *BtnGender1;
  std::array<QPushButton*, 3> BtnConst{};
  QLineEdit *EdCard, *EditAddress, *EditWorkPlace, *EditPolicyNum, *EditOtdel, *EditArea, *EditDoctor, *EditADS,
      *EditADD, *EditMedic, *EditDiagn1, *EditDiagn2, *EditAnamnez;
  QToolButton *BtnOtdel, *BtnArea, *BtnDoctor, *BtnMedic, *BtnDiagn1, *BtnDiagn2, *BtnAnamnez;
  QCheckBox* chPacemaker;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* addRow(EntryRow r, const QString& label, std::initializer_list<QWidget*> widgets);
  QLineEdit* capitalEdit();
  QLineEdit* buttonEdit(QToolButton** button, const std::function<void()>& pick);
  void focusNext(QWidget* from);
  bool refuse(const EntryCheck& check);
  bool showDiagnosis(int which, int code);
  void placeList();
  void setFields(const EntryInput& in);
  void pickByName(ListKind kind, const QStringList& names, QLineEdit* field);
  std::optional<int> runList(ListKind kind, const QStringList& source, int preselected, QLineEdit* field);

  db::Connection& m_work;
  app::IMessages& m_messages;
  TFTalvLists& m_listWindow;
  EntryFrameSettings m_settings;
  ReferenceLists m_lists;
  std::array<QWidget*, static_cast<std::size_t>(EntryRow::Count)> m_rows{};
  std::map<QWidget*, QWidget*> m_enterNext;  // where Enter goes
  int m_medicCode = 0, m_anam1 = 0, m_anam2 = 0;
  std::array<int, 2> m_diagn{};
  std::function<void()> m_onEntryComplete;
  std::vector<QWidget*> m_presetLocked;
};

}  // namespace talvesk::archive
