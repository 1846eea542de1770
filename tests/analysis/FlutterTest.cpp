// Flutter-wave search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CycleTablesFixture.h"
#include "analysis/CycleWaves.h"
#include "analysis/Flutter.h"

using namespace talvesk;
using namespace talvesk::analysis;

namespace {

// A work area whose LeadWorkA is defined everywhere, and a wave table.
struct ModeFixture {
  std::unique_ptr<WorkArea> wa = makeWorkArea();
  FlutterWork fw;
  ModeFixture() {
    wa->AnalysisSampleCount = 5000;
    for (int x = 1; x <= 5000; ++x) wa->LeadWorkA[x] = 0;
  }
  // Waves 100 samples apart with the given periods; MinPeriod 60 unless given.
  void waves(const std::vector<int>& periods, const std::vector<int>& minPeriods = {}) {
    fw.WaveCount = 0;
    for (std::size_t k = 0; k < periods.size(); ++k) {
      FlutterWave w;
      w.MaxPos = static_cast<std::int16_t>(100 * (k + 1));
      w.Period = static_cast<std::int16_t>(periods[k]);
      w.MinPeriod = static_cast<std::int16_t>(k < minPeriods.size() ? minPeriods[k] : 60);
      w.RiseSlope = w.Period;
      fw.Waves[++fw.WaveCount] = w;
    }
  }
  int mode(FlutterField field, int kind, int startTol, int upper, int lower, int maxTol) {
    return ModeOfWaves(*wa, fw, field, kind, startTol, fw.WaveCount, upper, lower, maxTol);
  }
};

}  // namespace

TEST(ModeOfWaves, FirstWaveWithTheMostNeighboursWithinTheTolerance) {
  ModeFixture f;
  // Wave 1 has no MinPeriod, wave 6 a MinPeriod above the upper bound.
  f.waves({60, 61, 59, 60, 60, 62, 40}, {0, 60, 60, 60, 60, 95, 60});
  // 61, 59, 60, 60 and 40 qualify; all but 40 have three neighbours within 5.
  EXPECT_EQ(f.mode(&FlutterWave::Period, 4, 5, 80, 25, 12), 2);
}

TEST(ModeOfWaves, ToleranceGrowsUntilSomeWaveHasANeighbour) {
  ModeFixture f;
  f.waves({30, 37, 50});
  EXPECT_EQ(f.mode(&FlutterWave::Period, 9, 5, 90, 25, 7), 0);  // 7 apart: a difference below 7 is needed
  EXPECT_EQ(f.mode(&FlutterWave::Period, 9, 5, 90, 25, 8), 1);
}

TEST(ModeOfWaves, KindTestsAndBoundsDecideWhichWavesQualify) {
  ModeFixture f;
  // Kind 4: the value itself must lie within lower..upper, not only the MinPeriod.
  f.waves({70, 70, 70});
  EXPECT_EQ(f.mode(&FlutterWave::Period, 4, 5, 65, 25, 12), 0);
  EXPECT_EQ(f.mode(&FlutterWave::Period, 9, 5, 65, 25, 12), 1);
  f.waves({60, 60, 60, 60}, {60, 60, 22, 60});
  // A MinPeriod of 22 qualifies above 25 - 5 only when the wave crossed a blanked stretch.
  f.fw.Waves[1].GapBefore = 50;
  f.fw.Waves[2].GapBefore = 150;
  f.fw.Waves[4].GapBefore = 350;
  EXPECT_EQ(f.mode(&FlutterWave::Period, 9, 5, 90, 25, 12), 1);
  EXPECT_EQ(f.mode(&FlutterWave::Period, 1, 5, 90, 25, 12), 0);  // kind 1: none may have crossed one
  f.fw.Waves[3].GapBefore = 250;
  EXPECT_EQ(f.mode(&FlutterWave::Period, 9, 5, 90, 25, 12), 1);
  // Kinds 2 and 6: no blanked sample just after the maximum.
  f.fw.Dom.DomMinPeriod = 60;
  for (int i = 1; i <= 4; ++i) f.fw.Waves[i].GapBefore = 0;
  f.wa->LeadWorkA[140] = kNoSample;  // 40 after wave 1's maximum: within 0.7 x 60
  f.wa->LeadWorkA[295] = kNoSample;  // 5 before wave 3's maximum
  EXPECT_EQ(f.mode(&FlutterWave::Period, 2, 5, 90, 15, 12), 2);
  // Kinds 3 and 5 mirror it: wave 1 qualifies, wave 3 does not.
  EXPECT_EQ(f.mode(&FlutterWave::Period, 3, 5, 90, 15, 12), 1);
  // Kinds 7 and 8: a slope of -100 is no value.
  f.fw.Waves[1].RiseSlope = -100;
  EXPECT_EQ(f.mode(&FlutterWave::RiseSlope, 7, 5, 90, 15, 12), 2);
}

namespace {

test::SyntheticEcgSpec sinus() {
  test::SyntheticEcgSpec spec;
  spec.samples = 2500;
  spec.rr = {250};
  return spec;
}

// Stage 2 with every T-P segment graded at `swing` (what cycle detection's
// segment extrema give a lead with that much tremor).
std::unique_ptr<WorkArea> measured(const test::SyntheticEcgSpec& spec, int swing) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto wa = test::loadWithCycleTables(ecg);
  CycleMarkRoutines routines;
  routines.CountSegmentExtrema = [swing](WorkArea& w, int, int, int, int) { w.SegmentSwingMean = static_cast<std::int16_t>(swing); };
  MeasureCycleWaves(*wa, routines);
  EXPECT_EQ(wa->AnalysisFailed, 0);
  return wa;
}

// The wave period behind a rate of 15000 / period per minute. The search takes
// the period that most waves share within a few samples, and the T waves
// shift the tops of the waves they ride on, so the period is known to that.
double periodOfRate(int rate) { return rate > 0 ? 15000.0 / rate : 0.0; }
constexpr double kPeriodSpread = 3.5;

}  // namespace

TEST(FindFlutterWaves, WavesOfSixtySamplesGiveAbout250PerMinuteInTheSearchedLeadsOnly) {
  auto spec = sinus();
  spec.flutterPeriod = 60;
  spec.flutterAmplitude = 40;
  auto wa = measured(spec, 0);
  EXPECT_NEAR(periodOfRate(wa->FlutterRate), 60, kPeriodSpread);
  EXPECT_GT(wa->FlutterAmplitudeMax, 0);
  // Strong waves in II, III, aVF and V1 are found.
  for (int lead : {2, 3, 6, 7}) EXPECT_GT(wa->FlutterAmplitude[lead], 0) << "lead " << lead;
  // aVR carries waves of 0.65 x the amplitude, but aVR, V3, V4 and V5 are never searched.
  for (int lead : {4, 9, 10, 11}) EXPECT_EQ(wa->FlutterAmplitude[lead], 0) << "lead " << lead;
  int sum = 0;
  for (int lead = 1; lead <= 12; ++lead) sum += wa->FlutterAmplitude[lead];
  EXPECT_GE(wa->trepet, sum);  // trepet adds every accepted search's amplitude
}

TEST(FindFlutterWaves, OtherPeriodsGiveTheirOwnRates) {
  for (const int period : {40, 70}) {
    auto spec = sinus();
    spec.flutterPeriod = period;
    spec.flutterAmplitude = 40;
    auto wa = measured(spec, 0);
    EXPECT_NEAR(periodOfRate(wa->FlutterRate), period, kPeriodSpread) << "period " << period;
    for (int lead : {4, 9, 10, 11}) EXPECT_EQ(wa->FlutterAmplitude[lead], 0) << "lead " << lead;
  }
}

TEST(FindFlutterWaves, SinusRhythmGivesNoFlutterWithOrWithoutTremor) {
  auto clean = measured(sinus(), 0);
  auto spec = sinus();
  spec.tremor = 3;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    spec.seed = seed;
    auto noisy = measured(spec, 6);  // tremor of this strength is graded 6 to 9
    for (const WorkArea* wa : {clean.get(), noisy.get()}) {
      EXPECT_EQ(wa->FlutterRate, 0);
      EXPECT_EQ(wa->FlutterAmplitudeMax, 0);
      EXPECT_EQ(wa->trepet, 0);
      for (int lead = 1; lead <= 12; ++lead) EXPECT_EQ(wa->FlutterAmplitude[lead], 0) << "lead " << lead;
    }
  }
}

TEST(FindSawtoothWaves, TenSecondsStopTheWaveTableAtSixtyWaves) {
  for (int samples : {2500, 5000}) {
    auto spec = sinus();
    spec.samples = samples;
    spec.flutterPeriod = 30;
    spec.flutterAmplitude = 40;
    const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
    auto wa = test::loadWithCycleTables(ecg);
    MeasureCycleWaves(*wa, CycleMarkRoutines{});
    for (int x = 1; x <= samples; ++x) wa->LeadWorkA[x] = wa->EcgSamples(2, x);
    FlutterWork fw;
    FindSawtoothWaves(*wa, fw, 1, 2, 250);
    if (samples == 2500) {
      EXPECT_LE(fw.WaveCount, 60);
    } else {
      EXPECT_GT(fw.WaveCount, 100);
    }
  }
}

// A wave's prominence: the stretch around its maximum grows to 25 samples,
// each step towards the higher defined neighbour (the left one of equals);
// the top less the higher end sample, or -100 when neither side can grow.
TEST(FindSawtoothWaves, EachWavesProminenceIsThePlainRulesOverBlanksAndTheRowsEnds) {
  constexpr int samples = 2500;
  auto spec = sinus();
  spec.samples = samples;
  spec.flutterPeriod = 30;
  spec.flutterAmplitude = 40;
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto plain = [](const WorkArea& wa, int maxPos) {
    auto row = [&](int x) { return x >= 1 && x <= samples ? static_cast<int>(wa.LeadWorkA[x]) : static_cast<int>(kNoSample); };
    int l = maxPos, r = maxPos;
    while (r - l + 1 < 25) {
      const bool canLeft = l - 1 >= 1 && row(l - 1) != kNoSample;
      const bool canRight = r + 1 <= samples && row(r + 1) != kNoSample;
      if (!canLeft && !canRight) return -100;
      if (canLeft && (!canRight || row(l - 1) >= row(r + 1))) --l;
      else ++r;
    }
    return row(maxPos) - std::max(row(l), row(r));
  };
  // Blanked runs of 1 to 120 samples, at the row's ends and around islands
  // of 13 to 19 samples that hem a maximum in on both sides, and a flat top
  // so that the two neighbours tie.
  struct Blank {
    int from, to;
  };
  const std::vector<std::vector<Blank>> layouts = {
      {}, {{400, 400}, {700, 712}, {1000, 1029}}, {{1200, 1203}, {1209, 1240}}, {{2380, 2500}}, {{1, 60}, {2440, 2500}},
      {{1100, 1149}, {1165, 1199}, {1215, 1260}, {1280, 1300}, {1318, 1330}}};
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    auto wa = test::loadWithCycleTables(ecg);
    MeasureCycleWaves(*wa, CycleMarkRoutines{});
    for (int x = 1; x <= samples; ++x) wa->LeadWorkA[x] = wa->EcgSamples(2, x);
    for (int x = 1500; x <= 1506; ++x) wa->LeadWorkA[x] = wa->LeadWorkA[1500];
    for (const Blank& b : layouts[k])
      for (int x = b.from; x <= b.to; ++x) wa->LeadWorkA[x] = kNoSample;
    FlutterWork fw;
    FindSawtoothWaves(*wa, fw, 1, 2, 250);
    ASSERT_GT(fw.WaveCount, 10) << k;
    for (int i = 1; i <= fw.WaveCount; ++i)
      EXPECT_EQ(fw.Waves[i].Prominence, plain(*wa, fw.Waves[i].MaxPos)) << k << " wave " << i << " at " << fw.Waves[i].MaxPos;
    // The fall's width: samples from the maximum to the first defined one
    // 80 % of the fall below it, or to the wave's minimum.
    for (int i = 1; i <= fw.WaveCount; ++i) {
      const FlutterWave& w = fw.Waves[i];
      int width = w.MinPos - w.MaxPos;
      for (int x = w.MaxPos + 1; x <= w.MinPos; ++x) {
        const int v = wa->LeadWorkA[x];
        if (v != kNoSample && w.MaxValue - v >= std::ceil(0.8 * w.FallAmp)) {
          width = x - w.MaxPos;
          break;
        }
      }
      EXPECT_EQ(w.FallWidth, width) << k << " wave " << i;
    }
  }
}

TEST(NextWaveExtremes, WalkAcrossBlankedSamplesAndReportTheGap) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = 300;
  for (int x = 1; x <= 300; ++x) wa->LeadWorkA[x] = static_cast<std::int16_t>(x < 100 ? 100 - x : x - 100);
  for (int x = 120; x <= 125; ++x) wa->LeadWorkA[x] = kNoSample;
  int gap = -1;
  EXPECT_EQ(NextWaveMinimum(*wa, 40, gap), 100);
  EXPECT_EQ(gap, 0);
  // From the minimum the maximum walker climbs on through the blanked stretch.
  const int top = NextWaveMaximum(*wa, 100, gap);
  EXPECT_GT(top, 125);
  EXPECT_EQ(gap, 125);
}

TEST(NextWaveExtremes, TheMaximumWalkerStepsOverADipOfExactlyTen) {
  // Down to 0 at 100, up 5 per sample to 50 at 110, a dip at 111, 60 at 112,
  // then down 5 per sample. A dip to 40 (10 below the maximum) does not stop
  // the walk; a dip to 39 does.
  struct Case {
    int dip;
    int expectedTop;
  };
  for (const Case c : {Case{40, 112}, Case{39, 110}}) {
    SCOPED_TRACE(c.dip);
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 300;
    for (int x = 1; x <= 300; ++x) {
      int v = x < 100 ? 100 - x : x <= 110 ? 5 * (x - 100) : 60 - 5 * (x - 112);
      if (x == 111) v = c.dip;
      wa->LeadWorkA[x] = static_cast<std::int16_t>(v);
    }
    int gap = -1;
    EXPECT_EQ(NextWaveMaximum(*wa, 100, gap), c.expectedTop);
    EXPECT_EQ(gap, 0);
  }
}

TEST(NextWaveExtremes, AfterABlankedStretchOnlyAFallAboveThreeTenthsPerSampleMovesTheMinimum) {
  // 0 at 100, blanked 101..105, 0 again, then at 110 (10 samples on) a value
  // 3 below (exactly 0.3 per sample: the minimum stays) or 4 below (it moves).
  struct Case {
    int low;
    int expectedMinimum;
  };
  for (const Case c : {Case{-3, 100}, Case{-4, 110}}) {
    SCOPED_TRACE(c.low);
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 300;
    for (int x = 1; x <= 300; ++x) wa->LeadWorkA[x] = 0;
    for (int x = 101; x <= 105; ++x) wa->LeadWorkA[x] = kNoSample;
    wa->LeadWorkA[110] = static_cast<std::int16_t>(c.low);
    int gap = -1;
    EXPECT_EQ(NextWaveMinimum(*wa, 100, gap), c.expectedMinimum);
    EXPECT_EQ(gap, 105);
  }
}

// The walkers against the rule written out step by step: from every start
// (and a few before the row), over rows that rise and fall by a few units,
// stay level, step by three tenths a sample and hold blanked stretches, the
// walk ends where the plain walk ends, with the same gap.
TEST(NextWaveExtremes, WalkAsThePlainRuleOverRowsWithLevelsAndBlanks) {
  constexpr int n = 400;
  auto plain = [](const WorkArea& wa, int sign, int from, int& gap) {
    auto row = [&](int x) { return x >= 1 && x <= n ? static_cast<int>(wa.LeadWorkA[x]) : static_cast<int>(kNoSample); };
    int p = from, q = 0, v = 0, m = row(from), x = from;
    gap = 0;
    for (;;) {
      const int value = row(x);
      const bool isBlank = value == kNoSample;
      const bool close = sign > 0 ? value - m < 10 : m - value <= 10;
      if (!(x < n - 5 && (isBlank || close))) break;
      if (!(x - p <= 20 || (q > 0 && x - q <= 15) || isBlank || row(x + 1) == kNoSample)) break;
      ++x;
      const int next = row(x);
      if (next == kNoSample) {
        gap = x;
        continue;
      }
      if ((gap < p && sign * (next - m) <= (sign > 0 ? 0 : -1)) || 10 * sign * (m - next) > 3 * (x - p)) {
        m = next;
        p = x;
      } else if (gap > p && sign * ((q > p ? v : m) - next) >= 0) {
        v = next;
        q = x;
      }
    }
    return p;
  };
  unsigned state = 77;
  auto draw = [&](unsigned range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % range);
  };
  // Flat rows first, each with an extreme at 100 and one blanked run: from a
  // flat stretch only a blank right ahead carries the walk past 20 samples
  // from the extreme (runs from 121, 122 and 123 lie on either side of that),
  // a run up to the row's end ends the walk on it, and on a flat row the
  // minimum walker moves onto every equal sample while the maximum one keeps
  // the first.
  struct Flat {
    int extreme, blankFrom, blankTo;
  };
  const std::vector<Flat> flats = {{-5, 121, 124}, {-5, 122, 124}, {-5, 123, 124}, {5, 121, 121}, {5, 122, 130},
                                   {0, 390, n},    {-5, 392, n},   {0, 0, -1},     {9, 101, 101}, {-9, 99, 99}};
  for (int trial = 0; trial < static_cast<int>(flats.size()) + 40; ++trial) {
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = n;
    if (trial < static_cast<int>(flats.size())) {
      const Flat& f = flats[static_cast<std::size_t>(trial)];
      for (int x = 1; x <= n; ++x) wa->LeadWorkA[x] = 0;
      wa->LeadWorkA[100] = static_cast<std::int16_t>(f.extreme);
      for (int x = f.blankFrom; x <= f.blankTo; ++x) wa->LeadWorkA[x] = kNoSample;
    } else {
      int level = 0;
      for (int x = 1; x <= n; ++x) {
        const int r = draw(20);
        level += r < 6 ? 0 : r < 16 ? draw(13) - 6 : (r < 18 ? 3 : -3);
        wa->LeadWorkA[x] = static_cast<std::int16_t>(level);
      }
      for (int k = 0; k < 6; ++k) {
        const int at = 1 + draw(n - 10), length = 1 + draw(trial % 2 == 0 ? 3 : 12);
        for (int x = at; x < at + length; ++x) wa->LeadWorkA[x] = kNoSample;
      }
    }
    for (int from = -2; from <= n; ++from) {
      int gap = -1, plainGap = -2;
      ASSERT_EQ(NextWaveMinimum(*wa, from, gap), plain(*wa, 1, from, plainGap)) << trial << " from " << from;
      ASSERT_EQ(gap, plainGap) << trial << " from " << from;
      ASSERT_EQ(NextWaveMaximum(*wa, from, gap), plain(*wa, -1, from, plainGap)) << trial << " from " << from;
      ASSERT_EQ(gap, plainGap) << trial << " from " << from;
    }
  }
}

TEST(FindPeakedWaves, WindowCountProductsAreNotRoundedToSingle) {
  // 24 identical sharp peaks (20 high, 5 samples a side), 60 samples apart,
  // in two RR intervals of 12 each. 24 fitting waves are needed at 15 x the
  // window count: 22.5 for 3750 samples, but 15 x 1.6f = 24.0000004 for 4000
  // samples (a product that becomes 24 when rounded to a Single).
  struct Case {
    int samples;
    int expectedTrepet;
  };
  for (const Case c : {Case{3750, 20}, Case{4000, 0}}) {
    SCOPED_TRACE(c.samples);
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = c.samples;
    wa->WindowCount = static_cast<float>(c.samples / 2500.0);
    for (int x = 1; x <= c.samples; ++x) {
      const int offset = ((x - 200) % 60 + 60) % 60;
      const int d = std::min(offset, 60 - offset);
      wa->LeadWorkA[x] = static_cast<std::int16_t>(x >= 195 && x <= 1585 && d < 5 ? 20 - 4 * d : 0);
    }
    wa->Cikl[1] = 3;
    wa->R(1, 1) = 150;
    wa->R(1, 2) = 900;
    wa->R(1, 3) = 1700;
    wa->StepSign = 1;
    FlutterWork fw;
    FindPeakedWaves(*wa, fw, 1, 1);
    ASSERT_EQ(fw.WaveCount, 24);
    EXPECT_EQ(wa->trepet, c.expectedTrepet);
    EXPECT_EQ(wa->FlutterRate, c.expectedTrepet > 0 ? 250 : 0);
  }
}

TEST(FindPeakedWaves, TroughsAndShiftedBaselinesGiveThePeakTrainsWaves) {
  // The train of the test above (24 sharp peaks, 20 high, 60 samples apart),
  // upright for the peak search and mirrored for the trough search, on
  // baselines far from zero, after a blanked stretch: a blank beside a high
  // sample differs from it by more than a 16-bit number holds.
  struct Case {
    int sign;
    int baseline;
  };
  for (const Case c : {Case{1, 0}, Case{-1, 0}, Case{1, 20000}, Case{-1, 20000}, Case{1, -20000}, Case{-1, -20000}}) {
    SCOPED_TRACE(testing::Message() << "sign " << c.sign << ", baseline " << c.baseline);
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = 3750;
    wa->WindowCount = 1.5f;
    for (int x = 1; x <= 3750; ++x) {
      const int offset = ((x - 200) % 60 + 60) % 60;
      const int d = std::min(offset, 60 - offset);
      const int shape = x >= 195 && x <= 1585 && d < 5 ? 20 - 4 * d : 0;
      wa->LeadWorkA[x] = static_cast<std::int16_t>(c.baseline + c.sign * shape);
    }
    for (int x = 100; x <= 120; ++x) wa->LeadWorkA[x] = kNoSample;
    wa->Cikl[1] = 3;
    wa->R(1, 1) = 150;
    wa->R(1, 2) = 900;
    wa->R(1, 3) = 1700;
    wa->StepSign = c.sign;
    FlutterWork fw;
    FindPeakedWaves(*wa, fw, 1, 1);
    ASSERT_EQ(fw.WaveCount, 24);
    for (int k = 1; k <= 24; ++k) {
      EXPECT_EQ(fw.Waves[k].MaxPos, 200 + 60 * (k - 1));
      EXPECT_EQ(fw.Waves[k].RiseAmp, 20);
      EXPECT_EQ(fw.Waves[k].FallAmp, 20);
    }
    EXPECT_EQ(wa->trepet, 20);
  }
}
