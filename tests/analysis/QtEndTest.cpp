// QT norm of a record and the T end of each cycle.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <string>

#include "CycleTablesFixture.h"
#include "analysis/CycleWaves.h"
#include "analysis/QtEnd.h"
#include "core/CodePage.h"

using namespace talvesk;
using namespace talvesk::analysis;

// ---- QT norm ------------------------------------------------------------------

struct NormCase {
  bool male;
  int css, micss, age;
  int hundredths;
};

class QtNormTable : public ::testing::TestWithParam<NormCase> {};

TEST_P(QtNormTable, NormInHundredthsOfASecond) {
  const NormCase& c = GetParam();
  EXPECT_EQ(QtNormHundredths(c.male, c.css, c.micss, c.age), c.hundredths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtNormTable,
    ::testing::Values(
        // 37 (men) or 40 (women) x sqrt(60 / rate), rounded
        NormCase{true, 60, 0, 40, 37}, NormCase{false, 60, 0, 40, 40}, NormCase{true, 75, 0, 40, 33},
        NormCase{false, 100, 0, 40, 31}, NormCase{true, 135, 0, 40, 25}, NormCase{false, 135, 0, 40, 27},
        // fixed norms above 135 per minute
        NormCase{true, 136, 0, 40, 25}, NormCase{false, 136, 0, 40, 27}, NormCase{true, 166, 0, 40, 25},
        NormCase{false, 166, 0, 40, 26}, NormCase{true, 176, 0, 40, 24}, NormCase{false, 176, 0, 40, 25},
        NormCase{true, 186, 0, 40, 23}, NormCase{false, 186, 0, 40, 24}, NormCase{true, 200, 0, 40, 22},
        NormCase{false, 200, 0, 40, 23},
        // one hundredth more when the lowest rate is below 0.9 x the rate
        NormCase{true, 200, 180, 40, 22}, NormCase{true, 200, 179, 40, 23}, NormCase{false, 200, 1, 40, 24},
        NormCase{true, 60, 54, 40, 37}, NormCase{true, 60, 53, 40, 38},
        // capped by age
        NormCase{true, 30, 0, 1, 40}, NormCase{true, 30, 0, 3, 43}, NormCase{true, 30, 0, 7, 46},
        NormCase{true, 30, 0, 15, 48}, NormCase{true, 30, 0, 16, 50}, NormCase{false, 40, 0, 30, 49},
        NormCase{false, 20, 0, 0, 40}));

namespace {

std::unique_ptr<WorkArea> rateOnly(int css, int micss, int age, std::string sexBytes) {
  auto wa = makeWorkArea();
  wa->Css = static_cast<std::int16_t>(css);
  wa->micss = static_cast<std::int16_t>(micss);
  wa->PatientAge = static_cast<std::int16_t>(age);
  setHeaderString(wa->RecordHeader, header::SexLetter, 1, sexBytes);
  return wa;
}

}  // namespace

TEST(ComputeQTNorm, SixtyPerMinuteManGives93SamplesOnlyWithSingleStorage) {
  auto wa = rateOnly(60, 0, 40, cp::utf8ToCp1251("М"));
  ASSERT_TRUE(ComputeQTNorm(*wa));
  EXPECT_EQ(wa->QTNorm, 0.37f);
  // 0.37 stored as a Single is 0.3700000048; times 250 that is 92.5000012.
  EXPECT_EQ(wa->QTNormSamples, 93);
  EXPECT_EQ(std::lrint(0.37 * 250), 92);  // what double storage would have given
}

TEST(ComputeQTNorm, OnlyAWomansLetterInEitherCodePageAtFifteenOrOverGivesAWomansNorm) {
  struct Case {
    std::string bytes;
    int age;
    int samples;
  };
  const Case cases[] = {
      {"\x8C", 40, 93},  // "М" in the DOS code page
      {"\xAC", 40, 93},  // "м" in the DOS code page
      {"\xCC", 40, 93},  // "М" in the Windows code page
      {"\xC6", 40, 100}, // "Ж" in the Windows code page: a woman's norm 0.40 s
      {"\x86", 40, 100}, // "Ж" in the DOS code page
      {"\xEC", 40, 93},  // "м" in the Windows code page is no known letter: a man's norm
      {"", 40, 93},      // no letter: the sex is not known, and the shorter norm misses no long QT
      {"\xC6", 14, 93},  // under 15: a man's norm whatever the letter
  };
  for (const Case& c : cases) {
    auto wa = rateOnly(60, 0, c.age, c.bytes);
    ASSERT_TRUE(ComputeQTNorm(*wa));
    EXPECT_EQ(wa->QTNormSamples, c.samples) << "letter byte " << (c.bytes.empty() ? 0 : c.bytes[0] & 0xFF);
  }
}

TEST(ComputeQTNorm, NoHeartRateGivesNoNormInsteadOfDividingByZero) {
  auto wa = rateOnly(0, 0, 40, "\xCC");
  wa->QTNorm = 0.5f;
  wa->QTNormSamples = 125;
  EXPECT_FALSE(ComputeQTNorm(*wa));
  EXPECT_EQ(wa->QTNorm, 0.5f);
  EXPECT_EQ(wa->QTNormSamples, 125);
  EXPECT_EQ(QtNormHundredths(true, 0, 0, 40), 0);
}

// ---- T end of a cycle -----------------------------------------------------------

namespace {

// The record with its cycle tables, the norm and the block means: what the
// T-end search finds in place.
std::unique_ptr<WorkArea> prepared(const test::SyntheticEcg& ecg) {
  auto wa = test::loadWithCycleTables(ecg);
  EXPECT_TRUE(ComputeQTNorm(*wa));
  ComputeBlockMeans(*wa);
  return wa;
}

void findAllTEnds(WorkArea& wa) {
  for (int i = 1; i <= wa.Cikl[1]; ++i)
    if (wa.X6(1, i) > 0) FindCycleTEnd(wa, 1, i);
}

test::SyntheticEcgSpec tenSeconds(int rr) {
  test::SyntheticEcgSpec spec;
  spec.samples = 2500;
  spec.rr = {rr};
  return spec;
}

void scaleT(test::SyntheticEcgSpec& spec, int numerator, int denominator) {
  for (auto& lead : spec.normal.leads) lead.t.amplitude = lead.t.amplitude * numerator / denominator;
}

}  // namespace

struct ShapeCase {
  std::string name;
  test::SyntheticEcgSpec spec;
};

class TEndOfGeneratedT : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TEndOfGeneratedT, WithinEightSamplesOfTheTruthInEveryMeasuredCycle) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(GetParam().spec);
  auto wa = prepared(ecg);
  findAllTEnds(*wa);
  int measured = 0;
  for (int i = 1; i <= wa->Cikl[1]; ++i) {
    if (wa->Eks(1, i) == 3) continue;  // the search window runs past the record
    const int truth = ecg.beats[static_cast<std::size_t>(i - 1)].tEnd;
    EXPECT_NEAR(wa->Xt(1, i), truth, 8) << "cycle " << i;
    EXPECT_EQ(wa->CycleQT(1, i), wa->Xt(1, i) - wa->X6(1, i)) << "cycle " << i;
    ++measured;
  }
  EXPECT_GE(measured, wa->Cikl[1] - 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TEndOfGeneratedT, ::testing::ValuesIn([] {
  std::vector<ShapeCase> cases;
  cases.push_back({"Upright60", tenSeconds(250)});
  cases.push_back({"Upright100", tenSeconds(150)});
  auto inverted = tenSeconds(250);
  scaleT(inverted, -1, 1);
  cases.push_back({"Inverted", inverted});
  auto flat = tenSeconds(250);
  scaleT(flat, 1, 3);
  cases.push_back({"Flat", flat});
  auto ventricular = tenSeconds(250);
  test::makePremature(ventricular, 4, 0.6);
  cases.push_back({"AfterVentricularPremature", ventricular});
  auto supra = tenSeconds(250);
  test::makePremature(supra, 4, 0.7, test::BeatKind::SupraventricularPremature);
  cases.push_back({"AfterSupraventricularPremature", supra});
  auto paused = tenSeconds(200);
  test::makePause(paused, 5, 150);
  cases.push_back({"AroundAPause", paused});
  return cases;
}()), [](const auto& info) { return info.param.name; });

TEST(FindCycleTEnd, NoMeasurableEndGivesQtZeroAtTheNormFallback) {
  auto spec = tenSeconds(250);
  scaleT(spec, 0, 1);
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto wa = prepared(ecg);
  findAllTEnds(*wa);
  const int q12 = static_cast<int>(std::lrint(1.2 * static_cast<double>(wa->QTNorm) * 250));
  for (int i = 1; i < wa->Cikl[1]; ++i) {
    EXPECT_EQ(wa->CycleQT(1, i), 0) << "cycle " << i;
    // The defined block mean nearest to onset + 1.2 x norm (block middles lie at 3 mod 5).
    const int want = wa->X6(1, i) + q12;
    EXPECT_LE(std::abs(wa->Xt(1, i) - want), 2) << "cycle " << i;
    EXPECT_EQ(wa->Xt(1, i) % 5, 3);
  }
}

TEST(FindCycleTEnd, TheLastCycleWhoseWindowRunsPastTheEndIsUnusable) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(tenSeconds(250));
  auto wa = prepared(ecg);
  const int last = wa->Cikl[1];
  ASSERT_GT(wa->X6(1, last) + 1.2 * 93 + 20, wa->AnalysisSampleCount - 5);
  wa->Eks(1, last) = 0;
  FindCycleTEnd(*wa, 1, last);
  EXPECT_EQ(wa->Eks(1, last), 3);
  EXPECT_EQ(wa->Xt(1, last), 0);
  wa->Eks(1, last) = 4;  // a class of 4 or more stays, and the end is sought within the record
  FindCycleTEnd(*wa, 1, last);
  EXPECT_EQ(wa->Eks(1, last), 4);
  EXPECT_GT(wa->Xt(1, last), wa->X6(1, last));
  EXPECT_LE(wa->Xt(1, last), wa->AnalysisSampleCount);
}

TEST(FindCycleTEnd, TInsideAnEarlyVentricularBeatEndsWhereTheSignalReturnsToTheOnsetLevel) {
  auto spec = tenSeconds(250);
  test::makePremature(spec, 4, 0.36);  // 90 samples after the onset, inside the norm
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto wa = prepared(ecg);
  const int onset = wa->X6(1, 4), next = wa->X6(1, 5);
  ASSERT_EQ(wa->Eks(1, 5), 4);
  ASSERT_LE(wa->RR(1, 4), 119);
  const int qtEnd = onset + wa->QTNormSamples;
  ASSERT_GT(qtEnd, next);
  FindCycleTEnd(*wa, 1, 4);
  const int xt = wa->Xt(1, 4);
  EXPECT_GE(xt, next);
  EXPECT_LE(xt, qtEnd);
  EXPECT_EQ(wa->X6(1, 5), xt);  // the extrasystole's onset moves to the T end
  EXPECT_EQ(wa->CycleQT(1, 4), xt - onset);
  // Every lead's first sample back at its onset level, averaged over the leads.
  long sum = 0;
  for (int lead = 1; lead <= 12; ++lead) {
    const int y0 = wa->EcgSamples(lead, onset);
    int best = next;
    for (int j = next; j <= qtEnd; ++j)
      if (std::abs(wa->EcgSamples(lead, j) - y0) < std::abs(wa->EcgSamples(lead, best) - y0)) best = j;
    sum += best - onset;
  }
  EXPECT_EQ(xt, onset + std::lrint(sum / 12.0));
}

TEST(FindCycleTEnd, LeadsWithoutAnyDefinedMeanMarkTheCycleUnusableWithoutHanging) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(tenSeconds(250));
  auto wa = test::loadWithCycleTables(ecg);
  ASSERT_TRUE(ComputeQTNorm(*wa));
  wa->LeadsMean5.fill(kNoSample);
  FindCycleTEnd(*wa, 1, 2);
  EXPECT_EQ(wa->Eks(1, 2), 3);
  EXPECT_EQ(wa->Xt(1, 2), 0);
  EXPECT_EQ(wa->CycleQT(1, 2), 0);
}

TEST(FindCycleTEnd, TraceLinesOnlyWithTheTEndSwitch) {
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(tenSeconds(250));
  auto wa = prepared(ecg);
  std::vector<std::string> lines;
  wa->DebugSink = [&](std::string_view l) { lines.emplace_back(l); };
  FindCycleTEnd(*wa, 1, 2);
  EXPECT_TRUE(lines.empty());
  wa->StageTraceLevels[3] = 1;
  FindCycleTEnd(*wa, 1, 2);
  ASSERT_EQ(lines.size(), 2u + 2u * 12u + 1u);
  EXPECT_EQ(lines[0].rfind("j0=", 0), 0u);
  EXPECT_EQ(lines[1], "jpol=hpol    jotr=hotr     jw=hw     hs    jt-jt2  ");
  EXPECT_EQ(lines.back(), " конец Т " + std::to_string(wa->Xt(1, 2)) + "  qt=" + std::to_string(wa->CycleQT(1, 2)));
}

// ---- A fall right after a lead's first T end ------------------------------------

namespace {

// The trace lines of the T-end search of one cycle.
std::vector<std::string> traceOfTEndSearch(WorkArea& wa, int cycle) {
  std::vector<std::string> lines;
  wa.DebugSink = [&](std::string_view l) { lines.emplace_back(l); };
  wa.StageTraceLevels[3] = 1;
  FindCycleTEnd(wa, 1, cycle);
  wa.StageTraceLevels[3] = 0;
  wa.DebugSink = nullptr;
  return lines;
}

// What the trace says of each lead after its T-end search: jw, hw, hs, jt, jt2.
struct TracedEnd {
  int jw = 0, hw = 0, hs = 0, jt = 0, jt2 = 0;
};

std::vector<TracedEnd> tracedEnds(WorkArea& wa, int cycle) {
  const std::vector<std::string> lines = traceOfTEndSearch(wa, cycle);
  std::vector<TracedEnd> ends;
  for (const auto& l : lines) {
    TracedEnd e;
    if (l.rfind("      ", 0) == 0 && std::sscanf(l.c_str(), " %d=%d %d %d-%d", &e.jw, &e.hw, &e.hs, &e.jt, &e.jt2) == 5)
      ends.push_back(e);
  }
  return ends;
}

struct FallCase {
  std::string name;
  int tSign;   // +1 upright T, -1 inverted
  int change;  // LeadsMean5 at jt + 10 minus at jt; flat from jt + 10 to jt + 30
  bool moved;  // the end moves 15 samples on
};

class FallAfterTEnd : public ::testing::TestWithParam<FallCase> {};

// The test on the signal after the first end is a plain fall whatever the T's
// direction (an inverted T that rises back after its end is not moved), and a
// lead whose end was moved keeps no height, so it does not vote for the
// column's end.
TEST_P(FallAfterTEnd, MovesTheEndOnAPlainFallAndLeavesItsHeightOut) {
  const FallCase& c = GetParam();
  auto spec = tenSeconds(250);
  scaleT(spec, c.tSign, 1);
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto wa = prepared(ecg);
  const int cycle = 3, lead = 2;
  const auto before = tracedEnds(*wa, cycle);
  ASSERT_EQ(before.size(), 12u);
  const TracedEnd first = before[lead - 1];
  ASSERT_GT(first.jt, 0);
  ASSERT_NE(first.hs, 0);
  ASSERT_GT(c.tSign * first.hw, 0);
  // Flat for one step (the step the end was found on keeps its meaning), then
  // the change, then flat.
  const int y = wa->LeadsMean5(lead, first.jt);
  wa->LeadsMean5(lead, first.jt + 5) = static_cast<std::int16_t>(y);
  for (int k = 10; k <= 30; k += 5) wa->LeadsMean5(lead, first.jt + k) = static_cast<std::int16_t>(y + c.change);
  const auto after = tracedEnds(*wa, cycle);
  ASSERT_EQ(after.size(), 12u);
  const TracedEnd e = after[lead - 1];
  if (c.moved) {
    EXPECT_EQ(e.jt, first.jt + 15);
    EXPECT_EQ(e.jt2, first.jt + 15);
    EXPECT_EQ(e.hs, 0);
  } else {
    // The end stays where the flattening put it (one step on, when the
    // changed values keep it going), and keeps its height.
    EXPECT_LT(e.jt, first.jt + 15);
    EXPECT_NE(e.hs, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FallAfterTEnd,
                         ::testing::Values(FallCase{"UprightFalls", +1, -12, true},
                                           FallCase{"UprightRises", +1, +12, false},
                                           FallCase{"UprightFallsTooLittle", +1, -8, false},
                                           FallCase{"InvertedRises", -1, +12, false}),
                         [](const auto& info) { return info.param.name; });

// ---- Where the extremum scan takes its direction ---------------------------------

// What the trace says of the search window and of each lead's extrema.
struct TracedExtrema {
  int j0 = 0, x11 = 0;
  std::vector<std::array<int, 4>> leads;  // jpol, hpol, jotr, hotr by lead - 1
};

TracedExtrema tracedExtrema(WorkArea& wa, int cycle) {
  const std::vector<std::string> lines = traceOfTEndSearch(wa, cycle);
  TracedExtrema t;
  t.leads.assign(kLeads, {-1, -1, -1, -1});
  for (const auto& l : lines) {
    int qt = 0, x22 = 0, lead = 0;
    std::array<int, 4> e{};
    if (std::sscanf(l.c_str(), "j0=%d qt_=%d x11=%d x22=%d", &t.j0, &qt, &t.x11, &x22) == 4) continue;
    if (l.rfind(" ", 0) != 0 && std::sscanf(l.c_str(), "%d %d=%d %d=%d", &lead, &e[0], &e[1], &e[2], &e[3]) == 5 &&
        lead >= 1 && lead <= kLeads)
      t.leads[static_cast<std::size_t>(lead - 1)] = e;
  }
  return t;
}

struct DirectionCase {
  std::string name;
  int sign;          // +1 a wave above the level, -1 below
  int riseAfter;     // where the wave starts, from j0
  bool blankBefore;  // the means 10 before the first positions are blank
};

class ExtremumScanDirection : public ::testing::TestWithParam<DirectionCase> {};

// A lead whose means are level, then a symmetric wave 2 per sample up and
// down over 40 samples, then level again. The scan takes its direction from
// the first step of more than 2 over 10 samples, however many level or
// blank-before means come first, and then holds the wave's turn as the first
// position whose mean 5 on lies back: 2 before the apex. Nothing turns after
// it, so the other extremum stays unfound.
TEST_P(ExtremumScanDirection, TheWaveTurnIsFoundWhereverItsRiseStarts) {
  const DirectionCase& c = GetParam();
  auto spec = tenSeconds(250);
  scaleT(spec, 0, 1);
  const test::SyntheticEcg ecg = test::generateSyntheticEcg(spec);
  auto wa = prepared(ecg);
  const int cycle = 3, lead = 2;
  const TracedExtrema window = tracedExtrema(*wa, cycle);
  ASSERT_GT(window.j0, 20);
  const int start = window.j0 + c.riseAfter, apex = start + 20;
  ASSERT_LT(apex + 40, window.x11);
  const int level = wa->LeadsMean5(lead, window.j0 - 20) == kNoSample ? 0 : wa->LeadsMean5(lead, window.j0 - 20);
  for (int x = window.j0 - 20; x <= window.x11 + 20; ++x) {
    const int up = x < start || x > start + 40 ? 0 : 20 - std::abs(x - apex);
    wa->LeadsMean5(lead, x) = static_cast<std::int16_t>(level + c.sign * 2 * up);
  }
  if (c.blankBefore)
    for (int x = window.j0 - 10; x < window.j0 - 5; ++x) wa->LeadsMean5(lead, x) = kNoSample;
  const std::array<int, 4> e = tracedExtrema(*wa, cycle).leads[lead - 1];
  if (c.sign > 0) {
    EXPECT_EQ(e[0], apex - 2);
    EXPECT_EQ(e[2], 0);
  } else {
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[2], apex - 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtremumScanDirection,
                         ::testing::Values(DirectionCase{"RiseUnderwayAtTheFirstMean", +1, -12, false},
                                           DirectionCase{"RiseAfterBlanksBefore", +1, -12, true},
                                           DirectionCase{"RiseAtTheFirstMean", +1, 0, false},
                                           DirectionCase{"RiseAfterALevelStretch", +1, 25, false},
                                           DirectionCase{"FallUnderwayAtTheFirstMean", -1, -12, false},
                                           DirectionCase{"FallAfterALevelStretch", -1, 25, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
