/*
 * Runs one action over many studies, and deletes, reattaches, reprocesses or prints studies on top
 * of the work connection. Reprocessing and printing both go through runBatch, which collects
 * successes and failures while driving the progress window. Printing takes two steps:
 * planPrintMany picks the studies and wording without side effects, then printMany asks, announces
 * and runs the plan. Messages and questions pass through the callbacks in m_ui.
 */
#include "archive/ArchiveBatch.h"

#include <cmath>

#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

BatchOutcome runBatch(const std::vector<int>& studyIds, const std::function<bool(int studyId, QString* error)>& action,
                      IBatchProgress& progress, const std::function<void(const QString&)>& notify) {
  BatchOutcome out;
  const int count = static_cast<int>(studyIds.size());
  progress.start(count);
  for (int i = 0; i < count; ++i) {
    // Polled only between studies, so a running action is finished first. Studies not reached
    // count neither as done nor as failed.
    if (progress.cancelled()) {
      out.cancelled = true;
      break;
    }
    const int id = studyIds[static_cast<std::size_t>(i)];
    QString error;
    if (action(id, &error)) {
      ++out.done;
    } else {
      out.failed.push_back(id);
      if (notify) notify(error.isEmpty() ? QString::number(id) : QStringLiteral("%1\n%2").arg(id).arg(error));
    }
    // With three studies the bar shows 33, 67 and 100. An empty list never enters the loop, so
    // count is not zero here.
    progress.setPercent(static_cast<int>(std::nearbyint((i * 100.0 + 100.0) / count)));
  }
  // Reached after a cancel as well, so each start is paired with a finish unless the action or a
  // callback throws.
  progress.setPercent(0);
  progress.finish();
  return out;
}

PrintManyPlan planPrintMany(const std::vector<int>& selected, const std::vector<int>& listed, int listMode,
                            int current) {
  PrintManyPlan plan;
  const auto sent = [](std::size_t n) { return QStringLiteral("На печать отправлено %1 ЭКГ.").arg(n); };
  // A single selected row does not count as a selection. With one row selected, listMode 0 and
  // current 7, the plan is study 7; with listMode 2 it is the whole list, with a notice for 10
  // studies and a question for 11.
  if (selected.size() >= 2) {
    plan.studies = selected;
    plan.notice = sent(selected.size());
  } else if (listMode != 0) {
    plan.studies = listed;
    if (listed.size() > 10)
      plan.question = QStringLiteral("Для печати отобрано %1 ЭКГ.\rОтправить ЭКГ на печать?").arg(listed.size());
    else
      plan.notice = sent(listed.size());
  } else if (current > 0) {
    plan.studies = {current};
    plan.notice = sent(1);
  }
  return plan;
}

ArchiveOperations::ArchiveOperations(db::Connection& work, std::filesystem::path dataFolder, ArchiveOperationsUi ui)
    : m_work(work), m_dataFolder(std::move(dataFolder)), m_ui(std::move(ui)) {}

bool ArchiveOperations::fail(const QString& message) {
  if (m_ui.notify) m_ui.notify(message);
  return false;
}

bool ArchiveOperations::deleteStudy(int number) {
  if (number < 1) return fail(QStringLiteral("Номер пациента должен быть от 1 "));
  // Without a confirm callback the answer counts as no, and nothing is deleted.
  if (!m_ui.confirm || !m_ui.confirm(QStringLiteral("Вы действительно хотите удалить выбранное исследование?")))
    return false;
  // The study's ECG rows, their files and the statistics rows go by the
  // schema's delete triggers and cascades, in this one statement.
  db::Query q(m_work.newQuery("DELETE FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), number);
  if (!q.exec()) return fail(q.error());
  // Done only after the statement succeeded, so a refused delete leaves the study's keys in
  // list.ini.
  IniFile list(m_dataFolder / "list.ini");
  const std::string key = std::to_string(number);
  for (const char* section : kListIniSections) list.deleteKey(section, key);
  return true;
}

bool ArchiveOperations::attachStudy(int studyId, int patientId) {
  if (patientId <= 0 || studyId <= 0) return false;
  db::Query q(m_work.newQuery("UPDATE study SET pacient_id = :pacient_id WHERE id = :id"));
  q.bind(QStringLiteral("pacient_id"), patientId).bind(QStringLiteral("id"), studyId);
  if (!q.exec()) return fail(q.error());
  // An unknown study id matches no row and gives false without a message, unlike a failed
  // statement.
  return q.rowsAffected() > 0;
}

int ArchiveOperations::patientOf(int studyId, QString* error) {
  db::Query q(m_work.newQuery("SELECT pacient_id FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) {
    if (error) *error = q.error();
    // A failed query also returns 0, so only the error text tells it from a study without a
    // patient.
    return 0;
  }
  return q.next() ? q.value(0).toInt() : 0;
}

BatchOutcome ArchiveOperations::reprocess(
    const std::vector<int>& studyIds, const std::function<bool(int studyId, int patientId, QString* error)>& process,
    IBatchProgress& progress) {
  return runBatch(
      studyIds,
      [&](int id, QString* error) {
        // The lookup's failure is recognised below by non-empty text, so leftovers must not
        // remain.
        error->clear();
        const int patient = patientOf(id, error);
        if (!error->isEmpty()) return false;
        // A study without a patient returns true and is therefore counted in done.
        return patient <= 0 || process(id, patient, error);
      },
      progress, m_ui.notify);
}

bool ArchiveOperations::printMany(const PrintManyPlan& plan, const std::function<bool(int studyId, QString* error)>& print,
                                  IBatchProgress& progress, BatchOutcome* outcome) {
  // Refusal returns before outcome is written, so the caller's value stays as it was.
  if (!plan.question.isEmpty() && (!m_ui.confirm || !m_ui.confirm(plan.question))) return false;
  if (!plan.notice.isEmpty() && m_ui.noticeBox) m_ui.noticeBox(plan.notice);
  const BatchOutcome o = runBatch(plan.studies, print, progress, m_ui.notify);
  if (outcome) *outcome = o;
  return true;
}

}  // namespace talvesk::archive
