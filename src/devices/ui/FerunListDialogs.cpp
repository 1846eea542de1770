#include "devices/ui/FerunListDialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "devices/FerunEcgList.h"

namespace talvesk::devices {
namespace {

// A check list laid out top to bottom in columns of two.
QListWidget* twoColumnList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  return list;
}

}  // namespace

TFFerunECGList::TFFerunECGList(QWidget* parent) : QDialog(parent) {
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  clFerun06ECG = twoColumnList(scroll);
  scroll->setWidget(clFerun06ECG);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnDeselectAll = new QPushButton(QStringLiteral("Снять выделение"), this);
  BtnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  BtnSaveESelectedECGs = new QPushButton(QStringLiteral("Загрузить выбранные ЭКГиз кардиографа"), this);
  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {BtnCancel, BtnDeselectAll, BtnSelectAll, BtnSaveESelectedECGs}) bar->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addWidget(scroll, 1);
  all->addLayout(bar);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnSaveESelectedECGs, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnSelectAll, &QPushButton::clicked, this, [this] { checkAll(true); });
  connect(BtnDeselectAll, &QPushButton::clicked, this, [this] { checkAll(false); });
  move(x(), 50);
}

void TFFerunECGList::addEntry(int ecgNumber, const QString& dateTime) {
  auto* item = new QListWidgetItem(QString::number(ecgNumber) + ". " + dateTime, clFerun06ECG);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  item->setData(Qt::UserRole, ecgNumber);
}

void TFFerunECGList::clearEntries() { clFerun06ECG->clear(); }

void TFFerunECGList::prepareToShow(std::int16_t model, int viewServer) {
  const int count = clFerun06ECG->count();
  const int itemHeight = count > 0 ? clFerun06ECG->sizeHintForRow(0) : clFerun06ECG->fontMetrics().height();
  clFerun06ECG->setMinimumHeight(ecgListRows(count) * itemHeight);
  setWindowTitle(QString::fromStdString(ecgListCaption(model)));
  if (viewServer == 1) {
    move(x(), 20);
    checkAll(false);
    if (count > 0) clFerun06ECG->item(count - 1)->setCheckState(Qt::Checked);
  }
}

std::vector<int> TFFerunECGList::checkedNumbers() const {
  std::vector<int> out;
  for (int i = 0; i < clFerun06ECG->count(); ++i)
    if (clFerun06ECG->item(i)->checkState() == Qt::Checked) out.push_back(clFerun06ECG->item(i)->data(Qt::UserRole).toInt());
  return out;
}

void TFFerunECGList::checkAll(bool checked) {
  for (int i = 0; i < clFerun06ECG->count(); ++i)
    clFerun06ECG->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

TFFerunList::TFFerunList(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Список ЭКГ"));
  ECGList = twoColumnList(this);
  RzButton1 = new QPushButton(QStringLiteral("Загрузить"), this);
  RzButton2 = new QPushButton(QStringLiteral("Отменить"), this);
  auto* bar = new QHBoxLayout;
  bar->addWidget(RzButton1);
  bar->addWidget(RzButton2);
  auto* all = new QVBoxLayout(this);
  all->addWidget(ECGList, 1);
  all->addLayout(bar);
  connect(RzButton1, &QPushButton::clicked, this, &QDialog::accept);
  connect(RzButton2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace talvesk::devices
