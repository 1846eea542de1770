#pragma once
// "Сравнение диагностики" of the main menu: the chooser TForm3 of the batch
// comparison of conclusions (the earlier and the new result file, the range
// of study ids) and its run, whose report the window TForm11 shows. The run
// itself is conclusion::ConclusionBatch.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "conclusion/series/ConclusionBatch.h"
#include "conclusion/ui/ConclusionWindows.h"

namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::conclusionui {

class TForm11;

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  // Runs the comparison over the typed fields and gives its report lines.
  using Run = std::function<conclusion::ConclusionBatch::Outcome(const conclusion::BatchRequest&,
                                                                 std::vector<std::string>& report)>;
  // `showMessage` shows why a run did not start; `lastId` gives the highest
  // study id for the defaults shown each time the chooser opens. Once a run
  // went through the chooser closes and the report window shows its lines.
  TForm3(Run run, std::function<void(const QString&)> showMessage, std::function<int()> lastId,
         QWidget* parent = nullptr, ModalRunner runModal = execModal);
  // The defaults: both files "z", ids 1 to the highest study id.
  void setDefaults();
  TForm11* report() const { return m_report; }

  QLineEdit* Edit1;      // earlier result file
  QLineEdit* Edit2;      // new result file
  QLineEdit* Edit3;      // first study id
  QLineEdit* Edit4;      // last study id
  QPushButton* Button1;  // "Начать сравнение"

 private:
  void showEvent(QShowEvent* e) override;
  void i0Click();
  Run m_run;
  std::function<void(const QString&)> m_showMessage;
  std::function<int()> m_lastId;
  ModalRunner m_runModal;
  TForm11* m_report;
};

// Concludes one study for the comparison, made for the run's engine and inputs.
using StudyAnalysisFactory = std::function<conclusion::StudyAnalysis(db::Connection&, conclusion::ConclusionEngine&,
                                                                     const conclusion::ConclusionInputs&)>;

// The main menu's dialog: each run on the work database with an engine of
// its own over the loaded knowledge base, up to the highest study id the
// database object holds.
TForm3* makeCompareDiagnostic(app::WorkstationState& state, StudyAnalysisFactory analysis, QWidget* parent);

}  // namespace talvesk::conclusionui
