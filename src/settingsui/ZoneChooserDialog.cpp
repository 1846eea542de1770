/*
 * Builds the two-list zone dialog and turns its right-hand list back into strings. Each tree item
 * carries its full dotted path as hidden user data, and that path, not the visible name, is what
 * the add button copies and itemOf compares. The dialog keeps no copy of the choice: the list
 * widget itself is the state that rows reads.
 */
#include "settingsui/ZoneChooserDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvesk::settingsui {
namespace {

// Recurses depth first, passing each item's path down as the prefix for its children. A root "A"
// with child "B" and grandchild "C" gives the paths "A", "A.B" and "A.B.C".
void addZone(QTreeWidgetItem* item, const Zone& zone, const QString& parentPath) {
  const QString name = QString::fromStdString(zone.name);
  const QString path = parentPath.isEmpty() ? name : parentPath + QLatin1Char('.') + name;
  item->setText(0, name);
  item->setData(0, Qt::UserRole, path);
  for (const Zone& child : zone.children) addZone(new QTreeWidgetItem(item), child, path);
}

}  // namespace

ZoneChooserDialog::ZoneChooserDialog(const Zone& tree, const std::vector<std::string>& rows, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmDomainsConstructor");
  setWindowTitle(QStringLiteral("Редактор принадлежности (доменов)"));
  ZoneTree = new QTreeWidget(this);
  ZoneTree->setHeaderHidden(true);
  addZone(new QTreeWidgetItem(ZoneTree), tree, QString());
  ZoneTree->expandAll();
  ZoneList = new QListWidget(this);
  // Stored rows are listed as they come, without being looked up in the tree, so a zone the tree
  // does not have still stays in the choice.
  for (const std::string& row : rows) ZoneList->addItem(QString::fromStdString(row));

  BtnAdd = new QPushButton(QStringLiteral("Добавить >>"), this);
  BtnRemove = new QPushButton(QStringLiteral("<< Удалить"), this);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(BtnAdd);
  middle->addWidget(BtnRemove);
  middle->addStretch();
  auto* lists = new QHBoxLayout;
  lists->addWidget(ZoneTree, 1);
  lists->addLayout(middle);
  lists->addWidget(ZoneList, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(lists);
  outer->addLayout(bottom);

  connect(BtnAdd, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* item = ZoneTree->currentItem();
    if (!item) return;
    const QString path = item->data(0, Qt::UserRole).toString();
    // A path already in the list is not added a second time.
    if (ZoneList->findItems(path, Qt::MatchExactly).isEmpty()) ZoneList->addItem(path);
  });
  // takeItem hands the item over to the caller, hence the delete. With no current row it returns
  // null and nothing happens.
  connect(BtnRemove, &QPushButton::clicked, this, [this] { delete ZoneList->takeItem(ZoneList->currentRow()); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> ZoneChooserDialog::rows() const {
  std::vector<std::string> out;
  for (int i = 0; i < ZoneList->count(); ++i) out.push_back(ZoneList->item(i)->text().toStdString());
  return out;
}

QTreeWidgetItem* ZoneChooserDialog::itemOf(const QString& path) const {
  for (QTreeWidgetItemIterator it(ZoneTree); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toString() == path) return *it;
  return nullptr;
}

}  // namespace talvesk::settingsui
