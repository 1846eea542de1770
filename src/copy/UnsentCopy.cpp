/*
 * Sends the work database's unsent studies either to the city archive or to a transfer database in
 * a folder. Both ways draw a batch number, list the unsent studies once, and give the list to
 * copyAndMark, which copies each study through CopyStudyToDatabase and then marks it sent in the
 * work database. They differ in their options: the archive skips duplicates and adds a statistics
 * row, while the transfer asks about duplicates and stamps its own batch number. A study that
 * fails does not stop the run; it is recorded in the report and left unmarked. TransferCopy::run
 * also checks, creates and, on request, clears its target first.
 */
#include "copy/UnsentCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include <cmath>
#include <system_error>

#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::copying {

namespace fs = std::filesystem;

namespace {

void setError(QString* error, const QString& why) {
  if (error) *error = why;
}

// The unsent studies at the start of a run, in the order the database gives them.
bool unsentStudies(db::Connection& work, std::vector<int>* ids, QString* error) {
  // A study whose mark was never set is unsent as well. A long recording's
  // samples live in its folder, which a database copy does not carry: it is
  // left out rather than sent as an empty study.
  db::Query q(work.newQuery("SELECT id FROM study WHERE COALESCE(send, 0) <> 1 AND COALESCE(dlit, 0) <> 1"));
  if (!q.exec()) {
    setError(error, QStringLiteral("unsent studies: ") + q.error());
    return false;
  }
  while (q.next()) ids->push_back(q.value(0).toInt());
  return true;
}

// Runs on the work database after the target has committed, so the two are not atomic. If it
// fails, the study stays unsent and a later run can meet it in the target as a duplicate.
bool markSent(db::Connection& work, int studyId, int batch, const QDateTime& when, QString* error) {
  db::Query mark(work.newQuery("UPDATE study SET send = 1, sendingn = :n, senddate = :d WHERE id = :id"));
  mark.bind(QStringLiteral("n"), batch).bind(QStringLiteral("d"), when).bind(QStringLiteral("id"), studyId);
  if (!mark.exec()) {
    setError(error, QStringLiteral("mark sent: ") + mark.error());
    return false;
  }
  return true;
}

// The archive's statistics row of a study it has just taken.
bool addStatisticRow(db::Connection& archive, const InsertedStudy& s, QString* error) {
  // Called as the copy's onInserted hook, so it joins the study's transaction: returning false
  // undoes the study too. The area and doctor codes are the archive's keys, not the work
  // database's.
  db::Query q(archive.newQuery(
      "insert into Statistic (ExamDate,BirthYear,Gender,AreaCode,DoctorCode,ResultCodes,YearOf,Institution) "
      "values (:ExamDate,:BirthYear,:Gender,:AreaCode,:DoctorCode,:ResultCodes,:YearOf,:Institution)"));
  const QDate day = s.inputDateTime.date();
  // A day number counted from 30 December 1899, so 1 January 1900 is 2. An invalid input date
  // gives 0, since daysTo returns 0 for it.
  q.bind(QStringLiteral("ExamDate"), static_cast<int>(QDate(1899, 12, 30).daysTo(day)))
      .bind(QStringLiteral("BirthYear"), s.birthDate.isValid() ? s.birthDate.year() : 0)
      .bind(QStringLiteral("Gender"), s.gender)
      .bind(QStringLiteral("AreaCode"), s.areaId)
      .bind(QStringLiteral("DoctorCode"), s.doctorId)
      .bind(QStringLiteral("ResultCodes"), s.zakl)
      .bind(QStringLiteral("YearOf"), day.year())
      .bind(QStringLiteral("Institution"), s.institution.left(300));
  if (!q.exec()) {
    setError(error, QStringLiteral("statistic row: ") + q.error());
    return false;
  }
  return true;
}

// Copies and marks each listed study; what became of each goes to the report.
void copyAndMark(db::Connection& work, db::Connection& target, const std::vector<int>& ids,
                 const StudyCopyOptions& options, StudyCopyRun& run, const QDateTime& batchTime,
                 const std::function<void(int)>& setProgress, UnsentRunReport& report) {
  // CopyStudyToDatabase's return value is not used: it is false for a failure as well as for an
  // abort, and only an abort should end the loop.
  const int n = static_cast<int>(ids.size());
  for (int i = 0; i < n; ++i) {
    const int id = ids[static_cast<std::size_t>(i)];
    StudyCopyResult r;
    CopyStudyToDatabase(work, target, id, options, run, &r);
    QString why;
    switch (r.outcome) {
      case CopyOutcome::Aborted:
        report.aborted = true;
        // Leaves the study at hand and all later ones unmarked, so the next run lists them again.
        // Studies marked before stay marked.
        return;
      case CopyOutcome::Inserted:
      case CopyOutcome::Replaced:
      // A skipped study counts as delivered because the target already holds it; unmarked, it
      // would be offered again on each run.
      case CopyOutcome::Skipped:
        (r.outcome == CopyOutcome::Inserted ? report.inserted : report.present) += 1;
        if (markSent(work, id, report.batch, batchTime, &why)) {
          report.marked.push_back(id);
        } else {
          // The copy itself went through, so the study is counted in `inserted` or `present` and
          // also listed here.
          report.failed.push_back(id);
          report.errors.push_back(QStringLiteral("study %1: %2").arg(id).arg(why));
        }
        break;
      case CopyOutcome::PatientRefused:
        report.failed.push_back(id);
        report.errors.push_back(QStringLiteral("study %1: the target refused its patient").arg(id));
        break;
      // unsentStudies leaves these out, so this is reached only if the row changed after the list
      // was made.
      case CopyOutcome::LongRecording:
        report.failed.push_back(id);
        report.errors.push_back(QStringLiteral("study %1: a long recording is not copied").arg(id));
        break;
      case CopyOutcome::Failed:
        report.failed.push_back(id);
        report.errors.push_back(QStringLiteral("study %1: %2").arg(id).arg(r.error));
        break;
    }
    // Failed studies advance the progress too. The first of three gives 33.
    if (setProgress) setProgress(roundedPercent(i + 1, n));
  }
}

}  // namespace

int roundedPercent(int done, int total) {
  if (total <= 0) return 0;
  // In the default rounding mode halves go to the even number: 1 of 8 (12.5) gives 12 and 3 of 8
  // (37.5) gives 38.
  return static_cast<int>(std::nearbyint(static_cast<double>(done) * 100.0 / total));
}

// Advances the generator at once, and a rollback does not take the number back, so a run that
// stops later leaves a gap. On failure *batch keeps its value.
bool nextSendingBatch(db::Connection& c, int* batch, QString* error) {
  db::Query q(c.newQuery("SELECT GEN_ID(GEN_SENDING, 1) FROM RDB$DATABASE"));
  if (!q.exec() || !q.next()) {
    setError(error, QStringLiteral("GEN_SENDING: ") + q.error());
    return false;
  }
  *batch = q.value(0).toInt();
  return true;
}

// The condition must stay the same as in unsentStudies, or this would announce studies that a run
// does not list. False means either none or a failed query; the error text tells them apart.
bool HasUnsentStudies(db::Connection& work, QString* error) {
  db::Query q(work.newQuery("SELECT FIRST 1 id FROM study WHERE COALESCE(send, 0) <> 1 AND COALESCE(dlit, 0) <> 1"));
  if (!q.exec()) {
    setError(error, q.error());
    return false;
  }
  return q.next();
}

// Returns false only when the run could not begin, and then leaves *report untouched. Failures of
// single studies still return true and are found in the report.
bool SendUnsentToCityArchive(db::Connection& work, db::Connection& archive, const CityArchiveRunSettings& settings,
                             UnsentRunReport* report, QString* error) {
  UnsentRunReport r;
  if (!settings.ecgIni.empty()) {
    // A failed write changes nothing of the run.
    IniFile ini(settings.ecgIni);
    ini.writeInteger("options", "ecgsend", 0);
  }
  if (!nextSendingBatch(work, &r.batch, error)) return false;
  // Taken once, so all studies of the batch carry the same sending time.
  const QDateTime batchTime = settings.now();
  std::vector<int> ids;
  if (!unsentStudies(work, &ids, error)) return false;
  r.listed = static_cast<int>(ids.size());
  if (!ids.empty()) {
    if (settings.setProgress) settings.setProgress(0);
    StudyCopyOptions o;
    // This choice needs no resolver, so the run can go through without a question to the user.
    o.duplicates = Duplicates::Skip;
    o.copyVisLead = true;
    o.cityArchiveValues = true;
    o.origin = settings.origin;
    o.now = settings.now;
    // Runs only for newly inserted studies, so one that the archive already held gets no second
    // statistics row.
    o.onInserted = addStatisticRow;
    StudyCopyRun run;
    run.afterStudy = settings.afterStudy;
    copyAndMark(work, archive, ids, o, run, batchTime, settings.setProgress, r);
  }
  if (settings.log)
    for (const QString& e : r.errors) settings.log(QStringLiteral("SendUnsentToCityArchive ") + e);
  // Has to follow the logging, because the move takes the error list out of r.
  if (report) *report = std::move(r);
  return true;
}

TransferCopy::TransferCopy(db::Connection& work, TransferCopySettings settings, TransferCopyUi ui)
    : m_work(work), m_settings(std::move(settings)), m_ui(std::move(ui)) {}

namespace {

// A folder's text without trailing separators, for the comparison as written.
QString writtenFolder(const QString& text) {
  // Keeps a lone "/" because the loop stops at one character; "/data/w//" becomes "/data/w".
  QString t = QDir::fromNativeSeparators(text.trimmed());
  while (t.size() > 1 && t.endsWith(QLatin1Char('/'))) t.chop(1);
  return t;
}

// The same folder: equal as written (letter case aside), or the same place
// on disk once links and relative parts are resolved.
bool sameFolder(const QString& a, const QString& b) {
  // An empty setting is not a folder and matches nothing; otherwise an unset path could block a
  // valid choice.
  if (a.trimmed().isEmpty() || b.trimmed().isEmpty()) return false;
  if (writtenFolder(a).compare(writtenFolder(b), Qt::CaseInsensitive) == 0) return true;
  std::error_code ec1, ec2;
  // The weak form accepts a path whose last parts do not exist yet, which is usual here since the
  // folder may still have to be created.
  const fs::path pa = fs::weakly_canonical(fs::path(a.trimmed().toStdString()), ec1);
  const fs::path pb = fs::weakly_canonical(fs::path(b.trimmed().toStdString()), ec2);
  if (ec1 || ec2) return false;
  fs::path ca = pa, cb = pb;
  // A path ending in a separator has no file name and would differ from the same path without it,
  // so "/a/b/" is cut to "/a/b" before the comparison.
  if (!ca.has_filename()) ca = ca.parent_path();
  if (!cb.has_filename()) cb = cb.parent_path();
  return ca == cb;
}

// The clearing of a transfer database, in its order. The study rows and their
// ECG rows go too: nothing in the structure removes them with their patients,
// and study numbers that start again from 0 would meet the ones left behind.
const char* const kClearing[] = {
    "DELETE FROM tmpfiles",
    "DELETE FROM ecg",
    "DELETE FROM study",
    "DELETE FROM Pacient",
    "DELETE FROM doctor",
    "DELETE FROM area",
    "DELETE FROM statistic",
    "UPDATE lastrecord SET lastid = 0",
    "SET GENERATOR GEN_AREA_ID TO 0",
    "SET GENERATOR GEN_DOCTOR_ID TO 0",
    "SET GENERATOR GEN_ECG_ID TO 0",
    "SET GENERATOR GEN_PACIENT_ID TO 0",
    "SET GENERATOR GEN_STAT_ID TO 0",
    "SET GENERATOR GEN_STUDY_ID TO 0",
    "SET GENERATOR GEN_TMP_ID TO 0",
    "SET GENERATOR GEN_SENDING TO 0",
};

// All statements share one transaction, and the first that fails rolls it back and ends the
// clearing, so a database is not left with only some of its tables emptied.
bool clearTarget(db::Connection& target, QString* error) {
  db::Transaction t(target.newTransaction());
  if (!t.isActive()) {
    setError(error, t.error());
    return false;
  }
  for (const char* statement : kClearing) {
    db::Query q(target.newQuery(db::SqlText::trusted(QString::fromLatin1(statement))));
    if (!q.exec()) {
      setError(error, q.error());
      t.rollback();
      return false;
    }
  }
  // The diagnosis dictionary keeps its rows: new codes continue above the
  // highest one kept (never below the built-in 22), so none collides.
  db::Query top(target.newQuery("SELECT MAX(kd) FROM diagn"));
  if (!top.exec()) {
    setError(error, top.error());
    t.rollback();
    return false;
  }
  // An empty dictionary gives a null maximum, read as 0, and the generator is then set to 22; with
  // 57 as the highest key it is set to 57.
  const int highest = top.next() ? top.value(0).toInt() : 0;
  db::Query gen(target.newQuery(db::SqlText::trusted(
      QStringLiteral("SET GENERATOR GEN_DIA_ID TO %1").arg(std::max(kBuiltInDiagnoses, highest)))));
  if (!gen.exec()) {
    setError(error, gen.error());
    t.rollback();
    return false;
  }
  if (!t.commit()) {
    setError(error, t.error());
    return false;
  }
  return true;
}

}  // namespace

// Gives the message to show, or an empty text when the folder may be used.
QString TransferCopy::refusal(const QString& folder) const {
  if (sameFolder(folder, m_settings.dataPath) || sameFolder(folder, m_settings.workFolder))
    return QStringLiteral("База данных в указанном каталоге является локальной");
  const QString address = m_settings.cityArchiveAddress.trimmed();
  if (!address.isEmpty()) {
    // A server address has no place on this machine's disk to resolve, so it is compared only as
    // written; a local one also gets the comparison through links.
    const bool remote = db::parseDatabaseName(db::databaseInFolder(address)).isRemote();
    if (remote ? writtenFolder(folder).compare(writtenFolder(address), Qt::CaseInsensitive) == 0
               : sameFolder(folder, address))
      return QStringLiteral("База данных в указанном каталоге является Городским архивом");
  }
  return {};
}

// Every return gives a report: `started` tells whether the target was opened, and `errors` holds
// what went wrong. Checks come first, then the target file, the clearing, the batch numbers and
// the copying.
TransferReport TransferCopy::run(const QString& folderText) {
  TransferReport report;
  // The callbacks below hand control to the caller in the middle of a run; a second call made from
  // there gets an empty report and changes nothing.
  if (m_running) return report;
  m_running = true;
  // Resets the flag on each way out, early returns included; otherwise one refusal would block all
  // later runs.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_running};
  const FolderCopyUi& ui = m_ui.copy;
  auto notify = [&ui](const QString& m) {
    if (ui.notify) ui.notify(m);
  };
  // Returns a copy of the report with the error added, so a caller can end with `return
  // fail(...)`.
  auto fail = [&ui, &report](const QString& m) {
    if (ui.error) ui.error(m);
    report.errors.push_back(m);
    return report;
  };

  const QString folder = folderText.trimmed();
  if (folder.isEmpty()) {
    notify(QStringLiteral("Выберите каталог для копирования!"));
    return report;
  }
  if (isRemoteDatabasePath(folder)) {
    // A transfer database is a file to carry, never one on a server.
    notify(QStringLiteral("База данных в указанном каталоге не существует"));
    return report;
  }
  // Refused before anything is made, so a refused text leaves no folder behind.
  if (const QString why = refusal(folder); !why.isEmpty()) {
    notify(why);
    return report;
  }
  const fs::path dir(folder.toStdString());
  std::error_code ec;
  // Creates only the last level of the path; a missing parent folder is an error.
  if (!fs::is_directory(dir, ec) && (!fs::create_directory(dir, ec) || ec))
    return fail(QStringLiteral("Не удалось создать каталог %1: %2")
                    .arg(folder, QString::fromStdString(ec ? ec.message() : std::string("exists"))));
  const fs::path file = dir / "W12.fdb";
  bool fromTemplate = false;
  if (!fs::exists(file, ec)) {
    QString copyError;
    if (!copyFileWithDate(m_settings.templateFile, file, &copyError)) return fail(copyError);
    // A file just made from the template is not offered for clearing below.
    fromTemplate = true;
  }
  if (!fs::exists(file, ec)) {
    notify(QStringLiteral("База данных в указанном каталоге не существует"));
    return report;
  }
  db::ConnectionParams params;
  params.database = QString::fromStdString(file.string());
  params.password = m_settings.password;
  QString error;
  std::unique_ptr<db::Connection> target = db::Connection::open(params, &error);
  if (!target) return fail(error);
  report.started = true;

  // Without a confirm callback an existing database is never cleared.
  if (!fromTemplate && m_ui.confirm &&
      m_ui.confirm(QStringLiteral("Вы хотите очистить базу данных в указанном каталоге?"))) {
    if (!clearTarget(*target, &error)) return fail(error);
    report.cleared = true;
    notify(QStringLiteral("База данных очищена"));
  }
  // Must follow the clearing, which sets the target's GEN_SENDING to 0: a cleared target then gets
  // batch 1. The target's number goes into the copied studies, the work database's number into the
  // marks there.
  if (!nextSendingBatch(*target, &report.targetBatch, &error) || !nextSendingBatch(m_work, &report.batch, &error))
    return fail(error);
  const QDateTime batchTime = m_settings.now();
  // Drops the milliseconds, so the sending date is stored in whole seconds.
  const QDateTime toTheSecond(batchTime.date(), QTime(batchTime.time().hour(), batchTime.time().minute(),
                                                      batchTime.time().second()));
  std::vector<int> ids;
  if (!unsentStudies(m_work, &ids, &error)) return fail(error);
  report.listed = static_cast<int>(ids.size());
  if (!ids.empty()) {
    if (ui.showProgress) ui.showProgress(true);
    if (ui.setProgress) ui.setProgress(0);
    StudyCopyOptions o;
    o.duplicates = Duplicates::Ask;
    o.copyVisLead = true;
    o.targetSendingN = report.targetBatch;
    // Made anew for each run, so a "for all" answer does not carry over to the next one.
    StudyCopyRun run;
    run.resolver = ui.resolver;
    run.afterStudy = ui.afterStudy;
    copyAndMark(m_work, *target, ids, o, run, toTheSecond, ui.setProgress, report);
  }
  // Also reached when the list was empty, and before the abort check, so the progress display is
  // hidden in both cases.
  if (ui.showProgress) ui.showProgress(false);
  // An aborted run gives no completion message, but the report still lists what was copied and
  // marked before the abort.
  if (report.aborted) return report;
  notify(QStringLiteral("Копирование завершено"));
  if (!report.failed.empty() && ui.error)
    ui.error(QStringLiteral("Не скопировано ЭКГ: %1; они остались неотправленными").arg(report.failed.size()));
  return report;
}

}  // namespace talvesk::copying
