#pragma once
// The base of every device provider and the thread that hands the provider's
// stored selections down the chain. The device side (a port-reading thread)
// puts complete selections into the provider's 1024-sample rings under the
// provider lock; the providing thread wakes for each, drains everything
// pending in storage order and runs the whole downstream chain in itself.
// Without data for the silence time-out, with the provider enabled, it hands
// on one selection of zeros and reports the provider's state, so the chain
// and the window keep running while the link is silent.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/Chanels.h"
#include "monitor/MonitorVariant.h"

namespace talvesk::monitor {

// Set by the window's start/stop button: the chain goes on at the device rate
// with selections of zeros.
extern std::atomic<bool> OutputPaused;

// The providing thread's wake-up: an auto-reset event. Wait gives true when
// signalled (and clears the signal), false after `timeout` without one or once
// Interrupt was called. Tests replace it by one on a virtual clock.
class IProviderWake {
 public:
  virtual ~IProviderWake() = default;
  virtual bool Wait(std::chrono::milliseconds timeout) = 0;
  virtual void Signal() = 0;
  // Ends every present and later Wait at once; the thread is stopping.
  virtual void Interrupt() = 0;
};

// The real event on the system's steady clock.
class SteadyProviderWake final : public IProviderWake {
 public:
  bool Wait(std::chrono::milliseconds timeout) override;
  void Signal() override;
  void Interrupt() override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled = false;
  bool m_interrupted = false;
};

class TSelectionsProvider : public TChanels {
 public:
  static constexpr int kRingCapacity = 1024;

  // A provider of `channelCount` channels, disabled; its thread starts at
  // once. `wake` replaces the system event (tests).
  TSelectionsProvider(int channelCount, std::chrono::milliseconds silenceTimeout,
                      std::unique_ptr<IProviderWake> wake = nullptr);
  // Stops the providing thread and waits for it before anything is freed.
  ~TSelectionsProvider() override;

  // Called by the device side for every complete selection. Stored only while
  // Enabled; the thread hands it on.
  void Put(const TSelections& values) override;

  std::recursive_mutex& ProviderLock() { return m_providerLock; }
  // Selections overwritten before the thread handed them on.
  std::uint64_t GetLosses() const { return m_losses.load(); }
  // Handed-on selections per OnProvided (1 at creation).
  void SetNotifyInterval(int n) { m_notifyInterval.store(n < 1 ? 1 : n); }
  std::chrono::milliseconds SilenceTimeout() const { return m_silenceTimeout; }

  std::function<void(TSelectionsProvider&)> OnProvided;
  std::atomic<bool> Enabled{false};
  std::atomic<bool> NoSignal{false};
  std::atomic<bool> SignalGood{false};

 protected:
  // Stops the thread; a device subclass calls it in its destructor before it
  // closes the device, so no selection runs the chain during the close.
  void StopThread();
  // Selections the device side knows were lost (missed or damaged on the link).
  void CountLosses(std::uint64_t n) { m_losses.fetch_add(n); }

 private:
  void Execute();
  // One pass over the rings; false when nothing was pending.
  bool ProvideOne(int& batch);
  void Emit();
  void NotifyProvided();

  std::recursive_mutex m_providerLock;
  std::chrono::milliseconds m_silenceTimeout;
  std::unique_ptr<IProviderWake> m_wake;
  // Under ProviderLock: the thread's read offsets and how many stored
  // selections it has not handed on yet.
  std::vector<int> m_readOffsets;
  int m_pending = 0;
  TSelections m_selection;
  std::atomic<int> m_notifyInterval{1};
  std::atomic<std::uint64_t> m_losses{0};
  std::atomic<bool> m_running{true};
  std::thread m_thread;
};

}  // namespace talvesk::monitor
