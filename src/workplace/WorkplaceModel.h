#pragma once
// The ECG work place without a screen: selecting a study (loading it, choosing
// the comparison ECG, analysing both, storing the results and setting the
// protocol tabs), the protocol tab contents, leaving the window with its
// saving rules, and moving to the next or previous study and comparison ECG.
// The window shows this object and forwards the user's actions to it; tests
// drive it on a real database without a screen.
//
// The selection is split so that the analysis can run off the GUI thread:
// beginSelect (database, GUI thread) gives the analysis input, AnalisECG runs
// anywhere with a work area of its own, finishSelect (GUI thread) stores the
// outcome. SelectPacient runs the three in a row for batch callers.

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/CityArchiveCopy.h"
#include "database/store/StoreContext.h"
#include "database/store/StudyColumns.h"
#include "database/store/ZaklText.h"
#include "reports/ReportDocument.h"
#include "shell/WorkstationState.h"
#include "workplace/AnalysisRun.h"

namespace talvesk {
class TW12ECGObj;
namespace db {
class Connection;
}
namespace archive {
class StudyLoader;
struct KatalogState;
}  // namespace archive
namespace store {
class TTalveskECG_DB;
}
namespace conclusion {
struct KnowledgeBase;
}
namespace settings {
class EcgSettings;
}
}  // namespace talvesk

namespace talvesk::workplace {

// The settings the work place reads.
struct WorkplaceOptions {
  int SerialAnalis = 1;
  bool AnalisDin = true, UseCode = true;  // always on below serial analysis
  bool AutoLoadECGFromServer = false;
  int TermoPrinter = 1;
  bool ExtrMode = true;
  bool ShowNorma = true;
  bool SendECGToServer = true, SendECGOnConsulting = false;
  int CONNECTION = 0, ViewServer = 0;
  bool ShowCompZakl = true, ZaklWithECGData = false;
  int LastWorkMode = 1;
  // Speed and amplitude of the traces (ordinals), the chest leads on the
  // right, probes over the whole panel.
  int scale = 2, scanning = 1, longscale = 2, longscanning = 1;
  bool grright = false, FullDopProbes = false;
  bool ECGOutput = false;  // the workbook button
  bool ZapretEdit = false;  // no correction of the study's data
  QString InstitutionName;
  std::string ServerIP;
  int ServerPort = 5001;
};
// The program's settings as read at the start (`settings`: the same values,
// defaults and rules for every reader), with the display mode of a new
// registration and the two comparison switches that the window's creation
// reads from `ecgIni` of the settings folder.
WorkplaceOptions readWorkplaceOptions(const settings::EcgSettings& settings, const std::filesystem::path& ecgIni);

// The earlier studies of the current patient the user may compare with.
class IComparisonChooser {
 public:
  virtual ~IComparisonChooser() = default;
  // Switches the archive into the comparison choice; the candidates, preferred first.
  virtual std::vector<int> candidates() = 0;
  // The user's choice among them; nothing when cancelled.
  virtual std::optional<int> choose() = 0;
  // The archive leaves the comparison choice.
  virtual void leave() = 0;
};

// The consultation centre as closing sees it.
class ICentreLink {
 public:
  virtual ~ICentreLink() = default;
  virtual bool reachable(const std::string& host, int port) = 0;
  // Uploads the measurement package of the current study (false: not sent).
  virtual bool sendPackage(int studyId) = 0;
  // Sends the study for consultation without questions.
  virtual bool sendForConsultation(int studyId) = 0;
};

struct WorkplaceContext {
  std::function<db::Connection*()> work;  // the archive's work database connection
  archive::StudyLoader& loader;
  archive::KatalogState& katalog;
  store::StudyNumbers& numbers;
  store::TTalveskECG_DB& talvDb;
  TW12ECGObj& ecg;
  app::WorkplaceFlags& flags;
  const conclusion::KnowledgeBase& kb;
  std::filesystem::path dataPath;     // t_zakl.txt, pos.dta, the data folder's ecg.ini
  std::filesystem::path settingsIni;  // ecg.ini of the settings folder
  IComparisonChooser* chooser = nullptr;
  ICentreLink* centre = nullptr;
  std::function<void(int mode)> setWorkMode{};
  std::function<void(const QString&)> message{};      // information and error boxes
  std::function<bool(const QString&)> askYesNo{};     // true only for Yes
  std::function<void()> closeWindow{};                // the single-record start ends the window
  bool singleRecordMode = false;                      // started with "-S" or "-SINGLE"
  std::function<int()> workMode{};                    // the working mode now set
  // The patient data dialog a new registration must pass in extreme mode;
  // true when confirmed. Not set: nothing to confirm.
  std::function<bool()> editPatientData{};
  // The city archive a fresh registration is copied into at closing: the
  // facts the choice rests on, the open copy target, and the copy's
  // settings. Without a link the registration waits for the batch copy.
  std::function<archive::CityArchiveLink()> cityArchiveLink{};
  std::function<db::Connection*()> cityArchive{};
  archive::CityCopySettings cityCopy{};
  // The earlier-ECG menu at the start of the patient's studies with
  // AutoLoadECGFromServer: the last of the centre's missing measurements
  // imported (its study id, 0 when none came), and whether the centre has
  // more of them.
  std::function<int()> loadEarlierFromCentre{};
  std::function<bool()> centreHasEarlier{};
};

// What a protocol tab shows.
enum class TabContent { TacticsAndConclusion, SerialTactics, DoctorConclusion, Dynamics, DynamicsBase, ParameterTable };
TabContent tabContent(int tab, int serialAnalis);

// The tab states a selection leaves.
struct TabStates {
  std::array<bool, 7> enabled{true, false, false, true, true, true, false};
  int shown = 0;
  bool BtnDin = false, BtnPredDin = false, BtnSelectDin = false;
  bool BtnEditDoctorDecision = false, BtnDropDoctorDecision = false;
};

class WorkplaceModel {
 public:
  WorkplaceModel(WorkplaceContext context, WorkplaceOptions options);

  const WorkplaceOptions& options() const { return m_options; }
  WorkplaceContext& context() { return m_context; }
  TPacientInfo& current();
  TPacientInfo& comparison();
  db::Connection& connection();
  // Loads study `id` into a record and container of the caller's, leaving the
  // work place's own as they are (a print of another study).
  bool loadStudyInto(int id, TPacientInfo& record, TW12ECGObj& ecg, QString* error);

  // ---- study selection ----
  // Loads study `studyId` (-1 keeps the record already loaded) and, with
  // `full`, chooses the comparison ECG. Throws TMyException named after the
  // failing stage, then "SelectPacient <id>".
  AnalysisInput beginSelect(int studyId, bool full);
  // Stores the outcome and sets the tabs; throws like beginSelect.
  void finishSelect(int studyId, const AnalysisOutcome& outcome);
  // The record's working samples := the samples the measurement prepared.
  void takeWorkSamples(const AnalysisInput& in);
  // The whole selection on the calling thread.
  void SelectPacient(int studyId, bool full);
  const AnalysisOutcome& lastOutcome() const { return m_outcome; }
  // The measurement tables of the last SelectPacient (nothing before one).
  const analysis::WorkArea* lastWorkArea() const { return m_lastWorkArea.get(); }
  // The work area of a measurement run elsewhere (the work place's worker
  // thread), kept for the prints and exports of the selected study.
  void keepWorkArea(std::shared_ptr<const analysis::WorkArea> wa) { m_lastWorkArea = std::move(wa); }
  const TabStates& tabs() const { return m_tabs; }
  int ComparisonState() const { return m_outcome.ComparisonState; }
  bool AnalysisFailed() const { return m_outcome.failed; }
  const store::PacientStudies& studies() const { return m_studies; }
  int ComparisonIndex() const { return m_comparisonIndex; }
  // The serial analysis's previous and base study of the selection (0 none;
  // equal: the base is the previous study), and whether the comparison
  // record is the base.
  int PrevStudyID = 0, BaseStudyID = 0;
  bool ComparisonIsBase = false;
  // Serial analysis, after the study's series processing: the comparison
  // becomes the study's base ECG when it has one (a base that no longer
  // exists is chosen anew by the series' reference choice), the comparison
  // lines with the base are rebuilt, and a study after the first of its
  // series gets its serial tactics. Throws like finishSelect.
  void SelectBaseStudy(int studyId);
  // The serial tactics of t_takt.txt in the data folder into the tactics
  // list (when ShowCompZakl is on) and the tactic code into the study.
  void WriteStudyTakt(int studyId);

  // ---- comparison and protocol ----
  void ChooseComparisonStudy();
  // The lines tab `tab` shows (doctor's conclusion: its text as one line;
  // the parameter table is a table, see parameterTable).
  store::ZaklLineList protocolLines(int tab) const;
  // The parameter table tab: the amplitudes and Q durations the last
  // measurement found in each lead of the current ECG, the values outside
  // their windows marked in a verification run, then the line of the
  // electrical position and the transition zone. Empty before a measurement.
  reports::ReportDocument parameterTable() const;
  // Stores the tab shown in the data folder's ecg.ini (errors ignored).
  void TabDecisionChange(int tab);
  int storedTabIndex() const;
  // The record's doctor's conclusion read again from its study row.
  void reloadDecision();
  // The layout and all-leads modes are remembered for the next registration.
  void rememberWorkMode(int mode);
  // "Др. дин.": another comparison study chosen among the patient's earlier
  // ones; true when one was chosen (the caller analyses again with
  // beginSelect(-1, false)).
  bool BtnSelectDinClick();
  // Study `studyId` (perhaps just brought in from the centre) becomes the
  // comparison ECG, the patient's study list read again first; the caller
  // analyses again with beginSelect(-1, false). Throws like beginSelect.
  void chooseComparisonStudy(int studyId);
  // The patient's study list read again (after imports from the centre).
  void reloadPatientStudies();

  // ---- doctor's conclusion ----
  // The editor is about to open (mode 0 create, 1 edit): creating enables
  // editing and deleting whatever the editor's outcome.
  void DoctorDecisionOpening(int mode);
  // The editor closed: a saved conclusion enables the doctor's tab and shows
  // it; otherwise the stored conclusion is read again, so the record holds
  // what the database holds.
  void DoctorDecisionEdited(bool saved);
  // An expert's answer was stored for the open study: the conclusion read
  // again from its row, and the doctor's tab enabled and shown.
  void AnswerArrived();
  // Deletes the study's whole conclusion history after the confirmation;
  // false when not confirmed (nothing changes). Throws on a database failure.
  bool BtnDropDoctorDecisionClick();

  // ---- leaving ----
  enum class ExitResult { Closed, StaysOpen };
  ExitResult BtnExitClick();
  // "Повт.рег.": the cardiomodule records the same patient again (working
  // mode 2); the close that follows keeps both records for it.
  void BtnReregisterEcgClick();
  ExitResult BtnNextRecordClick();
  bool BtnNotSaveClick();
  // The window is about to close. Through its close box it leaves as
  // "Закрыть" does (saving, or staying open when that refuses), unless it was
  // left already; a close the program makes (a working-mode switch) lets it
  // go. False: the window stays open.
  bool FormCloseQuery(bool byCloseBox);
  void FormClose();
  bool NextRecordSaved = false, PackageSent = false, ConsultationSent = false;
  // The last close's copy into the city archive was stopped at a duplicate
  // (the study stays unsent and is not left for the batch copy).
  bool CityCopyAborted = false;
  // A caller that stores studies through the work place and sends them
  // itself (the cardiographs' save) turns the sending at leaving off, and is
  // told when a fresh registration's city-archive copy is done, while the
  // record is still the study's.
  bool SendsAtLeaving = true;
  std::function<void()> afterCityArchiveCopy;

  // ---- moving ----
  // The study after (or before) study `from` that has an ECG row, walking the
  // study numbers; `from` itself when there is none.
  int walkToStudy(int from, bool next);
  // The study to move to: by the study numbers, or by `listIds` (the
  // archive's filtered list, in its order) when given. Nothing when the list
  // has no further study (nothing is to be reloaded).
  std::optional<int> studyToMoveTo(bool next, const std::vector<int>* listIds);
  // Makes `study` the archive's study and clears both records for its load.
  void prepareMove(int study);
  // The display mode after a move, from the mode `shown` before it.
  int viewModeAfterMove(bool next, int shown) const;
  // The whole move on the calling thread; false when there was nowhere to go.
  bool moveStudy(bool next, const std::vector<int>* listIds, int& viewMode);
  // Earlier / later comparison ECG of the patient; true when the comparison
  // record changed (the caller analyses again with beginSelect(-1, false)).
  bool ShowPredClick();
  bool ShowNextClick();
  bool ShowPredEnabled = false, ShowNextEnabled = false;

 private:
  void saveAtExit();
  enum class SaveOutcome { Saved, Failed, StudyGone };
  SaveOutcome saveStudy(bool withPos, bool withStatistic, QString* error);
  void tellStudyGone();
  void sendingStep(bool atExit);
  void copyToCityArchive();
  void loadComparison(int studyId);
  void setTabsAfterSelection();
  store::ZaklTextInputs zaklInputs() const;

  WorkplaceContext m_context;
  WorkplaceOptions m_options;
  AnalysisOutcome m_outcome;
  std::shared_ptr<const analysis::WorkArea> m_lastWorkArea;
  TabStates m_tabs;
  store::PacientStudies m_studies;
  int m_comparisonIndex = 0;
  bool m_statisticAdded = false;
  bool m_studyGone = false;  // the open study was deleted meanwhile: nothing of it is stored
  bool m_left = false;       // a leaving button closed the work place
};

}  // namespace talvesk::workplace
