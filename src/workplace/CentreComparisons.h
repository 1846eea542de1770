#pragma once
// The work place and the current patient's studies kept at the consultation
// centre: the centre's list of the patient's measurements the local database
// lacks, the earlier-ECG menu that offers them beside the local earlier
// studies, the load of one of them (downloaded when needed, imported as an
// ordinary study, then compared with), the choice window's input, and the
// background load that brings in the two latest when the dynamics view is
// first opened.
//
// Everything that touches the database or the lists runs on the GUI thread.
// The background load checks the connection and asks for the list on a
// thread of its own; it hands the list over through a queued call, and the
// imports run on the GUI thread. Destroying the load (the window's
// "Отменить") stops it at once: the thread is not waited for, it finds the
// cancellation between its steps and nothing of it reaches the work place.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "archive/CentreStudies.h"
#include "database/store/StudyColumns.h"

namespace talvesk::workplace {

inline constexpr const char* kNoOtherCentreStudies =
    "Других исследований данного пациента, хранимых на сервере не существует!";
using archive::kNotConnected;
using archive::kServerSilentTryAgain;
inline constexpr const char* kOnServerSuffix = " (на сервере)";

// One item of the earlier-ECG menu: a local study (tag its id) or a
// measurement at the centre (tag −(its index in the centre's list + 1)).
struct PredEcgItem {
  QString caption;
  int tag = 0;
};
// The local studies before the current one, nearest first, then the centre's
// names from the last to the first; no items when the current study is the
// patient's first and there is no centre list.
std::vector<PredEcgItem> predEcgItems(const store::PacientStudies& studies, int currentStudyId,
                                      const std::optional<std::vector<std::string>>& serverNames);

// The centre's list of the current patient and the loads from it.
class CentreStudyList {
 public:
  struct Services {
    // The centre as the profile reaches it now; nothing in expert mode
    // without a Servers folder.
    std::function<std::optional<archive::CentreEndpoint>()> endpoint;
    // The connection check (the probe and the dial-up) with or without the
    // progress window.
    std::function<archive::CentreReach(bool showProgress)> reach;
    std::function<db::Connection*()> work;
    store::StoreSettings settings;
    std::filesystem::path tempDir;
    store::StudyNumbers* numbers = nullptr;
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> showProgress;  // empty: closes it
  };
  explicit CentreStudyList(Services s) : m_s(std::move(s)) {}

  // Names of the patient's measurements at the centre that the local database
  // lacks, in the centre's order; none before a list came back.
  std::optional<std::vector<std::string>> ServerECGNames;
  std::int32_t ServerPacientID = 0;

  // Registers the patient at the centre and replaces the list. Throws the
  // centre's failure.
  void request(const TPacientInfo& record, const std::vector<std::string>& localStamps, bool ivr);
  // The connection check; the message box.
  bool reachable(bool showProgress);
  void tell(const QString& text);
  // Applies a list fetched elsewhere (the background load).
  void takeList(std::int32_t serverPatientId, std::vector<std::string> missing);

  // "Загрузить": the names to choose from; nothing when there is none or no
  // connection (the reason is shown).
  std::optional<std::vector<std::string>> namesToChoose(const TPacientInfo& record,
                                                        const std::vector<std::string>& localStamps, bool ivr);

  // Downloads (when not unpacked yet) and imports one measurement; its local
  // study id, 0 when there was no connection or it failed (shown). The name
  // leaves ServerECGNames.
  int loadByName(const std::string& name);
  // The same for the last name of ServerECGNames.
  int loadLast();
  // The background load's imports: the last and the one before last name,
  // the last first; both leave the list. `step` runs before each download and
  // before each import. Throws the first failure (the list then keeps its
  // entries).
  std::vector<archive::ImportedStudy> loadLatest(const std::function<void()>& step = {});
  // The loads of the choice window: every name in order, each downloaded
  // when not unpacked yet. The list of the work place is not changed.
  std::vector<archive::ImportedStudy> loadNames(const std::vector<std::string>& names);

 private:
  archive::ImportedStudy importOne(const std::string& name, archive::ICentreStudies& centre);
  void forget(const std::string& name);

  Services m_s;
};

class WorkplaceModel;

// The work place's commands on the centre's studies of the current patient.
class WorkplaceCentreStudies {
 public:
  WorkplaceCentreStudies(WorkplaceModel& model, CentreStudyList& list) : m_model(model), m_list(list) {}

  // Set when the work place is shown, cleared when its dynamics view is
  // first chosen: while set, filling the menu asks the centre for its list.
  bool ServerListPending = true;
  // The earlier-ECG menu from the lists as they are; `askCentre` is set when
  // the centre's list should be asked for now (RefreshPredMenu, after the
  // current event).
  std::vector<PredEcgItem> FillPredECGItems(bool* askCentre = nullptr);
  // The centre's list of the current patient, when the record has a name and
  // the centre can be reached; a failure is shown and keeps the old list.
  void RefreshPredMenu();
  // A menu item chosen: a centre measurement is loaded first; the chosen
  // study becomes the comparison ECG. False when nothing changed.
  bool PredECGItemClick(int tag);
  // "Загрузить": the missing names for the choice window (nothing: the
  // reason was shown), and the load of the chosen ones.
  std::optional<std::vector<std::string>> LoadECGNames();
  void LoadChosen(const std::vector<std::string>& names);
  // The patient request's long-recording form: a referral diagnosis code 21
  // of the current record for the list requests, and for "Загрузить" one of
  // the patient's own first two codes 21, as the consultation send has it.
  bool ivr() const;
  bool patientIvr() const;
  CentreStudyList& list() { return m_list; }
  WorkplaceModel& model() { return m_model; }

 private:
  WorkplaceModel& m_model;
  CentreStudyList& m_list;
};

// The background load's work off the GUI thread: the connection check, the
// patient request and the list.
class CentreBackgroundLoad : public QObject {
  Q_OBJECT

 public:
  struct Input {
    archive::CentreReachSettings reach;
    std::function<bool()> probe;  // self-contained: it runs on the load's thread
    std::function<std::unique_ptr<platform::NetConnector>()> connector;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::optional<archive::CentreEndpoint> endpoint;
    std::string requestXml;                // the patient request of the current record
    std::vector<std::string> localStamps;  // of the patient's local studies
  };
  explicit CentreBackgroundLoad(Input in, QObject* parent = nullptr);
  // Stops the load without waiting for its thread.
  ~CentreBackgroundLoad() override;

  void start();
  void cancel();

 signals:
  void stageText(QString text);               // the checking stage's label
  void checkingDone(bool connected);
  void listing();                             // the list stage begins
  void listed(int serverPatientId, QStringList missing);
  void failed(QString why);
  void finished();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  Input m_in;
  bool m_started = false;
};

}  // namespace talvesk::workplace
