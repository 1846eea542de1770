// Stage 3 of the live analysis: the sides of each lead complex cut into
// straight pieces, the geometry the boundary searches share, the agreement of
// the leads on the QRS bounds, and the points and measures of whole beats.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorFeeding.h"
#include "monitor/analysis/MonitorStages.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// One lead of one cycle with its prepared samples given by `value`, R0 at 400,
// the span 200..600 and a flat baseline through 0.
std::unique_ptr<MonitorWorkArea> sideFixture(const std::function<int(int)>& value, int r0 = 400, int s0 = 405,
                                             int qn = 395) {
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  for (int i = 1; i <= 800; ++i) a->PreparedWindow(1, i) = static_cast<std::int16_t>(value(i));
  a->CycleR0(1, 1) = static_cast<std::int16_t>(r0);
  a->CycleS0(1, 1) = static_cast<std::int16_t>(s0);
  a->CycleQn(1, 1) = static_cast<std::int16_t>(qn);
  a->IsolineSlope(1, 1) = monitor::kNoSlope;
  a->SpanLeft = 200;
  a->SpanRight = 600;
  a->BaselinePos = 300;
  a->BaselineValue = 0;
  a->BaselineSlope = 0;
  a->BaseAngle = 0;
  return a;
}

TEST(MonitorSegmentation, StraightBentAndJaggedSides) {
  struct Case {
    const char* name;
    std::function<int(int)> value;
    int count;     // ApproxCount after the left walk
    int bend;      // expected last vertex (0: none)
    bool failed;
  };
  const Case cases[] = {
      {"straight line", [](int i) { return i; }, 1, 0, false},
      // Flat up to 350, then a steep rise to R0 at 400 and a fall after it:
      // the first piece is the flank right of R0, the second the rise.
      {"single bend", [](int i) { return i <= 350 ? 0 : (i <= 400 ? (i - 350) * 8 : 400 - (i - 400) * 8); }, 3, 350,
       false},
      // Teeth of 6 samples and 60 units: far more than 20 pieces.
      {"zig-zag", [](int i) { return i > 400 ? 0 : ((i / 3) % 2 == 0 ? 60 : -60); }, 21, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = sideFixture(c.value);
    monitor::SegmentMonitorSide(*a, 1, 1, -1);
    EXPECT_EQ(a->ApproxCount, c.count);
    EXPECT_EQ(a->ApproxFailed(1, 1, 1), c.failed ? 1 : 0);
    EXPECT_EQ(a->ApproxFailed(1, 2, 1), 0);
    EXPECT_EQ(a->ApproxVertex[1], 405);
    if (c.bend != 0) {
      EXPECT_EQ(a->ApproxVertex[2], 400);
      EXPECT_NEAR(a->ApproxVertex[c.count], c.bend, 2);
    }
    // The last piece ends at the span limit.
    if (!c.failed) {
      EXPECT_EQ(a->ApproxLength[c.count], a->ApproxVertex[c.count] - 200);
    }
  }
}

TEST(MonitorSegmentation, RightSideFailsOnItsOwnRow) {
  auto a = sideFixture([](int i) { return i < 400 ? 0 : ((i / 3) % 2 == 0 ? 60 : -60); });
  monitor::SegmentMonitorSide(*a, 1, 1, +1);
  EXPECT_EQ(a->ApproxCount, 21);
  EXPECT_EQ(a->ApproxFailed(1, 2, 1), 1);
  EXPECT_EQ(a->ApproxFailed(1, 1, 1), 0);
}

TEST(MonitorSegmentation, MissingStartPointTakesTheFirstPointOnTheOtherFlank) {
  // No S0: the left walk starts at the first defined sample right of R0.
  auto a = sideFixture([](int i) { return i == 401 || i == 402 ? monitor::kMissingSample : i; }, 400, 0);
  monitor::SegmentMonitorSide(*a, 1, 1, -1);
  EXPECT_EQ(a->ApproxVertex[1], 403);
  EXPECT_EQ(a->ApproxCount, 1);
}

TEST(MonitorGeometry, NearestDefinedSample) {
  struct Case {
    std::vector<int> defined;  // empty: every sample defined
    int x, expected;
  };
  const Case cases[] = {
      {{}, 0, 1},           {{}, 800, 799},     {{}, 400, 400},   {{398, 402}, 400, 398},
      {{403, 397}, 400, 397}, {{401}, 400, 401}, {{799}, 900, 799}, {{-1}, 400, 0},  // none defined
  };
  for (const auto& c : cases) {
    auto a = sideFixture([&](int i) {
      if (c.defined.empty()) return 0;
      for (int d : c.defined)
        if (d == i) return 0;
      return static_cast<int>(monitor::kMissingSample);
    });
    EXPECT_EQ(monitor::NearestDefinedMonitorSample(*a, 1, c.x), c.expected) << c.x;
  }
}

TEST(MonitorGeometry, BaselineCrossing) {
  // A wave below the line from 300 to 309, above it from 310 on.
  auto a = sideFixture([](int i) { return i < 310 ? -10 : 10; });
  a->ComplexPoints[7] = 300;
  a->ComplexPointHeights[7] = -10;
  a->ComplexPoints[9] = 320;
  a->ComplexPointHeights[9] = 10;
  EXPECT_EQ(monitor::FindMonitorBaselineCrossing(*a, 1, 7, 9), 309);
  // The first sample after the start already lies above: the linear estimate.
  auto b = sideFixture([](int i) { return i <= 300 ? -10 : 30; });
  b->ComplexPoints[7] = 300;
  b->ComplexPointHeights[7] = -10;
  b->ComplexPoints[9] = 320;
  b->ComplexPointHeights[9] = 30;
  EXPECT_EQ(monitor::FindMonitorBaselineCrossing(*b, 1, 7, 9), 305);
  b->ComplexPoints[9] = 0;
  EXPECT_EQ(monitor::FindMonitorBaselineCrossing(*b, 1, 7, 9), 0);
}

TEST(MonitorGeometry, PeakAngleOfATriangleAndAPlateau) {
  // Flanks of 3 units a sample: 2 x atan(12 / 6).
  const double expected = 2 * std::atan(2.0) * 57.29577951308232;
  for (int plateau : {0, 2}) {
    SCOPED_TRACE(plateau);
    auto a = newWorkArea(1);
    for (int i = 1; i <= 800; ++i) {
      const int d = i < 400 ? 400 - i : (i > 400 + plateau ? i - 400 - plateau : 0);
      a->AnalysisWindow(1, i) = static_cast<std::int16_t>(300 - 3 * d);
    }
    // A plateau of three equal samples is measured from its middle.
    EXPECT_NEAR(monitor::MeasureMonitorPeakAngle(*a, 1, 400 + plateau / 2), expected, 1e-9);
    EXPECT_NEAR(monitor::MeasureMonitorPeakAngle(*a, 1, 401), expected, 1e-9);
  }
  EXPECT_EQ(monitor::MonitorAngleSign(0.0), 0);
  EXPECT_EQ(monitor::MonitorAngleSign(-0.5), -1);
  EXPECT_EQ(monitor::MonitorAngleSign(2.0), 1);
}

TEST(MonitorQrsAgreement, QuorumOfTheOtherLeads) {
  struct Case {
    const char* name;
    std::vector<int> onsets, ends;
    int qrsOnset, qrsEnd;  // expected; onset -1: the estimate stays
  };
  const Case cases[] = {
      {"one lead", {300}, {340}, 300, 340},
      {"one lead at 799", {799}, {340}, 799, 340},
      // The early lead has no one near it; 300 has six others within 4.
      {"twelve, six agree", {290, 300, 301, 302, 303, 304, 300, 301, 0, 0, 0, 0},
       {340, 340, 341, 339, 342, 344, 345, 343, 0, 0, 0, 0}, 300, 345},
      // 305 is 5 away: only five others agree, nothing is accepted.
      {"twelve, five agree", {290, 300, 301, 302, 303, 304, 305, 0, 0, 0, 0, 0},
       {340, 340, 341, 339, 342, 346, 352, 0, 0, 0, 0, 0}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = newWorkArea(static_cast<int>(c.onsets.size()));
    a->QrsOnset = 123;
    for (std::size_t i = 0; i < c.onsets.size(); ++i) {
      const int L = static_cast<int>(i) + 1;
      a->LeadPoint6[L] = static_cast<std::int16_t>(c.onsets[i]);
      a->LeadPoint13[L] = static_cast<std::int16_t>(c.ends[i]);
    }
    a->LeadPoint9[1] = 290;  // an R before the agreed onset gives the right side up
    monitor::AgreeMonitorQrsBounds(*a, 1);
    EXPECT_EQ(a->QrsOnset, c.qrsOnset < 0 ? 123 : c.qrsOnset);
    EXPECT_EQ(a->QrsEnd, c.qrsEnd);
    if (c.qrsOnset > 0 && c.qrsOnset < 799) {
      EXPECT_EQ(a->ApproxFailed(1, 2, 1), 1);
    }
  }
}

// Stage 2 may leave places of the amplitude order at 0: no lead row 0 is
// measured, and without a ranked lead the cycle has no complex.
TEST(MonitorStage3Driver, UnrankedPlacesOfTheAmplitudeOrderArePassedOver) {
  auto a = newWorkArea(3);
  a->WindowLength = 800;
  a->WindowCycleCount = 1;
  a->ReferenceLead = 1;
  for (int L = 1; L <= 3; ++L) a->CycleR0(L, 1) = 400;
  monitor::ApproximateMonitorComplexes(*a);
  for (int L = 1; L <= 3; ++L) {
    EXPECT_EQ(a->ApproxFailed(L, 1, 1), 2) << L;
    EXPECT_EQ(a->ApproxFailed(L, 2, 1), 2) << L;
  }
  EXPECT_EQ(a->CycleMarksMean[1], 0);
}

TEST(MonitorShortPieces, PiecesOfFourSamplesAreMerged) {
  auto a = newWorkArea(1);
  a->WindowLength = 800;
  for (int i = 1; i <= 800; ++i) a->PreparedWindow(1, i) = 0;
  const int lengths[] = {5, 4, 3, 4, 6};
  const float angles[] = {10, 20, -30, -20, -5};
  int v = 100;
  for (int n = 1; n <= 5; ++n) {
    a->ApproxVertex[n] = static_cast<std::int16_t>(v);
    a->ApproxLength[n] = static_cast<std::int16_t>(lengths[n - 1]);
    a->ApproxAngle[n] = angles[n - 1];
    v += lengths[n - 1];
  }
  a->ApproxCount = 5;
  monitor::MergeMonitorShortPieces(*a, 1, 1);
  // The first 4 is followed by a piece turning the other way: it joins the
  // piece before it. The second is followed by one of its own sign and takes
  // it in; with no vertex after them their angles are averaged (-12.5 to
  // the even -12). The 3 and the 5 stay.
  ASSERT_EQ(a->ApproxCount, 3);
  EXPECT_EQ(a->ApproxVertex[1], 100);
  EXPECT_EQ(a->ApproxLength[1], 9);
  EXPECT_EQ(a->ApproxVertex[2], 109);
  EXPECT_EQ(a->ApproxLength[2], 3);
  EXPECT_EQ(a->ApproxAngle[2], -30.0f);
  EXPECT_EQ(a->ApproxVertex[3], 112);
  EXPECT_EQ(a->ApproxLength[3], 10);
  EXPECT_EQ(a->ApproxAngle[3], -12.0f);
}

// A 12-lead window of normal beats, analysed by stages 1 to 3.
struct AnalysedWindow {
  SyntheticEcg ecg;
  std::unique_ptr<MonitorWorkArea> a;
  int first = 101;
};

AnalysedWindow analyse(const SyntheticEcgSpec& spec, int leads,
                       const std::function<void(SyntheticEcg&)>& change = nullptr) {
  AnalysedWindow w{generateSyntheticEcg(spec), newWorkArea(leads)};
  if (change) change(w.ecg);
  setWindow(*w.a, w.ecg, leads, w.first);
  monitor::MonitorStageDriver(*w.a);
  return w;
}

// The beat whose QRS onset lies nearest to window sample x.
const std::array<BeatTruth, 12>& beatNear(const AnalysedWindow& w, int x) {
  const std::array<BeatTruth, 12>* best = &w.ecg.leadBeats.front();
  for (const auto& b : w.ecg.leadBeats)
    if (std::abs(b[1].qrsOnset - w.first + 1 - x) < std::abs((*best)[1].qrsOnset - w.first + 1 - x)) best = &b;
  return *best;
}

TEST(MonitorStage3, NormalBeatsGiveQrsQtAndTPolarityOfEveryLead) {
  for (int leads : {1, 3, 12}) {
    SCOPED_TRACE(std::to_string(leads) + " leads");
    const auto w = analyse(monitorSpec(75, 8), leads);
    const auto& a = *w.a;
    ASSERT_EQ(a.MonitorAnalysisFailed, 0);
    ASSERT_GE(a.WindowCycleCount, 2);
    const auto shown = monitorLeads(leads);
    for (int c = 1; c <= a.WindowCycleCount; ++c) {
      const int r = a.CycleR0(a.ReferenceLead, c);
      for (int L = 1; L <= leads; ++L) {
        const int lead = shown[static_cast<std::size_t>(L - 1)];
        SCOPED_TRACE("cycle " + std::to_string(c) + " lead " + std::to_string(lead));
        ASSERT_EQ(a.ApproxFailed(L, 1, c), 0);
        ASSERT_EQ(a.ApproxFailed(L, 2, c), 0);
        const BeatTruth& t = beatNear(w, r)[static_cast<std::size_t>(lead - 1)];
        // QRS of the leads whose S climbs back steeply (a gentle climb is
        // drawn back towards the S by design), and the QT of lead II, within
        // 2 samples (seconds).
        if (lead == 2 || lead == 10) {
          EXPECT_NEAR(a.CycleParams(c, L, 28), (t.qrsEnd - t.qrsOnset) / 200.0, 2 / 200.0 + 1e-6);
        }
        if (lead == 2) {
          EXPECT_NEAR(a.CycleParams(c, L, 29), (t.tEnd - t.qrsOnset) / 200.0, 2 / 200.0 + 1e-6);
        }
        // Upright T everywhere but in aVR.
        if (lead == 4) {
          EXPECT_GT(a.CycleParams(c, L, 14), 0.5f);
          EXPECT_EQ(a.CycleParams(c, L, 13), 0.0f);
        } else if (lead == 2) {
          EXPECT_GT(a.CycleParams(c, L, 13), 0.5f);
          EXPECT_EQ(a.CycleParams(c, L, 14), 0.0f);
        }
      }
    }
    // The marks of the window relative to the R top of the reference lead.
    const auto& t = beatNear(w, a.CycleR0(a.ReferenceLead, 1))[1];
    EXPECT_NEAR(a.CycleMarksMean[1], t.qrsOnset - t.rPeak, 2);
    EXPECT_NEAR(a.CycleMarksMean[2], t.qrsEnd - t.rPeak, 2);
    EXPECT_NEAR(a.CycleMarksMean[5], t.tPeak - t.rPeak, 2);
    EXPECT_NEAR(a.CycleMarksMean[4], t.tEnd - t.rPeak, 3);
    EXPECT_GE(a.CycleMarksMean[3], a.CycleMarksMean[2] + 8);
  }
}

TEST(MonitorStage3, StLevelIsMeasuredWithItsSign) {
  // 1.5 mm (15 units) of ST elevation or depression in lead II: from the J
  // point on, fading out over the T wave.
  for (int st : {15, -15}) {
    SCOPED_TRACE(st);
    const auto w = analyse(monitorSpec(75, 8), 1, [st](SyntheticEcg& ecg) {
      for (const auto& b : ecg.leadBeats) {
        const BeatTruth& t = b[1];
        for (int i = t.qrsEnd; i <= t.tEnd; ++i) {
          const double f = i <= t.tPeak ? 1.0 : static_cast<double>(t.tEnd - i) / (t.tEnd - t.tPeak);
          auto& s = ecg.leads[1][static_cast<std::size_t>(i - 1)];
          s = static_cast<std::int16_t>(s + std::lround(st * f));
        }
      }
    });
    const auto& a = *w.a;
    ASSERT_EQ(a.MonitorAnalysisFailed, 0);
    for (int c = 1; c <= a.WindowCycleCount; ++c) {
      ASSERT_EQ(a.ApproxFailed(1, 2, c), 0) << c;
      EXPECT_NEAR(a.CycleParams(c, 1, 12), st / 10.0, 0.4) << c;
    }
  }
}

}  // namespace
}  // namespace talvesk::test

namespace talvesk::test {
namespace {

// Adds a triangle of `amplitude` from `onset` through `peak` to `end` (offsets
// from each beat's QRS onset) to lead II of every beat.
void addTriangle(SyntheticEcg& ecg, int onset, int peak, int end, int amplitude) {
  for (const auto& b : ecg.leadBeats) {
    const int q = b[1].qrsOnset;
    for (int i = q + onset; i <= q + end; ++i) {
      if (i < 1 || i > ecg.samples) continue;
      const double f = i <= q + peak ? static_cast<double>(i - q - onset) / (peak - onset)
                                     : static_cast<double>(q + end - i) / (end - peak);
      auto& s = ecg.leads[1][static_cast<std::size_t>(i - 1)];
      s = static_cast<std::int16_t>(s + std::lround(amplitude * f));
    }
  }
}

// P waves of lead II in a 1-lead window: the generator's P starts 32
// samples before the QRS onset and lasts 18. PQ within 2 samples in every
// form; the P duration within 2 samples for a single hump.
TEST(MonitorPWave, UprightInvertedBiphasicAndNotchedP) {
  struct Case {
    const char* name;
    int amplitude;  // of the generator's P; 0: the P below instead
    std::function<void(SyntheticEcg&)> change;
    int pClass;     // C(1): 2 upright, 3 inverted, 4 two-phase
    int notched;    // C(7)
    bool upright, inverted;
    bool duration;  // P duration checked
  };
  const Case cases[] = {
      {"upright", 15, nullptr, 2, 0, true, false, true},
      {"inverted", -15, nullptr, 3, 0, false, true, true},
      {"biphasic", 0,
       [](SyntheticEcg& e) {
         addTriangle(e, -32, -27, -23, 14);
         addTriangle(e, -23, -19, -14, -14);
       },
       4, 0, true, true, false},
      {"notched", 0,
       [](SyntheticEcg& e) {
         addTriangle(e, -32, -28, -23, 15);
         addTriangle(e, -23, -19, -14, 15);
       },
       2, 5, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spec = monitorSpec(75, 8);
    spec.normal.leads[1].p.amplitude = c.amplitude;
    const auto w = analyse(spec, 1, c.change);
    const auto& a = *w.a;
    ASSERT_EQ(a.MonitorAnalysisFailed, 0);
    ASSERT_GE(a.WindowCycleCount, 2);
    for (int cy = 1; cy <= a.WindowCycleCount; ++cy) {
      SCOPED_TRACE(cy);
      ASSERT_EQ(a.ApproxFailed(1, 1, cy), 0);
      EXPECT_NEAR(a.CycleParams(cy, 1, 25), 32 / 200.0, 2 / 200.0 + 1e-6);
      if (c.duration) {
        EXPECT_NEAR(a.CycleParams(cy, 1, 24), 18 / 200.0, 2 / 200.0 + 1e-6);
      }
      EXPECT_EQ(a.CycleCodes(cy, 1, 1), c.pClass);
      EXPECT_EQ(a.CycleCodes(cy, 1, 7), c.notched);
      EXPECT_EQ(a.CycleParams(cy, 1, 1) > 0.5f, c.upright);
      EXPECT_EQ(a.CycleParams(cy, 1, 2) > 0.5f, c.inverted);
    }
    // The window's P onset mark: 32 samples before the QRS onset mark.
    EXPECT_NEAR(a.CycleMarksMean[1] - a.CycleMarksMean[0], 32, 2);
  }
}

}  // namespace
}  // namespace talvesk::test

namespace talvesk::test {
namespace {

// QRS forms of lead II in a 1-lead window, from the generator's broken line
// (offsets at 200 per second): what the onset and end searches and the QRS
// measures make of a Q wave, a second R and a complex without R.
TEST(MonitorQrsForms, QWaveSecondRAndQs) {
  struct Case {
    const char* name;
    std::vector<QrsNode> qrs;
    bool q;         // a Q depth is measured
    bool r;         // an R height
    bool rPrime;    // a second R height
    int form3;      // stored C(3): 1 no R, 2 R
  };
  const Case cases[] = {
      {"qR", {{0, 0}, {3, -30}, {8, 120}, {14, 0}}, true, true, false, 2},
      {"rSR'", {{0, 0}, {4, 60}, {8, -30}, {12, 90}, {18, 0}}, false, true, true, 2},
      {"QS", {{0, 0}, {8, -120}, {16, 0}}, false, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spec = monitorSpec(75, 8);
    spec.normal.leads[1].qrs = c.qrs;
    const auto w = analyse(spec, 1);
    const auto& a = *w.a;
    ASSERT_EQ(a.MonitorAnalysisFailed, 0);
    int measured = 0;
    for (int cy = 1; cy <= a.WindowCycleCount; ++cy) {
      if (a.ApproxFailed(1, 2, cy) != 0) continue;
      ++measured;
      SCOPED_TRACE(cy);
      EXPECT_EQ(a.CycleParams(cy, 1, 4) > 0.5f, c.q);
      EXPECT_EQ(a.CycleParams(cy, 1, 5) > 0.5f, c.r);
      EXPECT_EQ(a.CycleParams(cy, 1, 6) > 0.5f, c.rPrime);
      EXPECT_EQ(a.CycleCodes(cy, 1, 3), c.form3);
    }
    EXPECT_GE(measured, 2);
  }
}

}  // namespace
}  // namespace talvesk::test
