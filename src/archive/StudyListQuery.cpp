/*
 * Builds the SQL statements of the study list, each as text plus a map of named parameters. Four
 * builders extend a common SELECT through select(); the other two read from stored procedures.
 * Wherever a condition needs a value, its text and its parameter are added side by side, and the
 * two must stay in step because the model binds the whole map before running the statement.
 */
#include "archive/StudyListQuery.h"

#include <QDate>
#include <QStringList>

#include "core/PacientInfo.h"

namespace talvesk::archive {

namespace {

// Reference rows may be missing or null: the study is listed all the same.
const QString kSelect = QStringLiteral(
    "SELECT p.fam, p.name, p.pname, s.id AS id, s.inputdatetime AS inpdate, p.birth_date AS gr, p.gender, "
    "s.comment, d.name AS doctorn, a.name AS arean, o.name AS otdeln, c.name AS consultantn, p.work_place, "
    "p.card, p.id AS pid, s.institution, s.fromip, s.consulting, s.isdecision, s.source%1 "
    "FROM study s JOIN pacient p ON p.id = s.pacient_id%2 "
    "LEFT JOIN doctor d ON d.id = s.doctor_id LEFT JOIN area a ON a.id = s.area_id "
    "LEFT JOIN otdel o ON o.id = s.otdel_id LEFT JOIN consultant c ON c.id = s.consultant_id");

// The inner join does two jobs: it supplies the TYPE column and drops studies that have no ECG row
// of the three types. Without it both placeholders become empty.
QString select(bool talvesk3) {
  return talvesk3 ? kSelect.arg(QStringLiteral(", e.\"TYPE\""),
                                QStringLiteral(" JOIN ecg e ON e.study_id = s.id AND e.\"TYPE\" IN (14, 18, 19)"))
                  : kSelect.arg(QString(), QString());
}

QString where(const QStringList& conditions) {
  return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

}  // namespace

// The two forms exclude each other, since one needs a last code above 0 and the other a last code
// of 0. Codes {12, 15} with a group set give 20 comparisons joined by OR. Codes {41, 0} give z1 =
// 41 and z2 to z10 = 0, and {0} asks for all ten to be 0. The parentheses keep the OR list
// together among the AND conditions.
QString findingsCondition(const FindingsCondition& f, const QString& alias, std::map<QString, QVariant>& params) {
  QStringList parts;
  if (f.anyCode()) {
    for (std::size_t k = 0; k < f.ResultFilterCodes.size(); ++k) {
      const QString p = QStringLiteral("code%1").arg(k);
      params[p] = f.ResultFilterCodes[k];
      for (int z = 1; z <= 10; ++z) parts << QStringLiteral("%1.z%2 = :%3").arg(alias).arg(z).arg(p);
    }
    return QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(")");
  }
  if (f.onlyCode()) {
    params[QStringLiteral("code0")] = f.ResultFilterCodes.front();
    parts << QStringLiteral("%1.z1 = :code0").arg(alias);
    for (int z = 2; z <= 10; ++z) parts << QStringLiteral("%1.z%2 = 0").arg(alias).arg(z);
    return QStringLiteral("(") + parts.join(QStringLiteral(" AND ")) + QStringLiteral(")");
  }
  return {};
}

ListQuery conditionsQuery(const SearchConditions& s) {
  ListQuery q;
  QStringList c;
  const TFilter& f = s.filter;
  if (!s.CardFilter.isEmpty()) {
    c << QStringLiteral("p.card = :card");
    q.params[QStringLiteral("card")] = s.CardFilter;
  }
  std::string fam, name, pname;
  TPacientInfo::SplitFIO(f.Name.toStdString(), fam, name, pname);
  const std::pair<const char*, std::string*> parts[] = {{"fam", &fam}, {"name", &name}, {"pname", &pname}};
  for (const auto& [column, value] : parts)
    if (!value->empty()) {
      // Each part of the name that was given is a prefix test. Unlike LIKE, STARTING WITH treats a
      // typed % or _ as an ordinary character.
      c << QStringLiteral("p.%1 STARTING WITH :%1").arg(QLatin1String(column));
      q.params[QLatin1String(column)] = QString::fromStdString(*value);
    }
  if (f.BirthYear != -1) {
    // A half-open range covers the whole year: 1985 gives from 1985-01-01 up to, but not
    // including, 1986-01-01. The column stays free of functions, so an index on it can be used.
    c << QStringLiteral("p.birth_date >= :born_from AND p.birth_date < :born_before");
    q.params[QStringLiteral("born_from")] = QDate(f.BirthYear, 1, 1);
    q.params[QStringLiteral("born_before")] = QDate(f.BirthYear + 1, 1, 1);
  }
  const std::pair<const char*, int> ids[] = {
      {"p.gender", f.Gender}, {"s.doctor_id", f.DoctorId}, {"s.area_id", f.AreaId}, {"s.otdel_id", f.OtdelId}};
  int n = 0;
  for (const auto& [column, value] : ids) {
    if (value != -1) {
      const QString p = QStringLiteral("ref%1").arg(n);
      c << QStringLiteral("%1 = :%2").arg(QLatin1String(column), p);
      q.params[p] = value;
    }
    // The counter also moves past unset conditions, so the names are fixed: gender is ref0, doctor
    // ref1, area ref2 and otdel ref3.
    ++n;
  }
  if (f.StartOn > 0) {
    c << QStringLiteral("s.inputdatetime >= :from_day");
    q.params[QStringLiteral("from_day")] = QDateTime(f.StartDate, QTime(0, 0));
  }
  if (f.EndOn > 0) {
    c << QStringLiteral("s.inputdatetime < :before_day");
    // The limit is midnight after the end date, so with an end date of 31 March a study made at
    // 23:59 that day is still listed.
    q.params[QStringLiteral("before_day")] = QDateTime(f.EndDate.addDays(1), QTime(0, 0));
  }
  const QString findings = findingsCondition(s.findings, QStringLiteral("s"), q.params);
  if (!findings.isEmpty()) c << findings;
  if (s.OnlyConsult) c << QStringLiteral("s.consulting > 0");
  const bool byName = s.ArchiveListSort == 1;
  QString order;
  // A date limit makes the input time the leading key unless sorting by name is chosen. The id at
  // the end settles ties, so equal rows keep a fixed order.
  if (f.StartOn > 0 || f.EndOn > 0)
    order = byName ? QStringLiteral("p.fam, p.name, p.pname, s.inputdatetime, s.id")
                   : QStringLiteral("s.inputdatetime, p.fam, p.name, p.pname, s.id");
  else
    // "+ 0" keeps the engine from walking every study in key order to avoid
    // a sort: the conditions pick few rows, found through their own indices.
    order = byName ? QStringLiteral("p.fam, p.name, p.pname, s.inputdatetime, s.id") : QStringLiteral("s.id + 0");
  q.text = select(s.Talvesk3Only) + where(c) + QStringLiteral(" ORDER BY ") + order;
  return q;
}

ListQuery allStudiesQuery(const SearchConditions& s) {
  ListQuery q;
  QStringList c;
  if (s.OnlyConsult) c << QStringLiteral("s.consulting > 0");
  q.text = select(false) + where(c) + QStringLiteral(" ORDER BY ") +
           (s.ArchiveListSort == 1 ? QStringLiteral("p.fam, p.name, p.pname, s.id, s.inputdatetime")
                                   : QStringLiteral("s.id, p.fam, p.name, p.pname, s.inputdatetime"));
  return q;
}

ListQuery patientQuery(const SearchConditions& s, int pacientId) {
  ListQuery q;
  QStringList c{QStringLiteral("p.id = :pid")};
  q.params[QStringLiteral("pid")] = pacientId;
  if (s.OnlyConsult) c << QStringLiteral("s.consulting > 0");
  q.text = select(false) + where(c) + QStringLiteral(" ORDER BY s.inputdatetime DESC, p.fam, p.name, p.pname, s.id");
  return q;
}

ListQuery atLeastQuery(int n, const FindingsCondition& f) {
  ListQuery q;
  q.params[QStringLiteral("porog")] = n;
  // The alias z belongs to the study table joined only when there is a findings condition, so the
  // text reads like "z.z1 = :code0".
  const QString findings = findingsCondition(f, QStringLiteral("z"), q.params);
  // The procedure gives no codes: they come from the study row of each result.
  q.text = QStringLiteral("SELECT r.* FROM somestudy(:porog) r") +
           (findings.isEmpty() ? QString()
                               : QStringLiteral(" JOIN study z ON z.id = r.id WHERE ") + findings) +
           QStringLiteral(" ORDER BY r.fio, r.inpdate, r.pid");
  return q;
}

ListQuery idRangeQuery(int first, int last) {
  ListQuery q;
  q.params[QStringLiteral("first")] = first;
  q.params[QStringLiteral("last")] = last;
  // Both ends are included. No order is given because the model files the rows by id.
  q.text = select(false) + QStringLiteral(" WHERE s.id BETWEEN :first AND :last");
  return q;
}

ListQuery dynamicsQuery(int studyId, int excludedId) {
  ListQuery q;
  q.params[QStringLiteral("id")] = studyId;
  // COALESCE matters in the statement: a null comment compared with <> is neither true nor false,
  // and the study would drop out of the list.
  q.params[QStringLiteral("excluded")] = excludedId;
  // A refused study is marked "отказ" in whatever letter case it was saved.
  q.text = QStringLiteral(
      "SELECT r.* FROM setdinmode(:id) r WHERE UPPER(COALESCE(r.comment, '')) <> 'ОТКАЗ' AND r.id <> :excluded "
      "ORDER BY r.inpdate DESC, r.id");
  return q;
}

}  // namespace talvesk::archive
