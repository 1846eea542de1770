/*
 * Looks for pacing stimuli around one lead-cycle's QRS and records their kind, distances and
 * amplitudes in the approximation record. The first three leads of an APM record are matched
 * against the listed stimulus positions; elsewhere the shape of the Q and of the early apexes is
 * judged first, and a search of the raw samples for one sharp peak is the fallback. Points must
 * already be placed, because a point that proves to be a stimulus is cleared or moved. The
 * ventricular step precedes the atrial one, which merges its result into SpikeKind.
 */
#include "analysis/PacingCheck.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

// Position of the lead within its column (1..ChannelCount); 0 when the layout
// does not hold it.
int positionInColumn(const WorkArea& wa, int lead) {
  for (int column = 1; column <= columnCount(wa); ++column)
    for (int k = 1; k <= wa.ChannelCount; ++k)
      if (columnLead(wa, column, k) == lead) return k;
  return 0;
}

// An atrial stimulus joins a ventricular one as "both".
std::uint8_t withAtrial(std::uint8_t kind) { return kind == 0 || kind == 1 ? 1 : 3; }

// The stimuli the device reported, for the first three leads of an APM record.
void matchListedStimuli(WorkArea& wa, int pos) {
  ApproxRecord& ar = wa.Approx;
  const long w1 = wa.PacingWindow[1], w2 = wa.PacingWindow[2];
  const long l = ar.Points[9] - 5;
  bool ventricular[21] = {};
  if (wa.PaceClass != 1) {
    for (int s = 1; s <= 20; ++s) {
      const long at = wa.StimulusPositions[s];
      // A zero amplitude marks an entry to pass over. If several entries qualify, the last one
      // overwrites the others.
      if (wa.StimulusAmplitudes(s, pos, 1) == 0 || std::labs(at - l) >= w1) continue;
      ventricular[s] = true;
      ar.SpikeKind = 2;
      for (int w = 1; w <= 3; ++w) ar.SpikeAmp[3 + w] = wa.StimulusAmplitudes(s, pos, w);
      ar.SpikeDistance[2] = wrap16(l - at);
    }
  }
  if (wa.PaceClass != 2) {
    for (int s = 1; s <= 20; ++s) {
      const long at = wa.StimulusPositions[s];
      if (ventricular[s] || wa.StimulusAmplitudes(s, pos, 1) == 0) continue;
      // Both ends are exclusive. With l = 200, w1 = 30 and w2 = 120, positions 81 to 169 count as
      // atrial and 171 to 229 as ventricular, provided D1Start is below 81.
      if (at <= ar.D1Start || at <= l - w2 || at >= l - w1) continue;
      for (int w = 1; w <= 3; ++w) ar.SpikeAmp[w] = wa.StimulusAmplitudes(s, pos, w);
      ar.SpikeDistance[1] = wrap16(l - at);
      ar.SpikeKind = withAtrial(ar.SpikeKind);
    }
  }
}

struct Candidate {
  int x = 0;
  int sharpness = 0;
};

// Foot-to-foot width and amplitude of a sharp peak at x.
struct PeakShape {
  int width = 0;
  int amplitude = 0;
};

// Walks outward from x on each side until the signal stops falling away from the peak by more than
// that side's margin; dir lets the same tests serve peaks pointing down.
PeakShape peakShape(const WorkArea& wa, int lead, int x) {
  const int n = MeasuredSampleCount(wa);
  auto e = [&](int i) { return static_cast<int>(SampleAt(wa, lead, i)); };
  const int dir = e(x) > e(x - 2) ? 1 : -1;  // 1: the peak points up, its feet lie lower
  auto beyond = [&](int v, int foot, int margin) { return dir * (e(foot) - v) > margin; };

  int left = x - 2;
  if (dir * (e(left) - e(x - 1)) > 0) left = x - 1;
  for (int j = x - 3; j >= 1 && beyond(e(j), left, 1); --j) left = j;
  int right = x + 2;
  if (dir * (e(right) - e(x + 1)) > 0) right = x + 1;
  for (int j = x + 3; j <= n && beyond(e(j), right, 21); ++j) right = j;

  // Height over the mean of both feet: a peak of 100 with feet at 10 and 20 gives (200 - 30) / 2 =
  // 85.
  const long twice = 2L * e(x) - e(left) - e(right);
  return {right - left, static_cast<int>(roundHalfEven(std::labs(twice) / 2.0))};
}

}  // namespace

// Searches from up to but not including to; an empty window finds nothing. Sharpness is the
// smaller of the two differences to the samples two away, so a steep edge with one flat side
// scores low.
StimulusFind FindStimulusInWindow(const WorkArea& wa, int lead, int from, int to) {
  const int n = MeasuredSampleCount(wa);
  from = std::max(from, 1);
  to = std::min(to, n + 1);
  auto e = [&](int i) { return static_cast<int>(SampleAt(wa, lead, i)); };
  Candidate first, second;
  for (int x = from; x < to; ++x) {
    const int d1 = e(x) - e(x - 2), d2 = e(x) - e(x + 2);
    int m = 0;
    if (d1 > 0 && d2 > 0) m = std::min(d1, d2);
    else if (d1 < 0 && d2 < 0) m = std::min(std::abs(d1), std::abs(d2));
    if (m > first.sharpness) {
      // A neighbour within 3 samples belongs to the same peak and must not become its own
      // runner-up.
      if (std::abs(x - first.x) > 3) second = first;
      first = {x, m};
    } else if (m > second.sharpness && std::abs(x - first.x) > 3) {
      second = {x, m};
    }
  }
  if (first.sharpness <= 20) return {};

  const PeakShape sharpest = peakShape(wa, lead, first.x);
  // A peak 10 or more samples wide gets amplitude 0 and so fails the comparison below. A runner-up
  // of 40 demands more than 100.
  const int amplitude = sharpest.width >= 10 ? 0 : sharpest.amplitude;
  const int runnerUp = second.x > 0 ? peakShape(wa, lead, second.x).amplitude : 0;
  if (amplitude > 2.5 * runnerUp) return {true, first.x, amplitude};
  return {};
}

void CheckPacingStimulus(WorkArea& wa, int lead, int cycle) {
  if (wa.PacedMode != 1) return;
  ApproxRecord& ar = wa.Approx;
  const int pos = positionInColumn(wa, lead);
  if (wa.ApmRecord == 1 && pos >= 1 && pos <= 3) {
    matchListedStimuli(wa, pos);
    return;
  }

  auto& p = ar.Points;
  auto lm = [&](int x) { return static_cast<int>(MeanAt(wa, lead, x)); };
  auto e = [&](int x) { return static_cast<int>(SampleAt(wa, lead, x)); };
  const int w1 = wa.PacingWindow[1], w2 = wa.PacingWindow[2];
  // The longer the stretch up to point 13, the wider a deflection may be and still pass as a
  // stimulus.
  const int width = (p[10] > 0 && p[13] - p[10] > 20) || (p[12] > 0 && p[13] - p[12] > 20) || p[13] - p[6] > 25 ? 12 : 7;
  int slot = 0;  // ventricular amplitude slots used (SpikeAmp 4..6)
  auto addAmplitude = [&](int value) {
    if (slot < 3) ar.SpikeAmp[4 + slot++] = wrap16(value);
  };
  ar.SpikeDistance[2] = 0;

  if (wa.PaceClass != 1) {
    // A deep or narrow Q is the stimulus.
    if (p[7] > 0) {
      const int q = lm(p[6]) - lm(p[7]);
      // s becomes the sample where the raw signal is back at the level of point 6, at most point
      // 9.
      int s = p[7] + 1;
      while (s < p[9] && e(s) < e(p[6])) ++s;
      if (s > p[9]) s = p[9];
      // Depth above 35 suffices alone. A shallower Q must also exceed the R and be short against
      // the rest: with points 6 and 13 at 100 and 120 and s = 106, 10.8 < 14 passes.
      if (q > 35 || (q > 14 && lm(p[9]) - lm(p[6]) < q && s - p[6] < width && 1.8 * (s - p[6]) < p[13] - s)) {
        ar.SpikeKind = 2;
        ar.SpikeDistance[2] = wrap16(p[9] - p[7]);
        addAmplitude(lm(p[7]) - lm(p[6]));
        p[7] = 0;
      }
    }
    // Falls back to point 6 when there is no Q, including one just cleared as a stimulus.
    const int b = p[7] > 0 ? p[7] : p[6];
    const bool highApex = lm(p[9]) - lm(b) > 15;
    const bool splitApex = lm(p[9]) - lm(p[10]) > 15 && lm(p[11]) - lm(p[10]) > 15;
    if (p[9] > 0 && p[11] > 0 && 1.8 * (p[10] - b) < p[13] - p[10] && p[10] - b < width && (highApex || splitApex)) {
      // The first of two early apexes is the stimulus; the second is the R.
      ar.SpikeKind = 2;
      if (highApex) {
        ar.SpikeDistance[2] = wrap16(p[10] - b);
        addAmplitude(lm(p[9]) - lm(p[6]));
      }
      // When both tests hold, this distance replaces the one to the trough, while both amplitudes
      // are kept.
      if (splitApex) {
        ar.SpikeDistance[2] = wrap16(p[11] - b);
        // The trough is measured from the lower of points 6 and 11.
        addAmplitude(lm(p[6]) < lm(p[11]) ? lm(p[10]) - lm(p[6]) : lm(p[10]) - lm(p[11]));
      }
      p[9] = p[11];
      p[11] = 0;
      p[10] = 0;
      p[7] = 0;
    } else if (p[9] > 0 && p[13] - p[9] > 2 * (p[9] - b) && highApex && (p[9] - b <= width || ar.SpikeKind > 0)) {
      // A narrow early apex is the stimulus; the R starts where it ends.
      int s = p[9] + 1;
      while (s < p[13] && e(s) > e(b)) ++s;
      if (s - b < width && 1.8 * (s - b) < p[13] - s) {
        ar.SpikeKind = 2;
        ar.SpikeDistance[2] = wrap16(s - b);
        addAmplitude(lm(p[9]) - lm(p[6]));
        if (p[10] > 0 && lm(p[10]) < lm(b) && 1.8 * (p[10] - b) < p[13] - p[10] && p[10] - b < width) {
          // The sum reduces to p[10] - b, extending the stimulus over its opposite swing: b = 100,
          // s = 106 and p[10] = 108 give 6 + 2 = 8.
          ar.SpikeDistance[2] = wrap16(ar.SpikeDistance[2] + (p[10] - s));
          addAmplitude(lm(p[10]) - lm(p[6]));
        }
        p[9] = static_cast<std::int16_t>(s);
      }
    }
    // SpikeKind is not cleared in this function, so a kind already set on entry also skips the
    // window search.
    if (ar.SpikeKind > 0) {
      p[7] = 0;
    } else {
      const int qn = isLead(lead) && cycle >= 0 && cycle <= kMaxCycles ? wa.Qn(lead, cycle) : 0;
      const StimulusFind v = FindStimulusInWindow(wa, lead, std::max(p[6] - w1, static_cast<int>(ar.D1Start)), std::max(qn, static_cast<int>(p[6])));
      if (v.found) {
        // Negative when the peak lies after point 6, which is possible if qn is later than that
        // point.
        ar.SpikeDistance[2] = wrap16(p[6] - v.position);
        ar.SpikeAmp[4] = wrap16(v.amplitude);
        ar.SpikeKind = 2;
      }
    }
  }

  if (wa.PaceClass != 2) {
    // This window stops where the ventricular one starts, so one peak cannot be taken for both; it
    // is empty when D1Start is at or past p[6] - w1.
    const StimulusFind a = FindStimulusInWindow(wa, lead, std::max(p[6] - w2, static_cast<int>(ar.D1Start)), p[6] - w1);
    if (a.found) {
      ar.SpikeDistance[1] = wrap16(p[6] - a.position);
      ar.SpikeAmp[1] = wrap16(a.amplitude);
      ar.SpikeKind = withAtrial(ar.SpikeKind);
    }
  }
}

}  // namespace talvesk::analysis
