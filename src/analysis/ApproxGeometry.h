#pragma once
// Isoline, heights and chord angles of the lead-cycle in work, as the right-side
// searches of the lead complexes read them. The isoline is the one in
// wa.Approx: iso(x) = BaseSlope * (x - BaseX0) + BaseY0. Angles are in degrees
// with one sample counting as two amplitude units.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

// A value worked out from two whole numbers alone, kept in a small
// direct-mapped store: a pair asked for again gets the stored value, which is
// bit for bit the one worked out, and a pair that lands on a slot held by
// another pair takes the slot over. The store is the thread's own (see
// WholeAngles) and starts zeroed; a zeroed key is the pair (INT_MIN, 0), which
// is never stored, so an empty slot never answers.
class PairMemo {
 public:
  template <typename Compute>
  double operator()(int a, int b, Compute compute) {
    if (a == std::numeric_limits<int>::min()) return compute(a, b);
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a) ^ 0x80000000u) << 32) |
                              static_cast<std::uint32_t>(b);
    Slot& slot = m_slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (slot.key != key) {
      slot.value = compute(a, b);
      slot.key = key;
    }
    return slot.value;
  }

 private:
  struct Slot {
    std::uint64_t key;
    double value;
  };
  static constexpr int kSlotBits = 10;
  Slot m_slots[1 << kSlotBits];
};

// DegreesOf(rise, run) for a whole rise and a whole run. The searches of the
// right side ask for the angles of small rises over a few short runs at nearly
// every step, in every pass over every lead-cycle, and each costs an
// arctangent; an angle depends on its rise and run alone, so a stored one is
// bit for bit the computed one. The table is the thread's own (a work area is
// measured on one thread, and no value depends on the work area): a search
// takes it once, when it starts. Rises and runs beyond it (steep samples, long
// chords) are kept in a PairMemo.
class WholeAngles {
 public:
  double operator()(int rise, int run) {
    if (rise < -kMaxRise || rise > kMaxRise || run < 1 || run > kMaxRun)
      return m_beyond(rise, run, [](int y, int x) { return DegreesOf(y, x); });
    double& stored = m_table[run - 1][rise + kMaxRise];
    // 0 marks an angle not yet worked out. Only a rise of 0 has the angle 0,
    // and its slot already holds it: the arctangent of +0 over a positive run
    // is +0, the zeroed slot's bits.
    if (stored == 0 && rise != 0) stored = DegreesOf(rise, run);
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
  PairMemo m_beyond;
};

// The level the isoline is anchored at: the block mean, or the sample itself
// where the position carries no mean.
inline int LevelAt(const WorkArea& wa, int lead, int x) {
  const int m = MeanAt(wa, lead, x);
  return m != kNoSample ? m : SampleAt(wa, lead, x);
}

}  // namespace talvesk::analysis
