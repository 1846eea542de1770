/*
 * Turns the centre's answer texts into stored conclusions and keeps the queue files in step with
 * them. A poll takes a batch of ids from the queue, fetches their texts on a worker thread and
 * hands them back to the poller's own thread, where ProcessPolledAnswers stores, narrows and
 * announces. ReceiveServerAnswers does the same work synchronously, with simpler rules: no edition
 * check, no consultant, and the entry erased outright. Both write the study row before they touch
 * its queue entry, so a database failure leaves the entry queued.
 */
#include "archive/ConsultationAnswers.h"

#include <QMetaObject>
#include <QTimer>
#include <QVariant>

#include <stdexcept>
#include <system_error>

#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/Xml1251.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

namespace {

// Widths of the columns the texts go into.
constexpr int kConsultantNameWidth = 50;
// The key of a queue entry kept for a second expert that names the answer
// already stored ("<expert id>:<edition>"), so that it is stored once.
constexpr const char* kStoredAnswerKey = "StoredAnswer";

// Text of nothing but whitespace gives an empty string; without that early return, substr would
// throw on npos.
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The fallback covers an absent node as well as text that is no integer. A readable 0 is kept: a
// missing TaktCode becomes 1 and passes the callers' tactic check, while "0" stays 0 and is passed
// over.
int integerOf(const pugi::xml_node& node, int fallback) {
  if (!node) return fallback;
  const std::optional<int> v = IniFile::parseInteger(trimmed(xmlText(node)));
  return v ? *v : fallback;
}

// Saving is left to saveOrThrow, so a failed write reaches the caller as an exception.
IniFile openIni(const fs::path& dataPath, const char* name) {
  IniFile ini(tele::fileInAnyCase(dataPath, name));
  ini.setAutoSave(false);
  return ini;
}

void saveOrThrow(IniFile& ini) {
  if (!ini.save()) throw std::runtime_error("could not write " + ini.path().string());
}

// The section is named by the measurement id, while its ID key holds the local study id that the
// database and the windows use. Call this before the entry is erased or narrowed, since the values
// come from it.
tele::QueuedStudy queuedStudyOf(const IniFile& queue, const std::string& section) {
  tele::QueuedStudy s;
  s.id = queue.readInteger(section, "ID", 0);
  s.GR = queue.readInteger(section, "GR", 0);
  s.FIO = queue.readString(section, "FIO");
  s.DateTime = queue.readString(section, "DateTime");
  s.POL = queue.readString(section, "POL");
  return s;
}

void addAnswerOrThrow(const AnswerPlace& place, int measurementId, const tele::QueuedStudy& s) {
  if (!tele::AddAnswer(place.dataPath, measurementId, s))
    throw std::runtime_error("could not write " + tele::fileInAnyCase(place.dataPath, tele::kAnswerFile).string());
}

// The two texts go into one arg call, which fills %2 and %3 in a single pass, so a "%3" inside FIO
// is not taken for a placeholder.
QString noticeText(const tele::QueuedStudy& s) {
  return QStringLiteral("  Пришло заключение ЭКГ № %1 %2 %3")
      .arg(s.id)
      .arg(QString::fromStdString(s.FIO), QString::fromStdString(s.DateTime));
}

}  // namespace

CentreAnswer ReadCentreAnswer(std::string_view text) {
  CentreAnswer a;
  XmlDocument doc;
  if (text.empty() || !doc.read(text)) return a;
  const pugi::xml_node root = doc.root();
  if (std::string_view(root.name()) != "ROOT") return a;
  a.tactic = integerOf(root.child("TaktCode"), 1);
  a.measurementId = integerOf(root.child("MeasID"), 0);
  a.expertId = trimmed(xmlText(root.child("ExpertID")));
  a.consultantName = QString::fromStdString(xmlText(root.child("ConsultantName")));
  a.edition = integerOf(root.child("DecEdition"), 1);
  // ResultRV is read only when there is no ResultXML node at all; a ResultXML that is present but
  // empty leaves the conclusion empty, and both callers then skip the answer.
  pugi::xml_node bytes = root.child("ResultXML");
  if (!bytes) bytes = root.child("ResultRV");
  if (bytes) a.conclusion = QByteArray::fromBase64(QByteArray::fromStdString(xmlText(bytes)));
  return a;
}

// QString::toUpper would change Cyrillic letters too; here "Иванов ab" becomes "Иванов AB".
QString LatinUpper(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  return out;
}

int ConsultantId(db::Connection& work, const QString& name) {
  db::Query q(work.newQuery("SELECT out_id FROM get_consultant_id(:name)"));
  // The cut to 50 characters makes the name fit its column.
  q.bind(QStringLiteral("name"), name.left(kConsultantNameWidth));
  if (!q.exec() || !q.next()) throw std::runtime_error("GET_CONSULTANT_ID: " + q.error().toStdString());
  return q.value(0).toInt();
}

// Without a consultant id the statement leaves the row's consultant_id as it is, and the
// :consultant parameter must then not be bound because the text does not contain it.
void StoreAnswer(db::Connection& work, int studyId, const CentreAnswer& answer, std::optional<int> consultantId) {
  db::Transaction t = work.newTransaction();
  db::Query q(consultantId
                  ? work.newQuery("UPDATE study SET decision = :decision, consulting = :consulting, send = 1, "
                                  "consultant_id = :consultant WHERE id = :id")
                  : work.newQuery("UPDATE study SET decision = :decision, consulting = :consulting, send = 1 "
                                  "WHERE id = :id"));
  q.bind(QStringLiteral("decision"), answer.conclusion)
      .bind(QStringLiteral("consulting"), answer.tactic)
      .bind(QStringLiteral("id"), studyId);
  if (consultantId) q.bind(QStringLiteral("consultant"), *consultantId);
  if (!q.exec()) throw std::runtime_error("study " + std::to_string(studyId) + ": " + q.error().toStdString());
  if (!t.commit()) throw std::runtime_error("study " + std::to_string(studyId) + ": the answer was not committed");
}

// The cursor is moved here, before the centre is asked. In a queue of more than 40, a failed
// exchange therefore does not repeat the same ids at once; they come round again after the cursor
// wraps.
AnswerBatch TakeAnswerBatch(const fs::path& dataPath) {
  AnswerBatch batch;
  const IniFile queue = openIni(dataPath, tele::kQueueFile);
  std::vector<int> ids;
  for (const std::string& name : queue.sections()) {
    const std::optional<int> id = IniFile::parseInteger(name);
    if (id) ids.push_back(*id);
    else batch.skippedSections.push_back(name);
  }
  for (const std::string& name : batch.skippedSections)
    MyExceptionLog().Add("(answer poll) queue.ini section \"" + name + "\" is no measurement id; left out");
  if (ids.empty()) return batch;
  if (static_cast<int>(ids.size()) <= kAnswerBatch) {
    batch.ids = ids;
    // With the cursor back at 0, a queue that later outgrows one batch starts from its front.
    tele::WriteLastMeasurementId(dataPath, 0);
    return batch;
  }
  // The cursor is an id and not a position, so entries erased between polls do not shift it. With
  // ids 1 to 100, three polls take 1-40, 41-80 and 81-100, and leave the cursor at 40, 80 and 0.
  const int cursor = tele::ReadLastMeasurementId(dataPath);
  // Stays 0 when no id lies above the cursor: that poll gets an empty batch and the next one
  // begins at the front.
  int next = 0;
  for (std::size_t i = 0; i < ids.size() && static_cast<int>(batch.ids.size()) < kAnswerBatch; ++i) {
    if (ids[i] <= cursor) continue;
    batch.ids.push_back(ids[i]);
    next = i + 1 == ids.size() ? 0 : ids[i];
  }
  tele::WriteLastMeasurementId(dataPath, next);
  return batch;
}

AnswersReport ProcessPolledAnswers(const AnswerPlace& place, const std::vector<int>& ids,
                                   const std::vector<std::string>& texts) {
  AnswersReport report;
  // Ids beyond the end of a shorter text list are not touched and stay queued.
  for (std::size_t i = 0; i < ids.size() && i < texts.size(); ++i) {
    const int id = ids[i];
    const std::string section = std::to_string(id);
    IniFile queue = openIni(place.dataPath, tele::kQueueFile);
    // Another road (the upload's events) may have finished the entry meanwhile.
    if (!queue.sectionExists(section)) continue;
    if (texts[i] == kNoAnswerText) {
      queue.eraseSection(section);
      saveOrThrow(queue);
      report.dropped.push_back(id);
      continue;
    }
    const int queuedEdition = queue.readInteger(section, "Edition", 0);
    const CentreAnswer a = ReadCentreAnswer(texts[i]);
    // A skipped answer leaves its entry queued for a later poll. With Edition 1 in the entry,
    // edition 1 is passed over and edition 2 goes on; an entry without the key counts as 0, so a
    // first edition passes.
    if (a.tactic <= 0 || a.edition <= queuedEdition || a.conclusion.isEmpty()) continue;
    // Expert "7" with edition 2 gives "7:2"; a new edition or another expert gives a different
    // stamp and is stored.
    const std::string stamp = a.expertId + ":" + std::to_string(a.edition);
    if (queue.readString(section, kStoredAnswerKey) == stamp) continue;

    const int consultant = ConsultantId(*place.work, LatinUpper(a.consultantName));
    // Read before NarrowOnAnswer, which may erase the entry.
    const tele::QueuedStudy study = queuedStudyOf(queue, section);
    StoreAnswer(*place.work, study.id, a, consultant);
    report.stored.push_back(id);

    const tele::Narrowing n = tele::NarrowOnAnswer(place.dataPath, place.tempFolder, id, a.expertId);
    if (n != tele::Narrowing::Erased) {
      // Opened afresh because NarrowOnAnswer works on the files by path; saving the older `queue`
      // object would write back the entry as it was before the narrowing.
      IniFile kept = openIni(place.dataPath, tele::kQueueFile);
      kept.writeString(section, kStoredAnswerKey, stamp);
      saveOrThrow(kept);
    }
    const bool complete = n != tele::Narrowing::Unchanged;
    addAnswerOrThrow(place, id, study);
    if (place.parusFusion && place.windows) place.windows->hospitalDocument(study.id, a.conclusion);

    const int open = place.windows ? place.windows->openStudyId() : 0;
    if (open != 0 && open == study.id) place.windows->refreshOpenStudy(study.id);
    // The study on screen was refreshed above, so it gets no announcement. An answer that left the
    // entry unchanged is stored but not announced.
    if (study.id > 0 && complete && open != study.id && place.windows) {
      report.announced.push_back(study.id);
      if (place.protokolMessage == 0) {
        place.windows->beep();
        place.windows->notice(study.id, noticeText(study));
      } else if (place.protokolMessage == 2) {
        place.windows->print(study.id);
      }
    }
  }
  return report;
}

AnswersReport ReceiveServerAnswers(const AnswerPlace& place, int studyId, const AnswerTexts& texts) {
  AnswersReport report;
  std::vector<int> ids;
  {
    const IniFile queue = openIni(place.dataPath, tele::kQueueFile);
    for (const std::string& name : queue.sections()) {
      const std::optional<int> id = IniFile::parseInteger(name);
      if (!id) continue;
      // Matches the local study id in the entry, not the section name.
      if (studyId != 0 && queue.readInteger(name, "ID", 0) != studyId) continue;
      ids.push_back(*id);
      if (studyId != 0) break;
    }
  }
  if (ids.empty()) return report;
  const std::vector<std::string> answers = texts(ids);
  for (std::size_t i = 0; i < ids.size() && i < answers.size(); ++i) {
    const std::string section = std::to_string(ids[i]);
    // Read again for each answer, since the queue may have changed while the texts were being
    // fetched.
    IniFile queue = openIni(place.dataPath, tele::kQueueFile);
    if (!queue.sectionExists(section)) continue;
    if (answers[i] == kNoAnswerText) {
      queue.eraseSection(section);
      saveOrThrow(queue);
      report.dropped.push_back(ids[i]);
      continue;
    }
    const CentreAnswer a = ReadCentreAnswer(answers[i]);
    if (a.tactic <= 0 || a.conclusion.isEmpty()) continue;
    // Taken before the entry is erased below, as Answer.ini and the message still need it.
    const tele::QueuedStudy study = queuedStudyOf(queue, section);
    StoreAnswer(*place.work, study.id, a, std::nullopt);
    report.stored.push_back(ids[i]);
    queue.eraseSection(section);
    saveOrThrow(queue);
    addAnswerOrThrow(place, ids[i], study);
    if (!place.windows) continue;
    const int open = place.windows->openStudyId();
    if (open != 0 && open == study.id) place.windows->refreshOpenStudy(study.id);
    report.announced.push_back(study.id);
    place.windows->beep();
    // The leading spaces of the notice text are dropped for the message box.
    if (place.protokolMessage == 0) place.windows->message(noticeText(study).trimmed());
  }
  return report;
}

AnswerPoller::AnswerPoller(QObject* parent) : QObject(parent) {}

// Waits at most for the worker to finish posting its result, not for the exchange. Once `alive` is
// false the worker no longer touches the poller; its shared copy of the liveness outlives this
// object. The detach is needed because destroying a joinable std::thread ends the program.
AnswerPoller::~AnswerPoller() {
  {
    std::lock_guard lock(m_liveness->mutex);
    m_liveness->alive = false;
  }
  if (m_thread.joinable()) m_thread.detach();
}

// The join is short: the worker has already posted its result and has only to return. The running
// mark is cleared before the signal, so a slot may start the next poll.
void AnswerPoller::finish(bool ok, const QString& error, int stored) {
  if (m_thread.joinable()) m_thread.join();
  m_running = false;
  if (!ok) MyExceptionLog().Add("(answer poll) " + error.toStdString());
  emit finished(ok, error, stored);
}

bool AnswerPoller::Start(const AnswerPlace& place, const Centre& centre) {
  if (m_running) return false;
  m_running = true;
  AnswerBatch batch;
  try {
    batch = TakeAnswerBatch(place.dataPath);
  } catch (const std::exception& e) {
    const QString why = QString::fromUtf8(e.what());
    // Deferred to the event loop so that `finished` comes after Start has returned, also when
    // nothing is sent to the centre.
    QTimer::singleShot(0, this, [this, why] { finish(false, why, 0); });
    return true;
  }
  if (batch.ids.empty()) {
    QTimer::singleShot(0, this, [this] { finish(true, {}, 0); });
    return true;
  }
  if (m_thread.joinable()) m_thread.join();
  // The thread works on its own copies of the place, the centre and the ids, so the caller's
  // arguments may go once Start returns. `this` may be used only under the liveness lock.
  m_thread = std::thread([this, liveness = m_liveness, place, centre, ids = batch.ids] {
    std::vector<std::string> texts;
    QString failure;
    try {
      const tele::TProxyServerParams* proxy = centre.proxy ? &*centre.proxy : nullptr;
      tele::DeviceServerClient client(centre.host, centre.port, proxy, centre.device, centre.waits);
      texts = client.GetItemsTexts(ids);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
      // An empty failure text means success further down, so an exception without a message needs
      // one here.
      if (failure.isEmpty()) failure = QStringLiteral("the centre failed");
    }
    // Everything that touches the database, the files and the windows runs
    // on the poller's own (GUI) thread, while there is one.
    std::lock_guard lock(liveness->mutex);
    if (!liveness->alive) return;
    // Posted while the lock is held, so the poller cannot be destroyed in between; Qt drops the
    // queued call if the poller goes before it runs.
    QMetaObject::invokeMethod(
        this,
        [this, place, ids, texts = std::move(texts), failure] {
          if (!failure.isEmpty()) return finish(false, failure, 0);
          try {
            const AnswersReport r = ProcessPolledAnswers(place, ids, texts);
            finish(true, {}, static_cast<int>(r.stored.size()));
          } catch (const std::exception& e) {
            finish(false, QString::fromUtf8(e.what()), 0);
          }
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace talvesk::archive
