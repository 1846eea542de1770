#include "holter/RecorderCodec.h"

#include <algorithm>
#include <cstdlib>

namespace talvesk::holter {
namespace {

// The long-step code of a difference of 17 or more: the smallest code whose
// range holds it.
constexpr std::array<int, 15> kLongUpper{19, 22, 25, 30, 35, 42, 49, 58, 67, 78, 89, 102, 115, 130, 147};

int longCode(int magnitude) {
  const auto it = std::lower_bound(kLongUpper.begin(), kLongUpper.end(), magnitude);
  return static_cast<int>(it - kLongUpper.begin());  // 15 past the last range
}

}  // namespace

void DeltaDecoder::decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t groups = std::min(in.size() / kGroupBytes, out.size() / kSamplesPerGroup);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint8_t flags = in[g * 3];
    const int codes[4] = {in[g * 3 + 1] >> 4, in[g * 3 + 1] & 0x0F, in[g * 3 + 2] >> 4, in[g * 3 + 2] & 0x0F};
    for (int s = 0; s < 4; ++s) {
      const bool longStep = (flags >> (7 - s)) & 1;
      const bool negative = (flags >> (3 - s)) & 1;
      const int step = longStep ? kLongSteps[static_cast<std::size_t>(codes[s])] : codes[s];
      int v = m_v + (negative ? -step : step);
      if (v > kDecodeLimit || v < -kDecodeLimit) v = 0;
      m_v = static_cast<std::int16_t>(v);
      out[g * 4 + static_cast<std::size_t>(s)] = m_v;
    }
  }
}

void DeltaEncoder::encode(std::span<const std::int16_t> in, std::span<std::uint8_t> out) {
  const std::size_t groups = std::min(in.size() / kSamplesPerGroup, out.size() / kGroupBytes);
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint8_t flags = 0;
    int codes[4] = {};
    for (int s = 0; s < 4; ++s) {
      const int target = std::clamp<int>(in[g * 4 + static_cast<std::size_t>(s)], -kEncodeLimit, kEncodeLimit);
      const int d = target - m_v;
      const int magnitude = std::abs(d);
      int step = 0;
      if (magnitude < 17) {
        codes[s] = std::min(magnitude, 15);
        step = codes[s];
      } else {
        codes[s] = longCode(magnitude);
        step = kLongSteps[static_cast<std::size_t>(codes[s])];
        flags = static_cast<std::uint8_t>(flags | (0x80 >> s));
      }
      if (d < 0) flags = static_cast<std::uint8_t>(flags | (0x08 >> s));
      m_v = static_cast<std::int16_t>(m_v + (d < 0 ? -step : step));
    }
    out[g * 3] = flags;
    out[g * 3 + 1] = static_cast<std::uint8_t>((codes[0] << 4) | codes[1]);
    out[g * 3 + 2] = static_cast<std::uint8_t>((codes[2] << 4) | codes[3]);
  }
}

}  // namespace talvesk::holter
