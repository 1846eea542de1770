#pragma once
// The channel lists of the monitor's pipeline. Every stage (device provider,
// hub, averager, converter, accumulator, display list) is a list of channels
// with a short sample history per channel; a stage consumes the selections of
// its source and hands its own on. A selection is one sample of every channel
// of a stage, in channel order.
//
// Attaching a consumer makes it the source's output handler and keeps the
// handler that was there before, which the consumer calls first: the consumer
// attached first runs first. Detaching gives the old handler back, so the
// consumers of one source detach in the reverse order of attaching.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talvesk::monitor {

using TSelections = std::vector<std::int16_t>;
using SelectionHandler = std::function<void(const TSelections&)>;

// A ring of samples of one channel. Positions are byte offsets (sample index
// times 2), as the readers of the history count them; once the ring is full
// WritePos is also the offset of the oldest sample, so the whole history in
// time order is Count samples read forward from WritePos.
class TChanelCyclicBuffer {
 public:
  // Resizes keeping the first samples where they were and zeroing added ones;
  // Count is clamped, WritePos wrapped into the new size. Nothing is re-ordered.
  void SetCapacity(int n);
  // Ignored while the ring has no room. Count grows only while the first fill
  // runs from offset 0.
  void Put(std::int16_t value);
  void Advance(int& offset) const;
  void StepBack(int& offset) const;
  std::int16_t At(int byteOffset) const { return m_data[static_cast<std::size_t>(byteOffset / 2)]; }

  int WritePos() const { return m_writePos; }
  int Capacity() const { return m_capacity; }
  int Count() const { return m_count; }
  int ByteSize() const { return 2 * m_capacity; }

 private:
  std::vector<std::int16_t> m_data;
  int m_writePos = 0;
  int m_capacity = 0;
  int m_count = 0;
};

struct TChanel {
  std::string Name;  // UTF-8, at most 20 characters
  std::int32_t Range = 1;  // 2147483647 switches the provider's range test off
  std::int32_t Offset = 0;
  bool Active = true;
  bool Shown = false;
  TChanelCyclicBuffer Buffer;
};

class TChanels {
 public:
  explicit TChanels(TChanels* source = nullptr);
  virtual ~TChanels();
  TChanels(const TChanels&) = delete;
  TChanels& operator=(const TChanels&) = delete;

  // Detaches from the current source, then attaches to `source` (none when
  // null), taking its channel count and descriptions.
  void SetSource(TChanels* source);
  TChanels* Source() const { return m_source; }
  // Lets go of a source that is already gone (a provider freed while its
  // thread could still call this stage), without touching it.
  void ForgetSource() {
    m_prevHandler = nullptr;
    m_source = nullptr;
  }

  void SetChanelCount(int n);
  void SetBufferCapacity(int n);
  int BufferCapacity() const { return m_bufferCapacity; }
  void ClearChanels();
  // Takes the count and the Name, Range, Offset and Active of `list`'s channels.
  virtual void AssignChanels(const TChanels& list);
  // Hands a selection through this stage; it must hold at least Count samples.
  virtual void Put(const TSelections& values);
  // From the head of the chain down to this stage, every stage takes its
  // source's channel descriptions again.
  void UpdateChain();

  int Count() const { return static_cast<int>(m_chanels.size()); }
  TChanel& Chanel(int i) { return *m_chanels[static_cast<std::size_t>(i)]; }
  const TChanel& Chanel(int i) const { return *m_chanels[static_cast<std::size_t>(i)]; }
  // Guards the channel list and the buffers against the window's thread.
  std::recursive_mutex& Lock() const { return m_lock; }

  SelectionHandler OnSelections;
  std::function<void()> OnBeforePut;

 protected:
  void CallPrevHandler(const TSelections& values) const {
    if (m_prevHandler) m_prevHandler(values);
  }
  // Stores one sample per channel into the buffers, under Lock.
  void Store(const TSelections& values);
  void CopyDescriptions(const TChanels& list);

 private:
  void Detach();

  TChanels* m_source = nullptr;
  SelectionHandler m_prevHandler;
  std::vector<std::unique_ptr<TChanel>> m_chanels;
  int m_bufferCapacity = 0;
  mutable std::recursive_mutex m_lock;
};

}  // namespace talvesk::monitor
