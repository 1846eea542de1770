/*
 * Copies studies from one database to another, either those of a date range between two folders or
 * those of one database file into another. Both entry points open the two databases, making a
 * missing target from the template first, then have studyList collect the ids and copyStudies work
 * through them. They differ in the Pass they hand over, which sets how duplicates and patient
 * cards are treated. The first error ends the run.
 */
#include "converter/DateRangeCopy.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "converter/FolderDatabase.h"
#include "copy/StudyCopy.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace fs = std::filesystem;
namespace {

const QString kNoDatabase = QStringLiteral("База данных в указанном каталоге не существует");

// Makes the target from the template when its file is missing; false (told)
// when the template cannot be copied.
bool ensureTarget(const QString& file, const ConverterSetup& setup, IConverterUi& ui, QString* error) {
  std::error_code ec;
  // An existing target is kept with its contents; only a missing one is made from the template.
  if (fs::exists(file.toStdString(), ec)) return true;
  if (copyTemplateDatabase(setup.templateDatabase, file.toStdString(), error)) return true;
  ui.message(*error, MessageKind::Error);
  return false;
}

// The settings that hold for a whole run. refreshCard adds a separate update of the target
// patient's card after a study has been handled.
struct Pass {
  bool refreshCard = false;
  copying::StudyCopyOptions options;
};

// The source's studies, the whole list first; dates travel as parameters.
bool studyList(db::Connection& source, const DateRange& range, QDate today, std::vector<int>* ids, QString* error) {
  // Three query forms keep the bound parameters in step with the text: none for all studies, :b
  // alone without a start date, :a and :b with one.
  db::Query q = range.all ? db::Query(source, "select id from study order by id")
                : range.from.isNull()
                    ? db::Query(source, "select id from study where inputdatetime < :b order by id")
                    : db::Query(source, "select id from study where inputdatetime >= :a and inputdatetime < :b order by id");
  if (!range.all) {
    // The range covers its end day whole.
    const QDate end = range.till.isNull() ? today : range.till;
    // The upper bound is exclusive and lies at midnight after the end day. With till 05.03.2020 it
    // is 06.03.2020 00:00, so a study of 05.03.2020 23:59 is included and one at midnight is not.
    // Without an end date, today takes its place.
    q.bind(QStringLiteral("b"), QDateTime(end.addDays(1), QTime(0, 0)));
    if (!range.from.isNull()) q.bind(QStringLiteral("a"), QDateTime(range.from, QTime(0, 0)));
  }
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  while (q.next()) ids->push_back(q.value(0).toInt());
  // An empty list is a success too; the copy then ends as Done with nothing to do.
  return true;
}

RunResult copyStudies(db::Connection& source, db::Connection& target, const std::vector<int>& ids, const Pass& pass,
                      IConverterUi& ui) {
  // One run object serves the whole list, with the ui answering conflicts through its
  // IConflictResolver side.
  copying::StudyCopyRun run;
  run.resolver = &ui;
  const int total = static_cast<int>(ids.size());
  ui.progress(0, total);
  for (int i = 0; i < total; ++i) {
    const int id = ids[static_cast<std::size_t>(i)];
    copying::StudyCopyResult r;
    if (!copying::CopyStudyToDatabase(source, target, id, pass.options, run, &r)) return stopRun(ui, r.error);
    // A patient just created is left out, as is a result without a target patient or with another
    // outcome.
    if (pass.refreshCard && r.targetPatientId > 0 && !r.newPatient &&
        (r.outcome == copying::CopyOutcome::Inserted || r.outcome == copying::CopyOutcome::Skipped)) {
      // The source knows the patient's card best, also for a study the target holds.
      db::Query card(source, "select card from pacient where id = (select pacient_id from study where id = :id)");
      card.bind(QStringLiteral("id"), id);
      if (!card.exec()) return stopRun(ui, card.error());
      // An empty source card comes through as it is and overwrites the target's; if no row is
      // found, NULL is written.
      const QVariant value = card.next() ? card.value(0) : QVariant();
      db::Query update(target, "update pacient set card=:card where id=:id");
      update.bind(QStringLiteral("card"), value).bind(QStringLiteral("id"), r.targetPatientId);
      if (!update.exec()) return stopRun(ui, update.error());
    }
    stepDone(ui, i + 1, total);
  }
  return {RunEnd::Done, {}};
}

}  // namespace

RunResult copyByDateRange(const FolderFields& folders, const DateRange& range, const ConverterSetup& setup,
                          IConverterUi& ui, QDate today) {
  // The order is checked only when both ends are given. Equal dates pass and mean that single day.
  if (!range.all && !range.till.isNull() && !range.from.isNull() && range.from > range.till)
    return stopRun(ui, QStringLiteral("Начальная дата не должна быть больше конечной"));
  QString error;
  // The source is opened before the target is made, so a wrong source folder does not leave a new
  // database behind.
  auto source = openFolderDatabase(folders.from, setup, &error);
  if (!source) return stopRun(ui, kNoDatabase);
  const QString targetFile = db::databaseInFolder(folders.to);
  // A server's database is opened as named; a local folder gets the template.
  if (!db::parseDatabaseName(targetFile).isRemote() && !ensureTarget(targetFile, setup, ui, &error))
    return {RunEnd::Stopped, error};
  // ensureTarget must come before this, since a local database file has to exist to be opened. It
  // shows its own message, which is why its failure is returned directly and not through stopRun.
  auto target = openFolderDatabase(folders.to, setup, &error);
  if (!target) return stopRun(ui, kNoDatabase);
  std::vector<int> ids;
  if (!studyList(*source, range, today, &ids, &error)) return stopRun(ui, error);
  Pass pass;
  pass.refreshCard = true;
  pass.options.duplicates = copying::Duplicates::Skip;
  pass.options.passCard = true;
  return copyStudies(*source, *target, ids, pass, ui);
}

RunResult copyDatabaseFile(const QString& source, const QString& target, const ConverterSetup& setup,
                           IConverterUi& ui) {
  QString error;
  if (!ensureTarget(target, setup, ui, &error)) return {RunEnd::Stopped, error};
  auto from = openDatabaseFile(source, setup, &error);
  if (!from) return stopRun(ui, kNoDatabase);
  auto to = openDatabaseFile(target, setup, &error);
  if (!to) return stopRun(ui, kNoDatabase);
  std::vector<int> ids;
  if (!studyList(*from, DateRange{}, QDate::currentDate(), &ids, &error)) return stopRun(ui, error);
  Pass pass;
  // refreshCard stays false here, so the card update in copyStudies is not run for patients the
  // target already holds.
  pass.options.duplicates = copying::Duplicates::Skip;
  return copyStudies(*from, *to, ids, pass, ui);
}

}  // namespace talvesk::converter
