#pragma once
// What the work place does with the events of a consultation upload that is
// still connected to the centre: the message line shows the state of the
// delivery, queue.ini follows the status and the expert who took the study,
// errors are shown (the same text twice in a row once), the delivery marks
// the study row sent with the centre's measurement id, and the complete
// answer (the second result) is stored in the study row of the study that
// was sent, its queue entry narrowed and its Answer.ini entry written when
// that study is still open, then announced, and printed when the settings
// ask for it.
//
// The handlers run on the GUI thread: `connectTo` connects the upload's
// signals queued to a receiver living there. The study that was sent is the
// snapshot given to BeginSend, never the record open now, which the user may
// have changed meanwhile. Whatever happens while an answer is stored, the
// queue timer is enabled again and the send counts as finished; a failure to
// store is shown and logged.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>

#include "tele/ConsultationQueueFiles.h"

namespace talvesk::db {
class Connection;
}
namespace talvesk::tele {
class ConsultationUpload;
}

namespace talvesk::workplace {

inline constexpr const char* kAnswerTitle = "Талвеск-12. ЭКГ";

enum class MessageColour { Red, Blue, Green };

// What the handlers need of the windows.
class IConsultationEventsUi {
 public:
  virtual ~IConsultationEventsUi() = default;
  virtual void closeProgress() = 0;                                      // the consultation's progress window
  virtual void showMessageLine(const QString& text, MessageColour c) = 0;  // lblMessage, made visible
  virtual void showError(const QString& text) = 0;                       // a message box
  virtual void enableQueueTimer() = 0;                                    // the main form's ECGTimer
  // The study open in the work place while it is visible; 0 otherwise.
  virtual int openStudyId() = 0;
  // The open study's conclusion read again, its "Закл. врача" tab shown and
  // selected and the protocol refreshed.
  virtual void showAnswerOfOpenStudy() = 0;
  virtual void beep() = 0;                                                // 2000 Hz for 1000 ms
  virtual void disableConsultButton() = 0;
  // Stops the work place's print thread when there is one and starts a new
  // one for the study's protocol with this title.
  virtual void printAnswer(int studyId, const QString& title) = 0;
  // The hospital system's result document completed with the conclusion and
  // sent (the hospital link is on).
  virtual void hospitalDocument(int studyId, const QByteArray& conclusion) = 0;
  // The open record's server id, when the open study is the one delivered.
  virtual void deliveredOpenStudy(int studyId, int measurementId) = 0;
};

class ConsultationEvents {
 public:
  struct Settings {
    std::filesystem::path dataPath;    // queue.ini, Answer.ini
    std::filesystem::path tempFolder;  // Temp: the kept copies Temp/<measurement id>
    int protokolMessage = 0;           // 2 prints the answer when it comes
    bool parusFusion = false;
    std::atomic<bool>* sendFinished = nullptr;
  };
  ConsultationEvents(Settings settings, std::function<db::Connection*()> work, IConsultationEventsUi& ui);

  // The flag that tells the queue timer and the poll no upload runs.
  void setSendFinished(std::atomic<bool>* flag) { m_s.sendFinished = flag; }
  // A new send: the study that goes, its conclusion's edition, and how it goes.
  void BeginSend(const tele::QueuedStudy& study, int edition, bool unattended, int expertsOnline);
  // The upload's signals, queued to `receiver` (a GUI-thread object).
  void connectTo(tele::ConsultationUpload& upload, QObject* receiver);

  // The centre took the package: the delivery on the message line (no text
  // when unattended), the study row marked sent with the centre's id.
  void OnDelivered(int measurementId, const QString& text);
  void OnServerStatus(const QString& text);
  void OnExpertAssigned(const QByteArray& xml);
  void OnServerError(const QString& text);
  void OnServerResult(const QByteArray& text);
  void ProcessServerResult();

  const QString& assignedExpertSkype() const { return m_skype; }
  int resultCount() const { return m_resultCount; }
  // The study of the last BeginSend reached the centre.
  bool studyDelivered() const { return m_delivered; }

 private:
  void storeAnswer();

  Settings m_s;
  std::function<db::Connection*()> m_work;
  IConsultationEventsUi& m_ui;
  tele::QueuedStudy m_sending;
  int m_edition = 0;
  bool m_unattended = false;
  int m_expertsOnline = 1;
  QByteArray m_reply;        // the last result text
  int m_resultCount = 0;
  bool m_delivered = false;
  QString m_lastError;       // the last error shown
  QString m_skype;
};

}  // namespace talvesk::workplace
