#include "analysis/StretchMemo.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace talvesk::analysis {
namespace {

// A scan's answer is given back only for the same inputs over the same
// samples; any other ask is not answered, and a stretch too long is not kept.
TEST(StretchMemo, AnswersOnlyTheSameInputsOverTheSameSamples) {
  using Memo = StretchMemo<2, 8, int>;
  const auto made = Memo::made();
  Memo& memo = *made;
  std::int16_t row[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  EXPECT_EQ(memo.find({7, 1}, row + 2, 6), nullptr);  // an empty slot never answers
  memo.keep({7, 1}, row + 2, 6, 42);
  ASSERT_NE(memo.find({7, 1}, row + 2, 6), nullptr);
  EXPECT_EQ(*memo.find({7, 1}, row + 2, 6), 42);
  // Asked at the same place with the same length, the ask lands on the kept
  // slot: only the comparison of the inputs and the samples can refuse it.
  struct Case {
    const char* name;
    Memo::Key key;
    int changedAt;  // -1 for none
  };
  for (const Case c : {Case{"another first input", {8, 1}, -1}, Case{"another second input", {7, 2}, -1},
                       Case{"its first sample changed", {7, 1}, 2}, Case{"its last sample changed", {7, 1}, 7}}) {
    if (c.changedAt >= 0) ++row[c.changedAt];
    EXPECT_EQ(memo.find(c.key, row + 2, 6), nullptr) << c.name;
    if (c.changedAt >= 0) --row[c.changedAt];
    ASSERT_NE(memo.find({7, 1}, row + 2, 6), nullptr) << c.name;
  }
  // A sample outside the stretch is no input.
  ++row[1], ++row[8];
  EXPECT_NE(memo.find({7, 1}, row + 2, 6), nullptr);
  memo.keep({1, 1}, row, 9, 5);  // longer than 8: not kept
  EXPECT_EQ(memo.find({1, 1}, row, 9), nullptr);
  EXPECT_EQ(memo({1, 1}, row, 9, [] { return 6; }), 6);
  EXPECT_EQ(memo({1, 1}, row, 3, [] { return 7; }), 7);
  EXPECT_EQ(memo({1, 1}, row, 3, [] { return 8; }), 7);  // kept: not worked out again
}

}  // namespace
}  // namespace talvesk::analysis
