#include "shell/UsbReset.h"

#include <cmath>

namespace talvesk::app {

void UsbResetState::wokeUp(Clock::time_point now) {
  m_available = false;
  m_wakeUp = now;
}

bool UsbResetState::tick(Clock::time_point now, long long& seconds) {
  const double s = std::chrono::duration<double>(now - m_wakeUp.load()).count();
  seconds = std::llrint(s);
  if (seconds < 59) return false;
  m_available = true;
  return true;
}

std::string UsbResetState::logText(long long seconds) {
  return "AvailableResetUSBDevices:=true after wakeup " + std::to_string(seconds) + " сек";
}

}  // namespace talvesk::app
