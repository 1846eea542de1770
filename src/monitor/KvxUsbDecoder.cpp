/*
 * Feed pairs bytes by their lowest bit, tells status words from samples by a repeated channel
 * code, and hands both to the sink; Decode loops over it.
 */
#include "monitor/KvxUsbDecoder.h"

#include <algorithm>
#include <cmath>

namespace talvesk::monitor {

// Bit 10 is copied upwards, so 0x1E with 0xFF gives 0x7FF and then -1.
std::int16_t KvxUsbDecoder::Value(std::uint8_t first, std::uint8_t second) {
  unsigned v = ((second >> 1) & 0x7Fu) | ((unsigned{first} << 6) & 0x780u);
  if (v & 0x400u) v |= 0xFC00u;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

std::int16_t KvxUsbDecoder::Scaled(int value, double scale) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double s = std::nearbyint(static_cast<double>(value) * scale);
  // Only NaN differs from itself; clamp would pass it on to the integer cast.
  if (!(s == s)) return 0;
  return static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0));
}

void KvxUsbDecoder::Decode(std::span<const std::uint8_t> bytes, Sink& sink) {
  for (std::uint8_t b : bytes) Feed(b, sink);
}

void KvxUsbDecoder::Feed(std::uint8_t b, Sink& sink) {
  if ((b & 1u) == 0) {
    m_pending = b;
    return;
  }
  const int channel = ChannelCode(m_pending);
  const std::int16_t value = Value(m_pending, b);
  // The first code is a sample, as the last channel starts at -1.
  if (channel == m_lastChannel) {
    sink.OnStatus(static_cast<std::uint16_t>(value));
    return;
  }
  m_selection[static_cast<std::size_t>(kSelectionIndex[static_cast<std::size_t>(channel)])] = Scaled(value, m_scale);
  m_lastChannel = channel;
  if (channel == kClosingChannel) sink.OnSelection(m_selection);
}

}  // namespace talvesk::monitor
