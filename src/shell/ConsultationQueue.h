#pragma once
// The consultation queue: every 3 seconds, when the consultation client is
// ready, one study waiting in list.ini ([WithOutAnswer], one key per study id)
// is read from the database and handed to the consultation client for sending
// to the centre, with a short patient message. A handed-over id moves to
// [AnswerLater] (value 1), where the answer polling finds it.
//
// An id leaves [WithOutAnswer] only when its study was handed over or no
// longer exists: a database or hand-over failure keeps it queued (at the end
// of the section, so the other studies get their turn) and shows its message
// once per distinct failure. An id that stays first although it should have
// left its place (list.ini cannot be rewritten) is passed over for the rest of
// the session, so it never blocks the studies after it. The queue reads its
// study into objects of its own and never touches the ECG on screen.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/PacientInfo.h"
#include "shell/AppMessages.h"

namespace talvesk::app {

// What the queue tells the centre about a study, and the study itself.
struct QueueStudy {
  int id = 0;
  std::string FIO;
  std::string birthDate;  // "dd.MM.yyyy", "" when unknown
  std::string gender;     // "М" or "Ж"
  std::string Address;
  std::string inputDate;  // "dd.MM.yyyy h:mm:ss"
  // The record with its samples, read into objects of the queue's own.
  std::shared_ptr<const TPacientInfo> record;
};

class IQueueStudySource {
 public:
  virtual ~IQueueStudySource() = default;
  // The study with this id with its ECG; nothing when there is no such study.
  // Database failures are thrown as std::exception with the reason.
  virtual std::optional<QueueStudy> load(int id) = 0;
};

class IConsultationSender {
 public:
  virtual ~IConsultationSender() = default;
  // Hands the study and the message (Windows-1251 XML) to the consultation
  // client, which uploads it on its own thread and reports the end through
  // ConsultationQueue::setReady(true). A refusal is thrown as std::exception.
  virtual void SendECGToCenter(const std::string& message, const QueueStudy& study) = 0;
};

class ITimerSwitch {
 public:
  virtual ~ITimerSwitch() = default;
  virtual void setEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
};

// The patient message: a Windows-1251 XML document
// <ROOT><Version>1</Version><ResultVersion>1</ResultVersion><Name/> <BirthDate/>
// <Gender/><Address/><Zone/></ROOT>, every text escaped.
std::string buildQueueMessage(const QueueStudy& study, const std::string& zone);

struct QueueSettings {
  int ViewServer = 0;        // 1: the queue never runs
  std::string ServerIP;      // empty: nothing is sent
  std::filesystem::path DataPath;    // holds list.ini
  std::filesystem::path programDir;  // holds Profile/Devices
};

class ConsultationQueue {
 public:
  static constexpr int kIntervalMs = 3000;

  ConsultationQueue(QueueSettings settings, IQueueStudySource& source, IConsultationSender& sender,
                    IMessages& messages, ITimerSwitch& timer);

  // The timer's tick.
  void ECGTimerTimer();

  // The consultation client may take the next study (set when the work place
  // is created and when a send ends).
  bool ConsultQueueReady() const { return m_ready; }
  void setReady(bool ready) { m_ready = ready; }

  const std::string& LastQueueError() const { return m_lastError; }
  int QueueSendCount() const { return m_sendCount; }
  void setQueueSendCount(int n) { m_sendCount = n; }
  const QueueStudy& handedOver() const { return m_handedOver; }  // QueueStudyID, QueueStudyFIO, QueueStudyDate

  std::filesystem::path listFile() const { return m_settings.DataPath / "list.ini"; }

 private:
  void warnOnce(const std::string& message);

  QueueSettings m_settings;
  IQueueStudySource& m_source;
  IConsultationSender& m_sender;
  IMessages& m_messages;
  ITimerSwitch& m_timer;
  bool m_ready = false;
  std::string m_lastError;
  int m_sendCount = 0;
  QueueStudy m_handedOver;
  std::set<std::string> m_passedOver;  // ids that could not leave their place
};

}  // namespace talvesk::app
