// Pacing stimuli on a lead's complex of a paced record: a stimulus seen as an
// early apex, as a deep Q, or found among the samples before the QRS; and a
// record that is not paced left as it is.

#include <gtest/gtest.h>

#include <vector>

#include "RightSideFixtures.h"
#include "analysis/PacingCheck.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kCycle = 2;

// A stimulus of 300 at 999 that overshoots to -60 before the QRS proper:
// R 100 at 1010, S 20 deep at 1016, J at 1022. The left search took the
// stimulus for the R (point 9).
test::DrawnCycle stimulusAsApex() {
  auto d = test::drawnQrs({{998, 0}, {999, 300}, {1000, -60}, {1002, 0}, {1010, 100}, {1016, -20}, {1022, 0}}, 999);
  return d;
}

std::unique_ptr<WorkArea> paced(const test::DrawnCycle& d, int pacedMode, const test::RightSideOptions& o = {}) {
  auto wa = test::rightSideArea(d, o);
  wa->PacedMode = static_cast<std::uint8_t>(pacedMode);
  return wa;
}

TEST(CheckPacingStimulus, EarlyApexOfAPacedRecordIsTheStimulusAndTheSecondApexTheR) {
  auto wa = paced(stimulusAsApex(), 1);
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.SpikeKind, 2);
  EXPECT_EQ(ar.Points[9], 1010);  // the R' became the R
  EXPECT_EQ(ar.Points[10], 0);
  EXPECT_EQ(ar.Points[11], 0);
  EXPECT_EQ(ar.Points[7], 0);
  // Two slots: the stimulus apex over the onset, then the overshoot below it.
  EXPECT_EQ(ar.SpikeAmp[4], 300);
  EXPECT_EQ(ar.SpikeAmp[5], -60);
  EXPECT_EQ(ar.SpikeDistance[2], 1010 - 998);  // from the onset to the R
  EXPECT_EQ(ar.SpikeDistance[1], 0);
}

TEST(CheckPacingStimulus, RecordThatIsNotPacedKeepsItsPoints) {
  auto wa = paced(stimulusAsApex(), 0);
  wa->Approx.SpikeKind = 7;  // only a paced record's check clears or sets it
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  ASSERT_EQ(wa->LeadCycleClass(kLead, kCycle), 0);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.SpikeKind, 7);
  EXPECT_EQ(ar.Points[9], 999);
  EXPECT_EQ(ar.Points[10], 1000);
  EXPECT_EQ(ar.Points[11], 1010);
}

TEST(CheckPacingStimulus, QDeeperThan35IsTheStimulus) {
  auto d = test::drawnQrs({{998, 0}, {1000, -80}, {1002, 0}, {1010, 100}, {1016, -20}, {1022, 0}}, 1010);
  auto wa = paced(d, 1, {.q = 1000});
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.SpikeKind, 2);
  EXPECT_EQ(ar.Points[7], 0);
  EXPECT_EQ(ar.SpikeAmp[4], -80);
  EXPECT_EQ(ar.SpikeDistance[2], 10);  // from the Q to the R
  EXPECT_EQ(ar.Points[9], 1010);
}

TEST(CheckPacingStimulus, ShallowQIsNoStimulus) {
  auto d = test::drawnQrs({{998, 0}, {1003, -12}, {1010, 100}, {1016, -20}, {1022, 0}}, 1010);
  auto wa = paced(d, 1, {.q = 1003});
  wa->Qn(kLead, kCycle) = 998;  // an empty sample window
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  EXPECT_EQ(wa->Approx.SpikeKind, 0);
  EXPECT_EQ(wa->Approx.Points[7], 1003);
}

TEST(CheckPacingStimulus, SpikeBetweenTheOnsetAndTheStageOneOnsetIsFoundInTheSamples) {
  // The lead's onset lies at 990, stage 1 put the QRS onset at 1000, and a
  // stimulus of 200 with a 50 overshoot lies at 995.
  auto d = test::drawnQrs({{990, 0}, {994, 0}, {995, 200}, {996, -50}, {997, 0}, {1002, 0}, {1010, 100}, {1016, -20}, {1022, 0}}, 1010);
  auto wa = paced(d, 1);
  wa->Qn(kLead, kCycle) = 1000;
  wa->Approx.D1Start = 900;
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.SpikeKind, 2);
  EXPECT_EQ(ar.SpikeDistance[2], 990 - 995);
  EXPECT_EQ(ar.SpikeAmp[4], 225);  // |2 x 200 - 0 - (-50)| / 2
}

struct WindowCase {
  const char* name;
  std::vector<std::pair<int, int>> samples;  // (position, value) on a flat line
  bool found;
  int position;
};

class StimulusWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(StimulusWindow, SharpNarrowAndAlone) {
  const WindowCase& c = GetParam();
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 400;
  for (auto [x, v] : c.samples) wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(v);
  const StimulusFind f = FindStimulusInWindow(*wa, kLead, 100, 300);
  EXPECT_EQ(f.found, c.found);
  if (c.found) {
    EXPECT_EQ(f.position, c.position);
  }
}

std::vector<std::pair<int, int>> triangle(int apex, int half, int height) {
  std::vector<std::pair<int, int>> s;
  for (int x = apex - half; x <= apex + half; ++x) s.emplace_back(x, height * (half - std::abs(x - apex)) / half);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, StimulusWindow,
    ::testing::Values(WindowCase{"Spike", {{150, 300}, {151, -80}}, true, 150},
                      WindowCase{"DownwardSpike", {{150, -300}}, true, 150},
                      WindowCase{"NotSharpEnough", {{150, 20}}, false, 0},
                      // 10 samples foot to foot: a wave, not a stimulus.
                      WindowCase{"WidePeak", triangle(150, 5, 300), false, 0},
                      // A second spike of more than 0.4 of the first: no single stimulus.
                      WindowCase{"TwoSpikes", {{150, 300}, {200, 150}}, false, 0},
                      WindowCase{"SpikeAndSmallOne", {{150, 300}, {200, 100}}, true, 150},
                      WindowCase{"OutsideTheWindow", {{320, 300}}, false, 0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(CheckPacingStimulus, DeviceListOfAnApmRecordGivesTheStimuliOfTheFirstThreeLeads) {
  auto wa = paced(test::drawnQrs({{1000, 0}, {1010, 100}, {1016, -20}, {1022, 0}}, 1010), 1);
  wa->ApmRecord = 1;
  wa->PacingWindow[1] = 4;   // near width: ventricular within 4 of point 9 - 5
  wa->PacingWindow[2] = 60;  // far width: atrial 4..60 before it
  wa->Approx.D1Start = 900;
  wa->StimulusPositions[1] = 1004;
  wa->StimulusPositions[2] = 960;
  wa->StimulusPositions[3] = 1003;  // no amplitude for this lead: not a stimulus
  for (int w = 1; w <= 3; ++w) {
    wa->StimulusAmplitudes(1, 1, w) = static_cast<std::int16_t>(10 * w);
    wa->StimulusAmplitudes(2, 1, w) = static_cast<std::int16_t>(-w);
  }
  int k = 0;
  ApproximateRightPart1(*wa, k, kLead, kCycle);
  const ApproxRecord& ar = wa->Approx;
  EXPECT_EQ(ar.SpikeKind, 3);
  EXPECT_EQ(ar.SpikeDistance[2], 1005 - 1004);
  EXPECT_EQ(ar.SpikeDistance[1], 1005 - 960);
  EXPECT_EQ(ar.SpikeAmp[4], 10);
  EXPECT_EQ(ar.SpikeAmp[6], 30);
  EXPECT_EQ(ar.SpikeAmp[1], -1);
  EXPECT_EQ(ar.SpikeAmp[3], -3);
}

}  // namespace
}  // namespace talvesk::analysis
