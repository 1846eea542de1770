#pragma once
// The consult commands of the work place, without a screen: the consult
// button, its right-button variant that lets the user choose the expert, and
// the three entries of its expert menu. Each checks the link to the centre
// (dialling up when the centre does not answer), the address and the device
// profile, asks what must be asked (an old study, the operator's phone, a
// study already at the centre or already consulted), counts or lets the user
// choose the experts, takes a snapshot of the study being sent and hands the
// send over. What is shown and asked goes through IConsultUi; the send itself
// (priority, package, upload thread) is the hook `send`.
//
// Everything here runs on the GUI thread; the connection step sleeps there
// through the window's pause, which lets pending events run.

#include <QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "platform/DialUp.h"
#include "settings/CentreProfileFolder.h"
#include "shell/DeviceProfile.h"
#include "tele/CentreProtocol.h"
#include "tele/ConsultationQueueFiles.h"
#include "tele/ExpertsPanel.h"

namespace talvesk::workplace {

inline constexpr const char* kCheckingConnection = "Проверка соединения!";
inline constexpr const char* kDialling = "Установка соединения!";
inline constexpr const char* kLinkUp = "Соединение установлено!";
inline constexpr const char* kServerSilent = "Сервер не отвечает!";
inline constexpr const char* kAskingServer = "     Идет обращение к серверу...   ";

// The settings the consult commands read.
struct ConsultSettings {
  bool SetConnect = false;         // the links are kept up for the whole run: no check, no dialling
  bool AlwaysDoctorSelect = false; // the button lets the user choose the expert
  bool ExtrMode = true;            // a fresh registration's patient data are confirmed first
  bool InputPhoneNumber = false;   // the operator's phone is asked before a send
  std::string ServerIP;
  int ServerPort = tele::kDeviceServerPort;
  std::string registrationSite;    // named by the message of missing settings
  std::filesystem::path programDir;  // Profile, Servers
  settings::CentreMode centre;       // the device profile, or the expert's
  std::filesystem::path dataPath;    // queue.ini, NotSendedQueue.ini
  std::filesystem::path ecgIni;      // ExpertIDDefault, read at the moment of sending
  tele::CentreWaits waits{};
  int dialStepMs = 100;
};

// "Отсутствуют настройки связи с центром." and where to register.
QString MissingSettingsText(const std::string& site);

// The expert the experts window left.
struct ExpertChoice {
  enum Action { None = 0, ToChosen = 1, ToAll = 4 } action = None;
  std::string id, name;
  bool online = false;
};

// What the commands show and ask; the work place's windows.
class IConsultUi {
 public:
  virtual ~IConsultUi() = default;
  virtual void setConsultEnabled(bool on) = 0;
  // The work place's message line, shown with pending events processed.
  virtual void showLine(const QString& text) = 0;
  virtual void hideLine() = 0;
  // A sleep of the connection step.
  virtual void pause(std::chrono::milliseconds d) = 0;
  virtual void information(const QString& text) = 0;
  virtual bool askYesNo(const QString& text) = 0;
  // A failure of a server step, with the centre's text.
  virtual void error(const QString& text) = 0;
  // The patient data dialog; true for OK.
  virtual bool confirmPatientData() = 0;
  // The operator's phone list; nothing when not confirmed.
  virtual std::optional<std::string> operatorPhone() = 0;
  // "Сообщение" with the question of a study already at the centre; true for OK.
  virtual bool confirmResend(const QString& text) = 0;
  // The patient questionnaire shown before the cardiologists are listed.
  virtual void questionnaire() = 0;
  // The experts window over the listed experts; nothing when closed without a choice.
  virtual std::optional<ExpertChoice> chooseExpert(std::vector<tele::ExpertRow> rows, int mode) = 0;
  virtual void showProgress(const QString& text) = 0;
  virtual void closeProgress() = 0;
};

// What the send is handed.
struct ConsultOrder {
  std::string patientRequestXml;  // Windows-1251
  std::string expertsId;          // comma list; empty: the centre distributes the study
  std::string expertName;
  tele::QueuedStudy sending;      // the snapshot of the study being sent
  int sendingEdition = 0;         // the latest edition of its doctor conclusion
  std::string operatorPhone;
  int expertsOnline = 0;
  app::DeviceProfile device;
};

struct ConsultContext {
  TPacientInfo* record = nullptr;   // the study in work
  bool* justRegistered = nullptr;   // registered since the program started
  bool* patientDataConfirmed = nullptr;
  std::function<void(int studyId)> reselect;  // the study loaded again after the patient data changed
  std::function<bool(const std::string& host, int port)> probe;  // the centre's port, 5 s at most
  platform::DialUpLinks* dialUp = nullptr;
  // Answers that arrived for queued studies are taken in first.
  std::function<void(int studyId)> receiveServerAnswers;
  // True with the consultant's name when the study was consulted.
  std::function<bool(int studyId, QString& name)> consultantName;
  // The patient is a long-recording one (codes 21): the request says so.
  std::function<bool()> longRecordingPatient;
  std::function<int()> edition;
  std::function<std::chrono::local_seconds()> now;
  // SendECGToCenter: throws with the centre's text; false when nothing was
  // started (the priority dialog cancelled).
  std::function<bool(const ConsultOrder& order)> send;
};

class ConsultRequest {
 public:
  ConsultRequest(ConsultSettings settings, ConsultContext context, IConsultUi& ui)
      : m_s(std::move(settings)), m_c(std::move(context)), m_ui(ui) {}

  // The consult button.
  void BtnConsultClick();
  // The right button: the expert chosen in the experts window.
  void SendToConsultation();
  // The expert menu: 1 "Функционалист", 2 "Кардиолог", 3 "Функционалист + кардиолог".
  void ExpertMenu(int entry);

  // The experts window over the device client: fills the id and name,
  // ExpertsOnline and ConsultantChosen. Throws when the centre cannot be reached.
  void ChooseConsultant(int mode, std::string& id, std::string& name);
  // The experts on line of this workstation's zone. Throws when the centre cannot be reached.
  int CountOnlineExperts(const app::DeviceProfile& profile);

  // The state of the last send.
  int ExpertsOnline = 0;
  bool ConsultantChosen = false;
  bool ConsultationSent = false;
  bool UnattendedSend = false;
  int ResultCount = 0;
  std::string OperatorPhoneNumber;
  std::string WorkstationZone;
  tele::QueuedStudy SendingStudy;
  int SendingStudyEdition = 0;
  // True while no consultation upload runs; the upload thread sets it at its end.
  std::atomic<bool> SendFinished{true};

 private:
  // The connection check and dial-up; false when the link could not be made.
  bool connectionStep(bool pauseAfter);
  bool confirmPatient();
  bool studyIsOldAndKept(bool ask);
  bool askPhone();
  void cancelEarlier(int measurementId, const app::DeviceProfile& profile);
  bool consultedAndKept();
  void snapshot();
  // Completes the order from the snapshot and sends it; true when an upload started.
  bool handOver(ConsultOrder& order, const app::DeviceProfile& profile);
  void notSent();
  std::string patientRequestXml(const std::string& zone) const;
  tele::TDeviceDescriptor descriptor(const app::DeviceProfile& profile) const;
  int studyId() const;

  ConsultSettings m_s;
  ConsultContext m_c;
  IConsultUi& m_ui;
};

}  // namespace talvesk::workplace
