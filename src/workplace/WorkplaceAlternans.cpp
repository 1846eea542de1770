/*
 * Gives the alternans window its view of the work place by reading everything from the shared
 * WorkplaceModel, so each answer is about the study selected there at that moment. The analysis
 * input joins two results of the last selection: leads from the current record's working samples
 * and complexes from the measured work area. Visiting another study replaces the model's own
 * selection, so a caller notes studyNumber() first and hands it to returnToStudy() afterwards.
 */
#include "workplace/WorkplaceAlternans.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>

#include "analysis/WorkArea.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "workplace/WorkplaceCommands.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::workplace {
namespace {

std::string dateTimeText(std::chrono::local_seconds t) {
  // Floor instead of truncation keeps the remainder between 0 and 86399 seconds also before 1970:
  // -1 s gives 31.12.1969 23:59:59.
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d %02d:%02d:%02d", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()),
                int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()));
  return buf;
}

}  // namespace

std::optional<twa::AlternansInput> alternansInput(WorkplaceModel& model) {
  const analysis::WorkArea* wa = model.lastWorkArea();
  if (!wa || analysis::cycleCount(*wa, 1) == 0) return std::nullopt;
  twa::AlternansInput in;
  in.leads = alternansLeads(model.context().ecg, model.current().WorkSamples());
  in.complexes = alternansComplexes(*wa);
  return in;
}

int WorkplaceAlternans::studyNumber() const { return static_cast<int>(m_model.current().PacientNum); }
std::string WorkplaceAlternans::patientName() const { return m_model.current().FIO(); }
std::string WorkplaceAlternans::studyDateText() const { return dateTimeText(m_model.current().InputDate()); }
std::filesystem::path WorkplaceAlternans::settingsIni() const { return m_model.context().settingsIni; }

std::filesystem::path WorkplaceAlternans::studyDocument() const {
  // With the error code a failing lookup does not throw; the folder is then empty and the result
  // is the relative name study.xml.
  std::error_code ec;
  return std::filesystem::current_path(ec) / "study.xml";
}

twa::AlternansInput WorkplaceAlternans::currentInput() const { return alternansInput(m_model).value_or(twa::AlternansInput{}); }

std::vector<twa::OtherStudy> WorkplaceAlternans::otherStudies() {
  db::Connection& c = m_model.connection();
  const int id = studyNumber();
  db::Query patient(c.newQuery("SELECT pacient_id FROM study WHERE id = :id"));
  patient.bind(QStringLiteral("id"), id);
  if (!patient.exec()) throw std::runtime_error(patient.error().toStdString());
  // A study without a row gives an empty list, while a failed query throws.
  if (!patient.next()) return {};
  const QVariant pid = patient.value(0);
  // Ordinary studies only: not long recordings, not Holter studies, and concluded.
  db::Query q(c.newQuery(
      "SELECT id, inputdatetime FROM study WHERE pacient_id = :pid AND id <> :id AND z1 > 0"
      " AND (dlit <> 1 OR dlit IS NULL) AND ((holtertype <> 1 AND holtertype <> 2) OR holtertype IS NULL)"
      " ORDER BY inputdatetime"));
  q.bind(QStringLiteral("pid"), pid);
  q.bind(QStringLiteral("id"), id);
  if (!q.exec()) throw std::runtime_error(q.error().toStdString());
  std::vector<twa::OtherStudy> out;
  while (q.next())
    out.push_back({q.value(0).toInt(), q.value(1).toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString()});
  return out;
}

std::optional<twa::AlternansInput> WorkplaceAlternans::visitStudy(int id) {
  // Set before the selection, which can throw after it has already changed the model's study.
  m_visited = true;
  m_model.SelectPacient(id, false);
  return alternansInput(m_model);
}

void WorkplaceAlternans::returnToStudy(int id) { m_model.SelectPacient(id, false); }

}  // namespace talvesk::workplace
