// RR marks and means of a column from its intervals and cycle classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/RRClassification.h"

namespace talvesk::analysis {
namespace {

// A column whose intervals RR[1..] are `rr` (cycles 1..rr.size()+1), all of
// class 0, with the record and column means `mean`.
std::unique_ptr<WorkArea> column(const std::vector<int>& rr, int mean = 250) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = static_cast<std::uint8_t>(rr.size() + 1);
  for (std::size_t j = 0; j < rr.size(); ++j) wa->RR(1, static_cast<int>(j) + 1) = static_cast<std::int16_t>(rr[j]);
  wa->R_R = static_cast<std::int16_t>(mean);
  wa->RR_[1] = static_cast<std::int16_t>(mean);
  wa->micss = 0;
  wa->macss = 1000;
  return wa;
}

struct RRCase {
  std::string name;
  std::vector<int> rr;
  std::map<int, int> arit;     // cycle -> mark; every other cycle 0
  std::vector<int> artefacts;  // cycles that become class 3
};

void PrintTo(const RRCase& c, std::ostream* os) { *os << c.name; }

class RRMarks : public ::testing::TestWithParam<RRCase> {};

TEST_P(RRMarks, MarkTheCycleAfterTheInterval) {
  const auto& c = GetParam();
  auto wa = column(c.rr);
  ClassifyRRIntervals(*wa, 1);
  for (int i = 1; i <= wa->Cikl[1]; ++i) {
    const auto it = c.arit.find(i);
    EXPECT_EQ(wa->Arit(1, i), it == c.arit.end() ? 0 : it->second) << "cycle " << i;
    const bool artefact = std::find(c.artefacts.begin(), c.artefacts.end(), i) != c.artefacts.end();
    EXPECT_EQ(wa->Eks(1, i), artefact ? 3 : 0) << "cycle " << i;
  }
  EXPECT_EQ(wa->R_R, 250);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RRMarks,
    ::testing::Values(
        // The pause after the premature beat is also the longest interval of
        // the rate range, marked 8 on the cycle it ends at.
        RRCase{"PrematureWithCompensatoryPause", {250, 250, 250, 250, 150, 350, 250, 250, 250, 250}, {{6, 5}, {7, 8}}, {}},
        RRCase{"TwoDoubleShort", {250, 250, 250, 250, 80, 80, 250, 250, 250, 250}, {}, {5, 6}},
        RRCase{"PauseOfNearlyTwoIntervals", {250, 250, 250, 250, 480, 250, 250, 250, 250}, {{6, 6}}, {}},
        RRCase{"PauseOfOneAndAHalf", {250, 250, 250, 250, 400, 250, 250, 250, 250}, {{6, 6}}, {}},
        RRCase{"LongInterval", {250, 250, 250, 250, 350, 250, 250, 250, 250}, {{6, 8}}, {}},
        RRCase{"Regular", {250, 250, 252, 248, 250, 250, 251, 249, 250}, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(RRClassification, HeartRateRangeAndArrhythmia) {
  auto wa = column({250, 250, 250, 250, 350, 250, 250, 250, 250});
  ClassifyRRIntervals(*wa, 1);
  EXPECT_EQ(wa->micss, 350);  // longest interval, in samples until the rate is taken
  EXPECT_EQ(wa->macss, 250);
  EXPECT_EQ(wa->Ar_w, 1);     // 350 after 250: a sharp change
  wa = column({250, 250, 252, 248, 250, 250, 251, 249, 250});
  ClassifyRRIntervals(*wa, 1);
  EXPECT_EQ(wa->Ar_w, 0);
}

TEST(ColumnMeanRR, LeavesOutPrematureBeatsAndLongIntervals) {
  auto wa = column({250, 250, 150, 350, 250, 250});
  wa->RR_[1] = 250;
  ComputeColumnMeanRR(*wa, 1);
  EXPECT_EQ(wa->RR_[1], 250);  // 150 and its pause are left out
  // Over 1.2 times the mean and over 200 samples: out; exactly 200: in.
  wa = column({160, 160, 201, 160});
  wa->RR_[1] = 160;
  ComputeColumnMeanRR(*wa, 1);
  EXPECT_EQ(wa->RR_[1], 160);
  wa = column({160, 160, 200, 160});
  wa->RR_[1] = 160;
  ComputeColumnMeanRR(*wa, 1);
  EXPECT_EQ(wa->RR_[1], 170);
}

TEST(ColumnMeanRR, FallsBackToClassesUpToTwoThenKeepsTheMean) {
  auto wa = column({240, 260, 240, 260});
  for (int i = 1; i <= 5; ++i) wa->Eks(1, i) = static_cast<std::uint8_t>(i % 2 ? 1 : 2);
  wa->RR_[1] = 240;
  ComputeColumnMeanRR(*wa, 1);
  EXPECT_EQ(wa->RR_[1], 250);
  for (int i = 1; i <= 5; ++i) wa->Eks(1, i) = 3;
  wa->RR_[1] = 123;
  ComputeColumnMeanRR(*wa, 1);
  EXPECT_EQ(wa->RR_[1], 123);
}

// Without a mean interval no ratio is defined: nothing is marked, nothing divides by zero.
TEST(RRClassification, ZeroMeanMarksNothing) {
  auto wa = column({250, 250, 150, 350, 250, 250}, 0);
  ClassifyRRIntervals(*wa, 1);
  for (int i = 1; i <= wa->Cikl[1]; ++i) {
    EXPECT_EQ(wa->Arit(1, i), 0);
    EXPECT_EQ(wa->Eks(1, i), 0);
  }
  EXPECT_EQ(wa->R_R, 0);
}

}  // namespace
}  // namespace talvesk::analysis
