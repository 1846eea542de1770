#pragma once
// Hand-drawn lead-cycles for the tremor check and the boundary searches: one
// lead whose samples follow a polyline of corners, with the block means that
// stage 2 would leave (every fifth sample, every sample over the QRS), the QRS
// points of one cycle, and the window and a flat isoline of the working record.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/PointHelpers.h"
#include "analysis/WorkArea.h"

namespace talvesk::test {

struct Corner {
  int x = 0;
  int value = 0;
};

struct DrawnCycle {
  std::vector<Corner> corners;  // in time order; flat before the first and after the last
  int qrsFrom = 0, qrsTo = 0;   // every sample has a mean in between
  int r = 0, q0 = 0, s0 = 0, qn = 0, st = 0;  // the cycle's QRS points
  int d1 = 0, d2 = 0;           // the window
  int samples = 1000;
  int lead = 1, cycle = 2;
};

// The QRS marks of the complex the tests draw from 286 to 320 (onset at
// 286, Q at 290, R at 300, S at 310), with its means at every sample.
inline void markQrsAt286(DrawnCycle& d) {
  d.qrsFrom = 286;
  d.qrsTo = 320;
  d.r = 300, d.q0 = 290, d.s0 = 310, d.qn = 286, d.st = 320;
}

inline double polylineAt(const std::vector<Corner>& c, int x) {
  if (c.empty()) return 0;
  if (x <= c.front().x) return c.front().value;
  for (std::size_t k = 1; k < c.size(); ++k)
    if (x <= c[k].x)
      return c[k - 1].value + (c[k].value - c[k - 1].value) * static_cast<double>(x - c[k - 1].x) / (c[k].x - c[k - 1].x);
  return c.back().value;
}

// The drawn cycle in a fresh work area; the isoline is flat at 0 through the
// QRS onset (BaseX0 = qn), B0 = 0; the window ends D1 and D2 on the defined
// means nearest d1 and d2.
inline std::unique_ptr<analysis::WorkArea> drawnArea(const DrawnCycle& d) {
  using namespace analysis;
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = d.samples;
  wa->ChannelCount = 1;
  wa->ColumnCount = 1;
  wa->LeadOrder[1] = static_cast<std::int16_t>(d.lead);
  wa->LeadNames[d.lead] = "V1 ";
  wa->CurrentLeadName = "V1 ";
  for (int x = 1; x <= d.samples; ++x) {
    const auto v = static_cast<std::int16_t>(std::lrint(polylineAt(d.corners, x)));
    wa->EcgSamples(d.lead, x) = v;
    const bool mean = (x >= d.qrsFrom && x <= d.qrsTo) || x % 5 == 3;
    wa->LeadsMean5(d.lead, x) = mean ? v : kNoSample;
  }
  wa->R(d.lead, d.cycle) = static_cast<std::int16_t>(d.r);
  wa->Q0(d.lead, d.cycle) = static_cast<std::int16_t>(d.q0);
  wa->S0(d.lead, d.cycle) = static_cast<std::int16_t>(d.s0);
  wa->Qn(d.lead, d.cycle) = static_cast<std::int16_t>(d.qn);
  wa->ST(d.lead, d.cycle) = static_cast<std::int16_t>(d.st);
  ApproxRecord& ar = wa->Approx;
  // The window ends on defined means, as the driver places them.
  ar.D1 = ar.D1Start = NearestDefinedSample(*wa, d.lead, d.d1);
  ar.D2 = NearestDefinedSample(*wa, d.lead, d.d2);
  ar.BaseX0 = static_cast<std::int16_t>(d.qn);
  ar.BaseY0 = wa->LeadsMean5(d.lead, d.qn);
  ar.BaseSlope = 0;
  ar.B0 = 0;
  ar.QrsOnsetRef = static_cast<std::int16_t>(d.qn);
  return wa;
}

}  // namespace talvesk::test
