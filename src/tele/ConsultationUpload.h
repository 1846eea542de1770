#pragma once
// The device-server client of one consultation: before it is started, the
// caller's thread runs its synchronous commands (create the patient, 10;
// upload the earlier unsent studies, 27; upload an archive of studies, 28;
// cancel an earlier request, 24), each on a direct connection of its own.
// Started, a thread of its own uploads the study's package for consultation
// (26, or 33 by the dispatch policy), writes the delivery to queue.ini, keeps
// a copy of the package in Temp/<measurement id>, and then, unless the send
// is unattended, listens for the centre's events until the second result, an
// error or end event, a failure, or Terminate().
//
// The thread reports only through this object's signals, which the owner
// connects with Qt::QueuedConnection so that every handler runs on the GUI
// thread, in the order the events came; the texts travel in the signals, so
// no field is shared. The study row and the open record are the owner's: the
// thread hands the delivery over in `delivered` and the owner marks the row.
// `done` comes last on every path; the shared "send finished" flag is set
// after it has been queued.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tele/CentreProtocol.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::tele {

inline constexpr const char* kDeliveredText = "ЭКГ доставлена на сервер";
inline constexpr const char* kNoDoctorsOnline =
    ". В настоящее время нет ни одного врача в Online. Если описание нужно срочно, то позвоните врачу.";

// What an archive upload's reply says of one packed study.
struct StudyMark {
  int studyId = 0;
  int serverId = 0;
  std::string source;  // Windows-1251, as the centre sent it
  bool operator==(const StudyMark&) const = default;
};

class ConsultationUpload : public QObject {
  Q_OBJECT

 public:
  struct Settings {
    QString host;
    int port = kDeviceServerPort;
    std::string deviceId, deviceName, key;
    int dispatchPolicy = 0;             // 0: command 26; other: 33, and 1 adds the word 4
    std::filesystem::path dataPath;     // queue.ini
    std::filesystem::path tempFolder;   // Temp of the program folder: the kept copies
    bool unattended = false;            // no delivery text, no listening
    bool expertsOnline = true;          // false adds the sentence on doctors on line
    CentreWaits waits{};
    int idleMs = 100;                   // one idle turn of the event loop
    std::atomic<bool>* sendFinished = nullptr;  // set when the thread ends
    // Set only by the synchronisation, whose archives go the way the server
    // profile says; a consultation's own exchanges connect directly.
    std::optional<TProxyServerParams> proxy;
  };

  ConsultationUpload(Settings settings, QueuedStudy sending, QObject* parent = nullptr);
  // Tells a running thread to terminate and waits for it.
  ~ConsultationUpload() override;

  // Command 10: the patient request XML (Windows-1251); the centre's patient id.
  std::int32_t CreatePacient(const std::string& requestXml);
  // Command 24: true when the request is cancelled or was already gone (-19),
  // false when it cannot be any more (-20).
  bool CancelCall(std::int32_t measurementId);
  // Commands 27 and 28: the zip file, scrambled on the wire; the reply's marks
  // of the studies packed into it, in their order. A reply the centre left
  // empty confirms nothing: it fails, and no study is marked.
  std::vector<StudyMark> UploadUnsentArchive(const std::filesystem::path& zip, const std::vector<int>& packedIds,
                                             std::string* replyText = nullptr);
  std::vector<StudyMark> UploadArchive(const std::filesystem::path& zip, const std::vector<int>& packedIds);

  // Starts the thread once: the package, its priority and the comma list of
  // the experts it is addressed to (empty: the centre distributes it).
  void StartUpload(std::filesystem::path package, int priority, std::string expertsId);
  void Terminate() { m_terminate = true; }
  // Waits for the thread to end; false when it has not within `ms`.
  bool Wait(int ms);

 signals:
  // After delivery: the centre's measurement id and the text to show (empty
  // when unattended). The owner marks the study row when the id is above 0.
  void delivered(int measurementId, QString text);
  void status(QByteArray text);   // event 2
  void expert(QByteArray text);   // event 4
  void result(QByteArray text);   // event 1
  void error(QString text);       // event 3, or the failure's message
  void done();

 private:
  void run();
  void listen(class CentreConnection& c);
  std::vector<StudyMark> uploadArchive(std::int32_t command, const std::filesystem::path& zip,
                                       const std::vector<int>& packedIds, std::string* replyText);

  Settings m_settings;
  QueuedStudy m_sending;
  std::filesystem::path m_package;
  int m_priority = 0;
  std::string m_expertsId;
  std::atomic<bool> m_terminate{false};
  std::mutex m_endMutex;
  std::condition_variable m_endSignal;
  bool m_started = false, m_ended = false;
  std::thread m_thread;
};

}  // namespace talvesk::tele

namespace talvesk::tele {

// The patient request of command 10 (Windows-1251 bytes): the patient the
// centre files the study under. `ivr` adds <IVR>1</IVR> before the birth date
// (a long-recording study); texts are UTF-8.
std::string PatientRequestXml(const std::string& fio, const std::string& birthDate, const std::string& gender,
                              const std::string& address, const std::string& zone, bool ivr);

}  // namespace talvesk::tele
