#pragma once
// The recorder's 4-bit delta code: the sample coding of the card's data
// sectors and of the long-recording sample files. A group of 3 bytes carries
// four consecutive samples of one channel: byte 0 holds the long-step flags
// (bits 7..4) and the negative flags (bits 3..0) of samples 1..4, bytes 1 and 2
// their 4-bit codes, high nibble first. Each channel is one running stream
// whose value starts at 0 and carries over from block to block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvesk::holter {

inline constexpr std::array<int, 16> kLongSteps{18, 21, 24, 28, 33, 39, 46, 54, 63, 73, 84, 96, 109, 123, 139, 160};
inline constexpr std::size_t kGroupBytes = 3;
inline constexpr std::size_t kSamplesPerGroup = 4;
inline constexpr std::size_t kBlockGroups = 1875;
inline constexpr std::size_t kBlockSamples = kBlockGroups * kSamplesPerGroup;  // 7500
inline constexpr std::size_t kBlockBytes = kBlockGroups * kGroupBytes;        // 5625
// The decoder drops a running value beyond this to 0.
inline constexpr int kDecodeLimit = 15000;
// The encoder keeps its target inside this, so its running value never passes
// the decoder's limit (a long step overshoots its range by at most 12) and the
// two agree on every sample.
inline constexpr int kEncodeLimit = 14988;

class DeltaDecoder {
 public:
  // Decodes whole groups of `in` (its length a multiple of 3) into `out`
  // (four samples per group).
  void decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out);
  std::int16_t value() const { return m_v; }

 private:
  std::int16_t m_v = 0;
};

class DeltaEncoder {
 public:
  // Encodes `in` (its length a multiple of 4) into `out` (3 bytes per four
  // samples).
  void encode(std::span<const std::int16_t> in, std::span<std::uint8_t> out);
  std::int16_t value() const { return m_v; }

 private:
  std::int16_t m_v = 0;
};

}  // namespace talvesk::holter
