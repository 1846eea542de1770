#include "workplace/ui/CentreStudyWindows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "archive/CentreStudies.h"

namespace talvesk::workplace {

// ---- "Исследования, хранимые на сервере" ------------------------------------

TFStudyOnServerList::TFStudyOnServerList(const std::vector<std::string>& names,
                                         std::function<void(const std::vector<std::string>&)> load, QWidget* parent)
    : QDialog(parent), m_load(std::move(load)) {
  setObjectName(QStringLiteral("FStudyOnServerList"));
  setWindowTitle(QStringLiteral("Исследования, хранимые на сервере"));
  // A name the centre sent that is no time cannot be listed by date; it is
  // left out rather than shown in a wrong place.
  std::vector<std::string> timed;
  for (const std::string& n : names)
    if (archive::centreNameTime(n)) timed.push_back(n);
  m_names = archive::sortedOldestFirst(timed);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("ЭКГ "), this));
  chStList = new QListWidget(this);
  chStList->setObjectName(QStringLiteral("chStList"));
  for (const std::string& n : m_names) {
    auto* item = new QListWidgetItem(archive::centreNameCaption(n), chStList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  layout->addWidget(chStList);
  auto* buttons = new QHBoxLayout;
  btnLoad = new QPushButton(QStringLiteral("Загрузить выбранные ЭКГ в базу"), this);
  btnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  btnDeselectAll = new QPushButton(QStringLiteral("Снять выделение"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {btnLoad, btnSelectAll, btnDeselectAll, btnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(chStList, &QListWidget::itemChanged, this, [this] { ticked(); });
  connect(btnSelectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Checked);
    ticked();
  });
  connect(btnDeselectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Unchecked);
    btnLoad->setEnabled(false);
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnLoad, &QPushButton::clicked, this, [this] {
    std::vector<std::string> chosen;
    for (int i = 0; i < chStList->count(); ++i)
      if (chStList->item(i)->checkState() == Qt::Checked) chosen.push_back(m_names[static_cast<std::size_t>(i)]);
    if (m_load) m_load(chosen);
    accept();
  });
}

void TFStudyOnServerList::ticked() {
  bool any = false;
  for (int i = 0; i < chStList->count() && !any; ++i) any = chStList->item(i)->checkState() == Qt::Checked;
  btnLoad->setEnabled(any);
}

// ---- "Загрузка ЭКГ" -----------------------------------------------------------

int checkingPercent(int n) { return n >= 26 ? 100 : static_cast<int>(std::nearbyint(n * 3.85)); }
int listPercent(int n) { return n >= 40 ? 100 : static_cast<int>(std::nearbyint(n * 2.5)); }

namespace {

QWidget* stagePanel(QWidget* parent, const QString& caption, QLabel** label, QProgressBar** bar, QLabel** complete) {
  auto* panel = new QWidget(parent);
  auto* row = new QHBoxLayout(panel);
  auto* l = new QLabel(caption, panel);
  auto* b = new QProgressBar(panel);
  b->setRange(0, 100);
  b->setValue(0);
  auto* c = new QLabel(QStringLiteral("Завершено!"), panel);
  row->addWidget(l);
  row->addWidget(b);
  row->addWidget(c);
  if (label) *label = l;
  if (bar) *bar = b;
  if (complete) *complete = c;
  return panel;
}

}  // namespace

TFECGLoadProcessing::TFECGLoadProcessing(CentreBackgroundLoad::Input input, LoadLatest loadLatest,
                                         std::function<void()> closed, QWidget* parent)
    : QDialog(parent), m_loadLatest(std::move(loadLatest)), m_closed(std::move(closed)) {
  setObjectName(QStringLiteral("FECGLoadProcessing"));
  setWindowTitle(QStringLiteral("Загрузка ЭКГ"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Идет подгрузка предыдущих ЭКГ с сервера"), this));
  pnlChecking = stagePanel(this, QStringLiteral("Проверка соединения"), &lblChecking, &pbChecking, &lblCheckingComplete);
  pnlConnect = stagePanel(this, QStringLiteral("Установка соединения"), nullptr, nullptr, nullptr);
  pnlList = stagePanel(this, QStringLiteral("Формирование списка предыдущих ЭКГ"), &lblList, &pbList, &lblListComplete);
  pnlLoad = stagePanel(this, QStringLiteral("Загрузка предыдущих ЭКГ"), nullptr, nullptr, nullptr);
  for (QWidget* w : {pnlChecking, pnlConnect, pnlList, pnlLoad}) layout->addWidget(w);
  pnlConnect->hide();
  pnlList->hide();
  pnlLoad->hide();
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  layout->addWidget(btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  CloseTimer.setInterval(300);
  CloseTimer.setSingleShot(true);
  CheckingTimer.setInterval(500);
  ListTimer.setInterval(500);
  connect(&CheckingTimer, &QTimer::timeout, this, [this] {
    pbChecking->setValue(checkingPercent(++m_checkingTicks));
    if (m_checkingTicks >= 26) CheckingTimer.stop();
  });
  connect(&ListTimer, &QTimer::timeout, this, [this] {
    pbList->setValue(listPercent(++m_listTicks));
    if (m_listTicks >= 40) ListTimer.stop();
  });
  connect(&CloseTimer, &QTimer::timeout, this, [this] {
    CheckingTimer.stop();
    ListTimer.stop();
    reject();
  });

  m_worker = std::make_unique<CentreBackgroundLoad>(std::move(input));
  CentreBackgroundLoad* w = m_worker.get();
  connect(w, &CentreBackgroundLoad::stageText, this, [this](const QString& text) { lblChecking->setText(text); });
  connect(w, &CentreBackgroundLoad::checkingDone, this, [this](bool) {
    CheckingTimer.stop();
    pbChecking->hide();
    lblCheckingComplete->show();
  });
  connect(w, &CentreBackgroundLoad::listing, this, [this] {
    ListTimer.start();
    pnlList->show();
    pbList->show();
    lblListComplete->hide();
  });
  connect(w, &CentreBackgroundLoad::listed, this, [this](int id, const QStringList& missing) {
    std::vector<std::string> names;
    for (const QString& n : missing) names.push_back(n.toStdString());
    if (!names.empty() && m_loadLatest) {
      lblList->setText(QStringLiteral("Загрузка предыдущих ЭКГ!"));
      const int p = pbList->value();
      auto prepare = [this, p](int count) { m_step = count > 0 ? (100 - p) / (2 * count) : 0; };
      auto step = [this] { pbList->setValue(std::min(100, pbList->value() + m_step)); };
      try {
        m_loadLatest(id, names, prepare, step);
      } catch (const std::exception&) {
        // A failed import ends the load as a failure of the load's own steps
        // does: quietly, the window closing; what was imported stays.
      }
    }
    ListTimer.stop();
    pbList->hide();
    lblListComplete->show();
  });
  connect(w, &CentreBackgroundLoad::finished, this, [this] { CloseTimer.start(); });
  // A failure of the load's steps ends it: the finished notice follows.
}

TFECGLoadProcessing::~TFECGLoadProcessing() = default;

void TFECGLoadProcessing::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_worker) {
    CheckingTimer.start();
    pbChecking->show();
    lblCheckingComplete->hide();
    m_worker->start();
  }
}

void TFECGLoadProcessing::done(int r) {
  // The worker goes with the closing: it is not waited for, and nothing it
  // still sends reaches this window.
  m_worker.reset();
  CheckingTimer.stop();
  ListTimer.stop();
  CloseTimer.stop();
  QDialog::done(r);
  if (m_closed) {
    auto closed = std::move(m_closed);
    m_closed = {};
    closed();
  }
}

}  // namespace talvesk::workplace
