#include "analysis/StretchMemo.h"

#include <array>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talvesk::analysis {
namespace {

// A kept scan answers only for the same inputs over the same samples, keeps
// the last two stretches it scanned, and scans a stretch longer than it keeps
// every time. The scan answers the number of times it has run; every ask is
// made at the same place of the same row, so only the comparison of the
// inputs and the samples can refuse it.
TEST(KeptScan, AnswersOnlyForTheSameInputsOverTheSameSamples) {
  using Scan = KeptScan<2, int, 8>;
  Scan kept;
  const std::vector<std::int16_t> original = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  struct Ask {
    const char* name;
    Scan::Key key;
    int count;              // samples from row[2] on
    std::vector<int> bumped;  // samples of the row raised by one for this ask
    int answer;             // a new number: the scan ran
  };
  const Ask asks[] = {
      {"first", {7, 1}, 6, {}, 1},
      {"again", {7, 1}, 6, {}, 1},
      {"the samples either side of the stretch are no input", {7, 1}, 6, {1, 8}, 1},
      {"another first input", {8, 1}, 6, {}, 2},
      {"the first still kept", {7, 1}, 6, {}, 1},
      {"the other still kept", {8, 1}, 6, {}, 2},
      {"another second input", {7, 2}, 6, {}, 3},
      {"the older answer was taken over", {7, 1}, 6, {}, 4},
      {"its first sample changed", {7, 1}, 6, {2}, 5},
      {"its last sample changed", {7, 1}, 6, {7}, 6},
      {"one sample fewer", {7, 1}, 5, {}, 7},
      {"longer than kept", {7, 1}, 9, {}, 8},
      {"and again", {7, 1}, 9, {}, 9},
      {"the last one kept before it", {7, 1}, 5, {}, 7},
  };
  int runs = 0;
  for (const Ask& a : asks) {
    std::vector<std::int16_t> row = original;
    for (const int at : a.bumped) ++row[static_cast<std::size_t>(at)];
    EXPECT_EQ(kept(a.key, row.data() + 2, a.count, [&] { return ++runs; }), a.answer) << a.name;
  }
}

struct OneScan {
  KeptScan<1, int, 4> scan;
};

// Each lead of a cycle, and each of the cycles a record has, keeps its scans
// apart from the others; another thread keeps its own.
TEST(LeadCycleScans, EachLeadCycleOfAThreadKeepsItsOwnScans) {
  auto& kept = LeadCycleScans<OneScan>::ofThread();
  std::set<const OneScan*> places;
  for (int cycle = 0; cycle < 40; ++cycle)
    for (int lead = 1; lead <= kLeads; ++lead) places.insert(&kept.of(lead, cycle));
  EXPECT_EQ(places.size(), 40u * kLeads);
  EXPECT_EQ(&kept.of(5, 9), &kept.of(5, 9));
  const OneScan* elsewhere = nullptr;
  std::thread([&] { elsewhere = &LeadCycleScans<OneScan>::ofThread().of(5, 9); }).join();
  EXPECT_NE(elsewhere, &kept.of(5, 9));
}

}  // namespace
}  // namespace talvesk::analysis
