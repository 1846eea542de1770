#pragma once
// The search conditions of the study list and how each condition control
// turns its input into a condition. None of this touches the database: the
// list query (StudyListQuery.h) turns the conditions into statement text of
// the program's own and named parameters.

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace talvesk::archive {

// The conditions of the panel "Условия поиска". For the reference ids, -1 is
// no condition, 0 the empty reference row ("-") and -2 a typed text that names
// no entry (a real condition that finds nothing).
struct TFilter {
  QString Name;  // trimmed, upper case
  int AreaId = -1;
  int OtdelId = -1;
  int DoctorId = -1;
  int BirthYear = -1;
  int Gender = -1;  // 0 female, 1 male
  int StartOn = 0;
  QDate StartDate;
  int EndOn = 0;
  QDate EndDate;
};

// The findings condition on the ten conclusion codes z1..z10.
struct FindingsCondition {
  std::vector<int> ResultFilterCodes;  // ascending; a final 0 marks "Норма" (41, 0) and "Отказ" (0)
  int ResultFilterGroup = 0;
  int ResultFilterItem = 0;

  // Any chosen code in any of the ten codes.
  bool anyCode() const {
    return (ResultFilterGroup > 0 || ResultFilterItem > 0) && !ResultFilterCodes.empty() &&
           ResultFilterCodes.back() > 0;
  }
  // z1 = the first code and z2..z10 all 0.
  bool onlyCode() const { return !ResultFilterCodes.empty() && ResultFilterCodes.back() == 0; }
};

// Everything the list query reads besides the list source.
struct SearchConditions {
  TFilter filter;
  QString CardFilter;
  bool Talvesk3Only = false;
  bool ServerSearch = false;
  bool OnlyConsult = false;
  FindingsCondition findings;
  int ListPacientID = 0;
  int ArchiveListSort = -1;  // 1 by name, else by number or date
};

// Stores the filter (the name trimmed and upper-cased) and gives the kind:
// 1 when any condition besides the name is set, 3 when only a name, else 0.
int SetSearchFilter(SearchConditions& s, const TFilter& f);

// The birth-year field: an empty text is no condition (-1); a two-digit
// year takes the program's century rule; a year outside 1880..2100 or a text
// that is no number is refused with its message and keeps the stored year.
struct BirthYearInput {
  std::optional<int> year;  // the new BirthYear when accepted
  QString error;            // "Должно быть число!" (error box)
  QString warning;          // "Задан некорректный год рождения" (warning box)
};
BirthYearInput parseBirthYear(const QString& text, int currentYear);

// The id a reference list (doctor, area, department) gives for what it
// shows: the chosen entry's id, 0 for the entry "-", -2 when the shown text
// is not the chosen entry's text, -1 when the text is empty.
int referenceId(int entryIndex, const QString& shownText, const QString& entryText, int entryId);

}  // namespace talvesk::archive
