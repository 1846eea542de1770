// Stage 1 as a whole on generated records with a known answer: one cycle per
// beat, the heart rate, the column QRS marks, the RR marks of premature beats
// and pauses, ventricular extrasystoles, complexes missed in pauses, the
// 240-cycle limit, and the refusals with their texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/RVertices.h"

namespace talvesk::analysis {
namespace {

using test::BeatKind;
using test::rhythmAt;
using test::runStageOne;

const std::string kFewComplexes = " Мало нормальных комплексов, ЭКГ не подлежит анализу ";
const std::string kFewNormalCycles = "Мало нормальных кардиоциклов ";

// Cycle of column 1 whose QRS onset mark lies within `tolerance` of `onset`; 0 when none.
int cycleAt(const WorkArea& wa, int onset, int tolerance = 5) {
  for (int i = 1; i <= wa.Cikl[1]; ++i)
    if (std::abs(wa.X6(1, i) - onset) <= tolerance) return i;
  return 0;
}

struct RhythmCase {
  int seconds;
  int rate;
};

std::ostream& operator<<(std::ostream& os, const RhythmCase& c) { return os << c.seconds << "s_" << c.rate << "bpm"; }

class StageOneOnRhythms : public ::testing::TestWithParam<RhythmCase> {};

TEST_P(StageOneOnRhythms, OneCyclePerBeatWithRateAndQrsMarks) {
  const auto [seconds, rate] = GetParam();
  const auto spec = rhythmAt(rate, seconds);
  const auto ecg = test::generateSyntheticEcg(spec);
  const auto run = runStageOne(ecg);
  const WorkArea& wa = *run.wa;
  ASSERT_EQ(wa.AnalysisFailed, 0) << (run.zakl.empty() ? "" : run.zakl[0]);
  EXPECT_TRUE(run.zakl.empty());
  ASSERT_EQ(wa.Cikl[1], ecg.beats.size());
  const double trueRate = 15000.0 / spec.rr[0];
  EXPECT_NEAR(wa.Css, trueRate, 1.0);
  for (int i = 1; i <= wa.Cikl[1]; ++i) {
    const auto& beat = ecg.beats[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(wa.X6(1, i), beat.qrsOnset, 2) << "cycle " << i;
    EXPECT_NEAR(wa.X13(1, i), beat.qrsEnd, 2) << "cycle " << i;
    EXPECT_NEAR(wa.R(2, i), ecg.leadBeats[static_cast<std::size_t>(i - 1)][1].rPeak, 2) << "cycle " << i;
  }
  // A regular rhythm: no extrasystole, no rhythm mark inside the record.
  EXPECT_EQ(wa.Ekstr, 0);
  for (int i = 2; i < wa.Cikl[1]; ++i) {
    EXPECT_EQ(wa.Eks(1, i), 0) << "cycle " << i;
    EXPECT_EQ(wa.Arit(1, i), 0) << "cycle " << i;
  }
  EXPECT_NEAR(wa.NormalRR, spec.rr[0], 1);
}

INSTANTIATE_TEST_SUITE_P(Table, StageOneOnRhythms,
                         ::testing::Values(RhythmCase{10, 60}, RhythmCase{10, 75}, RhythmCase{10, 120},
                                           RhythmCase{10, 180}, RhythmCase{60, 60}, RhythmCase{60, 75},
                                           RhythmCase{60, 120}, RhythmCase{60, 180}),
                         [](const auto& info) {
                           std::ostringstream os;
                           os << info.param;
                           return os.str();
                         });

TEST(StageOne, NoisyRecordKeepsOneCyclePerBeat) {
  auto spec = rhythmAt(90);
  spec.tremor = 3;
  spec.mains = 10;
  spec.drift = 40;
  const auto ecg = test::generateSyntheticEcg(spec);
  const auto run = runStageOne(ecg);
  ASSERT_EQ(run.wa->AnalysisFailed, 0);
  EXPECT_EQ(run.wa->Cikl[1], ecg.beats.size());
  EXPECT_NEAR(run.wa->Css, 15000.0 / spec.rr[0], 1.0);
}

// A premature beat followed by a compensatory pause marks the cycle after the
// short interval 5; a long pause marks the cycle after it 6. Both cycles stay
// normal in shape, and the heart rate is that of the dominant rhythm.
struct RhythmMarkCase {
  std::string name;
  std::function<void(test::SyntheticEcgSpec&)> change;  // of the beat at index 5
  int mark;
};

void PrintTo(const RhythmMarkCase& c, std::ostream* os) { *os << c.name; }

class StageOneRhythmMarks : public ::testing::TestWithParam<RhythmMarkCase> {};

TEST_P(StageOneRhythmMarks, CycleAfterTheIntervalIsMarked) {
  auto spec = rhythmAt(75);
  GetParam().change(spec);
  const auto ecg = test::generateSyntheticEcg(spec);
  const auto run = runStageOne(ecg);
  ASSERT_EQ(run.wa->AnalysisFailed, 0);
  ASSERT_EQ(run.wa->Cikl[1], ecg.beats.size());
  const int marked = cycleAt(*run.wa, ecg.beats[5].qrsOnset);
  ASSERT_GT(marked, 1);
  EXPECT_EQ(run.wa->Arit(1, marked), GetParam().mark);
  EXPECT_EQ(run.wa->Eks(1, marked), 0);
  EXPECT_EQ(run.wa->Arit(1, marked - 1), 0);
  EXPECT_EQ(run.wa->Css, 75);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StageOneRhythmMarks,
    ::testing::Values(
        RhythmMarkCase{"PrematureWithCompensatoryPause",
                       [](auto& spec) { test::makePremature(spec, 5, 0.6, BeatKind::SupraventricularPremature); }, 5},
        // an interval of 400 samples, twice the mean
        RhythmMarkCase{"LongPause", [](auto& spec) { test::makePause(spec, 5, 200); }, 6}),
    [](const auto& info) { return info.param.name; });

// A wide premature beat becomes a ventricular extrasystole candidate in
// records of few and of many leads; its neighbours stay normal.
TEST(StageOne, WidePrematureBeatBecomesClassFour) {
  for (int channels : {1, 3, 12}) {
    auto spec = rhythmAt(60);
    test::makePremature(spec, 5, 0.6, BeatKind::VentricularPremature);
    const auto ecg = test::generateSyntheticEcg(spec);
    const auto run = runStageOne(ecg, channels);
    ASSERT_EQ(run.wa->AnalysisFailed, 0) << channels;
    EXPECT_EQ(run.wa->Cikl[1], ecg.beats.size()) << channels;
    const int ves = cycleAt(*run.wa, ecg.beats[5].qrsOnset, 6);
    ASSERT_GT(ves, 1) << channels;
    EXPECT_EQ(run.wa->Eks(1, ves), 4) << channels;
    EXPECT_EQ(run.wa->Eks(1, ves - 1), 0) << channels;
    EXPECT_EQ(run.wa->Eks(1, ves + 1), 0) << channels;
    EXPECT_EQ(run.wa->Ekstr, 1) << channels;
    EXPECT_EQ(run.wa->Css, 60) << channels;
  }
}

// The ECG with a pause, and optionally a small complex (the normal beat at
// `scale` of its size) in its middle.
test::SyntheticEcg pauseWithComplex(double scale) {
  auto spec = rhythmAt(75);
  test::makePause(spec, 5, 200);
  auto ecg = test::generateSyntheticEcg(spec);
  if (scale <= 0) return ecg;
  test::SyntheticEcgSpec one = spec;
  one.firstQrsOnset = (ecg.beats[4].qrsOnset + ecg.beats[5].qrsOnset) / 2;
  one.rr = {100000};
  for (auto& lead : one.normal.leads) {
    lead.p.amplitude = static_cast<int>(lead.p.amplitude * scale);
    lead.t.amplitude = static_cast<int>(lead.t.amplitude * scale);
    for (auto& node : lead.qrs) node.amplitude = static_cast<int>(node.amplitude * scale);
  }
  const auto small = test::generateSyntheticEcg(one);
  for (std::size_t lead = 0; lead < 12; ++lead)
    for (std::size_t i = 0; i < ecg.leads[lead].size(); ++i) ecg.leads[lead][i] += small.leads[lead][i];
  return ecg;
}

TEST(StageOne, ComplexMissedInAPauseIsInserted) {
  const auto ecg = pauseWithComplex(0.3);
  const int hidden = (ecg.beats[4].qrsOnset + ecg.beats[5].qrsOnset) / 2;
  // The R-vertex search alone passes over the small complex...
  auto searched = test::preparedArea(ecg, 12);
  FindRVertices(*searched, 1, 1);
  ASSERT_EQ(searched->Cikl[1], ecg.beats.size());
  // ...and the missed-complex search puts it in as an extrasystole candidate,
  // splitting the pause at its onset.
  const auto run = runStageOne(ecg);
  ASSERT_EQ(run.wa->AnalysisFailed, 0);
  ASSERT_EQ(run.wa->Cikl[1], ecg.beats.size() + 1);
  const int found = cycleAt(*run.wa, hidden, 3);
  ASSERT_GT(found, 1);
  EXPECT_EQ(run.wa->Eks(1, found), 4);
  EXPECT_EQ(run.wa->RR(1, found - 1), run.wa->X6(1, found) - run.wa->X6(1, found - 1));
  EXPECT_EQ(run.wa->RR(1, found - 1) + run.wa->RR(1, found), 400);
  EXPECT_EQ(run.wa->X6(1, found + 1), ecg.beats[5].qrsOnset);
  EXPECT_EQ(run.wa->Arit(1, found + 1), 0);
}

TEST(StageOne, PauseWithoutComplexStaysAPause) {
  for (double scale : {0.0, 0.15}) {  // nothing, or a deflection too small for a complex
    const auto ecg = pauseWithComplex(scale);
    const auto run = runStageOne(ecg);
    ASSERT_EQ(run.wa->AnalysisFailed, 0) << scale;
    EXPECT_EQ(run.wa->Cikl[1], ecg.beats.size()) << scale;
    const int afterPause = cycleAt(*run.wa, ecg.beats[5].qrsOnset);
    EXPECT_EQ(run.wa->Arit(1, afterPause), 6) << scale;
    for (int i = 1; i <= run.wa->Cikl[1]; ++i) EXPECT_NE(run.wa->Eks(1, i), 4) << scale;
  }
}

// 60 s at 250 per minute holds more beats than the 240 cycles of a column:
// the tables end at 240 cycles, all of them the record's first beats.
TEST(StageOne, MoreThan240BeatsStayInsideTheTables) {
  const auto ecg = test::generateSyntheticEcg(rhythmAt(250, 60));
  ASSERT_GT(ecg.beats.size(), 240u);
  const auto run = runStageOne(ecg);
  ASSERT_EQ(run.wa->AnalysisFailed, 0);
  EXPECT_EQ(run.wa->Cikl[1], 240);
  for (int i = 1; i <= 240; ++i)
    EXPECT_NEAR(run.wa->R(2, i), ecg.leadBeats[static_cast<std::size_t>(i - 1)][1].rPeak, 2) << "cycle " << i;
  EXPECT_EQ(run.wa->Css, 250);
}

// A record of two beats has too few complexes.
TEST(StageOne, TwoBeatsAreRefused) {
  auto spec = rhythmAt(60);
  spec.firstQrsOnset = 800;
  spec.rr = {1000};
  const auto ecg = test::generateSyntheticEcg(spec);
  ASSERT_EQ(ecg.beats.size(), 2u);
  const auto run = runStageOne(ecg);
  EXPECT_EQ(run.wa->AnalysisFailed, 1);
  EXPECT_EQ(run.zakl, std::vector<std::string>{kFewComplexes});
}

TEST(StageOne, TinyComplexesAreRefused) {
  auto spec = rhythmAt(75);
  for (auto& lead : spec.normal.leads)
    for (auto& node : lead.qrs) node.amplitude /= 10;  // 1.6 mm at most
  const auto run = runStageOne(test::generateSyntheticEcg(spec));
  EXPECT_EQ(run.wa->AnalysisFailed, 1);
  EXPECT_EQ(run.zakl, std::vector<std::string>{kFewComplexes});
}

// Two normal cycles per 10 seconds are needed: 12 in 60 s pass, 11 do not.
TEST(StageOne, TooFewNormalCyclesAreRefused) {
  auto spec = rhythmAt(60, 60);
  spec.rr = {350, 350, 1500};
  auto ecg = test::generateSyntheticEcg(spec);
  ASSERT_EQ(ecg.beats.size(), 12u);
  auto run = runStageOne(ecg);
  EXPECT_EQ(run.wa->AnalysisFailed, 0);
  EXPECT_TRUE(run.zakl.empty());

  spec.rr = {350, 350, 1600};
  ecg = test::generateSyntheticEcg(spec);
  ASSERT_EQ(ecg.beats.size(), 11u);
  run = runStageOne(ecg);
  EXPECT_EQ(run.wa->AnalysisFailed, 1);
  EXPECT_EQ(run.zakl, std::vector<std::string>{kFewNormalCycles});
  EXPECT_EQ(run.wa->Css, 0);
}

// A flat or disconnected record is refused with a reason, through the
// program's own stages.
TEST(StageOne, FlatRecordGetsAReasonLine) {
  const std::vector<std::string> refusal = {"1", kFewComplexes, "2", "Отказ"};
  for (std::int16_t level : {std::int16_t{0}, std::int16_t{-32000}, std::int16_t{300}}) {
    test::TempDir dir;
    auto wa = makeWorkArea();
    wa->DataPath = dir.path();
    auto record = test::flatRecord(12, 10, level);
    LoadAnalysisRecord(*wa, record, true, false);
    RunMeasurement(*wa);
    EXPECT_EQ(wa->AnalysisFailed, 1);
    EXPECT_EQ(test::readCp1251Lines(dir / "t_zakl.txt"), refusal) << level;
    EXPECT_FALSE(std::filesystem::exists(dir / "Errors.log"));
  }
}

// A column without a measured mean interval has no heart rate: the record is
// refused instead of dividing by zero.
TEST(StageOne, ZeroMeanIntervalIsRefusedNotDivided) {
  auto wa = test::layoutArea(3);
  wa->Cikl[1] = 5;
  for (int lead = 1; lead <= 3; ++lead)
    for (int i = 1; i <= 5; ++i) wa->R(lead, i) = static_cast<std::int16_t>(200 * i);
  test::TempDir dir;
  wa->ZaklFile.rewrite(dir / "t_zakl.txt");
  FinishCycleDetection(*wa);
  wa->ZaklFile.close();
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(wa->Css, 0);
  EXPECT_EQ(test::readCp1251Lines(dir / "t_zakl.txt"), std::vector<std::string>{kFewComplexes});
}

// Nothing of an earlier record survives into the next one's stage 1.
TEST(StageOne, TablesStartAfreshForEveryRecord) {
  auto spec = rhythmAt(60);
  test::makePremature(spec, 5, 0.6, BeatKind::VentricularPremature);
  auto wa = test::preparedArea(test::generateSyntheticEcg(spec), 12);
  DetectCycles(*wa);
  ASSERT_EQ(wa->Ekstr, 1);
  const auto clean = test::generateSyntheticEcg(rhythmAt(120));
  auto record = test::recordFrom(clean);
  LoadAnalysisRecord(*wa, record, true, false);
  DetectCycles(*wa);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  EXPECT_EQ(wa->Ekstr, 0);
  EXPECT_EQ(wa->Cikl[1], clean.beats.size());
  for (int i = 1; i <= kMaxCycles; ++i) {
    if (i < wa->Cikl[1]) {
      EXPECT_EQ(wa->Eks(1, i), 0) << i;
    } else if (i > wa->Cikl[1]) {
      EXPECT_EQ(wa->X6(1, i), 0) << i;
    }
  }
  EXPECT_EQ(wa->Css, 120);
}

struct FirstCycleCase {
  int firstInterval;  // samples from the first (wide) complex to the second, as measured
  int eks;            // class of the first cycle after stage 1
};

std::ostream& operator<<(std::ostream& os, const FirstCycleCase& c) { return os << "interval_" << c.firstInterval; }

class StageOneFirstCycle : public ::testing::TestWithParam<FirstCycleCase> {};

// A wide complex 30 samples into a 60 s record at 200 samples a beat: its
// interval to the next complex over the mean (200) is q1. Below 0.88 the first
// cycle counts as cut off and becomes an artefact; otherwise it stays in and
// is judged an extrasystole candidate. The ratio is a Single, so exactly 0.88
// (176 / 200) counts as below.
TEST_P(StageOneFirstCycle, ShortFirstIntervalMarksACutOffCycle) {
  const auto& c = GetParam();
  test::SyntheticEcgSpec spec;
  spec.samples = 15000;
  spec.firstQrsOnset = 30;
  // The wide complex's onset lies 4 samples after a normal one's.
  spec.rr = {c.firstInterval - 4, 200};
  spec.kinds = {test::BeatKind::VentricularPremature};
  const auto run = runStageOne(test::generateSyntheticEcg(spec));
  const WorkArea& wa = *run.wa;
  ASSERT_EQ(wa.AnalysisFailed, 0);
  ASSERT_EQ(wa.Cikl[1], 75);
  ASSERT_EQ(wa.RR(1, 1), c.firstInterval);
  ASSERT_EQ(wa.RR(1, 2), 200);
  EXPECT_EQ(static_cast<int>(wa.Eks(1, 1)), c.eks);
}

INSTANTIATE_TEST_SUITE_P(Table, StageOneFirstCycle,
                         ::testing::Values(FirstCycleCase{174, 3}, FirstCycleCase{176, 3}, FirstCycleCase{178, 4},
                                           FirstCycleCase{180, 4}));

}  // namespace
}  // namespace talvesk::analysis

namespace talvesk::analysis {
namespace {

// The distance sums from the onsets' order and running sums against adding
// the distances one by one: ties with the lead asked and among the others,
// onsets of 0 and below (leads without an onset still count), one onset, and
// the widest spread a 16-bit onset can have over the most channels.
TEST(OnsetDistanceSums, EverySumIsThePlainSumOfDistances) {
  struct Case {
    const char* name;
    std::vector<int> onsets;
  };
  std::vector<int> wide;
  for (int k = 0; k < 255; ++k) wide.push_back(k % 2 == 0 ? 32767 : -32768);
  std::vector<int> descending;
  for (int k = 40; k >= 1; --k) descending.push_back(k * 7);
  const std::vector<Case> cases = {
      {"one onset", {310}},
      {"twelve apart", {412, 405, 398, 420, 401, 417, 409, 395, 430, 388, 415, 406}},
      {"ties", {400, 400, 396, 400, 404, 396, 400, 400}},
      {"all equal", {250, 250, 250, 250, 250, 250}},
      {"zeros and below", {0, 520, -3, 0, 517, 525, 0, 519}},
      {"descending", descending},
      {"widest", wide},
  };
  for (const Case& c : cases) {
    detail::OnsetDistanceSums sums;
    sums.assign(c.onsets.data(), static_cast<int>(c.onsets.size()));
    std::vector<int> asked = c.onsets;
    for (int v : c.onsets) {
      asked.push_back(v - 1);
      asked.push_back(v + 1);
    }
    asked.push_back(-40000);
    asked.push_back(40000);
    for (int own : asked) {
      long plain = 0;
      for (int v : c.onsets) plain += std::abs(own - v);
      EXPECT_EQ(sums.spread(own), plain) << c.name << ", onset " << own;
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
