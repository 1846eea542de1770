#pragma once
// What the ECG work place shows of its model: the tool bar, the patient
// labels, the trace frames, the protocol tabs and the message line. The
// analysis of a selection runs on a worker thread with a work area of its
// own; the view stays responsive and stores the outcome when it arrives.

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>

#include "workplace/WorkplaceModel.h"
#include "workplace/ui/TraceFrames.h"

class QThread;

namespace talvesk::workplace {

class EcgWorkView : public QWidget {
  Q_OBJECT
 public:
  explicit EcgWorkView(WorkplaceModel& model, QWidget* parent = nullptr);
  ~EcgWorkView() override;

  // Selects a study (-1: analyse the loaded records again). The analysis
  // runs off the GUI thread; selectionDone follows. False when the selection
  // could not begin (its message is shown).
  bool select(int studyId, bool full);
  bool busy() const { return m_worker != nullptr; }
  // Next / previous study, by the archive list when one is given.
  std::function<std::vector<int>()> listIds;

  QPushButton *BtnExit, *BtnPrevECG, *BtnNextECG, *BtnNextRecord, *BtnNotSave, *ShowPred, *ShowNext;
  QLabel *LblFIO, *LblBORN, *LblSEX, *lblMessage;
  QTabBar* TabDecision;
  QTextEdit* rvProtocol;
  QWidget* pnlECG;
  ITraceFrame *FrMainECG, *FrDinECG, *FrLongECG;
  std::unique_ptr<TraceFrame> m_frames[3];
  int viewMode = 1;

 signals:
  void selectionDone();
  void closed();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void finish(int studyId, std::shared_ptr<AnalysisInput> input, std::shared_ptr<AnalysisOutcome> outcome);
  void refresh();
  void fillProtocol();
  void arrange();
  void move(bool next);
  void reportFailure(const std::exception& e);

  WorkplaceModel& m_model;
  QThread* m_worker = nullptr;
};

}  // namespace talvesk::workplace
