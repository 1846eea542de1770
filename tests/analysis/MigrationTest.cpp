// Wandering of the atrial pacemaker: the reference cycles of a column, the P
// change codes and marks, the PQ behaviour, and the findings and episodes.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/Migration.h"

namespace talvesk::analysis {
namespace {

constexpr int kCycles = 10;
constexpr int kRR = 220;

int rPos(int c) { return 150 + kRR * (c - 1); }

// One column of 12 leads, 10 normal cycles 220 samples apart with the same P
// wave in every lead (Ap1 1.0, Ap2 0.5, P 0.10 s, PQ 0.16 s), flat samples,
// the lead's characteristic P equal to its averaged P.
std::unique_ptr<WorkArea> column10() {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = kCycles;
  wa->R_R = kRR;
  wa->RR_[1] = kRR;
  wa->NormalRR = kRR;
  wa->micss = wa->macss = static_cast<std::int16_t>(15000 / kRR);
  for (int c = 0; c <= kCycles; ++c) wa->RR(1, c) = kRR;
  wa->QTNormSamples = 90;
  wa->RecordQT = 0.36f;
  wa->PQPrelim = 0.16f;
  wa->RecordPDuration = 0.10f;
  wa->P_energ = 18;
  wa->WorkCycleCount[1] = kCycles;
  for (int c = 1; c <= kCycles; ++c) {
    wa->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(rPos(c));
    wa->Xt(1, c) = static_cast<std::int16_t>(rPos(c) + 90);
    wa->WorkCycle(1, c) = 1;
    wa->Dpq(1, c) = 0.16f;
    wa->PQWeight(1, c) = 5;
  }
  for (int n = 1; n <= kLeads; ++n) {
    wa->TC(n, 1) = 1.0f, wa->TC(n, 2) = 0.5f, wa->TC(n, 3) = 1.0f, wa->TC(n, 25) = 0.16f;
    wa->Har(1, n) = 1.0f, wa->Har(2, n) = 0.5f, wa->HarValid[n] = 1;
    wa->PEnergySimCount[n] = kCycles;
    for (int c = 1; c <= kCycles; ++c) {
      wa->C3(n, c, 1) = 1.0f, wa->C3(n, c, 2) = 0.5f, wa->C3(n, c, 3) = 1.0f;
      wa->C3(n, c, 24) = 0.10f, wa->C3(n, c, 25) = 0.16f;
      wa->KeyPoints(n, c, 1) = static_cast<std::int16_t>(rPos(c) - 40);
      wa->KeyPoints(n, c, 4) = static_cast<std::int16_t>(rPos(c) - 15);
      wa->KeyPoints(n, c, 6) = static_cast<std::int16_t>(rPos(c));
    }
  }
  return wa;
}

void setP(WorkArea& wa, int n, int c, double ap1, double ap2) {
  wa.C3(n, c, 1) = static_cast<float>(ap1);
  wa.C3(n, c, 2) = static_cast<float>(ap2);
  wa.C3(n, c, 3) = static_cast<float>(std::max(ap1, ap2));
}

// ---- Reference cycles of a column ------------------------------------------

// Only cycles 3 and 6 have the preliminary PQ; the reference lead II's R marks
// the sample windows, and every lead's samples are 10 in cycle 3's window and
// 13 in cycle 6's.
std::unique_ptr<WorkArea> pairColumn() {
  auto wa = column10();
  for (int c = 1; c <= kCycles; ++c) wa->Dpq(1, c) = 0.30f;
  wa->Dpq(1, 3) = wa->Dpq(1, 6) = 0.16f;
  wa->ReferenceLead[1] = 2;
  wa->ReferencePointKind[1] = 6;
  wa->ReferencePointOffset = 0;
  wa->AvgComplexRPos = 80;
  for (int n = 1; n <= kLeads; ++n) {
    for (int j = 1; j <= 2500; ++j) wa->EcgSamples(n, j) = 0;
    for (int j = 1; j <= 200; ++j) {
      wa->EcgSamples(n, rPos(3) - 80 + j) = 10;
      wa->EcgSamples(n, rPos(6) - 80 + j) = 13;
      wa->AveragedComplex(n, j) = 7;  // the stage-3 complex
    }
    setP(*wa, n, 6, 1.2, 0.5);
  }
  return wa;
}

TEST(MigrationCycles, AveragedComplexRebuiltFromTheMeanOfTheTwoCycles) {
  auto wa = pairColumn();
  wa->LeadCycleClass(3, 6) = 1;  // lead III unusable in the second cycle
  SelectMigrationCycles(*wa);
  for (int n = 1; n <= kLeads; ++n) {
    EXPECT_EQ(wa->MigrationLeadGrade[n], 2) << n;
    EXPECT_EQ(wa->AveragedComplex(n, 1), 12) << n;    // 11.5 to the even 12
    EXPECT_EQ(wa->AveragedComplex(n, 200), 12) << n;
    EXPECT_EQ(wa->LeadCycleClass(n, 0), 0) << n;
    EXPECT_FLOAT_EQ(wa->Har(2, n), 0.5f) << n;
  }
  EXPECT_FLOAT_EQ(wa->Har(1, 1), 1.1f);
  EXPECT_FLOAT_EQ(wa->Har(1, 3), 1.0f);  // from the cycle where the lead is usable
}

// The mean of the two windows, sample by sample: halves go to the even
// neighbour on either side of 0, and the SmallInt extremes stay in range.
TEST(MigrationCycles, TheMeanOfTwoWindowsRoundsHalvesToEven) {
  struct Case {
    std::int16_t first, second, mean;
  };
  const Case cases[] = {{10, 11, 10},          {10, 13, 12},          {-3, 0, -2},   {-1, 0, 0},      {-2, 1, 0},
                        {-32768, -32767, -32768}, {32767, 32766, 32766}, {32767, 32767, 32767}, {-5, -5, -5}, {-32768, 32767, 0}};
  auto wa = pairColumn();
  for (int j = 1; j <= static_cast<int>(std::size(cases)); ++j) {
    wa->EcgSamples(4, rPos(3) - 80 + j) = cases[j - 1].first;
    wa->EcgSamples(4, rPos(6) - 80 + j) = cases[j - 1].second;
  }
  SelectMigrationCycles(*wa);
  ASSERT_EQ(wa->MigrationLeadGrade[4], 2);
  for (int j = 1; j <= static_cast<int>(std::size(cases)); ++j)
    EXPECT_EQ(wa->AveragedComplex(4, j), cases[j - 1].mean) << cases[j - 1].first << " and " << cases[j - 1].second;
}

TEST(MigrationCycles, WithoutAQualifyingPairTheStageThreeComplexIsKept) {
  struct Case {
    const char* name;
    int workCycles;
    float prelim;
  };
  const Case cases[] = {{"too few work cycles", 2, 0.16f}, {"no preliminary PQ", kCycles, 0.0f}};
  for (const auto& k : cases) {
    auto wa = pairColumn();
    wa->WorkCycleCount[1] = static_cast<std::int16_t>(k.workCycles);
    wa->PQPrelim = k.prelim;
    SelectMigrationCycles(*wa);
    for (int n = 1; n <= kLeads; ++n) {
      EXPECT_EQ(wa->MigrationLeadGrade[n], 0) << k.name;
      EXPECT_EQ(wa->AveragedComplex(n, 1), 7) << k.name;
      EXPECT_EQ(wa->AveragedComplex(n, 200), 7) << k.name;
      EXPECT_EQ(wa->LeadCycleClass(n, 0), 0) << k.name;
      EXPECT_FLOAT_EQ(wa->Har(1, n), 1.0f) << k.name;
    }
  }
}

TEST(MigrationCycles, OneSampleWindowUpdatesHarButKeepsTheComplex) {
  auto wa = pairColumn();
  wa->AnalysisSampleCount = rPos(6) - 80 + 199;  // the second window runs past the end
  SelectMigrationCycles(*wa);
  EXPECT_EQ(wa->MigrationLeadGrade[1], 1);
  EXPECT_EQ(wa->AveragedComplex(1, 100), 7);
  EXPECT_EQ(wa->LeadCycleClass(1, 0), 0);
  EXPECT_FLOAT_EQ(wa->Har(1, 1), 1.1f);
}

TEST(MigrationCycles, TracesTheChosenPair) {
  auto wa = pairColumn();
  wa->StageTraceLevels[6] = 1;
  std::vector<std::string> lines;
  wa->DebugSink = [&](std::string_view s) { lines.emplace_back(s); };
  SelectMigrationCycles(*wa);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Выбор схожих циклов для анализа мигр    sci[1],sci[2]:");
  EXPECT_EQ(lines[1].rfind("3 и 6   Интегр.сх wes0= ", 0), 0u) << lines[1];
}

// ---- P change codes ----------------------------------------------------------

TEST(MigrationCodes, RulesPerLeadAndCycle) {
  struct Case {
    const char* name;
    int lead;
    double ap1, ap2;
    float pq, pd;
    int form;   // P3[n, ci, 1]
    float h2;   // second component of the lead's characteristic P
    int code;
  };
  const Case cases[] = {
      {"unchanged", 1, 1.0, 0.5, 0.16f, 0.10f, 0, 0.5f, 0},
      {"smaller P", 1, 0.3, 0.5, 0.16f, 0.10f, 0, 0.5f, 1},
      {"first component larger", 1, 1.8, 0.5, 0.16f, 0.10f, 0, 0.5f, 3},
      {"second component larger", 1, 1.0, 1.4, 0.16f, 0.10f, 0, 0.5f, 4},
      {"smaller P, P form 1", 1, 0.3, 0.5, 0.16f, 0.10f, 1, 0.5f, 2},
      {"smaller P, P form 3", 1, 0.3, 0.5, 0.16f, 0.10f, 3, 0.5f, 4},
      {"lead II: second component 0.75 smaller", 2, 1.0, 0.25, 0.16f, 0.10f, 0, 1.0f, 1},
      {"lead I: second component 0.75 smaller", 1, 1.0, 0.25, 0.16f, 0.10f, 0, 1.0f, 0},
      {"no PQ under a large P", 1, 1.0, 0.5, 0.0f, 0.10f, 0, 0.5f, 5},
      {"PQ far longer under a large P", 1, 1.0, 0.5, 0.26f, 0.10f, 0, 0.5f, -1},
      {"P too wide", 1, 1.0, 0.5, 0.16f, 0.20f, 0, 0.5f, -1},
  };
  for (const auto& k : cases) {
    auto wa = column10();
    wa->Har(2, k.lead) = k.h2;
    setP(*wa, k.lead, 5, k.ap1, k.ap2);
    wa->C3(k.lead, 5, 24) = k.pd;
    wa->C3(k.lead, 5, 25) = k.pq;
    wa->P3(k.lead, 5, 1) = static_cast<std::uint8_t>(k.form);
    AnalyseMigration(*wa);
    EXPECT_EQ(wa->MigrationCode(k.lead, 5), k.code) << k.name;
    EXPECT_EQ(wa->MigrationCode(k.lead, 4), 0) << k.name;
  }
}

// The codes, marks and sums start from zero whatever an earlier record left in
// them: a stale area ends as a clean one does.
TEST(MigrationCodes, StaleTablesAreClearedFirst) {
  auto clean = column10();
  auto stale = column10();
  for (auto* wa : {clean.get(), stale.get()}) setP(*wa, 1, 5, 0.3, 0.5);
  for (int c = 1; c <= kMaxCycles; ++c) {
    for (int col = 1; col <= 2; ++col) {
      stale->MigrationMark(col, c) = 9;
      stale->wes_m(col, c) = -3.5;
      stale->wes_a(col, c) = 2.25;
    }
    for (int n = 1; n <= kLeads; ++n) stale->MigrationCode(n, c) = 7;
  }
  AnalyseMigration(*clean);
  AnalyseMigration(*stale);
  EXPECT_EQ(clean->MigrationCode(1, 5), 1);
  EXPECT_TRUE(stale->MigrationCode == clean->MigrationCode);
  EXPECT_TRUE(stale->MigrationMark == clean->MigrationMark);
  EXPECT_TRUE(stale->wes_m == clean->wes_m);
  EXPECT_TRUE(stale->wes_a == clean->wes_a);
  EXPECT_EQ(stale->MigrationMarkMax, clean->MigrationMarkMax);
}

TEST(MigrationCodes, SlopingBaselineAndLargeTWavesAreNotJudged) {
  auto wa = column10();
  setP(*wa, 1, 5, 0.3, 0.5);
  for (int j = rPos(5) - 40; j <= rPos(5); ++j) wa->EcgSamples(1, j) = static_cast<std::int16_t>(j - (rPos(5) - 40));
  setP(*wa, 3, 5, 0.3, 0.5);
  wa->TC(3, 13) = 1.5f;  // T of 1.5 with a P beginning right after the previous T
  wa->KeyPoints(3, 4, 18) = static_cast<std::int16_t>(rPos(5) - 60);
  AnalyseMigration(*wa);
  EXPECT_EQ(wa->MigrationCode(1, 5), -1);
  EXPECT_EQ(wa->MigrationCode(3, 5), 0);
}

// ---- Marks -------------------------------------------------------------------

TEST(MigrationMarks, LadderFromSumsToMarks) {
  auto wa = test::layoutArea(12);
  wa->DetectionPresets.MorphVoteLimit = 4;  // ThirdLeads
  wa->DetectionPresets.Preset2 = 2;         // MinorityLeads
  wa->DetectionPresets.SparePositions = 3;  // TwoLeadPreset
  wa->DetectionPresets.ExclusionLimit = 3;  // QuarterLeads
  wa->DetectionPresets.Preset5 = 5;         // ConductionLeadMin
  wa->P_energ = 6;
  struct Case {
    double m, w;
    int count, mark;
  };
  const Case cases[] = {
      {12, 1, 4, 3},     // strong deviation in many leads
      {12, 1, 3, 2},     // as strong, too few leads for 3
      {7, 1, 4, 2},      // second rule
      {2.5, 1, 1, 1},    // fourth rule
      {10.3, 10, 3, 1},  // fifth rule: the deviation only just above the agreement
      {10.3, 10, 0, 0},  // no lead deviating by more than 0.5
      {0.9, 0, 1, 0},    // below a sixth of the P energy
      {2.0, 0, 1, -1},   // doubtful
  };
  for (const auto& k : cases)
    EXPECT_EQ(MigrationLadder(*wa, k.m, k.w, k.count), k.mark) << k.m << " " << k.w << " " << k.count;
}

TEST(MigrationMarks, ChangedPInEveryLeadMarksTheCycle) {
  auto wa = column10();
  for (int n = 1; n <= kLeads; ++n) setP(*wa, n, 5, 0.3, 0.5);
  AnalyseMigration(*wa);
  EXPECT_DOUBLE_EQ(wa->wes_a(1, 4), 12 * 1.5);
  EXPECT_DOUBLE_EQ(wa->wes_m(1, 4), 0);
  EXPECT_EQ(wa->MigrationMark(1, 4), 0);
  EXPECT_NEAR(wa->wes_m(1, 5), 12 * 0.7, 1e-5);
  EXPECT_DOUBLE_EQ(wa->wes_a(1, 5), 0);
  const int expected = MigrationLadder(*wa, wa->wes_m(1, 5), 0, 12);
  EXPECT_GT(expected, 0);
  EXPECT_EQ(wa->MigrationMark(1, 5), expected);
  EXPECT_EQ(wa->MigrationMarkMax, expected);
}

TEST(MigrationMarks, StableLeadsAreCounted) {
  auto wa = column10();
  wa->TC(2, 3) = 1.5f;                                    // lead II: a large P as well
  for (int c : {3, 5, 7}) setP(*wa, 1, c, 0.3, 0.5);      // lead I changes too often
  AnalyseMigration(*wa);
  EXPECT_EQ(wa->Amig, 11);
  EXPECT_EQ(wa->Amig2, 1);
}

TEST(MigrationMarks, TraceShowsMarksAndPqState) {
  auto wa = column10();
  wa->StageTraceLevels[6] = 1;
  std::vector<std::string> lines;
  wa->DebugSink = [&](std::string_view s) { lines.emplace_back(s); };
  AnalyseMigration(*wa);
  ASSERT_EQ(lines.size(), 1u + 1 + 12 + 3 + 1);
  EXPECT_EQ(lines[0].rfind("Amig=", 0), 0u);
  EXPECT_EQ(lines[1].rfind("n\t1\t2", 0), 0u);
  EXPECT_EQ(lines[14].rfind("Mig10\t0", 0), 0u);
  EXPECT_EQ(lines[15].rfind("wes_m\t0.0", 0), 0u);
  EXPECT_EQ(lines[16].rfind("wes_a\t18.0", 0), 0u);
  EXPECT_EQ(lines.back(), "IzmPq=0");
}

// ---- PQ behaviour ------------------------------------------------------------

TEST(MigrationPq, ProgressiveLengtheningOverThreeCycles) {
  struct Case {
    float p1, p2, p3;
    bool found;
  };
  const Case cases[] = {{0.16f, 0.21f, 0.22f, true}, {0.18f, 0.21f, 0.215f, false}, {0.16f, 0.19f, 0.25f, false}};
  for (const auto& k : cases) {
    auto wa = column10();
    wa->PQPrelim = 0;  // no spread rule
    wa->DetectionPresets.Preset10 = 1.0f;
    wa->Dpq(1, 4) = k.p1, wa->Dpq(1, 5) = k.p2, wa->Dpq(1, 6) = k.p3;
    wa->PQMin = 0.16f, wa->PQMax = 0.25f;
    AnalyseMigration(*wa);
    EXPECT_EQ(wa->ConductionState, k.found ? 2 : 0) << k.p1 << " " << k.p2 << " " << k.p3;
    if (k.found) {
      EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.16f);
      EXPECT_FLOAT_EQ(wa->TC(0, 37), 0.16f);
      EXPECT_FLOAT_EQ(wa->TC(0, 38), 0.25f);
    }
  }
}

TEST(MigrationPq, SpreadAroundThePreliminaryPq) {
  struct Case {
    const char* name;
    std::vector<float> off;  // Dpq of cycles 1.. (the rest at PQPrelim)
    int state;
  };
  const Case cases[] = {
      {"steady", {}, 0},
      {"moderate spread", {0.22f, 0.22f, 0.10f}, 1},
      {"strong spread", {0.30f, 0.30f, 0.30f, 0.02f, 0.30f, 0.16f, 0.16f, 0.16f, 0.16f, 0.16f}, 3},
      {"in-between values count nowhere", {0.19f, 0.19f, 0.19f, 0.19f}, 0},
  };
  for (const auto& k : cases) {
    auto wa = column10();
    wa->DetectionPresets.Preset10 = 1.0f;
    for (std::size_t i = 0; i < k.off.size(); ++i) wa->Dpq(1, static_cast<int>(i) + 1) = k.off[i];
    AnalyseMigration(*wa);
    EXPECT_EQ(wa->ConductionState, k.state) << k.name;
  }
}

// ---- Findings and episodes ---------------------------------------------------

std::unique_ptr<WorkArea> marked(std::initializer_list<std::pair<int, int>> marks) {
  auto wa = column10();
  wa->DetectionPresets.Preset10 = 1.0f;
  for (const auto& [c, m] : marks) wa->MigrationMark(1, c) = static_cast<std::int16_t>(m);
  for (int n = 1; n <= kLeads; ++n) wa->TC(n, 3) = 0.4f;  // P waves too small to veto an episode
  return wa;
}

TEST(MigrationEpisodes, RunOfThreeCyclesIsAnEpisodeWithItsRate) {
  auto wa = marked({{4, 1}, {5, 2}, {6, 1}, {7, 1}});
  for (int c = 4; c <= 7; ++c) wa->PQWeight(1, c) = 0.5f;  // P too weak for a PQ vote
  wa->StageTraceLevels[6] = 1;
  std::vector<std::string> lines;
  wa->DebugSink = [&](std::string_view s) { lines.emplace_back(s); };
  FindMigrationEpisodes(*wa);
  EXPECT_EQ(wa->Epiz[2], 1);
  EXPECT_EQ(wa->MigrationMarkMax, 2);
  EXPECT_FLOAT_EQ(wa->TC(0, 35), 68.0f);  // 15000 / 220
  for (int c = 1; c <= kCycles; ++c) EXPECT_EQ(wa->Eks(1, c), c >= 4 && c <= 7 ? 2 : 0) << c;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Эпизод мигр  с 4 4 циклов ");
  EXPECT_EQ(lines.back(), "Ep    0   1   0   0   0   0   0   0   0");
}

TEST(MigrationEpisodes, NoEpisodeWithoutAnEvenRunOfThree) {
  struct Case {
    const char* name;
    int lastMarked;
    int unevenCycle;  // 0: all intervals 220
  };
  const Case cases[] = {{"run of two", 5, 0}, {"intervals not within 10 %", 7, 5}};
  for (const auto& k : cases) {
    auto wa = marked({});
    for (int c = 4; c <= k.lastMarked; ++c) wa->MigrationMark(1, c) = 1, wa->PQWeight(1, c) = 0.5f;
    if (k.unevenCycle) wa->RR(1, k.unevenCycle) = 300;
    wa->TC(0, 35) = 33;
    FindMigrationEpisodes(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 35), 33.0f) << k.name;
    for (int c = 1; c <= kCycles; ++c) EXPECT_EQ(wa->Eks(1, c), 0) << k.name << " " << c;
  }
}

TEST(MigrationEpisodes, InterruptedRunCoversItsRealLastCycle) {
  // Marks on 3, 4 and 6; cycle 5 is a cycle with Eks 3 that neither extends nor
  // closes the run: the episode is cycles 3..6, not the first three from 3.
  auto wa = marked({{3, 1}, {4, 1}, {6, 1}});
  wa->Eks(1, 5) = 3;
  for (int c = 3; c <= 6; ++c) wa->PQWeight(1, c) = 0.5f;
  FindMigrationEpisodes(*wa);
  EXPECT_EQ(wa->Epiz[2], 1);
  EXPECT_EQ(wa->Eks(1, 3), 2);
  EXPECT_EQ(wa->Eks(1, 4), 2);
  EXPECT_EQ(wa->Eks(1, 5), 3);
  EXPECT_EQ(wa->Eks(1, 6), 2);
  EXPECT_EQ(wa->Eks(1, 7), 0);
}

TEST(MigrationEpisodes, TheCycleRightAfterTheEpisodeCountsAsOutside) {
  // The run 3..5 gets no kind from its leads' codes. Outside it the leads show
  // the usual P form in cycles 2, 6, 7 and 8 (more than half of the 7 outside
  // cycles), so the episode becomes kind 2 and takes the outside rate.
  auto wa = marked({{3, 1}, {4, 1}, {5, 1}});
  for (int n = 1; n <= kLeads; ++n) {
    for (int c : {2, 6, 7, 8}) wa->P3(n, c, 1) = 1;
    for (int c : {1, 9, 10}) wa->P3(n, c, 1) = 2;
  }
  FindMigrationEpisodes(*wa);
  EXPECT_EQ(wa->Epiz[2], 1);
  EXPECT_EQ(wa->Ar[2], 1);  // the leads gave no kind
  EXPECT_FLOAT_EQ(wa->TC(0, 35), 68.0f);
  for (int c = 1; c <= kCycles; ++c) EXPECT_EQ(wa->Eks(1, c), c >= 3 && c <= 5 ? 2 : 0) << c;
}

TEST(MigrationFindings, SteadyRateWithLargePWavesKeepsOnlyStrongMarks) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> marks;
    bool steady;
    int ar2, ar4;
  };
  const Case cases[] = {
      {"one mark 2, unsteady", {{2, 2}}, false, 1, 0},
      {"one mark 2, steady", {{2, 2}}, true, 0, 0},
      {"marks 2, 1, 1, unsteady", {{2, 2}, {5, 1}, {8, 1}}, false, 1, 1},
      {"marks 2, 1, 1, steady", {{2, 2}, {5, 1}, {8, 1}}, true, 1, 0},
  };
  for (const auto& k : cases) {
    auto wa = marked({});
    for (const auto& [c, m] : k.marks) wa->MigrationMark(1, c) = static_cast<std::int16_t>(m);
    wa->Ar_ = 1;
    wa->P_energ = 5;
    wa->macss = static_cast<std::int16_t>(k.steady ? 70 : 90);
    wa->micss = 68;
    FindMigrationEpisodes(*wa);
    EXPECT_EQ(wa->Ar[2], k.ar2) << k.name;
    EXPECT_EQ(wa->Ar[4], k.ar4) << k.name;
    EXPECT_EQ(wa->Epiz[2] + wa->Epiz[3], 0) << k.name;
  }
}

TEST(MigrationFindings, StableLeadsStopTheSearch) {
  auto wa = marked({{3, 3}, {4, 3}, {5, 3}});
  wa->Amig2 = 1;
  FindMigrationEpisodes(*wa);
  EXPECT_EQ(wa->Ar[2], 1);  // strong marks still give the finding
  EXPECT_EQ(wa->Ar[4], 0);
  EXPECT_EQ(wa->Epiz[2] + wa->Epiz[3], 0);
  EXPECT_EQ(wa->Eks(1, 4), 0);
}

TEST(MigrationFindings, LeadsWhosePChangesOftenGiveTheFinding) {
  struct Case {
    const char* name;
    int irregular;  // Ar_
    std::vector<int> leads;
    int ar2;
  };
  const Case cases[] = {
      {"two changing leads", 1, {1, 2}, 1},
      {"one changing lead", 1, {2}, 0},
      {"a changing lead not examined (aVL)", 1, {2, 5}, 0},
      {"regular rhythm", 0, {1, 2}, 0},
  };
  for (const auto& k : cases) {
    auto wa = marked({});
    wa->Ar_ = static_cast<std::uint8_t>(k.irregular);
    for (int n : k.leads)
      for (int c = 1; c <= 6; ++c) {
        setP(*wa, n, c, 4.0, 0.5);
        wa->MigrationCode(n, c) = 3;
      }
    FindMigrationEpisodes(*wa);
    EXPECT_EQ(wa->Ar[2], k.ar2) << k.name;
    EXPECT_EQ(wa->n_m[2], k.irregular ? 6 : 0) << k.name;
    EXPECT_DOUBLE_EQ(wa->w_m[2], k.irregular ? 18.0 : 0.0) << k.name;
  }
}

TEST(MigrationFindings, ChangedPAfterAnEctopicCycle) {
  auto wa = marked({{6, 2}});
  wa->Eks(1, 5) = 1;
  wa->RR(1, 5) = 300;
  FindMigrationEpisodes(*wa);
  EXPECT_EQ(wa->MigrationMark(1, 6), -1);
  EXPECT_EQ(wa->SummaryCodes[20], 2);
}

}  // namespace
}  // namespace talvesk::analysis
