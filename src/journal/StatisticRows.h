#pragma once
// The examination statistics rows: one row of table statistic per finished
// examination, and the readings the statistics window makes of them (the
// years, the rows of a year, the area and doctor names the rows use).
//
// A row names no study and no patient: the day of the examination, the
// patient's birth year and sex, the area and the referring doctor by their
// reference ids, the ten answer codes of the automatic conclusion and the
// institution. Areas and doctors that the reference tables do not hold yet
// are added by the insertion (GET_AREA_ID, GET_DOCTOR_ID).
//
// Failures are returned as false (or no value) with the reason; nothing throws.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/PacientInfo.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::journal {

// Whole days since 30 December 1899 (1 January 2004 is 37987).
int dayNumber(const QDate& date);
QDate dateOfDayNumber(int day);

// What one row is made of, as the work place hands it over.
struct Examination {
  int birthYear = 0;  // four digits
  bool male = false;
  QDateTime when;     // the study's date and time
  QString area;
  QString doctor;
  std::array<std::uint8_t, 10> codes{};  // the answer codes of the conclusion, 0 = none
};

// The values of the current record: birth year, sex, input time, area and
// doctor texts and the ten codes after the urgency grade.
Examination examinationOf(const TPacientInfo& record);

// Inserts one row. Inside the caller's transaction when one is active on the
// connection; otherwise in a transaction of its own that is rolled back when
// any step fails, so a failure leaves no row and no open transaction.
bool AddExamination(db::Connection& connection, const Examination& exam, const QString& institution,
                    QString* error);

// One row of a year in memory.
struct StatisticRow {
  std::int32_t ExamDate = 0;
  std::int16_t BirthYear = 0;
  std::uint8_t Gender = 0;  // 1 male
  std::int32_t AreaCode = 0;
  std::int32_t DoctorCode = 0;
  std::array<std::uint8_t, 10> Codes{};
};

// The distinct years of the table, ascending.
std::optional<std::vector<int>> LoadYears(db::Connection& connection, QString* error);

// The rows of a year (LOADSTAT over its day numbers); a code blob shorter than
// ten bytes leaves the missing codes 0.
bool LoadYearRows(db::Connection& connection, int year, std::vector<StatisticRow>* rows, QString* error);

// A name of the areas or doctors the rows of a year use, with every id that
// carries it (names that differ only in letter case are one name).
struct NamedIds {
  QString name;  // at most 23 characters
  std::vector<int> ids;
};
struct YearNames {
  std::map<int, QString> areaById, doctorById;  // non-empty names only
  std::vector<NamedIds> areas, doctors;         // sorted by name, letter case ignored
};
// Name lists of the ids in `byId`, sorted and merged by name.
std::vector<NamedIds> sortedNames(const std::map<int, QString>& byId);
bool LoadYearNames(db::Connection& connection, int year, YearNames* names, QString* error);

// Which rows a rebuild deletes first.
struct RowScope {
  enum Kind { All, Year, Period } kind = All;
  int year = 0;
  int firstDay = 0, endDay = 0;  // Period: first day <= ExamDate < end day
};
bool DeleteStatisticRows(db::Connection& connection, const RowScope& scope, QString* error);

}  // namespace talvesk::journal
