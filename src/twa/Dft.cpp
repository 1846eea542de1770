#include "twa/Dft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace talvesk::twa {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr long double c1 = 1.0L / 2147483647.0L;
constexpr long double c2 = 1.0L / (2147483647.0L * 65535.0L);
constexpr long double c3 = 1.0L / 65535.0L;

}  // namespace

DftLengthError::DftLengthError()
    : std::runtime_error("Преобразование не возможно: число выборок не кратно четырем") {}

void Dft::BuildSinTable() {
  m_sin.assign(static_cast<std::size_t>(m_q) + 1, 0);
  for (int i = 0; i <= m_q; ++i) {
    const long double angle = static_cast<long double>(i) * kTwoPi / (4.0L * m_q);
    // Half to even, as every rounding of the program.
    m_sin[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::nearbyintl(std::sin(angle) / c1));
  }
  ++m_builds;
}

std::int64_t Dft::AccumulateBin(int pos, int step, int bound, int opposite, int reflections) const {
  std::int64_t acc = 0;
  bool negative = false;
  for (const std::uint16_t x : m_x) {
    const std::int64_t product =
        static_cast<std::int64_t>(static_cast<std::uint32_t>(m_sin[static_cast<std::size_t>(pos)])) * x;
    acc += negative ? -product : product;
    pos += step;
    // A step longer than the table reflects several times; a position on the
    // bound is used as it is.
    while ((step > 0 && pos > bound) || (step < 0 && pos < bound)) {
      pos = 2 * bound - pos;
      step = -step;
      std::swap(bound, opposite);
      if (--reflections == 0) {
        negative = !negative;
        reflections = 2;
      }
    }
  }
  return acc;
}

void Dft::DFTBin(int k, long double& re, long double& im) const {
  const long double divisor = static_cast<long double>(m_q) * 2.0L;
  const std::int64_t sine = AccumulateBin(0, k, m_q, 0, 2);
  im = (static_cast<long double>(sine) * 1.0L) / divisor * c2;
  const std::int64_t cosine = AccumulateBin(m_q, -k, 0, m_q, 1);
  re = (static_cast<long double>(cosine) * 1.0L) / divisor * c2;
}

void Dft::DFT(const TDiscrets& values, TDFTResult& result, long double minValue, long double maxValue) {
  const std::size_t n = values.size();
  // An empty series has nothing to transform: refused like a length that is not a multiple of 4.
  if (n % 4 != 0 || n == 0) throw DftLengthError();
  m_x.assign(n, 0);
  const long double range = maxValue - minValue;
  if (range != 0.0L)
    for (std::size_t i = 0; i < n; ++i)
      // Bounds that do not enclose a value are the caller's fault; the value
      // is held at the nearer end instead of wrapping.
      m_x[i] = static_cast<std::uint16_t>(std::clamp(std::nearbyintl(((values[i] - minValue) / range) / c3), 0.0L, 65535.0L));
  const int q = static_cast<int>(n / 4);
  if (q != m_q || m_sin.size() != static_cast<std::size_t>(q) + 1) {
    m_q = q;
    BuildSinTable();
  }
  result.Re.assign(static_cast<std::size_t>(2 * q) + 1, 0.0L);
  result.Im.assign(static_cast<std::size_t>(2 * q) + 1, 0.0L);
  for (int k = 0; k <= 2 * q; ++k) DFTBin(k, result.Re[static_cast<std::size_t>(k)], result.Im[static_cast<std::size_t>(k)]);
}

void PowerSpectrum(const TDFTResult& result, TRealDiscrets& spectrum) {
  spectrum.assign(result.Re.size(), 0.0L);
  for (std::size_t k = 0; k < result.Re.size(); ++k) {
    const long double im = k < result.Im.size() ? result.Im[k] : 0.0L;
    spectrum[k] = result.Re[k] * result.Re[k] + im * im;
  }
}

}  // namespace talvesk::twa
