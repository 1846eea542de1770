/*
 * Builds two text reports: studies chosen by tactic and ECG grade, read straight from the
 * database, and studies where the doctor's codes differ from the program's grade. The second joins
 * two files sorted by id, looks up the patient for entries that differ enough, then groups the
 * lines by patient. DiffShowDocModel drives it in order: show() reads the bounds and time,
 * proceed() accepts an interval, report() uses both. In an entry, patient 0 means there is nothing
 * to print.
 */
#include "conclusion/ui/ComparisonReports.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusionui {
namespace {

constexpr std::size_t kCodeRecordBytes = 8;

// A file that cannot be opened gives an empty string, hence no records.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reading through unsigned char keeps bytes above 0x7F from being sign-extended into the higher
// ones. Bytes 01 02 00 00 give 513. The caller guarantees four readable bytes.
std::int32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                    std::uint32_t(b[3]) << 24);
}
// The final cast restores the sign: FF FF gives -1, the mark of an undetermined second code.
std::int16_t le16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::int16_t>(std::uint16_t(b[0]) | std::uint16_t(b[1]) << 8);
}

// Maps 11 to 3 and 15 to 7; values up to 2, including -1, pass unchanged.
int reduced(int code) { return code > 2 ? code - 8 : code; }

bool inGradeScale(int v) { return v >= 0 && v <= 2; }

// Element 0 is skipped: in the dynamics codes it holds the grade, not an answer.
bool hasAnswer(const std::array<std::uint8_t, 11>& codes, const AnswerSet& answers) {
  for (int i = 1; i <= 10; ++i)
    if (answers.count(codes[static_cast<std::size_t>(i)])) return true;
  return false;
}

// The condition of one answer filter on ten columns.
QString filterCondition(const char* prefix, const AnswerSet& answers, const char* param) {
  // An empty filter adds no condition, since IN () would not be valid SQL. Otherwise one match in
  // any of the ten columns is enough: prefix z with :z0,:z1 gives AND (s.z1 IN (:z0,:z1) OR s.z2
  // IN (:z0,:z1) and so on up to s.z10.
  if (answers.empty()) return {};
  QStringList columns;
  for (int i = 1; i <= 10; ++i)
    columns << QStringLiteral("s.%1%2 IN (%3)").arg(QLatin1String(prefix)).arg(i).arg(QLatin1String(param));
  return QStringLiteral(" AND (") + columns.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

}  // namespace

// Entries 0 to 2 keep their index and 3 to 7 become 11 to 15, the inverse of reduced().
std::vector<int> tacticValues(const std::array<bool, 8>& ticked) {
  std::vector<int> values;
  for (int j = 0; j < 8; ++j)
    if (ticked[static_cast<std::size_t>(j)]) values.push_back(j < 3 ? j : j + 8);
  return values;
}

std::optional<std::pair<int, int>> patientIdRange(db::Connection& c, QString* error) {
  // Without patients the aggregate query still returns one row, of NULLs, which toInt() turns into
  // 0 and 0.
  db::Query q(c, "SELECT MIN(id), MAX(id) FROM pacient");
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return std::make_pair(q.value(0).toInt(), q.value(1).toInt());
}

std::optional<std::string> compareTaktWarning(const CompareTaktQuery& q) {
  // A reversed interval is refused only when both ends are above zero. The first failing check
  // supplies the warning.
  if (q.from > q.to && q.from > 0 && q.to > 0) return "Неправильно задан интервал!";
  if (tacticValues(q.tactics).empty()) return "Выберите тактику!";
  bool grade = false;
  for (bool g : q.grades) grade = grade || g;
  if (!grade) return "Выберите заключение по отд. ЭКГ!";
  return std::nullopt;
}

// Needs at least one ticked tactic and one ticked grade, as compareTaktWarning checks; otherwise
// the IN lists of the statement would be empty.
std::optional<std::vector<QString>> compareTaktReport(db::Connection& c, const CompareTaktQuery& q,
                                                      const QDateTime& now, QString* error) {
  const std::vector<int> tactics = tacticValues(q.tactics);
  std::vector<int> grades;
  for (int g = 0; g < 6; ++g)
    if (q.grades[static_cast<std::size_t>(g)]) grades.push_back(g);
  QString tacticText = QStringLiteral("Тактика "), gradeText = QStringLiteral("отд. ЭКГ ");
  for (int t : tactics) tacticText += QString::number(t) + QStringLiteral("  ");
  for (int g : grades) gradeText += QString::number(g) + QStringLiteral("  ");
  std::vector<QString> lines{QStringLiteral("Сравнение тактик и отд. ЭКГ"),
                             QStringLiteral("у пациентов с %1 по %2 от %3")
                                 .arg(q.from)
                                 .arg(q.to)
                                 .arg(now.toString(QStringLiteral("dd.MM.yyyy h:mm:ss"))),
                             tacticText + gradeText, QStringLiteral("ФИО\t\tТакт.\tЗакл.")};

  // Every value is a parameter; the statement's own text is fixed per filter shape.
  QStringList tacticParams, gradeParams, dynParams, singleParams;
  // Placeholder names are numbered by position, and the binding loops below must count the same
  // way.
  for (std::size_t i = 0; i < tactics.size(); ++i) tacticParams << QStringLiteral(":t%1").arg(i);
  for (std::size_t i = 0; i < grades.size(); ++i) gradeParams << QStringLiteral(":g%1").arg(i);
  for (std::size_t i = 0; i < q.dynamicsFilter.size(); ++i) dynParams << QStringLiteral(":d%1").arg(i);
  for (std::size_t i = 0; i < q.singleFilter.size(); ++i) singleParams << QStringLiteral(":z%1").arg(i);
  const QString sql =
      QStringLiteral("SELECT s.id, s.takt, s.cito, p.fam, p.name, p.pname FROM study s "
                     "JOIN pacient p ON p.id = s.pacient_id WHERE s.pacient_id = :patient "
                     "AND s.takt IN (%1) AND s.cito IN (%2)")
          .arg(tacticParams.join(QLatin1Char(',')), gradeParams.join(QLatin1Char(','))) +
      filterCondition("z_d", q.dynamicsFilter, dynParams.join(QLatin1Char(',')).toLatin1().constData()) +
      filterCondition("z", q.singleFilter, singleParams.join(QLatin1Char(',')).toLatin1().constData());

  // One query per patient keeps the lines grouped and in id order. An id without matching studies
  // adds nothing, because the name is written only with the first row.
  for (int p = q.from; p <= q.to; ++p) {
    db::Query query(c, db::SqlText::trusted(sql));
    query.bind(QStringLiteral("patient"), p);
    for (std::size_t i = 0; i < tactics.size(); ++i) query.bind(QStringLiteral("t%1").arg(i), tactics[i]);
    for (std::size_t i = 0; i < grades.size(); ++i) query.bind(QStringLiteral("g%1").arg(i), grades[i]);
    int k = 0;
    for (int a : q.dynamicsFilter) query.bind(QStringLiteral("d%1").arg(k++), a);
    k = 0;
    for (int a : q.singleFilter) query.bind(QStringLiteral("z%1").arg(k++), a);
    // A failure discards the lines gathered so far, so a partial report is never returned.
    if (!query.exec()) {
      if (error) *error = query.error();
      return std::nullopt;
    }
    bool first = true;
    while (query.next()) {
      if (first)
        lines.push_back(query.value(3).toString().trimmed() + QLatin1Char(' ') + query.value(4).toString().trimmed() +
                        QLatin1Char(' ') + query.value(5).toString().trimmed());
      first = false;
      // Rows show the tactic on the reduced scale, 13 as 5, while the heading above lists the
      // stored values.
      const int takt = query.value(1).toInt();
      lines.push_back(QStringLiteral("\t%1\t%2\t%3")
                          .arg(query.value(0).toInt())
                          .arg(takt < 11 ? takt : takt - 8)
                          .arg(query.value(2).toInt()));
    }
  }
  return lines;
}

std::vector<DoctorCodeRecord> readDoctorCodeFile(const std::filesystem::path& file) {
  const std::string bytes = readAll(file);
  std::vector<DoctorCodeRecord> records;
  // An incomplete record at the end is ignored: 20 bytes give two records.
  for (std::size_t at = 0; at + kCodeRecordBytes <= bytes.size(); at += kCodeRecordBytes)
    records.push_back({le32(&bytes[at]), reduced(le16(&bytes[at + 4])), reduced(le16(&bytes[at + 6]))});
  return records;
}

QString batchTimeText(double days) {
  // The cast truncates, so adding 0.5 rounds to the nearest millisecond.
  const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(static_cast<qint64>(days * 86400000.0 + 0.5));
  return t.toString(QStringLiteral("dd.MM.yy  HH:mm  "));
}

// Equality with either code settles it, and so does a grade lying in 0 to 2 together with either
// code. Codes 0 and -1 against grade 2 do not differ; codes 1 and -1 against grade 3 do. A second
// code of -1 is outside the scale and cannot excuse a difference.
bool differsFromDoctor(int first, int second, int grade) {
  if (grade == first || grade == second) return false;
  if (inGradeScale(first) && inGradeScale(grade)) return false;
  if (inGradeScale(second) && inGradeScale(grade)) return false;
  return true;
}

// Walks both lists in step, so both must ascend by id. Code ids 5, 7, 9 and batch ids 5, 6, 9 give
// entries for 5 and 9. The 64-bit counter can pass the largest 32-bit id without overflowing. If
// an id repeats, its first record is used.
std::vector<DiffEntry> collectDiffEntries(const std::vector<DoctorCodeRecord>& codes, const conclusion::BatchResultFile& batch,
                                          std::int32_t from, std::int32_t to,
                                          const std::function<int(std::int32_t ecg)>& patientOf) {
  std::vector<DiffEntry> entries;
  std::size_t ci = 0, bi = 0;
  // Both files are sorted by id: each is read once, front to back.
  for (std::int64_t e = from; e <= to; ++e) {
    while (ci < codes.size() && codes[ci].id < e) ++ci;
    while (bi < batch.records.size() && batch.records[bi].studyId < e) ++bi;
    // Once either list is used up, no later id can be in both.
    if (ci >= codes.size() || bi >= batch.records.size()) break;
    if (codes[ci].id != e || batch.records[bi].studyId != e) continue;
    const conclusion::BatchRecord& r = batch.records[bi];
    DiffEntry d;
    d.ecg = r.studyId;
    d.first = codes[ci].first;
    d.second = codes[ci].second;
    d.grade = r.dynamics[0];
    d.dynamics = r.dynamics;
    d.single = r.conclusion;
    // The patient is looked up only for entries that differ; the rest get 0 and are skipped when
    // printing.
    d.patient = differsFromDoctor(d.first, d.second, d.grade) ? patientOf(d.ecg) : 0;
    entries.push_back(d);
  }
  return entries;
}

// Takes the entries by value because it marks them as used by clearing their patient.
std::vector<QString> diffReportLines(std::vector<DiffEntry> entries, const DiffFilter& filter,
                                     const std::function<QString(int patient)>& nameOf) {
  std::vector<QString> lines;
  // A direction needs the grade strictly beyond both doctor codes, with -1 counting as no second
  // code. For ProgramStronger, codes 1 and 4 with grade 3 are excluded, codes 1 and -1 are kept.
  // The answer filter applies on top of that.
  auto excluded = [&](const DiffEntry& e) {
    if (filter.direction == DiffDirection::ProgramStronger &&
        !(e.grade > e.first && (e.grade > e.second || e.second == -1)))
      return true;
    if (filter.direction == DiffDirection::ProgramWeaker &&
        !(e.grade < e.first && (e.grade < e.second || e.second == -1)))
      return true;
    return !filter.answers.empty() && !hasAnswer(filter.dynamics ? e.dynamics : e.single, filter.answers);
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int patient = entries[i].patient;
    if (patient == 0) continue;
    // Finds the patient's entry with the largest gap between first code and grade for the heading;
    // a tie keeps the earlier one. Pairs 3/5 and 6/3 have gaps 2 and 3, so the heading shows 6 and
    // 3. The search runs before filtering, so the heading may come from an entry that is not
    // listed.
    std::size_t widest = i;
    for (std::size_t j = i; j < entries.size(); ++j)
      if (entries[j].patient == patient &&
          std::abs(entries[j].first - entries[j].grade) > std::abs(entries[widest].first - entries[widest].grade))
        widest = j;
    const std::size_t nameLine = lines.size();
    lines.push_back(nameOf(patient) + QStringLiteral("\t%1\t%2\t").arg(entries[widest].first).arg(entries[widest].grade));
    bool any = false;
    for (std::size_t j = i; j < entries.size(); ++j) {
      DiffEntry& e = entries[j];
      if (e.patient != patient) continue;
      // Cleared before the filter is asked, so an excluded entry does not start a second group for
      // the same patient.
      e.patient = 0;
      if (excluded(e)) continue;
      QString doctor = QString::number(e.first);
      if (e.second != -1) doctor += QStringLiteral(", ") + QString::number(e.second);
      lines.push_back(QStringLiteral("\t%1\t%2\t%3\t").arg(e.ecg).arg(doctor).arg(e.grade));
      any = true;
    }
    // With no entry listed, the heading is still the last line and is taken back.
    if (!any) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(nameLine));
  }
  return lines;
}

// The message sink is held by reference and must outlive the model.
DiffShowDocModel::DiffShowDocModel(std::filesystem::path dataDir, std::filesystem::path batchFile,
                                   app::IMessages& messages)
    : m_dataDir(std::move(dataDir)), m_batchFile(std::move(batchFile)), m_messages(messages) {}

bool DiffShowDocModel::show() {
  const auto batch = conclusion::readBatchResultFile(m_dataDir / m_batchFile, nullptr);
  // A failed read leaves the earlier label and bounds untouched.
  if (!batch) {
    m_messages.error("Не удалось прочитать файл последней обработки " + m_batchFile.string());
    return false;
  }
  m_time = batchTimeText(batch->created);
  m_label = m_time + QStringLiteral("с  %1  по  %2").arg(batch->first).arg(batch->last);
  m_lower = batch->first;
  m_upper = batch->last;
  return true;
}

bool DiffShowDocModel::proceed(std::int32_t from, std::int32_t to) {
  if (!std::filesystem::exists(m_dataDir / "code.dta")) {
    m_messages.information("Не найден файл code.dta!");
    return false;
  }
  if (from < m_lower || to > m_upper || to < from) {
    m_messages.information("Интервал сравнения ЭКГ задан неверно!");
    return false;
  }
  // The accepted interval replaces the bounds, so a later call can only narrow it: after 10 to 20,
  // asking for 5 to 30 is refused until show() reads the file's range again.
  m_lower = from;
  m_upper = to;
  return true;
}

std::optional<std::vector<QString>> DiffShowDocModel::report(db::Connection& c, const DiffFilter& filter,
                                                             QString* error) const {
  // The batch file is read afresh here, while the time in the heading and the default bounds come
  // from show().
  const auto batch = conclusion::readBatchResultFile(m_dataDir / m_batchFile, nullptr);
  if (!batch) {
    if (error) *error = QStringLiteral("Не удалось прочитать файл последней обработки");
    return std::nullopt;
  }
  // Shared by both callbacks, which have no other way to report an error. After the first failure
  // they stop querying and return 0 or an empty name, and the check after both passes discards the
  // result.
  QString failure;
  const auto entries =
      collectDiffEntries(readDoctorCodeFile(m_dataDir / "code.dta"), *batch, m_lower, m_upper, [&](std::int32_t ecg) {
        const std::optional<int> patient = failure.isEmpty() ? store::GetStudyPacientID(c, ecg, &failure) : 0;
        return patient.value_or(0);
      });
  std::vector<QString> lines{QStringLiteral(" Последняя обработка была: ") + m_time,
                             QStringLiteral("ФИО\t\tВрач\tПрогр.")};
  const auto body = diffReportLines(entries, filter, [&](int patient) {
    if (!failure.isEmpty()) return QString();
    db::Query q(c, "SELECT fam, name, pname FROM pacient WHERE id = :id");
    q.bind(QStringLiteral("id"), patient);
    if (!q.exec()) {
      failure = q.error();
      return QString();
    }
    // A patient without a row gets an empty name, but the group's lines are still printed.
    if (!q.next()) return QString();
    return q.value(0).toString().trimmed() + QLatin1Char(' ') + q.value(1).toString().trimmed() + QLatin1Char(' ') +
           q.value(2).toString().trimmed();
  });
  if (!failure.isEmpty()) {
    if (error) *error = failure;
    return std::nullopt;
  }
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

}  // namespace talvesk::conclusionui
