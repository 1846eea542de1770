#pragma once
// Drawn lead-cycles laid out for the right-side searches: the left searches'
// results the right side reads (QRS onset, R apex and its height, the smallest
// wave height) are set by hand, the right broken line is laid by the tremor
// check, as the driver lays it before the right searches.

#include <cmath>
#include <memory>
#include <vector>

#include "BrokenLineFixtures.h"
#include "LeadCyclePrep.h"
#include "analysis/PointHelpers.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/RightBoundaryQrs.h"
#include "analysis/RightBoundaryT.h"
#include "analysis/TremorCheck.h"

namespace talvesk::test {

// A QRS drawn from `corners` (flat at 0 before the first) with every sample of
// onset - 5 .. last corner + 5 carrying a mean, followed by a flat ST of 30
// samples and an upright T 30 above it and 60 wide, ending at 0; R apex at `r`, onset at the
// first corner; the window ends at `d2`.
// Other ST and T shapes follow the QRS as `after` (corners after the last QRS corner).
inline DrawnCycle drawnQrs(std::vector<Corner> corners, int r, std::vector<Corner> after = {}, int d2 = 1300) {
  DrawnCycle d;
  d.qrsFrom = corners.front().x - 5;
  d.qrsTo = corners.back().x + 5;
  const Corner j = corners.back();
  if (after.empty()) after = {{j.x + 30, j.value}, {j.x + 60, j.value + 30}, {j.x + 90, 0}};
  corners.insert(corners.end(), after.begin(), after.end());
  d.r = r;
  d.qn = corners.front().x;
  d.q0 = corners.front().x;
  d.s0 = j.x;
  d.st = j.x;
  d.d1 = corners.front().x - 150;
  d.d2 = d2;
  d.samples = 2000;
  d.corners = std::move(corners);
  return d;
}

struct RightSideOptions {
  int rr = 200;             // R_R, samples
  int refPoint13 = 0;       // expected J of the column; 0: onset + 40 as in a first pass
  int pass = 1;
  int q = 0;                // the Q the left search found (point 7); 0 = none
};

// The drawn cycle with the left side's points set (onset = point 8 = the first
// corner, R apex at d.r) and the right broken line laid.
inline std::unique_ptr<analysis::WorkArea> rightSideArea(const DrawnCycle& d, const RightSideOptions& o = {}) {
  using namespace analysis;
  auto wa = drawnArea(d);
  // Stage 1's Q0 is the lowest sample before R: the Q when there is one.
  if (o.q != 0) wa->Q0(d.lead, d.cycle) = static_cast<std::int16_t>(o.q);
  wa->R_R = static_cast<std::int16_t>(o.rr);
  wa->Css = static_cast<std::int16_t>(15000 / o.rr);
  ApproxRecord& ar = wa->Approx;
  ar.ApproxPass = static_cast<std::uint8_t>(o.pass);
  ar.RefPoint13 = static_cast<std::int16_t>(o.refPoint13 ? o.refPoint13 : d.qn + 40);
  ar.Points[6] = ar.Points[8] = static_cast<std::int16_t>(d.qn);
  ar.Points[9] = static_cast<std::int16_t>(d.r);
  ar.PointHeights[9] = static_cast<std::int16_t>(MeanAt(*wa, d.lead, d.r) - MeanAt(*wa, d.lead, d.qn));
  ar.PointHeights[6] = ar.PointHeights[8] = 0;
  ar.Points[7] = static_cast<std::int16_t>(o.q);
  ar.PointHeights[7] = static_cast<std::int16_t>(o.q ? MeanAt(*wa, d.lead, o.q) - MeanAt(*wa, d.lead, d.qn) : 0);
  ar.MinWaveHeight = 8;
  CheckTremor(*wa, d.lead, d.cycle, +1);
  return wa;
}

// Heights of the left side's points over the isoline, as the P-side search
// leaves them for the right side; stands in for that search in the tests of
// whole lead-cycles.
inline void leftPointHeights(analysis::WorkArea& wa, int, int lead, int, int&) {
  using namespace analysis;
  ApproxRecord& ar = wa.Approx;
  for (int n = 1; n <= 11; ++n) {
    const int x = ar.Points[n];
    const int v = x > 0 ? MeanAt(wa, lead, x) : kNoSample;
    ar.PointHeights[n] =
        v == kNoSample ? 0 : static_cast<std::int16_t>(v - std::lrint(ar.BaseSlope * (x - ar.BaseX0) + ar.BaseY0));
  }
}

// The searches of a whole lead-cycle, the P side standing in.
inline LeadCycleSearches wholeLeadCycle() {
  LeadCycleSearches s;
  s.CheckTremor = static_cast<void (*)(analysis::WorkArea&, int, int, int)>(analysis::CheckTremor);
  s.LeftPart1 = analysis::ApproximateLeftPart1;
  s.LeftPart2 = leftPointHeights;
  s.RightPart1 = analysis::ApproximateRightPart1;
  s.RightPart2 = analysis::ApproximateRightPart2;
  return s;
}

// What the driver keeps per column cycle after its lead loop, taken from the
// stage-1 marks (QRS onset X6 and end X13), and its averaging window: 65
// samples before point 6 of the column's first lead.
inline void columnDataFromMarks(analysis::WorkArea& wa) {
  using namespace analysis;
  for (int column = 1; column <= columnCount(wa); ++column) {
    for (int cycle = 1; cycle <= cycleCount(wa, column); ++cycle) {
      const int onset = wa.X6(column, cycle), end = wa.X13(column, cycle);
      wa.ColumnOnsetRef(column, cycle) = static_cast<std::int16_t>(onset);
      wa.ColumnQrsWidth(column, cycle) = static_cast<std::int16_t>(onset > 0 && end > onset ? end - onset : 0);
      wa.ColumnPoints.Point6(column, cycle) = static_cast<std::int16_t>(onset);
      wa.ColumnPoints.Point13(column, cycle) = static_cast<std::int16_t>(end);
      if (onset > 0) wa.AlignedCycleMark(column, cycle) = 1;
    }
    wa.AverageRefLead[column] = static_cast<std::int16_t>(columnLead(wa, column, 1));
    wa.AverageRefPoint[column] = 6;
  }
  wa.AverageShift = 0;
  wa.AveragePreSamples = 65;
}

}  // namespace talvesk::test
