/*
 * Detects a change that repeats every second beat by looking at each sample position across the
 * beats. Such a change appears at 0.5 cycles per beat, the last bin of the spectrum, and is
 * compared with the spread of a noise band just below it. Process transforms every position,
 * averages the power spectra, derives AR and EAR from them, then RI from the apex rise, and
 * finally S from EAR and RI. Each measure has its own validity flag, which must be tested before
 * its value is used.
 */
#include "twa/Analysers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace talvesk::twa {
namespace {

constexpr long double kAlternansFreq = 0.5L;
constexpr long double kNoiseFrom = 0.44L;
constexpr long double kNoiseTo = 0.49L;
constexpr long double kRatioFrom = 0.078L;

struct MeanDev {
  long double mean, deviation;
};

// Both ends are included and the deviation divides by the full count. The noise band covers bins
// 56 .. 62, seven values.
MeanDev MeanAndDeviation(const TRealDiscrets& s, int first, int last) {
  const long double count = static_cast<long double>(last - first + 1);
  long double sum = 0;
  for (int i = first; i <= last; ++i) sum += s[static_cast<std::size_t>(i)];
  const long double mean = sum / count;
  long double sq = 0;
  for (int i = first; i <= last; ++i) {
    const long double d = s[static_cast<std::size_t>(i)] - mean;
    sq += d * d;
  }
  return {mean, std::sqrt(sq / count)};
}

long double MaxInRange(const TRealDiscrets& s, int first, int last) {
  long double m = 0;
  for (int i = first; i <= last; ++i) m = std::max(m, s[static_cast<std::size_t>(i)]);
  return m;
}

// The ratio of the alternans peak to the noise band; false when the band has no spread.
bool AlternansRatio(const TRealDiscrets& s, long double& ratio) {
  const int peak = FreqToIndex(kAlternansFreq);
  const long double p = MaxInRange(s, peak, peak);
  const MeanDev md = MeanAndDeviation(s, FreqToIndex(kNoiseFrom), FreqToIndex(kNoiseTo));
  // A constant series has an all-zero spectrum and ends here, since no ratio can be formed without
  // spread.
  if (md.deviation == 0) return false;
  // A peak below the noise mean gives a small positive ratio, never a negative one.
  ratio = p >= md.mean ? (p - md.mean) / md.deviation : 0.2L * p / md.deviation;
  return true;
}

TRealDiscrets spectrumOf(Dft& dft, const TDiscrets& series, long double lo, long double hi) {
  TDFTResult r;
  dft.DFT(series, r, lo, hi);
  TRealDiscrets s;
  PowerSpectrum(r, s);
  return s;
}

}  // namespace

WaveShape waveShape(Wave w) {
  switch (w) {
    case Wave::T: return {50, 25};
    case Wave::P: return {20, 10};
    case Wave::QRS: return {12, 6};
  }
  return {50, 25};
}

// Truncates rather than rounds: 0.49 gives 62.72 and so bin 62. The factor 64 fits the 65 bins of
// 128 beats.
int FreqToIndex(long double f) { return static_cast<int>(std::trunc(f / 0.5L * 64.0L)); }

// Builds a new sine table on every call; for many series the overload with a caller's Dft avoids
// that.
AlternansResult Process(Wave wave, const VectorGroup& vectors, const AnalysisThresholds& t) {
  Dft dft;
  return Process(wave, vectors, t, dft);
}

AlternansResult Process(Wave wave, const VectorGroup& vectors, const AnalysisThresholds& t, Dft& dft) {
  if (vectors.empty()) throw DftLengthError();
  const std::size_t length = vectors.front().size();
  const int apex = waveShape(wave).apex;
  for (const TDiscrets& v : vectors)
    if (v.size() != length) throw std::invalid_argument("alternans series: vectors of unequal length");
  if (length <= static_cast<std::size_t>(apex)) throw std::invalid_argument("alternans series: vectors shorter than the apex");

  AlternansResult r;
  const std::size_t beats = vectors.size();
  // One range over all vectors gives every position the same scale in the transform. With a range
  // per position, the spectra could not be averaged meaningfully.
  long double lo = std::numeric_limits<long double>::max(), hi = -std::numeric_limits<long double>::max();
  for (const TDiscrets& v : vectors)
    for (const std::int16_t x : v) {
      lo = std::min<long double>(lo, x);
      hi = std::max<long double>(hi, x);
    }
  TDiscrets series(beats);
  auto positionSeries = [&](std::size_t j) {
    for (std::size_t i = 0; i < beats; ++i) series[i] = vectors[i][j];
    return spectrumOf(dft, series, lo, hi);
  };
  for (std::size_t j = 0; j < length; ++j) {
    const TRealDiscrets s = positionSeries(j);
    // The first spectrum sets the number of bins; the later ones are added to it bin by bin.
    if (j == 0) r.MeanSpectrum = s;
    else
      for (std::size_t b = 0; b < s.size(); ++b) r.MeanSpectrum[b] += s[b];
  }
  for (long double& x : r.MeanSpectrum) x /= static_cast<long double>(length);
  r.FirstSpectrum = positionSeries(0);
  r.LastSpectrum = positionSeries(length - 1);
  // The first and last positions are already part of the mean and count once more here, so the
  // vector's ends weigh more in EAR than in AR.
  r.AveragedSpectrum.resize(r.MeanSpectrum.size());
  for (std::size_t b = 0; b < r.MeanSpectrum.size(); ++b)
    r.AveragedSpectrum[b] = (r.FirstSpectrum[b] + r.MeanSpectrum[b] + r.LastSpectrum[b]) / 3.0L;

  // The bands lie inside the spectrum only for 128 beats; a shorter series
  // (never passed by the window) has no ratios.
  const bool bandsFit = r.MeanSpectrum.size() > static_cast<std::size_t>(FreqToIndex(kAlternansFreq));
  if (bandsFit && AlternansRatio(r.MeanSpectrum, r.AR)) {
    r.ARValid = true;
    r.ARPathology = r.AR >= t.AR;
  }
  if (bandsFit && AlternansRatio(r.AveragedSpectrum, r.EAR)) {
    r.EARValid = true;
    r.EARPathology = r.EAR >= t.EAR;
  }

  r.RiseSeries.resize(beats);
  for (std::size_t i = 0; i < beats; ++i)
    r.RiseSeries[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(vectors[i][static_cast<std::size_t>(apex)] - vectors[i][0]));
  // Differences can lie outside the range of the raw samples, and the transform would clamp them,
  // so the rise series gets its own limits.
  lo = *std::min_element(r.RiseSeries.begin(), r.RiseSeries.end());
  hi = *std::max_element(r.RiseSeries.begin(), r.RiseSeries.end());
  r.RiseSpectrum = spectrumOf(dft, r.RiseSeries, lo, hi);
  long double smallest = std::numeric_limits<long double>::max(), largest = -std::numeric_limits<long double>::max();
  // Starts at bin 9, which leaves out the constant part and the slowest changes.
  for (std::size_t b = static_cast<std::size_t>(FreqToIndex(kRatioFrom)); b < r.RiseSpectrum.size(); ++b) {
    smallest = std::min(smallest, r.RiseSpectrum[b]);
    largest = std::max(largest, r.RiseSpectrum[b]);
  }
  // A constant rise gives only zero powers, and the division would fail, so RI stays invalid.
  if (bandsFit && smallest != 0) {
    // Equals five times the logarithm of the power ratio: a ratio of 10000 gives 20, and the
    // default threshold of 24 needs about 63000.
    r.RI = 10.0L * std::log10(std::sqrt(largest / smallest));
    r.RIValid = true;
    r.RIPathology = r.RI >= t.RI;
  }
  if (r.EARValid && r.RIValid) {
    // An EAR of 6 and an RI of 24 give 4.62 + 5.52 = 10.14, above the default threshold of 7.3.
    r.S = 0.77L * r.EAR + 0.23L * r.RI;
    r.SValid = true;
    r.SPathology = r.S >= t.S;
  }
  return r;
}

}  // namespace talvesk::twa
