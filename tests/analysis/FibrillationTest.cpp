// Atrial fibrillation and flutter: the rhythm kind of the record from its
// intervals, P waves and atrial waves, on work areas filled as the earlier
// stages leave them; then the routine over every real ECG after stages 1 to 3.

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "RealEcg.h"
#include "StageFourFixtures.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/Fibrillation.h"
#include "analysis/LeadComplexes.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {
namespace {

// One column of 12 leads whose cycle c has the interval iv[c - 1] before it
// and iv[c] after it (Cikl = iv.size() - 1). Arit marks an interval 10 %
// below the mean 1 and 10 % above it 8; the rates follow the intervals.
std::unique_ptr<WorkArea> rhythm(const std::vector<int>& iv, int age = 40, int samples = 2500) {
  auto wa = test::layoutArea(12, samples);
  const int cycles = static_cast<int>(iv.size()) - 1;
  wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
  wa->PatientAge = static_cast<std::int16_t>(age);
  for (int k = 0; k <= cycles; ++k) wa->RR(1, k) = static_cast<std::int16_t>(iv[static_cast<std::size_t>(k)]);
  const double mean = std::accumulate(iv.begin() + 1, iv.end() - 1, 0.0) / (cycles - 1);
  int pos = 100, lo = 32000, hi = 0;
  for (int c = 1; c <= cycles; ++c) {
    wa->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(pos);
    pos += iv[static_cast<std::size_t>(c)];
    const int rp = iv[static_cast<std::size_t>(c - 1)];
    wa->Arit(1, c) = rp < 0.9 * mean ? 1 : (rp > 1.1 * mean ? 8 : 0);
    lo = std::min(lo, rp), hi = std::max(hi, rp);
  }
  wa->R_R = roundToSmallInt(mean);
  wa->RR_[1] = wa->R_R;
  wa->NormalRR = wa->R_R;
  wa->Css = roundToSmallInt(15000.0 / mean);
  wa->micss = roundToSmallInt(15000.0 / hi);
  wa->macss = roundToSmallInt(15000.0 / lo);
  wa->TC(0, 29) = 0.36f;
  return wa;
}

std::vector<int> regular(int rr, int cycles) { return std::vector<int>(static_cast<std::size_t>(cycles + 1), rr); }

// A steady upright P 0.16 s before every QRS in every lead.
void sinusP(WorkArea& wa) {
  for (int n = 1; n <= kLeads; ++n) {
    wa.TC(n, 1) = wa.TC(n, 3) = 1.0f;
    wa.TC(n, 25) = wa.C3(n, 0, 25) = 0.16f;
    wa.PEnergyAmp1[n] = 1.0f;
    wa.LeadComplexFlags(n, 1) = 1;
    for (int c = 1; c <= wa.Cikl[1]; ++c) {
      wa.C3(n, c, 1) = wa.C3(n, c, 3) = 1.0f;
      wa.C3(n, c, 24) = 0.1f;
      wa.C3(n, c, 25) = 0.16f;
      wa.C3(n, c, 29) = 0.36f;
      wa.P3(n, c, 1) = 1;
      wa.KeyPoints(n, c, 1) = static_cast<std::int16_t>(wa.ColumnPoints.Point6(1, c) - 40);
    }
  }
  for (int c = 1; c <= wa.Cikl[1]; ++c) wa.Dpq(1, c) = 0.16f;
  wa.PQPrelim = 0.16f;
  wa.PQPrelimWeight = 5.0f;
  wa.P_energ = 24.0f;
  wa.PAmpSumNoFlutter = 24.0f;
}

// No P wave; small atrial waves in every lead, marked as such (code 3) in
// leads I, II, III and V1.
void atrialWaves(WorkArea& wa) {
  for (int n = 1; n <= kLeads; ++n) {
    wa.TC(n, 1) = wa.TC(n, 3) = 0.3f;
    for (int c = 1; c <= wa.Cikl[1]; ++c)
      if (n <= 3 || n == 7) wa.P3(n, c, 9) = 3;
  }
  wa.P_energ = 1.0f;
  wa.PAmpSumNoFlutter = 0.5f;
}

const std::vector<int> kFibrillationRR = {150, 120, 220, 150, 240, 130, 200, 170, 260, 140, 190, 115, 230, 160, 210, 125};
const std::vector<int> kSinusArrhythmiaRR = {230, 200, 215, 230, 245, 260, 245, 230, 215, 200, 215, 230};

std::unique_ptr<WorkArea> fibrillation(int age = 40) {
  auto wa = rhythm(kFibrillationRR, age);
  atrialWaves(*wa);
  return wa;
}

// Flutter waves of the given rate, every second one conducted (QRS 100 samples apart).
std::unique_ptr<WorkArea> flutter(int rate, int age = 40) {
  auto wa = rhythm(regular(100, 24), age);
  atrialWaves(*wa);
  wa->FlutterRate = static_cast<std::int16_t>(rate);
  wa->trepet = 40;
  wa->FlutterAmplitudeMax = 20;
  return wa;
}

TEST(Fibrillation, IrregularRhythmWithoutPButWithAtrialWavesIsFibrillation) {
  auto wa = fibrillation();
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->Ar[9], 1);
  EXPECT_EQ(wa->SummaryCodes[6], 9);
  EXPECT_EQ(wa->SummaryCodes[9], 3);
  EXPECT_EQ(wa->Ar_w, 1);
  EXPECT_EQ(wa->Amerc, 0);
  EXPECT_GT(wa->FibEvidence, 0.0f);
  EXPECT_EQ(wa->FibCounterEvidence, 0.0f);
  EXPECT_GT(wa->FibWaveCycles, 0);
  // No PQ or P is given for fibrillation.
  EXPECT_EQ(wa->TC(0, 25), 0.0f);
  EXPECT_EQ(wa->TC(0, 24), 0.0f);
}

TEST(Fibrillation, SinusArrhythmiaWithPBeforeEveryQrsIsNotFibrillation) {
  auto wa = rhythm(kSinusArrhythmiaRR);
  sinusP(*wa);
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->Amerc, 12);
  EXPECT_FLOAT_EQ(wa->AmercPSum, 12.0f);
  EXPECT_EQ(wa->Ar[9], 0);
  EXPECT_EQ(wa->SummaryCodes[6], 1);  // irregular rhythm
  EXPECT_EQ(wa->SummaryCodes[9], 2);
  EXPECT_GT(wa->FibCounterEvidence, 0.0f);
  EXPECT_EQ(wa->FibEvidence, 0.0f);
  EXPECT_FLOAT_EQ(wa->TC(0, 25), 0.16f);
}

TEST(Fibrillation, FlutterTwoToOneGivesTheAtrialRateAndTheConductionRatio) {
  auto wa = flutter(300);
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->SummaryCodes[6], 12);  // flutter with regular conduction
  EXPECT_FLOAT_EQ(wa->TC(0, 36), 300.0f);
  EXPECT_EQ(wa->SummaryCodes[34], 2);
}

TEST(Fibrillation, FlutterWaveRateBoundaryBetweenAtrialTachycardiaAndFlutter) {
  struct Case {
    bool byLeadCodes;  // flutter shown by the leads' atrial-wave codes instead of the wave sums
    int rate, kind;
  };
  const Case cases[] = {{false, 150, 14}, {false, 151, 12}, {true, 150, 14}, {true, 151, 3}};
  for (const auto& c : cases) {
    auto wa = c.byLeadCodes ? rhythm(regular(100, 24), 10) : flutter(c.rate);
    if (c.byLeadCodes) {
      wa->FlutterRate = static_cast<std::int16_t>(c.rate);
      for (int n : {2, 3}) {
        wa->LeadComplexFlags(n, 9) = 5;
        wa->TC(n, 1) = wa->TC(n, 3) = 0.5f;
      }
    }
    AnalyseFibrillation(*wa);
    EXPECT_EQ(wa->SummaryCodes[6], c.kind) << c.byLeadCodes << " " << c.rate;
    if (c.kind == 14) {
      EXPECT_FLOAT_EQ(wa->TC(0, 36), 150.0f);
    }
  }
}

TEST(Fibrillation, PatientsUnderSixteenAreNotScored) {
  for (int age : {15, 16}) {
    auto wa = fibrillation(age);
    AnalyseFibrillation(*wa);
    EXPECT_EQ(wa->SummaryCodes[6], age < 16 ? 1 : 9) << age;
    EXPECT_EQ(wa->FibCycles > 0, age >= 16) << age;
  }
  // The flutter tests still apply.
  auto wa = flutter(300, 10);
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->FibCycles + wa->FibWaveCycles, 0);
  EXPECT_EQ(wa->SummaryCodes[6], 12);
}

TEST(Fibrillation, RecordPqAndP) {
  struct Case {
    float pq, prelim, pDuration;
    float wantPq, wantP;
  };
  const Case cases[] = {
      {0.11f, 0.16f, 0.0f, 0.112f, 0.0f},    // a short PQ is lengthened by 2 ms
      {0.111f, 0.16f, 0.0f, 0.111f, 0.0f},   // above 0.11 s it stays
      {0.0f, 0.1534f, 0.0f, 0.153f, 0.0f},   // none measured: the preliminary PQ to 1 ms
      {0.0f, 0.3125f, 0.0f, 0.312f, 0.0f},   // 312.5 ms rounds to 312 (halves to even)
      {0.09f, 0.16f, 0.1f, 0.092f, 0.09f},   // P no longer than PQ
      {0.16f, 0.16f, 0.1f, 0.16f, 0.1f},
  };
  for (const auto& c : cases) {
    auto wa = rhythm(regular(250, 9));
    sinusP(*wa);
    wa->TC(0, 25) = c.pq;
    wa->PQPrelim = c.prelim;
    wa->RecordPDuration = c.pDuration;
    AnalyseFibrillation(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 25), c.wantPq) << c.pq << " " << c.prelim;
    EXPECT_FLOAT_EQ(wa->TC(0, 24), c.wantP) << c.pq << " " << c.prelim;
    EXPECT_EQ(wa->SummaryCodes[6], 0);
  }
}

TEST(Fibrillation, RhythmKindIsTheHighestFinding) {
  struct Case {
    std::vector<int> set;
    int before, kind;
  };
  const Case cases[] = {
      {{3, 9}, 0, 9},
      {{15}, 0, 15},
      {{15}, 7, 7},   // 15 replaces only a kind below 6
      {{15}, 5, 15},
      {{15, 9}, 0, 9},
      {{1, 6}, 0, 6},
      {{}, 4, 4},     // nothing set: unchanged
  };
  for (const auto& c : cases) {
    auto wa = rhythm(regular(250, 9));
    sinusP(*wa);
    for (int i : c.set) wa->Ar[i] = 1;
    wa->SummaryCodes[6] = static_cast<std::int16_t>(c.before);
    AnalyseFibrillation(*wa);
    EXPECT_EQ(wa->SummaryCodes[6], c.kind) << c.before << " " << c.set.size();
  }
}

TEST(Fibrillation, SteadyPLeads) {
  struct Case {
    const char* what;
    float leadP;       // TC[n, 3] and the cycles' P
    bool alternating;  // every other cycle a small P with a long PQ
    int steady;
  };
  const Case cases[] = {{"steady", 1.0f, false, 12}, {"small P", 0.3f, false, 0}, {"changing P", 1.0f, true, 0}};
  for (const auto& c : cases) {
    auto wa = rhythm(regular(250, 9));
    sinusP(*wa);
    for (int n = 1; n <= kLeads; ++n) {
      wa->TC(n, 1) = wa->TC(n, 3) = c.leadP;
      for (int ci = 1; ci <= wa->Cikl[1]; ++ci) {
        const bool odd = c.alternating && ci % 2 == 1;
        wa->C3(n, ci, 1) = wa->C3(n, ci, 3) = odd ? 0.3f : c.leadP;
        wa->C3(n, ci, 25) = odd ? 0.26f : 0.16f;
      }
    }
    CountSteadyPLeads(*wa);
    EXPECT_EQ(wa->Amerc, c.steady) << c.what;
  }
}

TEST(Fibrillation, TwoPeriodsOfShorteningBeforeAPauseAtTheLastCycles) {
  // 240 cycles of 62 samples; the second period ends at the record's last
  // cycle. A third pattern ends in a cycle marked premature.
  for (int periods : {1, 2}) {
    std::vector<int> iv = regular(62, 240);
    for (int end : {60, 120, 240}) {
      if (periods == 1 && end == 120) continue;
      iv[static_cast<std::size_t>(end - 3)] = 62;
      iv[static_cast<std::size_t>(end - 2)] = 40;
      iv[static_cast<std::size_t>(end - 1)] = 18;
      iv[static_cast<std::size_t>(end)] = 90;
    }
    auto wa = rhythm(iv, 40, 15000);
    sinusP(*wa);
    for (int c = 1; c <= 240; ++c) wa->Arit(1, c) = 0;
    wa->Arit(1, 120) = wa->Arit(1, 240) = 5;
    wa->Eks(1, 60) = 1, wa->Arit(1, 60) = 1;
    wa->SvGrade = 1;
    AnalyseFibrillation(*wa);
    EXPECT_EQ(wa->Ar[11], periods == 2 ? 2 : 0) << periods;
    EXPECT_EQ(wa->SummaryCodes[6], periods == 2 ? 11 : 1) << periods;
    // The premature mark inside the pattern is removed only with two periods.
    EXPECT_EQ(wa->Eks(1, 60), periods == 2 ? 0 : 1) << periods;
  }
}

// A long record of two columns whose intervals alternate by 45 samples: more
// than 255 irregular intervals must still count as irregular.
TEST(Fibrillation, ManyIrregularIntervalsStayIrregular) {
  std::vector<int> iv;
  for (int k = 0; k <= 130; ++k) iv.push_back(k % 2 ? 195 : 150);
  auto wa = rhythm(iv, 40, 5000);
  wa->ColumnCount = 2;
  wa->ChannelCount = 6;
  wa->DetectionPresets = detectionPresetsFor(6);
  wa->Cikl[2] = wa->Cikl[1];
  for (int c = 0; c <= 130; ++c) wa->RR(2, c) = wa->RR(1, c);
  for (int c = 1; c <= 130; ++c) {
    wa->Arit(1, c) = wa->Arit(2, c) = 0;
    wa->ColumnPoints.Point6(2, c) = wa->ColumnPoints.Point6(1, c);
  }
  sinusP(*wa);
  AnalyseFibrillation(*wa);  // 2 x 128 irregular intervals
  EXPECT_EQ(wa->Ar_, 1);
  EXPECT_EQ(wa->Ar_w, 0);
}

// No two normal cycles in a row: every normal cycle follows a ventricular
// one, which follows a supraventricular one (N S V N S V ...). The long pairs
// of intervals before the normal cycles count as irregular, but once no
// interval between two normal cycles is found, their irregularity codes set
// the flag to 1 instead: five counted intervals would otherwise be taken for
// frequent irregular premature beats and make the rhythm markedly irregular.
TEST(Fibrillation, WithoutTwoNormalCyclesInARowIrregularityIsAFlag) {
  std::vector<int> iv = {180};
  for (int k = 1; k <= 17; ++k) iv.push_back(k % 3 == 1 ? 70 : (k % 3 == 2 ? 200 : 180));
  auto wa = rhythm(iv);
  wa->R_R = 100;
  for (int c = 1; c <= 17; ++c) {
    const bool normal = c % 3 == 1;
    wa->Eks(1, c) = normal ? 0 : (c % 3 == 2 ? 1 : 4);
    wa->Arit(1, c) = normal ? 8 : 1;
  }
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->Ar_, 1);
  EXPECT_EQ(wa->Ar_w, 0);
  EXPECT_EQ(wa->SummaryCodes[9], 2);
  EXPECT_EQ(wa->R_R, 100);  // no interval between two normal cycles to take it from
}

// The decision of the scores is cleared for want of atrial evidence only when
// there is none at all (no flutter waves, a quiet record, a weak PQ vote, a
// regular rhythm and little fibrillation evidence), not whenever the PQ vote
// is too strong for the direct finding.
TEST(Fibrillation, TheDecisionIsClearedOnlyWithoutAnyAtrialEvidence) {
  {
    // Atrial waves give PQ votes of their own: a vote of 0.5 leaves the
    // decision standing.
    auto wa = fibrillation();
    wa->PQPrelimWeight = 0.5f;
    AnalyseFibrillation(*wa);
    EXPECT_EQ(wa->Ar[9], 1);
    EXPECT_EQ(wa->SummaryCodes[6], 9);
  }
  {
    // A regular fast rhythm without P waves whose rate varied in the earlier
    // stages: one lead barely above zero gives the only evidence (16 cycles
    // x 0.025), the PQ vote is weak, nothing else speaks for the atria.
    auto wa = rhythm(regular(140, 17));
    wa->micss = 90;
    wa->macss = 125;
    wa->TC(1, 1) = wa->TC(1, 3) = 0.05f;
    wa->PQPrelimWeight = 0.2f;
    wa->Ar[2] = 1;  // a possible migration of the earlier steps
    AnalyseFibrillation(*wa);
    EXPECT_GT(wa->FibEvidence, 0.0f);
    EXPECT_LT(wa->FibEvidence, 1.0f);
    EXPECT_EQ(wa->FibCounterEvidence, 0.0f);
    EXPECT_EQ(wa->Ar[9], 0);
    EXPECT_EQ(wa->Ar[2], 0);
    EXPECT_NE(wa->SummaryCodes[6], 9);
  }
}

TEST(Fibrillation, NoAtrialRhythmIsJudgedWithoutStrongPWaves) {
  // Varying conduction, but no pair of cycles with a strong P: no finding of
  // migration from the P-P regularity.
  auto wa = rhythm(kSinusArrhythmiaRR, 10);
  sinusP(*wa);
  wa->ConductionState = 1;
  AnalyseFibrillation(*wa);
  EXPECT_EQ(wa->Ar_, 1);
  EXPECT_EQ(wa->Ar[2], 0);
  EXPECT_EQ(wa->SummaryCodes[6], 1);
}

TEST(Fibrillation, TraceLinesWithTheSixthSwitch) {
  for (int level : {0, 1}) {
    auto wa = fibrillation();
    std::vector<std::string> lines;
    wa->DebugSink = [&](std::string_view l) { lines.emplace_back(l); };
    wa->StageTraceLevels[6] = static_cast<std::int16_t>(level);
    AnalyseFibrillation(*wa);
    if (level == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    const auto has = [&](const std::string& start) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("istl=1 Arit:"));
    EXPECT_TRUE(has("ek_=0  Ar_w=1  Ar_=1  ci0=13  Amerc=0"));
    EXPECT_TRUE(has("ci=2 Мерц="));
    EXPECT_TRUE(has("Ме="));
    EXPECT_TRUE(has(" по окончании "));
    EXPECT_EQ(lines.back(), "Ar    0   1   0   0   0   0   0   0   0   1   0   0   0   0   0   0");
  }
}

// Every real ECG after stages 1 to 3: the routine ends in time, stays inside
// its tables (bounds-checked in the sanitizer build) and leaves codes in range.
bool runRecord(const std::filesystem::path& file) {
  std::string name;
  const auto wa = test::realEcgAfterStageThree(file, &name);
  if (!wa) return false;
  RemeasureCycles(*wa, 0);
  const auto start = std::chrono::steady_clock::now();
  AnalyseFibrillation(*wa);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << name;
  EXPECT_GE(wa->SummaryCodes[6], 0) << name;
  EXPECT_LE(wa->SummaryCodes[6], 15) << name;
  EXPECT_TRUE(wa->SummaryCodes[34] == 0 || wa->SummaryCodes[34] == 2 || wa->SummaryCodes[34] == 3) << name;
  EXPECT_LE(wa->SummaryCodes[9], 3) << name;
  EXPECT_LE(wa->Ar_, 1) << name;
  EXPECT_GE(wa->TC(0, 36), 0.0f) << name;
  EXPECT_LE(wa->Amerc, wa->LeadCount) << name;
  for (int col = 1; col <= columnCount(*wa); ++col)
    for (int c = 1; c <= cycleCount(*wa, col); ++c) EXPECT_LE(wa->Eks(col, c), 11) << name;
  return true;
}

TEST(FibrillationRealEcg, DiagnosedRecords) { test::expectMostRecordsReached(test::realEcgFiles(), runRecord); }

TEST(FibrillationRealEcg, AnnotatedRecords) { test::expectMostRecordsReached(test::annotatedEcgFiles(), runRecord); }

}  // namespace
}  // namespace talvesk::analysis
