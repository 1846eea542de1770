// The fixed-point transform against a plain DFT in extended precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "twa/Dft.h"

using namespace talvesk::twa;

namespace {

// The plain transform of the scaled series: (2/N) sum x/65535 cos|sin.
TDFTResult plainDft(const TDiscrets& v, long double lo, long double hi) {
  const std::size_t n = v.size();
  TDFTResult r;
  r.Re.assign(n / 2 + 1, 0);
  r.Im.assign(n / 2 + 1, 0);
  // The angle step keeps long double precision, so the reference's own error stays far below the
  // tolerance of the comparison.
  const long double pi2 = 2 * std::acos(-1.0L);
  for (std::size_t k = 0; k <= n / 2; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      // Samples are first rounded to one of 65536 levels, as a sample of 0 within -32768 .. 32767
      // becomes 32768/65535. Equal bounds give 0 and avoid a division by zero.
      const long double x = hi == lo ? 0 : std::nearbyintl((v[i] - lo) / (hi - lo) * 65535.0L) / 65535.0L;
      r.Re[k] += 2.0L / n * x * std::cos(pi2 * k * i / n);
      // The sine is added with a plus sign; the more common minus convention would flip every Im
      // value against the tested transform.
      r.Im[k] += 2.0L / n * x * std::sin(pi2 * k * i / n);
    }
  return r;
}

TDiscrets randomSeries(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(-32768, 32767);
  TDiscrets v(n);
  for (auto& x : v) x = static_cast<std::int16_t>(d(gen));
  return v;
}

}  // namespace

TEST(DftTest, MatchesThePlainTransformWithinSinglePrecision) {
  Dft dft;
  // All lengths are multiples of four, but 12 and 132 are not powers of two. One Dft object serves
  // them all, so it has to follow each change of length.
  for (const std::size_t n : {4u, 8u, 12u, 128u, 132u}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const TDiscrets v = randomSeries(n, seed);
      TDFTResult r;
      dft.DFT(v, r, -32768, 32767);
      const TDFTResult p = plainDft(v, -32768, 32767);
      ASSERT_EQ(r.Re.size(), n / 2 + 1);
      ASSERT_EQ(r.Im.size(), n / 2 + 1);
      for (std::size_t k = 0; k <= n / 2; ++k) {
        // Amplitudes lie within 0 .. 2; single precision is about 1.2e-7 of that.
        EXPECT_NEAR(static_cast<double>(r.Re[k]), static_cast<double>(p.Re[k]), 2.5e-7) << "n " << n << " k " << k;
        EXPECT_NEAR(static_cast<double>(r.Im[k]), static_cast<double>(p.Im[k]), 2.5e-7) << "n " << n << " k " << k;
      }
    }
  }
}

TEST(DftTest, ConstantTermAndHalfFrequencyIdentities) {
  Dft dft;
  const TDiscrets v = randomSeries(128, 7);
  TDFTResult r;
  dft.DFT(v, r, -32768, 32767);
  long double sum = 0, alternating = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // With these bounds the scaling cancels out and x is simply v + 32768, a whole number in 0 ..
    // 65535.
    const long double x = std::nearbyintl((v[i] + 32768.0L) / 65535.0L * 65535.0L);
    sum += x;
    // At k = N/2 the cosine is +1 for even and -1 for odd samples, so the whole term reduces to
    // this alternating sum.
    alternating += (i % 2 == 0 ? x : -x);
  }
  // k = 0: the sine pass meets entry 0 everywhere, the cosine pass 2^31 - 1.
  EXPECT_EQ(r.Im[0], 0.0L);
  // The factor 2/N makes this term twice the mean: samples all at the upper bound would give 2.
  // The tolerance is far tighter than in the comparison above.
  EXPECT_NEAR(static_cast<double>(r.Re[0]), static_cast<double>(2 * (sum / 128) / 65535), 1e-12);
  // k = N/2: the walker reflects several times per step.
  EXPECT_EQ(r.Im[64], 0.0L);
  EXPECT_NEAR(static_cast<double>(r.Re[64]), static_cast<double>(2.0L / 128 * alternating / 65535), 1e-12);
}

TEST(DftTest, EqualBoundsGiveZeros) {
  Dft dft;
  TDFTResult r;
  // The samples lie all over the 16-bit range, not at 500, yet equal bounds must still give zeros
  // and not a division by zero.
  dft.DFT(randomSeries(128, 3), r, 500, 500);
  TRealDiscrets s;
  PowerSpectrum(r, s);
  ASSERT_EQ(s.size(), 65u);
  for (std::size_t k = 0; k < s.size(); ++k) {
    EXPECT_EQ(r.Re[k], 0.0L);
    EXPECT_EQ(r.Im[k], 0.0L);
    EXPECT_EQ(s[k], 0.0L);
  }
}

TEST(DftTest, LengthNotAMultipleOfFourIsRefusedAndLeavesTheResult) {
  Dft dft;
  TDFTResult r;
  // Marker values of length one: a refused call must change neither the contents nor the sizes.
  r.Re = {1.5L};
  r.Im = {2.5L};
  // 130 leaves a remainder of 2. Zero divides by four but is refused all the same.
  for (const std::size_t n : {130u, 0u, 3u}) {
    try {
      dft.DFT(TDiscrets(n, 1), r, 0, 10);
      // Reached only when nothing was thrown; FAIL also returns from the test, so the remaining
      // lengths are not tried.
      FAIL() << n;
    } catch (const DftLengthError& e) {
      EXPECT_STREQ(e.what(), "Преобразование не возможно: число выборок не кратно четырем");
    }
    EXPECT_EQ(r.Re, TRealDiscrets{1.5L});
    EXPECT_EQ(r.Im, TRealDiscrets{2.5L});
  }
}

TEST(DftTest, TableIsKeptForTheSameLength) {
  Dft dft;
  TDFTResult r;
  dft.DFT(TDiscrets(128, 1), r, 0, 2);
  // Other samples with the same length must reuse the table; only the change to 64 below builds a
  // second one.
  dft.DFT(TDiscrets(128, 2), r, 0, 2);
  EXPECT_EQ(dft.tableBuilds(), 1);
  dft.DFT(TDiscrets(64, 2), r, 0, 2);
  EXPECT_EQ(dft.tableBuilds(), 2);
  EXPECT_EQ(r.Re.size(), 33u);
}

TEST(DftTest, PowerSpectrumIsTheSquaredMagnitude) {
  TDFTResult r{{3, 0, -1}, {4, 2, 0}};
  TRealDiscrets s;
  PowerSpectrum(r, s);
  // 3*3 + 4*4 = 25, 0 + 2*2 = 4 and (-1)*(-1) + 0 = 1, all exact in floating point.
  EXPECT_EQ(s, (TRealDiscrets{25, 4, 1}));
}
