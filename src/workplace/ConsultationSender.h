#pragma once
// The work place's send of the study in work for consultation, once the
// consult command has chosen the experts: the priority (asked, or taken from
// the conclusion's urgency grade), the one upload object of the work place
// (each send frees the one before, which stops a thread still listening),
// the study's probes and the hospital system's exchange file with the
// package, and the upload started with the owner's event handlers connected.

#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/PacientInfo.h"
#include "tele/CentreProtocol.h"
#include "tele/ConsultationUpload.h"
#include "workplace/CentrePackageUpload.h"
#include "workplace/ConsultRequest.h"
#include "workplace/ConsultationSend.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::workplace {

inline constexpr const char* kSendingPlease = "     Пожалуйста, ждите ЭКГ отправляется...   ";

struct ConsultationSenderSettings {
  std::filesystem::path programDir;  // Temp, sendECGs, xml
  std::filesystem::path dataPath;    // queue.ini
  QString host;
  int port = tele::kDeviceServerPort;
  int UrgencyStatus = 1;    // not 0: the priority follows the conclusion's urgency grade
  int DispatchPolitic = 0;  // the upload command the centre takes
  tele::CentreWaits waits{};
};

struct ConsultationSenderHooks {
  std::function<db::Connection*()> work;
  std::function<CurrentStudyFacts()> facts;
  // The priority dialog over the experts: 0 or 3; nothing when cancelled.
  std::function<std::optional<int>(const std::string& expertsId, const std::string& expertName)> choosePriority;
  std::function<int()> urgencyGrade;  // of the study's conclusion
  std::function<std::string()> citoComment;
  // The hospital system's exchange file of the study (empty: none yet), and
  // the file the study's referral name gives, completed with the measurement
  // results before it travels.
  std::function<std::filesystem::path()> hospitalFile;
  std::function<void(const std::filesystem::path& file)> adoptHospitalFile;
  bool startedForHospital = false;  // "-PARUS" or "-STARTXML"
  std::function<void(const QString&)> showProgress;
  std::function<void()> closeProgress;
  std::function<void(const QString&)> setHint;  // the progress window's line
  // Connects the owner's handlers to the upload before it starts.
  std::function<void(tele::ConsultationUpload&)> connectEvents;
};

class ConsultationSender {
 public:
  ConsultationSender(ConsultationSenderSettings settings, ConsultationSenderHooks hooks)
      : m_s(std::move(settings)), m_h(std::move(hooks)) {}

  // Sends the record for the order; false when the priority dialog was
  // cancelled (nothing written, nothing sent). Throws with the centre's text.
  bool Send(const TPacientInfo& record, const ConsultOrder& order, bool unattended,
            std::atomic<bool>* sendFinished);

  // The priority of an unattended send or one the settings do not ask for.
  static int PriorityOfGrade(int urgencyGrade) { return urgencyGrade >= 5 ? 3 : 0; }

  // The synchronisation's study `number` of `count` (0, 0: none), named by
  // the progress window of an unattended send.
  void setSynchronisationNumbers(int number, int count) {
    m_syncNumber = number;
    m_syncCount = count;
  }

  tele::ConsultationUpload* device() { return m_device.get(); }
  const std::optional<ConsultationSent>& lastSent() const { return m_last; }

 private:
  ConsultationSenderSettings m_s;
  ConsultationSenderHooks m_h;
  std::unique_ptr<tele::ConsultationUpload> m_device;
  std::optional<ConsultationSent> m_last;
  int m_syncNumber = 0, m_syncCount = 0;
};

}  // namespace talvesk::workplace
