// The PQ of each cycle (a weighted vote over the leads, open to a longer PQ
// found on the baseline or after the previous T), the record's PQ and its
// range, and the P-P intervals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "CycleFixtures.h"
#include "StageFourFixtures.h"
#include "analysis/CoreServices.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/PEnergy.h"
#include "analysis/PQMeasure.h"

namespace talvesk::analysis {
namespace {

// One column of `channels` leads and `cycles` cycles 250 samples apart: R at
// 100 + 250 (c - 1), column point 1 40 samples before it, RR 250, the T span
// after the QRS 100 samples, PAmpPreset 1. No lead shows a P wave yet.
std::unique_ptr<WorkArea> column(int channels, int cycles) {
  auto wa = test::layoutArea(channels);
  wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
  wa->R_R = 250;
  wa->QTNormSamples = 100;
  wa->DetectionPresets.Preset10 = 1.0f;
  for (int c = 0; c <= cycles; ++c) wa->RR(1, c) = 250;
  for (int c = 1; c <= cycles; ++c) {
    const auto r = static_cast<std::int16_t>(100 + 250 * (c - 1));
    wa->ColumnPoints.Point6(1, c) = r;
    wa->ColumnPoints.Point1(1, c) = static_cast<std::int16_t>(r - 40);
    wa->X6(1, c) = r;
  }
  return wa;
}

// Lead n's P wave in cycle ci: its two amplitude components and its PQ.
void setP(WorkArea& wa, int n, int ci, float ap1, float ap2, float pq) {
  wa.C3(n, ci, 1) = ap1;
  wa.C3(n, ci, 2) = ap2;
  wa.C3(n, ci, 3) = std::max(ap1, ap2);
  wa.C3(n, ci, 25) = pq;
}

// Stage-4 trace lines go to `lines`.
void captureTrace(WorkArea& wa, std::vector<std::string>& lines) {
  wa.StageTraceLevels[6] = 1;
  wa.DebugSink = [&lines](std::string_view l) { lines.emplace_back(l); };
}

// Leads I, II and III agree on a PQ of 0.16 s with P amplitudes 1.0 and 0.5:
// each has the weight 1.0 + 0.5 / 2 = 1.25 and gains 1.1 x 1.25 from each of
// the two others, 4.0 in all. Lead aVR shows a larger P (3.0) with a PQ of
// 0.24 s that no lead supports. V2 shows the largest P (5.0) with a PQ of
// 0.30 s; a chest lead may vote only when its PQ leaves room for the previous
// T wave (0.30 x 250 = 75 < RR - 100 - 60), which cycle 1 cannot show and
// cycle 3's shorter RR (230) does not.
TEST(MeasurePQ, WeightedLeadVoteChoosesTheBestSupportedLead) {
  auto wa = column(12, 3);
  wa->RR(1, 2) = 230;
  std::vector<std::string> lines;
  captureTrace(*wa, lines);
  for (int ci = 1; ci <= 3; ++ci) {
    for (int n = 1; n <= 3; ++n) setP(*wa, n, ci, 1.0f, 0.5f, 0.16f);
    setP(*wa, 4, ci, 3.0f, 0.0f, 0.24f);
    setP(*wa, 8, ci, 5.0f, 0.0f, 0.30f);
  }
  MeasurePQ(*wa);
  EXPECT_FLOAT_EQ(wa->Dpq(1, 1), 0.16f);
  EXPECT_NEAR(wa->PQWeight(1, 1), 4.0, 1e-5);
  EXPECT_FLOAT_EQ(wa->Dpq(1, 2), 0.30f);
  EXPECT_NEAR(wa->PQWeight(1, 2), 5.0, 1e-5);
  EXPECT_FLOAT_EQ(wa->Dpq(1, 3), 0.16f);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ci=1  Pq=0.160 wes=4.00 по 1");  // the first of the three tied leads
  EXPECT_EQ(lines[1], "ci=2  Pq=0.300 wes=5.00 по 8");
  EXPECT_EQ(lines[2], "ci=3  Pq=0.160 wes=4.00 по 1");
}

// One lead alone with a P of 1.0 and 0.5 and a PQ of 0.16 s: its weight under
// the tremor, the atrial-wave code, the match with the lead's characteristic
// P and the nearness to the preliminary PQ. A lead with weight 0 or without a
// clear P leaves the cycle's Dpq (0.11 from the P-energy step) and weight 0.
TEST(MeasurePQ, OwnWeightOfALead) {
  struct Case {
    const char* what;
    void (*setup)(WorkArea&);
    double weight;  // 0 = no vote
  };
  const Case cases[] = {
      {"plain", [](WorkArea&) {}, 1.25},
      {"tremor 10", [](WorkArea& w) { w.Trem[1] = 10; }, 0.75},
      {"atrial-wave code 2", [](WorkArea& w) { w.P3(1, 1, 9) = 2; }, 0.95},
      {"atrial-wave code 3", [](WorkArea& w) { w.P3(1, 1, 9) = 3; }, 0.55},
      // 1.25 x 1.4 x 1.4 x (1 + 6 / 10), and the lead agrees with itself (x 2.1).
      {"matches its characteristic P",
       [](WorkArea& w) { w.PEnergySimCount[1] = 6, w.PEnergyAmp1[1] = 1.0f, w.PEnergyAmp2[1] = 0.5f; }, 8.232},
      {"characteristic P 0.3 away",
       [](WorkArea& w) { w.PEnergySimCount[1] = 6, w.PEnergyAmp1[1] = 1.3f, w.PEnergyAmp2[1] = 0.5f; },
       1.25 * 1.1 * 1.4 * 1.6 * 2.1},
      {"characteristic P of too few cycles",
       [](WorkArea& w) { w.PEnergySimCount[1] = 3, w.PEnergyAmp1[1] = 1.0f, w.PEnergyAmp2[1] = 0.5f; }, 1.25},
      {"far from the characteristic P", [](WorkArea& w) { w.PEnergySimCount[1] = 1, w.PEnergyAmp1[1] = 3.5f; }, 0},
      {"near the preliminary PQ", [](WorkArea& w) { w.PQPrelim = 0.17f, w.PQPrelimWeight = 0.5f; }, 1.875},
      {"P too small", [](WorkArea& w) { setP(w, 1, 1, 0.19f, 0.1f, 0.16f); }, 0},
      {"P below the tremor", [](WorkArea& w) { w.Trem[1] = 30; }, 0},
      {"no PQ", [](WorkArea& w) { w.C3(1, 1, 25) = 0.04f; }, 0},
      {"complex rejected", [](WorkArea& w) { w.LeadCycleClass(1, 1) = 1; }, 0},
      // A column without work cycles has no characteristic P to match (and no
      // division by its zero count).
      {"no work cycles",
       [](WorkArea& w) {
         w.WorkCycleCount[1] = 0, w.PEnergySimCount[1] = 6, w.PEnergyAmp1[1] = 1.0f, w.PEnergyAmp2[1] = 0.5f;
       },
       1.25},
  };
  for (const auto& c : cases) {
    auto wa = column(12, 1);
    wa->LeadCount = 6;  // no weak-support rule of a 12-lead record
    wa->WorkCycleCount[1] = 10;
    wa->Dpq(1, 1) = 0.11f;
    setP(*wa, 1, 1, 1.0f, 0.5f, 0.16f);
    c.setup(*wa);
    MeasurePQ(*wa);
    EXPECT_TRUE(std::isfinite(wa->PQWeight(1, 1))) << c.what;
    EXPECT_NEAR(wa->PQWeight(1, 1), c.weight, 1e-4) << c.what;
    EXPECT_FLOAT_EQ(wa->Dpq(1, 1), c.weight > 0 ? 0.16f : 0.11f) << c.what;
  }
}

// Cycle 2 of a column whose leads show no P: the P-energy step left Dpq and
// PQWeight, and the driver found P waves on the baseline (BL) or after the T
// of cycle 1 (TP). R of cycle 2 is at 350.
TEST(MeasurePQ, LongPqCandidateReplacesAWeakVote) {
  struct Case {
    const char* what;
    float dpq, weight;             // left by the P-energy step
    int blPos; float blAmp;        // baseline candidate (0 = none)
    int tpOnset, tpPos; float tpAmp;  // T-P candidate of cycle 1 (tpPos 0 = none)
    float wantDpq, wantWeight;
    int wantSource;
  };
  const Case cases[] = {
      {"baseline P 50 samples before the QRS", 0.12f, 0, 290, 3.0f, 0, 0, 0, 0.2f, 3.0f, 2},
      {"baseline replaced it: T-P not tried", 0.12f, 0, 290, 1.5f, 250, 240, 5.0f, 0.2f, 1.5f, 2},
      {"T-P onset", 0.12f, 0, 0, 0, 250, 240, 5.0f, 0.4f, 5.0f, 2},
      {"T-P position without onset", 0.12f, 0, 0, 0, 0, 240, 5.0f, 0.4f, 5.0f, 2},
      {"strong vote kept", 0.16f, 4.0f, 290, 20.0f, 0, 0, 0, 0.16f, 4.0f, 0},
      {"candidate not longer", 0.30f, 0.5f, 290, 3.0f, 0, 0, 0, 0.30f, 0.5f, 0},
      {"a second away", 0.12f, 0, 90, 3.0f, 0, 0, 0, 0.12f, 0, 0},
      {"weak vote below PAmpPreset, twice outweighed", 0.12f, 0.5f, 290, 1.2f, 0, 0, 0, 0.2f, 1.2f, 2},
      {"weak vote, not twice outweighed", 0.12f, 0.5f, 290, 0.9f, 0, 0, 0, 0.12f, 0.5f, 0},
  };
  for (const auto& c : cases) {
    auto wa = column(12, 2);
    wa->LeadCount = 6;
    wa->Dpq(1, 2) = c.dpq;
    wa->PQWeight(1, 2) = c.weight;
    wa->ColumnPBLPos(1, 2) = static_cast<std::int16_t>(c.blPos);
    wa->ColumnPBLAmp(1, 2) = c.blAmp;
    wa->ColumnPTPOnset(1, 1) = static_cast<std::int16_t>(c.tpOnset);
    wa->ColumnPPos(1, 1) = static_cast<std::int16_t>(c.tpPos);
    wa->ColumnPTPAmp(1, 1) = c.tpAmp;
    std::vector<std::string> lines;
    captureTrace(*wa, lines);
    MeasurePQ(*wa);
    EXPECT_NEAR(wa->Dpq(1, 2), c.wantDpq, 1e-6) << c.what;
    EXPECT_NEAR(wa->PQWeight(1, 2), c.wantWeight, 1e-6) << c.what;
    EXPECT_EQ(wa->PQSource(1, 2), c.wantSource) << c.what;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].find(" по P_T ") != std::string::npos, c.wantSource == 2) << lines[1];
  }
}

// A voted PQ above 0.24 s gains the amplitudes of the P waves that lie where
// it puts the P: lead I's baseline P (PQ 0.28) and lead II's P after the
// previous T (onset 72 samples before R).
TEST(MeasurePQ, LongVotedPqGainsTheBaselineAndTPWaves) {
  auto wa = column(12, 2);
  wa->LeadCount = 6;
  setP(*wa, 1, 2, 1.0f, 0.5f, 0.28f);
  wa->PAmplitudeBL(1, 2) = 20;
  wa->ExtraPPos(1, 2) = 350 - 70;
  wa->PAmplitudeTP(2, 1) = 10;
  wa->POnsetTP(2, 1) = 350 - 72;
  wa->PAmplitudeTP(3, 1) = 10;
  wa->POnsetTP(3, 1) = 350 - 90;  // 0.36 s: too far from the PQ
  MeasurePQ(*wa);
  EXPECT_FLOAT_EQ(wa->Dpq(1, 2), 0.28f);
  EXPECT_NEAR(wa->PQWeight(1, 2), 1.25 + 2.0 + 1.0, 1e-5);
}

// Ten work cycles whose three limb leads agree on one PQ: the record's PQ is
// that PQ with support 40 / 10. A PQ of 0.26 s is too long for an RR of 120
// samples (65 > 60 and 0.48 - 0.26 < 0.25), not for 150 (65 is not above 75).
TEST(MeasurePQ, RecordPqAndItsPlausibilityAgainstTheRhythm) {
  struct Case {
    float pq;
    int rr;
    float want;
  };
  const Case cases[] = {{0.26f, 120, 0.0f}, {0.26f, 150, 0.26f}, {0.16f, 120, 0.16f}, {0.30f, 250, 0.30f}};
  for (const auto& c : cases) {
    auto wa = column(12, 10);
    wa->R_R = static_cast<std::int16_t>(c.rr);
    wa->WorkCycleCount[1] = 10;
    for (int ci = 1; ci <= 10; ++ci) {
      wa->WorkCycle(1, ci) = 1;
      for (int n = 1; n <= 3; ++n) setP(*wa, n, ci, 1.0f, 0.5f, c.pq);
    }
    std::vector<std::string> lines;
    captureTrace(*wa, lines);
    MeasurePQ(*wa);
    EXPECT_FLOAT_EQ(wa->PQPrelim, c.want) << c.pq << " " << c.rr;
    EXPECT_NEAR(wa->PQPrelimWeight, 4.0, 1e-5);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("DPQ0=", 0), 0u);
    EXPECT_NE(lines.back().find("  по istl=1  ci=1 wespq=4.00"), std::string::npos) << lines.back();
  }
}

// Without a PQ, column 1's regular P after each T gives one: onset 200 samples
// after the R, the next R 50 samples later: PQ 0.2 s, support the mean weight.
TEST(MeasurePQ, LongPqEstimatedFromThePAfterTheT) {
  for (int onsetAfterR : {200, 40}) {
    auto wa = column(12, 10);
    for (int ci = 1; ci <= 9; ++ci) {
      wa->ColumnPTPOnset(1, ci) = static_cast<std::int16_t>(wa->X6(1, ci) + onsetAfterR);
      wa->ColumnPTPAmp(1, ci) = 1.0f;
    }
    MeasurePQ(*wa);
    if (onsetAfterR == 200) {
      EXPECT_FLOAT_EQ(wa->PQPrelim, 0.2f);
      EXPECT_FLOAT_EQ(wa->PQPrelimWeight, 1.0f);
    } else {
      EXPECT_EQ(wa->PQPrelim, 0.0f) << "a P within 50 samples of the R is no P after the T";
    }
  }
}

// The preliminary PQ 0.15 s of the P-energy step finds no support at all (no
// work cycles). A record of fewer than 5 leads then has no PQ, and is refused
// when more than half of column 1's cycles are bad (Eks 3 or excluded lead 1).
TEST(MeasurePQ, WeakSupportDropsThePqAndRefusesARecordOfFewLeads) {
  struct Case {
    int channels, eks3, excluded;
    bool refused;
    float pq;
  };
  const Case cases[] = {
      {3, 6, 0, true, 0.0f},  {3, 5, 0, false, 0.0f}, {3, 3, 3, true, 0.0f},
      {5, 6, 0, false, 0.15f}, {12, 6, 0, false, 0.0f},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto wa = column(c.channels, 10);
    wa->ZaklFile.rewrite(dir / "t_zakl.txt");
    wa->PQPrelim = 0.15f;
    for (int ci = 1; ci <= c.eks3; ++ci) wa->Eks(1, ci) = 3;
    for (int ci = c.eks3 + 1; ci <= c.eks3 + c.excluded; ++ci) wa->isk(1, ci) = 4;
    MeasurePQ(*wa);
    wa->ZaklFile.close();
    EXPECT_EQ(wa->AnalysisFailed, c.refused ? 1 : 0) << c.channels << " " << c.eks3;
    EXPECT_FLOAT_EQ(wa->PQPrelim, c.pq) << c.channels << " " << c.eks3;
    const auto zakl = test::readCp1251Lines(dir / "t_zakl.txt");
    if (c.refused)
      EXPECT_EQ(zakl, std::vector<std::string>{" Мало нормальных комплексов, ЭКГ не подлежит анализу "});
    else
      EXPECT_TRUE(zakl.empty());
  }
}

// The PQ range TC[0, 37..38] from the second smallest and second largest PQ of
// the work cycles, when the record's PQ is well supported (weight above 1.125
// x 12) and the P-energy step's range is wider than 0.04 s.
TEST(MeasurePQ, PqRangeOfTheRecord) {
  const std::vector<float> wide = {0.10f, 0.115f, 0.15f, 0.16f, 0.16f, 0.17f, 0.185f, 0.22f};
  const std::vector<float> narrow = {0.15f, 0.16f, 0.16f, 0.16f, 0.16f, 0.16f, 0.16f, 0.17f};
  struct Case {
    const char* what;
    const std::vector<float>* pqs;
    float weight, prelimMin2, prelimMax2;
    bool narrowP;
    float want37, want38;  // -1 = unchanged
  };
  const Case cases[] = {
      {"wide range", &wide, 40, 0.10f, 0.18f, false, 0.115f, 0.185f},
      {"the wide-P cycle left out", &wide, 40, 0.10f, 0.18f, true, 0.115f, 0.17f},
      {"preliminary range 0.03 s", &wide, 40, 0.15f, 0.18f, false, -1, -1},
      {"weak support", &wide, 10, 0.10f, 0.18f, false, -1, -1},
      {"new range too narrow", &narrow, 40, 0.10f, 0.18f, false, -1, -1},
  };
  for (const auto& c : cases) {
    auto wa = column(12, 8);
    wa->TC(0, 37) = wa->TC(0, 38) = -1;
    wa->WorkCycleCount[1] = 8;
    wa->PQMin2 = c.prelimMin2;
    wa->PQMax2 = c.prelimMax2;
    for (int ci = 1; ci <= 8; ++ci) {
      wa->WorkCycle(1, ci) = 1;
      wa->Dpq(1, ci) = (*c.pqs)[static_cast<std::size_t>(ci - 1)];
      wa->PQWeight(1, ci) = c.weight;
      wa->Dp(1, ci) = 0.09f;
    }
    if (c.narrowP) {
      wa->NarrowPDuration = 0.08f, wa->PMin2 = 0.08f, wa->PMax2 = 0.12f;
      wa->Dp(1, 8) = 0.11f;
    }
    MeasurePQ(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 37), c.want37) << c.what;
    EXPECT_FLOAT_EQ(wa->TC(0, 38), c.want38) << c.what;
    if (c.pqs == &wide && c.weight == 40) {
      EXPECT_FLOAT_EQ(wa->PQPrelim, 0.16f) << c.what;
    }
  }
}

// Column points 1 of eight cycles give P-P intervals 250, 240, 260, 183, 190,
// 250, 400. The medoid is 250; the shortest interval confirmed by another
// within 50 samples is 183 with 190: round(186.5) = 186 (halves to even). With
// cycle 5 ectopic, 183 stands alone and 240 with 250 gives 245.
TEST(MeasurePP, TypicalAndShortestInterval) {
  const int p1[] = {100, 350, 590, 850, 1033, 1223, 1473, 1873};
  for (int ectopic : {0, 5}) {
    auto wa = column(12, 8);
    for (int ci = 1; ci <= 8; ++ci) {
      wa->ColumnPoints.Point1(1, ci) = static_cast<std::int16_t>(p1[ci - 1]);
      wa->ColumnPoints.Point6(1, ci) = static_cast<std::int16_t>(p1[ci - 1] + 40);
    }
    if (ectopic) wa->Eks(1, ectopic) = 1;
    MeasurePP(*wa);
    EXPECT_EQ(wa->PPMark(1, 1), 110);
    EXPECT_EQ(wa->PPInterval(1, 4), 183);
    EXPECT_EQ(wa->PPInterval(1, 8), 0);
    EXPECT_EQ(wa->PPMean, 250);
    EXPECT_EQ(wa->PPMin, ectopic ? 245 : 186);
  }
}

TEST(MeasurePP, MarksFromTheVotedPqOrThePOnset) {
  auto wa = column(12, 4);
  wa->PQWeight(1, 1) = 7, wa->Dpq(1, 1) = 0.25f;  // 62.5 samples -> 62
  wa->PQWeight(1, 2) = 7, wa->Dpq(1, 2) = 0.75f;  // 187.5 samples -> 188
  wa->PQWeight(1, 3) = 6, wa->Dpq(1, 3) = 0.2f;    // not above 6 x PAmpPreset: point 1
  wa->PQWeight(1, 4) = 7, wa->Dpq(1, 4) = 0.2f;
  wa->ColumnPoints.Point6(1, 4) = 0;  // no R: point 1
  MeasurePP(*wa);
  EXPECT_EQ(wa->PPMark(1, 1), 100 - 62 + 10);
  EXPECT_EQ(wa->PPMark(1, 2), 350 - 188 + 10);
  EXPECT_EQ(wa->PPMark(1, 3), 560 + 10);
  EXPECT_EQ(wa->PPMark(1, 4), 810 + 10);
  EXPECT_EQ(wa->PPInterval(1, 1), 124);
}

TEST(MeasurePP, NoIntervalLeavesMeanAndMinimumZero) {
  auto wa = column(12, 3);
  for (int ci = 1; ci <= 3; ++ci) wa->ColumnPoints.Point1(1, ci) = 0;
  wa->PPMean = 7, wa->PPMin = 7;
  MeasurePP(*wa);
  EXPECT_EQ(wa->PPMean, 0);
  EXPECT_EQ(wa->PPMin, 0);
}

// The record's P duration: the strongest lead with a well repeated P wave
// (lead II, longer P and not much smaller than lead I; lead III larger but
// noisier), else the mean weighted by repetition and amplitude.
TEST(MeasurePP, RecordPDuration) {
  auto wa = column(12, 10);
  wa->WorkCycleCount[1] = 10;
  auto lead = [&](int n, int sim, float amp, float tc3, float pd, int trem) {
    wa->PEnergySimCount[n] = static_cast<std::int16_t>(sim);
    wa->PEnergyAmp1[n] = amp;
    wa->TC(n, 3) = tc3;
    wa->TC(n, 24) = pd;
    wa->Trem[n] = static_cast<std::int16_t>(trem);
  };
  lead(1, 6, 0.9f, 1.0f, 0.10f, 2);
  lead(2, 6, 0.9f, 0.9f, 0.11f, 2);
  lead(3, 6, 0.9f, 1.5f, 0.12f, 4);
  lead(8, 9, 1.5f, 3.0f, 0.13f, 0);  // a chest lead of a 12-channel record
  MeasurePP(*wa);
  EXPECT_FLOAT_EQ(wa->RecordPDuration, 0.11f);

  // No lead reaches 0.8: leads I (weight 6 x 0.5) and II (4 x 1.0) are averaged.
  auto wb = column(12, 10);
  wb->WorkCycleCount[1] = 10;
  wa.swap(wb);
  lead(1, 6, 0.5f, 0.5f, 0.10f, 0);
  lead(2, 4, 0.5f, 1.0f, 0.12f, 0);
  lead(3, 1, 0.5f, 1.0f, 0.14f, 0);  // repeated too rarely
  lead(5, 6, 0.5f, 1.0f, 0.17f, 0);  // P too long
  MeasurePP(*wa);
  EXPECT_NEAR(wa->RecordPDuration, (3.0 * 0.10 + 4.0 * 0.12) / 7.0, 1e-6);

  // Qualifying leads whose averaged complex has no P amplitude weigh nothing:
  // the duration stays 0 instead of 0 / 0.
  auto wc = column(12, 10);
  wc->WorkCycleCount[1] = 10;
  wa.swap(wc);
  lead(1, 6, 0.5f, 0.0f, 0.10f, 0);
  MeasurePP(*wa);
  EXPECT_EQ(wa->RecordPDuration, 0.0f);
}

TEST(MeasurePP, TraceLines) {
  auto wa = column(12, 3);
  wa->WorkCycleCount[1] = 3;
  wa->PEnergySimCount[1] = 2, wa->PEnergyAmp1[1] = 0.5f, wa->TC(1, 3) = 0.5f, wa->TC(1, 24) = 0.1f;
  std::vector<std::string> lines;
  captureTrace(*wa, lines);
  MeasurePP(*wa);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "n=1  har=2  Ap1=0.50  Ap2=0.00 Tc[n,3]0.50 dre=1.00  P=0.100");
  EXPECT_EQ(lines[1], "по 1 ci=0  P=0.10");
  EXPECT_EQ(lines[2], "P_Pср.=250  P_P_min=250");

  lines.clear();
  wa->StageTraceLevels[6] = 0;
  MeasurePP(*wa);
  MeasurePQ(*wa);
  EXPECT_TRUE(lines.empty());
}

// Stages 1 to 3, the P-energy step and the PQ and P-P steps over every real
// ECG: in time, inside the tables (bounds-checked in the sanitizer build), and
// no 12-lead record refused by the PQ step.
bool runRecord(const std::filesystem::path& file) {
  std::string name;
  const auto wa = test::realEcgAfterStageThree(file, &name);
  if (!wa) return false;
  const auto start = std::chrono::steady_clock::now();
  RemeasureCycles(*wa, 0);
  MeasurePEnergy(*wa);
  if (wa->AnalysisFailed) return true;
  MeasurePQ(*wa);
  if (wa->LeadCount >= 5) {
    EXPECT_EQ(wa->AnalysisFailed, 0) << name;
  }
  MeasurePP(*wa);
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) {
      EXPECT_GE(wa->Dpq(col, c), 0.0f) << name;
      EXPECT_LT(wa->Dpq(col, c), 1.0f) << name;
      EXPECT_TRUE(std::isfinite(wa->PQWeight(col, c))) << name;
    }
  EXPECT_TRUE(std::isfinite(wa->PQPrelimWeight)) << name;
  EXPECT_GE(wa->PQPrelim, 0.0f) << name;
  EXPECT_LT(wa->PQPrelim, 1.0f) << name;
  EXPECT_GE(wa->PPMean, 0) << name;
  EXPECT_LE(wa->PPMin, wa->PPMean) << name;
  EXPECT_TRUE(std::isfinite(wa->RecordPDuration)) << name;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << name;
  return true;
}

TEST(PQMeasureRealEcg, DiagnosedRecords) { test::expectMostRecordsReached(test::realEcgFiles(), runRecord); }

TEST(PQMeasureRealEcg, AnnotatedRecords) { test::expectMostRecordsReached(test::annotatedEcgFiles(), runRecord); }

}  // namespace
}  // namespace talvesk::analysis
