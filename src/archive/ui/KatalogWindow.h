#pragma once
// "2. Работа с архивом": the archive window of the workstation (working mode
// 6). KatalogModel ties the archive's logic to the workstation state (its
// settings, records, container, messages and working mode); TFKatalog shows
// it; registerWindows is the archive's one line in the program.

#include <QWidget>

#include <functional>
#include <memory>

#include "archive/ArchiveBatch.h"
#include "archive/ArchiveConnections.h"
#include "archive/KatalogController.h"
#include "archive/KatalogState.h"
#include "archive/PatientForm.h"
#include "archive/StudyLoader.h"
#include "archive/ui/KatalogAnswers.h"
#include "archive/ui/KatalogView.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"

namespace talvesk::archive {

ConnectionSettings connectionSettings(const app::WorkstationState& state);
ListOptions listOptions(const app::WorkstationState& state);
KatalogShowSettings showSettings(const app::WorkstationState& state);
EntryFrameSettings entryFrameSettings(app::WorkstationState& state);
store::StoreSettings storeSettings(const app::WorkstationState& state);

class TFTalvLists;

// Processes stored study `studyId` of the work database `work` as an ECG of its
// patient's series, with the state's knowledge base and settings (the list's
// "Обработать отобранные ЭКГ"); false with the reason. The archive stands below
// the work place, so the program hands in the work place's serial analysis;
// without one the list offers no processing.
using SerialStudyProcessing =
    std::function<bool(app::WorkstationState& state, db::Connection& work, int studyId, QString* error)>;

// What the work place does for the list's studies (the archive stands below
// it, so the program hands these in): prints one study's protocol, and writes
// the listed studies into a workbook. Not set: the list offers neither.
struct ListedStudyCommands {
  std::function<bool(app::WorkstationState& state, int studyId, QString* error)> printStudy;
  std::function<void(app::WorkstationState& state, const std::vector<int>& studies)> exportStudies;
  // What an expert's answer does in the work place.
  AnswerHooks answers;
};

class KatalogModel {
 public:
  explicit KatalogModel(app::WorkstationState& state);

  ArchiveConnections& connections() { return m_connections; }
  KatalogState& katalogState() { return m_katalog; }
  store::StudyNumbers& numbers() { return m_numbers; }
  StudyLoader& loader() { return m_loader; }
  KatalogController& controller() { return *m_controller; }

 private:
  app::WorkstationState& m_state;
  ArchiveConnections m_connections;
  KatalogState m_katalog;
  store::StudyNumbers m_numbers;
  StudyLoader m_loader;
  std::unique_ptr<KatalogController> m_controller;
};

class TFKatalog : public QWidget, public app::IKatalogWindow {
  Q_OBJECT
 public:
  TFKatalog(app::WorkstationState& state, QWidget* parent, SerialStudyProcessing processSerialStudy = {},
            ListedStudyCommands listed = {});

  KatalogModel& model() { return m_model; }
  KatalogView* view() { return m_view; }
  // The answer poll and the consultation's lists; none without a work database.
  KatalogAnswers* answers() { return m_answers; }

  // IKatalogWindow
  void SetDynamicsSelectMode(int mode) override;
  void SetStudyNumber(int number) override;
  void LoadFilterLists() override;
  void ClearAllFilters() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  app::WorkstationState& m_state;
  KatalogModel m_model;
  KatalogView* m_view;
  bool editStudyData();
  int choosePatientToAttach();
  void copyStudies(db::Connection& work);

  std::unique_ptr<ArchiveOperations> m_operations;  // deleting, attaching, batches
  TFTalvLists* m_lists = nullptr;                   // the pick list of the patient windows
  KatalogAnswers* m_answers = nullptr;
};

void registerWindows(app::WindowRegistry& windows, SerialStudyProcessing processSerialStudy = {},
                     ListedStudyCommands listed = {});

}  // namespace talvesk::archive
