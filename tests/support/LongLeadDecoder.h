#pragma once
// Readers of the long-lead exchange files written from the file layout,
// independent of the encoders: each sample is the predictor after its step,
// added in 16 bits as the outside filter program does.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The files of the cardiomodule's monitor: one record per stored lead per
// 30-second block, without a header. Lead k (1-based) of block b is record
// b x L + (k - 1), where L is the number of stored leads (3 for a 3-lead
// recording, 8 for a 12-lead one: I, II, V1..V6).
inline std::size_t longLeadRecordSize(int rate) { return rate == 250 ? 5625 : 3750; }
inline int longLeadRecordNumber(int block, int lead, int storedLeads) { return block * storedLeads + lead - 1; }

// Every whole block of a tqz.dta (rate 200) or tqzn.dta (rate 250) file:
// per stored lead, the samples of block 0, 1, ... in order, the running value
// of each lead going on from one block into the next. Records after the last
// whole block are left out.
inline std::vector<std::vector<int>> decodeLongLeadFile(const std::vector<std::uint8_t>& file, int rate, int storedLeads) {
  const std::size_t size = longLeadRecordSize(rate);
  const std::size_t blocks = file.size() / (size * static_cast<std::size_t>(storedLeads));
  std::vector<std::vector<int>> leads(static_cast<std::size_t>(storedLeads));
  for (std::size_t b = 0; b < blocks; ++b)
    for (int k = 1; k <= storedLeads; ++k) {
      const auto r = static_cast<std::size_t>(longLeadRecordNumber(static_cast<int>(b), k, storedLeads));
      const std::vector<std::uint8_t> rec(file.begin() + static_cast<std::ptrdiff_t>(r * size),
                                          file.begin() + static_cast<std::ptrdiff_t>((r + 1) * size));
      auto& lead = leads[static_cast<std::size_t>(k - 1)];
      // tqzn.dta goes on from the value the previous block ended on; every
      // block of tqz.dta starts from 0.
      const int start = lead.empty() || rate != 250 ? 0 : lead.back();
      const auto samples = rate == 250 ? decodeLongLead250(rec, start) : decodeLongLead200(rec, start);
      lead.insert(lead.end(), samples.begin(), samples.end());
    }
  return leads;
}

inline std::vector<std::uint8_t> readLongLeadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talvesk::test
