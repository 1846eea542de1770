#pragma once
// The work place's consultation: the consult commands over the program's
// windows (the message line, the message boxes, the patient data and phone
// dialogs, the resend question, the questionnaire, the experts window, the
// progress window and the priority dialog) and the send with its one upload
// object. The window owns one and forwards the consult button, its right
// button and its expert menu here.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

#include "shell/WorkstationState.h"
#include "workplace/ConsultRequest.h"
#include "workplace/ConsultationSender.h"
#include "workplace/ui/WorkplaceAnswers.h"

namespace talvesk::tele {
class ProgressWindow;
}

namespace talvesk::workplace {

class EcgWorkView;
class ReportsPrintPreview;
class TFECGWork;
class WorkplaceModel;

class WorkplaceConsultation : public QObject {
  Q_OBJECT
 public:
  WorkplaceConsultation(app::WorkstationState& state, WorkplaceModel& model, EcgWorkView& view,
                        ReportsPrintPreview& preview, TFECGWork& window);
  ~WorkplaceConsultation() override;

  ConsultRequest& request() { return *m_request; }
  ConsultationEvents& events() { return *m_events.events; }
  // The send of the study in work at leaving, without questions: true when
  // it was handed over.
  bool sendUnattended(int studyId);
  // The synchronisation's consultation form: the study in work (number `r`
  // of `n` of the run) sent without questions; true when the centre took it
  // within `limit`. The window's events are processed while it waits, so the
  // delivery is recorded before the next study goes.
  bool sendForSynchronisation(int r, int n, std::chrono::milliseconds limit);

  // The main form's consultation timer (on, off), which the answer's
  // handling enables again; and the archive window's receiving of answers
  // before a send. Both are the program's; without them nothing happens.
  std::function<void(bool running)> queueTimer;
  std::function<void(int studyId)> receiveServerAnswers;

 private:
  class Ui;
  std::unique_ptr<tele::ProgressWindow> m_progress;
  std::unique_ptr<Ui> m_ui;
  WorkplaceConsultationEvents m_events;
  std::unique_ptr<ConsultationSender> m_sender;
  std::unique_ptr<ConsultRequest> m_request;
};

}  // namespace talvesk::workplace
