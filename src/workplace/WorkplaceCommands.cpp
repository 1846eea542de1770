/*
 * Carries out the work place's smaller commands through the hooks of CommandHooks, and turns
 * measurement results into findings navigation and alternans input. The queue and database lookups
 * are free functions; the commands combine them into a message or a call of another hook. Function
 * hooks are tested before use: a missing question or probe counts as "no", a missing connection is
 * an error. The state structs are passed by value but hold references, so a command's changes to
 * OpenStudyID and PatientDataEdited reach the caller.
 */
#include "workplace/WorkplaceCommands.h"

#include <QVariant>

#include <algorithm>

#include "analysis/WorkArea.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void databaseError(const char* name, const QString& why) { throw TMyException(name, why.toStdString()); }

}  // namespace

bool FindInQueue(const fs::path& dataPath, int studyId, int& section, QString& statusText, int& statusCode) {
  const std::optional<tele::QueuePlace> place = tele::FindInQueue(dataPath, studyId);
  statusText = place ? QString::fromStdString(place->status) : QString();
  statusCode = place ? place->statusCode : -1;
  if (place) section = place->measurementId;
  return place.has_value();
}

int queueCount(const fs::path& dataPath) { return tele::QueueCount(dataPath); }

bool GetConsultantName(db::Connection& c, int studyId, QString& name) {
  name.clear();
  db::Query q(c,
              "SELECT study.consulting, study.consultant_id, consultant.name FROM study "
              "JOIN consultant ON study.consultant_id = consultant.id WHERE study.id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) databaseError("GetConsultantName", q.error());
  // The inner join drops a study whose consultant is absent, so that case arrives here as no row.
  if (!q.next() || q.value(0).toInt() < 1) return false;
  name = q.value(2).toString();
  return true;
}

int unsentStudyCount(db::Connection& c) {
  db::Query q(c, "SELECT COUNT(*) FROM pacient JOIN study ON study.pacient_id = pacient.id WHERE study.send = 0");
  if (!q.exec() || !q.next()) databaseError("UnsentStudies", q.error());
  return q.value(0).toInt();
}

QString connectionInfoText(bool centreAnswers, int queued, int unsent) {
  return (centreAnswers ? QStringLiteral("Соединение с сервером установлено!")
                        : QStringLiteral("Соединение с сервером отсутствует!")) +
         QStringLiteral("\r\nКоличество в очереди: %1").arg(queued) +
         QStringLiteral("\r\nКоличество неотправленных на сервер ЭКГ: %1").arg(unsent);
}

void WorkplaceCommands::BtnRefreshClick(int studyId) {
  int section = 0, code = -1;
  QString status;
  if (FindInQueue(m_hooks.dataPath, studyId, section, status, code)) {
    if (m_hooks.startAnswerPoll) m_hooks.startAnswerPoll();
  } else if (m_hooks.message) {
    m_hooks.message(QStringLiteral("ЭКГ отсутствует в очереди!"));
  }
}

void WorkplaceCommands::btnInfoClick() {
  // A missing probe or a silent server only changes the first line of the text; without a database
  // the count of unsent studies cannot be made, so that ends the command.
  const bool answers = m_hooks.probeServerPort && m_hooks.probeServerPort(m_hooks.ServerIP, m_hooks.ServerPort);
  db::Connection* c = m_hooks.work ? m_hooks.work() : nullptr;
  if (!c) databaseError("btnInfoClick", QStringLiteral("Нет соединения с базой данных"));
  const QString text = connectionInfoText(answers, queueCount(m_hooks.dataPath), unsentStudyCount(*c));
  if (m_hooks.message) m_hooks.message(text);
}

void WorkplaceCommands::BtnConsultMouseDown(bool rightButton, bool selectCardiolog) {
  if (!selectCardiolog && rightButton && m_hooks.sendToConsultation) m_hooks.sendToConsultation();
}

void WorkplaceCommands::aConsultExpertModeExecute(ExpressState s) {
  if (!s.ExtrMode) {
    if (m_hooks.reregister) m_hooks.reregister();
    return;
  }
  if (s.NewRegistration && !s.PatientDataEdited) {
    // A refused dialog stops before anything is sent and leaves PatientDataEdited false, so the
    // next key press asks again.
    if (!m_hooks.editPatientData || !m_hooks.editPatientData()) {
      if (m_hooks.message) m_hooks.message(QStringLiteral("Необходимо отредактировать данные!"));
      return;
    }
    s.OpenStudyID = s.currentStudy;
    if (m_hooks.reselect) m_hooks.reselect(s.OpenStudyID);
    s.PatientDataEdited = true;
  }
  if (m_hooks.consult) m_hooks.consult();
}

bool WorkplaceCommands::LblDateDblClick(CorrectionState s) {
  if (s.startXml || s.ZapretEdit) return false;
  // The patient line is fetched at each call, so the two entries show the record before and after
  // the dialog.
  auto journal = [this](const char* when) {
    if (m_hooks.operationsLog && m_hooks.patientLine) m_hooks.operationsLog("Correction", when + m_hooks.patientLine());
  };
  if (s.recordFirst) s.OpenStudyID = s.currentStudy;
  journal("before ");
  if (!m_hooks.editPatientData || !m_hooks.editPatientData()) return false;
  if (s.NewRegistration) s.OpenStudyID = s.currentStudy;
  if (m_hooks.reselect) m_hooks.reselect(s.OpenStudyID);
  journal("after ");
  return true;
}

void FindingsNavigator::reset(std::vector<int> cycles) {
  m_cycles = std::move(cycles);
  m_index = -1;
}

// With 2 findings the calls give index 0 and 1 as ShowFinding, 2 as HideAtEnd, then Nothing. With
// none, the first call already gives HideAtEnd.
FindingsNavigator::Action FindingsNavigator::next() {
  const int n = static_cast<int>(m_cycles.size());
  if (m_index >= n) return Action::Nothing;
  ++m_index;
  return m_index == n ? Action::HideAtEnd : Action::ShowFinding;
}

FindingsNavigator::Action FindingsNavigator::previous() {
  if (m_index <= -1) return Action::Nothing;
  // The old index decides: from the end position 2 the index becomes 1 and is shown again, from 0
  // it becomes -1 and the finding is hidden.
  const int old = m_index--;
  return old > 0 ? Action::ShowFinding : Action::HideAtStart;
}

int FindingsNavigator::shownCycle() const {
  if (m_index < 0 || m_index >= static_cast<int>(m_cycles.size())) return 0;
  return m_cycles[static_cast<std::size_t>(m_index)];
}

int qrsApexPoint(const std::array<float, 5>& tc5to9) {
  constexpr std::array<int, 5> kPoint = {9, 10, 10, 11, 12};
  std::size_t best = 0;
  // The strict comparison keeps the first of equal values: {1, 4, 4, 2, 0} gives index 1 and so
  // point 10.
  for (std::size_t i = 1; i < tc5to9.size(); ++i)
    if (tc5to9[i] > tc5to9[best]) best = i;
  return kPoint[best];
}

std::vector<TQRSParam> alternansComplexes(const std::vector<AlternansCycle>& cycles, const std::array<float, 5>& tc5to9) {
  std::vector<TQRSParam> out;
  if (cycles.empty()) return out;
  const int apex = qrsApexPoint(tc5to9);
  for (const AlternansCycle& c : cycles) {
    const auto& k = c.keyPoints;
    // A cycle counts only with a class below 3 and with points 4, 6, 13 and 18 present; point 18
    // must also be positive.
    if (c.eks >= 3 || k[6] == 0 || k[13] == 0 || k[18] <= 0 || k[4] == 0) continue;
    out.push_back({k[6], k[13], k[18], 0, k[4], k[static_cast<std::size_t>(apex)]});
  }
  // Fixed before the filling loop because out grows in it: 50 usable complexes become 50 + 50 + 28
  // = 128, while 200 stay 200.
  const std::size_t taken = out.size();
  if (taken == 0) {
    // Returning here also keeps the modulo below from dividing by zero.
    out.assign(kAlternansMinComplexes, TQRSParam{});
    return out;
  }
  // Too few complexes for one series: the usable ones again, in turn.
  for (std::size_t i = 0; out.size() < kAlternansMinComplexes; ++i) out.push_back(out[i % taken]);
  return out;
}

std::vector<TQRSParam> alternansComplexes(const analysis::WorkArea& wa) {
  std::vector<AlternansCycle> cycles;
  const int n = analysis::cycleCount(wa, 1);
  for (int k = 1; k <= n; ++k) {
    AlternansCycle c;
    c.eks = wa.Eks(1, k);
    for (int p = 1; p <= 19; ++p) c.keyPoints[static_cast<std::size_t>(p)] = wa.KeyPoints(1, k, p);
    cycles.push_back(c);
  }
  std::array<float, 5> tc{};
  // Parameter 5 lands at index 0 and parameter 9 at index 4, the order qrsApexPoint expects.
  for (int j = 5; j <= 9; ++j) tc[static_cast<std::size_t>(j - 5)] = wa.TC(1, j);
  return alternansComplexes(cycles, tc);
}

std::vector<std::vector<std::int32_t>> alternansLeads(const TW12ECGObj& ecg, const LeadSamples& work) {
  const int n = std::clamp<int>(ecg.Header.LeadsCount, 0, 12);
  const std::size_t length = std::size_t{ecg.Header.LenghtSec} * ecg.Header.Frequency;
  std::vector<std::vector<std::int32_t>> leads(static_cast<std::size_t>(n), std::vector<std::int32_t>(length, 0));
  // Reading stops at the end of the sample buffer; a longer recording keeps its full length, with
  // zeros after that point.
  const std::size_t available = std::min<std::size_t>(length, kLeadBufferSamples);
  for (int i = 0; i < n; ++i)
    for (std::size_t j = 0; j < available; ++j) leads[static_cast<std::size_t>(i)][j] = work.at(i + 1, static_cast<int>(j));
  return leads;
}

}  // namespace talvesk::workplace
