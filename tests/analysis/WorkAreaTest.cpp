#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "analysis/Numeric.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {
namespace {

TEST(Table, IndexRangesAreThoseDeclared) {
  Table2<std::int16_t, 1, 2, 0, 240> rr;
  rr(1, 0) = 7;
  rr(2, 240) = 9;
  EXPECT_EQ(rr.data()[0], 7);
  EXPECT_EQ(rr.data()[2 * 241 - 1], 9);
  Table3<float, 1, 12, 0, 240, 1, 30> c3;
  c3(12, 240, 30) = 1.5f;
  EXPECT_EQ(c3.data()[12 * 241 * 30 - 1], 1.5f);
  c3(1, 0, 1) = 2.5f;
  EXPECT_EQ(c3.data()[0], 2.5f);
  Table<std::int16_t, 0, 8> t;
  t[0] = 3;
  EXPECT_EQ(*t.data(), 3);
}

// A clear of rows touches exactly those rows: the stretches of every length
// (whole 64-byte steps, 16-byte steps, an overlapping last store, a few bytes)
// leave the entries just before and just after as they were.
TEST(Table, ClearingRowsClearsThoseRowsAlone) {
  struct Case {
    int first, last;
  };
  auto check = [](auto& table, auto marked, int rows, int width) {
    for (const Case c : {Case{1, 1}, Case{2, 3}, Case{1, 2}, Case{3, 9}, Case{5, 5}, Case{2, 1}, Case{1, rows}}) {
      table.fill(marked);
      table.clearRows(2, c.first, c.last);
      for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= rows; ++j)
          for (int k = 1; k <= width; ++k) {
            const bool cleared = i == 2 && j >= c.first && j <= c.last;
            ASSERT_EQ(table(i, j, k), cleared ? 0 : marked) << i << " " << j << " " << k << " rows " << c.first << ".." << c.last;
          }
    }
    table.fill(marked);
    table.clear();
    for (int j = 0; j <= rows; ++j) ASSERT_EQ(table(3, j, width), 0);
  };
  Table3<float, 1, 3, 0, 10, 1, 30> c3;  // rows of 120 bytes
  check(c3, -1.5f, 10, 30);
  Table3<std::uint8_t, 1, 3, 0, 10, 1, 15> p3;  // rows of 15 bytes: one row is shorter than a store
  check(p3, std::uint8_t{7}, 10, 15);
  Table3<std::int16_t, 1, 3, 0, 10, 1, 20> kp;  // rows of 40 bytes
  check(kp, std::int16_t{-3}, 10, 20);
}

// The same for one row of a two-index table: a clear of entries [2, first..last]
// leaves the entries around them, and the other rows, as they were.
TEST(Table, ClearingPartOfARowClearsThoseEntriesAlone) {
  struct Case {
    int first, last;
  };
  auto check = [](auto& table, auto marked, int width) {
    for (const Case c : {Case{1, 1}, Case{0, 14}, Case{3, 20}, Case{0, 63}, Case{5, 100}, Case{7, 6}, Case{0, width}, Case{width, width}}) {
      table.fill(marked);
      table.clearRow(2, c.first, c.last);
      for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= width; ++j) {
          const bool cleared = i == 2 && j >= c.first && j <= c.last;
          ASSERT_EQ(table(i, j), cleared ? 0 : marked) << i << " " << j << " entries " << c.first << ".." << c.last;
        }
    }
    table.fill(marked);
    table.clear();
    for (int i = 1; i <= 3; ++i)
      for (int j = 0; j <= width; ++j) ASSERT_EQ(table(i, j), 0) << i << " " << j;
  };
  Table2<std::uint8_t, 1, 3, 0, 240> bytes;  // rows of 241 bytes: no whole number of stores
  check(bytes, std::uint8_t{7}, 240);
  Table2<std::int16_t, 1, 3, 0, 240> words;
  check(words, std::int16_t{-3}, 240);
}

#ifdef TALVESK_BOUNDS_CHECK
TEST(Table, AnIndexOutsideItsRangeIsCaught) {
  Table2<std::int16_t, 1, 12, 1, 15200> samples;
  EXPECT_THROW(samples(0, 1), std::out_of_range);
  EXPECT_THROW(samples(13, 1), std::out_of_range);
  EXPECT_THROW(samples(1, 15201), std::out_of_range);
  Table<std::uint8_t, 1, 240> eks;
  EXPECT_THROW(eks[0], std::out_of_range);
  Table3<std::int16_t, 1, 12, 1, 240, 1, 20> kp;
  EXPECT_THROW(kp(1, 0, 1), std::out_of_range);
  EXPECT_THROW(kp.clearRows(1, 1, 241), std::out_of_range);
  EXPECT_THROW(samples.clearRow(1, 1, 15201), std::out_of_range);
  EXPECT_THROW(samples.clearRow(13, 1, 1), std::out_of_range);
}
#endif

TEST(Numeric, RoundingIsHalfToEven) {
  struct Case {
    double x;
    long want;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {92.5, 92}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.x), c.want) << c.x;
  // A Single rounded after scaling: 0.37 s as float times 250 lies above 92.5.
  EXPECT_EQ(roundHalfEven(static_cast<double>(0.37f) * 250), 93);
}

// The rounding in one conversion against the library's, over ties and their
// neighbours, signed zeros and subnormals, the sizes where an added shift no
// longer rounds (2^51 .. 2^53, odd integers and halves), the ends of int and
// of long, and a spread of values of every size below them.
TEST(Numeric, RoundingInOneConversionIsTheLibraryRounding) {
  std::vector<double> xs = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                            std::nextafter(0.5, 1.0), std::nextafter(-0.5, -1.0), std::nextafter(2.5, 0.0),
                            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(), 4503599627370495.5, -4503599627370495.5,
                            std::ldexp(1.0, 51) + 0.5, std::ldexp(1.0, 52) + 1, -(std::ldexp(1.0, 52) + 1),
                            std::ldexp(1.0, 53) - 1, std::ldexp(1.0, 53) + 2, 9223372036854774784.0,
                            -9223372036854774784.0, -9223372036854775808.0, 32767.5, -32768.5, 65535.5,
                            2147483646.5, 2147483647.5, 2147483648.0, -2147483647.5, -2147483648.5, -2147483649.0};
  for (int k = -4000; k <= 4000; ++k) xs.push_back(k / 4.0);
  std::mt19937_64 gen(11);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::ldexp(std::generate_canonical<double, 64>(gen), static_cast<int>(gen() % 64) - 2);  // below 2^61
    xs.push_back(gen() % 2 ? x : -x);
  }
  for (const double x : xs) ASSERT_EQ(roundHalfEvenByMode(x), roundHalfEven(x)) << std::hexfloat << x;
  EXPECT_EQ(roundHalfEvenByMode(-2.5), -2);
  EXPECT_EQ(roundHalfEvenByMode(3.5), 4);
}

TEST(Numeric, SixteenBitWrap) {
  EXPECT_EQ(wrap16(32768), -32768);
  EXPECT_EQ(wrap16(65535), -1);
  EXPECT_EQ(wrap16(-32769), 32767);
  EXPECT_EQ(roundToSmallInt(32767.6), -32768);
  EXPECT_EQ(clampToSmallInt(40000), 32767);
}

// Halving to even in integers against the double form, over a range with both
// signs and at the ends of int.
TEST(Numeric, HalfToEvenIsTheDoubleFormRounded) {
  for (int v = -100000; v <= 100000; ++v) ASSERT_EQ(halfToEven(v), static_cast<int>(roundHalfEven(v / 2.0))) << v;
  for (const int v : {2147483647, 2147483646, -2147483647 - 1, -2147483647})
    EXPECT_EQ(halfToEven(v), static_cast<int>(roundHalfEven(v / 2.0))) << v;
}

// A third rounded in integers against the double form, over a range with
// both signs and at the ends of its range.
TEST(Numeric, ThirdRoundedIsTheDoubleFormRounded) {
  for (int v = -300000; v <= 300000; ++v) ASSERT_EQ(thirdRounded(v), static_cast<int>(roundHalfEven(v / 3.0))) << v;
  for (const int v : {(1 << 30) - 1, (1 << 30) - 2, -(1 << 30) + 1, -(1 << 30) + 2})
    EXPECT_EQ(thirdRounded(v), static_cast<int>(roundHalfEven(v / 3.0))) << v;
}

// The value nearest the others against the rule taken literally: every
// value's whole sum of distances, the first least one. The lists repeat
// values next to each other and apart, hold +0 and -0, sums that tie with
// the first one's, and NaN or infinite values whose sums never compare less.
TEST(Numeric, NearestToOthersIsTheFirstOfTheLeastWholeSums) {
  auto plain = [](const std::vector<double>& v) {
    int bestAt = -1;
    double best = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      double sum = 0;
      for (std::size_t j = 0; j < v.size(); ++j) sum += std::fabs(v[i] - v[j]);
      if (bestAt < 0 || sum < best) {
        best = sum;
        bestAt = static_cast<int>(i);
      }
    }
    return bestAt;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> lists = {
      {},
      {1.5},
      {2, 2, 4, 4},         // the first two tie with the last two
      {4, 2, 2, 4},
      {5, 5, 1, 5, 9},
      {-0.0, 0.0, 1, 0.0},  // +0 and -0 are the same value
      {nan, 1, 2},          // the first sum is NaN: it stays the best
      {1, nan, 2},          // every sum is NaN after the first
      {3, inf, 3, 1},
  };
  // Whole tenths from a few values, with runs; a NaN or an infinity now and then.
  unsigned state = 2024;
  for (int k = 0; k < 3000; ++k) {
    state = state * 1103515245u + 12345u;
    const int n = static_cast<int>((state >> 16) % 26);
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      const int r = static_cast<int>((state >> 16) % 64);
      if (i > 0 && r < 16) v.push_back(v.back());
      else if (r == 16 && k % 7 == 0) v.push_back(nan);
      else if (r == 17 && k % 11 == 0) v.push_back(-inf);
      else v.push_back(static_cast<double>(static_cast<float>(r % 9 - 3) / 10));
    }
    lists.push_back(v);
  }
  for (const auto& v : lists)
    ASSERT_EQ(NearestToOthers(v.data(), static_cast<int>(v.size())), plain(v)) << ::testing::PrintToString(v);
}

TEST(WorkArea, StartsZeroedWithFixedSizes) {
  auto wa = makeWorkArea();
  EXPECT_EQ(wa->AnalysisFailed, 0);
  EXPECT_EQ(wa->uiz(3, 0), 0.0f);  // the stages, not the constructor, write -100.0
  EXPECT_EQ(wa->EcgSamples(12, 15200), 0);
  EXPECT_LT(sizeof(WorkArea), std::size_t{3} << 20);
  EXPECT_GT(sizeof(WorkArea), std::size_t{1} << 20);
}

TEST(WorkArea, HeaderWordsAreLittleEndianAtTheirOffsets) {
  RecordHeaderBlock h{};
  setHeaderWord(h, header::DiagnosCode2, -2);
  EXPECT_EQ(h[398], 0xFE);
  EXPECT_EQ(h[399], 0xFF);
  EXPECT_EQ(headerWord(h, header::DiagnosCode2), -2);
  setHeaderString(h, header::FullName, 90, "\xC8\xC2\xC0\xCD\xCE\xC2");
  EXPECT_EQ(h[2], 6);
  EXPECT_EQ(headerString(h, header::FullName, 90), "\xC8\xC2\xC0\xCD\xCE\xC2");
  EXPECT_THROW(setHeaderString(h, 600, 20, "x"), std::out_of_range);
}

TEST(WorkArea, ColumnPointsByPointNumber) {
  auto wa = makeWorkArea();
  wa->ColumnPoints.of(13)->operator()(2, 5) = 77;
  EXPECT_EQ(wa->ColumnPoints.Point13(2, 5), 77);
  EXPECT_EQ(wa->ColumnPoints.of(7), nullptr);
}

}  // namespace
}  // namespace talvesk::analysis
