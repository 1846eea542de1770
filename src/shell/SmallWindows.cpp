/*
 * Builds three small dialogs and a table that paints a caller's list of texts. The dialogs report
 * outward through callbacks or simply close. In the table no cell items are created: ValueGrid
 * maps cells to list positions and keeps the selection, GridDelegate reads from it while painting,
 * and TFrGrid passes clicks and new values to it and then repaints. The list stays the caller's
 * property and has to live as long as the grid points to it.
 */
#include "shell/SmallWindows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/IniFile.h"
#include "shell/AppMessages.h"

namespace talvesk::app {
namespace {

const char* kInfoRu =
    "<h2>Талвеск-12</h2><p>Электрокардиографическая рабочая станция для кабинета ЭКГ: регистрация, "
    "автоматическое измерение и заключение, архив исследований, печать протоколов и консультации.</p>"
    "<p>По вопросам работы программы обращайтесь к поставщику вашей системы.</p>";
const char* kInfoEng =
    "<h2>Talvesk-12</h2><p>Resting 12-lead ECG workstation: recording, automatic measurement and "
    "interpretation, study archive, printed reports and remote consultation.</p>"
    "<p>For support please contact the supplier of your system.</p>";

// Cells of the value grid: numbered texts, cream when selected, a sunken frame
// around every cell that holds an item.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(ValueGrid& grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column(), row = index.row();
    const bool item = m_grid.holdsItem(col, row);
    // Focus counts as well as selection, so the current cell can be highlighted without being
    // selected.
    const bool current = (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) != 0;
    const QPalette& pal = option.palette;
    // The highlight needs an item; an empty cell keeps the button colour even when it is current.
    p->fillRect(option.rect, item && current ? QColor(255, 251, 240) : pal.color(QPalette::Button));
    if (item) {
      // Pulls the frame in by one pixel at the right and bottom: in a cell 200 wide starting at 0
      // the light edge lies at 198, which leaves a strip of background before the next cell. Dark
      // lines at the top and left and light ones opposite make it look sunken.
      const QRect r = option.rect.adjusted(0, 0, -1, -1);
      p->setPen(pal.color(QPalette::Dark));
      p->drawLine(r.topLeft(), r.topRight());
      p->drawLine(r.topLeft(), r.bottomLeft());
      p->setPen(pal.color(QPalette::Light));
      p->drawLine(r.topRight(), r.bottomRight());
      p->drawLine(r.bottomLeft(), r.bottomRight());
    }
    p->setPen(pal.color(QPalette::WindowText));
    const QString text = QString::fromStdString(m_grid.cellText(col, row));
    const QRect textRect = option.rect.adjusted(2, 0, -2, 0);
    // The text has 2 pixels free on either side, so a column of 200 leaves 196; longer texts end
    // in an ellipsis.
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  }

 private:
  ValueGrid& m_grid;
};

}  // namespace

TFAbout::TFAbout(const std::filesystem::path& settingsIni, QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  setWindowTitle(QStringLiteral("Информация о предприятии"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The setting chooses only the text in the viewer; the window title and the button are Russian
  // either way.
  m_english = IniFile(settingsIni).readInteger("options", "language", 0) > 0;
  auto* layout = new QVBoxLayout(this);
  viewer = new QTextBrowser(this);
  viewer->setReadOnly(true);
  viewer->setHtml(QString::fromUtf8(m_english ? kInfoEng : kInfoRu));
  layout->addWidget(viewer);
  Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
  layout->addWidget(Button1, 0, Qt::AlignRight);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  resize(480, 320);
}

TFFTCountMessage::TFFTCountMessage(QWidget* parent) : QDialog(parent) {
  setObjectName("FFTCountMessage");
  setWindowTitle(QString::fromUtf8(kProgramTitle));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Устройство не готово!\nПопробуйте еще раз!"), this);
  text->setAlignment(Qt::AlignCenter);
  QFont f = text->font();
  f.setPointSize(f.pointSize() + 4);
  text->setFont(f);
  layout->addWidget(text);
  FTCountTimer = new QTimer(this);
  FTCountTimer->setInterval(2000);
  // The timer is only prepared here. It fires once for each start, and its timeout accepts the
  // dialog.
  FTCountTimer->setSingleShot(true);
  connect(FTCountTimer, &QTimer::timeout, this, &QDialog::accept);
}

void TFFTCountMessage::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Started on showing, not on construction, so the 2 seconds count from the moment the message
  // appears; showing it again starts a full interval anew.
  FTCountTimer->start();
}

TFPrintAppointmentCards::TFPrintAppointmentCards(std::function<void(int)> prepareReferrals,
                                                 std::function<void(const std::string&)> warn, QWidget* parent)
    : QDialog(parent), m_prepare(std::move(prepareReferrals)), m_warn(std::move(warn)) {
  setObjectName("FPrintAppointmentCards");
  setWindowTitle(QStringLiteral("Печать направлений"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(QStringLiteral("Сколько страниц печатать (1..50) ? (на каждой странице 4 направления)"), this));
  EditPagesCount = new QSpinBox(this);
  // The same limits as in pageCountValid; the two have to be changed together, or the box would
  // offer counts that are then refused.
  EditPagesCount->setRange(1, 50);
  EditPagesCount->setValue(1);
  layout->addWidget(EditPagesCount);
  auto* buttons = new QHBoxLayout;
  BtnPrint = new QPushButton(QStringLiteral("Печать"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addStretch(1);
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  BtnPrint->setDefault(true);  // Enter prints, Escape cancels
  // The lambda calls BtnPrintClick with its default of -1. Connected directly, the button's
  // checked flag would arrive as the page count.
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Any negative count stands for the value in the box. 0 or 51 passed in directly brings the
// warning and leaves the dialog open.
void TFPrintAppointmentCards::BtnPrintClick(int pages) {
  if (pages < 0) pages = EditPagesCount->value();
  if (!pageCountValid(pages)) {
    if (m_warn) m_warn("Ошибка при вводе количества страниц!");
    EditPagesCount->setFocus();
    return;
  }
  // Runs before accept(), so the dialog closes only after the callback has returned.
  if (m_prepare) m_prepare(pages);
  accept();
}

// Starts over with the first item selected and its text as the value. The item count is fixed here
// and does not follow later changes to the list; a null or empty list gives a count of 0 and an
// empty value.
void ValueGrid::SetList(std::vector<std::string>* list) {
  m_selected = 0;
  m_list = list;
  m_count = list ? static_cast<int>(list->size()) : 0;
  m_value = (list && !list->empty()) ? list->front() : std::string();
}

bool ValueGrid::SelectCell(int column, int row) {
  const int i = index(column, row);
  // Checks the count taken in SetList as well as the present size, because the caller may have
  // shortened the list since. A refused cell leaves the selection and the value as they were.
  if (i >= m_count || m_list == nullptr || i >= static_cast<int>(m_list->size())) return false;
  m_selected = i;
  m_value = (*m_list)[static_cast<std::size_t>(i)];
  return true;
}

void ValueGrid::SetValue(const std::string& text) {
  m_value = text;
  // Writes straight into the caller's list. With no list or an empty one, only the value changes.
  if (m_list != nullptr && m_selected >= 0 && m_selected < static_cast<int>(m_list->size()))
    (*m_list)[static_cast<std::size_t>(m_selected)] = text;
}

std::string ValueGrid::cellText(int column, int row) const {
  const int i = index(column, row);
  if (m_list == nullptr || i >= static_cast<int>(m_list->size())) return {};
  const std::string& text = (*m_list)[static_cast<std::size_t>(i)];
  // Column 1, row 3 is index 1 x 20 + 3 = 23 and shows as " 24. text". An entry appended after
  // SetList lies past the count and appears without a number.
  return i < m_count ? " " + std::to_string(i + 1) + ". " + text : text;
}

TFrGrid::TFrGrid(QWidget* parent) : QTableWidget(ValueGrid::kRows, ValueGrid::kColumns, parent) {
  setObjectName("ValuesGrid");
  horizontalHeader()->hide();
  verticalHeader()->hide();
  for (int c = 0; c < ValueGrid::kColumns; ++c) setColumnWidth(c, 200);
  setShowGrid(false);
  // Cells cannot be edited in place; texts change through SetValue.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setItemDelegate(new GridDelegate(m_grid, this));
  QPalette pal = palette();
  // Gives the area outside the cells the same colour as the empty cells.
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  setPalette(pal);
  connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // The signal delivers row before column, while SelectCell expects the column first. A click on
    // an empty cell removes the table's selection, but the grid keeps its earlier item.
    if (!m_grid.SelectCell(column, row)) clearSelection();
    viewport()->update();
  });
}

void TFrGrid::SetList(std::vector<std::string>* list) {
  m_grid.SetList(list);
  refresh();
}

void TFrGrid::SetValue(const std::string& text) {
  m_grid.SetValue(text);
  refresh();
}

// The table holds no data of its own, so it cannot notice a changed list and has to be told to
// repaint.
void TFrGrid::refresh() { viewport()->update(); }

}  // namespace talvesk::app
