#pragma once
// Votes that turn many per-lead or per-cycle measurements of stage 3 into one
// agreed value. Each counts, for every candidate, how many others agree with it
// within a tolerance, widens the tolerance step by step until a candidate has
// enough support, and returns the best supported one (the first on ties), or 0.

#include <span>
#include <vector>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The lead of the column whose point p (1, 5, 6, 13, 15, 18 or 20) of the cycle
// agrees with the most other leads; with one channel the column's only lead.
int GatherColumnPoint(const WorkArea& wa, int column, int cycle, int point);

// GatherColumnPoint of a group of at most kMaxGroupPoints points of one
// column cycle, for a caller that asks it again and again while the
// lead-cycles are measured anew (the sub-passes and passes of stage 3): the
// answers of the group's last asking for the cycle are given again when
// nothing they read has changed (the leads' classes, key points, parameters
// 3, 13 and 14 and QS0, the cycle's RR), and otherwise each point's last
// answer when what its own vote works with has not changed. It takes the mean
// rows as they are for all its uses, as stage 3 leaves them.
class ColumnPointMemo {
 public:
  ColumnPointMemo();
  ~ColumnPointMemo();
  ColumnPointMemo(const ColumnPointMemo&) = delete;
  ColumnPointMemo& operator=(const ColumnPointMemo&) = delete;
  static constexpr std::size_t kMaxGroupPoints = 8;
  // leads[i] := GatherColumnPoint(wa, column, cycle, points[i]); `group`
  // (0 or 1) tells two groups of points of the same cycle apart.
  void gather(const WorkArea& wa, int column, int cycle, int group, std::span<const int> points, int* leads);

 private:
  struct Slot;
  std::vector<Slot> m_slots;
};

// The cycle of the column whose span from column point 6 to column point p
// agrees with the most other cycles; 0 for a point without a column table.
// Writes its two trace lines while the fifth trace switch is on.
int SelectIntervalCycle(const WorkArea& wa, int column, int point);

// The lead's typical cycle for the reference form `kind` (6, 7 or 9): the one
// whose span from column point 6 to the lead's point 7 or 9 agrees with the most
// other cycles. `goodCycles` is the lead's number of good cycles, `retry` the
// second try of the reference-lead choice (wider tolerances, any point 9).
int ChooseTypicalCycle(const WorkArea& wa, int column, int lead, int kind, int goodCycles, bool retry);

}  // namespace talvesk::analysis
