#pragma once
// Isoline, heights and chord angles of the lead-cycle in work, as the right-side
// searches of the lead complexes read them. The isoline is the one in
// wa.Approx: iso(x) = BaseSlope * (x - BaseX0) + BaseY0. Angles are in degrees
// with one sample counting as two amplitude units.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

inline double IsolineAt(const ApproxRecord& ar, int x) {
  return static_cast<double>(ar.BaseSlope) * (x - ar.BaseX0) + ar.BaseY0;
}

// The isoline read once, for scans that change none of it: line(x) is
// IsolineAt(ar, x), the same operations in the same order.
struct IsolineLine {
  explicit IsolineLine(const ApproxRecord& ar) : slope(ar.BaseSlope), x0(ar.BaseX0), y0(ar.BaseY0) {}
  double operator()(int x) const { return slope * (x - x0) + y0; }
  double slope;
  int x0;
  double y0;
};

// The slope (a Single) of an isoline rising `rise` over `run` samples; 0 when
// there is no run.
inline float IsolineSlope(int rise, int run) {
  return run == 0 ? 0.0f : static_cast<float>(static_cast<double>(rise) / run);
}

// The isoline's angle seen from the right side, arctan(slope / 2) in degrees,
// of the Single slope: it depends on the slope's bits alone, and the searches
// mostly ask for the slopes they asked for before, so the thread keeps them.
inline double RightIsolineAngle(float slope) {
  thread_local PairMemo angles;  // zeroed thread storage
  return angles(std::bit_cast<int>(slope), 0,
                [](int bits, int) { return std::atan(static_cast<double>(std::bit_cast<float>(bits)) / 2.0) * kDegreesPerRadian; });
}

// Seen from the left side: the negated right angle (negating before or after
// the product rounds alike).
inline double LeftIsolineAngle(float slope) { return -RightIsolineAngle(slope); }

// A rounded value, halves to even, that stays within a SmallInt (0 for NaN):
// the means are SmallInt and the isoline is a line through two of them, so
// only a hostile record comes near the limits; clamping keeps the conversion
// defined. Inside the clamps the value is at most 2^15 in size, where
// roundHalfEvenSmall rounds exactly as roundHalfEven does, without its library
// call. Nearly every height lies well inside them: one test of its size
// (which NaN fails) lets it through; the others take the three tests.
inline int RoundClamped(double v) {
#if defined(__SSE2__)
  // The conversion by the rounding mode is that rounding in one step: the
  // measurement runs under the default mode (to nearest, halves to even),
  // which the add-and-take-away form below relies on as well.
  if (std::fabs(v) <= 32767.0) return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  if (std::fabs(v) <= 32767.0) return static_cast<int>(roundHalfEvenSmall(v));
#endif
  if (!(v == v)) return 0;  // NaN
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int>(roundHalfEvenSmall(v));
}

// Height of sample x above the isoline on the block means: round(LM(x) - iso(x)),
// with `means` the lead's mean row.
inline int HeightAt(const ApproxRecord& ar, const LeadRow& means, int x) {
  return RoundClamped(means(x) - IsolineAt(ar, x));
}

// The level the isoline is anchored at: the block mean, or the sample itself
// where the position carries no mean.
inline int LevelAt(const WorkArea& wa, int lead, int x) {
  const int m = MeanAt(wa, lead, x);
  return m != kNoSample ? m : SampleAt(wa, lead, x);
}
// LevelAt of a lead through a search's rows of its means and samples (they
// read what MeanAt and SampleAt read).
inline int LevelAt(const LeadRow& means, const LeadRow& samples, int x) {
  const int m = means(x);
  return m != kNoSample ? m : samples(x);
}

}  // namespace talvesk::analysis
