/*
 * Shows the chooser for a batch comparison and wires it to the work database. A click passes the
 * four typed texts unparsed to the stored run callback, whose outcome decides what follows: the
 * report window with the run's lines, or a message and focus on the field at fault. The factory at
 * the end supplies that callback, which builds a connection, engine and batch anew for each click.
 */
#include "conclusion/ui/CompareDiagnosticWindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/ReportWindows.h"
#include "database/store/TalveskEcgDb.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {

namespace {

QWidget* panel(const QString& caption, QLineEdit* edit) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->addWidget(new QLabel(caption));
  l->addWidget(edit, 1);
  return w;
}

// Days since 1899-12-30, the creation time of a result file.
double dayNumber(const QDateTime& t) {
  // The epoch takes the time spec of t, so both ends are read on the same clock. In UTC, noon on
  // 1899-12-31 gives 1.5.
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), t.timeSpec());
  return static_cast<double>(epoch.msecsTo(t)) / 86400000.0;
}

}  // namespace

// The report window is a child of the dialog, created once and refilled by each successful run.
// The fields stay empty until the first show event fills them.
TForm3::TForm3(Run run, std::function<void(const QString&)> showMessage, std::function<int()> lastId, QWidget* parent,
               ModalRunner runModal)
    : QDialog(parent),
      m_run(std::move(run)),
      m_showMessage(std::move(showMessage)),
      m_lastId(std::move(lastId)),
      m_runModal(std::move(runModal)),
      m_report(new TForm11(this)) {
  setWindowTitle(QStringLiteral("Сравнение диагностики"));
  Edit1 = new QLineEdit;
  Edit2 = new QLineEdit;
  Edit3 = new QLineEdit;
  Edit4 = new QLineEdit;
  Button1 = new QPushButton(QStringLiteral("Начать сравнение"));
  auto* range = new QWidget;
  auto* r = new QHBoxLayout(range);
  r->addWidget(new QLabel(QStringLiteral("С  ")));
  r->addWidget(Edit3);
  r->addWidget(new QLabel(QStringLiteral("По")));
  r->addWidget(Edit4);
  auto* all = new QVBoxLayout(this);
  all->addWidget(panel(QStringLiteral("  Предыдущий файл"), Edit1));
  all->addWidget(panel(QStringLiteral("  Файл результата"), Edit2));
  all->addWidget(range);
  all->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &TForm3::i0Click);
}

void TForm3::setDefaults() {
  Edit1->setText(QStringLiteral("z"));
  Edit2->setText(QStringLiteral("z"));
  Edit3->setText(QStringLiteral("1"));
  Edit4->setText(QString::number(m_lastId ? m_lastId() : 0));
}

// Each showing overwrites what was typed before, so the last id is asked for again and includes
// studies added since.
void TForm3::showEvent(QShowEvent* e) {
  setDefaults();
  QDialog::showEvent(e);
}

void TForm3::i0Click() {
  const conclusion::BatchRequest request{Edit1->text().toStdString(), Edit2->text().toStdString(),
                                         Edit3->text().toStdString(), Edit4->text().toStdString()};
  std::vector<std::string> lines;
  const conclusion::ConclusionBatch::Outcome o = m_run(request, lines);
  if (o.ran) {
    // The chooser closes before the modal report opens, so the two are not on screen together.
    accept();
    std::vector<QString> shown;
    for (const std::string& l : lines) shown.push_back(QString::fromStdString(l));
    m_report->setLines(shown);
    m_runModal(*m_report);
    return;
  }
  if (m_showMessage) m_showMessage(QString::fromStdString(o.message));
  using F = conclusion::ConclusionBatch::Field;
  // Any other focus value, such as None after a failed connection, leaves the focus where it was.
  if (o.focus == F::Earlier) Edit1->setFocus();
  else if (o.focus == F::First) Edit3->setFocus();
  else if (o.focus == F::Last) Edit4->setFocus();
}

TForm3* makeCompareDiagnostic(app::WorkstationState& state, StudyAnalysisFactory analysis, QWidget* parent) {
  // The state is captured by reference and must outlive the dialog. The factory moves into the
  // closure, because every run calls it again.
  auto run = [&state, analysis = std::move(analysis)](const conclusion::BatchRequest& request,
                                                       std::vector<std::string>& report) {
    QString error;
    db::Connection* c = app::workConnection(state, &error);
    if (!c) return conclusion::ConclusionBatch::Outcome{false, error.toStdString(), conclusion::ConclusionBatch::Field::None};
    // Engine and inputs are declared before the batch and so outlive it; the analysis built below
    // receives both by reference. SerialMode is set before that call.
    conclusion::ConclusionEngine engine(state.knowledgeBase<conclusion::KnowledgeBase>());
    conclusion::ConclusionInputs inputs;
    inputs.SerialMode = state.Settings().SerialAnalis;
    conclusion::ConclusionBatch batch(*c, state.knowledgeBase<conclusion::KnowledgeBase>(), state.config().DataPath, state.Talv_DB().DBSize(),
                                      analysis(*c, engine, inputs));
    const auto outcome = batch.run(request, dayNumber(QDateTime::currentDateTime()));
    report = batch.report();
    return outcome;
  };
  return new TForm3(std::move(run), [&state](const QString& m) { state.messages().information(m.toStdString()); },
                    [&state] { return static_cast<int>(state.Talv_DB().DBSize()); }, parent);
}

}  // namespace talvesk::conclusionui
