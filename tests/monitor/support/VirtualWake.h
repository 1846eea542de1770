#pragma once
// The providing thread's wake-up on a virtual clock: time passes only when a
// test says so, and a test can wait until the thread has nothing left to do.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "monitor/SelectionsProvider.h"

namespace talvesk::test {

class VirtualWake final : public monitor::IProviderWake {
 public:
  bool Wait(std::chrono::milliseconds timeout) override;
  void Signal() override;
  void Interrupt() override;

  // Lets `d` of silence pass.
  void Elapse(std::chrono::milliseconds d);
  // Returns once the thread waits with no signal and not enough time to run
  // out; false when that does not happen within a few seconds.
  bool WaitIdle();
  std::chrono::milliseconds LastTimeout();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled = false;
  bool m_interrupted = false;
  bool m_idle = false;
  std::chrono::milliseconds m_budget{0};
  std::chrono::milliseconds m_lastTimeout{0};
};

}  // namespace talvesk::test
