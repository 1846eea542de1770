// Intermittent conduction change: records whose cycles come in two QRS widths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "CycleFixtures.h"
#include "RightSideFixtures.h"
#include "analysis/ConductionChange.h"
#include "analysis/CycleChoice.h"

namespace talvesk::analysis {
namespace {

constexpr int kV1 = 7, kV2 = 8, kV6 = 12;

enum class Shape { Narrow, RightBlock, LeftBlock, PreExcited };

// The tables stage 3 leaves for a 12-lead record of one column: per cycle the
// column QRS width and onset, and per lead the parameters (C3, in their
// stored units) and flags (P3) a cycle of that shape gets.
struct Record {
  std::unique_ptr<WorkArea> wa = test::layoutArea(12);

  explicit Record(const std::vector<std::pair<Shape, int>>& cycles) {
    WorkArea& w = *wa;
    w.Cikl[1] = static_cast<std::uint8_t>(cycles.size());
    w.RR_[1] = 250;
    w.Approx.ApproxPass = 1;
    for (int lead = 1; lead <= 12; ++lead) {
      w.DW0[lead] = 0;  // no reference cycle: nothing deviates
      w.HR0[lead] = w.HS0[lead] = kNoSample;
    }
    for (std::size_t i = 0; i < cycles.size(); ++i) {
      const int c = static_cast<int>(i) + 1;
      const auto [shape, width] = cycles[i];
      const int onset = 100 + 250 * (c - 1);
      w.RR(1, c - 1) = 250;
      w.ColumnQrsWidth(1, c) = static_cast<std::int16_t>(width);
      w.ColumnOnsetRef(1, c) = static_cast<std::int16_t>(onset);
      w.ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(onset);
      for (int lead = 1; lead <= 12; ++lead) {
        w.R(lead, c) = static_cast<std::int16_t>(onset + 10);
        w.KeyPoints(lead, c, 6) = static_cast<std::int16_t>(onset);
        w.C3(lead, c, 28) = width / 250.0f;
        w.C3(lead, c, 23) = shape == Shape::Narrow ? 0.024f : 0.06f;
        w.C3(lead, c, 7) = w.C3(lead, c, 5) = 1.0f;
        w.C3(lead, c, 9) = 0.8f;
      }
      if (shape == Shape::RightBlock) {
        // rsR' in V1 and V2: a notch with a small S'.
        for (int lead : {kV1, kV2}) {
          w.P3(lead, c, 6) = 6;
          w.C3(lead, c, 9) = 0.2f;
        }
      } else if (shape == Shape::LeftBlock) {
        for (int lead : {1, 2, 5, 11, kV6}) {
          w.P3(lead, c, 6) = 6;
          w.C3(lead, c, 9) = 0.2f;
        }
      } else if (shape == Shape::PreExcited) {
        // A delta wave: a slurred, short-PQ complex with a narrow apex.
        for (int lead : {1, 2, 5, kV1, kV2, 11, kV6}) {
          w.P3(lead, c, 2) = 2;
          w.C3(lead, c, 23) = 0.04f;
        }
      }
    }
  }
  std::vector<int> preCycles(int value) const {
    std::vector<int> out;
    for (int c = 1; c <= wa->Cikl[1]; ++c)
      if (wa->Pre(1, c) == value) out.push_back(c);
    return out;
  }
};

constexpr auto N = Shape::Narrow;
constexpr auto RB = Shape::RightBlock;

struct ClassCase {
  const char* name;
  std::vector<std::pair<Shape, int>> cycles;
  int expectedClass;
};

class ConductionClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ConductionClassTest, ClassGoesToTheWideCyclesOnly) {
  const ClassCase& c = GetParam();
  Record r(c.cycles);
  r.wa->Pre(1, 3) = 4;  // what an earlier pass left
  CheckConductionChange(*r.wa);
  EXPECT_EQ(r.wa->ConductionClass, c.expectedClass);
  std::vector<int> wide;
  for (std::size_t i = 0; i < c.cycles.size(); ++i)
    if (c.cycles[i].first != N) wide.push_back(static_cast<int>(i) + 1);
  if (c.expectedClass != 0) {
    EXPECT_EQ(r.preCycles(c.expectedClass), wide);
  } else {
    EXPECT_EQ(r.preCycles(0).size(), c.cycles.size());  // nothing marked, the stale mark cleared
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ConductionClassTest,
    ::testing::Values(
        ClassCase{"RightBlockOnWideCycles", {{N, 22}, {RB, 36}, {N, 22}, {RB, 36}, {N, 22}, {RB, 37}, {N, 23}}, 2},
        ClassCase{"LeftBlockOnWideCycles", {{N, 22}, {Shape::LeftBlock, 38}, {N, 22}, {Shape::LeftBlock, 38}, {N, 21}}, 3},
        ClassCase{"PreExcitationOnWideCycles", {{N, 22}, {Shape::PreExcited, 36}, {N, 22}, {Shape::PreExcited, 36}, {N, 22}}, 4},
        ClassCase{"AllNarrow", {{N, 22}, {N, 23}, {N, 22}, {N, 24}, {N, 22}, {N, 21}}, 0},
        // The widest eligible cycle must reach 28 samples.
        ClassCase{"WidestBelow28", {{N, 16}, {RB, 27}, {N, 16}, {RB, 27}, {N, 16}}, 0},
        // 30 against 40: three quarters, but more than 0.7 of the widest.
        ClassCase{"ThirtyAgainstForty", {{N, 30}, {RB, 40}, {N, 30}, {RB, 40}, {N, 30}}, 0},
        // A 10-second record needs two voting cycles.
        ClassCase{"OneWideCycle", {{N, 22}, {N, 22}, {RB, 36}, {N, 22}, {N, 22}}, 0}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

TEST(CheckConductionChange, ApexesOfEqualWidthGiveNoClassWithoutDeviatingShapes) {
  Record r({{N, 22}, {RB, 36}, {N, 22}, {RB, 36}, {N, 22}});
  for (int lead = 1; lead <= 12; ++lead)
    for (int c = 1; c <= 5; ++c) r.wa->C3(lead, c, 23) = 0.04f;
  CheckConductionChange(*r.wa);
  EXPECT_EQ(r.wa->ConductionClass, 0);
}

TEST(CheckConductionChange, UnmeasuredCyclesBecomeArtefactsAndNarrowExtrasystolesReturn) {
  Record r({{N, 22}, {RB, 36}, {N, 22}, {RB, 36}, {N, 0}, {N, 22}, {N, 23}});
  WorkArea& wa = *r.wa;
  wa.Approx.ApproxPass = 2;
  wa.Eks(1, 7) = 4;  // as narrow as the others, at the normal interval
  wa.RR(1, 7) = 250;
  CheckConductionChange(wa);
  ASSERT_EQ(wa.ConductionClass, 2);
  EXPECT_EQ(wa.Eks(1, 5), 3);
  EXPECT_EQ(wa.Eks(1, 7), 0);
  EXPECT_EQ(wa.Pre(1, 7), 0);
}

TEST(CheckConductionChange, LeadWithoutAUsableNarrowCycleTakesBackItsSkippedCycles) {
  Record r({{N, 22}, {RB, 36}, {N, 22}, {RB, 36}, {N, 22}});
  WorkArea& wa = *r.wa;
  wa.Approx.ApproxPass = 2;
  for (int c : {1, 3, 5}) {
    wa.LeadCycleClass(kV6, c) = 2;
    wa.isk(kV6, c) = 5;
  }
  CheckConductionChange(wa);
  ASSERT_EQ(wa.ConductionClass, 2);
  for (int c : {1, 3, 5}) {
    EXPECT_EQ(wa.LeadCycleClass(kV6, c), 0) << c;
    EXPECT_EQ(wa.isk(kV6, c), 0) << c;
  }
  EXPECT_EQ(wa.Approx.ApproxPass, 1);
}

TEST(CycleDeviates, GradesTheSwingAndAmplitudeLadders) {
  Record r({{N, 22}, {N, 22}});
  WorkArea& wa = *r.wa;
  struct Lead {
    int lead, dw0, dw, hr0, hr;
    int swing, amplitude;
  };
  const Lead leads[] = {
      {1, 100, 131, kNoSample, 0, 0, 0},      // 1.31 x, but not 35 above
      {2, 100, 136, kNoSample, 0, 1, 0},      // 1.36 x and 36 above
      {3, 100, 170, kNoSample, 0, 2, 0},      // 1.7 x, 70 above
      {4, 100, 230, kNoSample, 0, 3, 0},      // 2.3 x, 130 above
      {5, 0, 500, 100, 141, 0, 1},            // no swing reference; 1.41 x the R
      {6, 0, 500, 200, 90, 0, 3},             // under half the R, 110 below
      {kV1, 100, 25, 100, 100, 3, 0},         // under half the swing, 75 below
  };
  for (const Lead& l : leads) {
    wa.DW0[l.lead] = l.dw0;
    wa.CycleDW(l.lead, 2) = static_cast<std::int16_t>(l.dw);
    wa.HR0[l.lead] = l.hr0;
    wa.CycleHR(l.lead, 2) = static_cast<std::int16_t>(l.hr);
  }
  CycleDeviates(wa, 1, 2);
  for (const Lead& l : leads) {
    EXPECT_EQ(wa.QrsSwingGrade[l.lead], l.swing) << l.lead;
    EXPECT_EQ(wa.QrsAmplitudeGrade[l.lead], l.amplitude) << l.lead;
  }
}

TEST(CycleDeviates, ShortPqMarksCountOutsideV1AndV2) {
  Record r({{N, 22}, {N, 22}});
  WorkArea& wa = *r.wa;
  for (int lead : {1, 2, kV1, kV2, kV6}) {
    wa.P3(lead, 2, 2) = 2;
    wa.C3(lead, 2, 25) = 0.1f;
  }
  wa.FlutterAmplitude[2] = 6;  // flutter waves hide the PQ
  EXPECT_FALSE(CycleDeviates(wa, 1, 2));
  EXPECT_EQ(wa.CycleDevCount(1, 2), 2);
  EXPECT_EQ(wa.ShortPqMark[1], 1);
  EXPECT_EQ(wa.ShortPqMark[2], 0);
  EXPECT_EQ(wa.ShortPqMark[kV1], 0);
}

TEST(CycleDeviates, WholeColumnDeviatingCountsAndFewChannelsUseTheirPresets) {
  Record r({{N, 22}, {N, 22}});
  WorkArea& wa = *r.wa;
  for (int lead = 1; lead <= 12; ++lead) {
    wa.DW0[lead] = 100;
    wa.CycleDW(lead, 2) = 250;  // grade 3
  }
  EXPECT_TRUE(CycleDeviates(wa, 1, 2));
  // Two channels: MorphVoteLimit 0 and AnchorLeads 1.
  auto two = test::layoutArea(2);
  two->DW0[1] = 100;
  two->R(1, 2) = 10;
  two->CycleDW(1, 2) = 140;  // grade 1 in one lead: one swing count
  two->HR0[1] = two->HS0[1] = two->HR0[2] = two->HS0[2] = kNoSample;
  EXPECT_TRUE(CycleDeviates(*two, 1, 2));
  two->CycleDW(1, 2) = 120;
  EXPECT_FALSE(CycleDeviates(*two, 1, 2));
}

// ---- A generated record, measured by the searches ---------------------------------------

// A right bundle branch block beat: 36 samples of QRS, rsR' in V1 and V2, a
// wide late S in I, II and V4..V6, the T 14 samples later and inverted in V1, V2.
test::BeatTemplate rightBlockBeat() {
  test::BeatTemplate b = test::normalBeat();
  const std::vector<std::vector<test::QrsNode>> qrs = {
      {{0, 0}, {4, -5}, {10, 80}, {18, -10}, {28, -25}, {36, 0}},   {{0, 0}, {4, -10}, {10, 110}, {18, -15}, {28, -25}, {36, 0}},
      {{0, 0}, {5, 25}, {12, -40}, {24, 90}, {36, 0}},              {{0, 0}, {5, 35}, {12, -60}, {24, 80}, {36, 0}},
      {{0, 0}, {6, 60}, {14, -60}, {24, 30}, {36, 0}},              {{0, 0}, {4, -8}, {10, 140}, {18, -30}, {28, -25}, {36, 0}},
      {{0, 0}, {4, -10}, {10, 150}, {18, -20}, {28, -30}, {36, 0}}, {{0, 0}, {4, -10}, {10, 120}, {18, -10}, {28, -30}, {36, 0}}};
  for (std::size_t m = 0; m < 8; ++m) {
    auto& lead = b.leads[m];
    lead.qrs = qrs[m];
    lead.t.onset += 14, lead.t.peak += 14, lead.t.end += 14;
  }
  b.leads[2].t.amplitude = -30;
  b.leads[3].t.amplitude = -20;
  return b;
}


// Stages 1 and 2, one pass of the searches over every lead-cycle, the column
// data, the conduction check and the cycle choice.
std::unique_ptr<WorkArea> measuredRecord(bool everyOtherBeatBlocked) {
  test::SyntheticEcgSpec spec;
  spec.rr = {210};
  spec.ventricular = rightBlockBeat();
  if (everyOtherBeatBlocked)
    for (int i = 0; i < 12; ++i) spec.kinds.push_back(i % 2 ? test::BeatKind::VentricularPremature : test::BeatKind::Normal);
  const auto ecg = test::generateSyntheticEcg(spec);
  auto record = test::recordFrom(ecg);
  std::vector<std::string> zakl;
  auto wa = test::measuredToStageTwo(record, &zakl);
  EXPECT_TRUE(zakl.empty());
  wa->Approx.ApproxPass = 1;
  test::runApproximationPass(*wa, test::wholeLeadCycle());
  test::columnDataFromMarks(*wa);
  CheckConductionChange(*wa);
  ChooseLeadCycles(*wa);
  return wa;
}

TEST(ConductionChangeOfARecord, RightBlockCyclesAmongNarrowOnesGetTheClassAndStayOutOfTheAverage) {
  auto wa = measuredRecord(true);
  ASSERT_GE(wa->Cikl[1], 10);
  EXPECT_EQ(wa->ConductionClass, 2);
  for (int c = 1; c <= wa->Cikl[1]; ++c) {
    const bool wide = wa->ColumnQrsWidth(1, c) > 30;
    EXPECT_EQ(wa->Pre(1, c), wide ? 2 : 0) << c;
    if (!wide) continue;
    for (int lead = 1; lead <= 12; ++lead) EXPECT_EQ(wa->CycleExcluded(lead, c), 1) << "lead " << lead << " cycle " << c;
  }
  // Each lead's averaged complex is the half-to-even rounded mean of the
  // windows of the cycles kept.
  for (int lead = 1; lead <= 12; ++lead) {
    ASSERT_EQ(wa->LeadCycleClass(lead, 0), 0) << lead;
    std::vector<int> starts;
    for (int c = 1; c <= wa->Cikl[1]; ++c) {
      const int start = wa->KeyPoints(1, c, 6) - wa->AveragePreSamples;
      if (wa->CycleExcluded(lead, c) == 0 && start > 0 && start + 200 <= wa->AnalysisSampleCount) starts.push_back(start);
    }
    ASSERT_GE(starts.size(), 3u) << lead;
    for (int i = 1; i <= 200; ++i) {
      long sum = 0;
      for (int start : starts) sum += wa->EcgSamples(lead, start + i);
      ASSERT_EQ(wa->AveragedComplex(lead, i), std::lrint(static_cast<double>(sum) / static_cast<double>(starts.size())))
          << "lead " << lead << " sample " << i;
    }
  }
}

TEST(ConductionChangeOfARecord, AllNarrowCyclesGiveNoClass) {
  auto wa = measuredRecord(false);
  EXPECT_EQ(wa->ConductionClass, 0);
  for (int c = 1; c <= wa->Cikl[1]; ++c) EXPECT_EQ(wa->Pre(1, c), 0) << c;
}

}  // namespace
}  // namespace talvesk::analysis
