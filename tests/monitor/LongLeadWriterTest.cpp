#include "monitor/LongLeadWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <vector>

#include "LongLeadDecoder.h"
#include "TestSupport.h"

namespace talvesk::monitor {
namespace {

using Block = std::vector<std::int16_t>;

Block emptyBlock() { return Block(static_cast<std::size_t>(kLongBlockRows) * kLongBlockRowLength, 0); }
std::int16_t& at(Block& b, int row, int position) {
  return b[static_cast<std::size_t>(row - 1) * kLongBlockRowLength + static_cast<std::size_t>(position)];
}

void createEmpty(const std::filesystem::path& file) { std::ofstream(file, std::ios::binary); }

struct Rate {
  int hz;
  const char* file;
  int samples;
  int smallLimit;  // the largest difference a small step follows exactly
};
constexpr Rate kRates[] = {{200, "tqz.dta", 6000, 7}, {250, "tqzn.dta", 7500, 15}};

// Row k: a slow wave from 0 whose differences stay small, so that the
// reconstruction is the signal itself, plus, on row 3, a jump of 1000 at
// the start of block 1 that only large steps catch up with.
int signal(int row, long n, int smallLimit) {
  const double slow = 150.0 * (1.0 + row / 8.0) * std::sin(static_cast<double>(n) * smallLimit / 700.0);
  return static_cast<int>(std::lround(slow));
}

TEST(LongLeadWriter, ThreeBlocksOfTwelveLeadsDecodeBackToTheWritersValuesAtBothRates) {
  for (const Rate& rate : kRates) {
    test::TempDir dir;
    createEmpty(dir / rate.file);
    TLongLeadWriter writer(rate.hz);
    std::vector<std::vector<int>> sent(8);
    std::vector<std::vector<std::int16_t>> tracked(8);  // the writer's value after each block
    for (int b = 0; b < 3; ++b) {
      Block block = emptyBlock();
      for (int row = 1; row <= 8; ++row)
        for (int p = 0; p < rate.samples; ++p) {
          const long n = static_cast<long>(b) * rate.samples + p;
          int v = signal(row, n, rate.smallLimit);
          if (row == 3 && b >= 1) v += 1000;
          at(block, row, p) = static_cast<std::int16_t>(v);
          sent[static_cast<std::size_t>(row - 1)].push_back(v);
        }
      ASSERT_EQ(writer.WriteBlock(block, dir.path(), rate.file, rate.samples, b, 12), 0) << rate.hz;
      for (int k = 1; k <= 8; ++k) tracked[static_cast<std::size_t>(k - 1)].push_back(writer.RunningValue(k));
    }
    const auto file = test::readLongLeadFile(dir / rate.file);
    ASSERT_EQ(file.size(), 24 * test::longLeadRecordSize(rate.hz)) << rate.hz;
    const auto leads = test::decodeLongLeadFile(file, rate.hz, 8);
    for (std::size_t k = 0; k < 8; ++k) {
      ASSERT_EQ(leads[k].size(), sent[k].size()) << rate.hz;
      for (int b = 0; b < 3; ++b)
        EXPECT_EQ(leads[k][static_cast<std::size_t>((b + 1) * rate.samples - 1)], tracked[k][static_cast<std::size_t>(b)])
            << rate.hz << " lead " << k + 1 << " block " << b;
      if (k == 2) continue;
      if (rate.hz == 250) {
        // A small-stepped lead is rebuilt exactly, across the block boundaries too.
        EXPECT_EQ(leads[k], sent[k]) << rate.hz << " lead " << k + 1;
        continue;
      }
      // At 200 Hz each block starts again from 0: the first block is rebuilt
      // exactly, a later one starts one step away from 0 and catches up.
      const auto n = static_cast<std::size_t>(rate.samples);
      EXPECT_EQ(std::vector<int>(leads[k].begin(), leads[k].begin() + static_cast<long>(n)),
                std::vector<int>(sent[k].begin(), sent[k].begin() + static_cast<long>(n)))
          << "lead " << k + 1;
      EXPECT_LE(std::abs(leads[k][n]), 70) << "lead " << k + 1 << " restarts from 0";
    }
    // The jump is caught up within a few dozen samples and then followed exactly.
    const auto& jumped = leads[2];
    EXPECT_NE(jumped[static_cast<std::size_t>(rate.samples)], sent[2][static_cast<std::size_t>(rate.samples)]);
    // At 200 Hz every later block starts from 0 and catches up again.
    for (int b = 1; b < 3; ++b) {
      const auto from = static_cast<std::size_t>(b * rate.samples + 40);
      const auto to = rate.hz == 250 ? jumped.size() : static_cast<std::size_t>((b + 1) * rate.samples);
      for (std::size_t n = from; n < to; ++n) ASSERT_EQ(jumped[n], sent[2][n]) << rate.hz << " " << n;
    }
    for (std::size_t n = 0; n < static_cast<std::size_t>(rate.samples); ++n) ASSERT_EQ(jumped[n], sent[2][n]);
  }
}

TEST(LongLeadWriter, RecordsLandAtBlockTimesLeadsPlusLead) {
  struct Case {
    int leadCount;
    int block;
    int firstRecord;
    int records;
  };
  for (const Rate& rate : kRates)
    for (const Case& c : {Case{12, 2, 16, 8}, Case{3, 1, 3, 3}, Case{8, 0, 0, 8}}) {
      test::TempDir dir;
      createEmpty(dir / rate.file);
      Block block = emptyBlock();
      for (int row = 1; row <= 12; ++row) at(block, row, 0) = static_cast<std::int16_t>(row - 1);  // a small first step
      TLongLeadWriter writer(rate.hz);
      ASSERT_EQ(writer.WriteBlock(block, dir.path(), rate.file, 100, c.block, c.leadCount), 0);
      const auto file = test::readLongLeadFile(dir / rate.file);
      const std::size_t size = test::longLeadRecordSize(rate.hz);
      ASSERT_EQ(file.size(), static_cast<std::size_t>(c.firstRecord + c.records) * size) << rate.hz;
      for (std::size_t i = 0; i < static_cast<std::size_t>(c.firstRecord) * size; ++i) ASSERT_EQ(file[i], 0);
      for (int k = 1; k <= c.records; ++k) {
        const std::size_t r = static_cast<std::size_t>(test::longLeadRecordNumber(c.block, k, c.records));
        ASSERT_EQ(r, static_cast<std::size_t>(c.firstRecord + k - 1));
        const std::vector<std::uint8_t> rec(file.begin() + static_cast<long>(r * size),
                                            file.begin() + static_cast<long>((r + 1) * size));
        const auto samples = rate.hz == 250 ? test::decodeLongLead250(rec) : test::decodeLongLead200(rec);
        EXPECT_EQ(samples[0], k - 1) << rate.hz << " leads " << c.leadCount << " record " << r;
      }
    }
}

// The first group of a record coded from a running value of 0.
std::vector<std::uint8_t> firstGroup(int rate, std::initializer_list<int> samples) {
  test::TempDir dir;
  const char* name = rate == 250 ? "tqzn.dta" : "tqz.dta";
  createEmpty(dir / name);
  Block block = emptyBlock();
  int p = 0;
  for (int s : samples) at(block, 1, p++) = static_cast<std::int16_t>(s);
  TLongLeadWriter writer(rate);
  EXPECT_EQ(writer.WriteBlock(block, dir.path(), name, p, 0, 3), 0);
  const auto file = test::readLongLeadFile(dir / name);
  return {file.begin(), file.begin() + (rate == 250 ? 3 : 5)};
}

TEST(LongLeadWriter, StepsAndThresholdsCodeAsTheFileLayoutSays) {
  // 200 Hz from 0: equal -> 0; +8 -> small 7 (value 7); +10 -> large 10 (17);
  // +1000 -> large 70 (87); the zeros after it are caught up: -87 -> large
  // -70 (17), -17 -> large -18 (-1), +1 -> small 1 (0), 0.
  EXPECT_EQ(firstGroup(200, {0, 8, 17, 1017}), (std::vector<std::uint8_t>{0x3C, 0x07, 0x07, 0xFA, 0x10}));
  // -1 -> small -1; -12 -> large -13 (index 1); +14 -> large 13; +1 -> small 1.
  EXPECT_EQ(firstGroup(200, {-1, -13}), (std::vector<std::uint8_t>{0x60, 0x99, 0x11, 0x00, 0x00}));
  // 250 Hz: -16 -> 15 with the negative flag (-15); +17 -> large 18 (3);
  // -1 -> small 1 negative (2); +148 -> large 160 (index 15).
  EXPECT_EQ(firstGroup(250, {-16, 2, 2, 150}), (std::vector<std::uint8_t>{0x5A, 0xF0, 0x1F}));
}

TEST(LongLeadWriter, NothingCollectedAt250WritesNothingAndAMissingFileIsReported) {
  test::TempDir dir;
  createEmpty(dir / "tqzn.dta");
  TLongLeadWriter fast(250);
  EXPECT_EQ(fast.WriteBlock(emptyBlock(), dir.path(), "tqzn.dta", 0, 0, 12), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "tqzn.dta"), 0u);
  TLongLeadWriter slow(200);
  EXPECT_EQ(slow.WriteBlock(emptyBlock(), dir.path(), "tqz.dta", 0, 0, 12), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir / "tqz.dta"));
  EXPECT_EQ(slow.WriteBlock(Block(100), dir.path(), "tqz.dta", 0, 0, 12), EINVAL);
  EXPECT_EQ(slow.WriteBlock(emptyBlock(), dir.path(), "tqz.dta", 0, -1, 12), EINVAL);
}

}  // namespace
}  // namespace talvesk::monitor
