/*
 * Puts the journal and the statistics on screen as two dialogs, each working over its own model,
 * with a small progress window for long rebuilds. In the journal dialog a changed date, switch or
 * sort order goes to the model, which rebuilds at once, and BuildJournal() then shows the text or
 * the error. The statistics dialog passes values both ways: fromModel() fills the widgets under
 * the m_updating guard, and toModel() collects the choices that have no change slot before a
 * report, rebuild, print or export. registerWindows() offers both dialogs to the menu as
 * factories.
 */
#include "journal/JournalWindows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "journal/Workbook.h"
#include "shell/WorkstationState.h"

namespace talvesk::journal {

namespace {

// Captions and rows are aligned with padding blanks, so both views need the same fixed-pitch font.
QFont journalFont() {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(12);
  return f;
}

QTextEdit* textView(QWidget* parent) {
  auto* v = new QTextEdit(parent);
  v->setReadOnly(true);
  v->setLineWrapMode(QTextEdit::NoWrap);
  v->setFont(journalFont());
  return v;
}

}  // namespace

TFLog::TFLog(app::WorkstationState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_model(state) {
  setObjectName(QStringLiteral("FLog"));
  setWindowTitle(QStringLiteral("Журнал регистрации"));
  setMinimumWidth(900);
  auto* bar = new QHBoxLayout;
  eStartDate = new QDateEdit(this);
  eEndDate = new QDateEdit(this);
  for (QDateEdit* e : {eStartDate, eEndDate}) e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  auto* print = new QPushButton(QStringLiteral("Печать (F1)"), this);
  print->setShortcut(Qt::Key_F1);
  chJournalVyvodAddress = new QCheckBox(QStringLiteral(" Выводить адрес"), this);
  chJournalVyvodDiagnose = new QCheckBox(QStringLiteral(" Выводить диагноз"), this);
  cbSort = new QComboBox(this);
  // The item order follows JournalSort, 0 by name and 1 by number, because the index is set below
  // by a cast from the enum.
  cbSort->addItems({QStringLiteral("Сортировка по ФИО"), QStringLiteral("Сортировка по номеру")});
  auto* xls = new QPushButton(QStringLiteral("Сохранить в xls"), this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  bar->addWidget(new QLabel(QStringLiteral("С какой даты "), this));
  bar->addWidget(eStartDate);
  bar->addWidget(new QLabel(QStringLiteral(" По какую дату "), this));
  bar->addWidget(eEndDate);
  for (QWidget* w : std::initializer_list<QWidget*>{print, chJournalVyvodAddress, chJournalVyvodDiagnose, cbSort, xls})
    bar->addWidget(w);
  bar->addStretch();
  bar->addWidget(close);
  // The bar never squeezes a caption: the window grows wider instead.
  cbSort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (QWidget* w : std::initializer_list<QWidget*>{print, chJournalVyvodAddress, chJournalVyvodDiagnose, cbSort, xls, close})
    w->setMinimumWidth(w->sizeHint().width());
  rvHeader = textView(this);
  rvHeader->setFixedHeight(120);
  // The caption view shows no bars of its own; the log's horizontal bar moves it through the
  // connection below, which keeps captions over their columns.
  rvHeader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rvHeader->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rvLog = textView(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(rvHeader);
  layout->addWidget(rvLog, 1);

  // Loading the saved choices writes nothing back and builds nothing.
  m_model.load();
  eStartDate->setDate(m_model.startDate());
  eEndDate->setDate(m_model.endDate());
  chJournalVyvodAddress->setChecked(m_model.showAddress());
  chJournalVyvodDiagnose->setChecked(m_model.showDiagnosis());
  cbSort->setCurrentIndex(static_cast<int>(m_model.sort()));

  auto dates = [this] {
    m_model.setDates(eStartDate->date(), eEndDate->date());
    BuildJournal();
  };
  // The slots are connected after the widgets got their saved values. Connected earlier, a value
  // that differs from the widget's default would already run the query, and a switch or the sort
  // order would also write ecg.ini.
  connect(eStartDate, &QDateEdit::dateChanged, this, dates);
  connect(eEndDate, &QDateEdit::dateChanged, this, dates);
  connect(chJournalVyvodAddress, &QCheckBox::toggled, this, [this](bool on) {
    m_model.setShowAddress(on);
    BuildJournal();
  });
  connect(chJournalVyvodDiagnose, &QCheckBox::toggled, this, [this](bool on) {
    m_model.setShowDiagnosis(on);
    BuildJournal();
  });
  connect(cbSort, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_model.setSort(i == 0 ? JournalSort::ByName : JournalSort::ByNumber);
    BuildJournal();
  });
  connect(rvLog->horizontalScrollBar(), &QScrollBar::valueChanged, rvHeader->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(print, &QPushButton::clicked, this, [this] { aPrintExecute(); });
  connect(xls, &QPushButton::clicked, this, [this] { BtnStatXLSClick(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds on each showing, so a reopened window reads the database afresh. The result of build() is
// not needed, since BuildJournal() looks at error().
void TFLog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  m_model.build();
  BuildJournal();
}

// Only displays what the model has built, so a build has to come before it. On an error the views
// keep their earlier text.
void TFLog::BuildJournal() {
  if (!m_model.error().isEmpty()) {
    m_state.messages().error(m_model.error().toStdString());
    return;
  }
  rvHeader->setPlainText(m_model.text().header.join(QLatin1Char('\n')));
  rvLog->setPlainText(m_model.text().lines.join(QLatin1Char('\n')));
}

void TFLog::aPrintExecute() { m_model.printOffice(); }

void TFLog::BtnStatXLSClick() {
  if (m_model.exportWorkbook().empty())
    m_state.messages().error(m_model.error().toStdString());
  else
    m_state.messages().information(kExportDone);
}

// The stop button only sets a flag, which step() hands to its caller; ending the work is up to
// that caller. These methods do not clear the flag, so each run takes a new window.
TFProgressControl::TFProgressControl(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Обработка группы ЭКГ"));
  LblCount = new QLabel(this);
  LblCount->setFont(QFont(QStringLiteral("Tahoma"), 12));
  ProgressBar = new QProgressBar(this);
  auto* stop = new QPushButton(QStringLiteral("Прервать"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblCount);
  layout->addWidget(ProgressBar);
  layout->addWidget(stop);
  connect(stop, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

bool TFProgressControl::step(int done, int total, const QString& text) {
  // Percent for the bar's default range of 0 to 100: 1 of 3 gives 33.3, set as 33. A total of 0
  // gives 0 instead of a division by zero.
  ProgressBar->setValue(total > 0 ? int(std::nearbyint(done * 100.0 / total)) : 0);
  LblCount->setText(text);
  // While the work holds the interface thread, this call is what repaints the window and delivers
  // a click on the stop button. It delivers input to other windows too, so runRebuild() has to
  // keep its buttons disabled meanwhile.
  QCoreApplication::processEvents();
  return m_cancelled;
}

// A missing node source is passed on as an empty one, because a wrapper around nothing would look
// present to the model and fail only when called. The wrappers keep a reference to state, which
// has to outlive the dialog.
TFStatistic::TFStatistic(app::WorkstationState& state, QWidget* parent, StudyAnalyserSource analyser,
                         FindingNodeSource nodes)
    : QDialog(parent),
      m_state(state),
      m_model(state, {}, nodes ? StatisticModel::NodeSource([&state, nodes] { return nodes(state); })
                               : StatisticModel::NodeSource()) {
  if (analyser) m_model.setAnalyser([&state, analyser = std::move(analyser)] { return analyser(state); });
  setObjectName(QStringLiteral("FStatistic"));
  setWindowTitle(QStringLiteral("Статистика"));
  setMinimumWidth(652);
  auto spin = [this](int lo, int hi) {
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    return s;
  };
  cbStatYears = new QComboBox(this);
  eStartMonth = spin(1, 12), eStartDay = spin(1, 31), eEndMonth = spin(1, 12), eEndDay = spin(1, 31);
  eMinAge = spin(0, 99), eMaxAge = spin(0, 99);
  eMinAge->setSpecialValueText(QStringLiteral(" "));
  eMaxAge->setSpecialValueText(QStringLiteral(" "));
  rbAnyGender = new QRadioButton(QStringLiteral("Независимо от пола"), this);
  rbMaleOnly = new QRadioButton(QStringLiteral("Только муж."), this);
  rbFemaleOnly = new QRadioButton(QStringLiteral("Только жен."), this);
  cbDoctorStat = new QCheckBox(QStringLiteral("Выводить статистику по врачам"), this);
  cbAreaStat = new QCheckBox(QStringLiteral("Выводить статистику по участкам"), this);
  chConsultStat = new QCheckBox(QStringLiteral("Выводить статистику по консультациям"), this);
  Memo = new QTextEdit(this);
  Memo->setReadOnly(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("За какой год смотреть статистику "), cbStatYears);
  auto pair = [this](QSpinBox* month, QSpinBox* day) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("месяц "), this));
    row->addWidget(month);
    row->addWidget(new QLabel(QStringLiteral("  день "), this));
    row->addWidget(day);
    return row;
  };
  form->addRow(QStringLiteral("Начиная с :"), pair(eStartMonth, eStartDay));
  form->addRow(QStringLiteral("Заканчивая :"), pair(eEndMonth, eEndDay));
  auto* ages = new QHBoxLayout;
  ages->addWidget(eMinAge);
  ages->addWidget(new QLabel(QStringLiteral(" до "), this));
  ages->addWidget(eMaxAge);
  form->addRow(QStringLiteral("Возрастная группа от "), ages);
  for (QWidget* w : std::initializer_list<QWidget*>{rbAnyGender, rbMaleOnly, rbFemaleOnly, cbDoctorStat, cbAreaStat,
                                                    chConsultStat})
    form->addRow(w);
  auto* buttons = new QVBoxLayout;
  // Buttons marked as commands go into m_commands, which runRebuild() locks while it works; every
  // button made below is marked, the closing one included.
  auto button = [&](const QString& text, auto&& action, bool command) {
    auto* b = new QPushButton(text, this);
    connect(b, &QPushButton::clicked, this, action);
    buttons->addWidget(b);
    if (command) m_commands.push_back(b);
    return b;
  };
  button(QStringLiteral("Пересчет всей статистики"), [this] { runRebuild(RebuildCommand::ResetAll); }, true);
  button(QStringLiteral("Пересчет статистики за выбранный год"), [this] { runRebuild(RebuildCommand::ResetYear); },
         true);
  button(QStringLiteral("Только взять из архива"), [this] { runRebuild(RebuildCommand::ReloadAll); }, true);
  button(QStringLiteral("Только взять из архива за выбранный год"),
         [this] { runRebuild(RebuildCommand::ReloadYear); }, true);
  button(QStringLiteral("Пересчет статистики за выбранный период"),
         [this] { runRebuild(RebuildCommand::ResetPeriod); }, true);
  button(QStringLiteral("Вывести статистику (F12)"), [this] { aCalcStatExecute(); }, true)->setShortcut(Qt::Key_F12);
  button(QStringLiteral("Печать (F1)"), [this] {
    toModel();
    m_model.printOffice(*Memo->document());
  }, true)->setShortcut(Qt::Key_F1);
  button(QStringLiteral("Сохранить в xls"), [this] {
    toModel();
    m_model.exportWorkbook();
  }, true);
  button(QStringLiteral("Закрыть"), [this] { reject(); }, true);
  auto* top = new QHBoxLayout;
  top->addLayout(form);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Memo, 1);

  // Wraps a setter for a spin box. Changes made by fromModel() are ignored; the user's go to the
  // model, and the form is then filled again to show whatever the model now holds, the day limits
  // included.
  auto edited = [this](auto&& apply) {
    return [this, apply](int v) {
      if (m_updating) return;
      apply(v);
      fromModel();
    };
  };
  connect(eStartMonth, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setStartMonth(v); }));
  connect(eEndMonth, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setEndMonth(v); }));
  connect(eStartDay, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setStartDay(v); }));
  connect(eEndDay, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setEndDay(v); }));
  connect(eMinAge, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setMinAge(v); }));
  connect(eMaxAge, &QSpinBox::valueChanged, this, edited([this](int v) { m_model.setMaxAge(v); }));
  connect(cbStatYears, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (m_updating || i < 0) return;
    m_model.selectYear(cbStatYears->itemText(i).toInt());
    fromModel();
    eStartMonth->setFocus();
  });
  m_model.create();
}

void TFStatistic::fromModel() {
  // Filling the widgets sends the same change signals as the user's edits. Without the flag,
  // half-filled values would go back to the model and this method would be called again from
  // within itself.
  m_updating = true;
  cbStatYears->clear();
  for (int y : m_model.years()) cbStatYears->addItem(QString::number(y));
  if (m_model.year()) cbStatYears->setCurrentText(QString::number(*m_model.year()));
  // Between 1 and 15 rows: 7 years give 7, 40 give 15, and an empty list still gives 1.
  cbStatYears->setMaxVisibleItems(std::min<int>(15, std::max<int>(1, int(m_model.years().size()))));
  eStartMonth->setValue(m_model.startMonth());
  eEndMonth->setValue(m_model.endMonth());
  // The limits go in before the days because a spin box clamps its value: with the maximum still
  // at 28, a day of 31 would be cut to 28 and stay so.
  eStartDay->setMaximum(m_model.startDayLimit());
  eEndDay->setMaximum(m_model.endDayLimit());
  eStartDay->setValue(m_model.startDay());
  eEndDay->setValue(m_model.endDay());
  eMinAge->setValue(m_model.minAge());
  eMaxAge->setValue(m_model.maxAge());
  rbAnyGender->setChecked(m_model.sex == SexFilter::Any);
  rbMaleOnly->setChecked(m_model.sex == SexFilter::Male);
  rbFemaleOnly->setChecked(m_model.sex == SexFilter::Female);
  cbDoctorStat->setEnabled(m_model.doctorTableEnabled());
  cbDoctorStat->setChecked(m_model.doctorTable());
  cbAreaStat->setEnabled(m_model.areaTableEnabled());
  cbAreaStat->setChecked(m_model.areaTable());
  chConsultStat->setChecked(m_model.consultations);
  m_updating = false;
}

// Carries over only the choices without a change slot; the year, months, days and ages reach the
// model as they are edited. With neither male nor female checked the filter is Any.
void TFStatistic::toModel() {
  m_model.sex = rbMaleOnly->isChecked() ? SexFilter::Male : rbFemaleOnly->isChecked() ? SexFilter::Female : SexFilter::Any;
  m_model.setDoctorTable(cbDoctorStat->isChecked());
  m_model.setAreaTable(cbAreaStat->isChecked());
  m_model.consultations = chConsultStat->isChecked();
}

void TFStatistic::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_model.show()) m_state.messages().error(m_model.error().toStdString());
  // Has to come before the report: aCalcStatExecute() begins with toModel(), which would otherwise
  // overwrite the model's choices with the state of unfilled widgets. A failed show() is reported
  // and the filling goes on.
  fromModel();
  aCalcStatExecute();
}

void TFStatistic::aCalcStatExecute() {
  toModel();
  // The report is written straight into Memo's own document, the same one that the print button
  // hands to the model.
  m_model.buildReport(*Memo->document());
  if (!m_model.error().isEmpty()) m_state.messages().error(m_model.error().toStdString());
}

void TFStatistic::runRebuild(RebuildCommand command) {
  toModel();
  // step() lets events through during the rebuild, so a second command could start inside the
  // first. A disabled button ignores its shortcut key as well.
  for (QPushButton* b : m_commands) b->setEnabled(false);
  TFProgressControl progress(this);
  bool shown = false;
  m_model.rebuild(command, [&](int done, int total, const QString& text) {
    // The window appears with the first step, so a rebuild that reports none does not flash it.
    if (!shown) progress.show(), shown = true;
    return progress.step(done, total, text);
  });
  for (QPushButton* b : m_commands) b->setEnabled(true);
  // The locked buttons are free again by now; the form is refilled first because the report starts
  // by reading the widgets back.
  fromModel();
  aCalcStatExecute();
}

void registerWindows(app::WindowRegistry& windows, StudyAnalyserSource analyser, FindingNodeSource nodes) {
  windows.registerDialog(app::MenuDialog::Journal, [](app::WorkstationState& state, QWidget* parent) {
    return new TFLog(state, parent);
  });
  // The sources are captured by value because the factory runs after this function has returned,
  // and each call hands copies to a new dialog.
  windows.registerDialog(app::MenuDialog::Statistic, [analyser, nodes](app::WorkstationState& state, QWidget* parent) {
    return new TFStatistic(state, parent, analyser, nodes);
  });
}

}  // namespace talvesk::journal
