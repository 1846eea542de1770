#pragma once
// The rules of patient entry that every registration window shares, without
// a screen: the validity tests of the birth fields, the entry checks with
// their messages and the field that takes the focus, the Enter rule of the
// blood pressures, the shared pick list (its items, columns and sizes, the
// symptom rule) and the patient card's checks. The widgets only show this.

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace talvesk::archive {

// The fields a check can send the focus to.
enum class EntryField { None, Surname, Name, Patronymic, BirthDay, BirthMonth, BirthYear, Gender };

struct EntryCheck {
  bool ok = true;
  QString message;  // information box with OK
  EntryField focus = EntryField::None;
};

// What the user typed.
struct EntryInput {
  QString surname;     // with OneString the whole name
  QString name;
  QString patronymic;
  QString birthYear;   // as typed, may be empty
  QString birthDay;
  QString birthMonth;
  int genderIndex = 0; // 0 "М", 1 "Ж", anything else none
};

// Not empty and 0..99 or 1000..9999; 1..31; 1..12.
bool IsBirthYearValid(const QString& text);
bool IsBirthDayValid(const QString& text);
bool IsBirthMonthValid(const QString& text);

// The year a typed birth year means: 0..99 take the century that keeps the
// birth in the past (the one rule of the program), four digits stay.
int fullBirthYear(int typed, int currentYear);

// Day, month and year make a calendar date that is not in the future. A
// refused date is written to the operations log (kind "CheckDate") through
// `log` as "d=<day> m=<month> y=<year as typed>".
bool CheckBirthDate(const EntryInput& in, const QDate& today,
                    const std::function<void(const QString& kind, const QString& text)>& log = {});

// The message of a birth date that makes no date or lies in the future.
extern const QString kBadBirthDateMessage;

// The entry frame's checks in order (surname, name, birth year, gender).
// Afterwards a birth day or month that is not valid becomes 1 and
// `onlyBirthYear` says so.
EntryCheck CheckRequiredFields(EntryInput& in, bool oneString, bool* onlyBirthYear);

// The patient data dialog's checks: also the patronymic (without OneString).
EntryCheck CheckPatientDialog(EntryInput& in, bool oneString, bool* onlyBirthYear);

// The patient card's checks for a new patient (plain message, the card stays).
EntryCheck CheckNewPatientCard(const EntryInput& in);

// Enter in the systolic field: true to the constitution, false to the
// diastolic field. Enter in the diastolic field: true when it moves on.
bool systolicEnterSkipsDiastolic(int systolic);
bool diastolicEnterMovesOn(int systolic, int diastolic);

// The pick list "Список" (kinds 0 areas, 1 doctors, 2 medicaments,
// 3 referral diagnoses, 4 symptoms, 5 departments).
enum class ListKind { Areas = 0, Doctors = 1, Medicaments = 2, Diagnoses = 3, Symptoms = 4, Departments = 5 };

extern const std::array<QString, 10> kMedicamentNames;  // 0 empty, 1..9
extern const std::array<QString, 5> kSymptomNames;      // 0 "Отсутствуют", 1..4

struct PickList {
  ListKind kind = ListKind::Areas;
  QStringList items;        // "0. ...", then "n. name"
  std::vector<bool> enabled;
  int columns = 1;
  QString formCaption, listCaption;
  bool manualInput = false;  // "Печатать вручную" is offered
  // Sizes of the shown window.
  int clientWidth = 0, listWidth = 0, clientHeight = 0;
};

// The radio group keeps a column count between 1 and 16 it is given.
int pickListColumns(int sourceCount);

// Fills the list for a kind from its source names (unused for medicaments
// and symptoms).
PickList SetListKind(ListKind kind, const QStringList& source);

// The selectable position: `position` when it exists and is enabled, else 0.
int SetChosenIndex(const PickList& list, int position);

// The preselected position of a named field: 1 + the position of the trimmed
// text among the trimmed names (exact), else 0.
int preselectByName(const QStringList& names, const QString& text);
// Of a coded field: 1 + the position of the code among the codes, else 0.
int preselectByCode(const std::vector<int>& codes, int code);

// The symptom check list: ticking "Отсутствуют" unticks the others, ticking
// another unticks it, a third tick is taken back.
void tickSymptom(std::array<bool, 5>& ticks, int position);

// The symptom field after the list: its text and the two codes (0 unfilled).
struct Symptoms {
  QString text;
  int anam1 = 0, anam2 = 0;
};
Symptoms symptomsOf(const std::array<bool, 5>& ticks);

}  // namespace talvesk::archive
