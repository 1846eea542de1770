/*
 * Shows the consultation's study lists in a grid and opens or removes their entries. The list
 * window rereads its file through fill() after a list is chosen and after each deletion, so the
 * grid holds no state that outlives the file. Opening a study goes through the small answer
 * window, which keeps the open callback; the list window itself only reports bad numbers.
 * showList() has to run first, because the list name it stores selects the file for filling and
 * deleting.
 */
#include "archive/ui/AnswerListWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/AnswerList.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::archive {

TFTel::TFTel(std::function<void(int)> open, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_open(std::move(open)) {
  setObjectName(QStringLiteral("FTel"));
  setWindowTitle(QStringLiteral("FTel"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("    Пришло заключение врача"), this);
  Label2 = new QLabel(this);
  for (QLabel* l : {title, Label2}) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    layout->addWidget(l);
  }
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton(QStringLiteral("Посмотреть"), this);
  Button1 = new QPushButton(QStringLiteral("Отложить"), this);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button2, &QPushButton::clicked, this, &TFTel::view);
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
}

// Must come before view(), which parses the stored copy of the text and not the label.
void TFTel::setAnswerText(const QString& text) {
  Label2->setText(text);
  m_selectedAnswerText = text;
}

// A text that yields no study number, or an empty callback, opens nothing, yet the window still
// closes.
void TFTel::view() {
  const std::optional<int> number = StudyOfAnswerText(m_selectedAnswerText);
  if (number && m_open) m_open(*number);
  close();
}

TFListECG::TFListECG(std::filesystem::path dataPath, std::function<void(int)> open,
                     std::function<void(const QString&)> fail, QWidget* parent)
    : QDialog(parent), m_dataPath(std::move(dataPath)), m_fail(std::move(fail)) {
  setObjectName(QStringLiteral("FListECG"));
  setWindowTitle(QStringLiteral("Непросмотренные ЭКГ"));
  auto* layout = new QVBoxLayout(this);
  RzStringGrid1 = new QTableWidget(0, 5, this);
  RzStringGrid1->setObjectName(QStringLiteral("RzStringGrid1"));
  RzStringGrid1->setHorizontalHeaderLabels(
      {QStringLiteral("№"), QStringLiteral("ФИО"), QStringLiteral("Дата"), QStringLiteral("Г.р."), QStringLiteral("Пол")});
  // The columns add up to 547 pixels, which fits the 600-pixel window set below.
  const int widths[] = {48, 288, 98, 53, 60};
  for (int c = 0; c < 5; ++c) RzStringGrid1->setColumnWidth(c, widths[c]);
  RzStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  RzStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  RzStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RzStringGrid1->verticalHeader()->hide();
  layout->addWidget(RzStringGrid1, 1);
  auto* buttons = new QHBoxLayout;
  auto* view = new QPushButton(QStringLiteral("Посмотреть"), this);
  auto* del = new QPushButton(QStringLiteral("Удалить"), this);
  auto* delAll = new QPushButton(QStringLiteral("Удалить все"), this);
  for (QPushButton* b : {view, del, delAll}) buttons->addWidget(b);
  layout->addLayout(buttons);
  resize(600, 400);
  connect(view, &QPushButton::clicked, this, &TFListECG::viewSelected);
  connect(RzStringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { viewSelected(); });
  connect(del, &QPushButton::clicked, this, &TFListECG::deleteSelected);
  connect(delAll, &QPushButton::clicked, this, &TFListECG::deleteAll);
  // Parented to the list's own parent, so that parent deletes it and it is not a child of this
  // list. The callback is moved in, leaving no copy here.
  m_tel = new TFTel(std::move(open), parent);
}

void TFListECG::showList(const QString& listName, const QString& caption) {
  m_listName = listName;
  setWindowTitle(caption);
  fill();
  show();
}

// Rows follow the file's order. The table takes ownership of each new item, and clearContents()
// drops the old ones but keeps the headers.
void TFListECG::fill() {
  const std::vector<AnswerListRow> rows = ReadAnswerList(AnswerListFile(m_dataPath, m_listName));
  RzStringGrid1->clearContents();
  RzStringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const AnswerListRow& row = rows[static_cast<std::size_t>(r)];
    const QString cells[] = {row.id, row.fio, row.dateTime, row.birthYear, row.gender};
    for (int c = 0; c < 5; ++c) RzStringGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
}

std::optional<int> TFListECG::selectedNumber() {
  const int row = RzStringGrid1->currentRow();
  // No current row is a silent no-op for the callers, while a first cell that is not a number is
  // reported through m_fail.
  if (row < 0 || !RzStringGrid1->item(row, 0)) return std::nullopt;
  const QString text = RzStringGrid1->item(row, 0)->text();
  const std::optional<int> number = StudyNumberOf(text);
  if (!number && m_fail) m_fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return number;
}

void TFListECG::viewSelected() {
  const std::optional<int> number = selectedNumber();
  if (!number) return;
  // Closing comes after the number check, so a bad number leaves the list open, but before the
  // list check, so a list that opens no studies just closes.
  close();
  if (!ListOpensStudies(m_listName)) return;
  // The number goes back into text because view() reads its study from there; the answer window is
  // used here without being shown.
  m_tel->setAnswerText(QString::number(*number));
  m_tel->view();
}

void TFListECG::deleteSelected() {
  const std::optional<int> number = selectedNumber();
  if (!number) return;
  // The entry is addressed by its study number, not by its grid row, so the refill afterwards
  // brings the grid back in step with the file.
  tele::EraseFirstWithId(AnswerListFile(m_dataPath, m_listName), *number);
  fill();
  show();
}

void TFListECG::deleteAll() {
  tele::DeleteAll(AnswerListFile(m_dataPath, m_listName));
  fill();
  show();
}

}  // namespace talvesk::archive
