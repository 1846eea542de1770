/*
 * Copies studies from the open work database into another database, one run at a time. The three
 * copy commands check the chosen id and hand their work to run, which opens the target through
 * openTarget, shares one StudyCopyRun among the studies and closes the target before reporting
 * success. For each study copyOne calls CopyStudyToDatabase and turns the outcome into a Step that
 * says whether to go on, end quietly or fail.
 */
#include "holter/PatientsCopy.h"

#include <cmath>

#include "copy/FolderCopy.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::holter {

namespace fs = std::filesystem;
using copying::StudyCopyOptions;

namespace {
const QString kDone = QStringLiteral("Копирование завершено!");
}

PatientsCopy::PatientsCopy(db::Connection& work, PatientsCopySettings settings, PatientsCopyUi ui)
    : m_work(work), m_settings(std::move(settings)), m_ui(std::move(ui)) {}

// After the optional folder creation three cases remain: a database is found and opened, the
// folder exists without one and receives the template, or the folder itself is missing and the
// user is told.
std::unique_ptr<db::Connection> PatientsCopy::openTarget(const fs::path& folder, bool createFolder) {
  std::error_code ec;
  if (createFolder && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) {
      if (m_ui.error) m_ui.error(QString::fromStdString(ec.message()));
      return nullptr;
    }
  }
  const fs::path file = folder / "W12.fdb";
  if (!fs::exists(file, ec) && fs::is_directory(folder, ec)) {
    QString error;
    if (!copying::copyFileWithDate(m_settings.templateFile, file, &error)) {
      if (m_ui.error) m_ui.error(error);
      return nullptr;
    }
  }
  if (!fs::exists(file, ec)) {
    if (m_ui.notify) m_ui.notify(QStringLiteral("База данных в указанном каталоге не существует"));
    return nullptr;
  }
  db::ConnectionParams params;
  params.database = QString::fromStdString(file.string());
  params.password = m_settings.password;
  QString error;
  auto target = db::Connection::open(params, &error);
  if (!target && m_ui.error) m_ui.error(error);
  return target;
}

StudyCopyOptions PatientsCopy::selectedOptions() {
  StudyCopyOptions o;
  o.duplicates = copying::Duplicates::Ask;
  o.copyConclusionCodes = true;
  o.copyDoctorCodes = true;
  return o;
}

StudyCopyOptions PatientsCopy::listedOptions() {
  StudyCopyOptions o = selectedOptions();
  o.keepNumbers = true;
  return o;
}

// Unlike the other two sets, this one leaves copyConclusionCodes at its default.
StudyCopyOptions PatientsCopy::patientOptions() {
  StudyCopyOptions o;
  o.duplicates = copying::Duplicates::Ask;
  o.copyDoctorCodes = true;
  return o;
}

template <class Body>
bool PatientsCopy::run(const fs::path& folder, bool createFolder, Body&& body) {
  // One run at a time: the window lets events through between studies.
  if (m_running) return false;
  // Raised before the target opens and lowered after the closing message, so a command started
  // from one of the callbacks returns false at once.
  m_running = true;
  // Counted anew by each accepted run; a refused one leaves the count alone.
  m_long = 0;
  bool ok = false;
  if (std::unique_ptr<db::Connection> target = openTarget(folder, createFolder)) {
    copying::StudyCopyRun run;
    run.resolver = m_ui.resolver;
    run.afterStudy = m_ui.afterStudy;
    ok = body(*target, run);
    target.reset();  // closed before the message, also after an error
    if (ok && m_ui.notify) m_ui.notify(kDone);
  }
  m_running = false;
  return ok;
}

// A long recording is a successful outcome that is also counted. A false result splits by outcome:
// Failed shows the error, anything else ends the loop without one.
PatientsCopy::Step PatientsCopy::copyOne(db::Connection& target, int studyId, const StudyCopyOptions& o,
                                         copying::StudyCopyRun& run) {
  copying::StudyCopyResult result;
  if (copying::CopyStudyToDatabase(m_work, target, studyId, o, run, &result)) {
    if (result.outcome == copying::CopyOutcome::LongRecording) ++m_long;
    return Step::Next;
  }
  if (result.outcome != copying::CopyOutcome::Failed) return Step::Stop;  // the user ended the run
  if (m_ui.error) m_ui.error(result.error);
  return Step::Failed;
}

bool PatientsCopy::copySelectedStudy(const fs::path& folder, int studyId) {
  if (studyId < 1) {
    if (m_ui.notify) m_ui.notify(QStringLiteral("Выберите ЭКГ для копирования!"));
    return false;
  }
  // Stop passes as success here, so the closing message also appears after the user ended the run.
  return run(folder, false, [&](db::Connection& target, copying::StudyCopyRun& r) {
    return copyOne(target, studyId, selectedOptions(), r) != Step::Failed;
  });
}

bool PatientsCopy::copyListedStudies(const fs::path& folder, int patientId, const std::vector<int>& listed) {
  if (patientId < 1) {
    if (m_ui.notify) m_ui.notify(QStringLiteral("Выберите пациента для копирования ЭКГ!"));
    return false;
  }
  return run(folder, false, [&](db::Connection& target, copying::StudyCopyRun& r) {
    if (m_ui.setProgress) m_ui.setProgress(0);
    const std::size_t n = listed.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Step step = copyOne(target, listed[i], listedOptions(), r);
      if (step == Step::Failed) return false;
      // With three studies the progress goes 33, 67, 100. An empty list skips the loop, so n is
      // not zero in the division.
      if (m_ui.setProgress)
        m_ui.setProgress(static_cast<int>(std::lround(static_cast<double>(i + 1) * 100.0 / static_cast<double>(n))));
      if (step == Step::Stop) break;
    }
    return true;
  });
}

bool PatientsCopy::copyPatient(const fs::path& folder, int patientId) {
  if (patientId < 1) return false;
  return run(folder, true, [&](db::Connection& target, copying::StudyCopyRun& r) {
    db::Query q(m_work, "SELECT id FROM study WHERE pacient_id = :pacient");
    q.bind(QStringLiteral("pacient"), patientId);
    if (!q.exec()) {
      if (m_ui.error) m_ui.error(q.error());
      return false;
    }
    // The ids are all read before the first copy, so no rows are being fetched while copyOne works
    // through the same connection.
    std::vector<int> ids;
    while (q.next()) ids.push_back(q.value(0).toInt());
    for (int id : ids) {
      const Step step = copyOne(target, id, patientOptions(), r);
      if (step == Step::Failed) return false;
      if (step == Step::Stop) break;
    }
    return true;
  });
}

}  // namespace talvesk::holter
