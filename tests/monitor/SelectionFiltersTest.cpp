/*
 * Feeds the line filter, the averager and the accumulator known samples and checks what each hands
 * on. A test sets the channel count of a TChanels head, builds a stage on that head and pushes
 * selections with Put; the stage answers through OnSelections, usually into a Collector. Expected
 * values are mostly worked out by hand, and one test compares with an oracle. The accumulator
 * tests also read the history back as a byte block, decoded by le16 and le32.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "MonitorOracle.h"
#include "MonitorSignal.h"
#include "monitor/SelectionFilters.h"

using namespace talvesk::monitor;
using namespace talvesk::test;

namespace {

// A one-channel (or n-channel) head and what a stage hands on.
struct Collector {
  std::vector<TSelections> out;
  SelectionHandler handler() {
    // The callback captures this, so a Collector must not be moved or destroyed while its stage
    // can still be fed.
    return [this](const TSelections& s) { out.push_back(s); };
  }
  std::vector<int> column(int ch = 0) const {
    std::vector<int> c;
    for (const auto& s : out) c.push_back(s[static_cast<std::size_t>(ch)]);
    return c;
  }
};

TEST(LineFilter, GivesTheMeanOfTheNewest125OnceItHasThem) {
  TChanels head;
  head.SetChanelCount(2);
  TLineFilter filter(&head, 125);
  Collector got;
  filter.OnSelections = got.handler();
  for (int i = 1; i <= 124; ++i) head.Put({static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i)});
  EXPECT_TRUE(got.out.empty());
  head.Put({125, -125});
  ASSERT_EQ(got.out.size(), 1u);
  EXPECT_EQ(got.out[0], (TSelections{63, -63}));  // 7875 / 125
  head.Put({126 + 124, 0});                       // drops 1, adds 250: (7875 - 1 + 250) / 125 = 64.992
  EXPECT_EQ(got.out[1][0], 65);
  // Halves go to the even neighbour: 125 samples summing to 62.5 * 125.
  TChanels h1;
  h1.SetChanelCount(1);
  TLineFilter f1(&h1, 2);
  Collector g1;
  f1.OnSelections = g1.handler();
  // With a window of two the first sample gives nothing. Rounding halves up would give 2, 3, 4
  // instead.
  for (int v : {1, 2, 3, 4}) h1.Put({static_cast<std::int16_t>(v)});
  EXPECT_EQ(g1.column(), (std::vector<int>{2, 2, 4}));  // 1.5, 2.5, 3.5
}

// One averager run. At 200 Hz groupSize is the size of the first group only, as groups then
// alternate between two and three; at 250 Hz they stay at two. A lastOut of 0 means no priming.
struct AverageCase {
  const char* what;
  int rate;
  bool pacemaker;
  int groupSize;
  std::vector<int> inputs;
  std::vector<int> outputs;
  int lastOut;  // pacemaker: the last output before the inputs
};

class AveragerCases : public ::testing::TestWithParam<AverageCase> {};

TEST_P(AveragerCases, OutputsFollowTheGroups) {
  const AverageCase& c = GetParam();
  TChanels head;
  head.SetChanelCount(1);
  TAverager averager(&head, c.groupSize);
  averager.SetRecordingRate(static_cast<std::uint16_t>(c.rate));
  Collector got;
  averager.OnSelections = got.handler();
  averager.SetPacemaker(c.pacemaker);
  // The equal samples fill exactly one group, so its output must be lastOut. At 200 Hz this extra
  // group would also shift the alternation of two and three, and the inputs would start with the
  // other size; the one case that primes runs at 250 Hz.
  if (c.lastOut != 0) {
    // Bring the last output where the case wants it with a group of equal samples.
    for (int k = 0; k < c.groupSize; ++k) head.Put({static_cast<std::int16_t>(c.lastOut)});
    got.out.clear();
  }
  for (int v : c.inputs) head.Put({static_cast<std::int16_t>(v)});
  EXPECT_EQ(got.column(), c.outputs) << c.what;
}

// At 200 Hz an output stands for 2.5 samples, and a shared sample counts half in each of two
// groups: for 0, 0, 10, 0, 0 both sums are 5, and 5 / 2.5 = 2. A first group of two has no half to
// take over, so 5 + 5 gives only 10 / 2.5 = 4. With the pacemaker on, the sample farthest from the
// last output goes out unaveraged: from 100, the inputs 90 and 10 lie 10 and 90 away, so 10 is
// picked.
INSTANTIATE_TEST_SUITE_P(
    Tables, AveragerCases,
    ::testing::Values(
        AverageCase{"250 Hz pairs round halves to even", 250, false, 2, {1, 2, 3, 4}, {2, 4}, 0},
        AverageCase{"250 Hz negative halves", 250, false, 2, {-1, -2, -3, -4, 0, 5}, {-2, -4, 2}, 0},
        AverageCase{"200 Hz constant input", 200, false, 3, {10, 10, 10, 10, 10}, {10, 10}, 0},
        AverageCase{"200 Hz the middle sample is shared", 200, false, 3, {0, 0, 10, 0, 0}, {2, 2}, 0},
        AverageCase{"200 Hz groups go on in turn", 200, false, 3, {5, 5, 5, 5, 5, 0, 0, 10, 0, 0}, {5, 5, 2, 2}, 0},
        AverageCase{"200 Hz first group of two has no carry", 200, false, 2, {5, 5, 5, 5, 5, 5, 5}, {4, 5, 5}, 0},
        AverageCase{"pacemaker keeps the farthest sample", 200, true, 3, {50, -80, 10, 10, 10}, {-80, 10}, 0},
        AverageCase{"pacemaker: last output 0, group 3, 50, -80", 200, true, 3, {3, 50, -80, 10, 10}, {-80, 10}, 0},
        AverageCase{"pacemaker ties go to the earliest", 250, true, 2, {20, -20, 0, 0}, {20, 0}, 0},
        AverageCase{"pacemaker from a last output", 250, true, 2, {90, 10}, {10}, 100}));

TEST(Averager, ArmingTheAnalysisBetweenGroupsDoesNotChangeTheOutputs) {
  // The window makes the averager's buffers three deep when it arms the
  // analysis, whatever group is being collected; the group is the samples put
  // since the last output all the same.
  const std::vector<int> in = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  auto run = [&](bool arm) -> std::vector<int> {
    TChanels head;
    head.SetChanelCount(1);
    TAverager averager(&head, 2);
    averager.SetRecordingRate(200);
    Collector got;
    averager.OnSelections = got.handler();
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Five samples have filled a group of two and one of three, so index 5 opens a group of two.
      // Half of the fifth sample is still owed to it: (25 + 60 + 70) / 2.5 = 62. Losing that half
      // when the capacity changes would give 52.
      if (arm && i == 5) {
        EXPECT_EQ(averager.GroupSize(), 2);
        averager.SetBufferCapacity(3);
      }
      head.Put({static_cast<std::int16_t>(in[i])});
    }
    return got.column();
  };
  const auto plain = run(false);
  EXPECT_EQ(plain, (std::vector<int>{12, 38, 62, 88, 112}));  // 30 / 2.5, (30 + 40 + 25) / 2.5 ...
  EXPECT_EQ(run(true), plain);
}

TEST(Averager, MatchesTheOracleOnASyntheticRecording) {
  MonitorSignalSpec spec;
  spec.selections = 3000;
  spec.noise = 6;
  spec.pacing = {700, 1401, 2102};
  const auto in = GenerateMonitorSignal(spec);
  for (int rate : {200, 250})
    for (bool pacemaker : {false, true}) {
      // A fresh head and averager for each combination, because the group position, the shared
      // half and the last output carry over between samples.
      TChanels head;
      head.SetChanelCount(8);
      TAverager averager(&head, 2);
      averager.SetRecordingRate(static_cast<std::uint16_t>(rate));
      averager.SetPacemaker(pacemaker);
      Collector got;
      averager.OnSelections = got.handler();
      for (const auto& s : in) head.Put(TSelections(s.begin(), s.end()));
      const auto want = OracleAverage(in, rate, pacemaker, true);
      ASSERT_EQ(got.out.size(), want.size()) << rate << " " << pacemaker;
      for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got.out[i], TSelections(want[i].begin(), want[i].end())) << rate << " " << pacemaker << " at " << i;
    }
}

TEST(Averager, APacingSpikeSurvivesOnlyWithThePacemakerPick) {
  MonitorSignalSpec spec;
  spec.selections = 1000;
  spec.pacing = {401};
  spec.pacingAmplitude = 800;
  const auto in = GenerateMonitorSignal(spec);
  for (bool pacemaker : {false, true}) {
    TChanels head;
    head.SetChanelCount(8);
    TAverager averager(&head, 2);
    averager.SetRecordingRate(250);
    averager.SetPacemaker(pacemaker);
    Collector got;
    averager.OnSelections = got.handler();
    for (const auto& s : in) head.Put(TSelections(s.begin(), s.end()));
    // Output n comes from inputs 2n and 2n + 1, so the spike at 401 is the second of pair 200. The
    // pick must pass it unchanged, while a mean with its neighbour brings it down to about half.
    const int peak = got.column(0)[200];  // selections 400 and 401
    if (pacemaker)
      EXPECT_EQ(peak, in[401][0]);
    else
      EXPECT_LT(peak, in[401][0] * 3 / 4);
  }
}

// Unsigned while shifting, so that filling the top bit is well defined, and signed only at the
// end. Four bytes must exist from at on.
std::int32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}
// The 16-bit cast restores the sign: bytes FE FF are 65534 unsigned and -2 here.
int le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

TEST(SelectionsAccumulator, StoresNothingAndCallsNothingUntilAccumulating) {
  TChanels head;
  head.SetChanelCount(2);
  TSelectionsAccumulator acc(&head, 4);
  int handed = 0;
  acc.OnSelections = [&](const TSelections&) { ++handed; };
  acc.OnBeforePut = [&] { ++handed; };
  head.Put({1, 2});
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(acc.Chanel(0).Buffer.Count(), 0);
  acc.Accumulating = true;
  head.Put({3, 4});
  EXPECT_EQ(handed, 2);
  acc.Accumulating = false;
  head.Put({5, 6});
  // The history stays readable.
  const auto block = acc.GetSelections(1);
  // The channel count takes 2 bytes and the two headers 30 each, so samples start at 62. Finding 3
  // and 4 there shows that the later 5, 6 was not stored.
  EXPECT_EQ(le16(block, 2 + 60), 3);
  EXPECT_EQ(le16(block, 2 + 62), 4);
}

TEST(SelectionsAccumulator, TheBlockHoldsTheNewestSelectionsOfTheActiveChannels) {
  TChanels head;
  head.SetChanelCount(12);
  const char* names[12] = {"I", "II", "III", "aVr", "aVl", "aVf", "V1", "V2", "V3", "V4", "V5", "V6"};
  for (int j = 0; j < 12; ++j) {
    head.Chanel(j).Name = names[j];
    head.Chanel(j).Range = 200;
    head.Chanel(j).Offset = j - 5;
    head.Chanel(j).Active = j == 1 || j == 6 || j == 11;
  }
  TSelectionsAccumulator acc(&head, 5);
  acc.Accumulating = true;
  for (int r = 0; r < 8; ++r) {
    TSelections s(12);
    for (int j = 0; j < 12; ++j) s[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(100 * r + j);
    head.Put(s);
  }
  const auto block = acc.GetSelections(2);
  // A 16-bit count of active channels, a 30-byte header for each, then rows of 16-bit samples: 2 +
  // 3 * 30 + 2 * 3 * 2 = 104.
  ASSERT_EQ(block.size(), 104u);
  EXPECT_EQ(le16(block, 0), 3);
  // Header of the second active channel, V1.
  const std::size_t h = 2 + 30;
  // A header is a length byte, 20 bytes of zero-padded name, range at 21 and offset at 25 as
  // 32-bit values, and the active flag at 29. V1 is channel 6, so its offset is 6 - 5 = 1.
  EXPECT_EQ(block[h], 2);
  EXPECT_EQ(std::memcmp(&block[h + 1], "V1", 2), 0);
  for (std::size_t k = h + 3; k < h + 21; ++k) EXPECT_EQ(block[k], 0) << k;
  EXPECT_EQ(le32(block, h + 21), 200);
  EXPECT_EQ(le32(block, h + 25), 1);
  EXPECT_EQ(block[h + 29], 1);
  // Rows oldest first: selections 6 and 7.
  const std::vector<int> rows = {le16(block, 92), le16(block, 94), le16(block, 96),
                                 le16(block, 98), le16(block, 100), le16(block, 102)};
  EXPECT_EQ(rows, (std::vector<int>{601, 606, 611, 701, 706, 711}));

  // All of the history after more puts than it holds, oldest first.
  const auto whole = acc.GetSelections(5);
  ASSERT_EQ(whole.size(), 2u + 90 + 30);
  // Eight puts into a history of five leave selections 3 to 7, so row r is selection r + 3. A row
  // takes 6 bytes and begins with channel 1, the first active one.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(le16(whole, 92 + 6 * static_cast<std::size_t>(r)), 100 * (r + 3) + 1);
}

TEST(SelectionsAccumulator, AskingForMoreThanItKeepsIsRefused) {
  TChanels head;
  head.SetChanelCount(1);
  TSelectionsAccumulator acc(&head, 3);
  try {
    (void)acc.GetSelections(4);
    FAIL() << "no refusal";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "SelectionsCount is above than accumulator capacity");
  }
}

TEST(SelectionsAccumulator, ANameLongerThanTwentyCharactersIsCutInWindows1251) {
  TChanels head;
  head.SetChanelCount(1);
  // These 26 characters must lose their last six. The limit counts Windows-1251 bytes, one per
  // character; UTF-8 would take two per Cyrillic letter and start with 0xD0. The header is written
  // although no selection has been put.
  head.Chanel(0).Name = "Отведение номер двенадцать";
  TSelectionsAccumulator acc(&head, 1);
  const auto block = acc.GetSelections(1);
  EXPECT_EQ(block[2], 20);
  EXPECT_EQ(block[3], 0xCE);  // "О" in Windows-1251
}

}  // namespace
