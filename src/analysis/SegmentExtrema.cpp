#include "analysis/SegmentExtrema.h"

#include <algorithm>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

constexpr int kMaxPairs = 60;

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
    return walk(p, [p](int value, int bestValue, int q) { return value < bestValue || (value == bestValue && q - p < 6); },
                [](int value, int bestValue) { return value < bestValue + 3; });
  }

  // Mirror of nextMinimum; an equal value never moves the maximum.
  int nextMaximum(int p) const {
    return walk(p, [](int value, int bestValue, int) { return value > bestValue; },
                [](int value, int bestValue) { return value > bestValue - 3; });
  }

 private:
  // From p: `better` tells a new best, `near` a sample close enough to the
  // best to go on.
  int walk(int p, auto better, auto near) const {
    const int end = m_last - 2;
    const int start = x(p);
    int q = p;
    // Until the first new best the best is p and the walk goes on to the end;
    // the patience starts again at that best, so it is not kept before.
    for (;;) {
      if (q >= end) return p;
      const int value = x(++q);
      if ((!kEmpties || value > kNoSample) && better(value, start, q)) break;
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
// a fixed 16 samples let the compiler test a block at once; the samples after
// the last whole block are tested as the block of the last 16, which tests
// some samples twice and changes no answer.
bool anyEmpty(const std::int16_t* first, const std::int16_t* last) {
  std::int16_t empty = 0;  // all bits set by an empty sample
  auto testBlock = [&empty](const std::int16_t* at) {
    for (int k = 0; k < 16; ++k) empty = static_cast<std::int16_t>(empty | -static_cast<std::int16_t>(at[k] <= kNoSample));
  };
  if (last - first < 16) {
    for (; first < last; ++first) empty = static_cast<std::int16_t>(empty | -static_cast<std::int16_t>(*first <= kNoSample));
    return empty != 0;
  }
  for (; last - first > 16; first += 16) testBlock(first);
  testBlock(last - 16);
  return empty != 0;
}

}  // namespace

void CountSegmentExtrema(WorkArea& wa, int first, int last, int lead, int mode) {
  wa.SegmentSwingMean = 0;
  if (lead < 1 || lead > kLeads) return;
  if (last - first < 30) return;
  // A stretch reaching outside the lead is cut to it.
  first = std::max(first, 1);
  last = std::min(last, kSampleRows);
  if (last - first < 30) return;

  // Only the pairs up to the one at which the walk stops are read; that last
  // pair may stop before its minimum or its swings are found, and those count
  // as 0, so each pair is cleared as the walk reaches it.
  int maxPos[kMaxPairs + 1], minPos[kMaxPairs + 1];
  int rise[kMaxPairs + 1], fall[kMaxPairs + 1];
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry i - 1 is sample i
  auto x = [row](int i) -> int { return row[i - 1]; };

  int p = first;
  while (x(p) == kNoSample && p < last) ++p;

  auto walkPairs = [&](const auto& walk) {
    minPos[0] = walk.nextMinimum(p);
    int k = 1;
    for (;; ++k) {
      minPos[k] = rise[k] = fall[k] = 0;
      maxPos[k] = walk.nextMaximum(minPos[k - 1]);
      if (maxPos[k] == minPos[k - 1]) break;
      minPos[k] = walk.nextMinimum(maxPos[k]);
      if (minPos[k] == maxPos[k]) break;
      rise[k] = x(maxPos[k]) - x(minPos[k - 1]);
      fall[k] = x(maxPos[k]) - x(minPos[k]);
      if (k == kMaxPairs || minPos[k] > last - 6) break;
    }
    return k;
  };
  // The walks read p .. last - 2 at most.
  const int k = anyEmpty(row + p - 1, row + last - 2) ? walkPairs(SegmentWalker<true>(wa, lead, last))
                                                      : walkPairs(SegmentWalker<false>(wa, lead, last));
  const int count = k;  // K: the pair at which the walk stopped counts as well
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
  for (int j = 1; j <= count; ++j) {
    discount(fall[j], minPos[j] - maxPos[j]);
    discount(rise[j], maxPos[j] - minPos[j - 1]);
    if (rise[j] >= 2 || fall[j] >= 2 || (rise[j] >= 1 && fall[j] >= 1)) {
      ++counted;
      sum = wrap16(long{sum} + rise[j] + fall[j]);
    }
  }
  if (counted < 2) return;
  if ((counted + 1.0) / (last - first) < 0.04) return;

  wa.SegmentSwingMean = roundToSmallInt(sum / (2.0 * counted));
}

}  // namespace talvesk::analysis
