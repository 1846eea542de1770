// The protocol page planner: column lists, page splits and the verdicts
// (column shift, blank lines, footer height) for synthetic records whose row
// heights follow by hand from the row rule at 600 dpi, landscape A4.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reports/EcgPagePlanner.h"

namespace talvesk::reports {
namespace {

// Twelve leads of `seconds` s, every sample `value`, or +-`value` alternating.
struct Record {
  std::array<std::vector<std::int16_t>, 13> leads;
  Record(int seconds, int value, bool alternating) {
    for (int k = 1; k <= 12; ++k) {
      leads[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(seconds * 250));
      for (std::size_t i = 0; i < leads[static_cast<std::size_t>(k)].size(); ++i)
        leads[static_cast<std::size_t>(k)][i] =
            static_cast<std::int16_t>(alternating && i % 2 ? -value : value);
    }
  }
  std::function<LeadTrace(int)> trace() const {
    return [this](int k) { return LeadTrace(leads[static_cast<std::size_t>(k)]); };
  }
};

PageMetrics Landscape() {
  PageMetrics m;
  m.landscape = true;
  m.pageHeightMm = 210;  // page 4961 dots
  return m;
}

EcgPagePlanInput Input(const Record& r, int seconds) {
  EcgPagePlanInput in;
  in.trace = r.trace();
  in.lengthSeconds = seconds;
  in.metrics = Landscape();
  in.textHeight = 1000;
  in.footerLines = 3;
  return in;
}

std::array<LeadList, 2> Cols(LeadList a, LeadList b) { return {std::move(a), std::move(b)}; }

struct PlanCase {
  std::string name;
  int seconds = 10, value = 0;
  bool alternating = false;
  bool grRight = true;
  int speedIndex = 1, channels = 12, seventh = 0, book = 0;
  std::array<LeadList, 2> columns, next;
  std::array<int, 2> shift;
  int blankLines, footer, stripTop;
};

// Flat leads: every row 94 dots (the 4 mm gap), a column of six 564 dots, the
// strip 118 + 94; total 564 + 378 + 212 = 1154 and 1000 dots of text.
// Leads of +-300 units: rows 803 then 1511 apart, bottoms 709 below, so the
// fourth lead of a column ends at 6045, past the 4961-dot page.
TEST(PlanEcgPage, Verdicts) {
  const LeadList limb{1, 2, 3, 4, 5, 6}, chest{7, 8, 9, 10, 11, 12};
  const PlanCase cases[] = {
      // 2154 - 4890 = -2736: four blank lines give -2196, held at -30 mm.
      {"grright two columns", 10, 0, false, true, 1, 12, 0, 0, {limb, chest}, {}, {-709, -709}, 4, 0, 564 + 709},
      {"grright off", 10, 0, false, false, 1, 12, 0, 0, Cols({1, 2, 3, 7, 8, 9}, {4, 5, 6, 10, 11, 12}), {},
       {-709, -709}, 4, 0, 564 + 709},
      // One column of twelve (1128): 2718 - 4890 + 540 = -1632, held at -66 mm.
      {"50 mm/s", 10, 0, false, true, 2, 12, 0, 0, Cols({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}), {},
       {-1559, -1559}, 4, 0, 1128 + 1559},
      {"six-lead record", 10, 0, false, true, 1, 6, 0, 0, Cols({1, 2, 3}, {4, 5, 6}), {}, {0, 0}, 2, 0, 282},
      {"longer than 10 s", 11, 0, false, true, 1, 12, 0, 0, {limb, chest}, {}, {0, 0}, 2, 0, 564},
      {"overflow splits", 10, 300, true, true, 1, 12, 0, 0, {limb, chest}, Cols({4, 5, 6}, {10, 11, 12}), {0, 0}, 2, 0,
       4534},
      // No split in the book protocol: six rows end at 9067; the strip has no
      // minimum (803 + 709 + 118); the footer of three lines is
      // 118 + 4 x 47 + 3 x 52 + 71; shift 9067 + 1630 + 378 + 533 - 4606.
      {"book protocol 2", 10, 300, true, true, 1, 12, 0, 2, {limb, chest}, {}, {7002, 7002}, 0, 533, 9067 - 7002},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Record r(c.seconds, c.value, c.alternating);
    EcgPagePlanInput in = Input(r, c.seconds);
    in.grRight = c.grRight;
    in.speedIndex = c.speedIndex;
    in.channels = c.channels;
    in.seventhChannelCode = c.seventh;
    in.bookProtocol = c.book;
    const EcgPagePlan p = PlanEcgPage(in);
    EXPECT_EQ(p.columnLeads, c.columns);
    EXPECT_EQ(p.nextPageLeads, c.next);
    EXPECT_EQ(p.pageOverflow, !c.next[0].empty());
    EXPECT_EQ(p.columnShift, c.shift);
    EXPECT_EQ(p.protocolBlankLines, c.blankLines);
    EXPECT_EQ(p.bookFooterHeight, c.footer);
    EXPECT_EQ(p.leadIIStripTop, c.stripTop);
  }
}

TEST(PlanEcgPage, ShortRecordCutsTheWindow) {
  // Constant 100 units over 4 s: the window is cut to 1000 samples, so the
  // lowest sample is 100 and the column ends 236 dots above its last
  // baseline (330 + 5 x 94) instead of on it.
  const Record r(4, 100, false);
  const EcgPagePlan p = PlanEcgPage(Input(r, 4));
  EXPECT_EQ(p.plannedBlockHeight, 564);
  // The strip's minimum of 1 mm does not bite: its baseline is 330.
  EXPECT_EQ(p.leadIIStripBaseline, 330);
  EXPECT_EQ(p.leadIIStripHeight, 118 + 94);
}

TEST(PlanEcgPage, BlankLinesWhenTheTextNearlyFills) {
  // Flat record, total 1154: the text leaves -shift dots below the page less
  // 3 mm; whole lines of 135 dots fill it up to four, and a shift brought to
  // exactly 0 leaves none.
  const Record r(10, 0, false);
  struct Case {
    int text, blank, shift;
  };
  const Case cases[] = {
      {4890 - 1154 - 300, 2, -30},  // 300 dots: two lines, 30 left
      {4890 - 1154 - 270, 0, 0},    // exactly two lines
      {4890 - 1154 + 10, 0, 10},    // past the line: no blank lines
      {4961 - 1154 + 709, 4, 0},    // beyond the reserve: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EcgPagePlanInput in = Input(r, 10);
    in.textHeight = c.text;
    const EcgPagePlan p = PlanEcgPage(in);
    EXPECT_EQ(p.protocolBlankLines, c.blank);
    EXPECT_EQ(p.columnShift, (std::array<int, 2>{c.shift, c.shift}));
  }
}

TEST(PlanEcgPage, ProbesAndSecondStripJoinTheTotal) {
  const Record r(10, 0, false);
  EcgPagePlanInput in = Input(r, 10);
  in.channels = 6;
  in.seventhChannelCode = 1;  // a record with extra leads: the second strip
  in.printProbes = true;
  PlannerProbe three{7, std::vector<std::vector<std::int16_t>>(3, std::vector<std::int16_t>(1250, 0))};
  PlannerProbe kind21{21, std::vector<std::vector<std::int16_t>>(6, std::vector<std::int16_t>(1250, 0))};
  in.probes = {three, kind21};
  const EcgPagePlan p = PlanEcgPage(in);
  // Probes: 3 x 94 + 236 and 6 x 94 + 236 (the 10 mm after each).
  EXPECT_EQ(p.plannedBlockHeight, 564 + 518 + 800);
  EXPECT_EQ(p.total, 564 + 378 + 212 + 212 + 518 + 800);
  in.printProbes = false;
  EXPECT_EQ(PlanEcgPage(in).total, 564 + 378 + 212 + 212);
  in.bookProtocol = 1;  // neither the probes nor the second strip; 3 mm more
  in.printProbes = true;
  EXPECT_EQ(PlanEcgPage(in).total, 564 + 378 + 212 + 71);
}

TEST(PlanEcgPage, LongNameAndModeCodes) {
  const Record r(10, 0, false);
  EcgPagePlanInput in = Input(r, 10);
  in.nameLength = 35;
  const int base = PlanEcgPage(in).total;
  in.nameLength = 36;
  EXPECT_EQ(PlanEcgPage(in).total, base + 165);
  for (int code : {1, 4, 5, 7}) EXPECT_TRUE(IsPlannedModeCode(code));
  for (int code : {0, 2, 3, 6, 8}) EXPECT_FALSE(IsPlannedModeCode(code));
}

}  // namespace
}  // namespace talvesk::reports

namespace talvesk::reports {
namespace {

TEST(PlanEcgPage, WindowStart) {
  // 20 s, lead I 4 mV high over samples 4800..4899 only: the first row is
  // 1039 dots instead of 94 when the window holds them.
  Record r(20, 0, false);
  for (std::size_t i = 4800; i < 4900; ++i) r.leads[1][i] = 400;
  struct Case {
    bool fromEnd, fromTekPlace;
    int tekPlace, height;
  };
  const Case cases[] = {
      {false, false, 0, 564},      // from the start: [0, 1400)
      {true, false, 0, 1509},      // from the end: [3600, 5000)
      {false, true, 4000, 1509},   // held inside the record, whole second: [3500, 4900)
      {false, true, 1337, 564},    // rounded down to 1250
      {true, true, 1337, 1509},    // the end wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tekPlace);
    EcgPagePlanInput in = Input(r, 20);
    in.fromEnd = c.fromEnd;
    in.fromTekPlace = c.fromTekPlace;
    in.tekPlace = c.tekPlace;
    EXPECT_EQ(PlanEcgPage(in).plannedBlockHeight, c.height);
  }
}

}  // namespace
}  // namespace talvesk::reports
