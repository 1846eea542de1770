#pragma once
// The zone chooser "Редактор принадлежности (доменов)": the centre's zone tree
// on the left, the zones chosen for this workstation on the right. A zone is
// written as the names of its tree path joined by ".".

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "settingsui/Registration.h"

namespace talvesk::settingsui {

class ZoneChooserDialog : public QDialog {
  Q_OBJECT
 public:
  ZoneChooserDialog(const Zone& tree, const std::vector<std::string>& rows, QWidget* parent = nullptr);

  // The chosen zones in list order.
  std::vector<std::string> rows() const;

  QTreeWidget* ZoneTree;
  QListWidget* ZoneList;
  QPushButton *BtnAdd, *BtnRemove, *BtnOk, *BtnCancel;

  // The tree item of a zone path, null when the tree has none.
  QTreeWidgetItem* itemOf(const QString& path) const;
};

}  // namespace talvesk::settingsui
