#include "journal/StatisticRebuild.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/MeasurementDriver.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"

namespace talvesk::journal {

namespace {

// One study as the run reads it.
struct StudyItem {
  int id = 0;
  Examination exam;
  QString comment;
  std::optional<analysis::AnalysisRecord> record;  // only when measuring again and the ECG was read
  AnalysisOutcome outcome;
};

bool readStudy(db::Connection& c, int id, bool withEcg, StudyItem* item, QString* error) {
  db::Query q = c.newQuery(
      "select p.birth_date, p.gender, s.inputdatetime, a.name, d.name, s.zakl, s.comment "
      "from study s join pacient p on p.id = s.pacient_id left join area a on a.id = s.area_id "
      "left join doctor d on d.id = s.doctor_id where s.id = :id");
  q.bind(QStringLiteral("id"), id);
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  if (!q.next()) {
    *error = QStringLiteral("Обследование %1 не найдено").arg(id);
    return false;
  }
  item->id = id;
  item->exam.birthYear = q.value(0).toDate().year();
  item->exam.male = q.value(1).toInt() == 1;
  item->exam.when = q.value(2).toDateTime();
  item->exam.area = q.value(3).toString();
  item->exam.doctor = q.value(4).toString();
  const QByteArray codes = q.value(5).toByteArray();
  for (qsizetype i = 0; i < std::min<qsizetype>(codes.size(), 10); ++i)
    item->exam.codes[std::size_t(i)] = static_cast<std::uint8_t>(codes[i]);
  item->comment = q.value(6).toString();
  if (!withEcg) return true;

  db::Query ecg = c.newQuery(
      "select first 1 ecgdata, lenghtsec, frequency, leads_count from ecg "
      "where study_id = :id and \"TYPE\" in (0, 13) order by id");
  ecg.bind(QStringLiteral("id"), id);
  if (!ecg.exec()) {
    *error = ecg.error();
    return false;
  }
  if (!ecg.next()) return true;
  const QByteArray blob = ecg.value(0).toByteArray();
  const int seconds = ecg.value(1).toInt(), rate = ecg.value(2).toInt(), leads = ecg.value(3).toInt();
  TW12ECGObj container;
  if (leads < 1 || leads > 12 || seconds <= 0 ||
      !container.SetECGFormat(std::uint8_t(leads), std::uint16_t(seconds), std::uint16_t(rate)) ||
      container.ReadPacked(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                                         std::size_t(blob.size()))) == 0)
    return true;
  analysis::AnalysisRecord r;
  r.LeadList[0] = 12;
  for (int k = 1; k <= 12; ++k) r.LeadList[std::size_t(k)] = std::int16_t(k);
  r.PacientNum = id;
  r.RecordSeconds = seconds;
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  r.InputDate = double(epoch.secsTo(item->exam.when)) / 86400.0;
  r.PatientAge = std::int16_t(item->exam.when.date().year() - item->exam.birthYear);
  const int n = std::min(container.SamplesCount, analysis::kSampleRows);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= n; ++i) r.sample(lead, i) = container.GetSample(std::uint8_t(lead), i);
  item->record = std::move(r);
  return true;
}

// The comment a measured study keeps: "отказ" when refused; a previous
// refusal gives way to the conclusion's comment; any other comment is the
// user's and stays.
QString commentAfter(const QString& stored, const AnalysisOutcome& o) {
  if (o.failed) return QString::fromUtf8(kRefusedComment);
  if (stored.trimmed().isEmpty() || stored.trimmed().compare(QString::fromUtf8(kRefusedComment), Qt::CaseInsensitive) == 0)
    return QString::fromStdString(o.comment);
  return stored;
}

}  // namespace

AnalysisOutcome MeasurementAnalyser::analyse(analysis::WorkArea& wa, analysis::AnalysisRecord& record) {
  AnalysisOutcome out;
  wa.ConclusionResult.fill(0);
  analysis::AnalyseStudy(wa, record, nullptr);
  out.failed = wa.AnalysisFailed != 0;
  out.conclusion = wa.ConclusionResult;
  out.results = analysis::serializeResults(analysis::currentResults(wa));
  return out;
}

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
                                IStudyAnalyser& analyser, const RebuildProgress& progress) {
  RebuildResult result;
  db::Transaction tr(c);
  if (!tr.isActive()) {
    result.error = tr.error();
    return result;
  }
  if (!DeleteStatisticRows(c, scope.rows, &result.error)) return result;

  std::vector<int> ids;
  {
    db::Query list = scope.allStudies
                         ? c.newQuery("select s.id from study s join pacient p on p.id = s.pacient_id order by s.id")
                         : c.newQuery(
                               "select s.id from study s join pacient p on p.id = s.pacient_id "
                               "where s.inputdatetime >= :d1 and s.inputdatetime < :d2 order by s.id");
    if (!scope.allStudies) list.bind(QStringLiteral("d1"), scope.from).bind(QStringLiteral("d2"), scope.to);
    if (!list.exec()) {
      result.error = list.error();
      return result;
    }
    while (list.next()) ids.push_back(list.value(0).toInt());
  }
  const int n = static_cast<int>(ids.size());

  // One work area and one folder for the trace files per worker.
  const int threads = options.archiveOnly ? 1
                                          : std::max(1, options.threads > 0 ? options.threads
                                                                            : int(std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<analysis::WorkArea>> areas;
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  if (!options.archiveOnly)
    for (int k = 0; k < threads; ++k) {
      folders.push_back(std::make_unique<QTemporaryDir>());
      areas.push_back(analysis::makeWorkArea());
      areas.back()->DataPath = folders.back()->path().toStdString();
      areas.back()->DebugSink = [](std::string_view) {};
    }

  TPacientInfo record;  // carries the comment and the conclusion into the study row
  store::StoreSettings storeSettings;
  storeSettings.InstitutionName = options.institution;
  QElapsedTimer clock;
  clock.start();
  for (int start = 0; start < n; start += threads) {
    const int count = std::min(threads, n - start);
    std::vector<StudyItem> batch(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
      if (!readStudy(c, ids[std::size_t(start + k)], !options.archiveOnly, &batch[std::size_t(k)], &result.error))
        return result;

    if (!options.archiveOnly) {
      std::vector<std::future<void>> work;
      for (int k = 0; k < count; ++k) {
        StudyItem& item = batch[std::size_t(k)];
        if (!item.record) continue;
        analysis::WorkArea& wa = *areas[std::size_t(k)];
        work.push_back(std::async(std::launch::async, [&item, &wa, &analyser] {
          try {
            item.outcome = analyser.analyse(wa, *item.record);
          } catch (...) {
            item.outcome = AnalysisOutcome{};
            item.outcome.failed = true;
            item.outcome.conclusion = wa.ConclusionResult;
          }
        }));
      }
      for (auto& f : work)
        while (f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
          if (progress) progress(start, n, rebuildProgressText(start, n, double(clock.elapsed()) / 1000));
    }

    for (int k = 0; k < count; ++k) {
      StudyItem& item = batch[std::size_t(k)];
      if (!options.archiveOnly) {
        if (item.record) {
          const QString comment = commentAfter(item.comment, item.outcome);
          record.setComment(comment.toStdString());
          record.ConclusionResult = item.outcome.conclusion;
          if (!store::SaveStudyZakl(c, item.id, record, item.outcome.results, std::nullopt, storeSettings,
                                    &result.error))
            return result;
          std::copy(item.outcome.conclusion.begin() + 1, item.outcome.conclusion.end(), item.exam.codes.begin());
          if (item.outcome.failed) ++result.refused;
        } else {
          ++result.withoutEcg;
        }
      }
      if (!AddExamination(c, item.exam, options.institution, &result.error)) return result;
      ++result.studies;
      const int done = start + k + 1;
      if (progress && progress(done, n, rebuildProgressText(done, n, double(clock.elapsed()) / 1000))) {
        result.cancelled = true;
        return result;  // rolled back: the statistics stay as they were
      }
    }
  }
  if (!tr.commit()) {
    result.error = tr.error();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace talvesk::journal
