/*
 * Goes through the patients of one database in ascending id and folds later rows that match into
 * the current one. For each patient the matches are collected first; then each duplicate's studies
 * are listed in the report, repointed to the kept patient, and the duplicate's row is deleted. The
 * lowest id of a group is thus the one that survives. A query that fails ends the run at once, and
 * the report, written line by line, shows how far it got.
 */
#include "converter/PatientMerge.h"

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <vector>

#include "converter/FolderDatabase.h"
#include "core/CodePage.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace {

// The birth date is held twice: `birth` is the text for the report, `birthDate` the value the
// duplicate query compares.
struct PatientRow {
  int id = 0;
  QString fam, name, pname, birth, gender, zone;
  QDate birthDate;
};

PatientRow patientRow(const db::Query& q) {
  PatientRow p;
  p.id = q.value(QStringLiteral("id")).toInt();
  p.fam = q.value(QStringLiteral("fam")).toString();
  p.name = q.value(QStringLiteral("name")).toString();
  p.pname = q.value(QStringLiteral("pname")).toString();
  p.birthDate = q.value(QStringLiteral("birth_date")).toDate();
  p.birth = p.birthDate.isValid() ? p.birthDate.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  // NULL is tested before the conversion because toInt would turn it into 0 and make it look like
  // a stored value.
  const QVariant g = q.value(QStringLiteral("gender"));
  p.gender = g.isNull() ? QString() : QString::number(g.toInt());
  p.zone = q.value(QStringLiteral("zone")).toString();
  return p;
}

class Report {
 public:
  // Binary mode keeps the "\r\n" of each line from being expanded again on Windows; trunc drops
  // the report of an earlier run.
  explicit Report(const fs::path& file) : m_out(file, std::ios::binary | std::ios::trunc) {}
  bool ok() const { return static_cast<bool>(m_out); }
  void line(const QString& text) {
    m_out << cp::utf8ToCp1251(text.toStdString()) << "\r\n";
    // Flushed after each line so that the lines already written are in the file if the run breaks
    // off.
    m_out.flush();
  }

 private:
  std::ofstream m_out;
};

// The patient line of a group: the names and birth date are the patient's
// under review also on a duplicate's line, the zone the row's own.
QString patientLine(int id, const PatientRow& p, const QString& zone) {
  // The first arg fills %1 with the id; the six strings then go in with a single call, so a name
  // that itself contains something like "%7" is not taken for a marker.
  return QStringLiteral("%1 %2 %3 %4 %5%6  %7")
      .arg(id)
      .arg(p.fam, p.name, p.pname, p.birth, p.gender == QLatin1String("1") ? QStringLiteral(" М") : QStringLiteral(" Ж"),
           zone);
}

// The studies of a patient, written one a line; their ids.
bool studyLines(db::Connection& c, int patient, Report& report, std::vector<int>* ids, QString* error) {
  // `ids` may be null when the caller needs the lines alone. On a failed query `error` is set and
  // false returned, with nothing written.
  db::Query q(c, "select id,inputdatetime from study where pacient_id=:p");
  q.bind(QStringLiteral("p"), patient);
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  while (q.next()) {
    const int id = q.value(0).toInt();
    const QDateTime t = q.value(1).toDateTime();
    report.line(QStringLiteral("№ %1 %2 Дата %3").arg(id).arg(patient).arg(t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy h:mm:ss")) : QString()));
    if (ids) ids->push_back(id);
  }
  return true;
}

}  // namespace

RunResult mergeIdenticalPatients(const QString& folder, const ConverterSetup& setup, IConverterUi& ui) {
  if (!folderDatabaseExists(folder)) return stopRun(ui, QStringLiteral("Укажите путь к корректируемой базе!"));
  QString error;
  auto c = openFolderDatabase(folder, setup, &error);
  if (!c) return stopRun(ui, error);
  db::Query top(*c, "select max(id) from pacient");
  if (!top.exec()) return stopRun(ui, top.error());
  // On an empty table max(id) is NULL, which becomes 0, so the loop is skipped and the run still
  // ends as done.
  const int n = top.next() ? top.value(0).toInt() : 0;

  const fs::path file = reportPath(setup, "PatientUnited.txt");
  // Opened before the first change, so a report that cannot be written stops the run with the
  // database untouched.
  Report report(file);
  if (!report.ok()) return stopRun(ui, QStringLiteral("Не удалось записать файл %1").arg(QString::fromStdString(file.string())));
  // Numbers the groups, not the duplicates: a patient with three duplicates takes one number.
  int match = 1;
  for (int t = 1; t <= n; ++t) {
    QCoreApplication::processEvents();
    ui.caption(QStringLiteral("Объединение одинаковых пациентов %1 из %2").arg(t).arg(n));
    db::Query pq(*c, "select id,fam,name,pname,birth_date,gender,zone from pacient where id=:id");
    pq.bind(QStringLiteral("id"), t);
    if (!pq.exec()) return stopRun(ui, pq.error());
    // Ids may have gaps, and the run makes more of them. If 1, 4 and 9 are the same patient, step
    // 1 deletes 4 and 9, and steps 4 and 9 find no row.
    if (!pq.next()) continue;
    const PatientRow p = patientRow(pq);
    // A patient without a birth date has no duplicates.
    if (!p.birthDate.isValid()) continue;
    // The later rows' names and sex are the patterns the patient's values
    // must match; the surname is the other way round.
    db::Query dq(*c,
                 "select id,zone from pacient where (id > :id) and (fam like :fam) and (:name like name) "
                 "and (:pname like pname) and (:gender like gender) and (birth_date = :bd) order by id");
    // The bound id keeps the search to later rows, so a patient never matches itself. A later row
    // with NULL in a compared column is not chosen, since the comparison is then not true.
    dq.bind(QStringLiteral("id"), t)
        .bind(QStringLiteral("fam"), p.fam)
        .bind(QStringLiteral("name"), p.name)
        .bind(QStringLiteral("pname"), p.pname)
        .bind(QStringLiteral("gender"), p.gender)
        .bind(QStringLiteral("bd"), p.birthDate);
    if (!dq.exec()) return stopRun(ui, dq.error());
    // The matches are read out in full before anything is changed, as the loop below deletes from
    // the very table this query reads.
    std::vector<std::pair<int, QString>> duplicates;
    while (dq.next()) duplicates.emplace_back(dq.value(0).toInt(), dq.value(1).toString());
    if (duplicates.empty()) continue;

    report.line(QStringLiteral("Совпадение № %1").arg(match++));
    report.line(patientLine(t, p, p.zone));
    if (!studyLines(*c, t, report, nullptr, &error)) return stopRun(ui, error);
    for (const auto& [d, zone] : duplicates) {
      report.line(patientLine(d, p, zone));
      std::vector<int> moved;
      // Has to run before the update: afterwards no study carries the duplicate's id, and both the
      // lines and the `moved` list would be empty.
      if (!studyLines(*c, d, report, &moved, &error)) return stopRun(ui, error);
      // The studies move before the patient row goes, so none of them is left pointing at a
      // deleted patient. The rows are picked by patient id; `moved` serves only the report.
      db::Query move(*c, "update study set pacient_id=:p where pacient_id=:d");
      move.bind(QStringLiteral("p"), t).bind(QStringLiteral("d"), d);
      if (!move.exec()) return stopRun(ui, move.error());
      QString text = QStringLiteral("Изменение у исследований с номерами ");
      for (int id : moved) text += QString::number(id) + QLatin1Char(' ');
      report.line(text + QStringLiteral(" идентификатора пациента c %1 на %2").arg(d).arg(t));
      db::Query del(*c, "delete from pacient where id=:d");
      del.bind(QStringLiteral("d"), d);
      if (!del.exec()) return stopRun(ui, del.error());
      report.line(QStringLiteral(" Удаление пациента c номером %1").arg(d));
    }
    report.line(QString());
    report.line(QString());
  }
  ui.message(QStringLiteral("Редактирование завершено!"), MessageKind::Note);
  return {RunEnd::Done, {}};
}

}  // namespace talvesk::converter
