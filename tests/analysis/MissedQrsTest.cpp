// The search for a complex missed in a pause, on hand-made signals.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/MissedQrs.h"

namespace talvesk::analysis {
namespace {

constexpr int kCycle = 2;  // the cycle after the pause; cycle 1 lies before it

// Lead 1 flat at 0 with broken-line deflections (corners at absolute
// samples) in LeadWorkB; the previous cycle's R at `prevR`, its QRS end 20
// later; reference swing `ref`, reference duration 20.
std::unique_ptr<WorkArea> pause(const std::vector<std::vector<std::pair<int, int>>>& shapes, int prevR = 300, int ref = 80) {
  auto wa = test::layoutArea(1);
  for (const auto& corners : shapes)
    for (std::size_t k = 1; k < corners.size(); ++k) {
      const auto [x0, y0] = corners[k - 1];
      const auto [x1, y1] = corners[k];
      for (int x = x0; x <= x1; ++x) wa->LeadWorkB[x] = static_cast<std::int16_t>(y0 + (y1 - y0) * (x - x0) / (x1 - x0));
    }
  wa->R(1, kCycle - 1) = static_cast<std::int16_t>(prevR);
  wa->ST(1, kCycle - 1) = static_cast<std::int16_t>(prevR + 20);
  wa->QS0[1] = 20;
  wa->MissedQrsRef = static_cast<std::int16_t>(ref);
  return wa;
}

void search(WorkArea& wa, int from, int to, int mode = 0) {
  wa.SearchStart = static_cast<std::int16_t>(from);
  wa.SearchEnd = to;
  FindMissedQrs(wa, mode, 1, kCycle);
}

int row(const WorkArea& wa, int r) { return wa.MissedQrsPoints(r, 1); }

// An R of 100 and an S of -50 between 500 and 522.
const std::vector<std::pair<int, int>> kComplex = {{500, 0}, {506, 100}, {512, -50}, {522, 0}};

TEST(MissedQrs, ComplexInThePauseIsMeasured) {
  auto wa = pause({kComplex});
  search(*wa, 400, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 506);
  EXPECT_EQ(row(*wa, kMissedBottom), 512);
  EXPECT_EQ(row(*wa, kMissedOnset), 500);
  EXPECT_EQ(row(*wa, kMissedEnd), 522);
  EXPECT_EQ(row(*wa, kMissedDuration), 22);
  EXPECT_EQ(row(*wa, kMissedHeight), 100);
  EXPECT_EQ(row(*wa, kMissedRise), 50);
  EXPECT_GE(row(*wa, kMissedSwing), 100);
  EXPECT_GE(wa->SearchStart, 512);
}

// Right after the previous R, a complex that ends at its onset level is that
// cycle's own wave, not a new complex; 50 samples after it, a complex larger
// than the reference is one.
TEST(MissedQrs, DistanceFromThePreviousR) {
  auto wa = pause({kComplex}, 506 - 49);
  search(*wa, 480, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 0);
  wa = pause({kComplex}, 506 - 50);
  search(*wa, 480, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 506);
}

// Much smaller than the reference: no complex.
TEST(MissedQrs, SmallDeflectionIsNoComplex) {
  auto wa = pause({{{500, 0}, {506, 20}, {512, -5}, {522, 0}}}, 300, 200);
  search(*wa, 400, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 0);
}

// A drop of 651 or more over 5 samples is a spike or a lead-off step; a
// narrow deflection of 600 is a complex.
TEST(MissedQrs, DropOfLeadOffSizeIsSkipped) {
  auto wa = pause({{{505, 0}, {506, -700}, {516, 0}}});
  search(*wa, 400, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 0);
  wa = pause({{{505, 0}, {506, -600}, {516, 0}}});
  search(*wa, 400, 700);
  EXPECT_EQ(row(*wa, kMissedBottom), 506);
}

// A top within the first samples of the record leaves the onset walk no room:
// the candidate is dropped and the search ends.
TEST(MissedQrs, TopAtTheRecordStartEndsTheSearch) {
  auto wa = pause({{{1, 150}, {6, 150}, {12, -100}, {30, 0}}}, 0);
  search(*wa, 1, 60);
  EXPECT_EQ(row(*wa, kMissedTop), 0);
  EXPECT_GE(wa->SearchStart, 12);
}

// The largest accepted candidate of the window is kept.
TEST(MissedQrs, LargestCandidateIsKept) {
  auto wa = pause({kComplex, {{600, 0}, {606, 160}, {612, -60}, {622, 0}}});
  search(*wa, 400, 700);
  EXPECT_EQ(row(*wa, kMissedTop), 606);
  EXPECT_EQ(row(*wa, kMissedHeight), 160);
}

}  // namespace
}  // namespace talvesk::analysis
