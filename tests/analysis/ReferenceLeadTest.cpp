// The reference lead of a column: among its leads, the one whose good cycles
// (no extrasystole, RR on both sides above half the normal RR, the lead's own
// cycle class 0) most often show the column's typical form. A lead's good
// cycles are the same ones when its forms are counted and when the cycles like
// the typical one are averaged.

#include <gtest/gtest.h>

#include <vector>

#include "CycleFixtures.h"
#include "analysis/ReferenceLead.h"

namespace talvesk::analysis {
namespace {

constexpr int kCycles = 6;

// Two leads in one column, every cycle a Q of the same depth and place in
// both, so only which cycles are good tells the leads apart.
struct TwoLeadColumn {
  std::unique_ptr<WorkArea> wa = test::layoutArea(2);

  TwoLeadColumn() {
    WorkArea& w = *wa;
    w.Cikl[1] = kCycles;
    w.NormalRR = 250;
    for (int c = 0; c <= kCycles; ++c) w.RR(1, c) = 250;
    for (int c = 1; c <= kCycles; ++c) {
      const int p6 = 100 + 250 * (c - 1);
      w.ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(p6);
      w.ColumnPoints.Point13(1, c) = static_cast<std::int16_t>(p6 + 40);
      for (int lead = 1; lead <= 2; ++lead) {
        w.KeyPoints(lead, c, 6) = static_cast<std::int16_t>(p6);
        w.KeyPoints(lead, c, 7) = static_cast<std::int16_t>(p6 + 10);
        w.C3(lead, c, 4) = 1.0f;
        w.C3(lead, c, 5) = 0.2f;
      }
    }
  }
};

struct Case {
  const char* what;
  std::vector<int> badOfLead1, badOfLead2;  // cycles of class 1
  std::vector<int> extrasystoles, shortRR;  // column marks, for both leads
  int lead;                                 // the expected reference lead
};

TEST(ChooseReferenceLeads, CountsEachLeadsOwnGoodCyclesInBothLooks) {
  // Lead 2 wins only on more good cycles like the typical one; with as many
  // as lead 1 the first lead stays. Had the second look taken every cycle
  // like the typical one, or lead 1's good cycles for lead 2, both leads
  // would count the same and lead 1 would be chosen.
  const std::vector<Case> cases = {
      {"lead 1 has fewer good cycles", {2, 5}, {3}, {}, {}, 2},
      {"lead 2 has fewer good cycles", {3}, {2, 5}, {}, {}, 1},
      {"as many good cycles each", {2}, {5}, {}, {}, 1},
      {"an extrasystole takes a cycle from both", {2, 5}, {3}, {6}, {}, 2},
      // A short RR after cycle 3 removes cycles 3 and 4 from both leads'
      // good cycles (not from the cycles like the reference one).
      {"a short RR takes the cycles on both sides", {2}, {5, 6}, {}, {3}, 1},
  };
  for (const Case& c : cases) {
    TwoLeadColumn column;
    WorkArea& w = *column.wa;
    for (int ci : c.badOfLead1) w.LeadCycleClass(1, ci) = 1;
    for (int ci : c.badOfLead2) w.LeadCycleClass(2, ci) = 1;
    for (int ci : c.extrasystoles) w.Eks(1, ci) = 1;
    for (int ci : c.shortRR) w.RR(1, ci) = 100;
    ASSERT_TRUE(ChooseReferenceLeads(w)) << c.what;
    EXPECT_EQ(w.ReferenceLead[1], c.lead) << c.what;
    EXPECT_EQ(w.ReferencePointKind[1], 7) << c.what;
    // Only good cycles of the chosen lead are like the reference cycle.
    const auto bad = c.lead == 1 ? c.badOfLead1 : c.badOfLead2;
    for (int ci = 1; ci <= kCycles; ++ci) {
      bool good = true;
      for (int b : bad) good = good && b != ci;
      for (int e : c.extrasystoles) good = good && e != ci;
      EXPECT_EQ(w.LikeReferenceCycle(1, ci), good ? 1 : 0) << c.what << " cycle " << ci;
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
