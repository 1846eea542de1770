#pragma once
// The work place's consultation: the consult commands over the program's
// windows (the message line, the message boxes, the patient data and phone
// dialogs, the resend question, the questionnaire, the experts window, the
// progress window and the priority dialog) and the send with its one upload
// object. The window owns one and forwards the consult button, its right
// button and its expert menu here.

#include <QObject>

#include <memory>

#include "shell/WorkstationState.h"
#include "workplace/ConsultRequest.h"
#include "workplace/ConsultationSender.h"

namespace talvesk::tele {
class ProgressWindow;
}

namespace talvesk::workplace {

class EcgWorkView;
class ReportsPrintPreview;
class WorkplaceModel;

class WorkplaceConsultation : public QObject {
  Q_OBJECT
 public:
  WorkplaceConsultation(app::WorkstationState& state, WorkplaceModel& model, EcgWorkView& view,
                        ReportsPrintPreview& preview, QWidget* window);
  ~WorkplaceConsultation() override;

  ConsultRequest& request() { return *m_request; }
  // The send of the study in work at leaving, without questions: true when
  // it was handed over.
  bool sendUnattended(int studyId);

 private:
  class Ui;
  std::unique_ptr<tele::ProgressWindow> m_progress;
  std::unique_ptr<Ui> m_ui;
  std::unique_ptr<ConsultationSender> m_sender;
  std::unique_ptr<ConsultRequest> m_request;
};

}  // namespace talvesk::workplace
