// The display filter on signals with a known answer: 50 Hz interference goes,
// a one-sample spike goes while a steep ramp stays, the modes without lead
// groups hand the input back, and the edges take the nearest average.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tracedraw/Filterer.h"

using namespace talvesk::trace;

namespace {

constexpr int kLen = Filterer::kInputSamples;

std::vector<std::int16_t> buffer12() { return std::vector<std::int16_t>(static_cast<std::size_t>(12) * kLen, 0); }

Filterer loaded(const std::vector<std::int16_t>& buf, int leads, int mode) {
  Filterer f;
  f.LeadCount = leads, f.Seconds = 5, f.Rate = 250, f.GroupLeads = leads;
  f.LoadLeads(buf);
  f.SetMode(mode);
  return f;
}

// A slow wave plus 50 Hz interference of period five samples.
std::int16_t slowWithMains(int i, double mains) {
  return static_cast<std::int16_t>(std::lround(300 * std::sin(2 * std::numbers::pi * i / 250.0) +
                                               mains * std::sin(2 * std::numbers::pi * i / 5.0)));
}

}  // namespace

TEST(Filterer, ModesWithoutLeadGroupsReturnTheInput) {
  auto buf = buffer12();
  for (int i = 0; i < 1250; ++i) buf[static_cast<std::size_t>(i)] = slowWithMains(i, 80), buf[kLen + i] = std::int16_t(i % 7 * 30);
  for (int mode : {3, 4, 5}) {
    Filterer f = loaded(buf, 2, mode);
    f.Execute();
    const auto r = f.GetResult();
    ASSERT_EQ(r.size(), 2u);
    for (int L = 0; L < 2; ++L)
      EXPECT_TRUE(std::equal(r[std::size_t(L)].begin(), r[std::size_t(L)].end(), buf.begin() + L * kLen)) << "mode " << mode;
  }
  // SetMode keeps only 0..5.
  Filterer f;
  f.SetMode(9);
  EXPECT_EQ(f.Mode, 0);
}

TEST(Filterer, FiftyHertzInterferenceIsRemoved) {
  auto buf = buffer12();
  for (int i = 0; i < 1250; ++i) buf[static_cast<std::size_t>(i)] = slowWithMains(i, 100);
  Filterer f = loaded(buf, 1, 1);
  f.Execute();
  const auto out = f.GetResult()[0];
  // Away from the edges the slow wave is left, within what a five-point
  // average does to it (under 1 % of 300) and rounding.
  int worst = 0;
  for (int i = 10; i < 1240; ++i)
    worst = std::max(worst, std::abs(out[std::size_t(i)] - static_cast<int>(std::lround(300 * std::sin(2 * std::numbers::pi * i / 250.0)))));
  EXPECT_LE(worst, 3);
  // Execute leaves Samples holding the input again.
  EXPECT_EQ(f.Samples[1][7], buf[7]);
}

TEST(Filterer, EdgeSamplesTakeTheNearestAverage) {
  auto buf = buffer12();
  for (int i = 0; i < 1250; ++i) buf[static_cast<std::size_t>(i)] = std::int16_t(i * 3);  // a ramp: average = itself
  buf[0] = 500, buf[1] = -500, buf[1248] = 900, buf[1249] = -900;
  Filterer f = loaded(buf, 1, 1);
  f.Execute();
  const auto out = f.GetResult()[0];
  ASSERT_EQ(out.size(), 1250u);
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[1], out[2]);
  EXPECT_EQ(out[1248], out[1247]);
  EXPECT_EQ(out[1249], out[1247]);
  EXPECT_EQ(out[600], 1800);
}

TEST(Filterer, SpikeIsRemovedAndARampIsKept) {
  Filterer f;
  f.SampleCount = 100;
  auto& x = f.Samples[1];
  x.assign(100, 10);
  x[40] = 210;  // a lone +200 spike
  // A steep triangular ramp: jumps of 25 in and out, but each continues the
  // slope before and after it.
  for (int i = 60; i <= 64; ++i) x[std::size_t(i)] = std::int16_t(10 + (i - 59) * 25);
  for (int i = 65; i <= 69; ++i) x[std::size_t(i)] = std::int16_t(10 + (70 - i) * 25);
  const auto ramp = std::vector<std::int16_t>(x.begin() + 58, x.begin() + 72);
  // A spike within the first five samples is not touched.
  x[3] = 300;
  f.RemoveSpikes();
  EXPECT_EQ(x[40], 10);
  EXPECT_EQ(std::vector<std::int16_t>(x.begin() + 58, x.begin() + 72), ramp);
  EXPECT_EQ(x[3], 300);
  // Values are limited to +-32000 as the walk passes.
  x[50] = 32767;
  x[49] = 32767, x[51] = 32767;
  f.RemoveSpikes();
  EXPECT_EQ(x[50], 32000);
}

TEST(Filterer, PeriodFourTestCountsThreePeaksFourSamplesApart) {
  Filterer f;
  f.SampleCount = 1250;
  f.LengthUnits = 0.5;  // threshold 1000 x 0.5 = 500
  std::vector<std::int16_t> x(1250, 0);
  // Peaks of 10 every four samples around i = 20: each of the six differences is 10.
  for (int i : {16, 20, 24}) x[std::size_t(i)] = 10;
  EXPECT_EQ(f.PeriodFourSum(x), 10);
  // A whole record of that pattern: every peak and every trough between them
  // in 6..N-8 counts once.
  for (int i = 0; i < 1250; ++i) x[std::size_t(i)] = i % 4 == 0 ? 10 : 0;
  EXPECT_EQ(f.PeriodFourSum(x), 10 * ((1242 - 6) / 2 + 1));
}

TEST(Filterer, SixtyTwoHertzInterferenceTakesTheFourPointAverageOnlyAboveTheThreshold) {
  // 62.5 Hz (period four) survives the five-point average attenuated; over
  // the whole excerpt it crosses the threshold (0.4 x N) and is averaged out;
  // a weak burst of 400 samples stays under it and is left.
  struct Case {
    int amplitude, span;
    bool removed;
  };
  for (const Case c : {Case{400, 1250, true}, Case{10, 400, false}}) {
    auto buf = buffer12();
    for (int i = 0; i < c.span; ++i) buf[std::size_t(i)] = static_cast<std::int16_t>(i % 4 == 0 ? c.amplitude : 0);
    Filterer f = loaded(buf, 1, 1);
    f.Execute();
    const auto out = f.GetResult()[0];
    int swing = 0;
    for (int i = 100; i < c.span - 100; ++i) swing = std::max(swing, std::abs(out[std::size_t(i)] - out[std::size_t(i + 2)]));
    const int amplitude = c.amplitude;
    const bool removed = c.removed;
    if (removed) {
      EXPECT_LE(swing, 1) << amplitude;
    } else {
      EXPECT_GT(swing, 1) << amplitude;
    }
  }
}

TEST(Filterer, InputLongerThanTheBufferIsReadOnlyAsFarAsTheBufferGoes) {
  auto buf = buffer12();
  for (auto& v : buf) v = 5;
  Filterer f;
  f.LeadCount = 12, f.Seconds = 80, f.Rate = 250, f.GroupLeads = 12;  // 20000 samples asked
  f.LoadLeads(buf);
  f.SetMode(1);
  f.Execute();
  const auto r = f.GetResult();
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[11].size(), 20000u);
  EXPECT_EQ(r[11][14990], 5);
  EXPECT_EQ(r[11][19000], 0);
}

namespace {
// Complexes at fixed places in every lead of the group.
class PlantedComplexes final : public IComplexDetector {
 public:
  std::vector<FilterComplex> complexes;
  void DetectComplexes(Filterer& f, int group) override {
    for (int L = 1; L <= f.LeadCount; ++L) f.Complexes[std::size_t(L)] = complexes;
    f.GroupBeatCount[std::size_t(group)] = static_cast<int>(complexes.size());
  }
};
}  // namespace

TEST(Filterer, ComplexesKeepTheirSteepEdges) {
  // A narrow QRS (steep up and down strokes) on a flat line: the five-point
  // average would cut its peak; the complex is rebuilt from the raw signal.
  auto buf = buffer12();
  for (int beat = 0; beat < 5; ++beat) {
    const int at = 100 + beat * 250;
    const int shape[] = {0, 150, 400, 800, 400, 150, 0};
    for (int k = 0; k < 7; ++k) buf[std::size_t(at + k)] = std::int16_t(shape[k]);
  }
  PlantedComplexes detector;
  for (int beat = 0; beat < 5; ++beat) detector.complexes.push_back({100 + beat * 250 - 2, 103 + beat * 250, 100 + beat * 250 + 8});
  Filterer f(&detector);
  f.LeadCount = 1, f.Seconds = 5, f.Rate = 250, f.GroupLeads = 1;
  f.LoadLeads(buf);
  f.SetMode(1);
  f.Execute();
  const auto out = f.GetResult()[0];
  for (int beat = 0; beat < 5; ++beat) EXPECT_EQ(out[std::size_t(103 + beat * 250)], 800) << beat;
  // Without a detector the same lead is only averaged: the peak is cut.
  const auto plain = [&] {
    Filterer g;
    g.LeadCount = 1, g.Seconds = 5, g.Rate = 250, g.GroupLeads = 1;
    g.LoadLeads(buf);
    g.SetMode(1);
    g.Execute();
    return g.GetResult()[0];
  }();
  EXPECT_LT(plain[353], 500);
}

TEST(Filterer, FilterPrintLeadsWritesBackTheFirst1250Samples) {
  auto buf = buffer12();
  for (int i = 0; i < 1300; ++i) buf[std::size_t(kLen + i)] = slowWithMains(i, 100);
  const std::int16_t beyond = buf[std::size_t(kLen + 1260)];
  FilterPrintLeads(2, buf);
  EXPECT_NEAR(buf[std::size_t(kLen + 600)], std::lround(300 * std::sin(2 * std::numbers::pi * 600 / 250.0)), 3);
  EXPECT_EQ(buf[std::size_t(kLen + 1260)], beyond);
}
