/*
 * Runs stored studies through the processing hook again and logs each one's new results in a
 * binary run file, which can also be read back and listed. Both kinds of run create a guard that
 * holds the state flags and the open file, write the header, and pass study lists to one shared
 * loop. That loop processes a study, then reads its results from the database and appends them as
 * one record. The first failure returns at once, and the guard's destructor clears the flags and
 * closes the file.
 */
#include "holter/BatchRun.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "database/Connection.h"
#include "archive/Failure.h"
#include "database/Query.h"
#include "database/store/StudyColumns.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

namespace {

QString two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// `k` counts from zero, so the last item gives 100: for n = 3 the values are 33, 67 and 100. `n`
// must not be 0, which holds inside the loops over the lists.
int percent(std::size_t k, std::size_t n) {
  return static_cast<int>(std::lround(static_cast<double>(k + 1) * 100.0 / static_cast<double>(n)));
}

// The study's results as the run records them: cito and z1..z10, then the
// dynamics kind (the tactic code below 3 as it is, from 11 on less 8) and
// z_d1..z_d10.
bool readRecord(db::Connection& c, int studyId, RunRecord* r, QString* error) {
  db::Query q(c,
              "SELECT cito, z1, z2, z3, z4, z5, z6, z7, z8, z9, z10, takt, "
              "z_d1, z_d2, z_d3, z_d4, z_d5, z_d6, z_d7, z_d8, z_d9, z_d10 FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) return archive::fail(error, q.error());
  if (!q.next()) return archive::fail(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
  r->studyId = studyId;
  for (int k = 0; k < 11; ++k) r->conclusion[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(q.value(k).toInt());
  const int takt = q.value(11).toInt();
  // Codes 11 to 15 become 3 to 7, 1 and 2 stay, and the rest below 11, so 3 to 10 as well, gives
  // 0.
  r->dynamics[0] = static_cast<std::uint8_t>(takt >= 11 ? takt - 8 : takt < 3 && takt > 0 ? takt : 0);
  // The dynamics answers follow takt in the SELECT: column 12 goes to index 1 and column 21 to
  // index 10. A change of the column list must keep these offsets.
  for (int k = 1; k < 11; ++k) r->dynamics[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(q.value(11 + k).toInt());
  return true;
}

// Fixes the byte order, so the file reads the same whatever the machine's own order is.
template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  qToLittleEndian<T>(v, b);
  out.append(b, sizeof(T));
}

}  // namespace

// The name has 15 characters without a suffix, the least length that ListRunFiles accepts.
std::string RunFileName(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return (QStringLiteral("z") + two(d.year() % 100) + two(d.month()) + two(d.day()) + two(h.hour()) +
          two(h.minute()) + QStringLiteral(".dta"))
      .toStdString();
}

fs::path FreeRunFile(const fs::path& dataPath, const QDateTime& start) {
  const std::string name = RunFileName(start);
  const std::string stem = name.substr(0, name.size() - 4);
  fs::path p = dataPath / name;
  std::error_code ec;
  // Tries the plain name, then "_2", "_3" and so on until one is free. When the check itself
  // fails, exists returns false and the loop ends with the name at hand.
  for (int n = 2; fs::exists(p, ec); ++n) p = dataPath / (stem + "_" + std::to_string(n) + ".dta");
  return p;
}

// 1 January 1900, 18:00 gives 2.75: two days after the epoch and three quarters of a day.
double RunDateTime(const QDateTime& t) {
  const QDate epoch(1899, 12, 30);
  return static_cast<double>(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

std::optional<RunFileContents> ReadRunFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Accepts a header followed by whole records: 68 bytes are 16 + 2 * 26 and give two records, 67
  // bytes are refused. A bare header of 16 bytes is valid and gives none.
  if (b.size() < kRunHeaderBytes || (b.size() - kRunHeaderBytes) % kRunRecordBytes != 0) return std::nullopt;
  RunFileContents c;
  c.start = qFromLittleEndian<double>(b.data());
  c.firstId = qFromLittleEndian<qint32>(b.data() + 8);
  c.lastId = qFromLittleEndian<qint32>(b.data() + 12);
  for (std::size_t p = kRunHeaderBytes; p < b.size(); p += kRunRecordBytes) {
    RunRecord r;
    r.studyId = qFromLittleEndian<qint32>(b.data() + p);
    // Within a record the id takes bytes 0 to 3, the conclusion 4 to 14 and the dynamics 15 to 25,
    // the order in which Run::append writes them.
    for (std::size_t k = 0; k < 11; ++k) {
      r.conclusion[k] = static_cast<std::uint8_t>(b[p + 4 + k]);
      r.dynamics[k] = static_cast<std::uint8_t>(b[p + 15 + k]);
    }
    c.records.push_back(r);
  }
  return c;
}

std::vector<RunFileEntry> ListRunFiles(const fs::path& dataPath) {
  std::vector<RunFileEntry> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, because the error goes to `ec`.
  for (const fs::directory_entry& e : fs::directory_iterator(dataPath, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 15 || (name[0] != 'z' && name[0] != 'Z') ||
        QString::fromStdString(name).right(4).compare(QLatin1String(".dta"), Qt::CaseInsensitive) != 0)
      continue;
    const std::optional<RunFileContents> c = ReadRunFile(e.path());
    if (!c) continue;
    const QDate epoch(1899, 12, 30);
    // The reverse of RunDateTime: 2.75 splits into 2 days and 0.75 * 86400000 = 64800000 ms, which
    // is 18:00. The remainder below keeps the milliseconds inside the range QTime accepts.
    const auto days = static_cast<qint64>(std::floor(c->start));
    const QDateTime start(epoch.addDays(days),
                          QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround((c->start - static_cast<double>(days)) * 86400000.0)) % 86400000));
    out.push_back({name, start, c->firstId, c->lastId});
  }
  std::sort(out.begin(), out.end(), [](const RunFileEntry& a, const RunFileEntry& b) {
    // The name settles the order of runs with equal starts, so the list does not depend on how the
    // folder is read.
    return a.start != b.start ? a.start < b.start : a.name < b.name;
  });
  return out;
}

QString ElapsedText(std::int64_t ms) {
  ms %= 86400000;  // whole days are not shown
  // 3605000 ms gives "1 hour 5 sec ", the zero minutes and milliseconds being left out. A duration
  // of 0 gives an empty text.
  const std::int64_t parts[] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
  const char* names[] = {" hour ", " min ", " sec ", " msec "};
  QString text;
  for (int k = 0; k < 4; ++k)
    if (parts[k] != 0) text += QString::number(parts[k]) + QString::fromLatin1(names[k]);
  return text;
}

// One run: the state set for its duration and put back at its end, the file
// open for writing until then.
class BatchReprocessing::Run {
 public:
  Run(BatchState& state, bool overwrite) : m_state(state) {
    m_state.BatchProcessing = true;
    m_state.OverwriteDoctorCodes = overwrite;
  }
  // Both flags go to false, not to the values they had before, so runs sharing one state must not
  // be nested. Copying is deleted because the end of a copy would clear the flags in mid-run.
  ~Run() {
    if (m_out.is_open()) m_out.close();
    m_state.BatchProcessing = false;
    m_state.OverwriteDoctorCodes = false;
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool open(const fs::path& file, const QDateTime& start, std::int32_t first, std::int32_t last, QString* error) {
    m_file = file;
    // A failed open is not tested here; the write of the header reports it.
    m_out.open(file, std::ios::binary | std::ios::trunc);
    std::string h;
    put<double>(h, RunDateTime(start));
    put<qint32>(h, first);
    put<qint32>(h, last);
    return write(h, error);
  }
  bool append(const RunRecord& r, QString* error) {
    std::string b;
    put<qint32>(b, r.studyId);
    b.append(reinterpret_cast<const char*>(r.conclusion.data()), r.conclusion.size());
    b.append(reinterpret_cast<const char*>(r.dynamics.data()), r.dynamics.size());
    return write(b, error);
  }
  bool finish(QString* error) {
    // Closing can still fail, so it is checked before LastRunFile changes. A run that stops early
    // leaves the previous name there.
    m_out.close();
    if (m_out.fail()) return archive::fail(error, QStringLiteral("Ошибка записи файла %1").arg(QString::fromStdString(m_file.string())));
    m_state.LastRunFile = QString::fromStdString(m_file.filename().string());
    return true;
  }

 private:
  bool write(const std::string& bytes, QString* error) {
    // Flushed after each record, so the earlier records are already handed to the system when a
    // later study fails.
    if (m_out.is_open()) m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
    if (!m_out.is_open() || !m_out)
      return archive::fail(error, QStringLiteral("Ошибка записи файла %1").arg(QString::fromStdString(m_file.string())));
    return true;
  }
  BatchState& m_state;
  fs::path m_file;
  std::ofstream m_out;
};

BatchReprocessing::BatchReprocessing(db::Connection& work, fs::path dataPath, BatchState& state, BatchHooks hooks)
    : m_work(work), m_dataPath(std::move(dataPath)), m_state(state), m_hooks(std::move(hooks)) {
  // Just differences of this clock are used, so it may start at any moment. The lambda shares
  // ownership of the timer, which keeps it alive as long as the hook.
  if (!m_hooks.clockMs) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_hooks.clockMs = [timer] { return timer->elapsed(); };
  }
}

bool BatchReprocessing::patientStudies(int patientId, std::vector<int>* ids, QString* error) {
  store::PacientStudies list;
  if (!list.LoadPacientStudies(m_work, patientId, 0, std::nullopt, {}, error)) return false;
  *ids = list.PacientStudyIDs;
  return true;
}

bool BatchReprocessing::processSeries(Run& run, const std::vector<int>& ids, QString* error) {
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const int id = ids[k];
    if (m_hooks.showNumber) m_hooks.showNumber(id);
    // Checked inside the loop, so an empty list succeeds even without the hook.
    if (!m_hooks.processStudy) return archive::fail(error, QStringLiteral("Обработка исследований недоступна"));
    if (!m_hooks.processStudy(id, error)) return false;
    // Comes after processStudy, so the doctor code receives the tactic code stored by then, not
    // the one from before the run.
    if (m_state.OverwriteDoctorCodes) {
      db::Query q(m_work, "UPDATE study SET doctorcode = takt WHERE id = :id");
      q.bind(QStringLiteral("id"), id);
      if (!q.exec()) return archive::fail(error, q.error());
    }
    RunRecord r;
    // The record is read back from the database, so the file holds what is stored after
    // processing.
    if (!readRecord(m_work, id, &r, error) || !run.append(r, error)) return false;
    if (m_hooks.studyProgress) m_hooks.studyProgress(percent(k, ids.size()));
  }
  if (m_hooks.studyProgress) m_hooks.studyProgress(0);
  return true;
}

bool BatchReprocessing::runPatient(int patientId, QString* error) {
  Run run(m_state, false);
  std::vector<int> ids;
  // The studies are fetched before the file is opened; a failed query leaves no run file behind.
  if (!patientStudies(patientId, &ids, error)) return false;
  const QDateTime start = m_hooks.now();
  // The header takes the first and last ids in processing order, whereas runGroup takes the
  // smallest and largest.
  if (!run.open(FreeRunFile(m_dataPath, start), start, ids.empty() ? 0 : ids.front(), ids.empty() ? 0 : ids.back(),
                error))
    return false;
  return processSeries(run, ids, error) && run.finish(error);
}

bool BatchReprocessing::runGroup(int from, int to, bool overwrite, std::optional<QString>* elapsed, QString* error) {
  if (elapsed) elapsed->reset();
  Run run(m_state, overwrite);
  const QDateTime start = m_hooks.now();
  // A bound of 1 or more is a parameter; an open side adds no condition.
  const auto where = [from, to](const char* column) {
    // The constant condition lets each bound be added with AND: from = 5 and to = 0 give " WHERE 1
    // = 1 AND pacient_id >= :from" for the study table.
    QString w = QStringLiteral(" WHERE 1 = 1");
    if (from >= 1) w += QStringLiteral(" AND %1 >= :from").arg(QLatin1String(column));
    if (to >= 1) w += QStringLiteral(" AND %1 <= :to").arg(QLatin1String(column));
    return w;
  };
  const auto bindRange = [from, to](db::Query& q) {
    // Must repeat the tests of `where`, since a placeholder exists in the text just for a bound of
    // 1 or more.
    if (from >= 1) q.bind(QStringLiteral("from"), from);
    if (to >= 1) q.bind(QStringLiteral("to"), to);
  };
  db::Query ids(m_work, db::SqlText::trusted(QStringLiteral("SELECT MIN(id), MAX(id) FROM study") + where("pacient_id")));
  bindRange(ids);
  if (!ids.exec()) return archive::fail(error, ids.error());
  std::int32_t first = 0, last = 0;
  if (ids.next()) {
    first = ids.value(0).toInt();
    last = ids.value(1).toInt();
  }
  if (!run.open(FreeRunFile(m_dataPath, start), start, first, last, error)) return false;

  db::Query patients(m_work, db::SqlText::trusted(QStringLiteral("SELECT id FROM pacient") + where("id")));
  bindRange(patients);
  if (!patients.exec()) return archive::fail(error, patients.error());
  // The ids are collected before any study is processed, so the queries made for each patient do
  // not run in the middle of reading this one.
  std::vector<int> list;
  while (patients.next()) list.push_back(patients.value(0).toInt());
  // Without patients `elapsed` stays empty, and the file is still finished with its header alone.
  if (!list.empty()) {
    if (m_hooks.patientProgress) m_hooks.patientProgress(0);
    const std::int64_t t0 = m_hooks.clockMs();
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::vector<int> studies;
      if (!patientStudies(list[k], &studies, error) || !processSeries(run, studies, error)) return false;
      if (m_hooks.patientProgress) m_hooks.patientProgress(percent(k, list.size()));
    }
    if (elapsed) *elapsed = ElapsedText(m_hooks.clockMs() - t0);
  }
  if (m_hooks.patientProgress) m_hooks.patientProgress(0);
  return run.finish(error);
}

}  // namespace talvesk::holter
