// The broken line of one side of a lead's complex: nodes and angles of drawn
// complexes, the window bounds, the start point, the 50-node limit and the
// failures, and what holds for any side at all.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BrokenLineFixtures.h"
#include "analysis/TremorCheck.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kCycle = 2;

double degrees(double rise, double run) { return std::atan(rise / run) * 57.29577951308232; }

// A qR complex with an upright P and T whose corners outside the QRS lie on
// the positions that have block means (every fifth sample from 3).
test::DrawnCycle qrWithPAndT() {
  test::DrawnCycle d;
  d.corners = {{150, 0},  {208, 0},   {223, 15},  {238, 0},   {286, 0},  {290, -20},
               {300, 200}, {310, -30}, {320, 0},   {358, 0},   {388, 40}, {418, 0}};
  test::markQrsAt286(d);
  d.d1 = 150, d.d2 = 460;
  return d;
}

struct ExpectedNode {
  int b;
  double angle;  // of the segment that starts at the node, degrees
  int length;
};

void expectLine(const ApproxRecord& ar, const std::vector<ExpectedNode>& nodes) {
  ASSERT_EQ(ar.NodeCount, static_cast<int>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    SCOPED_TRACE("node " + std::to_string(k));
    EXPECT_EQ(ar.B[k], nodes[i].b);
    EXPECT_NEAR(ar.A[k], nodes[i].angle, 1.0);
    EXPECT_EQ(ar.D[k], nodes[i].length);
  }
  for (int k = ar.NodeCount + 1; k <= ApproxRecord::kMaxNodes + 3; ++k) EXPECT_EQ(ar.B[k], 0) << k;
}

TEST(TremorCheck, LeftSideOfAKnownLineHasANodeAtEveryCorner) {
  auto wa = test::drawnArea(qrWithPAndT());
  CheckTremor(*wa, kLead, kCycle, -1);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  // Walking left, a rise toward the left is a positive angle. The last
  // segment runs to the defined mean nearest the window start D1 = 150.
  expectLine(wa->Approx, {{310, degrees(230, 20), 10},
                          {300, degrees(-220, 20), 10},
                          {290, degrees(20, 8), 4},
                          {286, 0, 48},
                          {238, degrees(15, 30), 15},
                          {223, degrees(-15, 30), 15},
                          {208, 0, 60}});
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.Bwer[2], 300);  // the R apex
  EXPECT_EQ(ar.Bwer[3], 290);  // the Q nadir
  EXPECT_EQ(ar.Biz[4], 286);   // the onset bends onto the isoline
  EXPECT_EQ(ar.Bwer[6], 223);  // the P apex
  EXPECT_EQ(ar.H[2], 200);
  EXPECT_EQ(ar.H[3], -20);
  EXPECT_EQ(ar.H[6], 15);
  EXPECT_EQ(ar.EndAngle[3], std::lrint(degrees(20, 8)));  // the first step after the Q
}

TEST(TremorCheck, RightSideOfAKnownLineHasANodeAtEveryCorner) {
  auto wa = test::drawnArea(qrWithPAndT());
  CheckTremor(*wa, kLead, kCycle, +1);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  expectLine(wa->Approx, {{290, degrees(220, 20), 10},
                          {300, degrees(-230, 20), 10},
                          {310, degrees(30, 20), 10},
                          {320, 0, 38},
                          {358, degrees(40, 60), 30},
                          {388, degrees(-40, 60), 30},
                          {418, 0, 40}});
  EXPECT_EQ(wa->Approx.Bwer[5 + 1], 388);  // the T apex
}

TEST(TremorCheck, IsolineAngleIsSubtractedFromEveryNodeAngle) {
  auto wa = test::drawnArea(qrWithPAndT());
  wa->Approx.B0 = 3.0f;
  CheckTremor(*wa, kLead, kCycle, -1);
  ASSERT_GE(wa->Approx.NodeCount, 4);
  EXPECT_NEAR(wa->Approx.A[4], -3, 0.5);  // the flat PQ stretch
  EXPECT_EQ(wa->Approx.H[2], 200);        // heights are from the isoline level, not its angle
}

TEST(TremorCheck, FirstStepOutOfTheWindowLeavesOneNodeWithOneSegment) {
  auto d = qrWithPAndT();
  d.d1 = 300;  // the left walk cannot step beyond R
  auto wa = test::drawnArea(d);
  CheckTremor(*wa, kLead, kCycle, -1);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  expectLine(wa->Approx, {{310, degrees(230, 20), 10}});
}

TEST(TremorCheck, StartPointComesFromTheFarSideOfR) {
  struct Case {
    std::string name;
    int q0;
    bool remeasure;
    int expected;
  };
  for (const Case& c : {Case{"Q0 left of R", 290, false, 290}, Case{"Q0 at R: two samples left", 300, false, 298},
                        Case{"re-measured, Q0 word at R: nearest defined left", 300, true, 299},
                        Case{"re-measured, no Q0 word", 0, true, 299}}) {
    auto wa = test::drawnArea(qrWithPAndT());
    if (c.remeasure) {
      wa->Approx.RemeasureMode = 1;
      wa->CycleExtrema[5] = 300;
      wa->CycleExtrema[2] = static_cast<std::int16_t>(c.q0);
      wa->R(kLead, kCycle) = 400;  // the tables are not read for R in a re-measurement
      wa->Q0(kLead, kCycle) = 0;
    } else {
      wa->Q0(kLead, kCycle) = static_cast<std::int16_t>(c.q0);
    }
    CheckTremor(*wa, kLead, kCycle, +1);
    EXPECT_EQ(wa->Approx.B[1], c.expected) << c.name;
    EXPECT_EQ(wa->Approx.B[2], 300) << c.name;
  }
  // Only every fifth sample has a mean left of the QRS: the start skips to one.
  auto d = qrWithPAndT();
  d.qrsFrom = 300;
  auto wa = test::drawnArea(d);
  wa->Approx.RemeasureMode = 1;
  wa->CycleExtrema[5] = 300;
  CheckTremor(*wa, kLead, kCycle, +1);
  EXPECT_EQ(wa->Approx.B[1], 298);
}

// A side that zigzags by 30 units every 5 samples.
test::DrawnCycle jagged() {
  test::DrawnCycle d = qrWithPAndT();
  d.corners.clear();
  for (int x = 3; x < 286; x += 5) d.corners.push_back({x, (x / 5) % 2 ? 30 : -30});
  for (const auto& c : qrWithPAndT().corners)
    if (c.x >= 286) d.corners.push_back(c);
  d.d1 = 3;
  return d;
}

TEST(TremorCheck, TooJaggedSideEndsWithFiftyNodesAndNoFailure) {
  auto wa = test::drawnArea(jagged());
  std::vector<std::string> trace;
  wa->DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
  wa->StageTraceLevels[4] = 1;
  CheckTremor(*wa, kLead, kCycle, -1);
  EXPECT_EQ(wa->Approx.NodeCount, 50);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "Слишком ломаная ЭКГ, возможно тремор. Отв.V1 ");
  EXPECT_EQ(trace[0], "  D1=3  D2=458  B0=0.00");
  EXPECT_EQ(trace[1], "jk\tB\tBiz\tBwer\tA\tD\tH");
  EXPECT_EQ(trace[2], "1\t310\t0\t0\t85.0\t10\t-30");
}

TEST(TremorCheck, StartWithoutAMeanFailsTheLeadCycle) {
  auto wa = test::drawnArea(qrWithPAndT());
  std::vector<std::string> trace;
  wa->DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
  wa->StageTraceLevels[4] = 1;
  wa->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
  CheckTremor(*wa, kLead, kCycle, -1);
  EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 1);
  EXPECT_EQ(wa->Approx.NodeCount, 1);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "Ошибка Отв.V1 ");
}

// A walk that makes no headway (here one given no direction, which stands on
// R step after step) spends its step budget: it fails the lead-cycle at the
// step that overspends, before it closes a segment, with or without the memo.
TEST(TremorCheck, WalkThatMakesNoHeadwayFailsWhenItsStepBudgetIsSpent) {
  for (const bool withMemo : {false, true}) {
    SCOPED_TRACE(withMemo ? "with the memo" : "without the memo");
    auto wa = test::drawnArea(qrWithPAndT());
    TremorWalkMemo memo;
    if (withMemo) CheckTremor(*wa, kLead, kCycle, 0, memo);
    else CheckTremor(*wa, kLead, kCycle, 0);
    EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 1);
    EXPECT_EQ(wa->Approx.NodeCount, 1);
    EXPECT_EQ(wa->Approx.D[1], 0);  // the segment from the start was never closed
    EXPECT_EQ(wa->Approx.B[2], 0);
  }
}

// A left walk from an R at sample 0 (a table off the record) steps off the
// record at once: the line is the start node alone, its one segment running
// to the window's bound. The walk stands on no sample before that step, so
// no step it took before may stand in for it.
// Whatever the node tables held before, a walk leaves them as a walk over
// cleared tables does: its nodes, and 0 in every entry after the last node up
// to the very last entry of the last table, on a line each way, a side cut
// off at 50 nodes and a walk that fails at its start.
TEST(TremorCheck, WalkClearsEveryNodeTableEntryItDoesNotWrite) {
  struct Case {
    const char* name;
    test::DrawnCycle drawn;
    int dir;
    bool withMeans;
  };
  for (const Case& c : {Case{"left", qrWithPAndT(), -1, true}, Case{"right", qrWithPAndT(), +1, true},
                        Case{"too jagged", jagged(), -1, true}, Case{"start without a mean", qrWithPAndT(), -1, false}}) {
    SCOPED_TRACE(c.name);
    auto cleared = test::drawnArea(c.drawn), used = test::drawnArea(c.drawn);
    for (auto* wa : {&cleared, &used})
      if (!c.withMeans) (*wa)->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
    ApproxRecord& ar = used->Approx;
    auto tables = [](ApproxRecord& r) {
      return std::array{&r.B, &r.Biz, &r.Bwer, &r.A, &r.EndAngle, &r.D, &r.H};
    };
    for (int t = 0; t < 7; ++t)
      for (int k = 1; k <= ApproxRecord::kMaxNodes + 3; ++k) (*tables(ar)[t])[k] = static_cast<std::int16_t>(100 * t + k);
    CheckTremor(*cleared, kLead, kCycle, c.dir);
    CheckTremor(*used, kLead, kCycle, c.dir);
    ASSERT_EQ(ar.NodeCount, cleared->Approx.NodeCount);
    for (int t = 0; t < 7; ++t)
      for (int k = 1; k <= ApproxRecord::kMaxNodes + 3; ++k)
        ASSERT_EQ((*tables(ar)[t])[k], k <= ar.NodeCount ? (*tables(cleared->Approx)[t])[k] : 0)
            << "table " << t << " entry " << k;
  }
}

TEST(TremorCheck, LeftWalkFromRAtSampleZeroEndsAtItsFirstStep) {
  for (const bool withMemo : {false, true}) {
    SCOPED_TRACE(withMemo ? "with the memo" : "without the memo");
    auto wa = test::drawnArea(qrWithPAndT());
    wa->R(kLead, kCycle) = 0;
    TremorWalkMemo memo;
    if (withMemo) CheckTremor(*wa, kLead, kCycle, -1, memo);
    else CheckTremor(*wa, kLead, kCycle, -1);
    const ApproxRecord& ar = wa->Approx;
    EXPECT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
    ASSERT_EQ(ar.NodeCount, 1);
    EXPECT_EQ(ar.B[1], 310);
    EXPECT_EQ(ar.D[1], 310 - ar.D1);
    EXPECT_EQ(ar.B[2], 0);
  }
}

// The step thresholds a walk leaves are those of its last segment: 9 and 15
// after a steep one (over 45 degrees), 6 and 13 after a flatter one, and 30;
// a walk that finds no start leaves them as they were.
TEST(TremorCheck, StepThresholdsAreThoseOfTheLastSegment) {
  struct Case {
    const char* name;
    int d1;
    bool withMeans;
    std::array<int, 3> thresholds;
  };
  const Case cases[] = {
      {"the last segment runs level to D1", 150, true, {6, 13, 30}},
      {"the only segment is the steep one from the start to R", 300, true, {9, 15, 30}},
      {"no start", 150, false, {-7, -7, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = qrWithPAndT();
    d.d1 = c.d1;
    auto wa = test::drawnArea(d);
    if (!c.withMeans) wa->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
    for (int i = 1; i <= 3; ++i) wa->SearchThresholds[i] = -7;
    TremorWalkMemo memo;
    CheckTremor(*wa, kLead, kCycle, -1, memo);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(wa->SearchThresholds[i], c.thresholds[i - 1]) << i;
  }
}

// Any side at all: the walk ends, node 1 lies beyond R from the walk, the
// further nodes go outward one after the other within the window, and the
// table holds nothing beyond the last node.
TEST(TremorCheck, AnySideGivesAnOutwardLineWithinTheWindow) {
  std::mt19937 gen(5);
  for (int iter = 0; iter < 3000; ++iter) {
    test::DrawnCycle d = qrWithPAndT();
    d.corners.clear();
    int value = 0;
    for (int x = 100; x < 700; x += 1 + static_cast<int>(gen() % 12)) {
      value = gen() % 4 == 0 ? 0 : value + static_cast<int>(gen() % 81) - 40;
      d.corners.push_back({x, value});
    }
    d.qrsFrom = 280 + static_cast<int>(gen() % 10);
    d.qrsTo = 320 + static_cast<int>(gen() % 20);
    d.d1 = 100 + static_cast<int>(gen() % 100);
    d.d2 = 450 + static_cast<int>(gen() % 200);
    auto wa = test::drawnArea(d);
    for (int dir : {-1, 1}) {
      SCOPED_TRACE("case " + std::to_string(iter) + " dir " + std::to_string(dir));
      wa->LeadCycleClass(kLead, kCycle) = 0;
      CheckTremor(*wa, kLead, kCycle, dir);
      const ApproxRecord& ar = wa->Approx;
      ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
      ASSERT_GE(ar.NodeCount, 1);
      ASSERT_LE(ar.NodeCount, 50);
      if (ar.NodeCount > 1) {
        ASSERT_LT((ar.B[1] - ar.B[2]) * dir, 0);
      }
      for (int k = 2; k < ar.NodeCount; ++k) ASSERT_GT((ar.B[k + 1] - ar.B[k]) * dir, 0) << k;
      for (int k = 1; k <= ar.NodeCount; ++k) {
        ASSERT_GT(ar.D[k], 0) << k;
        ASSERT_LE(std::abs(ar.A[k]), 180) << k;
      }
      for (int k = 2; k <= ar.NodeCount; ++k) ASSERT_TRUE(ar.B[k] >= d.d1 - 2 && ar.B[k] <= d.d2 + 2) << ar.B[k];
      for (int k = ar.NodeCount + 1; k <= ApproxRecord::kMaxNodes + 3; ++k) ASSERT_EQ(ar.B[k], 0);
    }
  }
}

// Whatever a walk leaves behind before the next one: the replay must keep
// what the walk would not have written.
void scribble(WorkArea& wa, int seed) {
  ApproxRecord& ar = wa.Approx;
  ar.StepAngle = ar.SegAngle = ar.AngleDiff = ar.RefAngle = 17.25f + seed;
  ar.SegStart = ar.ExtremeVal = static_cast<std::int16_t>(-7 - seed);
  // Every output differs between the seeds, so that a replay that writes one
  // the walk left alone (or leaves one it wrote) shows.
  wa.StepSign = static_cast<std::int16_t>(5 + seed);
  wa.WorkDelta = static_cast<std::int16_t>(99 + seed);
  for (int i = 1; i <= 3; ++i) wa.SearchThresholds[i] = static_cast<std::int16_t>(40 + i + seed);
  for (auto* t : {&ar.B, &ar.Biz, &ar.Bwer, &ar.A, &ar.EndAngle, &ar.D, &ar.H}) t->fill(static_cast<std::int16_t>(3 + seed));
  ar.NodeCount = 9;
  wa.LeadCycleClass(kLead, kCycle) = 0;
}

// A walk replayed from the memo leaves what the walk reads and writes (the
// approximation record, the search words, the lead-cycle classes) byte for
// byte as the walk itself does, on every path: lines, a start without a mean, a first
// step out of the window, too jagged a side; and a changed key walks anew.
// The walk's chord angle from the thread's angle table (two units a sample)
// is the very double the arctangent gives, the first time and from the table,
// for rises and runs inside the table, on its edges and beyond it.
TEST(TremorCheck, CachedChordAngleIsBitForBitTheComputedOne) {
  const int M = 255, R = 64;  // the table's rises -M - 1..M and runs of samples 1..R
  const struct {
    int rise, run;
  } cases[] = {{0, 1},  {0, -1},      {1, 1},      {-1, 1},         {1, -1},     {7, 3},      {-7, -3},
               {2, 4},  {1, 2},       {M, R},      {-M - 1, R},     {-M, -R},    {M, -R},     {M + 1, 1},
               {-M - 1, 1}, {-M - 2, 1}, {3, R + 1}, {3, -R - 1}, {-64000, 5}};
  WholeAngles& cache = WholeAngles::ofThread();
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const double expected = std::atan(c.rise / (2.0 * c.run)) * 57.29577951308232;
      const double got = cache(c.rise, 2 * c.run);
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c.rise << "/" << c.run << " round " << round;
    }
  }
}

// The walk asks its angles by the run in samples: that is the angle of twice
// the run in units to the bit, worked out or from the table, over the table's
// edges and beyond them (no run, runs back, runs and rises past the table),
// asked before or after the same angle by its run of units. A thread of its
// own starts with an empty table, so every slot is first worked out here.
TEST(TremorCheck, AngleOfARunOfSamplesIsThatOfTwiceTheRunInUnits) {
  std::thread([] {
    WholeAngles& angles = WholeAngles::ofThread();
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int pass = 0; pass < 2; ++pass) {
      for (int samples = -3; samples <= 67; ++samples) {  // the table's runs are 1..64 samples
        for (int rise = -260; rise <= 260; ++rise) {
          const double expected = DegreesOf(rise, 2 * samples);
          const bool bySamplesFirst = (rise + samples + pass) % 2 == 0;
          const double first = bySamplesFirst ? angles.ofSamples(rise, samples) : angles(rise, 2 * samples);
          const double then = bySamplesFirst ? angles(rise, 2 * samples) : angles.ofSamples(rise, samples);
          ASSERT_TRUE(same(first, expected) && same(then, expected))
              << "rise " << rise << " samples " << samples << " pass " << pass;
        }
      }
    }
    EXPECT_EQ(angles.ofSamples(-40000, 5), DegreesOf(-40000, 10));
  }).join();
}

// A new thread's table knows no angle yet, and its first answer to each ask
// is the computed angle to the bit, as is the next: a rise of 0 (whose angle
// +0 is worked out and kept like any other) in the table's first and last
// rows and either way round, and the pairs kept beyond the table whose keys
// are the store's extreme words (an empty slot there must not answer).
TEST(TremorCheck, FreshAngleTableAnswersRisesOfZeroAndExtremePairs) {
  std::thread([] {
    WholeAngles& angles = WholeAngles::ofThread();
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    const struct {
      int rise, run;
    } cases[] = {{0, 2},   {0, 128},  {1, 2},         {0, 2},  {-1, 128}, {0, 4},       {0, -2},
                 {0, 130}, {0, 3},    {highest, -1},  {-1, -1}, {lowest, 0}, {lowest, 2}, {highest, 2}};
    for (int round = 0; round < 2; ++round) {
      for (const auto& c : cases) {
        const double want = DegreesOf(c.rise, c.run);
        EXPECT_TRUE(same(angles(c.rise, c.run), want)) << c.rise << "/" << c.run << " round " << round;
        if (c.run % 2 == 0 && c.rise != lowest) {
          EXPECT_TRUE(same(angles.ofSamples(c.rise, c.run / 2), want)) << c.rise << "/" << c.run << " round " << round;
        }
      }
    }
    EXPECT_FALSE(std::signbit(angles(0, 2)));
    EXPECT_FALSE(std::signbit(angles.ofSamples(0, 64)));
  }).join();
}

// The choice of a node weighs its candidates' turns, the bend's sign (-1, 0
// or +1) times each change, in float where the rule takes doubles: the
// product is the double product, and floats order as their doubles do,
// for every kind of change an angle difference can be (signed zeros,
// subnormals, the largest, ties).
TEST(TremorCheck, NodeChoiceTurnsInFloatAreTheDoubleTurns) {
  const float changes[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.17549435e-38f, 0.1f, -0.1f, 0.5f, 2.5f, -2.5f,
                           40.25f, 179.99f, -179.99f, 3.4028235e38f, -3.4028235e38f};
  for (int sign : {-1, 0, 1}) {
    for (float a : changes) {
      const float fast = static_cast<float>(sign) * a;
      const double plain = sign * static_cast<double>(a);
      EXPECT_EQ(static_cast<double>(fast), plain) << sign << " * " << a;
      for (float b : changes) {
        const float fastB = static_cast<float>(sign) * b;
        const double plainB = sign * static_cast<double>(b);
        EXPECT_EQ(fast < fastB, plain < plainB) << sign << ": " << a << " < " << b;
        EXPECT_EQ(fast > 0, plain > 0) << sign << " * " << a;
      }
    }
  }
}

// A bend's and a choice's Single angles are tested against their whole and
// half bounds as Singles, and the left walk's same-way test of a change over
// 6 in size multiplies in Singles: each must answer as the doubles do.
TEST(TremorCheck, BendTestsInFloatAreTheDoubleTests) {
  const float values[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.17549435e-38f, 0.1f, -0.1f, 6.0f, 6.0000005f, 9.0f,
                          10.499999f, 10.5f, 10.500001f, -10.5f, 13.0f, 15.0f, 29.999998f, 30.0f, 30.000002f,
                          -30.0f, 44.999996f, 45.0f, 45.000004f, -45.0f, 60.0f, -60.000004f, 70.0f, 70.00001f,
                          -70.0f, -79.99999f, -80.0f, -80.00001f, 179.99f, -179.99f, 3.4028235e38f, -3.4028235e38f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  const float bounds[] = {-80.0f, 6.0f, 9.0f, 10.5f, 13.0f, 15.0f, 30.0f, 45.0f, 60.0f, 70.0f};
  for (float x : values) {
    for (float bound : bounds) {
      const double wide = x, wideBound = bound;
      EXPECT_EQ(std::fabs(x) > bound, std::fabs(wide) > wideBound) << x << " > " << bound;
      EXPECT_EQ(std::fabs(x) <= bound, std::fabs(wide) <= wideBound) << x << " <= " << bound;
      EXPECT_EQ(x < bound, wide < wideBound) << x << " < " << bound;
    }
    for (float change : values) {
      if (!(std::fabs(change) > 6)) continue;  // the walk multiplies only such a change
      for (float saved : values) {
        EXPECT_EQ(saved * change > 0, static_cast<double>(saved) * change > 0) << saved << " * " << change;
        EXPECT_EQ(-saved * change > 0, -static_cast<double>(saved) * change > 0) << -saved << " * " << change;
      }
    }
  }
}

TEST(TremorCheck, ReplayedWalkLeavesTheWorkAreaAsTheWalkDoes) {
  std::mt19937 gen(11);
  // The memo keeps a walk's node tables up to 16, 32 or 48 entries or whole,
  // by its node count: the cases reach every one of these.
  std::set<int> keptLengths;
  for (int iter = 0; iter < 400; ++iter) {
    test::DrawnCycle d = iter % 4 == 0 ? qrWithPAndT() : jagged();
    if (iter % 4 >= 2) {
      d.corners.clear();
      int value = 0;
      for (int x = 100; x < 700; x += 1 + static_cast<int>(gen() % 12)) {
        value = gen() % 4 == 0 ? 0 : value + static_cast<int>(gen() % 81) - 40;
        d.corners.push_back({x, value});
      }
      d.d1 = 100 + static_cast<int>(gen() % 100);
      d.d2 = 450 + static_cast<int>(gen() % 200);
    }
    if (iter % 9 == 5) d.d1 = 300, d.d2 = 310;  // no step inside the window
    auto fresh = test::drawnArea(d);
    auto replayed = test::drawnArea(d);
    if (iter % 13 == 7) {
      fresh->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
      replayed->LeadsMean5.fillRow(kLead, 1, kSampleRows, kNoSample);
    }
    for (int dir : {-1, 1}) {
      SCOPED_TRACE("case " + std::to_string(iter) + " dir " + std::to_string(dir));
      TremorWalkMemo memo;
      scribble(*replayed, 0);
      CheckTremor(*replayed, kLead, kCycle, dir, memo);  // recorded
      ASSERT_EQ(memo.size(), 1u);
      scribble(*fresh, 1);
      scribble(*replayed, 1);
      CheckTremor(*fresh, kLead, kCycle, dir);
      CheckTremor(*replayed, kLead, kCycle, dir, memo);  // replayed
      ASSERT_EQ(memo.size(), 1u);
      ASSERT_EQ(std::memcmp(&fresh->Approx, &replayed->Approx, sizeof(ApproxRecord)), 0);
      ASSERT_EQ(fresh->StepSign, replayed->StepSign);
      ASSERT_EQ(fresh->WorkDelta, replayed->WorkDelta);
      for (int i = 1; i <= 3; ++i) ASSERT_EQ(fresh->SearchThresholds[i], replayed->SearchThresholds[i]) << i;
      ASSERT_EQ(std::memcmp(&fresh->LeadCycleClass, &replayed->LeadCycleClass, sizeof(fresh->LeadCycleClass)), 0);
      const int nodes = fresh->Approx.NodeCount;
      keptLengths.insert(nodes <= 16 ? 16 : nodes <= 32 ? 32 : nodes <= 48 ? 48 : 53);
      // Another window ahead of R is another walk.
      std::int16_t& ahead = dir > 0 ? replayed->Approx.D2 : replayed->Approx.D1;
      ahead = static_cast<std::int16_t>(ahead - dir);
      CheckTremor(*replayed, kLead, kCycle, dir, memo);
      EXPECT_EQ(memo.size(), 2u);
      ahead = static_cast<std::int16_t>(ahead + dir);
      CheckTremor(*fresh, kLead, kCycle, dir);
      CheckTremor(*replayed, kLead, kCycle, dir);
    }
  }
  EXPECT_EQ(keptLengths, (std::set<int>{16, 32, 48, 53}));
}

// Every input of the walk is part of its key: a work area that differs from a
// recorded walk in any one of them walks anew (and gives what a walk without
// the memo gives), however the memo spreads its keys. The window's bound
// behind R and the point of a level isoline are left out of the key; a walk
// with either changed alone is the stored one.
// Memo keys are equal exactly when every word is: one bit changed anywhere,
// low, middle or top, in any of the six words, tells them apart.
TEST(TremorCheck, MemoKeysDifferWhereAnyBitOfAnyWordDiffers) {
  TremorWalkMemo::Key key;
  for (int i = 0; i < 6; ++i) key.words[i] = 0x0123456789abcdefull * static_cast<std::uint64_t>(i + 1);
  TremorWalkMemo::Key same = key;
  EXPECT_TRUE(key == same);
  EXPECT_TRUE(TremorWalkMemo::Key{} == TremorWalkMemo::Key{});
  for (int i = 0; i < 6; ++i)
    for (const int bit : {0, 1, 31, 32, 62, 63}) {
      TremorWalkMemo::Key other = key;
      other.words[i] ^= std::uint64_t{1} << bit;
      EXPECT_FALSE(key == other) << "word " << i << " bit " << bit;
      EXPECT_FALSE(other == key) << "word " << i << " bit " << bit;
    }
}

TEST(TremorCheck, MemoWalksAnewWhenAnyInputOfTheWalkDiffers) {
  const struct {
    const char* name;
    void (*change)(WorkArea&);
    int sharedBy = 0;    // the walk direction that shares the stored walk (2: either)
    float slope = 0;     // the isoline's slope of every work area
  } changes[] = {
      {"D1", [](WorkArea& w) { w.Approx.D1 = static_cast<std::int16_t>(w.Approx.D1 + 5); }, 1},
      {"D2", [](WorkArea& w) { w.Approx.D2 = static_cast<std::int16_t>(w.Approx.D2 - 5); }, -1},
      {"level isoline's point", [](WorkArea& w) { w.Approx.BaseX0 = static_cast<std::int16_t>(w.Approx.BaseX0 - 1); }, 2},
      {"sloped isoline's point", [](WorkArea& w) { w.Approx.BaseX0 = static_cast<std::int16_t>(w.Approx.BaseX0 - 1); }, 0, 0.25f},
      {"isoline level", [](WorkArea& w) { w.Approx.BaseY0 = static_cast<std::int16_t>(w.Approx.BaseY0 + 2); }},
      {"isoline slope", [](WorkArea& w) { w.Approx.BaseSlope = 0.25f; }},
      {"isoline angle", [](WorkArea& w) { w.Approx.B0 = 1.5f; }},
      {"isoline angle -0", [](WorkArea& w) { w.Approx.B0 = -0.0f; }},
      {"R", [](WorkArea& w) { w.R(kLead, kCycle) = 299; }},
      {"Q0", [](WorkArea& w) { w.Q0(kLead, kCycle) = 300; }},
      {"S0", [](WorkArea& w) { w.S0(kLead, kCycle) = 300; }},
      {"Qn", [](WorkArea& w) { w.Qn(kLead, kCycle) = 296; }},
      {"ST", [](WorkArea& w) { w.ST(kLead, kCycle) = 305; }},
      {"sample count", [](WorkArea& w) { w.AnalysisSampleCount = 400; }},
      {"re-measurement", [](WorkArea& w) {
         w.Approx.RemeasureMode = 1;
         w.CycleExtrema[5] = 300;
       }},
  };
  for (int dir : {-1, 1}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.name) + " dir " + std::to_string(dir));
      auto recorded = test::drawnArea(qrWithPAndT());
      TremorWalkMemo memo;
      recorded->Approx.BaseSlope = c.slope;
      CheckTremor(*recorded, kLead, kCycle, dir, memo);
      ASSERT_EQ(memo.size(), 1u);
      auto fresh = test::drawnArea(qrWithPAndT());
      auto replayed = test::drawnArea(qrWithPAndT());
      fresh->Approx.BaseSlope = replayed->Approx.BaseSlope = c.slope;
      c.change(*fresh);
      c.change(*replayed);
      CheckTremor(*fresh, kLead, kCycle, dir);
      CheckTremor(*replayed, kLead, kCycle, dir, memo);
      EXPECT_EQ(memo.size(), c.sharedBy == dir || c.sharedBy == 2 ? 1u : 2u);
      EXPECT_EQ(std::memcmp(&fresh->Approx, &replayed->Approx, sizeof(ApproxRecord)), 0);
    }
  }
  // In a re-measurement the start and R come from the cycle extrema.
  for (int ext : {2, 5, 6}) {
    SCOPED_TRACE("cycle extremum " + std::to_string(ext));
    auto wa = test::drawnArea(qrWithPAndT());
    wa->Approx.RemeasureMode = 1;
    wa->CycleExtrema[2] = 290, wa->CycleExtrema[5] = 300, wa->CycleExtrema[6] = 310;
    TremorWalkMemo memo;
    CheckTremor(*wa, kLead, kCycle, +1, memo);
    wa->CycleExtrema[ext] = static_cast<std::int16_t>(wa->CycleExtrema[ext] + 1);
    CheckTremor(*wa, kLead, kCycle, +1, memo);
    EXPECT_EQ(memo.size(), 2u);
  }
}

// A memo of more walks than it first makes room for, half of them alike in
// all the hash reads (the side, the window, the isoline's angle) and told
// apart by the isoline's level alone: each walk is stored once and replayed
// as itself.
TEST(TremorCheck, MemoOfManyWalksReplaysEachAsItself) {
  struct Variant {
    int dir, ahead, level;
  };
  std::vector<Variant> variants;
  for (int dir : {-1, 1})
    for (int ahead = 0; ahead < 160; ++ahead)
      for (int level : {0, 3}) variants.push_back({dir, ahead, level});
  ASSERT_GT(variants.size(), TremorWalkMemo::kExpectedWalks);
  auto fresh = test::drawnArea(qrWithPAndT());
  auto replayed = test::drawnArea(qrWithPAndT());
  TremorWalkMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (const Variant& v : variants) {
      SCOPED_TRACE("round " + std::to_string(round) + " dir " + std::to_string(v.dir) + " ahead " +
                   std::to_string(v.ahead) + " level " + std::to_string(v.level));
      for (auto* w : {fresh.get(), replayed.get()}) {
        scribble(*w, round);
        w->Approx.BaseSlope = 0.25f;  // a sloped isoline: its level is part of the walk
        w->Approx.BaseY0 = static_cast<std::int16_t>(v.level);
        (v.dir < 0 ? w->Approx.D1 : w->Approx.D2) = static_cast<std::int16_t>(v.dir < 0 ? 150 + v.ahead : 460 - v.ahead);
      }
      CheckTremor(*fresh, kLead, kCycle, v.dir);
      CheckTremor(*replayed, kLead, kCycle, v.dir, memo);
      ASSERT_EQ(std::memcmp(&fresh->Approx, &replayed->Approx, sizeof(ApproxRecord)), 0);
      ASSERT_EQ(fresh->StepSign, replayed->StepSign);
      ASSERT_EQ(fresh->WorkDelta, replayed->WorkDelta);
      for (int i = 1; i <= 3; ++i) ASSERT_EQ(fresh->SearchThresholds[i], replayed->SearchThresholds[i]) << i;
      ASSERT_EQ(fresh->LeadCycleClass(kLead, kCycle), replayed->LeadCycleClass(kLead, kCycle));
    }
    EXPECT_EQ(memo.size(), variants.size());
  }
}

// The window's bound behind R reaches a walk through the start's fall-back
// search (no Q0 on the right), the first step's window test (a bound past R)
// and the step budget. A walk stored under one bound serves another only
// when none of them can tell the bounds apart: every bound gives what a walk
// without the memo gives, and bounds well behind R share one walk.
TEST(TremorCheck, WalkStoredUnderOneBoundBehindRServesAnotherOnlyWhereTheWalkIsTheSame) {
  std::mt19937 gen(23);
  for (int iter = 0; iter < 120; ++iter) {
    test::DrawnCycle d = iter % 3 == 0 ? qrWithPAndT() : jagged();
    if (iter % 3 == 2) {
      d.corners.clear();
      int value = 0;
      for (int x = 100; x < 700; x += 1 + static_cast<int>(gen() % 12)) {
        value = gen() % 4 == 0 ? 0 : value + static_cast<int>(gen() % 81) - 40;
        d.corners.push_back({x, value});
      }
    }
    if (iter % 4 == 1) {
      // The right side's start falls back to the means before R, of which
      // the nearest lies two samples before it.
      d.q0 = 0;
      d.qrsFrom = d.r;
    }
    for (int dir : {-1, 1}) {
      SCOPED_TRACE("case " + std::to_string(iter) + " dir " + std::to_string(dir));
      TremorWalkMemo memo;
      // Bounds behind R: far, near, on R, just past it and well past it.
      const int offsets[] = {-180, -150, -40, -9, -2, -1, 0, 1, 2, 3, 12};
      int shared = 0;
      for (int round = 0; round < 2; ++round) {
        for (int offset : offsets) {
          const int bound = d.r + dir * offset;
          auto fresh = test::drawnArea(d);
          auto replayed = test::drawnArea(d);
          for (auto* w : {fresh.get(), replayed.get()}) {
            (dir > 0 ? w->Approx.D1 : w->Approx.D2) = static_cast<std::int16_t>(bound);
            scribble(*w, offset);
          }
          const std::size_t before = memo.size();
          CheckTremor(*fresh, kLead, kCycle, dir);
          CheckTremor(*replayed, kLead, kCycle, dir, memo);
          if (round == 0 && memo.size() == before) ++shared;
          ASSERT_EQ(std::memcmp(&fresh->Approx, &replayed->Approx, sizeof(ApproxRecord)), 0) << "offset " << offset;
          ASSERT_EQ(fresh->StepSign, replayed->StepSign);
          ASSERT_EQ(fresh->WorkDelta, replayed->WorkDelta);
          for (int i = 1; i <= 3; ++i) ASSERT_EQ(fresh->SearchThresholds[i], replayed->SearchThresholds[i]) << i;
          ASSERT_EQ(fresh->LeadCycleClass(kLead, kCycle), replayed->LeadCycleClass(kLead, kCycle));
        }
      }
      // Without the fall-back search the bounds far behind R walk once.
      if (!(dir > 0 && d.q0 == 0)) {
        EXPECT_GE(shared, 3);
      }
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
