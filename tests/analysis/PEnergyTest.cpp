// The P waves of the work cycles: work cycles, cycle PQ, preliminary PQ and the
// characteristic P wave of each lead.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "RealEcg.h"
#include "StageFourFixtures.h"
#include "StageThreeFixtures.h"
#include "TestSupport.h"
#include "WaveMarks.h"
#include "analysis/BaselinePWave.h"
#include "analysis/CoreServices.h"
#include "analysis/CycleConduction.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/LeadComplexes.h"
#include "analysis/LeadForms.h"
#include "analysis/PEnergy.h"
#include "analysis/RecordQT.h"

namespace talvesk::analysis {
namespace {

// ---- Hand-filled columns ------------------------------------------------------

// One cycle of a hand-filled column: every lead shows the same P.
struct PCycle {
  double a1 = 1.0, a2 = 0.2;  // P amplitude components
  double pd = 0.10, pq = 0.16;  // seconds
  int rrBefore = 250;           // samples from the previous cycle's R
  int tp = 0;                   // samples from the previous T end to the P onset; 0 = T end 100 after the previous R
};

// One column of `channels` leads: the cycles' R (column point 6) from
// `firstR` on, the P onset (point 1) PQ before it, the P end (point 5) P
// duration after that, the T end (point 18 and Xt) 100 after the R; every
// cycle normal and like the reference cycle; RefTSpan 100. With the default
// cycles, cycle 1 has too little P energy to be a work cycle (the middle chest
// leads do not count in it), cycles 2.. are work cycles.
std::unique_ptr<WorkArea> pColumn(const std::vector<PCycle>& cycles, int samples = 2500, int channels = 12,
                                  int firstR = 150) {
  auto wa = test::layoutArea(channels, samples);
  const int count = static_cast<int>(cycles.size());
  wa->Cikl[1] = static_cast<std::uint8_t>(count);
  wa->R_R = 250;
  wa->RR_[1] = 250;
  wa->LeadCountCopy = static_cast<std::uint8_t>(channels);
  wa->QTNormSamples = 100;
  wa->RR(1, 0) = 250;
  wa->RR(1, count) = 250;
  int r = firstR;
  for (int ci = 1; ci <= count; ++ci) {
    const PCycle& p = cycles[static_cast<std::size_t>(ci - 1)];
    if (ci > 1) {
      r += p.rrBefore;
      wa->RR(1, ci - 1) = static_cast<std::int16_t>(p.rrBefore);
    }
    const int p1 = r - static_cast<int>(std::lrint(p.pq * 250)), p5 = p1 + static_cast<int>(std::lrint(p.pd * 250));
    wa->ColumnPoints.Point6(1, ci) = static_cast<std::int16_t>(r);
    wa->ColumnPoints.Point1(1, ci) = static_cast<std::int16_t>(p1);
    wa->ColumnPoints.Point5(1, ci) = static_cast<std::int16_t>(p5);
    wa->ColumnPoints.Point18(1, ci) = static_cast<std::int16_t>(r + 100);
    wa->Xt(1, ci) = static_cast<std::int16_t>(r + 100);
    wa->X6(1, ci) = static_cast<std::int16_t>(r);
    wa->LikeReferenceCycle(1, ci) = 1;
    if (ci > 1 && p.tp > 0) {
      wa->ColumnPoints.Point18(1, ci - 1) = static_cast<std::int16_t>(p1 - p.tp);
      wa->Xt(1, ci - 1) = static_cast<std::int16_t>(p1 - p.tp);
    }
    for (int k = 1; k <= channels; ++k) {
      const int n = wa->LeadOrder[k];
      wa->C3(n, ci, 1) = static_cast<float>(p.a1);
      wa->C3(n, ci, 2) = static_cast<float>(p.a2);
      wa->C3(n, ci, 24) = static_cast<float>(p.pd);
      wa->C3(n, ci, 25) = static_cast<float>(p.pq);
      wa->KeyPoints(n, ci, 1) = static_cast<std::int16_t>(p1);
      wa->KeyPoints(n, ci, 4) = static_cast<std::int16_t>(p1 + 10);
    }
  }
  return wa;
}

std::vector<PCycle> alike(int count, PCycle p = {}) { return std::vector<PCycle>(static_cast<std::size_t>(count), p); }

std::vector<std::string> traced(WorkArea& wa) {
  std::vector<std::string> lines;
  wa.StageTraceLevels[6] = 1;
  wa.DebugSink = [&lines](std::string_view s) { lines.emplace_back(s); };
  MeasurePEnergy(wa);
  wa.DebugSink = nullptr;
  return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Lines the run wrote to t_zakl.txt.
std::vector<std::string> zaklOf(WorkArea& wa) {
  test::TempDir dir;
  wa.ZaklFile.rewrite(dir / "t_zakl.txt");
  MeasurePEnergy(wa);
  wa.ZaklFile.close();
  return test::readCp1251Lines(dir / "t_zakl.txt");
}

TEST(PEnergy, TraceLinesCarryTheirLabels) {
  auto wa = pColumn(alike(10));
  const auto lines = traced(*wa);
  // Cycle 1: 8 leads x 1.2; cycles 2..10: 12 x 1.2.
  EXPECT_TRUE(hasLine(lines, "средняя энергия En_0=13.9"));
  EXPECT_TRUE(hasLine(lines, "9 циклов в работу  En:2=14.4  3=14.4  4=14.4  5=14.4  6=14.4  7=14.4  8=14.4  9=14.4  10=14.4  "));
  EXPECT_TRUE(hasLine(lines, "ci=1  Dpq=0.160  Dp=0.100"));
  EXPECT_TRUE(hasLine(lines, "Предварит PQ= 0.160 - 0.160     Предварит P= 0.100 - 0.100"));
  EXPECT_TRUE(hasLine(lines, " два схожих цикла ci10=2  ci20=3"));
  EXPECT_TRUE(hasLine(lines, "Отведен\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12"));
  EXPECT_TRUE(hasLine(lines, "Ap2_har\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20\t0.20"));
  EXPECT_TRUE(hasLine(lines, "DPQ0=0.160  по istl=1  ci=2 wespq=1.00"));
  EXPECT_TRUE(hasLine(lines, " Характерные Р без синхронизации по ci"));
  EXPECT_TRUE(hasLine(lines, "Отв.7  ci0=2  вес схожести dre0=9.600 число сх.циклов har=8  Ap1=1.0  Ap2=0.2  дл.P=0.100"));
  EXPECT_TRUE(hasLine(lines, "усреднено  Ap1=1.0  Ap2=0.2  P=0.100"));

  auto quiet = pColumn(alike(10));
  std::vector<std::string> none;
  quiet->DebugSink = [&none](std::string_view s) { none.emplace_back(s); };
  MeasurePEnergy(*quiet);
  EXPECT_TRUE(none.empty()) << "no trace while the sixth switch is 0";
}

// ---- Work cycles and refusal ------------------------------------------------------

TEST(PEnergy, RefusesAColumnWithTooFewWorkCycles) {
  struct Case {
    const char* what;
    std::function<void(WorkArea&)> setup;
    bool refused;
  };
  auto oneReferenceLike = [](WorkArea& wa) {
    for (int ci = 1; ci <= 10; ++ci) wa.LikeReferenceCycle(1, ci) = ci == 4 ? 1 : 0;
  };
  const Case cases[] = {
      {"ten normal cycles", [](WorkArea&) {}, false},
      {"no normal cycle", [](WorkArea& wa) { for (int ci = 1; ci <= 10; ++ci) wa.Eks(1, ci) = 4; }, true},
      {"one usable cycle", oneReferenceLike, true},
      {"one usable cycle of a paced record", [&](WorkArea& wa) { oneReferenceLike(wa); wa.PacedMode = 1; }, false},
      {"one usable cycle with a conduction finding", [&](WorkArea& wa) { oneReferenceLike(wa); wa.ConductionClass = 1; }, false},
      {"no P energy in any cycle",
       [](WorkArea& wa) {
         for (int n = 1; n <= kLeads; ++n)
           for (int ci = 1; ci <= 10; ++ci) wa.C3(n, ci, 1) = wa.C3(n, ci, 2) = 0;
       },
       true},
      {"no P energy in any cycle of a paced record",
       [](WorkArea& wa) {
         for (int n = 1; n <= kLeads; ++n)
           for (int ci = 1; ci <= 10; ++ci) wa.C3(n, ci, 1) = wa.C3(n, ci, 2) = 0;
         wa.PacedMode = 1;
       },
       false},
  };
  for (const Case& c : cases) {
    auto wa = pColumn(alike(10));
    for (int n = 1; n <= kLeads; ++n) wa->LeadComplexFlags(n, 1) = 9;
    c.setup(*wa);
    const auto zakl = zaklOf(*wa);
    EXPECT_EQ(wa->AnalysisFailed, c.refused ? 1 : 0) << c.what;
    if (!c.refused) {
      EXPECT_TRUE(zakl.empty()) << c.what;
      EXPECT_GE(wa->WorkCycleCount[1], 1) << c.what;
      continue;
    }
    ASSERT_EQ(zakl.size(), 1u) << c.what;
    EXPECT_EQ(zakl[0], " Мало нормальных комплексов, ЭКГ не подлежит анализу ") << c.what;
    EXPECT_EQ(zakl[0], analysisMessage(1));
    // Nothing after the refusal: no cycle PQ, no lead P form.
    for (int ci = 1; ci <= 10; ++ci) EXPECT_EQ(wa->Dpq(1, ci), 0.0f) << c.what;
    EXPECT_EQ(wa->LeadComplexFlags(2, 1), 9) << c.what;
  }
}

// A first R within 60 samples of the record's start is dropped, so that cycle
// never becomes a work cycle however strong its P.
TEST(PEnergy, AFirstCycleAtTheRecordStartIsNoWorkCycle) {
  for (int firstR : {59, 60}) {
    auto cycles = alike(10);
    cycles[0].a1 = 2.0;  // enough energy without the middle chest leads
    auto wa = pColumn(cycles, 2500, 12, firstR);
    MeasurePEnergy(*wa);
    ASSERT_EQ(wa->AnalysisFailed, 0);
    EXPECT_EQ(wa->ColumnPoints.Point6(1, 1), firstR < 60 ? 0 : firstR);
    EXPECT_EQ(wa->WorkCycle(1, 1), firstR < 60 ? 0 : 1) << firstR;
    EXPECT_EQ(wa->WorkCycleCount[1], firstR < 60 ? 9 : 10) << firstR;
  }
}

// One cycle with ten times the P of the others is left out of the mean energy
// in a column of more than 8 cycles, and kept in a shorter one; there the
// work cycles are only found at half the mean.
TEST(PEnergy, MeanEnergyLeavesOutAnOutlierOnlyInALongColumn) {
  struct Case {
    int cycles;
    const char* line;
    int work;
  };
  const Case cases[] = {{10, "средняя энергия En_0=13.9", 9}, {8, "средняя энергия En_0=27.3", 7}};
  for (const Case& c : cases) {
    auto cycles = alike(c.cycles);
    cycles[4].a1 = 10.0;
    auto wa = pColumn(cycles);
    const auto lines = traced(*wa);
    EXPECT_TRUE(hasLine(lines, c.line)) << c.cycles;
    EXPECT_EQ(wa->WorkCycleCount[1], c.work) << c.cycles;
    EXPECT_EQ(wa->WorkCycle(1, 5), 1);
    EXPECT_EQ(wa->WorkCycle(1, 1), 0);
  }
}

// A wave that keeps its distance to the previous T end while the RR changes
// belongs to the T: when that is common in a lead, its P parameters go.
TEST(PEnergy, PWavesLockedToThePreviousTEnd) {
  struct Case {
    const char* what;
    int arW;
    int lockedCycles;  // cycles 2.. of lead 3 whose P sits 10 samples behind the previous T end
    bool dropped;
  };
  const Case cases[] = {
      {"common pairs", 1, 11, true},
      {"common pairs, no irregular rhythm", 0, 11, false},
      {"a single pair", 1, 2, false},
  };
  for (const Case& c : cases) {
    auto cycles = alike(12);
    for (int ci = 2; ci <= 12; ++ci) cycles[static_cast<std::size_t>(ci - 1)].rrBefore = ci % 2 == 0 ? 220 : 280;
    auto wa = pColumn(cycles, 3000);
    wa->Ar_w = static_cast<std::uint8_t>(c.arW);
    for (int ci = 2; ci <= 1 + c.lockedCycles; ++ci) {
      wa->KeyPoints(3, ci, 1) = static_cast<std::int16_t>(wa->Xt(1, ci - 1) + 10);
      wa->KeyPoints(3, ci, 4) = static_cast<std::int16_t>(wa->Xt(1, ci - 1) + 25);
    }
    MeasurePEnergy(*wa);
    for (int ci = 2; ci <= 12; ++ci) {
      const bool gone = c.dropped && ci <= 1 + c.lockedCycles;
      for (int p : {1, 2, 25}) EXPECT_FLOAT_EQ(wa->C3(3, ci, p), gone ? 0.0f : wa->C3(2, ci, p)) << c.what << " cycle " << ci;
      EXPECT_FLOAT_EQ(wa->C3(3, ci, 24), 0.10f) << "the P duration stays";
    }
    EXPECT_FLOAT_EQ(wa->C3(3, 1, 1), 1.0f) << "cycle 1 has no previous T";
  }
}

// ---- Cycle PQ and the preliminary PQ ----------------------------------------------

std::vector<PCycle> withPq(const std::vector<int>& samples) {
  std::vector<PCycle> cycles;
  for (int s : samples) {
    PCycle p;
    p.pq = s / 250.0;
    cycles.push_back(p);
  }
  return cycles;
}

TEST(PEnergy, PreliminaryPqVote) {
  struct Case {
    const char* what;
    std::vector<int> pq;  // cycle PQ in samples, cycles 1..10 (cycle 1 is no work cycle)
    int winner;           // samples; 0 = none
    double weight;
  };
  const Case cases[] = {
      {"PQ 0.16 in all cycles", {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}, 40, 1.0},
      {"six against three", {40, 40, 75, 40, 75, 40, 40, 75, 40, 40}, 40, 6.0 / 9},
      {"no cycle supported by two others", {40, 25, 40, 55, 70, 85, 27, 57, 72, 87}, 0, 0},
      {"a tie goes to the closer group", {40, 38, 40, 42, 62, 62, 62, 10, 85, 85}, 62, 3.0 / 9},
  };
  for (const Case& c : cases) {
    auto wa = pColumn(withPq(c.pq));
    const auto lines = traced(*wa);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.what;
    ASSERT_EQ(wa->WorkCycleCount[1], 9) << c.what;
    EXPECT_NEAR(wa->PQPrelim, c.winner / 250.0, 1e-6) << c.what;
    EXPECT_NEAR(wa->PQPrelimWeight, c.weight, 1e-6) << c.what;
    for (int ci = 1; ci <= 10; ++ci)
      EXPECT_NEAR(wa->Dpq(1, ci), c.pq[static_cast<std::size_t>(ci - 1)] / 250.0, 1e-6) << c.what;
  }
  auto wa = pColumn(withPq({40, 38, 40, 42, 62, 62, 62, 10, 85, 85}));
  EXPECT_TRUE(hasLine(traced(*wa), "DPQ0=0.248  по istl=1  ci=5 wespq=0.33"));
  EXPECT_NEAR(wa->PQMin2, 40 / 250.0, 1e-6) << "the smallest above 0.06 s: 38 then 40";
  EXPECT_NEAR(wa->PQMax2, 85 / 250.0, 1e-6);
  EXPECT_NEAR(wa->PQMin, 38 / 250.0, 1e-6);
}

// A single-channel record takes the cycle PQ from its lead, not from the
// column points.
TEST(PEnergy, OneChannelTakesTheLeadsOwnPq) {
  auto wa = pColumn(alike(10), 2500, 1);
  for (int ci = 1; ci <= 10; ++ci) wa->C3(1, ci, 25) = 0.18f;
  MeasurePEnergy(*wa);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  EXPECT_FLOAT_EQ(wa->Dpq(1, 4), 0.18f);
  EXPECT_FLOAT_EQ(wa->PQPrelim, 0.18f);
}

// Narrow P waves that begin well behind the T while the wide ones touch it:
// the wide ones are T-P fusions and the P filter keeps to the narrow ones.
TEST(PEnergy, NarrowPWavesWhenTheWideOnesTouchTheT) {
  struct Case {
    const char* what;
    int wideTp;
    double narrowDuration, prelim, weight, duration;
  };
  const Case cases[] = {
      {"wide P 5 samples behind the T", 5, 0.06, 0.12, 0.4, 0.06},
      {"wide P 30 samples behind the T", 30, 0.0, 0.18, 0.6, 0.12},
  };
  for (const Case& c : cases) {
    std::vector<PCycle> cycles(1);
    const char* kinds = "NWNWNWNWWW";  // cycles 2..11
    for (const char* k = kinds; *k; ++k) {
      PCycle p;
      if (*k == 'N') {
        p.pq = 0.12, p.pd = 0.06, p.tp = 40;
      } else {
        p.pq = 0.18, p.pd = 0.12, p.tp = c.wideTp;
      }
      cycles.push_back(p);
    }
    auto wa = pColumn(cycles, 3000);
    MeasurePEnergy(*wa);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.what;
    ASSERT_EQ(wa->WorkCycleCount[1], 10) << c.what;
    EXPECT_NEAR(wa->NarrowPDuration, c.narrowDuration, 1e-6) << c.what;
    EXPECT_NEAR(wa->PQPrelim, c.prelim, 1e-6) << c.what;
    EXPECT_NEAR(wa->PQPrelimWeight, c.weight, 1e-6) << c.what;
    EXPECT_NEAR(wa->TC(2, 24), c.duration, 1e-6) << c.what;
    EXPECT_NEAR(wa->PDurRef[2], c.duration, 1e-6) << c.what;
  }
}

// ---- The two most similar cycles --------------------------------------------------

TEST(PEnergy, TheTwoMostSimilarCycles) {
  auto wa = pColumn(alike(10));
  for (int ci = 1; ci <= 10; ++ci) {
    wa->C3(4, ci, 25) = 0.30f;  // far from the column's PQ
    wa->C3(5, ci, 25) = 0.0f;   // no PQ of its own
  }
  MeasurePEnergy(*wa);
  for (int n = 1; n <= kLeads; ++n) {
    EXPECT_FLOAT_EQ(wa->HarValid[n], n == 4 ? 0.0f : 1.0f) << n;
    EXPECT_FLOAT_EQ(wa->Har(1, n), n == 4 ? 0.0f : 1.0f) << n;
    EXPECT_FLOAT_EQ(wa->Har(2, n), n == 4 ? 0.0f : 0.2f) << n;
  }
  // Only cycles in the first 10 s are compared.
  auto late = pColumn(alike(9), 5000, 12, 2600);
  const auto lines = traced(*late);
  ASSERT_EQ(late->AnalysisFailed, 0);
  EXPECT_TRUE(hasLine(lines, " два схожих цикла ci10=0  ci20=0"));
  for (int n = 1; n <= kLeads; ++n) EXPECT_EQ(late->HarValid[n], 0.0f) << n;
}

// ---- Characteristic P per lead ------------------------------------------------------

TEST(PEnergy, AlikePWavesMakeTheCharacteristicP) {
  struct Case {
    const char* what;
    int trem, atrialWaves, form5Cycles;
    float tc1Before;
    float tc2;
    int code7;
  };
  const Case cases[] = {
      {"form 5 in 5 of 10", 2, 0, 5, 0.5f, 0.2f, 5},
      {"form 5 in 4 of 10", 2, 0, 4, 0.5f, 0.2f, 0},
      {"tremor grade 3", 3, 0, 10, 0.5f, 0.15f, 0},
      {"atrial waves in the lead", 0, 5, 10, 0.5f, 0.3f, 0},
      {"a larger averaged amplitude is kept", 0, 0, 0, 2.0f, 0.3f, 0},
  };
  const double mean1 = (1.4 + 9 * 1.0) / 10;
  for (const Case& c : cases) {
    auto cycles = alike(10, {1.0, 0.3});
    cycles[0].a1 = 2.0;  // a work cycle too, though the middle chest leads do not count in it
    cycles[1].a1 = 1.4;  // within 0.5 of the others: averaged in
    auto wa = pColumn(cycles);
    const int n = 7;
    wa->C3(n, 1, 1) = 1.0f;
    wa->C3(n, 5, 24) = 0.08f;  // the mean duration 0.098 is below the chosen cycle's: halfway between
    wa->Trem[n] = static_cast<std::int16_t>(c.trem);
    wa->FlutterAmplitude[n] = static_cast<std::int16_t>(c.atrialWaves);
    wa->TC(n, 1) = c.tc1Before;
    wa->TC(n, 24) = 0.2f;
    for (int ci = 1; ci <= 10; ++ci) {
      wa->C3(n, ci, 17) = ci >= 2 && ci <= 4 ? 61.0f : 0.0f;
      wa->P3(n, ci, 7) = ci <= c.form5Cycles ? 5 : 1;
    }
    wa->C3(n, 3, 17) = 62.0f;  // mean of 61, 62, 61: 61.33 -> 61
    MeasurePEnergy(*wa);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.what;
    ASSERT_EQ(wa->WorkCycleCount[1], 10) << c.what;
    EXPECT_EQ(wa->PEnergySimCount[n], 9) << c.what;
    EXPECT_NEAR(wa->PEnergyAmp1[n], mean1, 1e-6) << c.what;
    EXPECT_NEAR(wa->PEnergyAmp2[n], 0.3, 1e-6) << c.what;
    EXPECT_NEAR(wa->TC(n, 1), std::max<double>(mean1, c.tc1Before), 1e-6) << c.what;
    EXPECT_NEAR(wa->TC(n, 2), c.tc2, 1e-6) << c.what << ": less a twentieth of the tremor grade";
    EXPECT_NEAR(wa->PDurRef[n], 0.099, 1e-6) << c.what;
    EXPECT_NEAR(wa->TC(n, 24), 0.099, 1e-6) << c.what << ": the P duration replaces the averaged one";
    EXPECT_FLOAT_EQ(wa->TC(n, 17), 61.0f) << c.what;
    EXPECT_EQ(wa->LeadComplexFlags(n, 7), c.code7) << c.what;
    // The lead's P form follows at once: both components of the
    // characteristic P (1.04 and 0.3) count.
    EXPECT_FLOAT_EQ(wa->TC(n, 3), std::max(wa->TC(n, 1), wa->TC(n, 2))) << c.what;
    EXPECT_EQ(wa->LeadComplexFlags(n, 1), 4) << c.what;
  }
}

// The characteristic P is the candidate cycle whose alike partners weigh most,
// each partner in cycle order: on P waves spread so that some pairs are alike
// and some not, the run picks the cycle, weight and partner count that the
// pair rules give when every cycle is weighed against every other one.
TEST(PEnergy, CharacteristicPWeighsEveryAlikePairForBothItsCycles) {
  constexpr int kCycles = 18, n = 7;
  auto wa = pColumn(alike(kCycles, {1.0, 0.3}), 5000);
  std::uint32_t seed = 2024;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int ci = 1; ci <= kCycles; ++ci) {
    wa->C3(n, ci, 1) = static_cast<float>(next(0.5, 1.6));
    wa->C3(n, ci, 2) = static_cast<float>(next(-0.2, 0.9));
    wa->C3(n, ci, 24) = static_cast<float>(next(0.07, 0.14));
    wa->C3(n, ci, 25) = ci % 5 == 0 ? 0.0f : static_cast<float>(next(0.12, 0.22));
  }
  const auto lines = traced(*wa);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  ASSERT_EQ(wa->NarrowPDuration, 0.0f);
  // The pair rules, pair by pair, over the work cycles the run chose.
  struct Candidate {
    int ci;
    double ap1, ap2, pd, pq, dpq;
  };
  std::vector<Candidate> candidates;
  for (int ci = 1; ci <= kCycles; ++ci)
    if (wa->WorkCycle(1, ci) != 0 && wa->C3(n, ci, 24) > 0)
      candidates.push_back({ci, wa->C3(n, ci, 1), wa->C3(n, ci, 2), wa->C3(n, ci, 24), wa->C3(n, ci, 25), wa->Dpq(1, ci)});
  ASSERT_GE(candidates.size(), 10u);
  int ci0 = 0, count = 0, pairs = 0, unlike = 0;
  double best = 0;
  for (const Candidate& w : candidates) {
    double g = 0;
    int similar = 0;
    for (const Candidate& l : candidates) {
      if (&l == &w) continue;
      const double dP = std::fabs(w.pd - l.pd);
      if (!(std::fabs(w.ap1 - l.ap1) < 0.6 && std::fabs(w.ap2 - l.ap2) < 0.6 && dP < 0.06)) {
        ++unlike;
        continue;
      }
      double e = (std::min(w.ap1, l.ap1) + std::min(w.ap2, l.ap2)) * (1 - 10 * dP);
      if (w.pq > 0 && l.pq > 0) {
        if (e > 0) e *= 1 - 2 * std::min(0.2, std::fabs(w.pq - w.dpq) + std::fabs(l.pq - l.dpq));
      } else if (e > 0) {
        e *= 0.1;
      }
      g += e;
      ++similar;
      ++pairs;
    }
    if ((g > best && similar >= 0.83 * count) || (g > 1.5 * best && similar >= count / 2.0) || similar > 2 * count) {
      ci0 = w.ci;
      best = g;
      count = similar;
    }
  }
  ASSERT_GT(pairs, 0);
  ASSERT_GT(unlike, 0);
  EXPECT_EQ(wa->PEnergySimCount[n], count);
  const std::string prefix = "Отв." + std::to_string(n) + "  ci0=";
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(std::stoi(line->substr(prefix.size())), ci0) << *line;
  const std::string weight = "dre0=";
  EXPECT_NEAR(std::stod(line->substr(line->find(weight) + weight.size())), best, 0.0005) << *line;
}

// Without enough alike P waves a lead keeps the plain means of its small ones.
TEST(PEnergy, UnlikePWavesKeepPlainMeans) {
  struct Case {
    const char* what;
    std::function<PCycle(int ci)> lead1;
    float amp1, amp2;
  };
  const Case cases[] = {
      {"amplitudes 0.7 apart; those of 4 and more left out",
       [](int ci) { return PCycle{0.3 + 0.7 * (ci - 1), 0.2}; }, static_cast<float>((1.0 + 1.7 + 2.4 + 3.1 + 3.8) / 5), 0.2f},
      {"durations 0.07 apart; small means count as none",
       [](int ci) { return PCycle{0.15, 0.152, 0.02 + 0.07 * (ci - 1)}; }, 0.0f, 0.152f},
  };
  for (const Case& c : cases) {
    auto wa = pColumn(alike(10));
    for (int ci = 1; ci <= 10; ++ci) {
      const PCycle p = c.lead1(ci);
      wa->C3(1, ci, 1) = static_cast<float>(p.a1);
      wa->C3(1, ci, 2) = static_cast<float>(p.a2);
      wa->C3(1, ci, 24) = static_cast<float>(p.pd);
    }
    wa->LeadComplexFlags(1, 7) = 5;
    wa->TC(1, 24) = 0.09f;
    MeasurePEnergy(*wa);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.what;
    ASSERT_EQ(wa->WorkCycleCount[1], 9) << c.what;
    EXPECT_EQ(wa->PEnergySimCount[1], 0) << c.what;
    EXPECT_NEAR(wa->PEnergyAmp1[1], c.amp1, 1e-6) << c.what;
    EXPECT_NEAR(wa->PEnergyAmp2[1], c.amp2, 1e-6) << c.what;
    EXPECT_NEAR(wa->TC(1, 1), c.amp1, 1e-6) << c.what;
    EXPECT_EQ(wa->LeadComplexFlags(1, 7), 0) << c.what;
    EXPECT_FLOAT_EQ(wa->TC(1, 24), 0.09f) << c.what << ": no characteristic P duration";
    EXPECT_EQ(wa->PDurRef[1], 0.0f) << c.what;
  }
}

// What the previous record left in the P tables is gone after the run, also
// where this record writes nothing.
TEST(PEnergy, ClearsWhatThePreviousRecordLeft) {
  auto wa = pColumn(alike(10));
  for (int ci = 1; ci <= 10; ++ci) wa->LeadCycleClass(5, ci) = 1;  // lead 5 has no P in this record
  wa->PQWeight(1, 5) = 3;
  wa->PPMark(1, 5) = 100;
  wa->PPInterval(2, 7) = 5;
  wa->PPMean = 9;
  wa->PPMin = 9;
  wa->RecordPDuration = 0.1f;
  wa->Dpq(2, 3) = 0.2f;
  wa->Dp(1, 12) = 0.1f;
  wa->WorkCycle(1, 12) = 1;
  wa->WorkCycle(2, 4) = 1;
  wa->WorkCycleCount[2] = 5;
  wa->PDurRef[5] = 0.1f;
  wa->Har(1, 5) = 1;
  wa->HarValid[5] = 1;
  wa->PEnergyAmp1[5] = 1;
  wa->PEnergySimCount[5] = 3;
  wa->PEnergyParam17[5] = 70;
  MeasurePEnergy(*wa);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  EXPECT_EQ(wa->PQWeight(1, 5), 0.0f);
  EXPECT_EQ(wa->PPMark(1, 5), 0);
  EXPECT_EQ(wa->PPInterval(2, 7), 0);
  EXPECT_EQ(wa->PPMean, 0);
  EXPECT_EQ(wa->PPMin, 0);
  EXPECT_EQ(wa->RecordPDuration, 0.0f);
  EXPECT_EQ(wa->Dpq(2, 3), 0.0f);
  EXPECT_EQ(wa->Dp(1, 12), 0.0f);
  EXPECT_EQ(wa->WorkCycle(1, 12), 0);
  EXPECT_EQ(wa->WorkCycle(2, 4), 0);
  EXPECT_EQ(wa->WorkCycleCount[2], 0);
  EXPECT_EQ(wa->PDurRef[5], 0.0f);
  EXPECT_EQ(wa->Har(1, 5), 0.0f);
  EXPECT_EQ(wa->HarValid[5], 0.0f);
  EXPECT_EQ(wa->PEnergyAmp1[5], 0.0f);
  EXPECT_EQ(wa->PEnergySimCount[5], 0);
  EXPECT_EQ(wa->PEnergyParam17[5], 0.0f);
}

// ---- Recorded and generated ECGs -------------------------------------------------------

// Stage 4 up to the P energy, in the driver's order, on a record that stages
// 1 to 3 measured: the averaged complexes, the baseline P search of the limb
// and early chest leads, the lead forms and QT. False when a step before the
// P energy refused the record.
bool upToPEnergy(WorkArea& wa) {
  RemeasureCycles(wa, 0);
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int ci = 2; ci <= cycleCount(wa, col); ++ci)
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int n = columnLead(wa, col, k);
        if (n == 0 || !limbOrEarlyChestLead(wa, n) || wa.ExtraPPos(n, ci) != 0) continue;
        FindBaselinePWave(wa, col, ci, n);
        // A wave found lies in the searched segment (its peak at most 4
        // samples outside) and stands out of the tremor.
        const int p = wa.ExtraPPos(n, ci);
        if (p == 0) continue;
        const int end = wa.ColumnPoints.Point1(col, ci) > 0 ? wa.ColumnPoints.Point1(col, ci) : wa.ColumnPoints.Point6(col, ci);
        EXPECT_GE(p, wa.Xt(col, ci - 1) + 5 - 4) << "lead " << n << " cycle " << ci;
        EXPECT_LT(p, end - 140 + 4) << "lead " << n << " cycle " << ci;
        EXPECT_GT(wa.PAmplitudeBL(n, ci), 8) << "lead " << n << " cycle " << ci;
      }
  ClassifyLeadForms(wa);
  if (wa.AnalysisFailed) return false;
  MeasureRecordQT(wa);
  if (wa.RecordQT > 0) wa.QTNormSamples = static_cast<std::int16_t>(std::lrint(wa.RecordQT * 250));
  return true;
}

TEST(PEnergy, GeneratedRecordWithPq160) {
  struct Case {
    const char* what;
    std::function<void(test::SyntheticEcgSpec&)> setup;
  };
  const Case cases[] = {
      {"regular, 20 s", [](test::SyntheticEcgSpec& s) { s.samples = 5000; }},
      {"with tremor", [](test::SyntheticEcgSpec& s) { s.samples = 5000, s.tremor = 2, s.seed = 7; }},
      {"with a ventricular premature beat",
       [](test::SyntheticEcgSpec& s) {
         s.samples = 5000;
         test::makePremature(s, 6, 0.6);
       }},
  };
  for (const Case& c : cases) {
    test::SyntheticEcgSpec spec;
    c.setup(spec);
    auto m = test::measureGenerated(spec);
    WorkArea& wa = *m->wa;
    ApproximateLeadComplexes(wa);
    ASSERT_EQ(wa.AnalysisFailed, 0) << c.what;
    ASSERT_TRUE(upToPEnergy(wa)) << c.what;
    MeasurePEnergy(wa);
    ASSERT_EQ(wa.AnalysisFailed, 0) << c.what;
    EXPECT_NEAR(wa.PQPrelim, 0.16, 0.008) << c.what;
    EXPECT_GE(wa.PQPrelimWeight, 0.9) << c.what;
    EXPECT_LE(wa.PQPrelimWeight, 1.0) << c.what;
    EXPECT_GE(wa.WorkCycleCount[1], 5 * wa.WindowCount) << c.what;
    for (int ci = 1; ci <= wa.Cikl[1]; ++ci) {
      if (!wa.WorkCycle(1, ci)) continue;
      EXPECT_EQ(wa.Eks(1, ci), 0) << c.what << " cycle " << ci;
      EXPECT_NEAR(wa.Dpq(1, ci), 0.16, 0.02) << c.what << " cycle " << ci;
    }
    // The measured leads with a clear P (0.08 mV and more): an upright P of
    // the template's duration (22 samples, the measure shortens it a little).
    for (int n : {1, 2, 8, 9, 10, 11, 12}) {
      EXPECT_GE(wa.PEnergySimCount[n], wa.WindowCount) << c.what << " lead " << n;
      EXPECT_GT(wa.PEnergyAmp1[n], 0.5) << c.what << " lead " << n;
      EXPECT_GT(wa.PDurRef[n], 0.06) << c.what << " lead " << n;
      EXPECT_LE(wa.PDurRef[n], 0.092) << c.what << " lead " << n;
      EXPECT_FLOAT_EQ(wa.TC(n, 24), wa.PDurRef[n]) << c.what << " lead " << n;
      EXPECT_GE(wa.TC(n, 1), wa.PEnergyAmp1[n]) << c.what << " lead " << n;
      EXPECT_EQ(wa.HarValid[n], 1.0f) << c.what << " lead " << n;
    }
  }
}

struct RealRun {
  bool reached = false;
  double pqPrelim = 0;
};

RealRun runRecord(const std::filesystem::path& file) {
  RealRun run;
  std::string name;
  const auto wa = test::realEcgAfterStageThree(file, &name);
  if (!wa || !upToPEnergy(*wa)) return run;
  run.reached = true;
  const auto start = std::chrono::steady_clock::now();
  wa->StageTraceLevels[6] = 1;
  wa->DebugSink = [](std::string_view) {};
  MeasurePEnergy(*wa);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
  EXPECT_EQ(wa->AnalysisFailed, 0) << name << ": a good record refused";
  run.pqPrelim = wa->PQPrelim;
  EXPECT_TRUE(wa->PQPrelim == 0 || (wa->PQPrelim > 0.05 && wa->PQPrelim < 0.6)) << name;
  EXPECT_GE(wa->PQPrelimWeight, 0.0f) << name;
  EXPECT_LE(wa->PQPrelimWeight, 1.0f) << name;
  for (int col = 1; col <= columnCount(*wa); ++col) {
    int work = 0;
    for (int ci = 1; ci <= cycleCount(*wa, col); ++ci) work += wa->WorkCycle(col, ci);
    EXPECT_EQ(work, wa->WorkCycleCount[col]) << name;
    for (int ci = 2; ci <= cycleCount(*wa, col); ++ci)
      for (int k = 1; k <= wa->ChannelCount; ++k) {
        const int n = columnLead(*wa, col, k);
        const int p = n != 0 ? wa->ExtraPPos(n, ci) : 0;
        if (p > 0) {
          EXPECT_TRUE(p > 0 && p <= wa->AnalysisSampleCount) << name;
        }
      }
  }
  for (int k = 1; k <= wa->LeadCount; ++k) {
    const int n = wa->LeadOrder[k];
    EXPECT_TRUE(wa->LeadComplexFlags(n, 7) == 0 || wa->LeadComplexFlags(n, 7) == 5) << name;
    EXPECT_GE(wa->TC(n, 1), wa->PEnergyAmp1[n]) << name;
  }
  return run;
}

// Every record that reaches the P energy: measured in time, without a refusal.
TEST(PEnergy, DiagnosedRealRecords) {
  const auto files = test::realEcgFiles();
  int reached = 0;
  for (const auto& f : files) reached += runRecord(f).reached ? 1 : 0;
  EXPECT_GT(reached, static_cast<int>(files.size()) * 3 / 4);
}

// The cardiologists' P onsets and QRS onsets give a PR interval per record: the
// preliminary PQ lies near it in most records (a loose check of the chain, not
// a target).
TEST(PEnergy, AnnotatedRealRecords) {
  const auto files = test::annotatedEcgFiles();
  int reached = 0, compared = 0, near = 0;
  for (const auto& f : files) {
    const RealRun run = runRecord(f);
    if (!run.reached) continue;
    ++reached;
    const auto marks = test::loadWaveMarks(f);
    if (!marks || run.pqPrelim == 0) continue;
    const test::LeadWaveMarks& ii = (*marks)[1];
    std::vector<int> pr;
    for (const auto& p : ii.p)
      for (const auto& q : ii.qrs)
        if (q.onset > p.onset) {
          if (q.onset - p.onset < 100) pr.push_back(q.onset - p.onset);
          break;
        }
    if (pr.empty()) continue;
    std::nth_element(pr.begin(), pr.begin() + static_cast<long>(pr.size() / 2), pr.end());
    ++compared;
    if (std::fabs(run.pqPrelim - pr[pr.size() / 2] / 250.0) < 0.04) ++near;
  }
  EXPECT_GT(reached, static_cast<int>(files.size()) * 3 / 4);
  EXPECT_GE(near, compared * 3 / 4) << near << " of " << compared;
}

}  // namespace
}  // namespace talvesk::analysis
