// The R-vertex search: one column cycle per beat on synthetic records, the
// merge distance, the search-back, the refusal of a record without complexes,
// hostile signals, and the real ECGs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "PreparationFixtures.h"
#include "TestSupport.h"
#include "analysis/ColumnPrep.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/RVertices.h"

namespace talvesk::analysis {
namespace {

using test::preparedArea;
using test::rhythmAt;

// Leads whose complexes are dominated by an R wave at the template's R
// position (offset 10): I, II, III, aVF, V4, V5, V6.
constexpr int kRDominantLeads[] = {1, 2, 3, 6, 10, 11, 12};

bool inColumn(const WorkArea& wa, int column, int lead) {
  for (int k = 1; k <= wa.ChannelCount; ++k)
    if (wa.LeadOrder[(column - 1) * wa.ChannelCount + k] == lead) return true;
  return false;
}

// Every beat of the ECG is exactly one cycle of each column, in order, and the
// R vertex of every R-dominant lead of the column lies within 2 samples of the
// beat's true R.
void expectOneVertexPerBeat(const WorkArea& wa, const test::SyntheticEcg& ecg) {
  ASSERT_EQ(wa.AnalysisFailed, 0);
  for (int column = 1; column <= wa.ColumnCount; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    ASSERT_EQ(wa.Cikl[column], ecg.beats.size());
    for (int ci = 1; ci <= wa.Cikl[column]; ++ci) {
      const auto& truth = ecg.leadBeats[static_cast<std::size_t>(ci - 1)];
      for (int lead : kRDominantLeads) {
        if (!inColumn(wa, column, lead)) continue;
        const int r = truth[static_cast<std::size_t>(lead - 1)].rPeak;
        EXPECT_NEAR(wa.R(lead, ci), r, 2) << "lead " << lead << " cycle " << ci;
      }
    }
  }
}

enum class Noise { Clean, Tremor, Mains, Drift, All };

struct RhythmCase {
  int channels;
  int rate;
  Noise noise;
};
void PrintTo(const RhythmCase& c, std::ostream* os) { *os << c.channels << " channels, " << c.rate << " per minute, noise " << static_cast<int>(c.noise); }

std::string caseName(const ::testing::TestParamInfo<RhythmCase>& info) {
  static const char* const kNoise[] = {"Clean", "Tremor", "Mains", "Drift", "All"};
  const auto& c = info.param;
  return std::to_string(c.channels) + "ch_" + std::to_string(c.rate) + "bpm_" + kNoise[static_cast<int>(c.noise)];
}

class RVerticesOnRhythms : public ::testing::TestWithParam<RhythmCase> {};

TEST_P(RVerticesOnRhythms, OneVertexPerBeatAtTheTrueR) {
  const auto& c = GetParam();
  auto spec = rhythmAt(c.rate);
  spec.seed = static_cast<std::uint32_t>(c.rate * 13 + c.channels);
  if (c.noise == Noise::Tremor || c.noise == Noise::All) spec.tremor = 5;
  if (c.noise == Noise::Mains || c.noise == Noise::All) spec.mains = 20;
  if (c.noise == Noise::Drift || c.noise == Noise::All) spec.drift = 60;
  const auto ecg = test::generateSyntheticEcg(spec);
  auto wa = preparedArea(ecg, c.channels);
  // The column preparation's own search (mode 0) ...
  expectOneVertexPerBeat(*wa, ecg);
  // ... and stage 1's search on the prepared signal (mode 1).
  for (int column = 1; column <= wa->ColumnCount; ++column) FindRVertices(*wa, 1, column);
  expectOneVertexPerBeat(*wa, ecg);
}

std::vector<RhythmCase> rhythmCases() {
  std::vector<RhythmCase> cases;
  for (int channels : {1, 6, 12})
    for (int rate : {50, 60, 90, 150})
      for (Noise noise : {Noise::Clean, Noise::Tremor, Noise::Mains, Noise::Drift, Noise::All})
        cases.push_back({channels, rate, noise});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RVerticesOnRhythms, ::testing::ValuesIn(rhythmCases()), caseName);

TEST(RVertices, PrematureBeatsAndPausesAreFound) {
  auto spec = rhythmAt(70);
  test::makePremature(spec, 3, 0.6);
  test::makePremature(spec, 7, 0.7, test::BeatKind::SupraventricularPremature);
  test::makePause(spec, 9, 150);
  const auto ecg = test::generateSyntheticEcg(spec);
  auto wa = preparedArea(ecg, 12);
  ASSERT_EQ(wa->Cikl[1], ecg.beats.size());
  for (int ci = 1; ci <= wa->Cikl[1]; ++ci)
    EXPECT_NEAR(wa->ColumnVertexPos[ci], ecg.beats[static_cast<std::size_t>(ci - 1)].rPeak, 8) << "cycle " << ci;
}

// Two channels: lead I, and lead II holding lead I shifted by `shift` samples.
std::unique_ptr<WorkArea> shiftedPair(int shift) {
  const auto ecg = test::generateSyntheticEcg(rhythmAt(60));
  auto record = test::recordFrom(ecg);
  record.LeadList[0] = 2;
  for (int i = 1; i <= ecg.samples; ++i) record.sample(2, i) = i > shift ? ecg.sample(1, i - shift) : 0;
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  return wa;
}

TEST(RVertices, LeadsAgreeWithinThirtyNineSamples) {
  auto near = shiftedPair(39);
  ASSERT_EQ(near->AnalysisFailed, 0);
  ASSERT_GE(near->Cikl[1], 8);
  for (int ci = 1; ci <= near->Cikl[1]; ++ci) {
    ASSERT_GT(near->R(1, ci), 0);
    EXPECT_EQ(near->R(2, ci) - near->R(1, ci), 39) << "cycle " << ci;
  }
  // Forty samples apart no lead agrees with the other, and two channels
  // need one agreeing lead: no column cycle forms.
  auto apart = shiftedPair(40);
  EXPECT_EQ(apart->AnalysisFailed, 0);
  EXPECT_EQ(apart->Cikl[1], 0);
  EXPECT_EQ(apart->QsListCount[1], 0);
}

TEST(RVertices, SearchBackFindsAVertexMissedInOneLead) {
  const auto ecg = test::generateSyntheticEcg(rhythmAt(60));
  auto record = test::recordFrom(ecg);
  // In V5 the fifth complex is a fifth of its size (too small for the lead's
  // reference swing), and the seventh is missing altogether.
  const auto& small = ecg.beats[4];
  const auto& gone = ecg.beats[6];
  for (int i = small.qrsOnset - 2; i <= small.qrsEnd + 2; ++i) record.sample(11, i) = static_cast<std::int16_t>(record.sample(11, i) / 5);
  for (int i = gone.qrsOnset - 2; i <= gone.qrsEnd + 2; ++i) record.sample(11, i) = 0;
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());

  ASSERT_EQ(wa->Cikl[1], ecg.beats.size());
  EXPECT_EQ(wa->QsListCount[11], wa->Cikl[1]);
  EXPECT_NEAR(wa->R(11, 5), small.rPeak, 2);  // found again by the search-back
  EXPECT_EQ(wa->R(11, 7), 0);                 // an entry without a vertex
  EXPECT_EQ(wa->VertexCycle(11, 7), 7);
  EXPECT_EQ(wa->VertexRefSwing[11], 0);  // searched without size rejection
  EXPECT_GT(wa->VertexRefSwing[10], 0);  // V4 needed no search-back
  for (int ci : {4, 6, 8}) EXPECT_NEAR(wa->R(11, ci), ecg.beats[static_cast<std::size_t>(ci - 1)].rPeak, 2);
}

// The search-back of a lead's missing vertex runs in the mode of the calling
// search: in mode 1 (stage 1) an earlier, higher r just before the complex's
// onset is its vertex, in mode 0 the apex the scan met.
struct SearchBackModeCase {
  std::string name;
  int mode;
  int earlierHeight;  // of the r before the notch; the apex after it is 25 high
  bool earlierTaken;
};

class SearchBackMode : public ::testing::TestWithParam<SearchBackModeCase> {};

TEST_P(SearchBackMode, TheEarlierRRuleFollowsTheCaller) {
  const SearchBackModeCase& c = GetParam();
  const auto ecg = test::generateSyntheticEcg(rhythmAt(60));
  auto record = test::recordFrom(ecg);
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  // V5's fifth complex becomes small (no vertex of the full scan) and double:
  // an r rising steeply to its top, a fall to a notch right at the start of
  // the search-back's window, and a lower apex after it.
  const auto& beat = ecg.beats[4];
  const int y0 = wa->EcgSamples(11, beat.qrsOnset - 40);
  for (int i = beat.qrsOnset - 40; i <= beat.qrsEnd + 2; ++i) wa->EcgSamples(11, i) = static_cast<std::int16_t>(y0);
  auto ramp = [&](int x0, int v0, int x1, int v1) {
    for (int x = x0; x <= x1; ++x) wa->EcgSamples(11, x) = static_cast<std::int16_t>(y0 + v0 + (v1 - v0) * (x - x0) / (x1 - x0));
  };
  const int notch = beat.rPeak - 24, earlier = notch - 4, apex = notch + 8;
  ramp(earlier - 8, 0, earlier, c.earlierHeight);
  ramp(earlier, c.earlierHeight, notch, 0);
  ramp(notch, 0, apex, 25);
  ramp(apex, 25, apex + 6, 0);

  FindRVertices(*wa, c.mode, 1);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  ASSERT_EQ(wa->ColumnVertexPos[5], beat.rPeak);  // the window starts 25 before it
  EXPECT_EQ(wa->VertexRefSwing[11], 0);           // found by the search-back
  EXPECT_EQ(wa->R(11, 5), c.earlierTaken ? earlier : apex);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchBackMode,
                         ::testing::Values(SearchBackModeCase{"StageOneTakesTheEarlierR", 1, 40, true},
                                           SearchBackModeCase{"StageOneWithoutAClearRiseKeepsTheApex", 1, 30, false},
                                           SearchBackModeCase{"ModeZeroKeepsTheApex", 0, 40, false}),
                         [](const auto& info) { return info.param.name; });

// A minimal stage 1: the R-vertex search of every column, and its refusal.
void vertexStage(WorkArea& wa) {
  for (int column = 1; column <= wa.ColumnCount; ++column) {
    FindRVertices(wa, 1, column);
    if (wa.AnalysisFailed) {
      ReportRVertexRefusal(wa);
      return;
    }
  }
}

std::vector<std::string> measuredLines(AnalysisRecord record) {
  test::TempDir dir;
  auto wa = makeWorkArea();
  wa->DataPath = dir.path();
  AnalysisStages stages = test::preparationStages();
  stages.DetectCycles = vertexStage;
  LoadAnalysisRecord(*wa, record, true, false, stages);
  RunMeasurement(*wa, stages);
  return test::readCp1251Lines(dir / "t_zakl.txt");
}

TEST(RVertices, RecordWithoutComplexesIsRefusedWithAReason) {
  const std::vector<std::string> refusal = {"1", " Мало нормальных комплексов, ЭКГ не подлежит анализу ", "2", "Отказ"};
  EXPECT_EQ(measuredLines(test::flatRecord(12, 10, 0)), refusal);
  EXPECT_EQ(measuredLines(test::flatRecord(12, 10, -32000)), refusal);  // leads off
  EXPECT_EQ(measuredLines(test::flatRecord(1, 10, 250)), refusal);
  // A good record passes the same stage.
  EXPECT_EQ(measuredLines(test::recordFrom(test::generateSyntheticEcg(rhythmAt(60)))), std::vector<std::string>{"1"});
}

TEST(RVertices, RefusalLeavesNoVertices) {
  auto wa = preparedArea(test::generateSyntheticEcg(rhythmAt(60)), 12);
  ASSERT_GT(wa->Cikl[1], 0);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= 2500; ++i) wa->EcgSamples(lead, i) = 5;
  FindRVertices(*wa, 1, 1);
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(wa->Cikl[1], 0);
  for (int lead = 1; lead <= 12; ++lead) {
    EXPECT_EQ(wa->QsListCount[lead], 0);
    EXPECT_EQ(wa->R(lead, 1), 0);
  }
}

// Whatever LeadWorkB held before, the scans see each lead's samples followed by
// zeros to the end of the row, so the vertices do not depend on it.
TEST(RVertices, TheWorkRowEndsInZerosWhateverItHeld) {
  auto clean = preparedArea(test::generateSyntheticEcg(rhythmAt(75)), 12);
  auto stale = preparedArea(test::generateSyntheticEcg(rhythmAt(75)), 12);
  for (int i = 1; i <= kWorkRowLength; ++i) clean->LeadWorkB[i] = 0, stale->LeadWorkB[i] = 7;
  FindRVertices(*clean, 1, 1);
  FindRVertices(*stale, 1, 1);
  ASSERT_GT(stale->Cikl[1], 0);
  EXPECT_EQ(stale->Cikl[1], clean->Cikl[1]);
  for (int lead = 1; lead <= 12; ++lead)
    for (int ci = 1; ci <= stale->Cikl[1]; ++ci) {
      EXPECT_EQ(stale->R(lead, ci), clean->R(lead, ci)) << lead << " " << ci;
      EXPECT_EQ(stale->ST(lead, ci), clean->ST(lead, ci)) << lead << " " << ci;
    }
  const int length = std::max<int>(stale->SampleBufLen, stale->AnalysisSampleCount) + 200;
  for (int i = length + 1; i <= kWorkRowLength; ++i) ASSERT_EQ(stale->LeadWorkB[i], 0) << i;
}

// Hostile signals: the preparation and both searches end quickly, stay inside
// the tables (checked indices in the sanitizer build) and keep their limits.
struct HostileCase {
  std::string name;
  int channels;
  int seconds;
  std::function<int(int lead, int i)> sample;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileSignals : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSignals, EndInTimeInsideTheTables) {
  const auto& c = GetParam();
  AnalysisRecord record;
  record.LeadList[0] = static_cast<std::int16_t>(c.channels);
  record.RecordSeconds = c.seconds;
  const int n = std::min(c.seconds * 250, kMaxSamples);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= kSampleRows; ++i) record.sample(lead, i) = static_cast<std::int16_t>(c.sample(lead, i));
  auto wa = makeWorkArea();
  const auto start = std::chrono::steady_clock::now();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  for (int column = 1; column <= wa->ColumnCount; ++column) FindRVertices(*wa, 1, column);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  for (int column = 1; column <= wa->ColumnCount; ++column) {
    EXPECT_LE(wa->Cikl[column], kMaxCycles);
    for (int k = 1; k <= wa->ChannelCount; ++k) {
      const int lead = wa->LeadOrder[(column - 1) * wa->ChannelCount + k];
      EXPECT_LE(wa->QsListCount[lead], kMaxCycles);
      for (int ci = 1; ci <= wa->Cikl[column]; ++ci) {
        EXPECT_GE(wa->R(lead, ci), 0);
        EXPECT_LE(wa->R(lead, ci), n);
      }
    }
  }
}

int uniformNoise(int lead, int i) {
  static const std::vector<int> noise = [] {
    std::mt19937 gen(7);
    std::vector<int> v(static_cast<std::size_t>(12 * kSampleRows));
    for (auto& x : v) x = static_cast<int>(gen() % 64001) - 32000;
    return v;
  }();
  return noise[static_cast<std::size_t>((lead - 1) * kSampleRows + i - 1)];
}

// A minute at 250 per minute: more beats than the 240 cycles a column holds.
const test::SyntheticEcg& fastMinute() {
  static const test::SyntheticEcg ecg = [] {
    auto spec = rhythmAt(250, 60);
    spec.tremor = 4;
    return test::generateSyntheticEcg(spec);
  }();
  return ecg;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileSignals,
    ::testing::Values(
        HostileCase{"RandomNoise", 12, 10, uniformNoise},
        HostileCase{"RandomNoiseOneChannel", 1, 60, uniformNoise},
        HostileCase{"AllEmpty", 12, 60, [](int, int) { return -32000; }},
        HostileCase{"SquareWaveSlow", 12, 10, [](int, int i) { return (i / 50) % 2 ? 32000 : -32000; }},
        HostileCase{"SquareWaveFast", 6, 60, [](int, int i) { return i % 2 ? 32767 : -32768; }},
        HostileCase{"SquareWaveOneChannel", 1, 60, [](int, int i) { return (i / 7) % 2 ? 32000 : -32000; }},
        HostileCase{"FifteenThousandSamples", 12, 60,
                    [](int lead, int i) { return i <= fastMinute().samples ? int{fastMinute().sample(lead, i)} : 0; }},
        HostileCase{"FifteenThousandOneChannel", 1, 60,
                    [](int lead, int i) { return i <= fastMinute().samples ? int{fastMinute().sample(lead, i)} : 0; }}),
    [](const auto& info) { return info.param.name; });

TEST(RVertices, AColumnKeepsAtMostTwoHundredFortyCycles) {
  auto record = test::recordFrom(fastMinute());
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
  ASSERT_EQ(wa->AnalysisSampleCount, 15000);
  ASSERT_GT(fastMinute().beats.size(), 240u);
  EXPECT_EQ(wa->Cikl[1], 240);
  for (int ci = 1; ci <= 240; ++ci)
    EXPECT_NEAR(wa->R(2, ci), fastMinute().beats[static_cast<std::size_t>(ci - 1)].rPeak, 2) << "cycle " << ci;
}

// The real recordings: every one has R vertices, and their number agrees with
// the rhythm its statement names.
TEST(RVertices, RealRecordsHaveVerticesAtTheirRate) {
  const auto files = test::realEcgFiles();
  ASSERT_EQ(files.size(), 40u);
  for (const auto& csv : files) {
    auto ecg = test::loadRealEcgCsv(csv);
    ASSERT_TRUE(ecg);
    SCOPED_TRACE(ecg->name);
    const auto start = std::chrono::steady_clock::now();
    auto record = test::recordFrom(*ecg);
    auto wa = makeWorkArea();
    LoadAnalysisRecord(*wa, record, true, false, test::preparationStages());
    ASSERT_EQ(wa->AnalysisFailed, 0);
    FindRVertices(*wa, 1, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(wa->AnalysisFailed, 0);
    const int cycles = wa->Cikl[1];
    EXPECT_GE(cycles, 5);
    const std::string tags = test::readFile(std::filesystem::path(csv).replace_extension(".json"));
    const bool premature = tags.find("\"PAC\"") != std::string::npos || tags.find("\"PVC\"") != std::string::npos;
    if (tags.find("\"STACH\"") != std::string::npos) {
      EXPECT_GE(cycles, 16);  // 100 per minute or more
    }
    if (tags.find("\"SB\"") != std::string::npos && !premature) {
      EXPECT_LE(cycles, 11);  // below 60 per minute
    }
    if (tags.find("\"SR\"") != std::string::npos) {
      EXPECT_GE(cycles, 9);
      EXPECT_LE(cycles, 18);
    }
    // The vertices follow one another at a plausible distance (no beat twice).
    for (int ci = 2; ci <= cycles; ++ci) EXPECT_GE(wa->ColumnVertexPos[ci] - wa->ColumnVertexPos[ci - 1], 60);
  }
}

// A lead with spikes of its own keeps vertices no other lead agrees with;
// they do not become cycles, and after the search every vertex entry past
// the column's cycles is 0, whatever the tables held before. Spikes between
// the beats move the lead's later vertices to their cycles' entries; a spike
// after the last beat only leaves a vertex past the cycles, while every
// cycle's vertex already stands in its own entry.
struct SpikePlaces {
  const char* name;
  bool betweenBeats;
  bool afterLastBeat;
};
void PrintTo(const SpikePlaces& c, std::ostream* os) { *os << c.name; }

class EntriesPastTheCycles : public ::testing::TestWithParam<SpikePlaces> {};

TEST_P(EntriesPastTheCycles, AreClearedWhateverTheyHeld) {
  const auto ecg = test::generateSyntheticEcg(rhythmAt(60));
  auto wa = preparedArea(ecg, 12);
  auto spikeAt = [&](int mid) {
    for (int d = -3; d <= 3; ++d) wa->EcgSamples(1, mid + d) = static_cast<std::int16_t>(wa->EcgSamples(1, mid - 4) + 400 - 100 * std::abs(d));
  };
  if (GetParam().betweenBeats)
    for (std::size_t b = 0; b + 1 < ecg.beats.size(); ++b) spikeAt((ecg.beats[b].rPeak + ecg.beats[b + 1].rPeak) / 2);
  if (GetParam().afterLastBeat) spikeAt((ecg.beats.back().rPeak + wa->AnalysisSampleCount) / 2);
  LeadCycleTable WorkArea::* const tables[] = {&WorkArea::R,       &WorkArea::S0,      &WorkArea::Q0,      &WorkArea::ST,
                                               &WorkArea::Qn,      &WorkArea::R1,      &WorkArea::S1,      &WorkArea::R2,
                                               &WorkArea::S2,      &WorkArea::CycleDW, &WorkArea::CycleHR, &WorkArea::CycleHS,
                                               &WorkArea::CycleQS, &WorkArea::CycleVVo, &WorkArea::VertexCycle};
  for (int lead = 1; lead <= 12; ++lead)
    for (int k = 0; k <= kMaxCycles; ++k) {
      for (auto table : tables) ((*wa).*table)(lead, k) = 77;
      if (k >= 1) wa->isk(lead, k) = 3;
    }
  FindRVertices(*wa, 1, 1);
  ASSERT_EQ(wa->AnalysisFailed, 0);
  const int cycles = wa->Cikl[1];
  ASSERT_EQ(cycles, static_cast<int>(ecg.beats.size()));
  for (int lead = 1; lead <= 12; ++lead) {
    if (!inColumn(*wa, 1, lead)) continue;
    EXPECT_EQ(wa->QsListCount[lead], cycles);
    for (int k = 1; k <= cycles; ++k) EXPECT_EQ(wa->VertexCycle(lead, k), k) << "lead " << lead << " entry " << k;
    for (int k = cycles + 1; k <= kMaxCycles; ++k) {
      for (auto table : tables) ASSERT_EQ(((*wa).*table)(lead, k), 0) << "lead " << lead << " entry " << k;
      ASSERT_EQ(wa->isk(lead, k), 0) << "lead " << lead << " entry " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RVertices, EntriesPastTheCycles,
                         ::testing::Values(SpikePlaces{"between the beats", true, false},
                                           SpikePlaces{"after the last beat", false, true}),
                         [](const ::testing::TestParamInfo<SpikePlaces>& info) {
                           return std::string(info.param.betweenBeats ? "BetweenTheBeats" : "AfterTheLastBeat");
                         });

}  // namespace
}  // namespace talvesk::analysis
