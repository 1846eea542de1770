// The study list marks as a table of values, and the heart-rate trend's
// geometry with text metrics of fixed sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "holter/HeartRateTrend.h"
#include "holter/LongStudyFolder.h"
#include "holter/StudyMarks.h"

namespace talvesk::holter {
namespace {

// Runs single cells through cellMarks. A column number has meaning only together with the layout
// flag: takt 15 gives its red mark in column 3 of the standard layout and in column 6 of the
// research one. A case names just the fields it needs, so the rest of the row keeps the defaults
// of StudyRowInfo.
TEST(StudyMarks, ValuesToColoursInBothLayouts) {
  const QColor white(Qt::white);
  const struct Case {
    const char* what;
    StudyRowInfo row;
    int column;
    bool research;
    // Empty means no mark in the cell, whether the value has no style or the column shows text.
    std::vector<QColor> colours;
  } cases[] = {
      {"consulting 0", {.consulting = 0}, 2, false, {}},
      {"consulting 1", {.consulting = 1}, 2, false, {white}},
      {"consulting 2 is style 9", {.consulting = 2}, 2, false, {QColor(0, 128, 192)}},
      {"consulting 7 is style 14", {.consulting = 7}, 2, false, {QColor(120, 120, 120)}},
      {"consulting 8 has no style", {.consulting = 8}, 2, false, {}},
      {"takt 2", {.takt = 2}, 3, false, {}},
      {"takt 15 red", {.takt = 15}, 3, false, {QColor(255, 0, 0)}},
      {"takt 11", {.takt = 11}, 3, false, {QColor(0, 128, 192)}},
      {"takt 5 has no style", {.takt = 5}, 3, false, {}},
      {"cito 1", {.cito = 1}, 5, false, {}},
      {"cito 4 as if pains", {.cito = 4}, 5, false, {QColor(128, 64, 0)}},
      {"cito 6 urgent", {.cito = 6}, 5, false, {QColor(255, 0, 0)}},
      {"cito 8", {.cito = 8}, 5, false, {}},
      {"takt column of the research layout", {.takt = 15}, 6, true, {QColor(255, 0, 0)}},
      {"the standard takt column in research is the doctors'", {.takt = 15}, 3, true, {}},
      {"doctors 0 and 13", {.doctorCode = 0, .doctorCode2 = 13}, 5, true, {QColor(116, 116, 58)}},
      {"previous run none", {.previousResult = -1}, 7, true, {white}},
      {"previous 12", {.previousResult = 12}, 7, true, {QColor(63, 153, 2)}},
      {"previous 2", {.previousResult = 2}, 7, true, {}},
      {"text column", {.consulting = 1}, 4, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<QColor> got;
    // Compares colours alone, in the order returned; shape and offset are left to the geometry
    // test below.
    for (const CellMark& m : cellMarks(c.row, c.column, c.research)) got.push_back(m.color);
    EXPECT_EQ(got, c.colours) << c.what;
  }
}

TEST(StudyMarks, SquaresCentredInTheirCell) {
  const QRect cell(100, 20, 60, 18);
  // 100 + (60 - 10) / 2 = 125 across, 20 + (18 - 10) / 2 = 24 down.
  EXPECT_EQ(markRect(cell, {Qt::red, MarkShape::Square, 0}), QRect(125, 24, 10, 10));
  // The second doctor's square 13 pixels right of where the first stands.
  const std::vector<CellMark> marks = cellMarks({.doctorCode = 0, .doctorCode2 = 13}, 5, true);
  // Doctor code 0 gives no mark, yet the second doctor keeps its own place, left edge 138 and not
  // 125. Closing that gap would make a lone second doctor look like the first.
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(markRect(cell, marks[0]).left(), 125 + 13);
  // The white dash: 10 wide, 2 high.
  EXPECT_EQ(markRect(cell, {Qt::white, MarkShape::Dash, 0}), QRect(125, 28, 10, 2));
  // Resized, still centred.
  EXPECT_EQ(markRect(QRect(0, 0, 91, 18), {Qt::red, MarkShape::Square, 0}).left(), 41);
  EXPECT_EQ(afterMarkBrush(QColor(0, 45, 89)), QColor(1, 46, 90));
}

TEST(LongStudyFolder, DurationText) {
  // A unit is half a minute and an odd half is dropped: 2881 / 2 = 1440 minutes, 19 / 2 = 9. The
  // leading space belongs to the text.
  EXPECT_EQ(durationText(2881), " 24:00");
  EXPECT_EQ(durationText(19), " 00:09");
  EXPECT_EQ(durationText(0), " 00:00");
}

// Every text 10 wide per character and 12 high.
QSizeF fixedSize(const QString& t) { return QSizeF(10.0 * t.size(), 12); }

// Keeps the order of the picture. The caption and the five rate labels come first, so the month
// and year names start at index 6.
std::vector<QString> textsOf(const TrendPicture& p) {
  std::vector<QString> out;
  for (const TrendText& t : p.texts) out.push_back(t.text);
  return out;
}

constexpr int W = 330, H = 200;
// The left margin is the caption's 30 plus 2; the baseline leaves 12 for a line of text plus 2, so
// base is 186. The expected positions below are built on these two values and change with
// fixedSize.
constexpr double x0 = 32, base = H - 12 - 2;  // "ЧСС" is 30 wide

TEST(HeartRateTrend, TheEmptyChartHasTheAxisAndFiveTicks) {
  const TrendPicture p = trendPicture({}, W, H, fixedSize);
  EXPECT_EQ(textsOf(p), (std::vector<QString>{"ЧСС", "60", "90", "120", "150", "180"}));
  ASSERT_EQ(p.lines.size(), 6u);
  EXPECT_EQ(p.lines[0], QLineF(x0, 0, x0, H));
  // 60: y = base - round(base * 30 / 180).
  EXPECT_EQ(p.lines[1], QLineF(x0, base - std::round(base / 6), 30, base - std::round(base / 6)));
  // The tick for 60 lies at 186 - 31 = 155. Its label is 20 wide and 12 high, so from (10, 149) it
  // ends where the tick ends and is centred on it.
  EXPECT_EQ(p.texts[1].topLeft, QPointF(30 - 20, base - std::round(base / 6) - 6));
}

TEST(HeartRateTrend, DecemberToFebruaryHasTicksAtThirdsWithTheYearAndJanuary) {
  const std::vector<TrendStudy> s = {{QDateTime(QDate(2008, 12, 20), QTime(10, 0)), 60},
                                     {QDateTime(QDate(2009, 2, 5), QTime(10, 0)), 90}};
  const TrendPicture p = trendPicture(s, W, H, fixedSize);
  // Counts the calendar months touched, both ends included, not the time elapsed, which is under
  // seven weeks here.
  EXPECT_EQ(p.months, 3);
  const double unit = (W - x0) / 3;
  // After the axis and the five ticks: the baseline, the month ticks, the year tick, the stems.
  ASSERT_GE(p.lines.size(), 13u);
  EXPECT_EQ(p.lines[6], QLineF(0, base, W, base));
  EXPECT_EQ(p.lines[7], QLineF(x0 + unit, base, x0 + unit, H - 12));
  EXPECT_EQ(p.lines[8], QLineF(x0 + 2 * unit, base, x0 + 2 * unit, H - 12));
  // Same x as the first month tick, but 2 pixels longer: down to 190 instead of 188.
  EXPECT_EQ(p.lines[9], QLineF(x0 + unit, base, x0 + unit, H - 12 + 2));  // the year boundary
  // The first tick names no month but the year; the second "Янв", centred on it.
  const std::vector<QString> texts = textsOf(p);
  EXPECT_EQ(std::vector<QString>(texts.begin() + 6, texts.end()), (std::vector<QString>{"Янв", "2009"}));
  EXPECT_EQ(p.texts[6].topLeft, QPointF(x0 + 2 * unit - 15, H - 12));
  EXPECT_EQ(p.texts[7].topLeft, QPointF(x0 + unit - 20, H - 12));
  // The stems: day 20 of month 1, day 5 of month 3; the second joined to the first.
  const double x1 = x0 + unit * 1 - (31 - 20) * (W - x0) / 93.0;
  // A day has one width in every month, 298 / 93, as if the three months had 31 days each, and is
  // counted back from the month's right edge. 5 February lands at 330 - 26 * 3.204 = 246.7; using
  // February's real length would move it.
  const double x2 = x0 + unit * 3 - (31 - 5) * (W - x0) / 93.0;
  // The scale runs from 30 at the baseline to 210 at the top, so 60 gives 155 and 90 gives 124.
  const double y1 = base - base / 180 * 30, y2 = base - base / 180 * 60;
  EXPECT_EQ(p.lines[10], QLineF(x1, base, x1, y1));
  EXPECT_EQ(p.lines[11], QLineF(x2, base, x2, y2));
  // Drawn from the later point back to the earlier; QLineF equality depends on that direction.
  EXPECT_EQ(p.lines[12], QLineF(QPointF(x2, y2), QPointF(x1, y1)));
  EXPECT_EQ(p.lines.size(), 13u);
}

TEST(HeartRateTrend, ASingleStudyAndTheRatesAtBothEnds) {
  const TrendPicture one = trendPicture({{QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 30}}, W, H, fixedSize);
  // The empty chart's six lines, the baseline and one stem, which is therefore index 7.
  ASSERT_EQ(one.lines.size(), 8u);  // no month or year tick
  const double x = x0 + (W - x0) * 10 / 31;
  EXPECT_NEAR(one.lines[7].x1(), x, 1e-9);
  EXPECT_EQ(one.lines[7].y2(), base);  // 30 on the baseline
  const TrendPicture top = trendPicture({{QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 210}}, W, H, fixedSize);
  EXPECT_NEAR(top.lines[7].y2(), 0, 1e-9);  // 210 at the top edge
  const TrendPicture below = trendPicture({{QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 20}}, W, H, fixedSize);
  // A rate under 30 is not clamped: 20 ends at 186 + 10 * 186 / 180 = 196.3, below the baseline.
  EXPECT_GT(below.lines[7].y2(), base);
}

TEST(HeartRateTrend, ThirteenMonthsHaveNoMonthNamesButTheYear) {
  const std::vector<TrendStudy> s = {{QDateTime(QDate(2023, 1, 15), QTime(9, 0)), 70},
                                     {QDateTime(QDate(2024, 1, 15), QTime(9, 0)), 80}};
  const TrendPicture p = trendPicture(s, W, H, fixedSize);
  EXPECT_EQ(p.months, 13);
  const std::vector<QString> texts = textsOf(p);
  // Fixes the outcome for 13 months, not the count at which the names disappear.
  EXPECT_EQ(std::vector<QString>(texts.begin() + 6, texts.end()), (std::vector<QString>{"2024"}));
}

TEST(HeartRateTrend, TheRateOfAStoredTable) {
  std::vector<std::uint8_t> tpr(2824, 0);
  const float rate = 72.5f;
  // The rate is a four-byte float at byte 124. 72.5 is exact in binary, so the comparison below
  // needs no tolerance.
  std::memcpy(tpr.data() + 124, &rate, 4);
  EXPECT_EQ(heartRateOf(tpr), 72.5);
  const float missing = -32000.0f;
  std::memcpy(tpr.data() + 124, &missing, 4);
  // -32000 in the table marks a missing rate and must come back as no value, or it would be
  // plotted as a number.
  EXPECT_FALSE(heartRateOf(tpr));
  EXPECT_FALSE(heartRateOf(std::span(tpr.data(), 100)));  // a short table
}

TEST(HeartRateTrend, ThePeriods) {
  const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
  const std::vector<TrendStudy> all = {{now.addDays(-367), 60}, {now.addDays(-365), 70}, {now.addDays(-1), 80}};
  const std::vector<TrendStudy> year = lastYear(all, now);
  // The span holds 29 February 2024: 365 days back is 2 June 2023, inside the year, and 367 back
  // is 31 May, outside.
  ASSERT_EQ(year.size(), 2u);
  EXPECT_EQ(year[0].rate, 70);
  // The end day whole; the start from midnight.
  const std::vector<TrendStudy> untilEnd = inPeriod(all, std::nullopt, now.addDays(-365).date());
  EXPECT_EQ(untilEnd.size(), 2u);
  const std::vector<TrendStudy> fromStart = inPeriod(all, now.addDays(-1).date(), std::nullopt);
  EXPECT_EQ(fromStart.size(), 1u);
  const std::vector<TrendStudy> both = inPeriod(all, now.addDays(-366).date(), now.addDays(-2).date());
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].rate, 70);
  // With neither bound given the result is empty, not the whole list, so a caller who wants
  // everything can't get it this way.
  EXPECT_TRUE(inPeriod(all, std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace talvesk::holter
