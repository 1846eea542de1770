// The shape checks of a lead's candidate beat on hand-made ring samples.

#include <gtest/gtest.h>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::test {
namespace {

using monitor::MonitorWorkArea;

// One lead, 2000 selections in the ring, a candidate R at 1000 with its
// trough at 1010, clean, no earlier beat.
std::unique_ptr<MonitorWorkArea> candidate(int span, int drop) {
  auto a = newWorkArea(1);
  a->RingWriteCount = 2000;
  a->ScanEnd = 2000;
  a->LeadRPos[1] = 1000;
  a->LeadREnd[1] = 1010;
  a->LeadRAmp[1] = drop;
  a->CandSpan[1] = span;
  a->LeadState[1] = 5;
  a->RefQrsSpan[1] = 12;
  a->RefRSAmplitude[1] = 100;
  return a;
}

// Teeth that rise by 5 a sample to 40 and fall back to 0 at once, the fall at
// each of `falls`.
void teeth(MonitorWorkArea& a, std::initializer_list<int> falls) {
  for (int f : falls) {
    for (int i = 1; i <= 8; ++i) a.LeadRing(1, f - 9 + i) = static_cast<std::int16_t>(5 * i);
    a.LeadRing(1, f) = 0;
  }
}

struct ShapeCase {
  const char* what;
  std::vector<int> falls;
  int span, drop;
  int state;
};

class BeatShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BeatShape, GivesTheCandidatesState) {
  const auto& c = GetParam();
  auto a = candidate(c.span, c.drop);
  for (int f : c.falls) teeth(*a, {f});
  monitor::CheckBeatShape(*a, 1);
  EXPECT_EQ(a->LeadState[1], c.state) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BeatShape,
    ::testing::Values(ShapeCase{"clean", {}, 12, 100, 5},
                      ShapeCase{"five steep falls", {988, 998, 1008, 1018, 1028}, 12, 100, 1},
                      ShapeCase{"three before the trough", {988, 998, 1008}, 12, 100, 1},
                      ShapeCase{"two after the trough", {1018, 1028}, 12, 100, 1},
                      ShapeCase{"one before and one after", {998, 1018}, 12, 100, 5},
                      ShapeCase{"a span of 70 against 12", {}, 70, 100, 3},
                      ShapeCase{"a span of 60 is not above 65", {}, 60, 100, 5},
                      ShapeCase{"a drop of five times the reference and more", {}, 12, 501, 3},
                      ShapeCase{"a drop of three times, below 601", {}, 12, 400, 5},
                      ShapeCase{"a drop of three times, 601", {}, 12, 601, 3}));

TEST(MonitorBeatShape, ASteepBaselineSinceTheLastBeatMarksTheCandidate) {
  auto a = candidate(12, 100);
  a->LastR = 800;
  a->ComplexMarks[1] = -10;
  // The baseline before this QRS (at 982) lies 800 above the one before the
  // last beat (at 782): a slope of 4 a sample.
  for (int p = 900; p <= 2000; ++p) a->LeadRing(1, p) = 800;
  monitor::CheckBeatShape(*a, 1);
  EXPECT_EQ(a->LeadState[1], 4);
}

}  // namespace
}  // namespace talvesk::test
