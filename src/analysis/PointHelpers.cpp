#include "analysis/PointHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

namespace {

std::int16_t localExtremePos(const WorkArea& wa, int lead, int sample, int sign) {
  // Without a lead every read is kNoSample: nothing is taken.
  if (!isLead(lead)) return static_cast<std::int16_t>(sample);
  const int n = MeasuredSampleCount(wa);
  // The positions lie in 1..N: the lead's row is read directly.
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry x - 1 is sample x
  int best = -1000;
  int pos = sample;
  for (int x = std::max(1, sample - 3); x <= std::min(n, sample + 3); ++x) {
    const int v = row[x - 1];
    if (v == kNoSample) continue;
    if (sign * v > best) {
      best = sign * v;
      pos = x;
    }
  }
  return static_cast<std::int16_t>(pos);
}

}  // namespace

std::int16_t NearestDefinedSampleWalk(const WorkArea& wa, int lead, int want) {
  const int last = MeasuredSampleCount(wa) - 1;
  if (last < 1 || !isLead(lead)) return 0;
  // Clamping the wanted sample first visits the distinct probes in the same
  // order; once both sides reach the ends every position has been tried.
  want = std::clamp(want, 1, last);
  // Most asks land on a defined mean: the first probe, taken before the walk.
  const std::int16_t* row = wa.LeadsMean5.at(lead, 1);  // entry x - 1 is sample x
  auto defined = [row](int x) { return row[x - 1] != kNoSample; };
  if (defined(want)) return static_cast<std::int16_t>(want);
  // The means stand every fifth sample, so the answer mostly lies one or two
  // away: the four probes want - 1, want + 1, want - 2, want + 2, all inside
  // 1..last here, are read at once, one bit each in that order, and the
  // lowest bit set is the first defined probe; no branch per probe that
  // guesses wrong half the time.
  int d = 1;
  if (want - 2 >= 1 && want + 2 <= last) {
    static constexpr int kOffset[4] = {-1, 1, -2, 2};
    const unsigned probes = static_cast<unsigned>(defined(want - 1)) | static_cast<unsigned>(defined(want + 1)) << 1 |
                            static_cast<unsigned>(defined(want - 2)) << 2 | static_cast<unsigned>(defined(want + 2)) << 3;
    if (probes != 0) return static_cast<std::int16_t>(want + kOffset[std::countr_zero(probes)]);
    d = 3;
  }
  const int reach = std::max(want - 1, last - want);
  for (; d <= reach; ++d) {
    const int left = want - d;
    if (left >= 1 && defined(left)) return static_cast<std::int16_t>(left);
    const int right = want + d;
    if (right <= last && defined(right)) return static_cast<std::int16_t>(right);
  }
  return 0;
}

std::int16_t PointIsolineCrossing(const WorkArea& wa, int lead, int i, int j) {
  const ApproxRecord& ar = wa.Approx;
  const int pi = ar.Points[i], pj = ar.Points[j];
  const int hi = ar.PointHeights[i], hj = ar.PointHeights[j];
  if (hi == hj) return static_cast<std::int16_t>(pi);
  if (pi == 0) return static_cast<std::int16_t>(pj);
  if (pj == 0) return static_cast<std::int16_t>(pi);

  const long crossing =
      roundHalfEven(static_cast<double>(hi) / static_cast<double>(hi - hj) * static_cast<double>(pj - pi)) + pi;

  int answer = 0;
  const int step = pj > pi ? 1 : -1;
  // The isoline, slope * (x - x0) + y0 in double, read once (the walk writes
  // nothing), and the lead's row read directly when the walk's ends lie on
  // the record, where every position between them does.
  const double slope = ar.BaseSlope, y0 = ar.BaseY0;
  const int x0 = ar.BaseX0;
  WithLeadRow(wa, wa.LeadsMean5, lead, std::min(pi, pj), std::max(pi, pj), [&](const auto& mean) {
    for (int x = pi; x != pj; x += step) {
      const int v = mean(x);
      if (v == kNoSample) {
        answer = 0;
        continue;
      }
      // Rounded, halves to even, the height is above 0 exactly when it
      // exceeds one half (and stays below 2^63, which the whole-number
      // conversion of the rounded height turned into a negative number).
      const double height = v - (slope * (x - x0) + y0);
      if (height > 0.5 && height < 9223372036854775808.0) break;
      answer = x;
    }
  });
  if (answer != 0) return static_cast<std::int16_t>(answer);
  return NearestDefinedSample(wa, lead, static_cast<int>(std::clamp<long>(crossing, -kMaxSamples, 2 * kMaxSamples)));
}

void MeasureSideAngles(WorkArea& wa, int lead, int a, int b, int c) {
  ApproxRecord& ar = wa.Approx;
  if (a == b || b == c) return;
  int pa = ar.Points[a], pb = ar.Points[b], pc = ar.Points[c];
  if (pa < 1 || !(pa < pb && pb < pc)) return;
  if (pb - pa >= 15) pa = NearestDefinedSample(wa, lead, pa + 5);
  if (pc - pb >= 15) pc = NearestDefinedSample(wa, lead, pc - 5);
  // A lead without defined means has nothing to measure.
  if (pa < 1 || pc < 1 || !(pa < pb && pb < pc)) return;
  const int va = MeanAt(wa, lead, pa), vb = MeanAt(wa, lead, pb), vc = MeanAt(wa, lead, pc);
  if (va == kNoSample || vb == kNoSample || vc == kNoSample) return;
  // Whole rises over runs of at least 2: the angles from the thread's table.
  WholeAngles& angles = WholeAngles::ofThread();
  const double rise = angles(vb - va, 2 * (pb - pa));
  const double fall = angles(vb - vc, 2 * (pc - pb));
  ar.CycleParams[21] = static_cast<float>(fall - rise);
}

void MeasureApexHalfWidth(WorkArea& wa, int lead) {
  ApproxRecord& ar = wa.Approx;
  ar.CycleParams[23] = 0;
  const int p9 = ar.Points[9], p11 = ar.Points[11];
  if (p9 == 0 && p11 == 0) return;
  int apex = p9 != 0 ? p9 : p11;
  if (p9 != 0 && p11 != 0 && SampleAt(wa, lead, p11) > SampleAt(wa, lead, p9)) apex = p11;
  const int p6 = ar.Points[6], p8 = ar.Points[8], p13 = ar.Points[13];
  if (p6 == 0 || p8 == 0 || p13 == 0) return;
  const int vApex = SampleAt(wa, lead, apex), v6 = SampleAt(wa, lead, p6);
  const int v8 = SampleAt(wa, lead, p8), v13 = SampleAt(wa, lead, p13);
  if (vApex == kNoSample || v6 == kNoSample || v8 == kNoSample || v13 == kNoSample) return;
  const long level = roundHalfEven((vApex - v8) * 0.5) + v8;

  // From `from` toward the apex, the first sample that stands 10 above the
  // start and reaches the half level; the apex when none does. The apex and
  // both starts carry samples, so they and every sample between lie in 1..N
  // of a lead: the row is read directly.
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry x - 1 is sample x
  auto edge = [&](int from, int startValue) {
    const long reach = std::max<long>(startValue + 10, level);  // both bounds at once
    const int step = apex >= from ? 1 : -1;
    // A value that reaches a reach above kNoSample is a sample: one test per sample.
    if (reach > kNoSample) {
      for (int x = from; x != apex; x += step)
        if (row[x - 1] >= reach) return x;
      return apex;
    }
    for (int x = from; x != apex; x += step) {
      const int v = row[x - 1];
      if (v >= reach && v != kNoSample) return x;
    }
    return apex;
  };
  const int left = edge(p6, v6);
  const int right = edge(p13, v13);
  ar.CycleParams[23] = static_cast<float>(right - left + 1);
}

std::int16_t LocalMaxPos(const WorkArea& wa, int lead, int sample) { return localExtremePos(wa, lead, sample, 1); }

std::int16_t LocalMinPos(const WorkArea& wa, int lead, int sample) { return localExtremePos(wa, lead, sample, -1); }

float ApexTurnAngle(const WorkArea& wa, int lead, int sample) {
  const int p = sample;
  const int n = MeasuredSampleCount(wa);
  // Without a lead every read is kNoSample: no value exceeds the start, so
  // there is no apex to measure.
  if (p == 0 || p - 5 < 1 || p + 5 > n || !isLead(lead)) return 0;
  // Every sample read below lies in 1..N: p - 5 .. p + 5 by the test above,
  // the flank ends by the test before the angles. So the lead's row is read
  // directly.
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry x - 1 is sample x
  auto v = [row](int x) -> int { return row[x - 1]; };

  const int s = v(p) - roundHalfEvenSmall((v(p - 5) + v(p + 5)) / 2.0) >= 0 ? 1 : -1;
  // The first of the largest of the seven values above -32000 and how many
  // share it: the largest, then one bit per value equal to it (the lowest
  // the first) and their count. No branch per value on which is larger,
  // which the samples decide; written out for the seven.
  const int a0 = s * v(p - 3), a1 = s * v(p - 2), a2 = s * v(p - 1), a3 = s * v(p), a4 = s * v(p + 1),
            a5 = s * v(p + 2), a6 = s * v(p + 3);
  auto larger = [](int a, int b) { return a > b ? a : b; };  // by value: a select, not a branch
  const int best = larger(larger(larger(-32000, a0), larger(a1, a2)), larger(larger(a3, a4), larger(a5, a6)));
  if (best == -32000) return 0;  // no value above it: no first
  auto is = [best](int a) { return static_cast<unsigned>(a == best); };
  const unsigned largest = is(a0) | is(a1) << 1 | is(a2) << 2 | is(a3) << 3 | is(a4) << 4 | is(a5) << 5 | is(a6) << 6;
  const int first = p - 3 + std::countr_zero(largest);
  const int count = static_cast<int>(is(a0) + is(a1) + is(a2) + is(a3) + is(a4) + is(a5) + is(a6));
  const int c = first + static_cast<int>(roundHalfEvenSmall((count - 1) / 2.0));

  // The heavier side by the neighbours one away, or two away when those are
  // level (c - 2 .. c + 2 lies inside p - 5 .. p + 5, so both are read).
  const int near = s * (v(c - 1) - v(c + 1)), far = s * (v(c - 2) - v(c + 2));
  const int leftHeavy = static_cast<int>(near > 0) | (static_cast<int>(near == 0) & static_cast<int>(far > 0));
  const int left = c - 1 - leftHeavy, right = c + 2 - leftHeavy;
  if (left <= 5 || right > n - 5) return 0;
  // The flanks' whole rises over six units: the angles from the thread's table.
  WholeAngles& angles = WholeAngles::ofThread();
  const double leftAngle = angles(v(left) - v(left - 5), 6);
  const double rightAngle = angles(v(right + 5) - v(right), 6);
  return static_cast<float>(std::fabs(leftAngle - rightAngle));
}

float KeptApexTurnAngle(const WorkArea& wa, int lead, int sample, KeptApexTurns& kept) {
  // Where the ten samples either side lie on the record, ApexTurnAngle reads
  // nothing else: its apex lies within three samples of sample, its flanks
  // end within five of the apex, and its tests of the record's ends pass. So
  // its answer is kept with those samples.
  const int from = sample - 10, to = sample + 10;
  auto angle = [&] { return ApexTurnAngle(wa, lead, sample); };
  const std::int16_t* stretch = LeadStretch(wa, lead, from, to);
  if (!stretch) return angle();
  return kept({sample}, stretch, to - from + 1, angle);
}

}  // namespace talvesk::analysis
