#pragma once
// The archive window's behaviour without a screen: the study list and its
// search conditions, opening a study (in the work place, or as the
// comparison study), leaving, the findings filter, the comparison chooser
// and the choice of the previous study. The window only shows this object and
// forwards the user's actions to it; messages go out through `notify`.

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "archive/ArchiveConnections.h"
#include "archive/FindingsFilter.h"
#include "archive/KatalogState.h"
#include "archive/SearchConditions.h"
#include "archive/StudyCatalog.h"
#include "archive/StudyListModel.h"
#include "archive/StudyLoader.h"
#include "database/store/StoreContext.h"

namespace talvesk {
class TW12ECGObj;
}

namespace talvesk::archive {

// A study of the city archive the work database lacks.
struct TArchiveStudyRow {
  int id = 0;
  QString name;
  QDateTime input;
  int birthYear = 0;
  QString sex;
  QString comment;
  QString doctor;
  QString area;
};

// What the controller needs of the program.
struct KatalogContext {
  ArchiveConnections& connections;
  KatalogState& state;
  store::StudyNumbers& numbers;
  TPacientInfo& current;     // Talv_DB.Pacient
  TPacientInfo& comparison;  // Talv_DB.Pacient4Di
  TW12ECGObj& ecg;           // CurrentECG
  StudyLoader& loader;
  std::function<void(const QString&)> notify;      // error boxes
  std::function<void(int workMode)> setWorkMode;   // 7 work place, 0 main menu
  std::function<void()> terminate;                 // ends the program ("-A")
  std::function<int()> currentYear = [] { return QDate::currentDate().year(); };
  // The names of the patient's measurements kept at the consultation centre
  // that the local database lacks, in the centre's order (the work place's
  // list request); nothing without an answer of the centre.
  std::function<std::optional<std::vector<std::string>>(int patientId)> centreStudyNames{};
  // Downloads and imports one of them; its local study id, 0 when it failed.
  std::function<int(const std::string& name)> loadCentreStudy{};
};

class KatalogController {
 public:
  KatalogController(KatalogContext context, const IFindingsKnowledge* knowledge = nullptr);

  StudyListModel& model() { return m_model; }
  SearchConditions& conditions() { return m_conditions; }
  TCatalogArr& Cat() { return m_cat; }
  const FindingsMenu& findingsMenu() const { return m_menu; }
  const QString& countLine() const { return m_countLine; }
  const QString& findingsLabel() const { return m_findingsLabel; }
  bool DinMode() const { return m_dinMode; }
  int MainStudyID() const { return m_mainStudyId; }
  bool hideEmptyRecords = false;  // " Не показывать пустые записи"
  bool startedWithArchiveSwitch = false;  // "-A"

  // The list of a source (0 all studies, 1 conditions, 3 one patient) and
  // the current study selected in it. False with the reason reported.
  bool RefreshStudyList(int mode);
  int listMode() const { return m_mode; }
  // The search button: the stored conditions, in the mode they ask for.
  bool search();
  // F8: every condition off, the list of all studies.
  bool clearAll();
  // Patients with at least `n` studies.
  bool showAtLeast(int n);
  void columnClicked(int column);
  void setStudyNumber(int n) { m_context.state.StudyNum = n; }
  // The centre's hooks, handed in by the work place once it exists.
  void setCentreHooks(decltype(KatalogContext::centreStudyNames) names, decltype(KatalogContext::loadCentreStudy) load) {
    m_context.centreStudyNames = std::move(names);
    m_context.loadCentreStudy = std::move(load);
  }
  // The study in work, handed in by the program when the archive is shown:
  // none (below 1) leaves the archive on its own current study.
  void setStudyInWork(int n) {
    if (n > 0) m_context.state.StudyNum = n;
  }
  int studyNum() const { return m_context.state.StudyNum; }

  enum class OpenResult { Failed, OpenedInWorkPlace, ChosenForComparison };
  // Opens study `number` (the number field or the selected row). A number
  // below 1 with a row of the centre's selected loads that measurement from
  // the centre first and opens the study it became.
  OpenResult openStudy(int number, int selectedRow = -1);
  // "Изменить данные исследования": the archive's current study becomes the
  // study in work and, when the record loads its data, is loaded into it.
  bool prepareStudyEdit();
  // After the patient data were edited and stored: the list again under the
  // stored conditions, the number the record's, and the study loaded again.
  bool studyEdited();
  // The list again under the stored conditions (after a patient was saved).
  bool refreshUnderConditions();

  enum class CancelResult { ToMenu, Terminated, ComparisonCancelled };
  CancelResult cancel();

  // The findings menu entry clicked (its parent's caption for the label).
  void findingsClicked(const FindingsMenuEntry& entry, const QString& parentCaption);
  void resetFindings();

  // The doctor, area and department lists of the conditions panel: "-" (the
  // empty reference row 0) first, then the rows of the work database by name.
  enum class PickList { Doctor, Area, Otdel };
  struct PickEntry {
    int id = 0;
    QString name;
  };
  // Fills the three lists and shows the list of all studies. False with the reason reported.
  bool LoadFilterLists();
  const std::vector<PickEntry>& pickList(PickList list) const { return m_pickLists[static_cast<std::size_t>(list)]; }
  // What a pick list shows now: the entry chosen (-1 none) and the text in its field.
  void pickListChanged(PickList list, int entryIndex, const QString& shownText);

  // The comparison chooser: the current patient's earlier studies, and the
  // city archive's studies of that patient the work database lacks.
  bool SetDynamicsSelectMode(bool on);
  const std::vector<TArchiveStudyRow>& ArchiveStudyRows() const { return m_archiveRows; }
  // Loads a city-archive study of the chooser into the comparison record.
  bool chooseArchiveStudy(int archiveStudyId);
  // The latest earlier study of the current patient becomes the comparison.
  bool LoadPreviousStudy();
  int PrevStudyID() const { return m_prevStudyId; }

 private:
  void appendCentreRows(db::Connection& c);
  db::Connection* work();
  void updateCount();
  bool fail(const QString& message);
  bool searchCityArchive();

  KatalogContext m_context;
  StudyListModel m_model;
  SearchConditions m_conditions;
  TCatalogArr m_cat;
  FindingsMenu m_menu;
  QString m_findingsLabel = QStringLiteral("Все");
  QString m_countLine;
  int m_mode = 0;
  bool m_dinMode = false;
  int m_mainStudyId = 0;
  int m_prevStudyId = 0;
  std::vector<TArchiveStudyRow> m_archiveRows;
  std::array<std::vector<PickEntry>, 3> m_pickLists;
};

}  // namespace talvesk::archive
