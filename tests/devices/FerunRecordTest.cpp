// The module's arithmetic without a device: record conversion, block counts
// and the oldest whole recording.

#include <gtest/gtest.h>

#include "FerunLink.h"

namespace talvesk::feruncom {
namespace {

// Words go in high byte first, the order in which ConvertRecord reads them, so word 0 lands in
// bytes 0 and 1.
std::array<std::uint8_t, kPayloadSize> payloadOf(const std::array<std::uint16_t, 8>& words) {
  std::array<std::uint8_t, kPayloadSize> p{};
  for (std::size_t w = 0; w < 8; ++w) {
    p[2 * w] = static_cast<std::uint8_t>(words[w] >> 8);
    p[2 * w + 1] = static_cast<std::uint8_t>(words[w] & 0xFF);
  }
  return p;
}

// A sample is the signed 12-bit number in bits 12 to 1 of its word: 0x0FFE gives 0x7FF, or 2047,
// and 0x1000 gives 0x800, or -2048. Bit 13 reports an electrode off and zeroes its array. Bit 14
// in word 0 zeroes all eight arrays and sets status bit 3. With all electrodes off the status
// 0x03F7 has nine bits set for eight words, and bit 3 stays clear.
TEST(FerunRecord, ConvertsSampleWordsAndStatus) {
  struct Case {
    const char* name;
    std::array<std::uint16_t, 8> words;
    std::array<std::int16_t, 9> expected;  // arrays 0..7, status
  };
  const Case cases[] = {
      // Array 0 takes word 1, array 1 word 0, arrays 2..7 words 7..2.
      {"largest and smallest", {0x1000, 0x0FFE, 0, 0, 0, 0, 0, 0x0002}, {2047, -2048, 1, 0, 0, 0, 0, 0, 0}},
      {"bits 15 and 0 do not count", {0x8001, 0x9FFF, 0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"only the off bit", {0x2000, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0002}},
      {"electrode of word 3 off", {2, 4, 6, 0x2000 | 8, 10, 12, 14, 16}, {2, 1, 8, 7, 6, 5, 0, 3, 0x0100}},
      {"marked sample", {0x4000 | 2, 4, 6, 8, 10, 12, 14, 16}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0008}},
      {"all electrodes off", {0x2002, 0x2004, 0x2006, 0x2008, 0x200A, 0x200C, 0x200E, 0x2010},
       {0, 0, 0, 0, 0, 0, 0, 0, 0x03F7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = payloadOf(c.words);
    EXPECT_EQ(ConvertRecord(p), c.expected);
  }
}

// The ring has 64511 places, so a recording from 64000 to 100 takes 511 + 100 = 611 of them. Its
// block count is one less than that, which is why 5 to 6 holds no block at all.
TEST(FerunRecord, CountsBlocksOfPlainAndWrappedRecordings) {
  EXPECT_EQ(blockCount(100, 700), 599u);
  EXPECT_EQ(blockCount(64000, 100), 610u);
  EXPECT_EQ(blockCount(5, 6), 0u);
  EXPECT_EQ(occupancy(100, 700), 600u);
  EXPECT_EQ(occupancy(64000, 100), 611u);
  // Both edges of the refused range are tried: 0xFC00 and 0xFFFE fail, while their neighbours
  // 0xFBFF and 0xFFFF pass.
  for (std::uint16_t b : {std::uint16_t{0xFC00}, std::uint16_t{0xFFFE}}) EXPECT_FALSE(boundValid(b));
  for (std::uint16_t b : {std::uint16_t{0xFBFF}, std::uint16_t{0xFFFF}, std::uint16_t{0}}) EXPECT_TRUE(boundValid(b));
}

// Directory entries are stored low byte first, unlike the sample words in payloadOf. The position
// is the zero-based slot, the index the recording number kept in it.
void setEntry(TFerunDirectory& d, int position, std::uint16_t index, std::uint16_t s, std::uint16_t e) {
  std::array<std::uint8_t, kPayloadSize> p{};
  p.fill(0);
  const std::uint16_t v[3] = {index, s, e};
  for (int k = 0; k < 3; ++k) {
    p[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(v[k] & 0xFF);
    p[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(v[k] >> 8);
  }
  d.setRecord(position, p);
}

TEST(FerunRecord, MinIndexIsTheOldestWholeRecording) {
  struct Case {
    const char* name;
    std::uint16_t occupancy6, occupancy7;
    std::uint32_t expected;
  };
  // 40000 + 24511 is exactly 64511, so e7 wraps to 0 and recording 6 is still whole. 40000 + 30000
  // runs 5489 places into recording 6, which leaves 7 as the oldest.
  for (const Case c : {Case{"ring filled exactly", 40000, 24511, 6}, Case{"ring overfilled", 40000, 30000, 7}}) {
    SCOPED_TRACE(c.name);
    TFerunDirectory d;
    for (int i = 1; i <= 5; ++i) setEntry(d, i - 1, static_cast<std::uint16_t>(i), 0, 10);
    // Recording 6 ends where 7 starts; 7 wraps when the two overfill the ring.
    const std::uint16_t s7 = c.occupancy6;
    const auto e7 = static_cast<std::uint16_t>((std::uint32_t{s7} + c.occupancy7) % kRingSize);
    setEntry(d, 5, 6, 0, c.occupancy6);
    setEntry(d, 6, 7, s7, e7);
    EXPECT_EQ(d.maxIndex(), 7u);
    EXPECT_EQ(d.minIndex(), c.expected);
  }
  TFerunDirectory empty;
  EXPECT_EQ(empty.maxIndex(), 0u);
  EXPECT_EQ(empty.minIndex(), 0u);
  // An invalid entry is not counted; 0xFFFF ends the table.
  TFerunDirectory d;
  setEntry(d, 0, 1, 0, 60000);
  setEntry(d, 1, 2, 0xFC00, 100);
  // From 60000 to 100 takes 4611 places; with the 60000 of recording 1 that is 100 more than the
  // ring holds.
  setEntry(d, 2, 3, 60000, 100);
  setEntry(d, 3, 0xFFFF, 0, 0);
  // This entry lies behind the 0xFFFF one, so its 9 must not become the highest index.
  setEntry(d, 4, 9, 0, 10);
  EXPECT_EQ(d.maxIndex(), 3u);
  EXPECT_EQ(d.minIndex(), 2u);  // 1 was partly overwritten by 3
}

}  // namespace
}  // namespace talvesk::feruncom
