/*
 * Carries out the consult commands: each passes a chain of checks and questions, any of which can
 * end it, then freezes the study's data and hands a ConsultOrder to the send hook. The steps share
 * the public members of ConsultRequest: ChooseConsultant and CountOnlineExperts leave their
 * results there, and handOver copies them into the order, so it must come last. SendFinished is
 * also set by the upload thread. Scope guards put it and the consult button right on the many
 * early returns, steered by the local flag started.
 */
#include "workplace/ConsultRequest.h"

#include <exception>

#include "archive/CentreStudies.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "exchange/MeasurementPackage.h"
#include "tele/CentreProfile.h"
#include "tele/ConsultationUpload.h"
#include "tele/DeviceServerClient.h"
#include "workplace/CentrePackageUpload.h"
#include "workplace/ConsultationSend.h"

namespace talvesk::workplace {

namespace {

bool blank(const std::string& s) { return QString::fromStdString(s).trimmed().isEmpty(); }

// The consult button is enabled again at every end of a command that
// disabled it, however it ends.
class EnableAtEnd {
 public:
  EnableAtEnd(IConsultUi& ui, bool active) : m_ui(ui), m_active(active) {}
  ~EnableAtEnd() {
    if (m_active) m_ui.setConsultEnabled(true);
  }
  EnableAtEnd(const EnableAtEnd&) = delete;
  EnableAtEnd& operator=(const EnableAtEnd&) = delete;

 private:
  IConsultUi& m_ui;
  bool m_active;
};

// A command that ends without starting an upload leaves no send running, so
// the queue timer and the answer poll go on.
class FinishedUnlessStarted {
 public:
  FinishedUnlessStarted(std::atomic<bool>& finished, const bool& started) : m_finished(finished), m_started(started) {}
  ~FinishedUnlessStarted() {
    if (!m_started) m_finished = true;
  }
  FinishedUnlessStarted(const FinishedUnlessStarted&) = delete;
  FinishedUnlessStarted& operator=(const FinishedUnlessStarted&) = delete;

 private:
  std::atomic<bool>& m_finished;
  // A reference, because the value counts when the command ends, not when the guard is made. The
  // bool must be declared before the guard, so that it is still alive when the destructor reads
  // it.
  const bool& m_started;
};

}  // namespace

QString MissingSettingsText(const std::string& site) {
  QString text = QStringLiteral("Отсутствуют настройки связи с центром.\nЗарегистрируйтесь на сайте консультационного центра");
  if (!QString::fromStdString(site).trimmed().isEmpty()) text += QStringLiteral(": ") + QString::fromStdString(site).trimmed();
  return text + QStringLiteral(".");
}

// Gives 0 when no study is in work.
int ConsultRequest::studyId() const { return m_c.record ? static_cast<int>(m_c.record->PacientNum) : 0; }

void ConsultRequest::notSent() { tele::WriteNotSent(m_s.dataPath, studyId()); }

tele::TDeviceDescriptor ConsultRequest::descriptor(const app::DeviceProfile& p) const {
  // The centre takes the device's texts in Windows-1251.
  return {cp::utf8ToCp1251(p.DeviceFolder), cp::utf8ToCp1251(p.DeviceLogin), cp::utf8ToCp1251(p.DevicePassword)};
}

// True means the command may go on, not that a link was tested: with links kept up, or with no
// dial-up entry configured, nothing is checked. Without a probe the step goes straight to
// dialling.
bool ConsultRequest::connectionStep(bool pauseAfter) {
  if (m_s.SetConnect) return true;
  const bool hasEntry = m_c.dialUp ? m_c.dialUp->settings().hasFirst() : false;
  if (!hasEntry) return true;
  m_ui.showLine(QString::fromUtf8(kCheckingConnection));
  if (m_c.probe && m_c.probe(m_s.ServerIP, m_s.ServerPort)) return true;
  m_ui.showLine(QString::fromUtf8(kDialling));
  // m_c.dialUp cannot be null here, since hasEntry is true only when it is set. The waits between
  // attempts go through the window's pause.
  const bool up = m_c.dialUp->dialForCentre(
      3, [this](std::chrono::milliseconds d) { m_ui.pause(d); }, m_s.dialStepMs);
  if (!up) {
    m_ui.showLine(QString::fromUtf8(archive::kNotConnected));
    return false;
  }
  m_ui.showLine(QString::fromUtf8(kLinkUp));
  if (pauseAfter) m_ui.pause(std::chrono::seconds(1));
  return true;
}

// Asks only for a study registered in this run, with ExtrMode on and the data not yet confirmed;
// unset pointers count as false. After OK the study is loaded again and the shared flag is set, so
// the next command does not ask again.
bool ConsultRequest::confirmPatient() {
  const bool just = m_c.justRegistered && *m_c.justRegistered;
  const bool confirmed = m_c.patientDataConfirmed && *m_c.patientDataConfirmed;
  if (!just || !m_s.ExtrMode || confirmed) return true;
  if (!m_ui.confirmPatientData()) {
    m_ui.information(QStringLiteral("Необходимо отредактировать данные!"));
    return false;
  }
  if (m_c.reselect) m_c.reselect(studyId());
  if (m_c.patientDataConfirmed) *m_c.patientDataConfirmed = true;
  return true;
}

// True means go on: the study is recent, or the user wants to send it anyway. The question is left
// out when ask is false or no clock is given.
bool ConsultRequest::studyIsOldAndKept(bool ask) {
  // The flag stays true while the question is open; the callers set it to false only after this
  // method has returned true.
  SendFinished = true;
  if (ask && m_c.record && m_c.now && StudyIsOld(m_c.record->InputDate(), m_c.now()) &&
      !m_ui.askYesNo(QString::fromUtf8(kOldStudyQuestion)))
    return false;
  m_ui.hideLine();
  return true;
}

bool ConsultRequest::askPhone() {
  // Cleared first, so that the number of an earlier send never goes with this one. A cancelled
  // list ends the command, while an empty number that was confirmed is accepted.
  OperatorPhoneNumber.clear();
  if (!m_s.InputPhoneNumber) return true;
  const std::optional<std::string> phone = m_ui.operatorPhone();
  if (!phone) return false;
  OperatorPhoneNumber = *phone;
  return true;
}

// Withdraws a queued measurement under its own id, over a separate upload object that identifies
// itself with the same device data as the send.
void ConsultRequest::cancelEarlier(int measurementId, const app::DeviceProfile& profile) {
  tele::ConsultationUpload::Settings s;
  s.host = QString::fromStdString(m_s.ServerIP);
  s.port = m_s.ServerPort;
  const tele::TDeviceDescriptor d = descriptor(profile);
  s.deviceId = d.deviceId;
  s.deviceName = d.name;
  s.key = d.password;
  s.waits = m_s.waits;
  tele::ConsultationUpload device(s, {});
  device.CancelCall(measurementId);
}

bool ConsultRequest::consultedAndKept() {
  QString name;
  // Without the hook, or for a study not yet consulted, there is nothing to ask and the command
  // goes on.
  if (!m_c.consultantName || !m_c.consultantName(studyId(), name)) return true;
  return m_ui.askYesNo(QStringLiteral("ЭКГ уже проконсультировал врач ") + name + QStringLiteral("!\nЕще раз отправить?"));
}

std::string ConsultRequest::patientRequestXml(const std::string& zone) const {
  const TPacientInfo& r = *m_c.record;
  const bool ivr = m_c.longRecordingPatient && m_c.longRecordingPatient();
  return tele::PatientRequestXml(r.FIO(), BirthDateText(r.Birthday()), r.SexS(), r.Address(), zone, ivr);
}

// Copies the record's fields, so that a change of the record while the experts window is open does
// not reach the order. It needs a record; the commands check for one at their start.
void ConsultRequest::snapshot() {
  const TPacientInfo& r = *m_c.record;
  SendingStudy.id = studyId();
  SendingStudy.FIO = r.FIO();
  SendingStudy.DateTime = package::DateTimeText(StudyMomentOf(r.InputDate()));
  SendingStudy.GR = r.BirthYear();
  SendingStudy.POL = r.SexS();
  SendingStudyEdition = m_c.edition ? m_c.edition() : 0;
}

// The request and the expert fields must be filled before the call. False means that nothing was
// started; the callers keep the result in started, so their guard then sets SendFinished back to
// true.
bool ConsultRequest::handOver(ConsultOrder& order, const app::DeviceProfile& profile) {
  order.sending = SendingStudy;
  order.sendingEdition = SendingStudyEdition;
  order.operatorPhone = OperatorPhoneNumber;
  order.expertsOnline = ExpertsOnline;
  order.device = profile;
  return m_c.send && m_c.send(order);
}

int ConsultRequest::CountOnlineExperts(const app::DeviceProfile& profile) {
  tele::DeviceServerClient client(QString::fromStdString(m_s.ServerIP), m_s.ServerPort, nullptr, descriptor(profile),
                                  m_s.waits);
  // Zeroed before the first request, so a call that throws does not leave the count of an earlier
  // send. WorkstationZone must be set by then, as the count is limited to that zone.
  ExpertsOnline = 0;
  const tele::TExpertsStatusList status = client.GetExpertsStatus();
  std::vector<std::string> ids;
  for (const tele::TExpertStatus& e : status) ids.push_back(e.id);
  const tele::TItemInfos infos = ids.empty() ? tele::TItemInfos{} : client.GetItemInfos(ids);
  ExpertsOnline = tele::CountOnlineExperts(status, infos, WorkstationZone);
  return ExpertsOnline;
}

void ConsultRequest::ChooseConsultant(int mode, std::string& id, std::string& name) {
  id.clear();
  name.clear();
  if (mode == 2) m_ui.questionnaire();
  const std::optional<app::DeviceProfile> read = app::ReadDeviceProfile(m_s.programDir, m_s.centre);
  if (!read) return;
  const app::DeviceProfile& profile = *read;
  WorkstationZone = profile.DeviceZone;
  const std::optional<tele::TProxyServerParams> proxy = tele::ReadProfileProxy(m_s.programDir, m_s.centre.expert);
  m_ui.showProgress(QString::fromUtf8(kAskingServer));
  std::vector<tele::ExpertRow> rows;
  {
    // The client gets a pointer into proxy, which therefore has to outlive it. The inner block
    // ends the client before the experts window opens, so it is not held while the user decides.
    tele::DeviceServerClient client(QString::fromStdString(m_s.ServerIP), m_s.ServerPort, proxy ? &*proxy : nullptr,
                                    descriptor(profile), m_s.waits, [this] { m_ui.closeProgress(); });
    m_ui.closeProgress();
    rows = tele::ListExperts(client, mode, WorkstationZone);
  }
  const std::optional<ExpertChoice> choice = m_ui.chooseExpert(std::move(rows), mode);
  // Here the value is only 1 or 0, for whether the picked expert is on line, unlike the true count
  // from CountOnlineExperts.
  ExpertsOnline = choice && choice->online ? 1 : 0;
  // Sending to all also counts as a choice but leaves the id empty, which lets the centre
  // distribute the study. A closed window or None leaves ConsultantChosen false, and the callers
  // end there.
  if (choice && choice->action == ExpertChoice::ToChosen) {
    id = choice->id;
    name = choice->name;
  }
  ConsultantChosen = choice.has_value() && choice->action != ExpertChoice::None;
}

void ConsultRequest::BtnConsultClick() {
  m_ui.setConsultEnabled(false);
  EnableAtEnd enable(m_ui, true);
  bool started = false;
  // Guards are destroyed in reverse order, so SendFinished is put right before the button is
  // enabled again.
  FinishedUnlessStarted finished(SendFinished, started);
  if (!m_c.record) return;
  try {
    if (m_s.AlwaysDoctorSelect) {
      SendToConsultation();
      started = true;  // the variant keeps the flag as its own send left it
      return;
    }
    if (!confirmPatient()) return;
    if (!connectionStep(false)) {
      notSent();
      return;
    }
    if (blank(m_s.ServerIP)) {
      m_ui.information(QStringLiteral("Укажите IP-адрес сервера!"));
      return;
    }
    // In expert mode without a Servers folder the command ends without a word.
    std::optional<app::DeviceProfile> read = app::ReadDeviceProfile(m_s.programDir, m_s.centre);
    if (!read) return;
    app::DeviceProfile profile = std::move(*read);
    if (profile.DeviceFolder.empty()) {
      m_ui.information(QStringLiteral("Зарегистрируйтесь на сервере!"));
      return;
    }
    if (profile.DeviceZone.empty()) {
      m_ui.information(QStringLiteral("Укажите зону!"));
      return;
    }
    // An unattended send has nobody to answer, so the question about an old study is left out.
    if (!studyIsOldAndKept(!UnattendedSend)) return;
    // From here the command counts as a running send. Each return below relies on the guard to set
    // the flag back unless an upload has started.
    SendFinished = false;
    ResultCount = 0;
    // The profile is read afresh after the question, which may have stayed open for long; if this
    // reading yields nothing, the earlier copy serves.
    profile = app::ReadDeviceProfile(m_s.programDir, m_s.centre).value_or(profile);
    WorkstationZone = profile.DeviceZone;
    if (!askPhone()) return;
    // A failed count is recorded as not sent and shown as a silent server. Failures of the later
    // steps reach the outer handler, which shows their own text and writes no such entry.
    try {
      CountOnlineExperts(profile);
    } catch (const std::exception&) {
      notSent();
      m_ui.information(QString::fromUtf8(kServerSilent));
      return;
    }
    // Answers are taken in before the queue is searched, so the lookup below works on the queue as
    // they leave it.
    if (m_c.receiveServerAnswers) m_c.receiveServerAnswers(studyId());
    if (const std::optional<tele::QueuePlace> place = tele::FindInQueue(m_s.dataPath, studyId())) {
      if (!m_ui.confirmResend(QString::fromStdString(AlreadyDeliveredQuestion(*place)))) return;
      cancelEarlier(place->measurementId, profile);
    }
    if (!consultedAndKept()) return;
    ConsultOrder order;
    order.patientRequestXml = patientRequestXml(profile.DeviceZone);
    snapshot();
    // With no default expert in the ini file the list stays empty, and the centre distributes the
    // study.
    order.expertsId = IniFile(m_s.ecgIni).readString("options", "ExpertIDDefault", "");
    started = handOver(order, profile);
    ConsultationSent = true;
  } catch (const std::exception& e) {
    m_ui.closeProgress();
    m_ui.error(QString::fromStdString(e.what()));
  }
}

void ConsultRequest::SendToConsultation() {
  // Enabled again only at the early ends; the caller does it otherwise.
  if (!m_c.record) return;
  bool started = false;
  FinishedUnlessStarted finished(SendFinished, started);
  if (!confirmPatient()) {
    m_ui.setConsultEnabled(true);
    return;
  }
  // Unlike the other two commands, this one holds the message of a new link for a second before
  // going on.
  if (!connectionStep(true)) {
    m_ui.setConsultEnabled(true);
    notSent();
    return;
  }
  if (blank(m_s.ServerIP)) {
    m_ui.information(MissingSettingsText(m_s.registrationSite));
    m_ui.setConsultEnabled(true);
    return;
  }
  try {
    if (!studyIsOldAndKept(true)) {
      m_ui.setConsultEnabled(true);
      return;
    }
    SendFinished = false;
    ResultCount = 0;
    const std::optional<app::DeviceProfile> read = app::ReadDeviceProfile(m_s.programDir, m_s.centre);
    if (!read) {
      m_ui.setConsultEnabled(true);
      return;
    }
    const app::DeviceProfile& profile = *read;
    WorkstationZone = profile.DeviceZone;
    if (!askPhone()) {
      m_ui.setConsultEnabled(true);
      return;
    }
    if (m_c.receiveServerAnswers) m_c.receiveServerAnswers(studyId());
    if (const std::optional<tele::QueuePlace> place = tele::FindInQueue(m_s.dataPath, studyId())) {
      if (!m_ui.confirmResend(QString::fromStdString(AlreadyDeliveredQuestion(*place)))) {
        m_ui.setConsultEnabled(true);
        return;
      }
      cancelEarlier(place->measurementId, profile);
    }
    if (!consultedAndKept()) {
      m_ui.setConsultEnabled(true);
      return;
    }
    ConsultOrder order;
    // The request and the snapshot are made before the experts window opens, so both describe the
    // study the command began with.
    order.patientRequestXml = patientRequestXml(profile.DeviceZone);
    snapshot();
    ExpertsOnline = 0;
    try {
      ChooseConsultant(1, order.expertsId, order.expertName);
    } catch (const std::exception&) {
      // ChooseConsultant can throw while its progress window is still up, so it is closed before
      // the message appears.
      m_ui.closeProgress();
      notSent();
      m_ui.information(QString::fromUtf8(kServerSilent));
      m_ui.setConsultEnabled(true);
      return;
    }
    m_ui.closeProgress();
    if (!ConsultantChosen) {
      m_ui.setConsultEnabled(true);
      return;
    }
    started = handOver(order, profile);
    ConsultationSent = true;
  } catch (const std::exception& e) {
    m_ui.closeProgress();
    m_ui.setConsultEnabled(true);
    m_ui.error(QString::fromStdString(e.what()));
  }
}

void ConsultRequest::ExpertMenu(int entry) {
  if (!m_c.record || entry < 1 || entry > 3) return;
  bool started = false;
  FinishedUnlessStarted finished(SendFinished, started);
  // The menu neither disables the button nor asks for the patient data.
  if (!connectionStep(false)) return;
  if (blank(m_s.ServerIP)) {
    m_ui.information(MissingSettingsText(m_s.registrationSite));
    return;
  }
  try {
    if (!studyIsOldAndKept(true)) return;
    SendFinished = false;
    ResultCount = 0;
    const std::optional<app::DeviceProfile> read = app::ReadDeviceProfile(m_s.programDir, m_s.centre);
    if (!read) return;
    const app::DeviceProfile& profile = *read;
    WorkstationZone = profile.DeviceZone;
    if (!askPhone()) {
      return;
    }
    // The menu cancels a queued measurement without asking, and does so before the answers are
    // taken in; the two other commands ask first.
    if (const std::optional<tele::QueuePlace> place = tele::FindInQueue(m_s.dataPath, studyId()))
      cancelEarlier(place->measurementId, profile);
    if (m_c.receiveServerAnswers) m_c.receiveServerAnswers(studyId());
    if (!consultedAndKept()) {
      return;
    }
    ConsultOrder order;
    order.patientRequestXml = patientRequestXml(profile.DeviceZone);
    snapshot();
    ExpertsOnline = 0;
    // Entry 1 lists with mode 1 and entry 2 with mode 2, while entry 3 runs both in turn.
    ChooseConsultant(entry == 2 ? 2 : 1, order.expertsId, order.expertName);
    if (entry == 3 && ConsultantChosen) {
      std::string second, secondName;
      // This second call overwrites ConsultantChosen, so closing the second window gives up the
      // whole send. With A chosen first and B second, the list becomes "A,B"; the name stays that
      // of the first.
      ChooseConsultant(2, second, secondName);
      order.expertsId += "," + second;
    }
    m_ui.closeProgress();
    if (!ConsultantChosen) {
      return;
    }
    started = handOver(order, profile);
    ConsultationSent = true;
  } catch (const std::exception& e) {
    // A silent centre during the choice of expert also ends here: the error is shown with its own
    // text, and no not-sent entry is written.
    m_ui.closeProgress();
    m_ui.error(QString::fromStdString(e.what()));
  }
}

}  // namespace talvesk::workplace
