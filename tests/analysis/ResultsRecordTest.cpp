/*
 * Pins down the byte form of a results record and how records move in and out of the work area.
 * The tests share one record in which no two cells of a field are equal, so a swapped row or
 * column shows up as a wrong value. They read the serialised bytes at computed offsets, parse them
 * back, and then check which cells the current and the comparison results take over.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "analysis/ResultsRecord.h"

namespace talvesk::analysis {
namespace {

// TC(3, 7) becomes 307.25 and LeadComplexFlags(3, 7) becomes -307. The quarter is exact in a
// float, so values can be compared for equality, and the negative flags show whether the sign
// survives.
ResultsRecord distinctRecord() {
  ResultsRecord r;
  r.StudyNumber = 0x01020304;
  for (int j = 0; j <= 12; ++j)
    for (int i = 1; i <= 46; ++i) r.TC(j, i) = static_cast<float>(j * 100 + i) + 0.25f;
  for (int n = 1; n <= 12; ++n)
    for (int i = 1; i <= 15; ++i) r.LeadComplexFlags(n, i) = static_cast<std::int16_t>(-(n * 100 + i));
  for (int k = 1; k <= 34; ++k) r.SummaryCodes[k] = static_cast<std::int16_t>(1000 + k);
  return r;
}

float floatAt(const ResultsBytes& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(k)]) << (8 * k);
  return std::bit_cast<float>(u);
}
// The cast restores the sign: bytes 9B FF give 0xFF9B, which is -101.
int shortAt(const ResultsBytes& b, std::size_t at) { return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8)); }

TEST(ResultsRecord, SerialisesFieldByFieldTo2824Bytes) {
  const auto b = serializeResults(distinctRecord());
  // 4 bytes of study number, 13 rows of 184, 12 rows of 30 and 34 codes of 2 make 2824, so the
  // parts start at 0, 4, 2396 and 2756.
  ASSERT_EQ(b.size(), 2824u);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  for (int j = 0; j <= 12; ++j)
    for (int i = 1; i <= 46; ++i)
      ASSERT_EQ(floatAt(b, 4 + 184 * static_cast<std::size_t>(j) + 4 * static_cast<std::size_t>(i - 1)),
                static_cast<float>(j * 100 + i) + 0.25f);
  for (int n = 1; n <= 12; ++n)
    for (int i = 1; i <= 15; ++i)
      ASSERT_EQ(shortAt(b, 2396 + 30 * static_cast<std::size_t>(n - 1) + 2 * static_cast<std::size_t>(i - 1)),
                -(n * 100 + i));
  for (int k = 1; k <= 34; ++k) ASSERT_EQ(shortAt(b, 2756 + 2 * static_cast<std::size_t>(k - 1)), 1000 + k);
  // The last field ends the record.
  EXPECT_EQ(shortAt(b, 2822), 1034);
  // Little-endian IEEE single: 1.25f is 0x3FA00000.
  ResultsRecord one;
  one.TC(0, 1) = 1.25f;
  const auto c = serializeResults(one);
  EXPECT_EQ(c[4], 0x00);
  EXPECT_EQ(c[6], 0xA0);
  EXPECT_EQ(c[7], 0x3F);
}

TEST(ResultsRecord, ParsesBackWhatItWrote) {
  const auto r = distinctRecord();
  const auto b = serializeResults(r);
  const auto back = parseResults(b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->StudyNumber, r.StudyNumber);
  EXPECT_TRUE(back->TC == r.TC);
  EXPECT_TRUE(back->LeadComplexFlags == r.LeadComplexFlags);
  EXPECT_TRUE(back->SummaryCodes == r.SummaryCodes);
  EXPECT_EQ(serializeResults(*back), b);
}

TEST(ResultsRecord, RejectsABlockOfAnotherSize) {
  std::vector<std::uint8_t> shortBlock(2823), longBlock(2825);
  EXPECT_FALSE(parseResults(shortBlock));
  EXPECT_FALSE(parseResults(longBlock));
}

TEST(ResultsRecord, CurrentResultsOfTheWorkArea) {
  auto wa = makeWorkArea();
  const auto r = distinctRecord();
  setCurrentResults(*wa, r);
  EXPECT_EQ(wa->TC(12, 46), 1246.25f);
  EXPECT_EQ(wa->SummaryCodes[34], 1034);
  EXPECT_EQ(serializeResults(currentResults(*wa)), serializeResults(r));
}

TEST(ResultsRecord, ComparisonResultsKeepColumnsOneTo39AndCodesOneTo33) {
  auto wa = makeWorkArea();
  setCurrentResults(*wa, distinctRecord());
  // Marks two cells outside the copied range; KeepComparisonResults must leave both as they are.
  wa->TP.TC(4, 40) = -1.0f;
  wa->TP.SummaryCodes[34] = -5;
  KeepComparisonResults(*wa, 99);
  EXPECT_EQ(wa->TP.StudyNumber, 99);
  EXPECT_EQ(wa->TP.TC(0, 1), 1.25f);
  EXPECT_EQ(wa->TP.TC(12, 39), 1239.25f);
  EXPECT_EQ(wa->TP.TC(4, 40), -1.0f);
  // The current results hold 1246.25 here, so the zero shows that column 46 was not copied.
  EXPECT_EQ(wa->TP.TC(12, 46), 0.0f);
  EXPECT_TRUE(wa->TP.LeadComplexFlags == wa->LeadComplexFlags);
  EXPECT_EQ(wa->TP.SummaryCodes[33], 1033);
  EXPECT_EQ(wa->TP.SummaryCodes[34], -5);
}

}  // namespace
}  // namespace talvesk::analysis
