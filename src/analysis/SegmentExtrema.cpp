#include "analysis/SegmentExtrema.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

constexpr int kMaxPairs = 60;
constexpr int kMaxSteps = 2 * kMaxPairs + 1;  // the first minimum, then a maximum and a minimum a pair

// The two walkers over one lead, bounded by `last`. Empty samples (kNoSample or
// below) are stepped over without counting; kEmpties false says the stretch
// has none, and then no sample is tested for it.
template <bool kEmpties>
class SegmentWalker {
 public:
  // The lead's row is looked up once: the walkers read it sample by sample.
  SegmentWalker(const WorkArea& wa, int lead, int last) : m_row(wa.EcgSamples.at(lead, 1)), m_last(last) {}

  // Every position read lies in first..last, which CountSegmentExtrema has cut
  // to the row (1..kSampleRows): the walks start inside it and stop at last - 2.
  int x(int i) const { return m_row[i - 1]; }

  // The next local minimum at or after p: a new lowest value (or an equal one
  // within 6 samples of p) restarts the patience of three samples; the walk
  // goes on while samples stay below the best + 3, and to last - 2 as long as
  // nothing lower than the start was found.
  int nextMinimum(int p) const {
    // The first new best: an equal value counts up to p + 5 only, a lower
    // one after that.
    auto firstBest = [this, p](int end) {
      const int start = x(p);
      for (int q = p + 1; q <= std::min(p + 5, end); ++q)
        if (x(q) <= start) return q;
      return firstBeyond(p + 6, end, [start](int value) { return value < start; });
    };
    return walk(p, [p](int value, int bestValue, int q) { return value < bestValue || (value == bestValue && q - p < 6); },
                [](int value, int bestValue) { return value < bestValue + 3; }, firstBest);
  }

  // Mirror of nextMinimum; an equal value never moves the maximum.
  int nextMaximum(int p) const {
    auto firstBest = [this, p](int end) {
      const int start = x(p);
      return firstBeyond(p + 1, end, [start](int value) { return value > start; });
    };
    return walk(p, [](int value, int bestValue, int) { return value > bestValue; },
                [](int value, int bestValue) { return value > bestValue - 3; }, firstBest);
  }

 private:
  // The first q of from..to whose sample is beyond (a test of the value
  // alone); to + 1 when there is none. The samples are tested one after the
  // other as a plain loop tests them, and none after the one found is read;
  // four a round leave one bound test for four samples.
  template <class Beyond>
  int firstBeyond(int from, int to, Beyond beyond) const {
    int q = from;
    for (; q + 3 <= to; q += 4) {
      if (beyond(x(q))) return q;
      if (beyond(x(q + 1))) return q + 1;
      if (beyond(x(q + 2))) return q + 2;
      if (beyond(x(q + 3))) return q + 3;
    }
    for (; q <= to; ++q)
      if (beyond(x(q))) return q;
    return to + 1;
  }

  // From p: `better` tells a new best, `near` a sample close enough to the
  // best to go on; without empty samples firstBest(end) is the first q of
  // p + 1 .. end that `better` takes over the start (past end: none).
  int walk(int p, auto better, auto near, auto firstBest) const {
    const int end = m_last - 2;
    const int start = x(p);
    int q = p;
    // Until the first new best the best is p and the walk goes on to the end;
    // the patience starts again at that best, so it is not kept before.
    if constexpr (kEmpties) {
      for (;;) {
        if (q >= end) return p;
        const int value = x(++q);
        if (value > kNoSample && better(value, start, q)) break;
      }
    } else {
      q = firstBest(end);
      if (q > end) return p;
    }
    int best = q, bestValue = x(q), value = bestValue;  // value: x(q)
    if constexpr (kEmpties) {
      int patience = 0;
      while (q < end && patience <= 3 && near(value, bestValue)) {
        value = x(++q);
        if (value <= kNoSample) continue;
        ++patience;
        if (better(value, bestValue, q)) {
          best = q;
          bestValue = value;
          patience = 0;
        }
      }
    } else {
      // Every sample counts: the patience is the distance from the best, and
      // the walk stops at the end or 4 samples after the best.
      // While the 4 samples after the best lie at or before the end, the walk
      // takes them in turn without testing the end: the first one better than
      // the best is the next best; one not near it, or the fourth, stops the
      // walk at the best. Past that the loop below walks on from the best.
      while (best + 4 <= end) {
        int ahead = 1;
#pragma GCC unroll 4
        for (; ahead <= 4; ++ahead) {
          const int sample = x(best + ahead);
          if (better(sample, bestValue, best + ahead)) break;
          if (!near(sample, bestValue)) return best;
        }
        if (ahead > 4) return best;
        best += ahead;
        bestValue = x(best);
      }
      q = best;
      value = bestValue;
      int stop = std::min(end, best + 4);
      while (q < stop && near(value, bestValue)) {
        value = x(++q);
        if (better(value, bestValue, q)) {
          best = q;
          bestValue = value;
          stop = std::min(end, best + 4);
        }
      }
    }
    return best;
  }

  const std::int16_t* m_row;  // entry i - 1 is sample i
  int m_last;
};

// Whether a sample of [first, last) is empty (kNoSample or below). Blocks of
// a fixed 8 samples let the compiler test a block at once, into 8 marks
// gathered over the blocks and looked at once at the end; the samples after
// the last whole block are tested as the block of the last 8, which tests
// some samples twice and changes no answer.
bool anyEmpty(const std::int16_t* first, const std::int16_t* last) {
  constexpr int kBlock = 8;
  std::int16_t marks[kBlock] = {};  // all bits of mark k set by an empty sample k of a block
  auto test = [&marks](int k, std::int16_t sample) {
    marks[k] = static_cast<std::int16_t>(marks[k] | -static_cast<std::int16_t>(sample <= kNoSample));
  };
  if (last - first < kBlock) {
    for (; first < last; ++first) test(0, *first);
  } else {
    auto testBlock = [&test](const std::int16_t* at) {
      for (int k = 0; k < kBlock; ++k) test(k, at[k]);
    };
    // Two blocks a round while more than two remain: fewer loop steps, the
    // same samples tested.
    for (; last - first > 2 * kBlock; first += 2 * kBlock) {
      testBlock(first);
      testBlock(first + kBlock);
    }
    for (; last - first > kBlock; first += kBlock) testBlock(first);
    testBlock(last - kBlock);
  }
  std::int16_t empty = 0;
  for (const std::int16_t mark : marks) empty = static_cast<std::int16_t>(empty | mark);
  return empty != 0;
}

// The steps of one walk from extremum to extremum over a stretch without
// empty samples: step i starts at at[i] and finds at[i + 1] (a minimum when i
// is even). Such a step reads the samples from at[i] on, up to 4 past the
// extremum it finds at most, or up to the walk's end, and nothing else but
// the end. So a step of another walk that starts at the same place, seeks the
// same kind of extremum and finds the same samples there comes to the same
// extremum when both walks have the same end, or when the extremum lies 4
// samples or more before both ends: then every best on the way lies so far
// before the ends that each stop test of the step comes out the same. The
// preparation, stage 2 and stage 4 walk nearly the same T-P segments one
// after the other: their walks meet at a common extremum after a step or
// two, and stage 4's differs from stage 2's only at its end.
struct WalkTrace {
  int steps;  // steps from at[0] that found an extremum past their start
  int end;    // the walk's end
  std::int16_t at[kMaxSteps + 1];
  std::int16_t samples[512];  // samples at[0]..end: entry i is sample at[0] + i
};

// The walks of a thread's recent segments, one for every 128 samples of a
// lead, each kept with a copy of the samples it read: a kept walk is used
// only where its samples are those of the lead now.
class WalkTraces {
 public:
  // Made once a thread; the traces are written before they are read.
  static std::unique_ptr<WalkTraces> made() { return std::unique_ptr<WalkTraces>(new WalkTraces); }

  // A kept walk of the lead with a step from p .. end, over the lead's
  // samples as they are now; none when there is no such walk.
  const WalkTrace* find(int lead, const std::int16_t* row, int p, int end) const {
    for (int b : {bucket(p), bucket(p) - 1, bucket(p) + 1}) {
      const int kept = m_kept[lead - 1][b & (kSlots - 1)];
      if (kept < 0) continue;
      const WalkTrace& t = m_traces[kept];
      if (t.at[0] > end || t.at[t.steps - 1] < p) continue;
      const std::size_t bytes = sizeof(std::int16_t) * static_cast<std::size_t>(t.end - t.at[0] + 1);
      if (std::memcmp(t.samples, row + t.at[0] - 1, bytes) == 0) return &t;
    }
    return nullptr;
  }

  // The trace a new walk fills; keep() keeps it.
  WalkTrace& fresh() { return m_traces[m_spare]; }

  // Keeps the trace of fresh() as the lead's walk from p, with the samples
  // it read; an empty walk, or one reading more samples than a trace holds,
  // is not kept.
  void keep(int lead, const std::int16_t* row, int p) {
    WalkTrace& t = m_traces[m_spare];
    const int count = t.end - t.at[0] + 1;
    if (t.steps == 0 || count > static_cast<int>(std::size(t.samples))) return;
    std::memcpy(t.samples, row + t.at[0] - 1, sizeof(std::int16_t) * static_cast<std::size_t>(count));
    int& slot = m_kept[lead - 1][bucket(p) & (kSlots - 1)];
    std::swap(slot, m_spare);
    if (m_spare < 0) m_spare = m_unused++;
  }

 private:
  WalkTraces() {
    for (auto& lead : m_kept) std::fill(std::begin(lead), std::end(lead), -1);
  }

  // 32 slots of 128 samples: 16 s of a lead before two walks share a slot.
  static constexpr int kSlots = 32;
  static int bucket(int p) { return p >> 7; }
  int m_kept[kLeads][kSlots];  // the trace kept in each slot; -1: none
  int m_spare = 0;             // the trace not kept anywhere
  int m_unused = 1;            // traces from here on were never used
  WalkTrace m_traces[kLeads * kSlots + 1];
};

// No kept walk: every step is walked.
struct NoKeptSteps {
  static bool take(int, int, int&) { return false; }
  static int run(int, int, const std::int16_t*&) { return 0; }
  static void skip(int) {}
};

// The steps of a kept walk that hold for a new walk with the given end,
// taken in order. The kept extrema rise step by step, so the steps that hold
// are the first ones: all of them when both walks have the same end, else
// those whose extremum lies 4 samples or more before both ends.
class KeptSteps {
 public:
  KeptSteps(const WalkTrace& kept, int end) : m_at(kept.at), m_held(kept.steps) {
    if (kept.end == end) return;
    // Each kept step found an extremum past its start, so at[0 .. steps]
    // rise strictly: the steps whose extremum lies at or before lastFound
    // are the first ones, and only the last few lie after it, so they are
    // counted off from the end.
    const int lastFound = std::min(kept.end, end) - 4;
    while (m_held > 0 && m_at[m_held] > lastFound) --m_held;
  }

  // Step `step` of the new walk, from `start`: its extremum, when the kept
  // walk holds that step.
  bool take(int step, int start, int& to) {
    if (!aligned(step, start)) return false;
    to = m_at[++m_i];
    return true;
  }

  // The steps from step `step` at `start` on that the kept walk holds, one
  // after the other: their extrema are at[1], at[2], ... of `at`, whose
  // at[0] is `start`. skip() takes them.
  int run(int step, int start, const std::int16_t*& at) {
    if (!aligned(step, start)) return 0;
    at = m_at + m_i;
    return m_held - m_i;
  }
  void skip(int steps) { m_i += steps; }

 private:
  // Whether a held kept step starts at `start` and seeks the extremum of step
  // `step` (a minimum when even); the steps before it are passed over.
  bool aligned(int step, int start) {
    while (m_i < m_held && m_at[m_i] < start) ++m_i;
    return m_i < m_held && m_at[m_i] == start && ((m_i ^ step) & 1) == 0;
  }

  const std::int16_t* m_at;  // the kept walk's starts and extrema
  int m_held;                // the steps that hold: steps 0 .. m_held - 1
  int m_i = 0;
};

}  // namespace

void CountSegmentExtrema(WorkArea& wa, int first, int last, int lead, int mode) {
  wa.SegmentSwingMean = 0;
  if (lead < 1 || lead > kLeads) return;
  if (last - first < 30) return;
  // A stretch reaching outside the lead is cut to it.
  first = std::max(first, 1);
  last = std::min(last, kSampleRows);
  if (last - first < 30) return;

  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry i - 1 is sample i
  auto x = [row](int i) -> int { return row[i - 1]; };

  int p = first;
  while (x(p) == kNoSample && p < last) ++p;

  // The walks read p .. last - 2 at most.
  const int end = last - 2;
  thread_local const auto traces = WalkTraces::made();
  const WalkTrace* const found = traces->find(lead, row, p, end);
  // Only walks without empty samples are kept, and a kept walk's samples are
  // the lead's now: of p .. end only the samples outside them are tested.
  const bool empties = found == nullptr ? anyEmpty(row + p - 1, row + end)
                                        : anyEmpty(row + p - 1, row + std::min(end, int{found->at[0]} - 1)) ||
                                              anyEmpty(row + std::max(p, found->end + 1) - 1, row + end);

  // Only the pairs up to the one at which the walk stops are read; that last
  // pair may stop before its minimum or its swings are found, and those count
  // as 0, so each pair is cleared as the walk reaches it. Step 0 finds
  // minPos(0), step 2k - 1 maxPos(k) and step 2k minPos(k).
  // The positions are written where the trace of the walk keeps them: at[0]
  // is p, at[1] minPos(0), at[2k] maxPos(k) and at[2k + 1] minPos(k), so a
  // kept walk needs no copy of them. Every position is a sample of the row
  // (1 .. kSampleRows) and so fits in 16 bits; the fresh trace is no kept
  // one, so writing it changes no kept walk, and a walk with empty samples
  // writes it without keeping it.
  WalkTrace& trace = traces->fresh();
  std::int16_t* const pos = trace.at;
  auto maxPos = [pos](int j) -> std::int16_t& { return pos[2 * j]; };
  auto minPos = [pos](int j) -> std::int16_t& { return pos[2 * j + 1]; };
  auto set = [](std::int16_t& at, int position) { at = static_cast<std::int16_t>(position); };
  pos[0] = static_cast<std::int16_t>(p);
  int rise[kMaxPairs + 1], fall[kMaxPairs + 1];
  auto walkPairs = [&](const auto& walk, auto kept) -> int {
    auto minimum = [&](int step, int from) {
      int to;
      return kept.take(step, from, to) ? to : walk.nextMinimum(from);
    };
    auto maximum = [&](int step, int from) {
      int to;
      return kept.take(step, from, to) ? to : walk.nextMaximum(from);
    };
    // The walk goes on from the positions it found (lastMin: the minimum of
    // the pair before), which it also writes down.
    int lastMin = minimum(0, p);
    set(minPos(0), lastMin);
    int k = 1;
    for (;; ++k) {
      // Whole pairs the kept walk holds from here on are taken from it as
      // they stand: each of its steps found an extremum past its start.
      const std::int16_t* at = nullptr;
      for (int held = kept.run(2 * k - 1, lastMin, at); held >= 2; held -= 2, at += 2, ++k) {
        kept.skip(2);
        const int top = at[1], bottom = at[2];
        set(maxPos(k), top);
        set(minPos(k), bottom);
        rise[k] = x(top) - x(lastMin);
        fall[k] = x(top) - x(bottom);
        lastMin = bottom;
        if (k == kMaxPairs || bottom > last - 6) return k;
      }
      minPos(k) = 0;
      rise[k] = fall[k] = 0;
      const int top = maximum(2 * k - 1, lastMin);
      set(maxPos(k), top);
      if (top == lastMin) break;
      const int bottom = minimum(2 * k, top);
      set(minPos(k), bottom);
      if (bottom == top) break;
      rise[k] = x(top) - x(lastMin);
      fall[k] = x(top) - x(bottom);
      lastMin = bottom;
      if (k == kMaxPairs || bottom > last - 6) break;
    }
    return k;
  };
  // Without a kept walk, every step is walked: no step is looked up.
  auto walkFrom = [&](const auto& walk) {
    return found != nullptr ? walkPairs(walk, KeptSteps(*found, end)) : walkPairs(walk, NoKeptSteps());
  };
  const int k = empties ? walkFrom(SegmentWalker<true>(wa, lead, last)) : walkFrom(SegmentWalker<false>(wa, lead, last));
  const int count = k;  // K: the pair at which the walk stopped counts as well

  // A walk without empty samples is kept up to its first step that found
  // nothing past its start.
  if (!empties) {
    // Entries past the kept steps are there too (and never read): the whole
    // pairs stand as the walk wrote them.
    trace.steps = minPos(0) == p                 ? 0
                  : maxPos(k) == minPos(k - 1) ? 2 * k - 1
                  : minPos(k) == maxPos(k)     ? 2 * k
                                               : 2 * k + 1;
    trace.end = end;
    traces->keep(lead, row, p);
  }
  if (count < 3) return;

  // The largest swing is left out (the first of equal ones).
  int largestAt = 1, largest = rise[1];
  for (int j = 1; j <= count; ++j) {
    if (rise[j] > largest) largest = rise[j], largestAt = j;
    if (fall[j] > largest) largest = fall[j], largestAt = j;
  }
  rise[largestAt] = fall[largestAt] = 0;

  // Slow half-waves are not tremor: left out, or halved near the limit.
  const int slowLimit = mode == 1 ? 40 : 20;
  const int halfLimit = mode == 1 ? 30 : 15;
  auto discount = [&](int& swing, int duration) {
    if (duration >= slowLimit)
      swing = 0;
    else if (duration > halfLimit)
      swing = halfToEven(swing);
  };
  // The discount, the count of pairs that still swing and their 16-bit sum
  // in one walk over the pairs: each pair's terms are its own, and the sum
  // takes the counted pairs in the same order.
  int counted = 0;
  std::int16_t sum = 0;  // a 16-bit sum, as the table it feeds
  // No swing is below 0: a maximum lies above the minimum before it and a
  // minimum at or below the maximum before it (a stopped pair keeps its 0),
  // and a discount only zeroes or halves. So a pair swings (a swing of 2, or
  // two of 1) exactly when its two swings add up to 2 or more.
  for (int j = 1; j <= count; ++j) {
    discount(fall[j], minPos(j) - maxPos(j));
    discount(rise[j], maxPos(j) - minPos(j - 1));
    const int both = rise[j] + fall[j];
    if (both >= 2) {
      ++counted;
      sum = wrap16(long{sum} + both);
    }
  }
  if (counted < 2) return;
  if ((counted + 1.0) / (last - first) < 0.04) return;

  wa.SegmentSwingMean = roundToSmallInt(sum / (2.0 * counted));
}

}  // namespace talvesk::analysis
