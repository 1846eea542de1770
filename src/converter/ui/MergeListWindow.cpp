#include "converter/ui/MergeListWindow.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace talvesk::converter {
namespace {
constexpr int kItemHeight = 18;
constexpr int kColumnWidth = 155;
}  // namespace

MergeListWindow::MergeListWindow(db::Connection& connection, MergeKind kind, IConverterUi& ui, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_kind(kind), m_ui(ui) {
  setModal(true);
  setWindowTitle(kind == MergeKind::Doctors ? QStringLiteral("Выбор врача") : QStringLiteral("Выбор участка"));
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  // Top to bottom, thirty names a column, the columns side by side.
  m_list->setFlow(QListView::TopToBottom);
  m_list->setWrapping(true);
  m_list->setUniformItemSizes(true);
  m_list->setGridSize(QSize(kColumnWidth, kItemHeight));
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  m_name = new QLineEdit(this);
  m_union = new QPushButton(QStringLiteral(" Объединить "), this);
  row->addWidget(m_name);
  row->addWidget(m_union);
  layout->addLayout(row);

  connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int at = m_name->cursorPosition();
    m_name->setText(text.toUpper());
    m_name->setCursorPosition(at);
  });
  connect(m_list, &QListWidget::itemChanged, this, [this] {
    for (int i = 0; i < m_list->count(); ++i)
      if (m_list->item(i)->checkState() == Qt::Checked) {
        m_name->setText(m_entries.value(i).name);
        return;
      }
  });
  connect(m_union, &QPushButton::clicked, this, [this] { merge(); });
  reload();
}

void MergeListWindow::reload() {
  QString error;
  if (!mergeEntries(m_connection, m_kind, &m_entries, &error)) {
    m_ui.message(error, MessageKind::Error);
    return;
  }
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  for (qsizetype k = 0; k < m_entries.size(); ++k) {
    auto* item = new QListWidgetItem(QStringLiteral("%1. %2").arg(k + 1).arg(m_entries[k].name), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, m_entries[k].id);
  }
  const int n = static_cast<int>(m_entries.size());
  m_columns = n > 0 ? mergeListColumns(n) : 2;
  const int rows = m_columns < 2 ? n : n / m_columns + n % m_columns;
  int width = m_columns < 2 ? 400 : m_columns * kColumnWidth;
  width = std::max(width, m_name->sizeHint().width() + m_union->sizeHint().width());
  resize(width, rows * kItemHeight + 30 + m_union->sizeHint().height());
}

void MergeListWindow::merge() {
  QList<int> ids;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->checkState() == Qt::Checked) ids << m_list->item(i)->data(Qt::UserRole).toInt();
  QString error;
  if (!mergeDictionaryEntries(m_connection, m_kind, ids, m_name->text(), &error)) {
    m_ui.message(error, MessageKind::Error);
    return;
  }
  reload();
}

}  // namespace talvesk::converter
