// The series of a study's leads and complexes, the T apex search and the
// thresholds in ecg.ini.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "twa/AlternansSeries.h"

using namespace talvesk;
using namespace talvesk::twa;

namespace {

constexpr int kBeat = 250;

// `beats` complexes of `leads` leads, one every 250 samples: a P bump at +20,
// the reference at +50, a QRS bump at +60, a T bump at +150 (search +100 ..
// +200). Every wave alternates by `alternation` over beat-to-beat noise.
AlternansInput study(int leads, int beats, int alternation, int noise = 8) {
  AlternansInput in;
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> d(-noise, noise);
  in.leads.assign(static_cast<std::size_t>(leads), TLeadSamples(static_cast<std::size_t>(kBeat * (beats + 1)), 0));
  for (int b = 0; b < beats; ++b) {
    const int base = 40 + b * kBeat;
    in.complexes.push_back({base + 50, base + 100, base + 200, 0, base + 20, base + 60});
    const int alt = b % 2 == 0 ? alternation : -alternation;
    for (auto& lead : in.leads) {
      auto bump = [&](int centre, double width, double height) {
        for (int j = -30; j <= 30; ++j)
          lead[static_cast<std::size_t>(centre + j)] +=
              static_cast<std::int32_t>(std::lround((height + alt) * std::exp(-std::pow(j / width, 2))));
      };
      bump(base + 20, 6, 100);
      bump(base + 60, 3, 1000);
      bump(base + 150, 12, 300);
      for (int j = 0; j < kBeat; ++j) lead[static_cast<std::size_t>(base + j)] += d(gen);
    }
  }
  return in;
}

}  // namespace

TEST(AlternansSeriesTest, TApexIsTheMiddleOfAPlateau) {
  TLeadSamples lead(40, 0);
  for (int i = 12; i <= 17; ++i) lead[static_cast<std::size_t>(i)] = 90;  // plateau 12 .. 17
  lead[14] = 89;                                                          // a dip inside it
  lead[30] = 5;                                                           // the end sample
  EXPECT_EQ(findTApex(lead, {1, 5, 30, 0, 0, 0}), (12 + 17) / 2);
  // Only the low 16 bits count and the difference wraps at 16 bits.
  TLeadSamples wrapped(10, 0x10000);
  wrapped[3] = 0x10000 + 7;
  EXPECT_EQ(findTApex(wrapped, {1, 2, 8, 0, 0, 0}), 3);
  // An empty range gives no apex, nor does one that leaves the lead.
  EXPECT_EQ(findTApex(lead, {1, 30, 30, 0, 0, 0}), -1);
  EXPECT_EQ(findTApex(lead, {1, 5, 40, 0, 0, 0}), -1);
}

TEST(AlternansSeriesTest, WaveRulesAndLeadEnds) {
  const TLeadSamples lead(1000, 0);
  struct Case {
    Wave wave;
    TQRSParam c;
    int centre;
  };
  const Case cases[] = {
      {Wave::P, {100, 150, 200, 0, 80, 110}, 80},
      {Wave::P, {100, 150, 200, 0, 100, 110}, -1},  // P apex not before the reference
      {Wave::P, {100, 150, 200, 1, 80, 110}, -1},   // excluded
      {Wave::P, {100, 150, 200, 0, 0, 110}, -1},
      {Wave::P, {100, 150, 200, 0, 9, 110}, -1},  // the vector would start before the lead
      {Wave::QRS, {100, 150, 200, 0, 80, 110}, 110},
      {Wave::QRS, {100, 150, 200, 0, 80, 100}, -1},
      {Wave::QRS, {900, 950, 999, 0, 880, 994}, 994},
      {Wave::QRS, {900, 950, 999, 0, 880, 995}, -1},  // its last sample would be past the end
      {Wave::T, {100, 150, 200, 0, 80, 110}, 174},    // flat lead: the middle of the whole range
      {Wave::T, {100, 100, 200, 0, 80, 110}, -1},     // search not after the reference
      {Wave::T, {0, 150, 200, 0, 80, 110}, -1},
      {Wave::T, {100, 150, 0, 0, 80, 110}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(waveCentre(c.wave, lead, c.c), c.centre) << int(c.wave) << " " << c.c.RefPos;
}

TEST(AlternansSeriesTest, LeadNamesFollowTheLeadCount) {
  EXPECT_EQ(alternansLeadNames(6), (std::vector<std::string>{"I", "II", "III", "aVr", "aVl", "aVf"}));
  const auto twelve = alternansLeadNames(12);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[6], "V1");
  EXPECT_EQ(twelve[11], "V6");
}

TEST(AlternansSeriesTest, EveryLeadGetsOneSeriesPerHundredAndTwentyEightUsableComplexes) {
  const AlternansInput in = study(3, 128, 40);
  const AlternansRun run = processAll(in, {});
  for (const WaveAlternans* w : {&run.T, &run.P, &run.QRS}) {
    ASSERT_EQ(w->size(), 3u);
    for (const TLeadAlternans& l : *w) {
      EXPECT_EQ(l.ARCount, 1);
      EXPECT_EQ(l.EARCount, 1);
      EXPECT_GT(l.ARSum, 6.0L) << l.LeadName;
    }
  }
  EXPECT_EQ(run.T[0].LeadName, "I");
  EXPECT_EQ(run.QRS[2].LeadName, "III");
  // 255 complexes make one series, 256 two: series do not overlap.
  EXPECT_EQ(processWave(Wave::QRS, study(1, 255, 40), {})[0].ARCount, 1);
  EXPECT_EQ(processWave(Wave::QRS, study(1, 256, 40), {})[0].ARCount, 2);
}

TEST(AlternansSeriesTest, OneUnusableComplexLeavesTheLeadWithoutASeries) {
  for (const std::size_t at : {std::size_t{0}, std::size_t{60}, std::size_t{127}}) {
    AlternansInput in = study(2, 128, 40);
    in.complexes[at].Excluded = 1;
    const AlternansRun run = processAll(in, {});
    for (const WaveAlternans* w : {&run.T, &run.P, &run.QRS})
      for (const TLeadAlternans& l : *w) {
        EXPECT_EQ(l.ARCount, 0) << at;
        EXPECT_EQ(l.EARCount, 0) << at;
      }
  }
  // Only the P wave's rule fails: the other waves keep their series.
  AlternansInput in = study(1, 128, 40);
  in.complexes[70].PApex = in.complexes[70].RefPos + 1;
  const AlternansRun run = processAll(in, {});
  EXPECT_EQ(run.P[0].ARCount, 0);
  EXPECT_EQ(run.T[0].ARCount, 1);
  EXPECT_EQ(run.QRS[0].ARCount, 1);
}

TEST(AlternansSeriesTest, NoAlternationStaysBelowTheThreshold) {
  const AlternansRun run = processAll(study(1, 128, 0), {});
  ASSERT_EQ(run.T[0].ARCount, 1);
  EXPECT_LT(run.T[0].ARSum, 6.0L);
  EXPECT_EQ(run.T[0].SPathologyCount, 0);
}

TEST(AlternansSeriesTest, ProgressRunsFromZeroToTheEnd) {
  std::vector<int> seen;
  processWave(Wave::P, study(4, 128, 10), {}, [&](int p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 25, 50, 75, 100}));
}

TEST(AlternansSeriesTest, ThresholdsAreReadAndWrittenInTheirSection) {
  test::TempDir dir;
  const auto ini = dir / "ecg.ini";
  EXPECT_EQ(ReadAlternansSettings(ini), AlternansSettings{}) << "no file: the defaults";
  {
    std::ofstream f(ini);
    f << "[alternanceanalisys]\r\nar_threshold=4,5\r\nEAR_Threshold=abc\r\nS_Threshold=8.25\r\n[Other]\r\nKey=1\r\n";
  }
  const AlternansSettings read = ReadAlternansSettings(ini);
  EXPECT_EQ(read.AR_Threshold, 4.5);
  EXPECT_EQ(read.EAR_Threshold, 6) << "an unreadable value gives the default";
  EXPECT_EQ(read.RI_Threshold, 24);
  EXPECT_EQ(read.S_Threshold, 8.25);
  AlternansSettings changed = read;
  changed.RI_Threshold = 30;
  changed.EAR_MinPatologyProcentage = 12;
  ASSERT_TRUE(WriteAlternansSettings(ini, changed));
  EXPECT_EQ(ReadAlternansSettings(ini), changed);
  EXPECT_EQ(IniFile(ini).readInteger("Other", "Key", 0), 1) << "other sections stay";
  std::string error;
  std::filesystem::create_directory(dir / "taken");  // a folder where the file should be
  EXPECT_FALSE(WriteAlternansSettings(dir / "taken", changed, &error));
  EXPECT_FALSE(error.empty());
}

TEST(AlternansSeriesTest, RevertPutsTheDefaultsOfTheFourThresholds) {
  AlternansSettings s{1, 2, 3, 4, 5, 6};
  const AlternansSettings r = revertedThresholds(s);
  EXPECT_EQ(r.AR_Threshold, 6);
  EXPECT_EQ(r.EAR_Threshold, 6);
  EXPECT_EQ(r.RI_Threshold, 24);
  EXPECT_EQ(r.S_Threshold, 7.3);
  EXPECT_EQ(r.AR_MinPatologyProcentage, 2);
  EXPECT_EQ(r.EAR_MinPatologyProcentage, 6);
}
