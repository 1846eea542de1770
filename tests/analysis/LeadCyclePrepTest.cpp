// The test preparation of one stage-3 lead-cycle: the window and isoline it
// gives a generated record after stages 1 and 2, the lead-cycles it leaves
// out, and the order in which it runs the searches and copies their results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "StageThreeFixtures.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {
namespace {

// The generated beat whose QRS onset lies nearest the cycle's column onset.
const test::BeatTruth& beatOf(const test::MeasuredEcg& m, int cycle, int lead) {
  std::size_t best = 0;
  for (std::size_t b = 1; b < m.ecg.beats.size(); ++b)
    if (std::abs(m.ecg.beats[b].qrsOnset - m.wa->X6(1, cycle)) < std::abs(m.ecg.beats[best].qrsOnset - m.wa->X6(1, cycle)))
      best = b;
  return m.ecg.leadBeats[best][static_cast<std::size_t>(lead - 1)];
}

TEST(LeadCyclePrep, WindowSpansFromThePreviousTEndOverTheComplexToItsOwnTEnd) {
  const auto measured = test::measureGenerated(test::SyntheticEcgSpec{});
  const test::MeasuredEcg& m = *measured;
  WorkArea& wa = *m.wa;
  ASSERT_GE(wa.Cikl[1], 5);
  const ApproxRecord& ar = wa.Approx;
  for (int cycle = 2; cycle <= 4; ++cycle) {
    test::prepareCycleReferences(wa, 1, cycle);
    EXPECT_EQ(ar.QrsOnsetRef, wa.X6(1, cycle));
    EXPECT_EQ(ar.RefPoint13, wa.X6(1, cycle) + 40);
    for (int lead : {1, 2, 8, 12}) {
      SCOPED_TRACE("cycle " + std::to_string(cycle) + " lead " + std::to_string(lead));
      ASSERT_TRUE(test::prepareLeadCycle(wa, 1, lead, cycle));
      const auto& truth = beatOf(m, cycle, lead);
      const auto& before = beatOf(m, cycle - 1, lead);
      EXPECT_EQ(ar.D1Start, ar.D1);
      EXPECT_GE(ar.D1, before.tEnd - 10);
      EXPECT_LT(ar.D1, truth.pOnset);
      EXPECT_LE(std::abs(ar.BaseX0 - truth.qrsOnset), 6);
      EXPECT_LT(ar.BaseX0, wa.R(lead, cycle));
      EXPECT_GT(ar.D2, wa.R(lead, cycle));
      EXPECT_LE(std::abs(ar.D2 - truth.tEnd), 15);
      for (int x : {int{ar.D1}, int{ar.BaseX0}, int{ar.D2}}) EXPECT_NE(wa.LeadsMean5(lead, x), kNoSample) << x;
      EXPECT_EQ(ar.BaseY0, wa.LeadsMean5(lead, ar.BaseX0));
      EXPECT_EQ(ar.BaseYD1, wa.LeadsMean5(lead, ar.D1));
      EXPECT_EQ(ar.BaseYD2, wa.LeadsMean5(lead, ar.D2));
      EXPECT_LT(std::fabs(ar.B0), 2.0);  // no drift in the generated record
      EXPECT_EQ(ar.PqElevation, 0);
      EXPECT_EQ(wa.LeadCycleClass(lead, cycle), 0);
    }
  }
}

TEST(LeadCyclePrep, IsolineAngleFacesOutwardOnEachSide) {
  test::SyntheticEcgSpec spec;
  spec.drift = 60;
  spec.driftSeconds = 8;
  const auto measured = test::measureGenerated(spec);
  WorkArea& wa = *measured->wa;
  const ApproxRecord& ar = wa.Approx;
  int sloped = 0;
  for (int cycle = 2; cycle <= wa.Cikl[1] - 1; ++cycle) {
    test::prepareCycleReferences(wa, 1, cycle);
    if (!test::prepareLeadCycle(wa, 1, 2, cycle)) continue;
    const double slope = static_cast<double>(ar.BaseY0 - ar.BaseYD1) / (ar.BaseX0 - ar.D1);
    EXPECT_FLOAT_EQ(ar.BaseSlope, static_cast<float>(slope));
    EXPECT_FLOAT_EQ(ar.B0, static_cast<float>(-std::atan(ar.BaseSlope / 2.0) * kDegreesPerRadian));
    ASSERT_TRUE(test::prepareRightSide(wa, 1, 2, cycle));
    const double right = static_cast<double>(ar.BaseYD2 - ar.BaseY0) / (ar.D2 - ar.BaseX0);
    const float uiz = wa.uiz(2, cycle);
    const bool driftUsed = uiz > kNoDrift && std::fabs(uiz) < std::fabs(right) - 0.1;
    EXPECT_FLOAT_EQ(ar.BaseSlope, static_cast<float>(driftUsed ? uiz : right));
    EXPECT_FLOAT_EQ(ar.B0, static_cast<float>(std::atan(ar.BaseSlope / 2.0) * kDegreesPerRadian));
    if (std::fabs(ar.BaseSlope) > 0.05) ++sloped;
  }
  EXPECT_GT(sloped, 0);  // the drift is seen at all
}

// A hand-made lead-cycle: flat means at `level`, the PQ stretch at `pq`, a
// cycle 2 whose onset is at 300 and whose previous T ended at 200.
std::unique_ptr<WorkArea> handMade(int level, int pq) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 1000;
  wa->ChannelCount = 1;
  wa->ColumnCount = 1;
  wa->LeadOrder[1] = 1;
  wa->LeadNames[1] = "I  ";
  wa->Cikl[1] = 3;
  for (int x = 1; x <= 1000; ++x) {
    const auto v = static_cast<std::int16_t>(x >= 260 && x < 300 ? pq : level);
    wa->EcgSamples(1, x) = v;
    wa->LeadsMean5(1, x) = x % 5 == 3 ? v : kNoSample;
  }
  wa->X6(1, 2) = 300;
  wa->Xt(1, 1) = 200;
  wa->Xt(1, 2) = 560;
  wa->R(1, 2) = 310;
  wa->uiz(1, 2) = kNoDrift;
  return wa;
}

TEST(LeadCyclePrep, RaisedPqStretchGivesThePqElevation) {
  for (const auto& [pq, expected] : std::vector<std::pair<int, int>>{{13, 13}, {12, 0}, {-20, 0}}) {
    auto wa = handMade(0, pq);
    test::prepareCycleReferences(*wa, 1, 2);
    ASSERT_TRUE(test::prepareLeadCycle(*wa, 1, 1, 2));
    EXPECT_EQ(wa->Approx.BaseX0, 298);
    EXPECT_EQ(wa->Approx.PqElevation, expected) << "PQ level " << pq;
  }
}

TEST(LeadCyclePrep, LeadsWithoutAComplexOrWithoutMeansAreLeftOut) {
  auto noR = handMade(0, 0);
  noR->R(1, 2) = 0;
  test::prepareCycleReferences(*noR, 1, 2);
  EXPECT_FALSE(test::prepareLeadCycle(*noR, 1, 1, 2));
  EXPECT_EQ(noR->LeadCycleClass(1, 2), 2);

  auto excluded = handMade(0, 0);
  excluded->isk(1, 2) = 4;
  test::prepareCycleReferences(*excluded, 1, 2);
  EXPECT_FALSE(test::prepareLeadCycle(*excluded, 1, 1, 2));
  EXPECT_EQ(excluded->LeadCycleClass(1, 2), 2);

  auto empty = handMade(0, 0);
  empty->LeadsMean5.fillRow(1, 1, kSampleRows, kNoSample);
  test::prepareCycleReferences(*empty, 1, 2);
  EXPECT_FALSE(test::prepareLeadCycle(*empty, 1, 1, 2));
  EXPECT_EQ(empty->LeadCycleClass(1, 2), 1);
}

TEST(LeadCyclePrep, SteepLeftSideFailsOnlyWhenTheWindowIsLong) {
  // 0.6 units per sample: an isoline angle of about 16.7 degrees.
  for (const auto& [prevEnd, fails] : std::vector<std::pair<int, bool>>{{200, true}, {290, false}}) {
    auto wa = handMade(0, 0);
    for (int x = 3; x <= 1000; x += 5) wa->LeadsMean5(1, x) = static_cast<std::int16_t>(std::lrint(0.6 * (300 - x)));
    wa->Xt(1, 1) = static_cast<std::int16_t>(prevEnd);
    wa->X6(1, 1) = 0;  // no previous R to refine the window against
    test::prepareCycleReferences(*wa, 1, 2);
    EXPECT_EQ(test::prepareLeadCycle(*wa, 1, 1, 2), !fails) << prevEnd;
    EXPECT_EQ(wa->LeadCycleClass(1, 2), fails ? 1 : 0);
  }
}

TEST(LeadCyclePrep, SearchesRunInTheDriversOrderAndStopAtAFailure) {
  struct Case {
    std::string failAt;
    std::string calls;
  };
  for (const Case& c : {Case{"", "T-1 L1 L2 T+1 R1 R2"}, Case{"T-1", "T-1"}, Case{"L1", "T-1 L1"},
                        Case{"T+1", "T-1 L1 L2 T+1"}, Case{"R1", "T-1 L1 L2 T+1 R1"}}) {
    auto wa = handMade(0, 0);
    std::vector<std::string> trace;
    wa->DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
    wa->StageTraceLevels[4] = 1;
    std::string calls;
    auto step = [&](const std::string& name, int lead, int cycle) {
      calls += (calls.empty() ? "" : " ") + name;
      wa->Approx.Points[1] = 77;
      wa->Approx.CycleParams[7] = 1;  // an R, so the final test passes
      if (name == c.failAt) wa->LeadCycleClass(lead, cycle) = 1;
    };
    test::LeadCycleSearches s;
    s.CheckTremor = [&](WorkArea&, int lead, int cycle, int dir) { step(dir < 0 ? "T-1" : "T+1", lead, cycle); };
    s.LeftPart1 = [&](WorkArea&, int& k, int lead, int cycle) { k = 5, step("L1", lead, cycle); };
    s.LeftPart2 = [&](WorkArea&, int, int lead, int cycle, int& k) {
      EXPECT_EQ(k, 5);  // one cursor handed on
      step("L2", lead, cycle);
    };
    s.RightPart1 = [&](WorkArea&, int& k, int lead, int cycle) { step("R1", lead, cycle); };
    s.RightPart2 = [&](WorkArea&, int& k, int, int lead, int cycle) { step("R2", lead, cycle); };
    test::prepareCycleReferences(*wa, 1, 2);
    test::runLeadCycle(*wa, 1, 1, 2, s);
    EXPECT_EQ(calls, c.calls) << "failing at " << c.failAt;
    EXPECT_EQ(wa->KeyPoints(1, 2, 1), 77);  // copied also after a failure
    EXPECT_EQ(wa->LeadCycleClass(1, 2), c.failAt.empty() ? 0 : 1);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "N=1 I    Прох=0  istl=1 ci= 2");
    if (c.failAt == "T-1") {
      EXPECT_EQ(trace.back(), "Невозможна aппроксимация слева  в отв.I  ");
    } else if (c.failAt == "T+1") {
      EXPECT_EQ(trace.back(), "Невозможна aппроксимация справа  в отв.I  ");
    }
  }
}

TEST(LeadCyclePrep, FinalTestFailsALeadWithoutQRSAndDropsFlagTwoOfATremulousLead) {
  for (int trem : {0, 5}) {
    for (bool withR : {false, true}) {
      auto wa = handMade(0, 0);
      wa->Trem[1] = static_cast<std::int16_t>(trem);
      test::LeadCycleSearches s;
      s.RightPart2 = [&](WorkArea& w, int&, int, int, int) {
        w.Approx.CycleFlags[2] = 2;
        if (withR) w.Approx.CycleParams[7] = 40;
      };
      test::prepareCycleReferences(*wa, 1, 2);
      test::runLeadCycle(*wa, 1, 1, 2, s);
      EXPECT_EQ(wa->LeadCycleClass(1, 2), withR ? 0 : 1);
      EXPECT_EQ(wa->P3(1, 2, 2), withR && trem >= 5 ? 0 : 2) << trem << withR;
    }
  }
}

TEST(LeadCyclePrep, ResultsAreStoredInTheirUnits) {
  auto wa = handMade(0, 0);
  ApproxRecord& ar = wa->Approx;
  for (int i = 1; i <= 30; ++i) ar.CycleParams[i] = static_cast<float>(10 * i);
  ar.CycleFlags[3] = 0x105;  // only the low byte is kept
  ar.TWavePAmp = -7;
  ar.ExtraPAmp = 9;
  ar.TPolarityMark = -1;
  test::storeLeadCycleResults(*wa, 1, 1, 2);
  EXPECT_FLOAT_EQ(wa->C3(1, 2, 1), 1.0f);
  EXPECT_FLOAT_EQ(wa->C3(1, 2, 14), 14.0f);
  EXPECT_FLOAT_EQ(wa->C3(1, 2, 15), 150.0f);
  EXPECT_FLOAT_EQ(wa->C3(1, 2, 21), 210.0f);
  EXPECT_FLOAT_EQ(wa->C3(1, 2, 22), 220.0f / 250);
  // Every parameter as its unit's double quotient rounded to float, bit for
  // bit, for values no unit divides evenly, of both signs.
  for (int i = 1; i <= 30; ++i) ar.CycleParams[i] = static_cast<float>((i % 2 ? -1 : 1) * (7.31 * i + 0.013));
  test::storeLeadCycleResults(*wa, 1, 1, 2);
  for (int i = 1; i <= 30; ++i) {
    const double v = ar.CycleParams[i];
    const float want = static_cast<float>(i <= 14 ? v / 10 : i <= 21 ? v : v / 250);
    EXPECT_EQ(wa->C3(1, 2, i), want) << "parameter " << i;
  }
  EXPECT_EQ(wa->P3(1, 2, 3), 5);
  EXPECT_EQ(wa->PAmplitudeTP(1, 2), 7);
  EXPECT_EQ(wa->PAmplitudeBL(1, 2), 9);
  EXPECT_EQ(wa->TPolarity(1, 2), -1);
  ar.TWavePAmp = -32768;
  test::storeLeadCycleResults(*wa, 1, 1, 2);
  EXPECT_EQ(wa->PAmplitudeTP(1, 2), 0);
}


// A previous T that ends on a slope (its points 18 and 20 at 300, point 17 at
// 280): the window start steps five samples on, once from the T end and once
// more, while the mean there drops further along the slope by more than 2 and
// comes no farther from the R level; a start more than five past the T end
// goes back to it. Hand-set means on one lead: the R level before the onset
// (500), the T end's slope, and a flat 10 elsewhere.
TEST(LeadCyclePrep, AWindowStartOnASlopingTEndStepsOnTowardTheRLevel) {
  struct Case {
    const char* what;
    int level, at280, at300, at305, at310;
    int start;
  };
  const Case cases[] = {
      {"a fall toward the level", 0, 50, 20, 15, 14, 305},
      {"a fall that turns back up", 0, 50, 20, 25, 30, 300},
      {"a fall of 2, too little", 0, 50, 20, 18, 18, 300},
      {"a fall past the level", 40, 50, 20, 15, 14, 300},
      {"a rise toward the level", 40, -10, 20, 25, 26, 305},
      {"a rise of 2, too little", 40, -10, 20, 22, 22, 300},
      {"two steps, back to the T end", 0, 50, 20, 15, 11, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 2000;
    for (int x = 1; x <= 2000; ++x) {
      int v = x >= 320 && x < 500 ? c.level : 10;
      if (x == 280) v = c.at280;
      if (x == 300) v = c.at300;
      if (x == 305) v = c.at305;
      if (x == 310) v = c.at310;
      wa->LeadsMean5(1, x) = static_cast<std::int16_t>(v);
      wa->EcgSamples(1, x) = static_cast<std::int16_t>(v);
    }
    wa->Xt(1, 1) = 300;
    wa->Xt(1, 2) = 900;
    wa->KeyPoints(1, 1, 17) = 280;
    wa->KeyPoints(1, 1, 18) = wa->KeyPoints(1, 1, 20) = 300;
    wa->R(1, 2) = 520;
    wa->Approx.QrsOnsetRef = 500;
    PrepareLeadCycle(*wa, 1, 1, 2, false);
    EXPECT_EQ(wa->Approx.D1Start, c.start);
  }
}

}  // namespace
}  // namespace talvesk::analysis
