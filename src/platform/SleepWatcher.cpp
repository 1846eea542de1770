/*
 * Turns one bus signal into two Qt signals: true, sent before the sleep, becomes suspending(), and
 * false, sent after it, becomes resumed().
 */
#include "platform/SleepWatcher.h"

#include <QDBusConnection>

namespace talvesk::platform {

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // The slot is found by its text signature at run time.
  m_watching = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool start) {
  if (start) emit suspending();
  else emit resumed();
}

}  // namespace talvesk::platform
