#include "workplace/ui/EcgWorkView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QThread>
#include <QVBoxLayout>

#include "analysis/WorkArea.h"
#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "database/store/TalveskEcgDb.h"
#include "workplace/WorkplaceRules.h"

namespace talvesk::workplace {

EcgWorkView::EcgWorkView(WorkplaceModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName(QStringLiteral("FECGWork"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* tools = new QHBoxLayout;
  auto button = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    tools->addWidget(b);
    return b;
  };
  BtnExit = button("BtnExit", QStringLiteral("Закрыть"));
  BtnPrevECG = button("BtnPrevECG", QStringLiteral("<<"));
  BtnPrevECG->setToolTip(QStringLiteral("Предыдущий пациент"));
  BtnNextECG = button("BtnNextECG", QStringLiteral(">>"));
  BtnNextECG->setToolTip(QStringLiteral("Следующий пациент"));
  ShowPred = button("ShowPred", QStringLiteral("< ЭКГ"));
  ShowNext = button("ShowNext", QStringLiteral("ЭКГ >"));
  BtnNextRecord = button("BtnNextRecord", QStringLiteral("След. пациент"));
  BtnNotSave = button("BtnNotSave", QStringLiteral("Не сохранять"));
  BtnNotSave->setToolTip(QStringLiteral("Снять ЭКГ следующего пациента не сохраняя текущую"));
  tools->addStretch();
  LblFIO = new QLabel(this);
  LblBORN = new QLabel(this);
  LblSEX = new QLabel(this);
  for (QLabel* l : {LblFIO, LblBORN, LblSEX}) tools->addWidget(l);
  layout->addLayout(tools);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  lblMessage->hide();
  layout->addWidget(lblMessage);
  pnlECG = new QWidget(this);
  layout->addWidget(pnlECG, 1);
  for (auto& f : m_frames) f = std::make_unique<TraceFrame>(pnlECG);
  FrMainECG = m_frames[0].get();
  FrDinECG = m_frames[1].get();
  FrLongECG = m_frames[2].get();
  FrDinECG->widget()->hide();
  FrLongECG->widget()->hide();
  TabDecision = new QTabBar(this);
  const TabCaptions t = tabCaptions(m_model.options().SerialAnalis, m_model.options().TermoPrinter);
  for (int i = 0; i < kTabCount; ++i) {
    TabDecision->addTab(t.caption[static_cast<std::size_t>(i)]);
    TabDecision->setTabVisible(i, t.visible[static_cast<std::size_t>(i)]);
  }
  layout->addWidget(TabDecision);
  rvProtocol = new QTextEdit(this);
  rvProtocol->setReadOnly(true);
  rvProtocol->setFixedHeight(m_model.options().TermoPrinter != 0 ? 180 : 140);
  layout->addWidget(rvProtocol);

  connect(TabDecision, &QTabBar::currentChanged, this, [this](int tab) {
    if (busy()) return;
    m_model.TabDecisionChange(tab);
    fillProtocol();
  });
  connect(BtnExit, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnExitClick() == WorkplaceModel::ExitResult::Closed) emit closed();
  });
  connect(BtnNextRecord, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnNextRecordClick() == WorkplaceModel::ExitResult::Closed) emit closed();
  });
  connect(BtnNotSave, &QPushButton::clicked, this, [this] {
    if (!busy() && m_model.BtnNotSaveClick()) emit closed();
  });
  connect(BtnNextECG, &QPushButton::clicked, this, [this] { move(true); });
  connect(BtnPrevECG, &QPushButton::clicked, this, [this] { move(false); });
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

EcgWorkView::~EcgWorkView() {
  if (m_worker) {
    m_worker->wait();
    delete m_worker;
  }
}

void EcgWorkView::reportFailure(const std::exception& e) {
  lblMessage->setText(QString::fromUtf8(e.what()));
  lblMessage->show();
  if (m_model.context().message) m_model.context().message(QString::fromUtf8(e.what()));
}

bool EcgWorkView::select(int studyId, bool full) {
  if (busy()) return false;
  auto input = std::make_shared<AnalysisInput>();
  try {
    *input = m_model.beginSelect(studyId, full);
  } catch (const std::exception& e) {
    reportFailure(e);
    return false;
  }
  lblMessage->setText(QStringLiteral("Анализ ЭКГ..."));
  lblMessage->show();
  FrMainECG->LoadPacientECG(&m_model.current());
  const conclusion::KnowledgeBase& kb = m_model.context().kb;
  auto outcome = std::make_shared<AnalysisOutcome>();
  // The measurement works on its own work area and on the snapshot only.
  m_worker = QThread::create([input, outcome, &kb] {
    auto wa = analysis::makeWorkArea();
    try {
      *outcome = AnalisECG(*wa, *input, kb);
    } catch (const std::exception& e) {
      MyExceptionLog().Add(std::string("(AnalisECG) ") + e.what());
      *outcome = refusedOutcome();
    }
  });
  const int id = studyId == -1 ? static_cast<int>(m_model.current().PacientNum) : studyId;
  connect(m_worker, &QThread::finished, this, [this, id, input, outcome] { finish(id, input, outcome); });
  for (QPushButton* b : {BtnExit, BtnPrevECG, BtnNextECG, BtnNextRecord, BtnNotSave, ShowPred, ShowNext}) b->setEnabled(false);
  m_worker->start();
  return true;
}

void EcgWorkView::finish(int studyId, std::shared_ptr<AnalysisInput> input, std::shared_ptr<AnalysisOutcome> outcome) {
  m_worker->deleteLater();
  m_worker = nullptr;
  lblMessage->hide();
  m_model.takeWorkSamples(*input);
  try {
    m_model.finishSelect(studyId, *outcome);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
  if (outcome->failed) {
    // The reason line the measurement wrote, above the traces.
    const auto lines = m_model.protocolLines(0);
    QString reason = QStringLiteral("Отказ от анализа");
    for (const auto& l : lines)
      if (!l.text.empty() && l.text.find("ЧСС") == std::string::npos) {
        reason = QString::fromStdString(l.text).trimmed();
        break;
      }
    lblMessage->setText(reason);
    lblMessage->show();
  }
  refresh();
  emit selectionDone();
}

void EcgWorkView::refresh() {
  const TPacientInfo& r = m_model.current();
  LblFIO->setText(QStringLiteral(" ") + QString::fromStdString(r.FIO()) + QStringLiteral(" "));
  LblSEX->setText(QStringLiteral(" ") + QString::fromStdString(r.SexS()) + QStringLiteral(" "));
  LblBORN->setText(r.PacientNum ? QStringLiteral(" %1 г.р.").arg(r.FullBirthYear() > 0 ? r.FullBirthYear() : r.BirthYear())
                                : QString());
  const app::WorkplaceFlags& f = m_model.context().flags;
  ShowContext s;
  s.screenWidth = width() > 0 ? std::max(width(), 1025) : 1280;
  s.EntryKind = f.EntryKind;
  s.LegacyRecordMode = f.LegacyRecordMode;
  s.DataFolderMode = f.DataFolderMode;
  s.SingleRecordMode = m_model.context().singleRecordMode;
  const ToolState t = toolState(s);
  BtnPrevECG->setVisible(t.BtnPrevECG);
  BtnNextECG->setVisible(t.BtnNextECG);
  BtnNextRecord->setVisible(t.BtnNextRecordVisible);
  BtnNotSave->setVisible(t.BtnNotSaveVisible);
  for (QPushButton* b : {BtnExit, BtnPrevECG, BtnNextECG, BtnNextRecord, BtnNotSave}) b->setEnabled(true);
  ShowPred->setEnabled(m_model.ShowPredEnabled);
  ShowNext->setEnabled(m_model.ShowNextEnabled);
  const bool withComparison = m_model.comparison().PacientNum > 0;
  ShowPred->setVisible(m_model.options().SerialAnalis >= 2 || (withComparison && m_model.studies().PacientStudyCount() > 2));
  ShowNext->setVisible(ShowPred->isVisible());
  const TabStates& tabs = m_model.tabs();
  const QSignalBlocker block(TabDecision);
  for (int i = 0; i < kTabCount; ++i) TabDecision->setTabEnabled(i, tabs.enabled[static_cast<std::size_t>(i)]);
  TabDecision->setCurrentIndex(tabs.shown);
  FrMainECG->LoadPacientECG(r.PacientNum ? &r : nullptr);
  FrDinECG->LoadPacientECG(withComparison ? &m_model.comparison() : nullptr);
  fillProtocol();
  arrange();
}

void EcgWorkView::fillProtocol() {
  rvProtocol->clear();
  for (const auto& line : m_model.protocolLines(TabDecision->currentIndex())) {
    QString text = QString::fromStdString(line.text).toHtmlEscaped();
    if (line.style >= 1) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    rvProtocol->append(text);
  }
}

void EcgWorkView::arrange() {
  FrameInputs in;
  in.viewMode = viewMode;
  in.W = pnlECG->width();
  in.H = pnlECG->height();
  in.dinVisible = viewMode == 0 || viewMode == 6 || viewMode == 9 || viewMode == 12;
  FrDinECG->widget()->setVisible(in.dinVisible);
  const FramePlacement p = ArrangeFrames(in);
  auto put = [](ITraceFrame* f, const FrameRect& r) {
    if (r.placed) f->widget()->setGeometry(r.left, r.top, r.width, r.height);
  };
  put(FrMainECG, p.main);
  put(FrDinECG, p.din);
  put(FrLongECG, p.longStrip);
}

void EcgWorkView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
}

void EcgWorkView::keyPressEvent(QKeyEvent* e) {
  if (keyAction(e->key(), m_model.options().ExtrMode) == KeyAction::Exit) {
    BtnExit->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

void EcgWorkView::move(bool next) {
  if (busy()) return;
  try {
    std::vector<int> ids;
    if (listIds) ids = listIds();
    const auto to = m_model.studyToMoveTo(next, ids.empty() ? nullptr : &ids);
    if (!to) return;
    m_model.prepareMove(*to);
    viewMode = m_model.viewModeAfterMove(next, viewMode);
    select(*to, m_model.options().SerialAnalis >= 2);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
}

}  // namespace talvesk::workplace
