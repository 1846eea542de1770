/*
 * Shows the doctors of a zone in a modal list and returns the id and name of the one picked. The
 * lines are the only store of the answer: filling writes the id and name into columns, and
 * choice() reads them back from the current line. The first fill runs in the constructor and lets
 * failures through to the caller, while later ones go through refill(), which reports them and
 * keeps the window open. A flag tells a pick made with the send button from a window that was
 * merely closed.
 */
#include "holter/consultation/ui/ExpertsPanelHolter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace talvesk::holter {

TfmExpertsStatusPanelHolter::TfmExpertsStatusPanelHolter(tele::ItemsDataServerClientHolter& client, std::string zone,
                                                         std::function<void(const std::string&)> error,
                                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_client(client),
      m_zone(std::move(zone)),
      m_error(std::move(error)) {
  setWindowTitle(QStringLiteral("Эксперты"));
  auto* root = new QVBoxLayout(this);
  cbShowOnlineExpertsOnly = new QCheckBox(QStringLiteral("Показывать только подключенных экспертов"), this);
  root->addWidget(cbShowOnlineExpertsOnly);
  lvExperts = new QTreeWidget(this);
  lvExperts->setRootIsDecorated(false);
  lvExperts->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvExperts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvExperts->setHeaderLabels({QStringLiteral("Имя "), QString(), QStringLiteral("Телефон"), QStringLiteral("Участок"),
                              QStringLiteral("Очередь"), QStringLiteral("Обработано"), QStringLiteral("Описание")});
  // Column 1 carries the doctor's id for choice() and is given a width of 1, as it is not meant
  // for reading. The loop below counts to 7, so the widths, the header labels and that bound must
  // change together.
  const int widths[] = {400, 1, 150, 100, 80, 100, 300};
  for (int i = 0; i < 7; ++i) lvExperts->setColumnWidth(i, widths[i]);
  root->addWidget(lvExperts, 1);
  auto* buttons = new QHBoxLayout;
  btnUpdate = new QPushButton(QStringLiteral("Обновить список"), this);
  btnRedirectProcessing = new QPushButton(QStringLiteral("Отправить"), this);
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  buttons->addWidget(btnUpdate);
  buttons->addStretch(1);
  buttons->addWidget(btnRedirectProcessing);
  buttons->addWidget(btnClose);
  root->addLayout(buttons);
  resize(900, 400);

  connect(btnUpdate, &QPushButton::clicked, this, [this] { refill(); });
  // clicked comes only from the user; setting the box from code does not ask the centre again.
  connect(cbShowOnlineExpertsOnly, &QCheckBox::clicked, this, [this] { refill(); });
  connect(btnRedirectProcessing, &QPushButton::clicked, this, [this] { btnProcessClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  // Brings the window back to the front once a second while it is visible.
  m_stayUp.setInterval(1000);
  connect(&m_stayUp, &QTimer::timeout, this, [this] {
    if (isVisible()) raise();
  });
  m_stayUp.start();
  // Called directly and not through refill(), so that a failure stops the construction and reaches
  // the caller.
  FillExpertList();
}

void TfmExpertsStatusPanelHolter::FillExpertList() {
  // Both answers first: a failure leaves the lines as they were.
  const auto rows = ListHolterExperts(m_client, m_zone, cbShowOnlineExpertsOnly->isChecked());
  // Painting is off while the lines are rebuilt, so the user does not see the list empty and grow.
  // clear() also drops the current line, so a pick is not carried over a refill.
  lvExperts->setUpdatesEnabled(false);
  lvExperts->clear();
  // Indexed by the on-line state: 0 for off-line, 1 for on-line.
  const QIcon icons[] = {style()->standardIcon(QStyle::SP_DialogNoButton),
                         style()->standardIcon(QStyle::SP_DialogYesButton)};
  for (const HolterExpertRow& r : rows) {
    auto* item = new QTreeWidgetItem(lvExperts);
    item->setText(0, QString::fromStdString(r.name));
    item->setIcon(0, icons[r.online ? 1 : 0]);
    item->setData(0, Qt::UserRole, r.online);
    item->setText(1, QString::fromStdString(r.id));
    item->setText(2, QString::fromStdString(r.phone));
    item->setText(3, QString::fromStdString(r.zones));
    item->setText(4, QString::number(r.queue));
    item->setText(5, QString::number(r.processed));
  }
  lvExperts->setUpdatesEnabled(true);
}

// Runs from button and check box signals, where an exception must not escape into Qt's event loop.
void TfmExpertsStatusPanelHolter::refill() {
  try {
    FillExpertList();
  } catch (const std::exception& e) {
    if (m_error) m_error(e.what());
  }
}

// With no current line the window stays open. The flag is set before accept(), so it already holds
// when exec() returns.
void TfmExpertsStatusPanelHolter::btnProcessClick() {
  if (!lvExperts->currentItem()) return;
  m_chosen = true;
  accept();
}

// A current line alone is not a choice, since it remains when the window is closed by "Закрыть".
// The pair is id first, then name: a line with "Doctor A" in column 0 and "17" in column 1 gives
// {"17", "Doctor A"}.
std::optional<std::pair<std::string, std::string>> TfmExpertsStatusPanelHolter::choice() const {
  const QTreeWidgetItem* item = lvExperts->currentItem();
  if (!m_chosen || !item) return std::nullopt;
  return std::make_pair(item->text(1).toStdString(), item->text(0).toStdString());
}

// The flag is reset so that a second run closed without sending does not return the pick of the
// first. The result of exec() is not needed, as choice() decides by the flag.
std::optional<std::pair<std::string, std::string>> TfmExpertsStatusPanelHolter::Execute() {
  m_chosen = false;
  exec();
  return choice();
}

}  // namespace talvesk::holter
