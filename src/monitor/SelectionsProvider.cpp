#include "monitor/SelectionsProvider.h"

namespace talvesk::monitor {

std::atomic<bool> OutputPaused{false};

bool SteadyProviderWake::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_cv.wait_for(lock, timeout, [this] { return m_signalled || m_interrupted; });
  if (m_interrupted || !m_signalled) return false;
  m_signalled = false;
  return true;
}

void SteadyProviderWake::Signal() {
  {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
  }
  m_cv.notify_all();
}

void SteadyProviderWake::Interrupt() {
  {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
  }
  m_cv.notify_all();
}

TSelectionsProvider::TSelectionsProvider(int channelCount, std::chrono::milliseconds silenceTimeout,
                                         std::unique_ptr<IProviderWake> wake)
    : m_silenceTimeout(silenceTimeout),
      m_wake(wake ? std::move(wake) : std::make_unique<SteadyProviderWake>()) {
  SetChanelCount(channelCount);
  SetBufferCapacity(kRingCapacity);
  // Nothing stored so far counts as unread.
  m_readOffsets.reserve(static_cast<std::size_t>(channelCount));
  for (int c = 0; c < channelCount; ++c) m_readOffsets.push_back(Chanel(c).Buffer.WritePos());
  m_selection.assign(static_cast<std::size_t>(channelCount), 0);
  m_thread = std::thread([this] { Execute(); });
}

TSelectionsProvider::~TSelectionsProvider() { StopThread(); }

void TSelectionsProvider::StopThread() {
  m_running.store(false);
  m_wake->Interrupt();
  if (m_thread.joinable()) m_thread.join();
}

void TSelectionsProvider::Put(const TSelections& values) {
  CallPrevHandler(values);
  if (!Enabled.load()) return;
  if (OnBeforePut) OnBeforePut();
  {
    std::lock_guard lock(m_providerLock);
    std::lock_guard chanels(Lock());
    const int n = Count();
    // A full ring would be overtaken: the oldest unread selection is given up
    // and counted, so the thread never mistakes a lapped ring for an empty one.
    if (m_pending >= kRingCapacity) {
      for (int c = 0; c < n; ++c) Chanel(c).Buffer.Advance(m_readOffsets[static_cast<std::size_t>(c)]);
      --m_pending;
      m_losses.fetch_add(1);
    }
    for (int c = 0; c < n && c < static_cast<int>(values.size()); ++c) Chanel(c).Buffer.Put(values[static_cast<std::size_t>(c)]);
    ++m_pending;
  }
  m_wake->Signal();
}

void TSelectionsProvider::Emit() {
  try {
    if (OnSelections) OnSelections(m_selection);
  } catch (...) {
    // A stage's failure costs that selection only; the chain goes on.
  }
}

void TSelectionsProvider::NotifyProvided() {
  try {
    if (OnProvided) OnProvided(*this);
  } catch (...) {
  }
}

bool TSelectionsProvider::ProvideOne(int& batch) {
  {
    std::lock_guard lock(m_providerLock);
    // The count of stored selections, not the offsets, says what is unread:
    // a full ring has its read offsets back at the write position.
    if (m_pending == 0) return false;
    std::lock_guard chanels(Lock());
    const bool paused = OutputPaused.load();
    for (int c = 0; c < Count(); ++c) {
      auto& offset = m_readOffsets[static_cast<std::size_t>(c)];
      const TChanelCyclicBuffer& buffer = Chanel(c).Buffer;
      m_selection[static_cast<std::size_t>(c)] = paused ? 0 : buffer.At(offset);
      buffer.Advance(offset);
    }
    --m_pending;
  }
  Emit();
  if (++batch >= m_notifyInterval.load()) {
    NotifyProvided();
    batch = 0;
  }
  return true;
}

void TSelectionsProvider::Execute() {
  int batch = 0;
  while (m_running.load()) {
    const bool signalled = m_wake->Wait(m_silenceTimeout);
    if (!m_running.load()) break;
    if (signalled) {
      NoSignal.store(false);
      try {
        while (ProvideOne(batch)) {
        }
      } catch (...) {
        std::this_thread::yield();
      }
    } else if (Enabled.load()) {
      NoSignal.store(true);
      SignalGood.store(false);
      NotifyProvided();
      for (auto& s : m_selection) s = 0;
      Emit();
    } else {
      NoSignal.store(false);
    }
  }
}

}  // namespace talvesk::monitor
