/*
 * Builds the work place's view of one study and drives it: a row of tool buttons, three trace
 * frames on one panel, and a protocol panel with tabs. select() takes the input from the model on
 * the window's thread, measures it on a worker thread and ends in finish(), which gives the
 * outcome back to the model and calls refresh(). refresh() sets labels, buttons, tabs and protocol
 * from the model and then enters the view mode again. showViewMode() asks for a plan of the mode
 * and applyModePlan() loads, arranges and activates the frames by it. Handlers that would change
 * the study or its view first return when busy(), because the record belongs to the running
 * measurement.
 */
#include "workplace/ui/EcgWorkView.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMouseEvent>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include "analysis/WorkArea.h"
#include "workplace/WorkplaceAlternans.h"
#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "core/PacientInfo.h"
#include "core/Paths.h"
#include "journal/Workbook.h"
#include "database/store/TalveskEcgDb.h"
#include "conclusion/ui/DecisionDocument.h"
#include "workplace/WorkbookExport.h"
#include "workplace/WorkplaceRules.h"
#include "workplace/ui/SoundNote.h"
#include "workplace/trace/ParamTable.h"
#include "archive/ArchiveConnections.h"
#include "archive/KatalogState.h"
#include "core/SystemHelpers.h"
#include "workplace/WorkplaceRules.h"
#include "workplace/ui/SoundNote.h"
#include "workplace/ui/ProbeMenu.h"

namespace talvesk::workplace {

namespace {

// A protocol tab's lines as paragraphs of plain text: a "<" or ">" of a
// finding is a character, never markup; a style above 0 is bold. The view
// shows the first line, however long the text.
void showLines(QTextEdit* view, const std::vector<std::pair<QString, bool>>& lines) {
  view->clear();
  QTextCursor c(view->document());
  QTextCharFormat plain = c.charFormat(), bold = plain;
  bold.setFontWeight(QFont::Bold);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A paragraph is started before each line except the first, so two lines give two paragraphs
    // with no empty one at either end.
    if (i > 0) c.insertBlock();
    c.insertText(lines[i].first, lines[i].second ? bold : plain);
  }
  view->moveCursor(QTextCursor::Start);
  view->ensureCursorVisible();
}

}  // namespace

// The order of creation is the order in the tool row, because the button helper appends each
// button to the layout. Everything refresh() touches (buttons, frames, tabs, m_registrations) must
// exist before the last line, which calls it.
EcgWorkView::EcgWorkView(WorkplaceModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName(QStringLiteral("FECGWork"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  PnlTopTools = new QWidget(this);
  PnlTopTools->setObjectName(QStringLiteral("PnlTopTools"));
  auto* tools = new QHBoxLayout(PnlTopTools);
  tools->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, PnlTopTools);
    b->setObjectName(QString::fromLatin1(name));
    tools->addWidget(b);
    return b;
  };
  BtnExit = button("BtnExit", QStringLiteral("Закрыть"));
  BtnPrevECG = button("BtnPrevECG", QStringLiteral("<<"));
  BtnPrevECG->setToolTip(QStringLiteral("Предыдущий пациент"));
  BtnNextECG = button("BtnNextECG", QStringLiteral(">>"));
  BtnNextECG->setToolTip(QStringLiteral("Следующий пациент"));
  BtnMaket = button("BtnMaket", QStringLiteral("Макет"));
  BtnAllLead = button("BtnAllLead", QStringLiteral("12 отв"));
  Btn6Leads = button("Btn6Leads", QStringLiteral("6 отв"));
  Btn1Lead = button("Btn1Lead", QStringLiteral("1 отв"));
  BtnCustomLeads = button("BtnCustomLeads", QStringLiteral("Выбор"));
  // The options are read once here, so captions, the button width and the tabs added further down
  // all come from the same TabCaptions value and do not follow a later change of the options.
  const TabCaptions t = tabCaptions(m_model.options().SerialAnalis, m_model.options().TermoPrinter);
  BtnDin = button("BtnDin", t.dinButton);
  if (t.dinButtonWidth > 0) BtnDin->setFixedWidth(t.dinButtonWidth);
  BtnPredDin = button("BtnPredDin", QStringLiteral("Ср. с пред."));
  BtnPredDin->setVisible(m_model.options().SerialAnalis >= 2);
  BtnSelectDin = button("BtnSelectDin", QStringLiteral("Др. дин."));
  BtnSelectDin->hide();
  // The buttons that stand for a view mode. pressModeButton() shows the current mode by checking
  // them, and setActions() enables or disables them as a group.
  m_modeButtons = {BtnMaket, BtnAllLead, Btn6Leads, Btn1Lead, BtnCustomLeads, BtnDin, BtnPredDin};
  for (QPushButton* b : m_modeButtons) b->setCheckable(true);
  ShowPred = button("ShowPred", QStringLiteral("< ЭКГ"));
  ShowNext = button("ShowNext", QStringLiteral("ЭКГ >"));
  BtnNextRecord = button("BtnNextRecord", QStringLiteral("След. пациент"));
  BtnNotSave = button("BtnNotSave", QStringLiteral("Не сохранять"));
  BtnNotSave->setToolTip(QStringLiteral("Снять ЭКГ следующего пациента не сохраняя текущую"));
  BtnReregisterEcg = button("BtnReregisterEcg", QStringLiteral("Повт.рег."));
  BtnReregisterEcg->setToolTip(QStringLiteral("Повторно зарегистрировать ЭКГ"));
  BtnWav = button("BtnWav", QString());
  BtnWav->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  BtnWav->setToolTip(QStringLiteral("New"));
  BtnWav->setEnabled(false);
  BtnXLS = button("BtnXLS", QString());
  BtnXLS->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  BtnXLS->setVisible(m_model.options().ECGOutput);
  btnHeart = button("btnHeart", QStringLiteral("\u2665"));
  btnHeart->hide();
  addLongLeadAndDebugButtons(tools);
  BtnProbes = button("BtnProbes", QStringLiteral("Пробы"));
  PMProbes = makeProbeMenu(this, [this](int type) { showStoredProbe(type); });
  BtnProbes->setMenu(PMProbes);
  BtnProbes->hide();
  BtnConsult = button("BtnConsult", QStringLiteral("Консультация"));
  BtnConsult->hide();
  // The clicked signal comes for the left button alone, so a right press has to be caught in
  // eventFilter().
  BtnConsult->installEventFilter(this);  // the right button
  connect(BtnConsult, &QPushButton::clicked, this, [this] {
    if (!busy() && consultClicked) consultClicked();
  });
  PMExperts = new QMenu(BtnConsult);
  PMExperts->setObjectName(QStringLiteral("PMExperts"));
  const std::pair<const char*, QString> experts[] = {{"N16", QStringLiteral("Функционалист")},
                                                     {"N17", QStringLiteral("Кардиолог")},
                                                     {"N18", QStringLiteral("Функционалист + кардиолог")}};
  // The hook gets a number starting from 1: the first entry has i = 0 and calls consultMenu(1),
  // the third calls consultMenu(3).
  for (int i = 0; i < 3; ++i) {
    QAction* a = PMExperts->addAction(experts[i].second);
    a->setObjectName(QString::fromLatin1(experts[i].first));
    connect(a, &QAction::triggered, this, [this, i] {
      if (!busy() && consultMenu) consultMenu(i + 1);
    });
  }
  btnInfo = button("btnInfo", QStringLiteral("Инфо"));
  connect(btnInfo, &QPushButton::clicked, this, [this] { showConnectionInfo(); });
  btnResize = button("btnResize", QString());
  connect(btnResize, &QPushButton::clicked, this, [this] { btnResizeClick(); });
  {
    // This first object gets no launcher, dialogs or recording hook; enableRecording() replaces it
    // with one that has them. It must exist already because modeInputs() reads the probe's channel
    // count and type from it for whatever mode is entered.
    WorkplaceContext& ctx = m_model.context();
    RegistrationContext r{ctx.work, ctx.loader, ctx.katalog, m_model.current(), ctx.ecg, ctx.flags, ctx.dataPath};
    r.showViewMode = [this](int mode) { showViewMode(mode); };
    m_registrations = std::make_unique<AdditionalRegistrations>(std::move(r));
  }
  // The patient's labels follow the buttons at their full text width; the
  // free room stays at the right end, so a long name is never cut to fit.
  LblFIO = new QLabel(PnlTopTools);
  LblBORN = new QLabel(PnlTopTools);
  LblSEX = new QLabel(PnlTopTools);
  lblPolicy = new QLabel(PnlTopTools);
  LblFIO->setObjectName(QStringLiteral("LblFIO"));
  LblBORN->setObjectName(QStringLiteral("LblBORN"));
  LblSEX->setObjectName(QStringLiteral("LblSEX"));
  lblPolicy->setObjectName(QStringLiteral("lblPolicy"));
  QFont bold = LblFIO->font();
  bold.setBold(true);
  LblFIO->setFont(bold);
  for (QLabel* l : {LblFIO, LblBORN, LblSEX, lblPolicy}) {
    l->installEventFilter(this);  // a double click corrects the patient data
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    tools->addWidget(l);
  }
  lblPolicy->hide();
  // The stretch has to remain the last item of the row: enableRecording() inserts its buttons at
  // count() - 1, counting on that.
  tools->addStretch(1);
  layout->addWidget(PnlTopTools);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  lblMessage->hide();
  layout->addWidget(lblMessage);
  pnlECG = new QWidget(this);
  // The frames fill the panel whenever its size changes, also when only the
  // message line above it comes or goes.
  pnlECG->installEventFilter(this);
  layout->addWidget(pnlECG, 1);
  // m_frames owns the frames and the three named pointers only refer to them: 0 is the current
  // ECG, 1 the comparison, 2 the long lead. Other methods use the indexes directly, so the order
  // must not change.
  for (auto& f : m_frames) f = std::make_unique<TraceFrame>(pnlECG);
  FrMainECG = m_frames[0].get();
  FrDinECG = m_frames[1].get();
  FrLongECG = m_frames[2].get();
  FrDinECG->widget()->hide();
  FrLongECG->widget()->hide();
  PnlProtocol = new QWidget(this);
  PnlProtocol->setObjectName(QStringLiteral("PnlProtocol"));
  auto* protocol = new QVBoxLayout(PnlProtocol);
  protocol->setContentsMargins(0, 0, 0, 0);
  auto* decision = new QHBoxLayout;
  TabDecision = new QTabBar(this);
  // A tab that is not offered is hidden, not left out. The fixed indexes used in later methods,
  // such as 1 and 2, therefore point at the same tab in every setup.
  for (int i = 0; i < kTabCount; ++i) {
    TabDecision->addTab(t.caption[static_cast<std::size_t>(i)]);
    TabDecision->setTabVisible(i, t.visible[static_cast<std::size_t>(i)]);
  }
  decision->addWidget(TabDecision, 1);
  // The findings of the first column, one after the other.
  decision->addWidget(new QLabel(QStringLiteral(" Нарушения "), this));
  RzToolButton2 = new QPushButton(QStringLiteral("<"), this);
  RzToolButton2->setObjectName(QStringLiteral("RzToolButton2"));
  RzToolButton1 = new QPushButton(QStringLiteral(">"), this);
  RzToolButton1->setObjectName(QStringLiteral("RzToolButton1"));
  decision->addWidget(RzToolButton2);
  decision->addWidget(RzToolButton1);
  // next() and previous() have already moved the navigator when showFinding() runs, so it reads
  // the new position from m_findings.
  connect(RzToolButton1, &QPushButton::clicked, this, [this] { showFinding(m_findings.next()); });
  connect(RzToolButton2, &QPushButton::clicked, this, [this] { showFinding(m_findings.previous()); });
  auto decisionButton = [&](const char* name, const QString& hint) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // The caption is the hint's first word: "Создать врачебное заключение" gives the button text
    // "Создать". A new hint must therefore begin with the word meant for the button.
    b->setText(hint.section(QLatin1Char(' '), 0, 0));
    decision->addWidget(b);
    return b;
  };
  BtnAssignDoctorDecision = decisionButton("BtnAssignDoctorDecision", QStringLiteral("Создать врачебное заключение"));
  BtnEditDoctorDecision = decisionButton("BtnEditDoctorDecision", QStringLiteral("Редактировать врачебное заключение"));
  BtnDropDoctorDecision = decisionButton("BtnDropDoctorDecision", QStringLiteral("Удалить врачебное заключение"));
  protocol->addLayout(decision);
  rvProtocol = new QTextEdit(PnlProtocol);
  rvProtocol->setReadOnly(true);
  rvProtocol->setFixedHeight(m_model.options().TermoPrinter != 0 ? 180 : 140);
  protocol->addWidget(rvProtocol);
  layout->addWidget(PnlProtocol);
  showProtocolPanel();
  pmPrintDin = new QMenu(this);
  pmPrintDin->setObjectName(QStringLiteral("pmPrintDin"));
  QAction* printDin = pmPrintDin->addAction(QStringLiteral("Печатать"));
  printDin->setObjectName(QStringLiteral("MenuItem1"));
  connect(printDin, &QAction::triggered, this, [this] { MenuItem1Click(); });
  QWidget* din = FrDinECG->widget();
  din->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(din, &QWidget::customContextMenuRequested, this, [this, din](const QPoint& at) {
    // The print menu belongs to the comparison, so it opens in the two comparison modes, 6 and 9,
    // and in no other.
    if (viewMode == 6 || viewMode == 9) pmPrintDin->popup(din->mapToGlobal(at));
  });

  connect(BtnAssignDoctorDecision, &QPushButton::clicked, this, [this] { openDecisionEditor(0); });
  connect(BtnEditDoctorDecision, &QPushButton::clicked, this, [this] { openDecisionEditor(1); });
  connect(BtnDropDoctorDecision, &QPushButton::clicked, this, [this] { dropDecision(); });
  connect(BtnSelectDin, &QPushButton::clicked, this, [this] { selectOtherComparison(); });
  connect(BtnXLS, &QPushButton::clicked, this, [this] { exportWorkbook(); });
  connect(btnHeart, &QPushButton::clicked, this, [this] { btnHeartClick(); });
  const std::pair<QPushButton*, int> modeButtons[] = {{BtnMaket, 0}, {BtnAllLead, 1}, {Btn6Leads, 2}, {Btn1Lead, 3},
                                                      {BtnCustomLeads, 4}, {BtnDin, 6}, {BtnPredDin, 9}};
  for (const auto& button : modeButtons) {
    // A copy of the number is captured, because the lambda runs long after this array and the loop
    // variable are gone.
    const int mode = button.second;
    connect(button.first, &QPushButton::clicked, this, [this, mode] {
      if (busy()) return;
      m_model.rememberWorkMode(mode);
      // A checkable button has toggled itself before clicked arrives. When the mode is refused,
      // for instance since the choice of leads was cancelled, the pressed state is put back to the
      // mode still on show.
      if (!showViewMode(mode)) pressModeButton(viewMode);
    });
  }
  // The current and the comparison ECG keep one speed, amplitude and scroll
  // position: a change on either is copied to the other while it is shown.
  for (int from = 0; from < 2; ++from) {
    trace::TraceView* a = &m_frames[from]->view();
    trace::TraceView* b = &m_frames[1 - from]->view();
    connect(a, &trace::TraceView::scaleChanged, this, [a, b] {
      // The comparison of values ends the echo: setting b makes it signal in turn, and by then
      // both are equal and nothing more is set. An inactive view is left alone, as applyModePlan()
      // gives it its scale when it is next set up.
      if (b->isActive() && b->model().Scale() != a->model().Scale()) b->setScale(a->model().Scale());
    });
    connect(a, &trace::TraceView::scanningChanged, this, [a, b] {
      if (b->isActive() && b->model().Scanning() != a->model().Scanning()) b->setScanning(a->model().Scanning());
    });
    connect(a, &trace::TraceView::scrollChanged, this, [b](int position) {
      if (b->isActive() && b->scrollPosition() != position) b->setScrollPosition(position);
    });
    // Scrolled up or down, the other half follows when it scrolls too, so
    // the rows of both halves (and their captions) stay in line.
    connect(a, &trace::TraceView::verticalScrollChanged, this, [b](int position) {
      if (b->isActive()) b->setVerticalScrollPosition(position);
    });
  }
  auto doubleClick = [this](bool comparisonView) {
    if (showComparisonDecision && !busy()) showComparisonDecision(comparisonView, viewMode);
  };
  connect(&m_frames[0]->view(), &trace::TraceView::doubleClicked, this, [doubleClick] { doubleClick(false); });
  connect(&m_frames[1]->view(), &trace::TraceView::doubleClicked, this, [doubleClick] { doubleClick(true); });
  connect(TabDecision, &QTabBar::currentChanged, this, [this](int tab) {
    if (busy()) return;
    m_model.TabDecisionChange(tab);
    fillProtocol();
  });
  // The model decides whether the study may be left. Unless it answers Closed, the view stays as
  // it is and no signal goes out.
  connect(BtnExit, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnExitClick() == WorkplaceModel::ExitResult::Closed) emit closed();
  });
  connect(BtnNextRecord, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnNextRecordClick() == WorkplaceModel::ExitResult::Closed) emit closed();
  });
  connect(BtnNotSave, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnNotSaveClick()) emit closed();
  });
  connect(BtnReregisterEcg, &QPushButton::clicked, this, [this] {
    if (busy()) return;
    m_model.BtnReregisterEcgClick();
    emit closed();
  });
  // The button is off during the call and comes back only if the sound file is still there
  // afterwards.
  connect(BtnWav, &QPushButton::clicked, this, [this] {
    BtnWav->setEnabled(false);
    PlayWaveFile(m_model.context().dataPath / "data.wav");
    BtnWav->setEnabled(soundNoteReady());
  });
  connect(BtnNextECG, &QPushButton::clicked, this, [this] { move(true); });
  connect(BtnPrevECG, &QPushButton::clicked, this, [this] { move(false); });
  // The model moves to the earlier or later comparison ECG; the study itself stays, so select()
  // gets -1 and runs it again against the new comparison.
  auto comparisonStep = [this](bool earlier) {
    if (busy()) return;
    try {
      if (earlier ? m_model.ShowPredClick() : m_model.ShowNextClick()) select(-1, false);
    } catch (const std::exception& e) {
      reportFailure(e);
    }
  };
  connect(ShowPred, &QPushButton::clicked, this, [comparisonStep] { comparisonStep(true); });
  connect(ShowNext, &QPushButton::clicked, this, [comparisonStep] { comparisonStep(false); });
  refresh();
}

// A measurement under way is waited for: destroying a QThread that still runs ends the program,
// and the worker reads the knowledge base by reference. finish() clears the pointer, so a thread
// it has already passed to deleteLater() is not deleted twice.
EcgWorkView::~EcgWorkView() {
  if (m_worker) {
    m_worker->wait();
    delete m_worker;
  }
}

// The current study goes to a workbook; its selection runs again on this
// thread, as the export selects every study it writes.
void EcgWorkView::exportWorkbook() {
  // A PacientNum of 0 means that no study is open, here and throughout this view.
  if (busy() || !m_model.current().PacientNum) return;
  exportStudies({static_cast<int>(m_model.current().PacientNum)});
}

void EcgWorkView::exportStudies(const std::vector<int>& studies) {
  if (busy() || studies.empty()) return;
  WorkplaceExportSource source(m_model);
  const ExportResult r = WorkbookExport(source, paths::programDir()).ExportToExcel(studies);
  // The export selects its studies through the same model the view shows, so the whole view is set
  // from the model again, whether the export succeeded or not.
  refresh();
  if (m_model.context().message) m_model.context().message(r.ok ? QString::fromUtf8(journal::kExportDone) : r.error);
}

// The text goes to two places: the line above the traces, where it stays until a later selection
// replaces or hides it, and the message hook if one is set.
void EcgWorkView::reportFailure(const std::exception& e) {
  lblMessage->setText(QString::fromUtf8(e.what()));
  lblMessage->show();
  if (m_model.context().message) m_model.context().message(QString::fromUtf8(e.what()));
}

// Returns true as soon as the measurement has started, not when it is done; the end is told by
// selectionDone. False means that nothing was started, because of a running measurement or a
// failure in beginSelect(), and then no signal follows. A studyId of -1 stands for the study
// already open.
bool EcgWorkView::select(int studyId, bool full) {
  if (busy()) return false;
  // Shared ownership, because the worker's lambda and the finished handler both outlive this call
  // and use the same input and outcome.
  auto input = std::make_shared<AnalysisInput>();
  try {
    *input = m_model.beginSelect(studyId, full);
  } catch (const std::exception& e) {
    reportFailure(e);
    return false;
  }
  lblMessage->setText(QStringLiteral("Анализ ЭКГ..."));
  lblMessage->show();
  // The traces are loaded before the measurement starts, so the ECG can be looked at while its
  // analysis is still running.
  FrMainECG->LoadPacientECG(&m_model.current());
  if (longLeads) longLeads->resetView();  // the long lead of a new selection is smoothed anew
  const conclusion::KnowledgeBase& kb = m_model.context().kb;
  auto outcome = std::make_shared<AnalysisOutcome>();
  // The measurement works on its own work area and on the snapshot only; a
  // debug build keeps the work area for its analysis tables.
  std::shared_ptr<analysis::WorkArea> wa = analysis::makeWorkArea();
  if (IsDebugBuild()) {
    m_lastWorkArea = wa;
    m_lastInput = input;
  }
  // The worker must not touch the model or a widget. An exception leaving the thread's function
  // would end the program, so it is logged and replaced by refusedOutcome(); finish() thus gets an
  // outcome in either case. The knowledge base is captured by reference and must stay alive and
  // unchanged until the thread ends.
  m_worker = QThread::create([input, outcome, &kb, wa] {
    try {
      *outcome = AnalisECG(*wa, *input, kb);
    } catch (const std::exception& e) {
      MyExceptionLog().Add(std::string("(AnalisECG) ") + e.what());
      *outcome = refusedOutcome();
    }
  });
  // The number is fixed now: with study 512 open, -1 becomes 512, and finish() never sees the -1.
  const int id = studyId == -1 ? static_cast<int>(m_model.current().PacientNum) : studyId;
  // With this view as the receiver, the handler is queued to the view's own thread and runs after
  // the worker has ended. That is why the outcome can be read without a lock and widgets may be
  // used.
  connect(m_worker, &QThread::finished, this, [this, id, input, outcome, wa] {
    m_model.keepWorkArea(wa);
    finish(id, input, outcome);
  });
  setActions(false);
  m_worker->start();
  return true;
}

void EcgWorkView::finish(int studyId, std::shared_ptr<AnalysisInput> input, std::shared_ptr<AnalysisOutcome> outcome) {
  // The call comes from this thread object's own signal, so it is deleted later, from the event
  // loop, instead of here.
  m_worker->deleteLater();
  m_worker = nullptr;
  lblMessage->hide();
  m_model.takeWorkSamples(*input);
  try {
    // A failure is reported but does not end the method: refresh() must still enable the buttons
    // that select() switched off, and those waiting for selectionDone must still get it.
    m_model.finishSelect(studyId, *outcome);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
  if (outcome->failed) {
    // The reason line the measurement wrote, above the traces.
    const auto lines = m_model.protocolLines(0);
    QString reason = QStringLiteral("Отказ от анализа");
    // Takes the first line of tab 0 that has text and does not mention "ЧСС". For the lines "",
    // "ЧСС 72", " Шум " it would show "Шум"; if no line fits, the general text above stays.
    for (const auto& l : lines)
      if (!l.text.empty() && l.text.find("ЧСС") == std::string::npos) {
        reason = QString::fromStdString(l.text).trimmed();
        break;
      }
    lblMessage->setText(reason);
    lblMessage->show();
  }
  refresh();
  // The request is set by selectOtherComparison() and serves one selection, so it is cleared
  // before use. It comes after refresh(), which has just entered the earlier mode again and would
  // otherwise undo the switch to 6.
  if (m_showComparisonAfterSelection) {
    m_showComparisonAfterSelection = false;
    showViewMode(6);
  }
  // Sent last, so that a receiver finds the model, buttons and traces settled; showArrivedAnswer()
  // relies on this when it was put off.
  emit selectionDone();
}

void EcgWorkView::btnHeartClick() {
  // Nothing to analyse without cycles in the first column.
  if (busy() || !openAlternans || !alternansInput(m_model)) return;
  // The link lives for the duration of this call, so openAlternans must not keep a reference to it
  // after returning.
  WorkplaceAlternans link(m_model);
  openAlternans(link, this);
  if (link.visited()) {
    // The window visited other studies and opened this one again.
    FrMainECG->LoadPacientECG(&m_model.current());
    refresh();
  }
}

bool EcgWorkView::soundNoteReady() const {
  // The overload with an error code answers false for a folder that cannot be read, where the
  // other one would throw.
  std::error_code ec;
  return !m_model.context().flags.SyncRun && std::filesystem::exists(m_model.context().dataPath / "data.wav", ec);
}

// Switches the buttons as a group without asking the model what is allowed; refresh() corrects
// single buttons afterwards. BtnProbes and BtnConsult are not in the list: they stay enabled
// during a measurement and their handlers test busy() instead.
void EcgWorkView::setActions(bool on) {
  for (QPushButton* b : {BtnExit, BtnPrevECG, BtnNextECG, BtnNextRecord, BtnNotSave, BtnReregisterEcg, ShowPred, ShowNext, BtnSelectDin,
                         BtnXLS, btnHeart, BtnAssignDoctorDecision, BtnEditDoctorDecision, BtnDropDoctorDecision})
    b->setEnabled(on);
  for (QPushButton* b : m_modeButtons) b->setEnabled(on);
}

// Can be called with or without an open study, and the constructor does so before anything has
// been selected. It must not run during a measurement, because it enables the buttons again.
void EcgWorkView::refresh() {
  const TPacientInfo& r = m_model.current();
  m_findings.reset(m_model.lastOutcome().AbnormalCycles);
  LblFIO->setText(QStringLiteral(" ") + QString::fromStdString(r.FIO()) + QStringLiteral(" "));
  LblSEX->setText(QStringLiteral(" ") + QString::fromStdString(r.SexS()) + QStringLiteral(" "));
  // The full birth year is preferred, and BirthYear() stands in when it is not positive. A full
  // year of 1956 gives " 1956 г.р."; without a study the label is empty.
  LblBORN->setText(r.PacientNum ? QStringLiteral(" %1 г.р.").arg(r.FullBirthYear() > 0 ? r.FullBirthYear() : r.BirthYear())
                                : QString());
  const QString policy = QString::fromStdString(r.PolicyNum()).trimmed();
  lblPolicy->setText(policy);
  lblPolicy->setVisible(!policy.isEmpty());
  const app::WorkplaceFlags& f = m_model.context().flags;
  ShowContext s;
  // A view that has no width yet counts as 1280 wide, and a narrow one as at least 1025: 800
  // becomes 1025, while 1400 stays 1400.
  s.screenWidth = width() > 0 ? std::max(width(), 1025) : 1280;
  s.EntryKind = f.EntryKind;
  s.LegacyRecordMode = f.LegacyRecordMode;
  s.DataFolderMode = f.DataFolderMode;
  s.SingleRecordMode = m_model.context().singleRecordMode;
  const ToolState t = toolState(s);
  // The planned height is a lower bound. If the buttons need more, say 36 where 30 was planned,
  // the row gets 36 and nothing is cut off.
  PnlTopTools->setFixedHeight(std::max(t.PnlTopToolsHeight, PnlTopTools->sizeHint().height()));
  BtnPrevECG->setVisible(t.BtnPrevECG);
  BtnNextECG->setVisible(t.BtnNextECG);
  BtnNextRecord->setVisible(t.BtnNextRecordVisible);
  BtnNotSave->setVisible(t.BtnNotSaveVisible);
  BtnReregisterEcg->setVisible(t.BtnReregisterEcg);
  BtnAllLead->setVisible(t.BtnAllLead);
  Btn6Leads->setVisible(t.Btn6Leads);
  Btn1Lead->setVisible(t.Btn1Lead);
  BtnCustomLeads->setVisible(t.BtnCustomLeads);
  // Without a consultation hook the button would do nothing, so it stays hidden. A hook assigned
  // after construction makes it appear at the next refresh().
  BtnConsult->setVisible(t.BtnConsult && static_cast<bool>(consultClicked));
  // Everything is enabled first and then limited one by one from the model's state. Moved further
  // down, this call would enable buttons that the model has just refused.
  setActions(true);
  BtnWav->setEnabled(soundNoteReady());
  const TabStates& tabs = m_model.tabs();
  const bool withComparison = m_model.comparison().PacientNum > 0;
  BtnMaket->setVisible(r.PacientNum == 0 || leadsCount(r) == 12);
  BtnDin->setEnabled(tabs.BtnDin);
  BtnPredDin->setEnabled(tabs.BtnPredDin);
  BtnSelectDin->setVisible(!f.DataFolderMode && r.PacientNum != 0);
  BtnSelectDin->setEnabled(tabs.BtnSelectDin);
  BtnProbes->setVisible(r.PacientNum != 0 && showProbeKinds(PMProbes, m_model.context().katalog.ProbeKinds));
  BtnEditDoctorDecision->setEnabled(tabs.BtnEditDoctorDecision);
  BtnDropDoctorDecision->setEnabled(tabs.BtnDropDoctorDecision);
  ShowPred->setEnabled(m_model.ShowPredEnabled);
  ShowNext->setEnabled(m_model.ShowNextEnabled);
  ShowPred->setVisible(m_model.options().SerialAnalis >= 2 || (withComparison && m_model.studies().PacientStudyCount() > 2));
  updateLongLeadButtons();
  // isVisibleTo() tells whether the button would show within its panel. isVisible() would be false
  // as long as the window itself is not on screen, as during construction.
  ShowNext->setVisible(ShowPred->isVisibleTo(PnlTopTools));
  // Setting tabs from code would otherwise emit currentChanged and make the model treat it as a
  // user's choice. With the signals blocked the protocol does not follow by itself, hence the
  // fillProtocol() call below.
  const QSignalBlocker block(TabDecision);
  for (int i = 0; i < kTabCount; ++i) TabDecision->setTabEnabled(i, tabs.enabled[static_cast<std::size_t>(i)]);
  TabDecision->setCurrentIndex(tabs.shown);
  fillProtocol();
  // With no study there is no mode to enter: the frames are emptied, arranged, and the method ends
  // here.
  if (!r.PacientNum) {
    for (auto& frame : m_frames) frame->LoadPacientECG(nullptr);
    arrange();
    return;
  }
  // The mode shown goes on with the new records; a comparison mode without
  // a comparison ECG shows all leads instead.
  int mode = viewMode;
  if ((mode == 6 || mode == 9) && !withComparison) mode = 1;
  if (mode == 5) mode = 1;  // the probe shown belonged to the study before
  // In showViewMode() these two modes ask the user for leads. Here the plan is made with the leads
  // already on show, so the dialog does not come up again after each selection.
  if (mode == 3 || mode == 4) {
    trace::ModeInputs in = modeInputs(mode);
    if (auto plan = trace::planViewMode(in, m_frames[0]->view().model().ShownLeads())) applyModePlan(mode, *plan);
  } else if (!showViewMode(mode)) {
    // All leads are the fallback when the earlier mode cannot be entered for the new record.
    showViewMode(1);
  }
}

// Counts the filled places 1 to 12 of the header; place 0 is not looked at. A record with positive
// entries in six of these places gives 6.
int EcgWorkView::leadsCount(const TPacientInfo& r) {
  int n = 0;
  for (int w = 1; w <= 12; ++w) n += r.LeadList[static_cast<std::size_t>(w)] > 0 ? 1 : 0;
  return n;
}

// The previous mode and lead mask are read from the view as it stands, so this must be called
// before applyModePlan() overwrites both.
trace::ModeInputs EcgWorkView::modeInputs(int mode) {
  const TPacientInfo& r = m_model.current();
  const WorkplaceOptions& o = m_model.options();
  trace::ModeInputs in;
  in.mode = mode;
  in.previousMode = viewMode;
  in.previousMask = m_frames[0]->view().model().ShownLeads();
  in.header = r.LeadList;
  in.comparisonHeader = m_model.comparison().LeadList;
  // Exactly six leads give 6 and any other count gives 12, so a record of three leads is planned
  // like one of twelve.
  in.mainChannels = leadsCount(r) == 6 ? 6 : 12;
  in.neb = r.Neb;
  in.grright = o.grright;
  in.fullDopProbes = o.FullDopProbes;
  in.scale = o.scale;
  in.scanning = o.scanning;
  in.longscale = o.longscale;
  in.longscanning = o.longscanning;
  in.probeLeadCount = m_registrations->ProbeChannelCount;
  in.additRegType = m_registrations->AdditRegType;
  return in;
}

void EcgWorkView::btnResizeClick() {
  // isHidden() reports the panel's own state even while the window is not on screen, so the toggle
  // is right at any time. The icon is chosen after the change and reads the new state.
  PnlProtocol->setVisible(PnlProtocol->isHidden());
  // The arrow points where a click moves the panel.
  btnResize->setIcon(style()->standardIcon(PnlProtocol->isHidden() ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
}

void EcgWorkView::showProtocolPanel() {
  PnlProtocol->show();
  btnResize->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
}

void EcgWorkView::MenuItem1Click() {
  const int comparison = static_cast<int>(m_model.comparison().PacientNum);
  if (!busy() && comparison > 0 && printComparison) printComparison(comparison);
}

// Enters a mode and tells whether that worked. False means no study, no comparison ECG for mode 6
// or 9, no plan, a refused long lead or no leads chosen; in those cases viewMode and the pressed
// button are left as they were, and callers fall back on them. A plan with keepFrames also gives
// true, without going through applyModePlan().
bool EcgWorkView::showViewMode(int mode) {
  if (!m_model.current().PacientNum) return false;
  const bool comparisonMode = mode == 6 || mode == 9;
  if (comparisonMode && m_model.comparison().PacientNum == 0) return false;
  const trace::ModeInputs in = modeInputs(mode);
  std::optional<trace::ModePlan> plan = trace::planViewMode(in);
  if (!plan) return false;
  m_model.context().flags.LastViewMode = mode;
  if (mode == 7 || mode == 8 || mode == 12 || mode == 18) {
    if (!prepareLongLeadMode(mode)) return false;
  }
  if (plan->keepFrames) return true;
  if (plan->asksLeads) {
    // A single lead starts from the mask shown so far, several leads from the mask the plan
    // proposes. A missing chooseLeads hook counts as a cancelled dialog.
    const std::optional<trace::TLeadsMask> chosen =
        chooseLeads ? chooseLeads(plan->singleLead, plan->singleLead ? oneLeadStart(in.previousMask) : plan->dialogMask)
                    : std::nullopt;
    if (!chosen) return false;
    // The second plan uses the same inputs as the first, so it still rests on the mode and mask
    // from before the dialog.
    plan = trace::planViewMode(in, *chosen);
    if (!plan) return false;
  }
  applyModePlan(mode, *plan);
  // A step is possible when both the mode and the model allow it. This has to follow
  // applyModePlan(), since ComparisonIndex() and the study count alone do not tell what the model
  // has enabled.
  const ComparisonSteps steps = comparisonStepsInMode(mode, m_model.ComparisonIndex(), m_model.studies().PacientStudyCount());
  ShowPred->setEnabled(steps.ShowPred && m_model.ShowPredEnabled);
  ShowNext->setEnabled(steps.ShowNext && m_model.ShowNextEnabled);
  return true;
}

// Carries out a plan in a fixed order: load and set up the views, arrange them, then activate
// them. viewMode is set first because arrange() reads it.
void EcgWorkView::applyModePlan(int mode, const trace::ModePlan& plan) {
  viewMode = mode;
  pressModeButton(mode);
  const TPacientInfo& current = m_model.current();
  const TPacientInfo& comparison = m_model.comparison();
  trace::TraceView& mainView = m_frames[0]->view();
  // Each view is set up while inactive and drawn once when activated.
  auto setUp = [&](trace::TraceView& v, const trace::FramePlan& p) {
    v.setActive(false);
    if (!p.visible) {
      v.hide();
      return;
    }
    trace::LoadExtras extras;
    extras.DisplayMode = mode;
    // For this load kind the probe's samples, channel count and type come from m_registrations, in
    // addition to the study record.
    if (p.loadKind == 3) {
      extras.ProbeSamples = &m_registrations->ProbeSamples();
      extras.ProbeLeadCount = m_registrations->ProbeChannelCount;
      extras.AdditRegType = m_registrations->AdditRegType;
      extras.AdditRegName = std::string(TestRecordName(m_registrations->AdditRegType));
    }
    v.loadPacientECG(p.comparisonRecord ? comparison : current, p.loadKind, extras);
    v.model().ECGTwoColumns = p.twoColumns;
    v.showLeads(p.leads);
    v.setGraphMode(p.graphMode);
    // Scale and scanning are optional in the plan; where one is absent, the view keeps the value
    // it has.
    if (p.scale) v.setScale(*p.scale);
    if (p.scanning) v.setScanning(*p.scanning);
    v.setShowComment(p.showComment);
    if (p.copyShowCssRR) v.setShowCSS_RR(mainView.model().ShowCSS_RR);
    v.show();
  };
  // The main view goes first, because the other two may copy its ShowCSS_RR setting.
  setUp(mainView, plan.main);
  setUp(m_frames[1]->view(), plan.din);
  setUp(m_frames[2]->view(), plan.longLead);
  // Placed after the views are shown or hidden, which decides the layout, and before they are
  // activated, so that each is drawn at its final size.
  arrange();
  // The first half drawn of a comparison keeps the baseline the other half
  // uses; a single-lead pair is drawn comparison first.
  const bool dinFirst = (mode == 6 || mode == 9) && current.LeadList[1] == 11 && comparison.LeadList[2] == 11;
  // A hidden view is passed false here and so remains inactive; the links between the two halves
  // skip it by that state.
  auto activate = [](trace::TraceView& v) { v.setActive(!v.isHidden()); };
  if (dinFirst) activate(m_frames[1]->view());
  activate(mainView);
  if (!dinFirst) activate(m_frames[1]->view());
  activate(m_frames[2]->view());
}

void EcgWorkView::enableRecording(RecordingHooks hooks, const platform::ProgramLauncher& launcher) {
  // The hooks are stored before use because the context below borrows the dialogs as a plain
  // pointer into this member. The launcher is borrowed too and must outlive the registrations.
  m_recording = std::move(hooks);
  WorkplaceContext& ctx = m_model.context();
  RegistrationContext r{ctx.work, ctx.loader, ctx.katalog, m_model.current(), ctx.ecg, ctx.flags, ctx.dataPath};
  r.launcher = &launcher;
  r.record = m_recording.record;
  r.dialogs = m_recording.dialogs.get();
  r.UseLeadsMask = m_recording.UseLeadsMask;
  r.TestLeads = m_recording.TestLeads;
  r.nehbOnChest = m_recording.nehbOnChest;
  r.queueTimer = m_recording.queueTimer;
  r.showViewMode = [this](int mode) { showViewMode(mode); };
  // Takes the place of the object made in the constructor. The mode and probe code reads
  // m_registrations at each use, so it works with the new one from here on.
  m_registrations = std::make_unique<AdditionalRegistrations>(std::move(r));

  auto* tools = PnlTopTools->layout();
  const auto menuButton = [this, tools](QPushButton*& button, QMenu*& menu, const char* name, const QString& caption,
                                        const char* menuName) {
    button = new QPushButton(caption, PnlTopTools);
    button->setObjectName(QString::fromLatin1(name));
    menu = new QMenu(button);
    menu->setObjectName(QString::fromLatin1(menuName));
    button->setMenu(menu);
    // With 30 items the stretch is at index 29; inserting there puts the button before it and
    // moves the stretch to 30. A second button lands after the first, and the free room stays at
    // the right.
    if (auto* box = qobject_cast<QBoxLayout*>(tools)) box->insertWidget(box->count() - 1, button);  // before the stretch
    else tools->addWidget(button);
  };
  // The last argument is the kind of recording, not a position in the menu: the second entry,
  // "BtnLong1m", passes 4.
  const auto item = [this](QMenu* menu, const char* name, const QString& caption, int kind) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, kind] { recordAdditional(kind); });
  };
  menuButton(BtnAdditTests, PMAddLeads, "BtnAdditTests", QStringLiteral("Доп.отв."), "PMAddLeads");
  item(PMAddLeads, "BtnLong30s", QStringLiteral("Длит. отв. 30 сек"), 3);
  item(PMAddLeads, "BtnLong1m", QStringLiteral("Длит. отв. 1 мин"), 4);
  item(PMAddLeads, "BtnBreath", QStringLiteral("На вдохе"), 6);
  item(PMAddLeads, "btnVydoh", QStringLiteral("На выдохе"), 13);
  item(PMAddLeads, "BtnNEB", QStringLiteral("По Нэбу"), 7);
  item(PMAddLeads, "BtnHighChestLeads", QStringLiteral("Высокие грудные"), 8);
  item(PMAddLeads, "BtnRightChestLeads", QStringLiteral("Правые грудные"), 9);
  item(PMAddLeads, "BtnHyperventSign", QStringLiteral("Гипервентиляционная проба"), 10);
  item(PMAddLeads, "BtnOrthostaticSign", QStringLiteral("Ортостатическая проба"), 11);
  item(PMAddLeads, "btnLeadsV7V8V9", QStringLiteral("Отведения V7-V9"), 20);
  item(PMAddLeads, "BtnLeadsV1V6", QStringLiteral("Отведения V1-V6"), 21);
  item(PMAddLeads, "N20", QStringLiteral("После физ.нагрузки"), 24);
  item(PMAddLeads, "N21", QStringLiteral("На 2 ребра ниже"), 25);
  menuButton(BtnHolter, PMHolterLeads, "BtnHolter", QStringLiteral("Монитор"), "PMHolterLeads");
  item(PMHolterLeads, "N31", QStringLiteral("Холтер 3"), 12);
  item(PMHolterLeads, "N122", QStringLiteral("Холтер 12"), 18);
}

// One handler serves every entry of both recording menus; the kind tells them apart. A refusal
// with an empty error text is passed over in silence.
void EcgWorkView::recordAdditional(int kind) {
  if (busy()) return;
  QString error;
  if (!m_registrations->BtnLong30sClick(kind, &error) && !error.isEmpty() && m_model.context().message)
    m_model.context().message(error);
}

// As with recording, only a refusal that brings a text is reported. The registrations can change
// the view through the showViewMode hook they were given.
void EcgWorkView::showStoredProbe(int type) {
  if (busy()) return;
  QString error;
  if (!m_registrations->BtnInspClick(type, &error) && !error.isEmpty() && m_model.context().message)
    m_model.context().message(error);
}

// The commands object is made for this one call and gets copies of the settings it needs, so it
// leaves no state behind in the view.
void EcgWorkView::showConnectionInfo() {
  const WorkplaceContext& ctx = m_model.context();
  CommandHooks hooks;
  hooks.dataPath = ctx.dataPath;
  hooks.work = ctx.work;
  hooks.message = ctx.message;
  hooks.ServerIP = m_model.options().ServerIP;
  hooks.ServerPort = m_model.options().ServerPort;
  hooks.probeServerPort = [](const std::string& host, int port) {
    return archive::ProbeServerPort(QString::fromStdString(host), static_cast<quint16>(port));
  };
  try {
    WorkplaceCommands(std::move(hooks)).btnInfoClick();
  } catch (const std::exception& e) {
    reportFailure(e);
  }
}

// Works on the main and the long lead view. The comparison is left out because the findings are
// those of the current ECG.
void EcgWorkView::showFinding(FindingsNavigator::Action action) {
  trace::TraceView* views[] = {&m_frames[0]->view(), &m_frames[2]->view()};
  // The R position of a cycle of the first column (x6: int16 per cycle).
  const auto& x6 = m_model.lastOutcome().x6;
  const int cycle = m_findings.shownCycle();
  int sample = 0;
  // Cycles count from 1 and take two bytes each, low byte first: cycle 3 uses bytes 4 and 5, and
  // the bytes 0x2C 0x01 give sample 300. The test requires both bytes to be present; for a cycle
  // outside the data the sample stays 0.
  if (cycle >= 1 && static_cast<std::size_t>(cycle) * 2 <= x6.size())
    sample = static_cast<std::int16_t>(x6[static_cast<std::size_t>(cycle - 1) * 2] |
                                       (x6[static_cast<std::size_t>(cycle - 1) * 2 + 1] << 8));
  for (trace::TraceView* v : views) {
    switch (action) {
      case FindingsNavigator::Action::ShowFinding: v->showFindingMarker(sample); break;
      case FindingsNavigator::Action::HideAtEnd:
        v->hideFindingMarker();
        v->setScrollPosition(v->model().scrollMaximum());
        break;
      case FindingsNavigator::Action::HideAtStart:
        v->hideFindingMarker();
        v->setScrollPosition(0);
        break;
      case FindingsNavigator::Action::Nothing: break;
    }
  }
}

void EcgWorkView::pressModeButton(int mode) {
  const ModeButton pressed = modeButton(mode);
  const std::pair<QPushButton*, ModeButton> buttons[] = {
      {BtnMaket, ModeButton::Maket},     {BtnAllLead, ModeButton::AllLead},         {Btn6Leads, ModeButton::SixLeads},
      {Btn1Lead, ModeButton::OneLead},   {BtnCustomLeads, ModeButton::CustomLeads}, {BtnDin, ModeButton::Din},
      {BtnPredDin, ModeButton::PredDin}};
  // setChecked() does not emit clicked, so pressing a button from here does not start a change of
  // mode. If the mode maps to none of the listed kinds, all of them are released.
  for (const auto& [b, kind] : buttons) b->setChecked(kind == pressed);
  // In mode 6 of a series whose base study is the previous one, both comparison buttons are pressed.
  if (mode == 6 && m_model.BaseStudyID == m_model.PrevStudyID && m_model.options().SerialAnalis >= 2) BtnPredDin->setChecked(true);
}

// Mode 0 creates a conclusion and mode 1 edits the stored one. After a failure the lower part
// still runs, so tabs and buttons match whatever state the model has reached.
void EcgWorkView::openDecisionEditor(int mode) {
  if (busy() || !editDoctorDecision) return;
  try {
    m_model.DoctorDecisionOpening(mode);
    if (mode == 0) {
      // The doctor writes beside the computer's own conclusion.
      const QSignalBlocker block(TabDecision);
      std::vector<std::pair<QString, bool>> lines;
      for (const auto& line : m_model.protocolLines(0)) lines.emplace_back(QString::fromStdString(line.text), false);
      showLines(rvProtocol, lines);
    }
    // The editor's answer goes straight back to the model, also when nothing was saved, so that
    // DoctorDecisionOpening() is followed by its counterpart unless something throws.
    const bool saved = editDoctorDecision(mode, m_model.tabs().enabled[1]);
    m_model.DoctorDecisionEdited(saved);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
  const TabStates& tabs = m_model.tabs();
  {
    const QSignalBlocker block(TabDecision);
    TabDecision->setTabEnabled(1, tabs.enabled[1]);
    TabDecision->setCurrentIndex(tabs.shown);
  }
  BtnEditDoctorDecision->setEnabled(tabs.BtnEditDoctorDecision);
  BtnDropDoctorDecision->setEnabled(tabs.BtnDropDoctorDecision);
  // With the bar's signals blocked above, the model is told by hand, and it gets the tab the bar
  // really shows.
  m_model.TabDecisionChange(TabDecision->currentIndex());
  fillProtocol();
  if (mode == 1) {
    // What the protocol view shows after an edit is left as "str.html" in the
    // working folder.
    QFile html(QDir::current().filePath(QStringLiteral("str.html")));
    // Each edit replaces the previous file. If it cannot be opened, the step is skipped without a
    // message.
    if (html.open(QIODevice::WriteOnly | QIODevice::Truncate)) html.write(rvProtocol->toHtml().toUtf8());
  }
}

void EcgWorkView::dropDecision() {
  if (busy()) return;
  try {
    // False means that the model dropped nothing, so tabs and buttons keep their state.
    if (!m_model.BtnDropDoctorDecisionClick()) return;
  } catch (const std::exception& e) {
    reportFailure(e);
    return;
  }
  const TabStates& tabs = m_model.tabs();
  {
    const QSignalBlocker block(TabDecision);
    TabDecision->setTabEnabled(1, false);
    TabDecision->setCurrentIndex(tabs.shown);
  }
  BtnEditDoctorDecision->setEnabled(false);
  BtnDropDoctorDecision->setEnabled(false);
  fillProtocol();
}

void EcgWorkView::showArrivedAnswer() {
  // While busy, the call is put off to the end of the selection. The connection serves once; if
  // another measurement is running by then, the method simply registers itself again.
  if (busy()) {
    // The record is the measurement's until it ends.
    connect(this, &EcgWorkView::selectionDone, this, [this] { showArrivedAnswer(); }, Qt::SingleShotConnection);
    return;
  }
  try {
    m_model.AnswerArrived();
  } catch (const std::exception& e) {
    reportFailure(e);
    return;
  }
  const TabStates& tabs = m_model.tabs();
  {
    const QSignalBlocker block(TabDecision);
    // The tab may have been hidden by the setup in the constructor, and enabling it alone would
    // not bring it into view.
    TabDecision->setTabVisible(1, true);
    TabDecision->setTabEnabled(1, true);
    TabDecision->setCurrentIndex(tabs.shown);
  }
  BtnEditDoctorDecision->setEnabled(tabs.BtnEditDoctorDecision);
  BtnDropDoctorDecision->setEnabled(tabs.BtnDropDoctorDecision);
  m_model.TabDecisionChange(TabDecision->currentIndex());
  fillProtocol();
}

void EcgWorkView::selectOtherComparison() {
  if (busy()) return;
  try {
    // Without a new comparison there is nothing to measure; just the comparison button and tab 2
    // are brought in line with the model.
    if (!m_model.BtnSelectDinClick()) {
      BtnDin->setEnabled(m_model.tabs().BtnDin);
      TabDecision->setTabEnabled(2, m_model.tabs().enabled[2]);
      return;
    }
  } catch (const std::exception& e) {
    reportFailure(e);
    return;
  }
  // Below 2 the user is taken to the comparison once the measurement is over: finish() sees the
  // request and enters mode 6. From 2 on, the mode on show is kept.
  m_showComparisonAfterSelection = m_model.options().SerialAnalis < 2;
  select(-1, false);
}

void EcgWorkView::fillProtocol() {
  rvProtocol->clear();
  const int tab = TabDecision->currentIndex();
  // The parameter table writes itself into the document, so it bypasses the list of lines and
  // needs its own return to the top.
  if (tabContent(tab, m_model.options().SerialAnalis) == TabContent::ParameterTable) {
    m_model.parameterTable().fill(*rvProtocol->document());
    rvProtocol->moveCursor(QTextCursor::Start);
    return;
  }
  std::vector<std::pair<QString, bool>> lines;
  for (const auto& line : m_model.protocolLines(tab)) {
    QString text = QString::fromStdString(line.text);
    if (tabContent(tab, m_model.options().SerialAnalis) == TabContent::DoctorConclusion) {
      // The doctor's conclusion is kept in its stored document form; the
      // protocol shows its text.
      QTextDocument doc;
      // If the bytes do not load as a document, the line's text is shown as it is stored.
      if (conclusionui::loadDocumentBytes(doc, line.text, {})) text = doc.toPlainText();
    }
    // Style 0 is plain; 1 and above are bold.
    lines.emplace_back(text, line.style >= 1);
  }
  showLines(rvProtocol, lines);
}

// Computes the frames' places from the panel's present size and from which frames are hidden.
// isHidden() is used because isVisible() would be false for all three until the window is on
// screen. It has to be called again whenever one of these changes.
void EcgWorkView::arrange() {
  FrameInputs in;
  in.viewMode = viewMode;
  in.W = pnlECG->width();
  in.H = pnlECG->height();
  in.mainVisible = !FrMainECG->widget()->isHidden();
  in.dinVisible = !FrDinECG->widget()->isHidden();
  in.longVisible = !FrLongECG->widget()->isHidden();
  in.longPixelsPerCm = m_frames[2]->view().model().DotsPerCentimeterFor(in.W, trace::TECGGraphMode::gmFull);
  in.FullDopProbes = m_model.options().FullDopProbes;
  const FramePlacement p = ArrangeFrames(in);
  auto put = [](ITraceFrame* f, const FrameRect& r) {
    // A frame for which no place was planned keeps its old geometry.
    if (r.placed) f->widget()->setGeometry(r.left, r.top, r.width, r.height);
  };
  put(FrMainECG, p.main);
  put(FrDinECG, p.din);
  put(FrLongECG, p.longStrip);
  m_frames[1]->view().setShowScaleButtons(p.dinScaleButtons);
}

void EcgWorkView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
}

void EcgWorkView::keyPressEvent(QKeyEvent* e) {
  if (keyAction(e->key(), m_model.options().ExtrMode) == KeyAction::Exit) {
    // The key goes through the button, so a disabled BtnExit ignores it and the same checks apply
    // as for a click.
    BtnExit->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool EcgWorkView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BtnConsult && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The press is swallowed when nothing may be sent, so that the button does not react to it at
    // all.
    if (busy() || !BtnConsult->isEnabled()) return true;
    // With selectCardiolog set, the menu opens at the pointer and the sending follows from the
    // chosen entry; otherwise the command runs at once.
    if (selectCardiolog) {
      PMExperts->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    } else {
      CommandHooks hooks;
      hooks.sendToConsultation = [this] {
        if (consultChoosing) consultChoosing();
        BtnConsult->setEnabled(true);
      };
      WorkplaceCommands(std::move(hooks)).BtnConsultMouseDown(true, selectCardiolog);
    }
    return true;
  }
  // arrange() reads all three frames, so a resize is left alone until the last of them has been
  // set.
  if (watched == pnlECG && event->type() == QEvent::Resize && FrLongECG) arrange();
  const bool label = watched == LblFIO || watched == LblBORN || watched == LblSEX || watched == lblPolicy;
  if (label && event->type() == QEvent::MouseButtonDblClick) {
    correctPatientData();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void EcgWorkView::correctPatientData() {
  if (busy() || !m_model.current().PacientNum) return;
  CommandHooks hooks;
  hooks.editPatientData = editPatientData;
  // After a correction the study is selected again, so labels, measurement and protocol are all
  // made from the new data.
  hooks.reselect = [this](int study) { select(study, false); };
  hooks.operationsLog = [](const std::string& kind, const std::string& text) { WriteOperationsLog(kind, text); };
  // The line is put together when it is asked for, so it holds the name and card the record has at
  // that moment.
  hooks.patientLine = [this] { return "fio " + m_model.current().FIO() + " card " + m_model.current().Card; };
  app::WorkplaceFlags& f = m_model.context().flags;
  // The values are matched to their fields by position. "-L" and "-TV" share one flag, while
  // "-STARTXML" has its own.
  WorkplaceCommands(std::move(hooks))
      .LblDateDblClick({firstSwitch == "-STARTXML", m_model.options().ZapretEdit, firstSwitch == "-L" || firstSwitch == "-TV",
                        f.NewRegistration, f.OpenStudyID, static_cast<int>(m_model.current().PacientNum)});
}

void EcgWorkView::move(bool next) {
  if (busy()) return;
  try {
    std::vector<int> ids;
    if (listIds) ids = listIds();
    // A missing or empty list is passed as null, and the choice of the neighbour is then left to
    // the model.
    const auto to = m_model.studyToMoveTo(next, ids.empty() ? nullptr : &ids);
    if (!to) return;
    m_model.prepareMove(*to);
    // The mode is stored without drawing anything; refresh(), called when the selection ends,
    // enters it with the new record.
    viewMode = m_model.viewModeAfterMove(next, viewMode);
    select(*to, m_model.options().SerialAnalis >= 2);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
}

}  // namespace talvesk::workplace
