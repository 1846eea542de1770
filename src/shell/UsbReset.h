#pragma once
// After the computer wakes up, the USB devices may be restarted only once a
// minute has passed (the thermal printer and the cardiomodule need that long
// to come back). The main form's one-minute timer makes the restart available
// from 59 seconds after the wake-up on. The print thread reads the state
// while the GUI thread's timer changes it, so both values are atomic.

#include <atomic>
#include <chrono>
#include <string>

namespace talvesk::app {

class UsbResetState {
 public:
  using Clock = std::chrono::system_clock;

  bool AvailableResetUSBDevices() const { return m_available; }
  void setAvailable(bool on) { m_available = on; }
  Clock::time_point WakeUpTime() const { return m_wakeUp.load(); }

  // The computer woke up (also the start of the program): not available.
  void wokeUp(Clock::time_point now);
  void setWakeUpTime(Clock::time_point now) { m_wakeUp = now; }

  // The timer's tick: true when the restart became available on this tick
  // (the timer then stops); `seconds` receives the rounded seconds since the
  // wake-up for the operations log.
  bool tick(Clock::time_point now, long long& seconds);

  // "AvailableResetUSBDevices:=true after wakeup <s> сек"
  static std::string logText(long long seconds);

 private:
  std::atomic<bool> m_available{false};
  std::atomic<Clock::time_point> m_wakeUp{Clock::time_point{}};
};

}  // namespace talvesk::app
