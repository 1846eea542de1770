// The test-side reader of the monitor's long-lead files, on bytes built by
// hand from the file layout: the groups of both rates, the record places of
// the stored leads, and the running value carried from block to block.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LongLeadDecoder.h"
#include "TestSupport.h"

namespace talvesk::test {
namespace {

std::vector<int> head(const std::vector<int>& v, std::size_t n) { return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)}; }

TEST(LongLeadDecoder, GroupOf200HzRecord) {
  std::vector<std::uint8_t> rec(3750, 0);
  // Sample 1 and 8 large; nibbles 7 (+70), B (-3), 0, 0, 0, F (-7), 1 (+1), 8 (large code 0, negative: -10).
  const std::vector<std::uint8_t> group = {0x81, 0x7B, 0x00, 0x0F, 0x18};
  std::copy(group.begin(), group.end(), rec.begin());
  const auto v = decodeLongLead200(rec);
  ASSERT_EQ(v.size(), 6000u);
  EXPECT_EQ(head(v, 9), (std::vector<int>{70, 67, 67, 67, 67, 60, 61, 51, 51}));
  EXPECT_EQ(v.back(), 51);
  // Every large step of the table, one per sample, each up.
  std::fill(rec.begin(), rec.end(), 0);
  const std::vector<std::uint8_t> large = {0xFF, 0x01, 0x23, 0x45, 0x67};
  std::copy(large.begin(), large.end(), rec.begin());
  EXPECT_EQ(head(decodeLongLead200(rec, 5), 8), (std::vector<int>{15, 28, 46, 70, 103, 146, 202, 272}));
}

TEST(LongLeadDecoder, GroupOf250HzRecord) {
  std::vector<std::uint8_t> rec(5625, 0);
  // Large flags for samples 1 and 3 (A), negative flags for 2 and 3 (6):
  // +160 (large 15), -5, -24 (large 2), +12.
  const std::vector<std::uint8_t> group = {0xA6, 0xF5, 0x2C};
  std::copy(group.begin(), group.end(), rec.begin());
  const auto v = decodeLongLead250(rec);
  ASSERT_EQ(v.size(), 7500u);
  EXPECT_EQ(head(v, 5), (std::vector<int>{160, 155, 131, 143, 143}));
  // A difference of -16 is written as the nibble 15 with the negative flag: -15.
  std::fill(rec.begin(), rec.end(), 0);
  rec[0] = 0x08;
  rec[1] = 0xF0;
  EXPECT_EQ(head(decodeLongLead250(rec, 100), 2), (std::vector<int>{85, 85}));
}

TEST(LongLeadDecoder, RecordPlaces) {
  struct Case {
    int block, lead, stored, record;
  };
  for (const Case c : {Case{0, 1, 3, 0}, Case{0, 3, 3, 2}, Case{2, 1, 3, 6}, Case{0, 1, 8, 0}, Case{1, 8, 8, 15},
                       Case{2, 1, 8, 16}, Case{2, 8, 8, 23}})
    EXPECT_EQ(longLeadRecordNumber(c.block, c.lead, c.stored), c.record) << c.block << " " << c.lead << " " << c.stored;
}

// A file of three 12-lead blocks where record r moves its lead by r + 1 with
// the first sample of its first group and stays there: each lead's values
// show both where its records stand and that the running value goes on.
// tqzn.dta carries each lead's value across blocks; each tqz.dta block starts from 0.
TEST(LongLeadDecoder, WholeFileDecodesEachLeadBlockByBlock) {
  for (const int rate : {200, 250}) {
    const std::size_t size = longLeadRecordSize(rate);
    const int stored = 8;
    std::vector<std::uint8_t> file(size * stored * 3, 0);
    for (int r = 0; r < stored * 3; ++r) {
      std::uint8_t* rec = file.data() + static_cast<std::size_t>(r) * size;
      const int step = r + 1;  // 1..24
      if (rate == 200) {
        // Small codes go to 7; a larger step is spread over samples 1 to 4.
        if (step <= 7) {
          rec[1] = static_cast<std::uint8_t>(step << 4);
        } else {
          int left = step;
          for (int s = 0; s < 4; ++s) {
            const int part = std::min(left, 7);
            left -= part;
            rec[1 + s / 2] |= static_cast<std::uint8_t>(s % 2 == 0 ? part << 4 : part);
          }
        }
      } else {
        // Small codes go to 15: sample 1 takes up to 15, sample 2 the rest.
        rec[1] = static_cast<std::uint8_t>(step <= 15 ? step << 4 : (15 << 4) | (step - 15));
      }
    }
    const auto leads = decodeLongLeadFile(file, rate, stored);
    ASSERT_EQ(leads.size(), 8u) << rate;
    const std::size_t perBlock = rate == 250 ? 7500 : 6000;
    for (int k = 1; k <= stored; ++k) {
      const auto& lead = leads[static_cast<std::size_t>(k - 1)];
      ASSERT_EQ(lead.size(), 3 * perBlock) << rate;
      int expected = 0;
      for (int b = 0; b < 3; ++b) {
        expected = (rate == 250 ? expected : 0) + longLeadRecordNumber(b, k, stored) + 1;
        EXPECT_EQ(lead[static_cast<std::size_t>(b) * perBlock + perBlock - 1], expected) << rate << " lead " << k << " block " << b;
      }
    }
    // Block 2 of lead 1 stands in record 16: its step (17) starts from the
    // end of block 1 (1 + 9) at 250 Hz, from 0 at 200 Hz.
    EXPECT_EQ(leads[0][2 * perBlock + (rate == 250 ? 1 : 3)] - (rate == 250 ? leads[0][2 * perBlock - 1] : 0), 17) << rate;
    // A file cut inside the last block gives the whole blocks only.
    file.resize(file.size() - 1);
    EXPECT_EQ(decodeLongLeadFile(file, rate, stored)[0].size(), 2 * perBlock) << rate;
  }
}

TEST(LongLeadDecoder, ReadsTheFileFromDisk) {
  TempDir dir;
  const auto path = dir / "tqzn.dta";
  std::vector<std::uint8_t> bytes(5625 * 3, 0);
  bytes[0] = 0x00;
  bytes[1] = 0x30;  // lead 1: +3
  bytes[5625 * 2 + 1] = 0x50;  // lead 3: +5
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto read = readLongLeadFile(path);
  EXPECT_EQ(read, bytes);
  const auto leads = decodeLongLeadFile(read, 250, 3);
  ASSERT_EQ(leads.size(), 3u);
  EXPECT_EQ(leads[0].back(), 3);
  EXPECT_EQ(leads[1].back(), 0);
  EXPECT_EQ(leads[2].back(), 5);
  EXPECT_TRUE(readLongLeadFile(dir / "missing.dta").empty());
}

}  // namespace
}  // namespace talvesk::test
