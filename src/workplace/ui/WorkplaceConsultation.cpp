#include "workplace/ui/WorkplaceConsultation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "archive/ArchiveConnections.h"
#include "archive/ui/PatientDialogs.h"
#include "conclusion/ui/DoctorWidgets.h"
#include "core/ErrorLog.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "exchange/StartXml.h"
#include "tele/ui/ConsultationDialogs.h"
#include "tele/ui/ExpertsStatusPanel.h"
#include "tele/ui/PhoneNumberDialog.h"
#include "tele/ui/ProgressWindow.h"
#include "workplace/HospitalResult.h"
#include "workplace/WorkplaceCommands.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/ui/EcgWorkView.h"
#include "workplace/ui/EcgWorkWindow.h"
#include "workplace/ui/WorkplacePrintUi.h"

namespace talvesk::workplace {

namespace {

std::chrono::local_seconds localNow() {
  using namespace std::chrono;
  const QDateTime t = QDateTime::currentDateTime();
  const QDate d = t.date();
  return local_days(year{d.year()} / static_cast<unsigned>(d.month()) / static_cast<unsigned>(d.day())) +
         seconds{t.time().msecsSinceStartOfDay() / 1000};
}

}  // namespace

class WorkplaceConsultation::Ui final : public IConsultUi {
 public:
  Ui(app::WorkstationState& state, WorkplaceModel& model, EcgWorkView& view, QWidget* window,
     std::unique_ptr<tele::ProgressWindow>& progress)
      : m_state(state), m_model(model), m_view(view), m_window(window), m_progress(progress) {}

  void setConsultEnabled(bool on) override {
    if (m_view.BtnConsult) m_view.BtnConsult->setEnabled(on);
  }
  void showLine(const QString& text) override {
    m_view.lblMessage->setText(text);
    m_view.lblMessage->show();
    QCoreApplication::processEvents();
  }
  void hideLine() override { m_view.lblMessage->hide(); }
  // The window does not answer while a dial-up is awaited.
  void pause(std::chrono::milliseconds d) override { QThread::msleep(static_cast<unsigned long>(d.count())); }
  void information(const QString& text) override { m_state.messages().information(text.toStdString()); }
  bool askYesNo(const QString& text) override { return m_state.messages().ask(text.toStdString(), {"Да", "Нет"}) == 0; }
  void error(const QString& text) override {
    MyExceptionLog().Add("(consultation) " + text.toStdString());
    m_state.messages().error(text.toStdString());
  }
  bool confirmPatientData() override { return m_view.editPatientData && m_view.editPatientData(); }
  std::optional<std::string> operatorPhone() override {
    tele::PhoneNumberDialog dialog(
        m_state.config().DataPath, [this](const QString& m) { m_state.messages().warning(m.toStdString()); }, m_window);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen().toStdString();
  }
  bool confirmResend(const QString& text) override {
    tele::SendQuestionDialog dialog(m_window);
    dialog.lblSendMessage->setText(text);
    return dialog.exec() == QDialog::Accepted;
  }
  void questionnaire() override {
    db::Connection* work = m_model.context().work ? m_model.context().work() : nullptr;
    if (!work) return;
    archive::TFAnketaEdit dialog(m_model.current(), *work, m_state.messages(), m_window);
    dialog.exec();
  }
  std::optional<ExpertChoice> chooseExpert(std::vector<tele::ExpertRow> rows, int mode) override {
    tele::ExpertsStatusPanel panel(std::move(rows), mode, [this](const QString& q) { return askYesNo(q); }, m_window);
    const auto c = panel.Execute();
    if (!c) return std::nullopt;
    return ExpertChoice{static_cast<ExpertChoice::Action>(c->action), c->id, c->name, c->online};
  }
  void showProgress(const QString& text) override {
    m_progress = std::make_unique<tele::ProgressWindow>(text, QString(), false);
  }
  void closeProgress() override { m_progress.reset(); }

 private:
  app::WorkstationState& m_state;
  WorkplaceModel& m_model;
  EcgWorkView& m_view;
  QWidget* m_window;
  std::unique_ptr<tele::ProgressWindow>& m_progress;
};

WorkplaceConsultation::WorkplaceConsultation(app::WorkstationState& state, WorkplaceModel& model, EcgWorkView& view,
                                             ReportsPrintPreview& preview, TFECGWork& place)
    : m_ui(std::make_unique<Ui>(state, model, view, &place, m_progress)) {
  QWidget* window = &place;
  const settings::EcgSettings& es = state.Settings();
  const app::WorkstationConfig& cfg = state.config();
  const WorkplaceOptions& o = model.options();

  ConsultSettings s;
  s.SetConnect = es.SetConnect;
  s.AlwaysDoctorSelect = es.AlwaysDoctorSelect;
  s.ExtrMode = es.ExtrMode;
  s.InputPhoneNumber = es.InputPhoneNumber;
  s.ServerIP = o.ServerIP;
  s.ServerPort = o.ServerPort;
  s.registrationSite = es.CentreSite;
  s.programDir = cfg.ProgramDir;
  s.centre = cfg.centreMode();
  s.dataPath = cfg.DataPath;
  s.ecgIni = cfg.SettingsDir / "ecg.ini";

  ConsultContext c;
  c.record = &model.current();
  c.justRegistered = &state.workplace().NewRegistration;
  c.patientDataConfirmed = &state.workplace().PatientDataEdited;
  c.reselect = [&view](int study) { view.select(study, false); };
  c.probe = [](const std::string& host, int port) {
    return archive::ProbeServerPort(QString::fromStdString(host), static_cast<quint16>(port));
  };
  c.dialUp = state.dialUp();
  c.consultantName = [&model](int study, QString& name) {
    db::Connection* work = model.context().work ? model.context().work() : nullptr;
    return work != nullptr && GetConsultantName(*work, study, name);
  };
  // A long-recording patient (one of the patient's first two codes 21) is
  // filed at the centre as one.
  c.longRecordingPatient = [&model] {
    db::Connection* work = model.context().work ? model.context().work() : nullptr;
    return work != nullptr && store::PatientCodesCarryIvr(*work, model.context().numbers.CurrentPacientID);
  };
  c.now = localNow;
  c.edition = [&model] { return static_cast<int>(model.current().DecisionEditions); };
  c.receiveServerAnswers = [this](int study) {
    if (receiveServerAnswers) receiveServerAnswers(study);
  };
  c.send = [this, &model](const ConsultOrder& order) {
    // The events act on the study that goes, never on the record open later.
    m_events.events->BeginSend(order.sending, order.sendingEdition, m_request->UnattendedSend, order.expertsOnline);
    return m_sender->Send(model.current(), order, m_request->UnattendedSend, &m_request->SendFinished);
  };

  ConsultationSenderSettings ss;
  ss.programDir = cfg.ProgramDir;
  ss.dataPath = cfg.DataPath;
  ss.host = QString::fromStdString(o.ServerIP);
  ss.port = o.ServerPort;
  ss.UrgencyStatus = es.UrgencyStatus;
  ss.DispatchPolitic = es.DispatchPolitic;
  ConsultationSenderHooks h;
  h.work = model.context().work;
  h.facts = [&state, &model] {
    CurrentStudyFacts f;
    f.patientId = model.context().numbers.CurrentPacientID;
    f.storedLeadCount = state.CurrentECG().Header.LeadsCount;
    f.institution = state.Talv_DB().OwnerOrganization();
    return f;
  };
  h.urgencyGrade = [&model] { return static_cast<int>(model.lastOutcome().conclusion[0]); };
  h.choosePriority = [&state, &model, window](const std::string& ids, const std::string& name) -> std::optional<int> {
    tele::PriorityDialog dialog(QString::fromStdString(ids), QString::fromStdString(name),
                                static_cast<int>(model.lastOutcome().conclusion[0]),
                                [&state, window] { conclusionui::editCitoComment(state, window); },
                                [&state] { state.doctors().CitoComment.clear(); }, window);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.priority();
  };
  h.citoComment = [&state] { return state.doctors().CitoComment; };
  h.hospitalFile = [&state] { return state.hospital().ParusXMLFileName; };
  h.adoptHospitalFile = [&state, &model, &preview](const std::filesystem::path& file) {
    state.hospital().ParusXMLFileName = file;
    const reports::MeasurementTexts t = preview.hospitalDocuments().texts;
    const exchange::MeasurementResults results{t.CSS, t.ElOs, t.ElOsDirect, t.Sokolov, t.PQ, t.P,
                                               t.QRS, t.QT, t.QTd,  t.SP,      t.QTcB, t.QTcF};
    const TPacientInfo& r = model.current();
    std::string why;
    if (!exchange::WriteMeasurementResultsXML(file, results, hasPacemakerDiagnosis(r.DiagnosCode1(), r.DiagnosCode2()),
                                              &why))
      MyExceptionLog().Add("(consultation) " + why);
  };
  const std::string& first = cfg.commandLine.firstSwitch;
  h.startedForHospital = first == "-PARUS" || first == "-STARTXML";
  h.showProgress = [this](const QString& text) { m_ui->showProgress(text); };
  h.closeProgress = [this] { m_ui->closeProgress(); };
  h.setHint = [this](const QString& hint) {
    if (m_progress) m_progress->setHint(hint);
  };
  // What the centre says while the thread runs: the delivery, the status
  // pushes, the expert who took the study and the answer, into the study
  // that was sent.
  ConsultationEventHooks eh;
  eh.closeProgress = [this] { m_ui->closeProgress(); };
  eh.enableQueueTimer = [this] {
    if (queueTimer) queueTimer(true);
  };
  eh.disableConsultButton = [&view] {
    if (view.BtnConsult) view.BtnConsult->setEnabled(false);
  };
  eh.hospitalDocument = [&place, &state](int study, const QByteArray& conclusion) {
    sendAnswerToHospital(place, state, study, conclusion);
  };
  eh.sendFinished = nullptr;  // set below, once the request exists
  m_events = makeConsultationEvents(place, state, std::move(eh));
  h.connectEvents = [this](tele::ConsultationUpload& upload) { m_events.events->connectTo(upload, this); };
  m_sender = std::make_unique<ConsultationSender>(ss, std::move(h));
  m_request = std::make_unique<ConsultRequest>(s, std::move(c), *m_ui);
  m_events.events->setSendFinished(&m_request->SendFinished);

  // A study sent from the button is not sent again when the work place is left.
  const auto markSent = [this, &model] {
    if (m_request->ConsultationSent) model.ConsultationSent = true;
  };
  view.consultClicked = [this, markSent] {
    m_request->ConsultationSent = false;
    m_request->BtnConsultClick();
    markSent();
  };
  view.consultChoosing = [this, markSent] {
    m_request->ConsultationSent = false;
    m_request->SendToConsultation();
    markSent();
  };
  view.consultMenu = [this, markSent](int entry) {
    m_request->ConsultationSent = false;
    m_request->ExpertMenu(entry);
    markSent();
  };
  view.selectCardiolog = es.SelectCardiolog;
}

WorkplaceConsultation::~WorkplaceConsultation() = default;

bool WorkplaceConsultation::sendForSynchronisation(int r, int n, std::chrono::milliseconds limit) {
  m_sender->setSynchronisationNumbers(r, n);
  const bool handedOver = sendUnattended(0);
  m_sender->setSynchronisationNumbers(0, 0);
  if (!handedOver) return false;
  // Bounded: a centre that never takes the study stops the run.
  QElapsedTimer waited;
  waited.start();
  while (!m_events.events->studyDelivered() && waited.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m_events.events->studyDelivered()) QThread::msleep(20);
  }
  QCoreApplication::processEvents();
  return m_events.events->studyDelivered();
}

bool WorkplaceConsultation::sendUnattended(int) {
  // The centre link asks for the study in work, which is the request's record.
  m_request->UnattendedSend = true;
  m_request->ConsultationSent = false;
  m_request->BtnConsultClick();
  m_request->UnattendedSend = false;
  return m_request->ConsultationSent;
}

}  // namespace talvesk::workplace
