// The P-wave side of a lead's complex: P points and polarity of generated P
// waves through stages 1 and 2 and the lead-cycle preparation; amplitudes,
// durations, PQ and form codes of drawn P waves with exact corners; the
// revisions of the QRS start, the further atrial waves, the two-humped P, the
// P onset on a node, and the bound on the search's returns.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BrokenLineFixtures.h"
#include "StageThreeFixtures.h"
#include "analysis/PWaveSearch.h"
#include "analysis/PWaveSide.h"
#include "analysis/PWaveSideImpl.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/TremorCheck.h"

namespace talvesk::analysis {
namespace {

// What the left side leaves of one lead-cycle.
struct LeftResult {
  int cls = 0;
  int polarity = 0;
  Table<std::int16_t, 1, 20> points;
  Table<float, 1, 30> params;
  Table<std::int16_t, 1, 15> flags;
  float extraMeanAmp = 0;
  int extraPos = 0, extraAmp = 0;
};

LeftResult resultOf(const WorkArea& wa, int lead, int cycle) {
  LeftResult r;
  r.cls = wa.LeadCycleClass(lead, cycle);
  r.polarity = wa.StepSign;
  r.points = wa.Approx.Points;
  r.params = wa.Approx.CycleParams;
  r.flags = wa.Approx.CycleFlags;
  r.extraMeanAmp = wa.Approx.ExtraPMeanAmp;
  r.extraPos = wa.Approx.ExtraPPos;
  r.extraAmp = wa.Approx.ExtraPAmp;
  return r;
}

// The left side of a prepared lead-cycle: tremor check, both left searches.
void leftSide(WorkArea& wa, int column, int lead, int cycle) {
  CheckTremor(wa, lead, cycle, -1);
  int k = 0;
  if (wa.LeadCycleClass(lead, cycle) == 0) ApproximateLeftPart1(wa, k, lead, cycle);
  if (wa.LeadCycleClass(lead, cycle) == 0) ApproximateLeftPart2(wa, column, lead, cycle, k);
}

// ---- Generated P waves --------------------------------------------------------

constexpr int kNone = -1000;  // no such point

struct ShapeCase {
  std::string name;
  int lead;
  int polarity;
  int form;
  int p1, p2, p3, p4, p5;  // offsets from the QRS onset, kNone when not set
  int notched;
};

// V1..V6 share a qR complex; each carries one P shape (offsets from the QRS onset).
test::SyntheticEcgSpec pShapes(int rr) {
  test::SyntheticEcgSpec spec;
  spec.rr = {rr};
  auto& v = spec.normal.leads;
  const std::vector<test::QrsNode> qr = {{0, 0}, {4, -20}, {10, 120}, {16, -20}, {22, 0}};
  auto withPrefix = [&](std::vector<test::QrsNode> prefix) {
    prefix.insert(prefix.end(), qr.begin(), qr.end());
    return prefix;
  };
  for (std::size_t m = 2; m < 8; ++m) v[m].qrs = qr;
  v[2].p = {-42, -32, -17, 15};   // V1 upright
  v[3].p = {-42, -32, -17, -15};  // V2 inverted
  v[4].p = {};                    // V3 biphasic, up then down
  v[4].qrs = withPrefix({{-42, 0}, {-35, 14}, {-28, 0}, {-21, -14}, {-14, 0}});
  v[5].p = {};                    // V4 notched, humps 12 apart
  v[5].qrs = withPrefix({{-47, 0}, {-40, 14}, {-35, 7}, {-28, 14}, {-17, 0}});
  v[6].p = {};                    // V5 no P
  v[7].p = {-42, -32, -17, 10};   // V6 a lower upright P
  return spec;
}

class GeneratedPWaves : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    measured = test::measureGenerated(pShapes(200)).release();
    area = measured->wa.get();
  }
  static void TearDownTestSuite() { delete measured; }
  // The QRS onset of the beat of a cycle (V1's, which all leads share).
  static int onsetOf(int cycle) {
    for (const auto& beat : measured->ecg.leadBeats)
      if (std::abs(beat[6].qrsOnset - area->X6(1, cycle)) < 15) return beat[6].qrsOnset;
    return 0;
  }
  static inline test::MeasuredEcg* measured = nullptr;
  static inline WorkArea* area = nullptr;
};

TEST_F(GeneratedPWaves, PointsOneToFiveAndPolarityOfEachShape) {
  const std::vector<ShapeCase> cases = {
      {"upright", 7, 1, 2, -42, kNone, kNone, -32, -17, 0},
      {"inverted", 8, -1, 3, -42, kNone, kNone, -32, -17, 0},
      {"biphasic", 9, -1, 4, -42, kNone, -35, -21, -14, 0},
      {"notched", 10, 1, 2, -47, kNone, kNone, -28, -17, 5},
      {"lower upright", 12, 1, 2, -42, kNone, kNone, -32, -17, 0},
  };
  WorkArea& wa = *area;
  ASSERT_GE(wa.Cikl[1], 5);
  for (const auto& c : cases) {
    for (int cycle = 2; cycle < wa.Cikl[1]; ++cycle) {
      SCOPED_TRACE(c.name + ", cycle " + std::to_string(cycle));
      const int q = onsetOf(cycle);
      ASSERT_GT(q, 0);
      test::prepareCycleReferences(wa, 1, cycle);
      ASSERT_TRUE(test::prepareLeadCycle(wa, 1, c.lead, cycle));
      leftSide(wa, 1, c.lead, cycle);
      const LeftResult r = resultOf(wa, c.lead, cycle);
      ASSERT_EQ(r.cls, 0);
      EXPECT_EQ(r.polarity, c.polarity);
      EXPECT_EQ(r.flags[1], c.form);
      EXPECT_EQ(r.flags[7], c.notched);
      const int expected[] = {c.p1, c.p2, c.p3, c.p4, c.p5};
      for (int p = 1; p <= 5; ++p) {
        if (expected[p - 1] == kNone) {
          EXPECT_EQ(r.points[p], 0) << "point " << p;
        } else {
          EXPECT_NEAR(r.points[p], q + expected[p - 1], 3) << "point " << p;
        }
      }
      EXPECT_NEAR(r.points[6], q, 2);
    }
  }
}

TEST_F(GeneratedPWaves, NoPWaveLeavesPointsOneToFiveZero) {
  WorkArea& wa = *area;
  for (int cycle = 2; cycle < wa.Cikl[1]; ++cycle) {
    test::prepareCycleReferences(wa, 1, cycle);
    ASSERT_TRUE(test::prepareLeadCycle(wa, 1, 11, cycle));
    leftSide(wa, 1, 11, cycle);
    const LeftResult r = resultOf(wa, 11, cycle);
    ASSERT_EQ(r.cls, 0);
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(r.points[p], 0) << "cycle " << cycle << " point " << p;
    EXPECT_EQ(r.flags[1], 1);
    EXPECT_EQ(r.params[3], 0);
  }
}

// ---- Measures of drawn P waves ---------------------------------------------------

// A flat isoline, a P wave drawn by its corners, and a qR complex with its
// onset at 286; the window starts at 148. Block means lie on every fifth
// sample from 3, so corners on 228, 248, 268 are seen exactly.
std::unique_ptr<WorkArea> drawnP(const std::vector<test::Corner>& p) {
  test::DrawnCycle d;
  d.corners = {{150, 0}};
  d.corners.insert(d.corners.end(), p.begin(), p.end());
  for (test::Corner c : {test::Corner{286, 0}, {290, -20}, {300, 200}, {310, -30}, {320, 0}, {358, 0}, {388, 40}, {418, 0}})
    d.corners.push_back(c);
  test::markQrsAt286(d);
  d.d1 = 148, d.d2 = 460;
  auto wa = test::drawnArea(d);
  wa->Cikl[1] = 3;
  return wa;
}

struct MeasureCase {
  std::string name;
  std::vector<test::Corner> p;
  int form;
  double up, down;  // parameters 1 and 2
  int duration;     // parameter 24; 0 when it is dropped, -1 not checked
  int pq;           // parameter 25; -1 not checked
};

TEST(PWaveMeasures, AmplitudesDurationPqAndFormOfDrawnPWaves) {
  const std::vector<MeasureCase> cases = {
      {"upright", {{228, 0}, {248, 20}, {268, 0}}, 2, 20, 0, 40, 58},
      {"inverted", {{228, 0}, {248, -20}, {268, 0}}, 3, 0, 20, 40, 58},
      {"biphasic", {{228, 0}, {238, 14}, {248, 0}, {258, -14}, {268, 0}}, 4, 14, 14, 40, 58},
      // A low, slow P: its onset moves to where it stands 2 units high.
      {"upright, amplitude 5", {{228, 0}, {248, 5}, {268, 0}}, 2, 5, 0, -1, -1},
      {"upright, amplitude 4: no P", {{228, 0}, {248, 4}, {268, 0}}, 1, 0, 0, 0, 0},
      {"8 samples: no duration", {{258, 0}, {263, 20}, {266, 0}}, 2, 20, 0, 0, 28},
      {"60 samples: no duration", {{208, 0}, {238, 20}, {268, 0}}, 2, 20, 0, 0, 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wa = drawnP(c.p);
    leftSide(*wa, 1, 1, 2);
    const LeftResult r = resultOf(*wa, 1, 2);
    ASSERT_EQ(r.cls, 0);
    EXPECT_EQ(r.points[6], 286);
    EXPECT_EQ(r.flags[1], c.form);
    EXPECT_NEAR(r.params[1], c.up, 1.0);
    EXPECT_NEAR(r.params[2], c.down, 1.0);
    EXPECT_FLOAT_EQ(r.params[3], r.params[1] + r.params[2]);
    if (c.duration == 0) {
      EXPECT_EQ(r.params[24], 0);
    } else if (c.duration > 0) {
      EXPECT_NEAR(r.params[24], c.duration, 2.0);
    }
    if (c.pq >= 0) {
      EXPECT_NEAR(r.params[25], c.pq, 2.0);
    }
  }
}

TEST(PWaveMeasures, TooSmallAWaveIsNoP) {
  auto wa = drawnP({{236, 0}, {251, 3}, {266, 0}});
  leftSide(*wa, 1, 1, 2);
  const LeftResult r = resultOf(*wa, 1, 2);
  ASSERT_EQ(r.cls, 0);
  EXPECT_EQ(r.points[4], 0);
  EXPECT_EQ(r.flags[1], 1);
  EXPECT_EQ(r.params[3], 0);
  EXPECT_EQ(r.params[24], 0);
}

// A long P starting right at the previous T end, in a lead whose previous T
// is clearly larger than it, is that T's P: stored for the previous cycle,
// and this cycle keeps no P duration or PQ.
TEST(PWaveMeasures, PWaveOnTheLargerPreviousTBelongsToThePreviousCycle) {
  for (const auto& [previousT, onT] : std::vector<std::pair<float, bool>>{{9.0f, true}, {5.0f, false}}) {
    auto wa = drawnP({{208, 0}, {238, 20}, {268, 0}});
    wa->Xt(1, 1) = 205;
    wa->C3(1, 1, 13) = previousT;  // stored in tenths: 90 and 50 units
    wa->PonTAmplitude(1, 1) = 0;
    leftSide(*wa, 1, 1, 2);
    const LeftResult r = resultOf(*wa, 1, 2);
    ASSERT_EQ(r.cls, 0);
    EXPECT_NEAR(r.params[1], 20, 1.0);
    if (onT) {
      EXPECT_EQ(wa->PonTAmplitude(1, 1), std::lrint(r.params[3]));
      EXPECT_EQ(r.params[24], 0);
      EXPECT_EQ(r.params[25], 0);
    } else {
      EXPECT_EQ(wa->PonTAmplitude(1, 1), 0);
      EXPECT_NEAR(r.params[25], 78, 2.0);
    }
  }
}

// At the very start of the record the onset scan cannot begin before sample
// 6; the onset it finds must still lie before the apex.
TEST(PWaveMeasures, POnsetAtTheRecordStartStaysBeforeTheApex) {
  test::DrawnCycle d;
  d.corners = {{1, 0}, {6, 0}, {8, 20}, {18, 0}, {36, 0}, {40, -20}, {50, 200}, {60, -30}, {70, 0}, {110, 0}, {140, 40}, {170, 0}};
  d.qrsFrom = 36;
  d.qrsTo = 70;
  d.r = 50, d.q0 = 40, d.s0 = 60, d.qn = 36, d.st = 70;
  d.d1 = 1, d.d2 = 210;
  d.cycle = 1;
  auto wa = test::drawnArea(d);
  wa->Cikl[1] = 2;
  leftSide(*wa, 1, 1, 1);
  const LeftResult r = resultOf(*wa, 1, 1);
  ASSERT_EQ(r.cls, 0);
  ASSERT_GT(r.points[4], 0);
  EXPECT_LT(r.points[1], r.points[4]);
  EXPECT_GT(r.points[1], 0);
}

// The onset made up from the column's expected onset: its nearest mean lies
// on the apex itself here, so the window start stays the onset.
TEST(PWaveSide, MadeUpOnsetStaysBeforeTheApex) {
  test::DrawnCycle d;
  d.corners = {{100, 0}, {109, 15}, {116, 7}, {130, -8}, {142, -17}, {146, -17}, {153, -1}, {169, 0}, {179, 0},
               {194, 17}, {201, 0}, {210, -17}, {217, 0}, {265, 0}, {281, -13}, {286, 0}, {290, -11}, {300, 186},
               {310, -3}, {320, 0}, {400, 30}, {440, 0}};
  test::markQrsAt286(d);
  d.d1 = 108, d.d2 = 460;
  auto wa = test::drawnArea(d);
  wa->Cikl[1] = 3;
  wa->Approx.RefPoint1 = 262;
  wa->Approx.QrsOnsetRef = 294;
  wa->ColumnPMark(1, 2) = 1;
  leftSide(*wa, 1, 1, 2);
  const LeftResult r = resultOf(*wa, 1, 2);
  ASSERT_EQ(r.cls, 0);
  ASSERT_EQ(r.points[4], 263);
  EXPECT_LT(r.points[1], r.points[4]);
}

// ---- Revisions of the QRS start ----------------------------------------------------

// An upright P right before the QRS looks like a first apex of a double-humped
// complex to the QRS-onset side; the P-wave side gives it back to the P.
TEST(PWaveRevisions, FirstApexRightBeforeTheQrsIsTheP) {
  auto wa = drawnP({{266, 0}, {276, 15}, {286, 0}});
  CheckTremor(*wa, 1, 2, -1);
  int k = 0;
  ApproximateLeftPart1(*wa, k, 1, 2);
  ASSERT_EQ(wa->Approx.CycleFlags[3], 5);  // taken for a double-humped QRS at first
  ApproximateLeftPart2(*wa, 1, 1, 2, k);
  const LeftResult r = resultOf(*wa, 1, 2);
  ASSERT_EQ(r.cls, 0);
  EXPECT_EQ(r.polarity, 1);
  EXPECT_NEAR(r.points[4], 276, 2);
  EXPECT_EQ(r.points[6], 286);
  EXPECT_EQ(r.points[7], 290);
  EXPECT_EQ(r.points[9], 300);
  EXPECT_EQ(r.points[10], 0);
  EXPECT_EQ(r.points[11], 0);
  EXPECT_EQ(r.flags[3], 2);
}

// An inverted P ending right at the QRS is taken for the start of the R
// first; the revision makes it the P again with the onset after it.
TEST(PWaveRevisions, InvertedPAtTheOnsetIsThePAgain) {
  auto wa = drawnP({{266, 0}, {276, -15}, {286, 0}});
  leftSide(*wa, 1, 1, 2);
  const LeftResult r = resultOf(*wa, 1, 2);
  ASSERT_EQ(r.cls, 0);
  EXPECT_EQ(r.polarity, -1);
  EXPECT_EQ(r.flags[1], 3);
  EXPECT_NEAR(r.points[1], 266, 3);
  EXPECT_NEAR(r.points[4], 276, 3);
  EXPECT_EQ(r.points[6], 286);
}

// The same P with the column's onset at the lead's first node: no sample
// between them climbs back to the level before the P, so there is no new
// onset, and the QRS start stays where it was instead of moving onto the P.
TEST(PWaveRevisions, WithoutANewOnsetTheQrsStartStays) {
  auto wa = drawnP({{266, 0}, {276, -15}, {286, 0}});
  wa->Approx.QrsOnsetRef = 278;
  leftSide(*wa, 1, 1, 2);
  const LeftResult r = resultOf(*wa, 1, 2);
  ASSERT_EQ(r.cls, 0);
  ASSERT_GT(r.points[6], 0);
  if (r.points[4] != 0) {
    EXPECT_LT(r.points[4], r.points[6]);
  }
}

// The revision above sends the search back once; with no return allowed the
// lead-cycle fails instead of going on.
TEST(PWaveRevisions, ReturnsBeyondTheBoundFailTheLeadCycle) {
  for (int allowed : {0, 1}) {
    auto wa = drawnP({{266, 0}, {276, 15}, {286, 0}});
    CheckTremor(*wa, 1, 2, -1);
    int k = 0;
    ApproximateLeftPart1(*wa, k, 1, 2);
    pwave::LeftPWaveSearch(*wa, 1, 1, 2, k, allowed).run();
    EXPECT_EQ(wa->LeadCycleClass(1, 2), allowed == 0 ? 1 : 0) << allowed;
  }
}

// ---- The left search's edge cases -----------------------------------------------------

TEST(PWaveSide, NoNodeBeyondTheQrsOnsetLeavesNoPWave) {
  auto wa = drawnP({{228, 0}, {248, 20}, {268, 0}});
  CheckTremor(*wa, 1, 2, -1);
  int k = 0;
  ApproximateLeftPart1(*wa, k, 1, 2);
  wa->Approx.NodeCount = static_cast<std::int16_t>(k);  // the line ends at the onset
  ApproximateLeftPart2(*wa, 1, 1, 2, k);
  ASSERT_EQ(wa->LeadCycleClass(1, 2), 0);
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(wa->Approx.Points[p], 0) << p;
  EXPECT_EQ(wa->Approx.CycleFlags[1], 1);
  EXPECT_EQ(wa->SearchThresholds[1], 8);
  EXPECT_EQ(wa->SearchThresholds[2], 20);
  EXPECT_EQ(wa->SearchThresholds[3], 5);
  EXPECT_EQ(wa->SearchThresholdNext, 14);
}

// ---- Further atrial waves ----------------------------------------------------------

// A record with a long RR: V1 has a second P wave 90 samples before its P,
// V2 one 55 samples before it, V3 a second wave too small to count.
test::SyntheticEcgSpec secondWaves() {
  test::SyntheticEcgSpec spec;
  spec.rr = {250};
  auto& v = spec.normal.leads;
  const std::vector<test::QrsNode> qr = {{0, 0}, {4, -20}, {10, 120}, {16, -20}, {22, 0}};
  auto withWaves = [&](int apex, int amp) {
    std::vector<test::QrsNode> nodes = {{apex - 10, 0}, {apex, amp}, {apex + 15, 0}, {-42, 0}, {-32, 15}, {-17, 0}};
    nodes.insert(nodes.end(), qr.begin(), qr.end());
    return nodes;
  };
  for (std::size_t m = 2; m < 8; ++m) v[m].qrs = qr;
  v[2].p = {}, v[2].qrs = withWaves(-122, 15);
  v[3].p = {}, v[3].qrs = withWaves(-87, 15);
  v[4].p = {}, v[4].qrs = withWaves(-122, 3);
  return spec;
}

TEST(AtrialWaves, SecondPFarBeforeTheQrsIsStoredAndACloseOneGradesTheCycle) {
  const auto measured = test::measureGenerated(secondWaves());
  WorkArea* wa = measured->wa.get();
  ASSERT_GE(wa->Cikl[1], 4);
  for (int cycle = 2; cycle < wa->Cikl[1]; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    test::prepareCycleReferences(*wa, 1, cycle);
    const int q = wa->X6(1, cycle);
    struct Case {
      int lead, grade;
    };
    for (const Case c : {Case{7, 1}, Case{8, 5}, Case{9, 0}}) {
      ASSERT_TRUE(test::prepareLeadCycle(*wa, 1, c.lead, cycle));
      leftSide(*wa, 1, c.lead, cycle);
      const LeftResult r = resultOf(*wa, c.lead, cycle);
      ASSERT_EQ(r.cls, 0);
      EXPECT_EQ(r.flags[9], c.grade) << "lead " << c.lead;
      EXPECT_NEAR(r.points[4], q - 32, 3) << "lead " << c.lead;  // the P itself stays
      if (c.grade == 1) {
        EXPECT_NEAR(r.extraPos, q - 122, 3);
        EXPECT_NEAR(r.extraAmp, 15, 3);
      } else {
        EXPECT_EQ(r.extraPos, 0);
      }
      if (c.grade == 5) {
        EXPECT_GT(r.extraMeanAmp, 8);
      }
      test::storeLeadCycleResults(*wa, 1, c.lead, cycle);
    }
  }
}

// ---- Two-humped P ------------------------------------------------------------------

// The integer form of an atrial wave's amplitude, the rounded half sum of its
// two sides plus 0.1, answers as the double form does for every pair of
// sides two differences of SmallInt means can give (the sum alone decides,
// as adding whole doubles is exact; a few splits of each sum are tried).
TEST(AtrialWaves, HalfSumInIntegersMatchesTheRoundedDoubleForm) {
  constexpr int kSide = 65535;
  for (int s = -2 * kSide; s <= 2 * kSide; ++s) {
    for (int a : {s, s / 2, -kSide, kSide}) {
      const int b = s - a;
      if (std::abs(a) > kSide || std::abs(b) > kSide) continue;
      const double aL = a, aR = b;
      ASSERT_EQ(HalfSumRoundedUp(a, b), roundHalfEven((aL + aR + 0.1) / 2)) << a << " + " << b;
    }
  }
}

TEST(CheckBifidP, HumpsMoreThanEightSamplesApartMarkATwoHumpedP) {
  struct Case {
    int gap;
    int flag;
  };
  for (const Case c : {Case{9, 5}, Case{8, 0}, Case{12, 5}, Case{0, 0}}) {
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 600;
    std::vector<test::Corner> p = {{200, 0}, {214, 20}};
    if (c.gap > 0) p.push_back({214 + c.gap / 2, 12}), p.push_back({214 + c.gap, 20});
    p.push_back({240, 0});
    for (int x = 1; x <= 600; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(std::lrint(test::polylineAt(p, x)));
    ApproxRecord& ar = wa->Approx;
    ar.Points[1] = 200, ar.Points[4] = 214, ar.Points[5] = 240;
    ar.CycleParams[1] = 20;
    CheckBifidP(*wa, 1, 1);
    EXPECT_EQ(ar.CycleFlags[7], c.flag) << "gap " << c.gap;
  }
}

// The check's answers are kept per thread with the points, the amplitude and
// the samples they were worked out from: asked again over the same row, a
// changed sample or amplitude gets its own answer, never a kept one.
TEST(CheckBifidP, AnAnswerAskedAgainFollowsTheSamplesAndTheAmplitude) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 600;
  const std::vector<test::Corner> twoHumps = {{200, 0}, {214, 20}, {220, 12}, {226, 20}, {240, 0}};
  const std::vector<test::Corner> oneHump = {{200, 0}, {220, 20}, {240, 0}};
  auto draw = [&](const std::vector<test::Corner>& p) {
    for (int x = 1; x <= 600; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(std::lrint(test::polylineAt(p, x)));
  };
  ApproxRecord& ar = wa->Approx;
  ar.Points[1] = 200, ar.Points[4] = 214, ar.Points[5] = 240;
  struct Step {
    const char* name;
    const std::vector<test::Corner>* p;
    float amplitude;
    int flag;
  };
  for (const Step& step : {Step{"two humps", &twoHumps, 20, 5}, Step{"the same again", &twoHumps, 20, 5},
                           Step{"one hump, same points", &oneHump, 20, 0}, Step{"two humps again", &twoHumps, 20, 5},
                           Step{"humps not above half the P", &twoHumps, 40, 0}, Step{"the first amplitude", &twoHumps, 20, 5}}) {
    draw(*step.p);
    ar.CycleParams[1] = step.amplitude;
    ar.CycleFlags[7] = 0;
    CheckBifidP(*wa, 1, 1);
    EXPECT_EQ(ar.CycleFlags[7], step.flag) << step.name;
  }
}

// A shoulder on the rise that eases off and picks up again before the apex is
// the first hump, as long as it stands above half the P amplitude.
TEST(CheckBifidP, AShoulderOnTheRiseIsTheFirstHumpWhenItStandsHighEnough) {
  struct Case {
    const char* name;
    std::vector<test::Corner> p;
    float amplitude;
    int flag;
  };
  const std::vector<Case> cases = {
      {"shoulder", {{200, 0}, {210, 12}, {217, 13}, {228, 24}, {248, 0}}, 20, 5},
      {"shoulder under half the P", {{200, 0}, {210, 12}, {217, 13}, {228, 24}, {248, 0}}, 30, 0},
      {"smooth rise", {{200, 0}, {228, 24}, {248, 0}}, 20, 0},
  };
  for (const Case& c : cases) {
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 600;
    for (int x = 1; x <= 600; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(std::lrint(test::polylineAt(c.p, x)));
    ApproxRecord& ar = wa->Approx;
    ar.Points[1] = 200, ar.Points[4] = 228, ar.Points[5] = 248;
    ar.CycleParams[1] = c.amplitude;
    CheckBifidP(*wa, 1, 1);
    EXPECT_EQ(ar.CycleFlags[7], c.flag) << c.name;
  }
}

// The P measures keep the apex turn angle with the ten samples either side
// of the apex: the angle must read nothing beyond them. Random apexes, with
// every sample outside that stretch changed, keep their angle.
TEST(ApexTurnAngle, ReadsNothingBeyondTenSamplesEitherSide) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 200;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 41) - 20;
  };
  const int p = 100;
  int measured = 0;
  for (int trial = 0; trial < 300; ++trial) {
    for (int x = 1; x <= 200; ++x) wa->EcgSamples(1, x) = static_cast<std::int16_t>(next());
    const float angle = ApexTurnAngle(*wa, 1, p);
    if (angle != 0) ++measured;
    for (int x = 1; x <= 200; ++x)
      if (x < p - 10 || x > p + 10) wa->EcgSamples(1, x) = static_cast<std::int16_t>(next() * 7);
    EXPECT_EQ(ApexTurnAngle(*wa, 1, p), angle) << "trial " << trial;
  }
  EXPECT_GT(measured, 250);
}

// ---- Nodes before a position -----------------------------------------------------------

// The scan it stands for, one node at a time.
int firstNodeBeforeByNodes(const ApproxRecord& ar, int from, int x) {
  int n = from;
  while (n <= ar.NodeCount && ar.B[n] >= x) ++n;
  return n;
}

// Over falling and unordered node tables of every length, from every start
// and for positions between, on and beyond the nodes (and beyond a SmallInt),
// the block scan stops where the node-by-node scan stops; the entries past
// the last node hold values that would stop a scan that read them.
TEST(FirstNodeBefore, StopsWhereTheScanNodeByNodeStops) {
  auto ar = std::make_unique<ApproxRecord>();
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 8);
  };
  for (int round = 0; round < 400; ++round) {
    const bool falling = round % 2 == 0;
    int b = 3000;
    for (int n = 1; n <= ApproxRecord::kMaxNodes + 3; ++n) {
      b = falling ? b - 1 - next() % 40 : next() % 4000 - 500;
      ar->B[n] = static_cast<std::int16_t>(b);
    }
    ar->NodeCount = static_cast<std::int16_t>(round % (ApproxRecord::kMaxNodes + 1));
    for (int n = ar->NodeCount + 1; n <= ApproxRecord::kMaxNodes + 3; ++n) ar->B[n] = -32768;
    for (int from = 1; from <= ApproxRecord::kMaxNodes + 1; ++from) {
      const int near = from <= ApproxRecord::kMaxNodes ? ar->B[from] : 0;
      for (int x : {near, near + 1, near - 1, next() % 4000 - 500, 32767, 32768, 40000, -32768, -32769}) {
        ASSERT_EQ(FirstNodeBefore(*ar, from, x), firstNodeBeforeByNodes(*ar, from, x))
            << "nodes " << ar->NodeCount << " from " << from << " x " << x;
      }
    }
  }
}

// ---- The P onset on a node -----------------------------------------------------------

// The left broken line from R over the P of drawnP({{228, 0}, {248, 20},
// {268, 0}}): its falling side, a segment that eases off by 22 degrees, then
// the flat stretch before the P.
void setEasingOnsetLine(ApproxRecord& ar) {
  const int b[] = {300, 286, 268, 248, 238, 228, 148}, a[] = {-80, 0, 34, -34, -12, 0, 0}, d[] = {14, 18, 20, 10, 10, 80, 0};
  ar.NodeCount = 7;
  for (int n = 1; n <= 7; ++n) {
    ar.B[n] = static_cast<std::int16_t>(b[n - 1]);
    ar.A[n] = static_cast<std::int16_t>(a[n - 1]);
    ar.D[n] = static_cast<std::int16_t>(d[n - 1]);
  }
}

TEST(TakePOnsetNode, FlatLongNodeIsTheOnsetAndAnEasingOneOnlyAFallback) {
  auto wa = drawnP({{228, 0}, {248, 20}, {268, 0}});
  ApproxRecord& ar = wa->Approx;
  ar.Points[4] = 248, ar.Points[6] = 286;
  ar.BaseX0 = 250;
  setEasingOnsetLine(ar);
  EXPECT_FALSE(TakePOnsetNode(*wa, 4, 1));  // the falling side: neither onset nor fallback
  EXPECT_EQ(ar.OnsetCandidate, 0);
  EXPECT_FALSE(TakePOnsetNode(*wa, 5, 1));
  EXPECT_EQ(ar.Points[1], 0);
  EXPECT_EQ(ar.OnsetCandidate, 238);
  EXPECT_EQ(ar.OnsetCandidateScore, 22);
  EXPECT_TRUE(TakePOnsetNode(*wa, 6, 1));   // flat and 80 samples long
  EXPECT_EQ(ar.Points[1], 228);
  EXPECT_EQ(ar.BaseX0, 286);                // the isoline goes through the QRS onset
  EXPECT_FLOAT_EQ(ar.B0, 0.0f);
  EXPECT_EQ(ar.PointHeights[4], 20);
}

// A taken onset's line runs through the QRS onset: the height of point 6
// over it, round(m - (s * 0 + m)), is 0 for every slope a rise over a run of
// the window can give and every mean, the missing one among them.
TEST(TakePOnsetNode, QrsOnsetStandsAtHeightZeroOverTheRefittedLine) {
  for (int rise : {-32768, -1000, -7, -1, 0, 1, 3, 250, 32767}) {
    for (int run : {-500, -3, -1, 0, 1, 2, 7, 149, 3000}) {
      const double s = run != 0 ? static_cast<double>(rise) / run : 0.0;
      for (int mean : {-32768, static_cast<int>(kNoSample), -5, 0, 4, 32767}) {
        const double at6 = mean;
        ASSERT_EQ(roundToSmallInt(mean - (s * 0 + at6)), 0) << rise << " / " << run << ", mean " << mean;
      }
    }
  }
  // And the search writes that 0 for the onset it takes.
  auto wa = drawnP({{228, 0}, {248, 20}, {268, 0}});
  ApproxRecord& ar = wa->Approx;
  ar.Points[4] = 248, ar.Points[6] = 286;
  ar.BaseX0 = 250, ar.BaseY0 = 9, ar.BaseYD1 = 3;  // a sloping line before the refit
  ar.PointHeights[6] = 77;
  setEasingOnsetLine(ar);
  ASSERT_TRUE(TakePOnsetNode(*wa, 6, 1));
  EXPECT_EQ(ar.PointHeights[6], 0);
}

// The refitted heights round half to even: a line rising 1 over 4 through the
// QRS onset at 286 stands 14.5 below the onset at 228 and 9.5 below the apex
// at 248, so their heights over it are exact ties, 14.5 and 29.5, which go to
// 14 and 30 (rounding half away from zero gives 15 for the first, truncation
// 29 for the second).
TEST(TakePOnsetNode, RefittedHeightsRoundTiesToEven) {
  auto wa = drawnP({{228, 0}, {248, 20}, {268, 0}});
  ApproxRecord& ar = wa->Approx;
  ASSERT_EQ(wa->LeadsMean5(1, 228), 0);
  ASSERT_EQ(wa->LeadsMean5(1, 248), 20);
  ASSERT_EQ(wa->LeadsMean5(1, 286), 0);
  ar.Points[4] = 248, ar.Points[6] = 286;
  ar.BaseX0 = 250, ar.BaseY0 = 4, ar.BaseYD1 = 3, ar.D1 = 246;  // rise 1, run 4
  setEasingOnsetLine(ar);
  ASSERT_TRUE(TakePOnsetNode(*wa, 6, 1));
  EXPECT_EQ(ar.Points[1], 228);
  EXPECT_EQ(ar.PointHeights[1], 14);
  EXPECT_EQ(ar.PointHeights[4], 30);
  EXPECT_EQ(ar.PointHeights[2], 0);  // points not placed stay at 0
  EXPECT_EQ(ar.PointHeights[5], 0);
}

// What TakePOnsetNode may write.
struct OnsetWrites {
  std::array<int, 12> points{}, heights{};
  int candidate = 0, score = 0, x0 = 0, y0 = 0, anchored = 0, flag3 = 0;
  float slope = 0, b0 = 0;
  bool operator==(const OnsetWrites&) const = default;
};
OnsetWrites onsetWrites(const ApproxRecord& ar) {
  OnsetWrites w;
  for (int i = 1; i <= 11; ++i) w.points[static_cast<std::size_t>(i)] = ar.Points[i];
  for (int i = 1; i <= 6; ++i) w.heights[static_cast<std::size_t>(i)] = ar.PointHeights[i];
  w.candidate = ar.OnsetCandidate, w.score = ar.OnsetCandidateScore, w.x0 = ar.BaseX0, w.y0 = ar.BaseY0;
  w.anchored = ar.POnsetAnchored, w.flag3 = ar.CycleFlags[3], w.slope = ar.BaseSlope, w.b0 = ar.B0;
  return w;
}

// Where the quick test turns a node away, the full decision takes nothing and
// keeps nothing: over slope pairs at and around its edges (7 and 8, equal
// magnitudes, an easing to just under and over 5/8, either sign, a step of one
// either way across zero, changes of slope of 10, 11 and 13 or more) and
// broken lines, node lengths and points that let the other rules of the
// decision through: lengths on either side of 10, far from the QRS and near
// it, with an onset already set and without, at the last node (with and
// without an entry left past it) and before it, before a node at 0.
// The nodes it lets through include onsets taken and fallbacks kept, on
// either side of its edges.
TEST(TakePOnsetNode, NodesTheQuickTestTurnsAwayChangeNothing) {
  auto wa = drawnP({{228, 0}, {248, 20}, {268, 0}});
  ApproxRecord& ar = wa->Approx;
  const std::vector<std::pair<int, int>> slopes = {
      {7, 7},   {8, 8},   {8, 7},   {-8, 8},  {8, -12}, {8, 12},  {8, 13},  {-8, -13}, {9, 14},  {10, 16},
      {10, 17}, {12, 19}, {12, 20}, {20, 20}, {20, 31}, {20, 32}, {33, 0},  {40, -40}, {40, 63}, {40, 64},
      {6, 30},  {0, 0},   {-7, 20}, {8, 19},  {8, 30},  {15, 26}, {15, 25}, {30, 45},  {-30, 49}, {100, 50},
      {8, -9},  {-10, 11}, {20, -21}, {9, -9},  {5, -5},  {2, 12},  {3, 14},  {-3, 8},  {4, -7},  {6, 19}};
  std::uint32_t seed = 2024;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  int turnedAway = 0, turnedAwayShort = 0, taken = 0, kept = 0, passedSteep = 0, passedShort = 0;
  for (const auto& [ak, before] : slopes) {
    for (int round = 0; round < 60; ++round) {
      const int nodes = 4 + next(4), k = 2 + next(nodes - 1);  // k from 2 to the last node
      ar.NodeCount = static_cast<std::int16_t>(nodes);
      int b = 300;
      for (int n = 1; n <= nodes + 1; ++n) {
        // Past the last node an entry left over from an earlier line, now and then.
        ar.B[n] = static_cast<std::int16_t>(n <= nodes ? b : next(2) * 40);
        ar.A[n] = static_cast<std::int16_t>(next(41) - 20);
        ar.D[n] = static_cast<std::int16_t>(6 + next(30));
        ar.H[n] = static_cast<std::int16_t>(next(11) - 5);
        b -= 8 + next(40);
      }
      ar.A[k] = static_cast<std::int16_t>(ak), ar.A[k - 1] = static_cast<std::int16_t>(before);
      if (round % 7 == 3 && k < nodes) ar.B[k + 1] = 0;  // a node after k without a position
      for (int i = 1; i <= 11; ++i) ar.Points[i] = 0;
      ar.Points[6] = static_cast<std::int16_t>(286 + next(2) * 120);  // near the nodes, or far from them
      ar.Points[4] = static_cast<std::int16_t>(ar.B[k] + next(40));
      ar.Points[1] = static_cast<std::int16_t>(round % 5 == 0 ? ar.B[k] - 3 : 0);
      ar.Points[9] = 300, ar.Points[11] = static_cast<std::int16_t>(next(2) * 310);
      ar.RefPoint1 = static_cast<std::int16_t>(next(2) * (ar.B[k] - 20));
      ar.D1 = 148, ar.QrsOnsetRef = static_cast<std::int16_t>(280 + next(12));
      ar.BaseX0 = 250, ar.BaseY0 = 0, ar.BaseYD1 = 0, ar.BaseSlope = 0, ar.B0 = 0;
      ar.OnsetCandidate = 0, ar.OnsetCandidateScore = static_cast<std::int16_t>(next(3) * 6);
      ar.POnsetAnchored = 1;
      const OnsetWrites was = onsetWrites(ar);
      const bool mayBe = NodeMayBePOnset(ar, k);
      const bool took = TakePOnsetNode(*wa, k, 1);
      const bool changed = !(onsetWrites(ar) == was);
      const bool shortAndEven = ar.D[k] <= 10 && std::abs(ak - before) <= 10;
      if (!mayBe) {
        ++turnedAway;
        turnedAwayShort += std::abs(ak) <= 7 ? 1 : 0;
        ASSERT_FALSE(took) << ak << " after " << before << ", round " << round;
        ASSERT_FALSE(changed) << ak << " after " << before << ", round " << round;
      } else {
        taken += took ? 1 : 0;
        kept += !took && ar.OnsetCandidate != was.candidate ? 1 : 0;
        passedSteep += std::abs(ak) > 7 && (took || changed) ? 1 : 0;
        passedShort += shortAndEven && (took || changed) ? 1 : 0;
      }
    }
  }
  EXPECT_GT(turnedAway, 0);
  EXPECT_GT(taken, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(passedSteep, 0);      // a steep node easing off its predecessor still counts
  EXPECT_GT(turnedAwayShort, 0);  // a short, even node with a node after it is turned away
  EXPECT_GT(passedShort, 0);      // ... but not the last node
}

// The integer form of a <= b / 1.6 answers as the double form does for every
// magnitude a node angle can have; the test is monotone in a, so the values
// on either side of the quotient settle it for each b.
TEST(TakePOnsetNode, EasingTestInIntegersMatchesTheQuotient) {
  for (int b = 0; b <= 32768; ++b) {
    const int q = static_cast<int>(std::floor(b / 1.6));
    for (int a : {0, q - 1, q, q + 1, 32768}) {
      if (a < 0) continue;
      ASSERT_EQ(EasedByOnePointSix(a, b), a <= b / 1.6) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
