#include "journal/StatisticRebuild.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/WorkArea.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::journal {

namespace {

// One study of the run: its statistics values as listed, and the
// measurement while one is due.
struct Slot {
  int id = 0;
  Examination exam;
  std::unique_ptr<IStudyMeasurement> job;
  bool measured = false;  // guarded by the pool's lock
};

// The studies of the scope in the order of their numbers, with the values of
// their rows as stored (studies without a patient row are left out).
bool listStudies(db::Connection& c, const RebuildScope& scope, std::vector<Slot>* studies, QString* error) {
  db::Query q = scope.allStudies
                    ? c.newQuery(
                          "select s.id, p.birth_date, p.gender, s.inputdatetime, a.name, d.name, s.zakl "
                          "from study s join pacient p on p.id = s.pacient_id left join area a on a.id = s.area_id "
                          "left join doctor d on d.id = s.doctor_id order by s.id")
                    : c.newQuery(
                          "select s.id, p.birth_date, p.gender, s.inputdatetime, a.name, d.name, s.zakl "
                          "from study s join pacient p on p.id = s.pacient_id left join area a on a.id = s.area_id "
                          "left join doctor d on d.id = s.doctor_id "
                          "where s.inputdatetime >= :d1 and s.inputdatetime < :d2 order by s.id");
  if (!scope.allStudies) q.bind(QStringLiteral("d1"), scope.from).bind(QStringLiteral("d2"), scope.to);
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  while (q.next()) {
    Slot s;
    s.id = q.value(0).toInt();
    s.exam.birthYear = q.value(1).toDate().year();
    s.exam.male = q.value(2).toInt() == 1;
    s.exam.when = q.value(3).toDateTime();
    s.exam.area = q.value(4).toString();
    s.exam.doctor = q.value(5).toString();
    const QByteArray codes = q.value(6).toByteArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(codes.size(), 10); ++i)
      s.exam.codes[std::size_t(i)] = static_cast<std::uint8_t>(codes[i]);
    studies->push_back(std::move(s));
  }
  if (!q.error().isEmpty()) {
    *error = q.error();
    return false;
  }
  return true;
}

// Worker threads, one work area each, measuring the studies handed to them in
// the order they were handed. The calling thread waits for one study at a
// time; closing the pool drops what was not started and waits for the rest.
class MeasurePool {
 public:
  explicit MeasurePool(std::vector<std::unique_ptr<analysis::WorkArea>>& areas) {
    for (auto& wa : areas) m_threads.emplace_back([this, w = wa.get()] { work(*w); });
  }
  ~MeasurePool() { close(); }
  MeasurePool(const MeasurePool&) = delete;
  MeasurePool& operator=(const MeasurePool&) = delete;

  void submit(Slot& s) {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(&s);
    }
    m_work.notify_one();
  }
  // True once `s` is measured; waits at most `timeout` for it.
  bool waitFor(const Slot& s, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, timeout, [&] { return s.measured; });
  }
  void close() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_queue.clear();
    }
    m_work.notify_all();
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }

 private:
  void work(analysis::WorkArea& wa) {
    for (;;) {
      Slot* s = nullptr;
      {
        std::unique_lock lock(m_mutex);
        m_work.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        s = m_queue.front();
        m_queue.pop_front();
      }
      try {
        s->job->measure(wa);
      } catch (...) {
        s->job->refuse();
      }
      {
        std::lock_guard lock(m_mutex);
        s->measured = true;
      }
      m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_work, m_done;
  std::deque<Slot*> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace

RebuildScope RebuildScope::all() { return {}; }

RebuildScope RebuildScope::year(int year) {
  RebuildScope s;
  s.rows = {RowScope::Year, year, 0, 0};
  s.allStudies = false;
  s.from = QDateTime(QDate(year, 1, 1), QTime(0, 0));
  s.to = QDateTime(QDate(year + 1, 1, 1), QTime(0, 0));
  return s;
}

RebuildScope RebuildScope::period(const QDate& first, const QDate& last) {
  RebuildScope s;
  s.rows = {RowScope::Period, first.year(), dayNumber(first), dayNumber(last) + 1};
  s.allStudies = false;
  s.from = QDateTime(first, QTime(0, 0));
  s.to = QDateTime(last.addDays(1), QTime(0, 0));
  return s;
}

QString rebuildProgressText(int done, int total, double elapsed) {
  QString text = QStringLiteral("%1 из %2 ( %3% )").arg(done).arg(total).arg(total > 0 ? done * 100 / total : 0);
  if (elapsed > 0 && done > 0) {
    const int left = int(std::nearbyint(elapsed / done * (total - done)));
    text += QStringLiteral(" осталось ") + QTime(0, 0).addSecs(left).toString(QStringLiteral("h:mm:ss"));
  }
  return text;
}

RebuildResult RebuildStatistics(db::Connection& c, const RebuildScope& scope, const RebuildOptions& options,
                                IStudyAnalyser* analyser, const RebuildProgress& progress) {
  RebuildResult result;
  const bool measuring = !options.archiveOnly;
  if (measuring && !analyser) {
    result.error = QStringLiteral("Пересчёт статистики без анализа ЭКГ невозможен");
    return result;
  }
  db::Transaction tr(c);
  if (!tr.isActive()) {
    result.error = tr.error();
    return result;
  }
  if (!DeleteStatisticRows(c, scope.rows, &result.error)) return result;
  std::vector<Slot> studies;
  if (!listStudies(c, scope, &studies, &result.error)) return result;
  const int n = static_cast<int>(studies.size());

  // One work area and one folder for the trace files per worker, and a folder
  // for what loading writes: the work place's own files stay as they are.
  const int threads = std::max(1, options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency()));
  QTemporaryDir loadFolder;
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<std::unique_ptr<analysis::WorkArea>> areas;
  if (measuring && n > 0)
    for (int k = 0; k < std::min(threads, n); ++k) {
      folders.push_back(std::make_unique<QTemporaryDir>());
      areas.push_back(analysis::makeWorkArea());
      areas.back()->DataPath = folders.back()->path().toStdString();
      areas.back()->DebugSink = [](std::string_view) {};
    }
  MeasurePool pool(areas);
  // Studies read ahead of the one stored next: enough to keep every worker
  // busy, few enough to keep the records in memory small.
  const int ahead = 2 * static_cast<int>(areas.size()) + 2;

  QElapsedTimer clock, sinceReport;
  clock.start();
  sinceReport.start();
  auto report = [&](int done) {
    sinceReport.restart();
    return progress && progress(done, n, rebuildProgressText(done, n, double(clock.elapsed()) / 1000));
  };
  // Ends the run before its commit: no worker touches a study any more, and
  // the transaction rolls back, so the statistics and the studies stay as
  // they were.
  auto stop = [&](bool cancelled) {
    pool.close();
    result.cancelled = cancelled;
    return result;
  };
  if (n > 0 && report(0)) return stop(true);  // the window shows before the first study
  int next = 0;  // the next study to read
  for (int head = 0; head < n;) {
    Slot& h = studies[std::size_t(head)];
    if (head < next && (!h.job || pool.waitFor(h, std::chrono::milliseconds(0)))) {
      if (h.job) {
        if (!h.job->store(c, &h.exam, &result.error)) return stop(false);
        if (h.job->refused()) ++result.refused;
        h.job.reset();
      } else if (measuring) {
        ++result.withoutEcg;
      }
      if (!AddExamination(c, h.exam, options.institution, &result.error)) return stop(false);
      ++result.studies;
      if (report(++head)) return stop(true);
      continue;
    }
    if (next < n && next - head < ahead) {
      Slot& s = studies[std::size_t(next++)];
      if (measuring) {
        QString why;
        s.job = analyser->load(c, s.id, loadFolder.path().toStdString(), &why);
        if (!s.job && !why.isEmpty()) {
          result.error = why;
          return stop(false);
        }
        if (s.job) pool.submit(s);
      }
      if (sinceReport.elapsed() >= 50 && report(head)) return stop(true);
      continue;
    }
    if (!pool.waitFor(h, std::chrono::milliseconds(20)) && report(head)) return stop(true);
  }
  pool.close();
  if (!tr.commit()) {
    result.error = tr.error();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace talvesk::journal
