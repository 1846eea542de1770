// The stage-4 driver's own steps on small hand-made work areas, and the whole
// driver where its outcome does not depend on the routines it calls.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/RhythmAnalysis.h"

namespace talvesk::analysis {
namespace {

constexpr const char* kLeadNames[kLeads] = {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// Base of the fixtures below: a fresh work area with twelve leads in one column, ten cycles at 250
// samples. Messages for the user go to t_zakl.txt in a temporary directory, trace lines to the
// trace vector, so a test can check both what was reported and that nothing was.
class Rhythm : public ::testing::Test {
 protected:
  void SetUp() override {
    wa = makeWorkArea();
    wa->DataPath = tmp.path();
    ASSERT_TRUE(wa->ZaklFile.rewrite(tmp / "t_zakl.txt"));
    for (int n = 1; n <= kLeads; ++n) wa->LeadNames[n] = kLeadNames[n - 1];
    wa->DebugSink = [this](std::string_view line) { trace.emplace_back(line); };
    layout({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 10, 250);
    wa->PatientAge = 40;
  }

  // One column with the given leads and `cycles` cycles at `rr` samples.
  void layout(std::initializer_list<int> leads, int cycles, int rr) {
    // Only the first positions of LeadOrder are rewritten; a smaller layout leaves the old entries
    // behind them, and the counts set here keep them out of use.
    wa->ChannelCount = wa->LeadCount = static_cast<std::uint8_t>(leads.size());
    wa->ColumnCount = 1;
    int k = 0;
    for (int n : leads) wa->LeadOrder[++k] = static_cast<std::int16_t>(n);
    wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
    // RR(1, c) is the interval after cycle c, so index 0 holds the one before the first cycle.
    for (int c = 0; c <= cycles; ++c) wa->RR(1, c) = static_cast<std::int16_t>(rr);
    wa->R_R = wa->NormalRR = wa->RR_[1] = static_cast<std::int16_t>(rr);
    // The rate follows from the interval: 250 samples give 60, 200 give 75 and 100 give 150. Tests
    // that need another rate set Css after the layout.
    wa->Css = static_cast<std::int16_t>(15000 / rr);
  }

  // Closes the file before reading it back, so call it only after the last step that may write a
  // message.
  std::vector<std::string> zakl() {
    wa->ZaklFile.close();
    return test::readCp1251Lines(tmp / "t_zakl.txt");
  }

  // One digit per cycle, cycle 1 first, which lets a test compare a whole column of marks as one
  // string.
  std::string eks() const {
    std::string s;
    for (int c = 1; c <= wa->Cikl[1]; ++c) s += static_cast<char>('0' + wa->Eks(1, c));
    return s;
  }
  // The length of the string also sets the cycle count: "0700900" makes a column of 7 cycles with
  // marks in cycles 2 and 5. RR is left alone.
  void setEks(const std::string& s) {
    wa->Cikl[1] = static_cast<std::uint8_t>(s.size());
    for (int c = 1; c <= static_cast<int>(s.size()); ++c) wa->Eks(1, c) = static_cast<std::uint8_t>(s[c - 1] - '0');
  }

  // Members are destroyed in reverse order, so the work area, which may still hold ZaklFile open,
  // goes before the directory.
  test::TempDir tmp;
  std::unique_ptr<WorkArea> wa;
  std::vector<std::string> trace;
};

// Fills a sample of flags, counters and tables with leftovers of an earlier run first, so the
// zeros checked at the end must come from InitialiseTables and not from the fresh work area.
TEST_F(Rhythm, EveryRunStartsFromTheFixedChestAndLimbValues) {
  wa->Ar[9] = wa->Ar[15] = 1;
  wa->Epiz[5] = 1;
  wa->SvGrade = 2;
  wa->CyclePCount = 7;
  wa->RhythmFlag1 = wa->RhythmFlag2 = 1;
  wa->ColumnPBLPos(2, 240) = 5;
  wa->ColumnPTPAmp(1, 3) = 4.0f;
  rhythm::InitialiseTables(*wa);
  const float high[kLeads] = {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 2.0f, 2.0f, 2.0f, 1.0f, 0.6f, 0.6f};
  const float low[kLeads] = {-0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.8f, -1.0f, -1.0f};
  for (int n = 1; n <= kLeads; ++n) {
    EXPECT_EQ(wa->TC(n, 40), high[n - 1]) << n;
    EXPECT_EQ(wa->TC(n, 41), low[n - 1]) << n;
  }
  for (int k = 0; k <= 15; ++k) EXPECT_EQ(wa->Ar[k], 0);
  EXPECT_EQ(wa->Epiz[5], 0);
  EXPECT_EQ(wa->SvGrade, 0);
  EXPECT_EQ(wa->CyclePCount, 0);
  EXPECT_EQ(wa->RhythmFlag1 + wa->RhythmFlag2, 0);
  EXPECT_EQ(wa->ColumnPBLPos(2, 240), 0);
  EXPECT_EQ(wa->ColumnPTPAmp(1, 3), 0.0f);
}

TEST_F(Rhythm, AVerificationRecordingKeepsTheAveragedParametersOfStageThree) {
  for (int n = 1; n <= kLeads; ++n)
    for (int i = 1; i <= 30; ++i) wa->C3(n, 0, i) = static_cast<float>(n * 100 + i);
  // Index 0 in the cycle place of C3 is the averaged complex; each lead and parameter gets its own
  // value, for example 307 for lead 3, parameter 7.
  wa->VerificationMode = 1;
  rhythm::TakeAveragedComplexes(*wa);
  for (int n = 1; n <= kLeads; ++n)
    for (int i = 1; i <= 30; ++i) ASSERT_EQ(wa->TC(n, i), wa->C3(n, 0, i)) << n << "," << i;

  // An ordinary record re-measures instead: leads without a complex keep TC.
  wa->TC.fill(0.0f);
  // Needs the cleared TC: the copies left by the first call would equal C3 and fail the check
  // below even if this call copied nothing.
  wa->VerificationMode = 0;
  rhythm::TakeAveragedComplexes(*wa);
  for (int n = 1; n <= kLeads; ++n) EXPECT_NE(wa->TC(n, 7), wa->C3(n, 0, 7)) << n;
}

TEST_F(Rhythm, OnlyAVerificationRecordingIsPulledOntoTheNominalBands) {
  for (int mode : {0, 1}) {
    wa->VerificationMode = static_cast<std::uint8_t>(mode);
    wa->TC(0, 28) = 0.085f;  // QRS just below its band 0.0881..0.1013
    wa->TC(0, 29) = 0.56f;   // QT just above 0.4799..0.5521
    rhythm::CloseAnalysis(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 28), mode ? 0.0881f : 0.085f);
    EXPECT_FLOAT_EQ(wa->TC(0, 29), mode ? 0.5521f : 0.56f);
  }
}

// Form code 7 (complex too hard to sort out) in leads of the given positions.
void markHard(WorkArea& wa, std::initializer_list<int> positions) {
  // Positions are turned into lead numbers through LeadOrder, because the flags are stored by lead
  // number. Codes set by an earlier call stay, so repeated calls add up.
  for (int k : positions) wa.LeadComplexFlags(wa.LeadOrder[k], 8) = 7;
}

TEST_F(Rhythm, TwoHardLeadsPassAThirdRefusesTheRecord) {
  markHard(*wa, {2, 7});
  EXPECT_TRUE(rhythm::AcceptLeadQuality(*wa));
  EXPECT_EQ(wa->AnalysisFailed, 0);
  // Positions 2, 7, 9 and 12 are now hard. The third of them, V3, ends the check, so V6 is not
  // named in the file.
  markHard(*wa, {9, 12});
  EXPECT_FALSE(rhythm::AcceptLeadQuality(*wa));
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(zakl(), std::vector<std::string>{"Трудно разобраться с отв.V3"});
}

TEST_F(Rhythm, LeadLayoutFourNamesEveryFurtherHardLeadAndGoesOn) {
  wa->RecordKind = 4;
  markHard(*wa, {1, 2, 3, 8, 12});
  EXPECT_TRUE(rhythm::AcceptLeadQuality(*wa));
  EXPECT_EQ(wa->AnalysisFailed, 0);
  EXPECT_EQ(zakl(), (std::vector<std::string>{"Трудно разобраться с отв.III", "Трудно разобраться с отв.V2",
                                              "Трудно разобраться с отв.V6"}));
}

TEST_F(Rhythm, ARefusedRecordStopsTheStageWithoutItsTrace) {
  wa->VerificationMode = 1;  // the form codes stay as set here
  markHard(*wa, {1, 4, 5});
  wa->StageTraceLevels[6] = 1;
  // A marker value: FindFlutterPattern writes P_energ, so 99 survives only if the stage stopped
  // before it.
  wa->P_energ = 99.0f;
  AnalyseRhythm(*wa);
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(wa->P_energ, 99.0f);  // the flutter step never ran
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(zakl(), std::vector<std::string>{"Трудно разобраться с отв.AVL"});
}

TEST_F(Rhythm, ALeadWithoutAComplexRefusesOnceAndNothingAfterItRuns) {
  // Cycle 0 stands for the averaged complex here too. One such lead is enough to refuse the
  // record, unlike the hard leads, of which two are tolerated.
  wa->LeadCycleClass(2, 0) = 1;  // lead II has no averaged complex at all
  wa->RecordQT = 0.5f;
  AnalyseRhythm(*wa);
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(wa->RecordQT, 0.5f);  // neither the QT nor the P measures ran
  EXPECT_EQ(zakl(), std::vector<std::string>{"Трудно разобраться с отв.II"});
}

TEST(RhythmMeasurement, StageFourEndsTheMeasurementOfAGoodRecord) {
  test::TempDir tmp;
  auto wa = makeWorkArea();
  wa->DataPath = tmp.path();
  std::vector<std::string> trace;
  wa->DebugSink = [&](std::string_view line) { trace.emplace_back(line); };
  auto record = test::recordFrom(test::generateSyntheticEcg({}));
  LoadAnalysisRecord(*wa, record, true, false);
  wa->StageTraceLevels[6] = 1;
  RunMeasurement(*wa);
  ASSERT_EQ(wa->AnalysisFailed, 0) << test::readCp1251(tmp / "t_zakl.txt");
  // These two limits are among the fixed values of InitialiseTables, so finding them after the run
  // shows that stage four was reached.
  EXPECT_EQ(wa->TC(7, 40), 2.0f);
  EXPECT_EQ(wa->TC(12, 41), -1.0f);
  ASSERT_GE(trace.size(), 2u);
  // rfind with position 0 tests for a prefix. Only the last two lines are looked at, which leaves
  // room for trace lines written before them.
  EXPECT_EQ(trace[trace.size() - 2].rfind("Эл.о: ", 0), 0u) << trace[trace.size() - 2];
  EXPECT_EQ(trace.back().rfind("PQ= ", 0), 0u) << trace.back();
}

// Each cycle's level is lowered by 20 and limited to 0..80 before the mean is taken: 10 gives 0,
// 30 gives 10, 120 gives 80 and 55 gives 35. A mean halfway between two integers goes to the even
// one, so both 1.5 and 2.5 become 2.
TEST_F(Rhythm, SingleChannelNoiseIsTheRoundedMeanOfTheLimitedCycleLevels) {
  struct Case {
    std::vector<int> levels;
    int noise;
  };
  const Case cases[] = {
      {{10, 30, 120, 55}, 31},  // 0 + 10 + 80 + 35 = 125 / 4
      {{21, 22}, 2},            // 1.5 rounds to 2
      {{21, 24}, 2},            // 2.5 rounds to 2
      {{}, 0},                  // no cycles: no figure
  };
  layout({2}, 0, 250);
  for (const auto& c : cases) {
    wa->Cikl[1] = static_cast<std::uint8_t>(c.levels.size());
    for (std::size_t i = 0; i < c.levels.size(); ++i) wa->CycleNoise[static_cast<int>(i) + 1] = static_cast<std::int16_t>(c.levels[i]);
    // The marker -1 makes sure that the 0 expected without cycles is really written.
    wa->NoiseMean = -1;
    rhythm::SingleChannelNoise(*wa);
    EXPECT_EQ(wa->NoiseMean, c.noise);
  }
  // Levels 21 and 24 are still stored and would give 2, but with two leads no mean is formed.
  layout({1, 2}, 2, 250);
  rhythm::SingleChannelNoise(*wa);
  EXPECT_EQ(wa->NoiseMean, 0);
}

// Three limb leads; in cycle 2 leads I and II see a baseline P 5 samples apart,
// lead III one 50 samples later that the T-P P of lead I before it confirms.
class PMerge : public Rhythm {
 protected:
  void SetUp() override {
    Rhythm::SetUp();
    layout({1, 2, 3}, 3, 250);
    wa->DetectionPresets.Preset2 = 1;  // MinorityLeads
    wa->ExtraPPos(1, 2) = 100, wa->ExtraPPos(2, 2) = 105, wa->ExtraPPos(3, 2) = 150;
    wa->PAmplitudeBL(1, 2) = 20, wa->PAmplitudeBL(2, 2) = 30, wa->PAmplitudeBL(3, 2) = 40;
    wa->PPositionTP(1, 1) = 145;
    wa->PAmplitudeTP(1, 2) = 70;
  }
};

// The candidate at 100 has the amplitudes 20 + 30, the one at 150 has 40 + 70. The stored
// amplitudes are tenths of the column's unit, so the winner's sum of 110 is reported as 11.0.
TEST_F(PMerge, EqualSupportGoesToTheLargerAmplitudeSum) {
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPBLPos(1, 2), 150);
  EXPECT_FLOAT_EQ(wa->ColumnPBLAmp(1, 2), 4.0f + 7.0f);
  EXPECT_EQ(wa->CyclePPos, 1);
}

TEST_F(PMerge, TooFewAgreeingLeadsLeaveNoColumnP) {
  // The support must be greater than the preset: two leads pass a preset of 1 but not one of 2.
  wa->DetectionPresets.Preset2 = 2;
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPBLPos(1, 2), 0);
  EXPECT_EQ(wa->CyclePPos, 0);
}

TEST_F(PMerge, LeadsWithAClearPElsewhereOutvoteAnAgreeingMinority) {
  layout({1, 2, 3, 4}, 3, 250);
  wa->ExtraPPos(3, 2) = 0;  // leads III and aVR: no baseline P, no T-P P before, a clear P in the cycle
  for (int n : {3, 4}) wa->C3(n, 2, 3) = 1.5f;
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPBLPos(1, 2), 0);
  wa->C3(4, 2, 3) = 1.3f;  // one such lead is not enough
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPBLPos(1, 2), 100);
}

// The waves at 200 and 205 count as one. The column gets lead I's onset, 190, and the amplitude
// sum (70 + 20) / 10 = 9.0.
TEST_F(PMerge, TheTPWaveTakesTheOnsetOfItsBestSupportedLead) {
  wa->ColumnPPos(1, 2) = 200;
  wa->PPositionTP(1, 2) = 200, wa->PPositionTP(2, 2) = 205;
  wa->POnsetTP(1, 2) = 190, wa->POnsetTP(2, 2) = 196;
  wa->PAmplitudeTP(2, 2) = 20;
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPTPOnset(1, 2), 190);
  EXPECT_FLOAT_EQ(wa->ColumnPTPAmp(1, 2), 9.0f);
  wa->ColumnPPos(1, 2) = 0;  // without a column P after the T nothing is merged
  // Clears the 190 of the first call, so that a zero afterwards means nothing was merged.
  wa->ColumnPTPOnset(1, 2) = 0;
  rhythm::MergeColumnPWaves(*wa, 1, 2);
  EXPECT_EQ(wa->ColumnPTPOnset(1, 2), 0);
}

// One lead whose every cycle shows a clear P in the middle of the RR interval.
class FlutterCheck : public Rhythm {
 protected:
  // Cycle c has its mark at 100 * c and the middle of its interval 50 samples later; the P lies 9
  // samples past the middle, just inside the limit of 10. The sum 0.3 + 0.1 of the two TC values
  // is the 0.4 that the tests below look for.
  void SetUp() override {
    Rhythm::SetUp();
    layout({2}, 10, 100);
    for (int c = 1; c <= 10; ++c) {
      wa->PAmplitudeTP(2, c) = 10;
      wa->C3(2, c, 3) = 1.0f;
      wa->C3(2, c, 1) = 0.5f;
      wa->KeyPoints(2, c, 3) = static_cast<std::int16_t>(100 * c);
      wa->PPositionTP(2, c) = static_cast<std::int16_t>(100 * c + 50 + 9);
    }
    wa->C3(2, 0, 3) = 1.26f;
    wa->TC(2, 1) = 0.3f, wa->TC(2, 2) = 0.1f;
  }
};

// 111 is the lowest whole rate that passes. The flutter rate is twice the heart rate, 2 * 111 =
// 222.
TEST_F(FlutterCheck, NeedsARateAbove110) {
  wa->Css = 111;
  rhythm::FindFlutterPattern(*wa);
  EXPECT_EQ(wa->Ar[3], 1);
  EXPECT_EQ(wa->trepet, 13);
  EXPECT_EQ(wa->FlutterRate, 222);
  EXPECT_FLOAT_EQ(wa->P_energ, 0.4f);
  EXPECT_EQ(wa->PAmpSumNoFlutter, 0.0f);
}

// Everything but the rate is as in the test before. The sum 0.4 now appears in PAmpSumNoFlutter,
// which stays 0 when flutter is found.
TEST_F(FlutterCheck, AtRate110NoCycleIsCounted) {
  wa->Css = 110;
  rhythm::FindFlutterPattern(*wa);
  EXPECT_EQ(wa->Ar[3], 0);
  EXPECT_EQ(wa->trepet, 0);
  EXPECT_EQ(wa->FlutterRate, 0);
  EXPECT_FLOAT_EQ(wa->PAmpSumNoFlutter, 0.4f);
}

TEST_F(FlutterCheck, WavesOffTheMiddleOrALeadWithItsOwnFlutterValueCountNot) {
  wa->Css = 150;
  // One sample further out than in SetUp: a distance of exactly 10 no longer counts as the middle.
  for (int c = 1; c <= 10; ++c) wa->PPositionTP(2, c) = static_cast<std::int16_t>(100 * c + 50 + 10);
  rhythm::FindFlutterPattern(*wa);
  EXPECT_EQ(wa->Ar[3], 0);  // visible waves, but not strictly within 10 samples of mid-interval
  EXPECT_EQ(wa->PAmpSumNoFlutter, 0.0f);

  wa->FlutterRate = 300;  // a flutter rate of stage 2 needs only the visible waves
  rhythm::FindFlutterPattern(*wa);
  EXPECT_EQ(wa->Ar[3], 1);
  EXPECT_EQ(wa->FlutterRate, 300);

  // The previous call set the flag, so it is cleared before the last step. There the lead's own
  // FlutterAmplitude keeps it from counting, although the waves and the rate of 300 are unchanged.
  wa->Ar[3] = 0;
  wa->FlutterAmplitude[2] = 5;
  rhythm::FindFlutterPattern(*wa);
  EXPECT_EQ(wa->Ar[3], 0);
  EXPECT_FLOAT_EQ(wa->P_energ, 0.4f);
  EXPECT_EQ(wa->PAmpSumNoFlutter, 0.0f);
}

// A single-channel record of lead II with a small P against its noise, so both
// PQ limits apply; every cycle is usable.
class SingleChannel : public Rhythm {
 protected:
  void SetUp() override {
    Rhythm::SetUp();
    layout({2}, 10, 250);
    wa->TC(2, 3) = 0.1f;
    wa->Trem[2] = 1;
    for (int c = 1; c <= 10; ++c) wa->C3(2, c, 3) = 0.5f;
    wa->TC(0, 24) = 0.1f;
  }
  // The first `within` cycles get a, the rest b: setDpq(3, 0.20, 0.30) puts 0.20 in cycles 1 to 3
  // and 0.30 in cycles 4 to 10.
  void setDpq(int within, double a, double b) {
    for (int c = 1; c <= 10; ++c) wa->Dpq(1, c) = static_cast<float>(c <= within ? a : b);
  }
};

// The upper limit of PQ is 0.21 at rates above 90, 0.22 from 61 to 90 and 0.23 at 60. All cycles
// show 0.20, below each of these limits, so they support the correction.
TEST_F(SingleChannel, ALongPQIsHeldAtTheLimitOfTheRate) {
  const struct {
    int css;
    float pq;
  } cases[] = {{91, 0.21f}, {90, 0.22f}, {61, 0.22f}, {60, 0.23f}};
  for (const auto& c : cases) {
    wa->Css = static_cast<std::int16_t>(c.css);
    // Set anew for each case, because the call overwrites it with the limit.
    wa->TC(0, 25) = 0.30f;
    setDpq(10, 0.20, 0.20);
    rhythm::SingleChannelSummary(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 25), c.pq) << c.css;
  }
}

// The lower limit is 0.11 at age 2, 0.12 from 3 to 7 and 0.121 at 8. The cycles show 0.13, above
// each of them, and so speak for raising the 0.05.
TEST_F(SingleChannel, AShortPQIsRaisedToTheLimitOfTheAge) {
  const struct {
    int age;
    float pq;
  } cases[] = {{2, 0.11f}, {3, 0.12f}, {7, 0.12f}, {8, 0.121f}};
  for (const auto& c : cases) {
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    wa->TC(0, 25) = 0.05f;
    setDpq(10, 0.13, 0.13);
    rhythm::SingleChannelSummary(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 25), c.pq) << c.age;
  }
}

// The correction is made when the cycles beyond the limit number fewer than four times those
// within it: 8 < 4 * 2 fails and PQ stays, 7 < 4 * 3 holds and PQ drops to 0.21. P may then not
// exceed the corrected PQ, so 0.25 drops as well.
TEST_F(SingleChannel, APQMostCyclesShowStaysAndACorrectedOneLimitsP) {
  wa->Css = 91;
  wa->TC(0, 25) = 0.30f;
  setDpq(2, 0.20, 0.30);  // 8 cycles above the limit, 2 within: not below 4 x 2
  rhythm::SingleChannelSummary(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.30f);
  setDpq(3, 0.20, 0.30);  // 7 above, 3 within
  wa->TC(0, 24) = 0.25f;
  rhythm::SingleChannelSummary(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.21f);
  EXPECT_FLOAT_EQ(wa->TC(0, 24), 0.21f);
}

// The only channel sits at position 1 but is lead 2, so the exclusion marks must be looked up
// under the lead number. With all cycles of lead II excluded the counts are 0 and 0, 0 < 4 * 0
// fails, and PQ stays at 0.30.
TEST_F(SingleChannel, OnlyCyclesTheChannelsOwnLeadKeepsCount) {
  wa->Css = 91;
  setDpq(10, 0.20, 0.20);
  for (int c = 1; c <= 10; ++c) wa->isk(1, c) = 4;  // lead I is not recorded: what it holds is another record's
  wa->TC(0, 25) = 0.30f;
  rhythm::SingleChannelSummary(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.21f);
  for (int c = 1; c <= 10; ++c) wa->isk(2, c) = 4;  // every cycle of lead II excluded: no support either way
  wa->TC(0, 25) = 0.30f;
  rhythm::SingleChannelSummary(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.30f);
}

TEST_F(SingleChannel, NoiseAboveItsLimitsClearsTheSystolicIndex) {
  // Both limits are exclusive: a tremor of 5 or a mean noise of 40 alone is accepted, while 5 plus
  // 0.1 from the first cycle, or 41, clears the index.
  const struct {
    int trem;
    float aux;  // PSearchAuxWide of the first cycle
    int noiseMean;
    bool cleared;
  } cases[] = {{5, 0.0f, 0, false}, {5, 0.1f, 0, true}, {0, 0.0f, 40, false}, {0, 0.0f, 41, true}};
  wa->TC(2, 3) = 10.0f;  // a clear P: the PQ limits stay out of it
  for (const auto& c : cases) {
    wa->Trem[2] = static_cast<std::int16_t>(c.trem);
    wa->ExtraPMeanAmp(2, 1) = c.aux;
    wa->NoiseMean = c.noiseMean;
    wa->TC(0, 46) = -12.0f;
    rhythm::SingleChannelSummary(*wa);
    EXPECT_EQ(wa->TC(0, 46), c.cleared ? 0.0f : -12.0f) << c.trem << " " << c.aux << " " << c.noiseMean;
  }
  // The noise level grows by NoiseMean / 40 and is the record's.
  wa->TC(2, 44) = 1.0f;
  // 1.0 + 40 / 40 = 2.0; the input is the row of lead II, the result goes to row 0.
  wa->NoiseMean = 40;
  rhythm::SingleChannelSummary(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 44), 2.0f);
}

TEST_F(SingleChannel, AColumnWithoutCyclesTakesTheTremorAsItsNoise) {
  wa->Cikl[1] = 0;
  // A tremor of 6 is above the limit of 5 by itself, so the index is cleared without a first cycle
  // to add to it.
  wa->Trem[2] = 6;
  wa->TC(2, 3) = 10.0f;
  wa->TC(0, 46) = -12.0f;
  rhythm::SingleChannelSummary(*wa);
  EXPECT_EQ(wa->TC(0, 46), 0.0f);
}

// Mark 6 is an episode cycle, mark 4 a single extrasystole. Runs of one or two cycles are
// rewritten to 4 while a run of three stays, as the first case shows with both in one column. A 4
// touching the run adds to its length.
TEST_F(Rhythm, TwoCycleEpisodesBecomeSingleExtrasystoles) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"0660666000", "0440666000"},
      {"0466000", "0466000"},  // the run counts the 4 beside it: three cycles
      {"0460000", "0440000"},
      {"6000000", "4000000"},
  };
  for (const auto& c : cases) {
    setEks(c.before);
    wa->Ekstr = 0;
    rhythm::ShortRunsToExtrasystoles(*wa);
    EXPECT_EQ(eks(), c.after) << c.before;
    EXPECT_EQ(wa->Ekstr, 2) << c.before;
  }
}

// Marks 7, 8 and 9 give codes 2, 3 and 4, and the last marked cycle decides: in "0900800" the 8
// wins over the earlier 9. ConductionClass is consulted only when there is no such cycle, which is
// why the first case gives 4 despite its flag of 3.
TEST_F(Rhythm, TheLastTransientConductionCycleSetsCode31) {
  const struct {
    const char* eks;
    int conductionFlag;
    int ar6;
    int code31;
  } cases[] = {
      {"0700900", 3, 0, 4},
      {"0900800", 0, 0, 3},
      {"0070000", 0, 0, 2},
      {"0000000", 3, 0, 3},  // no such cycle: the conduction flag of stage 3
      {"0000000", 3, 1, 1},  // ... but not beside a complete block
      {"0000000", 1, 0, 1},
  };
  for (const auto& c : cases) {
    setEks(c.eks);
    wa->SummaryCodes[31] = 1;
    wa->ConductionClass = static_cast<std::uint8_t>(c.conductionFlag);
    wa->Ar[6] = static_cast<std::uint8_t>(c.ar6);
    rhythm::CountEctopicKinds(*wa);
    EXPECT_EQ(wa->SummaryCodes[31], c.code31) << c.eks << " " << c.conductionFlag;
  }
}

// Epiz[5] and Epiz[6] survive only if some cycle carries mark 6, while Epiz[4] is left alone
// either way. Ekstr and AberrantGrade are still 2 from the first string when the second one runs,
// so the zeros expected there must be set by CountEctopicKinds.
TEST_F(Rhythm, EpisodeFlagsNeedAnEpisodeCycle) {
  for (const char* s : {"0045000", "0066600"}) {
    setEks(s);
    wa->Epiz[5] = wa->Epiz[6] = wa->Epiz[4] = 1;
    for (int k = 21; k <= 25; ++k) wa->SummaryCodes[k] = 3;
    rhythm::CountEctopicKinds(*wa);
    const bool episode = std::string(s).find('6') != std::string::npos;
    EXPECT_EQ(wa->Epiz[5], episode ? 1 : 0) << s;
    EXPECT_EQ(wa->Epiz[6], episode ? 1 : 0) << s;
    EXPECT_EQ(wa->Epiz[4], 1);
    EXPECT_EQ(wa->SummaryCodes[21], 1);
    EXPECT_EQ(wa->Ekstr, episode ? 0 : 2) << s;
    EXPECT_EQ(wa->AberrantGrade, episode ? 0 : 2) << s;
  }
}

// A sinoatrial block with a pause before cycle 5; the T of cycle 4 in two
// leads is 2.5 higher than their averaged T.
class HiddenP : public Rhythm {
 protected:
  // RR(1, 4), the interval between cycles 4 and 5, is the pause; each test sets its length. Leads
  // III to V of the layout keep equal T values, so only leads 1 and 2 show the rise of 5.5 - 3.0 =
  // 2.5.
  void SetUp() override {
    Rhythm::SetUp();
    layout({1, 2, 3, 4, 5}, 8, 200);
    wa->SummaryCodes[6] = 7;
    wa->Arit(1, 5) = 6;
    for (int n : {1, 2}) {
      wa->TC(n, 13) = 3.0f;
      wa->C3(n, 4, 13) = 5.5f;
    }
  }
};

TEST_F(HiddenP, ARaisedTBeforeThePauseIsABlockedExtrasystole) {
  wa->RR(1, 4) = 400;
  rhythm::PauseWithHiddenP(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 15);
  EXPECT_EQ(wa->Ar[15], 1);
}

// With a normal interval of 200 the limit is 2.1 * 200 = 420: a pause of 421 is left as a block,
// 420 itself still counts as a hidden extrasystole.
TEST_F(HiddenP, APauseLongerThan2Point1IntervalsStaysABlock) {
  wa->RR(1, 4) = 421;
  rhythm::PauseWithHiddenP(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 7);
  EXPECT_EQ(wa->Ar[15], 0);
  wa->RR(1, 4) = 420;
  rhythm::PauseWithHiddenP(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 15);
}

TEST_F(HiddenP, OnlyASinoatrialBlockIsExamined) {
  wa->RR(1, 4) = 400;
  wa->SummaryCodes[6] = 8;
  rhythm::PauseWithHiddenP(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 8);
  wa->SummaryCodes[6] = 7;
  // Lead 2 is back at its averaged T of 3.0, which leaves lead 1 as the only one with a raised T.
  wa->C3(2, 4, 13) = 3.0f;  // one lead alone is not enough
  rhythm::PauseWithHiddenP(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 7);
}

// Any one of the three ectopic grades turns code 6 from 1 to 0; it stays 1 only when all are zero.
TEST_F(Rhythm, ArrhythmiaWithExtrasystolesIsNoRhythmKindOfItsOwn) {
  const struct {
    int ekstr, sv, aberrant, kind;
  } cases[] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
  for (const auto& c : cases) {
    wa->Ekstr = static_cast<std::int16_t>(c.ekstr);
    wa->SvGrade = static_cast<std::uint8_t>(c.sv);
    wa->AberrantGrade = static_cast<std::uint8_t>(c.aberrant);
    wa->SummaryCodes[6] = 1;
    rhythm::EscapeCodes(*wa);
    EXPECT_EQ(wa->SummaryCodes[6], c.kind);
  }
}

// The 2 in code 25 moves to 21 and the 2 in code 30 to 26, and the source codes fall back to 1, as
// do 7 and 20. This depends on code 6 being 0: with 7 there, code 25 keeps its 2.
TEST_F(Rhythm, WithoutExtrasystolesAnEscapeCountsAsASingleOne) {
  wa->SummaryCodes[6] = 0;
  wa->SummaryCodes[25] = 2, wa->SummaryCodes[21] = 1;
  wa->SummaryCodes[30] = 2, wa->SummaryCodes[26] = 1;
  wa->SummaryCodes[7] = wa->SummaryCodes[20] = 3;
  rhythm::EscapeCodes(*wa);
  EXPECT_EQ(wa->SummaryCodes[21], 2);
  EXPECT_EQ(wa->SummaryCodes[26], 2);
  for (int k : {25, 30, 7, 20}) EXPECT_EQ(wa->SummaryCodes[k], 1) << k;

  wa->SummaryCodes[6] = 7;  // a block keeps its escapes
  wa->SummaryCodes[25] = 2;
  rhythm::EscapeCodes(*wa);
  EXPECT_EQ(wa->SummaryCodes[25], 2);
}

TEST_F(Rhythm, TheSummaryTraceIsTwoLines) {
  wa->SummaryCodes[2] = 4;
  auto& tc = wa->TC;
  tc(0, 39) = 31.3f, tc(0, 25) = 0.16f, tc(0, 37) = 0.14f, tc(0, 38) = 0.2f;
  tc(0, 24) = 0.1f, tc(0, 28) = 0.09f, tc(0, 29) = 0.38f, tc(0, 46) = -12.0f;
  rhythm::CloseAnalysis(*wa);
  EXPECT_TRUE(trace.empty());  // only with the sixth trace switch on
  wa->StageTraceLevels[6] = 1;
  rhythm::CloseAnalysis(*wa);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "Эл.о: нормальнаяСоколов=31.3 мм",
                       "PQ= 0.16 - 0.14 - 0.20 с   P= 0.10 с    QRS= 0.09 с   QT= 0.38 с  СП -12 %"}));
  trace.clear();
  // Without a lower PQ bound the whole range is left out of the line, even though the upper bound
  // in TC(0, 38) is still 0.2.
  tc(0, 37) = 0;
  rhythm::CloseAnalysis(*wa);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1], "PQ= 0.16 с   P= 0.10 с    QRS= 0.09 с   QT= 0.38 с  СП -12 %");
}

}  // namespace
}  // namespace talvesk::analysis
