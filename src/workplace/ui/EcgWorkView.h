#pragma once
// What the ECG work place shows of its model: the tool bar, the patient
// labels, the trace frames, the protocol tabs and the message line. The
// analysis of a selection runs on a worker thread with a work area of its
// own; the view stays responsive and stores the outcome when it arrives.

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "workplace/LongLeadModes.h"
#include "workplace/AdditionalRegistrations.h"
#include "workplace/WorkplaceCommands.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/trace/DisplayModes.h"
#include "workplace/ui/TraceFrames.h"

class QMenu;
class QThread;
class QAction;

namespace talvesk {
class TForm2;
namespace analysis {
struct WorkArea;
}
namespace twa {
class IAlternansWorkplace;
}
namespace trace {
class ParamTableModel;
class ParamTableWindow;
}  // namespace trace
}  // namespace talvesk

namespace talvesk::workplace {

// What the program hands the work place for its additional recordings with
// the cardiomodule: the recording through the monitor library, the dialogs
// it asks (kept alive by the hooks) and the test-lead settings.
struct RecordingHooks {
  std::function<bool(const platform::MonitorRequest& request, TW12ECGObj& ecg, QString* error)> record;
  std::shared_ptr<IRegistrationDialogs> dialogs;
  bool UseLeadsMask = false;
  std::vector<int> TestLeads{1, 2, 3};
  std::function<bool()> nehbOnChest;
  std::function<void(bool running)> queueTimer;
};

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
  // The studies into a workbook, each selected on this thread (the archive's
  // "Выгрузка данных" and the button BtnXLS); the outcome is told.
  void exportStudies(const std::vector<int>& studies);
  // Next / previous study, by the archive list when one is given.
  std::function<std::vector<int>()> listIds;
  // The doctor's conclusion editor for the current record, modal (mode 0
  // create, 1 edit); true when the doctor saved.
  std::function<bool(int mode, bool hasDoctorConclusion)> editDoctorDecision;
  // A double click on a trace frame: the comparison ECG's doctor's
  // conclusion when it was the comparison frame in a comparison mode.
  std::function<void(bool comparisonView, int displayMode)> showComparisonDecision;
  // The patient data dialog over the current record, modal; true when the
  // data were stored. A double click on the patient's labels opens it.
  std::function<bool()> editPatientData;
  // The command line's first switch ("-STARTXML", "-L", "-TV" ...).
  std::string firstSwitch;
  // The lead dialog of modes 3 (one lead) and 4 (several); nothing when cancelled.
  std::function<std::optional<trace::TLeadsMask>(bool singleLead, trace::TLeadsMask start)> chooseLeads;

  // "Доп.отв." and "Монитор" record additional registrations once the
  // recording is handed in; `launcher` runs the long-lead filter at saving.
  void enableRecording(RecordingHooks hooks, const platform::ProgramLauncher& launcher);
  QPushButton* BtnAdditTests = nullptr;
  QPushButton* BtnHolter = nullptr;
  QMenu* PMAddLeads = nullptr;
  QMenu* PMHolterLeads = nullptr;

  // The long-lead and Holter modes 7, 8, 12 and 18 (nothing: they do nothing).
  LongLeadModes* longLeads = nullptr;

  // Shows the study in display mode `mode`; false when the mode did not
  // change what is shown (a cancelled lead choice, the layout of a six-channel record).
  bool showViewMode(int mode);

  QWidget* PnlTopTools;
  QPushButton* BtnWav;  // the study's sound note
  QPushButton *BtnExit, *BtnPrevECG, *BtnNextECG, *BtnNextRecord, *BtnNotSave, *BtnReregisterEcg, *ShowPred, *ShowNext;
  QPushButton *BtnMaket, *BtnAllLead, *Btn6Leads, *Btn1Lead, *BtnCustomLeads, *BtnDin, *BtnPredDin, *BtnSelectDin;
  QPushButton *BtnAssignDoctorDecision, *BtnEditDoctorDecision, *BtnDropDoctorDecision;
  // "Длит. отв." with its menu of long leads and Holter recordings.
  QPushButton* LongLeads;
  QMenu* PMLongLeads;
  QAction *BtnLongLead30, *BtnLongLead60, *BtnLong3Leads, *BtnLong12Leads;
  // The debug menu of the analysis tables, in a debug build only.
  QPushButton* BtnDebug;
  QMenu* PMDebug;
  QPushButton* BtnXLS;  // the current study to a workbook
  // The alternans window of the open study, modal; shown only when the
  // program gives the window (openAlternans).
  QPushButton* btnHeart;
  std::function<void(twa::IAlternansWorkplace&, QWidget* parent)> openAlternans;
  void btnHeartClick();
  // "Пробы": the study's stored probes, shown in mode 5.
  QPushButton* BtnProbes;
  QMenu* PMProbes;
  AdditionalRegistrations& registrations() { return *m_registrations; }
  // "Консультация": a click sends the study for consultation, the right
  // button lets the user choose the expert (or, with `selectCardiolog`, opens
  // the expert menu PMExperts). Shown once the consultation is handed in.
  QPushButton* BtnConsult = nullptr;
  QMenu* PMExperts = nullptr;
  std::function<void()> consultClicked;
  std::function<void()> consultChoosing;
  std::function<void(int entry)> consultMenu;  // 1, 2, 3: the menu's entries
  bool selectCardiolog = false;
  // The connection information; the findings navigator (next, previous).
  QPushButton *btnInfo, *RzToolButton1, *RzToolButton2;
  const FindingsNavigator& findings() const { return m_findings; }
  QLabel *LblFIO, *LblBORN, *LblSEX, *lblPolicy, *lblMessage;
  // The protocol panel: the conclusion tabs over the protocol. btnResize
  // hides and shows it; closing the work place shows it again.
  QWidget* PnlProtocol;
  QPushButton* btnResize;
  void btnResizeClick();
  void showProtocolPanel();
  QTabBar* TabDecision;
  QTextEdit* rvProtocol;
  // The comparison trace's menu in the comparison modes 6 and 9: "Печатать"
  // prints the comparison study's protocol.
  QMenu* pmPrintDin;
  std::function<void(int comparisonStudy)> printComparison;
  void MenuItem1Click();
  QWidget* pnlECG;
  ITraceFrame *FrMainECG = nullptr, *FrDinECG = nullptr, *FrLongECG = nullptr;
  std::unique_ptr<TraceFrame> m_frames[3];
  int viewMode = 1;

  // An expert's answer for the open study: its "Закл. врача" tab shown
  // without reopening the study.
  void showArrivedAnswer();

 signals:
  void selectionDone();
  void closed();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(int studyId, std::shared_ptr<AnalysisInput> input, std::shared_ptr<AnalysisOutcome> outcome);
  void refresh();
  void fillProtocol();
  void arrange();
  void move(bool next);
  void reportFailure(const std::exception& e);
  void openDecisionEditor(int mode);
  void correctPatientData();
  void dropDecision();
  void selectOtherComparison();
  void exportWorkbook();
  void pressModeButton(int mode);
  void applyModePlan(int mode, const trace::ModePlan& plan);
  void setActions(bool on);
  // The selected study's sound note is in the data folder (and no batch runs).
  bool soundNoteReady() const;
  trace::ModeInputs modeInputs(int mode);
  static int leadsCount(const TPacientInfo& r);
  // EcgWorkViewLongLeads.cpp: the long-lead menu, its modes and the debug menu.
  void addLongLeadAndDebugButtons(QLayout* tools);
  void updateLongLeadButtons();
  // The work of modes 7, 8, 12 and 18 before their views are set; false when
  // the mode shows nothing.
  bool prepareLongLeadMode(int mode);
  void showDebugTable(int tag);
  void showParamTable();
  // The debug item "ЭКГ": the sample listing of the last measurement.
  void showSampleListing();

  void showStoredProbe(int type);
  void recordAdditional(int kind);
  void showConnectionInfo();
  void showFinding(FindingsNavigator::Action action);

  WorkplaceModel& m_model;
  std::unique_ptr<AdditionalRegistrations> m_registrations;
  RecordingHooks m_recording;
  FindingsNavigator m_findings;
  QThread* m_worker = nullptr;
  std::vector<QPushButton*> m_modeButtons;
  bool m_showComparisonAfterSelection = false;
  // The work area of the last analysis, kept for the debug tables.
  std::shared_ptr<analysis::WorkArea> m_lastWorkArea;
  std::shared_ptr<const AnalysisInput> m_lastInput;  // the record that measurement read
  QPointer<QWidget> m_sampleListing;
  TForm2* m_debugMemo = nullptr;
  std::unique_ptr<trace::ParamTableModel> m_paramTable;
  trace::ParamTableWindow* m_paramTableWindow = nullptr;
};

}  // namespace talvesk::workplace
