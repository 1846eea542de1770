/*
 * Copies the studies of one sending from a folder's database into the archive database whose
 * address stands in ecg.ini. copySending opens both databases, collects the study ids and passes
 * them one by one to CopyStudyToDatabase. The outcome of each copy decides whether addStatistic
 * adds a row in the archive and whether the source's LastRecord moves on. sendingNumbers supplies
 * the numbers to choose from and works on the source alone.
 */
#include "converter/SendingCopy.h"

#include <vector>

#include "converter/FolderDatabase.h"
#include "copy/StudyCopy.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "database/Query.h"

namespace talvesk::converter {
namespace {

// Shared by three cases: the source does not open for the list, it does not open for the copy, or
// no archive address is found.
const QString kNoDatabase = QStringLiteral("База данных в указанном каталоге не существует");

// Returns an empty string when the data folder is not set, ecg.ini is not found or the key is
// blank; copySending stops on all three alike.
QString archiveAddress(const ConverterSetup& setup) {
  if (setup.dataFolder.isEmpty()) return {};
  const auto ini = paths::findNoCase(setup.dataFolder.toStdString(), "ecg.ini");
  if (!ini) return {};
  IniFile file(*ini);
  return QString::fromStdString(file.readString("Common", "Address", "")).trimmed();
}

// The examination statistics row of a study new in the archive, with the
// archive's own area and doctor keys.
bool addStatistic(db::Connection& archive, int studyId, QString* error) {
  // Read back from the archive and not from the source, so the area and doctor keys are those of
  // the copied row. `studyId` must therefore be the archive's id. The inner join gives no row for
  // a study without its patient, and the function then returns false.
  db::Query s(archive,
              "select s.inputdatetime, s.area_id, s.doctor_id, s.zakl, s.institution, p.birth_date, p.gender "
              "from study s join pacient p on p.id = s.pacient_id where s.id = :id");
  s.bind(QStringLiteral("id"), studyId);
  if (!s.exec() || !s.next()) {
    *error = s.error();
    return false;
  }
  // The time of day is dropped. A study of 1 January 1900 gets ExamDate 2 and YearOf 1900; without
  // a valid date both are stored as NULL.
  const QDate day = s.value(0).toDateTime().date();
  const QDate birth = s.value(5).toDate();
  db::Query ins(archive,
                "insert into Statistic (ExamDate,BirthYear,Gender,AreaCode,DoctorCode,ResultCodes,YearOf,Institution) "
                "values (:ExamDate,:BirthYear,:Gender,:AreaCode,:DoctorCode,:ResultCodes,:YearOf,:Institution)");
  // The day number counts from 30 December 1899, as the statistics do everywhere.
  ins.bind(QStringLiteral("ExamDate"), day.isValid() ? QVariant(QDate(1899, 12, 30).daysTo(day)) : QVariant())
      .bind(QStringLiteral("BirthYear"), birth.isValid() ? QVariant(birth.year()) : QVariant())
      .bind(QStringLiteral("Gender"), s.value(6))
      .bind(QStringLiteral("AreaCode"), s.value(1))
      .bind(QStringLiteral("DoctorCode"), s.value(2))
      .bind(QStringLiteral("ResultCodes"), s.value(3))
      .bind(QStringLiteral("YearOf"), day.isValid() ? QVariant(day.year()) : QVariant())
      .bind(QStringLiteral("Institution"), s.value(4));
  if (ins.exec()) return true;
  *error = ins.error();
  return false;
}

}  // namespace

bool sendingNumbers(const QString& folder, const ConverterSetup& setup, QList<int>* numbers, IConverterUi& ui) {
  // Cleared first, so after a failure the caller holds an empty list and not the numbers of
  // another folder.
  numbers->clear();
  QString error;
  auto c = openFolderDatabase(folder, setup, &error);
  if (!c) {
    ui.message(kNoDatabase, MessageKind::Error);
    return false;
  }
  db::Query q(*c, "select sendingn from study group by sendingn");
  if (!q.exec()) {
    ui.message(q.error(), MessageKind::Error);
    return false;
  }
  while (q.next()) numbers->append(q.value(0).toInt());
  return true;
}

RunResult copySending(const QString& folder, std::optional<int> sending, const ConverterSetup& setup,
                      IConverterUi& ui) {
  QString error;
  auto source = openFolderDatabase(folder, setup, &error);
  if (!source) return stopRun(ui, kNoDatabase);
  const QString address = archiveAddress(setup);
  if (address.isEmpty()) return stopRun(ui, kNoDatabase);
  auto archive = openFolderDatabase(address, setup, &error);
  if (!archive) return stopRun(ui, QStringLiteral("нет соединения"));
  // Checked after both databases are open, so a connection problem is reported ahead of a missing
  // choice.
  if (!sending) return stopRun(ui, QStringLiteral("Не выбран номер посылки"));

  db::Query list(*source, "select id from study where sendingN=:n");
  list.bind(QStringLiteral("n"), *sending);
  if (!list.exec()) return stopRun(ui, list.error());
  // All ids are taken before copying starts, since the loop writes to the source as well. A
  // sending without studies gives total 0 and ends as done.
  std::vector<int> ids;
  while (list.next()) ids.push_back(list.value(0).toInt());

  copying::StudyCopyOptions options;
  options.duplicates = copying::Duplicates::Ask;
  options.consultant = copying::Consultant::Fixed;
  options.consultantId = 1;
  copying::StudyCopyRun run;
  run.resolver = &ui;
  const int total = static_cast<int>(ids.size());
  ui.progress(0, total);
  for (int i = 0; i < total; ++i) {
    const int id = ids[static_cast<std::size_t>(i)];
    copying::StudyCopyResult r;
    copying::CopyStudyToDatabase(*source, *archive, id, options, run, &r);
    // Leaves before LastRecord and the progress are updated for this study; the studies handled
    // earlier keep their results.
    if (r.outcome == copying::CopyOutcome::Aborted) return {RunEnd::Stopped, {}};
    // A study that fails is left for a later run; the others go on.
    bool done = r.outcome == copying::CopyOutcome::Inserted || r.outcome == copying::CopyOutcome::Replaced ||
                r.outcome == copying::CopyOutcome::Skipped;
    // Replaced and Skipped add no row, so running a sending again does not count the same study
    // twice. If the statistics row fails, the study no longer counts as done and LastRecord is not
    // set to it.
    if (done && r.outcome == copying::CopyOutcome::Inserted) done = addStatistic(*archive, r.targetStudyId, &error);
    if (done) {
      db::Query last(*source, "update LastRecord set LastID=:id");
      // This is the source's id, while the statistics above use targetStudyId, the archive's.
      last.bind(QStringLiteral("id"), id);
      last.exec();
    }
    // Counts failed studies too, so the bar reaches its end whenever the loop does.
    stepDone(ui, i + 1, total);
  }
  return {RunEnd::Done, {}};
}

}  // namespace talvesk::converter
