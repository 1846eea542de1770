#pragma once
// What the windows of every subsystem share for the whole run: the
// configuration and settings, the one database object with the current record
// (and the comparison record), the one ECG container, the work database, the
// user's messages, and the working mode with the flags that go with it
// (KatalogModeActive, CallerContext, ShowingForm ...). The main form owns the
// one object and the window registry hands it to every window it makes, so a
// window reaches the shared state through what it was given, never through a
// global.

#include <any>
#include <filesystem>
#include <memory>
#include <string>

#include "core/LongLeadFiles.h"
#include "core/W12ECGObj.h"
#include "database/store/TalveskEcgDb.h"
#include "platform/DialUp.h"
#include "settings/EcgSettings.h"
#include "shell/AppMessages.h"
#include "shell/KnowledgeBaseHandle.h"
#include "shell/WorkDatabase.h"
#include "shell/WorkModes.h"
#include "shell/WorkstationConfig.h"

namespace talvesk::app {

// What the hospital system handed over for the current registration: the
// exchange file (the referral or start-up patient file of the command line,
// or the stored copy of a referral fetched by card) that the work place
// completes after the measurement, and what was read from it. The values are
// the study exchange's (exchange::TParusObject, exchange::StartXmlObject);
// the state holds them without looking inside.
struct HospitalHandoff {
  std::filesystem::path ParusXMLFileName;
  bool PatientPreset = false;  // the registration shows the handed-over patient
  std::any ParusObject;        // the last referral read; kept until another is read
  std::any StartXmlObject;     // the start-up patient of "-STARTXML"
};

// How the current record reached the ECG work place and what its showing may
// do. The callers (registration, the archive, batch tasks) set them before
// the work place opens; the work place resets the per-showing ones.
struct WorkplaceFlags {
  int EntryKind = 3;               // 1 registration, 3 stored study, 6 batch re-analysis
  bool NewRegistration = false;    // the study was just registered
  bool OpenedFromArchive = false;  // the archive window is the way in
  bool SyncRun = false;            // a batch task drives the work place without its window
  bool LegacyRecordMode = false;   // verification run: nothing is saved at exit
  bool DataFolderMode = false;     // started with a data folder
  bool SkipComparisonChoice = false;
  bool PatientDataEdited = false;  // the patient data dialog was confirmed for this registration
  bool RecordingBusy = false;      // a recording has started (holds off the answer polling)
  int OpenStudyID = 0;             // the study open in the work place
  int LastViewMode = 0;
  TArQRS ArQRS;                    // the QRS list of the last long lead processed (fanh.tmp)
};

// Who describes and signs the ECGs of this session, and the comment of an
// urgent consultation case. The main menu sets the names at the entry of the
// archive and registration modes (the doctor chooser changes one of them); the
// conclusion editor signs with SigningDoctor; the consultation sending passes
// CitoComment on with the study.
struct DoctorChoice {
  std::string SigningDoctor;     // the signing doctor's full name; empty when none was chosen
  std::string DoctorPodpis;      // the doctor's signature text of the registration mode
  int DoctorSelectPurpose = 0;   // 1: the chooser sets SigningDoctor (archive), 0: DoctorPodpis (registration)
  std::string CitoComment;       // the urgent-case comment of the study being sent
};

class WorkstationState {
 public:
  // `host` carries out the working-mode changes (the main form); the database
  // and the messages must outlive the state. `loadKnowledgeBase` reads the
  // rule files (the program's; without one the state holds none).
  WorkstationState(std::unique_ptr<WorkstationConfig> config, IWorkDatabase& database, IMessages& messages,
                   IWorkModeHost& host, KnowledgeBaseLoader loadKnowledgeBase = {});
  WorkstationState(const WorkstationState&) = delete;
  WorkstationState& operator=(const WorkstationState&) = delete;

  // The folders, the command line, the profiles and the settings of ecg.ini.
  WorkstationConfig& config() { return *m_config; }
  const WorkstationConfig& config() const { return *m_config; }
  const settings::EcgSettings& Settings() const { return m_config->Settings; }

  // The one database object: the data folder, the record counter, the current
  // record (`Pacient()`) and the comparison record (`Pacient4Di()`).
  store::TTalveskECG_DB& Talv_DB() { return m_db; }
  const store::TTalveskECG_DB& Talv_DB() const { return m_db; }
  // The one ECG container of the run: registration, the archive, the work
  // place and the exchange fill it and read it.
  TW12ECGObj& CurrentECG() { return m_currentECG; }

  // The rule files of the automatic conclusion, read from the US folder by the
  // program's loader when the state is made; LoadKnowledgeBase reads them
  // again (the patients window's reload). A rule file that cannot be read is
  // named in them and in every conclusion, which is refused until the folder
  // is whole again. The state holds them without looking inside; a window
  // takes them as the type it knows: `knowledgeBase<conclusion::KnowledgeBase>()`.
  template <class T>
  const T& knowledgeBase() const {
    return m_knowledgeBase.as<T>();
  }
  void LoadKnowledgeBase();

  DoctorChoice& doctors() { return m_doctors; }
  const DoctorChoice& doctors() const { return m_doctors; }

  IWorkDatabase& database() { return m_database; }
  IMessages& messages() { return m_messages; }

  // The hospital system's hand-over of the current registration.
  HospitalHandoff& hospital() { return m_hospital; }
  const HospitalHandoff& hospital() const { return m_hospital; }

  // The dial-up links of the run (the feature connector that a sending makes
  // and the keeper of SetConnect); the main form sets them when it is made.
  platform::DialUpLinks* dialUp() { return m_dialUp.get(); }
  void setDialUp(std::unique_ptr<platform::DialUpLinks> links) { m_dialUp = std::move(links); }

  // What the work place is to do with the current record.
  WorkplaceFlags& workplace() { return m_workplace; }
  const WorkplaceFlags& workplace() const { return m_workplace; }

  // The working mode and its flags; writing the mode shows that mode's window.
  WorkModeSwitch& modes() { return m_modes; }
  const WorkModeSwitch& modes() const { return m_modes; }
  TTalveskWorkMode TalveskWorkMode() const { return m_modes.mode(); }
  void setTalveskWorkMode(TTalveskWorkMode mode) { m_modes.setMode(mode); }

 private:
  std::unique_ptr<WorkstationConfig> m_config;
  store::TTalveskECG_DB m_db;
  TW12ECGObj m_currentECG;
  KnowledgeBaseLoader m_loadKnowledgeBase;
  KnowledgeBaseHandle m_knowledgeBase;
  DoctorChoice m_doctors;
  IWorkDatabase& m_database;
  IMessages& m_messages;
  WorkModeSwitch m_modes;
  WorkplaceFlags m_workplace;
  HospitalHandoff m_hospital;
  std::unique_ptr<platform::DialUpLinks> m_dialUp;
};

}  // namespace talvesk::app
