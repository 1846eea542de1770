#pragma once
// Isoline, heights and chord angles of the lead-cycle in work, as the right-side
// searches of the lead complexes read them. The isoline is the one in
// wa.Approx: iso(x) = BaseSlope * (x - BaseX0) + BaseY0. Angles are in degrees
// with one sample counting as two amplitude units.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

inline double IsolineAt(const ApproxRecord& ar, int x) {
  return static_cast<double>(ar.BaseSlope) * (x - ar.BaseX0) + ar.BaseY0;
}

// A rounded value that stays within a SmallInt: the means are SmallInt and the
// isoline is a line through two of them, so only a hostile record comes near
// the limits; clamping keeps the conversion defined.
inline int RoundClamped(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int>(roundHalfEven(v));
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

}  // namespace talvesk::analysis
