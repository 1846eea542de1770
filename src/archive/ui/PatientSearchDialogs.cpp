/*
 * Runs the patient chooser windows. In the two search windows a change of the name or gender
 * reruns the query, and the result list and the grid are refilled together, so a grid row number
 * is also an index into the results. Confirming by button or double click goes to the virtual
 * take(), where one subclass fills the entry frame and the other keeps an id. The list window
 * instead fills itself once shown, from the centre if it was given one and locally otherwise, and
 * closes when a double click yields a patient id.
 */
#include "archive/ui/PatientSearchDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/ui/PatientEntryFrame.h"
#include "core/SystemHelpers.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {

namespace {

// Starts with no rows; the callers set the row count after each query. Cells are read-only and
// selection is one whole row, so the current row alone identifies a patient. The parent owns the
// grid.
QTableWidget* makeGrid(const QStringList& captions, QWidget* parent) {
  auto* grid = new QTableWidget(0, static_cast<int>(captions.size()), parent);
  grid->setHorizontalHeaderLabels(captions);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  return grid;
}

}  // namespace

PatientSearchDialog::PatientSearchDialog(db::Connection& work, app::IMessages& messages, const QString& caption,
                                         const QString& okCaption, QWidget* parent)
    : QDialog(parent), m_work(work), m_messages(messages) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QHBoxLayout;
  eFIO = new QLineEdit(this);
  eFIO->setToolTip(QStringLiteral("введите ФИО для поиска"));
  eGender = new QComboBox(this);
  eGender->addItems({QStringLiteral("-"), QStringLiteral("Ж"), QStringLiteral("М")});
  eGender->setToolTip(QStringLiteral("Выберите пол искомого пациента"));
  eBirthYear = new QLineEdit(this);
  eBirthYear->setToolTip(QStringLiteral("ГОД начальной даты для поиска"));
  eBirthYear->setEnabled(false);
  panel->addWidget(new QLabel(QStringLiteral("ФИО "), this));
  panel->addWidget(eFIO);
  panel->addWidget(new QLabel(QStringLiteral(" пол "), this));
  panel->addWidget(eGender);
  panel->addWidget(new QLabel(QStringLiteral("  г.р."), this));
  panel->addWidget(eBirthYear);
  layout->addLayout(panel);
  DBGrid1 = makeGrid({QStringLiteral("Фамилия"), QStringLiteral("И"), QStringLiteral("О"), QStringLiteral("Пол"),
                      QStringLiteral("Год рожд.")},
                     this);
  layout->addWidget(DBGrid1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Button1 = new QPushButton(okCaption, this);
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  // textEdited fires for typing but not for setText, so putting the capitals back doesn't call
  // this handler again. setText does emit textChanged, which runs the search on the capitalised
  // text. It also moves the cursor to the end, so the position is read first and restored;
  // otherwise typing in the middle of a name would jump after one letter.
  connect(eFIO, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = eFIO->cursorPosition();
    eFIO->setText(t.toUpper());
    eFIO->setCursorPosition(pos);
  });
  connect(eFIO, &QLineEdit::textChanged, this, &PatientSearchDialog::search);
  connect(eGender, &QComboBox::currentIndexChanged, this, &PatientSearchDialog::search);
  // take() is pure virtual here. The lambda calls it at click time, when the derived window is
  // fully built, so the connection can be made in the base constructor.
  connect(Button1, &QPushButton::clicked, this, [this] { take(); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { take(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 400);
}

// Each opening starts from an empty name and the first gender entry. Clearing fields that are
// already empty emits no change signal, so search() is called explicitly; without it the first
// opening would show an empty grid.
void PatientSearchDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SetRussianKeyboard();
  eFIO->clear();
  eGender->setCurrentIndex(0);
  search();
  eFIO->setFocus();
}

// Refills m_found and the grid in the same order, which current() depends on. After a failed query
// the results are emptied, so the grid shows no rows and no stale patient can be taken.
void PatientSearchDialog::search() {
  QString error;
  if (!searchPatients(m_work, SplitSearchText(eFIO->text()), genderFilter(eGender->currentIndex()), &m_found,
                      &error)) {
    m_messages.error(error.toStdString());
    m_found.clear();
  }
  DBGrid1->setRowCount(static_cast<int>(m_found.size()));
  for (int r = 0; r < DBGrid1->rowCount(); ++r) {
    const FoundPatient& p = m_found[static_cast<std::size_t>(r)];
    // Gender 1 is shown as "М"; every other value falls to "Ж".
    const QString cells[] = {p.fam, p.name, p.pname, p.gender == 1 ? QStringLiteral("М") : QStringLiteral("Ж"),
                             p.birthYear};
    for (int c = 0; c < 5; ++c) DBGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  // Preselects the first match, so the confirm button works without a click in the grid. With no
  // matches there is no current row and current() gives nullptr.
  if (DBGrid1->rowCount() > 0) DBGrid1->setCurrentCell(0, 0);
}

// The pointer refers to an element of m_found and is valid until the next search() refills it.
// Callers that need the patient longer must copy it.
const FoundPatient* PatientSearchDialog::current() const {
  const int r = DBGrid1->currentRow();
  return r >= 0 && r < static_cast<int>(m_found.size()) ? &m_found[static_cast<std::size_t>(r)] : nullptr;
}

TFSearchPacient::TFSearchPacient(db::Connection& work, app::IMessages& messages, TFrPacientInfoEdit& frame,
                                 bool vvPalata, QWidget* parent)
    : PatientSearchDialog(work, messages, QStringLiteral("Поиск пациента"), QStringLiteral("OK"), parent),
      m_frame(frame),
      m_vvPalata(vvPalata) {
  setObjectName(QStringLiteral("FSearchPacient"));
}

// Works on a copy of the row, since current() gives const access, and completes it from the
// database before it reaches the frame. If that fails, the message is shown, the window stays open
// and the frame is left untouched. Without a row, or with an id of 0 or less, the frame gets
// nullptr and the trimmed typed text, and the window still closes as accepted.
void TFSearchPacient::take() {
  const FoundPatient* found = current();
  if (found && found->id > 0) {
    FoundPatient p = *found;
    QString error;
    if (!completeFoundPatient(m_work, &p, m_vvPalata, &error)) {
      m_messages.error(error.toStdString());
      return;
    }
    m_frame.fillFromSearch(&p, eFIO->text());
  } else {
    m_frame.fillFromSearch(nullptr, eFIO->text().trimmed());
  }
  accept();
}

TFSearchPatientToAttach::TFSearchPatientToAttach(db::Connection& work, app::IMessages& messages, QWidget* parent)
    : PatientSearchDialog(work, messages, QStringLiteral("Поиск пациента для привязки"), QStringLiteral("Привязать"),
                          parent) {
  setObjectName(QStringLiteral("FSearchPatientToAttach"));
}

// Accepts even when no row is current, leaving AttachPacientID at 0. The caller has to test the id
// as well as the dialog result.
void TFSearchPatientToAttach::take() {
  const FoundPatient* p = current();
  AttachPacientID = p ? p->id : 0;
  accept();
}

TFPacientsList::TFPacientsList(db::Connection& work, app::IMessages& messages, SearchParts parts,
                               tele::IXmlRequestService* centre, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_matching(work, std::move(parts)), m_centre(centre) {
  setObjectName(QStringLiteral("FPacientsList"));
  setWindowTitle(QStringLiteral("Список пациентов"));
  auto* layout = new QVBoxLayout(this);
  lvStArchive = makeGrid({QStringLiteral(" № "), QStringLiteral("Ф. И. О."), QStringLiteral("Г. р."),
                          QStringLiteral("Пол")},
                         this);
  layout->addWidget(lvStArchive);
  connect(lvStArchive, &QTableWidget::cellDoubleClicked, this, &TFPacientsList::lvStArchiveDblClick);
  resize(560, 400);
}

// The query runs on showing, not in the constructor, so creating the window costs no search.
void TFPacientsList::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QString error;
  bool ok = true;
  if (m_centre) {
    // The range 0 to 0 gives a busy bar without a percentage, and the null button text leaves out
    // the cancel button. The search is called straight from this handler, so events are processed
    // first to let the progress window paint. It is destroyed at the end of the block, before any
    // error message appears.
    QProgressDialog progress(QStringLiteral("     Идет поиск пациентов ...   "), QString(), 0, 0, this);
    progress.setMinimumDuration(0);
    progress.show();
    QApplication::processEvents();
    ok = m_matching.fillServer(*m_centre, [this](const QString& m) { m_messages.information(m.toStdString()); },
                               &error);
  } else {
    ok = m_matching.fillLocal(&error);
  }
  if (!ok) m_messages.error(error.toStdString());
  const auto& rows = m_matching.rows();
  lvStArchive->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < lvStArchive->rowCount(); ++r) {
    const QStringList cells = rows[static_cast<std::size_t>(r)].columns();
    // The grid has four columns, so further cells from columns() are dropped and a shorter list
    // leaves the rest blank.
    for (int c = 0; c < cells.size() && c < 4; ++c) lvStArchive->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
}

// The row number is passed on as the index into m_matching.rows(), so the grid must keep the order
// it was filled in. An id of 0 or less keeps the window open, with a message if there is an error
// text and silently if not.
void TFPacientsList::lvStArchiveDblClick() {
  const int r = lvStArchive->currentRow();
  if (r < 0) return;
  QString error;
  const int id = m_matching.choose(static_cast<std::size_t>(r), &error);
  if (id <= 0) {
    if (!error.isEmpty()) m_messages.error(error.toStdString());
    return;
  }
  SelectedPacientID = id;
  accept();
}

}  // namespace talvesk::archive
