// Eight channels at 500 Hz into twelve leads at 250 Hz, checked against
// values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/ChannelConversion.h"

namespace talvesk::devices {
namespace {

// A first-family buffer of m blocks whose channel k holds value(k, i).
template <typename F>
std::vector<std::int16_t> firstFamily(std::uint32_t m, F value) {
  std::vector<std::int16_t> b(std::size_t{m} * 9, 0);
  for (std::uint32_t k = 0; k < 8; ++k)
    for (std::uint32_t i = 0; i < m; ++i) b[k * m + i] = value(static_cast<int>(k), static_cast<int>(i));
  return b;
}

std::int16_t at(const RecordImageArea& image, int lead, int j) {
  return image.WorkSamplesCopy.lead(lead)[static_cast<std::size_t>(j)];
}

TEST(ChannelConversion, DerivesTheTwelveLeadsOfOneSample) {
  struct Case {
    const char* name;
    std::array<std::int16_t, 8> raw0, raw1;  // the two 500-Hz samples of channels I, II, V1..V6
    bool second;
    std::int16_t model;
    std::array<std::int16_t, 12> leads;
  };
  const Case cases[] = {
      // c = 100, 200, 300 ...: I 26, II 52, III 26, aVR −39, aVL 0, aVF 39, V1 (300−100)·0.26 = 52.
      {"first family", {100, 200, 300, 400, 500, 600, 700, 800}, {100, 200, 300, 400, 500, 600, 700, 800}, false, 0,
       {26, 52, 26, -39, 0, 39, 52, 78, 104, 130, 156, 182}},
      // Averages truncate toward zero: (−3 + 0)/2 = −1, (3 + 0)/2 = 1.
      {"truncating average", {-3, 3, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, false, 0,
       {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Model 2: gain 0.51 and the chest channel alone.
      {"second family, model 2", {100, 200, 300, 0, 0, 0, 0, 0}, {100, 200, 300, 0, 0, 0, 0, 0}, true, 2,
       {51, 102, 51, -76, 0, 76, 153, 0, 0, 0, 0, 0}},
      // Model 1 refers the chest leads like the first family.
      {"second family, model 1", {100, 200, 300, 0, 0, 0, 0, 0}, {100, 200, 300, 0, 0, 0, 0, 0}, true, 1,
       {26, 52, 26, -39, 0, 39, 52, -26, -26, -26, -26, -26}},
      // III of the two extremes would overflow int16 at a high gain: it saturates.
      {"saturates", {-32768, 32767, 0, 0, 0, 0, 0, 0}, {-32768, 32767, 0, 0, 0, 0, 0, 0}, true, 2,
       {-16712, 16711, 32767, 0, -25067, 25067, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordImageArea image;
    if (c.second) {
      std::vector<std::int16_t> frames(c.raw0.begin(), c.raw0.end());
      frames.insert(frames.end(), c.raw1.begin(), c.raw1.end());
      image = ConvertSecondFamily(frames, 1, c.model);
    } else {
      const auto buffer = firstFamily(2, [&](int k, int i) { return i == 0 ? c.raw0[k] : c.raw1[k]; });
      image = ConvertFirstFamily(buffer, 2, 1);
    }
    for (int l = 0; l < 12; ++l) EXPECT_EQ(at(image, l + 1, 0), c.leads[l]) << "lead " << l + 1;
  }
  EXPECT_EQ(roundSample(2.5), 2);
  EXPECT_EQ(roundSample(-3.5), -4);
}

TEST(ChannelConversion, SetsModeAndContinuesShortRecordingsWithTheirLastSample) {
  struct Case {
    std::uint16_t cIn;
    std::int16_t firstMode, secondMode;
  };
  for (const Case c : {Case{0, 2, 2}, Case{1300, 2, 2}, Case{1301, 2, 1}, Case{2000, 2, 1}, Case{2600, 2, 1}}) {
    SCOPED_TRACE(c.cIn);
    // Channel I rises by one per pair, so each output sample differs from the last.
    const std::uint32_t m = 2u * c.cIn;
    const auto buffer = firstFamily(m, [](int k, int i) { return static_cast<std::int16_t>(k == 0 ? (i / 2) % 700 : 0); });
    std::vector<std::int16_t> frames(std::size_t{m} * 8, 0);
    for (std::uint32_t i = 0; i < m; ++i) frames[8 * i] = static_cast<std::int16_t>((i / 2) % 700);
    const RecordImageArea first = ConvertFirstFamily(buffer, m, c.cIn);
    const RecordImageArea second = ConvertSecondFamily(frames, c.cIn, 0);
    EXPECT_EQ(first.SourceDevice, c.firstMode);
    EXPECT_EQ(second.SourceDevice, c.secondMode);
    EXPECT_EQ(first.imageLeadCount(), 12);
    const int n = std::min<int>(c.cIn, kConvertedSamples);
    for (const RecordImageArea* image : {&first, &second}) {
      const std::int16_t last = n > 0 ? at(*image, 1, n - 1) : 0;
      if (n > 0) {
        EXPECT_EQ(last, roundSample(((n - 1) % 700) * (image == &first ? kGainLow : kGainHigh)));
      }
      for (int j = n; j < kConvertedSamples; ++j) ASSERT_EQ(at(*image, 1, j), last) << j;
      EXPECT_EQ(at(*image, 1, kConvertedSamples), 0);
      EXPECT_EQ(at(*image, 1, 15199), 0);
    }
  }
}

TEST(ChannelConversion, FirstFamilyChannelsStartAtTheirArrayWithAnOddBlockCount) {
  const std::uint32_t m = 5;  // two pairs per channel; the fifth sample is not used
  const auto buffer = firstFamily(m, [](int k, int i) { return static_cast<std::int16_t>(i == 4 ? 30000 : 100 * (k + 1)); });
  const RecordImageArea image = ConvertFirstFamily(buffer, m, 2);
  EXPECT_EQ(at(image, 1, 1), 26);   // channel I: 100
  EXPECT_EQ(at(image, 2, 1), 52);   // channel II: 200
  EXPECT_EQ(at(image, 12, 1), 182); // V6: (800 − 100)·0.26
  EXPECT_EQ(at(image, 1, 2), 26);   // continued, the unused sample never enters
}

TEST(ChannelConversion, SecondFamilySpikeFilterTakesTheValueBeforeTheRun) {
  // Lead I per output sample: 0, 900, 950, 10 (gain 0.51 on model 0: raw /0.51).
  const std::int16_t wanted[] = {0, 900, 950, 10};
  std::vector<std::int16_t> frames(4 * 16, 0);
  for (int j = 0; j < 4; ++j) {
    const auto raw = static_cast<std::int16_t>(std::lround(wanted[j] / kGainHigh));
    frames[static_cast<std::size_t>(16 * j)] = raw;
    frames[static_cast<std::size_t>(16 * j + 8)] = raw;
  }
  const RecordImageArea image = ConvertSecondFamily(frames, 4, 0);
  EXPECT_EQ(at(image, 1, 0), 0);
  EXPECT_EQ(at(image, 1, 1), 0);
  EXPECT_EQ(at(image, 1, 2), 0);
  EXPECT_EQ(at(image, 1, 3), 10);
  // A first sample above the limit stays.
  std::vector<std::int16_t> spikeFirst(16, 0);
  spikeFirst[0] = spikeFirst[8] = static_cast<std::int16_t>(std::lround(900 / kGainHigh));
  EXPECT_EQ(at(ConvertSecondFamily(spikeFirst, 1, 0), 1, 0), 900);
}

}  // namespace
}  // namespace talvesk::devices
