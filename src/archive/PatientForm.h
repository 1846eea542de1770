#pragma once
// The patient entry frame without a screen: which rows it shows and where
// they stand, the reference lists its pick-ups offer, the names of referral
// diagnoses, and the two directions between a record and the typed fields.
// Writing the fields back checks everything first, so a record is either
// fully written or left as it was. The patient card's state lives here too.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "archive/PatientEntry.h"

namespace talvesk {
class TPacientInfo;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

// The rows of the frame, top to bottom.
enum class EntryRow {
  Owner, Num, Date, Time, Parus, FIO, Name, Pantr, BirthYear, Gender, Card, Address, WorkPlace, PolicyNum, Otdel,
  Area, Doctor, ADS, ADD, Constitution, Medic, Pacemaker, Diagn1, Diagn2, Anamnez, Count
};

// The settings and option flags the frame's layout and pick-ups read.
struct EntryFrameSettings {
  bool OneString = false, ParusFusion = false, IncreaseDataForm = false, VvOtdel = false;
  bool VvDiagnos = true, VvDiagnos2 = true, VvSimptom = true, VvPalata = false;
  bool ManualAreaInput = false, SelectPalata = true;
  // Option flags ARTERIALPRESSURE, MEDICAMENTS, ADDRESS, POLICYNUM,
  // USEAREALIST, USEDOCTORSLIST, WORKPLACE, CARD.
  bool Pressure = false, Medicaments = false, Address = false, PolicyNum = false, AreaList = false,
       DoctorList = false, WorkPlace = false, Card = false;
  bool mainMenuMode = false;  // the working mode is the main menu: no owner and number lines
  bool hospitalMode = false;  // started with -PARUS or -STARTXML
};

struct RowPlace {
  bool shown = false;
  int top = 0, height = 0;
};

// Each shown row gets the running top and 28 pixels (35 for the entry rows
// from the referral row on with IncreaseDataForm); hidden rows take no room.
// `height` receives the frame's height.
std::vector<RowPlace> layoutRows(const EntryFrameSettings& s, int* height);

// The reference lists of the pick-ups, read afresh each time a host shows.
struct ReferenceLists {
  QStringList otdels, areas, doctors;
  QStringList diagnoses;      // the built-in referral diagnoses, then the stored ones by name
  std::vector<int> diagnosisCodes;
};
bool fillReferenceLists(db::Connection& c, bool withOtdels, ReferenceLists* out, QString* error);

// The text a referral diagnosis code shows: -1 empty, 1..22 the built-in
// name, 0 and other codes below 23 "Обследование", above that the stored name.
bool diagnosisName(db::Connection& c, int code, QString* name, QString* error);

// The code of a diagnosis typed by hand: the stored one of that name (in
// capitals) or a new one; 0 for an empty text.
bool typedDiagnosisCode(db::Connection& c, const QString& text, int* code, QString* error);

// The doctor names as the pick-up reads them again at the moment of the choice.
bool doctorNames(db::Connection& c, QStringList* names, QString* error);

// What the frame's fields hold.
struct EntryValues {
  int studyNumber = 0;
  QDateTime input;
  QString fio, name, pantr;  // with OneString the whole name in fio
  QString birthYear, birthDay, birthMonth;
  int gender = 0;            // 0 "М", 1 "Ж"
  QString card, address, workPlace, policy, otdel, area, doctor;
  QString ads, add;
  int constitution = 0;
  int medicCode = 0;
  int anam1 = 0, anam2 = 0;
  bool pacemaker = false;
  int diagn1 = 0, diagn2 = 0;   // -1 typed by hand
  QString diagn1Text, diagn2Text;

  EntryInput entryInput() const;
};

// The fields of a record (symptoms and the pacemaker box are not taken).
// Birth day and month stay empty in the cardiograph list modes.
EntryValues showPacient(const TPacientInfo& record, bool oneString, bool cardiographListMode);

struct StoreOptions {
  bool inputFromEdits = false;  // the edited date and time become the input date
  QDateTime now;
  int currentYear = 0;
};

// Writes the fields into the record. Nothing of the record changes when the
// birth date makes no date or a typed diagnosis cannot be resolved.
bool storePacient(const EntryValues& v, TPacientInfo& record, db::Connection& c, const StoreOptions& o,
                  QString* error);

// The patient card "Данные пациента": its fields and whether anything changed.
struct PatientCardData {
  QString surname, name, patronymic, address;
  QString birthDay, birthMonth, birthYear;
  int gender = 0;  // 0 "М", 1 "Ж"
  int constitution = 0;
  int diagn1 = 0, diagn2 = 0;
  bool pacemaker = false;
};
struct PatientCardResult {
  QString surname, name, patronymic, address;
  QDate birthDate;
  bool isMale = true;
  int constitution = 0, diagn1 = 0, diagn2 = 0;
};

class PatientCard {
 public:
  PatientCard(const QString& surname, const QString& name, const QString& patronymic, const QDate& birthDate,
              bool isMale, const QString& address, int constitution, int diagn1, int diagn2, bool editMode);

  PatientCardData& data() { return m_data; }
  bool editMode() const { return m_editMode; }
  void changed() { m_changed = true; }
  // Unticking the pacemaker box takes back a diagnosis 21.
  void setPacemaker(bool on);
  // OK: the check's message, or an empty text when the card closes. An edit
  // needs a real birth date too; a new patient needs every field.
  QString ok();
  void cancel() { m_accepted = false; }
  // The values when the card was accepted (in edit mode: and changed).
  bool result(PatientCardResult* out) const;

 private:
  PatientCardData m_data;
  bool m_editMode;
  bool m_changed = false;
  bool m_accepted = false;
};

}  // namespace talvesk::archive
