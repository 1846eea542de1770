/*
 * Keeps the patient list and the current patient's studies in memory and runs the commands that
 * change them in the database. loadPatients fills the patient list; selectPatient then loads the
 * study series and, from it, the short list, while the long list stays empty until fillLongStudies
 * is called. The commands write to the database without touching the loaded lists, so a caller
 * reloads afterwards and finds its rows again through SelectedPatientID and SelectedStudyID.
 * Database failures come back as false or an empty optional, with the reason in the error text.
 */
#include "holter/PatientsModel.h"

#include <QtEndian>

#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

// An empty part still contributes its separator, so a missing middle part leaves two spaces in a
// row. patientStartingWith compares against this same text.
QString PatientRow::fullName() const {
  QStringList parts;
  for (const QString& p : {fam, name, pname}) parts << p.trimmed();
  return parts.join(QLatin1Char(' '));
}

QString listDateTime(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yy   HH:mm")); }

// Noon on 1 January 1900 is two days after the epoch plus half a day, which gives 2.5. Differences
// between two results are therefore in days, as symptomsEditable uses them.
double dayNumber(const QDateTime& t) {
  static const QDate epoch(1899, 12, 30);
  return static_cast<double>(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

namespace {

// The constant false lets callers write "exec or fail" as one return expression.
bool fail(const db::Query& q, QString* error) {
  if (error) *error = q.error();
  return false;
}

// The map must hold a value for each parameter in the SQL text, including those codeCondition
// added while the text was built.
bool execAll(db::Query& q, const std::map<QString, QVariant>& params, QString* error) {
  for (const auto& [name, value] : params) q.bind(name, value);
  return q.exec() || fail(q, error);
}

// Both codes are narrowed to 16 bits, the width loadCard reads back.
QByteArray kdBlob(int d1, int d2) {
  return store::detail::wordBlob(static_cast<std::int16_t>(d1), static_cast<std::int16_t>(d2));
}

// The columns of a short-study row, from the study s and the ECG row e.
constexpr const char* kShortColumns =
    "SELECT s.id, s.inputdatetime, s.comment, s.base, s.takt, s.comment_din, s.cito, s.area_id, s.doctorcode, "
    "s.doctorcode2, s.consulting, s.anam1, s.anam2, s.fromip, e.leads_count, e.leads, e.\"TYPE\" "
    "FROM ecg e JOIN study s ON e.study_id = s.id WHERE s.pacient_id = :pacient "
    "AND COALESCE(s.dlit, 0) <> 1 AND COALESCE(s.holtertype, 0) <> 1 AND e.\"TYPE\" IN (0, 13, 14, 15, 18, 19)";

// The studies a finding search looks at: the listed kinds, and for the
// dynamics not the refused ones.
QString searchedStudies(const FindingSearch& s, std::map<QString, QVariant>& params) {
  // The text begins with AND because it is appended to a WHERE that already tests the patient.
  // COALESCE makes a null flag count as 0; without it such a study would drop out, since a
  // comparison with null is not true.
  QString where = QStringLiteral(" AND COALESCE(s.dlit, 0) <> 1 AND COALESCE(s.holtertype, 0) <> 1");
  if (s.dynamics()) where += QStringLiteral(" AND COALESCE(s.comment, '') NOT IN ('отказ', 'ОТКАЗ')");
  return where + codeCondition(s.codes(), s.dynamics() ? QStringLiteral("s.z_d") : QStringLiteral("s.z"), params);
}

}  // namespace

PatientsModel::PatientsModel(db::Connection& work, PatientsSettings settings)
    : m_work(work), m_settings(std::move(settings)) {}

// The old list is cleared before the query, so a failure leaves it empty rather than stale. Both
// statements select the same columns in the same order, which the reading loop relies on by index.
// The id at the end of the ordering keeps patients with equal names in a fixed order.
bool PatientsModel::loadPatients(QString* error) {
  m_patients.clear();
  std::map<QString, QVariant> params;
  QString sql;
  if (m_patientSearch && m_patientSearch->filtered()) {
    // One row per patient having a matching study.
    sql = QStringLiteral(
              "SELECT p.id, p.fam, p.name, p.pname, p.birth_date, p.gender, p.address FROM pacient p "
              "WHERE EXISTS (SELECT 1 FROM study s WHERE s.pacient_id = p.id") +
          searchedStudies(*m_patientSearch, params) + QStringLiteral(") ORDER BY p.fam, p.name, p.pname, p.id");
  } else {
    sql = QStringLiteral(
        "SELECT p.id, p.fam, p.name, p.pname, p.birth_date, p.gender, p.address FROM pacient p "
        "ORDER BY p.fam, p.name, p.pname, p.id");
  }
  db::Query q(m_work, db::SqlText::trusted(sql));
  if (!execAll(q, params, error)) return false;
  while (q.next()) {
    PatientRow r;
    r.id = q.value(0).toInt();
    r.fam = q.value(1).toString();
    r.name = q.value(2).toString();
    r.pname = q.value(3).toString();
    r.birthDate = q.value(4).toDate();
    r.gender = q.value(5).toInt();
    r.address = q.value(6).toString();
    m_patients.push_back(std::move(r));
  }
  return true;
}

int PatientsModel::patientIndex(int patientId) const {
  for (std::size_t i = 0; i < m_patients.size(); ++i)
    if (m_patients[i].id == patientId) return static_cast<int>(i);
  return -1;
}

// The order matters: m_series must be loaded before fillShortStudies, which looks up each study's
// grade in it. Both lists are emptied first, so a failed load does not leave another patient's
// studies on view.
bool PatientsModel::selectPatient(int patientId, QString* error) {
  m_current = patientId > 0 ? patientId : 0;
  m_short.clear();
  m_long.clear();
  if (m_current == 0) {
    m_series = {};
    return true;
  }
  if (!m_series.LoadPacientStudies(m_work, m_current, 0, m_settings.previousRunFile, {}, error)) return false;
  return fillShortStudies(error);
}

// Can be called alone after the ECG search changed, because it reuses the series already loaded
// for the current patient. The search conditions are appended to the fixed WHERE part and the
// ordering comes last.
bool PatientsModel::fillShortStudies(QString* error) {
  m_short.clear();
  if (m_current == 0) return true;
  std::map<QString, QVariant> params{{QStringLiteral("pacient"), m_current}};
  QString sql = QString::fromUtf8(kShortColumns);
  if (m_ecgSearch && m_ecgSearch->filtered()) {
    if (m_ecgSearch->dynamics()) sql += QStringLiteral(" AND COALESCE(s.comment, '') NOT IN ('отказ', 'ОТКАЗ')");
    sql += codeCondition(m_ecgSearch->codes(), m_ecgSearch->dynamics() ? QStringLiteral("s.z_d") : QStringLiteral("s.z"),
                         params);
  }
  // A study with several ECG rows appears several times; s.id keeps its rows together when two
  // studies share the same time.
  sql += QStringLiteral(" ORDER BY s.inputdatetime, s.id, e.id");
  db::Query q(m_work, db::SqlText::trusted(sql));
  if (!execAll(q, params, error)) return false;
  while (q.next()) {
    ShortStudyRow r;
    r.studyId = q.value(0).toInt();
    r.input = q.value(1).toDateTime();
    r.comment = q.value(2).toString();
    r.info.base = static_cast<std::int16_t>(q.value(3).toInt());
    r.info.takt = static_cast<std::int16_t>(q.value(4).toInt());
    r.commentDin = q.value(5).toString();
    r.info.cito = static_cast<std::int16_t>(q.value(6).toInt());
    r.areaId = q.value(7).toInt();
    r.info.doctorCode = static_cast<std::int16_t>(q.value(8).toInt());
    r.info.doctorCode2 = q.value(9).toInt();
    r.info.consulting = static_cast<std::int16_t>(q.value(10).toInt());
    r.anam1 = q.value(11).toInt();
    r.anam2 = q.value(12).toInt();
    r.fromIp = q.value(13).toString();
    r.leadsCount = q.value(14).toInt();
    r.leads = q.value(15).toByteArray();
    r.ecgType = q.value(16).toInt();
    // The same day scale as symptomsEditable, which subtracts this value from the current time.
    r.info.inputDateTime = dayNumber(r.input);
    // A study absent from the series, or beyond the end of its grades, gets -1, so the row is
    // still listed.
    const int at = m_series.IndexOfStudy(r.studyId);
    r.info.previousResult =
        at >= 0 && static_cast<std::size_t>(at) < m_series.PacientStudyGrades.size()
            ? m_series.PacientStudyGrades[static_cast<std::size_t>(at)]
            : std::int16_t{-1};
    m_short.push_back(std::move(r));
  }
  return true;
}

bool PatientsModel::fillLongStudies(QString* error) {
  m_long.clear();
  if (m_current == 0) return true;
  // Set before the query runs, so it names the requested patient even when loading fails. Without
  // a current patient it keeps its former value.
  LongListPatientID = m_current;
  db::Query q(m_work,
              "SELECT id, inputdatetime, refer FROM study WHERE pacient_id = :pacient AND dlit = 1 "
              "AND COALESCE(holtertype, 0) <> 1 ORDER BY inputdatetime, id");
  q.bind(QStringLiteral("pacient"), m_current);
  if (!q.exec()) return fail(q, error);
  while (q.next()) {
    LongStudyRow r;
    r.studyId = q.value(0).toInt();
    r.input = q.value(1).toDateTime();
    r.folder = q.value(2).toString().left(230);
    std::error_code ec;
    // The empty text is ruled out first, and the error code overload turns an unreachable path
    // into a skipped row instead of an exception.
    if (r.folder.isEmpty() || !fs::is_directory(fs::path(r.folder.toStdString()), ec)) continue;
    r.values = readLongFolder(fs::path(r.folder.toStdString()));
    m_long.push_back(std::move(r));
  }
  return true;
}

// Translates the kept id into an index of the present list; a patient filtered out by the search
// gives -1.
int PatientsModel::restorePatientRow() const { return SelectedPatientID > 0 ? patientIndex(SelectedPatientID) : -1; }

// In the short list a study can own several rows, and the first of them is chosen.
int PatientsModel::restoreStudyRow(bool longList) const {
  if (SelectedStudyID <= 0) return -1;
  if (longList) {
    for (std::size_t i = 0; i < m_long.size(); ++i)
      if (m_long[i].studyId == SelectedStudyID) return static_cast<int>(i);
  } else {
    for (std::size_t i = 0; i < m_short.size(); ++i)
      if (m_short[i].studyId == SelectedStudyID) return static_cast<int>(i);
  }
  return -1;
}

// A missing study and a null patient both give no value with the error text untouched; only a
// failed query fills it.
std::optional<int> PatientsModel::studyPatient(int studyId, QString* error) {
  db::Query q(m_work, "SELECT pacient_id FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) {
    fail(q, error);
    return std::nullopt;
  }
  if (!q.next() || q.value(0).isNull()) return std::nullopt;
  return q.value(0).toInt();
}

// Both sides are upper-cased, so case does not matter. Empty text matches the first patient, as
// every string starts with it.
int PatientsModel::patientStartingWith(const QString& text) const {
  const QString t = text.trimmed().toUpper();
  for (std::size_t i = 0; i < m_patients.size(); ++i)
    if (m_patients[i].fullName().toUpper().startsWith(t)) return static_cast<int>(i);
  return -1;
}

// An unknown id gives no value and leaves the error text as it was. The texts are cut to the
// lengths the card allows.
std::optional<PatientCardValues> PatientsModel::loadCard(int patientId, QString* error) {
  db::Query q(m_work,
              "SELECT fam, name, pname, birth_date, gender, address, kons, kd FROM pacient WHERE id = :id");
  q.bind(QStringLiteral("id"), patientId);
  if (!q.exec()) {
    fail(q, error);
    return std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  PatientCardValues c;
  c.fam = q.value(0).toString().left(30);
  c.name = q.value(1).toString().left(30);
  c.pname = q.value(2).toString().left(30);
  c.birthDate = q.value(3).toDate();
  c.male = q.value(4).toInt() == 1;
  c.address = q.value(5).toString().left(100);
  c.constitution = q.value(6).isNull() ? 0 : q.value(6).toInt();
  const QByteArray kd = q.value(7).toByteArray();
  // Each code is read only when its two bytes are present: a blob of 3 bytes fills diagn1 and
  // leaves diagn2 at 0.
  if (kd.size() >= 2) c.diagn1 = qFromLittleEndian<qint16>(kd.constData());
  if (kd.size() >= 4) c.diagn2 = qFromLittleEndian<qint16>(kd.constData() + 2);
  return c;
}

std::optional<int> PatientsModel::createPatient(const PatientCardValues& card, QString* error) {
  db::StoredProc p(m_work.newStoredProc(QStringLiteral("INSPACIENT")));
  p.set(QStringLiteral("FAM"), card.fam)
      .set(QStringLiteral("NAME"), card.name)
      .set(QStringLiteral("PNAME"), card.pname)
      .set(QStringLiteral("BIRTH_DATE"), card.birthDate)
      .set(QStringLiteral("ONLY_BIRTH_YEAR"), 0)
      .set(QStringLiteral("GENDER"), card.male ? 1 : 0)
      .set(QStringLiteral("ADDRESS"), QString())
      .set(QStringLiteral("KONS"), card.constitution)
      .set(QStringLiteral("KD"), kdBlob(card.diagn1, card.diagn2));
  if (!p.execute()) {
    if (error) *error = p.error();
    return std::nullopt;
  }
  const int id = p.value(QStringLiteral("OUT_ID")).toInt();
  // The patient list does not hold the new row yet; after the next loadPatients, restorePatientRow
  // can find it by this id.
  SelectedPatientID = id;
  return id;
}

// Each of these columns is overwritten, so the card should start from loadCard: a field left at
// its default replaces the stored value. An id that matches no row still returns true.
bool PatientsModel::updatePatient(int patientId, const PatientCardValues& card, QString* error) {
  db::Query q(m_work,
              "UPDATE pacient SET fam = :fam, name = :name, pname = :pname, birth_date = :birth, gender = :gender, "
              "address = :address, kons = :kons, kd = :kd WHERE id = :id");
  q.bind(QStringLiteral("fam"), card.fam)
      .bind(QStringLiteral("name"), card.name)
      .bind(QStringLiteral("pname"), card.pname)
      .bind(QStringLiteral("birth"), card.birthDate)
      .bind(QStringLiteral("gender"), card.male ? 1 : 0)
      .bind(QStringLiteral("address"), card.address)
      .bind(QStringLiteral("kons"), card.constitution)
      .bind(QStringLiteral("kd"), kdBlob(card.diagn1, card.diagn2))
      .bind(QStringLiteral("id"), patientId);
  return q.exec() || fail(q, error);
}

// Touches the database only; recording folders on disk stay where they are.
bool PatientsModel::deletePatient(int patientId, QString* error) {
  db::Query q(m_work, "DELETE FROM pacient WHERE id = :id");
  q.bind(QStringLiteral("id"), patientId);
  return q.exec() || fail(q, error);
}

bool PatientsModel::deleteShortStudy(int studyId, QString* error) {
  db::Query q(m_work, "DELETE FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  return q.exec() || fail(q, error);
}

// The row goes first, so a failed statement leaves the folder intact. Once the row is gone the
// result is true whatever happens to the folder, and folderRemoved alone tells whether it was
// deleted. It is also false when there was no folder to remove.
bool PatientsModel::deleteLongStudy(const LongStudyRow& row, bool* folderRemoved, QString* error) {
  if (folderRemoved) *folderRemoved = false;
  if (!deleteShortStudy(row.studyId, error)) return false;
  const fs::path folder(row.folder.toStdString());
  std::error_code ec;
  // The folder comes from the database: only a folder inside dlit is removed.
  if (!fs::is_directory(folder, ec) || !insideFolder(folder, m_settings.longRoot)) return true;
  fs::remove_all(folder, ec);
  // The outcome of remove_all must be tested before exists, which overwrites the same error code.
  if (folderRemoved) *folderRemoved = !ec && !fs::exists(folder, ec);
  return true;
}

// Reads the flag, lets next choose the new value and writes it back. A null flag reads as 0. The
// plain function pointer accepts the callers' lambdas because they capture nothing.
std::optional<int> PatientsModel::rewriteConsultation(int studyId, int (*next)(int), QString* error) {
  db::Query read(m_work, "SELECT consulting FROM study WHERE id = :id");
  read.bind(QStringLiteral("id"), studyId);
  if (!read.exec()) {
    fail(read, error);
    return std::nullopt;
  }
  if (!read.next()) return std::nullopt;
  const int value = next(read.value(0).toInt());
  db::Query write(m_work, "UPDATE study SET consulting = :value WHERE id = :id");
  write.bind(QStringLiteral("value"), value).bind(QStringLiteral("id"), studyId);
  if (!write.exec()) {
    fail(write, error);
    return std::nullopt;
  }
  return value;
}

// Differs from switchConsultation only for values other than 0 and 1: a stored 2 becomes 0 here
// and 1 there.
std::optional<int> PatientsModel::toggleConsultation(int studyId, QString* error) {
  return rewriteConsultation(studyId, [](int v) { return v == 0 ? 1 : 0; }, error);
}

std::optional<int> PatientsModel::switchConsultation(int studyId, QString* error) {
  return rewriteConsultation(studyId, [](int v) { return v == 1 ? 0 : 1; }, error);
}

// The limit is exclusive and counts the time of day: 20.9 days still allows editing, exactly 21
// does not.
bool PatientsModel::symptomsEditable(const StudyRowInfo& row, const QDateTime& now) {
  return row.consulting <= 0 && dayNumber(now) - row.inputDateTime < 21;
}

// Walks the series loaded by selectPatient, not the short list, so the ECG search does not narrow
// the trend. Ids and dates are parallel arrays and share the index. A failed query discards the
// points gathered so far, while a study deleted since loading is skipped.
std::vector<TrendStudy> PatientsModel::trendStudies(QString* error) {
  std::vector<TrendStudy> out;
  for (std::size_t i = 0; i < m_series.PacientStudyIDs.size(); ++i) {
    db::Query q(m_work, "SELECT tpr FROM study WHERE id = :id");
    q.bind(QStringLiteral("id"), m_series.PacientStudyIDs[i]);
    if (!q.exec()) {
      fail(q, error);
      return {};
    }
    if (!q.next()) continue;
    const QByteArray tpr = q.value(0).toByteArray();
    const auto rate = heartRateOf(std::span(reinterpret_cast<const std::uint8_t*>(tpr.constData()),
                                            static_cast<std::size_t>(tpr.size())));
    // A study without a measured rate has no point to stand on.
    if (rate) out.push_back({m_series.PacientStudyDates[i], *rate});
  }
  return out;
}

}  // namespace talvesk::holter
