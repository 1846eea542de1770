#include "core/LongLeadFiles.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "LongLeadDecoder.h"
#include "RealEcgCsv.h"
#include "TestSupport.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;
using longlead::kLeadStride;

// The 12 x 7500 sample block, every lead filled by `fill(lead 1..12, i)`.
template <typename Fill>
std::vector<std::int16_t> block(Fill fill) {
  std::vector<std::int16_t> s(12 * kLeadStride);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < kLeadStride; ++i) s[std::size_t((lead - 1) * kLeadStride + i)] = fill(lead, i);
  return s;
}

// A pre-existing empty target file, as the writers require.
fs::path emptyFile(const test::TempDir& dir, const std::string& name) {
  test::writeFile(dir / name, "");
  return dir / name;
}

std::vector<std::uint8_t> record(const fs::path& file, std::size_t index, std::size_t size) {
  const std::string all = test::readFile(file);
  EXPECT_GE(all.size(), (index + 1) * size);
  if (all.size() < (index + 1) * size) return {};
  return {all.begin() + std::ptrdiff_t(index * size), all.begin() + std::ptrdiff_t((index + 1) * size)};
}

// Readers written from the file layout, independent of the encoder.
std::vector<int> decode200(const std::vector<std::uint8_t>& rec, int start = 0) {
  return test::decodeLongLead200(rec, start);
}
std::vector<int> decode250(const std::vector<std::uint8_t>& rec, int start = 0) {
  return test::decodeLongLead250(rec, start);
}

// Lead 1 of the block written as block 0 of both files, as the readers
// decode it: tqz.dta, then tqzn.dta.
std::pair<std::vector<int>, std::vector<int>> writtenAndDecoded(const std::vector<std::int16_t>& samples) {
  test::TempDir dir;
  emptyFile(dir, "tqz.dta");
  emptyFile(dir, "tqzn.dta");
  TLongLead250State state;
  EXPECT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 1), 0);
  EXPECT_EQ(WriteLongLeadFile250(samples, dir.path(), "tqzn.dta", 7500, 0, 1, state), 0);
  return {decode200(record(dir / "tqz.dta", 0, 3750)), decode250(record(dir / "tqzn.dta", 0, 5625))};
}

TEST(LongLeadFiles, Codes200WorkedOutByHand) {
  // Lead I: 8, -100, -100, -100, 0, 0, 3, 3 | 50, 50, 41, 40, 52, 53, 45, 46, then 46.
  const std::int16_t head[16] = {8, -100, -100, -100, 0, 0, 3, 3, 50, 50, 41, 40, 52, 53, 45, 46};
  const auto samples = block([&](int, int i) -> std::int16_t { return i < 16 ? head[i] : 46; });
  test::TempDir dir;
  const auto file = emptyFile(dir, "tqz.dta");
  ASSERT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 1), 0);
  ASSERT_EQ(fs::file_size(file), 3750u);
  const auto rec = record(file, 0, 3750);
  // Predictor 0 -> 7 (code 7) -> -63 (large, 15) -> -96 (large, 12) -> -100 (12)
  // -> -30 (large, 7) -> 3 (large, 4) -> 3 -> 3;
  // then 46 (large, 5) -> 50 (4) -> 40 (large, 8) -> 40 -> 53 (large, 1) -> 53 -> 46 (15) -> 46.
  const std::uint8_t expected[10] = {0x6C, 0x7F, 0xCC, 0x74, 0x00, 0xA8, 0x54, 0x80, 0x10, 0xF0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rec[std::size_t(i)], expected[i]) << "byte " << i;
  for (std::size_t i = 10; i < rec.size(); ++i) ASSERT_EQ(rec[i], 0) << "byte " << i;
}

TEST(LongLeadFiles, Codes250WorkedOutByHand) {
  // Lead I: 16, 32, -200, -127 | -100, -99, -140, -138, then -138.
  const std::int16_t head[8] = {16, 32, -200, -127, -100, -99, -140, -138};
  const auto samples = block([&](int, int i) -> std::int16_t { return i < 8 ? head[i] : -138; });
  test::TempDir dir;
  const auto file = emptyFile(dir, "tqzn.dta");
  TLongLead250State state;
  state.predictor.fill(99);  // block 0 starts from 0 whatever came before
  ASSERT_EQ(WriteLongLeadFile250(samples, dir.path(), "tqzn.dta", 7500, 0, 1, state), 0);
  const auto rec = record(file, 0, 5625);
  // 0 -> 15 (small 15) -> 33 (large 0) -> -127 (large 15, negative) -> -127;
  // -> -99 (large 3) -> -99 -> -138 (large 5, negative) -> -138.
  const std::uint8_t expected[6] = {0x62, 0xF0, 0xF0, 0xA2, 0x30, 0x50};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec[std::size_t(i)], expected[i]) << "byte " << i;
  for (std::size_t i = 6; i < rec.size(); ++i) ASSERT_EQ(rec[i], 0) << "byte " << i;
  EXPECT_EQ(state.predictor[0], -138);
}

TEST(LongLeadFiles, FirstSampleCodesOfTheTables) {
  struct Case {
    std::int16_t first;
    bool file250;
    std::uint8_t byte0;  // flags byte of the first group
    std::uint8_t byte1;  // first code in the high nibble
    int predictor;
  };
  const Case cases[] = {
      {0, false, 0x00, 0x00, 0},       {8, false, 0x00, 0x70, 7},       {-8, false, 0x00, 0xF0, -7},
      {9, false, 0x80, 0x00, 10},      {-100, false, 0x80, 0xF0, -70},  {0, true, 0x00, 0x00, 0},
      {16, true, 0x00, 0xF0, 15},      {17, true, 0x80, 0x00, 18},      {-17, true, 0x88, 0x00, -18},
      {1000, true, 0x80, 0xF0, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + (c.file250 ? " tqzn" : " tqz"));
    std::int16_t p = 0;
    std::vector<std::int16_t> one{c.first};
    if (c.file250) {
      std::array<std::uint8_t, 5625> rec;
      longlead::EncodeRecord250(one, p, rec);
      EXPECT_EQ(rec[0], c.byte0);
      EXPECT_EQ(rec[1], c.byte1);
    } else {
      std::array<std::uint8_t, 3750> rec;
      longlead::EncodeRecord200(one, p, rec);
      EXPECT_EQ(rec[0], c.byte0);
      EXPECT_EQ(rec[1], c.byte1);
    }
    EXPECT_EQ(p, c.predictor);
  }
}

TEST(LongLeadFiles, AllZeroLeadGivesAllZeroRecords) {
  const auto samples = block([](int, int) -> std::int16_t { return 0; });
  test::TempDir dir;
  const auto f200 = emptyFile(dir, "tqz.dta");
  const auto f250 = emptyFile(dir, "tqzn.dta");
  TLongLead250State state;
  ASSERT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 12), 0);
  ASSERT_EQ(WriteLongLeadFile250(samples, dir.path(), "tqzn.dta", 7500, 0, 12, state), 0);
  EXPECT_EQ(test::readFile(f200), std::string(8 * 3750, '\0'));
  EXPECT_EQ(test::readFile(f250), std::string(8 * 5625, '\0'));
}

TEST(LongLeadFiles, RecordNumberIsBlockTimesRecordsPerBlockPlusLead) {
  // Each lead holds its own level, so the decoded record tells which lead it is.
  const auto samples = block([](int lead, int) -> std::int16_t { return static_cast<std::int16_t>(lead * 2); });
  test::TempDir dir;
  const auto file = emptyFile(dir, "tqz.dta");
  ASSERT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 1, 12), 0);
  EXPECT_EQ(fs::file_size(file), 16u * 3750);
  const std::vector<int> order = {1, 2, 7, 8, 9, 10, 11, 12};
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(decode200(record(file, 8 + k, 3750)).back(), order[k] * 2);
  EXPECT_EQ(decode200(record(file, 15, 3750)).back(), 24);  // V6 of block 1

  test::TempDir one;
  const auto single = emptyFile(one, "tqz.dta");
  ASSERT_EQ(WriteLongLeadFile200(samples, one.path(), "tqz.dta", 6000, 1, 1), 0);
  EXPECT_EQ(fs::file_size(single), 2u * 3750);
  EXPECT_EQ(decode200(record(single, 1, 3750)).back(), 2);

  EXPECT_EQ(longlead::SelectedLeads(3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(longlead::SelectedLeads(8), (std::vector<int>{1, 2, 7, 8}));
  EXPECT_EQ(longlead::RecordsPerBlock(8), 8);
  EXPECT_EQ(longlead::RecordsPerBlock(2), 2);
}

TEST(LongLeadFiles, OnlyThe250FileCarriesThePredictorAcrossBlocks) {
  const auto level = block([](int, int) -> std::int16_t { return 500; });
  test::TempDir dir;
  const auto f200 = emptyFile(dir, "tqz.dta");
  const auto f250 = emptyFile(dir, "tqzn.dta");
  TLongLead250State state;
  ASSERT_EQ(WriteLongLeadFile250(level, dir.path(), "tqzn.dta", 7500, 0, 1, state), 0);
  ASSERT_EQ(WriteLongLeadFile250(level, dir.path(), "tqzn.dta", 7500, 1, 1, state), 0);
  const auto b0 = decode250(record(f250, 0, 5625));
  const auto b1 = record(f250, 1, 5625);
  EXPECT_EQ(b0.back(), 500);
  EXPECT_EQ(b1, std::vector<std::uint8_t>(5625, 0));  // continues at 500: no step at all
  EXPECT_EQ(decode250(b1, b0.back()).front(), 500);

  ASSERT_EQ(WriteLongLeadFile200(level, dir.path(), "tqz.dta", 6000, 0, 1), 0);
  ASSERT_EQ(WriteLongLeadFile200(level, dir.path(), "tqz.dta", 6000, 1, 1), 0);
  EXPECT_EQ(record(f200, 0, 3750), record(f200, 1, 3750));  // block 1 climbs from 0 again
  EXPECT_NE(record(f200, 1, 3750)[0], 0);
}

TEST(LongLeadFiles, DecoderFollowsRealSignalsWithinTheStepError) {
  int records = 0;
  for (const auto& entry : fs::directory_iterator(test::realEcgDir())) {
    if (entry.path().extension() != ".csv") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::int16_t> lead2 = test::readRealEcgCsv(entry.path())[1];
    // Lead II repeated to fill the block (the level jump at each joint is a
    // real test of the large steps).
    const auto samples = block([&](int, int i) { return lead2[std::size_t(i) % lead2.size()]; });
    const auto [y200, y250] = writtenAndDecoded(samples);
    ASSERT_EQ(y200.size(), 6000u);
    ASSERT_EQ(y250.size(), 7500u);
    // Inside each table's ranges the step misses the difference by at most
    // 9 (tqz, up to 79) and 8 (tqzn, up to 147); beyond, the decoder closes the
    // gap by a full step per sample.
    int prev = 0;
    for (std::size_t i = 0; i < 6000; ++i) {
      const int d = samples[i] - prev;
      const int err = std::abs(samples[i] - y200[i]);
      if (std::abs(d) <= 79) {
        ASSERT_LE(err, 9) << "tqz sample " << i;
      } else {
        ASSERT_EQ(std::abs(y200[i] - prev), 70) << "tqz sample " << i;
      }
      prev = y200[i];
    }
    prev = 0;
    for (std::size_t i = 0; i < 7500; ++i) {
      const int d = samples[i] - prev;
      const int err = std::abs(samples[i] - y250[i]);
      if (std::abs(d) <= 147) {
        ASSERT_LE(err, 8) << "tqzn sample " << i;
      } else {
        ASSERT_EQ(std::abs(y250[i] - prev), 160) << "tqzn sample " << i;
      }
      prev = y250[i];
    }
    ++records;
  }
  EXPECT_GT(records, 0);
}

// Near the rails a large step would overshoot past 32767 (by up to 4 in
// tqz, 12 in tqzn) and a reader adding it in 16 bits would jump to the other
// rail. The encoders take a smaller step there, so the decoded signal moves by
// at most one large step per sample and settles on the held level.
TEST(LongLeadFiles, SignalsAtTheRailsNeverWrap) {
  struct Case {
    const char* name;
    std::int16_t (*fill)(int i);
  };
  const Case cases[] = {
      {"up to the positive rail", [](int i) { return static_cast<std::int16_t>(std::min(i * 67, 32767)); }},
      {"down to the negative rail", [](int i) { return static_cast<std::int16_t>(std::max(-i * 149, -32768)); }},
      {"rail to rail", [](int i) { return static_cast<std::int16_t>((i / 1500) % 2 ? 32767 : -32768); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto samples = block([&](int, int i) { return c.fill(i); });
    const auto [y200, y250] = writtenAndDecoded(samples);
    ASSERT_EQ(y200.size(), 6000u);
    ASSERT_EQ(y250.size(), 7500u);
    struct Decoded { std::vector<int> y; int largest; };
    for (const Decoded& d : {Decoded{y200, 70}, Decoded{y250, 160}}) {
      int prev = 0;
      int held = 0;  // samples the signal has held its level
      for (std::size_t i = 0; i < 6000; ++i) {
        ASSERT_LE(std::abs(d.y[i] - prev), d.largest) << "sample " << i;
        held = i > 0 && samples[i] == samples[i - 1] ? held + 1 : 0;
        if (held >= 1000) {
          ASSERT_EQ(d.y[i], samples[i]) << "sample " << i;
        }
        prev = d.y[i];
      }
    }
  }
}

TEST(LongLeadFiles, WritersNeedAnExistingFileAndSaneArguments) {
  const auto samples = block([](int, int i) -> std::int16_t { return static_cast<std::int16_t>(i % 50); });
  test::TempDir dir;
  TLongLead250State state;
  EXPECT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 1), ENOENT);
  EXPECT_EQ(WriteLongLeadFile250(samples, dir.path(), "tqzn.dta", 7500, 0, 12, state), ENOENT);
  EXPECT_FALSE(fs::exists(dir / "tqz.dta"));
  EXPECT_FALSE(fs::exists(dir / "tqzn.dta"));

  emptyFile(dir, "tqz.dta");
  EXPECT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 0), EINVAL);
  EXPECT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, 0, 13), EINVAL);
  EXPECT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 6000, -1, 1), EINVAL);
  const std::vector<std::int16_t> tooShort(7500 * 11);  // no room for V6
  EXPECT_EQ(WriteLongLeadFile200(tooShort, dir.path(), "tqz.dta", 6000, 0, 12), EINVAL);
  EXPECT_EQ(fs::file_size(dir / "tqz.dta"), 0u);

  // Fewer samples than a block: the rest of the record stays 0.
  ASSERT_EQ(WriteLongLeadFile200(samples, dir.path(), "tqz.dta", 12, 0, 1), 0);
  const auto rec = record(dir / "tqz.dta", 0, 3750);
  EXPECT_NE(rec[6], 0);
  for (std::size_t i = 10; i < rec.size(); ++i) ASSERT_EQ(rec[i], 0) << i;
}

TEST(LongLeadFiles, LoadArQRSTakesWholeRecords) {
  test::TempDir dir;
  std::string bytes;
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 56; ++b) bytes.push_back(static_cast<char>(r * 56 + b));
  bytes += std::string(10, '\x7F');  // a torn last record is not a record
  test::writeFile(dir / "fanh.tmp", bytes);

  TArQRS list(5);
  ASSERT_TRUE(LoadArQRS(dir / "fanh.tmp", list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0][0], 0);
  EXPECT_EQ(list[2][55], static_cast<std::uint8_t>(2 * 56 + 55));

  std::string why;
  EXPECT_FALSE(LoadArQRS(dir / "missing.tmp", list, &why));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace talvesk
