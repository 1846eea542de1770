#pragma once
// Angles of whole-number rises over whole-number runs, as the searches of the
// measurement read their chords, flanks and sides. Each costs an arctangent,
// and the searches ask for the same few thousand angles many thousand times a
// record; an angle depends on its rise and run alone, so a stored one is bit
// for bit the computed one. One table per thread serves them all (a work area
// is measured on one thread, and no value depends on the work area).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

// arctan(rise / run) in degrees; 0 when there is no run.
inline double DegreesOf(double rise, double run) {
  if (run == 0) return 0;
  return std::atan(rise / run) * kDegreesPerRadian;
}

// A value worked out from two whole numbers alone, kept in a small
// direct-mapped store: a pair asked for again gets the stored value, which is
// bit for bit the one worked out, and a pair that lands on a slot held by
// another pair takes the slot over. A store starts zeroed (thread storage or
// value-initialised); a zeroed key is the pair (INT_MIN, 0), which is never
// stored, so an empty slot never answers.
template <class Value, int SlotBits = 10>
class BasicPairMemo {
 public:
  template <typename Compute>
  Value operator()(int a, int b, Compute compute) {
    if (a == std::numeric_limits<int>::min()) return compute(a, b);
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a) ^ 0x80000000u) << 32) |
                              static_cast<std::uint32_t>(b);
    Slot& slot = m_slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits)];
    if (slot.key != key) {
      slot.value = compute(a, b);
      slot.key = key;
    }
    return slot.value;
  }

 private:
  struct Slot {
    std::uint64_t key;
    Value value;
  };
  Slot m_slots[1 << SlotBits];
};

using PairMemo = BasicPairMemo<double>;

// DegreesOf(rise, run) for a whole rise and a whole run. The table holds the
// rises and runs the searches mostly ask for: every search counts one sample
// as two amplitude units, so its runs are even, and a chord of the block means
// spans up to 32 samples; the side walk's segments, whose chords run from the
// segment's start, reach past that, and the table holds runs of up to 64
// samples for them (a look-up in the PairMemo costs some three times one in
// the table). The rest (odd runs, steep samples, longer chords, runs back) is
// kept in a PairMemo. A search takes the thread's table once, when it starts.
class WholeAngles {
 public:
  double operator()(int rise, int run) {
    // One unsigned compare per range: a value below it wraps to a large one,
    // and an odd run, rotated, has its low bit on top.
    const unsigned column = static_cast<unsigned>(rise) + kColumnOfZero;
    const unsigned row = std::rotr(static_cast<unsigned>(run) - 2u, 1);  // run / 2 - 1
    if (column >= kColumns || row >= kRows) return beyond(rise, run);
    // kEmpty marks an angle not yet worked out (see kEmpty).
    std::uint64_t& stored = m_table[row * kColumns + column];
    if (stored == kEmpty) [[unlikely]]  // a slot held is one test
      stored = std::bit_cast<std::uint64_t>(DegreesOf(rise, run));
    return std::bit_cast<double>(stored);
  }

  // operator()(rise, 2 * samples), for a run of whole samples (two units a
  // sample): the row is samples - 1, which is the rotated run 2 * samples - 2,
  // and one unsigned compare rejects the same runs (none, back or beyond the
  // table), so the slot and the angle are those of the run 2 * samples. The
  // slot's fill is operator()'s, written out again: a helper shared by both
  // changed how the side walk, which asks this at every step, was compiled,
  // and cost it about 16 K instructions a study.
  double ofSamples(int rise, int samples) {
    const unsigned column = static_cast<unsigned>(rise) + kColumnOfZero;
    const unsigned row = static_cast<unsigned>(samples) - 1u;
    if (column >= kColumns || row >= kRows) return beyond(rise, 2 * samples);
    std::uint64_t& stored = m_table[row * kColumns + column];
    if (stored == kEmpty) [[unlikely]]
      stored = std::bit_cast<std::uint64_t>(DegreesOf(rise, 2 * samples));
    return std::bit_cast<double>(stored);
  }

  // The calling thread's table, made empty on the thread's first ask.
  static WholeAngles& ofThread() {
    thread_local const std::unique_ptr<WholeAngles, Free> angles(made());
    return *angles;
  }

 private:
  WholeAngles() = default;  // trivial: the bytes made() sets are a table
  // The table is plain data, made once per thread: its slots all set to
  // kEmpty, and the pair memo zeroed (its own empty slots).
  static WholeAngles* made() {
    void* bytes = std::calloc(1, sizeof(WholeAngles));
    if (!bytes) throw std::bad_alloc();
    auto* angles = static_cast<WholeAngles*>(bytes);
    std::memset(angles->m_table, 0xff, sizeof angles->m_table);
    return angles;
  }
  struct Free {
    void operator()(WholeAngles* angles) const { std::free(angles); }
  };
  // Out of line, so that the table's look-up stays small enough to inline.
  [[gnu::noinline]] double beyond(int rise, int run) {
    return m_beyond(rise, run, [](int y, int x) { return DegreesOf(y, x); });
  }
  WholeAngles(const WholeAngles&) = delete;
  WholeAngles& operator=(const WholeAngles&) = delete;

  // Rises -256..255 and runs 2, 4, .., 128; a row of 512 slots is found by a shift.
  static constexpr unsigned kColumnOfZero = 256, kColumns = 512, kRows = 64;
  // The bits of a slot whose angle is not yet worked out: all ones, a NaN,
  // which no angle of a whole rise over a whole nonzero run is. A slot that
  // holds any angle, the +0 of a rise of 0 too, is then told from an empty
  // one by one compare; zero bits as the mark would need a second test, on
  // the rise, at every ask, which goes either way as the rises come.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::uint64_t m_table[kRows * kColumns];
  PairMemo m_beyond;
};

static_assert(std::is_trivially_destructible_v<WholeAngles>, "the angle table is freed without a destructor");

}  // namespace talvesk::analysis
