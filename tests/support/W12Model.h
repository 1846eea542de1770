#pragma once
// What a reader of the W12 delta packing gives back for a lead, worked out
// from the format alone (for the container's tests and its fuzz target).

#include <algorithm>
#include <cstdint>
#include <vector>

namespace talvesk::test {

// The level a lead reads back from: its first sample when every sample lies
// within 16 bits of it, else 0 (the lead keeps its own level).
inline std::int32_t expectedPackStart(const std::vector<std::int16_t>& s) {
  for (std::int16_t x : s)
    if (x - s[0] < -32768 || x - s[0] > 32767) return 0;
  return s.empty() ? 0 : s[0];
}

// The running value of the packing (steps clamped to 255) less its start, as
// whole numbers, never wrapped: what a reader must give back.
inline std::vector<std::int32_t> followedLead(const std::vector<std::int16_t>& s, std::int32_t start) {
  std::vector<std::int32_t> out;
  std::int32_t r = start;
  for (std::int16_t x : s) {
    r += std::clamp<std::int32_t>(x - r, -255, 255);
    out.push_back(r - start);
  }
  return out;
}

}  // namespace talvesk::test
