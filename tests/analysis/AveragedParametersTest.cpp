// The averaged parameters of a lead (cycle 0 of C3): per parameter the value
// of the cycle nearest all the others (the least sum of distances), or the
// mean of two such cycles when a later one ties with it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/ReferenceLead.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1;

// One lead in one column whose cycles are all normal and far apart, so every
// cycle is a candidate and a comparison cycle for every parameter.
struct Averaging {
  std::unique_ptr<WorkArea> wa = test::layoutArea(1);
  int cycles;

  explicit Averaging(int count) : cycles(count) {
    WorkArea& w = *wa;
    w.Cikl[1] = static_cast<std::uint8_t>(count);
    w.ReferenceLead[1] = kLead;
    for (int c = 1; c <= count; ++c) {
      w.ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(100 + 250 * (c - 1));
      w.ColumnSpan6To13(1, c) = 25;
      w.RR(1, c) = 250;
    }
  }
  void set(int p, const std::vector<float>& values) {
    for (int c = 1; c <= cycles; ++c) wa->C3(kLead, c, p) = values[static_cast<std::size_t>(c - 1)];
  }
  float averaged(int p) const { return wa->C3(kLead, 0, p); }
};

// The rule taken literally: every cycle's sum of distances, one cycle after
// another, the first least one and the last that ties with it.
float plainAverage(const std::vector<std::vector<float>>& params, int p) {
  const auto& x = params[static_cast<std::size_t>(p)];
  auto distance = [&](int q, std::size_t i) {
    const auto& y = params[static_cast<std::size_t>(q)];
    double d = 0;
    for (std::size_t k = 0; k < y.size(); ++k) d += std::fabs(static_cast<double>(y[i]) - y[k]);
    return d;
  };
  const int chooser = p == 14 || p == 11 ? 13 : p;
  std::size_t winner = 0, twin = 0;
  bool twinned = false;
  double best = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double d = distance(chooser, i);
    if (chooser == 13) d += distance(14, i) + distance(12, i);
    if (i == 0 || d < best) {
      winner = i;
      twinned = false;
      best = d;
    } else if (d == best) {
      twin = i;
      twinned = true;
    }
  }
  const double w = x[winner];
  return static_cast<float>(twinned ? (w + x[twin]) / 2 : w);
}

TEST(BuildAveragedParameters, TakesTheCycleNearestTheOthersOrTheMeanOfTwoThatTie) {
  struct Case {
    std::vector<float> values;
    float expected;
  };
  const std::vector<Case> cases = {
      {{5, 5, 1, 5, 9}, 5.0f},        // the first 5 and the last one that ties with it
      {{2, 2, 4, 4}, 3.0f},           // 2 and 4 lie equally near the others
      {{1, 2, 3, 4, 50}, 3.0f},       // the middle value, not the mean
      {{-0.0f, 0.0f, 1.0f}, 0.0f},    // -0 and +0 are the same value
      {{3, 3, 3, 3, 3, 3, 3}, 3.0f},  // one run of a value
      {{1.5f}, 1.5f},                 // a single cycle
  };
  for (const Case& c : cases) {
    Averaging a(static_cast<int>(c.values.size()));
    a.set(3, c.values);
    BuildAveragedParameters(*a.wa);
    EXPECT_EQ(a.averaged(3), c.expected) << ::testing::PrintToString(c.values);
  }
}

TEST(BuildAveragedParameters, EveryParameterFollowsThePlainSumsOverRunsOfEqualValues) {
  // Whole tenths with runs and repeats apart from each other, different for
  // every parameter; parameter 13 adds the distances of 14 and 12 and also
  // sets 14 and 11 from its cycle.
  constexpr int kCycles = 23;
  std::vector<std::vector<float>> params(31, std::vector<float>(kCycles));
  unsigned state = 12345;
  for (int p = 1; p <= 30; ++p) {
    for (int c = 0; c < kCycles; ++c) {
      state = state * 1103515245u + 12345u;
      const int r = static_cast<int>((state >> 16) % 7);
      params[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] =
          c > 0 && r < 3 ? params[static_cast<std::size_t>(p)][static_cast<std::size_t>(c - 1)] : static_cast<float>(r * p % 11) / 10;
    }
  }
  Averaging a(kCycles);
  for (int p = 1; p <= 30; ++p) a.set(p, params[static_cast<std::size_t>(p)]);
  BuildAveragedParameters(*a.wa);
  for (int p = 1; p <= 30; ++p) EXPECT_EQ(a.averaged(p), plainAverage(params, p)) << "parameter " << p;
}

TEST(BuildAveragedParameters, EveryCountOfDistinctValuesFollowsThePlainSums) {
  // The distinct values are summed in blocks of several side by side; every
  // count from one value to past two of the widest blocks, each cycle's value
  // differing from the one before it (so each opens its own sum) and, from
  // 14 cycles on, equal to one further back, which makes ties.
  for (int count = 1; count <= 26; ++count) {
    std::vector<std::vector<float>> params(31, std::vector<float>(static_cast<std::size_t>(count)));
    for (int p = 1; p <= 30; ++p)
      for (int c = 0; c < count; ++c)
        params[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] = static_cast<float>((7 * c + 3 * p) % 13) / 10 - 0.5f;
    Averaging a(count);
    for (int p = 1; p <= 30; ++p) a.set(p, params[static_cast<std::size_t>(p)]);
    BuildAveragedParameters(*a.wa);
    for (int p = 1; p <= 30; ++p) EXPECT_EQ(a.averaged(p), plainAverage(params, p)) << count << " cycles, parameter " << p;
  }
}

TEST(BuildAveragedParameters, AKeptChoiceIsTakenOnlyWhileItsListsAndValuesStayTheSame) {
  // A second pass with a memo of the first must give what a pass without one
  // gives, whatever changed in between.
  // Every parameter's middle cycle is cycle 5; parameter 13's own values lie
  // so close together that 12 and 14 choose its cycle.
  constexpr int kCycles = 9;
  auto fill = [](Averaging& a) {
    const std::vector<float> base = {1, 2, 3, 4, 5, 6, 7, 8, 20};
    for (int p = 1; p <= 30; ++p) {
      std::vector<float> values;
      for (int c = 1; c <= kCycles; ++c)
        values.push_back(p == 13 ? 0.001f * static_cast<float>(c) : base[static_cast<std::size_t>(c - 1)] + static_cast<float>(p));
      a.set(p, values);
    }
  };
  struct Change {
    const char* what;
    void (*apply)(WorkArea&);
  };
  const std::vector<Change> changes = {
      {"nothing", [](WorkArea&) {}},
      {"the middle value of parameter 5", [](WorkArea& w) { w.C3(kLead, 5, 5) = 100; }},
      {"the middle value of parameter 28", [](WorkArea& w) { w.C3(kLead, 5, 28) = 100; }},
      {"the middle value of parameter 29", [](WorkArea& w) { w.C3(kLead, 5, 29) = 100; }},
      {"the middle value of parameter 30", [](WorkArea& w) { w.C3(kLead, 5, 30) = 100; }},
      {"parameter 12, which 13 adds", [](WorkArea& w) { w.C3(kLead, 5, 12) = 100; }},
      {"parameter 14, which 13 adds", [](WorkArea& w) { w.C3(kLead, 5, 14) = 100; }},
      {"+0 to -0", [](WorkArea& w) { w.C3(kLead, 5, 8) = 0.0f, w.C3(kLead, 6, 8) = -0.0f; }},
      {"a cycle left out", [](WorkArea& w) { w.LeadCycleClass(kLead, 4) = 1; }},
      {"a cycle left out of the T-wave lists", [](WorkArea& w) { w.Arit(1, 5) = 7, w.RR(1, 4) = 150; }},
  };
  for (const Change& change : changes) {
    Averaging kept(kCycles), fresh(kCycles);
    fill(kept);
    fill(fresh);
    AveragedParameterMemo memo;
    BuildAveragedParameters(*kept.wa, memo);
    change.apply(*kept.wa);
    change.apply(*fresh.wa);
    BuildAveragedParameters(*kept.wa, memo);
    BuildAveragedParameters(*fresh.wa);
    for (int p = 1; p <= 30; ++p) {
      const float a = kept.averaged(p), b = fresh.averaged(p);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << change.what << ", parameter " << p << ": " << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
