// The T side's kept answers: the walk back from the T end and the apex turn
// angle give, for every change of what they read, what a thread that has kept
// nothing works out; a change outside what they read is no change.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "BrokenLineFixtures.h"
#include "analysis/PointHelpers.h"
#include "analysis/RightBoundaryT.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 1;
constexpr int kCycle = 2;

// What f gives on a new thread, whose kept answers are all empty.
template <class F>
auto onFreshThread(F f) {
  decltype(f()) answer{};
  std::thread([&] { answer = f(); }).join();
  return answer;
}

std::unique_ptr<WorkArea> drawn(std::vector<test::Corner> corners, int samples) {
  test::DrawnCycle d;
  d.corners = std::move(corners);
  d.samples = samples;
  d.lead = kLead;
  d.qn = 3;  // the drawing's isoline starts on a defined mean; the tests set their own
  return test::drawnArea(d);
}

// A step of 3 from 165 to 170 that flattens out to 4 at 185, on a slightly
// rising isoline: the walk back from 200 passes it down to 160.
std::unique_ptr<WorkArea> bendArea() {
  auto wa = drawn({{100, 0}, {165, 0}, {170, 3}, {185, 4}, {300, 4}}, 400);
  wa->Approx.BaseSlope = 0.04f;
  wa->Approx.BaseX0 = 100;
  wa->Approx.BaseY0 = 0;
  return wa;
}

struct WalkCase {
  const char* name;
  std::function<void(WorkArea&, int& from, int& last)> change;
  bool changesTheAnswer;
};

TEST(TEndByTurn, AKeptAnswerIsNeverGivenForAChangedInput) {
  const std::vector<WalkCase> cases = {
      {"the sample 5 before the walk's last", [](WorkArea& wa, int&, int&) { wa.EcgSamples(kLead, 155) = 60; }, true},
      {"the sample 5 after the walk's start", [](WorkArea& wa, int&, int&) { wa.EcgSamples(kLead, 205) = 60; }, true},
      {"a sample on the bend", [](WorkArea& wa, int&, int&) { wa.EcgSamples(kLead, 170) = 1; }, true},
      {"the isoline's level", [](WorkArea& wa, int&, int&) { wa.Approx.BaseY0 = 5; }, true},
      {"the isoline's slope", [](WorkArea& wa, int&, int&) { wa.Approx.BaseSlope = 0.09f; }, true},
      {"the isoline's start", [](WorkArea& wa, int&, int&) { wa.Approx.BaseX0 = -25; }, true},
      {"the walk's start", [](WorkArea&, int& from, int&) { from = 168; }, true},
      {"the walk's last", [](WorkArea&, int&, int& last) { last = 171; }, true},
      {"a sample beyond the stretch", [](WorkArea& wa, int&, int&) { wa.EcgSamples(kLead, 206) = 60; }, false},
  };
  // Each change is made to the area the unchanged answer was kept for: the
  // memo is asked at the same place.
  auto wa = bendArea();
  const int before = TEndByTurn(*wa, kLead, kCycle, 200, 160);
  EXPECT_EQ(before, 170);  // the first of the two equal turns, walking back
  EXPECT_EQ(onFreshThread([&] { return TEndByTurn(*wa, kLead, kCycle, 200, 160); }), before);
  const auto unchanged = bendArea();
  for (const WalkCase& c : cases) {
    ASSERT_EQ(TEndByTurn(*wa, kLead, kCycle, 200, 160), before) << c.name;  // kept for the unchanged input
    int from = 200, last = 160;
    c.change(*wa, from, last);
    const int fresh = onFreshThread([&] { return TEndByTurn(*wa, kLead, kCycle, from, last); });
    EXPECT_EQ(TEndByTurn(*wa, kLead, kCycle, from, last), fresh) << c.name;
    EXPECT_EQ(fresh != before, c.changesTheAnswer) << c.name;
    for (int x = 150; x <= 210; ++x) wa->EcgSamples(kLead, x) = unchanged->EcgSamples(kLead, x);
    wa->Approx.BaseSlope = unchanged->Approx.BaseSlope;
    wa->Approx.BaseX0 = unchanged->Approx.BaseX0;
    wa->Approx.BaseY0 = unchanged->Approx.BaseY0;
  }
}

TEST(TEndByTurn, OffTheRecordEdgesItWalksTheSamplesAsTheyRead) {
  // The walk would read before sample 1 and after the last sample: no answer
  // is kept, and a read off the record is no sample.
  auto wa = drawn({{1, 4}, {30, 4}}, 40);
  wa->Approx.BaseSlope = 0;
  wa->Approx.BaseX0 = 1;
  wa->Approx.BaseY0 = 4;
  EXPECT_EQ(TEndByTurn(*wa, kLead, kCycle, 38, 3), 38);  // kNoSample 5 after 38: the sharpest turn
  wa->EcgSamples(kLead, 36) = 6;
  EXPECT_EQ(TEndByTurn(*wa, kLead, kCycle, 38, 3), onFreshThread([&] { return TEndByTurn(*wa, kLead, kCycle, 38, 3); }));
}

// Two apexes whose flank angles reach the last samples the angle reads: at
// 197, heavier on its left, for the turn at 200 (its left flank starts at
// 190), and at 403, heavier on its right, for the turn at 400 (its right
// flank ends at 410).
std::unique_ptr<WorkArea> apexArea() {
  return drawn({{185, 0}, {197, 60}, {199, 40}, {215, 0}, {385, 0}, {401, 40}, {403, 60}, {415, 0}}, 600);
}

TEST(KeptApexTurnAngle, AKeptAngleIsNeverGivenForAChangedSample) {
  struct Case {
    const char* name;
    int sample, changedAt;
    bool changesTheAngle;
  };
  const std::vector<Case> cases = {
      {"the first sample read", 200, 190, true},  {"the last sample read", 400, 410, true},
      {"a flank's end", 200, 195, true},          {"a flank's end", 400, 405, true},
      {"the sample before the stretch", 200, 189, false}, {"the sample after the stretch", 400, 411, false},
  };
  for (const Case& c : cases) {
    auto wa = apexArea();
    KeptApexTurns kept;
    const float before = KeptApexTurnAngle(*wa, kLead, c.sample, kept);
    ASSERT_EQ(before, ApexTurnAngle(*wa, kLead, c.sample)) << c.name;
    wa->EcgSamples(kLead, c.changedAt) = static_cast<std::int16_t>(wa->EcgSamples(kLead, c.changedAt) + 20);
    const float after = ApexTurnAngle(*wa, kLead, c.sample);
    EXPECT_EQ(KeptApexTurnAngle(*wa, kLead, c.sample, kept), after) << c.name << " at " << c.changedAt;
    EXPECT_EQ(after != before, c.changesTheAngle) << c.name << " at " << c.changedAt;
  }
  // Near the record's ends nothing is kept: the angle is worked out as ever.
  auto wa = apexArea();
  KeptApexTurns kept;
  for (const int sample : {8, 595})
    EXPECT_EQ(KeptApexTurnAngle(*wa, kLead, sample, kept), ApexTurnAngle(*wa, kLead, sample));
}

}  // namespace
}  // namespace talvesk::analysis
