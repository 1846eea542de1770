#pragma once
// The two windows of the main menu: the registration journal (TFLog) and the
// examination statistics (TFStatistic), and the progress window of a rebuild.
// They show their model and forward the user's actions to it.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <functional>
#include <memory>

#include "journal/JournalModel.h"
#include "journal/StatisticModel.h"
#include "shell/WindowRegistry.h"

namespace talvesk::journal {

class TFLog : public QDialog {
  Q_OBJECT
 public:
  TFLog(app::WorkstationState& state, QWidget* parent);
  JournalModel& model() { return m_model; }

  QDateEdit* eStartDate;
  QDateEdit* eEndDate;
  QCheckBox* chJournalVyvodAddress;
  QCheckBox* chJournalVyvodDiagnose;
  QComboBox* cbSort;
  QTextEdit* rvHeader;
  QTextEdit* rvLog;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildJournal();
  void aPrintExecute();
  void BtnStatXLSClick();
  app::WorkstationState& m_state;
  JournalModel m_model;
};

class TFProgressControl : public QDialog {
  Q_OBJECT
 public:
  explicit TFProgressControl(QWidget* parent);
  // Shows step `done` of `total`; true once the user asked to stop.
  bool step(int done, int total, const QString& text);
  QLabel* LblCount;
  QProgressBar* ProgressBar;

 private:
  bool m_cancelled = false;
};

// The measurement of a study that the recalculating rebuilds run: the work
// place's own, which the program hands in (the journal stands below the work
// place); without it only the commands that take the stored codes work.
using StudyAnalyserSource = std::function<std::unique_ptr<IStudyAnalyser>(app::WorkstationState&)>;
// The finding nodes of the report's findings table: the patients window's
// findings tree, which the program hands in (the journal stands below it).
using FindingNodeSource = std::function<std::vector<FindingNode>(app::WorkstationState&)>;

class TFStatistic : public QDialog {
  Q_OBJECT
 public:
  TFStatistic(app::WorkstationState& state, QWidget* parent, StudyAnalyserSource analyser = {},
              FindingNodeSource nodes = {});
  StatisticModel& model() { return m_model; }
  QTextEdit* Memo;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fromModel();
  void toModel();
  void aCalcStatExecute();
  void runRebuild(RebuildCommand command);

  app::WorkstationState& m_state;
  StatisticModel m_model;
  QComboBox* cbStatYears;
  QSpinBox *eStartMonth, *eStartDay, *eEndMonth, *eEndDay, *eMinAge, *eMaxAge;
  QRadioButton *rbAnyGender, *rbMaleOnly, *rbFemaleOnly;
  QCheckBox *cbDoctorStat, *cbAreaStat, *chConsultStat;
  std::vector<QPushButton*> m_commands;
  bool m_updating = false;
};

// The subsystem's one registration line in the program.
void registerWindows(app::WindowRegistry& windows, StudyAnalyserSource analyser = {}, FindingNodeSource nodes = {});

}  // namespace talvesk::journal
