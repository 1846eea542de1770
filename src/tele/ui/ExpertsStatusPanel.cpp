/*
 * Shows one tree line per expert and turns the pressed button into an action plus the current
 * line's data. The buttons set m_action first and then close the dialog; Execute goes by m_action,
 * not by the dialog's result code. Lines are tied to m_rows by position alone, so sendToChosen and
 * choice both look the expert up by the index of the current line.
 */
#include "tele/ui/ExpertsStatusPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

namespace talvesk::tele {

ExpertsStatusPanel::ExpertsStatusPanel(std::vector<ExpertRow> rows, int mode, std::function<bool(const QString&)> ask,
                                       QWidget* parent)
    : QDialog(parent), m_rows(std::move(rows)), m_ask(std::move(ask)) {
  setWindowTitle(QString::fromUtf8(ExpertsCaption(mode)));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral(" Выберите консультанта и нажмите кнопку "), this));
  btnRedirectProcessing = new QPushButton(QStringLiteral("Отправить ЭКГ"), this);
  btnAllRedirect = new QPushButton(QStringLiteral("Отправить ЭКГ всем"), this);
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  top->addWidget(btnRedirectProcessing);
  top->addWidget(btnAllRedirect);
  top->addStretch();
  top->addWidget(btnClose);
  layout->addLayout(top);
  lvExps = new QTreeWidget(this);
  lvExps->setObjectName(QStringLiteral("lvExps"));
  lvExps->setRootIsDecorated(false);
  lvExps->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvExps->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvExps->setHeaderLabels({QStringLiteral("Имя "), QString(), QStringLiteral("Телефон"), QStringLiteral("Участок"),
                           QStringLiteral("Очередь"), QStringLiteral("Обработано"), QStringLiteral("Описание")});
  // One width per header label, in the same order. A column added to the labels needs a width here
  // and a higher loop bound.
  const int widths[] = {400, 1, 150, 100, 80, 100, 300};
  for (int i = 0; i < 7; ++i) lvExps->setColumnWidth(i, widths[i]);
  lvExps->setColumnHidden(1, true);
  for (const ExpertRow& r : m_rows) {
    auto* item = new QTreeWidgetItem(lvExps);
    item->setText(0, QString::fromStdString(r.name));
    item->setText(1, QString::fromStdString(r.id));
    item->setText(2, QString::fromStdString(r.phone));
    item->setText(3, QString::fromStdString(r.zones));
    item->setText(4, QString::number(r.queue));
    item->setText(5, QString::number(r.processed));
    item->setIcon(0, style()->standardIcon(r.online ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton));
  }
  layout->addWidget(lvExps);
  resize(900, 400);
  connect(btnRedirectProcessing, &QPushButton::clicked, this, &ExpertsStatusPanel::sendToChosen);
  connect(btnAllRedirect, &QPushButton::clicked, this, [this] {
    m_action = ToAll;
    accept();
  });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    m_action = None;
    reject();
  });
}

// Without a current line, or when the question is declined, the window stays open and m_action is
// unchanged. An empty m_ask counts as a refusal, so an off-line expert can't be chosen then.
void ExpertsStatusPanel::sendToChosen() {
  const int row = lvExps->currentItem() ? lvExps->indexOfTopLevelItem(lvExps->currentItem()) : -1;
  if (row < 0) return;
  if (!m_rows[static_cast<std::size_t>(row)].online &&
      !(m_ask && m_ask(QStringLiteral("В настоящее время врач не в Online. Если что-то срочное, то позвоните ему. "
                                      "Отправить ЭКГ ему в очередь?"))))
    return;
  m_action = ToChosen;
  accept();
}

ExpertsStatusPanel::Choice ExpertsStatusPanel::choice() const {
  Choice c;
  c.action = m_action;
  // The line is read whatever the button was, so a ToAll choice can also carry the id and name of
  // the line that happens to be current.
  const int row = lvExps->currentItem() ? lvExps->indexOfTopLevelItem(lvExps->currentItem()) : -1;
  if (row >= 0) {
    const ExpertRow& r = m_rows[static_cast<std::size_t>(row)];
    c.id = r.id;
    c.name = r.name;
    c.online = r.online;
  }
  return c;
}

std::optional<ExpertsStatusPanel::Choice> ExpertsStatusPanel::Execute() {
  // Reset so that closing the window by its frame gives nothing, even if an earlier run ended with
  // a choice.
  m_action = None;
  exec();
  if (m_action == None) return std::nullopt;
  return choice();
}

}  // namespace talvesk::tele
