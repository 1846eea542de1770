/*
 * Feeds hand-made eight-input selections to the twelve-lead converter and checks the leads, the
 * blanking of faulty inputs and the ring it writes. Apart from the last two tests, the input goes
 * through ConverterRig: Put hands a selection to the head, the head passes it to the converter,
 * and the OnSelections callback appends the result to out, so out[n] answers the n-th selection
 * put in. Blanking writes 0 into a lead and works only after ControlOn, so the inputs are chosen
 * to keep the leads under test away from 0 otherwise. The last test puts an averager in front and
 * compares the whole chain with an oracle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "MonitorOracle.h"
#include "MonitorSignal.h"
#include "monitor/Converter8To12.h"
#include "monitor/SelectionFilters.h"

using namespace talvesk::monitor;
using namespace talvesk::test;

namespace {

// Indexes into a converted selection, counted from 0 in the converter's channel order. Ring rows
// and the bits of ShownLeadSet count from 1, so lead II is index 1 here but bit 2 there.
enum : int { I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

// A head of eight inputs and the converter on it, keeping every lead selection.
struct ConverterRig {
  // Members are built in the order they are declared, so head and rings must stay above converter,
  // which takes both. The callback captures this, so a rig has to stay where it was built.
  ConverterRig() : converter(&head, rings) {
    converter.OnSelections = [this](const TSelections& s) {
      out.push_back(s);
      // The flag is read inside the callback, so nulls[n] is its state when out[n] was handed on;
      // read after the run it would show only the last state.
      nulls.push_back(rings.NullControl.load());
    };
  }
  void Put(const MonitorInput& in) { head.Put(TSelections(in.begin(), in.end())); }
  void PutConstant(int times, int value) {
    MonitorInput in;
    in.fill(static_cast<std::int16_t>(value));
    for (int k = 0; k < times; ++k) Put(in);
  }
  // Until this is called the converter blanks nothing. The bipolar test calls it midway, after
  // checking the plain values on the same rig.
  void ControlOn() {
    checkSwitch = 1;
    converter.SetCheckSwitch(&checkSwitch);
  }

  // The channel count is set in the constructor, so the source already has its eight channels when
  // the converter is attached to it.
  struct Head : TChanels {
    Head() { SetChanelCount(8); }
  } head;
  MonitorRings rings;
  TSelectionsConverter8To12 converter;
  std::atomic<std::uint8_t> checkSwitch{0};
  std::vector<TSelections> out;
  std::vector<bool> nulls;
};

TEST(Converter8To12, HasTheTwelveLeadChannels) {
  ConverterRig rig;
  ASSERT_EQ(rig.converter.Count(), 12);
  EXPECT_EQ(rig.converter.Chanel(3).Name, "aVr");
  EXPECT_EQ(rig.converter.Chanel(11).Name, "V6");
  EXPECT_EQ(rig.converter.Chanel(0).Range, 200);
  EXPECT_EQ(rig.converter.Chanel(0).Buffer.Capacity(), 1024);
  rig.converter.UpdateChain();  // the source's eight channels do not replace them
  EXPECT_EQ(rig.converter.Count(), 12);
}

class ConstantInputs : public ::testing::TestWithParam<int> {};

// With all inputs equal to c, III is 0 and aVR is -c, while each chest lead is c less a third of I
// + II. For c = 7 the halves give 7 - 3 = 4 and the chest leads 7 - 14/3 = 7 - 4 = 3; for -301
// they give -301 + 150 = -151 and -301 + 200 = -101. The odd and negative values catch a division
// that rounds down instead of toward zero.
TEST_P(ConstantInputs, GiveTheStandardLeadsOfAConstant) {
  const int c = GetParam();
  ConverterRig rig;
  rig.PutConstant(5, c);
  const TSelections& l = rig.out.back();
  const int half = c / 2;  // truncates toward zero
  const int chest = c - (2 * c) / 3;
  EXPECT_EQ(l, (TSelections{static_cast<std::int16_t>(c), static_cast<std::int16_t>(c), 0, static_cast<std::int16_t>(-c),
                            static_cast<std::int16_t>(c - half), static_cast<std::int16_t>(c - half),
                            static_cast<std::int16_t>(chest), static_cast<std::int16_t>(chest), static_cast<std::int16_t>(chest),
                            static_cast<std::int16_t>(chest), static_cast<std::int16_t>(chest), static_cast<std::int16_t>(chest)}));
}

INSTANTIATE_TEST_SUITE_P(Values, ConstantInputs, ::testing::Values(0, 7, -7, 100, -301, 1023));

// Inputs 0 and 1 stay at 0, so V1 shows the smoothing of input 2 alone. The step of 370 arrives in
// parts of 100, 170 and 100, one selection late: 0, 100, 270, 370. The first five outputs belong
// to the zero lead-in and are skipped.
TEST(Converter8To12, AStepReachesTheChestLeadOverThreeSelections) {
  ConverterRig rig;
  rig.PutConstant(5, 0);
  MonitorInput step{};
  step[2] = 370;
  for (int k = 0; k < 4; ++k) rig.Put(step);
  std::vector<int> v1;
  for (std::size_t n = 5; n < rig.out.size(); ++n) v1.push_back(rig.out[n][V1]);
  EXPECT_EQ(v1, (std::vector<int>{0, 100, 270, 370}));
}

// The sums 3 and -3 give -1.5 and 1.5 before truncation, hence -1 and 1; the even sum 4 gives
// exactly -2. Three puts are needed because the limb leads come out two selections late.
TEST(Converter8To12, AvrTruncatesTowardZero) {
  for (auto [i, ii, avr] : {std::tuple{1, 2, -1}, std::tuple{-1, -2, 1}, std::tuple{2, 2, -2}}) {
    ConverterRig rig;
    MonitorInput in{};
    in[0] = static_cast<std::int16_t>(i);
    in[1] = static_cast<std::int16_t>(ii);
    for (int k = 0; k < 3; ++k) rig.Put(in);
    EXPECT_EQ(rig.out.back()[aVR], avr) << i << " + " << ii;
  }
}

MonitorInput baseline(int v = 100) {
  MonitorInput in;
  in.fill(static_cast<std::int16_t>(v));
  return in;
}

// Index 10 is the spike itself, so blanking starts in the same selection and covers offsets 0 to
// 48. Unblanked, V2 settles at 100 - 200/3 = 34, so a 0 there means it was blanked. V1 must stay
// nonzero throughout, as the fault belongs to one input only.
TEST(Converter8To12, AnOverloadBlanksTheInputsLeadsFor49Selections) {
  ConverterRig rig;
  rig.ControlOn();
  rig.PutConstant(10, 100);
  MonitorInput spike = baseline();
  spike[3] = 1000;  // V2's input
  rig.Put(spike);
  EXPECT_TRUE(rig.rings.BandControlUp.load());
  for (int k = 0; k < 60; ++k) rig.Put(baseline());
  std::vector<int> blanked;
  for (std::size_t n = 10; n < rig.out.size(); ++n)
    if (rig.out[n][V2] == 0) blanked.push_back(static_cast<int>(n) - 10);
  ASSERT_EQ(blanked.size(), 49u);
  EXPECT_EQ(blanked.front(), 0);
  EXPECT_EQ(blanked.back(), 48);
  for (std::size_t n = 10; n < rig.out.size(); ++n) EXPECT_NE(rig.out[n][V1], 0) << n;
  EXPECT_FALSE(rig.rings.BandControlUp.load());
}

// The overload is negative, so the magnitude has to count. It outlasts the 49 selections of a
// single blanking four times over, and one nonzero V6 would show that the hold ran out before it
// was renewed.
TEST(Converter8To12, ALastingOverloadBlanksWithoutAGap) {
  ConverterRig rig;
  rig.ControlOn();
  rig.PutConstant(5, 100);
  MonitorInput high = baseline();
  high[7] = -1000;
  for (int k = 0; k < 200; ++k) rig.Put(high);
  for (std::size_t n = 5; n < rig.out.size(); ++n) ASSERT_EQ(rig.out[n][V6], 0) << n;
  EXPECT_TRUE(rig.rings.BandControlUp.load());
}

// Selections 5 to 304 hold the zeros, so k = 250 is the 251st. An electrode already reported off
// suppresses this check, and V3 then shows 0 less the reference, about -66, rather than 0. The
// five baseline selections at the end must clear the flag again.
TEST(Converter8To12, AnInputStuckAtZeroIsBlankedFromIts251stZero) {
  for (bool reportedOff : {false, true}) {
    ConverterRig rig;
    rig.ControlOn();
    if (reportedOff) rig.rings.LastElectrodeStatus = 0x0002;  // bit 1 is input 4's electrode
    rig.PutConstant(5, 100);
    MonitorInput stuck = baseline();
    stuck[4] = 0;
    for (int k = 0; k < 300; ++k) rig.Put(stuck);
    for (int k = 0; k < 5; ++k) rig.Put(baseline());
    for (int k = 0; k < 300; ++k) {
      const auto& l = rig.out[static_cast<std::size_t>(5 + k)];
      const bool blank = !reportedOff && k >= 250;
      EXPECT_EQ(l[V3] == 0, blank) << k;
      EXPECT_EQ(rig.nulls[static_cast<std::size_t>(5 + k)], blank) << k;
      EXPECT_NE(l[V2], 0);
    }
    EXPECT_FALSE(rig.nulls.back());
  }
}

// One mark and the leads it must blank: identity selects the identity table instead of the
// built-in one, and markPosition is an index into the ten provider marks, not an input number.
struct MarkCase {
  const char* what;
  bool identity;
  int markPosition;
  std::vector<int> blanked;
};

class ElectrodeMarks : public ::testing::TestWithParam<MarkCase> {};

// With I = 40, II = 90 and chest inputs of 100 the leads settle at III = 50, aVR = -65, aVL = -5,
// aVF = 70 and V1 to V6 = 100 - 130/3 = 57. None is 0, so a 0 can only come from blanking, and
// leads missing from the list must keep their value.
TEST_P(ElectrodeMarks, BlankTheLeadsOfTheTableInput) {
  const MarkCase& c = GetParam();
  ConverterRig rig;
  rig.ControlOn();
  std::array<std::atomic<std::int16_t>, 10> marks{};
  marks[static_cast<std::size_t>(c.markPosition)] = 15;
  rig.converter.SetProviderMarks(&marks);
  if (c.identity) rig.converter.SetMarkInputs(TSelectionsConverter8To12::kIdentityMarkInputs);
  MonitorInput in = baseline();
  in[0] = 40;  // I and II differ, so no lead is 0 by itself
  in[1] = 90;
  for (int k = 0; k < 6; ++k) rig.Put(in);
  const TSelections& l = rig.out.back();
  for (int j = 0; j < 12; ++j) {
    const bool want = std::find(c.blanked.begin(), c.blanked.end(), j) != c.blanked.end();
    EXPECT_EQ(l[static_cast<std::size_t>(j)] == 0, want) << c.what << " lead " << j;
  }
}

// The table decides which input a mark position stands for. Position 0 blanks V2 alone with the
// built-in table, but everything except II with the identity table, where it means input 0. Inputs
// 0 and 1 reach so many leads because the chest reference is made from both.
INSTANTIATE_TEST_SUITE_P(
    Tables, ElectrodeMarks,
    ::testing::Values(MarkCase{"built-in table: L off blanks V2", false, 0, {V2}},
                      MarkCase{"built-in table: C4 off (position 5) blanks all but II", false, 5, {I, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}},
                      MarkCase{"identity: L off blanks all but II", true, 0, {I, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}},
                      MarkCase{"identity: F off blanks all but I", true, 1, {II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}},
                      MarkCase{"identity: C1 off blanks V1", true, 2, {V1}},
                      MarkCase{"identity: C6 off blanks V6", true, 7, {V6}}));

TEST(Converter8To12, TheCommonElectrodeOffBlanksEveryLeadAndNoControlBlanksNothing) {
  // The flag and the marks are declared outside the loop because both converters are given their
  // addresses and must not outlive them.
  std::atomic<std::uint8_t> commonOff{1};
  std::array<std::atomic<std::int16_t>, 10> marks{};
  marks[2] = 15;
  for (bool control : {true, false}) {
    ConverterRig rig;
    if (control) rig.ControlOn();
    rig.converter.SetCommonOffRef(&commonOff);
    rig.converter.SetProviderMarks(&marks);
    MonitorInput in = baseline();
    in[0] = 40;
    in[1] = 90;
    in[5] = 1500;  // overload too
    for (int k = 0; k < 6; ++k) rig.Put(in);
    const TSelections& l = rig.out.back();
    if (control) {
      EXPECT_EQ(l, TSelections(12, 0));
    } else {
      for (int j = 0; j < 12; ++j) EXPECT_NE(l[static_cast<std::size_t>(j)], 0) << j;
    }
  }
}

// The first five selections fill the smoothing rows with 30, 60 and so on up to 240. In bipolar
// mode V1, V2 and V3 are the differences 25 - 10, -5 - 10 and -5 - 25 of the current inputs 2, 3
// and 4. The 999 on input 5 does not show up in V4, which gives the earlier 180, because the rows
// no longer move on.
TEST(Converter8To12, BipolarModeGivesThreeDifferencesAndHoldsTheRest) {
  ConverterRig rig;
  MonitorInput in{};
  for (int i = 0; i < 8; ++i) in[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(30 * (i + 1));
  for (int k = 0; k < 5; ++k) rig.Put(in);
  const TSelections before = rig.out.back();
  rig.converter.BipolarMode = true;
  MonitorInput b{};
  b[2] = 10;
  b[3] = 25;
  b[4] = -5;
  b[5] = 999;
  rig.Put(b);
  const TSelections& l = rig.out.back();
  EXPECT_EQ(l[V1], 15);
  EXPECT_EQ(l[V2], -15);
  EXPECT_EQ(l[V3], -30);
  for (int j : {I, II, III, aVR, aVL, aVF}) EXPECT_EQ(l[static_cast<std::size_t>(j)], before[static_cast<std::size_t>(j)]) << j;
  // V4..V6 from the unshifted rows, without the reference.
  EXPECT_EQ(l[V4], 180);
  EXPECT_EQ(l[V5], 210);
  EXPECT_EQ(l[V6], 240);

  // In bipolar mode input 2 blanks V1 and V2, input 0 blanks nothing.
  rig.ControlOn();
  MonitorInput over = b;
  over[2] = 2000;
  over[0] = 2000;
  rig.Put(over);
  EXPECT_EQ(rig.out.back()[V1], 0);
  EXPECT_EQ(rig.out.back()[V2], 0);
  EXPECT_NE(rig.out.back()[V3], 0);
  EXPECT_NE(rig.out.back()[I], 0);
}

// No selection came before the switch to bipolar mode, so the rows behind V4 to V6 are still empty
// and the 300 on the inputs does not reach them.
TEST(Converter8To12, BipolarModeFromTheStartGivesZeroChestLeads) {
  ConverterRig rig;
  rig.converter.BipolarMode = true;
  rig.Put(baseline(300));
  EXPECT_EQ(rig.out.back()[V4], 0);
  EXPECT_EQ(rig.out.back()[V6], 0);
}

// Bits 2 and 7 choose II and V1, which take rows 1 and 2 without a gap; row 3 stays unwritten. Raw
// inputs are stored as they came in, while the lead rows hold the converted values.
TEST(Converter8To12, TheLeadRingRowsFollowTheShownLeads) {
  ConverterRig rig;
  rig.rings.ShownLeadSet = (1u << 2) | (1u << 7);
  MonitorInput in{};
  for (int i = 0; i < 8; ++i) in[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(11 * (i + 1));
  for (int k = 0; k < 4; ++k) rig.Put(in);
  EXPECT_EQ(rig.rings.RingRow.load(), 2);
  EXPECT_EQ(rig.rings.RingPos.load(), 4);
  EXPECT_EQ(rig.rings.Lead(1, 4), rig.out.back()[II]);
  EXPECT_EQ(rig.rings.Lead(2, 4), rig.out.back()[V1]);
  EXPECT_EQ(rig.rings.Lead(3, 4), 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rig.rings.Raw(k, 4), in[static_cast<std::size_t>(k)]);
}

// Positions run from 1 to 22500 and then return to 1, while the write count goes on. Selection
// 22501 carries 22501 % 1000 = 501, and the lead beside it comes from selection 22499, hence 499.
// The callback is cleared so that the run does not collect 22501 results.
TEST(Converter8To12, TheRingPositionWrapsAfter22500) {
  ConverterRig rig;
  rig.converter.OnSelections = nullptr;
  rig.rings.ShownLeadSet = 1u << 1;
  MonitorInput in{};
  for (int n = 1; n <= 22501; ++n) {
    in[0] = static_cast<std::int16_t>(n % 1000);
    rig.Put(in);
    if (n == 22500) {
      EXPECT_EQ(rig.rings.RingPos.load(), 22500);
    }
  }
  EXPECT_EQ(rig.rings.RingPos.load(), 1);
  EXPECT_EQ(rig.rings.RingWriteCount.load(), 22501);
  EXPECT_EQ(rig.rings.Raw(0, 1), 501);
  EXPECT_EQ(rig.rings.Lead(1, 1), 499);  // lead I stands two selections back
}

// Both counters already include the current selection when the step callback runs, so an analysis
// may read it from the ring. The window callback comes at the 800th selection and not again until
// the sample count is reset: set to 0 after 1000, it gives the next window at 1800.
TEST(Converter8To12, AnalysisEventsFollowTheRingWrites) {
  ConverterRig rig;
  rig.converter.OnSelections = nullptr;
  std::vector<std::int64_t> windows;
  std::int64_t steps = 0;
  rig.converter.OnAnalyzeSelection = [&] {
    ++steps;
    EXPECT_EQ(rig.rings.RingWriteCount.load(), steps);
    EXPECT_EQ(rig.rings.SelectionCount.load(), steps);
  };
  rig.converter.OnAnalyzeWindow = [&] { windows.push_back(rig.rings.SelectionCount.load()); };
  for (int n = 1; n <= 2000; ++n) {
    rig.PutConstant(1, n % 50);
    if (n == 1000) rig.rings.ConverterSampleCount = 0;  // a failed window analysis
  }
  EXPECT_EQ(steps, 2000);
  EXPECT_EQ(windows, (std::vector<std::int64_t>{800, 1800}));
}

// Attaching to a seven-channel source is accepted; the check comes with the first selection. The
// exception passes through the head's Put to the caller, before anything is written to the ring.
TEST(Converter8To12, ASelectionOfOtherThanEightInputsIsRefused) {
  MonitorRings rings;
  TChanels head;
  head.SetChanelCount(7);
  TSelectionsConverter8To12 converter(&head, rings);
  try {
    head.Put(TSelections(7, 1));
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "wrong input selections number");
  }
  EXPECT_EQ(rings.RingWriteCount.load(), 0);
}

// The device's selections through the averager and the converter against the
// oracle, with an electrode whose input stays at 0 for a while.
TEST(Converter8To12, TheChainMatchesTheOracle) {
  MonitorSignalSpec spec;
  spec.selections = 6000;
  spec.noise = 5;
  spec.premature = {4, 9};
  spec.offInput = 5;
  spec.offFrom = 2000;
  spec.offTo = 3500;
  const auto device = GenerateMonitorSignal(spec);
  for (int rate : {200, 250}) {
    struct Head : TChanels {
      Head() { SetChanelCount(8); }
    } head;
    TAverager averager(&head, 2);
    averager.SetRecordingRate(static_cast<std::uint16_t>(rate));
    MonitorRings rings;
    // The expected leads below allow for blanking by a run of zeros only, so an overload must not
    // add blanks of its own.
    rings.RangeThreshold = 5000;
    rings.ShownLeadSet = 0x1FFE;
    TSelectionsConverter8To12 converter(&averager, rings);
    std::atomic<std::uint8_t> control{1};
    converter.SetCheckSwitch(&control);
    std::vector<TSelections> out;
    converter.OnSelections = [&](const TSelections& s) { out.push_back(s); };
    for (const auto& s : device) head.Put(TSelections(s.begin(), s.end()));

    const auto averaged = OracleAverage(device, rate, false, true);
    auto want = OracleConvert(averaged);
    std::array<int, 8> zeros{};
    std::size_t blankedSelections = 0;
    for (std::size_t n = 0; n < averaged.size(); ++n)
      for (int i = 0; i < 8; ++i) {
        // A nonzero value restarts the input's count, and blanking begins when the count exceeds
        // 250, the 251st zero as in the test of the stuck input.
        zeros[static_cast<std::size_t>(i)] = averaged[n][static_cast<std::size_t>(i)] == 0 ? zeros[static_cast<std::size_t>(i)] + 1 : 0;
        if (zeros[static_cast<std::size_t>(i)] > 250) {
          for (int lead : OracleBlankedLeads(i)) want[n][static_cast<std::size_t>(lead)] = 0;
          ++blankedSelections;
        }
      }
    // Guards the comparison: without enough blanked selections the chain could match the oracle
    // and still leave the blanking untested.
    EXPECT_GT(blankedSelections, 100u) << rate;
    ASSERT_EQ(out.size(), want.size()) << rate;
    for (std::size_t n = 0; n < want.size(); ++n)
      ASSERT_EQ(out[n], TSelections(want[n].begin(), want[n].end())) << rate << " Hz, selection " << n;
    // The ring holds the newest leads in converter order.
    const int pos = rings.RingPos.load();
    for (int row = 1; row <= 12; ++row) EXPECT_EQ(rings.Lead(row, pos), out.back()[static_cast<std::size_t>(row - 1)]);
  }
}

}  // namespace
