#pragma once
// The analysers of beat-to-beat alternation of the T wave, the P wave and the
// QRS complex. Each takes one series of beats of one lead (128 in the window),
// every beat a short vector of samples around the wave's apex, and measures
// the classical alternans ratio (AR) on the mean spectrum of the beat series,
// the extended ratio (EAR) on the mean of the mean, first-point and last-point
// spectra, the ratio index (RI) of the apex rise series and the combined
// index S, each with whether it reaches its threshold.

#include <vector>

#include "twa/Dft.h"

namespace talvesk::twa {

enum class Wave { T, P, QRS };

// The vector length the window cuts and the apex position inside a vector.
struct WaveShape {
  int length;
  int apex;
};
WaveShape waveShape(Wave w);

using VectorGroup = std::vector<TDiscrets>;

struct AnalysisThresholds {
  long double AR = 6, EAR = 6, RI = 24, S = 7.3L;
};

struct AlternansResult {
  TRealDiscrets MeanSpectrum, FirstSpectrum, LastSpectrum, AveragedSpectrum;
  long double AR = 0;
  bool ARValid = false, ARPathology = false;
  long double EAR = 0;
  bool EARValid = false, EARPathology = false;
  TDiscrets RiseSeries;
  TRealDiscrets RiseSpectrum;
  long double RI = 0;
  bool RIValid = false, RIPathology = false;
  long double S = 0;
  bool SValid = false, SPathology = false;
};

// Trunc(F / 0.5 * 64): 64 for 0.5, 62 for 0.49, 56 for 0.44, 9 for 0.078.
int FreqToIndex(long double f);

// One series: the vectors all of one length, their count a multiple of 4
// (else DftLengthError). Vectors of unequal length are refused
// (std::invalid_argument), so is a vector shorter than the wave's apex.
AlternansResult Process(Wave wave, const VectorGroup& vectors, const AnalysisThresholds& thresholds);
// The same with a transform of the caller's (its table kept between series).
AlternansResult Process(Wave wave, const VectorGroup& vectors, const AnalysisThresholds& thresholds, Dft& dft);

}  // namespace talvesk::twa
