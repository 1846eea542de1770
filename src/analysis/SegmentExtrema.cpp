#include "analysis/SegmentExtrema.h"

#include <algorithm>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

constexpr int kMaxPairs = 60;

// The two walkers over one lead, bounded by `last`. Empty samples (kNoSample or
// below) are stepped over without counting.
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
    int best = p, bestValue = x(p), q = p, patience = 0, value = bestValue;  // value: x(q)
    while (q < m_last - 2 && (best == p || (patience <= 3 && value < bestValue + 3))) {
      value = x(++q);
      if (value <= kNoSample) continue;
      ++patience;
      if (value < bestValue || (value == bestValue && q - p < 6)) {
        best = q;
        bestValue = value;
        patience = 0;
      }
    }
    return best;
  }

  // Mirror of nextMinimum; an equal value never moves the maximum.
  int nextMaximum(int p) const {
    int best = p, bestValue = x(p), q = p, patience = 0, value = bestValue;  // value: x(q)
    while (q < m_last - 2 && (best == p || (patience <= 3 && value > bestValue - 3))) {
      value = x(++q);
      if (value <= kNoSample) continue;
      ++patience;
      if (value > bestValue) {
        best = q;
        bestValue = value;
        patience = 0;
      }
    }
    return best;
  }

 private:
  const std::int16_t* m_row;  // entry i - 1 is sample i
  int m_last;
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

  // Only the pairs up to the one at which the walk stops are read; that last
  // pair may stop before its minimum or its swings are found, and those count
  // as 0, so each pair is cleared as the walk reaches it.
  int maxPos[kMaxPairs + 1], minPos[kMaxPairs + 1];
  int rise[kMaxPairs + 1], fall[kMaxPairs + 1];
  const SegmentWalker walk(wa, lead, last);
  auto x = [&](int i) { return walk.x(i); };

  int p = first;
  while (x(p) == kNoSample && p < last) ++p;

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
  const int count = k;  // K: the pair at which the walk stopped counts as well
  if (count < 3) return;

  // The largest swing is left out (the first of equal ones).
  int largestAt = 1, largest = rise[1];
  for (int j = 1; j <= count; ++j) {
    if (rise[j] > largest) largest = rise[j], largestAt = j;
    if (fall[j] > largest) largest = fall[j], largestAt = j;
  }
  maxPos[largestAt] = rise[largestAt] = fall[largestAt] = 0;

  // Slow half-waves are not tremor: left out, or halved near the limit.
  const int slowLimit = mode == 1 ? 40 : 20;
  const int halfLimit = mode == 1 ? 30 : 15;
  auto discount = [&](int& swing, int duration) {
    if (duration >= slowLimit)
      swing = 0;
    else if (duration > halfLimit)
      swing = static_cast<int>(roundHalfEven(swing / 2.0));
  };
  for (int j = 1; j <= count; ++j) {
    discount(fall[j], minPos[j] - maxPos[j]);
    discount(rise[j], maxPos[j] - minPos[j - 1]);
  }

  int counted = 0;
  for (int j = 1; j <= count; ++j) {
    if (rise[j] >= 2 || fall[j] >= 2 || (rise[j] >= 1 && fall[j] >= 1))
      ++counted;
    else
      maxPos[j] = 0;
  }
  if (counted < 2) return;
  if ((counted + 1.0) / (last - first) < 0.04) return;

  std::int16_t sum = 0;  // a 16-bit sum, as the table it feeds
  for (int j = 1; j <= count; ++j)
    if (maxPos[j] > 0) sum = wrap16(long{sum} + rise[j] + fall[j]);
  wa.SegmentSwingMean = roundToSmallInt(sum / (2.0 * counted));
}

}  // namespace talvesk::analysis
