/*
 * Checks the synthetic ECG generator against numbers known in advance, so that other tests can
 * rely on the positions and amplitudes it reports. Each test fills its own spec, generates an ECG
 * from it and compares the samples with the beat points returned beside them; no state passes
 * between tests. Leads and samples are counted from 1 in sample(), while beats and leadBeats are
 * indexed from 0. Expected values are literal results of the default or given spec, so a change to
 * a template or a default shows up here.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SyntheticEcg.h"

namespace talvesk::test {
namespace {

// Recomputes leads 3 to 6 from the stored leads 1 and 2 with the same integer divisions, which
// truncate toward zero. For I = 3 and II = 5 it expects 2, -4, 1 and 4. A failed ASSERT leaves
// only this helper, so the calling test goes on.
void expectDerivedLeadsExact(const SyntheticEcg& ecg) {
  for (int i = 1; i <= ecg.samples; ++i) {
    const int I = ecg.sample(1, i), II = ecg.sample(2, i);
    ASSERT_EQ(ecg.sample(3, i), II - I) << i;
    ASSERT_EQ(ecg.sample(4, i), -(I + II) / 2) << i;
    ASSERT_EQ(ecg.sample(5, i), I - II / 2) << i;
    ASSERT_EQ(ecg.sample(6, i), II - I / 2) << i;
    // The truncated halvings stay within half a unit of the exact values.
    ASSERT_LE(std::fabs(ecg.sample(4, i) + (I + II) / 2.0), 0.5);
    ASSERT_LE(std::fabs(ecg.sample(6, i) - (II - I / 2.0)), 0.5);
  }
}

TEST(SyntheticEcg, DerivedLeadsFollowFromIAndIIExactly) {
  SyntheticEcgSpec spec;
  spec.tremor = 6;
  spec.mains = 20;
  spec.drift = 40;
  expectDerivedLeadsExact(generateSyntheticEcg(spec));
  EXPECT_EQ(deriveLeads(3, 5).aVR, -4);
  EXPECT_EQ(deriveLeads(-3, 0).aVF, 1);  // -3 / 2 truncates to -1
}

TEST(SyntheticEcg, BeatsFollowTheRRSequenceAndTheirPointsAreOrdered) {
  SyntheticEcgSpec spec;
  spec.samples = 5000;
  spec.rr = {200, 180, 220, 210};
  const auto ecg = generateSyntheticEcg(spec);
  ASSERT_GE(ecg.beats.size(), 20u);
  ASSERT_EQ(ecg.leadBeats.size(), ecg.beats.size());
  for (std::size_t k = 0; k < ecg.beats.size(); ++k) {
    const auto& b = ecg.beats[k];
    SCOPED_TRACE(k);
    EXPECT_LT(b.pOnset, b.pPeak);
    EXPECT_LT(b.pPeak, b.pEnd);
    EXPECT_LT(b.pEnd, b.qrsOnset);
    EXPECT_LT(b.qrsOnset, b.rPeak);
    EXPECT_LT(b.rPeak, b.qrsEnd);
    EXPECT_LT(b.qrsEnd, b.tPeak);
    EXPECT_LT(b.tPeak, b.tEnd);
    EXPECT_GE(b.pOnset, 1);
    EXPECT_LE(b.tEnd, spec.samples);
    EXPECT_EQ(b.qrsEnd - b.qrsOnset, 22);
    if (k > 0) {
      // The last interval repeats once the sequence runs out: beats 1 to 4 follow after 200, 180,
      // 220 and 210 samples, and later ones after 210.
      EXPECT_EQ(b.qrsOnset - ecg.beats[k - 1].qrsOnset, spec.rr[std::min<std::size_t>(k - 1, 3)]);
    }
  }
  EXPECT_EQ(ecg.beats[0].qrsOnset, spec.firstQrsOnset);
}

TEST(SyntheticEcg, CleanSignalHasTheTemplateValuesAtTheKnownPoints) {
  const auto ecg = generateSyntheticEcg(SyntheticEcgSpec{});
  const auto& b = ecg.beats[2];
  // Index 1 here is lead II, which sample() calls lead 2; likewise index 6 below is V1, lead 7.
  const auto& lead2 = ecg.leadBeats[2][1];
  EXPECT_EQ(ecg.sample(2, b.rPeak), 120);  // lead II's R
  EXPECT_EQ(ecg.sample(2, b.tPeak), 35);
  EXPECT_EQ(ecg.sample(2, b.pPeak), 15);
  EXPECT_EQ(ecg.sample(2, b.qrsOnset), 0);
  EXPECT_EQ(ecg.sample(2, b.tEnd), 0);
  EXPECT_EQ(ecg.sample(2, (b.pEnd + b.qrsOnset) / 2), 0);  // PQ segment on the baseline
  EXPECT_EQ(lead2.rPeak, b.rPeak);
  // V1 is rS: its R is the small r before the deep S.
  const auto& v1 = ecg.leadBeats[2][6];
  EXPECT_EQ(v1.rPeak - v1.qrsOnset, 5);
  EXPECT_EQ(ecg.sample(7, v1.rPeak), 25);
  EXPECT_EQ(ecg.sample(7, v1.qrsOnset + 12), -110);
}

TEST(SyntheticEcg, PrematureBeatWithCompensatoryPause) {
  SyntheticEcgSpec spec;
  makePremature(spec, 4, 0.6);
  const auto ecg = generateSyntheticEcg(spec);
  const auto& before = ecg.beats[3];
  const auto& early = ecg.beats[4];
  const auto& after = ecg.beats[5];
  EXPECT_EQ(early.kind, BeatKind::VentricularPremature);
  // The coupling interval is 0.6 of the normal 200, so 120; the pause of 280 after it brings the
  // next beat to 400, two normal intervals after the beat before.
  EXPECT_EQ(early.qrsOnset - before.qrsOnset, 120);
  EXPECT_EQ(after.qrsOnset - before.qrsOnset, 400);
  EXPECT_EQ(early.pOnset, 0);                 // no P
  EXPECT_EQ(early.qrsEnd - early.qrsOnset, 40);  // wide
  EXPECT_EQ(after.kind, BeatKind::Normal);
  EXPECT_EQ(ecg.beats[6].qrsOnset - after.qrsOnset, 200);  // the rhythm goes on
}

TEST(SyntheticEcg, Pause) {
  SyntheticEcgSpec spec;
  // Lengthens the interval that ends at beat 3 by 150, from 200 to 350, and leaves the following
  // one alone.
  makePause(spec, 3, 150);
  const auto ecg = generateSyntheticEcg(spec);
  EXPECT_EQ(ecg.beats[3].qrsOnset - ecg.beats[2].qrsOnset, 350);
  EXPECT_EQ(ecg.beats[4].qrsOnset - ecg.beats[3].qrsOnset, 200);
}

TEST(SyntheticEcg, MainsInterferenceHasPeriodFive) {
  SyntheticEcgSpec spec;
  spec.rr = {100000};  // one beat only, far from the stretch tested
  spec.firstQrsOnset = 2400;
  spec.mains = 30;
  const auto ecg = generateSyntheticEcg(spec);
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i + 5 <= 2000; ++i) ASSERT_EQ(ecg.sample(lead, i), ecg.sample(lead, i + 5)) << lead << " " << i;
  // A flat signal would also pass the period check, so two neighbouring samples must differ.
  EXPECT_NE(ecg.sample(1, 1), ecg.sample(1, 2));
}

TEST(SyntheticEcg, NoiseIsSeeded) {
  SyntheticEcgSpec spec;
  spec.tremor = 5;
  const auto a = generateSyntheticEcg(spec);
  const auto b = generateSyntheticEcg(spec);
  spec.seed = 2;
  const auto c = generateSyntheticEcg(spec);
  EXPECT_EQ(a.leads, b.leads);
  EXPECT_NE(a.leads, c.leads);
  // Roughly the asked standard deviation on the baseline before the first beat.
  double sum2 = 0;
  // The baseline is zero here, so the root mean square estimates the standard deviation; with only
  // 60 samples it needs the wide tolerance.
  for (int i = 1; i <= 60; ++i) sum2 += a.sample(7, i) * a.sample(7, i);
  EXPECT_NEAR(std::sqrt(sum2 / 60), 5.0, 2.0);
}

TEST(SyntheticEcg, FlutterSawtoothReplacesThePWaves) {
  SyntheticEcgSpec spec;
  spec.flutterPeriod = 50;
  spec.flutterAmplitude = 40;
  const auto ecg = generateSyntheticEcg(spec);
  for (const auto& b : ecg.beats) EXPECT_EQ(b.pOnset, 0);
  // Before the first beat lead II is the flutter wave alone: period 50, 40
  // from top to bottom, one slow descent and one faster rise a wave, and no
  // one-sample jump anywhere (that would be a pacing spike).
  for (int i = 1; i + 50 <= spec.firstQrsOnset - 40; ++i) ASSERT_EQ(ecg.sample(2, i), ecg.sample(2, i + 50));
  int lo = 1000, hi = -1000, troughs = 0, biggestStep = 0;
  // Samples 2 to 51 hold each phase of the 50-sample wave once, so exactly one trough is counted,
  // and sample 1 serves as the first left neighbour.
  for (int i = 2; i <= 51; ++i) {
    lo = std::min<int>(lo, ecg.sample(2, i));
    hi = std::max<int>(hi, ecg.sample(2, i));
    biggestStep = std::max(biggestStep, std::abs(ecg.sample(2, i) - ecg.sample(2, i - 1)));
    if (ecg.sample(2, i) < ecg.sample(2, i - 1) && ecg.sample(2, i) < ecg.sample(2, i + 1)) ++troughs;
  }
  EXPECT_EQ(hi - lo, 40);
  EXPECT_EQ(troughs, 1);
  EXPECT_LE(biggestStep, 3);
  // V1 shows the waves with the other polarity.
  EXPECT_LT(ecg.sample(7, 50) * ecg.sample(2, 50), 0);
}

TEST(SyntheticEcg, PacingSpikeBeforeEachPacedBeat) {
  SyntheticEcgSpec spec;
  spec.kinds.assign(20, BeatKind::Paced);
  const auto ecg = generateSyntheticEcg(spec);
  for (const auto& b : ecg.beats) {
    EXPECT_EQ(b.spike, b.qrsOnset - 2);
    // The spike is one sample high with a smaller opposite swing on the next, which is still one
    // sample before the QRS onset.
    EXPECT_EQ(ecg.sample(2, b.spike), 200);
    EXPECT_EQ(ecg.sample(2, b.spike + 1), -50);
    EXPECT_EQ(ecg.sample(1, b.spike), 100);
    EXPECT_EQ(ecg.sample(8, b.spike), -160);  // V2: the other sign
  }
  expectDerivedLeadsExact(ecg);
}

TEST(SyntheticEcg, DriftMovesTheBaselineSlowly) {
  SyntheticEcgSpec spec;
  spec.drift = 50;
  spec.driftSeconds = 4;
  const auto ecg = generateSyntheticEcg(spec);
  int lo = 0, hi = 0;
  // Both limits start at 0, so a baseline moving to one side only is measured from zero.
  for (int i = 1; i <= 100; ++i) lo = std::min<int>(lo, ecg.sample(8, i)), hi = std::max<int>(hi, ecg.sample(8, i));
  EXPECT_GT(hi - lo, 5);
  // Steps of at most one unit tell slow drift from noise or a wave.
  for (int i = 2; i <= 100; ++i) ASSERT_LE(std::abs(ecg.sample(8, i) - ecg.sample(8, i - 1)), 1);
}

}  // namespace
}  // namespace talvesk::test
