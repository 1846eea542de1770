#pragma once
// The computer's sleep and wake-up as the session manager announces them
// (logind's PrepareForSleep on the system bus). Without a system bus or
// logind the watcher stays silent.

#include <QObject>

namespace talvesk::platform {

class SleepWatcher : public QObject {
  Q_OBJECT

 public:
  explicit SleepWatcher(QObject* parent = nullptr);
  // The announcement is subscribed to.
  bool watching() const { return m_watching; }

 signals:
  void suspending();
  void resumed();

 private slots:
  void prepareForSleep(bool start);

 private:
  bool m_watching = false;
};

}  // namespace talvesk::platform
