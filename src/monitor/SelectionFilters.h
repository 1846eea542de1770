#pragma once
// Three stages of the pipeline that work on the device's channels and on the
// twelve leads: the line filter (moving mean, for the range check), the
// averager (device rate down to the recording rate) and the accumulator (the
// newest selections of the leads, taken out as one block for the recording).

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "monitor/Chanels.h"

namespace talvesk::monitor {

class TLineFilter : public TChanels {
 public:
  TLineFilter(TChanels* source, int filterLength);
  // After the first FilterLength selections, hands on per channel the mean of
  // the newest FilterLength samples.
  void Put(const TSelections& values) override;
  int FilterLength() const { return m_filterLength; }

 private:
  int m_filterLength;
  TSelections m_out;
};

// 500 selections per second become 250 by pairs, or 200 by groups of three
// and two in turn, the middle sample of each five shared half and half. With a
// pacemaker patient it keeps, per channel, the sample farthest from its last
// output, so that pacing spikes survive.
class TAverager : public TChanels {
 public:
  static constexpr int kMaxChanels = 8;
  static constexpr int kMaxGroup = 3;

  TAverager(TChanels* source, int groupSize);
  void Put(const TSelections& values) override;

  // The caller's recording rate and the patient's pacemaker, as the window
  // took them from the caller's container.
  void SetRecordingRate(std::uint16_t hz) { m_rate.store(hz); }
  void SetPacemaker(bool on) { m_pacemaker.store(on); }
  int GroupSize() const { return m_groupSize; }
  int PutCounter() const { return m_putCounter; }

 private:
  void PickExtremes(int channels);

  int m_putCounter = 0;
  int m_groupSize;
  std::array<std::int16_t, kMaxChanels> m_lastOut{};
  std::array<double, 12> m_carry{};
  // The group being collected, in arrival order. It is kept apart from the
  // channel buffers, whose size the window changes when it arms the analysis.
  std::array<std::array<std::int16_t, kMaxGroup>, kMaxChanels> m_group{};
  std::atomic<std::uint16_t> m_rate{0};
  std::atomic<bool> m_pacemaker{false};
  TSelections m_out;
};

class TSelectionsAccumulator : public TChanels {
 public:
  TSelectionsAccumulator(TChanels* source, int capacity);
  // Stores and hands on only while Accumulating.
  void Put(const TSelections& values) override;
  void SetAccCapacity(int n);
  // Fills the buffers up to their capacity with selections of zeros, whether
  // accumulating or not: a recording ended early ends with zeros.
  void PadWithZeros();
  int AccCapacity() const { return m_accCapacity; }
  // The newest n selections of the Active channels as a selection block:
  // int16 k; per Active channel a 30-byte header (name as a length byte and 20
  // Windows-1251 characters, Range int32, Offset int32, Active byte); then n
  // rows of k int16 samples, oldest row first; little-endian.
  std::vector<std::uint8_t> GetSelections(int n) const;

  std::atomic<bool> Accumulating{false};

 private:
  mutable std::mutex m_accLock;
  int m_accCapacity = 0;
};

}  // namespace talvesk::monitor
