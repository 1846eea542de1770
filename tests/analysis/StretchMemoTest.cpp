#include "analysis/StretchMemo.h"

#include <algorithm>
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
  struct Case {
    const char* name;
    Memo::Key key;
    int count;
    int changedAt;  // -1 for none
  };
  for (const Case c : {Case{"another input", {7, 2}, 6, -1}, Case{"a shorter stretch", {7, 1}, 5, -1},
                       Case{"a longer stretch", {7, 1}, 7, -1}, Case{"its first sample changed", {7, 1}, 6, 2},
                       Case{"its last sample changed", {7, 1}, 6, 7}}) {
    std::int16_t changed[16];
    std::copy(row, row + 16, changed);
    if (c.changedAt >= 0) ++changed[c.changedAt];
    EXPECT_EQ(memo.find(c.key, changed + 2, c.count), nullptr) << c.name;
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
