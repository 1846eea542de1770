/*
 * Lets the user set the limits of a comparison report, builds it from the work database and shows
 * its lines in a printable window. The dialogs hold their filter chains as members; a filter box
 * passes each choice to its chain and redraws its lists from it, and the finished filter is read
 * only when the report is asked for. Each dialog needs prepare() before it is run, because the
 * constructors leave the filter lists empty and the id range at placeholder values. Both dialogs
 * open the report through the same modal runner they were given.
 */
#include "conclusion/ui/ReportWindows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>

#include "conclusion/ui/DecisionDocument.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// The legends of the tactic and single-ECG grades; a coloured row carries its colour.
struct Legend {
  const char* text;
  int colour;  // -1: none
};
constexpr Legend kTacticLegend[8] = {{" без динамики ", -1},         {" отмечается улучшение ", -1},
                                     {" не требует обращения", -1},  {" - если ухудшилось", 12615680},
                                     {" - отправить ЭКГ", 170303},   {" - коррекция лечения", 3830900},
                                     {" - если боли, срочно", 16512}, {" - срочно", 0x0000FF}};
constexpr Legend kGradeLegend[6] = {{" норма", -1},           {" вариант нормы", -1},       {" - не существенно", 12615680},
                                    {" - не срочно", 170303}, {" - показать врачу", 16512}, {" - срочно", 0x0000FF}};

// Row i holds the check box captioned i and its legend, so the index in `boxes` is the grade
// itself: box 3 of the tactic group later sets q.tactics[3]. N is deduced from both arrays, so a
// legend and a box array of different lengths do not compile.
template <std::size_t N>
QGroupBox* checkGroup(const QString& title, const Legend (&legend)[N], std::array<QCheckBox*, N>& boxes) {
  auto* box = new QGroupBox(title);
  auto* grid = new QGridLayout(box);
  for (std::size_t i = 0; i < N; ++i) {
    boxes[i] = new QCheckBox(QString::number(i));
    auto* label = new QLabel(QString::fromUtf8(legend[i].text));
    if (legend[i].colour >= 0) {
      // A label does not paint the Window colour of its palette unless it fills its background;
      // without this the white text would stand on the dialog's own colour.
      label->setAutoFillBackground(true);
      QPalette p = label->palette();
      p.setColor(QPalette::Window, settingColour(legend[i].colour));
      p.setColor(QPalette::WindowText, Qt::white);
      label->setPalette(p);
    }
    grid->addWidget(boxes[i], static_cast<int>(i), 0);
    grid->addWidget(label, static_cast<int>(i), 1);
  }
  return box;
}

QSpinBox* idField(int value = 1) {
  auto* field = new QSpinBox;
  // A spin box starts with the range 0 to 99 and clamps what it is given, so the range has to be
  // widened before a value is set; otherwise id 1500 would become 99.
  field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  field->setValue(value);
  return field;
}

void fillCombo(QComboBox* combo, const std::vector<QString>& items, int current) {
  // Clearing and refilling a combo emits currentIndexChanged. Unblocked, the handlers of
  // FindingFilterBox would pass these passing indices, including -1 from clear(), to the chain and
  // so change the choice that is just being displayed. An empty list comes with current -1 and
  // leaves the combo disabled.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const QString& item : items) combo->addItem(item);
  combo->setCurrentIndex(current);
  combo->setEnabled(!items.empty());
}

// The context holds references to the state, which must therefore outlive the window that uses it.
// `now` is not given here and keeps its default, the current time.
ReportContext reportContext(app::WorkstationState& state) {
  return {[&state](QString* error) { return app::workConnection(state, error); }, state.messages()};
}

}  // namespace

// ---- report window ----

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Сравнение диагностики"));
  Button1 = new QPushButton(QStringLiteral("Печать"));
  Button2 = new QPushButton(QStringLiteral("Выход"));
  mmo = new QTextEdit;
  mmo->setReadOnly(true);
  auto* panel = new QHBoxLayout;
  panel->addWidget(Button1);
  panel->addWidget(Button2);
  panel->addStretch();
  auto* all = new QVBoxLayout(this);
  all->addLayout(panel);
  all->addWidget(mmo, 1);
  connect(Button1, &QPushButton::clicked, this, [this] {
    // A default QPrinter is used without a print dialog, so the pages go to the system's default
    // printer.
    QPrinter printer;
    printer.setDocName(QStringLiteral(" "));
    mmo->print(&printer);
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
}

// The text is set as plain text, so characters such as "<" appear literally. A line that itself
// contains a line feed comes back from lines() as two, and an empty report comes back as one empty
// line.
void TForm11::setLines(const std::vector<QString>& lines) {
  QStringList all;
  for (const QString& line : lines) all << line;
  mmo->setPlainText(all.join(QLatin1Char('\n')));
}

QStringList TForm11::lines() const { return mmo->toPlainText().split(QLatin1Char('\n')); }

// ---- finding filter ----

FindingFilterBox::FindingFilterBox(FindingFilterChain& chain, QWidget* parent) : QWidget(parent), m_chain(chain) {
  part = new QComboBox;
  part->setToolTip(QStringLiteral("выберите раздел нарушений"));
  groups = new QComboBox;
  groups->setToolTip(QStringLiteral("выберите группу нарушений"));
  result = new QComboBox;
  result->setToolTip(QStringLiteral("выберите нарушение"));
  auto* sectionBox = new QGroupBox(QStringLiteral("Раздел"));
  (new QVBoxLayout(sectionBox))->addWidget(part);
  auto* findingBox = new QGroupBox(QStringLiteral("Нарушение"));
  auto* findingLayout = new QVBoxLayout(findingBox);
  findingLayout->addWidget(groups);
  findingLayout->addWidget(result);
  auto* outer = new QGroupBox(QStringLiteral("Поиск по нарушениям"));
  auto* inner = new QVBoxLayout(outer);
  inner->addWidget(sectionBox);
  inner->addWidget(findingBox);
  (new QVBoxLayout(this))->addWidget(outer);
  // A new section replaces the groups and findings, so the lists are redrawn from the chain. This
  // happens inside the combo's own signal and does not recurse, because fillCombo blocks the
  // signals.
  connect(part, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_chain.chooseSection(i);
    refresh();
  });
  connect(groups, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_chain.chooseGroup(i);
    refresh();
  });
  // No refresh is needed here: a finding changes the filter but none of the lists.
  connect(result, &QComboBox::currentIndexChanged, this, [this](int i) { m_chain.chooseFinding(i); });
}

void FindingFilterBox::refresh() {
  fillCombo(part, m_chain.sections(), m_chain.section());
  part->setEnabled(true);
  fillCombo(groups, m_chain.groupList(), m_chain.groupIndex());
  fillCombo(result, m_chain.findingList(), m_chain.findingIndex());
}

// ---- tactic and single-ECG comparison ----

TFCompareTakt::TFCompareTakt(ReportContext context, const std::vector<FindingEntry>& entries, QWidget* parent,
                             ModalRunner runModal)
    : QDialog(parent),
      m_ctx(std::move(context)),
      m_runModal(std::move(runModal)),
      m_dynamics(entries, true),
      m_single(entries, false) {
  setWindowTitle(QStringLiteral("Сравнение тактики и отд. ЭКГ"));
  From = idField();
  ToN = idField();
  dynamicsFilter = new FindingFilterBox(m_dynamics);
  singleFilter = new FindingFilterBox(m_single);
  RzButton2 = new QPushButton(QStringLiteral("OK"));
  RzButton1 = new QPushButton(QStringLiteral("Отмена"));
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel(QStringLiteral(" Пациенты c: ")));
  range->addWidget(From);
  range->addWidget(new QLabel(QStringLiteral("по: ")));
  range->addWidget(ToN);
  range->addStretch();
  auto* grades = new QHBoxLayout;
  grades->addWidget(checkGroup(QStringLiteral("Тактика"), kTacticLegend, CGTaktika));
  grades->addWidget(checkGroup(QStringLiteral("Отд. ЭКГ"), kGradeLegend, CGCito));
  auto* filters = new QHBoxLayout;
  filters->addWidget(dynamicsFilter);
  filters->addWidget(singleFilter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RzButton2);
  buttons->addWidget(RzButton1);
  // The widgets above were created without a parent. Adding their layouts to the one installed on
  // the dialog makes the dialog their owner, and they are destroyed with it.
  auto* all = new QVBoxLayout(this);
  all->addLayout(range);
  all->addLayout(grades);
  all->addLayout(filters);
  all->addLayout(buttons);
  connect(RzButton2, &QPushButton::clicked, this, &TFCompareTakt::ok);
  connect(RzButton1, &QPushButton::clicked, this, &QDialog::reject);
}

// When the connection or the range cannot be had, the user is told why and the id fields keep
// their earlier values (1 at first), but the filters are still set up. The chains are reset before
// the boxes are refreshed, since refresh() only reads them.
void TFCompareTakt::prepare() {
  QString error;
  db::Connection* c = m_ctx.workDatabase(&error);
  const auto range = c ? patientIdRange(*c, &error) : std::nullopt;
  if (range) {
    From->setValue(range->first);
    ToN->setValue(range->second);
  } else {
    m_ctx.messages.error("Список пациентов не прочитан: " + error.toStdString());
  }
  m_dynamics.reset();
  m_single.reset();
  dynamicsFilter->refresh();
  singleFilter->refresh();
}

// A warning or a failed report returns before accept(), so the dialog stays open with its settings
// and the user can correct them and press "OK" again. After success the dialog closes only when
// the report window has been left.
void TFCompareTakt::ok() {
  CompareTaktQuery q;
  q.from = From->value();
  q.to = ToN->value();
  for (std::size_t i = 0; i < CGTaktika.size(); ++i) q.tactics[i] = CGTaktika[i]->isChecked();
  for (std::size_t i = 0; i < CGCito.size(); ++i) q.grades[i] = CGCito[i]->isChecked();
  q.dynamicsFilter = m_dynamics.filter();
  q.singleFilter = m_single.filter();
  if (const auto warning = compareTaktWarning(q)) {
    m_ctx.messages.warning(*warning);
    return;
  }
  // Created at the first query that passes the check and reused by later tries; until then
  // report() gives null. The dialog is its parent and destroys it.
  if (!m_report) m_report = new TForm11(this);
  QString error;
  db::Connection* c = m_ctx.workDatabase(&error);
  const auto lines = c ? compareTaktReport(*c, q, m_ctx.now(), &error) : std::nullopt;
  if (!lines) {
    m_ctx.messages.error("Отчет не построен: " + error.toStdString());
    return;
  }
  m_report->setLines(*lines);
  m_runModal(*m_report);
  accept();
}

// ---- differences with the doctor ----

TFDiffShowDoc::TFDiffShowDoc(ReportContext context, std::unique_ptr<DiffShowDocModel> model,
                             const std::vector<FindingEntry>& entries, QWidget* parent, ModalRunner runModal)
    : QDialog(parent),
      m_ctx(std::move(context)),
      m_model(std::move(model)),
      m_runModal(std::move(runModal)),
      m_chain(entries, true) {
  setWindowTitle(QStringLiteral("Различия с врачом"));
  LblLastObr = new QLabel;
  RzNumericEdit1 = idField();
  RzNumericEdit2 = idField();
  rgDoc = new QButtonGroup(this);
  RzRadioGroup1 = new QButtonGroup(this);
  filter = new FindingFilterBox(m_chain);
  RzButton1 = new QPushButton(QStringLiteral("Продолжить"));
  m_report = new TForm11(this);

  auto* last = new QHBoxLayout;
  last->addWidget(new QLabel(QStringLiteral(" Последняя обработка была: ")));
  last->addWidget(LblLastObr, 1);
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel(QStringLiteral(" Показать с: ")));
  range->addWidget(RzNumericEdit1);
  range->addWidget(new QLabel(QStringLiteral("по: ")));
  range->addWidget(RzNumericEdit2);
  range->addStretch();
  auto* doctorBox = new QGroupBox;
  auto* doctorLayout = new QVBoxLayout(doctorBox);
  // The button ids 0, 1 and 2 are the positions in this list, and proceed() casts the checked id
  // to DiffDirection, so the order here must follow that enumeration.
  const QStringList directions{QStringLiteral("Все"), QStringLiteral("Код текущей сильнее"),
                               QStringLiteral("Код текущей слабее")};
  for (int i = 0; i < directions.size(); ++i) {
    auto* b = new QRadioButton(directions[i]);
    rgDoc->addButton(b, i);
    doctorLayout->addWidget(b);
  }
  rgDoc->button(0)->setChecked(true);
  auto* searchBox = new QGroupBox(QStringLiteral(" Поиск ЭКГ: "));
  auto* searchLayout = new QVBoxLayout(searchBox);
  const QStringList kinds{QStringLiteral("Динамика"), QStringLiteral("Отдельная ЭКГ")};
  for (int i = 0; i < kinds.size(); ++i) {
    auto* b = new QRadioButton(kinds[i]);
    RzRadioGroup1->addButton(b, i);
    searchLayout->addWidget(b);
  }
  RzRadioGroup1->button(0)->setChecked(true);
  searchLayout->addWidget(filter);
  auto* all = new QVBoxLayout(this);
  all->addLayout(last);
  all->addLayout(range);
  all->addWidget(new QLabel(QStringLiteral("                   С врачом                           ")));
  all->addWidget(doctorBox);
  all->addWidget(searchBox);
  all->addWidget(RzButton1, 0, Qt::AlignRight);
  // Id 0 is "Динамика", which agrees with the chain being constructed for dynamics and button 0
  // being checked. idClicked comes only from a user's click, so a change made to these buttons in
  // code must switch the chain as well.
  connect(RzRadioGroup1, &QButtonGroup::idClicked, this, [this](int id) {
    m_chain.setDynamics(id == 0);
    filter->refresh();
  });
  connect(RzButton1, &QPushButton::clicked, this, &TFDiffShowDoc::proceed);
}

// The model must have read the last run before its label and bounds are used. On false nothing has
// been filled in and the caller does not open the dialog. The reset returns the section to "все"
// but keeps the chosen kind of finding.
bool TFDiffShowDoc::prepare() {
  if (!m_model->show()) return false;
  LblLastObr->setText(m_model->lastRunLabel());
  RzNumericEdit1->setValue(m_model->lowerBound());
  RzNumericEdit2->setValue(m_model->upperBound());
  m_chain.reset();
  filter->refresh();
  return true;
}

void TFDiffShowDoc::proceed() {
  if (!m_model->proceed(RzNumericEdit1->value(), RzNumericEdit2->value())) return;
  // The dialog is hidden before the report is built, unlike in TFCompareTakt, so after a failure
  // here the user has to open it again. accept() does not end this handler: the report runs from
  // inside it, and the dialog, which owns both the report window and the model, must stay alive
  // until it returns.
  accept();
  DiffFilter f;
  f.direction = static_cast<DiffDirection>(rgDoc->checkedId());
  f.dynamics = RzRadioGroup1->checkedId() == 0;
  // The chain was switched together with the radio buttons, so this set belongs to the kind stored
  // in f.dynamics. An empty set means no restriction by finding.
  f.answers = m_chain.filter();
  QString error;
  db::Connection* c = m_ctx.workDatabase(&error);
  const auto lines = c ? m_model->report(*c, f, &error) : std::nullopt;
  if (!lines) {
    m_ctx.messages.error("Отчет не построен: " + error.toStdString());
    return;
  }
  m_report->setLines(*lines);
  m_runModal(*m_report);
}

// ---- entries ----

void showCompareTakt(app::WorkstationState& state, const std::vector<FindingEntry>& entries, QWidget* parent,
                     const ModalRunner& runModal) {
  TFCompareTakt window(reportContext(state), entries, parent, runModal);
  window.prepare();
  runModal(window);
}

void showDiffShowDoc(app::WorkstationState& state, const std::vector<FindingEntry>& entries,
                     const std::string& lastRunFile, QWidget* parent, const ModalRunner& runModal) {
  if (lastRunFile.empty()) {
    state.messages().information("Неизвестен файл последней обработки!");
    return;
  }
  TFDiffShowDoc window(reportContext(state),
                       std::make_unique<DiffShowDocModel>(state.config().DataPath, lastRunFile, state.messages()),
                       entries, parent, runModal);
  // The window is a local object, so the runner has to return only after the window is closed.
  if (window.prepare()) runModal(window);
}

}  // namespace talvesk::conclusionui
