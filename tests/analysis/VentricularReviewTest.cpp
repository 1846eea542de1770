// Review of ventricular-marked cycles and the stage-4 ectopic steps on
// generated records.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CycleFixtures.h"
#include "StageThreeFixtures.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/EctopicEpisodes.h"
#include "analysis/ExtrasystoleGrading.h"
#include "analysis/LeadComplexes.h"
#include "analysis/ShapeComparison.h"
#include "analysis/VentricularReview.h"

namespace talvesk::analysis {
namespace {

// Checks how cycles first coded 4 are recoded, grouped into episodes and graded. The
// GeneratedEctopy tests measure a synthetic record, approximate its leads and then run the whole
// chain of review steps; the other tests fill a work area by hand and call one step, so that a
// single timing or shape input decides the result. The WorkArea carries all state between steps:
// codes are rewritten in place in Eks, while counts and grades land in fields such as Ekstr and
// SummaryCodes. The string built here shows one column's codes, one character per cycle, so a
// single comparison covers the whole column.
std::string eksOf(const WorkArea& wa, int column = 1) {
  std::string s;
  // Codes from 10 up become letters (10 is 'a', 11 is 'b'), so character k - 1 stays cycle k; a
  // two-digit code would shift the rest of the string.
  for (int k = 1; k <= wa.Cikl[column]; ++k) s += wa.Eks(column, k) >= 10 ? static_cast<char>('a' + wa.Eks(column, k) - 10) : static_cast<char>('0' + wa.Eks(column, k));
  return s;
}

// The ectopic steps in the stage-4 driver's order.
void reviewEctopicCycles(WorkArea& wa) {
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int c = 1; c <= cycleCount(wa, col); ++c) {
      // The shape fields are filled only for cycles coded 4, and before any step below can change
      // that code.
      if (wa.Eks(col, c) != 4) continue;
      wa.VeNormalLike(col, c) = static_cast<std::int16_t>(VentricularLikeNormal(wa, col, c));
      std::int16_t sum = 0, diff = 0, sim = 0;
      CompareCycleShapes(wa, col, c, 0, sum, diff, sim);
      wa.VeShapeSum(col, c) = sum, wa.VeShapeDiffLeads(col, c) = diff, wa.VeShapeSimLeads(col, c) = sim;
    }
  ReclassifyVentricularCycles(wa);
  FindAberrantCycles(wa, 0);
  FindVentricularEpisodes(wa);
  UnifyEctopicKinds(wa);
  // Ekstr is read after the reclassification has set it; at zero the grading is skipped and
  // SummaryCodes[21] keeps its earlier value.
  if (wa.Ekstr) GradeVentricularExtrasystoles(wa);
}

// 30 beats at 200 samples; ventricular beats: a single premature one (4),
// a premature pair (9, 10), a premature run of three (15..17) and one at the
// regular time (22).
test::SyntheticEcgSpec ectopicSpec() {
  test::SyntheticEcgSpec spec;
  // 5000 samples at 200 per beat hold 25 beats, so the last of the 30 listed beats fall outside
  // the record.
  spec.samples = 5000;
  spec.rr = std::vector<int>(30, 200);
  spec.kinds.assign(30, test::BeatKind::Normal);
  test::makePremature(spec, 4, 0.65);
  for (int b : {9, 10, 15, 16, 17, 22}) spec.kinds[static_cast<std::size_t>(b)] = test::BeatKind::VentricularPremature;
  // rr[k] is the interval after beat k, so the one before beat 9 is rr[8]. The pair takes 130 +
  // 130 + 340 = 600 samples, three regular intervals, and the beats after it are back on the
  // regular grid.
  spec.rr[8] = 130, spec.rr[9] = 130, spec.rr[10] = 340;
  spec.rr[14] = 130, spec.rr[15] = 130, spec.rr[16] = 130, spec.rr[17] = 340;
  return spec;
}

TEST(GeneratedEctopy, PrematureBeatsArePairsRunsAndGrades) {
  auto m = test::measureGenerated(ectopicSpec());
  WorkArea& wa = *m->wa;
  ApproximateLeadComplexes(wa);
  ASSERT_EQ(wa.AnalysisFailed, 0);
  const std::string marked = eksOf(wa);
  // Has to stop the test on a mismatch, because the loop below indexes the string by beat number.
  ASSERT_EQ(marked.size(), m->ecg.beats.size());
  // The cycle of each generated ventricular beat is marked 4 by stage 1.
  for (std::size_t k = 0; k < m->ecg.beats.size(); ++k)
    EXPECT_EQ(marked[k] == '4', m->ecg.beats[k].kind == test::BeatKind::VentricularPremature) << marked;
  RemeasureCycles(wa, 0);
  reviewEctopicCycles(wa);
  // Premature beats stay ventricular, the run of three is an episode (6); the
  // beat on time without a P is reviewed to 11 and then takes the episode code
  // as it has the episode's shape.
  EXPECT_EQ(eksOf(wa), "0000400004400006660000600") << eksOf(wa);
  // Beats count from 0 and cycles from 1: cycle 5 is the single premature beat 4.
  EXPECT_EQ(wa.VeNormalLike(1, 5), 0);
  EXPECT_EQ(wa.Epiz[6], 1);
  EXPECT_EQ(wa.TC(0, 35), 115.0f);  // 15000 / 130
  EXPECT_EQ(wa.Ekstr, 5);
  EXPECT_EQ(wa.SummaryCodes[21], 5) << "the pair";
  EXPECT_EQ(wa.SummaryCodes[25], 0) << "no escape";
}

TEST(GeneratedEctopy, ASingleBeatIsGradeTwoAndAPairFive) {
  struct Case {
    std::vector<int> beats;
    int grade;
  };
  // Expected SummaryCodes[21]: 2 for one beat, 6 for two separate beats, 5 for two adjacent ones.
  const Case cases[] = {{{6}, 2}, {{6, 14}, 6}, {{6, 7}, 5}};
  for (const auto& c : cases) {
    test::SyntheticEcgSpec spec;
    spec.samples = 5000;
    spec.rr = std::vector<int>(30, 200);
    spec.kinds.assign(30, test::BeatKind::Normal);
    for (int b : c.beats) spec.kinds[static_cast<std::size_t>(b)] = test::BeatKind::VentricularPremature;
    // 130 before the beat and 270 after it add up to two regular intervals of 200. With a single
    // beat, front and back are the same beat, so these two lines complete its timing.
    spec.rr[static_cast<std::size_t>(c.beats.front() - 1)] = 130;
    spec.rr[static_cast<std::size_t>(c.beats.back())] = 270;
    // Separate beats each need their own short interval and pause: for 6 and 14 that is rr[5] =
    // 130, rr[6] = 270, rr[13] = 130, rr[14] = 270. An adjacent pair instead gets 130 between its
    // beats, with the pause left after the second.
    if (c.beats.size() == 2 && c.beats[1] != c.beats[0] + 1) {
      spec.rr[static_cast<std::size_t>(c.beats[0])] = 270;
      spec.rr[static_cast<std::size_t>(c.beats[1] - 1)] = 130;
    } else if (c.beats.size() == 2) {
      spec.rr[static_cast<std::size_t>(c.beats[0])] = 130;
    }
    auto m = test::measureGenerated(spec);
    ApproximateLeadComplexes(*m->wa);
    ASSERT_EQ(m->wa->AnalysisFailed, 0);
    reviewEctopicCycles(*m->wa);
    EXPECT_EQ(m->wa->SummaryCodes[21], c.grade) << eksOf(*m->wa);
  }
}

TEST(GeneratedEctopy, AnAberrantSupraventricularBeatIsNotVentricular) {
  // A premature beat with a P wave of its own in front of a wide QRS.
  test::SyntheticEcgSpec spec;
  spec.samples = 5000;
  spec.rr = std::vector<int>(30, 250);
  spec.kinds.assign(30, test::BeatKind::Normal);
  auto wide = test::ventricularBeat();
  const auto normal = test::normalBeat();
  // Keeps the ventricular QRS at two thirds of its amplitude but takes P and T from the normal
  // beat, so the QRS is what sets this beat apart.
  for (std::size_t k = 0; k < 8; ++k) {
    wide.leads[k].p = normal.leads[k].p;
    wide.leads[k].t = normal.leads[k].t;
    for (auto& node : wide.leads[k].qrs) node.amplitude = node.amplitude * 2 / 3;
  }
  spec.ventricular = wide;
  test::makePremature(spec, 8, 0.8);
  auto m = test::measureGenerated(spec);
  WorkArea& wa = *m->wa;
  ApproximateLeadComplexes(wa);
  ASSERT_EQ(wa.AnalysisFailed, 0);
  // A precondition of the test: the review fills shape fields only for cycles coded 4, so the
  // later change to 5 means something only if the beat starts as 4.
  ASSERT_EQ(eksOf(wa), "00000000400000000003") << "stage 1 marks the wide beat ventricular";
  RemeasureCycles(wa, 0);
  reviewEctopicCycles(wa);
  EXPECT_EQ(eksOf(wa), "00000000500000000003");
  EXPECT_EQ(wa.AberrantGrade, 2);
  EXPECT_EQ(wa.AberrantReverted, 0) << "no ventricular cycle to compare with";
  EXPECT_EQ(wa.Ekstr, 0);
  // Not part of reviewEctopicCycles, so it is called here to bring the aberrant grade into
  // SummaryCodes[26].
  GradeAberrantCycles(wa);
  EXPECT_EQ(wa.SummaryCodes[26], 2);
  EXPECT_EQ(wa.SummaryCodes[21], 0);
}

// One column of 12 leads, ten cycles 250 samples apart, cycle `s` coded 4.
std::unique_ptr<WorkArea> markedColumn(std::initializer_list<int> marked) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = 10;
  wa->R_R = 250;
  wa->RR_[1] = 250;
  // Equal to the Dpq of the ten cycles, so no PQ counts as short until a case lowers one to 0.1.
  wa->PQPrelim = 0.16f;
  // RR(1, k) is the interval after cycle k, which is why the cases set RR(1, 4) to change the
  // timing of cycle 5; index 0 stands before the first cycle.
  for (int k = 0; k <= 10; ++k) wa->RR(1, k) = 250;
  for (int c = 1; c <= 10; ++c) wa->Dpq(1, c) = 0.16f;
  for (int s : marked) wa->Eks(1, s) = 4;
  return wa;
}

// The lead chooses the block side: lead 1 leads to code 8, leads 7 and 8 together to code 7.
void blockPattern(WorkArea& wa, int lead, int s) {
  wa.P3(lead, s, 6) = 6;
  wa.C3(lead, s, 7) = 10;
}

TEST(ReclassifyVentricular, TimingShapePAndConductionTable) {
  struct Case {
    const char* name;
    std::function<void(WorkArea&)> setup;
    int code;
  };
  // Some rows combine two inputs to fix precedence: an early cycle stays 4 even when it is like
  // normal, and a short PQ gives 10 even with a block pattern.
  const Case cases[] = {
      {"like normal, on time", [](WorkArea& wa) { wa.VeNormalLike(1, 5) = 1; }, 0},
      {"not like normal, no fitting class", [](WorkArea&) {}, 11},
      {"short PQ: parasystolic", [](WorkArea& wa) { wa.Dpq(1, 5) = 0.1f; }, 10},
      {"premature: not reviewed", [](WorkArea& wa) { wa.RR(1, 4) = 150; wa.VeNormalLike(1, 5) = 1; }, 4},
      {"pre-excited", [](WorkArea& wa) { for (int l = 1; l <= 12; ++l) wa.P3(l, 5, 2) = 2; }, 9},
      {"left block pattern", [](WorkArea& wa) { blockPattern(wa, 1, 5); }, 8},
      {"right block pattern", [](WorkArea& wa) { for (int l : {7, 8}) blockPattern(wa, l, 5); }, 7},
      {"block pattern, short PQ", [](WorkArea& wa) { blockPattern(wa, 1, 5); wa.Dpq(1, 5) = 0.1f; }, 10},
      {"escape after a pause", [](WorkArea& wa) { wa.RR(1, 4) = 400; }, 4},
  };
  for (const auto& c : cases) {
    auto wa = markedColumn({5});
    c.setup(*wa);
    ReclassifyVentricularCycles(*wa);
    EXPECT_EQ(wa->Eks(1, 5), c.code) << c.name;
    EXPECT_EQ(wa->Ekstr, c.code == 4 || c.code == 10 ? 2 : 0) << c.name;
  }
  auto escape = markedColumn({5});
  // 480 is 1.92 times the regular 250; the table's pause of 400 is 1.6 times and is checked for
  // its code only.
  escape->RR(1, 4) = 480;
  ReclassifyVentricularCycles(*escape);
  EXPECT_EQ(escape->SummaryCodes[25], 4);
}

TEST(ReclassifyVentricular, EqualBlockCountsHaveNoWinner) {
  // One cycle with the right pattern against one with the left: a 1 to 1 tie, so neither code is
  // given and both stay 4.
  auto wa = markedColumn({3, 7});
  for (int l : {7, 8}) blockPattern(*wa, l, 3);
  blockPattern(*wa, 1, 7);
  ReclassifyVentricularCycles(*wa);
  EXPECT_EQ(wa->Eks(1, 3), 4);
  EXPECT_EQ(wa->Eks(1, 7), 4);
  EXPECT_EQ(wa->Ekstr, 2);
  auto two = markedColumn({3, 6, 8});
  // Two right patterns against one left: cycle 8 takes the majority code 7 although its own
  // pattern is the left one.
  for (int s : {3, 6}) for (int l : {7, 8}) blockPattern(*two, l, s);
  blockPattern(*two, 1, 8);
  ReclassifyVentricularCycles(*two);
  EXPECT_EQ(two->Eks(1, 8), 7) << "the more frequent code wins";
}

TEST(AberrantCycles, TheSecondPassNeverRevertsAndTheFirstRevertsAVentricularShape) {
  // Cycle 5: a deformed previous T (a P on it) makes it aberrant.
  auto setup = [] {
    // Cycle 3 stays coded 4 as the ventricular shape that cycle 5 can be compared with.
    auto wa = markedColumn({3, 5});
    wa->RR(1, 4) = 200;
    wa->X6(1, 5) = 1000;
    wa->Xt(1, 4) = 990;
    for (int l = 1; l <= 12; ++l) {
      wa->C3(l, 4, 13) = 3.0f;  // T 3 mm above the averaged one
      wa->TC(l, 13) = 0;
    }
    return wa;
  };
  auto second = setup();
  FindAberrantCycles(*second, 1);
  EXPECT_EQ(second->Eks(1, 5), 5);
  EXPECT_EQ(second->SummaryCodes[29], 3);
  EXPECT_EQ(second->AberrantReverted, 0);
  // A fresh area is needed because the earlier call has already recoded cycle 5. Here cycle 5 ends
  // as 4 again, and AberrantReverted counts it.
  auto first = setup();  // no measurable T anywhere: nothing differs from cycle 3
  FindAberrantCycles(*first, 0);
  EXPECT_EQ(first->Eks(1, 5), 4);
  EXPECT_EQ(first->AberrantReverted, 1);
}

}  // namespace
}  // namespace talvesk::analysis
