// Stage 3 as a whole: generated 12-lead records through both passes, the
// column votes, the refusals with their lines, and verification mode.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "PreparationFixtures.h"
#include "RealEcg.h"
#include "StageFourFixtures.h"
#include "StageThreeFixtures.h"
#include "TestSupport.h"
#include "analysis/ColumnVotes.h"
#include "analysis/DeviatingCycles.h"
#include "analysis/LeadComplexes.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/TremorCheck.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

struct StageThreeRun {
  std::unique_ptr<test::MeasuredEcg> m;
  std::vector<std::string> zakl;  // lines stage 3 wrote
};

StageThreeRun runStageThree(const test::SyntheticEcgSpec& spec, std::uint8_t verification = 0,
                            const std::function<void(WorkArea&)>& before = {}) {
  StageThreeRun run;
  run.m = test::measureGenerated(spec);
  WorkArea& wa = *run.m->wa;
  wa.VerificationMode = verification;
  if (before) before(wa);
  test::TempDir dir;
  wa.ZaklFile.rewrite(dir / "t_zakl.txt");
  ApproximateLeadComplexes(wa);
  wa.ZaklFile.close();
  run.zakl = test::readCp1251Lines(dir / "t_zakl.txt");
  return run;
}

TEST(LeadComplexes, BothPassesFindTheColumnQrsOnsetOfEveryBeat) {
  for (const auto& [rate, tremor] : std::vector<std::pair<int, double>>{{60, 2}, {75, 2}, {100, 0}, {50, 0}}) {
    SCOPED_TRACE("rate " + std::to_string(rate) + " tremor " + std::to_string(tremor));
    auto spec = test::rhythmAt(rate);
    spec.tremor = tremor;
    auto run = runStageThree(spec);
    const WorkArea& wa = *run.m->wa;
    const auto& ecg = run.m->ecg;
    EXPECT_TRUE(run.zakl.empty());
    EXPECT_EQ(wa.AnalysisFailed, 0);
    EXPECT_EQ(wa.Approx.ApproxPass, 2);
    ASSERT_EQ(wa.Cikl[1], ecg.beats.size());
    int measured = 0;
    for (int ci = 1; ci <= wa.Cikl[1]; ++ci) {
      const auto& beat = ecg.beats[static_cast<std::size_t>(ci - 1)];
      if (wa.Eks(1, ci) != 0) continue;  // a last cycle whose T runs past the record
      ++measured;
      EXPECT_NEAR(wa.ColumnPoints.Point6(1, ci), beat.qrsOnset, 2) << "cycle " << ci;
      EXPECT_NEAR(wa.ColumnPoints.Point13(1, ci), beat.qrsEnd, 8) << "cycle " << ci;
    }
    EXPECT_GE(measured, static_cast<int>(ecg.beats.size()) - 1);
    // The reference interval from P onset to QRS onset is the record's PQ (160 ms).
    EXPECT_NEAR(wa.Op1, 40, 4);
    EXPECT_LT(wa.Op18, 0);
    EXPECT_GT(wa.ReferenceLead[1], 0);
    EXPECT_EQ(wa.AvgComplexRPos, wa.Op1 + 15);
    for (int lead = 1; lead <= 12; ++lead) {
      EXPECT_EQ(wa.LeadCycleClass(lead, 0), 0) << lead;
      EXPECT_GT(wa.C3(lead, 0, 28), 0) << lead;  // an averaged QRS duration
    }
  }
}

// A sinus tachycardia with small P waves (0.1 mV in II) and a PQ of 148 ms:
// at these rates the P lies close after the previous T, and each cycle must
// still keep its own P, upright, with its amplitude and PQ. A lost P shows
// as no apex, or one a few samples before the QRS with a PQ of a few samples
// and a P form of 1, which is what the fibrillation evidence counts. The
// points stand on the block means (every fifth sample): one block of leeway.
// On a noisy baseline (0.02 mV) the P of II is still found in every cycle;
// the smaller P of I and V6 is then at times measured below the form's
// limit, which is the measure working, not a P lost.
TEST(LeadComplexes, EveryCycleOfAFastSinusRhythmKeepsItsSmallPWave) {
  struct Case {
    int rate;
    double tremor;
    std::vector<int> leads;
  };
  // P amplitude in units of 10 uV: I, II, V1..V6 (the derived leads follow).
  constexpr std::array<int, 8> kP = {6, 10, 5, 6, 6, 7, 7, 7};
  constexpr int kPOnset = -37;  // samples before the QRS onset: 148 ms
  for (const Case& c : {Case{110, 0, {1, 2, 12}}, Case{120, 0, {1, 2, 12}}, Case{120, 2, {2}}}) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + " tremor " + std::to_string(c.tremor));
    auto spec = test::rhythmAt(c.rate);
    spec.tremor = c.tremor;
    for (std::size_t k = 0; k < kP.size(); ++k) spec.normal.leads[k].p = {kPOnset, kPOnset + 10, kPOnset + 22, kP[k]};
    auto run = runStageThree(spec);
    const WorkArea& wa = *run.m->wa;
    const auto& ecg = run.m->ecg;
    ASSERT_EQ(wa.AnalysisFailed, 0);
    ASSERT_EQ(wa.Cikl[1], ecg.beats.size());
    const bool clean = c.tremor == 0;
    for (const int lead : c.leads) {
      const double amplitude = kP[static_cast<std::size_t>(lead == 12 ? 7 : lead - 1)] / 10.0;  // mm
      int measured = 0, upright = 0;
      for (int ci = 1; ci <= wa.Cikl[1]; ++ci) {
        if (wa.Eks(1, ci) != 0 || wa.LeadCycleClass(lead, ci) != 0) continue;
        ++measured;
        const auto& beat = ecg.beats[static_cast<std::size_t>(ci - 1)];
        SCOPED_TRACE("lead " + std::to_string(lead) + " cycle " + std::to_string(ci));
        upright += wa.P3(lead, ci, 1) == 2;
        EXPECT_NEAR(wa.KeyPoints(lead, ci, 4), beat.pPeak, 5);
        EXPECT_NEAR(wa.KeyPoints(lead, ci, 1), beat.pOnset, clean ? 5 : 10);
        EXPECT_NEAR(wa.C3(lead, ci, 25), -kPOnset / 250.0, clean ? 0.02 : 0.032);  // PQ, seconds
        EXPECT_EQ(wa.C3(lead, ci, 2), 0.0f);
        if (clean) {
          // The apex height is read on the block means, which blunt the
          // drawn triangle's tip by up to a third.
          EXPECT_GE(wa.C3(lead, ci, 1), 0.6 * amplitude);
          EXPECT_LE(wa.C3(lead, ci, 1), amplitude + 0.1);
        }
      }
      EXPECT_GE(measured, static_cast<int>(ecg.beats.size()) - 2) << "lead " << lead;
      EXPECT_GE(upright, clean ? measured : measured - 2) << "lead " << lead;
    }
  }
}

// Stage 3 of a real ECG after stages 1 and 2; nullptr when they refuse it.
// With `traced` a trace switch is on (its lines are dropped): then every
// sub-pass of the first pass runs; without it, a third sub-pass that would
// start from what the second started from is not run again.
std::unique_ptr<WorkArea> stageThreeOfRealEcg(const std::filesystem::path& file, bool traced) {
  std::string name;
  auto wa = test::realEcgAfterStageTwo(file, &name);
  if (!wa) return nullptr;
  if (traced) {
    wa->StageTraceLevels[5] = 1;
    wa->DebugSink = [](std::string_view) {};
  }
  test::TempDir dir;
  wa->ZaklFile.rewrite(dir / "t_zakl.txt");
  ApproximateLeadComplexes(*wa);
  wa->ZaklFile.close();
  wa->StageTraceLevels[5] = 0;
  return wa;
}

template <class T>
bool sameBytes(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(LeadComplexes, ASubPassNotRunAgainLeavesWhatRunningItAgainLeaves) {
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  ASSERT_FALSE(files.empty());
  int compared = 0;
  for (const auto& file : files) {
    const auto skipping = stageThreeOfRealEcg(file, false), running = stageThreeOfRealEcg(file, true);
    if (!skipping || !running) continue;
    ++compared;
    const WorkArea &a = *skipping, &b = *running;
    const std::string name = file.filename().string();
    EXPECT_EQ(a.AnalysisFailed, b.AnalysisFailed) << name;
    EXPECT_TRUE(sameBytes(a.KeyPoints, b.KeyPoints)) << name;
    EXPECT_TRUE(sameBytes(a.C3, b.C3)) << name;
    EXPECT_TRUE(sameBytes(a.P3, b.P3)) << name;
    EXPECT_TRUE(sameBytes(a.LeadCycleClass, b.LeadCycleClass)) << name;
    for (int p : {1, 5, 6, 13, 15, 18, 20}) EXPECT_TRUE(sameBytes(*a.ColumnPoints.of(p), *b.ColumnPoints.of(p))) << name << " point " << p;
    EXPECT_TRUE(sameBytes(a.ColumnPoint6Found, b.ColumnPoint6Found)) << name;
    EXPECT_TRUE(sameBytes(a.ColumnOnsetRef, b.ColumnOnsetRef)) << name;
    EXPECT_TRUE(sameBytes(a.ColumnQrsWidth, b.ColumnQrsWidth)) << name;
    EXPECT_EQ((std::array{a.Op1, a.Op13, a.Op15, a.Op18, a.Op20}), (std::array{b.Op1, b.Op13, b.Op15, b.Op18, b.Op20})) << name;
    for (auto t : {&WorkArea::PonTAmplitude, &WorkArea::PPositionTP, &WorkArea::POnsetTP, &WorkArea::TPolarity,
                          &WorkArea::ExtraPPos})
      EXPECT_TRUE(sameBytes(a.*t, b.*t)) << name;
    EXPECT_TRUE(sameBytes(a.Qn, b.Qn)) << name;
    EXPECT_TRUE(sameBytes(a.PAmplitudeTP, b.PAmplitudeTP)) << name;
    EXPECT_TRUE(sameBytes(a.PAmplitudeBL, b.PAmplitudeBL)) << name;
    EXPECT_TRUE(sameBytes(a.ExtraPMeanAmp, b.ExtraPMeanAmp)) << name;
    EXPECT_TRUE(sameBytes(a.PSpikeTP, b.PSpikeTP)) << name;
    EXPECT_TRUE(sameBytes(a.POnsetCurvature, b.POnsetCurvature)) << name;
    EXPECT_TRUE(sameBytes(a.Xt, b.Xt)) << name;
    EXPECT_TRUE(sameBytes(a.Eks, b.Eks)) << name;
    EXPECT_TRUE(sameBytes(a.Approx, b.Approx)) << name;
    // The traced run names every lead-cycle's lead, the other once a sub-pass.
    EXPECT_EQ(a.CurrentLeadName, b.CurrentLeadName) << name;
  }
  EXPECT_GT(compared, static_cast<int>(files.size()) / 2);
}

// The repeated work of the first pass run all the same leaves the whole work
// area as not running it does, at every place it is skipped in any real ECG.
TEST(LeadComplexes, RepeatedSubPassWorkRunAgainChangesNoByteOfTheWorkArea) {
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  ASSERT_FALSE(files.empty());
  RepeatedSubPassCheck check;
  SetRepeatedSubPassCheck(&check);
  for (const auto& file : files) {
    const long before = check.differing;
    stageThreeOfRealEcg(file, false);
    EXPECT_EQ(check.differing, before) << file.filename().string();
  }
  SetRepeatedSubPassCheck(nullptr);
  // Both ways of not running the repeated work are met and compared.
  EXPECT_GT(check.skipped, 0);
  EXPECT_GT(check.takenUp, 0);
}

// The same on generated records with strong tremor: there the votes after the
// second sub-pass mark later leads of a cycle whose third sub-pass is taken
// up, so the classes put back are checked too.
TEST(LeadComplexes, RepeatedSubPassWorkOfTremulousRecordsChangesNoByteOfTheWorkArea) {
  struct Case {
    int rate;
    std::uint32_t seed;
    bool premature;
  };
  RepeatedSubPassCheck check;
  SetRepeatedSubPassCheck(&check);
  for (const Case c : {Case{100, 1, false}, Case{100, 2, true}, Case{100, 3, false}, Case{50, 2, true}}) {
    auto spec = test::rhythmAt(c.rate);
    spec.tremor = 15;
    spec.seed = c.seed;
    spec.drift = 20.0 * c.seed;
    if (c.premature) test::makePremature(spec, 4, 0.7);
    const long before = check.differing;
    runStageThree(spec);
    EXPECT_EQ(check.differing, before) << c.rate << " " << c.seed;
  }
  SetRepeatedSubPassCheck(nullptr);
  EXPECT_GT(check.takenUp, 0);
}

// A work area that measured a longer record before keeps that record's rows
// beyond this one's cycles until stage 3 clears them: the results are those of
// a fresh work area, and no row beyond the record's cycles holds anything.
TEST(LeadComplexes, RowsOfAnEarlierLongerRecordNeitherChangeNorOutliveTheResults) {
  const auto spec = test::rhythmAt(75);
  auto fresh = runStageThree(spec);
  auto reused = runStageThree(spec, 0, [](WorkArea& wa) {
    for (int lead = 1; lead <= kLeads; ++lead) {
      for (int ci = wa.Cikl[1]; ci <= kMaxCycles; ++ci) {
        for (int p = 1; p <= 30; ++p) wa.C3(lead, ci, p) = 7.5f;
        for (int p = 1; p <= 15; ++p) wa.P3(lead, ci, p) = 3;
        wa.LeadCycleClass(lead, ci) = 1;
        wa.PonTAmplitude(lead, ci) = 11;
        wa.PPositionTP(lead, ci) = 900;
        wa.PAmplitudeTP(lead, ci) = 12;
        wa.POnsetTP(lead, ci) = 880;
        wa.ExtraPPos(lead, ci) = 870;
        wa.TPolarity(lead, ci) = -1;
      }
    }
  });
  const WorkArea& a = *fresh.m->wa;
  const WorkArea& b = *reused.m->wa;
  ASSERT_EQ(a.AnalysisFailed, 0);
  EXPECT_EQ(a.C3, b.C3);
  EXPECT_EQ(a.P3, b.P3);
  EXPECT_EQ(a.KeyPoints, b.KeyPoints);
  EXPECT_EQ(a.LeadCycleClass, b.LeadCycleClass);
  EXPECT_EQ(a.PonTAmplitude, b.PonTAmplitude);
  EXPECT_EQ(a.PPositionTP, b.PPositionTP);
  EXPECT_EQ(a.PAmplitudeTP, b.PAmplitudeTP);
  EXPECT_EQ(a.POnsetTP, b.POnsetTP);
  EXPECT_EQ(a.ExtraPPos, b.ExtraPPos);
  EXPECT_EQ(a.TPolarity, b.TPolarity);
  EXPECT_EQ(a.ColumnPoints.Point6, b.ColumnPoints.Point6);
  EXPECT_EQ(a.ColumnPoints.Point13, b.ColumnPoints.Point13);
  for (int lead = 1; lead <= kLeads; ++lead) {
    for (int ci = b.Cikl[1] + 1; ci <= kMaxCycles; ++ci) {
      for (int p = 1; p <= 30; ++p) ASSERT_EQ(b.C3(lead, ci, p), 0) << lead << " " << ci << " " << p;
      for (int p = 1; p <= 15; ++p) ASSERT_EQ(b.P3(lead, ci, p), 0) << lead << " " << ci << " " << p;
      ASSERT_EQ(b.LeadCycleClass(lead, ci), 0) << lead << " " << ci;
      ASSERT_EQ(b.PonTAmplitude(lead, ci), 0) << lead << " " << ci;
      ASSERT_EQ(b.PPositionTP(lead, ci), 0) << lead << " " << ci;
      ASSERT_EQ(b.TPolarity(lead, ci), 0) << lead << " " << ci;
    }
  }
}

const char* const kFewComplexes = " Мало нормальных комплексов, ЭКГ не подлежит анализу ";

TEST(LeadComplexes, ARecordWithoutColumnOnsetsIsRefusedForWantOfAReferenceLead) {
  for (const std::uint8_t verification : {0, 1}) {
    auto run = runStageThree(test::rhythmAt(75), verification, [](WorkArea& wa) { wa.X6.fill(0); });
    const WorkArea& wa = *run.m->wa;
    ASSERT_FALSE(run.zakl.empty());
    EXPECT_EQ(run.zakl.front(), kFewComplexes);
    EXPECT_EQ(wa.AnalysisFailed, verification ? 0 : 1);
    for (int ci = 1; ci <= wa.Cikl[1]; ++ci) EXPECT_EQ(wa.Eks(1, ci), 3) << ci;  // every cycle dropped
    // Refused: stopped after the first pass; verification: both passes and the
    // final refusal of a record without normal complexes.
    EXPECT_EQ(wa.Approx.ApproxPass, verification ? 2 : 1);
    if (verification) {
      EXPECT_GE(run.zakl.size(), 3u);
      EXPECT_EQ(wa.ReferenceLead[1], 0);
      for (int ci = 1; ci <= kMaxCycles; ++ci) EXPECT_EQ(wa.LikeReferenceCycle(1, ci), 0);
      EXPECT_EQ(wa.AvgComplexRPos, 65);  // no Op1
    }
  }
}

TEST(LeadComplexes, AMainLeadWithoutComplexesIsRefusedByName) {
  struct Case {
    int lead;
    const char* name;
  };
  for (const Case c : {Case{2, "II"}, Case{12, "V6"}, Case{8, "V2"}}) {
    for (const std::uint8_t verification : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (verification ? " verification" : ""));
      auto run = runStageThree(test::rhythmAt(75), verification, [&](WorkArea& wa) {
        for (int ci = 1; ci <= kMaxCycles; ++ci) wa.isk(c.lead, ci) = 4;
      });
      const WorkArea& wa = *run.m->wa;
      ASSERT_EQ(run.zakl.size(), 1u);
      EXPECT_EQ(run.zakl.front(), std::string(" Мало нормальных комплексов в отведении ") + c.name);
      EXPECT_EQ(wa.AnalysisFailed, verification ? 0 : 1);
      // Verification mode goes on to the averaged complexes.
      if (verification) {
        EXPECT_GT(wa.AvgComplexRPos, 0);
      }
    }
  }
  // A limb lead other than II may lose its complexes without a refusal.
  auto run = runStageThree(test::rhythmAt(75), 0, [](WorkArea& wa) {
    for (int ci = 1; ci <= kMaxCycles; ++ci) wa.isk(3, ci) = 4;
  });
  EXPECT_TRUE(run.zakl.empty());
  EXPECT_EQ(run.m->wa->AnalysisFailed, 0);
}

// A fast rhythm with ventricular premature beats, measured whole as the
// program measures a study: V6 keeps enough usable complexes to be measured,
// and only a chest lead that was not recorded (all samples 0) refuses the
// record, by its name. With V2, V4 and V6 all flat the name is V6: equal
// (zero) R heights put the later lead first in the processing order.
TEST(LeadComplexes, AFastRhythmWithVentricularBeatsIsRefusedOnlyForAnUnrecordedChestLead) {
  struct Case {
    int rate;
    std::vector<int> flat;
    const char* refusedLead;  // nullptr: measured
  };
  const std::vector<Case> cases = {
      {120, {}, nullptr},      {150, {}, nullptr},           {170, {}, nullptr},
      {150, {12}, "V6"},       {150, {8, 10, 12}, "V6"},     {150, {9}, "V3"},
  };
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  const std::vector<int> premature = {4, 9, 14};
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + " flat leads " + std::to_string(c.flat.size()));
    auto spec = test::rhythmAt(c.rate);
    spec.tremor = 2;
    for (int beat : premature) test::makePremature(spec, beat, 0.7);
    const auto ecg = test::generateSyntheticEcg(spec);
    auto record = test::recordFrom(ecg);
    record.PatientAge = 60;
    for (int lead : c.flat)
      for (int i = 1; i <= ecg.samples; ++i) record.sample(lead, i) = 0;
    auto wa = makeWorkArea();
    wa->DataPath = tmp.path();
    AnalyseStudy(*wa, record, nullptr);
    const auto zakl = test::readCp1251Lines(tmp / "t_zakl.txt");
    // Every premature beat is found as a ventricular extrasystole.
    int ventricular = 0;
    for (int ci = 1; ci <= wa->Cikl[1]; ++ci) ventricular += wa->Eks(1, ci) == 4;
    EXPECT_EQ(ventricular, static_cast<int>(premature.size()));
    if (!c.refusedLead) {
      EXPECT_EQ(wa->AnalysisFailed, 0) << (zakl.size() > 1 ? zakl[1] : "");
      int usable = 0;
      for (int ci = 1; ci <= wa->Cikl[1]; ++ci) usable += wa->LeadCycleClass(12, ci) == 0;
      EXPECT_GE(usable, wa->Cikl[1] / 2);
      EXPECT_NEAR(wa->TC(0, 31), c.rate, 2);
      continue;
    }
    EXPECT_EQ(wa->AnalysisFailed, 1);
    EXPECT_EQ(zakl, (std::vector<std::string>{"1", std::string(" Мало нормальных комплексов в отведении ") + c.refusedLead, "2",
                                               "Отказ"}));
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "Errors.log"));
  paths::overrideProgramDir({});
}

// The column votes on a hand-set cycle: ten channels, point 6 of each lead.
class ColumnVote : public ::testing::Test {
 protected:
  void SetUp() override {
    wa = makeWorkArea();
    wa->ChannelCount = 10;
    wa->ColumnCount = 1;
    wa->Cikl[1] = 3;
    wa->AnalysisSampleCount = 2500;
    for (int k = 1; k <= 10; ++k) wa->LeadOrder[k] = static_cast<std::int16_t>(k);
  }
  void points(const std::vector<int>& p6) {
    for (int k = 1; k <= 10; ++k) wa->KeyPoints(k, 1, 6) = static_cast<std::int16_t>(k <= static_cast<int>(p6.size()) ? p6[k - 1] : 0);
  }
  std::unique_ptr<WorkArea> wa;
};

TEST_F(ColumnVote, PointSixNeedsMoreLeadsThanItsMinimumSupport) {
  struct Case {
    std::vector<int> p6;
    int lead;
  };
  for (const Case& c : {Case{{100, 100, 100, 100, 100}, 0},            // five leads: not above 5
                        Case{{100, 100, 100, 100, 100, 100}, 1},       // six agree
                        Case{{100, 95, 96, 97, 98, 99, 200}, 2},       // lead 2 lies up to 2t-1 before the others
                        Case{{300, 103, 100, 100, 100, 100, 100}, 3}}) {  // t after the others is outside their window
    points(c.p6);
    EXPECT_EQ(GatherColumnPoint(*wa, 1, 1, 6), c.lead) << c.p6.size();
  }
}

TEST_F(ColumnVote, AmongEquallySupportedLeadsPointSixTakesTheFirstAndPointThirteenTheLatestEnd) {
  // Every lead lies within the window of every other: each has the support
  // of all the others.
  const std::vector<int> at = {200, 200, 202, 200, 201, 200};
  for (int k = 1; k <= 10; ++k) {
    const int x = k <= static_cast<int>(at.size()) ? at[static_cast<std::size_t>(k - 1)] : 0;
    wa->KeyPoints(k, 1, 6) = static_cast<std::int16_t>(x);
    wa->KeyPoints(k, 1, 13) = static_cast<std::int16_t>(x);
  }
  EXPECT_EQ(GatherColumnPoint(*wa, 1, 1, 6), 1);
  EXPECT_EQ(GatherColumnPoint(*wa, 1, 1, 13), 3);
}

// Points 1 and 15 on let a lead vote only once the tolerance is wide enough
// for its P amplitude (point 1: at least 1.4 - 0.2 t) or its T (point 15: a
// T side of at least 7 - t); six leads that agree on the point are then
// chosen at the first tolerance they all pass at, or never.
TEST_F(ColumnVote, PointsOneAndFifteenLetALeadVoteFromTheToleranceItPassesAt) {
  struct Case {
    int point;
    float value;  // P amplitude (point 1) or T rise (point 15) of each lead
    int lead;
  };
  for (const Case& c : {Case{1, 0.9f, 1},    // passes from t = 3
                        Case{1, 0.7f, 1},    // from t = 4
                        Case{1, 0.1f, 0},    // never
                        Case{15, 5.0f, 1},   // from t = 3
                        Case{15, 2.0f, 1},   // from t = 5
                        Case{15, 0.5f, 0}}) {  // never
    SCOPED_TRACE(::testing::Message() << "point " << c.point << ", value " << c.value);
    for (int k = 1; k <= 10; ++k) {
      const bool agrees = k <= 6;
      wa->KeyPoints(k, 1, c.point) = static_cast<std::int16_t>(agrees ? 300 : 0);
      wa->C3(k, 1, c.point == 1 ? 3 : 13) = agrees ? c.value : 0.0f;
    }
    EXPECT_EQ(GatherColumnPoint(*wa, 1, 1, c.point), c.lead);
  }
}

TEST_F(ColumnVote, AKeptVoteIsGivenAgainOnlyWhileWhatItReadsStaysTheSame) {
  struct Change {
    const char* what;
    void (*apply)(WorkArea&);
  };
  const std::vector<Change> changes = {
      {"nothing", [](WorkArea&) {}},
      {"a lead left out", [](WorkArea& w) { w.LeadCycleClass(3, 1) = 1; }},
      {"a key point", [](WorkArea& w) { w.KeyPoints(3, 1, 13) = 199; }},
      {"the T parameters", [](WorkArea& w) { w.C3(1, 1, 13) = 0, w.C3(1, 1, 14) = 0; }},
      {"the P amplitude", [](WorkArea& w) { w.C3(1, 1, 3) = 0.1f; }},
      {"the RR interval", [](WorkArea& w) { w.RR(1, 1) = 200; }},
      {"a lead's onset", [](WorkArea& w) { w.KeyPoints(2, 1, 6) = 90; }},
      {"four channels", [](WorkArea& w) { w.ChannelCount = 4; }},
  };
  const std::array points = {6, 1, 13, 15};
  for (const Change& change : changes) {
    SetUp();
    WorkArea& w = *wa;
    w.RR(1, 1) = 150;
    for (int k = 1; k <= 6; ++k) {
      const std::array<int, 4> at = {100, 60 + k % 2, 200 + (k == 3 ? 2 : 0), 150 + (k == 6)};
      for (std::size_t i = 0; i < points.size(); ++i) w.KeyPoints(k, 1, points[i]) = static_cast<std::int16_t>(at[i]);
      w.C3(k, 1, 3) = 1.0f;
      w.C3(k, 1, 13) = 5.0f;
    }
    // Lead 1's P onset lies well above its R level: a swing that counts when the RR is long.
    w.LeadsMean5(1, 61) = 50;
    ColumnPointMemo memo;
    std::array<int, 4> first{}, again{};
    memo.gather(w, 1, 1, 0, points, first.data());
    change.apply(w);
    memo.gather(w, 1, 1, 0, points, again.data());
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(again[i], GatherColumnPoint(w, 1, 1, points[i])) << change.what << ", point " << points[i];
  }
}

// With few channels point 13 may take a lead no other supports when its end
// lies within its QRS width of its onset: a kept vote follows the width.
TEST_F(ColumnVote, AKeptJPointVoteFollowsTheQrsWidth) {
  WorkArea& w = *wa;
  w.ChannelCount = 4;
  const std::array<int, 4> end = {200, 200, 200, 215};
  for (int k = 1; k <= 4; ++k) {
    w.KeyPoints(k, 1, 6) = 100;
    w.KeyPoints(k, 1, 13) = static_cast<std::int16_t>(end[static_cast<std::size_t>(k - 1)]);
  }
  const std::array points = {13};
  ColumnPointMemo memo;
  int lead = 0;
  memo.gather(w, 1, 1, 1, points, &lead);
  EXPECT_EQ(lead, 1);
  w.QS0[4] = 120;  // lead 4's lone end now lies within its QRS
  memo.gather(w, 1, 1, 1, points, &lead);
  EXPECT_EQ(lead, 4);
  EXPECT_EQ(GatherColumnPoint(w, 1, 1, 13), 4);
}

TEST_F(ColumnVote, OneChannelTakesItsOnlyLeadAndKindSixTheFirstCycle) {
  wa->ChannelCount = 1;
  wa->LeadOrder[1] = 5;
  EXPECT_EQ(GatherColumnPoint(*wa, 1, 2, 13), 5);
  // Kind 6: every pair of cycles agrees, so the first eligible cycle wins.
  wa->ChannelCount = 10;
  wa->WindowCount = 1;
  wa->LeadCycleClass(5, 1) = 1;
  EXPECT_EQ(ChooseTypicalCycle(*wa, 1, 5, 6, 2, false), 2);
  // No cycle with the point: no interval cycle.
  EXPECT_EQ(SelectIntervalCycle(*wa, 1, 18), 0);
  EXPECT_EQ(SelectIntervalCycle(*wa, 1, 6), 0);
}

// The current lead name is the first three bytes of the lead's name, however
// long the name before it was.
TEST(LeadComplexes, TheCurrentLeadNameIsTheFirstThreeBytesOfTheName) {
  auto wa = makeWorkArea();
  const struct {
    const char* name;
    const char* current;
  } cases[] = {{"aVR", "aVR"}, {"I", "I"}, {"V10 long", "V10"}, {"", ""}, {"II", "II"}, {"V6", "V6"}, {"aVL", "aVL"}};
  for (const auto& c : cases) {
    wa->LeadNames[4] = c.name;
    BeginLeadCycle(*wa, 1, 4, 1, 1);
    EXPECT_EQ(wa->CurrentLeadName, c.current) << c.name;
  }
}

// A test's own routines may read the current lead's name: each lead-cycle's
// routines find the name of its own lead there, in every pass and sub-pass.
TEST(LeadComplexes, GivenRoutinesFindTheirOwnLeadNamed) {
  auto m = test::measureGenerated(test::rhythmAt(75));
  WorkArea& wa = *m->wa;
  LeadCycleSearches searches = BuiltLeadCycleSearches();
  int seen = 0;
  std::vector<std::string> wrong;
  searches.CheckTremor = [&](WorkArea& w, int lead, int cycle, int dir) {
    ++seen;
    if (w.CurrentLeadName != w.LeadNames[lead].substr(0, 3))
      wrong.push_back(std::to_string(lead) + ":" + w.CurrentLeadName);
    CheckTremor(w, lead, cycle, dir);
  };
  test::TempDir dir;
  wa.ZaklFile.rewrite(dir / "t_zakl.txt");
  ApproximateLeadComplexes(wa, searches);
  wa.ZaklFile.close();
  EXPECT_GT(seen, 2 * 12 * wa.Cikl[1]);  // both sides of every lead-cycle, in both passes
  EXPECT_TRUE(wrong.empty()) << (wrong.empty() ? std::string() : wrong.front());
  // The names differ from lead to lead, so a stale name is seen as one.
  EXPECT_NE(wa.LeadNames[1].substr(0, 3), wa.LeadNames[2].substr(0, 3));
}

TEST(DeviationGrades, AreOnlyRaised) {
  auto wa = makeWorkArea();
  wa->C3(1, 0, 7) = 10, wa->C3(1, 0, 10) = 2, wa->C3(1, 0, 28) = 0.08f;
  struct Case {
    float r, s, qrs;
    int sum, each, duration;
  };
  for (const Case& c : {Case{10, 2, 0.08f, 0, 0, 0}, Case{25, 2, 0.08f, 3, 3, 0}, Case{20, 2, 0.08f, 2, 2, 0},
                        Case{10, 2, 0.14f, 0, 0, 3}, Case{10, 2, 0.04f, 0, 0, 0}}) {
    wa->C3(1, 1, 7) = c.r, wa->C3(1, 1, 10) = c.s, wa->C3(1, 1, 28) = c.qrs;
    CycleDeviationGrades g;
    GradeCycleDeviation(*wa, 1, 1, g);
    EXPECT_EQ(g.sum, c.sum) << c.r << " " << c.qrs;
    EXPECT_EQ(g.each, c.each) << c.r << " " << c.qrs;
    EXPECT_EQ(g.duration, c.duration) << c.r << " " << c.qrs;
    // A second call with the grades of a larger deviation keeps them.
    CycleDeviationGrades high{3, 3, 3, 3};
    GradeCycleDeviation(*wa, 1, 1, high);
    EXPECT_EQ(high.sum + high.each + high.diff + high.duration, 12);
  }
}

}  // namespace
}  // namespace talvesk::analysis
