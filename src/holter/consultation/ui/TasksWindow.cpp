/*
 * Lists the queued tasks and lets the user fetch results, open reports or delete a task. Each
 * refresh runs on its own thread, which asks the queue for new states and posts the outcome to the
 * main thread, where the widgets are touched. A Refresh object shared by both sides carries the
 * stop and done flags, and a newer refresh, hiding or destruction sets stop so that late results
 * are dropped. Lines and tasks are matched by position: row n of the tree belongs to element n of
 * m_lines. The queue lock guards the list whenever the main thread reads or changes it.
 */
#include "holter/consultation/ui/TasksWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <exception>

namespace talvesk::holter {

// m_alive is a shared cell holding this window's address. Functions posted by the threads keep the
// cell, not the window, and find null in it after destruction.
TfmMeasurementProcessTasks::TfmMeasurementProcessTasks(std::shared_ptr<TaskQueue> queue,
                                                       HolterConsultation& consultation,
                                                       std::function<void(const std::string&)> error, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_queue(std::move(queue)),
      m_consultation(consultation),
      m_error(std::move(error)),
      m_alive(std::make_shared<TfmMeasurementProcessTasks*>(this)) {
  setWindowTitle(QStringLiteral("Очередь обработки на сервере"));
  auto* root = new QVBoxLayout(this);
  lvTasks = new QTreeWidget(this);
  lvTasks->setRootIsDecorated(false);
  lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTasks->setHeaderLabels({QStringLiteral("Пациент"), QStringLiteral("Пол"), QStringLiteral("Дата рождения"),
                            QStringLiteral("Статус"), QStringLiteral("Прошло времени"),
                            QStringLiteral("Врач консультант")});
  const int widths[] = {240, 40, 110, 140, 120, 240};
  for (int i = 0; i < 6; ++i) lvTasks->setColumnWidth(i, widths[i]);
  lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
  popup = new QMenu(this);
  // The delete entry is a submenu whose single action confirms it, so deleting takes two
  // deliberate steps and no question window.
  QMenu* remove = popup->addMenu(QStringLiteral("Удалить выделенную консультацию"));
  N2 = remove->addAction(QStringLiteral("Подтвердите удаление"));
  connect(N2, &QAction::triggered, this, [this] { N2Click(); });
  connect(lvTasks, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup->popup(lvTasks->viewport()->mapToGlobal(at)); });
  root->addWidget(lvTasks, 1);
  auto* buttons = new QHBoxLayout;
  btnFinishTask = new QPushButton(QStringLiteral("Загрузить результаты редактирования"), this);
  btnGetReport = new QPushButton(QStringLiteral("Открыть протокол(ы)"), this);
  btnFinishTask->setEnabled(false);
  btnGetReport->setEnabled(false);
  buttons->addWidget(btnFinishTask);
  buttons->addWidget(btnGetReport);
  root->addLayout(buttons);
  resize(920, 360);

  // A click also makes the line's folder the consultation's current one, while a move by keyboard
  // only updates the buttons. The button handlers therefore set the folder again themselves.
  connect(lvTasks, &QTreeWidget::itemClicked, this, [this] { lvTasksClick(); });
  connect(lvTasks, &QTreeWidget::currentItemChanged, this, [this] { lvTasksSelectItem(); });
  connect(btnFinishTask, &QPushButton::clicked, this, [this] { btnFinishTaskClick(); });
  connect(btnGetReport, &QPushButton::clicked, this, [this] { btnGetReportClick(); });

  // Refreshes once a minute, but only while the window is visible; opening it refreshes at once
  // through showEvent().
  Updater.setInterval(60000);
  connect(&Updater, &QTimer::timeout, this, [this] {
    if (isVisible()) StartUpdate();
  });
  Updater.start();
  StayUpTimer.setInterval(300);
  connect(&StayUpTimer, &QTimer::timeout, this, [this] {
    if (isVisible()) raise();
  });
}

TfmMeasurementProcessTasks::~TfmMeasurementProcessTasks() {
  *m_alive = nullptr;
  // Every thread is told to stop before the first join, so they wind down together. A refresh
  // looks at the flag after each task, so a join can last as long as the server call in progress.
  for (const auto& r : m_threads) r->stop = true;
  for (const auto& r : m_threads)
    if (r->thread.joinable()) r->thread.join();
}

// Joins and forgets threads that have finished. A std::thread must be joined before it is
// destroyed, and since done is set as the thread's last step, the join hardly waits.
void TfmMeasurementProcessTasks::reap() {
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    if ((*it)->done) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = m_threads.erase(it);
    } else {
      ++it;
    }
  }
}

void TfmMeasurementProcessTasks::StartUpdate() {
  reap();
  // With m_lines empty the placeholder in row 0 has no task, since 0 is not below size 0.
  // selectedTask() then gives null, and the handlers do nothing until ShowTasks() has run.
  m_lines.clear();
  lvTasks->clear();
  new QTreeWidgetItem(lvTasks, {QStringLiteral("Обновление списка...")});
  lvTasks->setEnabled(false);
  // The older refresh is only asked to stop, not joined, so the main thread does not wait here.
  // Its thread may still hold the queue lock, and the new thread waits for that.
  if (m_current) m_current->stop = true;
  auto r = std::make_shared<Refresh>();
  m_current = r;
  m_threads.push_back(r);
  // Queues f for the main thread. The application object is the receiver because the window may be
  // gone by then. The cell is read here and cleared in the destructor, both on the main thread, so
  // it needs no lock of its own.
  auto post = [alive = m_alive](std::function<void(TfmMeasurementProcessTasks&)> f) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, f = std::move(f)] {
          if (*alive) f(**alive);
        },
        Qt::QueuedConnection);
  };
  // The thread holds its own reference to the queue and does not capture this.
  r->thread = std::thread([queue = m_queue, r, post] {
    try {
      const bool completed = queue->UpdateTaskStates([&] { return r->stop.load(); });
      if (completed && !r->stop)
        post([r](TfmMeasurementProcessTasks& w) {
          // Tested again on the main thread, because the window may have been hidden or a newer
          // refresh started after the result was posted.
          if (!r->stop) w.ShowTasks();
        });
    } catch (const std::exception& e) {
      // The text is copied because the exception is gone by the time the posted function runs.
      // That function shows the tasks before the error, so the placeholder does not stay in a
      // disabled list.
      const std::string text = e.what();
      post([r, text](TfmMeasurementProcessTasks& w) {
        if (r->stop) return;
        w.ShowTasks();
        if (w.m_error) w.m_error("ошибка во время обновления списка заданий, " + text);
      });
    }
    // Posted after the result, and queued calls to one receiver run in order, so ShowTasks() comes
    // before finished().
    post([r](TfmMeasurementProcessTasks& w) { w.finished(r); });
    r->done = true;
  });
}

// Clears m_current only if it is still this refresh. When B has replaced A, the late finish of A
// must leave B in place, or B could no longer be stopped by hiding the window.
void TfmMeasurementProcessTasks::finished(const std::shared_ptr<Refresh>& r) {
  if (m_current == r) m_current.reset();
}

void TfmMeasurementProcessTasks::ShowTasks() {
  const TaskPtr selected = selectedTask();
  const std::int32_t keep = selected ? selected->MeasurementID : 0;
  lvTasks->clear();
  m_lines.clear();
  {
    std::lock_guard hold(m_queue->lock());
    // One reading of the clock serves all lines, so their elapsed times agree with each other.
    // Times are in days: a difference of 0.5 means 12 hours.
    const double now = m_queue->list().now();
    for (const TaskPtr& t : m_queue->list().tasks()) {
      auto* item = new QTreeWidgetItem(lvTasks);
      item->setText(0, QString::fromStdString(t->FIO));
      item->setText(1, t->Gender == 1 ? QStringLiteral("М") : QStringLiteral("Ж"));
      item->setText(2, QString::fromStdString(t->BirthDate));
      item->setText(3, QString::fromUtf8(TaskStatusText(t->Status)));
      item->setText(4, QString::fromStdString(ElapsedText(*t, now)));
      item->setText(5, QString::fromStdString(t->ExpertName));
      // Added in the same order as the tree items, which selectedTask() relies on.
      m_lines.push_back(t);
      if (keep != 0 && t->MeasurementID == keep) {
        lvTasks->setCurrentItem(item);
        lvTasks->setFocus();
      }
    }
  }
  lvTasks->setEnabled(true);
  // The rebuilt list may have no current line, so the buttons are brought up to date here without
  // waiting for a selection signal.
  lvTasksSelectItem();
}

void TfmMeasurementProcessTasks::tasksChanged() {
  if (isVisible()) StartUpdate();
}

// Gives null for no current line and for a row without a task. The shared pointer keeps the task
// alive for the caller even if it leaves the queue meanwhile.
TaskPtr TfmMeasurementProcessTasks::selectedTask() const {
  const QTreeWidgetItem* item = lvTasks->currentItem();
  if (!item) return nullptr;
  const int row = lvTasks->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size()) return nullptr;
  return m_lines[static_cast<std::size_t>(row)];
}

void TfmMeasurementProcessTasks::lvTasksClick() {
  if (const TaskPtr t = selectedTask()) m_consultation.setCurrentFolder(t->Path);
}

// Both buttons work only for a task in status 6, read from the queue under its lock. The caller
// must not hold that lock already, because a std::mutex cannot be taken twice by one thread.
void TfmMeasurementProcessTasks::lvTasksSelectItem() {
  const TaskPtr t = selectedTask();
  bool processed = false;
  if (t) {
    std::lock_guard hold(m_queue->lock());
    processed = m_queue->list().GetStatus(t->MeasurementID) == kTaskProcessed;
  }
  btnFinishTask->setEnabled(processed);
  btnGetReport->setEnabled(processed);
}

void TfmMeasurementProcessTasks::btnFinishTaskClick() {
  const TaskPtr t = selectedTask();
  if (!t) return;
  m_consultation.setCurrentFolder(t->Path);
  // Hiding also stops a running refresh, which frees the queue lock needed for the removal below.
  hide();
  // The task stays when its results could not be fetched, so they can be
  // fetched again.
  if (!m_consultation.LoadEditedResults()) return;
  std::lock_guard hold(m_queue->lock());
  m_queue->list().RemoveTask(t.get());
}

void TfmMeasurementProcessTasks::btnGetReportClick() {
  const TaskPtr t = selectedTask();
  if (!t) return;
  m_consultation.setCurrentFolder(t->Path);
  hide();
  StayUpTimer.stop();
  const bool received = m_consultation.ViewReport();
  StayUpTimer.start();
  // As with the edited results, a task whose report was not received stays in the queue for
  // another try.
  if (!received) return;
  std::lock_guard hold(m_queue->lock());
  m_queue->list().RemoveTask(t.get());
}

void TfmMeasurementProcessTasks::N2Click() {
  const TaskPtr t = selectedTask();
  if (!t) return;
  try {
    // The centre is asked first: if cancelling fails, the local task stays and the user sees the
    // error, so the list does not lose a task the centre may still be handling.
    m_consultation.newDeviceClient()->CancelCall(t->MeasurementID);
  } catch (const std::exception& e) {
    if (m_error) m_error(e.what());
    return;
  }
  {
    std::lock_guard hold(m_queue->lock());
    m_queue->list().RemoveTask(t.get());
  }
  // Started once the lock is released, as the new thread needs it for its whole run.
  StartUpdate();
}

void TfmMeasurementProcessTasks::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  StartUpdate();
}

// The thread is not waited for; it stays in m_threads until reap() or the destructor joins it, and
// its results are dropped because stop is set. The next show starts a fresh refresh.
void TfmMeasurementProcessTasks::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (m_current) m_current->stop = true;
  m_current.reset();
}

}  // namespace talvesk::holter
