#include "workplace/ui/WorkplaceAnswers.h"

#include <QApplication>
#include <QLabel>

#include "core/ErrorLog.h"
#include "database/store/StudyColumns.h"
#include "shell/WorkstationState.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::workplace {

void WorkplaceEventsUi::closeProgress() {
  if (m_hooks.closeProgress) m_hooks.closeProgress();
}

void WorkplaceEventsUi::showMessageLine(const QString& text, MessageColour c) {
  QLabel* line = m_window.view()->lblMessage;
  const char* colour = c == MessageColour::Red ? "red" : c == MessageColour::Blue ? "blue" : "green";
  line->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  line->setText(text);
  line->setVisible(true);
}

void WorkplaceEventsUi::showError(const QString& text) { m_state.messages().error(text.toStdString()); }

void WorkplaceEventsUi::enableQueueTimer() {
  if (m_hooks.enableQueueTimer) m_hooks.enableQueueTimer();
}

int WorkplaceEventsUi::openStudyId() { return m_window.shownStudyId(); }

void WorkplaceEventsUi::showAnswerOfOpenStudy() { m_window.showArrivedAnswer(m_window.shownStudyId()); }

void WorkplaceEventsUi::beep() { QApplication::beep(); }

void WorkplaceEventsUi::disableConsultButton() {
  if (m_hooks.disableConsultButton) m_hooks.disableConsultButton();
}

void WorkplaceEventsUi::printAnswer(int studyId, const QString&) {
  m_window.printCommands().printing().PrintDecision(studyId);
}

void WorkplaceEventsUi::hospitalDocument(int studyId, const QByteArray& conclusion) {
  if (m_hooks.hospitalDocument) m_hooks.hospitalDocument(studyId, conclusion);
}

void WorkplaceEventsUi::deliveredOpenStudy(int studyId, int measurementId) {
  if (studyId != 0 && m_window.shownStudyId() == studyId) m_window.model().current().IDServ = measurementId;
}

exchange::HospitalDecisionOutcome sendAnswerToHospital(TFECGWork& window, app::WorkstationState& state, int studyId,
                                                       const QByteArray& conclusion) {
  exchange::HospitalDecision d;
  d.ParusFusion = state.Settings().ParusFusion;
  if (!d.ParusFusion) return {};
  d.programDir = state.config().ProgramDir;
  d.studyId = studyId;
  QString error;
  if (const std::optional<QString> name = store::GetParusXmlFileName(window.model().connection(), studyId, &error))
    d.parusXmlFileName = name->trimmed().toStdString();
  else if (!error.isEmpty())
    MyExceptionLog().Add("(hospital system) study " + std::to_string(studyId) + ": " + error.toStdString());
  d.conclusionStream = std::string_view(conclusion.constData(), static_cast<std::size_t>(conclusion.size()));
  d.now = QDateTime::currentDateTime();
  d.doctorsProtocol = [&window](int study, std::string* why) { return window.doctorsProtocol(study, why); };
  d.service = exchange::hospitalServiceSettings(state.Settings());
  return exchange::SendDecisionToHospital(d);
}

WorkplaceConsultationEvents makeConsultationEvents(TFECGWork& window, app::WorkstationState& state,
                                                   ConsultationEventHooks hooks) {
  ConsultationEvents::Settings s;
  s.dataPath = state.config().DataPath;
  s.tempFolder = state.config().ProgramDir / "Temp";
  s.protokolMessage = state.Settings().ProtokolMessage;
  s.parusFusion = state.Settings().ParusFusion;
  s.sendFinished = hooks.sendFinished;
  WorkplaceConsultationEvents made;
  made.ui = std::make_unique<WorkplaceEventsUi>(window, state, std::move(hooks));
  made.events = std::make_unique<ConsultationEvents>(
      s,
      [&window]() -> db::Connection* {
        const auto& work = window.model().context().work;
        return work ? work() : nullptr;
      },
      *made.ui);
  return made;
}

}  // namespace talvesk::workplace
