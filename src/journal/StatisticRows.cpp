/*
 * Turns finished examinations into rows of table statistic and reads them back by year, together
 * with the area and doctor names they use. An insertion first resolves both names to reference ids
 * and then writes the row, all in one transaction. ExamDate and YearOf come from the same date:
 * the rows of a year are selected by day number, while the year list and the names are selected by
 * YearOf, so the two columns must agree. The functions keep no state between calls; failures come
 * back as false or no value, with the text passed through the optional error pointer.
 */
#include "journal/StatisticRows.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <optional>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::journal {

namespace {

// Insertion, reading and the public conversions share this base, so changing it would shift the
// meaning of the day numbers already stored. 1 January 1900 is day 2; earlier dates than the base
// give negative numbers.
const QDate kDayZero(1899, 12, 30);
// Names are cut to this length before they are merged, so two longer names that agree in their
// first 23 characters end up as one list entry.
constexpr int kNameLength = 23;

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Runs `body` inside the caller's transaction when there is one, else inside
// one of its own that is committed only when the body succeeded.
template <class Body>
bool inTransaction(db::Connection& c, QString* error, Body&& body) {
  // In the caller's transaction nothing is committed or rolled back here: after a failure the
  // steps already done stay pending, and the caller has to roll back.
  if (c.inTransaction()) return body();
  db::Transaction tr(c);
  if (!tr.isActive()) {
    setError(error, tr.error());
    return false;
  }
  if (!body()) return false;  // rolled back by the destructor
  if (!tr.commit()) {
    setError(error, tr.error());
    return false;
  }
  return true;
}

// Works for each reference procedure that takes IN_NAME and returns OUT_ID. No value means that
// the call failed; an id of 0 is still a value, so callers test the optional and not the number.
std::optional<int> referenceId(db::Connection& c, const QString& procedure, const QString& name, QString* error) {
  db::StoredProc proc = c.newStoredProc(procedure);
  proc.set(QStringLiteral("IN_NAME"), name);
  if (!proc.execute()) {
    setError(error, proc.error());
    return std::nullopt;
  }
  return proc.value(QStringLiteral("OUT_ID")).toInt();
}

// The statement must select the id first and the name second and take a :year parameter. Entries
// are added to the map without clearing it, and a repeated id keeps the name read last.
bool readNames(db::Connection& c, db::SqlText sql, int year, std::map<int, QString>* out, QString* error) {
  db::Query q = c.newQuery(sql);
  q.bind(QStringLiteral("year"), year);
  if (!q.exec()) {
    setError(error, q.error());
    return false;
  }
  while (q.next()) {
    const QString name = q.value(1).toString().left(kNameLength);
    // An id whose name is null or empty gets no entry, so a lookup by id has to allow for a miss.
    if (!name.isEmpty()) (*out)[q.value(0).toInt()] = name;
  }
  return true;
}

}  // namespace

int dayNumber(const QDate& date) { return static_cast<int>(kDayZero.daysTo(date)); }
QDate dateOfDayNumber(int day) { return kDayZero.addDays(day); }

Examination examinationOf(const TPacientInfo& record) {
  Examination e;
  e.birthYear = record.BirthYear();
  e.male = record.Sex() == TSex::sMale;
  const auto t = record.InputDate();
  // Rounds down and not towards zero: for a time before the clock's epoch truncation would pick
  // the following day and leave a negative time of day.
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  e.when = QDateTime(QDate(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day())),
                     QTime(int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())));
  e.area = QString::fromStdString(record.Area());
  e.doctor = QString::fromStdString(record.Doctor());
  // Skips the first element, the urgency grade, so element 1 lands in codes[0] and element 10 in
  // codes[9]. The copy is bounded by the source alone, so ConclusionResult may hold at most eleven
  // elements.
  std::copy(record.ConclusionResult.begin() + 1, record.ConclusionResult.end(), e.codes.begin());
  return e;
}

bool AddExamination(db::Connection& c, const Examination& exam, const QString& institution, QString* error) {
  return inTransaction(c, error, [&] {
    // Both ids are resolved inside the transaction, so an area or doctor added by its procedure is
    // undone together with an insertion that fails later. The row needs both ids, hence the early
    // returns.
    const std::optional<int> area = referenceId(c, QStringLiteral("GET_AREA_ID"), exam.area, error);
    if (!area) return false;
    const std::optional<int> doctor = referenceId(c, QStringLiteral("GET_DOCTOR_ID"), exam.doctor, error);
    if (!doctor) return false;
    // Only the date is kept; it supplies both ExamDate and YearOf, and the time of day is not
    // stored.
    const QDate day = exam.when.date();
    db::Query q = c.newQuery(
        "insert into Statistic (ExamDate,BirthYear,Gender,AreaCode,DoctorCode,ResultCodes,YearOf,Institution) "
        "values (:ExamDate,:BirthYear,:Gender,:AreaCode,:DoctorCode,:ResultCodes,:YearOf,:Institution)");
    // The codes go in as raw bytes with an explicit length, because a code of 0 would otherwise
    // end the data early. LoadYearRows reads them back by position, so their order matters. The
    // institution is cut to 300 characters.
    q.bind(QStringLiteral("ExamDate"), dayNumber(day))
        .bind(QStringLiteral("BirthYear"), exam.birthYear)
        .bind(QStringLiteral("Gender"), exam.male ? 1 : 0)
        .bind(QStringLiteral("AreaCode"), *area)
        .bind(QStringLiteral("DoctorCode"), *doctor)
        .bind(QStringLiteral("ResultCodes"),
              QByteArray(reinterpret_cast<const char*>(exam.codes.data()), static_cast<qsizetype>(exam.codes.size())))
        .bind(QStringLiteral("YearOf"), day.year())
        .bind(QStringLiteral("Institution"), institution.left(300));
    if (!q.exec()) {
      setError(error, q.error());
      return false;
    }
    return true;
  });
}

std::optional<std::vector<int>> LoadYears(db::Connection& c, QString* error) {
  // Rows without a year are left out, since toInt would turn a null into year 0.
  db::Query q = c.newQuery("select yearof from statistic where yearof is not null group by yearof order by yearof");
  if (!q.exec()) {
    setError(error, q.error());
    return std::nullopt;
  }
  std::vector<int> years;
  while (q.next()) years.push_back(q.value(0).toInt());
  return years;
}

// The vector is cleared before anything can fail, so after a failed open it is empty and never
// holds the rows of an earlier year.
bool LoadYearRows(db::Connection& c, int year, std::vector<StatisticRow>* rows, QString* error) {
  rows->clear();
  db::StoredProc proc = c.newStoredProc(QStringLiteral("LOADSTAT"));
  proc.set(QStringLiteral("D1"), dayNumber(QDate(year, 1, 1)));
  // The second bound is 1 January of the next year, which takes care of leap years: for 2004 the
  // bounds are 37987 and 38353, 366 days apart.
  proc.set(QStringLiteral("D2"), dayNumber(QDate(year + 1, 1, 1)));
  if (!proc.open()) {
    setError(error, proc.error());
    return false;
  }
  while (proc.next()) {
    StatisticRow r;
    r.ExamDate = proc.value(QStringLiteral("EXAMDATE")).toInt();
    r.BirthYear = static_cast<std::int16_t>(proc.value(QStringLiteral("BIRTHYEAR")).toInt());
    // Any non-zero value becomes 1, so later code can compare with 1.
    r.Gender = proc.value(QStringLiteral("GENDER")).toInt() != 0 ? 1 : 0;
    r.AreaCode = proc.value(QStringLiteral("AREACODE")).toInt();
    r.DoctorCode = proc.value(QStringLiteral("DOCTORCODE")).toInt();
    const QByteArray codes = proc.value(QStringLiteral("ZAKL")).toByteArray();
    // Reads at most ten bytes, the size of Codes; further bytes of a longer blob are ignored.
    for (qsizetype i = 0; i < std::min<qsizetype>(codes.size(), 10); ++i)
      r.Codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(codes[i]);
    rows->push_back(r);
  }
  return true;
}

// The map is walked by ascending id, so a merged entry keeps the spelling of its lowest id and its
// ids ascend. With 3 = "North", 4 = "East" and 5 = "north" the result is East {4}, then North {3,
// 5}.
std::vector<NamedIds> sortedNames(const std::map<int, QString>& byId) {
  std::vector<NamedIds> list;
  for (const auto& entry : byId) {
    const int id = entry.first;
    const QString& name = entry.second;
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const NamedIds& n) { return n.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (same != list.end())
      same->ids.push_back(id);
    else
      list.push_back({name, {id}});
  }
  std::stable_sort(list.begin(), list.end(), [](const NamedIds& a, const NamedIds& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return list;
}

bool LoadYearNames(db::Connection& c, int year, YearNames* names, QString* error) {
  *names = {};
  // The joins drop codes that have no reference row. When the second query fails, areaById is
  // already filled while both lists are still empty, so the result is usable only after true.
  if (!readNames(c,
                 "select s.AreaCode, a.name from statistic s join area a on a.id = s.AreaCode "
                 "where s.YearOf = :year group by a.name, s.AreaCode",
                 year, &names->areaById, error) ||
      !readNames(c,
                 "select s.DoctorCode, d.name from statistic s join doctor d on d.id = s.DoctorCode "
                 "where s.YearOf = :year group by d.name, s.DoctorCode",
                 year, &names->doctorById, error))
    return false;
  names->areas = sortedNames(names->areaById);
  names->doctors = sortedNames(names->doctorById);
  return true;
}

bool DeleteStatisticRows(db::Connection& c, const RowScope& scope, QString* error) {
  // A query is made only in the switch, so each kind needs a case that fills it before the shared
  // exec below. No transaction is opened here; a caller that deletes and refills as one step has
  // to provide it.
  std::optional<db::Query> q;
  switch (scope.kind) {
    // All is also the default kind, so a RowScope left untouched empties the table.
    case RowScope::All:
      q.emplace(c.newQuery("delete from statistic"));
      break;
    case RowScope::Year:
      q.emplace(c.newQuery("delete from statistic where YearOf = :year"));
      q->bind(QStringLiteral("year"), scope.year);
      break;
    case RowScope::Period:
      // The year applies as well as the days: a period running from December into January deletes
      // only the part that lies in scope.year, which must therefore be set too.
      q.emplace(c.newQuery("delete from statistic where YearOf = :year and ExamDate >= :d1 and ExamDate < :d2"));
      q->bind(QStringLiteral("year"), scope.year).bind(QStringLiteral("d1"), scope.firstDay).bind(QStringLiteral("d2"), scope.endDay);
      break;
  }
  if (!q->exec()) {
    setError(error, q->error());
    return false;
  }
  return true;
}

}  // namespace talvesk::journal
