#pragma once
// The patients window TfmPatients: the patients on the left, the selected
// patient's short studies or long recordings on the right, the legend, the
// heart-rate trend, the two finding searches of the research layout, and the
// commands that create, edit and delete patients and studies, open a study in
// the work place and copy studies into a folder's database. The work is done
// by PatientsModel, FindingSearch and PatientsCopy; the window shows them.

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "holter/BatchRun.h"
#include "holter/FindingSearch.h"
#include "holter/FindingTree.h"
#include "holter/HeartRateTrend.h"
#include "holter/LongRecordingOpen.h"
#include "holter/PatientsCopy.h"
#include "holter/PatientsModel.h"

namespace talvesk::app {
class WindowRegistry;
class WorkstationState;
}  // namespace talvesk::app

namespace talvesk::settings {
class EcgSettings;
}

namespace talvesk::copying {
class TFInpType;
}

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::holter {

class HolterConsultationButton;

struct PatientsWindowOptions {
  // [Options] HolterMode and ResearchMode of ecg.ini (PatientsModesOf).
  bool holterMode = false;
  bool researchMode = false;
};

// What the window asks of the subsystems above it; the program hands them in
// (unset: the command says it is not available).
struct PatientsWindowServices {
  // Imports dta/Pacient.dta with dta/tven.dta of `exchangeFolder` as a new
  // study; `studyId` receives it (0 when there was nothing to import).
  std::function<bool(app::WorkstationState&, const std::filesystem::path& exchangeFolder, int* studyId,
                     QString* error)>
      importTven;
  // Reprocesses one stored study (measurement, conclusion and dynamics stored with it).
  std::function<bool(app::WorkstationState&, db::Connection&, int studyId, QString* error)> processStudy;
  // The verification recording through the monitor library: its modal
  // result; and the cardiomodule's firmware number (-1 unknown).
  std::function<int(app::WorkstationState&)> verificationRecording;
  std::function<int(app::WorkstationState&)> firmwareNumber;
  // The older settings window, modally.
  std::function<void(app::WorkstationState&, QWidget* parent)> showSettings;
  // The archive window is choosing a comparison study.
  std::function<bool()> comparisonChoice;
};

// What the window asks of the user through dialogs; tests answer at once.
struct PatientsWindowDialogs {
  // The folder of a copy; none when cancelled.
  std::function<std::optional<std::filesystem::path>()> chooseFolder;
  // The patient card: the values confirmed, none when cancelled.
  std::function<std::optional<PatientCardValues>(const PatientCardValues& values, bool isNew)> editCard;
  // The findings tree; by default built from the state's knowledge base.
  std::function<std::vector<FindingNode>()> findingTree;
  copying::IConflictResolver* resolver = nullptr;  // default: the conflict dialog
  // "Добавить исследование": the folder to take in; none when cancelled.
  std::function<std::optional<std::filesystem::path>()> chooseAddFolder;
  // "Изменить комментарий": the edited comment, none when cancelled.
  std::function<std::optional<QString>(const QString& comment)> editComment;
  // "Скопировать исследование": the copy dialog for the folder.
  std::function<void(const std::filesystem::path& folder)> copyLongStudy;
  // "Группа пациентов": from, to and the doctor-code overwrite; none when cancelled.
  struct GroupRange {
    int from = 0, to = 0;
    bool overwriteDoctorCodes = false;
  };
  std::function<std::optional<GroupRange>()> groupRange;
  // The symptoms dialog of a study: the two symptom numbers, none when cancelled.
  std::function<std::optional<std::pair<int, int>>(int anam1, int anam2)> editSymptoms;
};

// The window's modes from [Options] HolterMode and ResearchMode of `settings`.
PatientsWindowOptions PatientsModesOf(const settings::EcgSettings& settings);

// The findings tree of the state's knowledge base (empty without one).
std::vector<FindingNode> stateFindingTree(app::WorkstationState& state);

// The statistics report's nodes of that tree.
std::vector<journal::FindingNode> statisticTreeNodes(app::WorkstationState& state);

// Paints the marks of the short-study list under the cell texts.
class StudyMarksDelegate : public QStyledItemDelegate {
 public:
  StudyMarksDelegate(const std::vector<ShortStudyRow>& rows, bool research, QObject* parent)
      : QStyledItemDelegate(parent), m_rows(rows), m_research(research) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const std::vector<ShortStudyRow>& m_rows;
  bool m_research;
};

// The trend image: repainted from its picture, rebuilt at its size.
class TrendView : public QWidget {
 public:
  explicit TrendView(QWidget* parent) : QWidget(parent) { setMinimumSize(200, 110); }
  void setStudies(std::vector<TrendStudy> studies);
  const TrendPicture& picture() const { return m_picture; }
  const std::vector<TrendStudy>& studies() const { return m_studies; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  std::vector<TrendStudy> m_studies;
  TrendPicture m_picture;
};

// One "Поиск по нарушениям" panel: the choice and the three lists.
class FindingSearchPanel : public QGroupBox {
 public:
  FindingSearchPanel(const QString& choiceCaption, FindingSearch& search, std::function<void()> changed,
                     QWidget* parent);
  QButtonGroup* choice;  // "Динамика" 0, "Отдельная ЭКГ" 1
  QComboBox* section;
  QComboBox* group;
  QComboBox* finding;
  void refill();

 private:
  FindingSearch& m_search;
  std::function<void()> m_changed;
  bool m_filling = false;
};

class TfmPatients : public QWidget {
  Q_OBJECT
 public:
  TfmPatients(app::WorkstationState& state, QWidget* parent, PatientsWindowOptions options = {},
              PatientsWindowDialogs dialogs = {}, PatientsWindowServices services = {});
  ~TfmPatients() override;

  PatientsModel* model() { return m_model.get(); }
  const std::vector<FindingNode>& findingTree() const { return m_tree; }
  FindingSearch& ecgSearch() { return m_ecgSearch; }
  FindingSearch& patientSearch() { return m_patientSearch; }

  // The lists.
  void LoadPatientList();
  void ShowPatientStudies();
  void ShowLongStudies();
  void RestoreSelection();
  // The selection change of the patient list (no row: refresh).
  void lvPatientsChange();

  // Commands.
  void BtnCreatePatientClick();
  void Button1Click();        // "Редактировать"
  void RzToolButton3Click();  // "Удалить" the patient
  void RzButton4Click();      // "Удалить" the study
  void RzBitBtn1Click();      // "Выбрать"
  void BtnChangeConsClick();
  void BtnBaseClick();        // "Изм. конс." of the research layout
  void ECGGroupClick(int index);
  void RzBitBtn5Click();           // "Копировать выбранную ЭКГ"
  void btnCopyPatientECGsClick();  // "Копировать все ЭКГ пациента"
  void RzBitBtn2Click();           // "Копировать выбранного пациента"
  // The research layout's number field: the study's patient and the study selected.
  void selectByNumber();
  // The trend's period choice and dates.
  void GrCSSChanging(int item);
  void BtnShowClick();

  // Long recordings.
  void openLongStudy();     // a double click in the long list
  void N7Click();           // "Скопировать исследование"
  void N8Click();           // "Добавить исследование"
  void N9Click();           // "Изменить комментарий"
  void AddTvenTimerTimer();
  LongRecordingOpener& opener();
  // Batch reprocessing.
  void RzButton2Click();    // "Обработка всех ЭКГ пациента"
  void Button3Click();      // "Обработка группы пациентов"
  void Button5Click();      // "Предыд. обработки"
  void RzBitBtn3Click();    // "Показать различия"
  void RzBitBtn4Click();    // "Сравнить с врачом"
  void RzButton6Click();    // "Перезагрузить US" (the rule files again)
  BatchState& batchState() { return m_batch; }
  // Tool commands.
  void RzBitBtn7Click();    // "Поверка"
  void BtnAnamnezClick();   // "Изм.анамнез" / "Изменить симптомы"
  void SetupVersionClick(); // "Настройки"
  void RzBitBtn6Click();    // "Работа с архивом"

  QPushButton *RzButton2, *Button3, *Button5, *RzBitBtn3, *RzBitBtn4, *RzButton6;
  QProgressBar *RzProgressBar1, *RzProgressBar2;
  QPushButton *RzBitBtn7, *SetupVersion, *RzBitBtn6, *BtnSDCard;
  QMenu* PMCopyStudy;
  QMenu* PMSDCard;
  QTimer* AddTvenTimer;

  QTreeWidget* lvPatients;
  QTreeWidget* lvStudies;
  QTreeWidget* lvStudiesDlit;
  QPushButton *BtnCreatePatient, *Button1, *RzButton1;
  QPushButton *Button2, *RzBitBtn1, *RzButton4, *BtnChangeCons, *BtnBase, *BtnSymptoms;
  QPushButton *RzBitBtn5, *btnCopyPatientECGs, *RzBitBtn2;
  QPushButton *BtnCompare, *BtnCompareDoctor;
  QProgressBar* pbCopyPacientECGs;
  QGroupBox* ECGGroupBox;
  QButtonGroup* ECGGroup;
  QWidget* RzPanel4;  // the legend
  QWidget* GrPanel;
  TrendView* GrImage;
  QButtonGroup* GrCSS;
  QDateEdit *eStartDate, *eEndDate;
  QCheckBox *chStartDate, *chEndDate;
  QLineEdit* RzEdit1 = nullptr;   // the name search (research layout)
  QLineEdit* edNumber = nullptr;  // the study number (research layout)
  QPushButton* RzButton5 = nullptr;  // "Выбр."
  FindingSearchPanel* RzPanel2 = nullptr;  // the ECG search
  FindingSearchPanel* RzPanel3 = nullptr;  // the patient search

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void fillPatientRows();
  void fillShortRows();
  void fillLongRows();
  int selectedPatientId() const;
  int selectedShortStudy() const;
  const LongStudyRow* selectedLongStudy() const;
  bool longGroup() const { return ECGGroup->checkedId() == 1; }
  bool confirm(const QString& text);
  void report(const QString& error);
  void rebuildTrend();
  void buildLongTools(QHBoxLayout* tools, QVBoxLayout* bottomTools);
  platform::ProgramLauncher& launcher();
  std::optional<BatchReprocessing> batch();
  // Opens a short study: in the work place, or as the comparison study while
  // the archive chooses one.
  void openShortStudy(int id);
  void updateSymptoms();
  PatientsCopy& copier();
  std::optional<std::filesystem::path> chooseFolder();

  app::WorkstationState& m_state;
  PatientsWindowOptions m_options;
  PatientsWindowDialogs m_dialogs;
  std::vector<FindingNode> m_tree;
  FindingSearch m_ecgSearch, m_patientSearch;
  std::unique_ptr<PatientsModel> m_model;
  std::unique_ptr<PatientsCopy> m_copy;
  copying::TFInpType* m_inpType = nullptr;
  std::vector<TrendStudy> m_allTrend;
  PatientCardValues m_registrationCard;
  PatientsWindowServices m_services;
  std::unique_ptr<platform::ProgramLauncher> m_launcher;
  std::unique_ptr<LongRecordingOpener> m_opener;
  BatchState m_batch;
  int m_importedStudy = 0;  // the study the last fragment import made
  bool m_filling = false;

  // ---- The Holter consultation ----
 public:
  HolterConsultationButton* consultation() { return m_consultation.get(); }

 private:
  void makeConsultationButton(QLayout* tools);
  std::unique_ptr<HolterConsultationButton> m_consultation;
  // ---- end of the Holter consultation ----
};

// The subsystem's registration line: the window of working mode 10.
// Without `options` the modes are read from the state's settings.
void registerWindows(app::WindowRegistry& windows, std::optional<PatientsWindowOptions> options = std::nullopt,
                     PatientsWindowServices services = {});

}  // namespace talvesk::holter
