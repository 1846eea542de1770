// Mean swing of a stretch's fast oscillations (tremor grading).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "PreparationFixtures.h"
#include "analysis/SegmentExtrema.h"

namespace talvesk::analysis {
namespace {

using Shape = std::function<int(int)>;  // value at 0-based position i

// Triangle of the given period and peak-to-peak height, starting at its bottom.
Shape triangle(int period, int height) {
  return [=](int i) {
    const int ph = i % period, half = period / 2;
    return ph <= half ? height * ph / half : height * (period - ph) / half;
  };
}

// Sawtooth rising over `up` samples and falling over `down` samples.
Shape sawtooth(int up, int down, int height) {
  return [=](int i) {
    const int ph = i % (up + down);
    return ph <= up ? static_cast<int>(std::lround(height * ph / double(up)))
                    : static_cast<int>(std::lround(height * (up + down - ph) / double(down)));
  };
}

struct ExtremaCase {
  std::string name;
  Shape shape;
  int length;      // samples of the lead
  int first, last; // the stretch
  int mode;
  int expected;
};
void PrintTo(const ExtremaCase& c, std::ostream* os) { *os << c.name; }

class SegmentExtremaCases : public ::testing::TestWithParam<ExtremaCase> {};

TEST_P(SegmentExtremaCases, MeanSwing) {
  const auto& c = GetParam();
  std::vector<int> samples(static_cast<std::size_t>(c.length));
  for (int i = 0; i < c.length; ++i) samples[static_cast<std::size_t>(i)] = c.shape(i);
  auto wa = test::areaWithLead(samples);
  wa->SegmentSwingMean = 99;
  CountSegmentExtrema(*wa, c.first, c.last, 1, c.mode);
  EXPECT_EQ(wa->SegmentSwingMean, c.expected);
}

const Shape kRamp = [](int i) { return 3 * i; };
const Shape kCosine = [](int i) { return static_cast<int>(std::lround(10 * std::cos(2 * std::numbers::pi * i / 10))); };
// Empty samples, then the triangle.
const Shape kEmptyThenTriangle = [](int i) { return i < 12 ? -32000 : triangle(10, 20)(i - 12); };
// 70 waves of height 20, except that every wave after the 60th is 60 high:
// only the first 60 extremum pairs are looked at.
const Shape kManyWaves = [](int i) { return triangle(10, i < 600 ? 20 : 60)(i); };

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentExtremaCases,
    ::testing::Values(
        ExtremaCase{"ShortStretch", triangle(10, 20), 200, 1, 30, 0, 0},
        ExtremaCase{"StraightRamp", kRamp, 200, 1, 150, 0, 0},
        ExtremaCase{"TriangleMode0", triangle(10, 20), 200, 1, 101, 0, 20},
        ExtremaCase{"TriangleMode1", triangle(10, 20), 200, 1, 101, 1, 20},
        ExtremaCase{"CosineMode0", kCosine, 200, 1, 101, 0, 20},
        ExtremaCase{"CosineMode1", kCosine, 200, 1, 101, 1, 20},
        // Falls of 22 samples: left out in mode 0 (only the rises count, so
        // the mean over rise and fall is half), whole in mode 1.
        ExtremaCase{"SlowFallsMode0", sawtooth(3, 22, 20), 400, 1, 301, 0, 10},
        ExtremaCase{"SlowFallsMode1", sawtooth(3, 22, 20), 400, 1, 301, 1, 20},
        // Falls of 17 samples are halved in mode 0.
        ExtremaCase{"HalvedFallsMode0", sawtooth(3, 17, 20), 400, 1, 301, 0, 15},
        ExtremaCase{"LeadingEmptySamples", kEmptyThenTriangle, 200, 1, 113, 0, 20},
        ExtremaCase{"OnlySixtyPairs", kManyWaves, 800, 1, 760, 0, 20},
        ExtremaCase{"FlatStretch", [](int) { return 5; }, 200, 1, 150, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(SegmentExtrema, StretchOutsideTheLeadIsCutToIt) {
  std::vector<int> samples(300);
  for (int i = 0; i < 300; ++i) samples[static_cast<std::size_t>(i)] = triangle(10, 20)(i);
  auto wa = test::areaWithLead(samples);
  CountSegmentExtrema(*wa, 1, 100, 1, 0);
  const auto inside = wa->SegmentSwingMean;
  EXPECT_GT(inside, 0);
  CountSegmentExtrema(*wa, -50, 100, 1, 0);
  EXPECT_EQ(wa->SegmentSwingMean, inside);
  CountSegmentExtrema(*wa, 14000, 16000, 1, 0);  // beyond the samples: a flat row of zeros
  EXPECT_EQ(wa->SegmentSwingMean, 0);
}

// The rule by hand: walkers that count patience sample by sample and step
// over empty samples, then the swings of the pairs.
int swingMeanByHand(const std::vector<int>& x0, int first, int last, int mode) {
  auto x = [&](int i) { return x0[static_cast<std::size_t>(i - 1)]; };
  auto walk = [&](int p, bool minimum) {
    int best = p, bestValue = x(p), q = p, patience = 0, value = bestValue;
    while (q < last - 2 && (best == p || (patience <= 3 && (minimum ? value < bestValue + 3 : value > bestValue - 3)))) {
      value = x(++q);
      if (value <= kNoSample) continue;
      ++patience;
      if (minimum ? value < bestValue || (value == bestValue && q - p < 6) : value > bestValue) {
        best = q;
        bestValue = value;
        patience = 0;
      }
    }
    return best;
  };
  int maxPos[61] = {}, minPos[61] = {}, rise[61] = {}, fall[61] = {};
  int p = first;
  while (x(p) == kNoSample && p < last) ++p;
  minPos[0] = walk(p, true);
  int k = 1;
  for (;; ++k) {
    maxPos[k] = walk(minPos[k - 1], false);
    if (maxPos[k] == minPos[k - 1]) break;
    minPos[k] = walk(maxPos[k], true);
    if (minPos[k] == maxPos[k]) break;
    rise[k] = x(maxPos[k]) - x(minPos[k - 1]);
    fall[k] = x(maxPos[k]) - x(minPos[k]);
    if (k == 60 || minPos[k] > last - 6) break;
  }
  const int count = k;
  if (count < 3) return 0;
  int largestAt = 1, largest = rise[1];
  for (int j = 1; j <= count; ++j) {
    if (rise[j] > largest) largest = rise[j], largestAt = j;
    if (fall[j] > largest) largest = fall[j], largestAt = j;
  }
  maxPos[largestAt] = rise[largestAt] = fall[largestAt] = 0;
  auto discount = [&](int& swing, int duration) {
    if (duration >= (mode == 1 ? 40 : 20)) swing = 0;
    else if (duration > (mode == 1 ? 30 : 15)) swing = static_cast<int>(std::nearbyint(swing / 2.0));
  };
  for (int j = 1; j <= count; ++j) {
    discount(fall[j], minPos[j] - maxPos[j]);
    discount(rise[j], maxPos[j] - minPos[j - 1]);
  }
  int counted = 0, sum = 0;
  for (int j = 1; j <= count; ++j) {
    if (rise[j] >= 2 || fall[j] >= 2 || (rise[j] >= 1 && fall[j] >= 1)) ++counted, sum += rise[j] + fall[j];
  }
  if (counted < 2 || (counted + 1.0) / (last - first) < 0.04) return 0;
  return static_cast<int>(std::nearbyint(static_cast<std::int16_t>(sum) / (2.0 * counted)));
}

// The walk's swing mean over first..last of lead 1 of `wa`, whose samples are
// `samples`, against the rule by hand.
void expectRuleByHand(WorkArea& wa, const std::vector<int>& samples, int first, int last, int mode) {
  CountSegmentExtrema(wa, first, last, 1, mode);
  EXPECT_EQ(wa.SegmentSwingMean, swingMeanByHand(samples, first, last, mode));
}

// Noisy stretches with plateaus, ties near the walk's start and, in some,
// empty samples scattered in them, against the rule by hand.
TEST(SegmentExtrema, NoisyStretchesFollowTheRuleByHand) {
  test::TestRandom random(777);
  auto next = [&random](int range) { return random.next(range); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<int> samples(400);
    int level = 0;
    for (auto& v : samples) {
      level += next(9) - 4;
      v = level + (next(4) == 0 ? next(7) - 3 : 0);
    }
    if (round % 3 == 0)
      for (int e = next(6); e > 0; --e) samples[static_cast<std::size_t>(next(400))] = next(2) ? kNoSample : -32768;
    const int first = 1 + next(100), last = first + 30 + next(250);
    const int mode = round % 2;
    auto wa = test::areaWithLead(samples);
    expectRuleByHand(*wa, samples, first, last, mode);
  }
}


// Swings of 0, 1 and 2 samples' worth, where a pair only just counts or does
// not: waves of height 1 or 2 with plateaus, some slow enough to be halved,
// against the rule by hand (a pair counts with a swing of 2, or two of 1).
TEST(SegmentExtrema, SmallestSwingsCountByTheRuleByHand) {
  const std::vector<std::vector<int>> waves = {
      {0, 1},                       // rise 1, fall 1
      {0, 0, 1, 1},                 // the same on plateaus
      {0, 2, 2, 2},                 // rise 2, fall 2
      {0, 1, 0, 2, 1, 2},           // rises and falls of 1 and 2 mixed
      {0, 1, 1, 1, 1, 1, 1, 1, 1},  // slow rises and falls of 1: halved in mode 0
      {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1},
  };
  for (std::size_t w = 0; w < waves.size(); ++w) {
    std::vector<int> samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = waves[w][i % waves[w].size()];
    auto wa = test::areaWithLead(samples);
    for (const int mode : {0, 1}) {
      SCOPED_TRACE("wave " + std::to_string(w) + " mode " + std::to_string(mode));
      expectRuleByHand(*wa, samples, 3, 250, mode);
    }
  }
}

// A walk takes the four samples after its best without testing the end
// while they lie at or before it, and walks the rest sample by sample. Waves
// whose next best lies 1 to 4 samples on, or past a sample 2 or 3 off the
// best (near, or not), with ties within and beyond 6 samples of a walk's
// start, and stretches ending at every place of a wave, so that a best falls
// at each distance from the end: against the rule by hand.
TEST(SegmentExtrema, WalksNearTheirEndFollowTheRuleByHand) {
  const std::vector<std::vector<int>> waves = {
      {0, 10, 9, 8, 11, 20, 18, 19, 17, 21},             // a next best 1 to 3 samples on
      {0, 2, 1, 2, -1, 30, 28, 29, 28, 31, 10},          // one 4 samples on
      {0, 2, 2, 2, 2, -1, 30, 28, 28, 28, 28, 31},       // one 5 samples on: too late
      {0, 3, 1, 2, 0, 30, 27, 29, 28, 33},               // samples 2 and 3 off the best
      {5, 5, 5, 5, 5, 5, 5, 4, 40, 40, 40, 40, 40, 41},  // ties round a walk's start
  };
  for (std::size_t w = 0; w < waves.size(); ++w) {
    std::vector<int> samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = waves[w][i % waves[w].size()];
    auto wa = test::areaWithLead(samples);
    for (int first = 1; first <= 4; ++first)
      for (int last = first + 30; last <= first + 45; ++last)
        for (const int mode : {0, 1}) {
          SCOPED_TRACE("wave " + std::to_string(w) + " stretch " + std::to_string(first) + ".." + std::to_string(last) +
                       " mode " + std::to_string(mode));
          expectRuleByHand(*wa, samples, first, last, mode);
        }
  }
}

// The stages ask for nearly the same stretches one after another: the same
// start with a later last, a later start over the same waves, the same
// stretch after its samples changed, and another record's lead at the same
// places. Every answer is the rule's for the samples as they are then.
TEST(SegmentExtrema, RepeatedNearbyStretchesFollowTheRuleByHand) {
  test::TestRandom random(4242);
  auto next = [&random](int range) { return random.next(range); };
  auto noisy = [&next](int length) {
    std::vector<int> samples(static_cast<std::size_t>(length));
    int level = 0;
    for (auto& v : samples) {
      level += next(9) - 4;
      v = level + (next(4) == 0 ? next(7) - 3 : 0);
    }
    return samples;
  };
  std::vector<int> samples = noisy(900);
  auto wa = test::areaWithLead(samples);
  auto expectByHand = [&](int first, int last, int mode) {
    SCOPED_TRACE("stretch " + std::to_string(first) + ".." + std::to_string(last) + " mode " + std::to_string(mode));
    expectRuleByHand(*wa, samples, first, last, mode);
  };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = 1 + next(500), last = first + 75 + next(255);  // 30 samples or more in every stretch below
    if (round % 4 == 1) {
      // Empty samples shortly before the end: a walk over them reads further
      // than 4 samples past an extremum, to the end.
      const int from = last - 9 + next(5);
      for (int e = next(3); e >= 0; --e) {
        samples[static_cast<std::size_t>(from + e - 1)] = kNoSample;
        wa->EcgSamples(1, from + e) = kNoSample;
      }
    }
    expectByHand(first, last, 0);
    expectByHand(first, last + 1 + next(12), 0);
    expectByHand(first + 1 + next(30), last + next(12), 0);
    expectByHand(first + 1 + next(30), last + 1 + next(12), 1);
    expectByHand(first + 1 + next(30), last - 1 - next(12), 1);
    // One sample moved, or made empty, inside the stretch.
    const auto at = static_cast<std::size_t>(first + next(last - first));
    samples[at - 1] = round % 5 == 0 ? kNoSample : samples[at - 1] + next(21) - 10;
    wa->EcgSamples(1, static_cast<int>(at)) = static_cast<std::int16_t>(samples[at - 1]);
    expectByHand(first, last, 0);
    if (round % 10 == 9) {
      // Another record in the same place.
      samples = noisy(900);
      wa = test::areaWithLead(samples);
      expectByHand(first, last, 0);
    }
  }
}


// Stage 4 asks for stage 2's stretch again with a later last: the walks'
// steps near the first stretch's end, and those over empty samples there,
// must be walked anew.
TEST(SegmentExtrema, LongerStretchFromTheSameStartFollowsTheRuleByHand) {
  test::TestRandom random(2718);
  auto next = [&random](int range) { return random.next(range); };
  std::vector<int> samples(300);
  std::unique_ptr<WorkArea> wa;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 50 == 0) {
      int level = 0;
      for (auto& v : samples) {
        level += next(9) - 4;
        v = level + (next(3) == 0 ? next(9) - 4 : 0);
      }
      wa = test::areaWithLead(samples);
    }
    const int first = 1 + next(150), last = first + 30 + next(60);
    std::vector<int> x = samples;
    if (round % 3 == 0)
      for (int e = last - 8 + next(6), n = 1 + next(3); n > 0; --n, ++e) x[static_cast<std::size_t>(e - 1)] = kNoSample;
    for (int i = 1; i <= 300; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>(x[static_cast<std::size_t>(i - 1)]);
    for (const int to : {last, last + 1 + next(8)}) {
      SCOPED_TRACE("stretch " + std::to_string(first) + ".." + std::to_string(to));
      CountSegmentExtrema(*wa, first, to, 1, 1);
      EXPECT_EQ(wa->SegmentSwingMean, swingMeanByHand(x, first, to, 1));
    }
  }
}

// A walk that has found no new best yet reads on to the end, four samples a
// round. A staircase (plateaus longer than the patience, small steps) keeps
// the walk from its start over many samples, bursts of fast swings between
// them give the pairs that count; plateaus and steps of every length put the
// first new best at each place of a round and past the end, and equal values
// 5 and 6 samples after the start (an equal one counts for a minimum up to 5).
TEST(SegmentExtrema, StaircasesBetweenFastSwingsFollowTheRuleByHand) {
  test::TestRandom random(31415);
  auto next = [&random](int range) { return random.next(range); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<int> samples;
    int level = 0;
    while (samples.size() < 400) {
      const int direction = next(2) ? 1 : -1;
      for (int stairs = 1 + next(5); stairs > 0; --stairs) {
        for (int k = 4 + next(7); k > 0; --k) samples.push_back(level);
        level += direction * (1 + next(2));
      }
      const int period = 4 + next(3), height = 3 + next(6);
      for (int k = 2 * period + next(3 * period); k > 0; --k) {
        const int phase = k % period;
        samples.push_back(level + height * std::min(phase, period - phase) / (period / 2));
      }
    }
    samples.resize(400);
    const int first = 1 + next(60), last = first + 30 + next(300);
    const int mode = round % 2;
    auto wa = test::areaWithLead(samples);
    expectRuleByHand(*wa, samples, first, last, mode);
  }
}

// A kept walk's steps hold for a walk with another end only while their
// extremum lies 4 samples or more before both ends: one found 3 samples
// before the first end may give way to a later one when the walk reads on.
// Every end over a stretch of noise, then a few samples later or earlier,
// puts extrema at each distance from the first end.
TEST(SegmentExtrema, KeptStepsNearTheFirstEndAreWalkedAgain) {
  test::TestRandom random(1618);
  std::vector<int> samples(400);
  int level = 0;
  for (auto& v : samples) {
    level += random.next(7) - 3;
    v = level + (random.next(3) == 0 ? random.next(5) - 2 : 0);
  }
  auto wa = test::areaWithLead(samples);
  const int first = 20;
  for (int last = first + 40; last <= first + 240; ++last) {
    for (const int other : {last + 1, last + 2, last + 4, last + 7, last - 1, last - 3}) {
      SCOPED_TRACE("stretch " + std::to_string(first) + ".." + std::to_string(last) + ", then .." + std::to_string(other));
      expectRuleByHand(*wa, samples, first, last, 0);
      expectRuleByHand(*wa, samples, first, other, 0);
    }
  }
}

// A kept walk read the samples up to its end, a few past its last extremum:
// a change there, and only there, must make the stretch be walked again. The
// first sample lies above the first trough, so the walk finds a first minimum
// and is kept.
TEST(SegmentExtrema, ASampleChangedJustPastTheLastExtremumIsReadAgain) {
  std::vector<int> samples = {5};
  for (int i = 0; i < 28; ++i) samples.push_back(i % 8 < 4 ? 3 * (i % 8) : 3 * (8 - i % 8));
  for (int i = 0; i < 12; ++i) samples.push_back(6);
  auto wa = test::areaWithLead(samples);
  const int first = 1, last = static_cast<int>(samples.size());
  auto set = [&](int at, int value) {
    samples[static_cast<std::size_t>(at - 1)] = value;
    wa->EcgSamples(1, at) = static_cast<std::int16_t>(value);
  };
  for (int at = last - 12; at <= last - 2; ++at) {
    for (const int change : {-1, -3, -5, -8}) {
      SCOPED_TRACE("sample " + std::to_string(at) + " changed by " + std::to_string(change));
      expectRuleByHand(*wa, samples, first, last, 0);
      const int kept = samples[static_cast<std::size_t>(at - 1)];
      set(at, kept + change);
      expectRuleByHand(*wa, samples, first, last, 0);
      set(at, kept);
    }
  }
}

// A stretch asked for after a nearby one was walked: empty samples in the
// part the first walk did not read (past its end, or before its start) must
// still be stepped over.
TEST(SegmentExtrema, EmptySamplesOutsideAnEarlierWalkAreSteppedOver) {
  struct Case {
    const char* name;
    int keptFirst, keptLast;  // the stretch walked first, without empty samples
    int first, last;          // the stretch asked for next
    int empty;                // the sample made empty in between
  };
  const Case cases[] = {
      {"later last, empty past the first end", 200, 300, 200, 312, 305},
      {"later last, empty just past the first end", 200, 300, 200, 312, 299},
      {"earlier first, empty before the first start", 230, 330, 200, 330, 222},
      {"earlier first and later last, empty at the far end", 230, 300, 200, 315, 311},
  };
  test::TestRandom random(99);
  std::vector<int> samples(600);
  int level = 0;
  for (auto& v : samples) {
    level += random.next(9) - 4;
    v = level + (random.next(4) == 0 ? random.next(7) - 3 : 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> x = samples;
    auto wa = test::areaWithLead(x);
    CountSegmentExtrema(*wa, c.keptFirst, c.keptLast, 1, 0);
    EXPECT_EQ(wa->SegmentSwingMean, swingMeanByHand(x, c.keptFirst, c.keptLast, 0));
    x[static_cast<std::size_t>(c.empty - 1)] = kNoSample;
    wa->EcgSamples(1, c.empty) = kNoSample;
    for (const int mode : {0, 1}) {
      CountSegmentExtrema(*wa, c.first, c.last, 1, mode);
      EXPECT_EQ(wa->SegmentSwingMean, swingMeanByHand(x, c.first, c.last, mode));
    }
  }
}

// A fast oscillation with more pairs than are counted, asked for again: a
// walk taken over from the one before stops at the last counted pair as well.
TEST(SegmentExtrema, RepeatedWalkStopsAtTheLastCountedPair) {
  std::vector<int> samples(500);
  // A first swing left out as the largest, then small swings, then large ones
  // from about the 55th pair on: the mean tells how many pairs counted.
  for (int i = 0; i < static_cast<int>(samples.size()); ++i)
    samples[static_cast<std::size_t>(i)] = triangle(6, i < 6 ? 300 : i < 330 ? 12 : 200)(i);
  auto wa = test::areaWithLead(samples);
  // Each stretch starts above a trough, so its walk finds a first minimum and is kept.
  for (const auto& [first, last] : {std::pair{2, 450}, std::pair{2, 450}, std::pair{2, 470}, std::pair{5, 450}}) {
    SCOPED_TRACE("stretch " + std::to_string(first) + ".." + std::to_string(last));
    expectRuleByHand(*wa, samples, first, last, 0);
    EXPECT_GT(wa->SegmentSwingMean, 0);
  }
}

}  // namespace
}  // namespace talvesk::analysis
