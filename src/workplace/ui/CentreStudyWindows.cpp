/*
 * Lets the user bring studies from the centre's server into the local base, by hand or on first
 * opening the dynamics view. CentreStudyButtons puts two buttons into the work view's tool bar and
 * calls WorkplaceCentreStudies for the data. The load button opens TFStudyOnServerList, which
 * hands the ticked names to a callback. The dynamics button can open TFECGLoadProcessing, which
 * starts a CentreBackgroundLoad when shown, follows its signals with progress bars and closes
 * itself after the finished notice. Both windows run modally, and the menu of previous studies is
 * filled again once they close.
 */
#include "workplace/ui/CentreStudyWindows.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "archive/CentreStudies.h"
#include "archive/ui/ArchiveSearchWindow.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/ui/EcgWorkView.h"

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
  // The rows of the list follow this vector, and the load button relies on that: row i stands for
  // m_names[i].
  m_names = archive::sortedOldestFirst(timed);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("ЭКГ "), this));
  chStList = new QListWidget(this);
  chStList->setObjectName(QStringLiteral("chStList"));
  archive::fillCentreNameList(chStList, m_names);
  layout->addWidget(chStList);
  auto* buttons = new QHBoxLayout;
  btnLoad = new QPushButton(QStringLiteral("Загрузить выбранные ЭКГ в базу"), this);
  btnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  btnDeselectAll = new QPushButton(QStringLiteral("Снять выделение"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {btnLoad, btnSelectAll, btnDeselectAll, btnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  // Connected after the list is filled and btnLoad exists, because ticked() uses that button and
  // filling the list may raise itemChanged.
  connect(chStList, &QListWidget::itemChanged, this, [this] { ticked(); });
  connect(btnSelectAll, &QPushButton::clicked, this, [this] {
    // Each change of a tick already calls ticked() through itemChanged; the call after the loop
    // settles the button when no row changed.
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Checked);
    ticked();
  });
  connect(btnDeselectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Unchecked);
    btnLoad->setEnabled(false);
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The names are gathered and loaded while the dialog is still open; accept() follows when the
  // callback returns. An empty m_load is skipped, since calling an empty std::function throws.
  connect(btnLoad, &QPushButton::clicked, this, [this] {
    std::vector<std::string> chosen;
    for (int i = 0; i < chStList->count(); ++i)
      if (chStList->item(i)->checkState() == Qt::Checked) chosen.push_back(m_names[static_cast<std::size_t>(i)]);
    if (m_load) m_load(chosen);
    accept();
  });
}

void TFStudyOnServerList::ticked() { btnLoad->setEnabled(archive::anyTicked(chStList)); }

// ---- "Загрузка ЭКГ" -----------------------------------------------------------

int checkingPercent(int n) { return n >= 26 ? 100 : static_cast<int>(std::nearbyint(n * 3.85)); }
// Halves round to even, so tick 1 (2.5) shows 2, tick 3 (7.5) shows 8 and tick 39 (97.5) shows 98;
// from tick 40 it stays at 100.
int listPercent(int n) { return n >= 40 ? 100 : static_cast<int>(std::nearbyint(n * 2.5)); }

namespace {

// Builds one row of the progress window. Callers that never touch a stage's parts pass null for
// them. The panel owns its children, and the "Завершено!" label starts out visible unless its
// panel is hidden, so whoever starts a stage has to hide it.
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
  // Only the connection check is visible at first; the list stage appears when the worker reports
  // that it is listing.
  pnlConnect->hide();
  pnlList->hide();
  pnlLoad->hide();
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  layout->addWidget(btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The closing delay fires once, 300 ms after the worker has finished. The other two timers
  // repeat until they are stopped.
  CloseTimer.setInterval(300);
  CloseTimer.setSingleShot(true);
  CheckingTimer.setInterval(500);
  ListTimer.setInterval(500);
  // The bar runs by the clock and not by real progress: 26 ticks of 500 ms fill it in 13 seconds,
  // tick 25 showing 96. It then stands at 100 until the worker reports.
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
    // Ends in done(), as the cancel button does, so the clean-up is the same for both.
    reject();
  });

  // The worker is only made and connected here. It starts in showEvent, when the slots below are
  // in place to catch its first signal.
  m_worker = std::make_unique<CentreBackgroundLoad>(std::move(input));
  CentreBackgroundLoad* w = m_worker.get();
  connect(w, &CentreBackgroundLoad::stageText, this, [this](const QString& text) { lblChecking->setText(text); });
  // The outcome is not looked at: a failed check ends this stage on screen just as a successful
  // one does.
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
  // The import runs inside this slot, so the list stage is marked complete only after it returns
  // or throws. With no missing names, or no import function, the stage is closed at once.
  connect(w, &CentreBackgroundLoad::listed, this, [this](int id, const QStringList& missing) {
    std::vector<std::string> names;
    for (const QString& n : missing) names.push_back(n.toStdString());
    if (!names.empty() && m_loadLatest) {
      lblList->setText(QStringLiteral("Загрузка предыдущих ЭКГ!"));
      const int p = pbList->value();
      // Shares what is left of the bar among two steps per study: at 20 percent with 2 studies
      // each step is (100 - 20) / 4 = 20. Integer division may leave the bar a little short of
      // 100, and a count of 0 gives steps of 0 instead of a division by zero. The import has to
      // call prepare before step, which uses m_step.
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
  // Closing goes through the timer and not straight from the worker's signal, because done()
  // destroys the worker.
  connect(w, &CentreBackgroundLoad::finished, this, [this] { CloseTimer.start(); });
  // A failure of the load's steps ends it: the finished notice follows.
}

TFECGLoadProcessing::~TFECGLoadProcessing() = default;

void TFECGLoadProcessing::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // After done() the worker is gone, so showing the window again starts nothing.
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
  // The timers stop before the base class closes the window, so that no late tick or second close
  // arrives.
  CheckingTimer.stop();
  ListTimer.stop();
  CloseTimer.stop();
  QDialog::done(r);
  if (m_closed) {
    // The callback is moved out and the member emptied before the call, so it runs once even if it
    // leads back into done().
    auto closed = std::move(m_closed);
    m_closed = {};
    closed();
  }
}

// ---- the buttons ------------------------------------------------------------------

CentreStudyButtons::CentreStudyButtons(EcgWorkView& view, WorkplaceCentreStudies& studies, InputSource backgroundInput)
    : QObject(&view), m_view(view), m_studies(studies), m_input(std::move(backgroundInput)) {
  // The cast gives null when the tool bar has no box layout; the buttons are then made and
  // connected but not placed.
  auto* tools = qobject_cast<QBoxLayout*>(view.PnlTopTools->layout());
  BtnPredECG = new QPushButton(QStringLiteral("Пред. ЭКГ"), view.PnlTopTools);
  BtnPredECG->setObjectName(QStringLiteral("BtnPredECG"));
  PMPredECG = new QMenu(BtnPredECG);
  BtnPredECG->setMenu(PMPredECG);
  btnLoadECG = new QPushButton(QStringLiteral("Загрузить"), view.PnlTopTools);
  btnLoadECG->setObjectName(QStringLiteral("btnLoadECG"));
  if (tools) {
    // The buttons go right behind ShowNext: if that is at 4, they take 5 and 6. If it is not found
    // they are appended, the count being read again for the second so that it follows the first.
    const int at = tools->indexOf(view.ShowNext);
    tools->insertWidget(at < 0 ? tools->count() : at + 1, BtnPredECG);
    tools->insertWidget(at < 0 ? tools->count() : at + 2, btnLoadECG);
  }
  connect(btnLoadECG, &QPushButton::clicked, this, [this] { loadButton(); });
  // The menu depends on the selected patient's studies, so it is filled after each selection. The
  // flag comes from chosen() and is cleared before the view changes, so a later ordinary selection
  // does not switch to mode 6 as well.
  connect(&view, &EcgWorkView::selectionDone, this, [this] {
    FillPredECGItems();
    if (m_dynamicsAfterSelection) {
      m_dynamicsAfterSelection = false;
      m_view.showViewMode(6);
    }
  });
  // The dynamics view chosen the first time: the centre's latest missing
  // studies come in first, when the settings ask for it.
  connect(view.BtnDin, &QPushButton::clicked, this, [this] {
    if (!m_studies.ServerListPending) return;
    // Cleared before the other checks, so a click while the view is busy or with the option off
    // uses up the one chance until shown() sets the flag again.
    m_studies.ServerListPending = false;
    if (m_view.busy()) return;
    WorkplaceModel& model = m_studies.model();
    if (model.options().AutoLoadECGFromServer) ShowLoadProcessing();
  });
}

void CentreStudyButtons::shown() { m_studies.ServerListPending = true; }

void CentreStudyButtons::rebuild(const std::vector<PredEcgItem>& items) {
  // Clearing deletes the actions the menu owns, and their connections go with them.
  PMPredECG->clear();
  for (const PredEcgItem& item : items) {
    QAction* a = PMPredECG->addAction(item.caption);
    // The tag is copied into the handler because the items may be a temporary that is gone by the
    // time an entry is chosen.
    const int tag = item.tag;
    connect(a, &QAction::triggered, this, [this, tag] { chosen(tag); });
  }
  BtnPredECG->setEnabled(!items.empty());
}

void CentreStudyButtons::FillPredECGItems() {
  bool ask = false;
  // The menu is filled at once with what is known. If the model asks for a refresh, that is put
  // off until control is back in the event loop, so the selection does not wait for it. The second
  // fill passes no ask flag and so cannot start another round.
  rebuild(m_studies.FillPredECGItems(&ask));
  if (!ask) return;
  QTimer::singleShot(0, this, [this] {
    m_studies.RefreshPredMenu();
    rebuild(m_studies.FillPredECGItems());
  });
}

void CentreStudyButtons::chosen(int tag) {
  if (m_view.busy()) return;
  try {
    // False means there is nothing to select, and the view stays as it is. An exception is shown
    // as a message here, as it must not escape into Qt's event handling.
    if (!m_studies.PredECGItemClick(tag)) return;
  } catch (const std::exception& e) {
    m_studies.list().tell(QString::fromUtf8(e.what()));
    return;
  }
  // Set before select(), since selectionDone may be raised while that call is still running.
  m_dynamicsAfterSelection = m_studies.model().options().SerialAnalis < 2;
  m_view.select(-1, false);
}

void CentreStudyButtons::loadButton() {
  if (m_view.busy()) return;
  const auto names = m_studies.LoadECGNames();
  // No value means no window at all, whereas an empty list would still open one.
  if (!names) return;
  TFStudyOnServerList w(*names, [this](const std::vector<std::string>& chosen) {
    // Caught inside the callback, so that the dialog goes on to its accept() after a failed load
    // and closes.
    try {
      m_studies.LoadChosen(chosen);
    } catch (const std::exception& e) {
      m_studies.list().tell(QString::fromUtf8(e.what()));
    }
  }, &m_view);
  w.exec();
  FillPredECGItems();
}

void CentreStudyButtons::ShowLoadProcessing() {
  // Both a missing input function and one that returns no value leave quietly, without opening the
  // window.
  const auto input = m_input ? m_input() : std::nullopt;
  if (!input) return;
  CentreStudyList& list = m_studies.list();
  // Reset before the run, so that an id from an earlier load does not linger if this one ends
  // before a list arrives.
  list.ServerPacientID = 0;
  TFECGLoadProcessing w(
      *input,
      [&list](int id, const std::vector<std::string>& missing, const std::function<void(int)>& prepare,
              const std::function<void()>& step) {
        // The list is handed over before loadLatest works on it. The count for the progress steps
        // is at most 2, so five missing studies still divide the bar for two.
        list.takeList(id, missing);
        prepare(static_cast<int>(std::min<std::size_t>(2, missing.size())));
        list.loadLatest(step);
      },
      {}, &m_view);
  // Blocks until the window closes, which is why the callback may hold list by reference.
  w.exec();
  // Reloaded however the window was closed, since studies imported before a cancel or a failure
  // stay in the base.
  try {
    m_studies.model().reloadPatientStudies();
  } catch (const std::exception& e) {
    list.tell(QString::fromUtf8(e.what()));
  }
  FillPredECGItems();
}

}  // namespace talvesk::workplace
