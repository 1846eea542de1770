// The stage-3 searches on lead-cycles no heart makes: every one ends in time,
// stays inside its tables (checked indices in the sanitizer build) and either
// leaves a usable lead-cycle or marks it failed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "BrokenLineFixtures.h"
#include "StageThreeFixtures.h"
#include "analysis/TremorCheck.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1, kCycle = 2, kSamples = 2500;

struct Signal {
  std::string name;
  std::function<int(int x)> sample;
  bool meansEmpty = false;  // no block mean at all, as for a lead with every sample missing
};
void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

// Cycle 2 of a one-lead column: previous T end at 700, QRS 1000..1060 with R
// at 1020, this T end at 1400; block means every fifth sample and every
// sample over the QRS, as stage 2 leaves them.
std::unique_ptr<WorkArea> hostileArea(const Signal& s) {
  auto wa = makeWorkArea();
  wa->AnalysisSampleCount = kSamples;
  wa->ChannelCount = 1;
  wa->ColumnCount = 1;
  wa->LeadOrder[1] = kLead;
  wa->LeadNames[kLead] = "I  ";
  wa->Cikl[1] = 3;
  for (int x = 1; x <= kSamples; ++x) {
    const auto v = static_cast<std::int16_t>(s.sample(x));
    wa->EcgSamples(kLead, x) = v;
    const bool mean = !s.meansEmpty && ((x >= 995 && x <= 1065) || x % 5 == 3);
    wa->LeadsMean5(kLead, x) = mean ? v : kNoSample;
  }
  wa->X6(1, 1) = 500;
  wa->X6(1, 2) = 1000;
  wa->Xt(1, 1) = 700;
  wa->Xt(1, 2) = 1400;
  wa->R(kLead, kCycle) = 1020;
  wa->Q0(kLead, kCycle) = 1010;
  wa->S0(kLead, kCycle) = 1030;
  wa->Qn(kLead, kCycle) = 1000;
  wa->ST(kLead, kCycle) = 1060;
  wa->uiz(kLead, kCycle) = kNoDrift;
  return wa;
}

class StageThreeHostile : public ::testing::TestWithParam<Signal> {};

TEST_P(StageThreeHostile, EndsInTimeUsableOrFailed) {
  auto wa = hostileArea(GetParam());
  const auto start = std::chrono::steady_clock::now();
  test::prepareCycleReferences(*wa, 1, kCycle);
  test::runLeadCycle(*wa, 1, kLead, kCycle, test::builtSearches());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const int cls = wa->LeadCycleClass(kLead, kCycle);
  EXPECT_TRUE(cls == 0 || cls == 1) << cls;
  EXPECT_LE(wa->Approx.NodeCount, 50);
}

// The same tremor check straight on the whole record as its window.
TEST_P(StageThreeHostile, TremorCheckOverTheWholeRecordEndsInTime) {
  auto wa = hostileArea(GetParam());
  wa->Approx.D1 = 1;
  wa->Approx.D2 = kSamples;
  for (int dir : {-1, 1}) {
    const auto start = std::chrono::steady_clock::now();
    wa->LeadCycleClass(kLead, kCycle) = 0;
    CheckTremor(*wa, kLead, kCycle, dir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LE(wa->Approx.NodeCount, 50);
  }
}

// Random drawn lead-cycles: every one ends, usable or failed, and a usable
// one has its QRS onset before the R apex and its P onset before the P apex.
TEST(StageThreeRandom, LeftSideOfAnyDrawnLeadCycle) {
  std::mt19937 gen(7);
  for (int iter = 0; iter < 3000; ++iter) {
    test::DrawnCycle d;
    d.corners = {{100, 0}};
    for (int x = 100, v = 0; x < 280;) {
      x += 2 + static_cast<int>(gen() % 15);
      v = gen() % 3 == 0 ? 0 : static_cast<int>(gen() % 41) - 20;
      d.corners.push_back({x, v});
    }
    for (test::Corner c : {test::Corner{286, 0}, {290, -static_cast<int>(gen() % 30)}, {300, 40 + static_cast<int>(gen() % 160)},
                           {310, -static_cast<int>(gen() % 60)}, {320, 0}, {400, 30}, {440, 0}})
      d.corners.push_back(c);
    test::markQrsAt286(d);
    d.d1 = 100 + static_cast<int>(gen() % 20), d.d2 = 460;
    auto wa = test::drawnArea(d);
    wa->Approx.RefPoint1 = static_cast<std::int16_t>(gen() % 2 ? 0 : 200 + gen() % 80);
    wa->Approx.QrsOnsetRef = static_cast<std::int16_t>(276 + gen() % 20);
    wa->ColumnPMark(1, 2) = static_cast<std::uint8_t>(gen() % 4 == 0);
    wa->Cikl[1] = 3;
    wa->R_R = 200;
    wa->RR(1, 1) = wa->RR(1, 2) = 200;
    SCOPED_TRACE("case " + std::to_string(iter));
    CheckTremor(*wa, 1, 2, -1);
    int k = 0;
    if (wa->LeadCycleClass(1, 2) == 0) ApproximateLeftPart1(*wa, k, 1, 2);
    if (wa->LeadCycleClass(1, 2) == 0) ApproximateLeftPart2(*wa, 1, 1, 2, k);
    ASSERT_LE(wa->LeadCycleClass(1, 2), 1);
    if (wa->LeadCycleClass(1, 2) != 0) continue;
    const auto& p = wa->Approx.Points;
    ASSERT_GT(p[6], 0);
    ASSERT_LE(p[6], p[9]);
    if (p[4] != 0) {
      ASSERT_LT(p[1], p[4]);
    }
  }
}

int noise(int x) {
  static const std::vector<int> values = [] {
    std::mt19937 gen(17);
    std::vector<int> v(kSamples + 1);
    for (auto& s : v) s = static_cast<int>(gen() % 65536) - 32768;
    return v;
  }();
  return values[static_cast<std::size_t>(x)];
}

int smallNoise(int x) { return noise(x) / 500; }

INSTANTIATE_TEST_SUITE_P(
    Table, StageThreeHostile,
    ::testing::Values(Signal{"AllMissing", [](int) { return kNoSample; }, true},
                      Signal{"MissingAsValues", [](int) { return kNoSample; }},
                      Signal{"Noise", noise}, Signal{"SmallNoise", smallNoise},
                      Signal{"FullScaleAlternating", [](int x) { return x % 2 ? 32767 : -32768; }},
                      Signal{"FullScaleFlat", [](int) { return 32767; }},
                      Signal{"Flat", [](int) { return 0; }},
                      Signal{"SquareWave", [](int x) { return (x / 7) % 2 ? 3000 : -3000; }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvesk::analysis
