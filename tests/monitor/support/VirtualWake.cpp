#include "VirtualWake.h"

namespace talvesk::test {

bool VirtualWake::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_lastTimeout = timeout;
  while (!m_signalled && !m_interrupted && m_budget < timeout) {
    m_idle = true;
    m_cv.notify_all();
    m_cv.wait(lock);
  }
  m_idle = false;
  if (m_interrupted) return false;
  if (m_signalled) {
    m_signalled = false;
    m_budget = std::chrono::milliseconds(0);
    return true;
  }
  m_budget -= timeout;
  return false;
}

void VirtualWake::Signal() {
  std::lock_guard lock(m_mutex);
  m_signalled = true;
  m_cv.notify_all();
}

void VirtualWake::Interrupt() {
  std::lock_guard lock(m_mutex);
  m_interrupted = true;
  m_cv.notify_all();
}

void VirtualWake::Elapse(std::chrono::milliseconds d) {
  std::lock_guard lock(m_mutex);
  m_budget += d;
  m_cv.notify_all();
}

bool VirtualWake::WaitIdle() {
  std::unique_lock lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::seconds(10),
                       [this] { return m_idle && !m_signalled && m_budget < m_lastTimeout; });
}

std::chrono::milliseconds VirtualWake::LastTimeout() {
  std::lock_guard lock(m_mutex);
  return m_lastTimeout;
}

}  // namespace talvesk::test
