#pragma once
// The cardiomodule providers' common face, whatever the link (USB converter
// or virtual serial port): the device operations the monitor window calls
// (normalizing, calming, the electrode report) and the state the window and
// the 8-to-12 converter read. The reading thread writes the flags while the
// window's thread reads them, so they are atomics.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "monitor/SelectionsProvider.h"

namespace talvesk::monitor {

// Electrode numbers reported off: 0 L, 1 F, 2..7 C1..C6, 8 R, 9 N.
using TInvalidChanels = std::vector<int>;

// The mark the converter blanks a lead for: the electrode is off.
inline constexpr std::int16_t kElectrodeOffMark = 15;

class TKVXSelectionsProviderAbstract : public TSelectionsProvider {
 public:
  // `sampleScale` multiplies every device value; it is given at creation so
  // that the very first selections are scaled as the later ones.
  TKVXSelectionsProviderAbstract(int channelCount, std::chrono::milliseconds silenceTimeout, double sampleScale,
                                 std::unique_ptr<IProviderWake> wake = nullptr)
      : TSelectionsProvider(channelCount, silenceTimeout, std::move(wake)), SampleScale(sampleScale) {}

  virtual void SetNormalizing(bool on) = 0;
  virtual void SetUspokoenie(bool on) = 0;
  // The device's electrode status word as it stands now (bit set: off).
  virtual std::uint16_t CurrentElectrodeStatus() const = 0;
  // ElectrodeState follows the status word; ElectrodesRestored is set when
  // every electrode came back since the last call.
  virtual void UpdateElectrodes() {
    std::lock_guard lock(ProviderLock());
    const std::uint16_t status = CurrentElectrodeStatus();
    ElectrodesRestored.store(ElectrodeState.load() == 1 && status == 0);
    ElectrodeState.store(status != 0 ? 1 : 0);
  }
  virtual void GetInvalidChanels(TInvalidChanels& list) = 0;

  // True when an electrode of an Active channel, or a common electrode, is
  // reported off. When a fault that was reported clears, NormalizeRequested
  // is raised once, so the window calms the device after the electrode is back.
  bool HasInvalidEnabledChannel() {
    TInvalidChanels list;
    GetInvalidChanels(list);
    bool off = false;
    {
      std::lock_guard chanels(Lock());
      for (int i = 0; i < Count() && !off; ++i) {
        if (!Chanel(i).Active) continue;
        for (int n : list)
          if (n == i || n > 7) off = true;
      }
    }
    if (off) {
      ElectrodeFault.store(true);
      return true;
    }
    if (ElectrodeFault.exchange(false)) NormalizeRequested.store(true);
    return false;
  }

  // 1 while the last status word reported some electrode off.
  std::atomic<std::uint16_t> ElectrodeState{0};
  // Per electrode number: kElectrodeOffMark when off, else 0.
  std::array<std::atomic<std::int16_t>, 10> ElectrodeMarks{};
  std::atomic<bool> OutOfRange{false};
  // While set, the selections handed on are all zero.
  std::atomic<bool> NormalizingOn{false};
  std::atomic<double> SampleScale;
  // The last nonzero electrode status word.
  std::atomic<std::uint16_t> LastElectrodeStatus{0};
  // Set by UpdateElectrodes when every electrode came back since the last call.
  std::atomic<bool> ElectrodesRestored{false};
  // 1 while the common electrode is reported off.
  std::atomic<std::uint8_t> CommonElectrodeOff{0};
  std::atomic<bool> ElectrodeFault{false};
  // Raised once when an electrode fault clears; the window consumes it.
  std::atomic<bool> NormalizeRequested{false};
};

}  // namespace talvesk::monitor
