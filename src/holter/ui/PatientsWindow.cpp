/*
 * Builds and drives the patient archive window: a patient list, the lists of short and long
 * recordings of the chosen patient, a trend picture, finding searches and copy tools.
 * PatientsModel holds the rows read from the work database, and the window mirrors them into tree
 * widgets, so a row position in a list stands for the same position in the model. A change of
 * patient refills the recordings and then the trend, and edits go to the model first and reach the
 * lists by a reload. Opening a recording fills the shared workstation state and then switches the
 * work mode. Holter and research modes decide which controls exist or show. Without a work
 * database there is no model, and the window stays empty.
 */
#include "holter/ui/PatientsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

#include "archive/KnowledgeBaseFindings.h"
#include "archive/PatientForm.h"
#include "archive/StudyLoader.h"
#include "archive/ui/PatientDialogs.h"
#include "archive/ui/TalvLists.h"
#include "conclusion/KnowledgeBase.h"
#include "conclusion/ui/ReportWindows.h"
#include "copy/ui/CopyWindows.h"
#include "core/IniFile.h"
#include "holter/consultation/ui/ConsultationButton.h"
#include "settings/EcgSettings.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

// Only std::logic_error turns into an empty tree; other exceptions go on to the caller. With an
// empty tree the window still opens, and its searches simply have no findings to offer.
std::vector<FindingNode> stateFindingTree(app::WorkstationState& state) {
  try {
    const archive::KnowledgeBaseFindings kb(state.knowledgeBase<conclusion::KnowledgeBase>());
    return BuildFindingTree(kb);
  } catch (const std::logic_error&) {
    return {};  // a workstation started without rule files
  }
}

// Converts the same tree that the patient window uses, so the statistics follow the same rule
// files and are empty in the same case.
std::vector<journal::FindingNode> statisticTreeNodes(app::WorkstationState& state) {
  return statisticNodes(stateFindingTree(state));
}

namespace {

// Flattens the tree into one entry per node, in tree order. A node's codes are asked for twice:
// the false call gives the codes for a single recording, the true call those for dynamics, and the
// two sets stay apart in the entry.
std::vector<conclusionui::FindingEntry> comparisonEntries(const std::vector<FindingNode>& tree) {
  std::vector<conclusionui::FindingEntry> out;
  for (const FindingNode& n : tree) {
    conclusionui::FindingEntry e;
    e.section = n.section;
    e.group = n.group;
    e.answer = n.answer;
    for (int c : nodeCodes(n, false)) e.single.insert(c);
    for (int c : nodeCodes(n, true)) e.dynamics.insert(c);
    e.kind = n.kind;
    e.caption = n.caption();
    out.push_back(std::move(e));
  }
  return out;
}

const QColor kListText(0, 255, 255), kListBack(0, 45, 89);

// Each pair is a column caption and its width in pixels. The order of the pairs fixes the column
// indexes, so the texts that the fill methods add later must follow the same order. The list
// belongs to the given parent.
QTreeWidget* makeList(const std::vector<std::pair<QString, int>>& columns, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformRowHeights(true);
  QStringList headers;
  for (const auto& c : columns) headers << c.first;
  list->setHeaderLabels(headers);
  for (std::size_t i = 0; i < columns.size(); ++i) list->setColumnWidth(static_cast<int>(i), columns[i].second);
  QPalette pal = list->palette();
  pal.setColor(QPalette::Base, kListBack);
  pal.setColor(QPalette::Text, kListText);
  list->setPalette(pal);
  return list;
}

// Codes 0 to 4 index the table, and 5 or -1 gives an empty string instead of reading past it. The
// list rows ask only for codes above 0, so the first name does not reach them.
QString symptomName(int code) {
  static const char* names[] = {"Отсутствуют", "Головокружение", "Слабость", "Одышка", "Боль в области сердца"};
  return code >= 0 && code < 5 ? QString::fromUtf8(names[code]) : QString();
}

// The lead count decides first: 3 and 4 have fixed names, and 6 and 12 are shown as numbers. For
// other counts the first byte of the lead data names the lead, so a count of 1 with a first byte
// of 8 gives "V2". Empty data counts as 0 and, like an unlisted byte, gives "I".
QString leadText(const ShortStudyRow& r) {
  switch (r.leadsCount) {
    case 3: return QStringLiteral("IFV5");
    case 4: return QStringLiteral("LFV2V5");
    case 6:
    case 12: return QString::number(r.leadsCount);
    default: break;
  }
  const int first = r.leads.isEmpty() ? 0 : static_cast<unsigned char>(r.leads[0]);
  switch (first) {
    case 2: return QStringLiteral("II");
    case 8: return QStringLiteral("V2");
    case 11: return QStringLiteral("V5");
    default: return QStringLiteral("I");
  }
}

}  // namespace

// ---- marks ----

void StudyMarksDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The marked cells hold no text: the mark goes over the row's own background,
  // so a selected row keeps its marks.
  QStyledItemDelegate::paint(p, option, index);
  // The list row is used directly as an index into the model's rows, so both must keep the same
  // order. The check matters because a paint can come while the list still shows more rows than
  // the model holds; such a row gets no marks.
  const auto row = static_cast<std::size_t>(index.row());
  if (row < m_rows.size()) {
    for (const CellMark& m : cellMarks(m_rows[row].info, index.column(), m_research)) {
      p->save();
      p->setPen(m.color);
      p->setBrush(m.color);
      p->fillRect(markRect(option.rect, m), m.color);
      p->restore();
    }
  }
}

// ---- trend ----

void TrendView::setStudies(std::vector<TrendStudy> studies) {
  // Takes over the studies and recomputes at once, so the view needs no further call to show them.
  m_studies = std::move(studies);
  rebuild();
}

// The picture is computed for the current widget size and then kept, which makes painting a plain
// drawing of a ready result. New studies and a new size must therefore both pass through here, or
// the old picture would stay on screen.
void TrendView::rebuild() {
  m_picture = trendPicture(m_studies, width(), height(), fontTextSize(trendFont()));
  update();
}

void TrendView::resizeEvent(QResizeEvent*) { rebuild(); }

void TrendView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintTrend(p, m_picture, trendFont());
}

// ---- finding search panel ----

FindingSearchPanel::FindingSearchPanel(const QString& choiceCaption, FindingSearch& search,
                                       std::function<void()> changed, QWidget* parent)
    : QGroupBox(QStringLiteral("Поиск по нарушениям"), parent), m_search(search), m_changed(std::move(changed)) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(choiceCaption, this));
  choice = new QButtonGroup(this);
  // The button ids 0 and 1 are later cast straight to SearchChoice, so the order of the buttons
  // must match the values of that enumeration.
  for (int i = 0; i < 2; ++i) {
    auto* b = new QRadioButton(i == 0 ? QStringLiteral("Динамика") : QStringLiteral("Отдельная ЭКГ"), this);
    choice->addButton(b, i);
    row->addWidget(b);
  }
  choice->button(0)->setChecked(true);
  layout->addLayout(row);
  layout->addWidget(new QLabel(QStringLiteral("Раздел"), this));
  section = new QComboBox(this);
  section->setToolTip(QStringLiteral("выберите раздел нарушений"));
  for (const QString& s : FindingSearch::sectionList()) section->addItem(s);
  layout->addWidget(section);
  layout->addWidget(new QLabel(QStringLiteral("Нарушение"), this));
  group = new QComboBox(this);
  group->setToolTip(QStringLiteral("выберите группу нарушений"));
  finding = new QComboBox(this);
  finding->setToolTip(QStringLiteral("выберите нарушение"));
  layout->addWidget(group);
  layout->addWidget(finding);
  // The boxes are filled before any signal is connected, so building the panel neither changes the
  // search nor calls the window back.
  refill();
  // idClicked comes only from the user's click, not from setChecked(), so this handler needs no
  // m_filling check. The search object is changed first, then the boxes are redrawn from it, and
  // the window reloads last, when the search is complete.
  connect(choice, &QButtonGroup::idClicked, this, [this](int id) {
    m_search.setChoice(static_cast<SearchChoice>(id));
    refill();
    m_changed();
  });
  connect(section, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (m_filling) return;
    m_search.chooseSection(i);
    refill();
    m_changed();
  });
  connect(group, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (m_filling) return;
    m_search.chooseGroup(i);
    refill();
    m_changed();
  });
  // The finding is the last level of the choice: nothing below depends on it, so the boxes need no
  // refill here.
  connect(finding, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (m_filling) return;
    m_search.chooseFinding(i);
    m_changed();
  });
}

// Copies the state of the search object into the boxes. Clearing, adding and selecting items all
// emit currentIndexChanged, and without m_filling those signals would write passing positions back
// into the search and call this method again.
void FindingSearchPanel::refill() {
  m_filling = true;
  // The position is set after the items, because adding the first item to an empty box selects it
  // by itself. A box with no items is disabled.
  const auto fill = [](QComboBox* box, const std::vector<QString>& items, int position) {
    box->clear();
    for (const QString& s : items) box->addItem(s);
    box->setCurrentIndex(position);
    box->setEnabled(!items.empty());
  };
  section->setCurrentIndex(m_search.sectionPosition());
  fill(group, m_search.groupList(), m_search.groupPosition());
  fill(finding, m_search.findingList(), m_search.findingPosition());
  m_filling = false;
}

// ---- the window ----

TfmPatients::TfmPatients(app::WorkstationState& state, QWidget* parent, PatientsWindowOptions options,
                         PatientsWindowDialogs dialogs, PatientsWindowServices services)
    : QWidget(parent, Qt::Window),
      m_state(state),
      m_options(options),
      m_dialogs(std::move(dialogs)),
      m_tree(m_dialogs.findingTree ? m_dialogs.findingTree() : stateFindingTree(state)),
      m_ecgSearch(m_tree),
      m_patientSearch(m_tree),
      m_services(std::move(services)) {
  setObjectName(QStringLiteral("fmPatients"));
  setWindowTitle(QStringLiteral("Пациенты"));
  QString error;
  // A failed connection is reported but does not stop the construction. m_model then stays null,
  // and the handlers rely on their null checks to do nothing.
  if (db::Connection* work = app::workConnection(state, &error)) {
    PatientsSettings s;
    s.longRoot = state.config().ProgramDir / "dlit";
    const IniFile ini(state.config().DataPath / "ecg.ini");
    const std::string predz = ini.readString("options", "predzfile");
    // The previous run file is set only when the ini file names one; otherwise the setting keeps
    // its default.
    if (!predz.empty()) s.previousRunFile = state.config().DataPath / predz;
    m_model = std::make_unique<PatientsModel>(*work, std::move(s));
    if (m_options.researchMode) {
      // The model gets the addresses of the same search objects that the two panels edit. A
      // panel's callback therefore only has to ask for a reload and passes no criteria.
      m_model->setEcgSearch(&m_ecgSearch);
      m_model->setPatientSearch(&m_patientSearch);
    }
  } else {
    state.messages().error(error.toStdString());
  }

  auto* root = new QVBoxLayout(this);
  // The tool bar.
  auto* tools = new QHBoxLayout;
  const auto button = [this, tools](const QString& caption) {
    auto* b = new QPushButton(caption, this);
    tools->addWidget(b);
    return b;
  };
  Button2 = button(QStringLiteral("Новое исследование"));
  RzBitBtn1 = button(QStringLiteral("Выбрать"));
  RzButton4 = button(QStringLiteral("Удалить"));
  BtnSymptoms = button(m_options.holterMode ? QStringLiteral("Изменить симптомы") : QStringLiteral("Изм.анамнез"));
  BtnChangeCons = button(QStringLiteral("Изм. консультацию"));
  BtnBase = button(QStringLiteral("Изм. конс."));
  BtnCompare = button(QStringLiteral("Сравнение"));
  BtnCompareDoctor = button(QStringLiteral("Сравнить с врачом"));
  // These buttons are created in both modes and merely hidden, so the connections made further
  // down need no mode check.
  BtnBase->setVisible(m_options.researchMode);
  BtnCompare->setVisible(m_options.researchMode);
  BtnCompareDoctor->setVisible(m_options.researchMode);
  ECGGroupBox = new QGroupBox(this);
  auto* groupLayout = new QHBoxLayout(ECGGroupBox);
  ECGGroup = new QButtonGroup(this);
  // The ids carry meaning beyond this group: 0 is the short list and 1 the long one. The same
  // numbers switch the lists in ECGGroupClick() and are stored in the ini file.
  for (int i = 0; i < 2; ++i) {
    auto* b = new QRadioButton(i == 0 ? QStringLiteral("Короткая ЭКГ") : QStringLiteral("Длительная ЭКГ"), ECGGroupBox);
    ECGGroup->addButton(b, i);
    groupLayout->addWidget(b);
  }
  ECGGroup->button(0)->setChecked(true);
  tools->addWidget(ECGGroupBox);
  makeConsultationButton(tools);
  tools->addStretch(1);
  root->addLayout(tools);

  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* patientTools = new QHBoxLayout;
  BtnCreatePatient = new QPushButton(QStringLiteral("Создать"), this);
  Button1 = new QPushButton(QStringLiteral("Редактировать"), this);
  RzButton1 = new QPushButton(QStringLiteral("Удалить"), this);
  for (QPushButton* b : {BtnCreatePatient, Button1, RzButton1}) {
    b->setFixedHeight(33);
    patientTools->addWidget(b);
  }
  left->addLayout(patientTools);
  // The search fields are created in research mode only, which is why selectByNumber() tests
  // edNumber before reading it.
  if (m_options.researchMode) {
    auto* search = new QHBoxLayout;
    RzEdit1 = new QLineEdit(this);
    edNumber = new QLineEdit(this);
    RzButton5 = new QPushButton(QStringLiteral("Выбр."), this);
    search->addWidget(RzEdit1, 2);
    search->addWidget(edNumber, 1);
    search->addWidget(RzButton5);
    left->addLayout(search);
    // Typing "iv" first replaces the text with "IV". That setText() emits textChanged again, and
    // the nested call does the lookup with the upper-case text, while the outer call returns
    // without searching.
    connect(RzEdit1, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (text != text.toUpper()) return RzEdit1->setText(text.toUpper());
      if (!m_model) return;
      if (const int row = m_model->patientStartingWith(text); row >= 0)
        lvPatients->setCurrentItem(lvPatients->topLevelItem(row));
    });
    connect(RzButton5, &QPushButton::clicked, this, [this] { selectByNumber(); });
    connect(edNumber, &QLineEdit::returnPressed, this, [this] { selectByNumber(); });
  }
  lvPatients = makeList({{QStringLiteral("№"), 33}, {QStringLiteral("Пациент"), 150},
                         {QStringLiteral("Дата рождения"), 89}, {QStringLiteral("Пол"), 28}},
                        this);
  left->addWidget(lvPatients, 1);
  auto* copyTools = new QVBoxLayout;
  RzBitBtn5 = new QPushButton(QStringLiteral("Копировать выбранную ЭКГ"), this);
  btnCopyPatientECGs = new QPushButton(QStringLiteral("Копировать все ЭКГ пациента"), this);
  RzBitBtn2 = new QPushButton(QStringLiteral("Копировать выбранного пациента"), this);
  pbCopyPacientECGs = new QProgressBar(this);
  pbCopyPacientECGs->setRange(0, 100);
  pbCopyPacientECGs->setValue(0);
  for (QWidget* w : std::initializer_list<QWidget*>{RzBitBtn5, btnCopyPatientECGs, RzBitBtn2, pbCopyPacientECGs})
    copyTools->addWidget(w);
  left->addLayout(copyTools);
  middle->addLayout(left, 1);

  // Both layouts must agree column by column with the texts built in fillShortRows(): 13 columns
  // in research mode and 8 otherwise. Column 0 has to stay the study number, because
  // selectedShortStudy() reads it back from the cell text.
  std::vector<std::pair<QString, int>> columns;
  if (m_options.researchMode)
    columns = {{QStringLiteral(" № "), 41},         {QStringLiteral("Дата       Время"), 140},
               {QStringLiteral("Участок"), 100},    {QStringLiteral("Отв."), 50},
               {QStringLiteral("Конс."), 60},       {QStringLiteral("Врач"), 60},
               {QStringLiteral("Прогр."), 70},      {QStringLiteral("Пред."), 60},
               {QStringLiteral("Динамика"), 130},   {QStringLiteral("Изм. динам."), 130},
               {QStringLiteral("по 1 ЭКГ"), 70},    {QStringLiteral("Нарушения"), 275},
               {QStringLiteral("Анамнез"), 275}};
  else
    columns = {{QStringLiteral(" № "), 41},       {QStringLiteral("Дата       Время"), 140},
               {QStringLiteral("Конс."), 80},     {QStringLiteral("Прогр."), 90},
               {QStringLiteral("Динамика"), 275}, {QStringLiteral("по 1 ЭКГ"), 90},
               {QStringLiteral("Нарушения"), 275}, {QStringLiteral("Примечания"), 375}};
  lvStudies = makeList(columns, this);
  // The delegate needs a row vector even without a model. This empty one is static, so it outlives
  // every window that uses it.
  static const std::vector<ShortStudyRow> kNoRows;
  lvStudies->setItemDelegate(
      new StudyMarksDelegate(m_model ? m_model->shortStudies() : kNoRows, m_options.researchMode, lvStudies));
  lvStudiesDlit = makeList({{QStringLiteral(" № "), 41}, {QStringLiteral("Дата       Время"), 118},
                            {QStringLiteral("Длит."), 81}, {QStringLiteral("Комментарий"), 300}},
                           this);
  lvStudiesDlit->hide();
  middle->addWidget(lvStudies, 3);
  middle->addWidget(lvStudiesDlit, 3);
  root->addLayout(middle, 1);

  // The bottom panel: the trend, the searches and the legend.
  auto* bottom = new QHBoxLayout;
  GrPanel = new QWidget(this);
  auto* gr = new QHBoxLayout(GrPanel);
  GrImage = new TrendView(GrPanel);
  gr->addWidget(GrImage, 1);
  auto* grControls = new QVBoxLayout;
  auto* grBox = new QGroupBox(QStringLiteral("ЧСС"), GrPanel);
  auto* grBoxLayout = new QVBoxLayout(grBox);
  GrCSS = new QButtonGroup(this);
  const char* periods[] = {" за все время", " за последний год", " за указ. период"};
  // The ids 0, 1 and 2 are the values that GrCSSChanging() tells apart: all studies, the last
  // year, and the period set by the date edits.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(periods[i]), grBox);
    GrCSS->addButton(b, i);
    grBoxLayout->addWidget(b);
  }
  GrCSS->button(0)->setChecked(true);
  grControls->addWidget(grBox);
  // A date edit with its own tick stands for a date that may be empty.
  const auto dateRow = [this, grControls](const QString& caption, QCheckBox*& tick, QDateEdit*& edit) {
    auto* row = new QHBoxLayout;
    tick = new QCheckBox(caption, GrPanel);
    edit = new QDateEdit(QDate::currentDate(), GrPanel);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    row->addWidget(tick);
    row->addWidget(edit);
    grControls->addLayout(row);
  };
  dateRow(QStringLiteral("от"), chStartDate, eStartDate);
  dateRow(QStringLiteral("по"), chEndDate, eEndDate);
  gr->addLayout(grControls);
  // The trend panel is hidden in research mode but still built, so its controls always exist for
  // the code that reads them. The trend itself is not recomputed in that mode.
  GrPanel->setVisible(!m_options.researchMode);
  bottom->addWidget(GrPanel, 2);
  if (m_options.researchMode) {
    // A changed patient search can alter the whole patient list, so both lists are reloaded. The
    // second call is needed because filling the patient rows suppresses the selection handler. The
    // ECG search below affects only the studies of the current patient.
    RzPanel3 = new FindingSearchPanel(QStringLiteral(" Поиск пациентов: "), m_patientSearch, [this] {
      LoadPatientList();
      ShowPatientStudies();
    }, this);
    RzPanel2 = new FindingSearchPanel(QStringLiteral(" Поиск ЭКГ: "), m_ecgSearch, [this] { ShowPatientStudies(); }, this);
    bottom->addWidget(RzPanel3);
    bottom->addWidget(RzPanel2);
  }
  RzPanel4 = new QWidget(this);
  auto* legend = new QVBoxLayout(RzPanel4);
  const struct {
    int style;
    const char* label;
    const char* longText;
  } legendRows[] = {
      {13, " - срочно", "СРОЧНО отправьте ЭКГ врачу-функционалисту"},
      {12, " - если боли, срочно", "cрочно, иначе в дневное время отправьте ЭКГ врачу-функционалисту"},
      {11, " - коррекция лечения", "Обратитесь в поликлинику для коррекции лечения"},
      {10, " - отправить ЭКГ", "Отправьте ЭКГ врачу-функционалисту в дневное время"},
      {9, " - если ухудшилось", "Если ухудшилось самочувствие, отправьте ЭКГ врачу-функционалисту в дневное время"},
  };
  const bool longTexts = m_options.holterMode && !m_options.researchMode;
  // styleColor() is dereferenced without a check, so a style number added to this table must be
  // one that has a colour.
  for (const auto& r : legendRows) {
    auto* row = new QHBoxLayout;
    auto* square = new QLabel(RzPanel4);
    square->setFixedSize(10, 10);
    square->setStyleSheet(QStringLiteral("background: %1").arg(styleColor(r.style)->name()));
    row->addWidget(square);
    row->addWidget(new QLabel(longTexts ? QStringLiteral(" - ") + QString::fromUtf8(r.longText) : QString::fromUtf8(r.label),
                              RzPanel4));
    row->addStretch(1);
    legend->addLayout(row);
  }
  bottom->addWidget(RzPanel4);
  root->addLayout(bottom);
  buildLongTools(tools, root);

  ECGGroupBox->setVisible(m_options.holterMode);
  const IniFile ini(state.config().DataPath / "ecg.ini");
  // A stored value other than 1 counts as 0, so the index is one of the two button ids. It is
  // applied in every mode, even where the group box is hidden, so the long list can be on screen
  // outside Holter mode too.
  const int group = ini.readInteger("options", "ECGGroupIndex", 0) == 1 ? 1 : 0;
  ECGGroup->button(group)->setChecked(true);
  // setChecked() does not emit idClicked, so ECGGroupClick() has not run. The lists are switched
  // by hand here, and the ini file is not written back.
  lvStudies->setVisible(group == 0);
  lvStudiesDlit->setVisible(group == 1);

  // Two cases are skipped: a refill in progress, marked by m_filling, and a null item, which
  // arrives when the list loses its current row.
  connect(lvPatients, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!m_filling && item) lvPatientsChange();
  });
  connect(lvStudies, &QTreeWidget::currentItemChanged, this, [this] { updateSymptoms(); });
  // The study number is stored in the model before opening, since RestoreSelection() afterwards
  // takes the row to select from the model and not from the list.
  connect(lvStudies, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (const int id = selectedShortStudy(); id > 0) m_model->SelectedStudyID = id;
    RzBitBtn1Click();
    RestoreSelection();
  });
  connect(lvStudiesDlit, &QTreeWidget::itemDoubleClicked, this, [this] { openLongStudy(); });
  connect(BtnSymptoms, &QPushButton::clicked, this, [this] { BtnAnamnezClick(); });
  connect(BtnCreatePatient, &QPushButton::clicked, this, [this] { BtnCreatePatientClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(RzButton1, &QPushButton::clicked, this, [this] { RzToolButton3Click(); });
  connect(RzButton4, &QPushButton::clicked, this, [this] { RzButton4Click(); });
  connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });
  connect(BtnChangeCons, &QPushButton::clicked, this, [this] { BtnChangeConsClick(); });
  connect(BtnBase, &QPushButton::clicked, this, [this] { BtnBaseClick(); });
  connect(ECGGroup, &QButtonGroup::idClicked, this, [this](int id) { ECGGroupClick(id); });
  connect(RzBitBtn5, &QPushButton::clicked, this, [this] { RzBitBtn5Click(); });
  connect(btnCopyPatientECGs, &QPushButton::clicked, this, [this] { btnCopyPatientECGsClick(); });
  connect(RzBitBtn2, &QPushButton::clicked, this, [this] { RzBitBtn2Click(); });
  // The card is loaded before the mode switch, because the consultation button later takes the
  // patient's data from m_registrationCard. With the long list chosen, the patient is also noted
  // in the model as the owner of that list. The window is hidden before the work mode changes, not
  // closed.
  connect(Button2, &QPushButton::clicked, this, [this] {
    const int id = selectedPatientId();
    if (id < 1 || !m_model) return;
    QString e;
    if (auto card = m_model->loadCard(id, &e)) m_registrationCard = *card;
    if (longGroup()) m_model->LongListPatientID = id;
    hide();
    m_state.setTalveskWorkMode(app::TTalveskWorkMode::twmCardiomodule);
  });
  connect(GrCSS, &QButtonGroup::idClicked, this, [this](int id) { GrCSSChanging(id); });
  // A changed date or tick redraws the trend only while the third option, the given period, is
  // selected. Under the other two options the dates can be set in advance without effect.
  for (QDateEdit* d : {eStartDate, eEndDate})
    connect(d, &QDateEdit::dateChanged, this, [this] {
      if (GrCSS->checkedId() == 2) BtnShowClick();
    });
  for (QCheckBox* c : {chStartDate, chEndDate})
    connect(c, &QCheckBox::toggled, this, [this] {
      if (GrCSS->checkedId() == 2) BtnShowClick();
    });
  // The entries are built once from the tree and shared by both comparison buttons. The shared
  // pointer lives inside the connected lambdas, so the data lasts as long as the connections do.
  const auto entries = std::make_shared<std::vector<conclusionui::FindingEntry>>(comparisonEntries(m_tree));
  connect(BtnCompare, &QPushButton::clicked, this,
          [this, entries] { conclusionui::showCompareTakt(m_state, *entries, this); });
  // "Сравнить с врачом" compares the last run with the doctors' codes.
  connect(BtnCompareDoctor, &QPushButton::clicked, this, [this, entries] {
    // Without the file of a last run there is nothing to compare with the doctors' codes, so the
    // click goes to RzBitBtn4Click() instead.
    if (m_batch.LastRunFile.isEmpty()) return RzBitBtn4Click();
    conclusionui::showDiffShowDoc(m_state, *entries, m_batch.LastRunFile.toStdString(), this);
  });
  // No row is selected yet, so this call puts the symptoms button into its disabled state.
  updateSymptoms();
}

TfmPatients::~TfmPatients() = default;

// ---- The Holter consultation ------------------------------------------------
// The button works on the selected long recording; the centre is told of the
// folder's own patient: the selected patient with the registration card's
// codes when the folder is one of the selected patient's recordings, else the
// patient its Pacient.dta names (a task of the queue may be another's).
void TfmPatients::makeConsultationButton(QLayout* tools) {
  const app::WorkstationConfig& config = m_state.config();
  HolterConsultationSettings settings;
  settings.programDir = config.ProgramDir;
  settings.host = config.server.ServerIP;
  settings.port = config.server.ServerPort;
  settings.expertMode = config.Settings.ExpertMode;
  settings.expertKey = config.commandLine.ExpertPassword;
  // Starts from the patient read from the folder and overwrites the fields only if the folder is
  // among the listed long recordings. Without a model, or with no matching row, the folder's own
  // patient goes out unchanged.
  settings.patientOf = [this](const std::filesystem::path& folder) {
    ConsultationPatient p = PatientOfFolder(folder);
    std::error_code ec;
    if (!m_model) return p;
    for (const LongStudyRow& row : m_model->longStudies()) {
      // equivalent() compares the actual folders, so two spellings of one path still match. With
      // an error code passed in, a folder that no longer exists gives false instead of an
      // exception, and the search goes on to the next row.
      if (!std::filesystem::equivalent(std::filesystem::path(row.folder.toStdString()), folder, ec)) continue;
      const PatientCardValues& card = m_registrationCard;
      p.fam = card.fam.toStdString();
      p.name = card.name.toStdString();
      p.pname = card.pname.toStdString();
      p.birthDate = card.birthDate;
      p.male = card.male;
      p.diagn1 = card.diagn1;
      p.diagn2 = card.diagn2;
      break;
    }
    return p;
  };
  // The last argument is a function and not a path, so the selection is looked up at the moment
  // the button asks for it. An empty result means that no long recording is selected.
  m_consultation = std::make_unique<HolterConsultationButton>(
      this, std::move(settings), m_state.messages(), [this]() -> std::optional<std::filesystem::path> {
        const LongStudyRow* row = selectedLongStudy();
        if (!row) return std::nullopt;
        return std::filesystem::path(row->folder.toStdString());
      });
  tools->addWidget(m_consultation->BtnHoltConsult);
}
// ---- end of the Holter consultation -----------------------------------------

void TfmPatients::report(const QString& error) {
  // An empty text shows nothing, so callers may pass their error string on without testing whether
  // the call failed.
  if (!error.isEmpty()) m_state.messages().error(error.toStdString());
}

bool TfmPatients::confirm(const QString& text) {
  // The answer is the index of the pressed button. Only index 0, "Да", confirms; "Нет" and a
  // question left without an answer both count as a refusal.
  const std::optional<int> a = m_state.messages().ask(text.toStdString(), {"Да", "Нет"});
  return a && *a == 0;
}

int TfmPatients::selectedPatientId() const {
  // Returns 0 when no row is current; callers treat values below 1 as no patient.
  const QTreeWidgetItem* item = lvPatients->currentItem();
  return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int TfmPatients::selectedShortStudy() const {
  // The number is parsed back from the text of column 0. No current row gives 0, and so would a
  // text that is not a number.
  const QTreeWidgetItem* item = lvStudies->currentItem();
  return item ? item->text(0).toInt() : 0;
}

// The result points into the model's own vector, so it must not be kept over a call that refills
// the long studies. Null means no selection, no model, or a list row that the model no longer has.
const LongStudyRow* TfmPatients::selectedLongStudy() const {
  const QTreeWidgetItem* item = lvStudiesDlit->currentItem();
  if (!item || !m_model) return nullptr;
  const int row = lvStudiesDlit->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  return row >= 0 && static_cast<std::size_t>(row) < m_model->longStudies().size()
             ? &m_model->longStudies()[static_cast<std::size_t>(row)]
             : nullptr;
}

// m_filling silences the selection handler while rows are cleared and the first one is made
// current. The studies therefore still belong to the earlier patient afterwards, and the caller
// has to refresh them. Rows are added in model order, since the model's lookup methods return
// positions in this list.
void TfmPatients::fillPatientRows() {
  m_filling = true;
  lvPatients->clear();
  for (const PatientRow& p : m_model->patients()) {
    auto* item = new QTreeWidgetItem({QString::number(p.id), p.fullName(), p.birthText(), p.genderText()});
    item->setData(0, Qt::UserRole, p.id);
    lvPatients->addTopLevelItem(item);
  }
  if (lvPatients->topLevelItemCount() > 0) lvPatients->setCurrentItem(lvPatients->topLevelItem(0));
  m_filling = false;
}

void TfmPatients::LoadPatientList() {
  if (!m_model) return;
  QString error;
  // After a failed load the error is shown and the rows are still rebuilt from whatever the model
  // holds, so list and model stay in step.
  if (!m_model->loadPatients(&error)) report(error);
  fillPatientRows();
}

void TfmPatients::fillShortRows() {
  lvStudies->clear();
  for (const ShortStudyRow& r : m_model->shortStudies()) {
    QStringList texts;
    // Columns that get an empty string hold no text of their own; the delegate draws marks over
    // the row. The two symptom codes are joined in one cell: 1 and 3 give "Головокружение,
    // Одышка". A code of 0 or less adds nothing.
    if (m_options.researchMode) {
      QString symptoms;
      if (r.anam1 > 0) symptoms = symptomName(r.anam1);
      if (r.anam2 > 0) symptoms += QStringLiteral(", ") + symptomName(r.anam2);
      texts = {QString::number(r.studyId), listDateTime(r.input), QString(), leadText(r), QString(), QString(),
               QString(), QString(), r.commentDin, QString(), QString(), r.comment, symptoms};
    } else {
      texts = {QString::number(r.studyId), listDateTime(r.input), QString(), QString(), r.commentDin, QString(),
               r.comment, r.fromIp};
    }
    lvStudies->addTopLevelItem(new QTreeWidgetItem(texts));
  }
  // isVisibleTo() asks whether the list would show once the window does, so it already gives the
  // right answer while the window itself is hidden. A list switched off by the short or long
  // choice gets no selection here.
  if (lvStudies->isVisibleTo(this) && lvStudies->topLevelItemCount() > 0) {
    QTreeWidgetItem* last = lvStudies->topLevelItem(lvStudies->topLevelItemCount() - 1);
    lvStudies->setCurrentItem(last);
    lvStudies->scrollToItem(last, QAbstractItemView::PositionAtCenter);
  }
  // Called explicitly so that the button is also right when the list is empty or hidden and no row
  // was made current.
  updateSymptoms();
}

void TfmPatients::fillLongRows() {
  lvStudiesDlit->clear();
  for (const LongStudyRow& r : m_model->longStudies())
    lvStudiesDlit->addTopLevelItem(new QTreeWidgetItem({QString::number(r.values.number), listDateTime(r.input),
                                                         durationText(r.values.units), r.values.comment}));
  // Same rule as for the short list: the last row is selected and centred only if this list is the
  // one in view.
  if (lvStudiesDlit->isVisibleTo(this) && lvStudiesDlit->topLevelItemCount() > 0) {
    QTreeWidgetItem* last = lvStudiesDlit->topLevelItem(lvStudiesDlit->topLevelItemCount() - 1);
    lvStudiesDlit->setCurrentItem(last);
    lvStudiesDlit->scrollToItem(last, QAbstractItemView::PositionAtCenter);
  }
}

void TfmPatients::ShowPatientStudies() {
  if (!m_model) return;
  QString error;
  // With no patient selected the id passed on is 0. The rows are rebuilt after a failure as well,
  // to match the model's state.
  if (!m_model->selectPatient(selectedPatientId(), &error)) report(error);
  fillShortRows();
}

void TfmPatients::ShowLongStudies() {
  if (!m_model) return;
  QString error;
  // The call takes no patient id, so the model must already know the patient. That is why
  // lvPatientsChange() sets the patient before coming here.
  if (!m_model->fillLongStudies(&error)) report(error);
  fillLongRows();
}

void TfmPatients::lvPatientsChange() {
  // The stored patient is replaced only by a real one. An empty list leaves the earlier id in
  // place for RestoreSelection().
  if (m_model && selectedPatientId() > 0) m_model->SelectedPatientID = selectedPatientId();
  ShowPatientStudies();
  // The long list is filled whenever it can be seen, not only in the Holter mode.
  if (m_options.holterMode || longGroup()) ShowLongStudies();
  if (!m_options.researchMode) rebuildTrend();
}

// Goes from a study number to its patient, then to that patient's row, then to the study's row.
// For example, 1205 may belong to patient 37 in row 4; that row is selected first, and the study
// list is then searched for 1205. Text that is not a number reads as 0 and ends the search.
void TfmPatients::selectByNumber() {
  const int id = edNumber ? edNumber->text().trimmed().toInt() : 0;
  if (id <= 0 || !m_model) return;
  QString error;
  const std::optional<int> patient = m_model->studyPatient(id, &error);
  report(error);
  const int row = patient ? m_model->patientIndex(*patient) : -1;
  // The patient may be unknown or absent from the current list, for example when the patient
  // search leaves him out. The selection then stays as it was.
  if (row < 0) return;
  lvPatients->setCurrentItem(lvPatients->topLevelItem(row));  // refills the study lists
  lvPatients->scrollToItem(lvPatients->topLevelItem(row), QAbstractItemView::PositionAtCenter);
  for (int i = 0; i < lvStudies->topLevelItemCount(); ++i)
    if (lvStudies->topLevelItem(i)->text(0).toInt() == id) {
      lvStudies->setCurrentItem(lvStudies->topLevelItem(i));
      lvStudies->scrollToItem(lvStudies->topLevelItem(i), QAbstractItemView::PositionAtCenter);
      break;
    }
}

// The patient must be restored before the study: selecting another patient refills the study lists
// at once, and a study row set earlier would be lost. If the patient is already current, nothing
// is refilled, so a caller that changed the studies has to reload them itself.
void TfmPatients::RestoreSelection() {
  if (!m_model) return;
  if (const int row = m_model->restorePatientRow(); row >= 0 && m_model->SelectedPatientID > 0) {
    QTreeWidgetItem* item = lvPatients->topLevelItem(row);
    if (item != lvPatients->currentItem()) lvPatients->setCurrentItem(item);  // refills the study lists
    lvPatients->scrollToItem(item, QAbstractItemView::PositionAtCenter);
  }
  const bool isLong = longGroup();
  // The study row is looked up for whichever list is in use, short or long. A negative row means
  // there is nothing to restore, and the selection made by the refill stays.
  if (const int row = m_model->restoreStudyRow(isLong); row >= 0) {
    QTreeWidget* list = isLong ? lvStudiesDlit : lvStudies;
    list->setCurrentItem(list->topLevelItem(row));
    list->scrollToItem(list->topLevelItem(row), QAbstractItemView::PositionAtCenter);
  }
}

void TfmPatients::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The list is filled when the window is first shown: creating it fills nothing.
  if (m_model && lvPatients->topLevelItemCount() == 0) LoadPatientList();
  // Needed even right after loading, because filling the patient rows does not trigger the
  // handler. When the window is shown again, this rereads the studies of the current patient.
  lvPatientsChange();
  RestoreSelection();
}

// The close is refused and the window only hidden, so the object with its lists and settings
// survives until it is shown again. The workstation then returns to the main menu.
void TfmPatients::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  m_state.setTalveskWorkMode(app::TTalveskWorkMode::twmMainMenu);
}

std::optional<PatientCardValues> editCardDialog(app::WorkstationState& state, db::Connection& work,
                                                const PatientCardValues& v, bool isNew, QWidget* parent) {
  archive::TFTalvLists lists(parent);
  archive::PatientCard card(v.fam, v.name, v.pname, v.birthDate, v.male, v.address, v.constitution, v.diagn1,
                            v.diagn2, !isNew);
  archive::TfmPatientProperties dialog(std::move(card), work, state.messages(), lists, parent);
  archive::PatientCardResult r;
  // Leaving the dialog without accepting gives an empty result, which callers take as "change
  // nothing". The fields below are copied only after acceptance.
  if (!(isNew ? dialog.ExecuteNew(&r) : dialog.ExecuteEdit(&r))) return std::nullopt;
  PatientCardValues out;
  out.fam = r.surname;
  out.name = r.name;
  out.pname = r.patronymic;
  // The address is carried over only when an existing card is edited; a new card always starts
  // with an empty one.
  out.address = isNew ? QString() : r.address;
  out.birthDate = r.birthDate;
  out.male = r.isMale;
  out.constitution = r.constitution;
  out.diagn1 = r.diagn1;
  out.diagn2 = r.diagn2;
  return out;
}

void TfmPatients::BtnCreatePatientClick() {
  if (!m_model) return;
  const PatientCardValues empty;
  // A dialog supplied through m_dialogs replaces the built-in one; true marks the card as new.
  const std::optional<PatientCardValues> card =
      m_dialogs.editCard ? m_dialogs.editCard(empty, true) : editCardDialog(m_state, m_model->work(), empty, true, this);
  if (card) {
    QString error;
    // A successful insert reloads the patients and then shows the studies of the row that the
    // reload selected. After a failure the lists are left alone.
    if (m_model->createPatient(*card, &error)) {
      LoadPatientList();
      ShowPatientStudies();
    } else {
      report(error);
    }
  }
  // Runs after a cancelled or failed creation too, and moves the selection back to the patient and
  // study that the model remembers.
  RestoreSelection();
}

void TfmPatients::Button1Click() {
  if (!m_model) return;
  const int id = selectedPatientId();
  QString error;
  if (id > 0) {
    // The card is read afresh from the model before editing, so the dialog does not start from the
    // few columns kept in the list. Nothing is written if the reading fails or the dialog is
    // cancelled.
    if (const std::optional<PatientCardValues> values = m_model->loadCard(id, &error)) {
      const std::optional<PatientCardValues> card = m_dialogs.editCard
                                                        ? m_dialogs.editCard(*values, false)
                                                        : editCardDialog(m_state, m_model->work(), *values, false, this);
      if (card && !m_model->updatePatient(id, *card, &error)) report(error);
    } else {
      report(error);
    }
  }
  // The reload makes the first patient current, whatever was selected before. RestoreSelection()
  // must follow it to return to the edited patient.
  LoadPatientList();
  RestoreSelection();
}

void TfmPatients::RzToolButton3Click() {
  const int id = selectedPatientId();
  // The conditions are tested from left to right, so the question appears only when there is a
  // patient to delete.
  if (id < 1 || !m_model || !confirm(QStringLiteral("Вы действительно хотите удалить выбранного пациента?"))) return;
  QString error;
  if (!m_model->deletePatient(id, &error)) return report(error);
  LoadPatientList();
  // The reload has selected the first remaining patient without refreshing the studies; this call
  // replaces those of the deleted one.
  ShowPatientStudies();
}

void TfmPatients::RzButton4Click() {
  if (!m_model) return;
  const QString question = QStringLiteral("Вы действительно хотите удалить выбранную ЭКГ?");
  QString error;
  // The short or long choice decides which kind of recording is deleted. The branches differ in
  // how they name it: a short one by its study number, a long one by its whole row.
  if (!longGroup()) {
    const int id = selectedShortStudy();
    if (id < 1 || !confirm(question)) return;
    if (!m_model->deleteShortStudy(id, &error)) return report(error);
    ShowPatientStudies();
    return;
  }
  const LongStudyRow* row = selectedLongStudy();
  if (!row || !confirm(question)) return;
  // The row pointer aims into the model's vector, which a deletion may change. The copy keeps the
  // values intact for the whole call.
  const LongStudyRow copy = *row;
  if (!m_model->deleteLongStudy(copy, nullptr, &error)) return report(error);
  ShowLongStudies();
}

void TfmPatients::RzBitBtn1Click() {
  if (!m_model) return;
  // A long recording opens in the viewer by its folder. The work mode and the patient record are
  // not touched, unlike with a short one.
  if (longGroup()) {
    // The viewer alone, at once.
    const LongStudyRow* row = selectedLongStudy();
    if (!row) return;
    QString error;
    if (!opener().view(row->folder.toStdString(), &error)) report(error);
    return;
  }
  const int id = selectedShortStudy();
  if (id < 1) return;
  openShortStudy(id);
}

void TfmPatients::openShortStudy(int id) {
  // The callback is optional and is asked at each opening, so the same window serves both for
  // normal work and for choosing a comparison study.
  if (m_services.comparisonChoice && m_services.comparisonChoice()) {
    // The archive chooses a comparison study: this one becomes it, and the
    // window stays where it is.
    TPacientInfo& comparison = m_state.Talv_DB().Pacient4Di();
    comparison.PacientNum = static_cast<std::uint32_t>(id);
    // With AutoLoadInfo off, setting the number is all that happens; the study data are loaded
    // only when it is on.
    if (comparison.AutoLoadInfo) {
      archive::KatalogState katalog;
      katalog.KatalogReady = true;
      katalog.StudyNum = id;
      archive::StudyLoader loader(katalog, comparison, m_state.config().DataPath);
      QString error;
      if (!loader.LoadStudy(m_model->work(), comparison, id, m_state.CurrentECG(), &error)) report(error);
    }
    return;
  }
  archive::KatalogState katalog;
  katalog.KatalogReady = true;
  katalog.StudyNum = id;
  TPacientInfo& record = m_state.Talv_DB().Pacient();
  archive::StudyLoader loader(katalog, record, m_state.config().DataPath);
  record.PacientNum = static_cast<std::uint32_t>(id);
  QString error;
  // A failed load returns before the flags and the mode change, so the user stays in this window.
  // With AutoLoadInfo off the load is skipped, and the opening goes on with the number alone.
  if (record.AutoLoadInfo && !loader.LoadStudy(m_model->work(), record, id, m_state.CurrentECG(), &error))
    return report(error);
  // Resets the comparison number, so a comparison study chosen earlier does not carry over to the
  // newly opened one.
  m_state.Talv_DB().Pacient4Di().PacientNum = 0;
  // The flags describe how the study was opened and must be complete before setTalveskWorkMode(),
  // since the switch is what hands control to the work mode.
  app::WorkplaceFlags& w = m_state.workplace();
  w.EntryKind = 3;
  w.OpenedFromArchive = false;
  w.NewRegistration = false;
  w.OpenStudyID = id;
  m_state.setTalveskWorkMode(app::TTalveskWorkMode::twmECGWork);
}

void TfmPatients::BtnChangeConsClick() {
  const int id = selectedShortStudy();
  // The study list is filled only from the model, so a number of 1 or more also means that m_model
  // exists below.
  if (id < 1) {
    m_state.messages().information("Выберите ЭКГ!");
    return;
  }
  QString error;
  if (!m_model->toggleConsultation(id, &error)) return report(error);
  ShowPatientStudies();
}

void TfmPatients::BtnBaseClick() {
  const int id = selectedShortStudy();
  if (id < 1 || !m_model) return;
  QString error;
  if (!m_model->switchConsultation(id, &error)) return report(error);
  // The lists are copies of the model's data, so the changed consultation appears only after this
  // reload.
  ShowPatientStudies();
}

// The index is the button id, 0 for the short list and 1 for the long one, so exactly one list
// shows. It is saved for the constructor, which restores the choice the next time the window is
// created.
void TfmPatients::ECGGroupClick(int index) {
  lvStudies->setVisible(index == 0);
  lvStudiesDlit->setVisible(index == 1);
  IniFile ini(m_state.config().DataPath / "ecg.ini");
  ini.writeInteger("options", "ECGGroupIndex", index);  // a failure to write changes nothing else
}

// The answer depends on the current time as well as on the study, and it is computed when the
// selection or the rows change, not while time passes. No selection leaves the button disabled.
void TfmPatients::updateSymptoms() {
  bool on = false;
  const QTreeWidgetItem* item = lvStudies->currentItem();
  if (item && m_model) {
    const int row = lvStudies->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    // The model can already hold another patient's rows while the list still shows the old ones,
    // so the row is checked against the model's size before use.
    if (row >= 0 && static_cast<std::size_t>(row) < m_model->shortStudies().size())
      on = PatientsModel::symptomsEditable(m_model->shortStudies()[static_cast<std::size_t>(row)].info,
                                           QDateTime::currentDateTime());
  }
  BtnSymptoms->setEnabled(on);
}

// ---- copies ----

PatientsCopy& TfmPatients::copier() {
  // The copier is built on first use and then kept, so running() always speaks about the same
  // object. It needs the work connection of the model, hence callers must test m_model before
  // calling this.
  if (!m_copy) {
    // A resolver supplied from outside is used as it is. Otherwise the built-in form is created
    // with the window as its parent and kept for later copies.
    if (!m_dialogs.resolver) {
      m_inpType = new copying::TFInpType(this);
      m_dialogs.resolver = m_inpType;
    }
    PatientsCopySettings s;
    s.templateFile = m_state.config().ProgramDir / "dta_clear" / "W12.fdb";
    s.password = QString::fromStdString(m_state.Settings().DBAdminPassword);
    PatientsCopyUi ui;
    ui.notify = [this](const QString& t) { m_state.messages().information(t.toStdString()); };
    ui.error = [this](const QString& t) { m_state.messages().error(t.toStdString()); };
    ui.setProgress = [this](int p) { pbCopyPacientECGs->setValue(p); };
    // Handling events after each study keeps the window alive during a long copy. It also lets the
    // user press a button in the middle of one, which is why the copy handlers check running()
    // first.
    ui.afterStudy = [] { QCoreApplication::processEvents(); };
    ui.resolver = m_dialogs.resolver;
    m_copy = std::make_unique<PatientsCopy>(m_model->work(), std::move(s), std::move(ui));
  }
  return *m_copy;
}

std::optional<fs::path> TfmPatients::chooseFolder() {
  // A chooser supplied through m_dialogs takes the place of the file dialog. A cancelled dialog
  // gives an empty string, which becomes an empty result, and the callers then copy nothing.
  if (m_dialogs.chooseFolder) return m_dialogs.chooseFolder();
  const QString dir = QFileDialog::getExistingDirectory(this, QString(), QDir::currentPath());
  if (dir.isEmpty()) return std::nullopt;
  return fs::path(dir.toStdString());
}

void TfmPatients::RzBitBtn5Click() {
  // The order of the tests matters: copier() uses the model, so a null model has to end the method
  // first.
  if (!m_model || copier().running()) return;
  const int id = selectedShortStudy();
  if (id < 1) {
    m_state.messages().information("Выберите ЭКГ для копирования!");
    return;
  }
  if (const auto folder = chooseFolder()) copier().copySelectedStudy(*folder, id);
}

void TfmPatients::btnCopyPatientECGsClick() {
  if (!m_model || copier().running()) return;
  if (selectedPatientId() < 1) {
    m_state.messages().information("Выберите пациента для копирования ЭКГ!");
    return;
  }
  // The studies to copy are the ids in the model's current series, not the rows read back from the
  // list.
  if (const auto folder = chooseFolder())
    copier().copyListedStudies(*folder, selectedPatientId(), m_model->series().PacientStudyIDs);
}

void TfmPatients::RzBitBtn2Click() {
  if (!m_model || copier().running() || selectedPatientId() < 1) return;
  if (const auto folder = chooseFolder()) copier().copyPatient(*folder, selectedPatientId());
}

// ---- trend ----

void TfmPatients::rebuildTrend() {
  if (!m_model) return;
  QString error;
  // All studies are read once and kept in m_allTrend. The year and period filters work on this
  // copy, so changing the option does not ask the database again.
  m_allTrend = m_model->trendStudies(&error);
  report(error);
  // A new patient always starts with the full trend. setChecked() emits no idClicked, so the view
  // is given its data by the next line and not by the handler.
  GrCSS->button(0)->setChecked(true);
  GrImage->setStudies(m_allTrend);
}

// Option 2 goes to the period filter, option 0 shows all studies, and option 1 keeps the last year
// counted from now. If the year is empty, a message appears and the earlier picture stays.
void TfmPatients::GrCSSChanging(int item) {
  if (item == 2) return BtnShowClick();
  if (m_allTrend.empty()) return;
  if (item == 0) return GrImage->setStudies(m_allTrend);
  std::vector<TrendStudy> year = lastYear(m_allTrend, QDateTime::currentDateTime());
  if (year.empty()) {
    m_state.messages().information("За указанный период исследований не проводилось!");
    return;
  }
  GrImage->setStudies(std::move(year));
}

void TfmPatients::BtnShowClick() {
  // An unticked box means that this end of the period is open. With only the first box ticked, the
  // trend runs from that date without an upper limit; with neither ticked, the method leaves the
  // picture as it is.
  const std::optional<QDate> start = chStartDate->isChecked() ? std::optional(eStartDate->date()) : std::nullopt;
  const std::optional<QDate> end = chEndDate->isChecked() ? std::optional(eEndDate->date()) : std::nullopt;
  if (!start && !end) return;
  std::vector<TrendStudy> shown = inPeriod(m_allTrend, start, end);
  // An empty selection is announced and not drawn, so the view keeps the studies it showed before.
  if (shown.empty()) {
    m_state.messages().information("За указанный период исследований не проводилось!");
    return;
  }
  GrImage->setStudies(std::move(shown));
}

PatientsWindowOptions PatientsModesOf(const settings::EcgSettings& s) {
  PatientsWindowOptions o;
  o.holterMode = s.HolterMode;
  o.researchMode = s.ResearchMode;
  return o;
}

void registerWindows(app::WindowRegistry& windows, std::optional<PatientsWindowOptions> options,
                     PatientsWindowServices services) {
  // The lambda is stored and runs when the window is wanted, so it holds its own copies of the
  // options and services. If no options were given, the modes are taken from the settings as they
  // are at that moment, not at registration.
  windows.registerWorkWindow(app::WorkWindow::Patients, [options, services](app::WorkstationState& state,
                                                                            QWidget* parent) {
    return new TfmPatients(state, parent, options.value_or(PatientsModesOf(state.Settings())), {}, services);
  });
}

}  // namespace talvesk::holter
