/*
 * Builds the list of other studies as a reusable panel, and a dialog around it that hands back one
 * chosen study. The panel function fills a tree from the studies and tags each row with its index.
 * The dialog uses that index to copy the study out of its own vector, so the vector must keep the
 * order the panel was built from.
 */
#include "twa/ui/OtherStudiesDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace talvesk::twa {

// Sets `list` to the new tree, which belongs to the panel, so the pointer dies with the panel. The
// caller places the panel in a layout.
QWidget* makeOtherStudiesPanel(const std::vector<OtherStudy>& studies, QTreeWidget*& list, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("pnlStudies"));
  auto* layout = new QVBoxLayout(panel);
  auto* label = new QLabel(QStringLiteral("Остальные исследования "), panel);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  layout->addWidget(label);
  list = new QTreeWidget(panel);
  list->setObjectName(QStringLiteral("lvIDStudies"));
  list->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Дата Время")});
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->header()->resizeSection(0, 70);
  list->header()->resizeSection(1, 200);
  for (std::size_t i = 0; i < studies.size(); ++i) {
    auto* item = new QTreeWidgetItem(list, {QString::number(studies[i].StudyID), QString::fromStdString(studies[i].dateText)});
    // choose() finds the study by this index, while the heart window uses the row's position. Both
    // agree as long as rows stay in the order of `studies`, so sorting the tree would break the
    // second.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  layout->addWidget(list);
  // Shown only when there is a study to choose.
  panel->setVisible(!studies.empty());
  return panel;
}

// The vector is moved into m_studies first and the panel is built from the member, so the row
// indices refer to the very vector that choose() reads.
OtherStudiesDialog::OtherStudiesDialog(std::vector<OtherStudy> studies, QWidget* parent)
    : QDialog(parent), m_studies(std::move(studies)) {
  setWindowTitle(QStringLiteral("Список ЭКГ"));
  setObjectName(QStringLiteral("TFOtherECGList"));
  auto* layout = new QVBoxLayout(this);
  pnlStudies = makeOtherStudiesPanel(m_studies, lvIDStudies, this);
  layout->addWidget(pnlStudies, 1);
  auto* buttons = new QHBoxLayout;
  RzButton1 = new QPushButton(QStringLiteral("Добавить"), this);
  RzButton1->setObjectName(QStringLiteral("RzButton1"));
  RzButton2 = new QPushButton(QStringLiteral("Закрыть"), this);
  RzButton2->setObjectName(QStringLiteral("RzButton2"));
  buttons->addStretch(1);
  buttons->addWidget(RzButton1);
  buttons->addWidget(RzButton2);
  layout->addLayout(buttons);
  // "Добавить" closes with Yes with or without a selection.
  connect(RzButton1, &QPushButton::clicked, this, [this] { choose(true); });
  connect(RzButton2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(lvIDStudies, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (lvIDStudies->currentItem()) choose(true);
  });
}

// Copies the current row's study into m_chosen. With no current row m_chosen is left as it was,
// yet the dialog still ends as Accepted, so a caller has to test chosen() and not just the
// dialog's result.
void OtherStudiesDialog::choose(bool close) {
  if (QTreeWidgetItem* item = lvIDStudies->currentItem()) {
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index >= 0 && index < static_cast<int>(m_studies.size())) m_chosen = m_studies[static_cast<std::size_t>(index)];
  }
  if (close) done(QDialog::Accepted);
}

}  // namespace talvesk::twa
