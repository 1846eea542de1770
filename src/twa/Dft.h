#pragma once
// The transform of one short series of 16-bit values (one value per beat) into
// the real and imaginary amplitudes of its discrete Fourier transform for the
// frequencies 0 to N/2, in fixed-point integer arithmetic: the series is scaled
// to unsigned 16-bit values between the caller's bounds, the sine and cosine
// values come from a quarter-wave table of 32-bit integers walked with
// reflections, and the exact products are summed in a 64-bit accumulator.
//
// Re[k] = (2/N) sum x[n]/65535 cos(2 pi k n/N), Im[k] = (2/N) sum x[n]/65535
// sin(2 pi k n/N): every frequency, the constant term included, is scaled by
// 2/N. Each Dft object keeps its own table, so separate objects may run on
// separate threads.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace talvesk::twa {

using TDiscrets = std::vector<std::int16_t>;
using TRealDiscrets = std::vector<long double>;

struct TDFTResult {
  TRealDiscrets Re;
  TRealDiscrets Im;
};

// The series length is not a multiple of 4.
class DftLengthError : public std::runtime_error {
 public:
  DftLengthError();
};

class Dft {
 public:
  // Transforms `values` (N elements, N a multiple of 4, else DftLengthError
  // and `result` unchanged) into N/2 + 1 frequencies.
  void DFT(const TDiscrets& values, TDFTResult& result, long double minValue, long double maxValue);
  // How often the sine table was built (it is kept while N stays the same).
  int tableBuilds() const { return m_builds; }

 private:
  void BuildSinTable();
  void DFTBin(int k, long double& re, long double& im) const;
  std::int64_t AccumulateBin(int pos, int step, int bound, int opposite, int reflections) const;

  int m_q = -1;
  std::vector<std::uint16_t> m_x;
  std::vector<std::int32_t> m_sin;
  int m_builds = 0;
};

// Spectrum[k] = Re[k]^2 + Im[k]^2, for every k of Re.
void PowerSpectrum(const TDFTResult& result, TRealDiscrets& spectrum);

}  // namespace talvesk::twa
