/*
 * Copies one registered study into the city archive and then marks its source row as sent, chooses
 * at closing between an immediate copy and a pending mark, and starts the batch of unsent studies
 * when the archive window opens. CopyStudyToCityArchive turns its settings into options for the
 * shared study copy, maps the copy's outcome to a result, and only then touches the work database.
 * The two choice functions rest on facts and callbacks handed in, so the costly questions come
 * last. Both copies go from the work connection to the archive connection, which the caller owns.
 */
#include "archive/CityArchiveCopy.h"

#include <algorithm>

#include "archive/ArchiveConnections.h"
#include "copy/StudyCopy.h"
#include "core/IniFile.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

// The caller's answer at a duplicate, as the copy's conflict question takes it.
class DuplicateQuestion final : public copying::IConflictResolver {
 public:
  // Holds a reference, so the callback must outlive this object; here both last for one
  // CopyStudyToCityArchive call. Calling an empty callback would throw, which is why the options
  // below choose Ask only when onDuplicate is set.
  explicit DuplicateQuestion(const std::function<DuplicateAnswer()>& ask) : m_ask(ask) {}
  copying::ConflictAnswer resolve(const copying::ConflictTexts&) override {
    switch (m_ask()) {
      case DuplicateAnswer::Replace: return copying::ConflictAnswer::Replace;
      case DuplicateAnswer::Abort: return copying::ConflictAnswer::Abort;
      case DuplicateAnswer::Skip: break;
    }
    return copying::ConflictAnswer::Skip;
  }

 private:
  const std::function<DuplicateAnswer()>& m_ask;
};

}  // namespace

bool CopyStudyToCityArchive(db::Connection& work, db::Connection& archive, int studyId,
                            const CityCopySettings& settings, CityCopyResult* result, QString* error) {
  auto failWith = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  copying::StudyCopyOptions options;
  options.duplicates = settings.onDuplicate ? copying::Duplicates::Ask : copying::Duplicates::Skip;
  options.copyVisLead = true;
  options.cityArchiveValues = true;
  options.origin = settings.workstationId;
  options.now = settings.now;
  options.consultant = copying::Consultant::Fixed;
  options.consultantId = 1;
  options.passCard = true;
  DuplicateQuestion question(settings.onDuplicate);
  copying::StudyCopyRun run;
  run.resolver = &question;
  copying::StudyCopyResult copied;
  copying::CopyStudyToDatabase(work, archive, studyId, options, run, &copied);
  CityCopyResult r;
  r.duplicate = copied.duplicate;
  r.archivePatientId = copied.targetPatientId;
  switch (copied.outcome) {
    case copying::CopyOutcome::Inserted:
    case copying::CopyOutcome::Skipped:
      break;
    case copying::CopyOutcome::Replaced:
      r.replaced = true;
      break;
    case copying::CopyOutcome::Aborted:
      // Nothing was written, and the study stays unsent for a later copy.
      r.aborted = true;
      if (result) *result = r;
      return true;
    case copying::CopyOutcome::PatientRefused:
      // Marked as sent, the study would never reach the archive.
      return failWith(QStringLiteral("the city archive refused the patient of study %1").arg(studyId));
    case copying::CopyOutcome::LongRecording:
      return failWith(QStringLiteral("study %1 is a long recording").arg(studyId));
    default:
      return failWith(copied.error);
  }
  // A skipped or replaced duplicate reports 0 here, even though the archive holds a study for it;
  // `duplicate` and `replaced` tell those cases apart.
  r.archiveStudyId = copied.outcome == copying::CopyOutcome::Inserted ? copied.targetStudyId : 0;

  // The source study is marked as sent (also after a skipped or replaced duplicate).
  db::Query g(work.newQuery("SELECT GEN_ID(GEN_SENDING, 0) FROM RDB$DATABASE"));
  // GEN_ID with a step of 0 reads the generator without advancing it, so studies marked between
  // two advances share one batch number. A generator still at 0 gives batch 1 through the max
  // below.
  if (!g.exec() || !g.next()) return failWith(QStringLiteral("GEN_SENDING: ") + g.error());
  r.sendingN = std::max(1, g.value(0).toInt());
  db::Query mark(work.newQuery("UPDATE study SET send = 1, sendingn = :n, senddate = :d WHERE id = :id"));
  mark.bind(QStringLiteral("n"), r.sendingN).bind(QStringLiteral("d"), settings.now()).bind(QStringLiteral("id"), studyId);
  if (!mark.exec()) return failWith(QStringLiteral("mark sent: ") + mark.error());
  if (result) *result = r;
  return true;
}

// The order matters: a view server or a closed connection settles the choice before any callback
// runs. A missing `answers` counts as no answer, a missing `rereadAddress` as an empty address,
// and a missing `reconnect` as a failed one. So a silent archive with a known address that can't
// be reconnected gives MarkPending.
CityArchiveAction chooseCityArchiveAction(const CityArchiveLink& link) {
  if (link.viewServer || !link.connected) return CityArchiveAction::MarkPending;
  if (link.answers && link.answers()) return CityArchiveAction::Copy;
  const QString address = link.rereadAddress ? link.rereadAddress() : QString();
  if (address.isEmpty()) return CityArchiveAction::Nothing;
  if (link.reconnect && link.reconnect(address)) return CityArchiveAction::Copy;
  return CityArchiveAction::MarkPending;
}

bool markCityArchivePending(IniFile& ecgIni) { return ecgIni.writeInteger("options", "ecgsend", 1); }

// The && chain stops at the first fact that fails, so hasUnsent, which queries the work database,
// runs only when all the others hold. An address of blanks counts as empty, and a missing
// hasUnsent means no copy.
bool shouldCopyUnsentAtStart(const StartupCopyFacts& f) {
  // A copy into the local database the target fell back to would mark
  // studies sent that the city archive never had.
  return !f.Address.trimmed().isEmpty() && f.ViewServer == 0 && f.CONNECTION == 1 && f.ViewArchive == 0 &&
         f.archiveIsCityArchive && f.hasUnsent && f.hasUnsent();
}

bool CopyUnsentAtStart(ArchiveConnections& connections, const copying::CityArchiveRunSettings& run,
                       const std::function<void(bool)>& progress) {
  db::Connection* work = connections.work();
  db::Connection* city = connections.cityArchive();
  if (!work || !city) return false;
  const ConnectionSettings& s = connections.settings();
  StartupCopyFacts facts;
  facts.Address = s.Address;
  facts.ViewServer = s.ViewServer;
  facts.CONNECTION = s.CONNECTION;
  facts.ViewArchive = s.ViewArchive;
  facts.archiveIsCityArchive = connections.copyTargetIsCityArchive();
  facts.hasUnsent = [work] { return copying::HasUnsentStudies(*work); };
  if (!shouldCopyUnsentAtStart(facts)) return false;
  if (progress) progress(true);
  copying::UnsentRunReport report;
  QString error;
  // A failed run is only logged: progress is still switched off and the function still returns
  // true, since true means the run was started, not that it succeeded.
  if (!copying::SendUnsentToCityArchive(*work, *city, run, &report, &error) && run.log)
    run.log(QStringLiteral("SendUnsentToCityArchive ") + error);
  if (progress) progress(false);
  return true;
}

}  // namespace talvesk::archive
