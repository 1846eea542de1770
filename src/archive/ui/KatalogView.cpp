/*
 * Shows the archive's search conditions and study list and turns the user's actions into
 * KatalogController calls. Conditions reach the controller by two routes: the reference lists, the
 * birth year and the findings report as they change, while the remaining controls are read by
 * applyConditions() when a search starts. After an action that changes the list, refresh() reads
 * everything back from the controller, so the view keeps no list data of its own. The current row,
 * the number field and the controller's study number are tied together through the selection
 * model's signal. In comparison mode the same list serves to choose a second study, with the
 * conditions hidden.
 */
#include "archive/ui/KatalogView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace talvesk::archive {

namespace {

// The findings menu entries as Qt menu items; each click goes to the
// controller. The actions point into the controller's menu, which lives as
// long as the controller, never into a copy.
void addEntries(QMenu* menu, const std::vector<FindingsMenuEntry>& entries, const QString& parentCaption,
                KatalogController& c, KatalogView* view) {
  // The loop variable must stay a reference: the address taken below has to be that of the stored
  // entry, since the click handler uses it long after this loop. Rebuilding or moving the vector
  // would leave the actions with dangling pointers.
  for (const FindingsMenuEntry& e : entries) {
    // An entry with children becomes a submenu and gets no click action of its own.
    if (!e.children.empty()) {
      QMenu* sub = menu->addMenu(e.caption);
      sub->setObjectName(e.objectName);
      // Children are given the caption of their direct parent, not the whole path; top entries get
      // an empty one.
      addEntries(sub, e.children, e.caption, c, view);
      continue;
    }
    QAction* a = menu->addAction(e.caption);
    a->setObjectName(e.objectName);
    const FindingsMenuEntry* entry = &e;
    QObject::connect(a, &QAction::triggered, view, [&c, view, entry, parentCaption] {
      c.findingsClicked(*entry, parentCaption);
      view->stResult->setText(c.findingsLabel());
    });
  }
}

}  // namespace

KatalogView::KatalogView(KatalogController& controller, QWidget* parent, app::IMessages* messages)
    : QWidget(parent), m_controller(controller), m_messages(messages) {
  auto* root = new QHBoxLayout(this);

  m_conditions = new QGroupBox(QStringLiteral("Условия поиска"), this);
  auto* cond = new QVBoxLayout(m_conditions);
  auto labelled = [&](const QString& caption, QWidget* w) {
    cond->addWidget(new QLabel(caption, m_conditions));
    cond->addWidget(w);
  };
  eFIO = new QLineEdit(m_conditions);
  labelled(QStringLiteral("Ф. И. О."), eFIO);
  eBirthYear = new QLineEdit(m_conditions);
  // An empty mask allows any text; the check is made when editing ends.
  eBirthYear->setInputMask(QString());
  labelled(QStringLiteral("Год рождения"), eBirthYear);
  eGender = new QComboBox(m_conditions);
  eGender->addItems({QStringLiteral("-"), QStringLiteral("Ж"), QStringLiteral("М")});
  labelled(QStringLiteral("Пол"), eGender);
  edCard = new QLineEdit(m_conditions);
  labelled(QStringLiteral("Карта"), edCard);
  // The reference lists take a typed text as well as a chosen entry.
  auto pickList = [this](QWidget* owner, KatalogController::PickList list) {
    auto* box = new QComboBox(owner);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Index and text are both passed because typing can change the text while the index stays put.
    // Choosing an entry may emit both signals, so the controller can be told the same choice
    // twice.
    auto changed = [this, box, list] { m_controller.pickListChanged(list, box->currentIndex(), box->currentText()); };
    connect(box, &QComboBox::currentIndexChanged, this, changed);
    connect(box, &QComboBox::editTextChanged, this, changed);
    return box;
  };
  eDoctor = pickList(m_conditions, KatalogController::PickList::Doctor);
  labelled(QStringLiteral("Врач"), eDoctor);
  eArea = pickList(m_conditions, KatalogController::PickList::Area);
  // Only the caption differs; the control and the list behind it are the same for wards and areas.
  labelled(m_controller.model().options().VvPalata ? QStringLiteral("Палата") : QStringLiteral("Участок"), eArea);
  grOtdel = new QGroupBox(QStringLiteral("Отделение"), m_conditions);
  auto* otdelLayout = new QVBoxLayout(grOtdel);
  otdelLayout->setContentsMargins(2, 2, 2, 2);
  eOtdel = pickList(grOtdel, KatalogController::PickList::Otdel);
  otdelLayout->addWidget(eOtdel);
  cond->addWidget(grOtdel);
  // Called once all three boxes exist, since it walks through each of them.
  fillPickLists();
  chStartDate = new QCheckBox(QStringLiteral("от"), m_conditions);
  eStartDate = new QDateEdit(QDate::currentDate(), m_conditions);
  eStartDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  chEndDate = new QCheckBox(QStringLiteral("по"), m_conditions);
  eEndDate = new QDateEdit(QDate::currentDate(), m_conditions);
  eEndDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  // Gives each check box and its date one common row; the date counts only while its box is
  // ticked.
  for (auto [check, edit] : {std::pair{chStartDate, eStartDate}, std::pair{chEndDate, eEndDate}}) {
    auto* row = new QHBoxLayout;
    row->addWidget(check);
    row->addWidget(edit);
    cond->addLayout(row);
  }
  chTalvesk3 = new QCheckBox(QStringLiteral("Талвеск-3"), m_conditions);
  chOnlyConsult = new QCheckBox(QStringLiteral("Консультация"), m_conditions);
  chNotShowClearRecords = new QCheckBox(QStringLiteral(" Не показывать пустые записи"), m_conditions);
  chInternet = new QCheckBox(QStringLiteral("Сервер"), m_conditions);
  chInternet->setObjectName(QStringLiteral("chInternet"));
  btnViewArchive = new QPushButton(QStringLiteral("Городской архив"), m_conditions);
  btnViewArchive->setObjectName(QStringLiteral("btnViewArchive"));
  connect(btnViewArchive, &QPushButton::clicked, this, &KatalogView::viewArchiveRequested);
  cond->addWidget(chTalvesk3);
  cond->addWidget(chInternet);
  cond->addWidget(chOnlyConsult);
  cond->addWidget(chNotShowClearRecords);

  auto* findings = new QGroupBox(QStringLiteral("Поиск по нарушениям"), m_conditions);
  auto* fl = new QHBoxLayout(findings);
  stResult = new QLabel(m_controller.findingsLabel(), findings);
  btnResult = new QToolButton(findings);
  btnResult->setText(QStringLiteral("Выбрать нарушение"));
  btnResult->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(btnResult);
  menu->setObjectName(QStringLiteral("pmResult"));
  // The menu is built once, here. Later choices change the label beside the button, not the menu.
  addEntries(menu, m_controller.findingsMenu().top, QString(), m_controller, this);
  btnResult->setMenu(menu);
  fl->addWidget(stResult, 1);
  fl->addWidget(btnResult);
  cond->addWidget(findings);

  Panel5 = new QWidget(m_conditions);
  auto* atLeast = new QVBoxLayout(Panel5);
  atLeast->setContentsMargins(0, 0, 0, 0);
  RzBitBtn11 = new QPushButton(QStringLiteral("Пациенты с исследованиями не менее"), Panel5);
  RzNumericEdit3 = new QSpinBox(Panel5);
  // The range keeps the count at 1 or more, so a request for patients with at least zero studies
  // cannot be made.
  RzNumericEdit3->setRange(1, 9999);
  RzNumericEdit3->setValue(3);
  atLeast->addWidget(RzBitBtn11);
  atLeast->addWidget(RzNumericEdit3);
  cond->addWidget(Panel5);
  connect(RzBitBtn11, &QPushButton::clicked, this, [this] {
    m_controller.showAtLeast(RzNumericEdit3->value());
    refresh();
  });

  btnSearch = new QPushButton(QStringLiteral("Поиск"), m_conditions);
  btnClearAll = new QPushButton(QStringLiteral("Сброс поиска (F8)"), m_conditions);
  cond->addWidget(btnSearch);
  cond->addWidget(btnClearAll);
  cond->addStretch(1);
  // At least as wide as its longest caption needs, so none is cut.
  m_conditions->setFixedWidth(std::max(230, m_conditions->minimumSizeHint().width()));
  root->addWidget(m_conditions);

  auto* right = new QVBoxLayout;
  auto* top_ = new QHBoxLayout;
  LblPacientNum = new QLabel(QStringLiteral("Номер исследования "), this);
  ePacientNum = new QLineEdit(this);
  ePacientNum->setMaximumWidth(100);
  btnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
  btnCancel = new QPushButton(QStringLiteral("Возврат в меню"), this);
  top_->addWidget(LblPacientNum);
  top_->addWidget(ePacientNum);
  top_->addWidget(btnSelect);
  top_->addStretch(1);
  top_->addWidget(btnCancel);
  right->addLayout(top_);
  LblPacientCount = new QLabel(this);
  right->addWidget(LblPacientCount);
  lvStArchive = new QTableView(this);
  lvStArchive->setObjectName(QStringLiteral("lvStArchive"));
  // Must come before the selection model is connected further down: setModel() gives the view a
  // new selection model, and a connection made earlier would stay with the old one.
  lvStArchive->setModel(&m_controller.model());
  lvStArchive->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvStArchive->setSelectionMode(QAbstractItemView::ExtendedSelection);  // several studies print together
  lvStArchive->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvStArchive->verticalHeader()->hide();
  lvStArchive->verticalHeader()->setDefaultSectionSize(20);
  lvStArchive->horizontalHeader()->setHighlightSections(false);
  // The list handles Enter and the moving keys itself, so they have to be caught before it sees
  // them; see eventFilter().
  lvStArchive->installEventFilter(this);
  right->addWidget(lvStArchive, 1);
  root->addLayout(right, 1);

  connect(btnSearch, &QPushButton::clicked, this, [this] { search(); });
  connect(btnClearAll, &QPushButton::clicked, this, [this] {
    // The check box is passed on first, so that the controller has the present setting when it
    // clears the conditions.
    m_controller.hideEmptyRecords = chNotShowClearRecords->isChecked();
    // The controls are emptied only when the controller reports true. The card field is cleared
    // separately because emptyConditionControls() leaves it alone.
    if (m_controller.clearAll()) {
      emptyConditionControls();
      edCard->clear();
      stResult->setText(m_controller.findingsLabel());
    }
    refresh();
  });
  // Goes through the button's click, so the key and the button share one handler.
  new QShortcut(QKeySequence(Qt::Key_F8), this, [this] { btnClearAll->click(); });
  connect(btnSelect, &QPushButton::clicked, this, [this] { open(); });
  connect(ePacientNum, &QLineEdit::returnPressed, this, [this] { open(); });
  connect(lvStArchive, &QTableView::doubleClicked, this, [this] { open(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // false tells the receiver that the comparison was given up; open() emits true when a study
    // was chosen for it.
    if (m_controller.cancel() == KatalogController::CancelResult::ComparisonCancelled) emit comparisonChosen(false);
  });
  // Runs for each change of the current row, by mouse, by key or by refresh(), and so carries the
  // row over to the controller and the number field. The number is selected so that typing
  // replaces it.
  connect(lvStArchive->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            const int id = m_controller.model().studyIdAt(current.row());
            m_controller.setStudyNumber(id);
            ePacientNum->setText(QString::number(id));
            ePacientNum->selectAll();
          });
  connect(lvStArchive->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_controller.columnClicked(column);
    refresh();
  });
  // Emitted on Enter and when the field loses focus. A usable year goes straight into the stored
  // filter, where applyConditions() leaves it untouched; otherwise the stored year is unchanged
  // and the focus returns to the field. Without a message object the error and the warning are not
  // shown.
  connect(eBirthYear, &QLineEdit::editingFinished, this, [this] {
    const BirthYearInput in = parseBirthYear(eBirthYear->text(), QDate::currentDate().year());
    if (m_messages && !in.error.isEmpty()) m_messages->error(in.error.toStdString());
    if (m_messages && !in.warning.isEmpty()) m_messages->warning(in.warning.toStdString());
    if (in.year) m_controller.conditions().filter.BirthYear = *in.year;
    else eBirthYear->setFocus();
  });
}

void KatalogView::fillPickLists() {
  const std::pair<QComboBox*, KatalogController::PickList> lists[] = {
      {eDoctor, KatalogController::PickList::Doctor},
      {eArea, KatalogController::PickList::Area},
      {eOtdel, KatalogController::PickList::Otdel}};
  for (auto [box, list] : lists) {
    // Adding the first entry to an empty box makes it current. Unblocked, that would reach the
    // controller as a choice of the user.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const auto& entry : m_controller.pickList(list)) box->addItem(entry.name, entry.id);
    // No entry and no text, so a freshly filled list shows no condition.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
  }
}

// Emptied controls show no condition; the stored conditions stay as they are.
void KatalogView::emptyConditionControls() {
  eFIO->clear();
  eBirthYear->clear();
  eGender->setCurrentIndex(0);
  // The signals are blocked so that emptying the boxes is not reported to the controller as new
  // choices.
  for (QComboBox* box : {eDoctor, eArea, eOtdel}) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
  }
  chStartDate->setChecked(false);
  chEndDate->setChecked(false);
}

void KatalogView::setShowSettings(const KatalogShowSettings& s) {
  m_show = s;
  applyShowSettings();
}

void KatalogView::applyShowSettings() {
  // What is visible depends on the comparison mode as well as on the settings, which is why
  // refresh() applies the settings again.
  const KatalogVisibility v = katalogVisibility(m_show, m_controller.DinMode());
  grOtdel->setVisible(v.grOtdel);
  btnViewArchive->setVisible(v.btnViewArchive);
  btnViewArchive->setEnabled(v.btnViewArchiveEnabled);
  Panel5->setVisible(v.Panel5);
  chNotShowClearRecords->setVisible(v.ZaklMenu);
  const ListColours colours = listColours(m_show);
  for (QWidget* w : {static_cast<QWidget*>(lvStArchive), static_cast<QWidget*>(ePacientNum)}) {
    // Each widget's own palette is copied and two roles replaced, so its other colours survive.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colours.background);
    p.setColor(QPalette::Text, colours.text);
    w->setPalette(p);
  }
}

bool KatalogView::eventFilter(QObject* watched, QEvent* e) {
  // Events of other objects, and those of the list that are not key presses, take the normal way.
  if (watched != lvStArchive || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  const int key = static_cast<QKeyEvent*>(e)->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    open();
    return true;
  }
  ListKey move;
  switch (key) {
    case Qt::Key_Up: move = ListKey::Up; break;
    case Qt::Key_Down: move = ListKey::Down; break;
    case Qt::Key_PageUp: move = ListKey::PageUp; break;
    case Qt::Key_PageDown: move = ListKey::PageDown; break;
    // Keys not handled here, such as Home or letters, still reach the table.
    default: return QWidget::eventFilter(watched, e);
  }
  StudyListModel& model = m_controller.model();
  // At least 1, because the viewport height is divided by it. With rows of 20 pixels and a
  // viewport of 410 the page is 20 whole rows.
  const int rowHeight = std::max(1, lvStArchive->verticalHeader()->defaultSectionSize());
  // rowAt() gives -1 when no row lies at the top, as in an empty list; that is taken as row 0.
  const int first = std::max(0, lvStArchive->rowAt(0));
  const ListPosition p = listKeyMove(move, lvStArchive->currentIndex().row(), first,
                                     lvStArchive->viewport()->height() / rowHeight, model.rowCount());
  // There is no row to go to, but the key still counts as handled and is kept from the table.
  if (p.row < 0) return true;
  // The table scrolls by rows by default, so the bar's value is the number of the first visible
  // row. It is set before the current row, so that the target is already in view and the table has
  // no need to scroll on its own.
  lvStArchive->verticalScrollBar()->setValue(p.firstVisible);
  // This also fires currentRowChanged, which updates the study number and the field.
  lvStArchive->setCurrentIndex(model.index(p.row, 0));
  return true;
}

void KatalogView::applyConditions() {
  SearchConditions& s = m_controller.conditions();
  // Starts from a copy of the stored filter, so what is not read below keeps its value, the birth
  // year among them. The changed copy goes back through SetSearchFilter() at the end.
  TFilter f = s.filter;
  f.Name = eFIO->text();
  // The entry "-" at index 0 becomes -1, no condition; "Ж" becomes 0 and "М" becomes 1.
  f.Gender = eGender->currentIndex() - 1;
  f.StartOn = chStartDate->isChecked() ? 1 : 0;
  // An unticked date is stored as a null QDate, not as the date still shown in the disabled
  // condition's editor.
  f.StartDate = f.StartOn ? eStartDate->date() : QDate();
  f.EndOn = chEndDate->isChecked() ? 1 : 0;
  f.EndDate = f.EndOn ? eEndDate->date() : QDate();
  s.CardFilter = edCard->text().trimmed();
  s.Talvesk3Only = chTalvesk3->isChecked();
  s.ServerSearch = chInternet->isChecked();
  s.OnlyConsult = chOnlyConsult->isChecked();
  m_controller.hideEmptyRecords = chNotShowClearRecords->isChecked();
  SetSearchFilter(s, f);
}

void KatalogView::search() {
  // The conditions must be stored first, since the controller's search takes no arguments and
  // works from what it holds.
  applyConditions();
  m_controller.search();
  refresh();
}

void KatalogView::open() {
  bool ok = false;
  // Text that is not a whole number, such as "12a" or an empty field, is passed as 0. The current
  // row goes along as well, with -1 for none, and the controller decides which of the two applies.
  const int n = ePacientNum->text().trimmed().toInt(&ok);
  const QModelIndex current = lvStArchive->currentIndex();
  const auto r = m_controller.openStudy(ok ? n : 0, current.isValid() ? current.row() : -1);
  if (r == KatalogController::OpenResult::OpenedInWorkPlace) emit openedInWorkPlace();
  if (r == KatalogController::OpenResult::ChosenForComparison) emit comparisonChosen(true);
}

void KatalogView::refresh() {
  // Captions, visibility and the choice of the current study all follow this one mode, so a change
  // of mode needs a refresh() to show.
  const bool din = m_controller.DinMode();
  m_conditions->setVisible(!din);
  btnCancel->setText(din ? QStringLiteral("Без динамики") : QStringLiteral("Возврат в меню"));
  LblPacientNum->setText(din ? QStringLiteral("Номер исследования для сравнения в динамике ")
                             : QStringLiteral("Номер исследования "));
  QFont f = LblPacientNum->font();
  f.setBold(din);
  LblPacientNum->setFont(f);
  LblPacientNum->setStyleSheet(din ? QStringLiteral("color: maroon") : QString());
  applyShowSettings();
  LblPacientCount->setText(m_controller.countLine());
  stResult->setText(m_controller.findingsLabel());
  StudyListModel& model = m_controller.model();
  // The archive's current study (the first candidate when choosing a comparison), selected and shown.
  const int num = din ? (model.rowCount() > 0 ? model.studyIdAt(0) : 0) : m_controller.studyNum();
  const int row = model.rowOfStudy(num);
  // A study that is not in the list leaves the current row as it is, though its number is still
  // written to the field below.
  if (row >= 0) {
    lvStArchive->setCurrentIndex(model.index(row, 0));
    lvStArchive->scrollTo(model.index(row, 0));
  }
  // Written after the row is set, because the row's signal fills the same field. In comparison
  // mode an empty list shows 0.
  ePacientNum->setText(QString::number(num));
  ePacientNum->selectAll();
  sizeColumns();
}

void KatalogView::sizeColumns() {
  // The floor of 100 keeps the calculation usable while the viewport is still very narrow, for
  // example before the first layout.
  const auto widths = columnWidths(std::max(100, lvStArchive->viewport()->width()), m_controller.model().options());
  for (int i = 0; i < kListColumns; ++i) {
    // Width 0 means a hidden column. The flag is set both ways at each pass, so a column hidden
    // earlier comes back when its width is above 0.
    lvStArchive->setColumnHidden(i, widths[static_cast<std::size_t>(i)] == 0);
    if (widths[static_cast<std::size_t>(i)] > 0) lvStArchive->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
  }
}

void KatalogView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The widths are shares of the viewport, so they are worked out again at each change of size.
  sizeColumns();
}

std::vector<int> KatalogView::selectedStudies() const {
  std::vector<int> rows;
  if (const QItemSelectionModel* selection = lvStArchive->selectionModel())
    for (const QModelIndex& i : selection->selectedRows()) rows.push_back(i.row());
  // selectedRows() promises no list order, so the rows are sorted before they become ids: rows 7,
  // 2 and 4 give the studies of rows 2, 4 and 7, and a batch follows the order seen on screen.
  std::sort(rows.begin(), rows.end());
  std::vector<int> studies;
  for (int row : rows) studies.push_back(m_controller.model().studyIdAt(row));
  return studies;
}

}  // namespace talvesk::archive
