#pragma once
// "Очередь обработки на сервере": the long recordings sent to the centre with
// the state the centre reports, refreshed when the window is shown and every
// minute while it is, on a thread of its own; the finished task's results or
// protocol fetched, or a task withdrawn.
//
// A refresh thread works on the queue under its lock and hands its result to
// the GUI thread, which drops it when the thread was asked to end or the
// window is gone. The window asks its current thread to end when a newer one
// starts or it is hidden; its destruction asks every thread and waits for it.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "holter/consultation/HolterConsultation.h"
#include "holter/consultation/HolterTasks.h"

namespace talvesk::holter {

class TfmMeasurementProcessTasks : public QWidget {
  Q_OBJECT
 public:
  TfmMeasurementProcessTasks(std::shared_ptr<TaskQueue> queue, HolterConsultation& consultation,
                             std::function<void(const std::string&)> error, QWidget* parent = nullptr);
  ~TfmMeasurementProcessTasks() override;

  void StartUpdate();
  void ShowTasks();
  // The consultation's queue changed.
  void tasksChanged();

  void lvTasksClick();
  void lvTasksSelectItem();
  void btnFinishTaskClick();
  void btnGetReportClick();
  void N2Click();

  // The task of the selected line; empty without one.
  TaskPtr selectedTask() const;
  // True while a refresh thread is the window's current one.
  bool updating() const { return m_current != nullptr; }

  QTreeWidget* lvTasks = nullptr;
  QPushButton* btnFinishTask = nullptr;
  QPushButton* btnGetReport = nullptr;
  QMenu* popup = nullptr;
  QAction* N2 = nullptr;
  QTimer Updater, StayUpTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct Refresh {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
  };
  void reap();
  void finished(const std::shared_ptr<Refresh>& r);

  std::shared_ptr<TaskQueue> m_queue;
  HolterConsultation& m_consultation;
  std::function<void(const std::string&)> m_error;
  // The window for the threads' results; cleared on destruction, read on
  // the GUI thread only.
  std::shared_ptr<TfmMeasurementProcessTasks*> m_alive;
  std::shared_ptr<Refresh> m_current;
  std::vector<std::shared_ptr<Refresh>> m_threads;
  // The tasks the lines show, kept until the list is refilled.
  std::vector<TaskPtr> m_lines;
};

}  // namespace talvesk::holter
