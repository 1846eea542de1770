/*
 * Finds complexes, each a descent from a top to a trough with an onset before and an end after, in
 * a group's leads and ties them to shared beats. DetectComplexes runs an amplitude pass and a main
 * pass per lead, then ranks leads, merges two reference leads into beats and, with several leads,
 * searches again where a lead lacks a beat. Every pass is FindComplexes: a drop over five samples
 * triggers delineate, shapeMeasures and decide in turn. They share Signal, Lead, RefAmplitude and
 * MeanInterval, which must be set beforehand. Signal[0] holds the scan limit; samples start at
 * slot 1.
 */
#include "workplace/trace/ComplexSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace talvesk::trace {

namespace {

// Rounds by the current rounding mode; in the default mode a tie goes to the even neighbour, so
// 2.5 gives 2 and 3.5 gives 4.
std::int32_t nearest(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
// A width or interval of zero or less gives 0, so a missing flank fails a test for a minimum
// slope.
double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

// The working values of one candidate.
struct ComplexSearch::Candidate {
  // Positions in Signal: the main descent runs from top to its trough e, with the onset o before
  // it and the end f after it.
  int top = 0, e = 0, o = 0, f = 0;
  // The earlier wave of a complex with two descents.
  bool hasFirstTop = false, hasFirstTrough = false, hasInter = false;
  // Set together when delineate splits a complex; inter is the end of the rise between the two
  // descents. shapeMeasures may later clear hasFirstTop alone, so firstTrough and inter can still
  // count for the amplitude.
  int firstTop = 0, firstTrough = 0, inter = 0;
  // P is the highest of top, firstTop and inter, ampTrough the lower of e and firstTrough. P can
  // lie after ampTrough.
  int P = 0, ampTrough = 0;
  // D6 is the height from P to ampTrough, DA the onset level minus the end level, C the sharpness
  // of the dominant turn, SD the largest drop within ten samples, W the summed swing of small
  // waves nearby, cls the grade 0 to 2 of the baseline shift.
  int D6 = 0, DA = 0, C = 0, SD = 0, W = 0, cls = 0;
  bool replace = false;
};

ComplexSearch::ComplexSearch() = default;

// Yields 0 outside the data, so the walks may look ahead freely. Position 0 yields the limit and
// no sample, which is why looks backward have to stay at 1 or above.
std::int32_t ComplexSearch::s(long long j) const {
  return j >= 0 && j < static_cast<long long>(Signal.size()) ? Signal[static_cast<std::size_t>(j)] : 0;
}

// The step (1, 2 or 3) by which the signal keeps falling after j, 0 when it does not.
int ComplexSearch::fallStep(int j) const {
  // A drop of 1 is enough for the next sample, but crossing a bump takes at least 2 over two
  // samples or 6 over three. From 50, followed by 51, 50, 44, the result is 3.
  if (s(j + 1) < s(j)) return 1;
  if (s(j + 2) < s(j) - 1) return 2;
  if (s(j + 3) < s(j) - 5) return 3;
  return 0;
}

// The step by which the signal keeps rising after j, 0 when it does not.
int ComplexSearch::riseStep(int j) const {
  // Stricter than fallStep: the rise must reach 3, 4 or 6 over one, two or three samples, so a
  // slow upward drift ends the walk.
  if (s(j + 1) > s(j) + 2) return 1;
  if (s(j + 2) > s(j) + 3) return 2;
  if (s(j + 3) > s(j) + 5) return 3;
  return 0;
}

// s[j-5] + s[j+5] - 2 s[j], 0 near either end.
double ComplexSearch::curvature(int j) const {
  // The result is positive at a dip and negative at a crest, so callers compare absolute values.
  // The bounds keep j - 5 off slot 0 and j + 5 below the limit.
  if (j < 6 || j >= s(0) - 5) return 0;
  return double(s(j - 5)) + s(j + 5) - 2.0 * s(j);
}

// The limit in slot 0 survives a reload, so a caller that wants another one sets it after this
// call. Slots beyond the shortest of signalLength, sampleLimit and the vector stay 0.
void ComplexSearch::LoadSignal(const std::vector<std::int16_t>& samples, int signalLength, int sampleLimit) {
  const std::int32_t limit = Signal.empty() ? 0 : Signal[0];
  Signal.assign(static_cast<std::size_t>(std::max(signalLength, 0)) + 1, 0);
  Signal[0] = limit;
  for (int j = 1; j <= signalLength && j - 1 < sampleLimit && j - 1 < static_cast<int>(samples.size()); ++j)
    Signal[static_cast<std::size_t>(j)] = samples[static_cast<std::size_t>(j - 1)];
}

// Top, trough, end and onset around the trigger, then the
// extension over notches and a second descent. False when the candidate runs
// into the end of the data with too short a descent.
bool ComplexSearch::delineate(Candidate& c, int trigger, int guard, int count, bool prevExists) const {
  const int limit = s(0);
  const auto& T = Complexes[static_cast<std::size_t>(Lead)];
  const int endPrev = prevExists ? T.End[static_cast<std::size_t>(count)] : 0;
  const int peakPrev = prevExists ? T.Peak[static_cast<std::size_t>(count)] : 0;
  // The trough walk starts at the far end of the five-sample drop that triggered, so it begins
  // inside the descent.
  int top = trigger, e = trigger + 5;
  int o = 0, f = 0;

  // A restart means that a better main descent was found further on, and the next round delineates
  // it from the new top and e. The cap ends the loop whatever the data.
  for (int rounds = 0;; ++rounds) {
    // The top: walk back while the signal climbs.
    while (top > 4 && top > guard) {
      // guard is one past the trough of the candidate before, which stops the climb from running
      // back into it. Steps of two or three cross a small dip and need a larger gain.
      if (s(top - 1) > s(top)) {
        top -= 1;
      } else if (top - 3 > guard && s(top - 2) > s(top) + 1) {
        top -= 2;
      } else if (top - 3 > guard && s(top - 3) > s(top) + 5) {
        top -= 3;
      } else {
        break;
      }
    }
    // The trough: walk forward while the signal falls.
    while (e < limit - 5) {
      if (const int step = fallStep(e)) {
        e += step;
      } else if (e < limit - 7 && (s(e + 5) < s(e) - 6 || s(e + 7) < s(e) - 10)) {
        e += 5;
      } else {
        break;
      }
    }
    // The last maximum before the trough, the first minimum after the top.
    if (e > top) {
      // Ties matter: >= keeps the last of equal maxima and < the first of equal minima, so a flat
      // crest or floor does not lengthen the descent. low starts at top + 1, so e ends up after
      // top.
      int best = top;
      for (int j = top; j < e; ++j)
        if (s(j) >= s(best)) best = j;
      top = best;
      int low = top + 1;
      for (int j = top + 1; j <= e; ++j)
        if (s(j) < s(low)) low = j;
      e = low;
    }
    // The end: walk forward while the signal rises.
    f = e;
    while (f <= limit - 5) {
      const int step = riseStep(f);
      if (step == 0) break;
      f += step;
    }
    // The onset: walk back while the signal falls going back.
    o = top;
    // The walk may pass the end of the previous complex only while o is within ten samples of top.
    // With o above 5, s(o - 5) is still a sample; the longer looks have their own minimum for o
    // for the same reason.
    while (o > 5 && (!prevExists || o > endPrev || o >= top - 10)) {
      const int so = s(o), sf = s(f);
      int step = 0;
      if (s(o - 1) < so - 2) {
        step = 1;
      } else if (s(o - 2) < so - 3) {
        step = 2;
      } else if (s(o - 3) < so - 6) {
        step = 3;
      } else if (s(o - 5) < so - 7) {
        step = 5;
      } else if (o >= 11 && s(o - 10) < so - 10 && s(o - 10) < s(o - 5) - 7) {
        step = 5;
      } else if (o >= 16 && s(o - 15) < so - 15 && (s(o - 15) < s(o - 10) - 10 || s(o - 15) < s(o - 5) - 20)) {
        step = 10;
      } else if (o >= 16 && s(o - 15) < so - 5 && (s(o - 15) < s(o - 10) - 10 || s(o - 15) < s(o - 5) - 12)) {
        step = 10;
      } else if (o >= 18 && s(o - 17) < so - 10 && s(o - 17) < s(o - 12) - 10 && s(o - 17) > sf - 15) {
        // From this look on, the far sample must also lie above s(f) - 15, so the onset is not
        // drawn to a level well below the end.
        step = 17;
      } else if (o >= 21 && s(o - 20) < so - 10 && s(o - 20) < s(o - 15) - 10 && s(o - 20) > sf - 15) {
        step = 15;
      } else if (o >= 23 && s(o - 22) < so - 10 && s(o - 22) < s(o - 17) - 10 && s(o - 22) > sf - 15) {
        step = 17;
      } else if (o > 25 && s(o - 25) < so - 10 && s(o - 25) < s(o - 20) - 15 && s(o - 25) > sf - 15) {
        step = 20;
      }
      if (step == 0) break;
      o -= step;
    }
    // A rise under 7, or shorter than two samples, is no initial wave: the complex then starts at
    // its top.
    if (s(top) - s(o) < 7 || top - o < 2) o = top;

    // Extension over notches and a second descent.
    bool restart = false;
    for (;;) {
      while (e <= limit - 5) {
        if (const int step = fallStep(e)) {
          e += step;
          continue;
        }
        // The looks below reach further ahead. Within 64 samples of the previous peak they are
        // allowed only while the complex is shorter than 30 samples, which limits how much of a
        // following wave can be joined to it.
        if (!(e <= limit - 7 && (!prevExists || top - peakPrev > 64 || e - o < 30))) break;
        if (s(e + 5) < s(e) - 6) {
          e += 5;
          continue;
        }
        if (s(e + 7) < s(e) - 10) {
          e += 5;
          continue;
        }
        // The fall resumes beyond a bump. If the bump rises above top, its first higher sample
        // becomes the new top and the round starts over; otherwise it is a notch and is stepped
        // over.
        if (e <= limit - 11 && s(e + 5) <= s(top) && s(e + 10) < s(e) - 10 && s(e + 10) < s(e + 5) - 7) {
          int higher = 0;
          for (int j = e; j <= e + 9; ++j)
            if (s(j) > s(top)) {
              higher = j;
              break;
            }
          if (higher) {
            top = higher;
            e += 10;
            restart = true;
            break;
          }
          e += 5;
          continue;
        }
        // Compares the sample 15 ahead with its neighbours to tell a renewed steep fall from a
        // slow slide. With s(e) = 0, s(e + 10) = -5 and s(e + 15) = -16 the first case holds.
        const bool secondDip =
            (s(e + 15) < s(e) - 15 && (s(e + 15) < s(e + 10) - 10 || s(e + 15) < s(e + 5) - 20)) ||
            (s(e + 15) < s(e) - 5 && s(e + 15) < s(e + 10) - 20) ||
            (e < limit - 25 && s(e + 15) < s(e) && (s(e + 15) < s(e + 20) - 20 || s(e + 15) < s(e + 25) - 20));
        if (e <= limit - 16 && s(e + 5) <= s(top) && s(e + 10) <= s(top) && secondDip) {
          int m = e;
          for (int j = e; j <= e + 14; ++j)
            if (s(j) > s(m)) m = j;
          int n = e + 15;
          for (int j = m + 1; j <= m + 10; ++j)
            if (s(j) < s(n)) n = j;
          // D1 is the size of the wave so far, D2 that of the dip after the crest m. The later
          // descent takes over when its crest is higher or when it dwarfs a shallow first wave: D1
          // = 20, D2 = 40 and m - top = 18 give 40 > 30 and 20 < 27.
          const double D1 = std::max(s(top) - s(o), s(top) - s(e));
          const double D2 = s(m) - s(n);
          if (s(m) > s(top) || (D2 > 1.5 * D1 && D1 < 1.5 * (m - top))) {
            // Starting past the crest lets the backward walk of the next round climb to the
            // maximum itself.
            top = m + 11;
            e += 15;
            restart = true;
            break;
          }
          // The notch stays part of the same descent while the average fall from top to e + 10
          // exceeds 2 per sample, for example 60 over 25 samples.
          if (double(s(top) - s(e + 10)) / (e + 10 - top) > 2.0) {
            e += 10;
            continue;
          }
        }
        break;
      }
      if (restart) break;

      // The end walked again from the trough.
      f = e;
      // Close to the limit f stays at the trough, because the looks below reach far ahead.
      if (e <= limit - 25) {
        while (f <= limit - 5) {
          if (const int step = riseStep(f)) {
            f += step;
          } else if (f <= limit - 6 && s(f + 5) <= s(o) + 10) {
            // Longer looks need the sample five ahead to be at most 10 above the onset level, and
            // those at ten and fifteen not above it, so the end does not climb into a later wave.
            if (s(f + 5) > s(f) + 6) {
              f += 5;
            } else if (f <= limit - 16 && s(f + 10) <= s(o)) {
              if (s(f + 10) > s(f) + 10 && s(f + 10) > s(f + 5) + 7) {
                f += 5;
              } else if (s(f + 15) <= s(o)) {
                if (s(f + 15) > s(f) + 15 && (s(f + 15) > s(f + 10) + 10 || s(f + 15) > s(f + 5) + 20)) {
                  f += 10;
                } else if (s(f + 15) > s(f) + 5 && (s(f + 15) > s(f + 10) + 20 || s(f + 15) > s(f + 5) + 12)) {
                  f += 10;
                } else if (s(o) - s(f) > 0.8 * (s(top) - s(e)) && f <= limit - 26 && s(f + 20) > s(f) + 15 &&
                           (s(f + 20) > s(f + 15) + 20 || s(f + 25) > s(f + 15) + 25)) {
                  f += 15;
                } else {
                  break;
                }
              } else {
                break;
              }
            } else {
              break;
            }
          } else {
            break;
          }
        }
      }

      // A second steep descent right after the end.
      const int descent = s(top) - s(e);
      // A complex is split at most once. With the first wave already recorded, an overlong end is
      // drawn back until the sample before it no longer exceeds the onset level.
      if (c.hasFirstTop || c.hasFirstTrough) {
        if (f - o >= 51 && descent > s(f) - s(o))
          while (f > e && s(f - 1) > s(o)) --f;
        break;
      }
      // A further descent is considered when the complex is still under 51 samples, or when its
      // end stands above the onset by at least the size of the descent.
      const bool shortOrRecovered = f - o < 51 || descent <= s(f) - s(o);
      const bool newDescent = s(f + 2) < s(f) - 18 || s(f + 5) < s(f) - 20 || s(f + 10) < s(f) - 30;
      if (!(shortOrRecovered && newDescent)) {
        if (!shortOrRecovered)
          while (f > e && s(f - 1) > s(o)) --f;
        break;
      }
      const int newDrop = std::max(s(f) - s(f + 5), s(f) - s(f + 10));
      // The new drop replaces the old one outright when it starts higher, more than 15 samples
      // later, and falls further.
      if (f - top > 15 && s(f) > s(top) && newDrop > descent) {
        top = f;
        e = f + 1;
        restart = true;
        break;
      }
      // Without a real rise before it, the old top becomes the onset and f the new top. Otherwise
      // the first wave is recorded and top stays on it. Either way the trough search goes on from
      // f + 1.
      if (s(top) - s(o) < 4) {
        o = top;
        top = f;
      } else {
        c.hasFirstTop = c.hasFirstTrough = c.hasInter = true;
        c.firstTop = top, c.firstTrough = e, c.inter = f;
      }
      e = f + 1;
    }
    if (!restart || rounds > 10000) break;
  }
  c.top = top, c.e = e, c.o = o, c.f = f;
  // A descent cut off by the end of the data.
  return !(e > limit - 25 && e - top < 5);
}

// Repeated until nothing moves: peak, amplitude, forerunner,
// short drop, class, onset corrections, curvature and surround swing.
void ComplexSearch::shapeMeasures(Candidate& c, int kind, int count, bool prevExists, bool& rejected) const {
  const int limit = s(0);
  const auto& T = Complexes[static_cast<std::size_t>(Lead)];
  const int endPrev = prevExists ? T.End[static_cast<std::size_t>(count)] : 0;
  const int peakPrev = prevExists ? T.Peak[static_cast<std::size_t>(count)] : 0;
  rejected = false;
  // Moving the onset or top, or dropping the first wave, sets changed, and the measures are taken
  // again because they depend on those positions. The cap ends a cycle of alternating changes.
  for (int rounds = 0; rounds < 1000; ++rounds) {
    bool changed = false;
    int& o = c.o;
    int& top = c.top;
    const int e = c.e, f = c.f;
    // Peak and amplitude trough.
    c.P = top;
    if (c.hasFirstTop && s(c.firstTop) > s(c.P)) c.P = c.firstTop;
    if (c.hasInter && c.inter > top && s(c.inter) > s(top) && (!c.hasFirstTop || s(c.inter) > s(c.firstTop))) c.P = c.inter;
    c.ampTrough = e;
    if (c.hasFirstTrough && s(c.firstTrough) < s(e)) c.ampTrough = c.firstTrough;
    c.D6 = s(c.P) - s(c.ampTrough);
    // A small forerunner wave is not part of the complex.
    if (c.hasFirstTop && c.firstTop < c.P) {
      // A weak first wave is cut off by moving the onset to its trough. With A = 30, D6 = 80 and
      // 12 samples from onset to trough the slope is 2.5: too steep for the first test, but the
      // second holds with 2.5 < 3 and 30 < 40.
      const double A = s(c.firstTop) - s(c.firstTrough);
      const double slope = c.firstTrough > o ? A / (c.firstTrough - o) : 0.0;
      if ((slope < 2.0 && A < 0.6 * c.D6) || (slope < 3.0 && A < 0.5 * c.D6)) {
        o = c.firstTrough;
        c.hasFirstTop = false;
        changed = true;
      }
    }
    // The short drop.
    const int a = std::min(c.P, c.ampTrough), b = std::max(c.P, c.ampTrough);
    // SD measures steepness. A steady fall of 3 per sample over 30 samples has D6 = 90 but SD =
    // 30, the most that ten samples can show; a shorter stretch takes D6 itself.
    if (b - a < 11) {
      c.SD = c.D6;
    } else {
      c.SD = std::numeric_limits<int>::min();
      for (int p = a; p <= b; ++p)
        for (int q = p + 5; q <= p + 10 && q <= b; ++q) c.SD = std::max(c.SD, s(p) - s(q));
    }
    // The class from the baseline shift.
    const int DA = s(o) - s(f);
    const int D6 = c.D6;
    c.DA = DA;
    c.cls = 0;
    // Grades an end below the onset. With D6 = 100, DA = 75 gives class 1 because 100 < 105, and
    // DA = 85 gives class 2 because it exceeds 80.
    if ((DA > 80 && (D6 < 2 * DA || s(top) - s(o) < DA)) || D6 < 1.4 * DA) c.cls = DA > 0.8 * D6 ? 2 : 1;
    // An end above the onset goes straight to class 2. A larger shift needs a smaller share of D6:
    // -80 is enough against D6 = 100, while -50 needs D6 below 62.5.
    if (DA < -100 || (DA < -75 && DA < -0.7 * D6) || (DA < -40 && DA < -0.8 * D6) || DA < -0.9 * D6) c.cls = 2;
    // A shifted baseline: the onset moves into the complex.
    if (GroupLeads < 6 && kind != kRedetection && c.cls != 0) {
      // The first wave is dropped when its trough is nearer to the end level than to the onset
      // level, when its rise is smaller than the later one, or when its top lies within the
      // previous complex.
      if (c.hasFirstTop &&
          (std::abs(s(c.firstTrough) - s(f)) < std::abs(s(o) - s(c.firstTrough)) ||
           s(c.firstTop) - s(o) < s(top) - s(c.firstTrough) || c.firstTop <= endPrev)) {
        c.hasFirstTop = false;
        o = c.firstTrough;
        changed = true;
      }
      const int rise = s(top) - s(o);
      if (DA < 1 || rise >= 0.15 * D6) {
        if (DA < 0 && top - o > 20) {
          // Searches backward from top for falling runs on the way up and puts the onset at the
          // bottom of the deepest. Of equal runs the one nearest top wins, because only a larger
          // one replaces it.
          int bestBottom = 0, bestSize = 0;
          for (int j = top; j >= o + 2;) {
            if (s(j - 2) >= s(j - 1) && s(j - 1) >= s(j)) {
              int k = j;
              while (k - 1 >= o + 2 && s(k - 1) >= s(k)) --k;
              if (s(k) - s(j) > bestSize) bestSize = s(k) - s(j), bestBottom = j;
              j = k - 1;
            } else {
              --j;
            }
          }
          if (bestBottom > 0 && bestBottom != o) o = bestBottom, changed = true;
        }
      } else {
        // refDrop is the fall already under way before the complex. If D6 does not exceed it, the
        // onset stays unless the rise is tiny or the complex is longer than 60 samples.
        const int refDrop = prevExists ? s(endPrev) - s(top) : s(std::max(o - 100, 2)) - s(o);
        if (D6 > refDrop || rise < 0.05 * D6 || f - o > 60) {
          // Finds the largest rising run inside the descent. If it gains more than 4, its start
          // becomes the onset and its end the top, which leaves the slide before it outside the
          // complex.
          int bestStart = 0, bestEnd = 0, bestRise = 0;
          for (int j = top; j <= e - 4;) {
            if (s(j) < s(j + 1) && s(j + 1) < s(j + 2)) {
              int k = j + 2;
              while (k + 1 < e - 2 && s(k + 1) > s(k)) ++k;
              if (s(k) - s(j) > bestRise) bestRise = s(k) - s(j), bestStart = j, bestEnd = k;
              j = k + 1;
            } else {
              ++j;
            }
          }
          if (bestRise > 4 && (o != bestStart || top != bestEnd)) {
            o = bestStart, top = bestEnd;
            changed = true;
          }
        }
      }
    }
    // The curvature at the sharper turn.
    if (s(f) - s(e) < s(top) - s(o)) {
      // The neighbours are clamped to the complex. Both branches give a positive value for a
      // pointed turn: a top at 50 with 20 on either side gives 60, a flat one 0.
      const int l = std::max(top - 5, o), r = std::min(top + 5, e);
      c.C = 2 * s(top) - s(l) - s(r);
    } else {
      const int l = std::max(e - 5, top), r = std::min(e + 5, f);
      c.C = s(l) + s(r) - 2 * s(e);
    }
    // The swing of the small waves around the complex.
    c.W = 0;
    if (GroupLeads == 1 && kind != kRedetection) {
      const int to = std::min(f + 50, limit - 5);
      // Starting at slot 3 or later keeps j - 2 on a sample, and starting past endPrev keeps the
      // previous complex out of the sum.
      for (int j = std::max({o - 50, 3, endPrev + 2}); j <= to;) {
        if (j >= o - 1 && j <= f + 4) {
          j = f + 5;
          continue;
        }
        if (!(s(j) - s(j - 2) > 1 && s(j) - s(j + 2) > 1)) {
          ++j;
          continue;
        }
        const bool before = j < o;
        int l = j - 2, r = j + 2;
        while (s(l - 1) < s(l) && l - 1 >= (before ? 3 : f)) --l;
        while (s(r + 1) < s(r) && r + 1 <= (before ? top : f + 50)) ++r;
        // Both flanks count, so a crest 5 above its two feet adds 10. Going on at r + 1 keeps it
        // from being counted twice.
        c.W += (s(j) - s(l)) + (s(j) - s(r));
        j = r + 1;
      }
    }
    // Tested without regard to prevExists: before the first hit of a redetection, count is the
    // slot before the open one, whose end still bounds the new top.
    if (top <= T.End[static_cast<std::size_t>(count)]) {
      rejected = true;
      return;
    }
    if (GroupLeads == 1 && c.hasFirstTop) {
      // A first wave must stand out from the small waves around it. With h = 10 it is dropped once
      // W exceeds 30, or already above 20 if top follows the previous peak sooner than
      // MeanInterval.
      const int h = s(c.firstTop) - std::min(s(o), s(c.firstTrough));
      if (3 * h < c.W || (2 * h < c.W && prevExists && top - peakPrev < MeanInterval)) {
        c.hasFirstTop = false;
        o = c.firstTrough;
        changed = true;
      }
    }
    if (!changed) return;
  }
}

// The decision on a candidate: 1 accept, 0 reject, 2 replace; `resume` is set when the scan
// goes on from another place than the trough.
int ComplexSearch::decide(Candidate& c, int kind, int count, bool prevExists, int& resume, int prevScan) const {
  constexpr int kReject = 0, kAccept = 1, kReplace = 2;
  const bool single = GroupLeads == 1;
  const bool outside = kind != kRedetection;
  // Zero during the amplitude pass and in a redetection, which keeps a positive D6 from failing
  // the amplitude floors below.
  const double Ref = RefAmplitude[static_cast<std::size_t>(Lead)];
  int& o = c.o;
  const int top = c.top, e = c.e, f = c.f;
  const int D6 = c.D6, DA = c.DA, C = c.C, SD = c.SD, W = c.W, cls = c.cls;
  const int rise = s(top) - s(o), recovery = s(f) - s(e);
  const auto& T = Complexes[static_cast<std::size_t>(Lead)];
  const std::size_t pv = static_cast<std::size_t>(count);

  // Two descents this close count as one complex. The larger one stays, and a replacement takes
  // over the earlier onset so that the start of the pair is kept.
  if (single && prevExists && top - T.Peak[pv] < 31 && e - top < 20) {
    if (T.Amplitude[pv] < D6) {
      o = T.Onset[pv];
      return kReplace;
    }
    return kReject;
  }
  if (e - top < 4 && cls != 0) return kReject;
  if (e - top < 4 && s(top - 5) - s(top - 2) > D6 / 2.0 && s(top + 5) - s(top + 7) > D6 / 2.0) return kReject;
  // The floor rises as D6 shrinks against Ref. With Ref = 40, 14 fails the first test, 17 the
  // second and 19 the third; 22 passes all three, but in a group of several leads the next line
  // rejects it.
  if (D6 < Ref / 1.4 && D6 < 15) return kReject;
  if (D6 < Ref / 1.6 && D6 < 18) return kReject;
  if (D6 < Ref / 2 && D6 < 25) return kReject;
  if (!single && ((D6 < Ref / 1.6 && D6 < 26) || (D6 < Ref / 1.85 && D6 < 50))) return kReject;
  if (single && D6 < Ref / 1.85 && D6 < 50 && 3 * D6 < W) return kReject;
  // In a lone lead, a shifted baseline with little rise before and little recovery after the
  // descent is treated as a step and not as a complex.
  if (single && outside && cls != 0 && (rise < 0.1 * D6 || recovery < 0.15 * D6) &&
      ((cls == 2 && rise < 0.1 * D6 && recovery < 0.15 * D6) || (rise < 0.6 * DA && recovery < 0.6 * DA) ||
       (rise < DA && recovery < DA && f - o > 60)))
    return kReject;
  if (!prevExists) return kAccept;

  const int onPrev = T.Onset[pv], peakPrev = T.Peak[pv], troughPrev = T.Trough[pv], endPrev = T.End[pv];
  const int ampPrev = T.Amplitude[pv], widthPrev = T.Width[pv], swingPrev = Swing[pv];
  const int eo = e - o;
  if (single && outside &&
      ((rise < 0.1 * D6 && D6 < s(onPrev) - s(o)) || (cls == 2 && std::abs(DA) > Ref && D6 < 25) ||
       (3 * D6 < W && D6 < 15) || (4 * (D6 - DA) < W && D6 - DA < 18)))
    return kReject;
  // Two wide complexes in quick succession with tops and troughs at nearly the same levels are
  // taken as repeats, and this has to come before the closeness tests that could reject the
  // second.
  if (eo > 30 && troughPrev - onPrev > 30 && (o - endPrev < 60 || top - peakPrev < 88) &&
      std::abs(s(top) - s(peakPrev)) < 20 && std::abs(s(e) - s(troughPrev)) < 20 && D6 > 50 && C > 20)
    return kAccept;
  if (o <= endPrev + 2 &&
      (cls != 0 || (e - top > 30 && troughPrev - peakPrev < e - top) || eo > 50 || (e - top > 19 && top - o > 25))) {
    // The candidate overlaps the previous complex. The scan resumes at the flat spot nearest the
    // trough, where five samples fall by less than 2, so that a descent after it can trigger on
    // its own. Without such a spot it goes on from e.
    for (int p = e - 5; p >= top; --p)
      if (s(p) - s(p + 5) < 2 && p + 5 > prevScan) {
        resume = p + 5;
        break;
      }
    return kReject;
  }
  // A near neighbour has to beat the previous amplitude by about 13 percent to replace it: against
  // 100, a D6 of 110 is rejected and 120 replaces.
  if (o - endPrev < 35 && top - peakPrev < 50 && cls == 0) return D6 <= 1.13 * ampPrev ? kReject : kReplace;
  if (D6 > 120 && e - troughPrev < 40) return D6 <= 1.13 * ampPrev ? kReject : kReplace;
  if (C < 50 && eo > 65 && top - peakPrev < 70) return kReject;
  if (o - endPrev < 60 || top - peakPrev < 88) {
    // Close behind the previous complex, blunt and long candidates are rejected. A steep one, with
    // SD of 65 or more, gets past this test unless it is small against ampPrev.
    if ((SD < 65 || D6 < ampPrev / 1.4) && (C < 45 || (C < 65 && eo > 1.5 * widthPrev)) &&
        (D6 < ampPrev / 1.4 || (eo > 38 && D6 < 200) || (eo > 30 && D6 < 200 && o - endPrev < 50) ||
         (single && outside && eo > 25 && eo > 1.4 * widthPrev && D6 < ampPrev) ||
         (single && outside && eo > 20 && eo > 1.4 * widthPrev && D6 < ampPrev && 2 * D6 < swingPrev)))
      return kReject;
    if (eo > 15 && D6 < 40 && single && std::abs(DA) > 0.5 * D6 &&
        (eo > 20 || std::abs(DA) > 0.8 * D6 || top - peakPrev < 60))
      return kReject;
    // If the candidate keeps the rhythm with the complex before the previous one, a weak previous
    // one gives way. With MeanInterval = 400 a distance of 400 lies between 360 and 480, and
    // ampPrev = 20 loses to D6 = 50.
    if (single && MeanInterval > 0 && count > 1) {
      const int sincePrior = top - T.Peak[pv - 1];
      if (sincePrior > 0.9 * MeanInterval && sincePrior < 1.2 * MeanInterval &&
          (ampPrev < D6 || 2 * ampPrev < swingPrev) && (ampPrev < 26 || 2 * ampPrev < swingPrev))
        return kReplace;
    }
    if ((eo < 1.5 * widthPrev && cls == 0) || D6 > 160 || SD > 120) return kAccept;
    if ((single && SD < 65 && C < 65 && ((eo > 30 && D6 < 100) || (eo > 27 && D6 < 40) || (eo > 24 && D6 < 35))) ||
        std::abs(DA) > 0.7 * D6)
      return kReject;
    return top - peakPrev < 50 ? kReplace : kAccept;
  }
  if (single && D6 < 15 && rise < 15) return kReject;
  bool accepted = false;
  if (single) {
    // The larger deflection sets the time: top when the rise exceeds the depth below the onset,
    // otherwise e. Slopes and corners are taken from the flanks on both sides of that point.
    int anchor;
    double slope1, slope2, c1, c2;
    if (s(o) - s(e) < rise) {
      anchor = top, slope1 = ratio(rise, top - o), slope2 = ratio(D6, e - top), c1 = curvature(o), c2 = curvature(e);
    } else {
      anchor = e, slope1 = ratio(D6, e - top), slope2 = ratio(s(o) - s(e), f - e), c1 = curvature(top), c2 = curvature(f);
    }
    // Distance, one steep flank and one sharp corner must come together. Failing here is no
    // rejection; the tests below still decide.
    accepted = (anchor - peakPrev > 100 || (MeanInterval > 0 && anchor - peakPrev > MeanInterval - 20)) &&
               (slope1 > 2.3 || slope2 > 2.3) && (std::abs(c1) > 13 || std::abs(c2) > 13);
  }
  // A flat start of a long complex is trimmed.
  if (eo > 30 || eo > 1.5 * widthPrev) {
    while (o < top - 4 && std::abs(s(o) - s(o + 1)) < 2) ++o;
    while (o < top - 5 && std::abs(s(o) - s(o + 2)) < 4) o += 2;
  }
  // Returned after the trimming, so that an accepted complex gets the tighter onset too. eo2
  // measures the length again for the same reason.
  if (accepted) return kAccept;
  const int eo2 = e - o;
  if (top - peakPrev < 100 && cls == 2) return kReject;
  if (top - peakPrev < 100 && eo2 > 1.5 * widthPrev && ((eo2 > 38 && D6 < 200) || (eo2 > 25 && D6 < ampPrev / 1.3)))
    return kReject;
  if (top - peakPrev < 125 && eo2 > 2 * widthPrev && eo2 > 50 && D6 < 100 && D6 < ampPrev / 1.3) return kReject;
  if (single && top - peakPrev < 100 && (D6 < ampPrev / 3.0 || (SD < ampPrev / 3.0 && cls != 0))) return kReject;
  return kAccept;
}

void ComplexSearch::FindComplexes(int kind, int from) {
  auto& T = Complexes[static_cast<std::size_t>(Lead)];
  const int limit = s(0);
  const int margin = kind == kAmplitudePass ? 100 : 20;
  // In a redetection count starts at the neighbour before the open slot. After a hit it is the
  // slot itself, and later candidates compete with that hit.
  int count = kind == kRedetection ? RedetectSlot - 1 : 0;
  bool stored = false;
  int guard = 0, prevScan = kind == kRedetection ? from : 20;
  int i = kind == kRedetection ? from : 20;
  // A redetection leaves the count alone, because insertComplex has already counted the open slot.
  if (kind != kRedetection) ComplexCount[static_cast<std::size_t>(Lead)] = 0;

  while (i < limit - margin) {
    const int d = s(i) - s(i + 5);
    if (d >= 651) {
      i += 10;
      continue;
    }
    // A lone lead triggers at 4, a group of several leads at 12. A redetection uses 4 within 20
    // samples of the beat and 7 further away.
    int threshold = 4;
    if (kind != kRedetection && GroupLeads > 1) threshold = 12;
    if (kind == kRedetection && std::abs(i - RedetectBeat) > 20) threshold = 7;
    if (d < threshold) {
      ++i;
      continue;
    }
    const bool prevExists = kind == kRedetection ? stored : count > 0;
    Candidate c;
    const bool whole = delineate(c, i, guard, count, prevExists);
    int resume = 0;
    int outcome = 0;
    if (whole) {
      bool rejected = false;
      shapeMeasures(c, kind, count, prevExists, rejected);
      if (!rejected) outcome = decide(c, kind, count, prevExists, resume, prevScan);
    }
    // A replacement is let through even when the list is full, because it takes no new slot.
    if (outcome != 0 && (outcome == 2 || count < kMaxComplexes)) {
      if (kind == kRedetection) {
        count = RedetectSlot;
      } else {
        // Stepping back and then forward lands on the slot of the previous complex, which is
        // overwritten.
        if (outcome == 2 && count > 0) --count;
        ++count;
      }
      const auto k = static_cast<std::size_t>(count);
      T.Peak[k] = c.P;
      T.Amplitude[k] = c.D6;
      T.Trough[k] = c.hasFirstTrough && c.firstTrough > c.P && s(c.firstTrough) < s(c.e) ? c.firstTrough : c.e;
      T.Onset[k] = c.o;
      T.End[k] = c.f;
      T.Width[k] = c.f - c.o;
      // RiseAmp is the height above the onset level, FallAmp the rest below it. Onset 10, peak 60
      // and trough -20 give D6 = 80, RiseAmp = 50 and FallAmp = 30.
      T.RiseAmp[k] = std::max(0, s(c.P) - s(c.o));
      T.FallAmp[k] = std::max(0, c.D6 - T.RiseAmp[k]);
      // Swing is indexed by complex and not by lead, so it describes the lead scanned last and has
      // to be read before the next pass.
      Swing[k] = c.W;
      stored = true;
      if (kind != kRedetection) ComplexCount[static_cast<std::size_t>(Lead)] = count;
      if (kind == kAmplitudePass && count >= 15) return;
    }
    // The scan goes on from the trough (at least five past the trigger), or
    // from a resume point beyond the trough of the candidate before, so the
    // troughs grow at least every second candidate and the pass ends.
    const int next = resume > 0 ? resume : c.e;
    prevScan = c.e;
    // Limits how far the next top may climb back. A resume point lies below guard, so a trigger
    // right there is not walked back at all.
    guard = c.e + 1;
    i = next;
  }
}

// ---- matching across leads ----

int ComplexSearch::referencePoint(int L, int k) const {
  // The side with the larger amplitude gives the time of the complex; a tie gives the peak.
  const auto& T = Complexes[static_cast<std::size_t>(L)];
  return T.RiseAmp[static_cast<std::size_t>(k)] < T.FallAmp[static_cast<std::size_t>(k)] ? T.Trough[static_cast<std::size_t>(k)]
                                                                                          : T.Peak[static_cast<std::size_t>(k)];
}

int ComplexSearch::votingPoint(int L, int k) const {
  // Same choice as referencePoint except on a tie, which gives the trough here.
  const auto& T = Complexes[static_cast<std::size_t>(L)];
  return T.FallAmp[static_cast<std::size_t>(k)] < T.RiseAmp[static_cast<std::size_t>(k)] ? T.Peak[static_cast<std::size_t>(k)]
                                                                                          : T.Trough[static_cast<std::size_t>(k)];
}

// The first complex of lead u without a beat that lies within the tolerance
// of T, nearer to T than to the source's next complex and than its own
// successor; 0 when none.
int ComplexSearch::matchingComplex(int u, int T, int next, bool lastOfSource) const {
  const int n = ComplexCount[static_cast<std::size_t>(u)];
  const auto& cx = Complexes[static_cast<std::size_t>(u)];
  for (int k = 1; k <= n; ++k) {
    // A complex that already belongs to a beat cannot vote for another.
    if (cx.BeatNo[static_cast<std::size_t>(k)] != 0) continue;
    const int mu = votingPoint(u, k);
    if (std::abs(mu - T) >= kMatchTolerance) continue;
    // For the last complex of the source, next is just a filler 0, so the comparison is left out.
    if (!lastOfSource && std::abs(mu - T) >= std::abs(mu - next)) continue;
    if (k < n && std::abs(mu - T) >= std::abs(votingPoint(u, k + 1) - T)) continue;
    return k;
  }
  return 0;
}

void ComplexSearch::amplitudePass(const Filterer& f, int L) {
  RefAmplitude[static_cast<std::size_t>(L)] = 0;
  Lead = L;
  LoadSignal(f.Samples[static_cast<std::size_t>(L)], f.SignalLength, f.Seconds * f.Rate);
  // Has to follow LoadSignal, which keeps the old limit. The value stays in force for the main
  // pass.
  Signal[0] = f.SampleCount - 4;
  MeanInterval = 0;
  FindComplexes(kAmplitudePass);
  const auto& T = Complexes[static_cast<std::size_t>(L)];
  int m1 = 0, m2 = 0, m3 = 0;
  for (int k = 1; k <= ComplexCount[static_cast<std::size_t>(L)]; ++k) {
    const int a = T.Amplitude[static_cast<std::size_t>(k)];
    if (a > m1) {
      m3 = m2, m2 = m1, m1 = a;
    } else if (a > m2) {
      m3 = m2, m2 = a;
    } else if (a > m3) {
      m3 = a;
    }
  }
  // The third largest amplitude is not set by two outliers, but a tiny one gives way to the
  // second: 90, 80 and 10 give 80, since 10 < 30 and 50 < 80. With just two complexes m3 is 0 and
  // m2 steps in.
  if (m3 < 30 && 5 * m3 < m2) m3 = m2;
  SecondAmp[static_cast<std::size_t>(L)] = m2;
  RefAmplitude[static_cast<std::size_t>(L)] = m3;
}

// Single-lead groups: the reference amplitude and the mean interval from the
// complexes of the amplitude pass that keep to the rhythm.
void ComplexSearch::rhythmTest(int L) {
  const auto& T = Complexes[static_cast<std::size_t>(L)];
  const int n = ComplexCount[static_cast<std::size_t>(L)];
  auto at = [](const auto& a, int k) { return a[static_cast<std::size_t>(k)]; };
  std::array<std::int32_t, kMaxComplexes + 2> interval{};
  // The first entry is the distance from the start of the data. It can enter the first mean, but
  // the second mean counts from k = 2.
  interval[1] = at(T.Peak, 1);
  long long sum = 0;
  int counted = 0;
  for (int k = 2; k <= n; ++k) {
    interval[static_cast<std::size_t>(k)] = at(T.Peak, k) - at(T.Peak, k - 1);
    const double r = ratio(interval[static_cast<std::size_t>(k - 1)], interval[static_cast<std::size_t>(k)]);
    if (r > 0.8 && r < 1.2) sum += interval[static_cast<std::size_t>(k - 1)], ++counted;
  }
  const int mean0 = counted ? nearest(double(sum) / counted) : 0;
  // Capped at 90: a mean of 80 gives 76, a mean of 400 gives 90. Without any regular pair it is 0.
  const int floorInterval = 0.95 * mean0 >= 90 ? 90 : nearest(0.95 * mean0);
  int smallest = 1000;
  long long sum2 = 0;
  int counted2 = 0;
  // The last complex is left out, since the tests need the interval and the onset that follow.
  for (int k = 1; k <= n - 1; ++k) {
    const int ik = interval[static_cast<std::size_t>(k)], ik1 = interval[static_cast<std::size_t>(k + 1)];
    const int amp = at(T.Amplitude, k), riseA = at(T.RiseAmp, k), fallA = at(T.FallAmp, k);
    const int on = at(T.Onset, k), pk = at(T.Peak, k), tr = at(T.Trough, k), en = at(T.End, k);
    if (!(ik > floorInterval && ik1 > floorInterval && (riseA > 14 || fallA > 14))) continue;
    // Held as float to match the constants: 23 over 10 rounds to the same float as 2.3f and
    // passes.
    float slope1, slope2;
    double c1, c2;
    if (fallA < riseA) {
      slope1 = float(ratio(riseA, pk - on)), slope2 = float(ratio(amp, tr - pk)), c1 = curvature(on), c2 = curvature(tr);
    } else {
      slope1 = float(ratio(amp, tr - pk)), slope2 = float(ratio(fallA, en - tr)), c1 = curvature(pk), c2 = curvature(en);
    }
    if (!(slope1 >= 2.3f || slope2 >= 2.3f || amp > 39 || std::abs(c1) > 7 || std::abs(c2) > 7)) continue;
    if (!(std::abs(s(on) - s(en)) <= 0.8 * amp || amp > 39)) continue;
    const int onPrev = k > 1 ? at(T.Onset, k - 1) : 0, onNext = at(T.Onset, k + 1);
    // The fall per sample from one onset to the next. Beyond 1 in either direction the baseline
    // moves too much for the complex to serve as a reference.
    const double before = k == 1 || onPrev < 1 || on == onPrev ? 0.0 : double(s(onPrev) - s(on)) / (on - onPrev);
    const double after = onNext <= on ? 0.0 : double(s(onNext) - s(on)) / (onNext - on);
    if (std::abs(before) > 1 || std::abs(after) > 1) continue;
    if (Swing[static_cast<std::size_t>(k)] > 3 * amp) continue;
    // Skips a small, narrow complex squeezed between larger ones: with mean0 = 400, intervals of
    // 190 and 210 add up to 400, which is below 480.
    if (k >= 2 && mean0 > 0 && ik + ik1 < 1.2 * mean0 && amp < 50 && amp < at(T.Amplitude, k - 1) &&
        amp < at(T.Amplitude, k + 1) && en - on < 18)
      continue;
    smallest = std::min(smallest, amp);
    const double r = ratio(ik, ik1);
    if (k >= 2 && r > 0.8 && r < 1.2) sum2 += ik, ++counted2;
  }
  auto& ref = RefAmplitude[static_cast<std::size_t>(L)];
  // The smallest amplitude that passed becomes the reference. If none did, the value from the
  // amplitude pass stays.
  if (smallest < 1000) ref = smallest;
  ref = std::min(ref, SecondAmp[static_cast<std::size_t>(L)]);
  MeanInterval = counted2 ? nearest(double(sum2) / counted2) : 0;
}

void ComplexSearch::rankLeads(const std::vector<int>& leads, int g) {
  auto& rank = LeadRank[static_cast<std::size_t>(g)];
  rank.fill(0);
  std::vector<bool> placed(leads.size(), false);
  for (std::size_t j = 1; j <= leads.size(); ++j) {
    // Starting at 0 and comparing with <= ranks leads without amplitude too, behind the others,
    // and puts the later of two equal leads first.
    int best = 0;
    std::size_t chosen = leads.size();
    for (std::size_t u = 0; u < leads.size(); ++u) {
      if (placed[u]) continue;
      const auto L = static_cast<std::size_t>(leads[u]);
      if (best <= RiseRef[L]) best = RiseRef[L], chosen = u;
      if (best <= FallRef[L]) best = FallRef[L], chosen = u;
    }
    if (chosen == leads.size()) break;
    placed[chosen] = true;
    // Ranks count from 1. Unfilled slots stay 0, which completeBeats takes as no lead.
    rank[j] = leads[chosen];
  }
}

bool ComplexSearch::chooseReferenceLeads(int g, int groupLeads) {
  const auto& rank = LeadRank[static_cast<std::size_t>(g)];
  int m = std::min(groupLeads, 3);
  while (m > 0 && RiseRef[static_cast<std::size_t>(rank[static_cast<std::size_t>(m)])] == 0 &&
         FallRef[static_cast<std::size_t>(rank[static_cast<std::size_t>(m)])] == 0)
    --m;
  if (m == 0) return false;
  const auto first = static_cast<std::size_t>(rank[1]);
  const int top = std::max(RiseRef[first], FallRef[first]);
  int a = 0, b = 0;
  for (int p = 1; p <= m; ++p) {
    const int u = rank[static_cast<std::size_t>(p)];
    const auto U = static_cast<std::size_t>(u);
    // Leads at or below 45 percent of the strongest are passed over. Of the others, the one with
    // the most complexes becomes A and the next B; on equal counts the higher rank stays.
    if (!(RiseRef[U] > 0.45 * top || FallRef[U] > 0.45 * top)) continue;
    if (a == 0) {
      a = u;
    } else if (ComplexCount[U] > ComplexCount[static_cast<std::size_t>(a)]) {
      b = a, a = u;
    } else if (b == 0 || ComplexCount[U] > ComplexCount[static_cast<std::size_t>(b)]) {
      b = u;
    }
  }
  ReferenceA = a;
  // With a single suitable lead both references are the same, and mergeBeats then moves i and j in
  // step.
  ReferenceB = b == 0 ? a : b;
  return true;
}

void ComplexSearch::mergeBeats(const Filterer& f, const std::vector<int>& leads, int g) {
  GroupBeats.fill(0);
  auto& beats = GroupBeatCount[static_cast<std::size_t>(g)];
  beats = 0;
  const int a = ReferenceA, b = ReferenceB;
  const int na = ComplexCount[static_cast<std::size_t>(a)], nb = ComplexCount[static_cast<std::size_t>(b)];
  const int groupLeads = static_cast<int>(leads.size());
  int i = 1, j = 1;
  // Takes the earlier point of the two lists each time. Points closer than kMatchTolerance advance
  // both indices, so a complex seen in both leads yields one candidate beat.
  while (i <= na && j <= nb) {
    const int pa = referencePoint(a, i), pb = referencePoint(b, j);
    int source, last, next, T;
    if (pb < pa) {
      if (std::abs(pa - pb) < kMatchTolerance) ++i;
      source = b, last = j, next = j < nb ? referencePoint(b, j + 1) : 0, T = pb;
      ++j;
    } else {
      if (std::abs(pa - pb) < kMatchTolerance) ++j;
      source = a, last = i, next = i < na ? referencePoint(a, i + 1) : 0, T = pa;
      ++i;
    }
    const bool lastOfSource = last == ComplexCount[static_cast<std::size_t>(source)];
    int votes = 0;
    for (int u : leads) {
      // The source does not vote for its own complex, except in a lone lead, where no other vote
      // could come.
      if (u == source && groupLeads != 1) continue;
      if (matchingComplex(u, T, next, lastOfSource)) ++votes;
    }
    // Beat numbers are given out after the vote has passed, so a failed candidate leaves its
    // complexes free for a later one.
    if (votes < f.MinVotes || beats >= kMaxBeats) continue;
    ++beats;
    GroupBeats[static_cast<std::size_t>(beats)] = T;
    for (int u : leads)
      if (const int k = matchingComplex(u, T, next, lastOfSource))
        Complexes[static_cast<std::size_t>(u)].BeatNo[static_cast<std::size_t>(k)] = beats;
  }
  // The gaps between beats.
  m_gap.fill(0);
  long long sum = 0;
  int counted = 0;
  for (int k = 1; k <= beats - 1; ++k) {
    if (GroupBeats[static_cast<std::size_t>(k)] > 0 && GroupBeats[static_cast<std::size_t>(k + 1)] > 0) {
      // Slot k is the distance from beat k to beat k + 1; completeBeats uses it to find room for a
      // missing beat.
      m_gap[static_cast<std::size_t>(k)] = GroupBeats[static_cast<std::size_t>(k + 1)] - GroupBeats[static_cast<std::size_t>(k)];
      sum += m_gap[static_cast<std::size_t>(k)], ++counted;
    }
  }
  m_meanGap = counted ? nearest(double(sum) / counted) : 0;
}

// Needs at between 1 and n + 1 and room for one more, which completeBeats checks. Swing is not
// shifted; with several leads, the case in which this is called, its values are 0.
void ComplexSearch::insertComplex(int L, int at) {
  auto& T = Complexes[static_cast<std::size_t>(L)];
  auto& n = ComplexCount[static_cast<std::size_t>(L)];
  for (auto* field : {&T.Onset, &T.Peak, &T.Trough, &T.End, &T.RiseAmp, &T.Amplitude, &T.FallAmp, &T.Width, &T.BeatNo})
    std::copy_backward(field->begin() + at, field->begin() + n + 1, field->begin() + n + 2);
  ++n;
  T.clear(at);
}

// Later entries move down one slot, so a loop that erases has to run from the highest index to the
// lowest.
void ComplexSearch::eraseComplex(int L, int at) {
  auto& T = Complexes[static_cast<std::size_t>(L)];
  auto& n = ComplexCount[static_cast<std::size_t>(L)];
  for (auto* field : {&T.Onset, &T.Peak, &T.Trough, &T.End, &T.RiseAmp, &T.Amplitude, &T.FallAmp, &T.Width, &T.BeatNo})
    std::copy(field->begin() + at + 1, field->begin() + n + 1, field->begin() + at);
  T.clear(n);
  --n;
}

void ComplexSearch::completeBeats(const Filterer& f, const std::vector<int>& leads, int g) {
  auto& beats = GroupBeatCount[static_cast<std::size_t>(g)];
  const auto& rank = LeadRank[static_cast<std::size_t>(g)];
  const int groupLeads = static_cast<int>(leads.size());
  // Compares the peak itself, not the reference or voting point.
  auto peakNear = [&](int u, int k, int T) {
    const auto& cx = Complexes[static_cast<std::size_t>(u)];
    return cx.BeatNo[static_cast<std::size_t>(k)] == 0 && std::abs(cx.Peak[static_cast<std::size_t>(k)] - T) < kMatchTolerance;
  };
  // Beats the best leads see with few others, where the rhythm leaves a gap.
  for (int p = 1; p <= std::min(f.ScanLeads, groupLeads); ++p) {
    const int L = rank[static_cast<std::size_t>(p)];
    if (L == 0) continue;
    for (int k = 1; k <= ComplexCount[static_cast<std::size_t>(L)]; ++k) {
      const auto& cx = Complexes[static_cast<std::size_t>(L)];
      if (cx.BeatNo[static_cast<std::size_t>(k)] != 0) continue;
      const int T = referencePoint(L, k);
      int v = 0;
      for (int u : leads) {
        if (u == L) continue;
        for (int j = 1; j <= ComplexCount[static_cast<std::size_t>(u)]; ++j) v += peakNear(u, j, T);
      }
      // More than MinVotes near peaks are enough alone. Weaker support, from ReferenceA or with
      // exactly MinVotes, needs a long gap: at a mean of 400 the bound is 680, so 750 passes and
      // 600 does not.
      bool add = v > f.MinVotes;
      if (!add && ((L == ReferenceA && (v > 0 || f.CoveredLeads < 12)) || v == f.MinVotes)) {
        int q = 0;
        for (int r = 1; r <= beats; ++r)
          if (GroupBeats[static_cast<std::size_t>(r)] > 0 && GroupBeats[static_cast<std::size_t>(r)] < cx.Peak[static_cast<std::size_t>(k)]) q = r;
        add = q > 0 && m_gap[static_cast<std::size_t>(q)] > 1.7 * m_meanGap;
      }
      if (!add || beats >= kMaxBeats) continue;
      int at = 1;
      while (at <= beats && GroupBeats[static_cast<std::size_t>(at)] <= T) ++at;
      // Keeps GroupBeats in time order. Beat numbers from at upward are raised before the new
      // number is given out, or the complexes of the new beat would be raised with them.
      std::copy_backward(GroupBeats.begin() + at, GroupBeats.begin() + beats + 1, GroupBeats.begin() + beats + 2);
      GroupBeats[static_cast<std::size_t>(at)] = T;
      ++beats;
      for (int u : leads) {
        auto& ux = Complexes[static_cast<std::size_t>(u)];
        for (int j = 1; j <= ComplexCount[static_cast<std::size_t>(u)]; ++j)
          if (ux.BeatNo[static_cast<std::size_t>(j)] >= at) ++ux.BeatNo[static_cast<std::size_t>(j)];
      }
      for (int u : leads)
        for (int j = 1; j <= ComplexCount[static_cast<std::size_t>(u)]; ++j)
          if (peakNear(u, j, T)) Complexes[static_cast<std::size_t>(u)].BeatNo[static_cast<std::size_t>(j)] = at;
    }
  }
  // Complexes of no beat go.
  for (int u : leads)
    for (int k = ComplexCount[static_cast<std::size_t>(u)]; k >= 1; --k)
      if (Complexes[static_cast<std::size_t>(u)].BeatNo[static_cast<std::size_t>(k)] == 0) eraseComplex(u, k);
  // A beat a lead lacks is searched again in a window around it.
  const int N = f.SampleCount;
  for (int q = 1; q <= beats; ++q) {
    for (int u : leads) {
      auto& cx = Complexes[static_cast<std::size_t>(u)];
      auto& n = ComplexCount[static_cast<std::size_t>(u)];
      bool has = false;
      int at = n + 1;
      for (int k = 1; k <= n; ++k) {
        if (cx.BeatNo[static_cast<std::size_t>(k)] == q) has = true;
        if (cx.BeatNo[static_cast<std::size_t>(k)] > q && at == n + 1) at = k;
      }
      if (has || n >= kMaxComplexes) continue;
      // The entry is made before the search and stays if nothing is found. FindComplexes fills in
      // the measures but leaves BeatNo alone.
      insertComplex(u, at);
      cx.BeatNo[static_cast<std::size_t>(at)] = q;
      RefAmplitude[static_cast<std::size_t>(u)] = 0;
      const int beat = GroupBeats[static_cast<std::size_t>(q)];
      // The window is narrowed to stay 40 samples from the neighbouring peaks. For a beat at 1000
      // with peaks at 950 and 1080 it shrinks from 975..1060 to 990..1040.
      int from = std::max(beat - 25, 7), to = std::min(beat + 60, N - 4);
      if (at > 1) from = std::max(from, cx.Peak[static_cast<std::size_t>(at - 1)] + 40);
      if (at < n && cx.Peak[static_cast<std::size_t>(at + 1)] > 0) to = std::min(to, cx.Peak[static_cast<std::size_t>(at + 1)] - 40);
      if (from >= to) continue;
      Lead = u;
      LoadSignal(f.Samples[static_cast<std::size_t>(u)], f.SignalLength, f.Seconds * f.Rate);
      // Set after LoadSignal, which would keep the limit of the search before. Triggers must lie
      // more than 20 samples below it.
      Signal[0] = to;
      RedetectBeat = beat;
      RedetectSlot = at;
      FindComplexes(kRedetection, from);
    }
  }
}

void ComplexSearch::DetectComplexes(Filterer& f, int g) {
  const std::vector<int> leads = f.GroupLeadList(g).value_or(std::vector<int>{});
  GroupLeads = std::max(1, static_cast<int>(leads.size()));
  for (int L : leads) {
    ComplexCount[static_cast<std::size_t>(L)] = 0;
    Complexes[static_cast<std::size_t>(L)] = LeadComplexes{};
    // Cleared up front, so the early returns below leave no complexes of a previous run.
    f.Complexes[static_cast<std::size_t>(L)].clear();
  }
  Swing.fill(0);
  GroupBeatCount[static_cast<std::size_t>(g)] = 0;
  // The amplitude pass and the main pass of each lead.
  for (int L : leads) {
    amplitudePass(f, L);
    // Reads the slots and Swing values of the amplitude pass, so it has to come before they are
    // cleared. With several leads MeanInterval stays 0.
    if (GroupLeads == 1) rhythmTest(L);
    for (int k = 1; k <= 15; ++k) Complexes[static_cast<std::size_t>(L)].clear(k), Swing[static_cast<std::size_t>(k)] = 0;
    // Works on the Signal, limit and Lead that amplitudePass has set.
    FindComplexes(kMainPass);
    const auto& T = Complexes[static_cast<std::size_t>(L)];
    std::vector<int> rises, falls;
    for (int k = 1; k <= ComplexCount[static_cast<std::size_t>(L)]; ++k)
      if (T.Peak[static_cast<std::size_t>(k)] < 2500) rises.push_back(T.RiseAmp[static_cast<std::size_t>(k)]), falls.push_back(T.FallAmp[static_cast<std::size_t>(k)]);
    // The third largest value keeps two outliers from setting a lead's rank. Fewer than three
    // complexes give 0, which bars the lead from being a reference.
    auto third = [](std::vector<int>& v) {
      if (v.size() < 3) return 0;
      std::nth_element(v.begin(), v.begin() + 2, v.end(), std::greater<>());
      return v[2];
    };
    RiseRef[static_cast<std::size_t>(L)] = third(rises);
    FallRef[static_cast<std::size_t>(L)] = third(falls);
  }
  if (leads.empty()) {
    f.NoComplexes = 1;
    return;
  }
  // Ranking, reference leads, beats and their completion.
  rankLeads(leads, g);
  if (!chooseReferenceLeads(g, static_cast<int>(leads.size()))) {
    f.NoComplexes = 1;
    return;
  }
  mergeBeats(f, leads, g);
  // A lone lead skips this step, so its complexes without a beat are kept and handed out too.
  if (leads.size() != 1) completeBeats(f, leads, g);

  f.GroupBeatCount[static_cast<std::size_t>(g)] = GroupBeatCount[static_cast<std::size_t>(g)];
  for (int L : leads) {
    const auto& T = Complexes[static_cast<std::size_t>(L)];
    auto& out = f.Complexes[static_cast<std::size_t>(L)];
    for (int k = 1; k <= ComplexCount[static_cast<std::size_t>(L)]; ++k)
      out.push_back({T.Onset[static_cast<std::size_t>(k)], T.Peak[static_cast<std::size_t>(k)], T.End[static_cast<std::size_t>(k)]});
  }
}

}  // namespace talvesk::trace
