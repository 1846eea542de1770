#pragma once
// The work place window's side of a consultation's events: the message
// line, the error box, the beep, the "Закл. врача" tab of the open study and
// the print of the answer. The consult command that starts an upload makes
// the events with the parts it owns (the progress window, the main form's
// queue timer, the consult button) and connects the upload to them.

#include <functional>
#include <memory>

#include "exchange/HospitalAnswer.h"
#include "workplace/ConsultationEvents.h"

namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::workplace {

class TFECGWork;

struct ConsultationEventHooks {
  std::function<void()> closeProgress;
  std::function<void()> enableQueueTimer;
  std::function<void()> disableConsultButton;
  std::function<void(int studyId, const QByteArray& conclusion)> hospitalDocument;
  std::atomic<bool>* sendFinished = nullptr;
};

class WorkplaceEventsUi final : public IConsultationEventsUi {
 public:
  WorkplaceEventsUi(TFECGWork& window, app::WorkstationState& state, ConsultationEventHooks hooks)
      : m_window(window), m_state(state), m_hooks(std::move(hooks)) {}
  void closeProgress() override;
  void showMessageLine(const QString& text, MessageColour c) override;
  void showError(const QString& text) override;
  void enableQueueTimer() override;
  int openStudyId() override;
  void showAnswerOfOpenStudy() override;
  void beep() override;
  void disableConsultButton() override;
  void printAnswer(int studyId, const QString& title) override;
  void hospitalDocument(int studyId, const QByteArray& conclusion) override;
  void deliveredOpenStudy(int studyId, int measurementId) override;

 private:
  TFECGWork& m_window;
  app::WorkstationState& m_state;
  ConsultationEventHooks m_hooks;
};

// The events of the work place's consultations and the window side they
// act on; the second lives as long as the first.
struct WorkplaceConsultationEvents {
  std::unique_ptr<WorkplaceEventsUi> ui;
  std::unique_ptr<ConsultationEvents> events;
};
// An expert's answer, stored for a study registered from the hospital
// system, goes back to it as the doctor's conclusion: the study's result
// document gets it with the protocol the work place prints for it, and is
// sent. Nothing happens without the hospital link or the study's document.
exchange::HospitalDecisionOutcome sendAnswerToHospital(TFECGWork& window, app::WorkstationState& state, int studyId,
                                                       const QByteArray& conclusion);

WorkplaceConsultationEvents makeConsultationEvents(TFECGWork& window, app::WorkstationState& state,
                                                   ConsultationEventHooks hooks);

}  // namespace talvesk::workplace
