#pragma once
// The experts' answers from the consultation centre and what they do here:
// an answer text read with its defaults, stored in the study row (the
// conclusion bytes as received, the tactic, the sent mark and the
// consultant), its queue.ini entry narrowed or erased, its Answer.ini entry
// written, and the user told. Both roads of an answer use it: the events of
// the upload that is still connected (the work place) and the poll of the
// queue (the archive window's poller, one at a time, and the synchronous
// receiving of the send path).
//
// The ids of the centre become ini sections and folder names only through
// integers formatted here, so a text from the centre never makes a path.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tele/CentreProtocol.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

// An answer text of the centre: the result of an upload's events or one
// text of the poll. A text that is no well-formed XML gives the defaults:
// tactic 1, measurement 0, edition 1 and no conclusion.
struct CentreAnswer {
  int tactic = 1;              // /ROOT/TaktCode
  int measurementId = 0;       // /ROOT/MeasID
  std::string expertId;        // /ROOT/ExpertID, trimmed
  QString consultantName;      // /ROOT/ConsultantName
  int edition = 1;             // /ROOT/DecEdition
  QByteArray conclusion;       // /ROOT/ResultXML, else /ROOT/ResultRV: the typed bytes as they are
};
CentreAnswer ReadCentreAnswer(std::string_view text);

// The answer text the centre has none for.
inline constexpr const char* kNoAnswerText = "E";

// The name as the poll hands it to the consultant look-up: Latin letters
// upper-cased, the others unchanged.
QString LatinUpper(const QString& name);

// The consultant's id for a name (the look-up adds a new name), and the
// study row's answer: decision, consulting, send 1 and, when given,
// consultant_id, in one transaction. Throw std::runtime_error with the
// database's text.
int ConsultantId(db::Connection& work, const QString& name);
void StoreAnswer(db::Connection& work, int studyId, const CentreAnswer& answer, std::optional<int> consultantId);

// The poll's batch of measurement ids, in queue.ini's order: the whole queue
// up to 40 (the cursor then 0), else the next 40 after the cursor kept in
// lastMeasurementIDFromQueue.ini. Section names that are no integer are left
// out and listed, so one edited name does not stop the polling.
inline constexpr int kAnswerBatch = 40;
struct AnswerBatch {
  std::vector<int> ids;
  std::vector<std::string> skippedSections;
};
AnswerBatch TakeAnswerBatch(const std::filesystem::path& dataPath);

// What storing an answer asks of the windows.
class IAnswerWindows {
 public:
  virtual ~IAnswerWindows() = default;
  // The study open in a visible work place; 0 when none.
  virtual int openStudyId() = 0;
  // The open study's conclusion read again from its row, its "Закл. врача"
  // tab shown and selected.
  virtual void refreshOpenStudy(int studyId) = 0;
  // The beep of a new answer.
  virtual void beep() = 0;
  // The notice "Пришло заключение ЭКГ № …" with its print button.
  virtual void notice(int studyId, const QString& text) = 0;
  // A message box.
  virtual void message(const QString& text) = 0;
  // The study's protocol printed.
  virtual void print(int studyId) = 0;
  // The hospital system's result document of the study completed with the
  // conclusion and sent (the hospital link is on).
  virtual void hospitalDocument(int studyId, const QByteArray& conclusion) = 0;
};

struct AnswerPlace {
  db::Connection* work = nullptr;
  std::filesystem::path dataPath;    // queue.ini, Answer.ini
  std::filesystem::path tempFolder;  // Temp of the program folder: Temp/<measurement id>
  int protokolMessage = 0;           // 0 notice, 1 nothing, 2 print
  bool parusFusion = false;
  IAnswerWindows* windows = nullptr;
};

// What a processing did, id by id.
struct AnswersReport {
  std::vector<int> stored;     // measurement ids whose answer reached the study row
  std::vector<int> announced;  // local study ids announced
  std::vector<int> dropped;    // measurement ids the centre has no text for
};

// The poller's processing of its batch: "E" drops the entry; an answer with
// a tactic above 0, an edition above the entry's and conclusion bytes is
// stored once (an entry kept for a second expert remembers the answer it
// stored), the entry narrowed, Answer.ini written, the open study refreshed,
// and a complete answer of another study announced. Throws at the first
// database or file failure; the ids after it stay queued.
AnswersReport ProcessPolledAnswers(const AnswerPlace& place, const std::vector<int>& ids,
                                   const std::vector<std::string>& texts);

// The send path's receiving, wholly on the calling thread: studyId 0 asks
// for the whole queue, another only for its first entry. Every failure
// (connection, status, database) reaches the caller.
using AnswerTexts = std::function<std::vector<std::string>(const std::vector<int>& ids)>;
AnswersReport ReceiveServerAnswers(const AnswerPlace& place, int studyId, const AnswerTexts& texts);

// The archive window's poller: one poll at a time. The batch is taken on the
// calling (GUI) thread; a thread of its own asks the centre for the texts;
// the processing runs back on the GUI thread; `finished` comes last.
class AnswerPoller : public QObject {
  Q_OBJECT

 public:
  struct Centre {
    QString host;
    int port = tele::kDeviceServerPort;
    tele::TDeviceDescriptor device;
    std::optional<tele::TProxyServerParams> proxy;
    tele::CentreWaits waits{};
  };
  explicit AnswerPoller(QObject* parent = nullptr);
  // Does not wait for a running exchange (a silent centre may hold it for the
  // centre's waits): its thread ends on its own and its texts are dropped.
  ~AnswerPoller() override;

  // Starts a poll; false (nothing started) while one runs. `place` must stay
  // valid until `finished`. An empty batch makes no connection.
  bool Start(const AnswerPlace& place, const Centre& centre);
  bool running() const { return m_running; }

 signals:
  // ok false: the centre failed or the processing did (error says why).
  void finished(bool ok, QString error, int stored);

 private:
  void finish(bool ok, const QString& error, int stored);

  // Whether the poller still takes what its thread hands back.
  struct Liveness {
    std::mutex mutex;
    bool alive = true;
  };
  bool m_running = false;
  std::shared_ptr<Liveness> m_liveness = std::make_shared<Liveness>();
  std::thread m_thread;
};

}  // namespace talvesk::archive
