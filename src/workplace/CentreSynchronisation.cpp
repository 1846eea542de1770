/*
 * Runs one synchronisation with the consultation centre, from the link check to the closing
 * message. SynchroniseWithCentre lists the unsent studies through UnsentStudies, whose order by
 * patient the packing in batchEntries depends on. The run then takes one of two ways: the
 * consultation form hands over study after study and stops at the first failure, while the archive
 * form packs batches into one reused file under Temp and survives a failed upload. Both ways fill
 * the same SyncReport, from which closingMessage builds its text.
 */
#include "workplace/CentreSynchronisation.h"

#include <QDateTime>
#include <QVariant>

#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "archive/CentreStudies.h"
#include "archive/CityArchiveUpload.h"
#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "exchange/MeasurementPackage.h"
#include "workplace/CentrePackageUpload.h"
#include "workplace/EarlierStudiesPack.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& s) { return {s.begin(), s.end()}; }

package::StudyMoment inputMoment(db::Connection& work, int studyId) {
  db::Query q(work.newQuery("SELECT inputdatetime FROM study WHERE id = :id"));
  q.bind(QStringLiteral("id"), studyId);
  // An id without a row ends here as well, so a study deleted since the listing stops the packing
  // with an exception.
  if (!q.exec() || !q.next()) throw std::runtime_error("input time of study " + std::to_string(studyId) + ": " +
                                                       q.error().toStdString());
  const QDateTime t = q.value(0).toDateTime();
  return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

// Empties the staging folder: its files and folders, nothing outside it.
void emptyFolder(const fs::path& folder) {
  // The folder is created first so that a first run has something to iterate. Each removal has its
  // own error code: the loop condition tests ec, and one file that cannot be deleted must not end
  // the loop before the others are gone.
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

// The archive of one batch: per patient its document, then its studies.
std::vector<package::PackageEntry> batchEntries(db::Connection& work, const std::vector<archive::UploadRow>& rows) {
  // Rows of one patient must stand next to each other. Rows (11, p5), (12, p5), (13, p7) give two
  // groups, p5 with two studies and p7 with one; a p5 row after p7 would open a third group and
  // pack p5's document twice.
  std::vector<package::PackageEntry> entries;
  std::size_t i = 0;
  while (i < rows.size()) {
    const int patient = rows[i].patientId;
    std::vector<package::UploadStudy> studies;
    // Advances the same index as the outer loop. The first row always matches its own patient, so
    // each outer pass consumes at least one row.
    for (; i < rows.size() && rows[i].patientId == patient; ++i) {
      const int id = rows[i].studyId;
      studies.push_back({inputMoment(work, id), archive::studyDocument(work, id),
                         bytesOf(archive::studySignal(work, id)), StudyProbesXml(work, id, true)});
    }
    const auto more = package::UploadPackageEntries(patient, archive::patientDocument(work, patient), studies);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  return entries;
}

// The lines on what stayed behind appear only when there is something to tell. With 40 listed, 31
// sent, 7 refused and 2 without a name, the text gets "31 из 40", then 7, then 2; with both lists
// empty only the first sentence remains.
QString closingMessage(const SyncReport& r) {
  QString text = QString::fromUtf8(kSyncDone);
  if (!r.notSent.empty() || !r.blankNames.empty())
    text += QStringLiteral("\nОтправлено %1 из %2.").arg(r.sent.size()).arg(r.listed);
  if (!r.notSent.empty()) text += QStringLiteral("\nНе приняты сервером: %1.").arg(r.notSent.size());
  if (!r.blankNames.empty()) text += QStringLiteral("\nБез ФИО пациента, не отправлены: %1.").arg(r.blankNames.size());
  return text;
}

}  // namespace

std::vector<SyncRow> UnsentStudies(db::Connection& work) {
  db::Query q(work.newQuery(
      "SELECT s.id, s.pacient_id, p.fam, p.name, p.pname FROM pacient p JOIN study s ON s.pacient_id = p.id "
      "WHERE s.send = 0 AND p.fam <> '' ORDER BY s.pacient_id, s.id"));
  if (!q.exec()) throw std::runtime_error("unsent studies: " + q.error().toStdString());
  std::vector<SyncRow> rows;
  while (q.next()) {
    // The flag needs all three parts to be blank: a surname of one space with empty other names
    // joins to three spaces and trims to nothing, while a blank surname with a first name still
    // counts as a name.
    const QString whole = QStringList{q.value(2).toString(), q.value(3).toString(), q.value(4).toString()}.join(' ');
    rows.push_back({q.value(0).toInt(), q.value(1).toInt(), whole.trimmed().isEmpty()});
  }
  return rows;
}

SyncReport SynchroniseWithCentre(db::Connection& work, const fs::path& programDir, const SyncSettings& settings,
                                 const SyncUi& ui, const SyncArchiveUpload& upload,
                                 const SyncConsultationSend& consult) {
  SyncReport report;
  auto progress = [&](const QString& t) {
    if (ui.progress) ui.progress(t);
  };
  // Without a probe the centre counts as answering, so the run is not held up.
  const auto answers = [&] { return !ui.centreAnswers || ui.centreAnswers(); };
  bool dialled = false;
  if (ui.dialUp) {
    progress(QStringLiteral("     Идет проверка соединения!   "));
    const bool up = answers();
    progress({});
    if (!up) {
      progress(QStringLiteral("     Идет установка соединения!   "));
      dialled = ui.dialUp();
      progress({});
      if (!dialled) {
        if (ui.warn) ui.warn(QString::fromUtf8(archive::kNotConnected));
        return report;
      }
    }
  }
  // A successful dial-up is enough to go on, even if the probe still gets no answer. Without one
  // the probe decides.
  if (!answers() && !dialled) {
    if (ui.warn) ui.warn(QString::fromUtf8(archive::kServerSilentTryAgain));
    return report;
  }
  if (ui.startAnswerPoll) ui.startAnswerPoll();
  std::vector<SyncRow> rows = UnsentStudies(work);
  if (rows.empty()) {
    if (ui.warn) ui.warn(QString::fromUtf8(kSyncNothingUnsent));
    return report;
  }
  if (settings.serverIp.trimmed().isEmpty()) return report;

  const fs::path temp = programDir / "Temp";
  const fs::path zip = temp / "arch.zip";
  std::error_code ec;
  fs::remove(zip, ec);
  emptyFolder(temp / "arch");

  // This second listing is the one that counts: the number in the question, the report and all row
  // numbers below come from it.
  rows = UnsentStudies(work);
  const int n = static_cast<int>(rows.size());
  report.listed = n;
  // A missing question hook counts as No, so nothing is sent without an explicit Yes.
  if (!ui.ask || !ui.ask(QStringLiteral("Отправить последние ЭКГ (%1) на сервер?").arg(n))) return report;
  progress(QStringLiteral("  Идет копирование ЭКГ в городской архив %1 ...   ").arg(n));

  if (settings.sendOnConsulting) {
    for (int r = 1; r <= n; ++r) {
      const SyncRow& row = rows[static_cast<std::size_t>(r - 1)];
      if (row.blankName) {
        report.blankNames.push_back(row.studyId);
        continue;
      }
      if (consult && consult(row.studyId, r, n)) {
        report.sent.push_back(row.studyId);
        continue;
      }
      // A missing consult hook ends here too. The return skips the rest of the list as well as the
      // closing message and afterRun.
      report.stoppedAt = row.studyId;
      const QString text = QStringLiteral("Передача прервана на исследовании №%1!").arg(row.studyId);
      WriteOperationsLog("aSynchronyzeExecute", text.toStdString());
      progress({});
      if (ui.warn)
        ui.warn(text + QStringLiteral("\nБыло отправлено %1 из %2!\nПовторите попытку снова!").arg(r - 1).arg(n));
      return report;
    }
  } else {
    std::vector<archive::UploadRow> named;
    std::map<int, int> position;  // study id -> its row number
    for (int r = 1; r <= n; ++r) {
      const SyncRow& row = rows[static_cast<std::size_t>(r - 1)];
      // Blank names are numbered too, so the progress text counts in the full list: with row 2 of
      // 3 blank, a batch ending in the last study shows 3 of 3, not 2.
      position[row.studyId] = r;
      if (row.blankName) report.blankNames.push_back(row.studyId);
      else named.push_back({row.studyId, row.patientId});
    }
    const auto batches = archive::archiveGroups(named);
    for (std::size_t b = 0; b < batches.size(); ++b) {
      const std::vector<archive::UploadRow>& batch = batches[b];
      std::vector<int> ids;
      for (const archive::UploadRow& r : batch) ids.push_back(r.studyId);
      // The first batch finds the folder already emptied before the question; later ones must
      // clear what their predecessor left.
      if (b > 0) {
        fs::remove(zip, ec);
        emptyFolder(temp / "arch");
      }
      package::SavePackage(zip, package::BuildPackage(batchEntries(work, batch)));
      progress(QStringLiteral("     Идет копирование ЭКГ в городской архив %1 из %2 ...   ")
                   .arg(position[batch.back().studyId])
                   .arg(n));
      ++report.archives;
      // Only the upload and the writing of its marks are guarded. A failure while reading studies
      // or saving the archive leaves the function, with the marks of earlier batches already
      // applied.
      try {
        const std::vector<tele::StudyMark> marks = upload(zip, ids);
        std::vector<StudyMarkRow> markRows;
        for (const tele::StudyMark& m : marks) markRows.push_back({m.studyId, m.serverId, m.source});
        std::string why;
        // A failed write of the marks takes the same way as a failed upload, so studies enter the
        // sent list only after their marks are stored.
        if (!ApplyStudyMarks(work, markRows, nullptr, &why)) throw std::runtime_error(why);
        for (const tele::StudyMark& m : marks) report.sent.push_back(m.studyId);
      } catch (const std::exception& e) {
        // The batch stays unsent for the next run; the others still go.
        ++report.failedArchives;
        report.notSent.insert(report.notSent.end(), ids.begin(), ids.end());
        MyExceptionLog().Add("(synchronisation) archive " + std::to_string(b + 1) + ": " + e.what());
      }
    }
  }
  progress({});
  if (settings.showSynchronyze) {
    if (ui.afterRun) ui.afterRun();
    if (ui.inform) ui.inform(closingMessage(report));
  }
  return report;
}

}  // namespace talvesk::workplace
