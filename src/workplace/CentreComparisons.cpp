/*
 * Brings the centre's measurements of the current patient into the local studies and offers them
 * for comparison. CentreStudyList holds the missing names and the centre's patient id; that id is
 * set by a request, by the choice window's query or by takeList, and the imports use it, so one of
 * these must come before a load. WorkplaceCentreStudies turns menu and window commands into calls
 * on that list and hands the resulting local study ids to the model. CentreBackgroundLoad asks for
 * the same list on a detached thread and reports through queued signals; it imports nothing
 * itself.
 */
#include "workplace/CentreComparisons.h"

#include <QMetaObject>

#include <algorithm>
#include <thread>

#include "core/W12ECGObj.h"
#include "database/store/PatientStore.h"
#include "database/store/TalveskEcgDb.h"
#include "workplace/WorkplaceModel.h"
#include "tele/CentreProtocol.h"

namespace talvesk::workplace {

namespace {
const QString kMenuDateTime = QStringLiteral("dd.MM.yyyy hh:mm:ss");
}

// Walks back from the study before the current one, then back through the centre's names, so both
// halves run latest entry first. With the current study at index 2 and two centre names, the items
// are local 1, local 0, then tags −2 and −1. A position of 0 or below adds no local items.
std::vector<PredEcgItem> predEcgItems(const store::PacientStudies& studies, int currentStudyId,
                                      const std::optional<std::vector<std::string>>& serverNames) {
  std::vector<PredEcgItem> out;
  const int p = studies.IndexOfStudy(currentStudyId);
  if (p <= 0 && !serverNames) return out;
  for (int i = p - 1; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    out.push_back({studies.PacientStudyDates[k].toString(kMenuDateTime), studies.PacientStudyIDs[k]});
  }
  if (serverNames)
    for (int i = static_cast<int>(serverNames->size()) - 1; i >= 0; --i) {
      const std::string& name = (*serverNames)[static_cast<std::size_t>(i)];
      // A name that yields no time is shown as it stands, so the measurement can still be chosen.
      const auto t = archive::centreNameTime(name);
      const QString when = t ? t->toString(kMenuDateTime) : QString::fromStdString(name);
      // The +1 keeps index 0 away from tag 0, which PredECGItemClick refuses, and the sign keeps
      // centre items apart from local study ids. Index 2 becomes −3, and the click turns −3 back
      // into 2.
      out.push_back({when + QString::fromUtf8(kOnServerSuffix), -(i + 1)});
    }
  return out;
}

// ---- the list and the loads ---------------------------------------------------

void CentreStudyList::request(const TPacientInfo& record, const std::vector<std::string>& localStamps, bool ivr) {
  // Both values are cleared before anything can fail, so a missing endpoint or an exception leaves
  // no list, and names of another patient are not offered under the new id.
  ServerECGNames.reset();
  ServerPacientID = 0;
  const auto endpoint = m_s.endpoint ? m_s.endpoint() : std::nullopt;
  if (!endpoint) return;
  archive::CentreStudies centre(*endpoint);
  const std::int32_t id = centre.registerPatient(archive::patientRequestOf(record, endpoint->zone, ivr));
  ServerPacientID = id;
  if (const auto names = centre.measurementList(id)) ServerECGNames = archive::missingNames(*names, localStamps);
}

bool CentreStudyList::reachable(bool showProgress) {
  // Without a reach service the centre counts as unreachable.
  return m_s.reach && archive::reached(m_s.reach(showProgress));
}

void CentreStudyList::tell(const QString& text) {
  if (m_s.message) m_s.message(text);
}

void CentreStudyList::takeList(std::int32_t serverPatientId, std::vector<std::string> missing) {
  ServerPacientID = serverPatientId;
  ServerECGNames = std::move(missing);
}

// Leaves ServerECGNames alone and returns the names to the caller, but does set ServerPacientID,
// which a following loadNames needs for its downloads.
std::optional<std::vector<std::string>> CentreStudyList::namesToChoose(const TPacientInfo& record,
                                                                       const std::vector<std::string>& localStamps,
                                                                       bool ivr) {
  auto tell = [this](const char* text) {
    if (m_s.message) m_s.message(QString::fromUtf8(text));
  };
  const archive::CentreReach r = m_s.reach ? m_s.reach(true) : archive::CentreReach::NoAnswer;
  // The comma expression shows the message first and then returns nothing.
  if (r == archive::CentreReach::DialFailed) return tell(kNotConnected), std::nullopt;
  if (!archive::reached(r)) return tell(kServerSilentTryAgain), std::nullopt;
  const auto endpoint = m_s.endpoint ? m_s.endpoint() : std::nullopt;
  if (!endpoint) return std::nullopt;
  try {
    archive::CentreStudies centre(*endpoint);
    const std::int32_t id = centre.registerPatient(archive::patientRequestOf(record, endpoint->zone, ivr));
    ServerPacientID = id;
    const auto names = centre.measurementList(id);
    // A missing reply and a list with nothing new both end as an empty vector, so both give the
    // same message.
    std::vector<std::string> missing = names ? archive::missingNames(*names, localStamps) : std::vector<std::string>{};
    if (missing.empty()) return tell(kNoOtherCentreStudies), std::nullopt;
    return missing;
  } catch (const std::exception& e) {
    if (m_s.message) m_s.message(QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

// Failures leave as exceptions; loadByName and loadNames catch them and show the text. Uses the
// current ServerPacientID, so the name must belong to that patient.
archive::ImportedStudy CentreStudyList::importOne(const std::string& name, archive::ICentreStudies& centre) {
  db::Connection* work = m_s.work ? m_s.work() : nullptr;
  if (!work) throw archive::CentreStudyError("Нет соединения с базой данных");
  const archive::CentreStudyImport importer(*work, m_s.settings, m_s.tempDir, m_s.numbers);
  return importer.load(ServerPacientID, name, centre);
}

// Erasing shifts the later names down, so menu tags made before it no longer match: of A, B, C,
// dropping B moves C from tag −3 to −2. The menu has to be filled again from the list afterwards.
void CentreStudyList::forget(const std::string& name) {
  if (!ServerECGNames) return;
  const auto it = std::find(ServerECGNames->begin(), ServerECGNames->end(), name);
  if (it != ServerECGNames->end()) ServerECGNames->erase(it);
}

int CentreStudyList::loadByName(const std::string& name) {
  if (!m_s.reach || !archive::reached(m_s.reach(true))) return 0;
  const auto endpoint = m_s.endpoint ? m_s.endpoint() : std::nullopt;
  if (!endpoint) return 0;
  if (m_s.showProgress) m_s.showProgress(QString::fromUtf8(archive::kLoadingText));
  int id = 0;
  try {
    archive::CentreStudies centre(*endpoint);
    id = importOne(name, centre).studyId;
    // Runs only after a successful import, so a failed name stays on offer. `name` may refer to an
    // element of ServerECGNames itself, as with loadLast and PredECGItemClick, so it must not be
    // read after this call.
    forget(name);
  } catch (const std::exception& e) {
    if (m_s.showProgress) m_s.showProgress(QString());
    if (m_s.message) m_s.message(QString::fromUtf8(e.what()));
    return 0;
  }
  if (m_s.showProgress) m_s.showProgress(QString());
  return id;
}

int CentreStudyList::loadLast() {
  if (!ServerECGNames || ServerECGNames->empty()) return 0;
  return loadByName(ServerECGNames->back());
}

// Unlike loadByName it neither checks the connection nor shows messages: failures go to the caller
// as exceptions. No list, an empty list or no endpoint gives an empty result.
std::vector<archive::ImportedStudy> CentreStudyList::loadLatest(const std::function<void()>& step) {
  std::vector<archive::ImportedStudy> done;
  if (!ServerECGNames || ServerECGNames->empty()) return done;
  std::vector<std::string> chosen;
  const std::size_t n = ServerECGNames->size();
  chosen.push_back((*ServerECGNames)[n - 1]);
  if (n >= 2) chosen.push_back((*ServerECGNames)[n - 2]);
  const auto endpoint = m_s.endpoint ? m_s.endpoint() : std::nullopt;
  if (!endpoint) return done;
  archive::CentreStudies centre(*endpoint);
  for (const std::string& name : chosen) {
    if (step) step();
    db::Connection* work = m_s.work ? m_s.work() : nullptr;
    if (!work) throw archive::CentreStudyError("Нет соединения с базой данных");
    const archive::CentreStudyImport importer(*work, m_s.settings, m_s.tempDir, m_s.numbers);
    // Download and import are called separately here, not through importOne, so that `step` can
    // run between them. `fetched` is then copied into the result, because this import call is not
    // the one that did the download.
    const bool fetched = importer.ensureUnpacked(ServerPacientID, name, centre);
    if (step) step();
    TPacientInfo record;
    TW12ECGObj ecg;
    archive::ImportedStudy s = importer.import(ServerPacientID, name, record, ecg);
    s.downloaded = fetched;
    done.push_back(s);
  }
  // The names go only once both imports are done, so an exception in the second keeps both in the
  // list. Of A, B, C the loads take C and B and leave A; with a single name the empty check ends
  // the loop after one removal.
  for (int i = 0; i < 2 && !ServerECGNames->empty(); ++i) ServerECGNames->pop_back();
  return done;
}

std::vector<archive::ImportedStudy> CentreStudyList::loadNames(const std::vector<std::string>& names) {
  std::vector<archive::ImportedStudy> done;
  if (!names.empty()) {
    const auto endpoint = m_s.endpoint ? m_s.endpoint() : std::nullopt;
    if (!endpoint) return done;
    if (m_s.showProgress) m_s.showProgress(QString::fromUtf8(archive::kLoadingText));
    try {
      archive::CentreStudies centre(*endpoint);
      // Stops at the first failure: the studies imported before it are returned, the names after
      // it are not tried.
      for (const std::string& name : names) done.push_back(importOne(name, centre));
    } catch (const std::exception& e) {
      if (m_s.showProgress) m_s.showProgress(QString());
      if (m_s.message) m_s.message(QString::fromUtf8(e.what()));
      return done;
    }
    if (m_s.showProgress) m_s.showProgress(QString());
  }
  // Reached for an empty choice too, but not after a failure or without an endpoint, which return
  // earlier.
  if (m_s.message) m_s.message(QString::fromUtf8(archive::kLoadFinished));
  return done;
}

// ---- the work place's commands ------------------------------------------------

bool WorkplaceCentreStudies::ivr() const {
  const TPacientInfo& r = m_model.context().talvDb.Pacient();
  return r.DiagnosCode1() == 21 || r.DiagnosCode2() == 21;
}

bool WorkplaceCentreStudies::patientIvr() const {
  db::Connection* work = m_model.context().work ? m_model.context().work() : nullptr;
  // Without a work database the answer is false, and the request goes out in its ordinary form.
  return work != nullptr && store::PatientCodesCarryIvr(*work, m_model.context().numbers.CurrentPacientID);
}

std::vector<PredEcgItem> WorkplaceCentreStudies::FillPredECGItems(bool* askCentre) {
  // Only reports that the centre should be asked; the flag is not cleared here and the items still
  // come from the list as it is now.
  if (askCentre) *askCentre = m_model.options().AutoLoadECGFromServer && ServerListPending;
  return predEcgItems(m_model.studies(), static_cast<int>(m_model.current().PacientNum), m_list.ServerECGNames);
}

void WorkplaceCentreStudies::RefreshPredMenu() {
  TPacientInfo& r = m_model.current();
  if (QString::fromStdString(r.FIO()).trimmed().isEmpty()) return;
  // Must stay ahead of request(), which begins by clearing the list: an unreachable centre then
  // leaves the names already held.
  if (!m_list.reachable(true)) return;
  try {
    m_list.request(r, m_model.studies().PacientStudyTexts, ivr());
  } catch (const std::exception& e) {
    m_list.tell(QString::fromUtf8(e.what()));
  }
}

bool WorkplaceCentreStudies::PredECGItemClick(int tag) {
  if (tag == 0) return false;
  int id = tag;
  const bool fromCentre = tag < 0;
  if (fromCentre) {
    const auto& names = m_list.ServerECGNames;
    const auto at = static_cast<std::size_t>(-tag - 1);
    // The list may have become shorter since the menu was filled, so the index is checked before
    // use.
    if (!names || at >= names->size()) return false;
    id = m_list.loadByName((*names)[at]);
    if (id <= 0) return false;
  }
  m_model.chooseComparisonStudy(id);
  return true;
}

std::optional<std::vector<std::string>> WorkplaceCentreStudies::LoadECGNames() {
  return m_list.namesToChoose(m_model.current(), m_model.studies().PacientStudyTexts, patientIvr());
}

void WorkplaceCentreStudies::LoadChosen(const std::vector<std::string>& names) {
  m_list.loadNames(names);
  // Runs whatever loadNames returned, since studies ahead of a failed one may already be imported.
  m_model.reloadPatientStudies();
}

// ---- the background load --------------------------------------------------------

// What the load's thread and its owner share: the cancellation, and the owner
// while it lives (calls to it are queued to its thread under the lock, so
// none can reach it once it has gone).
struct CentreBackgroundLoad::Shared {
  std::mutex lock;
  CentreBackgroundLoad* owner = nullptr;
  // Atomic because the load's thread and the connection hooks read it without taking the lock.
  std::atomic<bool> cancel{false};

  // Queues `f(owner)` to the owner's thread while the owner lives and the
  // load is not cancelled.
  template <typename F>
  void post(F f) {
    // The lock is held while the call is queued, so the destructor cannot run between the check
    // and the queueing. Calls still waiting when the owner is destroyed are dropped by Qt;
    // cancel() alone does not take back calls already queued.
    std::lock_guard g(lock);
    if (CentreBackgroundLoad* o = owner; o && !cancel)
      QMetaObject::invokeMethod(o, [o, f = std::move(f)] { f(o); }, Qt::QueuedConnection);
  }
};

CentreBackgroundLoad::CentreBackgroundLoad(Input in, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_in(std::move(in)) {
  m_shared->owner = this;
}

// Waits at most for a post() in progress. Shared itself lives on through the thread's own pointer,
// so the thread can still read `cancel` after the owner has gone.
CentreBackgroundLoad::~CentreBackgroundLoad() {
  std::lock_guard g(m_shared->lock);
  m_shared->cancel = true;
  m_shared->owner = nullptr;
}

// After this no further signal is queued, `finished` included, so whoever cancels must not wait
// for it.
void CentreBackgroundLoad::cancel() { m_shared->cancel = true; }

void CentreBackgroundLoad::start() {
  if (m_started) return;
  m_started = true;
  // Captures copies and never `this`: the detached thread may outlive the object. A second start()
  // does nothing, so each object makes one run.
  std::thread([shared = m_shared, in = m_in] {
    try {
      archive::CentreReachHooks hooks;
      hooks.probe = in.probe;
      hooks.connector = in.connector;
      hooks.sleep = in.sleep;
      hooks.cancel = &shared->cancel;
      hooks.stage = [&shared](const QString& text) {
        shared->post([text](CentreBackgroundLoad* o) { emit o->stageText(text); });
      };
      const bool connected = archive::reached(archive::connectToCentre(in.reach, hooks));
      shared->post([connected](CentreBackgroundLoad* o) { emit o->checkingDone(connected); });
      if (connected && in.endpoint && !shared->cancel) {
        shared->post([](CentreBackgroundLoad* o) { emit o->listing(); });
        archive::CentreStudies centre(*in.endpoint);
        const std::int32_t id = centre.registerPatient(in.requestXml);
        std::optional<std::vector<std::string>> names;
        // Cancellation is looked at between requests; one already under way is left to end by
        // itself.
        if (!shared->cancel) names = centre.measurementList(id);
        // Without a reply neither `listed` nor `failed` is sent, only `finished`; a reply with
        // nothing missing does send `listed`, with an empty list.
        if (names) {
          QStringList missing;
          for (const std::string& n : archive::missingNames(*names, in.localStamps))
            missing.push_back(QString::fromStdString(n));
          shared->post([id, missing](CentreBackgroundLoad* o) { emit o->listed(id, missing); });
        }
      }
    } catch (const std::exception& e) {
      // Caught here because an exception leaving a thread function ends the process.
      const QString why = QString::fromUtf8(e.what());
      shared->post([why](CentreBackgroundLoad* o) { emit o->failed(why); });
    }
    // Comes last on every path that was not cancelled, after `failed` as well.
    shared->post([](CentreBackgroundLoad* o) { emit o->finished(); });
  }).detach();
}

}  // namespace talvesk::workplace
