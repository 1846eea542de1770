#pragma once
// Readers of the long-lead exchange files written from the file layout,
// independent of the encoders: each sample is the predictor after its step,
// added in 16 bits as the outside filter program does.

#include <cstdint>
#include <vector>

namespace talvesk::test {

// One tqz.dta record (3750 bytes, 6000 samples).
inline std::vector<int> decodeLongLead200(const std::vector<std::uint8_t>& rec, int start = 0) {
  static const int small[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static const int large[8] = {10, 13, 18, 24, 33, 43, 56, 70};
  std::vector<int> out;
  int p = start;
  for (std::size_t g = 0; g < 750 && g * 5 + 5 <= rec.size(); ++g) {
    const std::uint8_t* grp = rec.data() + g * 5;
    for (int s = 0; s < 8; ++s) {
      const int code = (grp[1 + s / 2] >> (s % 2 == 0 ? 4 : 0)) & 0xF;
      const bool isLarge = grp[0] & (0x80 >> s);
      const int step = isLarge ? large[code & 7] : small[code & 7];
      p = static_cast<std::int16_t>(code & 8 ? p - step : p + step);
      out.push_back(p);
    }
  }
  return out;
}

// One tqzn.dta record (5625 bytes, 7500 samples).
inline std::vector<int> decodeLongLead250(const std::vector<std::uint8_t>& rec, int start = 0) {
  static const int large[16] = {18, 21, 24, 28, 33, 39, 46, 54, 63, 73, 84, 96, 109, 123, 139, 160};
  std::vector<int> out;
  int p = start;
  for (std::size_t g = 0; g < 1875 && g * 3 + 3 <= rec.size(); ++g) {
    const std::uint8_t* grp = rec.data() + g * 3;
    for (int s = 0; s < 4; ++s) {
      const int index = (grp[1 + s / 2] >> (s % 2 == 0 ? 4 : 0)) & 0xF;
      const int step = grp[0] & (0x80 >> s) ? large[index] : index;
      p = static_cast<std::int16_t>(grp[0] & (0x08 >> s) ? p - step : p + step);
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace talvesk::test
