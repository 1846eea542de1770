// The analysers on synthetic beat series with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "twa/Analysers.h"

using namespace talvesk::twa;

namespace {

// 128 beats of a T-like bump of `length` samples; beat i adds `alternation`
// (sign alternating from beat to beat) at every sample, and `noise` uniform
// beat-to-beat noise.
VectorGroup beats(Wave w, int alternation, int noise, unsigned seed = 5) {
  const WaveShape shape = waveShape(w);
  // The generator is reseeded on each call, so two calls with equal arguments return equal beats,
  // and calls that differ only in alternation share the same noise.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(-noise, noise);
  VectorGroup g(128, TDiscrets(static_cast<std::size_t>(shape.length)));
  for (std::size_t i = 0; i < g.size(); ++i) {
    // Even beats get the plus sign: alternation 30 gives +30, -30, +30 and so on, a period of two
    // beats, which is the highest frequency a 128-beat series can show.
    const int alt = (i % 2 == 0 ? alternation : -alternation);
    for (std::size_t j = 0; j < g[i].size(); ++j) {
      const double bump = 800 * std::exp(-std::pow((static_cast<double>(j) - shape.apex) / (shape.length / 4.0), 2));
      // The noise is drawn anew for each sample, while alt is one offset for the whole beat and so
      // cancels in any difference of two samples of that beat.
      g[i][j] = static_cast<std::int16_t>(std::lround(bump) + alt + (noise > 0 ? d(gen) : 0));
    }
  }
  return g;
}

}  // namespace

TEST(AnalysersTest, FrequencyIndices) {
  EXPECT_EQ(FreqToIndex(0.5L), 64);
  // The index is the frequency times 128 beats, cut and not rounded: 0.49 * 128 = 62.72 gives 62,
  // and 0.078 * 128 = 9.98 gives 9.
  EXPECT_EQ(FreqToIndex(0.49L), 62);
  EXPECT_EQ(FreqToIndex(0.44L), 56);
  EXPECT_EQ(FreqToIndex(0.078L), 9);
}

TEST(AnalysersTest, IdenticalBeatsGiveNothingValid) {
  for (const Wave w : {Wave::T, Wave::P, Wave::QRS}) {
    const AlternansResult r = Process(w, beats(w, 0, 0), {});
    EXPECT_FALSE(r.ARValid);
    EXPECT_FALSE(r.EARValid);
    EXPECT_FALSE(r.RIValid);
    EXPECT_FALSE(r.SValid);
    ASSERT_EQ(r.MeanSpectrum.size(), 65u);
    // The loop starts at 1 because element 0 holds the constant term, which identical beats do
    // fill. The zeros are compared exactly, without a tolerance.
    for (std::size_t b = 1; b < 65; ++b) EXPECT_EQ(r.MeanSpectrum[b], 0.0L) << b;
  }
}

TEST(AnalysersTest, StrictAlternationWithoutNoiseIsNotValid) {
  const AlternansResult r = Process(Wave::T, beats(Wave::T, 40, 0), {});
  // Only the constant term and element 64 carry power.
  EXPECT_GT(r.MeanSpectrum[64], 0.0L);
  for (std::size_t b = 1; b < 64; ++b) EXPECT_EQ(r.MeanSpectrum[b], 0.0L) << b;
  EXPECT_FALSE(r.ARValid);
  EXPECT_FALSE(r.EARValid);
  EXPECT_FALSE(r.SValid);
}

TEST(AnalysersTest, AlternationAboveNoiseIsLargeAndPathological) {
  for (const Wave w : {Wave::T, Wave::P, Wave::QRS}) {
    const AlternansResult r = Process(w, beats(w, 30, 10), {});
    ASSERT_TRUE(r.ARValid);
    ASSERT_TRUE(r.EARValid);
    EXPECT_GT(r.AR, 50.0L);
    EXPECT_TRUE(r.ARPathology);
    EXPECT_TRUE(r.EARPathology);
    // The same noise without alternation stays below the threshold.
    const AlternansResult quiet = Process(w, beats(w, 0, 10), {});
    ASSERT_TRUE(quiet.ARValid);
    EXPECT_LT(quiet.AR, 6.0L);
    EXPECT_FALSE(quiet.ARPathology);
  }
}

TEST(AnalysersTest, RiseSeriesIsApexMinusFirstSample) {
  const VectorGroup g = beats(Wave::P, 30, 10);
  const AlternansResult r = Process(Wave::P, g, {});
  ASSERT_EQ(r.RiseSeries.size(), 128u);
  // The alternation of 30 drops out of this difference, so only the noise makes the series vary
  // from beat to beat.
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(r.RiseSeries[i], g[i][10] - g[i][0]);
  ASSERT_TRUE(r.RIValid);
  ASSERT_TRUE(r.SValid);
  // With EAR 10 and RI 20, for example, S is 7.7 + 4.6 = 12.3.
  EXPECT_NEAR(static_cast<double>(r.S), static_cast<double>(0.77L * r.EAR + 0.23L * r.RI), 1e-9);
}

TEST(AnalysersTest, ValueEqualToItsThresholdIsPathological) {
  const VectorGroup g = beats(Wave::T, 5, 10);
  const AlternansResult first = Process(Wave::T, g, {});
  ASSERT_TRUE(first.ARValid && first.EARValid && first.RIValid && first.SValid);
  // The results of the first run go back in as thresholds for the same beats, in the order AR,
  // EAR, RI, S. This needs Process to repeat its values to the last bit.
  const AlternansResult at = Process(Wave::T, g, {first.AR, first.EAR, first.RI, first.S});
  EXPECT_TRUE(at.ARPathology);
  EXPECT_TRUE(at.EARPathology);
  EXPECT_TRUE(at.RIPathology);
  EXPECT_TRUE(at.SPathology);
  // The next representable number above v is the smallest threshold that v no longer reaches, so
  // the pair of runs pins the comparison to "greater or equal".
  auto above = [](long double v) { return std::nextafter(v, 1e30L); };
  const AlternansResult over = Process(Wave::T, g, {above(first.AR), above(first.EAR), above(first.RI), above(first.S)});
  EXPECT_FALSE(over.ARPathology);
  EXPECT_FALSE(over.EARPathology);
  EXPECT_FALSE(over.RIPathology);
  EXPECT_FALSE(over.SPathology);
}

TEST(AnalysersTest, SeriesOfWrongShapeIsRefused) {
  VectorGroup g = beats(Wave::T, 5, 10);
  // 126 = 4 * 31 + 2, so the transform refuses the length.
  g.pop_back();
  g.pop_back();  // 126 beats
  EXPECT_THROW(Process(Wave::T, g, {}), DftLengthError);
  VectorGroup uneven = beats(Wave::T, 5, 10);
  // The count stays 128, but one beat is a sample shorter than the rest.
  uneven[3].pop_back();
  EXPECT_THROW(Process(Wave::T, uneven, {}), std::invalid_argument);
}
