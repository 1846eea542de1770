#pragma once
// The cardiomodule's USB byte stream: two bytes per code, each code one
// 11-bit signed value of one of eight channels.
//
//   first byte:  bit 0 = 0, bits 1..4 = value bits 7..10 (bit 10 the sign),
//                bits 5..7 = channel code
//   second byte: bit 0 = 1, bits 1..7 = value bits 0..6
//
// The device sends channel codes 0 to 7 for one selection; a code whose
// channel code repeats the one before carries the electrode status word
// instead of a sample, and a sample of channel code 7 closes the selection.
// The decoder keeps its state (the waiting first byte, the last channel code)
// from one block to the next, so a code split across two reads, or across a
// read that was dropped, still pairs up.

#include <array>
#include <cstdint>
#include <span>

#include "monitor/Chanels.h"

namespace talvesk::monitor {

class KvxUsbDecoder {
 public:
  // What a decoded block brings about, in stream order.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void OnStatus(std::uint16_t word) = 0;
    // A complete selection in selection order (I, II, V1..V6), scaled.
    virtual void OnSelection(TSelections& selection) = 0;
  };

  static constexpr int kChannels = 8;
  static constexpr int kClosingChannel = 7;
  // Selection index of each channel code.
  static constexpr std::array<int, kChannels> kSelectionIndex = {1, 7, 0, 5, 2, 6, 3, 4};

  // The signed value (-1024..1023) of a code.
  static std::int16_t Value(std::uint8_t first, std::uint8_t second);
  static int ChannelCode(std::uint8_t first) { return (first >> 5) & 7; }
  // value x scale, halves to even, held inside 16 bits.
  static std::int16_t Scaled(int value, double scale);

  KvxUsbDecoder() { m_selection.assign(kChannels, 0); }

  void SetScale(double scale) { m_scale = scale; }
  void Decode(std::span<const std::uint8_t> bytes, Sink& sink);
  void Feed(std::uint8_t b, Sink& sink);

  std::uint8_t PendingFirstByte() const { return m_pending; }
  int LastChannel() const { return m_lastChannel; }

 private:
  double m_scale = 1.0;
  std::uint8_t m_pending = 0;
  int m_lastChannel = -1;
  TSelections m_selection;
};

}  // namespace talvesk::monitor
