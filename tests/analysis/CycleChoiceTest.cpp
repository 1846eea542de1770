// Which cycles form a lead's averaged complex, and the averaging itself.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/CycleChoice.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kRefLead = 2;
constexpr int kPre = 65;  // samples of the window before the reference point

// Two leads in one column of a 10-second record with `cycles` measured,
// aligned cycles 250 samples apart. Lead 2's point 6 places each window; the
// samples of lead 1 in cycle c's window are i + offset(c).
struct Choice {
  std::unique_ptr<WorkArea> wa = test::layoutArea(2);
  int cycles;

  explicit Choice(int count, const std::vector<int>& offsets = {}) : cycles(count) {
    WorkArea& w = *wa;
    w.Cikl[1] = static_cast<std::uint8_t>(count);
    w.AverageRefLead[1] = kRefLead;
    w.AverageRefPoint[1] = 6;
    w.AverageShift = 0;
    w.AveragePreSamples = kPre;
    w.LeadNames[kLead] = "I";
    w.LeadNames[kRefLead] = "II";
    for (int c = 1; c <= count; ++c) {
      w.AlignedCycleMark(1, c) = 1;
      const int onset = onsetOf(c);
      for (int lead : {kLead, kRefLead}) {
        w.KeyPoints(lead, c, 6) = static_cast<std::int16_t>(onset);
        w.KeyPoints(lead, c, 13) = static_cast<std::int16_t>(onset + 25);
      }
      w.ColumnPoints.Point13(1, c) = static_cast<std::int16_t>(onset + 25);
      const int offset = offsets.empty() ? 0 : offsets[static_cast<std::size_t>(c - 1) % offsets.size()];
      for (int i = 1; i <= 200; ++i) {
        const int x = onset - kPre + i;
        if (x >= 1 && x <= kSampleRows) w.EcgSamples(kLead, x) = static_cast<std::int16_t>(i + offset);
      }
    }
  }
  static int onsetOf(int c) { return 100 + 250 * (c - 1); }
  int excluded(int c) const { return wa->CycleExcluded(kLead, c); }
};

TEST(ChooseLeadCycles, AveragedComplexIsTheMeanOfTheKeptWindowsRoundedHalfToEven) {
  // Offsets 1, 0, 1, 0: the mean of every sample is i + 0.5.
  Choice ch(4, {1, 0, 1, 0});
  ChooseLeadCycles(*ch.wa);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(ch.excluded(c), 0) << c;
  for (int i = 1; i <= 200; ++i) EXPECT_EQ(ch.wa->AveragedComplex(kLead, i), i % 2 == 0 ? i : i + 1) << i;
  EXPECT_EQ(ch.wa->LeadCycleClass(kLead, 0), 0);
}

// The mean of every sample position over 1 to 7 windows of SmallInts reaching
// both ends of the range, rounded half to even: what exact whole-number
// division gives, ties of negative means included.
TEST(ChooseLeadCycles, AveragedComplexRoundsExactMeansOfExtremeSamplesHalfToEven) {
  for (int count : {1, 2, 3, 4, 5, 7}) {
    Choice ch(count);
    WorkArea& wa = *ch.wa;
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(count);
    std::vector<long> sums(201, 0);
    for (int c = 1; c <= count; ++c)
      for (int i = 1; i <= 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        int v = static_cast<int>(seed >> 16) - 32768;  // anywhere in the SmallInt range
        if (i % 7 == 0) v = -32768;
        if (i % 11 == 0) v = 32767;
        if (i % 13 == 0) v = c % 2 == 0 ? -3 : -2;  // ties at -2.5 with two windows
        wa.EcgSamples(kLead, Choice::onsetOf(c) - kPre + i) = static_cast<std::int16_t>(v);
        sums[static_cast<std::size_t>(i)] += v;
      }
    ChooseLeadCycles(wa);
    for (int i = 1; i <= 200; ++i) {
      const long sum = sums[static_cast<std::size_t>(i)];
      long q = sum / count, r = sum % count;
      if (r < 0) --q, r += count;  // q = floor(sum / count), 0 <= r < count
      if (2 * r > count || (2 * r == count && q % 2 != 0)) ++q;
      ASSERT_EQ(wa.AveragedComplex(kLead, i), q) << count << " windows, sample " << i;
    }
  }
}

TEST(ChooseLeadCycles, WindowsOffTheRecordAreNotAveragedThoughNotExcluded) {
  Choice ch(9, {0, 0, 0, 0, 0, 0, 0, 0, 90});
  WorkArea& wa = *ch.wa;
  // Cycle 1's window starts at sample 0; cycle 9's ends 20 samples past the record.
  wa.KeyPoints(kRefLead, 1, 6) = kPre;
  wa.KeyPoints(kRefLead, 9, 6) = static_cast<std::int16_t>(2500 - 200 + kPre + 20);
  wa.KeyPoints(kLead, 1, 6) = wa.KeyPoints(kRefLead, 1, 6);
  wa.KeyPoints(kLead, 9, 6) = wa.KeyPoints(kRefLead, 9, 6);
  std::vector<std::string> trace;
  wa.DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
  wa.StageTraceLevels[5] = 1;
  ChooseLeadCycles(wa);
  EXPECT_EQ(ch.excluded(1), 0);
  EXPECT_EQ(ch.excluded(9), 0);
  for (int i : {1, 77, 200}) EXPECT_EQ(wa.AveragedComplex(kLead, i), i);  // cycle 9's offset 90 is not in the mean
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "   7 циклов");
}

TEST(ChooseLeadCycles, NoUsableCycleLeavesAZeroComplexMarkedFailed) {
  Choice ch(6);
  WorkArea& wa = *ch.wa;
  for (int c = 1; c <= 6; ++c) wa.LeadCycleClass(kLead, c) = 1;
  wa.AveragedComplex.fillRow(kLead, 1, 200, 55);  // what an earlier pass left
  std::vector<std::string> trace;
  wa.DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
  wa.StageTraceLevels[5] = 1;
  ChooseLeadCycles(wa);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(ch.excluded(c), 1) << c;
  for (int i : {1, 100, 200}) EXPECT_EQ(wa.AveragedComplex(kLead, i), 0);
  EXPECT_EQ(wa.LeadCycleClass(kLead, 0), 1);
  EXPECT_EQ(wa.LeadCycleClass(kRefLead, 0), 0);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "   0 циклов");
}

struct CandidateCase {
  const char* name;
  int aligned;                // cycles 1..aligned carry the column's alignment mark
  std::vector<int> preCycles;  // cycles with a conduction change
  std::vector<int> failed;     // cycles the lead could not measure (LeadCycleClass 1)
  std::uint8_t conductionClass;
  float windows;
  std::vector<int> expectedExcluded;
};

class CandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateTest, EnoughCyclesOfTheStricterTryStandAlone) {
  const CandidateCase& c = GetParam();
  Choice ch(10);
  WorkArea& wa = *ch.wa;
  wa.WindowCount = c.windows;
  wa.ConductionClass = c.conductionClass;
  for (int k = 1; k <= 10; ++k) wa.AlignedCycleMark(1, k) = k <= c.aligned ? 1 : 0;
  for (int k : c.preCycles) wa.Pre(1, k) = 2;
  for (int k : c.failed) wa.LeadCycleClass(kLead, k) = 1;
  ChooseLeadCycles(wa);
  std::vector<int> excluded;
  for (int k = 1; k <= 10; ++k)
    if (ch.excluded(k)) excluded.push_back(k);
  EXPECT_EQ(excluded, c.expectedExcluded);
}

INSTANTIATE_TEST_SUITE_P(
    Tries, CandidateTest,
    ::testing::Values(
        // Three aligned cycles are enough in a 10-second record: the others stay out.
        CandidateCase{"ThreeAligned", 3, {}, {}, 0, 1.0f, {4, 5, 6, 7, 8, 9, 10}},
        // Two are not: every measured cycle without a conduction change comes in.
        CandidateCase{"TwoAligned", 2, {5, 6}, {8}, 0, 1.0f, {5, 6, 8}},
        // A 20-second record needs six: again the second try.
        CandidateCase{"LongRecord", 5, {}, {9}, 0, 2.0f, {9}},
        // Too few without a conduction change: the cycles with one come back too.
        CandidateCase{"LastResort", 0, {1, 2, 3, 4, 5, 6, 7, 8}, {10}, 0, 1.0f, {10}},
        // With a conduction class set, a cycle marked other than 1 comes back as well.
        CandidateCase{"LastResortWithClass", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 2, 1.0f, {}}),
    [](const ::testing::TestParamInfo<CandidateCase>& info) { return info.param.name; });

TEST(ChooseLeadCycles, LastResortWithAClassTakesCyclesTheSearchSkippedButNotThoseItFailed) {
  Choice ch(10);
  WorkArea& wa = *ch.wa;
  wa.ConductionClass = 2;
  for (int k = 1; k <= 10; ++k) {
    wa.AlignedCycleMark(1, k) = 0;
    wa.Pre(1, k) = 2;
  }
  wa.LeadCycleClass(kLead, 3) = 2;  // left out before the search (no R)
  wa.LeadCycleClass(kLead, 4) = 1;  // the search failed
  ChooseLeadCycles(wa);
  EXPECT_EQ(ch.excluded(3), 0);
  EXPECT_EQ(ch.excluded(4), 1);
}

TEST(ChooseLeadCycles, CycleWithAFarAmplitudeIsLeftOut) {
  Choice ch(10);
  WorkArea& wa = *ch.wa;
  for (int c = 0; c <= 10; ++c) {
    wa.C3(kLead, c, 5) = 1.0f;  // R of 10 units
    wa.C3(kLead, c, 13) = 0.5f;
  }
  wa.C3(kLead, 4, 5) = 4.0f;   // an R three times as high
  wa.C3(kLead, 7, 13) = 2.6f;  // a T of 26 units instead of 5
  ChooseLeadCycles(wa);
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(ch.excluded(c), c == 4 || c == 7 ? 1 : 0) << c;
}

TEST(ChooseLeadCycles, RAndSDifferencesSmallAgainstTheWaveCountOnlyBeyondFiveTimesTheTolerance) {
  Choice ch(10);
  WorkArea& wa = *ch.wa;
  for (int c = 0; c <= 10; ++c) wa.C3(kLead, c, 10) = 30.0f;  // an S of 300 units
  wa.C3(kLead, 4, 10) = 31.5f;  // 15 units deeper: a twentieth of the wave
  wa.C3(kLead, 6, 12) = 0.8f;   // the ST level counts twice its difference
  ChooseLeadCycles(wa);
  EXPECT_EQ(ch.excluded(4), 0);
  EXPECT_EQ(ch.excluded(6), 1);
}

TEST(ChooseLeadCycles, CycleWhoseOnsetOrJDisagreesWithTheColumnIsLeftOut) {
  Choice ch(10);
  WorkArea& wa = *ch.wa;
  wa.KeyPoints(kLead, 3, 6) = static_cast<std::int16_t>(wa.KeyPoints(kLead, 3, 6) + 10);  // onset 10 late
  wa.KeyPoints(kLead, 8, 13) = static_cast<std::int16_t>(wa.KeyPoints(kLead, 8, 13) - 15);  // J 15 early
  // J 8 late: the tolerance grows to 9 to keep enough cycles, and J may differ by 1.5 times that.
  wa.KeyPoints(kLead, 5, 13) = static_cast<std::int16_t>(wa.KeyPoints(kLead, 5, 13) + 8);
  ChooseLeadCycles(wa);
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(ch.excluded(c), c == 3 || c == 8 ? 1 : 0) << c;
}

TEST(FarthestCycle, FirstOfEqualDistancesAmongTheTrialCycles) {
  Choice ch(5);
  WorkArea& wa = *ch.wa;
  wa.C3(kLead, 0, 4) = 1.0f;
  const float values[] = {1.0f, 3.0f, -1.0f, 2.0f, 3.0f};
  for (int c = 1; c <= 5; ++c) wa.C3(kLead, c, 4) = values[c - 1];
  wa.CycleTrial.fill(0);
  FarthestCycleResult far = FarthestCycle(wa, 1, kLead, 4);
  EXPECT_EQ(far.cycle, 2);
  EXPECT_DOUBLE_EQ(far.distance, 2.0);
  wa.CycleTrial[2] = wa.CycleTrial[3] = wa.CycleTrial[5] = 1;
  far = FarthestCycle(wa, 1, kLead, 4);
  EXPECT_EQ(far.cycle, 4);
  wa.CycleTrial.fill(1);
  far = FarthestCycle(wa, 1, kLead, 4);
  EXPECT_EQ(far.cycle, 0);
  EXPECT_EQ(far.distance, 0.0);
}

}  // namespace
}  // namespace talvesk::analysis
