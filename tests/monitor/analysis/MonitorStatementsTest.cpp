// The monitor's rhythm and ST statements, their line rules and the trend
// points, on work areas set up by hand.

#include <gtest/gtest.h>

#include <string>

#include "MonitorSignals.h"
#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::test {
namespace {

using monitor::MonitorStatementLine;
using monitor::MonitorWorkArea;

// Lines are numbered from 1, and a place without a statement reads as an empty string; the ST
// cases below rely on that.
std::string line(const MonitorWorkArea& a, int i) { return std::string(MonitorStatementLine(a, i)); }

// A beat series of RR intervals (BeatRR 1..n) with classes, R positions from
// 1000 on; RefRR as given.
void series(MonitorWorkArea& a, int refRR, const std::vector<int>& rr, const std::vector<int>& classes = {}) {
  // Entries 1..n are overwritten and nothing else is reset, so a second call on the same area
  // keeps its statements and any later beats. With RR 160 throughout, beat 1 stands at 1160 and
  // beat 8 at 2280. Beats beyond the end of the class list get class 0.
  a.RefRR = static_cast<std::int16_t>(refRR);
  a.BeatCount = static_cast<int>(rr.size());
  int pos = 1000;
  for (int n = 1; n <= a.BeatCount; ++n) {
    pos += rr[static_cast<std::size_t>(n - 1)];
    a.BeatRR[n] = rr[static_cast<std::size_t>(n - 1)];
    a.BeatPosition[n] = pos;
    a.BeatClass[n] = n - 1 < static_cast<int>(classes.size()) ? static_cast<std::uint8_t>(classes[static_cast<std::size_t>(n - 1)]) : 0;
  }
}

// Appends to the list from index 1 up and leaves BeatClass alone, so a test sets the classes and
// the list separately; the positions need not match those of the series.
void ventricularAt(MonitorWorkArea& a, std::initializer_list<int> positions) {
  for (int p : positions) a.VentricularBeats[++a.VentricularCount] = p;
}

// The listed beats are 150 apart, inside the RefRR of 160, and the last two classes are both 2.
TEST(MonitorStatements, TwoVentricularBeatsWithinRefRRAreGrouped) {
  auto a = newWorkArea(12);
  series(*a, 160, std::vector<int>(8, 160), {0, 0, 0, 0, 0, 0, 2, 2});
  ventricularAt(*a, {5000, 5150});
  monitor::ExtrasystoleStatement(*a, 2);
  EXPECT_TRUE(a->RhythmStatementMade);
  EXPECT_EQ(a->StatementCount, 1);
  EXPECT_EQ(line(*a, 1), " - групповая желудочковая экстрасистолия ");
}

// Here the gap of 170 exceeds the RefRR of 160 and the last two classes differ (3 and 2), so the
// line no longer names the ventricular kind.
TEST(MonitorStatements, TwoEctopicBeatsBeyondRefRRGiveTheGeneralGroupLine) {
  auto a = newWorkArea(12);
  series(*a, 160, std::vector<int>(8, 160), {0, 0, 0, 0, 0, 0, 3, 2});
  ventricularAt(*a, {5000, 5170});
  monitor::ExtrasystoleStatement(*a, 2);
  EXPECT_EQ(a->StatementCount, 1);
  EXPECT_EQ(line(*a, 1), " - групповая экстрасистолия ");
}

// The entries lie close together (100 samples), so only their number can hold the statement back:
// a third entry on the same area brings it.
TEST(MonitorStatements, TwoIrregularEntriesNeverGiveMarkedArrhythmia) {
  auto a = newWorkArea(12);
  series(*a, 160, std::vector<int>(8, 160));
  a->IrregularBeats[1] = 5000;
  a->IrregularBeats[2] = 5100;
  a->IrregularCount = 2;
  monitor::ExtrasystoleStatement(*a, 4);
  EXPECT_EQ(a->StatementCount, 0);
  a->IrregularBeats[3] = 5200;
  a->IrregularCount = 3;
  monitor::ExtrasystoleStatement(*a, 4);
  EXPECT_EQ(line(*a, 1), " - выраженная аритмия ");
}

// With RefRR 160 the limits are 142.4 (0.89) and 147.2 (0.92). An interval of 130 therefore counts
// as short, while 145 falls between the two.
TEST(MonitorStatements, FourShortIntervalsGiveTachycardiaAndClassTheRun) {
  auto a = newWorkArea(12);
  series(*a, 160, {160, 160, 160, 160, 130, 130, 130, 130, 130});
  monitor::TachycardiaStatement(*a);
  EXPECT_TRUE(a->RhythmStatementMade);
  EXPECT_EQ(line(*a, 1), " - Пароксизмальная тахикардия ");
  // The fourth short interval back is BeatRR(5); the beats after it are classed 3.
  EXPECT_EQ(a->BeatClass[5], 0);
  for (int k = 6; k <= 9; ++k) EXPECT_EQ(a->BeatClass[k], 3) << k;
  // Three short intervals are not enough; an interval between 0.89 and 0.92
  // of RefRR neither counts nor stops the scan.
  auto b = newWorkArea(12);
  series(*b, 160, {160, 160, 130, 145, 130, 130});
  monitor::TachycardiaStatement(*b);
  EXPECT_EQ(b->StatementCount, 0);
  // Only three short intervals follow the 145, so a count of four is reached only if the scan
  // passes over it to the ones before. The area is reused, which works because the first call left
  // no statement.
  series(*b, 160, {160, 130, 130, 145, 130, 130, 130});
  monitor::TachycardiaStatement(*b);
  EXPECT_EQ(b->StatementCount, 1);
}

// Every series has ten beats, so N - 2 is beat 8, N - 4 is beat 6 and N - 6 is beat 4. The second
// argument is the class looked for.
TEST(MonitorStatements, BigeminyNeedsTwoMatchesEveryOtherBeat) {
  auto a = newWorkArea(12);
  // Beats N - 2 and N - 4 ventricular, one not classified between them.
  series(*a, 160, std::vector<int>(10, 160), {0, 0, 0, 0, 0, 2, 0, 2, 0, 0});
  monitor::BigeminyStatement(*a, 2);
  EXPECT_EQ(line(*a, 1), " - желудочковая бигеминия ");
  auto b = newWorkArea(12);
  // Beat 6 has class 1, which neither matches nor ends the scan; beats 8 and 4 supply the two
  // matches.
  series(*b, 160, std::vector<int>(10, 160), {0, 0, 0, 3, 0, 1, 0, 3, 0, 0});
  monitor::BigeminyStatement(*b, 3);
  EXPECT_EQ(line(*b, 1), " - наджелудочковая бигеминия ");
  // An ordinary beat at N - 2 stops the scan.
  auto c = newWorkArea(12);
  series(*c, 160, std::vector<int>(10, 160), {0, 0, 0, 0, 0, 2, 0, 0, 0, 0});
  monitor::BigeminyStatement(*c, 2);
  EXPECT_EQ(c->StatementCount, 0);
}

// The steps build on each other: the count must stand at five before the capped and counted calls,
// and at six before the ST call.
TEST(MonitorStatements, LineCountRules) {
  auto a = newWorkArea(12);
  for (int i = 0; i < 5; ++i) monitor::AddCappedStatement(*a, "line " + std::to_string(i + 1));
  EXPECT_EQ(a->StatementCount, 5);
  monitor::AddCappedStatement(*a, " - Пароксизмальная тахикардия ");
  EXPECT_EQ(a->StatementCount, 5);
  EXPECT_EQ(line(*a, 5), " - Пароксизмальная тахикардия ");
  EXPECT_EQ(line(*a, 4), "line 4");
  monitor::AddCountedStatement(*a, " - групповая желудочковая экстрасистолия ");
  EXPECT_EQ(a->StatementCount, 6);
  EXPECT_EQ(line(*a, 6), "");
  monitor::AddSTStatement(*a, "ST");
  EXPECT_EQ(a->StatementCount, 6);
  EXPECT_EQ(line(*a, 6), "");
  // Below six an ST line takes the next place, up to line 6.
  auto b = newWorkArea(12);
  for (int i = 0; i < 6; ++i) monitor::AddSTStatement(*b, "st" + std::to_string(i + 1));
  EXPECT_EQ(b->StatementCount, 6);
  EXPECT_EQ(line(*b, 6), "st6");
}

// The limit is in characters, not bytes. A Cyrillic letter takes two bytes in UTF-8, so 70 of the
// 80 letters are the first 140 bytes that substr returns.
TEST(MonitorStatements, LinesAreCutToSeventyCharacters) {
  auto a = newWorkArea(12);
  std::string text;
  for (int i = 0; i < 80; ++i) text += "ж";
  monitor::AddCappedStatement(*a, text);
  EXPECT_EQ(line(*a, 1), text.substr(0, 140));
  EXPECT_EQ(monitor::CutCharacters("абв", 2), "аб");
}

// With twelve leads the name is padded to three characters; with three leads the bare number
// stands in its place.
TEST(MonitorStatements, LeadPrefixes) {
  auto a = newWorkArea(12);
  EXPECT_EQ(monitor::MonitorLeadPrefix(*a, 4), " - в AVR отв.");
  EXPECT_EQ(monitor::MonitorLeadPrefix(*a, 1), " - в  I  отв.");
  EXPECT_EQ(monitor::MonitorLeadPrefix(*a, 12), " - в  V6 отв.");
  auto b = newWorkArea(3);
  EXPECT_EQ(monitor::MonitorLeadPrefix(*b, 2), " - в 2 отв.");
}

// A point is due while TrackPos - 1000 is above TrendPos: 1500 is above 1000, so the first call
// moves on to 2000 and column 2. ST is stored in tenths of a millimetre (0.7 becomes 7), and row
// 13 takes the heart rate, 60 * 200 / 160 = 75 at 200 Hz.
TEST(MonitorStatements, TrendPointsEvery1000SamplesUpToColumn720) {
  auto a = newWorkArea(1);
  a->RefRR = 160;
  a->TrackST[1] = 0.7f;
  a->TrendPos = 1000;
  a->TrackPos = 2500;
  a->DynamicsPos = 1 << 30;  // no dynamics comparison here
  monitor::MonitorTrendWork(*a);
  EXPECT_EQ(a->TrendPos, 2000);
  EXPECT_EQ(a->TrendSecond, 2);
  EXPECT_EQ(a->STTrend(1, 2), 7);
  EXPECT_EQ(a->STTrend(13, 2), 75);
  EXPECT_EQ(a->HeartRate, 75);
  monitor::MonitorTrendWork(*a);  // 2500 - 1000 is not above 2000
  EXPECT_EQ(a->TrendPos, 2000);

  // 729000 is above 720000, so a point is due, but the column stays at 720 in both calls instead
  // of running on.
  a->TrendPos = 720000;
  a->TrackPos = 730000;
  a->TrackST[1] = -0.4f;
  monitor::MonitorTrendWork(*a);
  EXPECT_EQ(a->TrendSecond, 720);
  EXPECT_EQ(a->STTrend(1, 720), -4);
  monitor::MonitorTrendWork(*a);
  EXPECT_EQ(a->TrendSecond, 720);
}

// ST levels in millimetres: the reference, the current value and the one before it. The test reads
// expected[0], so expected must not be null.
struct STCase {
  float ref, track, track2;
  const char* expected;  // empty: no statement
};

class STStatements : public ::testing::TestWithParam<STCase> {};

TEST_P(STStatements, FollowTheLimits) {
  const STCase& c = GetParam();
  auto a = newWorkArea(12);
  // With all counts at zero and a minimum of two complexes, only lead 8 (V2) can give a statement.
  for (int l = 1; l <= 12; ++l) a->RefComplexCount[l] = 0;
  a->MinSTComplexes = 2;
  a->RefComplexCount[8] = 2;
  a->RefST[8] = c.ref;
  a->TrackST[8] = c.track;
  a->TrackST2[8] = c.track2;
  monitor::MonitorSTStatements(*a);
  EXPECT_EQ(line(*a, 1), c.expected);
  EXPECT_EQ(a->StatementCount, c.expected[0] != '\0' ? 1 : 0);
  // The current value becomes the previous one whether or not a statement was made.
  EXPECT_FLOAT_EQ(a->TrackST2[8], c.track);
}

// The text reports track - ref without its sign: 1.5 - 0.2 gives 1.3, and -1.2 - 0.0 a fall of
// 1.2. The last case rises 0.9, short of 1.0, and stays below 1.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, STStatements,
    ::testing::Values(STCase{0.2f, 1.5f, 1.3f, " - в  V2 отв. сегмент ST поднялся на   1.3 мм"},
                      STCase{0.0f, 1.5f, 1.5f, " - в  V2 отв. сегмент ST поднялся на   1.5 мм"},
                      // The previous value must be past the limit as well.
                      STCase{0.0f, 1.5f, 0.9f, ""},
                      // Past B (1.4) with a smaller rise than A' (1.0) but above B' (0.8).
                      STCase{0.6f, 1.5f, 1.5f, " - в  V2 отв. сегмент ST поднялся на   0.9 мм"},
                      STCase{0.0f, -1.2f, -1.1f, " - в  V2 отв. сегмент ST опустился на   1.2 мм"},
                      STCase{0.0f, 0.9f, 0.9f, ""}));

TEST(MonitorStatements, NoSTStatementInAVROfTwelveLeadsNorWithOneMatchingComplex) {
  auto a = newWorkArea(12);
  a->MinSTComplexes = 2;
  // AVR has enough complexes, so only its exclusion keeps it silent; lead 5 is held back by its
  // single complex, one below the minimum.
  a->RefComplexCount[4] = 3;
  a->TrackST[4] = a->TrackST2[4] = 2.0f;
  a->RefComplexCount[5] = 1;
  a->TrackST[5] = a->TrackST2[5] = 2.0f;
  monitor::MonitorSTStatements(*a);
  EXPECT_EQ(a->StatementCount, 0);
}

}  // namespace
}  // namespace talvesk::test
