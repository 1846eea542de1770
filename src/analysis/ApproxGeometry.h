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

// arctan(rise / run) in degrees; 0 when there is no run.
inline double DegreesOf(double rise, double run) {
  if (run == 0) return 0;
  return std::atan(rise / run) * kDegreesPerRadian;
}

// DegreesOf(rise, run) for a whole rise and a whole run. The searches of the
// right side ask for the angles of small rises over a few short runs at nearly
// every step, in every pass over every lead-cycle, and each costs an
// arctangent; an angle depends on its rise and run alone, so a stored one is
// bit for bit the computed one. The table is the thread's own (a work area is
// measured on one thread, and no value depends on the work area): a search
// takes it once, when it starts. Rises and runs beyond it are worked out every
// time.
class WholeAngles {
 public:
  double operator()(int rise, int run) {
    if (rise < -kMaxRise || rise > kMaxRise || run < 1 || run > kMaxRun) return DegreesOf(rise, run);
    double& stored = m_table[run - 1][rise + kMaxRise];
    // 0 marks an angle not yet worked out: only a rise of 0 has the angle 0,
    // and working that out again gives the same +0.
    if (stored == 0) stored = DegreesOf(rise, run);
    return stored;
  }

  // The calling thread's table.
  static WholeAngles& ofThread() {
    thread_local WholeAngles angles;  // thread storage starts zeroed
    return angles;
  }

 private:
  // Only the thread's own table, which starts zeroed, is ever made.
  WholeAngles() = default;
  WholeAngles(const WholeAngles&) = delete;
  WholeAngles& operator=(const WholeAngles&) = delete;

  static constexpr int kMaxRise = 127, kMaxRun = 32;
  double m_table[kMaxRun][2 * kMaxRise + 1];
};

// The level the isoline is anchored at: the block mean, or the sample itself
// where the position carries no mean.
inline int LevelAt(const WorkArea& wa, int lead, int x) {
  const int m = MeanAt(wa, lead, x);
  return m != kNoSample ? m : SampleAt(wa, lead, x);
}

}  // namespace talvesk::analysis
