// The QRS-onset side of a lead's complex: generated complexes of known shape
// through stages 1 and 2, the lead-cycle preparation and the left tremor
// check; and hand-laid broken lines for the rules at the ends of the walk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "StageThreeFixtures.h"
#include "analysis/PointHelpers.h"
#include "analysis/QrsOnsetSide.h"
#include "analysis/TremorCheck.h"

namespace talvesk::analysis {
namespace {

// ---- Generated complexes ------------------------------------------------------

// Leads I and II stay as the generator draws them; V1..V6 carry the shapes
// under test (offsets from the QRS onset, amplitudes in sample units).
test::SyntheticEcgSpec shapes() {
  test::SyntheticEcgSpec spec;
  auto& v = spec.normal.leads;
  v[2].qrs = {{0, 0}, {5, 30}, {12, -110}, {22, 0}};                              // V1 rS
  v[3].qrs = {{0, 0}, {8, -120}, {22, 0}};                                        // V2 QS
  v[4].qrs = {{0, 0}, {5, 70}, {8, 45}, {12, 120}, {18, -20}, {22, 0}};           // V3 notched
  v[5].qrs = {{0, 0}, {4, -25}, {10, 130}, {16, -20}, {22, 0}};                   // V4 qR
  v[6].qrs = {{0, 0}, {6, 80}, {10, 60}, {14, 90}, {22, 0}};                      // V5 M-shaped
  v[7].qrs = {{0, 0}, {3, -30}, {6, 20}, {9, -40}, {14, 100}, {22, 0}};           // V6 q, r, then R
  return spec;
}

// Points of the left side as offsets from the beat's QRS onset (-1 = not set).
struct ShapeCase {
  std::string name;
  int lead;
  int flag3;
  int p6, p7, p8, p9, p10, p11;
};

struct LeftSide {
  int cls = 0;
  Table<std::int16_t, 1, 20> points;
  std::int16_t flag3 = 0;
};

class QrsOnsetShapes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    measured = test::measureGenerated(shapes()).release();
    area = measured->wa.get();
  }
  static void TearDownTestSuite() { delete measured; }

  // The left side of one lead-cycle, with the QRS onset of its beat.
  static LeftSide leftSide(int lead, int cycle, int& onset) {
    WorkArea& wa = *area;
    test::prepareCycleReferences(wa, 1, cycle);
    LeftSide out;
    if (test::prepareLeadCycle(wa, 1, lead, cycle)) {
      CheckTremor(wa, lead, cycle, -1);
      int k = 0;
      if (wa.LeadCycleClass(lead, cycle) == 0) ApproximateLeftPart1(wa, k, lead, cycle);
    }
    out.cls = wa.LeadCycleClass(lead, cycle);
    out.points = wa.Approx.Points;
    out.flag3 = wa.Approx.CycleFlags[3];
    onset = 0;
    for (const auto& beat : measured->ecg.leadBeats) {
      const int q = beat[static_cast<std::size_t>(lead - 1)].qrsOnset;
      if (std::abs(q - wa.X6(1, cycle)) < 15) onset = q;
    }
    return out;
  }

  static inline test::MeasuredEcg* measured = nullptr;
  static inline WorkArea* area = nullptr;
};

TEST_F(QrsOnsetShapes, PointsLieWithinTwoSamplesOfTheDrawnCorners) {
  const std::vector<ShapeCase> cases = {
      // name, lead, flag 3, onset, Q, upstroke, R, trough, first apex
      {"rS", 7, 2, 0, -1, 0, 5, -1, -1},
      {"notched", 9, 5, 0, -1, 0, 5, 8, 12},
      {"qR", 10, 2, 0, 4, -1, 10, -1, -1},
      {"M-shaped", 11, 5, 0, -1, 0, 6, 10, 14},
      {"q, r, then R", 12, 5, 0, 3, -1, 6, 9, 14},
  };
  ASSERT_GE(area->Cikl[1], 5);
  for (const auto& c : cases) {
    for (int cycle = 2; cycle < area->Cikl[1]; ++cycle) {
      SCOPED_TRACE(c.name + ", cycle " + std::to_string(cycle));
      int onset = 0;
      const LeftSide s = leftSide(c.lead, cycle, onset);
      ASSERT_GT(onset, 0);
      ASSERT_EQ(s.cls, 0);
      EXPECT_EQ(s.flag3, c.flag3);
      const int expected[] = {c.p6, c.p7, c.p8, c.p9, c.p10, c.p11};
      for (int p = 6; p <= 11; ++p) {
        const int want = expected[p - 6];
        if (want < 0) {
          EXPECT_EQ(s.points[p], 0) << "point " << p;
        } else {
          EXPECT_NEAR(s.points[p], onset + want, 2) << "point " << p;
        }
      }
    }
  }
}

// A QS complex has no apex with a falling limb: the first node left of the
// deepest point is its own apex and upstroke, and the onset lies two samples
// before that node (the nearest mean to it).
TEST_F(QrsOnsetShapes, QsComplexHasItsOnsetJustBeforeTheFirstNode) {
  for (int cycle = 2; cycle < area->Cikl[1]; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    int onset = 0;
    const LeftSide s = leftSide(8, cycle, onset);
    ASSERT_EQ(s.cls, 0);
    EXPECT_EQ(s.flag3, 1);
    EXPECT_EQ(s.points[8], s.points[9]);
    EXPECT_NEAR(s.points[9], onset, 2);
    EXPECT_EQ(s.points[6], NearestDefinedSample(*area, 8, s.points[9] - 2));
    EXPECT_NEAR(s.points[6], onset, 4);
    EXPECT_EQ(s.points[7], 0);
  }
}

// ---- Hand-laid broken lines -------------------------------------------------

struct Node {
  int b, a, d, h;
  int bwer = 0, biz = 0;
};

// A lead with a defined mean at every sample (value v(x) = x / 10) and the
// given left broken line; the window starts at 100, the column onset at 300.
std::unique_ptr<WorkArea> laidOut(const std::vector<Node>& nodes) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 1000;
  for (int x = 1; x <= 1000; ++x) wa->LeadsMean5(1, x) = wa->EcgSamples(1, x) = static_cast<std::int16_t>(x / 10);
  ApproxRecord& ar = wa->Approx;
  ar.NodeCount = static_cast<std::int16_t>(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    ar.B[k] = static_cast<std::int16_t>(nodes[i].b);
    ar.A[k] = static_cast<std::int16_t>(nodes[i].a);
    ar.D[k] = static_cast<std::int16_t>(nodes[i].d);
    ar.H[k] = static_cast<std::int16_t>(nodes[i].h);
    ar.Bwer[k] = static_cast<std::int16_t>(nodes[i].bwer);
    ar.Biz[k] = static_cast<std::int16_t>(nodes[i].biz);
  }
  ar.D1 = 100;
  ar.QrsOnsetRef = 300;
  wa->Asin[1] = 12;
  return wa;
}

TEST(QrsOnsetSide, LineWithOnlyTheStartNodeFails) {
  auto wa = laidOut({{330, 80, 10, -20}});
  int k = 0;
  ApproximateLeftPart1(*wa, k, 1, 2);
  EXPECT_EQ(wa->LeadCycleClass(1, 2), 1);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(wa->SearchThresholds[1], 17);
  EXPECT_EQ(wa->SearchThresholds[2], 30);
  EXPECT_EQ(wa->SearchThresholds[3], 43);
  EXPECT_EQ(wa->Approx.MinWaveHeight, 12);
}

TEST(QrsOnsetSide, SmallestWaveHeightFollowsTheLeadBetweenEightAndFifteen) {
  for (const auto& [asin, expected] : std::vector<std::pair<int, int>>{{0, 8}, {8, 8}, {9, 9}, {15, 15}, {40, 15}}) {
    auto wa = laidOut({{330, 80, 10, -20}});
    wa->Asin[1] = static_cast<std::int16_t>(asin);
    int k = 0;
    ApproximateLeftPart1(*wa, k, 1, 2);
    EXPECT_EQ(wa->Approx.MinWaveHeight, expected) << asin;
  }
}

// An apex at the last node whose segment hardly slopes: there is no falling
// limb, and the onset lies two (or, for a slope below -8, four) samples before it.
TEST(QrsOnsetSide, ApexWithoutAFallingLimbHasTheOnsetJustBeforeIt) {
  for (const auto& [angle, back] : std::vector<std::pair<int, int>>{{-5, 2}, {-8, 2}, {-12, 4}}) {
    auto wa = laidOut({{330, 80, 10, -20}, {320, angle, 30, 60, 321}});
    int k = 0;
    ApproximateLeftPart1(*wa, k, 1, 2);
    const ApproxRecord& ar = wa->Approx;
    ASSERT_EQ(wa->LeadCycleClass(1, 2), 0) << angle;
    EXPECT_EQ(ar.CycleFlags[3], 1);
    EXPECT_EQ(ar.Points[9], 321);
    EXPECT_EQ(ar.Points[8], 321);
    EXPECT_EQ(ar.Points[6], 320 - back) << angle;
    EXPECT_EQ(ar.OnsetAdjusted[1], back == 4 ? 1 : 0);
    EXPECT_EQ(ar.PointHeights[9], 60);
  }
  // ... but a last node that still slopes by 17 degrees or more is no apex.
  auto steep = laidOut({{330, 80, 10, -20}, {320, -17, 30, 60}});
  int k = 0;
  ApproximateLeftPart1(*steep, k, 1, 2);
  EXPECT_EQ(steep->LeadCycleClass(1, 2), 1);
}

// R apex, falling limb, Q at the last node with nothing beyond: the onset goes
// to the defined mean nearest the sample after the window start.
TEST(QrsOnsetSide, QAtTheLastNodePutsTheOnsetAtTheWindowStart) {
  auto wa = laidOut({{330, 80, 8, -20}, {322, -70, 10, 100}, {312, 60, 40, -30}});
  int k = 0;
  ApproximateLeftPart1(*wa, k, 1, 2);
  const ApproxRecord& ar = wa->Approx;
  ASSERT_EQ(wa->LeadCycleClass(1, 2), 0);
  EXPECT_EQ(ar.Points[9], 322);
  EXPECT_EQ(ar.Points[7], 312);
  EXPECT_EQ(ar.Points[6], 101);
  EXPECT_EQ(ar.CycleFlags[3], 2);
}

TEST(QrsOnsetSide, FallingLimbLongerThanTwentyNodesFails) {
  std::vector<Node> nodes = {{400, 80, 5, -20}, {395, -80, 5, 300}};
  for (int i = 0; i < 25; ++i) nodes.push_back({390 - 5 * i, -35, 5, 280 - 10 * i});
  auto wa = laidOut(nodes);
  int k = 0;
  ApproximateLeftPart1(*wa, k, 1, 2);
  EXPECT_EQ(wa->LeadCycleClass(1, 2), 1);
  EXPECT_EQ(k, 21);
}

// The falling limb reaches a flat stretch near the isoline: onset and
// upstroke start at that node; a small dip just there becomes a Q with the
// onset two samples further out.
TEST(QrsOnsetSide, FlatStretchGivesTheOnsetOrASmallQ) {
  auto flat = laidOut({{330, 80, 8, -20}, {322, -70, 10, 100}, {312, 3, 40, 2}, {272, 0, 60, 0}});
  int k = 0;
  ApproximateLeftPart1(*flat, k, 1, 2);
  ASSERT_EQ(flat->LeadCycleClass(1, 2), 0);
  EXPECT_EQ(flat->Approx.Points[6], 312);
  EXPECT_EQ(flat->Approx.Points[8], 312);
  EXPECT_EQ(flat->Approx.Points[7], 0);

  // A dip of 3 below the isoline turning up at 10 degrees: the means there
  // fall by 1 per 10 samples, so 2 samples out is not 2 units higher and the
  // dip stays the onset ...
  auto dip = laidOut({{330, 80, 8, -20}, {322, -70, 10, 100}, {312, 10, 6, -3}, {306, 0, 60, 0}});
  k = 0;
  ApproximateLeftPart1(*dip, k, 1, 2);
  EXPECT_EQ(dip->Approx.Points[6], 312);
  EXPECT_EQ(dip->Approx.Points[7], 0);
  EXPECT_EQ(dip->Approx.OnsetAdjusted[1], 1);
  // ... while where the means two samples out stand 10 higher it becomes the Q.
  auto q = laidOut({{330, 80, 8, -20}, {322, -70, 10, 100}, {312, 10, 6, -3}, {306, 0, 60, 0}});
  for (int x = 1; x <= 1000; ++x) q->LeadsMean5(1, x) = static_cast<std::int16_t>(x <= 312 ? 5 * (312 - x) : 0);
  k = 0;
  ApproximateLeftPart1(*q, k, 1, 2);
  EXPECT_EQ(q->Approx.Points[7], 312);
  EXPECT_EQ(q->Approx.Points[6], 310);
  EXPECT_EQ(k, 4);
}

}  // namespace
}  // namespace talvesk::analysis
