#pragma once
// The patients window TfmPatients: the patients on the left, the selected
// patient's short studies or long recordings on the right, the legend, the
// heart-rate trend, the two finding searches of the research layout, and the
// commands that create, edit and delete patients and studies, open a study in
// the work place and copy studies into a folder's database. The work is done
// by PatientsModel, FindingSearch and PatientsCopy; the window shows them.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "holter/FindingSearch.h"
#include "holter/FindingTree.h"
#include "holter/HeartRateTrend.h"
#include "holter/PatientsCopy.h"
#include "holter/PatientsModel.h"

namespace talvesk::app {
class WindowRegistry;
class WorkstationState;
}  // namespace talvesk::app

namespace talvesk::copying {
class TFInpType;
}

namespace talvesk::holter {

class HolterConsultationButton;

struct PatientsWindowOptions {
  // Both are off in this program; a deployment that turns them on passes them here.
  bool holterMode = false;
  bool researchMode = false;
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
};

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
              PatientsWindowDialogs dialogs = {});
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
void registerWindows(app::WindowRegistry& windows, PatientsWindowOptions options = {});

}  // namespace talvesk::holter
