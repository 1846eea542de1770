// The right-side searches, the T refinement, the conduction change and the
// cycle choice on input no heart makes: samples all missing, noise, full
// scale, and tables of random garbage. Each ends in time, reads no table
// outside its range (checked indices in the sanitizer build) and leaves a
// lead-cycle either measured or marked failed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "CycleFixtures.h"
#include "RightSideFixtures.h"
#include "analysis/ConductionChange.h"
#include "analysis/CycleChoice.h"
#include "analysis/RightBoundaryT.h"
#include "analysis/TWaveRefinement.h"

namespace talvesk::analysis {
namespace {

// Three tests drive the searches with bad input and check how they finish, not which positions
// they find. The parameterized one keeps a plausible QRS and its left-side points but swaps in
// hostile samples, lays the broken line with CheckTremor, then runs the two right searches in
// order, passing k from one to the other. The garbage tests skip that preparation and fill the
// work area's records directly, so the routines meet states no earlier step would leave. Each
// round builds a fresh work area, so nothing carries over except the generator's state.
constexpr int kLead = 1, kCycle = 2;
using Clock = std::chrono::steady_clock;

// `sample` maps a 1-based row to a value that is then cut to 16 bits. `name` becomes the test's
// suffix, so gtest needs it unique and made of letters, digits or underscores.
struct Input {
  std::string name;
  std::function<int(int x)> sample;
  bool noMeans = false;
};
// gtest finds this by argument lookup and prints the name; without it a failure would show the
// struct's raw bytes.
void PrintTo(const Input& s, std::ostream* os) { *os << s.name; }

// Seeding from x makes the value depend on the row alone, not on the order or number of calls. The
// unsigned product wraps, and the result spans -32768..32767.
int noise(int x) {
  std::mt19937 gen(static_cast<std::uint32_t>(x) * 2654435761u);
  return static_cast<int>(gen() % 65536) - 32768;
}

class RightSideHostile : public ::testing::TestWithParam<Input> {};

// A drawn qRs cycle whose samples and means are then replaced by the input.
TEST_P(RightSideHostile, EndsInTimeMeasuredOrFailed) {
  const Input& in = GetParam();
  const auto d = test::drawnQrs({{1000, 0}, {1004, -10}, {1010, 120}, {1016, -25}, {1022, 0}}, 1010);
  auto wa = test::drawnArea(d);
  for (int x = 1; x <= kSampleRows; ++x) {
    const auto v = static_cast<std::int16_t>(in.sample(x));
    wa->EcgSamples(kLead, x) = v;
    // Up to the drawn length, only rows that already carried a mean get a new one, which keeps the
    // drawing's sparse spacing. Past row 2000 every row is filled.
    if (wa->LeadsMean5(kLead, x) != kNoSample || x > d.samples) wa->LeadsMean5(kLead, x) = in.noMeans ? kNoSample : v;
  }
  // The two values agree as in the drawn fixtures: 15000 / 200 = 75.
  wa->R_R = 200;
  wa->Css = 75;
  wa->Cikl[1] = 3;
  wa->Trem[kLead] = 40;
  ApproxRecord& ar = wa->Approx;
  ar.ApproxPass = 2;
  // Both references fit the drawing, not the replaced samples: 1040 is the onset plus 40, and 1110
  // lies two samples before the T's last corner at 1112.
  ar.RefPoint13 = 1040;
  ar.RefPoint18 = 1110;
  ar.Points[6] = ar.Points[8] = 1000;
  ar.Points[7] = 1004;
  ar.Points[9] = 1010;
  const auto start = Clock::now();
  // The right searches read the broken line laid here, so this must come before them.
  CheckTremor(*wa, kLead, kCycle, +1);
  int k = 0;
  // Class 0 means not failed so far. Each search runs only if the steps before it left the cycle
  // at 0.
  if (wa->LeadCycleClass(kLead, kCycle) == 0) ApproximateRightPart1(*wa, k, kLead, kCycle);
  if (wa->LeadCycleClass(kLead, kCycle) == 0) ApproximateRightPart2(*wa, k, 1, kLead, kCycle);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  const int cls = wa->LeadCycleClass(kLead, kCycle);
  EXPECT_TRUE(cls == 0 || cls == 1) << cls;
  // Checked for failed cycles too: 0 is allowed, but a negative position or one past the last row
  // is not.
  for (int n = 1; n <= 20; ++n) {
    EXPECT_GE(ar.Points[n], 0) << n;
    EXPECT_LE(ar.Points[n], kSampleRows) << n;
  }
}

// SmallNoise divides to about -109..109, while the alternating input makes neighbours differ by
// 65535, more than 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RightSideHostile,
    ::testing::Values(Input{"AllMissing", [](int) { return kNoSample; }, true},
                      Input{"MissingAsValues", [](int) { return kNoSample; }},
                      Input{"Noise", noise}, Input{"SmallNoise", [](int x) { return noise(x) / 300; }},
                      Input{"FullScaleAlternating", [](int x) { return x % 2 ? 32767 : -32768; }},
                      Input{"FullScaleFlat", [](int) { return 32767; }},
                      Input{"SquareWave", [](int x) { return (x / 6) % 2 ? 4000 : -4000; }}),
    [](const auto& info) { return info.param.name; });

// Broken lines, points and record words of random garbage.
TEST(RightSideGarbage, BrokenLinesAndPoints) {
  // The fixed seed repeats the same rounds on every run with one standard library. Adding or
  // removing a draw changes all the values after it.
  std::mt19937 gen(23);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  for (int round = 0; round < 300; ++round) {
    // Every third round uses full-range samples and positions up to 32767; the others stay within
    // ±200 and 15000.
    const bool wild = round % 3 == 0;
    auto wa = makeWorkArea();
    wa->AnalysisSampleCount = any(0, kMaxSamples);
    wa->ChannelCount = 1;
    wa->ColumnCount = 1;
    wa->LeadOrder[1] = kLead;
    wa->Cikl[1] = static_cast<std::uint8_t>(any(0, 255));
    wa->PacedMode = static_cast<std::uint8_t>(any(0, 1));
    wa->VerificationMode = static_cast<std::uint8_t>(any(0, 1));
    // Zero and negative values are included, and Css is drawn separately, so the usual relation
    // between the two does not hold.
    wa->R_R = static_cast<std::int16_t>(any(-5, 400));
    wa->Css = static_cast<std::int16_t>(any(-5, 300));
    wa->Trem[kLead] = static_cast<std::int16_t>(any(-50, 50));
    wa->QTNormSamples = static_cast<std::int16_t>(any(0, 150));
    for (int x = 1; x <= kSampleRows; x += 1) {
      wa->EcgSamples(kLead, x) = static_cast<std::int16_t>(wild ? any(-32768, 32767) : any(-200, 200));
      // Rows 3, 8, 13 and so on always carry a mean, the others one time in four, so about 40% do
      // and gaps never exceed five rows.
      wa->LeadsMean5(kLead, x) = x % 5 == 3 || any(0, 3) == 0 ? wa->EcgSamples(kLead, x) : kNoSample;
    }
    for (int c = 0; c <= kMaxCycles; ++c) {
      wa->Qn(kLead, c) = static_cast<std::int16_t>(any(-100, 16000));
      wa->RR(1, c) = static_cast<std::int16_t>(any(-100, 400));
      wa->Xt(1, c) = static_cast<std::int16_t>(any(-100, 16000));
    }
    ApproxRecord& ar = wa->Approx;
    const int position = wild ? 32767 : 15000;
    ar.NodeCount = static_cast<std::int16_t>(wild ? any(-5, 60) : any(1, 50));
    // Positions are drawn independently, so nodes are not in ascending order. Filling three past
    // kMaxNodes puts garbage there as well.
    for (int n = 1; n <= ApproxRecord::kMaxNodes + 3; ++n) {
      ar.B[n] = static_cast<std::int16_t>(any(-10, position));
      ar.Biz[n] = static_cast<std::int16_t>(any(0, 3) ? 0 : any(-10, position));
      ar.Bwer[n] = static_cast<std::int16_t>(any(0, 3) ? 0 : any(-10, position));
      ar.A[n] = static_cast<std::int16_t>(any(-90, 90));
      ar.EndAngle[n] = static_cast<std::int16_t>(any(-90, 90));
      ar.D[n] = static_cast<std::int16_t>(any(-5, 200));
      ar.H[n] = static_cast<std::int16_t>(any(-300, 300));
    }
    for (int n = 1; n <= 20; ++n) {
      ar.Points[n] = static_cast<std::int16_t>(any(0, 1) ? 0 : any(-10, position));
      ar.PointHeights[n] = static_cast<std::int16_t>(any(-300, 300));
    }
    // Drawn again because the loop above zeroes about half the points; these two are thus seldom
    // 0, though they can be negative.
    ar.Points[6] = static_cast<std::int16_t>(any(-10, position));
    ar.Points[9] = static_cast<std::int16_t>(any(-10, position));
    ar.BaseX0 = static_cast<std::int16_t>(any(-10, position));
    ar.D2 = static_cast<std::int16_t>(any(-10, position));
    ar.D1Start = static_cast<std::int16_t>(any(-10, position));
    ar.RefPoint13 = static_cast<std::int16_t>(any(-10, position));
    ar.RefPoint18 = static_cast<std::int16_t>(any(-10, position));
    ar.QrsOnsetRef = static_cast<std::int16_t>(any(-10, position));
    ar.ApproxPass = static_cast<std::uint8_t>(any(1, 2));
    ar.MinWaveHeight = 8;
    const int cycle = any(0, kMaxCycles);
    const auto start = Clock::now();
    int k = 0;
    ApproximateRightPart1(*wa, k, kLead, cycle);
    // The second search starts from whatever the first left, failed or not.
    k = any(-3, 60);
    // Runs without the class check used in the parameterized test, with a k unrelated to
    // NodeCount.
    ApproximateRightPart2(*wa, k, 1, kLead, cycle);
    // Overwrites whatever the searches left, so the refinement always starts from a nonzero point
    // 16 and a step sign of 1 or -1.
    ar.Points[16] = static_cast<std::int16_t>(any(1, position));
    wa->StepSign = static_cast<std::int16_t>(any(0, 1) ? 1 : -1);
    RefineTWave(*wa, 1, kLead, cycle);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "round " << round;
  }
}

// Column and cycle tables of random garbage for the conduction check and the
// cycle choice.
TEST(RightSideGarbage, CycleTables) {
  std::mt19937 gen(29);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  // NaN fails every ordered comparison, so it slips past a test such as x < lo || x > hi; infinity
  // and -1e30 do not fit an int.
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 0.0f};
  for (int round = 0; round < 40; ++round) {
    auto wa = test::layoutArea(any(0, 1) ? 12 : 6);
    // May be -1, 0 or 3, while the loop below fills only columns 1 and 2.
    wa->ColumnCount = static_cast<std::int16_t>(any(-1, 3));
    wa->WindowCount = round % 4 == 0 ? odd[any(0, 3)] : static_cast<float>(any(-2, 6));
    wa->ConductionClass = static_cast<std::uint8_t>(any(0, 4));
    wa->Approx.ApproxPass = static_cast<std::uint8_t>(any(0, 2));
    wa->AnalysisSampleCount = any(-10, kMaxSamples);
    for (int c = 1; c <= 2; ++c) {
      wa->Cikl[c] = static_cast<std::uint8_t>(any(0, 255));
      wa->RR_[c] = static_cast<std::int16_t>(any(-10, 400));
      // Leads reach past 1..12 and points past 1..20 on both sides.
      wa->AverageRefLead[c] = static_cast<std::int16_t>(any(-2, 14));
      wa->AverageRefPoint[c] = static_cast<std::int16_t>(any(-2, 22));
      for (int i = 1; i <= kMaxCycles; ++i) {
        wa->ColumnQrsWidth(c, i) = static_cast<std::int16_t>(any(-10, 80));
        wa->ColumnOnsetRef(c, i) = static_cast<std::int16_t>(any(-10, 16000));
        wa->Eks(c, i) = static_cast<std::uint8_t>(any(0, 5));
        wa->Arit(c, i) = static_cast<std::uint8_t>(any(0, 8));
        wa->RR(c, i) = static_cast<std::int16_t>(any(-10, 400));
        wa->AlignedCycleMark(c, i) = static_cast<std::uint8_t>(any(0, 1));
      }
    }
    // Added to an onset these can leave the 16-bit range: 16000 + 20000 = 36000.
    wa->AverageShift = static_cast<std::int16_t>(any(-20000, 20000));
    wa->AveragePreSamples = static_cast<std::int16_t>(any(-20000, 20000));
    for (int lead = 1; lead <= 12; ++lead) {
      wa->DW0[lead] = any(-10, 300);
      wa->HR0[lead] = any(0, 1) ? kNoSample : any(-300, 300);
      wa->HS0[lead] = any(0, 1) ? kNoSample : any(-300, 300);
      for (int i = 0; i <= kMaxCycles; ++i) {
        wa->LeadCycleClass(lead, i) = static_cast<std::uint8_t>(any(0, 2));
        wa->R(lead, i) = static_cast<std::int16_t>(any(0, 2000));
        wa->isk(lead, i) = static_cast<std::uint8_t>(any(0, 5));
        wa->CycleDW(lead, i) = static_cast<std::int16_t>(any(-300, 300));
        // Nine in ten values are tenths in -50.0..50.0, for example -237 gives -23.7; the rest
        // come from `odd`.
        for (int p : {5, 6, 7, 9, 10, 12, 23, 25, 28}) wa->C3(lead, i, p) = any(0, 9) ? static_cast<float>(any(-500, 500)) / 10 : odd[any(0, 3)];
      }
      // Points 6 and 13 are independent, so their difference can be negative or as large as 65535.
      for (int i = 1; i <= kMaxCycles; ++i)
        for (int p : {6, 13}) wa->KeyPoints(lead, i, p) = static_cast<std::int16_t>(any(-32768, 32767));
    }
    const auto start = Clock::now();
    // Same order as in the run over real recordings: the conduction check first, then the choice.
    CheckConductionChange(*wa);
    ChooseLeadCycles(*wa);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "round " << round;
  }
}

}  // namespace
}  // namespace talvesk::analysis
