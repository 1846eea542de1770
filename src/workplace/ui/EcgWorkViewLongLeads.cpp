// The work place's menu of long leads and Holter recordings, the work of
// those modes before their views are set, and the debug menu of analysis
// tables. The work itself is LongLeadModes' and the tables' DebugTables';
// this only shows and forwards.

#include <QLayout>
#include <QMenu>

#include <stdexcept>

#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "shell/DebugForms.h"
#include "shell/DebugWindow.h"
#include "core/Paths.h"
#include "workplace/DebugTables.h"
#include "workplace/ui/SampleListingWindow.h"
#include "workplace/trace/ParamTable.h"
#include "workplace/ui/EcgWorkView.h"

namespace talvesk::workplace {

namespace {

// Each std::string is decoded as UTF-8, and the order of the lines is kept; showDebugTable joins
// them with newlines.
QStringList toQt(const analysis::TextLines& lines) {
  QStringList out;
  for (const auto& l : lines) out << QString::fromStdString(l);
  return out;
}

}  // namespace

// PnlTopTools must exist before this runs, since both buttons are its children. The long-lead
// button starts hidden and appears once updateLongLeadButtons finds something to show in the
// current record.
void EcgWorkView::addLongLeadAndDebugButtons(QLayout* tools) {
  LongLeads = new QPushButton(QStringLiteral("Длит. отв."), PnlTopTools);
  LongLeads->setObjectName(QStringLiteral("LongLeads"));
  PMLongLeads = new QMenu(LongLeads);
  PMLongLeads->setObjectName(QStringLiteral("PMLongLeads"));
  // Each entry keeps its own mode number by value, because the parameter is gone when the click
  // comes. The busy() test is made at the click, not here: a click during a running analysis is
  // dropped, not queued.
  auto item = [this](const char* name, const QString& caption, int mode) {
    QAction* a = PMLongLeads->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, mode] {
      if (!busy()) showViewMode(mode);
    });
    return a;
  };
  BtnLongLead30 = item("BtnLongLead30", QStringLiteral("Длит. отв. 30 сек"), 7);
  BtnLongLead60 = item("BtnLongLead60", QStringLiteral("Длит. отв. 1 мин"), 8);
  BtnLong3Leads = item("BtnLong3Leads", QStringLiteral("Длит. 3 отв."), 12);
  BtnLong12Leads = item("BtnLong12Leads", QStringLiteral("Длит. 12 отв."), 18);
  LongLeads->setMenu(PMLongLeads);
  LongLeads->hide();
  tools->addWidget(LongLeads);

  BtnDebug = new QPushButton(QStringLiteral("Отладка"), PnlTopTools);
  BtnDebug->setObjectName(QStringLiteral("BtnDebug"));
  PMDebug = new QMenu(BtnDebug);
  PMDebug->setObjectName(QStringLiteral("PMDebug"));
  QAction* n1 = PMDebug->addAction(QStringLiteral("Таблица параметров"));
  n1->setObjectName(QStringLiteral("N1"));
  connect(n1, &QAction::triggered, this, [this] { showParamTable(); });
  // The number is the table's tag, used for the caption here and for the table itself on a click:
  // "N4" carries 3 and ends in showDebugTable(3).
  const std::pair<const char*, int> tables[] = {{"N2", 1}, {"N3", 2}, {"N4", 3}, {"N5", 4}, {"P1", 5}, {"P2", 6}};
  for (const auto& [name, tag] : tables) {
    QAction* a = PMDebug->addAction(QString::fromStdString(debugTableCaption(tag)));
    a->setObjectName(QString::fromLatin1(name));
    // The tag is copied under its own name because C++17 does not let a lambda capture a
    // structured binding directly.
    connect(a, &QAction::triggered, this, [this, tag = tag] { showDebugTable(tag); });
  }
  QAction* n6 = PMDebug->addAction(QStringLiteral("ЭКГ"));
  n6->setObjectName(QStringLiteral("N6"));
  connect(n6, &QAction::triggered, this, [this] { showSampleListing(); });
  QAction* n8 = PMDebug->addAction(QStringLiteral("окно отлад. инф."));
  n8->setObjectName(QStringLiteral("N8"));
  // show() alone does not bring forward a window that is already open behind others, hence
  // raise().
  connect(n8, &QAction::triggered, this, [] {
    TFDebug& w = CreateDebugWindow();
    w.show();
    w.raise();
  });
  BtnDebug->setMenu(PMDebug);
  BtnDebug->setVisible(IsDebugBuild());
  tools->addWidget(BtnDebug);
}

void EcgWorkView::updateLongLeadButtons() {
  const TPacientInfo& r = m_model.current();
  BtnLongLead30->setVisible(r.Long30 != 0);
  BtnLongLead60->setVisible(r.Long60 != 0);
  BtnLong3Leads->setVisible(r.E200 != 0);
  BtnLong12Leads->setVisible(r.E200_12 != 0);
  // A record without a number hides the whole button, whatever its flags say: with PacientNum 0
  // and Long60 1 the one-minute entry is switched on but cannot be reached.
  LongLeads->setVisible(r.PacientNum != 0 &&
                        (r.LongLeadReg() > 0 || r.Long30 || r.Long60 || r.E200 || r.E200_12));
}

// The result tells whether the mode's views may be set. Both early refusals come before the window
// is disabled, so they need no clean-up and show no message. After a failure in the work itself,
// mode 7 gives false and mode 12 gives true, both with the error reported.
bool EcgWorkView::prepareLongLeadMode(int mode) {
  TPacientInfo& current = m_model.current();
  if ((mode == 7 || mode == 8) && !LongLeadModes::hasLongLead(current, mode)) return false;
  if (!longLeads) return false;
  // The outside programs are waited for; meanwhile the window takes no
  // command (each control keeps its own state for afterwards).
  setEnabled(false);
  QString error;
  bool ok = true;
  if (mode == 7 || mode == 8) {
    ok = longLeads->prepareLongLead(current, mode, &error);
    // Smoothing works on a prepared long lead, so it is skipped when the preparation failed; it
    // has no say in the result.
    if (ok) longLeads->smoothLongLead(current, mode);
  } else {
    ok = longLeads->showHolter(mode, &error);
  }
  // Reached on success and on failure, and before the error is reported, so the user gets a
  // working window back either way.
  setEnabled(true);
  activateWindow();  // the window takes the focus back from the ended programs
  if (!ok) {
    reportFailure(std::runtime_error(error.toStdString()));
    // A Holter mode leaves the views as they were; a long lead that could not
    // be prepared is not shown.
    return mode == 12 || mode == 18;
  }
  return true;
}

void EcgWorkView::showDebugTable(int tag) {
  // The window is made on first use and reused afterwards, so its text must be cleared at each
  // opening. Without a finished analysis, or when the tag yields no table, it opens empty.
  if (!m_debugMemo) {
    m_debugMemo = new TForm2(this);
    m_debugMemo->setWindowModality(Qt::ApplicationModal);
  }
  m_debugMemo->mm2->clear();
  if (m_lastWorkArea) {
    if (const auto table = debugTable(tag, *m_lastWorkArea)) {
      m_debugMemo->setWindowTitle(QString::fromStdString(table->caption));
      m_debugMemo->mm2->setPlainText(toQt(table->lines).join(QLatin1Char('\n')));
    }
  }
  m_debugMemo->show();
}

void EcgWorkView::showSampleListing() {
  if (!m_lastWorkArea || !m_lastInput) return;
  // A window of its own per measurement, on that measurement's work area.
  delete m_sampleListing;
  auto* w = new TForm5(m_lastWorkArea, m_lastInput->current, recordCaption(m_model.current()), this);
  // Closing deletes the window, and the QPointer then turns null by itself, so the delete at the
  // next opening never meets a dangling pointer.
  w->setAttribute(Qt::WA_DeleteOnClose);
  auto tell = [this](const std::string& m) {
    if (m_model.context().message) m_model.context().message(QString::fromStdString(m));
  };
  w->tell = tell;
  // tell is captured by value because the local one ends with this method, while the window calls
  // print later.
  w->print = [tell](const std::string& header, const std::vector<std::string>& lines) {
    printListing(header, lines, paths::programDir(), tell);
  };
  m_sampleListing = w;
  w->mm5->clear();
  w->N1Click();
  w->show();
}

void EcgWorkView::showParamTable() {
  if (!m_paramTable) {
    m_paramTable = std::make_unique<trace::ParamTableModel>();
    m_paramTableWindow = new trace::ParamTableWindow(*m_paramTable, this);
    if (m_model.context().message) m_paramTableWindow->message = m_model.context().message;
    m_paramTableWindow->setWindowModality(Qt::ApplicationModal);
  }
  m_paramTableWindow->memo()->clear();
  const TPacientInfo& r = m_model.current();
  m_paramTableWindow->setWindowTitle(QString::fromStdString(paramTableCaption(r)));
  trace::ParamTableSource source;
  // The callback below holds this shared pointer, so the table can still be filled from this work
  // area after a later analysis has replaced m_lastWorkArea.
  if (const std::shared_ptr<analysis::WorkArea> wa = m_lastWorkArea) {
    source.Cikl = {wa->Cikl[1], wa->Cikl[2]};
    source.ColumnCount = wa->ColumnCount;
    // The arrays are read from index 1. Leads with order 0 or less are left out and the rest close
    // up: 2, 0, 5 becomes 2, 5, so a position in the source is not the index k.
    for (int k = 1; k <= analysis::kLeads; ++k)
      if (wa->LeadOrder[k] > 0) source.LeadOrder.push_back(wa->LeadOrder[k]);
    const analysis::RecordCaption caption = recordCaption(r);
    source.FillParamTable = [wa, caption](int kind, int lead, int cycle) {
      return analysis::FillParamTable(*wa, caption, kind, lead, cycle);
    };
  }
  m_paramTable->setSource(std::move(source));
  m_paramTable->averaged();
  m_paramTableWindow->showText();
  m_paramTableWindow->show();
}

}  // namespace talvesk::workplace
