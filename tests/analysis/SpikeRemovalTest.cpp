// Spike removal and the paced records' interference subtraction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "PreparationFixtures.h"
#include "analysis/Numeric.h"
#include "analysis/SpikeRemoval.h"

namespace talvesk::analysis {
namespace {

constexpr int kLength = 100;

struct SpikeCase {
  std::string name;
  std::vector<int> base;     // kLength samples
  int at;                    // 1-based position of the pattern
  std::vector<int> pattern;  // added to the base there
  bool removed;              // the pattern is replaced by the base (else left as it is)
};
void PrintTo(const SpikeCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> flat(int value = 0) { return std::vector<int>(kLength, value); }
std::vector<int> ramp(int step) {
  std::vector<int> v(kLength);
  for (int i = 0; i < kLength; ++i) v[static_cast<std::size_t>(i)] = step * i;
  return v;
}

class SpikeCases : public ::testing::TestWithParam<SpikeCase> {};

TEST_P(SpikeCases, RemovedOrKept) {
  const auto& c = GetParam();
  std::vector<int> input = c.base;
  for (std::size_t k = 0; k < c.pattern.size(); ++k) input[static_cast<std::size_t>(c.at - 1) + k] += c.pattern[k];
  auto wa = test::areaWithLead(input);
  RemoveSpikes(*wa, 12);
  const auto& expected = c.removed ? c.base : input;
  for (int i = 1; i <= kLength; ++i) EXPECT_EQ(wa->EcgSamples(1, i), expected[static_cast<std::size_t>(i - 1)]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpikeCases,
    ::testing::Values(SpikeCase{"Spike50", flat(), 40, {50}, true},
                      SpikeCase{"Spike20", flat(), 40, {20}, true},
                      SpikeCase{"NegativeSpike50", flat(), 40, {-50}, true},
                      SpikeCase{"Spike19Kept", flat(), 40, {19}, false},
                      SpikeCase{"PlateauKept", flat(), 40, {50, 50}, false},
                      // On a slope of 10 a spike must be 6 times steeper than its neighbours' steps.
                      SpikeCase{"SpikeOnRamp", ramp(10), 40, {60}, true},
                      SpikeCase{"ShallowSpikeOnRampKept", ramp(10), 40, {40}, false},
                      SpikeCase{"FirstTreatedSample", flat(), 5, {50}, true},
                      SpikeCase{"FourthSampleUntouched", flat(), 4, {50}, false},
                      SpikeCase{"LastTreatedSample", flat(), kLength - 6, {50}, true},
                      SpikeCase{"FifthFromEndUntouched", flat(), kLength - 5, {50}, false}),
    [](const auto& info) { return info.param.name; });

TEST(RemoveSpikes, ClampsToTheSampleRange) {
  std::vector<int> input = flat();
  for (int i = 30; i <= 32; ++i) input[static_cast<std::size_t>(i - 1)] = -32768;
  for (int i = 60; i <= 62; ++i) input[static_cast<std::size_t>(i - 1)] = 32767;
  input[1] = -32768;  // before the treated range
  auto wa = test::areaWithLead(input);
  RemoveSpikes(*wa, 1);
  for (int i = 30; i <= 32; ++i) EXPECT_EQ(wa->EcgSamples(1, i), -32000);
  for (int i = 60; i <= 62; ++i) EXPECT_EQ(wa->EcgSamples(1, i), 32000);
  EXPECT_EQ(wa->EcgSamples(1, 2), -32768);
}

// A two-sample plateau at `at` (no spike): the samples 5 .. N - 6 are brought
// into -32000..32000, the ones outside that stretch and the ones inside the
// range are left as they are.
struct ClampCase {
  std::string name;
  int at;
  int value;
  int first, second;  // the plateau's two samples afterwards
};
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class SpikeClampCases : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SpikeClampCases, ClampedWhereTreated) {
  const auto& c = GetParam();
  std::vector<int> input = flat();
  input[static_cast<std::size_t>(c.at - 1)] = input[static_cast<std::size_t>(c.at)] = c.value;
  auto wa = test::areaWithLead(input);
  RemoveSpikes(*wa, 1);
  EXPECT_EQ(wa->EcgSamples(1, c.at), c.first);
  EXPECT_EQ(wa->EcgSamples(1, c.at + 1), c.second);
  for (int i = 1; i <= kLength; ++i) {
    if (i == c.at || i == c.at + 1) continue;
    EXPECT_EQ(wa->EcgSamples(1, i), 0) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpikeClampCases,
    ::testing::Values(ClampCase{"UpperEdgeKept", 50, 32000, 32000, 32000},
                      ClampCase{"LowerEdgeKept", 50, -32000, -32000, -32000},
                      ClampCase{"JustAbove", 50, 32001, 32000, 32000},
                      ClampCase{"JustBelow", 50, -32001, -32000, -32000},
                      ClampCase{"FirstTreatedSample", 4, -32768, -32768, -32000},
                      ClampCase{"LastTreatedSample", kLength - 6, 32767, 32000, 32767}),
    [](const auto& info) { return info.param.name; });

// A plateau just outside the range at every place of the treated stretch,
// which the range check takes in blocks and a remainder: wherever it lies,
// the check finds it and both samples are clamped.
TEST(RemoveSpikes, ClampFindsAnOutsidePlateauAnywhere) {
  for (int at = 5; at + 1 <= kLength - 6; ++at) {
    for (int value : {32001, -32001}) {
      std::vector<int> input = flat();
      input[static_cast<std::size_t>(at - 1)] = input[static_cast<std::size_t>(at)] = value;
      auto wa = test::areaWithLead(input);
      RemoveSpikes(*wa, 1);
      const int clamped = value > 0 ? 32000 : -32000;
      ASSERT_EQ(wa->EcgSamples(1, at), clamped) << at;
      ASSERT_EQ(wa->EcgSamples(1, at + 1), clamped) << at;
    }
  }
}

TEST(RemoveSpikes, TreatsLeadsOneToN) {
  std::vector<int> input = flat();
  input[39] = 50;
  auto wa = test::areaWithLead(input, 3);
  RemoveSpikes(*wa, 2);
  EXPECT_EQ(wa->EcgSamples(3, 40), 50);
  RemoveSpikes(*wa, 3);
  EXPECT_EQ(wa->EcgSamples(3, 40), 0);
}

// The rule sample by sample on a copy of the row: at each i = 5 .. N - 6 the
// four steps round x(i) as the row stands then (with x(i) first brought into
// -32000..32000), and a spike replaced by the rounded mean of its neighbours.
std::vector<int> spikeRuleByHand(std::vector<int> x) {
  const int n = static_cast<int>(x.size());
  auto at = [&](int i) -> int& { return x[static_cast<std::size_t>(i - 1)]; };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  int d1 = at(4) - at(3), d2 = at(5) - at(4), d3 = at(6) - at(5);
  for (int i = 5; i < n - 5; ++i) {
    at(i) = std::clamp(at(i), -32000, 32000);
    const int d0 = d1;
    d1 = d2;
    d2 = d3;
    d3 = at(i + 2) - at(i + 1);
    if (std::abs(d1) < 20 || std::abs(d2) < 20 || sign(d1) == sign(d2)) continue;
    if (sign(d0) == sign(d1) && std::abs(d0) > 2 && static_cast<double>(d1) / d0 < 6.0) continue;
    if (sign(d3) == sign(d2) && std::abs(d3) > 2 && static_cast<double>(d2) / d3 < 6.0) continue;
    at(i) = static_cast<int>(std::nearbyint((at(i - 1) + at(i + 1)) / 2.0));
    d1 = at(i) - at(i - 1);
    d2 = at(i + 1) - at(i);
  }
  return x;
}

// Long leads with many spikes, next to each other, on block edges, near the
// row ends and near the sample range limits, against the rule by hand.
TEST(RemoveSpikes, LongLeadsFollowTheRuleSampleBySample) {
  test::TestRandom random(12345);
  auto next = [&random](int range) { return random.next(range); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 200 + next(400);
    const int level = round % 4 == 3 ? 31990 : (round % 4 == 2 ? -31990 : 0);
    std::vector<int> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = level + next(7) - 3 + (round % 5 == 1 ? i % 40 : 0);
    const int spikes = 5 + next(30);
    for (int s = 0; s < spikes; ++s) {
      const int i = next(n);
      const int size = (next(2) ? 1 : -1) * (15 + next(200));
      x[static_cast<std::size_t>(i)] = std::clamp(x[static_cast<std::size_t>(i)] + size, -32768, 32767);
      if (next(3) == 0 && i + 1 < n) x[static_cast<std::size_t>(i + 1)] = std::clamp(x[static_cast<std::size_t>(i + 1)] - size, -32768, 32767);
    }
    if (round % 7 == 6) x[static_cast<std::size_t>(n - 5)] = level > 0 ? -32768 : 32767;  // outside the treated stretch
    if (round % 11 == 10) x[static_cast<std::size_t>(n / 2)] = 32767;                    // to be clamped
    auto wa = test::areaWithLead(x);
    RemoveSpikes(*wa, 1);
    const auto expected = spikeRuleByHand(x);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(wa->EcgSamples(1, i), expected[static_cast<std::size_t>(i - 1)]) << "sample " << i;
  }
}

// A paced lead: raw = base + a 50 Hz wave of period 5 (+ complexes with a
// pacing spike, and where asked an outlier outside them); the smoothed signal
// has neither the wave nor the spike, and its complexes are blunter.
struct PacedLead {
  static constexpr int kSamples = 600;
  static constexpr int kWave[5] = {0, 19, 12, -12, -19};  // by position mod 5
  struct Complex { int onset, end; };
  static constexpr Complex kComplexes[3] = {{100, 130}, {300, 330}, {480, 510}};

  std::unique_ptr<WorkArea> wa = makeWorkArea();
  static int wave(int i) { return kWave[i % 5]; }
  static int base(int i) { return (i / 7) % 11 - 5; }  // a slow staircase

  explicit PacedLead(int outlierAt = 0) {
    wa->AnalysisSampleCount = kSamples;
    wa->ChannelCount = 1;
    wa->LeadOrder[1] = 1;
    wa->Cikl[1] = 3;
    for (int i = 1; i <= kSamples; ++i) {
      wa->EcgSamples(1, i) = static_cast<std::int16_t>(base(i));
      wa->EcgSamplesRaw(1, i) = static_cast<std::int16_t>(base(i) + wave(i));
    }
    int ci = 0;
    for (const auto& c : kComplexes) {
      ++ci;
      wa->Q0(1, ci) = static_cast<std::int16_t>(c.onset);
      wa->R(1, ci) = static_cast<std::int16_t>(c.onset + 10);
      wa->ST(1, ci) = static_cast<std::int16_t>(c.end);
      wa->EcgSamplesRaw(1, c.onset + 2) += 400;  // pacing spike
      for (int i = c.onset + 5; i <= c.onset + 15; ++i) {
        wa->EcgSamplesRaw(1, i) += 150;
        wa->EcgSamples(1, i) += 90;
      }
    }
    if (outlierAt > 0) wa->EcgSamplesRaw(1, outlierAt) += 300;
  }
};

TEST(SubtractPacedInterference, RawMinusTheWaveEverywhere) {
  for (int outlier : {0, 200}) {
    SCOPED_TRACE(outlier ? "one outlier row" : "clean wave");
    PacedLead lead(outlier);
    SubtractPacedInterference(*lead.wa, 1);
    auto& wa = *lead.wa;
    EXPECT_EQ(wa.EcgSamples(1, 1), PacedLead::base(1));
    EXPECT_EQ(wa.EcgSamples(1, 2), PacedLead::base(2));
    for (int i = 3; i <= PacedLead::kSamples - 30; ++i)
      ASSERT_EQ(wa.EcgSamples(1, i), wa.EcgSamplesRaw(1, i) - PacedLead::wave(i)) << "sample " << i;
    // The pacing spikes keep their height.
    for (const auto& c : PacedLead::kComplexes) EXPECT_EQ(wa.EcgSamples(1, c.onset + 2), PacedLead::base(c.onset + 2) + 400);
    // The last samples keep the smoothed signal.
    EXPECT_EQ(wa.EcgSamples(1, PacedLead::kSamples), PacedLead::base(PacedLead::kSamples));
  }
}

TEST(SubtractPacedInterference, WithoutKnownComplexesTheWholeLeadIsMeasured) {
  PacedLead lead;
  auto& wa = *lead.wa;
  wa.AnalysisFailed = 1;
  SubtractPacedInterference(wa, 1);
  EXPECT_EQ(wa.Cikl[1], 1);
  EXPECT_EQ(wa.Q0(1, 2), PacedLead::kSamples);
  // Far from the complexes the wave is still removed exactly.
  for (int i = 200; i <= 280; ++i) EXPECT_EQ(wa.EcgSamples(1, i), PacedLead::base(i)) << "sample " << i;
}

// The step marks of a block: every step size round the limit, both signs, at
// every position, and the steps of the whole sample range that 16-bit lanes
// cannot hold.
TEST(LargeSteps16, MarksTheStepsAboveTheLimit) {
  for (int limit : {0, 19, 25, 32766}) {
    for (int step : {0, 1, -1, limit - 1, limit, limit + 1, -limit, -limit - 1, 40000, -40000, 65535, -65535}) {
      for (int at = 0; at < 16; ++at) {
        std::vector<std::int16_t> row(17, 0);
        int from = std::clamp(-step / 2, -32768, 32767);
        int to = from + step;
        if (to > 32767 || to < -32768) from = step > 0 ? -32768 : 32767, to = from + step;
        if (to > 32767 || to < -32768) continue;  // no two samples are that far apart
        for (int k = 0; k <= 16; ++k) row[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k <= at ? from : to);
        const std::uint32_t expected = std::abs(step) > limit ? 1u << at : 0u;
        EXPECT_EQ(LargeSteps16(row.data(), limit), expected) << limit << " " << step << " " << at;
      }
    }
  }
  std::vector<std::int16_t> saw(17);
  for (int k = 0; k <= 16; ++k) saw[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2 ? 32767 : -32768);
  EXPECT_EQ(LargeSteps16(saw.data(), 32766), 0xFFFFu);
}

// Marked blocks are visited at their marks only, in order; the samples of a
// shorter last block all are.
TEST(VisitMarked, VisitsTheMarksOfWholeBlocksAndEveryLastSample) {
  std::vector<int> visited;
  VisitMarked(3, 3 + 16 + 16 + 5, [](int i) { return i == 3 ? 0x8001u : 0u; },
              [&](int i) { visited.push_back(i); });
  const std::vector<int> expected = {3, 18, 35, 36, 37, 38, 39};
  EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace talvesk::analysis
